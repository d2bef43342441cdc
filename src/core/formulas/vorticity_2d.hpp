#pragma once

#include "formulas/fluid_formulas.hpp"
#include "types.hpp"

#include <span>
#include <vector>

namespace vkt {

/// Plane-flow vorticity dv_dx − du_dy (also the local circulation density).
double vorticity_z_2D(double dv_dx, double du_dy);

/// Local circulation density by Stokes' theorem: the plane-flow vorticity under its other name.
inline double local_circulation_density(double dv_dx, double du_dy) {
    return vorticity_z_2D(dv_dx, du_dy);
}

/// Vorticity 2·omega of solid-body rotation at angular velocity omega.
double solid_body_rotation_vorticity(double omega);

/// Vorticity −alpha of Couette flow with shear rate alpha.
double couette_vorticity(double alpha);

/// Crocco's relation: pressure_gradient/rho componentwise (`vorticity` does not enter).
Vec3 crocco_relation(const Vec3 &vorticity, double rho, const Vec3 &pressure_gradient);

/// Vorticity of a plane flow on an nx × ny grid (value (i, j) at j·nx + i) by central
/// differences; boundary cells are 0. Throws std::length_error "vector too long" when nx·ny
/// lies outside 0 … 2³¹ − 1 or when u or v holds fewer than nx·ny values.
std::vector<double> compute_vorticity(std::span<const double> u, std::span<const double> v, int nx,
                                      int ny, double dx, double dy);

/// Momentum right-hand side in a rotating frame: −2·(omega × velocity) − grad_phi − grad_p/rho
/// (`vorticity` does not enter).
Vec3 rotating_frame_rhs(const Vec3 &velocity, const Vec3 &vorticity, const Vec3 &grad_phi,
                        const Vec3 &grad_p, const Vec3 &omega, double rho);

/// Crocco's theorem ∇H = rho·(vorticity × velocity) + grad_phi + grad_p/rho.
Vec3 crocco_gradient(const Vec3 &velocity, const Vec3 &vorticity, const Vec3 &grad_phi,
                     const Vec3 &grad_p, double rho);

/// Baroclinic torque (grad_rho × grad_p)/rho².
Vec3 baroclinic_term(const Vec3 &grad_rho, const Vec3 &grad_p, double rho);

/// Vorticity transport right-hand side: stretching grad_u·omega, compression −div_u·omega and
/// the baroclinic torque (grad_rho × grad_p)/rho².
Vec3 compute_vorticity_rhs(const Vec3 &omega, const Tensor3 &grad_u, double div_u,
                           const Vec3 &grad_rho, const Vec3 &grad_p, double rho);

} // namespace vkt
