#include "conversions.hpp"
#include "registration.hpp"

#include "geometry/curve_invariants.hpp"
#include "geometry/fourier_curve.hpp"
#include "knots/fourier_block.hpp"

#include <array>
#include <vector>

namespace vkt::bindings {

namespace {

void bind_fourier_block_class(py::module_ &m) {
    py::class_<FourierBlock>(m, "FourierBlock")
        .def(py::init<>())
        .def_readwrite("header", &FourierBlock::header)
        .def_readwrite("a_x", &FourierBlock::a_x)
        .def_readwrite("b_x", &FourierBlock::b_x)
        .def_readwrite("a_y", &FourierBlock::a_y)
        .def_readwrite("b_y", &FourierBlock::b_y)
        .def_readwrite("a_z", &FourierBlock::a_z)
        .def_readwrite("b_z", &FourierBlock::b_z);
}

/// evaluate_fourier_block .. describe_fourier_block, with GeometricDescriptors in its slot.
void bind_fourier_curve(py::module_ &m) {
    m.def(
        "evaluate_fourier_block",
        [](const FourierBlock &block, const std::vector<double> &s) {
            return evaluate_fourier_block(block, s);
        },
        py::arg("block"), py::arg("s"), "Evaluate r(s) for the given Fourier block.");
    m.def(
        "evaluate_with_derivatives",
        [](const FourierBlock &block, double s) {
            const auto d = evaluate_with_derivatives(block, s);
            return py::make_tuple(d[0], d[1], d[2], d[3]);
        },
        py::arg("block"), py::arg("s"),
        "Evaluate Fourier block and its first three derivatives at parameter s.");
    m.def(
        "curvature_exact",
        [](const FourierBlock &block, const std::vector<double> &s, double eps) {
            return curvature_exact(block, s, eps);
        },
        py::arg("block"), py::arg("s"), py::arg("eps") = 1e-12,
        "Compute exact curvature from Fourier coefficients at sample parameters.");
    m.def("length_exact", &length_exact, py::arg("block"), py::arg("nsamples") = 4096,
          "Compute exact length of Fourier curve by sampling.");
    m.def("bending_energy_exact", &bending_energy_exact, py::arg("block"),
          py::arg("nsamples") = 4096, py::arg("eps") = 1e-12,
          "Compute bending energy integral of Fourier curve.");
    m.def("mode_energies", &mode_energies, py::arg("block"),
          "Compute per-mode energy from Fourier coefficients.");
    m.def(
        "min_self_distance_sampled",
        [](const Polyline &points, int exclude_window) {
            return min_self_distance_sampled(points, exclude_window);
        },
        py::arg("points"), py::arg("exclude_window") = 4,
        "Compute minimum self-distance of a closed polygonal curve.");
    m.def("min_self_distance_exactish", &min_self_distance_exactish, py::arg("block"),
          py::arg("nsamples") = 2048, py::arg("exclude_window") = 4,
          "Estimate minimum self-distance of Fourier curve via sampling.");

    // Produced only by describe_fourier_block: no constructor, read-only fields.
    py::class_<GeometricDescriptors>(m, "GeometricDescriptors")
        .def_readonly("L", &GeometricDescriptors::L)
        .def_readonly("bending_energy", &GeometricDescriptors::bending_energy)
        .def_readonly("min_self_distance", &GeometricDescriptors::min_self_distance)
        .def_readonly("writhe", &GeometricDescriptors::writhe)
        .def_readonly("mode_energy", &GeometricDescriptors::mode_energy);

    m.def("describe_fourier_block", &describe_fourier_block, py::arg("block"),
          py::arg("nsamples") = 2048, py::arg("exclude_window") = 4,
          "Compute geometric descriptors (length, bending energy, self-distance, writhe, mode "
          "energies) for a Fourier block.");
}

/// FourierResult .. estimate_crossing_number. The first seven functions take their
/// arguments positionally (no names).
void bind_curve_invariants(py::module_ &m) {
    using FourierResult = KnotDynamics::FourierResult;
    py::class_<FourierResult>(m, "FourierResult")
        .def_readonly("positions", &FourierResult::positions)
        .def_readonly("tangents", &FourierResult::tangents);

    m.def(
        "compute_writhe", [](const Polyline &curve) { return compute_writhe(curve); },
        "\n        Compute the writhe of a closed filament (topological self-linking).\n    ");
    m.def(
        "compute_linking_number",
        [](const Polyline &a, const Polyline &b) { return compute_linking_number(a, b); },
        "\n        Compute the Gauss linking number between two closed loops.\n    ");
    m.def(
        "compute_twist", [](const Polyline &a, const Polyline &b) { return compute_twist(a, b); },
        "\n        Compute twist from Frenet frames along a filament.\n    ");
    m.def(
        "compute_centerline_helicity",
        [](const Polyline &a, const Polyline &b) { return compute_centerline_helicity(a, b); },
        "\n        Compute the centerline helicity as the sum of writhe and twist.\n    ");
    m.def(
        "detect_reconnection_candidates",
        [](const Polyline &curve, double threshold) {
            return detect_reconnection_candidates(curve, threshold);
        },
        "\n        Detect pairs of points on the filament that approach closely enough to be "
        "candidates for reconnection.\n    ");
    m.def(
        "evaluate_fourier_series",
        [](const std::vector<std::array<double, 6>> &rows, const std::vector<double> &s) {
            return evaluate_fourier_series(rows, s);
        },
        "Evaluate a Fourier series for positions and tangents");
    m.def(
        "writhe_gauss_curve",
        [](const Polyline &points, const Polyline &tangents) {
            return writhe_gauss_curve(points, tangents);
        },
        "Compute writhe via Gauss integral");
    m.def(
        "estimate_crossing_number",
        [](const Polyline &r, int directions, int seed) {
            return estimate_crossing_number(r, directions, seed);
        },
        py::arg("r"), py::arg("directions") = 24, py::arg("seed") = 12345,
        "Estimate crossing number from projections");
}

void bind_compute_curvature(py::module_ &m) {
    m.def(
        "compute_curvature",
        [](const CArray &points, double eps) {
            return values_as_array(compute_curvature(curve_array_points(points), eps));
        },
        py::arg("points"), py::arg("eps") = 1e-08, "Compute discrete curvature from points.");
}

} // namespace

void register_knots(py::module_ &m) {
    bind_fourier_block_class(m);
    // IdealABComponent, IdealABBlock, fourier_knot, parse_fseries_multi, parse_ideal_txt_*,
    // index_of_ideal_id, index_of_largest_block
    bind_fourier_curve(m);
    // fourier_knot_eval
    bind_curve_invariants(m);
    // pd_from_curve and the grid wrappers
    bind_compute_curvature(m);
    // the embedded-resource functions, evaluate_ideal_*, LoadedKnot, load_all_knots,
    // VortexKnotSystem
}

} // namespace vkt::bindings
