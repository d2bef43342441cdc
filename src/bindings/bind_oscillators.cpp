#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_oscillators(py::module_ &) {}

} // namespace vkt::bindings
