#include "topology/polygon_reduction.hpp"

#include "geometry/segment_distance.hpp"
#include "parallel/cancel.hpp"
#include "vec3_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace vkt {

namespace {

// All work is done on the curve moved to its bounding box's centre and scaled by a power of
// two to a half-extent in [1, 2), so coordinates lie in [-2, 2]: lengths below are in that
// unit, i.e. relative to the curve's size.
constexpr double contact = reduce_polygon_contact;
// Angles (radians) within which a neighbouring segment counts as lying in a triangle's plane
// or along one of its sides.
constexpr double angle_tolerance = 1e-9;
// Sine of the angle at a vertex below which the plane of the two sides there is not trusted.
constexpr double wedge_sine_floor = 1e-4;
// A triangle whose doubled area is below this fraction of its longest side squared is handled
// as its three sides thickened by its width.
constexpr double thin_ratio = 1e-4;
// Grid boxes are widened by this much beyond the rounding of the points that span them.
constexpr double box_margin = 1e-12;
// Work budget: segment tests and grid entries visited, per vertex plus a fixed part. The
// budget only ends the elimination early (the polygon is then less reduced, never wrong);
// curves met in practice stay far below it.
constexpr std::uint64_t work_per_vertex = 1000;
constexpr std::uint64_t work_fixed = 10'000'000;

// Whether the projection of x along n falls in triangle abc (n = (b - a) x (c - a)).
bool projects_inside(const Vec3 &n, const Vec3 &a, const Vec3 &b, const Vec3 &c, const Vec3 &x) {
    return dot(n, cross(sub(b, a), sub(x, a))) >= 0.0 &&
           dot(n, cross(sub(c, b), sub(x, b))) >= 0.0 && dot(n, cross(sub(a, c), sub(x, c))) >= 0.0;
}

// Whether segment pq comes within `contact` of the closed triangle abc. The distance between a
// segment and a triangle is reached at an edge of the triangle, where the segment crosses its
// plane, or at an end of the segment over its face; each case is tested.
bool segment_meets_triangle(const Vec3 &a, const Vec3 &b, const Vec3 &c, const Vec3 &p,
                            const Vec3 &q) {
    const Vec3 ab = sub(b, a);
    const Vec3 ac = sub(c, a);
    const Vec3 n = cross(ab, ac);
    const double nn = norm(n);
    const double longest2 = std::max({dot(ab, ab), dot(ac, ac), dot(sub(c, b), sub(c, b))});
    const auto edge_distance2 = [&] {
        return std::min({segment_approach(p, q, a, b).distance2,
                         segment_approach(p, q, b, c).distance2,
                         segment_approach(p, q, c, a).distance2});
    };
    if (nn <= thin_ratio * longest2) {
        // Every point of a thin triangle lies within its width of a side.
        const double reach = contact + nn / std::sqrt(longest2);
        return edge_distance2() <= reach * reach;
    }
    const double sp = dot(n, sub(p, a)) / nn;
    const double sq = dot(n, sub(q, a)) / nn;
    if ((sp > contact && sq > contact) || (sp < -contact && sq < -contact)) {
        return false;
    }
    if (edge_distance2() <= contact * contact) {
        return true;
    }
    if (((sp <= 0.0 && sq >= 0.0) || (sp >= 0.0 && sq <= 0.0)) && sp != sq) {
        const double t = sp / (sp - sq);
        const Vec3 x{p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t};
        if (projects_inside(n, a, b, c, x)) {
            return true;
        }
    }
    return (std::fabs(sp) <= contact && projects_inside(n, a, b, c, p)) ||
           (std::fabs(sq) <= contact && projects_inside(n, a, b, c, q));
}

// Whether the segment from vertex v of a triangle (v, o1, o2) towards z enters the triangle
// anywhere but at v. A straight segment leaving v meets the triangle again only when it runs
// in the triangle's plane, inside the angle at v; near-coplanar and near-side directions
// count as entering, with a slack that grows for short sides whose direction rounding blurs.
bool neighbour_enters(const Vec3 &v, const Vec3 &o1, const Vec3 &o2, const Vec3 &z) {
    const Vec3 u = sub(z, v);
    const Vec3 e1 = sub(o1, v);
    const Vec3 e2 = sub(o2, v);
    const double lu = norm(u);
    const double l1 = norm(e1);
    const double l2 = norm(e2);
    const double slack = angle_tolerance + contact / std::min({lu, l1, l2});
    const Vec3 n = cross(e1, e2);
    const double wedge_sine = norm(n) / (l1 * l2);
    if (wedge_sine < wedge_sine_floor) {
        if (dot(e1, e2) < 0.0) {
            return true; // the angle at v is nearly straight: its plane is not known
        }
        // A needle: u enters only along the two nearly equal sides.
        const double reach = slack + wedge_sine;
        return (dot(u, e1) > 0.0 && norm(cross(u, e1)) <= reach * lu * l1) ||
               (dot(u, e2) > 0.0 && norm(cross(u, e2)) <= reach * lu * l2);
    }
    const double nn = norm(n);
    if (std::fabs(dot(n, u)) > slack * nn * lu) {
        return false; // leaves the plane at once
    }
    return dot(n, cross(e1, u)) >= -slack * nn * l1 * lu &&
           dot(n, cross(u, e2)) >= -slack * nn * lu * l2;
}

class Reducer {
public:
    Reducer(std::vector<Vec3> vertices, std::vector<Vec3> originals)
        : v_(std::move(vertices)), original_(std::move(originals)) {
        const int m = static_cast<int>(v_.size());
        next_.resize(static_cast<std::size_t>(m));
        prev_.resize(static_cast<std::size_t>(m));
        for (int i = 0; i < m; ++i) {
            next_[static_cast<std::size_t>(i)] = (i + 1) % m;
            prev_[static_cast<std::size_t>(i)] = (i + m - 1) % m;
        }
        alive_.assign(static_cast<std::size_t>(m), 1);
        stamp_.assign(static_cast<std::size_t>(m), 0);
        count_ = m;
        budget_ = work_fixed + work_per_vertex * static_cast<std::uint64_t>(m);
    }

    void run() {
        std::vector<int> order(v_.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = static_cast<int>(i);
        }
        rebuild();
        parallel::PollEvery poll(256); // tests of a vertex, between two checks for a stop
        bool removed = true;
        while (removed && count_ > 3 && work_ <= budget_) {
            removed = false;
            for (const int b : order) {
                if (count_ <= 3 || work_ > budget_) {
                    break;
                }
                poll.done(1);
                if (!alive_[static_cast<std::size_t>(b)]) {
                    continue;
                }
                if (2 * count_ <= built_count_) {
                    rebuild();
                }
                if (removable(b)) {
                    remove(b);
                    removed = true;
                }
            }
            std::erase_if(order, [this](int i) { return !alive_[static_cast<std::size_t>(i)]; });
        }
    }

    std::vector<int> kept() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < alive_.size(); ++i) {
            if (alive_[i]) {
                out.push_back(static_cast<int>(i));
            }
        }
        return out;
    }

private:
    struct Tri {
        Vec3 a, b, c;
    };

    const Vec3 &at(int i) const { return v_[static_cast<std::size_t>(i)]; }
    int &next(int i) { return next_[static_cast<std::size_t>(i)]; }
    int &prev(int i) { return prev_[static_cast<std::size_t>(i)]; }

    std::uint64_t cell(double x) const {
        const double k = std::floor((x + 2.0) / h_);
        return static_cast<std::uint64_t>(std::clamp(k, 0.0, static_cast<double>(axis_cells - 1)));
    }

    void add_box(Vec3 lo, Vec3 hi, double widen) {
        for (int d = 0; d < 3; ++d) {
            lo[static_cast<std::size_t>(d)] -= widen;
            hi[static_cast<std::size_t>(d)] += widen;
        }
        const std::uint64_t x0 = cell(lo[0]), x1 = cell(hi[0]);
        const std::uint64_t y0 = cell(lo[1]), y1 = cell(hi[1]);
        const std::uint64_t z0 = cell(lo[2]), z1 = cell(hi[2]);
        for (std::uint64_t x = x0; x <= x1; ++x) {
            for (std::uint64_t y = y0; y <= y1; ++y) {
                for (std::uint64_t z = z0; z <= z1; ++z) {
                    keys_.push_back((x << 42) | (y << 21) | z);
                }
            }
        }
    }

    static std::pair<Vec3, Vec3> box(const Vec3 &a, const Vec3 &b) {
        return {Vec3{std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2])},
                Vec3{std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2])}};
    }

    // Cells met by the segment from vertex s to its successor: the boxes of pieces no longer
    // than a cell, so a long segment costs cells in proportion to its length.
    void segment_cells(int s) {
        keys_.clear();
        const Vec3 &p = at(s);
        const Vec3 &q = at(next(s));
        const double pieces = std::max(1.0, std::ceil(norm(sub(q, p)) / h_));
        const auto count = static_cast<int>(pieces);
        Vec3 from = p;
        for (int k = 1; k <= count; ++k) {
            const double t = k == count ? 1.0 : k / pieces;
            const Vec3 to = k == count ? q
                                       : Vec3{p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t,
                                              p[2] + (q[2] - p[2]) * t};
            const auto [lo, hi] = box(from, to);
            add_box(lo, hi, box_margin);
            from = to;
        }
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    }

    void insert(int s) {
        segment_cells(s);
        for (const std::uint64_t key : keys_) {
            cells_[key].push_back(s);
        }
    }

    void erase(int s) {
        segment_cells(s);
        for (const std::uint64_t key : keys_) {
            std::vector<int> &list = cells_[key];
            const auto it = std::find(list.begin(), list.end(), s);
            *it = list.back();
            list.pop_back();
        }
    }

    // A grid whose cells are about twice the mean segment length, rebuilt whenever half of
    // the vertices have gone (the segments grow as the polygon shrinks).
    void rebuild() {
        double total = 0.0;
        int s = 0;
        while (!alive_[static_cast<std::size_t>(s)]) {
            ++s;
        }
        const int first = s;
        do {
            total += norm(sub(at(next(s)), at(s)));
            s = next(s);
        } while (s != first);
        h_ = std::clamp(2.0 * total / count_, 4.0 / axis_cells, 4.0);
        cells_.clear();
        s = first;
        do {
            insert(s);
            s = next(s);
        } while (s != first);
        built_count_ = count_;
    }

    // Cells within `contact` of triangle abc, as boxes of pieces split at the midpoint of their
    // longest side down to the cell size; false when that would cost more than scanning every
    // segment.
    bool triangle_cells(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
        keys_.clear();
        const double area2 = norm(cross(sub(b, a), sub(c, a)));
        const double perimeter = norm(sub(b, a)) + norm(sub(c, b)) + norm(sub(a, c));
        const double pieces = 2.0 * area2 / (h_ * h_) + 2.0 * perimeter / h_ + 1.0;
        if (pieces > static_cast<double>(count_)) {
            return false;
        }
        std::vector<Tri> &stack = stack_;
        stack.clear();
        stack.push_back({a, b, c});
        while (!stack.empty()) {
            const Tri t = stack.back();
            stack.pop_back();
            const double ab = dot(sub(t.b, t.a), sub(t.b, t.a));
            const double bc = dot(sub(t.c, t.b), sub(t.c, t.b));
            const double ca = dot(sub(t.a, t.c), sub(t.a, t.c));
            const double longest = std::max({ab, bc, ca});
            if (longest <= h_ * h_) {
                const Vec3 lo{std::min({t.a[0], t.b[0], t.c[0]}),
                              std::min({t.a[1], t.b[1], t.c[1]}),
                              std::min({t.a[2], t.b[2], t.c[2]})};
                const Vec3 hi{std::max({t.a[0], t.b[0], t.c[0]}),
                              std::max({t.a[1], t.b[1], t.c[1]}),
                              std::max({t.a[2], t.b[2], t.c[2]})};
                add_box(lo, hi, contact + box_margin);
                continue;
            }
            const auto mid = [](const Vec3 &x, const Vec3 &y) {
                return Vec3{0.5 * (x[0] + y[0]), 0.5 * (x[1] + y[1]), 0.5 * (x[2] + y[2])};
            };
            if (longest == ab) {
                const Vec3 m = mid(t.a, t.b);
                stack.push_back({t.a, m, t.c});
                stack.push_back({m, t.b, t.c});
            } else if (longest == bc) {
                const Vec3 m = mid(t.b, t.c);
                stack.push_back({t.a, t.b, m});
                stack.push_back({t.a, m, t.c});
            } else {
                const Vec3 m = mid(t.c, t.a);
                stack.push_back({t.a, t.b, m});
                stack.push_back({m, t.b, t.c});
            }
        }
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        return true;
    }

    // Whether the triangle (prev(b), b, next(b)) meets no other part of the curve.
    bool removable(int b) {
        const int a = prev(b);
        const int c = next(b);
        const int z = prev(a);
        const int d = next(c);
        const Vec3 &va = at(a);
        const Vec3 &vb = at(b);
        const Vec3 &vc = at(c);
        if (neighbour_enters(va, vb, vc, at(z)) || neighbour_enters(vc, vb, va, at(d))) {
            return false;
        }
        const auto blocks = [&](int s) {
            ++work_;
            return segment_meets_triangle(va, vb, vc, at(s), at(next(s)));
        };
        if (!triangle_cells(va, vb, vc)) {
            // Segments z->a, a->b, b->c and c->d are the triangle's own or its neighbours.
            for (int s = d; s != z; s = next(s)) {
                if (blocks(s)) {
                    return false;
                }
            }
            return true;
        }
        ++generation_;
        for (const std::uint64_t key : keys_) {
            const auto found = cells_.find(key);
            if (found == cells_.end()) {
                continue;
            }
            for (const int s : found->second) {
                ++work_;
                unsigned &seen = stamp_[static_cast<std::size_t>(s)];
                if (seen == generation_ || s == z || s == a || s == b || s == c) {
                    continue;
                }
                seen = generation_;
                if (blocks(s)) {
                    return false;
                }
            }
        }
        return true;
    }

    void drop(int b) {
        const int a = prev(b);
        const int c = next(b);
        next(a) = c;
        prev(c) = a;
        alive_[static_cast<std::size_t>(b)] = 0;
        --count_;
    }

    void remove(int b) {
        const int a = prev(b);
        erase(a);
        erase(b);
        drop(b);
        // A spike that came back to the very point it left: the zero segment goes too.
        const int c = next(a);
        if (original_[static_cast<std::size_t>(a)] == original_[static_cast<std::size_t>(c)]) {
            erase(c);
            drop(c);
        }
        insert(a);
    }

    static constexpr std::uint64_t axis_cells = std::uint64_t{1} << 21;

    std::vector<Vec3> v_;
    std::vector<Vec3> original_;
    std::vector<int> next_, prev_;
    std::vector<char> alive_;
    std::vector<unsigned> stamp_;
    unsigned generation_ = 0;
    int count_ = 0;
    int built_count_ = 0;
    double h_ = 1.0;
    std::unordered_map<std::uint64_t, std::vector<int>> cells_;
    std::vector<std::uint64_t> keys_;
    std::vector<Tri> stack_;
    std::uint64_t work_ = 0;
    std::uint64_t budget_ = 0;
};

} // namespace

std::vector<std::size_t> reduce_polygon_indices(std::span<const Vec3> points) {
    const std::size_t n = points.size();
    if (n < 3) {
        throw std::invalid_argument("reduce_polygon: points need at least 3 rows, got " +
                                    std::to_string(n));
    }
    if (n > static_cast<std::size_t>(INT32_MAX / 2)) {
        throw std::length_error("reduce_polygon: " + std::to_string(n) +
                                " points exceed the limit of " + std::to_string(INT32_MAX / 2));
    }
    Vec3 lo = points[0];
    Vec3 hi = points[0];
    for (const Vec3 &p : points) {
        for (std::size_t d = 0; d < 3; ++d) {
            if (!std::isfinite(p[d])) {
                throw std::invalid_argument("reduce_polygon: points must be finite");
            }
            lo[d] = std::min(lo[d], p[d]);
            hi[d] = std::max(hi[d], p[d]);
        }
    }
    // Halves first, so that neither the centre nor the extent can overflow.
    Vec3 centre{};
    double half_extent = 0.0;
    for (std::size_t d = 0; d < 3; ++d) {
        centre[d] = 0.5 * lo[d] + 0.5 * hi[d];
        half_extent = std::max(half_extent, 0.5 * hi[d] - 0.5 * lo[d]);
    }
    if (!(half_extent > 0.0)) {
        throw std::invalid_argument("reduce_polygon: points must not all be equal");
    }
    int exponent = 0;
    std::frexp(half_extent, &exponent);
    const double scale = std::ldexp(1.0, 1 - exponent); // a power of two: scaling is exact

    // Distinct consecutive points only (the last one is dropped too when it repeats the first).
    std::vector<std::size_t> index;
    index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (index.empty() || points[i] != points[index.back()]) {
            index.push_back(i);
        }
    }
    while (index.size() > 1 && points[index.back()] == points[index.front()]) {
        index.pop_back();
    }
    if (index.size() <= 3) {
        return index;
    }
    std::vector<Vec3> vertices(index.size());
    std::vector<Vec3> originals(index.size());
    for (std::size_t k = 0; k < index.size(); ++k) {
        const Vec3 &p = points[index[k]];
        originals[k] = p;
        for (std::size_t d = 0; d < 3; ++d) {
            vertices[k][d] = (0.5 * p[d] - 0.5 * centre[d]) * scale * 2.0;
        }
    }
    Reducer reducer(std::move(vertices), std::move(originals));
    reducer.run();
    std::vector<std::size_t> out;
    for (const int k : reducer.kept()) {
        out.push_back(index[static_cast<std::size_t>(k)]);
    }
    return out;
}

Polyline reduce_polygon(std::span<const Vec3> points) {
    const std::vector<std::size_t> kept = reduce_polygon_indices(points);
    Polyline out(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        out[k] = points[kept[k]];
    }
    return out;
}

} // namespace vkt
