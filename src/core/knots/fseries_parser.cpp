/*
 * Reads .fseries text line by line into FourierBlocks. Each line is trimmed by the chosen rules,
 * then it closes the current block, starts a new header, or is read as six numbers into a
 * BlockCollector, whose finish returns the blocks. The string and file entry points share this
 * reader, and index_of_largest_block picks the block that loaders keep.
 */
#include "knots/fseries_parser.hpp"

#include "knots/block_collector.hpp"
#include "knots/text_input.hpp"

namespace vkt {

namespace {

bool is_line_trailer(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

} // namespace

std::vector<FourierBlock> read_fseries_blocks(std::string_view content, FseriesLines rules) {
    const bool strict = rules == FseriesLines::strict;
    BlockCollector collector;
    ClassicNumberReader reader;
    for_each_line(content, [&](std::string_view line) {
        if (strict) {
            // As a text-mode read: the CR of a CR LF line end goes, nothing else.
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
        } else {
            while (!line.empty() && is_line_trailer(line.back())) {
                line.remove_suffix(1);
            }
        }
        // After lenient trimming, a line of only blanks and tabs is empty too and closes the
        // block; in strict mode such a line is read as data and dropped.
        if (line.empty()) {
            collector.close();
            return;
        }
        if (line.front() == '%') {
            collector.close();
            if (!strict) {
                line.remove_prefix(1);
                while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                    line.remove_prefix(1);
                }
                collector.set_header(line);
            }
            return;
        }
        double row[6];
        // One reader is reused for every line; reset points it at this line, so no state carries
        // over from the previous line.
        reader.reset(line);
        for (double &value : row) {
            if (!reader.next(value)) {
                return; // malformed data line: dropped, the block stays open
            }
        }
        if (double extra = 0.0; strict && reader.next(extra)) {
            return; // a seventh number: the line is dropped
        }
        collector.append_row(row);
    });
    return collector.finish();
}

std::vector<FourierBlock> parse_fseries_from_string(std::string_view content) {
    return read_fseries_blocks(content, FseriesLines::lenient);
}

std::vector<FourierBlock> parse_fseries_multi(const std::string &path) {
    const auto content = read_text_file(path);
    // An unreadable file gives the same result as empty text: no blocks and no exception.
    if (!content) {
        return {};
    }
    return parse_fseries_from_string(*content);
}

std::ptrdiff_t index_of_largest_block(std::span<const FourierBlock> blocks) {
    if (blocks.empty()) {
        return -1;
    }
    // The strict > keeps the earliest of equal sizes: for block sizes 3, 5, 5 the result is 1.
    std::size_t best = 0;
    std::size_t best_n = blocks[0].a_x.size();
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i].a_x.size() > best_n) {
            best = i;
            best_n = blocks[i].a_x.size();
        }
    }
    return static_cast<std::ptrdiff_t>(best);
}

} // namespace vkt
