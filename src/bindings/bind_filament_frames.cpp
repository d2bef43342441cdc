#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_filament_frames(py::module_ &) {}

} // namespace vkt::bindings
