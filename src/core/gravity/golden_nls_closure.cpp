/*
 * Evaluates a thin vortex loop's energy and mass at a density picked by the regime, and solves for
 * the ratio x = R/r_c at which that mass matches a target. Both solvers reduce the target to T by
 * scaled_target and seek a zero of f(x) = (ln 8x − φ)·x − T. The plain solver runs unbounded
 * Newton steps from x = 1. The safe one runs Newton inside an open bracket and falls back to
 * bisection, widening the bracket while its ends share a sign. The static helpers convert between
 * a ratio and a base raised to an integer exponent, and measure relative error.
 */
#include "gravity/golden_nls_closure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace vkt {

namespace {

constexpr double phi = 1.618033988749895;          // golden ratio
constexpr double core_radius = 1.40897017e-15;     // r_c
constexpr double kappa_sq = 9.379050870249998e-17; // κ² = (9.68455e-9)²
constexpr double c_sq = 8.987551787368176e16;      // c²
constexpr double two_c_sq = 1.7975103574736352e17; // 2c²

constexpr double effective_fluid_density = 7e-7;
constexpr double core_dominated_density = 3.8934358266918687e18;

// Each expansion halves the lower end and doubles the upper, so after all 12 the upper end can
// reach 4096·x_max.
constexpr int bracket_expansions = 12;

/// Writes a model warning straight to file descriptor 2, bypassing any Python-level stream.
void warn(const char *text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

/// Newton slope f'(x) = ln(8x) + 1 − φ.
double residual_slope(double x) {
    return (std::log(8.0 * x) + 1.0) - phi;
}

} // namespace

double GoldenNLSClosure::density() const {
    switch (regime_) {
    case DensityRegime::EFFECTIVE_FLUID:
        return effective_fluid_density;
    case DensityRegime::CORE_DOMINATED:
        return core_dominated_density;
    }
    // Reached only when regime_ holds a value outside the two enumerators, which the constructor
    // and set_regime accept.
    throw std::runtime_error("Unknown density regime selected.");
}

// With R = x·r_c, M(R) = (ln 8x − φ)·x·ρκ²r_c/(2c²). Dividing the target by that factor leaves T,
// so M(R) equals the target exactly where (ln 8x − φ)·x = T.
double GoldenNLSClosure::scaled_target(double target_mass) const {
    return target_mass / (((density() * kappa_sq) / two_c_sq) * core_radius);
}

double GoldenNLSClosure::get_active_density() const {
    return density();
}

double GoldenNLSClosure::calculate_loop_energy(double R) const {
    return (std::log((8.0 * R) / core_radius) - phi) * (((0.5 * density()) * kappa_sq) * R);
}

double GoldenNLSClosure::calculate_loop_mass(double R) const {
    return calculate_loop_energy(R) / c_sq;
}

double GoldenNLSClosure::calculate_screened_mass(double bare_mass, int double_k) const {
    // Negating in floating point keeps the most negative int well defined.
    return bare_mass * std::pow(phi, -static_cast<double>(double_k));
}

double GoldenNLSClosure::geometric_ratio_residual(double x, double target_mass) const {
    if (x <= 0.0) {
        throw std::domain_error("geometric_ratio_residual: x must be > 0.");
    }
    if (regime_ != DensityRegime::CORE_DOMINATED) {
        warn("Warning: geometric ratio residual evaluated outside CORE_DOMINATED regime.\n");
    }
    const double target = scaled_target(target_mass);
    return (std::log(8.0 * x) - phi) * x - target;
}

double GoldenNLSClosure::infer_geometric_ratio(double target_mass, double tolerance,
                                               int max_iter) const {
    if (regime_ != DensityRegime::CORE_DOMINATED) {
        warn("Warning: Inferring fundamental mass geometric ratio outside of CORE_DOMINATED "
             "regime.\n");
    }
    const double target = scaled_target(target_mass);
    double x = 1.0;
    for (int it = 0; it < max_iter; ++it) {
        const double log_8x = std::log(8.0 * x);
        // This is f(x)/f'(x) written out, and x is never bounded. The denominator vanishes where
        // ln 8x = φ − 1, near x ≈ 0.232, and a step to x < 0 makes the logarithm NaN.
        const double delta = ((log_8x - phi) * x - target) / ((log_8x + 1.0) - phi);
        x = x - delta;
        // A non-finite iterate never passes this test, so divergence ends in the error below.
        if (std::fabs(delta) < tolerance) {
            return x;
        }
    }
    throw std::runtime_error("Newton-Raphson failed to converge for geometric ratio.");
}

double GoldenNLSClosure::infer_geometric_ratio_safe(double target_mass, double x0, double x_min,
                                                    double x_max, double x_tol, double f_tol,
                                                    int max_iter) const {
    if (x_min <= 0.0 || x_max <= 0.0 || x_min >= x_max) {
        throw std::invalid_argument("infer_geometric_ratio_safe: require 0 < x_min < x_max.");
    }
    const auto f = [&](double x) { return geometric_ratio_residual(x, target_mass); };

    // A NaN x0 passes through the clamp unchanged, makes the residual and slope NaN, and so goes
    // straight to the bisection fallback.
    double x = x0 > x_max ? x_max : (x0 < x_min ? x_min : x0);
    for (int it = 0; it < max_iter; ++it) {
        if (x <= 0.0) {
            break;
        }
        const double r = f(x);
        if (std::fabs(r) < f_tol) {
            return x;
        }
        const double d = residual_slope(x);
        // The slope is zero at the minimum of f near x ≈ 0.232, and a near-zero slope would throw
        // x far away, so bisection takes over instead.
        if (!std::isfinite(d) || std::fabs(d) < 1e-14) {
            break;
        }
        const double step = r / d;
        x = x - step;
        // The bracket is open: a step onto a bound leaves Newton for bisection.
        if (!std::isfinite(x) || x <= x_min || x >= x_max) {
            break;
        }
        if (std::fabs(step) < x_tol && std::fabs(f(x)) < f_tol) {
            return x;
        }
    }

    // Bisection starts from the caller's bracket, not from the last Newton iterate.
    double lo = x_min;
    double hi = x_max;
    double r_lo = f(lo);
    double r_hi = f(hi);
    if (!std::isfinite(r_lo) || !std::isfinite(r_hi)) {
        throw std::runtime_error(
            "infer_geometric_ratio_safe: non-finite residual at bracket endpoints.");
    }
    if (r_hi * r_lo > 0.0) {
        bool bracketed = false;
        for (int attempt = 0; attempt < bracket_expansions && !bracketed; ++attempt) {
            lo = std::max(lo * 0.5, 1e-12);
            hi = 2.0 * hi;
            r_lo = f(lo);
            r_hi = f(hi);
            // A zero residual at either end also counts as bracketed, since the product is then 0.
            bracketed = std::isfinite(r_lo) && std::isfinite(r_hi) && r_hi * r_lo <= 0.0;
        }
        if (!bracketed) {
            throw std::runtime_error(
                "infer_geometric_ratio_safe: could not bracket root for bisection fallback.");
        }
    }

    // Counted in 64 bits so that a large max_iter cannot overflow the product.
    const std::int64_t bisections = std::int64_t{4} * max_iter;
    // With max_iter ≤ 0 neither Newton nor bisection runs, and the call ends at the convergence
    // error.
    for (std::int64_t it = 0; it < bisections; ++it) {
        const double mid = (hi + lo) * 0.5;
        const double r_mid = f(mid);
        if (!std::isfinite(r_mid)) {
            throw std::runtime_error(
                "infer_geometric_ratio_safe: non-finite residual during bisection.");
        }
        if (std::fabs(r_mid) < f_tol || (hi - lo) * 0.5 < x_tol) {
            return mid;
        }
        // Only r_lo is kept up to date, because the sign test compares against the lower end and
        // r_hi is not read again.
        if (r_mid * r_lo > 0.0) {
            lo = mid;
            r_lo = r_mid;
        } else {
            hi = mid;
        }
    }
    throw std::runtime_error("infer_geometric_ratio_safe: failed to converge.");
}

// Ratio 8 with exponent_n 3 gives 2, up to the rounding of 1/3.
double GoldenNLSClosure::infer_effective_base(double ratio, int exponent_n) {
    if (ratio <= 0.0) {
        throw std::domain_error("infer_effective_base: ratio must be > 0.");
    }
    if (exponent_n <= 0) {
        throw std::invalid_argument("infer_effective_base: exponent_n must be positive.");
    }
    return std::pow(ratio, 1.0 / exponent_n);
}

// Zero and negative exponents pass: base 2 with exponent_n −1 gives 0.5, and exponent_n 0 gives 1.
double GoldenNLSClosure::predicted_ratio_from_base(double base, int exponent_n) {
    if (base <= 0.0) {
        throw std::domain_error("predicted_ratio_from_base: base must be > 0.");
    }
    return std::pow(base, static_cast<double>(exponent_n));
}

double GoldenNLSClosure::relative_error(double predicted, double observed) {
    // −0.0 compares equal to 0.0, so both zeros throw.
    if (observed == 0.0) {
        throw std::domain_error("relative_error: observed must be nonzero.");
    }
    return std::fabs(predicted - observed) / std::fabs(observed);
}

} // namespace vkt
