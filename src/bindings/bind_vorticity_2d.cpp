#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_vorticity_2d(py::module_ &) {}

} // namespace vkt::bindings
