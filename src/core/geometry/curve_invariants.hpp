#pragma once

#include "types.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vkt {

/// Scope of the records that the discrete-curve operations return.
struct KnotDynamics {
    KnotDynamics() = delete;

    /// Positions and (unnormalised) tangents dr/ds of a Fourier series at requested parameters.
    struct FourierResult {
        Polyline positions;
        Polyline tangents;
    };
};

/// Writhe of the open polyline P: Σ_{k<j} (t_k × t_j)·r/|r|³ / 2π with t_k = P_{k+1} − P_k and
/// r = P_k − P_j, pairs with |r| < 1e-6 skipped; 0 for fewer than two points.
double compute_writhe(std::span<const Vec3> curve);

/// Gauss linking number of the open polylines A and B: the double sum over their segments
/// divided by 4π, rounded half away from zero; 0 when either has fewer than two points.
std::int64_t compute_linking_number(std::span<const Vec3> a, std::span<const Vec3> b);

/// Twist Σ_{i=1..N-2} (A_i × (B_{i+1} − B_{i-1})/2)·B_i / 2π; 0 for fewer than three points.
/// Throws std::invalid_argument when B is shorter than A.
double compute_twist(std::span<const Vec3> a, std::span<const Vec3> b);

/// The centreline helicity: the writhe of A; B is accepted and not read.
double compute_centerline_helicity(std::span<const Vec3> a, std::span<const Vec3> b);

/// Index pairs (a, i), i ≥ a + 5, with |P_a − P_i| < threshold, in lexicographic order.
std::vector<std::pair<std::int64_t, std::int64_t>>
detect_reconnection_candidates(std::span<const Vec3> curve, double threshold);

/// Positions and tangents of the series whose row j (a_x, b_x, a_y, b_y, a_z, b_z) is
/// harmonic j, row 0 being the constant term, at every parameter in `s`.
KnotDynamics::FourierResult evaluate_fourier_series(std::span<const std::array<double, 6>> rows,
                                                    std::span<const double> s);

/// Writhe from points P with tangents T = dr/ds, spaced evenly in s over one period: the
/// Gauss double sum over ordered pairs times (2π/N)² / 4π. Throws std::invalid_argument
/// when T is shorter than P.
double writhe_gauss_curve(std::span<const Vec3> points, std::span<const Vec3> tangents);

/// Least number of proper crossings of the closed polygon projected along `directions`
/// seeded random directions; N·N when directions ≤ 0.
std::int64_t estimate_crossing_number(std::span<const Vec3> curve, int directions, int seed);

/// Discrete curvature |d1 × d2| / (|d1|³ + eps) of a closed polyline from central differences
/// d1 = (P_{i+1} − P_{i-1})/2, d2 = P_{i+1} − 2P_i + P_{i-1}; all zeros for N ≤ 2.
std::vector<double> compute_curvature(std::span<const Vec3> points, double eps);

} // namespace vkt
