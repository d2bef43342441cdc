#pragma once
// Thin-cored vortex filaments as closed polygons: the regularised Biot–Savart velocity of the
// vortex-filament method and the diagnostics that go with it (length, energy, impulse, writhe,
// twist, helicity, close approaches).

#include "types.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace vkt {

/// Euler's constant γ; it enters the local term through the polygonal sum of the near segments.
inline constexpr double euler_gamma = 0.5772156649015329;

/// Closed polygonal filaments stored back to back: filament f holds points[offsets[f]] up to
/// points[offsets[f+1]] (exclusive), each closing back on its first point, with circulation
/// circulation[f]. offsets has one entry more than circulation and starts at 0.
struct FilamentSet {
    std::span<const Vec3> points;
    std::span<const std::size_t> offsets;
    std::span<const double> circulation;
};

/// Throws std::invalid_argument, naming `caller` and the argument, unless the set is well formed:
/// offsets start at 0, end at points.size(), every filament has at least 3 points, no two
/// consecutive points coincide, and every coordinate and circulation is finite.
void check_filament_set(const FilamentSet &set, const char *caller);

/// Number of worker threads: `requested` if > 0, else the kernels' shared thread count
/// (VKT_NUM_THREADS, or the processors this process may run on).
unsigned filament_threads(unsigned requested);

/// Velocity of every point of the set (same order as points) in the vortex-filament method:
/// the exact straight-segment Biot–Savart velocity of every segment not adjacent to the point,
/// plus the local self-induction of the two adjacent segments,
///   (Γ/4π) κb ln(2√(ℓ₋ℓ₊) / (a·e^{Δ+γ−1/2})),
/// with κb the curvature binormal of the circle through the point and its neighbours, ℓ∓ the
/// adjacent segment lengths, a the core radius and Δ the core model (1/4 uniform vorticity,
/// 1/2 hollow core). The γ − 1/2 accounts for the difference between the polygonal sum of the
/// near segments and the arc integral, so a ring of radius R moves at Kelvin's
/// Γ/(4πR)(ln(8R/a) − Δ) as the spacing goes to zero. Targets are split over threads in fixed
/// chunks and over the vector lanes of the active instruction set (simd::kernels()); every
/// target sums its sources in the same order with the same operations, so the result does not
/// depend on the thread count or the instruction set.
std::vector<Vec3> filament_velocity(const FilamentSet &set, double core_radius, double core_model,
                                    unsigned threads = 0);

/// Diagnostics of a filament set; per-filament entries are in filament order.
struct FilamentDiagnostics {
    std::vector<double> length;  ///< polygon length of each filament
    double energy = 0.0;         ///< Σ_f Γ_f ∮ v·(x × dx), v the filament velocity (unit density)
    Vec3 impulse{0.0, 0.0, 0.0}; ///< (1/2) Σ_f Γ_f ∮ x × dx, exact for polygons
    std::vector<double> writhe;  ///< Gauss writhe of each filament (exact for polygons)
    std::vector<double> twist;   ///< total torsion/2π of each filament's Frenet frame
    std::vector<double> linking; ///< F×F Gauss linking numbers, row-major, zero diagonal
    double helicity = 0.0;       ///< Σ Γ_f²(Wr_f + Tw_f) + Σ_{f≠g} Γ_f Γ_g Lk_fg
    double closest = 0.0;        ///< smallest non-local point distance (infinity if none)
    std::size_t closest_a = 0;   ///< global index of one point of the closest pair
    std::size_t closest_b = 0;   ///< global index of the other point
};

/// Length, energy, impulse, writhe, twist, linking, helicity and the closest non-local approach
/// of the set. The energy uses the filament velocity of filament_velocity with the same core.
/// Two points of one filament count as non-local when the shorter arc between them is longer
/// than twice their distance; points of different filaments always do.
FilamentDiagnostics filament_diagnostics(const FilamentSet &set, double core_radius,
                                         double core_model, unsigned threads = 0);

/// A pair of non-local points closer than a threshold: global indices a < b and their distance.
struct ClosePair {
    std::size_t a;
    std::size_t b;
    double distance;
};

/// Every place where two segments come closer than `threshold`, reported as the pair of
/// points nearest to it (global indices a < b, non-local by the rule of filament_diagnostics
/// at that distance) with the segments' distance; one entry per point pair (its closest
/// segment pair), sorted by distance, then by a, then by b. Segments, not points: strands can
/// pass between each other's points much closer than any two points are.
/// Gauss linking numbers of every pair of filaments, F×F row-major with a zero diagonal, as the
/// exact sum of the signed solid angles of segment pairs over 4π (the value the diagnostics
/// report): an integer up to rounding for disjoint closed polygons, however close they come.
std::vector<double> filament_linking_matrix(const FilamentSet &set, unsigned threads = 0);

std::vector<ClosePair> filament_close_pairs(const FilamentSet &set, double threshold,
                                            unsigned threads = 0);

} // namespace vkt
