#include "fields/magnetic_fields.hpp"

#include "parallel/parallel_for.hpp"
#include "simd/kernels.hpp"
#include "simd/source_columns.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

namespace vkt {

namespace {

// One-core time of a term (a square root and one division, or three for a dipole), measured
// with AVX2 on Zen 3: the thread threshold of these kernels.
constexpr double wire_ns_per_term = 2.0;
constexpr double dipole_ns_per_term = 3.0;

/// Midpoints and vectors of the segments of an open polyline (no closing segment), stored by
/// component so that one value serves every vector lane.
struct OpenSegments {
    std::vector<double> data;
    simd::Segments view;
};

OpenSegments open_segments(std::span<const Vec3> wire) {
    const std::size_t n = wire.size() < 2 ? 0 : wire.size() - 1;
    OpenSegments s{std::vector<double>(6 * n), {}};
    double *mid = s.data.data();
    double *dl = mid + 3 * n;
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            mid[c * n + k] = (wire[k][c] + wire[k + 1][c]) * 0.5;
            dl[c * n + k] = wire[k + 1][c] - wire[k][c];
        }
    }
    s.view = {mid, mid + n, mid + 2 * n, dl, dl + n, dl + 2 * n, n};
    return s;
}

} // namespace

Vec3 dipole_field_at_point(const Vec3 &r, const Vec3 &m) {
    // The operations of the grid kernel's dipole term, in the same order.
    const double s = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    const double len = std::sqrt(s);
    if (len < field_cutoff) {
        return {0.0, 0.0, 0.0};
    }
    const double m_dot_r = m[0] * r[0] + m[1] * r[1] + m[2] * r[2];
    const double f = ((m_dot_r / len) * 3.0) / len;
    const double g = 1.0 / (len * s);
    return {((f * r[0] - m[0]) * inv_four_pi) * g, ((f * r[1] - m[1]) * inv_four_pi) * g,
            ((f * r[2] - m[2]) * inv_four_pi) * g};
}

void wire_field_grid(std::span<const double> x, std::span<const double> y,
                     std::span<const double> z, std::span<const Vec3> wire, double current,
                     std::span<double> bx, std::span<double> by, std::span<double> bz) {
    const OpenSegments seg = open_segments(wire);
    const double k_i = current * inv_four_pi;
    const simd::KernelTable &k = simd::kernels();
    const simd::GridPoints grid{x.data(), y.data(), z.data()};
    // Each grid point adds its segments in segment order, whatever its lane or thread.
    parallel::for_chunks(
        x.size(), static_cast<double>(seg.view.n), 8,
        [&](std::size_t begin, std::size_t end) {
            k.wire_field(grid, seg.view, k_i, begin, end, bx.data(), by.data(), bz.data());
        },
        parallel::min_terms_at(wire_ns_per_term));
}

void dipole_field_grid(std::span<const double> x, std::span<const double> y,
                       std::span<const double> z, std::span<const Vec3> positions,
                       std::span<const Vec3> moments, std::span<double> bx, std::span<double> by,
                       std::span<double> bz) {
    const std::size_t n = positions.size();
    const simd::SourceColumns columns(positions, moments);
    const simd::PointSources dip = columns.sources();
    const simd::KernelTable &k = simd::kernels();
    const simd::GridPoints grid{x.data(), y.data(), z.data()};
    parallel::for_chunks(
        x.size(), static_cast<double>(n), 8,
        [&](std::size_t begin, std::size_t end) {
            k.dipole_field(grid, dip, begin, end, bx.data(), by.data(), bz.data());
        },
        parallel::min_terms_at(dipole_ns_per_term));
}

void vector_potential_grid(std::span<const Vec3> grid, std::span<const Vec3> wire, double current,
                           std::span<double> ax, std::span<double> ay, std::span<double> az) {
    const OpenSegments seg = open_segments(wire);
    if (seg.view.n == 0) {
        return;
    }
    const double h = current * inv_four_pi;
    const simd::KernelTable &k = simd::kernels();
    const double *targets = grid.empty() ? nullptr : grid.data()->data();
    parallel::for_chunks(
        grid.size(), static_cast<double>(seg.view.n), 8,
        [&](std::size_t begin, std::size_t end) {
            k.vector_potential(targets, seg.view, h, begin, end, ax.data(), ay.data(), az.data());
        },
        parallel::min_terms_at(wire_ns_per_term));
}

} // namespace vkt
