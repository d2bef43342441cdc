/*
 * Provides a radiation-force formula, the Van der Pol right-hand sides and a sampled 2-D swirl
 * force field. The swirl field is computed in float on a res × res grid. It checks the sample
 * count in 64 bits before allocating. Each entry is filled from its own grid coordinates only, so
 * entries do not depend on one another.
 */
#include "formulas/oscillators.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace vkt {

double radiation_force(double a0, double a1, double a2, double a3, double a4) {
    const double beta = a2 / a4;
    return (a3 / a4) * beta * ((2.0 * a0 / radiation_light_speed) * a1) /
           (1.0 - std::pow(beta, 2.0));
}

double van_der_pol_dx(double, double y) {
    return y;
}

double van_der_pol_dy(double x, double y, double mu) {
    return (1.0 - x * x) * mu * y - x;
}

std::vector<SwirlSample> compute_swirl_field(int res, float time) {
    // res² is formed in 64 bits so that a count beyond 32 bits is rejected, not wrapped.
    const std::int64_t count = std::int64_t{res} * std::int64_t{res};
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw std::length_error("compute_swirl_field: res = " + std::to_string(res) +
                                " asks for res*res = " + std::to_string(count) +
                                " samples, more than 2^31 - 1");
    }
    std::vector<SwirlSample> field(static_cast<std::size_t>(count), SwirlSample{0.0f, 0.0f});
    // A negative res still gives a positive count (res = −3 yields 9 zero samples), so this test,
    // not the size, skips the loop.
    if (res <= 0) {
        return field;
    }
    const float tau = time * 6.0f;
    const auto fres = static_cast<float>(res);
    for (int i = 0; i < res; ++i) {
        const float x = static_cast<float>(i) / fres - 0.5f;
        for (int j = 0; j < res; ++j) {
            const float y = static_cast<float>(j) / fres - 0.5f;
            // The 1e-5 offset keeps r2 positive where x = y = 0, which happens at i = j = res/2
            // for even res.
            const float r2 = y * y + x * x + 1e-5f;
            const float r = std::sqrt(r2);
            // The a term gives the circulating part (−y, x)/(4r), and b gives the inward pull
            // −0.1·(x, y)/r²; both are scaled by m.
            const float a = 0.25f / r;
            const float b = 0.1f / r2;
            // m ripples between 0.97 and 1.03, and its crests move outward in r as time grows.
            const float m = std::sin(10.0f * r - tau) * 0.03f + 1.0f;
            field[static_cast<std::size_t>(i) * static_cast<std::size_t>(res) +
                  static_cast<std::size_t>(j)] = {(-x * b + a * -y) * m, (a * x + b * -y) * m};
        }
    }
    return field;
}

} // namespace vkt
