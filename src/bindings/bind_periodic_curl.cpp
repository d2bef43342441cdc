#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "fields/periodic_curl.hpp"

#include <vector>

namespace vkt::bindings {

void register_periodic_curl(py::module_ &m) {
    m.def(
        "curl3d_central",
        [](const CArray &vel, double spacing) {
            if (!has_shape_grid_field(vel)) {
                throw std::invalid_argument("curl3d_central: vel must be (Nx,Ny,Nz,3)");
            }
            const std::array<std::size_t, 3> extents{static_cast<std::size_t>(vel.shape(0)),
                                                     static_cast<std::size_t>(vel.shape(1)),
                                                     static_cast<std::size_t>(vel.shape(2))};
            py::array_t<double> curl(std::vector<py::ssize_t>(vel.shape(), vel.shape() + 4));
            // A C-contiguous float64 argument is the caller's own buffer, which another thread
            // may write while the kernel runs without the GIL: the kernel reads a copy.
            const std::vector<double> in(vel.data(), vel.data() + vel.size());
            const std::span<double> out = c_mutable_data(curl);
            {
                const Interruptible release; // the kernel reads the copy only
                curl3d_central(in, extents, spacing, out);
            }
            return curl;
        },
        py::arg("vel"), py::arg("spacing"),
        "Central\u2011difference curl with periodic BCs. vel:(Nx,Ny,Nz,3) -> curl:(Nx,Ny,Nz,3)");
}

} // namespace vkt::bindings
