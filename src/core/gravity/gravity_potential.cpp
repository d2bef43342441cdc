#include "gravity/gravity_potential.hpp"

#include "parallel/parallel_for.hpp"
#include "simd/block_pairs.hpp"
#include "simd/kernels.hpp"
#include "simd/source_columns.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace vkt {

namespace {

/// Rejects a vorticity list that cannot pair an entry with every position.
void require_paired(const char *function, std::span<const Vec3> positions,
                    std::span<const Vec3> vorticity) {
    if (vorticity.size() < positions.size()) {
        throw std::invalid_argument(std::string(function) + ": vorticity shorter than positions");
    }
}

std::vector<double> gaussian_potential(std::span<const Vec3> positions,
                                       std::span<const Vec3> vorticity, double epsilon) {
    const std::size_t n = positions.size();
    const double two_eps_sq = (epsilon + epsilon) * epsilon;
    // S_i = Σ_{j≠i} exp(−|r_i − r_j|²/(2ε²))·ω_j in ascending j, each component one sum per
    // target in that order, so the result does not depend on lane width or thread count. The
    // weight, nearly all of a term's cost, is the same for (i, j) and (j, i) (|r_i − r_j|² is
    // bitwise the same both ways), so it is computed once per pair of points.
    const simd::SourceColumns columns(positions, vorticity);
    const simd::PointSources src = columns.sources();
    std::vector<double> s(3 * n, 0.0);
    const simd::KernelTable &k = simd::kernels();
    const std::size_t threads = parallel::threads_for(n, static_cast<double>(n));
    simd::for_block_pairs(
        n, threads,
        [&](std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, bool mutual) {
            k.gaussian_pairs(src, two_eps_sq, a0, a1, b0, b1, mutual, s.data());
        });
    const double *sx = s.data();
    const double *sy = sx + n;
    const double *sz = sy + n;
    std::vector<double> phi(n);
    for (std::size_t i = 0; i < n; ++i) {
        phi[i] = -0.5 * (sx[i] * sx[i] + sy[i] * sy[i] + sz[i] * sz[i]);
    }
    return phi;
}

std::vector<double> sqrt_dilation(std::span<const Vec3> tangents, double C_e) {
    std::vector<double> factor(tangents.size(), 1.0);
    const double c_sq = C_e * C_e;
    for (std::size_t i = 0; i < tangents.size(); ++i) {
        const Vec3 &t = tangents[i];
        double beta_sq = (t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) / c_sq;
        // Keep the factor positive at and above the core speed.
        if (beta_sq >= 1.0) {
            beta_sq = 0.999999;
        }
        factor[i] = std::sqrt(1.0 - beta_sq);
    }
    return factor;
}

} // namespace

std::vector<double> compute_gravitational_potential_gradient(std::span<const Vec3> positions,
                                                             std::span<const Vec3> vorticity,
                                                             double epsilon) {
    require_paired("compute_gravitational_potential_gradient", positions, vorticity);
    return gaussian_potential(positions, vorticity, epsilon);
}

std::vector<double> compute_gravitational_potential_direct(std::span<const Vec3> positions,
                                                           std::span<const Vec3> vorticity,
                                                           double epsilon) {
    require_paired("compute_gravitational_potential_direct", positions, vorticity);
    const std::size_t n = positions.size();
    const double eps_sq = epsilon * epsilon;
    // Φ_i sums the terms ((r_i − r_j)·ω_j)/(ε² + |r_i − r_j|²)^1.5 over j ≠ i in ascending j;
    // each target takes one vector lane and its sources in that order, so the result does not
    // depend on lane width or thread count. The denominator is the same for (i, j) and (j, i),
    // so it is computed once per pair of points.
    const simd::SourceColumns columns(positions, vorticity);
    const simd::PointSources src = columns.sources();
    std::vector<double> sum(n, 0.0);
    const simd::KernelTable &k = simd::kernels();
    const std::size_t threads = parallel::threads_for(n, static_cast<double>(n));
    simd::for_block_pairs(
        n, threads,
        [&](std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, bool mutual) {
            k.potential_pairs(src, eps_sq, a0, a1, b0, b1, mutual, sum.data());
        });
    std::vector<double> phi(n);
    for (std::size_t i = 0; i < n; ++i) {
        phi[i] = -inv_four_pi * sum[i];
    }
    return phi;
}

std::vector<double> compute_time_dilation_map_sqrt(std::span<const Vec3> tangents, double C_e) {
    return sqrt_dilation(tangents, C_e);
}

std::vector<double> compute_time_dilation_map_linear(std::span<const Vec3> tangents, double C_e) {
    std::vector<double> factor(tangents.size());
    for (std::size_t i = 0; i < tangents.size(); ++i) {
        const Vec3 &t = tangents[i];
        factor[i] = 1.0 - (t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) / (C_e * C_e);
    }
    return factor;
}

std::vector<double> compute_gravitational_potential(std::span<const Vec3> positions,
                                                    std::span<const Vec3> vorticity,
                                                    double epsilon) {
    require_paired("compute_gravitational_potential", positions, vorticity);
    return gaussian_potential(positions, vorticity, epsilon);
}

std::vector<double> compute_time_dilation_map(std::span<const Vec3> tangents, double C_e) {
    return sqrt_dilation(tangents, C_e);
}

} // namespace vkt
