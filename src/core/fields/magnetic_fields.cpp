#include "fields/magnetic_fields.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vkt {

namespace {

/// Grid points are processed in blocks small enough for their coordinates and partial sums
/// to stay in the first-level cache while every source sweeps over them.
constexpr std::size_t grid_block = 512;

/// Midpoints and vectors of the segments of an open polyline (no closing segment).
struct OpenSegments {
    std::vector<Vec3> mid;
    std::vector<Vec3> dl;
};

OpenSegments open_segments(std::span<const Vec3> wire) {
    const std::size_t n = wire.size() < 2 ? 0 : wire.size() - 1;
    OpenSegments s{std::vector<Vec3>(n), std::vector<Vec3>(n)};
    for (std::size_t k = 0; k < n; ++k) {
        for (int c = 0; c < 3; ++c) {
            s.mid[k][c] = (wire[k][c] + wire[k + 1][c]) * 0.5;
            s.dl[k][c] = wire[k + 1][c] - wire[k][c];
        }
    }
    return s;
}

#if defined(__SSE2__)
/// Two doubles in one SSE2 register. Every operation is the IEEE operation of each lane, so a
/// lane holds exactly the bits the scalar code computes.
struct Lanes2 {
    __m128d v;
    Lanes2(double d) : v(_mm_set1_pd(d)) {}
    explicit Lanes2(__m128d r) : v(r) {}
    static Lanes2 load(const double *p) { return Lanes2(_mm_loadu_pd(p)); }
    void store(double *p) const { _mm_storeu_pd(p, v); }
};
inline Lanes2 operator+(Lanes2 a, Lanes2 b) {
    return Lanes2(_mm_add_pd(a.v, b.v));
}
inline Lanes2 operator-(Lanes2 a, Lanes2 b) {
    return Lanes2(_mm_sub_pd(a.v, b.v));
}
inline Lanes2 operator*(Lanes2 a, Lanes2 b) {
    return Lanes2(_mm_mul_pd(a.v, b.v));
}
inline Lanes2 operator/(Lanes2 a, Lanes2 b) {
    return Lanes2(_mm_div_pd(a.v, b.v));
}
inline Lanes2 lane_sqrt(Lanes2 a) {
    return Lanes2(_mm_sqrt_pd(a.v));
}
inline Lanes2 zero_within_cutoff(Lanes2 value, Lanes2 len) {
    return Lanes2(_mm_andnot_pd(_mm_cmplt_pd(len.v, _mm_set1_pd(field_cutoff)), value.v));
}
#endif

inline double lane_sqrt(double a) {
    return std::sqrt(a);
}
/// A source closer than the cut-off contributes +0, which leaves a running sum unchanged.
inline double zero_within_cutoff(double value, double len) {
    return len < field_cutoff ? 0.0 : value;
}

/// The dipole field at offset r from a dipole of moment m, in one fixed order of operations
/// for scalars and SSE2 lanes alike, so every path agrees to the last bit.
template <class T> std::array<T, 3> dipole_field(T rx, T ry, T rz, const Vec3 &m) {
    const T s = rx * rx + ry * ry + rz * rz;
    const T len = lane_sqrt(s);
    const T m_dot_r = m[0] * rx + m[1] * ry + m[2] * rz;
    const T f = ((m_dot_r / len) * 3.0) / len;
    const T g = 1.0 / (len * s);
    return {zero_within_cutoff(((f * rx - m[0]) * inv_four_pi) * g, len),
            zero_within_cutoff(((f * ry - m[1]) * inv_four_pi) * g, len),
            zero_within_cutoff(((f * rz - m[2]) * inv_four_pi) * g, len)};
}

/// The field (dl × R)·k_i/|R|³ of one wire segment at offset R from its midpoint.
template <class T> std::array<T, 3> segment_field(T rx, T ry, T rz, const Vec3 &dl, double k_i) {
    const T s = rx * rx + ry * ry + rz * rz;
    const T len = lane_sqrt(s);
    const T g = 1.0 / (len * s);
    return {zero_within_cutoff(((dl[1] * rz - dl[2] * ry) * k_i) * g, len),
            zero_within_cutoff(((dl[2] * rx - dl[0] * rz) * k_i) * g, len),
            zero_within_cutoff(((dl[0] * ry - dl[1] * rx) * k_i) * g, len)};
}

/// Adds term(k, grid point − centres[k]) to (bx, by, bz) for every source k and grid point.
/// Points go in cache-sized blocks and, where SSE2 exists, two at a time; each point still
/// receives its sources in source order, so the sums are those of the plain double loop.
template <class Term>
void sum_sources_on_grid(std::span<const double> x, std::span<const double> y,
                         std::span<const double> z, std::span<const Vec3> centres, Term term,
                         std::span<double> bx, std::span<double> by, std::span<double> bz) {
    const std::size_t n = x.size();
    for (std::size_t j0 = 0; j0 < n; j0 += grid_block) {
        const std::size_t j1 = std::min(n, j0 + grid_block);
        for (std::size_t k = 0; k < centres.size(); ++k) {
            const Vec3 c = centres[k];
            std::size_t j = j0;
#if defined(__SSE2__)
            for (; j + 2 <= j1; j += 2) {
                const auto b = term(k, Lanes2::load(&x[j]) - c[0], Lanes2::load(&y[j]) - c[1],
                                    Lanes2::load(&z[j]) - c[2]);
                (Lanes2::load(&bx[j]) + b[0]).store(&bx[j]);
                (Lanes2::load(&by[j]) + b[1]).store(&by[j]);
                (Lanes2::load(&bz[j]) + b[2]).store(&bz[j]);
            }
#endif
            for (; j < j1; ++j) {
                const auto b = term(k, x[j] - c[0], y[j] - c[1], z[j] - c[2]);
                bx[j] += b[0];
                by[j] += b[1];
                bz[j] += b[2];
            }
        }
    }
}

} // namespace

Vec3 dipole_field_at_point(const Vec3 &r, const Vec3 &m) {
    return dipole_field(r[0], r[1], r[2], m);
}

void wire_field_grid(std::span<const double> x, std::span<const double> y,
                     std::span<const double> z, std::span<const Vec3> wire, double current,
                     std::span<double> bx, std::span<double> by, std::span<double> bz) {
    const OpenSegments seg = open_segments(wire);
    const double k_i = current * inv_four_pi;
    sum_sources_on_grid(
        x, y, z, seg.mid,
        [&](std::size_t k, auto rx, auto ry, auto rz) {
            return segment_field(rx, ry, rz, seg.dl[k], k_i);
        },
        bx, by, bz);
}

void dipole_field_grid(std::span<const double> x, std::span<const double> y,
                       std::span<const double> z, std::span<const Vec3> positions,
                       std::span<const Vec3> moments, std::span<double> bx, std::span<double> by,
                       std::span<double> bz) {
    sum_sources_on_grid(
        x, y, z, positions,
        [&](std::size_t k, auto rx, auto ry, auto rz) {
            return dipole_field(rx, ry, rz, moments[k]);
        },
        bx, by, bz);
}

void vector_potential_grid(std::span<const Vec3> grid, std::span<const Vec3> wire, double current,
                           std::span<double> ax, std::span<double> ay, std::span<double> az) {
    const OpenSegments seg = open_segments(wire);
    if (seg.mid.empty()) {
        return;
    }
    const double h = current * inv_four_pi;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const Vec3 &g = grid[i];
        double sx = 0.0, sy = 0.0, sz = 0.0;
        for (std::size_t k = 0; k < seg.mid.size(); ++k) {
            const double dx = g[0] - seg.mid[k][0];
            const double dy = g[1] - seg.mid[k][1];
            const double dz = g[2] - seg.mid[k][2];
            const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (len >= field_cutoff) {
                const double inv = 1.0 / len;
                sx += seg.dl[k][0] * inv;
                sy += seg.dl[k][1] * inv;
                sz += seg.dl[k][2] * inv;
            }
        }
        ax[i] += sx * h;
        ay[i] += sy * h;
        az[i] += sz * h;
    }
}

} // namespace vkt
