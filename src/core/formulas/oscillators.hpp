#pragma once

#include <array>
#include <vector>

namespace vkt {

/// Speed of light in m/s as the radiation-force formula rounds it.
inline constexpr double radiation_light_speed = 3e8;

/// Radiation force (a3/a4)·β·((2·a0/3e8)·a1)/(1 − β²) with β = a2/a4; no guard at β = ±1.
double radiation_force(double a0, double a1, double a2, double a3, double a4);

/// Van der Pol right-hand side dx/dt = y.
double van_der_pol_dx(double x, double y);

/// Van der Pol right-hand side dy/dt = (1 − x²)·mu·y − x.
double van_der_pol_dy(double x, double y, double mu);

/// One sample (f_x, f_y) of the swirl force field, in single precision.
using SwirlSample = std::array<float, 2>;

/// The 2-D swirl force field on a res × res grid over [−0.5, 0.5)² at time `time`, in single
/// precision; entry i·res + j belongs to column i and row j. A non-positive res gives res²
/// zero samples. Throws std::length_error "vector too long" when res² exceeds 2³¹ − 1.
std::vector<SwirlSample> compute_swirl_field(int res, float time);

} // namespace vkt
