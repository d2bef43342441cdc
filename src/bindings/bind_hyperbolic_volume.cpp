#include "conversions.hpp"
#include "registration.hpp"

#include <array>
#include <vector>

namespace vkt::bindings {

namespace {

/// Hands the PD code to vkt_hypvol_no_deps.hyperbolic_volume_from_pd and returns its volume.
/// The import runs on every call, so a module installed after the first failure is found;
/// every Python error from the import, the lookup or the call passes through unchanged.
double hyperbolic_volume_from_pd(const std::vector<std::array<int, 4>> &pd) {
    py::gil_scoped_acquire gil;
    const py::module_ solver = py::module_::import("vkt_hypvol_no_deps");
    const py::object solve = solver.attr("hyperbolic_volume_from_pd");
    py::list code(pd.size());
    for (std::size_t i = 0; i < pd.size(); ++i) {
        py::list crossing(4);
        for (std::size_t k = 0; k < 4; ++k) {
            crossing[k] = py::int_(pd[i][k]);
        }
        code[i] = crossing;
    }
    const py::object result = solve(code, py::arg("verbose") = false);
    return result.cast<double>();
}

} // namespace

void register_hyperbolic_volume(py::module_ &m) {
    m.def("hyperbolic_volume_from_pd", &hyperbolic_volume_from_pd, py::arg("pd"),
          "Hyperbolic volume from PD (delegates to Python if no native solver).");
}

} // namespace vkt::bindings
