#include "knots/fourier_knot.hpp"

#include "knots/block_collector.hpp"
#include "knots/fseries_parser.hpp"
#include "knots/text_input.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vkt {

void FourierKnot::loadBlocks(const std::string &path) {
    blocks.clear();
    const auto content = read_text_file(path);
    if (!content) {
        throw std::runtime_error("Cannot open file: " + path);
    }
    BlockCollector collector;
    ClassicNumberReader reader;
    for_each_line(*content, [&](std::string_view line) {
        // A text-mode read drops the CR of a CR LF line end; nothing else is stripped.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '%') {
            collector.close();
            return;
        }
        double row[6];
        int count = 0;
        reader.reset(line);
        for (double value = 0.0; reader.next(value);) {
            if (count == 6) {
                return; // a seventh number: the line is dropped
            }
            row[count++] = value;
        }
        if (count == 6) {
            collector.append_row(row);
        }
    });
    blocks = collector.finish();
}

void FourierKnot::selectMaxHarmonics() {
    if (blocks.empty()) {
        throw std::runtime_error("No Fourier blocks loaded");
    }
    activeBlock = blocks[static_cast<std::size_t>(index_of_largest_block(blocks))];
}

void FourierKnot::reconstruct(std::size_t N) {
    const FourierBlock &b = activeBlock;
    const std::size_t K = b.a_x.size();
    if (K == 0) {
        throw std::runtime_error("No active Fourier block selected");
    }
    // A block assigned from Python may have shorter arrays than a_x: missing entries count 0.
    auto at = [](const std::vector<double> &v, std::size_t k) { return k < v.size() ? v[k] : 0.0; };
    Polyline out;
    out.reserve(N);
    const double h = 2.0 * std::numbers::pi / static_cast<double>(N);
    for (std::size_t i = 0; i < N; ++i) {
        const double s = static_cast<double>(i) * h;
        double x = 0.0, y = 0.0, z = 0.0;
        for (std::size_t k = 1; k <= K; ++k) {
            const double angle = static_cast<double>(k) * s;
            const double c = std::cos(angle);
            const double sn = std::sin(angle);
            x += b.a_x[k - 1] * c + at(b.b_x, k - 1) * sn;
            y += at(b.a_y, k - 1) * c + at(b.b_y, k - 1) * sn;
            z += at(b.a_z, k - 1) * c + at(b.b_z, k - 1) * sn;
        }
        out.push_back({x, y, z});
    }
    points = std::move(out);
}

} // namespace vkt
