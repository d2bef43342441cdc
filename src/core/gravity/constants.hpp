#pragma once

#include "types.hpp"

namespace vkt {

/// Speed of light in m/s, the default of the relativistic gravity metrics.
inline constexpr double speed_of_light = 299792458.0;

/// Characteristic swirl speed in m/s, the default core scale of the gravity model.
inline constexpr double default_swirl_speed = 1093845.63;

} // namespace vkt
