/*
 * Turns a closed polygonal curve into a planar diagram code. It projects the points onto a plane
 * normal to a direction, finds crossing segment pairs with a uniform grid, records which strand
 * lies over and each crossing's sign, and orders the passages through crossings along the curve
 * into a Gauss diagram for pd_from_gauss. Near-degenerate projections throw the internal
 * Regularity error: curve_diagram catches it and tries the next fixed direction, while the *_along
 * functions turn it into a runtime_error. check_points runs before diagram_along, which relies on
 * at least three finite points.
 */
#include "topology/curve_diagram.hpp"

#include "parallel/cancel.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace vkt {

namespace {

// One crossing in the projection, stored with the lower segment index first so each pair has a
// single form; each t is the fraction of the way along its segment from the segment's start
// vertex.
struct Crossing {
    int seg_a;   // lower segment index
    double t_a;  // position along segment a
    int seg_b;   // higher segment index
    double t_b;  // position along segment b
    bool a_over; // segment a passes over
    int sign;    // +1 or -1
};

// A separate type so that curve_diagram can catch only degenerate projections and retry, while any
// other error propagates.
struct Regularity : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Directions with no special relation to the coordinate axes or to each other.
constexpr double direction_table[curve_diagram_directions][3] = {
    {0.1201, 0.2391, 0.9635},  {0.5743, -0.3119, 0.7569},  {-0.2817, 0.8443, 0.4559},
    {0.7921, 0.5137, -0.3296}, {-0.6113, -0.1579, 0.7755}, {0.3373, -0.8818, 0.3297},
    {0.9419, 0.0913, 0.3232},  {-0.0617, 0.4412, -0.8953},
};

// Segment i runs from pts[i] to pts[(i+1)%n], so the last point closes the loop back to the first.
// Returns an empty diagram when no projected segments cross.
CurveDiagram diagram_along(std::span<const Vec3> pts, const Vec3 &dir_in) {
    const std::size_t n = pts.size();
    const double dn =
        std::sqrt(dir_in[0] * dir_in[0] + dir_in[1] * dir_in[1] + dir_in[2] * dir_in[2]);
    const Vec3 d{dir_in[0] / dn, dir_in[1] / dn, dir_in[2] / dn};
    // Right-handed plane basis (u, v) with u x v = d, so that counter-clockwise in the plane is
    // counter-clockwise for a viewer on the +d side, who sees larger depth in front.
    const Vec3 h = std::fabs(d[0]) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
    // u = d x h, where h is picked away from d (|d.x| < 0.9 means d is not near the x axis), so
    // the cross product never nears zero.
    Vec3 u{d[1] * h[2] - d[2] * h[1], d[2] * h[0] - d[0] * h[2], d[0] * h[1] - d[1] * h[0]};
    const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    u = {u[0] / un, u[1] / un, u[2] / un};
    const Vec3 v{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    std::vector<double> x(n), y(n), z(n);
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY, zmin = INFINITY,
           zmax = -INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 &p = pts[i];
        x[i] = p[0] * u[0] + p[1] * u[1] + p[2] * u[2];
        y[i] = p[0] * v[0] + p[1] * v[1] + p[2] * v[2];
        z[i] = p[0] * d[0] + p[1] * d[1] + p[2] * d[2];
        xmin = std::min(xmin, x[i]);
        xmax = std::max(xmax, x[i]);
        ymin = std::min(ymin, y[i]);
        ymax = std::max(ymax, y[i]);
        zmin = std::min(zmin, z[i]);
        zmax = std::max(zmax, z[i]);
    }
    const double extent = std::max({xmax - xmin, ymax - ymin, zmax - zmin});
    // The negated comparison also rejects a NaN extent; an infinite extent can still come from
    // finite points whose differences overflow.
    if (!(extent > 0.0) || !std::isfinite(extent)) {
        throw std::invalid_argument("curve_diagram: points must be finite and not all equal");
    }
    // Orientation values below area_tol (relative to the curve's size) count as zero: such a
    // near-touch makes the projection irregular and the next direction is tried.
    const double area_tol = 1e-10 * extent * extent;
    const double depth_tol = 1e-9 * extent;

    // Uniform grid of about N square-ish cells over the projected bounding box; gx * gy stays
    // near N even for a flat box.
    const double wx = std::max(xmax - xmin, 1e-12 * extent);
    const double wy = std::max(ymax - ymin, 1e-12 * extent);
    const double cells = static_cast<double>(n);
    // Example: n = 100 with a box 4 wide and 1 high gives gx = sqrt(400) = 20 and gy = 100 / 20 =
    // 5, so 100 cells, each 0.2 by 0.2.
    const int gx = static_cast<int>(std::clamp(std::sqrt(cells * wx / wy), 1.0, cells));
    const int gy = static_cast<int>(std::clamp(cells / gx, 1.0, cells));
    const auto cx = [&](double val) {
        // The clamp puts xmax, which would map to gx, into the last column.
        return std::clamp(static_cast<int>((val - xmin) / wx * gx), 0, gx - 1);
    };
    const auto cy = [&](double val) {
        return std::clamp(static_cast<int>((val - ymin) / wy * gy), 0, gy - 1);
    };
    std::vector<std::pair<int, int>> entries; // (cell, segment)
    entries.reserve(2 * n);
    // Each segment is listed in every cell its bounding box touches, so any two segments whose
    // boxes overlap share at least one cell.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const int x0 = cx(std::min(x[i], x[j])), x1 = cx(std::max(x[i], x[j]));
        const int y0 = cy(std::min(y[i], y[j])), y1 = cy(std::max(y[i], y[j]));
        for (int a = x0; a <= x1; ++a) {
            for (int b = y0; b <= y1; ++b) {
                entries.emplace_back(a * gy + b, static_cast<int>(i));
            }
        }
    }
    // Sorting by cell makes each cell's segments one consecutive run, which the loop below scans
    // as a group.
    std::sort(entries.begin(), entries.end());

    const auto orient = [&](std::size_t a, std::size_t b, double px, double py) {
        // Twice the signed area of the triangle a, b, p: positive when p lies to the left of the
        // directed segment from a to b.
        return (x[b] - x[a]) * (py - y[a]) - (y[b] - y[a]) * (px - x[a]);
    };
    std::vector<Crossing> crossings;
    parallel::PollEvery poll;
    for (std::size_t s = 0; s < entries.size();) {
        std::size_t e = s;
        while (e < entries.size() && entries[e].first == entries[s].first) {
            ++e;
        }
        poll.done((e - s) * (e - s + 1) / 2);
        const int this_cell = entries[s].first;
        for (std::size_t p = s; p < e; ++p) {
            for (std::size_t q = p + 1; q < e; ++q) {
                const auto i = static_cast<std::size_t>(entries[p].second);
                const auto j = static_cast<std::size_t>(entries[q].second);
                const std::size_t i1 = (i + 1) % n, j1 = (j + 1) % n;
                // With n = 3 every pair of segments is adjacent, so a triangle never yields a
                // crossing.
                if (i1 == j || j1 == i) {
                    continue; // neighbouring segments share a vertex
                }
                // Test each pair once: in the cell holding the low corner of the overlap of
                // the two segments' boxes.
                const double ox = std::max(std::min(x[i], x[i1]), std::min(x[j], x[j1]));
                const double oy = std::max(std::min(y[i], y[i1]), std::min(y[j], y[j1]));
                // Boxes that do not overlap cannot hold a crossing.
                if (ox > std::min(std::max(x[i], x[i1]), std::max(x[j], x[j1])) ||
                    oy > std::min(std::max(y[i], y[i1]), std::max(y[j], y[j1]))) {
                    continue;
                }
                if (cx(ox) * gy + cy(oy) != this_cell) {
                    continue;
                }
                const double o1 = orient(i, i1, x[j], y[j]);
                const double o2 = orient(i, i1, x[j1], y[j1]);
                const double o3 = orient(j, j1, x[i], y[i]);
                const double o4 = orient(j, j1, x[i1], y[i1]);
                // Each segment's endpoints must lie on opposite sides of the other segment's line,
                // or within area_tol of it.
                const bool split_ij =
                    (o1 < area_tol && o2 > -area_tol) || (o1 > -area_tol && o2 < area_tol);
                const bool split_ji =
                    (o3 < area_tol && o4 > -area_tol) || (o3 > -area_tol && o4 < area_tol);
                if (!split_ij || !split_ji) {
                    continue; // clearly apart
                }
                // A tolerance-sized orientation puts an endpoint on or near the other segment,
                // where the crossing position would be unreliable, so the whole direction is
                // rejected.
                if (std::fabs(o1) < area_tol || std::fabs(o2) < area_tol ||
                    std::fabs(o3) < area_tol || std::fabs(o4) < area_tol) {
                    throw Regularity("a vertex lies on or next to another segment");
                }
                // o3 and o4 are the signed areas of segment i's endpoints against segment j, and
                // they change linearly along i, so they reach zero at o3 / (o3 - o4); for example
                // o3 = 2 and o4 = -6 give ti = 0.25.
                const double ti = o3 / (o3 - o4);
                const double tj = o1 / (o1 - o2);
                const double zi = z[i] + (z[i1] - z[i]) * ti;
                const double zj = z[j] + (z[j1] - z[j]) * tj;
                // Depths are interpolated at the crossing; strands closer than depth_tol leave
                // over and under undecided.
                if (std::fabs(zi - zj) < depth_tol) {
                    throw Regularity("two strands meet in space");
                }
                const bool i_over = zi > zj;
                // Sign: +1 when the over-strand turns counter-clockwise onto the under-strand.
                const std::size_t ov = i_over ? i : j, ov1 = i_over ? i1 : j1;
                const std::size_t un_ = i_over ? j : i, un1 = i_over ? j1 : i1;
                // The 2D cross product of the over and under directions is positive when the
                // under-strand points counter-clockwise from the over-strand.
                const double cr =
                    (x[ov1] - x[ov]) * (y[un1] - y[un_]) - (y[ov1] - y[ov]) * (x[un1] - x[un_]);
                // a_over refers to the lower-indexed segment, so it is flipped when j is the lower
                // one.
                Crossing c{static_cast<int>(std::min(i, j)), i < j ? ti : tj,
                           static_cast<int>(std::max(i, j)), i < j ? tj : ti,
                           i < j ? i_over : !i_over,         cr > 0 ? 1 : -1};
                // The limit is checked before the push, so the count never exceeds
                // curve_diagram_max_crossings.
                if (crossings.size() == static_cast<std::size_t>(curve_diagram_max_crossings)) {
                    throw std::length_error("curve_diagram: more than " +
                                            std::to_string(curve_diagram_max_crossings) +
                                            " crossings in the projection");
                }
                crossings.push_back(c);
            }
        }
        s = e;
    }
    const std::size_t k = crossings.size();
    if (k == 0) {
        return {};
    }
    CurveDiagram out;
    out.crossings.reserve(k);
    for (const Crossing &c : crossings) {
        out.crossings.push_back({c.seg_a, c.t_a, c.seg_b, c.t_b, c.a_over});
    }
    // Passages along the curve: (segment, t, crossing, over).
    struct Passage {
        int seg;
        double t;
        int crossing;
        bool over;
    };
    std::vector<Passage> passages;
    passages.reserve(2 * k);
    // Each crossing is met twice along the curve, once on each strand, with opposite over flags.
    for (std::size_t c = 0; c < k; ++c) {
        const Crossing &r = crossings[c];
        passages.push_back({r.seg_a, r.t_a, static_cast<int>(c), r.a_over});
        passages.push_back({r.seg_b, r.t_b, static_cast<int>(c), !r.a_over});
    }
    // Ordering by segment and then by t lists the passages in the order the curve visits them,
    // starting from segment 0.
    std::sort(passages.begin(), passages.end(), [](const Passage &a, const Passage &b) {
        return a.seg != b.seg ? a.seg < b.seg : a.t < b.t;
    });
    for (std::size_t p = 1; p < passages.size(); ++p) {
        // Both passages of one crossing lie on different segments, so a near-equal pair on one
        // segment comes from two distinct crossings at one projected point.
        if (passages[p].seg == passages[p - 1].seg && passages[p].t - passages[p - 1].t < 1e-9) {
            throw Regularity("two crossings at one point");
        }
    }
    // sign is indexed by crossing, while crossing and over list the passages in curve order.
    GaussDiagram g;
    g.sign.resize(k);
    for (std::size_t c = 0; c < k; ++c) {
        g.sign[c] = crossings[c].sign;
    }
    for (const Passage &p : passages) {
        g.crossing.push_back(p.crossing);
        g.over.push_back(p.over ? 1 : 0);
    }
    out.code = pd_from_gauss(g);
    return out;
}

void check_points(std::span<const Vec3> points) {
    if (points.size() < 3) {
        throw std::invalid_argument("curve_diagram: points need at least 3 rows, got " +
                                    std::to_string(points.size()));
    }
    for (const Vec3 &p : points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            throw std::invalid_argument("curve_diagram: points must be finite");
        }
    }
}

} // namespace

// Tries the table directions in order and returns the first regular projection; any other error,
// such as too many crossings, ends the search at once.
PDCode curve_diagram(std::span<const Vec3> points) {
    check_points(points);
    for (const auto &row : direction_table) {
        try {
            return diagram_along(points, Vec3{row[0], row[1], row[2]}).code;
        } catch (const Regularity &) {
        }
    }
    throw std::runtime_error("curve_diagram: no regular projection among the " +
                             std::to_string(curve_diagram_directions) + " directions tried");
}

PDCode curve_diagram_along(std::span<const Vec3> points, const Vec3 &direction) {
    return curve_diagram_with_crossings(points, direction).code;
}

// Unlike curve_diagram, a degenerate projection here is an error rather than a reason to retry.
CurveDiagram curve_diagram_with_crossings(std::span<const Vec3> points, const Vec3 &direction) {
    check_points(points);
    const double len = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                 direction[2] * direction[2]);
    // Checked here because diagram_along divides by this length without checking it.
    if (!(len > 0.0) || !std::isfinite(len)) {
        throw std::invalid_argument("curve_diagram_along: direction must be finite and non-zero");
    }
    try {
        return diagram_along(points, direction);
    } catch (const Regularity &e) {
        throw std::runtime_error(std::string("curve_diagram_along: projection not regular: ") +
                                 e.what());
    }
}

} // namespace vkt
