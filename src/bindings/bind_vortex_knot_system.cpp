/*
 * Exposes VortexKnotSystem to Python, wrapping every method in a lambda that releases the GIL and
 * then takes the per-object mutex from object_lock. The initializers and evolve change the system
 * under that lock. The two getters copy the state under the same lock and return the copy once the
 * GIL is back, so a reader never sees a step half done.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "object_lock.hpp"
#include "registration.hpp"

#include "knots/vortex_knot_system.hpp"

#include <cstdint>
#include <mutex>
#include <string>

namespace vkt::bindings {

void register_vortex_knot_system(py::module_ &m) {
    using System = VortexKnotSystem;
    // evolve runs without the GIL; every method takes the object's lock (waiting for it
    // without the GIL), so a step never overlaps another call on the same system.
    py::class_<System>(m, "VortexKnotSystem")
        .def(py::init<double>(), py::arg("circulation") = 1.0,
             "Initialize a VortexKnotSystem with optional circulation parameter.")
        .def(
            "initialize_trefoil_knot",
            [](System &s, std::uint64_t resolution) {
                // The GIL is dropped before the lock is taken. If a thread waited for the lock
                // while still holding the GIL, it could block the lock holder, which needs the GIL
                // to finish. Because the guard is declared second, it unlocks before the GIL is
                // reacquired.
                const py::gil_scoped_release release;
                const std::lock_guard<std::mutex> lock(object_lock(&s));
                s.initialize_trefoil_knot(resolution);
            },
            py::arg("resolution") = 400, "Initialize a trefoil knot with given resolution.")
        .def(
            "initialize_figure8_knot",
            [](System &s, std::uint64_t resolution) {
                const py::gil_scoped_release release;
                const std::lock_guard<std::mutex> lock(object_lock(&s));
                s.initialize_figure8_knot(resolution);
            },
            py::arg("resolution") = 400, "Initialize a figure-eight knot with given resolution.")
        .def(
            "initialize_knot_from_name",
            [](System &s, const std::string &knot_id, std::uint64_t resolution) {
                const py::gil_scoped_release release;
                const std::lock_guard<std::mutex> lock(object_lock(&s));
                // knot_id is already a std::string copied from the Python str, so nothing inside
                // the released block touches a Python object.
                s.initialize_knot_from_name(knot_id, resolution);
            },
            py::arg("knot_id"), py::arg("resolution") = 1000,
            "Initialize any knot from bundled .fseries file by identifier.")
        .def(
            "evolve",
            [](System &s, double dt, std::uint64_t steps) {
                // evolve releases the GIL through Interruptible rather than gil_scoped_release,
                // but keeps the same release-then-lock order as the other methods.
                const Interruptible release;
                const std::lock_guard<std::mutex> lock(object_lock(&s));
                s.evolve(dt, steps);
            },
            py::arg("dt"), py::arg("steps"), "Evolve vortex knot using Biot–Savart dynamics.")
        .def(
            "get_positions",
            [](const System &s) {
                // The copy is made inside the locked block, and the conversion to a Python list
                // happens after the block, when the lock is free again. Other calls on the system
                // therefore never wait on Python object creation.
                Polyline copy;
                {
                    const py::gil_scoped_release release;
                    const std::lock_guard<std::mutex> lock(object_lock(&s));
                    copy = s.get_positions();
                }
                return copy;
            },
            "Get current 3D positions of the knot.")
        .def(
            "get_tangents",
            [](const System &s) {
                Polyline copy;
                {
                    const py::gil_scoped_release release;
                    const std::lock_guard<std::mutex> lock(object_lock(&s));
                    copy = s.get_tangents();
                }
                return copy;
            },
            "Get current tangent vectors of the knot.");
}

} // namespace vkt::bindings
