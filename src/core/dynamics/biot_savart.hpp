#pragma once

#include "types.hpp"

#include <cstddef>
#include <span>

namespace vkt {

/// True when a grid field of `size` entries holds every cell of `shape`, or when some extent
/// is <= 0 (such a grid has no cell to read).
bool grid_field_fits(const GridShape &shape, std::size_t size);

/// Velocity kernels of vortex filaments and the grid operations that go with them.
/// The class holds no data; it groups static operations.
class BiotSavart {
public:
    BiotSavart() = delete;

    /// Velocity at r induced by filament points X with (unnormalised) tangents T and
    /// circulation Γ: Σ (Γ/4π)(T_j × (r − X_j))/|r − X_j|³, skipping points within 1e-6 of r.
    /// Throws std::invalid_argument when T is shorter than X.
    static Vec3 biot_savart_velocity(const Vec3 &r, std::span<const Vec3> points,
                                     std::span<const Vec3> tangents, double circulation);

    /// biot_savart_velocity(points[j], points, tangents, circulation) for every j, computed
    /// for several points at once (and over threads) with the same bits.
    /// Throws std::invalid_argument when T is shorter than X.
    static Polyline filament_velocities(std::span<const Vec3> points,
                                        std::span<const Vec3> tangents, double circulation);

    /// Velocity at each evaluation point induced by the closed polyline P (unit circulation),
    /// by the midpoint rule on its segments, the last segment returning to P_0.
    static Polyline compute_velocity(std::span<const Vec3> polyline, std::span<const Vec3> points);

    /// Curl ∇ × V of a grid field by periodic central differences of spacing h.
    /// An extent <= 0 gives all zeros; otherwise the field must hold nx*ny*nz entries.
    static Polyline compute_vorticity(std::span<const Vec3> field, const GridShape &shape,
                                      double spacing);

    /// The cells of a grid field at least `margin` cells away from every face, in grid order.
    static Polyline extract_interior(std::span<const Vec3> field, const GridShape &shape,
                                     int margin);

    /// (H_charge, H_mass, a_mu) = (Σ v·w, Σ |w|² r2, (H_charge/H_mass − 1)/2).
    static std::array<double, 3> compute_invariants(std::span<const Vec3> velocity,
                                                    std::span<const Vec3> vorticity,
                                                    std::span<const double> weights);
};

/// One explicit Euler step of a filament under its own velocity: moved_i = dt·v_i + P_i with
/// v_i = BiotSavart::biot_savart_velocity(P_i, P, T, Γ), so every velocity sees the filament
/// as it was before the step. `moved` is resized to the number of points and must not alias
/// `points` or `tangents`. Throws std::invalid_argument when T is shorter than P.
void biot_savart_euler_step(std::span<const Vec3> points, std::span<const Vec3> tangents,
                            double circulation, double dt, Polyline &moved);

} // namespace vkt
