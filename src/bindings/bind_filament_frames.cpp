/*
 * Exposes Frenet frames, curvature and torsion, helicity and vortex-knot evolution to Python. The
 * frame and curvature wrappers repack out-parameters or a returned pair as Python tuples and run
 * with the GIL held. Only the two evolution entry points release it. Both of those call the same
 * evolve_vortex_knot and differ only in the name string they pass.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "dynamics/filament_frames.hpp"

namespace vkt::bindings {

void register_filament_frames(py::module_ &m) {
    m.def(
        "compute_frenet_frames",
        [](const Polyline &points) {
            // The three polylines start empty and are filled by compute_frenet_frames through
            // out-parameters. They are returned in T, N, B order.
            Polyline t, n, b;
            compute_frenet_frames(points, t, n, b);
            return py::make_tuple(t, n, b);
        },
        "\n        Compute Frenet frames (T, N, B) from 3D filament points.\n"
        "        Returns: (T, N, B) as tuple of lists.\n    ");

    m.def(
        "compute_curvature_torsion",
        [](const Polyline &tangents, const Polyline &normals) {
            // The two returned values are unpacked and repacked as a (curvature, torsion) tuple.
            auto [curvature, torsion] = compute_curvature_torsion(tangents, normals);
            return py::make_tuple(curvature, torsion);
        },
        "\n\t\tCompute curvature and torsion from tangent and normal vectors.\n"
        "\t\tReturns: (curvature, torsion) as tuple of lists.\n\t");

    m.def(
        "compute_helicity",
        [](const Polyline &velocity, const Polyline &vorticity) {
            return compute_helicity(velocity, vorticity);
        },
        "\n        Compute helicity H = ∫ v · ω dV.\n    ");

    m.def(
        "evolve_vortex_knot",
        [](const Polyline &points, const Polyline &vectors, double a, double b) {
            // The trailing string is this entry point's Python name; rk4_integrate below passes
            // its own name to the same function.
            return evolve_vortex_knot(points, vectors, a, b, "evolve_vortex_knot");
        },
        py::call_guard<Interruptible>(),
        "\n        Evolve vortex knot filaments using Biot–Savart dynamics.\n    ");

    m.def(
        "rk4_integrate",
        [](const Polyline &points, const Polyline &vectors, double a, double b) {
            return evolve_vortex_knot(points, vectors, a, b, "rk4_integrate");
        },
        py::call_guard<Interruptible>(),
        "\n        Runge-Kutta 4th order time integrator for vortex elements.\n    ");
}

} // namespace vkt::bindings
