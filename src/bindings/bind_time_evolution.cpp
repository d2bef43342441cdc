#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_time_evolution(py::module_ &) {}

} // namespace vkt::bindings
