#include "geometry/pd_code.hpp"

#include "geometry/projection.hpp"
#include "geometry/random_directions.hpp"
#include "vec3_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace vkt {

namespace {

/// Added to every length this file divides by, so that a zero vector gives 0 instead of NaN.
constexpr double pd_norm_floor = 1e-18;

struct CrossingRecord {
    std::size_t seg_a; // lower-numbered segment
    std::size_t seg_b;
    double t_a; // position along segment a, in (0, 1)
    double t_b;
    bool a_over;
};

struct CrossingEvent {
    double position; // (segment + t)/N along the whole curve
    std::size_t crossing;
    bool over;
    int in_label;
    int out_label;
};

/// Scratch storage of one call, sized once and reused by every try.
struct Projection {
    std::vector<double> qx, qy, depth;
    std::vector<CrossingRecord> records;
    std::vector<CrossingEvent> events;
};

/// Planar coordinates (P·u, P·v) and depth P·d of every point.
void project(std::span<const Vec3> points, const ProjectionBasis &basis, Projection &proj) {
    const std::size_t n = points.size();
    proj.qx.resize(n);
    proj.qy.resize(n);
    proj.depth.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        proj.qx[k] = dot(points[k], basis.u);
        proj.qy[k] = dot(points[k], basis.v);
        proj.depth[k] = dot(points[k], basis.d);
    }
}

/// True when t lies within `slack` outside the open interval (lo, hi) or on its bounds.
bool at_the_bounds(double t, double lo, double hi, double slack) {
    return (t >= lo - slack && t <= lo) || (t >= hi && t <= hi + slack);
}

/// The PD code of one projection; throws std::runtime_error when it has no usable crossing.
/// `faithful` tells whether the code is a diagram of the curve: it is set to false when a place
/// where the projected curve meets itself was left out (too shallow an angle, too close in
/// depth, at or next to a vertex, along a parallel overlap) or when two crossings nearly
/// coincide on one segment. Leaving out a single crossing of a diagram changes the knot (the
/// code usually has no planar drawing at all).
std::vector<PDCrossing> projection_pd(Projection &proj, double min_angle_deg, double depth_tol,
                                      bool &faithful) {
    const std::size_t n = proj.qx.size();
    const std::vector<double> &qx = proj.qx, &qy = proj.qy, &z = proj.depth;
    auto &records = proj.records;
    records.clear();
    faithful = true;
    constexpr double lo = 1e-12, hi = 0.999999999999;
    // how far past a segment's end a crossing still counts as next to a vertex
    constexpr double vertex_slack = 1e-9;
    for_each_disjoint_edge_pair(
        n, [&](std::size_t i, std::size_t i1, std::size_t j, std::size_t j1) {
            const double ax = qx[i], ay = qy[i], bx = qx[i1], by = qy[i1];
            const double cx = qx[j], cy = qy[j], dx = qx[j1], dy = qy[j1];
            const double denom = (cy - dy) * (ax - bx) - (ay - by) * (cx - dx);
            if (std::fabs(denom) < 1e-12) {
                // parallel in the plane: the curve meets itself only along a collinear overlap
                const double side = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
                if (std::fabs(side) < 1e-12 && std::max(ax, bx) >= std::min(cx, dx) &&
                    std::max(cx, dx) >= std::min(ax, bx) && std::max(ay, by) >= std::min(cy, dy) &&
                    std::max(cy, dy) >= std::min(ay, by)) {
                    faithful = false;
                }
                return;
            }
            const double t = ((cy - dy) * (ax - cx) - (cx - dx) * (ay - cy)) / denom;
            const double u = ((ay - by) * (ax - cx) - (ax - bx) * (ay - cy)) / denom;
            // Strict bounds keep crossings at or next to a vertex out.
            if (!(t > lo && t < hi && u > lo && u < hi)) {
                const bool t_near = t >= lo - vertex_slack && t <= hi + vertex_slack;
                const bool u_near = u >= lo - vertex_slack && u <= hi + vertex_slack;
                if (t_near && u_near &&
                    (at_the_bounds(t, lo, hi, vertex_slack) ||
                     at_the_bounds(u, lo, hi, vertex_slack))) {
                    faithful = false; // the crossing may be missed on both segments at a vertex
                }
                return;
            }
            const double za = z[i] + (z[i1] - z[i]) * t;
            const double zb = z[j] + (z[j1] - z[j]) * u;
            if (std::fabs(za - zb) < depth_tol) {
                faithful = false;
                return; // over/under cannot be told apart
            }
            const double ex = bx - ax, ey = by - ay, fx = dx - cx, fy = dy - cy;
            const double cos_theta = (ex * fx + ey * fy) / ((std::hypot(ex, ey) + pd_norm_floor) *
                                                            (std::hypot(fx, fy) + pd_norm_floor));
            const double c =
                std::isnan(cos_theta) ? 1.0 : std::fabs(std::max(std::min(cos_theta, 1.0), -1.0));
            const double angle = std::acos(c) * 180.0 / std::numbers::pi;
            if (angle < min_angle_deg) {
                faithful = false;
                return; // too grazing to trust
            }
            records.push_back({i, j, t, u, za > zb});
        });
    if (records.empty()) {
        throw std::runtime_error("No crossings detected (projection not generic).");
    }

    auto &events = proj.events;
    events.clear();
    const double dn = static_cast<double>(n);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const CrossingRecord &r = records[k];
        events.push_back({(static_cast<double>(r.seg_a) + r.t_a) / dn, k, r.a_over, 0, 0});
        events.push_back({(static_cast<double>(r.seg_b) + r.t_b) / dn, k, !r.a_over, 0, 0});
    }
    // Stable, so that events at equal positions keep record order on every platform.
    std::stable_sort(
        events.begin(), events.end(),
        [](const CrossingEvent &a, const CrossingEvent &b) { return a.position < b.position; });
    // two crossings this close along the curve may be in either order: a near triple point
    for (std::size_t e = 1; e < events.size(); ++e) {
        if (events[e].position - events[e - 1].position < 1e-9 / dn) {
            faithful = false;
        }
    }
    const int m = static_cast<int>(events.size());
    // Arc e runs from event e-1 to event e; arc M closes the loop through point 0.
    std::vector<int> over_event(records.size()), under_event(records.size());
    for (int e = 0; e < m; ++e) {
        CrossingEvent &ev = events[static_cast<std::size_t>(e)];
        ev.in_label = e == 0 ? m : e;
        ev.out_label = e + 1;
        (ev.over ? over_event : under_event)[ev.crossing] = e;
    }

    std::vector<PDCrossing> code;
    code.reserve(records.size());
    std::vector<int> count(static_cast<std::size_t>(m) + 1, 0);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const CrossingEvent &o = events[static_cast<std::size_t>(over_event[k])];
        const CrossingEvent &un = events[static_cast<std::size_t>(under_event[k])];
        const PDCrossing x{un.in_label, o.in_label, un.out_label, o.out_label};
        for (int label : x) {
            ++count[static_cast<std::size_t>(label)];
        }
        code.push_back(x);
    }
    for (int label = 1; label <= m; ++label) {
        if (count[static_cast<std::size_t>(label)] != 2) {
            throw std::runtime_error("PD validation failed (labels must appear exactly twice).");
        }
    }
    return code;
}

} // namespace

std::vector<PDCrossing> pd_from_curve(std::span<const Vec3> points, int tries, int seed,
                                      double min_angle_deg, double depth_tol) {
    if (points.size() < 4) {
        throw std::invalid_argument("pd_from_curve: need at least 4 points");
    }
    std::mt19937 gen = seeded_generator(seed);
    std::vector<PDCrossing> best;
    bool found = false;
    bool best_faithful = false;
    Projection proj;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // A fresh distribution per try: the deviate cached after the third draw is dropped.
        StandardNormal normal;
        project(points, projection_basis(draw_direction(gen, normal), pd_norm_floor, false), proj);
        try {
            bool faithful = true;
            std::vector<PDCrossing> code = projection_pd(proj, min_angle_deg, depth_tol, faithful);
            // A diagram of the curve beats any code that left a crossing out; within each kind
            // the most crossings win, the earliest of equals.
            if (!found || (faithful && !best_faithful) ||
                (faithful == best_faithful && code.size() > best.size())) {
                best = std::move(code);
                found = true;
                best_faithful = faithful;
            }
        } catch (const std::runtime_error &) {
            // A projection without a usable diagram is skipped; the next direction may do.
        }
    }
    if (!found) {
        throw std::runtime_error("Failed to extract PD from any projection.");
    }
    return best;
}

} // namespace vkt
