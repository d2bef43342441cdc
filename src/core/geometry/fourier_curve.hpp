#pragma once

#include "geometry/fourier_block.hpp"
#include "types.hpp"

#include <array>
#include <span>
#include <vector>

namespace vkt {

/// Numbers that describe one Fourier curve, as computed by describe_fourier_block.
struct GeometricDescriptors {
    double L = 0.0;                  ///< arc length of one period
    double bending_energy = 0.0;     ///< ∫ κ² ds over one period
    double min_self_distance = 0.0;  ///< least distance between samples far apart along the curve
    double writhe = 0.0;             ///< writhe of the sampled polyline (open convention)
    std::vector<double> mode_energy; ///< a² + b² summed over the six coefficients, per harmonic
};

/// r(s) at every parameter in `s`. The harmonic count is the length of a_x; an entry that
/// a shorter list lacks counts as 0. An empty a_x gives the origin for every s.
Polyline evaluate_fourier_block(const FourierBlock &block, std::span<const double> s);

/// The points evaluate_fourier_block gives at the n = out.size() parameters s_i = (i·2π)/n,
/// written into `out` (no parameter array, no second copy of the points). The points are
/// split over `threads` workers (0: the kernels' shared count); each is computed alone, so
/// the result does not depend on the count.
void sample_fourier_block_into(const FourierBlock &block, std::span<Vec3> out,
                               unsigned threads = 0);

/// The component's curve at the parameters `s`: its block evaluated as evaluate_fourier_block
/// does, shifted by A0 + B0.
Polyline evaluate_ideal_component(const IdealABComponent &component, std::span<const double> s);

/// The block sampled at the n parameters s_i = (i·2π)/(n-1), both ends included (a single
/// sample takes s = 0), centred on the mean of all n points. Requires n >= 0.
Polyline sample_block_centred(const FourierBlock &block, int n);

/// (r, r′, r″, r‴) at the parameter s, summed over the longest of the six lists, a missing
/// entry counting as 0.
std::array<Vec3, 4> evaluate_with_derivatives(const FourierBlock &block, double s);

/// Curvature |r′ × r″| / v³ with v = max(eps, |r′|) at every parameter in `s`.
std::vector<double> curvature_exact(const FourierBlock &block, std::span<const double> s,
                                    double eps);

/// Arc length of one period: the rectangle rule Σ |r′(iΔ)| Δ with max(nsamples, 16) samples.
double length_exact(const FourierBlock &block, int nsamples);

/// Bending energy ∫ κ² ds over one period by the rectangle rule with max(nsamples, 32) samples,
/// the speed floored at eps.
double bending_energy_exact(const FourierBlock &block, int nsamples, double eps);

/// Per-harmonic energy a_x² + b_x² + a_y² + b_y² + a_z² + b_z², over the longest list.
std::vector<double> mode_energies(const FourierBlock &block);

/// Least distance between two vertices of a closed polyline whose index distance around the
/// curve exceeds `exclude_window`; 0 for fewer than 4 points, no admitted pair, or a
/// non-finite minimum.
double min_self_distance_sampled(std::span<const Vec3> points, int exclude_window);

/// min_self_distance_sampled of the curve sampled at max(nsamples, 64) equally spaced parameters.
double min_self_distance_exactish(const FourierBlock &block, int nsamples, int exclude_window);

/// Length, bending energy, minimum self-distance, writhe and mode energies of a block, from
/// max(nsamples, 64) points (self-distance, writhe) and max(4n, 512) samples (integrals).
GeometricDescriptors describe_fourier_block(const FourierBlock &block, int nsamples,
                                            int exclude_window);

} // namespace vkt
