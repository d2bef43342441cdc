#pragma once

namespace vkt {

/// Potential temperature θ = T·(p0/p)^(R/cp).
double potential_temperature(double T, double p0, double p, double R, double cp);

/// Entropy differential ds = cp·dθ/θ.
double entropy_from_theta(double cp, double theta, double dtheta);

/// Entropy (ln p + ln Vc)·N·R/(γ − 1) of an ideal gas.
double entropy_from_pv(double N, double R, double p, double Vc, double gamma);

/// Enthalpy H = E + p·Vc.
double enthalpy(double internal_energy, double p, double Vc);

} // namespace vkt
