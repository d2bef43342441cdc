/*
 * Gathers vorticity formulas: scalar 2-D vorticities of simple flows, a finite-difference
 * vorticity of a sampled 2-D velocity field, and 3-D right-hand sides built from cross products.
 * The grid routine validates its cell count and input lengths before allocating and leaves
 * boundary cells at zero. Of the vector routines, only compute_vorticity_rhs calls another one,
 * adding baroclinic_term as its last term.
 */
#include "formulas/vorticity_2d.hpp"

#include "vec3_ops.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace vkt {

double vorticity_z_2D(double dv_dx, double du_dy) {
    return dv_dx - du_dy;
}

double solid_body_rotation_vorticity(double omega) {
    // Solid-body rotation at angular rate omega has vorticity 2·omega.
    return omega + omega;
}

double couette_vorticity(double alpha) {
    return -alpha;
}

Vec3 crocco_relation(const Vec3 &, double rho, const Vec3 &pressure_gradient) {
    return {pressure_gradient[0] / rho, pressure_gradient[1] / rho, pressure_gradient[2] / rho};
}

std::vector<double> compute_vorticity(std::span<const double> u, std::span<const double> v, int nx,
                                      int ny, double dx, double dy) {
    // The cell count is formed in 64 bits, so a product beyond 32 bits is caught rather than
    // wrapping into a plausible size.
    const std::int64_t count = std::int64_t{nx} * std::int64_t{ny};
    // One negative extent makes the product negative and is rejected here; two negative extents
    // pass as a positive count.
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) {
        throw std::length_error("vector too long");
    }
    const auto n = static_cast<std::size_t>(count);
    // A zero extent returns an empty vector before the input lengths are checked.
    if (n == 0) {
        return {};
    }
    if (u.size() < n || v.size() < n) {
        throw std::length_error("vector too long");
    }
    std::vector<double> omega(n, 0.0);
    // With fewer than three cells along either axis there is no interior cell, so every value
    // stays zero.
    if (nx < 3 || ny < 3) {
        return omega;
    }
    const auto w = static_cast<std::size_t>(nx);
    const double two_dx = dx + dx;
    const double two_dy = dy + dy;
    for (std::size_t j = 1; j + 1 < static_cast<std::size_t>(ny); ++j) {
        for (std::size_t i = 1; i + 1 < w; ++i) {
            // Cell (i, j) sits at j·nx + i, so x neighbours are ±1 and y neighbours are ±nx; for
            // nx = ny = 3 only c = 4 is set, from v[5], v[3], u[7] and u[1].
            const std::size_t c = j * w + i;
            omega[c] = (v[c + 1] - v[c - 1]) / two_dx - (u[c + w] - u[c - w]) / two_dy;
        }
    }
    return omega;
}

Vec3 rotating_frame_rhs(const Vec3 &velocity, const Vec3 &, const Vec3 &grad_phi,
                        const Vec3 &grad_p, const Vec3 &omega, double rho) {
    const Vec3 coriolis = cross(omega, velocity);
    Vec3 r;
    for (int c = 0; c < 3; ++c) {
        // The Coriolis acceleration −2·(Ω × v) comes first, then the potential and
        // pressure-gradient terms.
        r[c] = coriolis[c] * -2.0 - grad_phi[c] - grad_p[c] / rho;
    }
    return r;
}

Vec3 crocco_gradient(const Vec3 &velocity, const Vec3 &vorticity, const Vec3 &grad_phi,
                     const Vec3 &grad_p, double rho) {
    const Vec3 lamb = cross(vorticity, velocity);
    Vec3 r;
    for (int c = 0; c < 3; ++c) {
        r[c] = lamb[c] * rho + grad_phi[c] + grad_p[c] / rho;
    }
    return r;
}

Vec3 baroclinic_term(const Vec3 &grad_rho, const Vec3 &grad_p, double rho) {
    // ∇ρ × ∇p divided by ρ²; parallel gradients give zero.
    const Vec3 t = cross(grad_rho, grad_p);
    const double rho2 = rho * rho;
    return {t[0] / rho2, t[1] / rho2, t[2] / rho2};
}

Vec3 compute_vorticity_rhs(const Vec3 &omega, const Tensor3 &grad_u, double div_u,
                           const Vec3 &grad_rho, const Vec3 &grad_p, double rho) {
    const Vec3 baroclinic = baroclinic_term(grad_rho, grad_p, rho);
    Vec3 r;
    for (int i = 0; i < 3; ++i) {
        const double stretching =
            grad_u[i][0] * omega[0] + grad_u[i][1] * omega[1] + grad_u[i][2] * omega[2];
        // Stretching is row i of grad_u dotted with ω, which is component i of (ω·∇)u; compression
        // then subtracts div_u·ω_i.
        r[i] = stretching - div_u * omega[i] + baroclinic[i];
    }
    return r;
}

} // namespace vkt
