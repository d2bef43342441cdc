#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_profiles_and_mass_closure(py::module_ &) {}

} // namespace vkt::bindings
