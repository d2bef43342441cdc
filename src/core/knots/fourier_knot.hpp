#pragma once

#include "geometry/fourier_block.hpp"
#include "types.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace vkt {

/// Loader of one .fseries file: reads its blocks with a strict line reader, keeps the block
/// with the most harmonics as the active block and samples it at evenly spaced parameters.
/// The three fields are independent copies; each step replaces only its own field.
class FourierKnot {
public:
    /// One component of an ideal AB block: r(s) = A0 + B0 + Σ_k A_k cos(k s) + B_k sin(k s).
    struct IdealABComponent {
        int component_index = 0;    ///< I attribute of the Component tag (1 when implicit)
        std::array<double, 3> A0{}; ///< A triple of the Coeff with I=0
        std::array<double, 3> B0{}; ///< B triple of the Coeff with I=0
        FourierBlock fourier;       ///< harmonics 1..K, header "% ideal component"
    };

    /// One AB element of an ideal text: its metadata and its components in document order.
    struct IdealABBlock {
        std::string id;
        std::string conway;
        double L = 0.0;
        double D = 0.0;
        int n = 1; ///< never below 1 when parsed
        std::vector<IdealABComponent> components;
        FourierBlock fourier; ///< copy of the first component's block
    };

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
