/*
 * Binds the ideal AB record types, the fourier_knot class and the free functions that parse
 * .fseries and ideal.txt data from a file path or a string or search parsed blocks. The record
 * types have default constructors and writable fields, so Python can build or edit them and pass
 * them back in. Path arguments arrive as PathArg and are unwrapped to their value string before
 * they reach the parsers.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "geometry/fourier_block.hpp"
#include "knots/fourier_knot.hpp"
#include "knots/fseries_parser.hpp"
#include "knots/ideal_ab.hpp"

#include <string>
#include <vector>

namespace vkt::bindings {

void register_knot_parsers(py::module_ &m) {
    // Both record classes are registered before the functions below, so the signatures built for
    // those functions can show the Python class names.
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
        .def("loadBlocks",
             [](FourierKnot &self, const PathArg &path) { self.loadBlocks(path.value); })
        .def("selectMaxHarmonics", method(&FourierKnot::selectMaxHarmonics))
        .def("reconstruct", method(&FourierKnot::reconstruct))
        .def_readwrite("points", &FourierKnot::points)
        .def_readwrite("blocks", &FourierKnot::blocks)
        .def_readwrite("activeBlock", &FourierKnot::activeBlock);

    // The file parsers unwrap PathArg to its string; parse_ideal_txt_from_string instead takes the
    // file's text itself.
    m.def(
        "parse_fseries_multi", [](const PathArg &path) { return parse_fseries_multi(path.value); },
        py::arg("path"), "Parse a .fseries file into Fourier blocks.");
    m.def(
        "parse_ideal_txt_multi",
        [](const PathArg &path) { return parse_ideal_txt_multi(path.value); }, py::arg("path"),
        "Parse an ideal.txt-style file into IdealABBlock entries.");
    m.def(
        "parse_ideal_txt_from_string",
        [](const std::string &content) { return parse_ideal_txt_from_string(content); },
        py::arg("content"), "Parse ideal.txt-style content string into IdealABBlock entries.");
    // The list of blocks is converted to a std::vector on each call, which copies every block
    // before the search runs.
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

} // namespace vkt::bindings
