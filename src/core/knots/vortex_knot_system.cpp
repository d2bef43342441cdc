#include "knots/vortex_knot_system.hpp"

#include "dynamics/biot_savart.hpp"
#include "geometry/fourier_curve.hpp"
#include "knots/knot_files.hpp"
#include "knots/knot_loader.hpp"
#include "knots/resource_tables.hpp"
#include "vec3_ops.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vkt {

VortexKnotSystem::VortexKnotSystem(double circulation) : circulation_(circulation) {}

template <class Curve>
void VortexKnotSystem::initialize_parametric(std::uint64_t resolution, Curve curve) {
    positions_.clear();
    tangents_.clear();
    positions_.reserve(static_cast<std::size_t>(resolution));
    const double n = static_cast<double>(resolution);
    for (std::uint64_t i = 0; i < resolution; ++i) {
        positions_.push_back(curve((static_cast<double>(i) * two_pi) / n));
    }
    update_tangents();
}

void VortexKnotSystem::initialize_trefoil_knot(std::uint64_t resolution) {
    initialize_parametric(resolution, [](double t) {
        const double r = std::cos(3.0 * t) + 2.0;
        return Vec3{r * std::cos(2.0 * t), r * std::sin(2.0 * t), std::sin(3.0 * t)};
    });
}

void VortexKnotSystem::initialize_figure8_knot(std::uint64_t resolution) {
    initialize_parametric(resolution, [](double t) {
        const double r = std::cos(2.0 * t) + 2.0;
        return Vec3{r * std::cos(3.0 * t), r * std::sin(3.0 * t), std::sin(4.0 * t)};
    });
}

namespace {

/// The resolution as the 32-bit count both loading paths use.
int checked_resolution(std::uint64_t resolution) {
    if (resolution > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("initialize_knot_from_name: resolution exceeds 2^31 - 1");
    }
    return static_cast<int>(resolution);
}

} // namespace

void VortexKnotSystem::initialize_knot_from_name(const std::string &knot_id,
                                                 std::uint64_t resolution) {
    // Zero samples would pass for a file that yields no points; say what is wrong instead.
    if (resolution == 0) {
        throw std::invalid_argument(
            "initialize_knot_from_name: resolution must be at least 1, got 0");
    }
    if (const auto block = find_knot_block(embedded_knot_table(), knot_id)) {
        positions_ = sample_block_centred(*block, checked_resolution(resolution));
        update_tangents();
        return;
    }
    Polyline points;
    try {
        const std::string path = find_knot_fseries_file(knot_id);
        if (path.empty()) {
            throw std::runtime_error("Could not find .fseries file for knot: " + knot_id);
        }
        points = load_knot_curve(path, checked_resolution(resolution)).first;
        if (points.empty()) {
            throw std::runtime_error("Failed to load knot " + knot_id + " from " + path);
        }
    } catch (const std::exception &e) {
        throw std::runtime_error("Could not initialize knot " + knot_id + ": " + e.what());
    }
    positions_ = std::move(points);
    update_tangents();
}

void VortexKnotSystem::update_tangents() {
    const std::size_t n = positions_.size();
    tangents_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 &next = positions_[(i + 1) % n];
        const Vec3 &prev = positions_[(i + n - 1) % n];
        for (int c = 0; c < 3; ++c) {
            tangents_[i][c] = (next[c] - prev[c]) * 0.5;
        }
    }
}

void VortexKnotSystem::evolve(double dt, std::uint64_t steps) {
    if (steps == 0) {
        return;
    }
    // The moved points go to a buffer that lives across steps, so a step copies the
    // positions once and allocates nothing.
    Polyline moved;
    for (std::uint64_t step = 0; step < steps; ++step) {
        biot_savart_euler_step(positions_, tangents_, circulation_, dt, moved);
        positions_.swap(moved);
        update_tangents();
    }
}

} // namespace vkt
