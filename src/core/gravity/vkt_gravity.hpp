#pragma once

#include "types.hpp"

#include <span>
#include <vector>

namespace vkt {

/// Per-sample field metrics of the gravity model. The class holds no data; it groups static
/// operations, each returning one value per sample in sample order.
class VKTGravity {
public:
    VKTGravity() = delete;

    /// Beltrami shear |B_i × (∇×B)_i|. Throws std::invalid_argument when the counts differ.
    static std::vector<double> compute_beltrami_shear(std::span<const Vec3> B_field,
                                                      std::span<const Vec3> Curl_B);

    /// Gravity reduction factor clamp(1 − (|B_i|·(1/B_sat)·L)², 0, 1) with L = log10(ω) for
    /// ω > 0, else 0. `v_swirl` does not enter the result. Throws std::invalid_argument when
    /// B_saturation <= 0. A NaN factor stays NaN.
    static std::vector<double> compute_gravity_dilation(std::span<const Vec3> B_field,
                                                        double omega_drive, double v_swirl,
                                                        double B_saturation);

    /// Magnetic helicity density A_i · B_i. Throws std::invalid_argument when the counts differ.
    static std::vector<double> compute_helicity_density(std::span<const Vec3> A_field,
                                                        std::span<const Vec3> B_field);

    /// Swirl clock factor sqrt(max(0, 1 − |v_i|²/c²)); a NaN stays NaN.
    static std::vector<double> compute_swirl_clock(std::span<const Vec3> v_swirl_field, double c);

    /// Swirl Coulomb potential −Λ/sqrt(r_i² + r_c²). Throws std::invalid_argument when r_c <= 0.
    static std::vector<double> compute_swirl_coulomb_potential(std::span<const double> radii,
                                                               double Lambda, double r_c);

    /// Radial swirl Coulomb force −Λ·r_i/(r_i² + r_c²)^1.5, 0 where the denominator is not
    /// positive. Throws std::invalid_argument when r_c <= 0.
    static std::vector<double> compute_swirl_coulomb_force(std::span<const double> radii,
                                                           double Lambda, double r_c);

    /// Swirl kinetic energy density (½·ρ_f)·|v_i|².
    static std::vector<double> compute_swirl_energy_density(std::span<const Vec3> v_field,
                                                            double rho_f);

    /// Effective swirl gravitational coupling c⁵·v_swirl·t_p²/(2·F_max·r_c²).
    /// Throws std::invalid_argument unless F_max > 0 and r_c > 0.
    static double compute_G_swirl(double v_swirl, double t_p, double F_max, double r_c, double c);
};

} // namespace vkt
