/*
 * Exposes load_all_knots and the read-only LoadedKnot records it returns. Each path argument is
 * reduced to its string value before the list goes to the native loader, and nsamples is passed
 * through unchanged.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "knots/fourier_knot.hpp"
#include "knots/knot_loader.hpp"

#include <string>
#include <vector>

namespace vkt::bindings {

void register_loaded_knots(py::module_ &m) {
    using LoadedKnot = FourierKnot::LoadedKnot;

    // Produced only by load_all_knots: no constructor, read-only fields.
    py::class_<LoadedKnot>(m, "LoadedKnot")
        .def_readonly("name", &LoadedKnot::name)
        .def_readonly("points", &LoadedKnot::points)
        .def_readonly("curvature", &LoadedKnot::curvature)
        .def(
            "get_points_array", [](const LoadedKnot &k) { return polyline_as_array(k.points); },
            "Get points as NumPy array (N,3)")
        .def(
            "get_curvature_array", [](const LoadedKnot &k) { return values_as_array(k.curvature); },
            "Get curvature as NumPy array (N,)");

    m.def(
        "load_all_knots",
        [](const std::vector<PathArg> &paths, int nsamples) {
            std::vector<std::string> names;
            names.reserve(paths.size());
            // Values are copied in input order, so the native loader sees the same paths in the
            // same order, as plain strings.
            for (const PathArg &p : paths) {
                names.push_back(p.value);
            }
            return load_all_knots(names, nsamples);
        },
        py::arg("paths"), py::arg("nsamples") = 1000,
        "Load all knots from a list of .fseries file paths.");
}

} // namespace vkt::bindings
