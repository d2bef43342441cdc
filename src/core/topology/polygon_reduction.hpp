#pragma once
// Reduction of a closed polygon in 3-D by triangle elimination: a vertex is dropped when the
// triangle it spans with its two neighbours meets no other part of the curve, which is an
// isotopy, so the knot type is kept while most vertices of a long curve go.

#include <cstddef>
#include <span>
#include <vector>

#include "types.hpp"

namespace vkt {

/// Distances below this fraction of the curve's size count as contact: a triangle that another
/// segment comes this close to is kept, so rounding never lets a strand slip through.
inline constexpr double reduce_polygon_contact = 1e-9;

/// Indices, increasing, of the vertices of the closed polygon `points` (segment N-1 joins the
/// last point to the first) that remain after triangle elimination. Repeated consecutive
/// points count once; the result keeps the knot type and has at least 3 vertices unless fewer
/// distinct ones were given. Deterministic, and every test is relative to the curve's size,
/// so a scaled or moved curve gives the same result up to rounding.
std::vector<std::size_t> reduce_polygon_indices(std::span<const Vec3> points);

/// The points of reduce_polygon_indices, in order along the curve.
Polyline reduce_polygon(std::span<const Vec3> points);

} // namespace vkt
