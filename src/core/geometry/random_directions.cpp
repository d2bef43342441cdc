#include "geometry/random_directions.hpp"

#include <algorithm>
#include <cmath>

namespace vkt {

namespace {

/// A uniform double in [0, 1) from two 32-bit outputs: 53 bits, the second output high.
double canonical53(std::mt19937 &gen) {
    const std::uint64_t w1 = gen();
    const std::uint64_t w2 = gen();
    return static_cast<double>((w2 << 21) + (w1 >> 11)) * 0x1.0p-53;
}

constexpr double ln4 = 1.3862943611198906;

} // namespace

double StandardNormal::operator()(std::mt19937 &gen) {
    if (has_cached_) {
        has_cached_ = false;
        return cached_;
    }
    double x1 = 0.0, x2 = 0.0, q = 0.0;
    do {
        x1 = 2.0 * canonical53(gen) - 1.0;
        x2 = 2.0 * canonical53(gen) - 1.0;
        q = x1 * x1 + x2 * x2;
    } while (!(q < 1.0 && x1 != 0.0 && x2 != 0.0));

    if (q > 1e-4) {
        const double f = std::sqrt(-2.0 * std::log(q) / q);
        cached_ = f * x2;
        has_cached_ = true;
        return f * x1;
    }
    // Tiny q: rescale by a power of two so that q neither underflows nor loses bits;
    // only the rounding of the result changes.
    const int e = std::ilogb(std::max(std::fabs(x1), std::fabs(x2)));
    const double s1 = std::ldexp(x1, -e);
    const double s2 = std::ldexp(x2, -e);
    const double qs = s1 * s1 + s2 * s2;
    const double f = std::sqrt(-2.0 * (std::log(qs) + e * ln4) / qs);
    cached_ = f * s2;
    has_cached_ = true;
    return f * s1;
}

} // namespace vkt
