#pragma once

#include "geometry/fourier_block.hpp"

#include <array>

namespace vkt {

/// (H_charge, H_mass, a_mu) of the velocity a Fourier curve induces on a cubic grid: the curve
/// sampled and centred by sample_block_centred with n = `nsamples`, its Biot–Savart velocity on
/// grid_size³ points ((g + i)·spacing, g = grid_size / −2), the grid vorticity, and both fields
/// reduced to the cells at least `interior_margin` away from every face.
/// Throws std::invalid_argument for a negative grid_size, interior_margin or nsamples.
std::array<double, 3> compute_helicity_from_fourier_block(const FourierBlock &block, int grid_size,
                                                          double spacing, int interior_margin,
                                                          int nsamples);

} // namespace vkt
