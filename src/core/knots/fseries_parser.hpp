#pragma once

#include "geometry/fourier_block.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vkt {

/// How a .fseries line reader treats a line.
enum class FseriesLines {
    /// Trailing CR, LF, blanks and tabs are stripped; a '%' line's text (without '%' and
    /// leading blanks) becomes the header of the next block; a data line is read from its
    /// first six numbers, whatever follows them.
    lenient,
    /// Only one trailing CR is stripped; '%' lines keep no header; a data line must hold
    /// exactly six numbers (a seventh drops it).
    strict,
};

/// Blocks of .fseries text, in the order they end: empty lines and '%' header lines separate
/// blocks, data lines hold six numbers a_x b_x a_y b_y a_z b_z (one harmonic each), malformed
/// data lines are dropped and leave the block open. Never throws for any content.
std::vector<FourierBlock> read_fseries_blocks(std::string_view content, FseriesLines rules);

/// read_fseries_blocks with the lenient rules, so CR LF text reads like LF text.
std::vector<FourierBlock> parse_fseries_from_string(std::string_view content);

/// The blocks of the .fseries file at `path`; an empty list when it cannot be opened.
std::vector<FourierBlock> parse_fseries_multi(const std::string &path);

/// Index of the first block with the most harmonics (length of a_x), or -1 for no blocks.
std::ptrdiff_t index_of_largest_block(std::span<const FourierBlock> blocks);

} // namespace vkt
