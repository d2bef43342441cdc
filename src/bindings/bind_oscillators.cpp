#include "conversions.hpp"
#include "registration.hpp"

#include "formulas/oscillators.hpp"

namespace vkt::bindings {

void register_oscillators(py::module_ &m) {
    // The first three take their arguments positionally and carry no docstring.
    m.def("radiation_force", &radiation_force);
    m.def("van_der_pol_dx", &van_der_pol_dx);
    m.def("van_der_pol_dy", &van_der_pol_dy);
    m.def("compute_swirl_field", &compute_swirl_field, py::arg("res"), py::arg("time"),
          "\n\t\t\t\tCompute 2D swirl force field at a given resolution and time.\n\t\t\t");
}

} // namespace vkt::bindings
