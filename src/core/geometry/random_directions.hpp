#pragma once

#include "types.hpp"

#include <cstdint>
#include <random>

namespace vkt {

/// Standard normal deviates by the polar method, holding at most one cached deviate.
/// Uniforms are built from pairs of 32-bit outputs in a fixed way, so a seed gives the same
/// deviates with every compiler and standard library.
class StandardNormal {
public:
    /// The next deviate drawn from `gen` (or the cached one, which is then dropped).
    double operator()(std::mt19937 &gen);

private:
    bool has_cached_ = false;
    double cached_ = 0.0;
};

/// The random direction source: an MT19937 seeded with `seed` taken as 32-bit unsigned.
inline std::mt19937 seeded_generator(int seed) {
    return std::mt19937(static_cast<std::uint32_t>(seed));
}

/// Three consecutive deviates taken as (x, y, z); not normalised.
inline Vec3 draw_direction(std::mt19937 &gen, StandardNormal &normal) {
    const double x = normal(gen);
    const double y = normal(gen);
    const double z = normal(gen);
    return {x, y, z};
}

} // namespace vkt
