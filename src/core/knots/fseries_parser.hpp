#pragma once

#include "geometry/fourier_block.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vkt {

/// Blocks of .fseries text, in the order they end: blank lines and '%' header lines separate
/// blocks, data lines hold six numbers a_x b_x a_y b_y a_z b_z (one harmonic each), malformed
/// data lines are dropped. Trailing CR, LF, blanks and tabs are stripped from every line, so
/// CR LF text reads like LF text. Never throws for any content.
std::vector<FourierBlock> parse_fseries_from_string(std::string_view content);

/// The blocks of the .fseries file at `path`; an empty list when it cannot be opened.
std::vector<FourierBlock> parse_fseries_multi(const std::string &path);

/// Index of the first block with the most harmonics (length of a_x), or -1 for no blocks.
std::ptrdiff_t index_of_largest_block(std::span<const FourierBlock> blocks);

} // namespace vkt
