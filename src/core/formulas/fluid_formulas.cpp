/*
 * Implements closed-form fluid formulas over plain values and spans of Vec3. Each function that
 * reads two spans walks the first one. It first checks that the second span is not shorter and
 * throws std::invalid_argument before any work; extra entries of the second span are ignored. Sums
 * run in index order in one double accumulator. The Bernoulli pressure, vortex pressure drop,
 * swirl energy and cylinder inertia all go through half_a_b_squared, so they share one evaluation
 * order.
 */
#include "formulas/fluid_formulas.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>

namespace vkt {

namespace {

double dot(const Vec3 &a, const Vec3 &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// Σ a_i · b_i over the entries of `a`, in index order.
double paired_dot_sum(std::span<const Vec3> a, std::span<const Vec3> b) {
    // Callers guarantee that b has at least a.size() entries, because require_not_shorter runs
    // before every use.
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += dot(a[i], b[i]);
    }
    return sum;
}

// Arguments come as (second, first): it throws only when the second is strictly shorter, so equal
// lengths pass.
void require_not_shorter(std::size_t second, std::size_t first, const char *message) {
    if (second < first) {
        throw std::invalid_argument(message);
    }
}

} // namespace

std::vector<double> compute_pressure_field(std::span<const double> velocity_magnitude,
                                           double rho_ae, double P_infinity) {
    std::vector<double> out(velocity_magnitude.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Example: rho_ae 1.2, speed 10 and P_infinity 101325 give 101325 − 60 = 101265.
        out[i] = P_infinity - half_a_b_squared(rho_ae, velocity_magnitude[i]);
    }
    return out;
}

std::vector<double> compute_velocity_magnitude(std::span<const Vec3> velocity) {
    std::vector<double> out(velocity.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = std::sqrt(dot(velocity[i], velocity[i]));
    }
    return out;
}

void evolve_positions_euler(std::span<Vec3> positions, std::span<const Vec3> velocity, double dt) {
    require_not_shorter(velocity.size(), positions.size(),
                        "evolve_positions_euler: velocity shorter than positions");
    for (std::size_t i = 0; i < positions.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            positions[i][c] += dt * velocity[i][c];
        }
    }
}

Vec3 compute_vorticity(const Tensor3 &grad) {
    // With grad[i][j] = ∂v_i/∂x_j, ω_x = ∂w/∂y − ∂v/∂z, and the other two components follow
    // cyclically.
    return {grad[2][1] - grad[1][2], grad[0][2] - grad[2][0], grad[1][0] - grad[0][1]};
}

double swirl_clock_rate(double dv_dx, double du_dy) {
    return 0.5 * (dv_dx - du_dy);
}

double vorticity_from_curvature(double Vc, double R) {
    return Vc / R;
}

double half_a_b_squared(double a, double b) {
    return 0.5 * a * b * b;
}

double vortex_transverse_pressure_diff(double rho, double c) {
    return 0.25 * rho * c * c;
}

bool kairos_energy_trigger(double rho, double omega, double Ce) {
    // Both sides share the factor 0.5·rho, so for positive rho this compares omega² with Ce² and
    // the signs do not matter; rho = 0 always gives false.
    return half_a_b_squared(rho, omega) > half_a_b_squared(rho, Ce);
}

double compute_helicity(std::span<const Vec3> velocity, std::span<const Vec3> vorticity,
                        double dV) {
    require_not_shorter(vorticity.size(), velocity.size(),
                        "compute_helicity: vorticity shorter than velocity");
    return paired_dot_sum(velocity, vorticity) * dV;
}

double potential_vorticity(double fa, double zeta_r, double h) {
    return (fa + zeta_r) / h;
}

bool is_incompressible(const Vec3 &dudx, const Vec3 &dvdy, const Vec3 &dwdz) {
    // This is an absolute tolerance on the divergence: a sum of 1e-9 counts as incompressible.
    return std::fabs(dudx[0] + dvdy[1] + dwdz[2]) < 1e-8;
}

double circulation_surface_integral(std::span<const Vec3> omega_field,
                                    std::span<const Vec3> dA_field) {
    require_not_shorter(dA_field.size(), omega_field.size(),
                        "circulation_surface_integral: dA_field shorter than omega_field");
    return paired_dot_sum(omega_field, dA_field);
}

double enstrophy(std::span<const double> omega_squared, std::span<const double> ds_area) {
    require_not_shorter(ds_area.size(), omega_squared.size(),
                        "enstrophy: ds_area shorter than omega_squared");
    double sum = 0.0;
    for (std::size_t i = 0; i < omega_squared.size(); ++i) {
        sum += omega_squared[i] * ds_area[i];
    }
    return sum;
}

std::vector<std::vector<Vec3>>
pressure_gradient(const std::vector<std::vector<double>> &pressure_field, double dx, double dy) {
    const std::size_t rows = pressure_field.size();
    // An empty field returns an empty result before any row is checked.
    if (rows == 0) {
        return {};
    }
    const std::size_t cols = pressure_field[0].size();
    // Rows longer than the first are accepted; only their first cols entries are read.
    for (const auto &row : pressure_field) {
        require_not_shorter(row.size(), cols,
                            "pressure_gradient: pressure_field row shorter than the first row");
    }
    std::vector<std::vector<Vec3>> out(rows, std::vector<Vec3>(cols, Vec3{0.0, 0.0, 0.0}));
    // A single row or column has no neighbour for a difference, so the zero-filled grid is
    // returned as is.
    if (rows < 2 || cols < 2) {
        return out;
    }
    const auto &p = pressure_field;
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < cols; ++j) {
            // Central differences inside, one-sided differences on the edges.
            double gx, gy;
            if (i == 0) {
                // Edge example: p[0][j] = 5, p[1][j] = 3 and dx = 1 give gx = 2, pointing toward
                // lower pressure.
                gx = -(p[1][j] - p[0][j]) / dx;
            } else if (i == rows - 1) {
                gx = -(p[rows - 1][j] - p[rows - 2][j]) / dx;
            } else {
                // The central difference spans 2·dx: p[i+1] = 1, p[i−1] = 5 and dx = 1 give gx =
                // 2.
                gx = -(p[i + 1][j] - p[i - 1][j]) / (2.0 * dx);
            }
            if (j == 0) {
                gy = -(p[i][1] - p[i][0]) / dy;
            } else if (j == cols - 1) {
                gy = -(p[i][cols - 1] - p[i][cols - 2]) / dy;
            } else {
                gy = -(p[i][j + 1] - p[i][j - 1]) / (2.0 * dy);
            }
            out[i][j] = {gx, gy, 0.0};
        }
    }
    return out;
}

double laplacian_phi(double d2phidx2, double d2phidy2, double d2phidz2) {
    return d2phidx2 + d2phidy2 + d2phidz2;
}

Vec3 grad_phi(const Vec3 &phi_grad) {
    return phi_grad;
}

double bernoulli_pressure_potential(double velocity_squared, double Vc) {
    return 0.5 * velocity_squared - Vc;
}

double compute_kinetic_energy(std::span<const Vec3> velocity, double rho_ae) {
    double sum = 0.0;
    for (const Vec3 &v : velocity) {
        sum += dot(v, v);
    }
    // An empty velocity span gives 0.
    return 0.5 * rho_ae * sum;
}

double rossby_number(double U, double omega, double d) {
    return U / (2.0 * omega * d);
}

double ekman_number(double nu, double omega, double H) {
    return nu / (omega * H * H);
}

double cylinder_mass(double rho, double R, double H) {
    return rho * std::numbers::pi * R * R * H;
}

double torque(double inertia, double alpha) {
    return inertia * alpha;
}

} // namespace vkt
