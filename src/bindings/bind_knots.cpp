#include "conversions.hpp"
#include "registration.hpp"

#include "dynamics/biot_savart.hpp"
#include "geometry/pd_code.hpp"

#include <stdexcept>

namespace vkt::bindings {

void register_knots(py::module_ &m) {
    m.def(
        "pd_from_curve",
        [](const py::object &P3, int tries, int seed, double min_angle_deg, double depth_tol) {
            return pd_from_curve(point_rows(P3), tries, seed, min_angle_deg, depth_tol);
        },
        py::arg("P3"), py::arg("tries") = 40, py::arg("seed") = 12345,
        py::arg("min_angle_deg") = 1.0, py::arg("depth_tol") = 1e-06,
        "\nCompute a PD code from a closed 3D polygonal curve.\n");
    m.def(
        "compute_biot_savart_velocity_grid",
        [](const py::object &curve, const py::object &grid_points) {
            const Polyline p = point_rows(curve);
            const Polyline g = point_rows(grid_points);
            return polyline_as_array(BiotSavart::compute_velocity(p, g));
        },
        py::arg("curve"), py::arg("grid_points"),
        "Compute Biot-Savart velocity field from a closed curve at grid points.");
    m.def(
        "compute_vorticity_grid",
        [](const F64Array &velocity, const GridShape &shape, double spacing) {
            const Polyline v = point_rows(velocity);
            if (!grid_field_fits(shape, v.size())) {
                throw std::invalid_argument(
                    "compute_vorticity_grid: velocity has fewer than nx*ny*nz rows");
            }
            return polyline_as_array(BiotSavart::compute_vorticity(v, shape, spacing));
        },
        py::arg("velocity"), py::arg("shape"), py::arg("spacing"),
        "Compute vorticity from velocity field on a regular grid.");
    m.def(
        "extract_interior_field",
        [](const F64Array &field, const GridShape &shape, int margin) {
            const Polyline f = point_rows(field);
            if (!grid_field_fits(shape, f.size())) {
                throw std::invalid_argument(
                    "extract_interior_field: field has fewer than nx*ny*nz rows");
            }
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
            const Polyline v = point_rows(v_sub);
            const Polyline w = point_rows(w_sub);
            if (r_sq.ndim() != 1 || static_cast<std::size_t>(r_sq.shape(0)) != v.size() ||
                static_cast<std::size_t>(r_sq.shape(0)) != w.size()) {
                throw std::invalid_argument("r_sq must be 1D with same length as v_sub/w_sub");
            }
            const auto h = BiotSavart::compute_invariants(v, w, values_as_vector(r_sq));
            return py::make_tuple(h[0], h[1], h[2]);
        },
        py::arg("v_sub"), py::arg("w_sub"), py::arg("r_sq"),
        "Compute helicity invariants (H_charge, H_mass, a_mu).");

}

} // namespace vkt::bindings
