#include "conversions.hpp"
#include "interrupt.hpp"
#include "object_lock.hpp"
#include "registration.hpp"

#include "dynamics/time_evolution.hpp"

#include <mutex>

namespace vkt::bindings {

void register_time_evolution(py::module_ &m) {
    // evolve runs without the GIL; every method takes the object's lock (waiting for it
    // without the GIL), so a step never overlaps another call on the same object.
    py::class_<TimeEvolution>(m, "TimeEvolution")
        .def(py::init<Polyline, Polyline, double>(), py::arg("initial_positions"),
             py::arg("initial_tangents"), py::arg("gamma") = 1.0)
        .def(
            "evolve",
            [](TimeEvolution &t, double dt, int steps) {
                const Interruptible release;
                const std::lock_guard<std::mutex> lock(object_lock(&t));
                t.evolve(dt, steps);
            },
            py::arg("dt"), py::arg("steps"))
        .def("get_positions",
             [](const TimeEvolution &t) {
                 Polyline copy;
                 {
                     const py::gil_scoped_release release;
                     const std::lock_guard<std::mutex> lock(object_lock(&t));
                     copy = t.get_positions();
                 }
                 return copy;
             })
        .def("get_tangents", [](const TimeEvolution &t) {
            Polyline copy;
            {
                const py::gil_scoped_release release;
                const std::lock_guard<std::mutex> lock(object_lock(&t));
                copy = t.get_tangents();
            }
            return copy;
        });
}

} // namespace vkt::bindings
