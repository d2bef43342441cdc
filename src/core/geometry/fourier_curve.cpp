#include "geometry/fourier_curve.hpp"

#include "geometry/curve_invariants.hpp"
#include "parallel/parallel_for.hpp"
#include "simd/kernels.hpp"
#include "vec3_ops.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <mutex>

namespace vkt {

namespace {

/// Row k holds (a_x, b_x, a_y, b_y, a_z, b_z) of harmonic k+1.
using HarmonicRows = std::vector<std::array<double, 6>>;

/// The first `n` harmonics of a block as rows, an entry that a shorter list lacks set to 0.
/// Built once per call, so the per-parameter loops read contiguous memory and never index
/// past the end of a list that Python made shorter than the others.
HarmonicRows harmonic_rows(const FourierBlock &block, std::size_t n) {
    const std::array<const std::vector<double> *, 6> lists{&block.a_x, &block.b_x, &block.a_y,
                                                           &block.b_y, &block.a_z, &block.b_z};
    HarmonicRows rows(n);
    for (std::size_t c = 0; c < 6; ++c) {
        const std::vector<double> &list = *lists[c];
        const std::size_t have = std::min(n, list.size());
        for (std::size_t k = 0; k < have; ++k) {
            rows[k][c] = list[k];
        }
        for (std::size_t k = have; k < n; ++k) {
            rows[k][c] = 0.0;
        }
    }
    return rows;
}

/// The largest of the six list lengths.
std::size_t longest_list(const FourierBlock &block) {
    return std::max({block.a_x.size(), block.b_x.size(), block.a_y.size(), block.b_y.size(),
                     block.a_z.size(), block.b_z.size()});
}

/// r(s), harmonics accumulated in increasing order; cos(ks) and sin(ks) are evaluated
/// directly for every k (a recurrence would drift in the last bits).
Vec3 position_at(const HarmonicRows &rows, double s) {
    double x = 0.0, y = 0.0, z = 0.0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double ks = static_cast<double>(k + 1) * s;
        const double c = std::cos(ks);
        const double sn = std::sin(ks);
        const auto &h = rows[k];
        x += h[0] * c + h[1] * sn;
        y += h[2] * c + h[3] * sn;
        z += h[4] * c + h[5] * sn;
    }
    return {x, y, z};
}

/// (r, r′, r″, r‴) at s, harmonics accumulated in increasing order.
std::array<Vec3, 4> derivatives_at(const HarmonicRows &rows, double s) {
    std::array<Vec3, 4> d{};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double kd = static_cast<double>(k + 1);
        const double ks = kd * s;
        const double c = std::cos(ks);
        const double sn = std::sin(ks);
        const double k2 = kd * kd;
        const double k3 = k2 * kd;
        const auto &h = rows[k];
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double a = h[2 * axis];
            const double b = h[2 * axis + 1];
            d[0][axis] += a * c + b * sn;
            d[1][axis] += kd * (b * c - a * sn);
            d[2][axis] += -k2 * (a * c + b * sn);
            d[3][axis] += k3 * (a * sn - b * c);
        }
    }
    return d;
}

/// Curvature and floored speed from r′ and r″. The floor keeps a zero-speed point finite:
/// there the cross product vanishes too, so κ is 0 rather than 0/0.
struct CurvatureSpeed {
    double kappa;
    double speed;
};

CurvatureSpeed curvature_speed(const Vec3 &r1, const Vec3 &r2, double eps) {
    const double v = std::max(eps, norm(r1));
    return {norm(cross(r1, r2)) / (v * v * v), v};
}

/// Σ_{i<n} f(r′, r″)·Δ at s = iΔ, Δ = 2π/n: the rectangle rule over one period, which is
/// spectrally accurate for the smooth periodic integrands of a Fourier curve.
template <class Integrand> double rectangle_rule(const FourierBlock &block, int n, Integrand f) {
    const HarmonicRows rows = harmonic_rows(block, longest_list(block));
    const double step = two_pi / n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const auto d = derivatives_at(rows, static_cast<double>(i) * step);
        sum += f(d[1], d[2]) * step;
    }
    return sum;
}

/// Points at the n parameters s_i = (i·2π)/n.
Polyline sample_points(const FourierBlock &block, int n) {
    std::vector<double> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        s[static_cast<std::size_t>(i)] = (static_cast<double>(i) * two_pi) / n;
    }
    return evaluate_fourier_block(block, s);
}

} // namespace

Polyline evaluate_fourier_block(const FourierBlock &block, std::span<const double> s) {
    const HarmonicRows rows = harmonic_rows(block, block.a_x.size());
    Polyline out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out[i] = position_at(rows, s[i]);
    }
    return out;
}

void sample_fourier_block_into(const FourierBlock &block, std::span<Vec3> out, unsigned threads) {
    const HarmonicRows rows = harmonic_rows(block, block.a_x.size());
    const std::size_t n = out.size();
    const auto workers = threads > 0 ? threads : static_cast<unsigned>(parallel::thread_count());
    parallel::run_chunks(n, workers, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // The parameter of sample_points, formed the same way.
            out[i] = position_at(rows, (static_cast<double>(i) * two_pi) / static_cast<double>(n));
        }
    });
}

Polyline evaluate_ideal_component(const IdealABComponent &component, std::span<const double> s) {
    Polyline points = evaluate_fourier_block(component.fourier, s);
    // The constant term is A0 + B0, formed before it is added to each point.
    const Vec3 offset{component.A0[0] + component.B0[0], component.A0[1] + component.B0[1],
                      component.A0[2] + component.B0[2]};
    for (Vec3 &p : points) {
        p[0] += offset[0];
        p[1] += offset[1];
        p[2] += offset[2];
    }
    return points;
}

Polyline sample_block_centred(const FourierBlock &block, int n) {
    const auto count = static_cast<std::size_t>(n);
    // With one sample the spacing 2π/(n-1) is 0/0; the single parameter is 0 instead.
    std::vector<double> s(count, 0.0);
    if (count > 1) {
        const double last = static_cast<double>(n - 1);
        for (std::size_t i = 0; i < count; ++i) {
            s[i] = (static_cast<double>(i) * two_pi) / last;
        }
    }
    Polyline points = evaluate_fourier_block(block, s);
    if (count > 0) {
        // The mean includes the repeated end point.
        Vec3 sum{0.0, 0.0, 0.0};
        for (const Vec3 &p : points) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
        const double n_points = static_cast<double>(count);
        const Vec3 mean{sum[0] / n_points, sum[1] / n_points, sum[2] / n_points};
        for (Vec3 &p : points) {
            p[0] -= mean[0];
            p[1] -= mean[1];
            p[2] -= mean[2];
        }
    }
    return points;
}

std::array<Vec3, 4> evaluate_with_derivatives(const FourierBlock &block, double s) {
    return derivatives_at(harmonic_rows(block, longest_list(block)), s);
}

std::vector<double> curvature_exact(const FourierBlock &block, std::span<const double> s,
                                    double eps) {
    const HarmonicRows rows = harmonic_rows(block, longest_list(block));
    std::vector<double> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto d = derivatives_at(rows, s[i]);
        out[i] = curvature_speed(d[1], d[2], eps).kappa;
    }
    return out;
}

double length_exact(const FourierBlock &block, int nsamples) {
    return rectangle_rule(block, std::max(nsamples, 16),
                          [](const Vec3 &r1, const Vec3 &) { return norm(r1); });
}

double bending_energy_exact(const FourierBlock &block, int nsamples, double eps) {
    return rectangle_rule(block, std::max(nsamples, 32), [eps](const Vec3 &r1, const Vec3 &r2) {
        const auto [kappa, v] = curvature_speed(r1, r2, eps);
        return kappa * kappa * v;
    });
}

std::vector<double> mode_energies(const FourierBlock &block) {
    const HarmonicRows rows = harmonic_rows(block, longest_list(block));
    std::vector<double> out(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto &h = rows[k];
        out[k] = h[0] * h[0] + h[1] * h[1] + h[2] * h[2] + h[3] * h[3] + h[4] * h[4] + h[5] * h[5];
    }
    return out;
}

double min_self_distance_sampled(std::span<const Vec3> points, int exclude_window) {
    const auto n = static_cast<long long>(points.size());
    if (n < 4) {
        return 0.0;
    }
    // The pair (i, j), i < j, counts when min(j − i, n − (j − i)) > w, that is when
    // i + w < j < i + n − w: the bounds replace the test inside the loop. Squared distances
    // are compared and one root taken at the end; the root is monotone and correctly rounded,
    // so this gives the same minimum as comparing the distances themselves.
    const long long w = exclude_window;
    std::vector<double> xyz(3 * static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < points.size(); ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            xyz[c * points.size() + k] = points[k][c];
        }
    }
    const simd::GridPoints pts{xyz.data(), xyz.data() + n, xyz.data() + 2 * n};
    const simd::KernelTable &kern = simd::kernels();
    // The minimum does not depend on the order of comparisons: rows go to threads and each
    // row's candidates to vector lanes. Row i has about n − i candidates, so rows are handed
    // out in pairs (i, n − 1 − i) of equal total length, which keeps the threads' shares even.
    double best = INFINITY;
    std::mutex best_mutex;
    const auto pairs = static_cast<std::size_t>((n + 1) / 2);
    parallel::for_chunks(pairs, static_cast<double>(n), 1, [&](std::size_t p0, std::size_t p1) {
        double mine = INFINITY;
        auto row = [&](long long i) {
            const long long lo = std::max(i + 1, i + w + 1);
            const long long hi = std::min(n - 1, i + n - w - 1);
            if (lo <= hi) {
                mine = kern.min_squared_distance(pts, points[static_cast<std::size_t>(i)].data(),
                                                 static_cast<std::size_t>(lo),
                                                 static_cast<std::size_t>(hi + 1), mine);
            }
        };
        for (auto i = static_cast<long long>(p0); i < static_cast<long long>(p1); ++i) {
            row(i);
            if (n - 1 - i != i) {
                row(n - 1 - i);
            }
        }
        const std::lock_guard<std::mutex> lock(best_mutex);
        best = mine < best ? mine : best;
    });
    const double d = std::sqrt(best);
    return std::isfinite(d) ? d : 0.0;
}

double min_self_distance_exactish(const FourierBlock &block, int nsamples, int exclude_window) {
    return min_self_distance_sampled(sample_points(block, std::max(nsamples, 64)), exclude_window);
}

GeometricDescriptors describe_fourier_block(const FourierBlock &block, int nsamples,
                                            int exclude_window) {
    const int n = std::max(nsamples, 64);
    const Polyline points = sample_points(block, n);
    // 4n in 64 bits: a count beyond the int range is clamped rather than wrapped.
    const int m = static_cast<int>(std::clamp(4LL * n, 512LL, static_cast<long long>(INT_MAX)));
    GeometricDescriptors out;
    out.L = length_exact(block, m);
    out.bending_energy = bending_energy_exact(block, m, 1e-12);
    out.min_self_distance = min_self_distance_sampled(points, exclude_window);
    out.writhe = compute_writhe(points);
    out.mode_energy = mode_energies(block);
    return out;
}

} // namespace vkt
