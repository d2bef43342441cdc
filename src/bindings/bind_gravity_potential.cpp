#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_gravity_potential(py::module_ &) {}

} // namespace vkt::bindings
