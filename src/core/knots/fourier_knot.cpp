/*
 * Implements the three steps of FourierKnot, run in order by a caller: loadBlocks reads the file
 * strictly, selectMaxHarmonics copies the largest block into activeBlock, and reconstruct samples
 * that copy into points.
 */
#include "knots/fourier_knot.hpp"

#include "geometry/fourier_curve.hpp"
#include "knots/fseries_parser.hpp"
#include "knots/text_input.hpp"
#include "vec3_ops.hpp"

#include <stdexcept>

namespace vkt {

void FourierKnot::loadBlocks(const std::string &path) {
    blocks.clear();
    const auto content = read_text_file(path);
    if (!content) {
        throw std::runtime_error("Cannot open file: " + path);
    }
    blocks = read_fseries_blocks(*content, FseriesLines::strict);
}

void FourierKnot::selectMaxHarmonics() {
    if (blocks.empty()) {
        throw std::runtime_error("No Fourier blocks loaded");
    }
    // blocks is non-empty here, so the index is never -1 and the cast stays in range.
    activeBlock = blocks[static_cast<std::size_t>(index_of_largest_block(blocks))];
}

void FourierKnot::reconstruct(std::size_t N) {
    if (activeBlock.a_x.empty()) {
        throw std::runtime_error("No active Fourier block selected");
    }
    // s stops one step short of 2π, so the closed curve's first point is not sampled twice; N = 4
    // gives 0, π/2, π, 3π/2.
    const double h = two_pi / static_cast<double>(N);
    std::vector<double> s(N);
    for (std::size_t i = 0; i < N; ++i) {
        s[i] = static_cast<double>(i) * h;
    }
    points = evaluate_fourier_block(activeBlock, s);
}

} // namespace vkt
