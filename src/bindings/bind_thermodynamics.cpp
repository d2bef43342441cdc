/*
 * Binds four thermodynamic formulas as direct function pointers with keyword names and docstrings.
 * Each runs with the GIL held, and its argument types follow the C++ declarations.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "formulas/thermodynamics.hpp"

namespace vkt::bindings {

void register_thermodynamics(py::module_ &m) {
    m.def("potential_temperature", &potential_temperature, py::arg("T"), py::arg("p0"),
          py::arg("p"), py::arg("R"), py::arg("cp"),
          "Compute potential temperature θ = T (p0/p)^k");
    m.def("entropy_from_theta", &entropy_from_theta, py::arg("cp"), py::arg("theta"),
          py::arg("dtheta"), "Entropy differential ds = cp * dθ / θ");
    // Here and in enthalpy, Vc is the Python keyword for the volume argument.
    m.def("entropy_from_pv", &entropy_from_pv, py::arg("N"), py::arg("R"), py::arg("p"),
          py::arg("Vc"), py::arg("gamma"),
          "Entropy from pressure and volume ds = NR/(γ-1) * (ln(p)+ln(V))");
    m.def("enthalpy", &enthalpy, py::arg("internal_energy"), py::arg("p"), py::arg("Vc"),
          "Enthalpy H = E + pV");
}

} // namespace vkt::bindings
