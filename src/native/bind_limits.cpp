// The limits on one call's memory and work, for vkt's own up-front checks: the same limits
// and messages as the compiled calls.
#include "native.hpp"

#include "parallel/limits.hpp"

#include <string>

namespace vkt::native {

void register_limits(py::module_ &m) {
    m.def("memory_limit", &parallel::memory_limit,
          "Bytes one call may plan to use: three quarters of the physical memory.");
    m.def(
        "check_memory",
        [](const std::string &caller, const std::string &argument, const std::string &value,
           double bytes) { parallel::check_memory(caller, argument, value, bytes); },
        py::arg("caller"), py::arg("argument"), py::arg("value"), py::arg("bytes"),
        "ValueError '<caller>: <argument> = <value> would need <bytes>, ...' when `bytes`\n"
        "exceed memory_limit() (no prefix for an empty caller).");
    m.def(
        "check_work",
        [](const std::string &caller, const std::string &argument, const std::string &value,
           double terms) { parallel::check_work(caller, argument, value, terms); },
        py::arg("caller"), py::arg("argument"), py::arg("value"), py::arg("terms"),
        "ValueError '<caller>: <argument> = <value> would take about <terms> pair terms, ...'\n"
        "when `terms` exceed the work limit of one call, 1e18.");
}

} // namespace vkt::native
