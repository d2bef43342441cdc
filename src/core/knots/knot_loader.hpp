#pragma once

#include "knots/fourier_knot.hpp"
#include "types.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vkt {

/// Samples the largest block of the .fseries file at `path` at the n parameters
/// s_i = (i·2π)/(n-1), both ends included so that the last point repeats the first (a single
/// sample takes s = 0), centres the points on their mean and returns them with the discrete
/// curvature of the closed polyline (neighbours modulo n, all 0 when n <= 2). Two empty lists
/// when the file cannot be read or holds no block.
/// Throws std::length_error "load_knot_curve: n must not be negative".
std::pair<Polyline, std::vector<double>> load_knot_curve(const std::string &path, int n);

/// Name of a loaded knot: the part of `path` after its last '/' or '\\', cut at its last dot,
/// without the first occurrence of "knot" in any letter case.
std::string loaded_knot_name(const std::string &path);

/// load_knot_curve with n = nsamples for each path in order, keeping the paths that yield samples.
/// Throws std::length_error "load_all_knots: nsamples must not be negative".
std::vector<FourierKnot::LoadedKnot> load_all_knots(std::span<const std::string> paths,
                                                    int nsamples);

} // namespace vkt
