#pragma once

#include "geometry/fourier_block.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace vkt {

/// Builds the blocks of a line reader: rows go to the current block, and closing it emits the
/// block only when it holds at least one harmonic (an empty block keeps its header).
class BlockCollector {
public:
    void close() {
        if (!current_.a_x.empty()) {
            blocks_.push_back(std::move(current_));
            current_ = FourierBlock{};
        }
    }

    void set_header(std::string_view header) { current_.header.assign(header); }

    /// Appends one harmonic, given as a_x b_x a_y b_y a_z b_z.
    void append_row(const double (&row)[6]) {
        current_.a_x.push_back(row[0]);
        current_.b_x.push_back(row[1]);
        current_.a_y.push_back(row[2]);
        current_.b_y.push_back(row[3]);
        current_.a_z.push_back(row[4]);
        current_.b_z.push_back(row[5]);
    }

    /// Closes the current block and hands over every emitted block.
    std::vector<FourierBlock> finish() {
        close();
        return std::move(blocks_);
    }

private:
    FourierBlock current_;
    std::vector<FourierBlock> blocks_;
};

} // namespace vkt
