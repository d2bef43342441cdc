/*
 * Exposes pd_from_curve, which computes a PD code from a closed 3D polygon given as an (N, 3)
 * array or a sequence of points.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "geometry/pd_code.hpp"

namespace vkt::bindings {

void register_pd_code(py::module_ &m) {
    m.def(
        "pd_from_curve",
        [](const py::object &P3, int tries, int seed, double min_angle_deg, double depth_tol) {
            // The points are converted into a Polyline while the GIL is held, so the released
            // section reads only core memory. The result is converted to Python after the lambda
            // returns.
            const Polyline points = curve_object_points(P3, "pd_from_curve", "P3");
            const Interruptible release;
            return pd_from_curve(points, tries, seed, min_angle_deg, depth_tol);
        },
        py::arg("P3"), py::arg("tries") = 40, py::arg("seed") = 12345,
        py::arg("min_angle_deg") = 1.0, py::arg("depth_tol") = 1e-06,
        "\nCompute a PD code from a closed 3D polygonal curve.\n");
}

} // namespace vkt::bindings
