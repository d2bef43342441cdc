// The kernels built for one instruction set (the build gives this file its target flags).
#include "simd/kernels.hpp"

#if defined(__AVX2__) && defined(__FMA__)
#include "simd/kernel_bodies.hpp"

namespace vkt::simd {
const KernelTable *table_avx2() {
    static constexpr KernelTable table = make_table<Avx2>();
    return &table;
}
} // namespace vkt::simd
#else
namespace vkt::simd {
const KernelTable *table_avx2() {
    return nullptr;
}
} // namespace vkt::simd
#endif
