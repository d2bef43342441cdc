#include "fields/magnetic_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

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

/// The dipole field written out in one fixed order of operations; both the single-point
/// function and the grid kernel use it so that they agree to the last bit.
inline Vec3 dipole_field(double rx, double ry, double rz, const Vec3 &m) {
    const double s = rx * rx + ry * ry + rz * rz;
    const double len = std::sqrt(s);
    if (len < field_cutoff) {
        return {0.0, 0.0, 0.0};
    }
    const double m_dot_r = m[0] * rx + m[1] * ry + m[2] * rz;
    const double f = ((m_dot_r / len) * 3.0) / len;
    const double g = 1.0 / (len * s);
    return {((f * rx - m[0]) * inv_four_pi) * g, ((f * ry - m[1]) * inv_four_pi) * g,
            ((f * rz - m[2]) * inv_four_pi) * g};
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
    const std::size_t n = x.size();
    // Every grid point still receives its segments in segment order, so blocking the grid
    // leaves each sum exactly as the plain segments-outer loop would form it.
    for (std::size_t j0 = 0; j0 < n; j0 += grid_block) {
        const std::size_t j1 = std::min(n, j0 + grid_block);
        for (std::size_t k = 0; k < seg.mid.size(); ++k) {
            const Vec3 mid = seg.mid[k];
            const Vec3 dl = seg.dl[k];
            for (std::size_t j = j0; j < j1; ++j) {
                const double rx = x[j] - mid[0];
                const double ry = y[j] - mid[1];
                const double rz = z[j] - mid[2];
                const double s = rx * rx + ry * ry + rz * rz;
                const double len = std::sqrt(s);
                if (len < field_cutoff) {
                    continue;
                }
                const double g = 1.0 / (len * s);
                bx[j] += ((dl[1] * rz - dl[2] * ry) * k_i) * g;
                by[j] += ((dl[2] * rx - dl[0] * rz) * k_i) * g;
                bz[j] += ((dl[0] * ry - dl[1] * rx) * k_i) * g;
            }
        }
    }
}

void dipole_field_grid(std::span<const double> x, std::span<const double> y,
                       std::span<const double> z, std::span<const Vec3> positions,
                       std::span<const Vec3> moments, std::span<double> bx, std::span<double> by,
                       std::span<double> bz) {
    const std::size_t n = x.size();
    // Blocked like the wire field: dipoles reach each grid point in dipole order.
    for (std::size_t j0 = 0; j0 < n; j0 += grid_block) {
        const std::size_t j1 = std::min(n, j0 + grid_block);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Vec3 p = positions[i];
            const Vec3 m = moments[i];
            for (std::size_t j = j0; j < j1; ++j) {
                const Vec3 b = dipole_field(x[j] - p[0], y[j] - p[1], z[j] - p[2], m);
                bx[j] += b[0];
                by[j] += b[1];
                bz[j] += b[2];
            }
        }
    }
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
