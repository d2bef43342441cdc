#pragma once
// Closest approach of two straight segments in space.

#include "types.hpp"
#include "vec3_ops.hpp"

#include <algorithm>

namespace vkt {

/// Where two segments come closest: the squared distance and the fractions s and t (each in
/// [0, 1]) along the first and the second segment where it is reached.
struct SegmentApproach {
    double distance2;
    double s;
    double t;
};

/// Closest approach of the segments p0→p1 and q0→q1, both of positive length. Parallel and
/// nearly parallel segments fall back to clamped end projections, so the result is always a
/// true distance between points of the two segments.
inline SegmentApproach segment_approach(const Vec3 &p0, const Vec3 &p1, const Vec3 &q0,
                                        const Vec3 &q1) {
    const Vec3 d1 = sub(p1, p0), d2 = sub(q1, q0), r = sub(p0, q0);
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
    const double c = dot(d1, r), b = dot(d1, d2);
    const double denom = a * e - b * b;
    double s = denom > 0.0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
    double t = (b * s + f) / e;
    if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-c / a, 0.0, 1.0);
    } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((b - c) / a, 0.0, 1.0);
    }
    const Vec3 gap{r[0] + d1[0] * s - d2[0] * t, r[1] + d1[1] * s - d2[1] * t,
                   r[2] + d1[2] * s - d2[2] * t};
    return {dot(gap, gap), s, t};
}

} // namespace vkt
