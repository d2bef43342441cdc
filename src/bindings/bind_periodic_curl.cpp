#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_periodic_curl(py::module_ &) {}

} // namespace vkt::bindings
