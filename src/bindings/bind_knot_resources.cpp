/*
 * Binds the ideal*.txt and .fseries resources built into the library. Python can list them as
 * name-to-content tables, load or parse one by name or id, format an AB header, and evaluate ideal
 * AB components at given curve parameters. Name lookups default to "ideal.txt". Evaluated points
 * go back through polyline_as_array, one array for a single component or a list of arrays for a
 * whole block.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "geometry/fourier_block.hpp"
#include "geometry/fourier_curve.hpp"
#include "knots/fseries_parser.hpp"
#include "knots/ideal_ab.hpp"
#include "knots/resource_tables.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace vkt::bindings {

namespace {

/// Curve parameters from a one-dimensional array.
std::vector<double> curve_parameters(const CArray &s) {
    // Only the rank is checked: a (5,1) array holding five values is rejected, while a 1D array of
    // any length, zero included, passes on to the evaluators.
    if (s.ndim() != 1) {
        throw std::invalid_argument("s must be 1D");
    }
    // size() values are read from the start of the buffer; for a 1D array that equals shape(0), so
    // shape (5,) gives five parameters.
    return std::vector<double>(s.data(), s.data() + s.size());
}

} // namespace

void register_knot_resources(py::module_ &m) {
    m.def(
        "get_embedded_ideal_files", [] { return embedded_ideal_table(); },
        "Return embedded ideal*.txt resources as {relative_name: content}.");
    m.def(
        "load_embedded_ideal_text",
        [](const std::string &name) { return load_embedded_ideal_text(name); },
        py::arg("name") = "ideal.txt",
        "Load embedded ideal text resource from library (basename fallback supported).");
    m.def(
        "parse_embedded_ideal_txt",
        [](const std::string &name) { return parse_embedded_ideal_txt(name); },
        py::arg("name") = "ideal.txt", "Parse embedded ideal*.txt resource into AB blocks.");
    m.def(
        "parse_embedded_ideal_ab_by_id",
        [](const std::string &ab_id, const std::string &name) {
            return parse_embedded_ideal_ab_by_id(ab_id, name);
        },
        py::arg("ab_id"), py::arg("name") = "ideal.txt",
        "Parse a single AB block by Id from an embedded ideal*.txt resource.");
    m.def(
        "format_ideal_ab_header", [](const IdealABBlock &ab) { return format_ideal_ab_header(ab); },
        py::arg("ab"),
        "Format AB metadata as: AB Id=\"...\" Conway=\"...\" L=\"...\" D=\"...\" n=\"...\"");
    m.def(
        "get_embedded_knot_files", [] { return embedded_knot_table(); },
        "Return embedded .fseries resources as {knot_id: file_content}.");
    // This takes file text rather than a path, so the contents returned by get_embedded_knot_files
    // can be parsed without touching the disk.
    m.def(
        "parse_fseries_from_string",
        [](const std::string &content) { return parse_fseries_from_string(content); },
        py::arg("content"), "Parse .fseries content string into Fourier blocks.");
    m.def(
        "load_embedded_knot_block",
        [](const std::string &knot_id) { return load_embedded_knot_block(knot_id); },
        py::arg("knot_id"), "Load embedded knot by id and return its largest Fourier block.");
    m.def(
        "evaluate_ideal_component",
        [](const IdealABComponent &component, const CArray &s) {
            return polyline_as_array(evaluate_ideal_component(component, curve_parameters(s)));
        },
        py::arg("component"), py::arg("s"),
        "Evaluate a single ideal AB component (includes I=0 offset).");
    m.def(
        "evaluate_ideal_ab_components",
        [](const IdealABBlock &ab, const CArray &s) {
            py::list out;
            // The list keeps the component order that evaluate_ideal_ab_components returns, and
            // each component is converted to its own array.
            for (const Polyline &points : evaluate_ideal_ab_components(ab, curve_parameters(s))) {
                out.append(polyline_as_array(points));
            }
            return out;
        },
        py::arg("ab"), py::arg("s"), "Evaluate all components of an ideal AB block.");
}

} // namespace vkt::bindings
