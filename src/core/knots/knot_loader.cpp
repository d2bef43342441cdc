/*
 * Turns .fseries files into centred sample polylines with their discrete curvature, and names each
 * from its path. load_knot_curve parses every block, keeps the largest, samples it and computes
 * curvature. load_all_knots applies it to each path, drops files that give no points, and pairs
 * each result with loaded_knot_name.
 */
#include "knots/knot_loader.hpp"

#include "geometry/curve_invariants.hpp"
#include "geometry/fourier_curve.hpp"
#include "knots/fseries_parser.hpp"

#include <stdexcept>

namespace vkt {

namespace {

/// Floor added to |d|³ in the discrete curvature of loaded samples.
constexpr double loaded_curvature_floor = 1e-8;

} // namespace

std::pair<Polyline, std::vector<double>> load_knot_curve(const std::string &path, int n) {
    // Checked before parsing, so a bad count never reads the file.
    if (n < 0) {
        throw std::length_error("load_knot_curve: n must not be negative");
    }
    const auto blocks = parse_fseries_multi(path);
    const std::ptrdiff_t best = index_of_largest_block(blocks);
    // A negative index means the file was unreadable or held no block. The caller gets two empty
    // lists.
    if (best < 0) {
        return {};
    }
    Polyline points = sample_block_centred(blocks[static_cast<std::size_t>(best)], n);
    std::vector<double> curvature = compute_curvature(points, loaded_curvature_floor);
    return {std::move(points), std::move(curvature)};
}

std::string loaded_knot_name(const std::string &path) {
    std::string name = path;
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
        name.erase(dot);
    }
    // ASCII lowering keeps the length, so an index found in the lowered copy is valid in name.
    // Example: "/d/Knot.3_1.fseries" becomes "Knot.3_1", then ".3_1".
    std::string lower = name;
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (const std::size_t at = lower.find("knot"); at != std::string::npos) {
        name.erase(at, 4);
    }
    return name;
}

std::vector<FourierKnot::LoadedKnot> load_all_knots(std::span<const std::string> paths,
                                                    int nsamples) {
    if (nsamples < 0) {
        throw std::length_error("load_all_knots: nsamples must not be negative");
    }
    std::vector<FourierKnot::LoadedKnot> knots;
    for (const std::string &path : paths) {
        auto [points, curvature] = load_knot_curve(path, nsamples);
        // An empty sample list marks a failed file, which is skipped rather than reported.
        if (!points.empty()) {
            knots.push_back({loaded_knot_name(path), std::move(points), std::move(curvature)});
        }
    }
    return knots;
}

} // namespace vkt
