// The kernels built for one instruction set (the build gives this file its target flags).
#include "simd/kernels.hpp"

#if defined(__SSE2__)
#include "simd/kernel_bodies.hpp"

namespace vkt::simd {
const KernelTable *table_sse2() {
    static constexpr KernelTable table = make_table<Sse2>();
    return &table;
}
} // namespace vkt::simd
#else
namespace vkt::simd {
const KernelTable *table_sse2() {
    return nullptr;
}
} // namespace vkt::simd
#endif
