#include "conversions.hpp"
#include "registration.hpp"

#include "knots/vortex_knot_system.hpp"

namespace vkt::bindings {

void register_vortex_knot_system(py::module_ &m) {
    py::class_<VortexKnotSystem>(m, "VortexKnotSystem")
        .def(py::init<double>(), py::arg("circulation") = 1.0,
             "Initialize a VortexKnotSystem with optional circulation parameter.")
        .def("initialize_trefoil_knot", &VortexKnotSystem::initialize_trefoil_knot,
             py::arg("resolution") = 400, "Initialize a trefoil knot with given resolution.")
        .def("initialize_figure8_knot", &VortexKnotSystem::initialize_figure8_knot,
             py::arg("resolution") = 400, "Initialize a figure-eight knot with given resolution.")
        .def("initialize_knot_from_name", &VortexKnotSystem::initialize_knot_from_name,
             py::arg("knot_id"), py::arg("resolution") = 1000,
             "Initialize any knot from bundled .fseries file by identifier.")
        .def("evolve", &VortexKnotSystem::evolve, py::arg("dt"), py::arg("steps"),
             "Evolve vortex knot using Biot–Savart dynamics.")
        .def("get_positions", &VortexKnotSystem::get_positions,
             "Get current 3D positions of the knot.")
        .def("get_tangents", &VortexKnotSystem::get_tangents,
             "Get current tangent vectors of the knot.");
}

} // namespace vkt::bindings
