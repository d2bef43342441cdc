#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_fluid_formulas(py::module_ &) {}

} // namespace vkt::bindings
