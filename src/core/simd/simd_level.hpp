#pragma once

namespace vkt::simd {

/// Instruction sets the kernels are built for, narrowest first.
enum class Level { scalar = 0, sse2 = 1, avx2 = 2, avx512 = 3 };

/// The widest level this processor runs (AVX2 counts only together with FMA).
Level detected_level();

/// The level the kernels use now: the detected one, or a narrower one named by the
/// environment variable VKT_SIMD (scalar, sse2, avx2, avx512). A wider or unknown name
/// leaves the detected level. Read on every call, so a change takes effect at once.
Level active_level();

/// The lowercase name of a level, as VKT_SIMD spells it.
const char *level_name(Level level);

} // namespace vkt::simd
