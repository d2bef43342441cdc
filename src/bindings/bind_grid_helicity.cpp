/*
 * Wraps the grid-based Biot–Savart kernels with argument checks, releasing the GIL only around
 * each kernel. It also exposes the helicity pipeline that starts from a Fourier block. Curve
 * inputs accept whatever curve_object_points accepts. Field inputs must be (N, 3) arrays with at
 * least as many rows as the grid given by shape. Results leave either as arrays through
 * polyline_as_array or as a tuple of three invariants.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "dynamics/biot_savart.hpp"
#include "geometry/fourier_block.hpp"
#include "geometry/grid_helicity.hpp"

#include <stdexcept>

namespace vkt::bindings {

/// The grid wrappers of the Biot–Savart kernels and the helicity pipeline built on them.
void register_grid_helicity(py::module_ &m) {
    m.def(
        "compute_biot_savart_velocity_grid",
        [](const py::object &curve, const py::object &grid_points) {
            // The function and argument names are passed so that a conversion error names the
            // offending input.
            const Polyline p =
                curve_object_points(curve, "compute_biot_savart_velocity_grid", "curve");
            const Polyline g = curve_object_points(grid_points, "compute_biot_savart_velocity_grid",
                                                   "grid_points");
            Polyline velocity;
            {
                // Only the kernel runs without the GIL; both conversions and the array
                // construction hold it.
                const Interruptible release;
                velocity = BiotSavart::compute_velocity(p, g);
            }
            return polyline_as_array(velocity);
        },
        py::arg("curve"), py::arg("grid_points"),
        "Compute Biot-Savart velocity field from a closed curve at grid points.");
    m.def(
        "compute_vorticity_grid",
        [](const F64Array &velocity, const GridShape &shape, double spacing) {
            const Polyline v = n3_rows(velocity, curve_shape_message);
            // A field shorter than the grid raises here instead of reaching the kernel. For
            // example, shape 4×4×4 needs 64 rows, so 60 rows raise.
            if (!grid_field_fits(shape, v.size())) {
                throw std::invalid_argument(
                    "compute_vorticity_grid: velocity has fewer than nx*ny*nz rows");
            }
            Polyline vorticity;
            {
                const Interruptible release;
                vorticity = BiotSavart::compute_vorticity(v, shape, spacing);
            }
            return polyline_as_array(vorticity);
        },
        py::arg("velocity"), py::arg("shape"), py::arg("spacing"),
        "Compute vorticity from velocity field on a regular grid.");
    m.def(
        "extract_interior_field",
        [](const F64Array &field, const GridShape &shape, int margin) {
            const Polyline f = n3_rows(field, curve_shape_message);
            if (!grid_field_fits(shape, f.size())) {
                throw std::invalid_argument(
                    "extract_interior_field: field has fewer than nx*ny*nz rows");
            }
            // A negative margin is rejected before extract_interior is called. The extraction
            // itself runs with the GIL held.
            if (margin < 0) {
                throw std::invalid_argument("extract_interior_field: margin must be non-negative");
            }
            return polyline_as_array(BiotSavart::extract_interior(f, shape, margin));
        },
        py::arg("field"), py::arg("shape"), py::arg("margin"),
        "Extract cubic interior field subset.");
    m.def(
        "compute_helicity_invariants",
        [](const F64Array &v_sub, const F64Array &w_sub, const F64Array &r_sq) {
            const Polyline v = n3_rows(v_sub, curve_shape_message);
            const Polyline w = n3_rows(w_sub, curve_shape_message);
            // The lengths of v_sub and w_sub are compared only through r_sq, which must match
            // both.
            if (r_sq.ndim() != 1 || static_cast<std::size_t>(r_sq.shape(0)) != v.size() ||
                static_cast<std::size_t>(r_sq.shape(0)) != w.size()) {
                throw std::invalid_argument("r_sq must be 1D with same length as v_sub/w_sub");
            }
            const std::vector<double> r = values_as_vector(r_sq);
            // h is zero-initialised so it can be declared outside the block in which the GIL is
            // released.
            std::array<double, 3> h{};
            {
                const Interruptible release;
                h = BiotSavart::compute_invariants(v, w, r);
            }
            return py::make_tuple(h[0], h[1], h[2]);
        },
        py::arg("v_sub"), py::arg("w_sub"), py::arg("r_sq"),
        "Compute helicity invariants (H_charge, H_mass, a_mu).");
    m.def(
        "compute_helicity_from_fourier_block",
        [](const FourierBlock &block, int grid_size, double spacing, int interior_margin,
           int nsamples) {
            const FourierBlock copy = block; // the Python object may change meanwhile
            std::array<double, 3> h{};
            {
                const Interruptible release;
                // Defaults are a grid of 32, spacing 0.1, an interior margin of 8 and 1000
                // samples, all forwarded unchecked.
                h = compute_helicity_from_fourier_block(copy, grid_size, spacing, interior_margin,
                                                        nsamples);
            }
            // The three invariants are returned in index order as a tuple.
            return py::make_tuple(h[0], h[1], h[2]);
        },
        py::arg("block"), py::arg("grid_size") = 32, py::arg("spacing") = 0.1,
        py::arg("interior_margin") = 8, py::arg("nsamples") = 1000,
        "Compute helicity invariants from a Fourier block.");
}

} // namespace vkt::bindings
