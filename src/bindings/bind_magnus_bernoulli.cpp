#include "conversions.hpp"
#include "registration.hpp"

namespace vkt::bindings {

void register_magnus_bernoulli(py::module_ &) {}

} // namespace vkt::bindings
