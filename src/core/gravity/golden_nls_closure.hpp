#pragma once

#include <cstdint>

namespace vkt {

/// Mass closure of a thin vortex loop: the thin-core ring energy with the golden ratio φ in
/// place of the core constant, E(R) = (ln(8R/r_c) − φ)·(½·ρ·κ²·R), M(R) = E(R)/c², and its
/// inversion for the geometric ratio x = R/r_c at which the loop mass equals a target mass.
/// The only state is the density regime. Outside CORE_DOMINATED the ratio inference writes
/// its warnings to the process's standard error stream and carries on.
class GoldenNLSClosure {
public:
    /// Which fixed density enters the formulas. Other values can be stored; every density
    /// lookup then throws std::runtime_error.
    enum class DensityRegime : std::int32_t {
        EFFECTIVE_FLUID = 0, ///< ρ = 7e-7
        CORE_DOMINATED = 1,  ///< ρ = 3.8934358266918687e18
    };

    /// Default mass of the inference, the electron mass in kg.
    static constexpr double default_target_mass = 9.10938356e-31;

    explicit GoldenNLSClosure(DensityRegime regime = DensityRegime::CORE_DOMINATED)
        : regime_(regime) {}

    /// Replaces the regime; any value is accepted.
    void set_regime(DensityRegime regime) { regime_ = regime; }

    /// The density of the current regime. Throws std::runtime_error for an unknown regime.
    double get_active_density() const;

    /// Loop energy E(R); no check on R (R <= 0 gives NaN or an infinity).
    double calculate_loop_energy(double R) const;

    /// Loop mass M(R) = E(R)/c².
    double calculate_loop_mass(double R) const;

    /// bare_mass·φ^(−double_k); does not read the regime.
    double calculate_screened_mass(double bare_mass, int double_k) const;

    /// Newton–Raphson root of the residual from x = 1 until a step is below `tolerance`.
    /// Throws std::runtime_error when `max_iter` iterations do not converge.
    double infer_geometric_ratio(double target_mass, double tolerance, int max_iter) const;

    /// Newton–Raphson from x0 clamped to [x_min, x_max], falling back to bisection with up to
    /// 12 bracket expansions. Throws std::invalid_argument unless 0 < x_min < x_max, and
    /// std::runtime_error when the residual is not finite or no root is found.
    double infer_geometric_ratio_safe(double target_mass, double x0, double x_min, double x_max,
                                      double x_tol, double f_tol, int max_iter) const;

    /// f(x) = (ln(8x) − φ)·x − T, zero where the loop mass at R = x·r_c equals the target.
    /// Throws std::domain_error when x <= 0.
    double geometric_ratio_residual(double x, double target_mass) const;

    /// ratio^(1/exponent_n). Throws std::domain_error when ratio <= 0 and
    /// std::invalid_argument when exponent_n <= 0, in that order.
    static double infer_effective_base(double ratio, int exponent_n);

    /// base^exponent_n for any integer exponent. Throws std::domain_error when base <= 0.
    static double predicted_ratio_from_base(double base, int exponent_n);

    /// |predicted − observed|/|observed|. Throws std::domain_error when observed is ±0.
    static double relative_error(double predicted, double observed);

private:
    double density() const;
    double scaled_target(double target_mass) const;

    DensityRegime regime_;
};

} // namespace vkt
