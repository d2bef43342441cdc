#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_magnetic_fields(py::module_ &) {}

} // namespace vkt::bindings
