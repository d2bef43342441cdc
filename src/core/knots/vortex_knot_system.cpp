#include "knots/vortex_knot_system.hpp"

#include "dynamics/biot_savart.hpp"
#include "geometry/fourier_curve.hpp"
#include "knots/knot_files.hpp"
#include "knots/knot_loader.hpp"
#include "knots/resource_tables.hpp"
#include "parallel/cancel.hpp"
#include "parallel/limits.hpp"
#include "vec3_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace vkt {

namespace {

/// Peak bytes per point while a knot is set up: its positions and tangents, and the freshly
/// sampled positions before they replace the old ones.
constexpr double bytes_per_point = 3.0 * sizeof(Vec3);

/// One step of a system without points costs about as much as this many pair terms.
constexpr double terms_per_step = 64.0;

void check_resolution_memory(const char *caller, std::uint64_t resolution) {
    parallel::check_memory(caller, "resolution", std::to_string(resolution),
                           static_cast<double>(resolution) * bytes_per_point);
}

} // namespace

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
    check_resolution_memory("initialize_trefoil_knot", resolution);
    initialize_parametric(resolution, [](double t) {
        const double r = std::cos(3.0 * t) + 2.0;
        return Vec3{r * std::cos(2.0 * t), r * std::sin(2.0 * t), std::sin(3.0 * t)};
    });
}

void VortexKnotSystem::initialize_figure8_knot(std::uint64_t resolution) {
    check_resolution_memory("initialize_figure8_knot", resolution);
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
    if (resolution <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        check_resolution_memory("initialize_knot_from_name", resolution);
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
    const auto n = static_cast<double>(positions_.size());
    const double step_terms = n * n + terms_per_step;
    parallel::check_work("VortexKnotSystem.evolve", "steps", std::to_string(steps),
                         static_cast<double>(steps) * step_terms);
    // The moved points go to a buffer that lives across steps, so a step copies the
    // positions once and allocates nothing. A cancelled call stops between steps or inside
    // the velocity sum, before the positions change: the system keeps its last whole step.
    Polyline moved;
    parallel::PollEvery poll;
    for (std::uint64_t step = 0; step < steps; ++step) {
        poll.done(static_cast<std::size_t>(std::min(step_terms, 0x1p62)));
        biot_savart_euler_step(positions_, tangents_, circulation_, dt, moved);
        positions_.swap(moved);
        update_tangents();
    }
}

} // namespace vkt
