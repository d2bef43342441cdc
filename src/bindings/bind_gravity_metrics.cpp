#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_gravity_metrics(py::module_ &) {}

} // namespace vkt::bindings
