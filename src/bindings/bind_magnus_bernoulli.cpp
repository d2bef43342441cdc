/*
 * Exposes MagnusBernoulliIntegrator as a Python class built from four doubles. Its two force
 * methods are bound through method(), so a call whose self is not an integrator fails with
 * TypeError.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "dynamics/magnus_bernoulli.hpp"

namespace vkt::bindings {

void register_magnus_bernoulli(py::module_ &m) {
    // Neither method releases the GIL, so each runs to completion before other Python threads
    // resume.
    py::class_<MagnusBernoulliIntegrator>(m, "MagnusBernoulliIntegrator")
        .def(py::init<double, double, double, double>(), py::arg("rho_f"), py::arg("v_swirl"),
             py::arg("r_c"), py::arg("Gamma"),
             "Initializes the Magnus-Bernoulli Integrator with foundational VKT constants.")
        .def("compute_magnus_force", method(&MagnusBernoulliIntegrator::compute_magnus_force),
             py::arg("tangent"), py::arg("normal"), py::arg("curvature_radius"), py::arg("v_knot"),
             py::arg("v_bg"), "Computes the transverse Magnus-Curvature force on a vortex segment.")
        .def("compute_swirl_coulomb_accel",
             method(&MagnusBernoulliIntegrator::compute_swirl_coulomb_accel), py::arg("eval_pos"),
             py::arg("source_pos"),
             "Computes the exact continuous Swirl-Coulomb radial acceleration.");
}

} // namespace vkt::bindings
