#include "geometry/curve_invariants.hpp"

#include "geometry/projection.hpp"
#include "geometry/random_directions.hpp"
#include "parallel/ordered_sum.hpp"
#include "parallel/parallel_for.hpp"
#include "simd/kernels.hpp"
#include "simd/source_columns.hpp"
#include "vec3_ops.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vkt {

namespace {

/// Added to the lengths a projection direction and its plane axis are divided by, so that a
/// zero vector gives 0 instead of NaN.
constexpr double crossing_norm_floor = 1e-12;

/// The segment vectors P_{k+1} − P_k of an open polyline (n − 1 of them, none when n < 2).
Polyline segment_vectors(std::span<const Vec3> p) {
    Polyline t(p.size() < 2 ? 0 : p.size() - 1);
    for (std::size_t k = 0; k < t.size(); ++k) {
        t[k] = sub(p[k + 1], p[k]);
    }
    return t;
}

/// Proper crossings of the closed planar polygon q: pairs of non-adjacent edges whose
/// endpoints lie strictly on opposite sides of each other.
std::int64_t count_crossings(const std::vector<std::array<double, 2>> &q) {
    // The edges (q_j, q_{j+1}) as coordinate arrays, so that one row of the pair walk is
    // tested several edges at a time; a count does not depend on the order of the tests.
    const std::size_t n = q.size();
    std::vector<double> xy(4 * n);
    for (std::size_t j = 0; j < n; ++j) {
        xy[j] = q[j][0];
        xy[n + j] = q[j][1];
        xy[2 * n + j] = q[(j + 1) % n][0];
        xy[3 * n + j] = q[(j + 1) % n][1];
    }
    const simd::KernelTable &kern = simd::kernels();
    std::int64_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j_end = i == 0 ? n - 1 : n;
        if (i + 2 < j_end) {
            count += static_cast<std::int64_t>(
                kern.count_crossings(xy.data(), xy.data() + n, xy.data() + 2 * n, xy.data() + 3 * n,
                                     q[i].data(), q[(i + 1) % n].data(), i + 2, j_end));
        }
    }
    return count;
}

} // namespace

double compute_writhe(std::span<const Vec3> curve) {
    const Polyline t = segment_vectors(curve);
    // Each row's terms are computed several at a time, then added in the scalar order.
    const std::size_t m = t.size();
    const simd::SourceColumns columns(curve.first(m), t);
    const simd::PointSources pts = columns.sources();
    const simd::KernelTable &kern = simd::kernels();
    const double sum = parallel::ordered_row_sum(
        m, [&](std::size_t k) { return m - k - 1; },
        [&](std::size_t k, double *terms) {
            kern.gauss_terms(pts, curve[k].data(), t[k].data(), k + 1, m, terms);
        },
        [&](std::size_t k, double s) {
            return kern.gauss_sum(pts, curve[k].data(), t[k].data(), k + 1, m, s);
        });
    return sum / two_pi;
}

std::int64_t compute_linking_number(std::span<const Vec3> a, std::span<const Vec3> b) {
    const Polyline ta = segment_vectors(a);
    const Polyline tb = segment_vectors(b);
    // Each row's terms are computed several at a time, then added in the scalar order.
    const std::size_t mb = tb.size();
    const simd::SourceColumns columns(b.first(mb), tb);
    const simd::PointSources pts = columns.sources();
    const simd::KernelTable &kern = simd::kernels();
    const double sum = parallel::ordered_row_sum(
        ta.size(), [&](std::size_t) { return mb; },
        [&](std::size_t i, double *terms) {
            kern.gauss_terms(pts, a[i].data(), ta[i].data(), 0, mb, terms);
        },
        [&](std::size_t i, double s) {
            return kern.gauss_sum(pts, a[i].data(), ta[i].data(), 0, mb, s);
        });
    const double lk = std::round(sum / four_pi);
    // A NaN or out-of-range sum (from non-finite input) has no integer value; converting it
    // would be undefined, so NaN gives 0 and anything beyond the range saturates.
    if (std::isnan(lk)) {
        return 0;
    }
    constexpr double limit = 9223372036854775807.0; // 2^63, the first value out of range
    if (lk >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (lk < -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(lk);
}

double compute_twist(std::span<const Vec3> a, std::span<const Vec3> b) {
    if (b.size() < a.size()) {
        throw std::invalid_argument("compute_twist: second list shorter than first");
    }
    const std::size_t n = a.size();
    if (n < 3) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Vec3 &next = b[i + 1];
        const Vec3 &prev = b[i - 1];
        const Vec3 db{(next[0] - prev[0]) / 2.0, (next[1] - prev[1]) / 2.0,
                      (next[2] - prev[2]) / 2.0};
        sum += dot(cross(a[i], db), b[i]);
    }
    return sum / two_pi;
}

double compute_centerline_helicity(std::span<const Vec3> a, std::span<const Vec3>) {
    return compute_writhe(a);
}

std::vector<std::pair<std::int64_t, std::int64_t>>
detect_reconnection_candidates(std::span<const Vec3> curve, double threshold) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    const std::size_t n = curve.size();
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t i = a + 5; i < n; ++i) {
            if (norm(sub(curve[a], curve[i])) < threshold) {
                out.emplace_back(static_cast<std::int64_t>(a), static_cast<std::int64_t>(i));
            }
        }
    }
    return out;
}

KnotDynamics::FourierResult evaluate_fourier_series(std::span<const std::array<double, 6>> rows,
                                                    std::span<const double> s) {
    KnotDynamics::FourierResult out{Polyline(s.size()), Polyline(s.size())};
    for (std::size_t p = 0; p < s.size(); ++p) {
        Vec3 pos{0.0, 0.0, 0.0};
        Vec3 tan{0.0, 0.0, 0.0};
        for (std::size_t j = 0; j < rows.size(); ++j) {
            const double jd = static_cast<double>(j);
            const double js = jd * s[p];
            const double c = std::cos(js);
            const double sn = std::sin(js);
            const auto &r = rows[j];
            for (std::size_t axis = 0; axis < 3; ++axis) {
                pos[axis] += r[2 * axis] * c + r[2 * axis + 1] * sn;
            }
            // Row 0 is the constant term: it moves the position only.
            if (j >= 1) {
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    tan[axis] += jd * (r[2 * axis + 1] * c - r[2 * axis] * sn);
                }
            }
        }
        out.positions[p] = pos;
        out.tangents[p] = tan;
    }
    return out;
}

double writhe_gauss_curve(std::span<const Vec3> points, std::span<const Vec3> tangents) {
    if (tangents.size() < points.size()) {
        throw std::invalid_argument("writhe_gauss_curve: tangents shorter than points");
    }
    const std::size_t n = points.size();
    const double ds = two_pi / static_cast<double>(n);
    const simd::SourceColumns columns(points, tangents);
    const simd::PointSources pts = columns.sources();
    const simd::KernelTable &kern = simd::kernels();
    // Row j leaves out its own point.
    const double sum = parallel::ordered_row_sum(
        n, [&](std::size_t) { return n - 1; },
        [&](std::size_t j, double *terms) {
            kern.gauss_terms(pts, points[j].data(), tangents[j].data(), 0, j, terms);
            kern.gauss_terms(pts, points[j].data(), tangents[j].data(), j + 1, n, terms + j);
        },
        [&](std::size_t j, double s) {
            s = kern.gauss_sum(pts, points[j].data(), tangents[j].data(), 0, j, s);
            return kern.gauss_sum(pts, points[j].data(), tangents[j].data(), j + 1, n, s);
        });
    return ds * ds * sum / four_pi;
}

std::int64_t estimate_crossing_number(std::span<const Vec3> curve, int directions, int seed) {
    const auto n = static_cast<std::int64_t>(curve.size());
    std::int64_t best = n * n;
    if (directions <= 0) {
        return best;
    }
    // The directions come from one generator in order; the projections along them are then
    // counted independently (the least count does not depend on which thread finds it).
    std::mt19937 gen = seeded_generator(seed);
    StandardNormal normal; // one source for all directions: a cached deviate carries over
    std::vector<ProjectionBasis> bases;
    bases.reserve(static_cast<std::size_t>(directions));
    for (int dir = 0; dir < directions; ++dir) {
        bases.push_back(projection_basis(draw_direction(gen, normal), crossing_norm_floor, true));
    }
    std::vector<std::int64_t> counts(bases.size());
    const double pairs = static_cast<double>(curve.size()) * static_cast<double>(curve.size()) / 2;
    // A pair of edges costs about 0.3 ns of one core (four orientations, four lanes at once).
    parallel::for_chunks(
        bases.size(), pairs, 1,
        [&](std::size_t d0, std::size_t d1) {
            std::vector<std::array<double, 2>> q(
                curve.size()); // projection, refilled per direction
            for (std::size_t d = d0; d < d1; ++d) {
                for (std::size_t k = 0; k < curve.size(); ++k) {
                    q[k] = {dot(curve[k], bases[d].u), dot(curve[k], bases[d].v)};
                }
                counts[d] = count_crossings(q);
            }
        },
        parallel::min_terms_at(0.3));
    for (const std::int64_t c : counts) {
        best = std::min(best, c);
    }
    return best;
}

std::vector<double> compute_curvature(std::span<const Vec3> points, double eps) {
    const std::size_t n = points.size();
    std::vector<double> out(n, 0.0);
    if (n <= 2) {
        return out;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 &p = points[i];
        const Vec3 &next = points[(i + 1) % n];
        const Vec3 &prev = points[(i + n - 1) % n];
        Vec3 d1{}, d2{};
        for (std::size_t c = 0; c < 3; ++c) {
            d1[c] = (next[c] - prev[c]) / 2.0;
            d2[c] = next[c] - 2.0 * p[c] + prev[c];
        }
        const double s = norm(d1);
        out[i] = norm(cross(d1, d2)) / (s * s * s + eps);
    }
    return out;
}

} // namespace vkt
