#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_thermodynamics(py::module_ &) {}

} // namespace vkt::bindings
