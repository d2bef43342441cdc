#include "knots/knot_loader.hpp"

#include "geometry/curve_invariants.hpp"
#include "geometry/fourier_curve.hpp"
#include "knots/fseries_parser.hpp"
#include "vec3_ops.hpp"

#include <stdexcept>

namespace vkt {

namespace {

/// Floor added to |d|³ in the discrete curvature of loaded samples.
constexpr double loaded_curvature_floor = 1e-8;

} // namespace

Polyline sample_block_centred(const FourierBlock &block, int n) {
    const auto count = static_cast<std::size_t>(n);
    // With one sample the spacing 2π/(n-1) is 0/0; the single parameter is 0 instead.
    std::vector<double> s(count, 0.0);
    if (count > 1) {
        const double last = static_cast<double>(n - 1);
        for (std::size_t i = 0; i < count; ++i) {
            s[i] = (static_cast<double>(i) * two_pi) / last;
        }
    }
    Polyline points = evaluate_fourier_block(block, s);
    if (count > 0) {
        // The mean includes the repeated end point.
        Vec3 sum{0.0, 0.0, 0.0};
        for (const Vec3 &p : points) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
        const double n_points = static_cast<double>(count);
        const Vec3 mean{sum[0] / n_points, sum[1] / n_points, sum[2] / n_points};
        for (Vec3 &p : points) {
            p[0] -= mean[0];
            p[1] -= mean[1];
            p[2] -= mean[2];
        }
    }
    return points;
}

std::pair<Polyline, std::vector<double>> load_knot_curve(const std::string &path, int n) {
    if (n < 0) {
        throw std::length_error("load_knot_curve: n must not be negative");
    }
    const auto blocks = parse_fseries_multi(path);
    const std::ptrdiff_t best = index_of_largest_block(blocks);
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
        if (!points.empty()) {
            knots.push_back({loaded_knot_name(path), std::move(points), std::move(curvature)});
        }
    }
    return knots;
}

} // namespace vkt
