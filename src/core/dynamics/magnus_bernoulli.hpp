#pragma once

#include "types.hpp"

/// Pointwise force laws of the Magnus–Bernoulli model with fixed fluid density rho_f, swirl
/// speed v_swirl, core radius r_c and circulation Gamma.
class MagnusBernoulliIntegrator {
public:
    MagnusBernoulliIntegrator(double rho_f, double v_swirl, double r_c, double Gamma);

    /// ρ_f·Γ·(T × (v_knot − v_bg) + N/R); the N/R term is dropped when R <= 1e-30.
    /// T and N are used as given (not normalised).
    vkt::Vec3 compute_magnus_force(const vkt::Vec3 &tangent, const vkt::Vec3 &normal,
                                   double curvature_radius, const vkt::Vec3 &v_knot,
                                   const vkt::Vec3 &v_bg) const;

    /// −(v_swirl²/L)·exp(−2L/r_c)·u, u the unit vector from the source to the evaluation point
    /// at distance L; zero for L < 1e-30 and where the exponent is below −700.
    vkt::Vec3 compute_swirl_coulomb_accel(const vkt::Vec3 &eval_pos,
                                          const vkt::Vec3 &source_pos) const;

private:
    double rho_f_;
    double v_swirl_;
    double r_c_;
    double Gamma_;
};
