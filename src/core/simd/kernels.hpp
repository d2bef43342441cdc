#pragma once
// The vectorised kernels, one table per instruction set. Each kernel computes the targets
// [begin, end) of a problem; every target sums its terms in the order of the scalar code, so
// the table of any instruction set gives the same bits, and so does any split of the targets.

#include "simd/simd_level.hpp"

#include <cstddef>

namespace vkt::simd {

/// Segments of a polyline as structure-of-arrays: midpoints (mx, my, mz) and vectors
/// (dx, dy, dz), n of each.
struct Segments {
    const double *mx, *my, *mz;
    const double *dx, *dy, *dz;
    std::size_t n;
};

/// Point sources as structure-of-arrays: positions (px, py, pz) and one vector each
/// (vx, vy, vz): dipole moments, vorticity or tangents.
struct PointSources {
    const double *px, *py, *pz;
    const double *vx, *vy, *vz;
    std::size_t n;
};

/// Grid points as three coordinate arrays.
struct GridPoints {
    const double *x, *y, *z;
};

/// One row of a periodic vector field stored cell after cell as (x, y, z): the row itself and
/// the rows one step up and down along x and along y.
struct CurlRow {
    const double *c;
    const double *xp, *xm;
    const double *yp, *ym;
};

struct KernelTable {
    /// out[i] = x[i]^1.5 as std::pow returns it, for i < n.
    void (*pow15)(const double *x, double *out, std::size_t n);
    /// Midpoint-rule velocity of closed-polyline segments at interleaved (x, y, z) targets,
    /// written interleaved to out (unit circulation).
    void (*polyline_velocity)(const Segments &seg, const double *targets, std::size_t begin,
                              std::size_t end, double *out);
    /// Velocity Σ (Γ/4π)(T_k × (r − X_k))/|r − X_k|³ at targets r = (x, y, z)[i] from points
    /// X_k with tangents T_k (src), skipping points within 1e-6; written interleaved to out.
    void (*filament_velocity)(const PointSources &src, double circulation,
                              const GridPoints &targets, std::size_t begin, std::size_t end,
                              double *out);
    /// Adds the field of open-wire segments (current factor k_i) to (bx, by, bz).
    void (*wire_field)(const GridPoints &grid, const Segments &seg, double k_i, std::size_t begin,
                       std::size_t end, double *bx, double *by, double *bz);
    /// Adds the field of point dipoles to (bx, by, bz).
    void (*dipole_field)(const GridPoints &grid, const PointSources &dipoles, std::size_t begin,
                         std::size_t end, double *bx, double *by, double *bz);
    /// Adds to sum[i] the terms ((r_i − r_j)·ω_j)/(ε² + |r_i − r_j|²)^1.5 (j ≠ i) of the
    /// targets i in [a0, a1) and sources j in [b0, b1), in ascending j, and with `mutual` those
    /// of the targets [b0, b1) and the sources [a0, a1) too (a1 <= b0, or the same block).
    /// Called as for_block_pairs does, every target gets Σ_{j≠i} in ascending j.
    void (*potential_pairs)(const PointSources &src, double eps_sq, std::size_t a0, std::size_t a1,
                            std::size_t b0, std::size_t b1, bool mutual, double *sum);
    /// out[i] = exp(x[i]) as std::exp returns it, for i < n.
    void (*exp)(const double *x, double *out, std::size_t n);
    /// Adds to s[i], s[n + i], s[2n + i] (n = src.n) the terms exp(−|r_i − r_j|²/two_eps_sq)·ω_j
    /// (j ≠ i) of the targets i in [a0, a1) and sources j in [b0, b1), in ascending j, and with
    /// `mutual` those of the targets [b0, b1) and the sources [a0, a1) too (a1 <= b0, or the
    /// same block); r and ω are the positions and vectors of `src`. Called as for_block_pairs
    /// does, every target gets Σ_{j≠i} in ascending j.
    void (*gaussian_pairs)(const PointSources &src, double two_eps_sq, std::size_t a0,
                           std::size_t a1, std::size_t b0, std::size_t b1, bool mutual, double *s);
    /// terms[j − begin] = (t × T_j)·(p − P_j)/|p − P_j|³ for j in [begin, end), with P, T the
    /// positions and vectors of `pts`; 0 where |p − P_j| < 1e-6.
    void (*gauss_terms)(const PointSources &pts, const double *p, const double *t,
                        std::size_t begin, std::size_t end, double *terms);
    /// sum plus the terms of gauss_terms for j in [begin, end), added one by one in that order.
    double (*gauss_sum)(const PointSources &pts, const double *p, const double *t,
                        std::size_t begin, std::size_t end, double sum);
    /// The least of `best` and |p − P_j|² over j in [begin, end) (NaN distances ignored).
    double (*min_squared_distance)(const GridPoints &pts, const double *p, std::size_t begin,
                                   std::size_t end, double best);
    /// How many edges (b_j, c_j), j in [begin, end), cross edge (a0, a1) properly: the ends of
    /// each lie strictly on opposite sides of the other. b and c are 2-D point arrays.
    std::size_t (*count_crossings)(const double *bx, const double *by, const double *cx,
                                   const double *cy, const double *a0, const double *a1,
                                   std::size_t begin, std::size_t end);
    /// Central-difference curl of the nz cells of `row` (periodic along the row), written
    /// interleaved to out: each difference is divided by w (twice the spacing) on its own
    /// before the two of a component are subtracted.
    void (*curl_row)(const CurlRow &row, std::size_t nz, double w, double *out);
    /// Adds h·Σ_k dl_k/|r − mid_k| over the segments (in segment order, each sum from +0,
    /// segments nearer than 1e-12 or at a NaN distance skipped) to (ax, ay, az) at the
    /// interleaved (x, y, z) targets [begin, end).
    void (*vector_potential)(const double *targets, const Segments &seg, double h,
                             std::size_t begin, std::size_t end, double *ax, double *ay,
                             double *az);
    /// The divider bound: `terms` terms (one per lane) of `divisions` divisions and `roots`
    /// square roots each, on values held in registers. Returns a value that depends on every
    /// step, so that no step can be left out.
    double (*limit_loop)(std::size_t terms, int divisions, int roots);
    /// Non-local velocity of closed polygonal filaments at their own points t in [begin, end):
    /// Σ_g (Γ_g/4π) Σ_k (|r1|+|r2|)(r1 × r2)/(|r1||r2|(|r1||r2| + r1·r2)) over the straight
    /// segments k → k+1 of filament g (points offsets[g] to offsets[g+1], closed), r1,2 = x_t −
    /// x_{k,k+1}; segments with a zero denominator (the two adjacent ones) add +0. Written
    /// interleaved (x, y, z) to out.
    void (*filament_segments)(const GridPoints &pts, const std::size_t *offsets,
                              const double *circulation, std::size_t filaments, std::size_t begin,
                              std::size_t end, double *out);
};

/// The table of one level, or nullptr when this build has none for it.
const KernelTable *table_scalar();
const KernelTable *table_sse2();
const KernelTable *table_avx2();
const KernelTable *table_avx512();

/// The table of the given level, or of the widest narrower level this build has.
const KernelTable &kernels_for(Level level);

/// The table of active_level().
inline const KernelTable &kernels() {
    return kernels_for(active_level());
}

} // namespace vkt::simd
