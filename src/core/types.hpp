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

/// 2π, one period of a Fourier curve's parameter.
inline constexpr double two_pi = 6.283185307179586;

/// 4π, the normalisation of the Gauss linking integral and of the field formulas.
inline constexpr double four_pi = 12.566370614359172;

/// 1/(4π), the Biot–Savart prefactor.
inline constexpr double inv_four_pi = 0.07957747154594767;

} // namespace vkt
