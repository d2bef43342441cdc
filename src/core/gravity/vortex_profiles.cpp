/*
 * Evaluates closed-form profiles of a Lamb–Oseen vortex and of Hill's spherical vortex as
 * stateless scalar functions. The Lamb–Oseen velocity and vorticity share one exponent helper, and
 * Hill's streamfunction and vorticity share one strict inside test. Both Hill functions therefore
 * return 0 on the boundary.
 */
#include "gravity/vortex_profiles.hpp"

#include "gravity/constants.hpp"

#include <cmath>

namespace vkt {

namespace {

/// The shared Lamb–Oseen exponent −r²/(4νt).
double lamb_oseen_exponent(double r, double nu, double t) {
    return (-r * r) / ((nu * 4.0) * t);
}

/// Strictly inside the sphere of radius a: a point on the sphere counts as outside.
bool inside_sphere(double x, double y, double a) {
    return a * a > x * x + y * y;
}

} // namespace

double lamb_oseen_velocity(double gamma, double r, double nu, double t) {
    // When r² = 4νt the exponent is −1, so the velocity is Γ/(2πr)·(1 − e⁻¹).
    return (gamma / (two_pi * r)) * (1.0 - std::exp(lamb_oseen_exponent(r, nu, t)));
}

double lamb_oseen_vorticity(double gamma, double r, double nu, double t) {
    return (gamma / ((four_pi * nu) * t)) * std::exp(lamb_oseen_exponent(r, nu, t));
}

double hill_streamfunction(double strength, double x, double y, double a) {
    if (!inside_sphere(x, y, a)) {
        return 0.0;
    }
    return (strength * x) * (a * a - (x * x + y * y));
}

double hill_vorticity(double strength, double x, double y, double a) {
    if (!inside_sphere(x, y, a)) {
        return 0.0;
    }
    return strength * ((4.0 * (y * y) + x * x) - a * a);
}

double hill_circulation(double strength, double a) {
    return (std::pow(a, 3.0) * (two_pi * strength)) / 3.0;
}

double hill_velocity(double u, double a) {
    return u / (5.0 * a);
}

} // namespace vkt
