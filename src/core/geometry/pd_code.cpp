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

/// The PD code of one projection; throws std::runtime_error when it has no usable crossing.
std::vector<PDCrossing> projection_pd(Projection &proj, double min_angle_deg, double depth_tol) {
    const std::size_t n = proj.qx.size();
    const std::vector<double> &qx = proj.qx, &qy = proj.qy, &z = proj.depth;
    auto &records = proj.records;
    records.clear();
    for_each_disjoint_edge_pair(
        n, [&](std::size_t i, std::size_t i1, std::size_t j, std::size_t j1) {
            const double ax = qx[i], ay = qy[i], bx = qx[i1], by = qy[i1];
            const double cx = qx[j], cy = qy[j], dx = qx[j1], dy = qy[j1];
            const double denom = (cy - dy) * (ax - bx) - (ay - by) * (cx - dx);
            if (std::fabs(denom) < 1e-12) {
                return; // parallel in the plane
            }
            const double t = ((cy - dy) * (ax - cx) - (cx - dx) * (ay - cy)) / denom;
            const double u = ((ay - by) * (ax - cx) - (ax - bx) * (ay - cy)) / denom;
            // Strict bounds keep crossings at or next to a vertex out.
            if (!(t > 1e-12 && t < 0.999999999999 && u > 1e-12 && u < 0.999999999999)) {
                return;
            }
            const double za = z[i] + (z[i1] - z[i]) * t;
            const double zb = z[j] + (z[j1] - z[j]) * u;
            if (std::fabs(za - zb) < depth_tol) {
                return; // over/under cannot be told apart
            }
            const double ex = bx - ax, ey = by - ay, fx = dx - cx, fy = dy - cy;
            const double cos_theta = (ex * fx + ey * fy) / ((std::hypot(ex, ey) + pd_norm_floor) *
                                                            (std::hypot(fx, fy) + pd_norm_floor));
            const double c =
                std::isnan(cos_theta) ? 1.0 : std::fabs(std::max(std::min(cos_theta, 1.0), -1.0));
            const double angle = std::acos(c) * 180.0 / std::numbers::pi;
            if (angle < min_angle_deg) {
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
    Projection proj;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // A fresh distribution per try: the deviate cached after the third draw is dropped.
        StandardNormal normal;
        project(points, projection_basis(draw_direction(gen, normal), pd_norm_floor, false), proj);
        try {
            std::vector<PDCrossing> code = projection_pd(proj, min_angle_deg, depth_tol);
            if (!found || code.size() > best.size()) {
                best = std::move(code);
                found = true;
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
