/*
 * Computes per-sample field metrics and closed-form swirl quantities as static functions of
 * VKTGravity. Each function walks its input spans once in sample order and returns one value per
 * sample, apart from compute_G_swirl, which returns a single scalar. The helpers in the anonymous
 * namespace supply the squared norm, a lower clamp at zero and the core-radius check. Functions
 * that pair two fields reject mismatched counts before allocating any output. No state is shared
 * between calls, so the functions can be called in any order.
 */
#include "gravity/vkt_gravity.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace vkt {

namespace {

double norm_sq(const Vec3 &a) {
    return a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
}

/// max(0, v) written so that a NaN passes through instead of turning into 0.
double floor_at_zero(double v) {
    return v < 0.0 ? 0.0 : v;
}

// Shared by the Coulomb potential and force, so both reject the same core radii before any output
// is built.
void require_positive_core(double r_c) {
    if (r_c <= 0.0) {
        throw std::invalid_argument("r_c must be positive.");
    }
}

} // namespace

std::vector<double> VKTGravity::compute_beltrami_shear(std::span<const Vec3> B_field,
                                                       std::span<const Vec3> Curl_B) {
    if (B_field.size() != Curl_B.size()) {
        throw std::invalid_argument("B_field and Curl_B must have the same size.");
    }
    std::vector<double> shear(B_field.size());
    for (std::size_t i = 0; i < B_field.size(); ++i) {
        const Vec3 &b = B_field[i];
        const Vec3 &c = Curl_B[i];
        // Expands B_i × (∇×B)_i by its components, so the shear is zero wherever B is parallel to
        // its curl. For example, b = (1,0,0) and c = (0,1,0) give a cross product of (0,0,1) and a
        // shear of 1.
        const Vec3 cross{b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2],
                         b[0] * c[1] - b[1] * c[0]};
        shear[i] = std::sqrt(norm_sq(cross));
    }
    return shear;
}

std::vector<double> VKTGravity::compute_gravity_dilation(std::span<const Vec3> B_field,
                                                         double omega_drive, double /*v_swirl*/,
                                                         double B_saturation) {
    if (B_saturation <= 0.0) {
        throw std::invalid_argument("B_saturation must be positive.");
    }
    // A drive of zero or below gives L = 0, so x = 0 and every factor is 1. For example, ω = 100
    // gives L = 2, and |B| = 0.25·B_sat then gives x = 0.5 and a factor of 0.75. Since x is
    // squared, drives between 0 and 1 reduce gravity by the magnitude of their negative logarithm.
    const double log_drive = omega_drive > 0.0 ? std::log10(omega_drive) : 0.0;
    const double inv_saturation = 1.0 / B_saturation;
    std::vector<double> factor(B_field.size());
    for (std::size_t i = 0; i < B_field.size(); ++i) {
        const double x = (std::sqrt(norm_sq(B_field[i])) * inv_saturation) * log_drive;
        const double g = floor_at_zero(1.0 - x * x);
        factor[i] = g > 1.0 ? 1.0 : g;
    }
    return factor;
}

std::vector<double> VKTGravity::compute_helicity_density(std::span<const Vec3> A_field,
                                                         std::span<const Vec3> B_field) {
    if (A_field.size() != B_field.size()) {
        throw std::invalid_argument("A_field and B_field must have the same size.");
    }
    std::vector<double> h(A_field.size());
    for (std::size_t i = 0; i < A_field.size(); ++i) {
        const Vec3 &a = A_field[i];
        const Vec3 &b = B_field[i];
        h[i] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
    return h;
}

std::vector<double> VKTGravity::compute_swirl_clock(std::span<const Vec3> v_swirl_field, double c) {
    const double c_sq = c * c;
    std::vector<double> clock(v_swirl_field.size());
    for (std::size_t i = 0; i < v_swirl_field.size(); ++i) {
        // Speeds at or above c clamp to a factor of 0. For example, |v| = 0.6c gives sqrt(1 −
        // 0.36) = 0.8.
        clock[i] = std::sqrt(floor_at_zero(1.0 - norm_sq(v_swirl_field[i]) / c_sq));
    }
    return clock;
}

std::vector<double> VKTGravity::compute_swirl_coulomb_potential(std::span<const double> radii,
                                                                double Lambda, double r_c) {
    require_positive_core(r_c);
    const double r_c_sq = r_c * r_c;
    std::vector<double> v(radii.size());
    for (std::size_t i = 0; i < radii.size(); ++i) {
        // The r_c² term keeps the centre finite: at r = 0 the potential is −Λ/r_c.
        v[i] = -Lambda / std::sqrt(radii[i] * radii[i] + r_c_sq);
    }
    return v;
}

std::vector<double> VKTGravity::compute_swirl_coulomb_force(std::span<const double> radii,
                                                            double Lambda, double r_c) {
    require_positive_core(r_c);
    const double r_c_sq = r_c * r_c;
    std::vector<double> f(radii.size());
    // The force is −dV/dr of the potential above, so both functions share the same core
    // regularisation. At r = 0 the force is 0, and for r much larger than r_c it falls off as
    // −Λ/r².
    for (std::size_t i = 0; i < radii.size(); ++i) {
        const double r = radii[i];
        const double denom = std::pow(r * r + r_c_sq, 1.5);
        // A core radius small enough for the denominator to underflow would give 0/0 at r = 0.
        f[i] = denom > 0.0 ? (-Lambda * r) / denom : 0.0;
    }
    return f;
}

std::vector<double> VKTGravity::compute_swirl_energy_density(std::span<const Vec3> v_field,
                                                             double rho_f) {
    // Halving ρ_f once outside the loop leaves each sample with a single multiplication by |v|².
    const double half_rho = 0.5 * rho_f;
    std::vector<double> e(v_field.size());
    for (std::size_t i = 0; i < v_field.size(); ++i) {
        e[i] = half_rho * norm_sq(v_field[i]);
    }
    return e;
}

double VKTGravity::compute_G_swirl(double v_swirl, double t_p, double F_max, double r_c, double c) {
    if (F_max <= 0.0 || r_c <= 0.0) {
        throw std::invalid_argument("F_max and r_c must be positive.");
    }
    // The checks above make the denominator positive. For example, c = 1, v_swirl = 2, t_p = 1,
    // F_max = 1 and r_c = 1 give 2/2 = 1.
    return (std::pow(c, 5.0) * v_swirl * (t_p * t_p)) / ((2.0 * F_max) * (r_c * r_c));
}

} // namespace vkt
