#pragma once

namespace vkt {

/// 2π and 4π as the gravity and profile formulas use them.
inline constexpr double two_pi = 6.283185307179586;
inline constexpr double four_pi = 12.566370614359172;

/// Speed of light in m/s, the default of the relativistic gravity metrics.
inline constexpr double speed_of_light = 299792458.0;

/// Characteristic swirl speed in m/s, the default core scale of the gravity model.
inline constexpr double default_swirl_speed = 1093845.63;

} // namespace vkt
