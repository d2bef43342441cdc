#include "conversions.hpp"
#include "registration.hpp"

#include "knots/fourier_block.hpp"
#include "knots/fourier_knot.hpp"
#include "knots/fseries_parser.hpp"
#include "knots/ideal_ab.hpp"
#include "knots/resource_tables.hpp"

#include <string>
#include <vector>

namespace vkt::bindings {

namespace {

using IdealABComponent = FourierKnot::IdealABComponent;
using IdealABBlock = FourierKnot::IdealABBlock;

void bind_knot_records(py::module_ &m) {
    py::class_<FourierBlock>(m, "FourierBlock")
        .def(py::init<>())
        .def_readwrite("header", &FourierBlock::header)
        .def_readwrite("a_x", &FourierBlock::a_x)
        .def_readwrite("b_x", &FourierBlock::b_x)
        .def_readwrite("a_y", &FourierBlock::a_y)
        .def_readwrite("b_y", &FourierBlock::b_y)
        .def_readwrite("a_z", &FourierBlock::a_z)
        .def_readwrite("b_z", &FourierBlock::b_z);

    py::class_<IdealABComponent>(m, "IdealABComponent")
        .def(py::init<>())
        .def_readwrite("component_index", &IdealABComponent::component_index)
        .def_readwrite("A0", &IdealABComponent::A0)
        .def_readwrite("B0", &IdealABComponent::B0)
        .def_readwrite("fourier", &IdealABComponent::fourier);

    py::class_<IdealABBlock>(m, "IdealABBlock")
        .def(py::init<>())
        .def_readwrite("id", &IdealABBlock::id)
        .def_readwrite("conway", &IdealABBlock::conway)
        .def_readwrite("L", &IdealABBlock::L)
        .def_readwrite("D", &IdealABBlock::D)
        .def_readwrite("n", &IdealABBlock::n)
        .def_readwrite("components", &IdealABBlock::components)
        .def_readwrite("fourier", &IdealABBlock::fourier);

    // The methods take their arguments positionally (no keyword names).
    py::class_<FourierKnot>(m, "fourier_knot")
        .def(py::init<>())
        .def("loadBlocks", &FourierKnot::loadBlocks)
        .def("selectMaxHarmonics", &FourierKnot::selectMaxHarmonics)
        .def("reconstruct", &FourierKnot::reconstruct)
        .def_readwrite("points", &FourierKnot::points)
        .def_readwrite("blocks", &FourierKnot::blocks)
        .def_readwrite("activeBlock", &FourierKnot::activeBlock);
}

void bind_knot_parsers(py::module_ &m) {
    m.def(
        "parse_fseries_multi", [](const std::string &path) { return parse_fseries_multi(path); },
        py::arg("path"), "Parse a .fseries file into Fourier blocks.");
    m.def(
        "parse_ideal_txt_multi",
        [](const std::string &path) { return parse_ideal_txt_multi(path); }, py::arg("path"),
        "Parse an ideal.txt-style file into IdealABBlock entries.");
    m.def(
        "parse_ideal_txt_from_string",
        [](const std::string &content) { return parse_ideal_txt_from_string(content); },
        py::arg("content"), "Parse ideal.txt-style content string into IdealABBlock entries.");
    m.def(
        "index_of_ideal_id",
        [](const std::vector<IdealABBlock> &blocks, const std::string &id) {
            return index_of_ideal_id(blocks, id);
        },
        py::arg("blocks"), py::arg("id"),
        "Return index of IdealABBlock with given id, or -1 if not found.");
    m.def(
        "index_of_largest_block",
        [](const std::vector<FourierBlock> &blocks) { return index_of_largest_block(blocks); },
        py::arg("blocks"), "Return index of block with most harmonics.");
}

void bind_embedded_resources(py::module_ &m) {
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
    m.def(
        "parse_fseries_from_string",
        [](const std::string &content) { return parse_fseries_from_string(content); },
        py::arg("content"), "Parse .fseries content string into Fourier blocks.");
    m.def(
        "load_embedded_knot_block",
        [](const std::string &knot_id) { return load_embedded_knot_block(knot_id); },
        py::arg("knot_id"), "Load embedded knot by id and return its largest Fourier block.");
}

} // namespace

void register_knots(py::module_ &m) {
    bind_knot_records(m);
    bind_knot_parsers(m);
    bind_embedded_resources(m);
}

} // namespace vkt::bindings
