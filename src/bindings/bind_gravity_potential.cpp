/*
 * Exposes the gravitational-potential and time-dilation functions to Python, each through a lambda
 * that forwards converted polylines and scalars unchanged. The three potential functions release
 * the GIL through a call guard. The three dilation maps run with it held. Defaults differ between
 * related variants, so omitting an argument can give different inputs to neighbouring functions.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "gravity/constants.hpp"
#include "gravity/gravity_potential.hpp"

namespace vkt::bindings {

void register_gravity_potential(py::module_ &m) {
    m.def(
        "compute_gravitational_potential_gradient",
        [](const Polyline &positions, const Polyline &vorticity, double epsilon) {
            // epsilon defaults to 7e-7 here and in compute_gravitational_potential, but to 0.1 in
            // the direct variant.
            return compute_gravitational_potential_gradient(positions, vorticity, epsilon);
        },
        py::call_guard<Interruptible>(), py::arg("positions"), py::arg("vorticity"),
        py::arg("epsilon") = 7e-7, R"(
            Compute Ætheric gravitational potential field from vorticity gradients.
        )");
    m.def(
        "compute_time_dilation_map_sqrt",
        [](const Polyline &tangents, double C_e) {
            // C_e defaults to default_swirl_speed here and in compute_time_dilation_map.
            return compute_time_dilation_map_sqrt(tangents, C_e);
        },
        py::arg("tangents"), py::arg("C_e") = default_swirl_speed, R"(
            Compute time dilation factors from knot tangential velocities (sqrt method).
        )");
    m.def(
        "compute_gravitational_potential_direct",
        [](const Polyline &positions, const Polyline &vorticity, double epsilon) {
            return compute_gravitational_potential_direct(positions, vorticity, epsilon);
        },
        py::call_guard<Interruptible>(), py::arg("positions"), py::arg("vorticity"),
        py::arg("epsilon") = 0.1, R"(
            Compute Æther gravitational potential field from vorticity.
        )");
    m.def(
        "compute_time_dilation_map_linear",
        [](const Polyline &tangents, double C_e) {
            // C_e has no default in the linear variant, so callers must pass it.
            return compute_time_dilation_map_linear(tangents, C_e);
        },
        py::arg("tangents"), py::arg("C_e"), R"(
            Compute local time dilation factor map from tangential velocities.
        )");
    m.def(
        "compute_gravitational_potential",
        [](const Polyline &positions, const Polyline &vorticity, double epsilon) {
            // Same parameters and defaults as the gradient variant above, forwarded to its own
            // core function.
            return compute_gravitational_potential(positions, vorticity, epsilon);
        },
        py::call_guard<Interruptible>(), py::arg("positions"), py::arg("vorticity"),
        py::arg("epsilon") = 7e-7, R"(
            Compute Ætheric gravitational potential field (backward compatibility).
        )");
    m.def(
        "compute_time_dilation_map",
        [](const Polyline &tangents, double C_e) {
            return compute_time_dilation_map(tangents, C_e);
        },
        py::arg("tangents"), py::arg("C_e") = default_swirl_speed, R"(
            Compute time dilation factors (backward compatibility).
        )");
}

} // namespace vkt::bindings
