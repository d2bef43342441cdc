#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_hyperbolic_volume(py::module_ &) {}

} // namespace vkt::bindings
