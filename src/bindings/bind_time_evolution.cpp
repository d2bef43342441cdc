#include "conversions.hpp"
#include "registration.hpp"

#include "dynamics/time_evolution.hpp"

namespace vkt::bindings {

void register_time_evolution(py::module_ &m) {
    py::class_<TimeEvolution>(m, "TimeEvolution")
        .def(py::init<Polyline, Polyline, double>(), py::arg("initial_positions"),
             py::arg("initial_tangents"), py::arg("gamma") = 1.0)
        .def("evolve", &TimeEvolution::evolve, py::arg("dt"), py::arg("steps"))
        .def("get_positions", &TimeEvolution::get_positions)
        .def("get_tangents", &TimeEvolution::get_tangents);
}

} // namespace vkt::bindings
