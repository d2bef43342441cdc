/*
 * Chooses the instruction set for the vector kernels: detect probes the processor once through the
 * GCC/Clang CPU builtins, widest first, and falls back to scalar on non-x86 builds, while
 * active_level caps that result by the VKT_SIMD environment variable.
 */
#include "simd/simd_level.hpp"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace vkt::simd {

namespace {

Level detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
        return Level::avx512;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return Level::avx2;
    }
    if (__builtin_cpu_supports("sse2")) {
        return Level::sse2;
    }
#endif
    return Level::scalar;
}

} // namespace

Level detected_level() {
    // Function-local static, so detect runs only once, on the first call, and its initialization
    // is thread-safe.
    static const Level level = detect();
    return level;
}

Level active_level() {
    const Level widest = detected_level();
    const char *forced = std::getenv("VKT_SIMD");
    if (forced == nullptr) {
        return widest;
    }
    for (Level l : {Level::scalar, Level::sse2, Level::avx2, Level::avx512}) {
        if (std::strcmp(forced, level_name(l)) == 0) {
            return l < widest ? l : widest;
        }
    }
    return widest;
}

const char *level_name(Level level) {
    switch (level) {
    case Level::scalar:
        return "scalar";
    case Level::sse2:
        return "sse2";
    case Level::avx2:
        return "avx2";
    case Level::avx512:
        return "avx512";
    }
    // Reached only for a value outside the four enumerators.
    return "scalar";
}

} // namespace vkt::simd
