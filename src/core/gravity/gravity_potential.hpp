#pragma once

#include "types.hpp"

#include <span>
#include <vector>

namespace vkt {

/// Gaussian-smoothed potential of N vortex samples: Φ_i = −½·|S_i|² with
/// S_i = Σ_{j≠i} exp(−|r_i − r_j|²/(2ε²))·ω_j. O(N²) time, O(N) memory.
/// Throws std::invalid_argument when `vorticity` is shorter than `positions`; extra entries
/// are ignored.
std::vector<double> compute_gravitational_potential_gradient(std::span<const Vec3> positions,
                                                             std::span<const Vec3> vorticity,
                                                             double epsilon);

/// Regularised direct potential: Φ_i = −(1/4π)·Σ_{j≠i} (d·ω_j)/(ε² + |d|²)^1.5, d = r_i − r_j.
/// Same length rule as the Gaussian form.
std::vector<double> compute_gravitational_potential_direct(std::span<const Vec3> positions,
                                                           std::span<const Vec3> vorticity,
                                                           double epsilon);

/// Time-dilation factors sqrt(1 − β²), β² = |t_i|²/C_e², with β² clamped to 0.999999 from
/// 1 upwards so that a speed at or above C_e gives about 0.001, never 0.
std::vector<double> compute_time_dilation_map_sqrt(std::span<const Vec3> tangents, double C_e);

/// Linear time-dilation factors 1 − |t_i|²/(C_e·C_e), unclamped.
std::vector<double> compute_time_dilation_map_linear(std::span<const Vec3> tangents, double C_e);

/// The Gaussian-smoothed potential under its older name.
std::vector<double> compute_gravitational_potential(std::span<const Vec3> positions,
                                                    std::span<const Vec3> vorticity,
                                                    double epsilon);

/// The square-root dilation map under its older name.
std::vector<double> compute_time_dilation_map(std::span<const Vec3> tangents, double C_e);

} // namespace vkt
