// NumPy fast paths of the curve kernels for the vkt package.
#include "native.hpp"

namespace vkt::native {

void register_arrays(py::module_ &m) {
    (void)m;
}

} // namespace vkt::native
