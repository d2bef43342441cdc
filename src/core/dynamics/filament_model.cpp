#include "dynamics/filament_model.hpp"

#include "geometry/segment_distance.hpp"
#include "parallel/parallel_for.hpp"
#include "simd/kernels.hpp"
#include "vec3_ops.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace vkt {

namespace {

/// Runs body(begin, end) over [0, count) in `threads` contiguous chunks; each output element
/// is written by exactly one chunk, so the result is the same for any count. Every element
/// costs about `count` pair terms: the size of the pieces between cancellation polls.
template <class Body> void for_chunks(std::size_t count, unsigned threads, Body &&body) {
    parallel::run_chunks(count, threads, 1, std::forward<Body>(body),
                         parallel::cancel_piece(static_cast<double>(count), 1));
}

/// Filament index of every point, and the arc position of every point along its filament.
struct Layout {
    std::vector<std::size_t> owner;
    std::vector<double> arc;
};

Layout make_layout(const FilamentSet &set) {
    Layout out{std::vector<std::size_t>(set.points.size()), std::vector<double>(set.points.size())};
    for (std::size_t f = 0; f + 1 < set.offsets.size(); ++f) {
        double s = 0.0;
        for (std::size_t i = set.offsets[f]; i < set.offsets[f + 1]; ++i) {
            out.owner[i] = f;
            out.arc[i] = s;
            const std::size_t next = i + 1 < set.offsets[f + 1] ? i + 1 : set.offsets[f];
            s += norm(sub(set.points[next], set.points[i]));
        }
    }
    return out;
}

std::vector<double> filament_lengths(const FilamentSet &set) {
    std::vector<double> out(set.circulation.size());
    for (std::size_t f = 0; f < out.size(); ++f) {
        const std::size_t b = set.offsets[f], e = set.offsets[f + 1];
        double s = 0.0;
        for (std::size_t i = b; i < e; ++i)
            s += norm(sub(set.points[i + 1 < e ? i + 1 : b], set.points[i]));
        out[f] = s;
    }
    return out;
}

/// Signed solid angle of the segment pair (p1→p2, p3→p4); Σ over pairs / 4π is the Gauss
/// double integral exactly for polygons. Pairs that share a point or lie in a plane give 0.
double segment_pair_solid_angle(const Vec3 &p1, const Vec3 &p2, const Vec3 &p3, const Vec3 &p4) {
    const Vec3 r13 = sub(p3, p1), r14 = sub(p4, p1), r23 = sub(p3, p2), r24 = sub(p4, p2);
    Vec3 n[4] = {cross(r13, r14), cross(r14, r24), cross(r24, r23), cross(r23, r13)};
    for (Vec3 &v : n) {
        const double len = norm(v);
        if (!(len > 0.0))
            return 0.0;
        v = {v[0] / len, v[1] / len, v[2] / len};
    }
    const auto clamped_asin = [](double x) { return std::asin(std::clamp(x, -1.0, 1.0)); };
    const double omega = clamped_asin(dot(n[0], n[1])) + clamped_asin(dot(n[1], n[2])) +
                         clamped_asin(dot(n[2], n[3])) + clamped_asin(dot(n[3], n[0]));
    const double orientation = dot(cross(sub(p4, p3), sub(p2, p1)), r13);
    return orientation > 0.0 ? omega : (orientation < 0.0 ? -omega : 0.0);
}

/// Σ over the segments i of filament f and j of filament g (j ≠ i when f = g) of the signed
/// solid angle, divided by 4π: the writhe (f = g) or the linking number (f ≠ g).
double gauss_integral(const FilamentSet &set, std::size_t f, std::size_t g, unsigned threads) {
    const std::size_t bf = set.offsets[f], nf = set.offsets[f + 1] - bf;
    const std::size_t bg = set.offsets[g], ng = set.offsets[g + 1] - bg;
    const auto &p = set.points;
    std::vector<double> rows(nf);
    for_chunks(nf, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const Vec3 &a = p[bf + i], &b = p[bf + (i + 1) % nf];
            double row = 0.0;
            for (std::size_t j = 0; j < ng; ++j) {
                if (f == g && j == i)
                    continue;
                row += segment_pair_solid_angle(a, b, p[bg + j], p[bg + (j + 1) % ng]);
            }
            rows[i] = row;
        }
    });
    double total = 0.0;
    for (double r : rows)
        total += r;
    return total / four_pi;
}

/// Total torsion of the polygon's discrete Frenet frame / 2π: the signed angles, about each
/// segment, between the binormals at its two ends. A straight vertex keeps the last binormal.
double frenet_twist(const FilamentSet &set, std::size_t f) {
    const std::size_t b = set.offsets[f], n = set.offsets[f + 1] - b;
    const auto &p = set.points;
    const auto edge = [&](std::size_t k) { return sub(p[b + (k + 1) % n], p[b + k % n]); };
    std::vector<Vec3> binormal(n);
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
        const Vec3 c = cross(edge(k + n - 1), edge(k));
        const double len = norm(c);
        if (len > 0.0) {
            binormal[k] = {c[0] / len, c[1] / len, c[2] / len};
            any = any || norm(binormal[k]) != 0.0;
        } else {
            binormal[k] = {0.0, 0.0, 0.0};
        }
    }
    if (!any)
        return 0.0;
    // Fill straight vertices with the last defined binormal, cyclically (`any` guarantees one).
    std::size_t start = 0;
    while (start < n && norm(binormal[start]) == 0.0)
        ++start;
    for (std::size_t step = 1; step < n; ++step) {
        const std::size_t k = (start + step) % n;
        if (norm(binormal[k]) == 0.0)
            binormal[k] = binormal[(k + n - 1) % n];
    }
    double total = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const Vec3 e = edge(k);
        const double len = norm(e);
        const Vec3 &b0 = binormal[k], &b1 = binormal[(k + 1) % n];
        total += std::atan2(dot(cross(b0, b1), e) / len, dot(b0, b1));
    }
    return total / two_pi;
}

void check_core(double core_radius, double core_model, const char *caller) {
    if (!(std::isfinite(core_radius) && core_radius > 0.0))
        throw std::invalid_argument(std::string(caller) +
                                    ": core_radius must be a positive finite number");
    if (!std::isfinite(core_model))
        throw std::invalid_argument(std::string(caller) + ": core_model must be finite");
}

/// True when points a and b (global indices) form a non-local pair at distance d.
bool non_local(const Layout &layout, const std::vector<double> &lengths, std::size_t a,
               std::size_t b, double d) {
    if (layout.owner[a] != layout.owner[b])
        return true;
    double s = std::abs(layout.arc[a] - layout.arc[b]);
    s = std::min(s, lengths[layout.owner[a]] - s);
    return s > 2.0 * d;
}

/// The frame the kernels compute in: the coordinates divided by 2^exponent (exact), chosen so
/// that the largest coordinate lies in [1/2, 1) whenever it falls outside [2^-64, 2^64]. The
/// kernels multiply up to four lengths (the Biot–Savart denominator |r1||r2|(|r1||r2| + r1·r2)),
/// which over- or underflow from about 1e77 or 1e-77 on; inside the range nothing is rescaled,
/// so ordinary coordinates give the bits they always gave.
class Frame {
public:
    Frame(const FilamentSet &set, const char *caller) : caller_(caller) {
        double largest = 0.0;
        for (const Vec3 &p : set.points)
            for (double x : p)
                largest = std::max(largest, std::abs(x));
        if (largest > std::ldexp(1.0, 64) || largest < std::ldexp(1.0, -64))
            std::frexp(largest, &exponent_);
        // A segment this much shorter than the largest coordinate leaves the kernels' range in
        // any frame: its fourth power is no longer a normal number.
        const double shortest_allowed = std::ldexp(largest, -max_span_bits);
        for (std::size_t f = 0; f + 1 < set.offsets.size(); ++f) {
            const std::size_t b = set.offsets[f], e = set.offsets[f + 1];
            for (std::size_t i = b; i < e; ++i) {
                const Vec3 d = sub(set.points[i + 1 < e ? i + 1 : b], set.points[i]);
                const double seg = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
                if (seg < shortest_allowed)
                    throw std::domain_error(
                        std::string(caller) + ": segment " + std::to_string(i - b) +
                        " of filament " + std::to_string(f) + " is shorter than 2^-" +
                        std::to_string(max_span_bits) +
                        " of the largest coordinate: the coordinates span too many orders of "
                        "magnitude to compute with");
            }
        }
        if (exponent_ == 0)
            return;
        points_.resize(set.points.size());
        for (std::size_t i = 0; i < points_.size(); ++i)
            for (int c = 0; c < 3; ++c)
                points_[i][c] = std::ldexp(set.points[i][c], -exponent_);
        set_ = {points_, set.offsets, set.circulation};
    }

    bool identity() const { return exponent_ == 0; }
    int exponent() const { return exponent_; }
    const FilamentSet &set() const { return set_; }

    /// A length argument in the frame; throws when it leaves the normal numbers there.
    double length(double value, const char *name) const {
        const double scaled = std::ldexp(value, -exponent_);
        if (!(std::isnormal(scaled)))
            throw std::domain_error(std::string(caller_) + ": " + name + " " +
                                    format_number(value) +
                                    " is out of range for filaments whose largest coordinate "
                                    "is about 2^" +
                                    std::to_string(exponent_));
        return scaled;
    }

    /// A result carrying length^power back from the frame (inf or 0 past the range of double).
    double unscale(double value, int power) const { return std::ldexp(value, power * exponent_); }
    Vec3 unscale(const Vec3 &v, int power) const {
        return {unscale(v[0], power), unscale(v[1], power), unscale(v[2], power)};
    }

private:
    static constexpr int max_span_bits = 200;

    /// The shortest text that reads back as x.
    static std::string format_number(double x) {
        char buf[32];
        const auto result = std::to_chars(buf, buf + sizeof buf, x);
        return std::string(buf, result.ptr);
    }

    const char *caller_;
    int exponent_ = 0;
    std::vector<Vec3> points_;
    FilamentSet set_;
};

} // namespace

void check_filament_set(const FilamentSet &set, const char *caller) {
    const std::string name(caller);
    const std::size_t count = set.circulation.size();
    if (count == 0)
        throw std::invalid_argument(name + ": filaments: at least one filament is required");
    if (set.offsets.size() != count + 1 || set.offsets.front() != 0 ||
        set.offsets.back() != set.points.size())
        throw std::invalid_argument(name + ": offsets do not match the points");
    for (std::size_t f = 0; f < count; ++f) {
        if (set.offsets[f + 1] < set.offsets[f] + 3)
            throw std::invalid_argument(name + ": filament " + std::to_string(f) +
                                        " has fewer than 3 points");
        if (!std::isfinite(set.circulation[f]))
            throw std::invalid_argument(name + ": circulation of filament " + std::to_string(f) +
                                        " is not finite");
        const std::size_t b = set.offsets[f], e = set.offsets[f + 1];
        for (std::size_t i = b; i < e; ++i) {
            const Vec3 &x = set.points[i];
            if (!(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2])))
                throw std::invalid_argument(name + ": point " + std::to_string(i - b) +
                                            " of filament " + std::to_string(f) + " is not finite");
            const Vec3 &y = set.points[i + 1 < e ? i + 1 : b];
            if (x == y)
                throw std::invalid_argument(name + ": points " + std::to_string(i - b) + " and " +
                                            std::to_string((i + 1 - b) % (e - b)) +
                                            " of filament " + std::to_string(f) + " coincide");
        }
    }
}

unsigned filament_threads(unsigned requested) {
    return requested > 0 ? requested : static_cast<unsigned>(parallel::thread_count());
}

namespace {

std::vector<Vec3> velocity_in_frame(const FilamentSet &set, double core_radius, double core_model,
                                    unsigned threads) {
    const std::size_t total = set.points.size();
    // Coordinates in separate arrays keep the source loop over contiguous data.
    std::vector<double> xs(total), ys(total), zs(total);
    for (std::size_t i = 0; i < total; ++i) {
        xs[i] = set.points[i][0];
        ys[i] = set.points[i][1];
        zs[i] = set.points[i][2];
    }
    const Layout layout = make_layout(set);
    const double log_core = std::log(core_radius) + core_model + euler_gamma - 0.5;
    std::vector<Vec3> out(total);

    const simd::GridPoints coords{xs.data(), ys.data(), zs.data()};
    const simd::KernelTable &table = simd::kernels();
    std::vector<double> flat(3 * total);

    // Below about 2^16 source-target terms starting threads costs more than it saves.
    const unsigned workers =
        total * total < (std::size_t{1} << 16) ? 1U : filament_threads(threads);
    for_chunks(total, workers, [&](std::size_t begin, std::size_t end) {
        table.filament_segments(coords, set.offsets.data(), set.circulation.data(),
                                set.circulation.size(), begin, end, flat.data());
        for (std::size_t t = begin; t < end; ++t) {
            double vx = flat[3 * t], vy = flat[3 * t + 1], vz = flat[3 * t + 2];
            // Local self-induction of the two adjacent segments.
            const std::size_t f = layout.owner[t];
            const std::size_t b = set.offsets[f], e = set.offsets[f + 1];
            const std::size_t prev = t > b ? t - 1 : e - 1;
            const std::size_t next = t + 1 < e ? t + 1 : b;
            const Vec3 em = sub(set.points[t], set.points[prev]);
            const Vec3 ep = sub(set.points[next], set.points[t]);
            const double lm = norm(em), lp = norm(ep);
            const Vec3 chord = {em[0] + ep[0], em[1] + ep[1], em[2] + ep[2]};
            const double chord_len = norm(chord);
            if (chord_len > 0.0) {
                // κb of the circle through the three points: 2 (e₋ × e₊) / (ℓ₋ ℓ₊ |e₋ + e₊|).
                const Vec3 c = cross(em, ep);
                const double kappa_scale = 2.0 / (lm * lp * chord_len);
                const double beta = set.circulation[f] * inv_four_pi *
                                    (std::log(2.0 * std::sqrt(lm * lp)) - log_core);
                vx += beta * (kappa_scale * c[0]);
                vy += beta * (kappa_scale * c[1]);
                vz += beta * (kappa_scale * c[2]);
            }
            out[t] = {vx, vy, vz};
        }
    });
    return out;
}

FilamentDiagnostics diagnostics_in_frame(const FilamentSet &set, double core_radius,
                                         double core_model, unsigned threads) {
    const unsigned workers = filament_threads(threads);
    const std::size_t count = set.circulation.size();
    const auto &p = set.points;
    FilamentDiagnostics out;
    out.length = filament_lengths(set);

    const std::vector<Vec3> velocity = velocity_in_frame(set, core_radius, core_model, workers);
    for (std::size_t f = 0; f < count; ++f) {
        const std::size_t b = set.offsets[f], e = set.offsets[f + 1];
        double energy = 0.0;
        Vec3 area{0.0, 0.0, 0.0};
        for (std::size_t i = b; i < e; ++i) {
            const std::size_t prev = i > b ? i - 1 : e - 1;
            const std::size_t next = i + 1 < e ? i + 1 : b;
            const Vec3 dx = sub(p[next], p[prev]);
            const Vec3 half{0.5 * dx[0], 0.5 * dx[1], 0.5 * dx[2]};
            energy += dot(velocity[i], cross(p[i], half));
            const Vec3 c = cross(p[i], p[next]);
            area = {area[0] + c[0], area[1] + c[1], area[2] + c[2]};
        }
        const double gamma = set.circulation[f];
        out.energy += gamma * energy;
        for (int c = 0; c < 3; ++c)
            out.impulse[c] += 0.5 * gamma * area[c];
    }

    out.writhe.resize(count);
    out.twist.resize(count);
    out.linking.assign(count * count, 0.0);
    for (std::size_t f = 0; f < count; ++f) {
        out.writhe[f] = gauss_integral(set, f, f, workers);
        out.twist[f] = frenet_twist(set, f);
        const double gamma = set.circulation[f];
        out.helicity += gamma * gamma * (out.writhe[f] + out.twist[f]);
    }
    for (std::size_t f = 0; f < count; ++f)
        for (std::size_t g = f + 1; g < count; ++g) {
            const double lk = gauss_integral(set, f, g, workers);
            out.linking[f * count + g] = lk;
            out.linking[g * count + f] = lk;
            out.helicity += 2.0 * set.circulation[f] * set.circulation[g] * lk;
        }

    // Closest non-local pair: a minimum per row, then the rows in order.
    const Layout layout = make_layout(set);
    const std::size_t total = p.size();
    std::vector<double> row_min(total, std::numeric_limits<double>::infinity());
    std::vector<std::size_t> row_arg(total, 0);
    for_chunks(total, workers, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            for (std::size_t j = i + 1; j < total; ++j) {
                const double d = norm(sub(p[i], p[j]));
                if (d < row_min[i] && non_local(layout, out.length, i, j, d)) {
                    row_min[i] = d;
                    row_arg[i] = j;
                }
            }
    });
    out.closest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < total; ++i)
        if (row_min[i] < out.closest) {
            out.closest = row_min[i];
            out.closest_a = i;
            out.closest_b = row_arg[i];
        }
    return out;
}

std::vector<ClosePair> close_pairs_in_frame(const FilamentSet &set, double threshold,
                                            unsigned threads) {
    const Layout layout = make_layout(set);
    const std::vector<double> lengths = filament_lengths(set);
    const auto &p = set.points;
    const std::size_t total = p.size();
    // Segment k runs from point k to the next point of its filament.
    std::vector<std::size_t> next(total);
    std::vector<double> seg_length(total);
    for (std::size_t f = 0; f + 1 < set.offsets.size(); ++f)
        for (std::size_t k = set.offsets[f]; k < set.offsets[f + 1]; ++k) {
            next[k] = k + 1 < set.offsets[f + 1] ? k + 1 : set.offsets[f];
            seg_length[k] = norm(sub(p[next[k]], p[k]));
        }
    // Segments, not points: two strands can pass between each other's points, far closer
    // than any two points are. Each close segment pair is reported as the pair of their
    // points nearest to where the segments come closest.
    std::vector<std::vector<ClosePair>> rows(total);
    for_chunks(total, filament_threads(threads), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            for (std::size_t j = i + 1; j < total; ++j) {
                // The segments are at least this far apart (their starts, less their lengths).
                if (norm(sub(p[i], p[j])) - seg_length[i] - seg_length[j] >= threshold)
                    continue;
                const SegmentApproach c = segment_approach(p[i], p[next[i]], p[j], p[next[j]]);
                const double distance = std::sqrt(c.distance2);
                if (!(distance < threshold))
                    continue;
                std::size_t a = c.s < 0.5 ? i : next[i];
                std::size_t b = c.t < 0.5 ? j : next[j];
                if (a == b)
                    continue;
                if (a > b)
                    std::swap(a, b);
                if (non_local(layout, lengths, a, b, distance))
                    rows[i].push_back({a, b, distance});
            }
    });
    std::vector<ClosePair> out;
    for (const auto &row : rows)
        out.insert(out.end(), row.begin(), row.end());
    // One entry per point pair, at the closest approach of any of its segment pairs.
    std::sort(out.begin(), out.end(), [](const ClosePair &x, const ClosePair &y) {
        if (x.a != y.a)
            return x.a < y.a;
        return x.b != y.b ? x.b < y.b : x.distance < y.distance;
    });
    out.erase(std::unique(
                  out.begin(), out.end(),
                  [](const ClosePair &x, const ClosePair &y) { return x.a == y.a && x.b == y.b; }),
              out.end());
    std::sort(out.begin(), out.end(), [](const ClosePair &x, const ClosePair &y) {
        if (x.distance != y.distance)
            return x.distance < y.distance;
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    return out;
}

} // namespace

std::vector<Vec3> filament_velocity(const FilamentSet &set, double core_radius, double core_model,
                                    unsigned threads) {
    check_filament_set(set, "filament_velocity");
    check_core(core_radius, core_model, "filament_velocity");
    const Frame frame(set, "filament_velocity");
    if (frame.identity())
        return velocity_in_frame(set, core_radius, core_model, threads);
    std::vector<Vec3> out = velocity_in_frame(frame.set(), frame.length(core_radius, "core_radius"),
                                              core_model, threads);
    // Velocities scale as circulation / length.
    for (Vec3 &v : out)
        v = frame.unscale(v, -1);
    return out;
}

FilamentDiagnostics filament_diagnostics(const FilamentSet &set, double core_radius,
                                         double core_model, unsigned threads) {
    check_filament_set(set, "filament_diagnostics");
    check_core(core_radius, core_model, "filament_diagnostics");
    const Frame frame(set, "filament_diagnostics");
    if (frame.identity())
        return diagnostics_in_frame(set, core_radius, core_model, threads);
    FilamentDiagnostics out = diagnostics_in_frame(
        frame.set(), frame.length(core_radius, "core_radius"), core_model, threads);
    // Writhe, twist, linking and helicity are scale-free; the rest carry powers of the length.
    for (double &l : out.length)
        l = frame.unscale(l, 1);
    out.energy = frame.unscale(out.energy, 1);
    out.impulse = frame.unscale(out.impulse, 2);
    out.closest = frame.unscale(out.closest, 1);
    return out;
}

std::vector<ClosePair> filament_close_pairs(const FilamentSet &set, double threshold,
                                            unsigned threads) {
    check_filament_set(set, "filament_close_pairs");
    if (!(std::isfinite(threshold) && threshold > 0.0))
        throw std::invalid_argument(
            "filament_close_pairs: threshold must be a positive finite number");
    const Frame frame(set, "filament_close_pairs");
    if (frame.identity())
        return close_pairs_in_frame(set, threshold, threads);
    // A threshold far beyond the filaments' size selects every pair, as does the largest
    // scaled length; one far below it selects none, as does the smallest.
    const double scaled = std::ldexp(threshold, -frame.exponent());
    std::vector<ClosePair> out = close_pairs_in_frame(
        frame.set(), std::isfinite(scaled) ? scaled : std::numeric_limits<double>::max(), threads);
    for (ClosePair &p : out)
        p.distance = frame.unscale(p.distance, 1);
    return out;
}

std::vector<double> filament_linking_matrix(const FilamentSet &set, unsigned threads) {
    check_filament_set(set, "filament_linking_matrix");
    // Solid angles do not change with scale: huge or tiny filaments are taken to order one.
    const Frame frame(set, "filament_linking_matrix");
    const FilamentSet scaled = frame.identity() ? set : frame.set();
    const std::size_t count = set.circulation.size();
    const unsigned workers = filament_threads(threads);
    std::vector<double> out(count * count, 0.0);
    for (std::size_t f = 0; f < count; ++f)
        for (std::size_t g = f + 1; g < count; ++g) {
            const double lk = gauss_integral(scaled, f, g, workers);
            out[f * count + g] = lk;
            out[g * count + f] = lk;
        }
    return out;
}

} // namespace vkt
