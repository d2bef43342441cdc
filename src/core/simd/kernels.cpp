/*
 * Returns the kernel table for a requested instruction-set level. When this build has no table for
 * that level, it steps down through each narrower level and ends at the scalar table.
 */
#include "simd/kernels.hpp"

namespace vkt::simd {

const KernelTable &kernels_for(Level level) {
    const KernelTable *table = nullptr;
    switch (level) {
    case Level::avx512:
        table = table_avx512();
        if (table != nullptr) {
            return *table;
        }
        // A missing table falls through to the next narrower level, so an avx512 request may end
        // with the avx2, sse2 or scalar table.
        [[fallthrough]];
    case Level::avx2:
        table = table_avx2();
        if (table != nullptr) {
            return *table;
        }
        [[fallthrough]];
    case Level::sse2:
        table = table_sse2();
        if (table != nullptr) {
            return *table;
        }
        [[fallthrough]];
    case Level::scalar:
        break;
    }
    return *table_scalar();
}

} // namespace vkt::simd
