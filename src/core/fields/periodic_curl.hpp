#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace vkt {

/// Curl +(∇ × V) of a vector field on a periodic grid of spacing h, by central differences.
/// `vel` and `curl` hold nx·ny·nz cells of three components, cell (i, j, k) starting at
/// ((i·ny + j)·nz + k)·3; axes 0, 1, 2 are x, y, z. Every cell of `curl` is written.
void curl3d_central(std::span<const double> vel, const std::array<std::size_t, 3> &extents,
                    double spacing, std::span<double> curl);

} // namespace vkt
