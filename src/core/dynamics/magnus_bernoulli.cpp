/*
 * Evaluates two pointwise force laws from four constants fixed at construction: fluid density,
 * swirl speed, core radius and circulation. The Magnus force adds the cross product of the tangent
 * with the knot's velocity relative to the background to a curvature term, then scales the sum by
 * circulation times density. The swirl acceleration pulls toward a source and falls off with
 * distance, and also exponentially on the core-radius scale. Both methods are const and read only
 * these constants.
 */
#include "dynamics/magnus_bernoulli.hpp"

#include "vec3_ops.hpp"

#include <cmath>

using vkt::Vec3;

MagnusBernoulliIntegrator::MagnusBernoulliIntegrator(double rho_f, double v_swirl, double r_c,
                                                     double Gamma)
    : rho_f_(rho_f), v_swirl_(v_swirl), r_c_(r_c), Gamma_(Gamma) {}

Vec3 MagnusBernoulliIntegrator::compute_magnus_force(const Vec3 &tangent, const Vec3 &normal,
                                                     double curvature_radius, const Vec3 &v_knot,
                                                     const Vec3 &v_bg) const {
    // Relative velocity of the knot against the background; the cross product on the next line
    // depends on this order.
    const Vec3 d{v_knot[0] - v_bg[0], v_knot[1] - v_bg[1], v_knot[2] - v_bg[2]};
    const Vec3 c = vkt::cross(tangent, d);
    Vec3 k{0.0, 0.0, 0.0};
    // A straight segment (R near 0 stands for "no curvature radius") has no curvature term.
    if (curvature_radius > 1e-30) {
        const double inv_r = 1.0 / curvature_radius;
        k = {inv_r * normal[0], inv_r * normal[1], inv_r * normal[2]};
    }
    // Example: Gamma 2 and rho_f 1.5 give s = 3, so T = x, d = y and no curvature yield (0, 0, 3).
    const double s = Gamma_ * rho_f_;
    return {(c[0] + k[0]) * s, (c[1] + k[1]) * s, (c[2] + k[2]) * s};
}

Vec3 MagnusBernoulliIntegrator::compute_swirl_coulomb_accel(const Vec3 &eval_pos,
                                                            const Vec3 &source_pos) const {
    const Vec3 d{eval_pos[0] - source_pos[0], eval_pos[1] - source_pos[1],
                 eval_pos[2] - source_pos[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Coincident points have no direction, so zero is returned rather than dividing by zero.
    if (len < 1e-30) {
        return {0.0, 0.0, 0.0};
    }
    const double inv_len = 1.0 / len;
    const Vec3 u{inv_len * d[0], inv_len * d[1], inv_len * d[2]};
    // For L = r_c the exponent is −2, giving a factor exp(−2) ≈ 0.135.
    const double e = (len / r_c_) * (-2.0);
    // Below −700 the factor is lost to underflow anyway; skip the exponential.
    if (e < -700.0) {
        return {0.0, 0.0, 0.0};
    }
    // The negative magnitude points the result from the evaluation point back toward the source.
    const double a = std::exp(e) * (((v_swirl_ * v_swirl_) / len) * (-1.0));
    return {a * u[0], a * u[1], a * u[2]};
}
