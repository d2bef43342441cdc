/*
 * Registers Python wrappers for the topological and geometric measures of closed curves, plus
 * discrete curvature. Each wrapper forwards its converted arguments to the C++ function of the
 * same name. FourierResult is registered as a read-only class, so its positions and tangents can
 * be read from Python when a function returns it. The curvature wrapper differs from the rest: it
 * takes an array, checks it as (N,3) rows, and releases the GIL only around the computation.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "geometry/curve_invariants.hpp"

#include <array>
#include <vector>

namespace vkt::bindings {

/// FourierResult .. estimate_crossing_number. The first seven functions take their
/// arguments positionally (no names). Every function runs without the GIL once its arguments
/// are converted (they are copies, so other threads cannot change them meanwhile).
void register_curve_invariants(py::module_ &m) {
    using FourierResult = KnotDynamics::FourierResult;
    // No constructor is bound, so Python cannot create a FourierResult; it can only read one that
    // a function returns.
    py::class_<FourierResult>(m, "FourierResult")
        .def_readonly("positions", &FourierResult::positions)
        .def_readonly("tangents", &FourierResult::tangents);

    m.def(
        "compute_writhe", [](const Polyline &curve) { return compute_writhe(curve); },
        py::call_guard<Interruptible>(),
        "\n        Compute the writhe of a closed filament (topological self-linking).\n    ");
    m.def(
        "compute_linking_number",
        [](const Polyline &a, const Polyline &b) { return compute_linking_number(a, b); },
        py::call_guard<Interruptible>(),
        "\n        Compute the Gauss linking number between two closed loops.\n    ");
    m.def(
        "compute_twist", [](const Polyline &a, const Polyline &b) { return compute_twist(a, b); },
        py::call_guard<Interruptible>(),
        "\n        Compute twist from Frenet frames along a filament.\n    ");
    m.def(
        "compute_centerline_helicity",
        [](const Polyline &a, const Polyline &b) { return compute_centerline_helicity(a, b); },
        py::call_guard<Interruptible>(),
        "\n        Compute the centerline helicity as the sum of writhe and twist.\n    ");
    // threshold is forwarded as given; this binding does not check its sign.
    m.def(
        "detect_reconnection_candidates",
        [](const Polyline &curve, double threshold) {
            return detect_reconnection_candidates(curve, threshold);
        },
        py::call_guard<Interruptible>(),
        "\n        Detect pairs of points on the filament that approach closely enough to be "
        "candidates for reconnection.\n    ");
    // Each row must convert to exactly six doubles, because the fixed-size std::array caster
    // rejects a row of any other length.
    m.def(
        "evaluate_fourier_series",
        [](const std::vector<std::array<double, 6>> &rows, const std::vector<double> &s) {
            return evaluate_fourier_series(rows, s);
        },
        py::call_guard<Interruptible>(), "Evaluate a Fourier series for positions and tangents");
    m.def(
        "writhe_gauss_curve",
        [](const Polyline &points, const Polyline &tangents) {
            return writhe_gauss_curve(points, tangents);
        },
        py::call_guard<Interruptible>(), "Compute writhe via Gauss integral");
    // directions defaults to 24 and seed to 12345. Both are passed through unchecked, so zero or
    // negative values reach the core function.
    m.def(
        "estimate_crossing_number",
        [](const Polyline &r, int directions, int seed) {
            return estimate_crossing_number(r, directions, seed);
        },
        py::call_guard<Interruptible>(), py::arg("r"), py::arg("directions") = 24,
        py::arg("seed") = 12345, "Estimate crossing number from projections");
}

// Unlike the functions above, the points arrive as an array and are converted here, not by the
// argument caster.
void register_discrete_curvature(py::module_ &m) {
    m.def(
        "compute_curvature",
        [](const CArray &points, double eps) {
            // n3_rows rejects anything that is not (N,3) with curve_shape_message, before the GIL
            // is released.
            const Polyline p = n3_rows(points, curve_shape_message);
            std::vector<double> kappa;
            {
                // The GIL is released only while compute_curvature runs. The result is converted
                // back with the GIL held, and eps defaults to 1e-08.
                const Interruptible release;
                kappa = compute_curvature(p, eps);
            }
            return values_as_array(kappa);
        },
        py::arg("points"), py::arg("eps") = 1e-08, "Compute discrete curvature from points.");
}

} // namespace vkt::bindings
