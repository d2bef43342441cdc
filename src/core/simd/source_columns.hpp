#pragma once
// Pair-sum inputs in the column layout the vector kernels read. Kept apart from kernels.hpp,
// which the per-instruction-set files include: functions defined here are compiled only with
// the baseline flags, so the linker can never pick a wider copy of them.

#include "simd/kernels.hpp"
#include "types.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace vkt::simd {

/// Positions and one vector per position (moments, vorticity, tangents) copied into six
/// coordinate columns. `vectors` holds at least as many entries as `positions`; the views stay
/// valid while the object lives.
class SourceColumns {
public:
    SourceColumns(std::span<const Vec3> positions, std::span<const Vec3> vectors)
        : n_(positions.size()), data_(6 * positions.size()) {
        for (std::size_t k = 0; k < n_; ++k) {
            for (std::size_t c = 0; c < 3; ++c) {
                data_[c * n_ + k] = positions[k][c];
                data_[(3 + c) * n_ + k] = vectors[k][c];
            }
        }
    }

    /// The sources, as the kernels take them.
    PointSources sources() const {
        const double *d = data_.data();
        return {d, d + n_, d + 2 * n_, d + 3 * n_, d + 4 * n_, d + 5 * n_, n_};
    }

    /// The positions as target points (for sums over the sources at the sources themselves).
    GridPoints positions() const {
        const double *d = data_.data();
        return {d, d + n_, d + 2 * n_};
    }

private:
    std::size_t n_;
    std::vector<double> data_;
};

} // namespace vkt::simd
