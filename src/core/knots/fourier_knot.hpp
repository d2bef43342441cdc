#pragma once

#include "geometry/fourier_block.hpp"
#include "types.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace vkt {

/// Loader of one .fseries file: reads its blocks with a strict line reader, keeps the block
/// with the most harmonics as the active block and samples it at evenly spaced parameters.
/// The three fields are independent copies; each step replaces only its own field.
class FourierKnot {
public:
    /// Centred samples of a file's largest block and their discrete curvature.
    struct LoadedKnot {
        std::string name;
        Polyline points;
        std::vector<double> curvature;
    };

    std::vector<FourierBlock> blocks; ///< every block read by the last loadBlocks
    FourierBlock activeBlock;         ///< copy of the block chosen by selectMaxHarmonics
    Polyline points;                  ///< result of the last reconstruct

    /// Replaces `blocks` by the blocks of the file at `path`, read by read_fseries_blocks
    /// with the strict rules: lines lose only a trailing CR; a line counts as data only when
    /// it holds exactly six numbers; empty and '%' lines end a block and no header is kept. Clears
    /// `blocks` first, then throws std::runtime_error "Cannot open file: " + path when the file
    /// cannot be opened.
    void loadBlocks(const std::string &path);

    /// Copies the first block with the most harmonics into `activeBlock`.
    /// Throws std::runtime_error "No Fourier blocks loaded" when `blocks` is empty.
    void selectMaxHarmonics();

    /// Samples `activeBlock` at s_i = i·(2π/N), i = 0..N-1, into `points`.
    /// Throws std::runtime_error "No active Fourier block selected" when it has no harmonics.
    void reconstruct(std::size_t N);
};

} // namespace vkt
