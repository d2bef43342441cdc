// The kernels built for one instruction set (the build gives this file its target flags).
#include "simd/kernels.hpp"

#if defined(__AVX512F__) && defined(__AVX512DQ__)
#include "simd/kernel_bodies.hpp"

namespace vkt::simd {
const KernelTable *table_avx512() {
    static constexpr KernelTable table = make_table<Avx512>();
    return &table;
}
} // namespace vkt::simd
#else
namespace vkt::simd {
const KernelTable *table_avx512() {
    return nullptr;
}
} // namespace vkt::simd
#endif
