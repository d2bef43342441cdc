#pragma once

#include "types.hpp"

#include <array>
#include <span>
#include <vector>

namespace vkt {

/// A velocity-gradient tensor: row i holds ∂v_i/∂x, ∂v_i/∂y, ∂v_i/∂z.
using Tensor3 = std::array<Vec3, 3>;

/// Bernoulli pressure P_i = P_infinity − 0.5·rho_ae·v_i² for each speed v_i.
std::vector<double> compute_pressure_field(std::span<const double> velocity_magnitude,
                                           double rho_ae, double P_infinity);

/// Speed |v_i| of each velocity vector.
std::vector<double> compute_velocity_magnitude(std::span<const Vec3> velocity);

/// Explicit Euler step positions_i += dt·velocity_i, in place.
/// Throws std::invalid_argument when `velocity` is shorter than `positions`.
void evolve_positions_euler(std::span<Vec3> positions, std::span<const Vec3> velocity, double dt);

/// Vorticity ω = ∇ × v from the velocity-gradient tensor grad[i][j] = ∂v_i/∂x_j.
Vec3 compute_vorticity(const Tensor3 &grad);

/// Swirl clock rate 0.5·(dv_dx − du_dy).
double swirl_clock_rate(double dv_dx, double du_dy);

/// Vorticity of curved flow Vc/R.
double vorticity_from_curvature(double Vc, double R);

/// 0.5·a·b², evaluated left to right: the vortex-core pressure drop 0.5·ρ·c², the swirl
/// energy density 0.5·ρ·ω² and the cylinder inertia 0.5·m·R² are all this product.
double half_a_b_squared(double a, double b);

/// Pressure drop 0.5·rho·c² in a vortex core.
inline double vortex_pressure_drop(double rho, double c) {
    return half_a_b_squared(rho, c);
}

/// Rotational kinetic energy density 0.5·rho·omega².
inline double swirl_energy(double rho, double omega) {
    return half_a_b_squared(rho, omega);
}

/// Transverse pressure difference 0.25·rho·c².
double vortex_transverse_pressure_diff(double rho, double c);

/// True when the swirl energy 0.5·rho·omega² strictly exceeds 0.5·rho·Ce².
bool kairos_energy_trigger(double rho, double omega, double Ce);

/// Discrete helicity (Σ velocity_i · vorticity_i)·dV over the entries of `velocity`.
/// Throws std::invalid_argument when `vorticity` is shorter than `velocity`.
double compute_helicity(std::span<const Vec3> velocity, std::span<const Vec3> vorticity, double dV);

/// Potential vorticity (fa + zeta_r)/h.
double potential_vorticity(double fa, double zeta_r, double h);

/// True when |dudx.x + dvdy.y + dwdz.z| < 1e-8; the other components are not read.
bool is_incompressible(const Vec3 &dudx, const Vec3 &dvdy, const Vec3 &dwdz);

/// Circulation Σ omega_i · dA_i over the entries of `omega_field`.
/// Throws std::invalid_argument when `dA_field` is shorter than `omega_field`.
double circulation_surface_integral(std::span<const Vec3> omega_field,
                                    std::span<const Vec3> dA_field);

/// Enstrophy Σ omega_squared_i · ds_area_i over the entries of `omega_squared`.
/// Throws std::invalid_argument when `ds_area` is shorter than `omega_squared`.
double enstrophy(std::span<const double> omega_squared, std::span<const double> ds_area);

/// Bernoulli pressure p_i = p_inf − 0.5·rho·v_i², the pressure field under other names.
inline std::vector<double> compute_bernoulli_pressure(std::span<const double> velocity_magnitude,
                                                      double rho, double p_inf) {
    return compute_pressure_field(velocity_magnitude, rho, p_inf);
}

/// Negative pressure gradient −∇P of a rectangular field (first index x, second y) by
/// central differences inside and one-sided differences on the edges; the z component is 0.
/// The row length is that of the first row; throws std::invalid_argument for a shorter row.
std::vector<std::vector<Vec3>>
pressure_gradient(const std::vector<std::vector<double>> &pressure_field, double dx, double dy);

/// Laplacian from its three second derivatives.
double laplacian_phi(double d2phidx2, double d2phidy2, double d2phidz2);

/// The potential gradient, returned unchanged.
Vec3 grad_phi(const Vec3 &phi_grad);

/// Potential-flow Bernoulli term 0.5·velocity_squared − Vc.
double bernoulli_pressure_potential(double velocity_squared, double Vc);

/// Kinetic energy 0.5·rho_ae·Σ |v_i|².
double compute_kinetic_energy(std::span<const Vec3> velocity, double rho_ae);

/// Rossby number U/(2·omega·d).
double rossby_number(double U, double omega, double d);

/// Ekman number nu/(omega·H²).
double ekman_number(double nu, double omega, double H);

/// Mass rho·π·R²·H of a solid cylinder, with π = 3.141592653589793.
double cylinder_mass(double rho, double R, double H);

/// Moment of inertia 0.5·mass·R² of a solid cylinder about its axis.
inline double cylinder_inertia(double mass, double R) {
    return half_a_b_squared(mass, R);
}

/// Torque inertia·alpha.
double torque(double inertia, double alpha);

} // namespace vkt
