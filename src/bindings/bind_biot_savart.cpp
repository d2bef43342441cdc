/*
 * Exposes the Biot–Savart kernels to Python, as static methods of BiotSavart and as two
 * module-level functions. Each binding forwards its converted Polyline, GridShape, vector or
 * scalar arguments unchanged to the C++ kernel of the same purpose. Most release the GIL through
 * an Interruptible guard around the kernel call only. biot_savart_velocity_grid takes raw arrays
 * instead: it checks them as (N,3) rows itself and returns its result through polyline_as_array.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "dynamics/biot_savart.hpp"

namespace vkt::bindings {

void register_biot_savart(py::module_ &m) {
    // No constructor is bound: the class is a namespace of positional static methods.
    py::class_<BiotSavart>(m, "BiotSavart")
        .def_static(
            "compute_velocity",
            [](const Polyline &polyline, const Polyline &points) {
                return BiotSavart::compute_velocity(polyline, points);
            },
            py::call_guard<Interruptible>())
        .def_static(
            "compute_vorticity",
            [](const Polyline &field, const GridShape &shape, double spacing) {
                return BiotSavart::compute_vorticity(field, shape, spacing);
            },
            py::call_guard<Interruptible>())
        .def_static(
            "extract_interior",
            [](const Polyline &field, const GridShape &shape, int margin) {
                return BiotSavart::extract_interior(field, shape, margin);
            },
            py::call_guard<Interruptible>())
        .def_static("compute_invariants", [](const Polyline &velocity, const Polyline &vorticity,
                                             const std::vector<double> &weights) {
            // This is the only static method bound without a call guard, so it runs with the GIL
            // held.
            const auto h = BiotSavart::compute_invariants(velocity, vorticity, weights);
            // The three-element result is unpacked into a plain Python tuple in index order.
            return py::make_tuple(h[0], h[1], h[2]);
        });

    m.def(
        "biot_savart_velocity",
        [](const Vec3 &r, const Polyline &filament_points, const Polyline &tangent_vectors,
           double circulation) {
            // circulation defaults to 1.0, so a caller may give only the point, the filament
            // points and the tangents.
            return BiotSavart::biot_savart_velocity(r, filament_points, tangent_vectors,
                                                    circulation);
        },
        py::call_guard<Interruptible>(), py::arg("r"), py::arg("filament_points"),
        py::arg("tangent_vectors"), py::arg("circulation") = 1.0,
        "Velocity at a single point r due to a filament.");

    m.def(
        "biot_savart_velocity_grid",
        [](const CArray &polyline, const CArray &grid) {
            // Both arrays are checked with this one message, so an error does not say which
            // argument was wrong.
            const char *message = "Expected array with shape (N,3)";
            const Polyline p = n3_rows(polyline, message);
            const Polyline g = n3_rows(grid, message);
            Polyline velocity;
            {
                // The guard lives only in this block, so the row conversions above and the array
                // construction below run with the GIL held.
                const Interruptible release;
                velocity = BiotSavart::compute_velocity(p, g);
            }
            return polyline_as_array(velocity);
        },
        py::arg("polyline"), py::arg("grid"),
        "Biot–Savart velocity at arbitrary grid points for a polyline");
}

} // namespace vkt::bindings
