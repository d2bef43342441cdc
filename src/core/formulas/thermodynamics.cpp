/*
 * Evaluates four ideal-gas formulas (potential temperature, entropy from θ and from p and Vc,
 * enthalpy) as single expressions of their arguments, with no shared state or checks.
 */
#include "formulas/thermodynamics.hpp"

#include <cmath>

namespace vkt {

double potential_temperature(double T, double p0, double p, double R, double cp) {
    return T * std::pow(p0 / p, R / cp);
}

double entropy_from_theta(double cp, double theta, double dtheta) {
    return cp * dtheta / theta;
}

double entropy_from_pv(double N, double R, double p, double Vc, double gamma) {
    return (std::log(p) + std::log(Vc)) * (N * R / (gamma - 1.0));
}

double enthalpy(double internal_energy, double p, double Vc) {
    return internal_energy + p * Vc;
}

} // namespace vkt
