// Test-only module: core operations that the extension module does not bind by themselves,
// exposed so that the tests can call them directly (for example on resource tables the tests
// build). The record types it returns are the ones vktbindings registers, so the tests import
// vktbindings first.

#include "conversions.hpp"

#include "knots/ideal_ab.hpp"
#include "knots/knot_files.hpp"
#include "knots/knot_loader.hpp"
#include "knots/resource_tables.hpp"

#include <string>

namespace py = pybind11;

PYBIND11_MODULE(_vkt_test_hooks, m) {
    m.doc() = "Core operations exposed for the vktbindings test suite only.";
    m.def("lookup_ideal_text", &vkt::lookup_ideal_text, py::arg("table"), py::arg("name"));
    m.def("lookup_knot_block", &vkt::lookup_knot_block, py::arg("table"), py::arg("knot_id"));
    m.def("find_knot_fseries_file", &vkt::find_knot_fseries_file, py::arg("knot_id"));
    m.def(
        "parse_ideal_ab_by_id_from_string",
        [](const std::string &content, const std::string &ab_id) {
            return vkt::parse_ideal_ab_by_id_from_string(content, ab_id);
        },
        py::arg("content"), py::arg("ab_id"));
    m.def("load_knot_curve", &vkt::load_knot_curve, py::arg("path"), py::arg("n"));
}
