// The kernels built for one instruction set (the build gives this file its target flags).
#include "simd/kernels.hpp"

#if 1
#include "simd/kernel_bodies.hpp"

namespace vkt::simd {
const KernelTable *table_scalar() {
    static constexpr KernelTable table = make_table<Scalar>();
    return &table;
}
} // namespace vkt::simd
#else
namespace vkt::simd {
const KernelTable *table_scalar() {
    return nullptr;
}
} // namespace vkt::simd
#endif
