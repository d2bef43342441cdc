#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_knots(py::module_ &) {}

} // namespace vkt::bindings
