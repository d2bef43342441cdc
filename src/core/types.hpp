#pragma once

#include <array>
#include <vector>

namespace vkt {

/// A point or vector in 3-D space: (x, y, z).
using Vec3 = std::array<double, 3>;

/// An ordered list of points; each operation says whether it closes the curve.
using Polyline = std::vector<Vec3>;

/// Extents (nx, ny, nz) of a grid field; cell (i, j, k) is element (i*ny + j)*nz + k.
using GridShape = std::array<int, 3>;

/// 1/(4π), the Biot–Savart prefactor.
inline constexpr double inv_four_pi = 0.07957747154594767;

} // namespace vkt
