#pragma once

#include "types.hpp"

#include <array>
#include <span>
#include <vector>

namespace vkt {

/// One crossing of a planar-diagram code: (under in, over in, under out, over out) arc labels.
using PDCrossing = std::array<int, 4>;

/// Planar-diagram code of the closed polygon P (segment k joins P_k and P_{(k+1) mod N}),
/// from the projection with the most crossings among `tries` seeded random directions;
/// the earliest of equally good projections wins. Crossings nearer than `depth_tol` in depth
/// or at an angle below `min_angle_deg` are left out of a projection's diagram; such a code is
/// not a diagram of the curve, so it is returned only when no try gave a projection where
/// nothing was left out (and none nearly passed through a vertex or had two crossings nearly
/// coincide).
/// Throws std::invalid_argument for fewer than 4 points and std::runtime_error when no
/// projection yields a valid code.
std::vector<PDCrossing> pd_from_curve(std::span<const Vec3> points, int tries, int seed,
                                      double min_angle_deg, double depth_tol);

} // namespace vkt
