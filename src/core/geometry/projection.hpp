#pragma once

#include "parallel/cancel.hpp"
#include "types.hpp"
#include "vec3_ops.hpp"

#include <cmath>
#include <cstddef>

namespace vkt {

/// A parallel projection along the unit direction d onto the plane spanned by u and v.
struct ProjectionBasis {
    Vec3 d; ///< viewing direction; P·d is the depth of a point P
    Vec3 u; ///< first plane axis
    Vec3 v; ///< second plane axis, d × u
};

/// The projection along r: d = r / (|r| + norm_floor), u = (d × h) / (|d × h| + norm_floor),
/// v = d × u. The helper axis h is x while |d_x| is below 0.9 and y above it, so that d × h
/// never degenerates; `x_at_switch` picks h when |d_x| is exactly 0.9. The floor keeps a zero
/// vector from dividing by zero.
inline ProjectionBasis projection_basis(const Vec3 &r, double norm_floor, bool x_at_switch) {
    const double rlen = norm(r) + norm_floor;
    const Vec3 d{r[0] / rlen, r[1] / rlen, r[2] / rlen};
    const double dx = std::fabs(d[0]);
    const bool use_x = x_at_switch ? !(dx > 0.9) : dx < 0.9;
    const Vec3 h = use_x ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
    const Vec3 dh = cross(d, h);
    const double dhlen = norm(dh) + norm_floor;
    const Vec3 u{dh[0] / dhlen, dh[1] / dhlen, dh[2] / dhlen};
    return {d, u, cross(d, u)};
}

/// Calls visit(i, i1, j, j1) for every pair of edges i < j of a closed polygon with n vertices
/// that share no vertex, edge k running from vertex k to vertex (k + 1) mod n; i ascends, and
/// j ascends for each i. Edge n − 1 ends where edge 0 starts, so it never pairs with edge 0.
template <class Visit> void for_each_disjoint_edge_pair(std::size_t n, Visit &&visit) {
    parallel::PollEvery poll;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t i1 = (i + 1) % n;
        const std::size_t j_end = i == 0 ? n - 1 : n;
        poll.done(n - i);
        for (std::size_t j = i + 2; j < j_end; ++j) {
            visit(i, i1, j, (j + 1) % n);
        }
    }
}

} // namespace vkt
