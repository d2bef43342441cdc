#pragma once

#include "types.hpp"

#include <span>

namespace vkt {

/// Distance below which a source contributes nothing to a field point (its own singularity).
inline constexpr double field_cutoff = 1e-12;

/// Field of a point dipole of moment m at offset r from it, in units with μ0 = 1:
/// (1/4π)(3(m·r)r/|r|⁵ − m/|r|³); zero when |r| < 1e-12.
Vec3 dipole_field_at_point(const Vec3 &r, const Vec3 &m);

/// Adds to (bx, by, bz) the field (current/4π) Σ dl × R/|R|³ of the open polyline `wire`,
/// each segment taken at its midpoint, at the grid points (x_j, y_j, z_j). All six spans hold
/// the same number of points; a wire of fewer than two points adds nothing.
void wire_field_grid(std::span<const double> x, std::span<const double> y,
                     std::span<const double> z, std::span<const Vec3> wire, double current,
                     std::span<double> bx, std::span<double> by, std::span<double> bz);

/// Adds to (bx, by, bz) the superposed fields of the point dipoles (positions[i], moments[i])
/// at the grid points (x_j, y_j, z_j). `moments` holds at least as many entries as `positions`.
void dipole_field_grid(std::span<const double> x, std::span<const double> y,
                       std::span<const double> z, std::span<const Vec3> positions,
                       std::span<const Vec3> moments, std::span<double> bx, std::span<double> by,
                       std::span<double> bz);

/// Adds to (ax, ay, az) the vector potential (current/4π) Σ dl/|x − mid| of the open polyline
/// `wire` at each point of `grid`; the output spans are as long as `grid`.
void vector_potential_grid(std::span<const Vec3> grid, std::span<const Vec3> wire, double current,
                           std::span<double> ax, std::span<double> ay, std::span<double> az);

} // namespace vkt
