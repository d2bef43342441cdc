#include "dynamics/time_evolution.hpp"

#include "dynamics/biot_savart.hpp"
#include "dynamics/filament_frames.hpp"
#include "parallel/cancel.hpp"
#include "parallel/limits.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace vkt {

namespace {

/// One step of an object without points costs about as much as this many pair terms.
constexpr double terms_per_step = 64.0;

} // namespace

TimeEvolution::TimeEvolution(Polyline initial_positions, Polyline initial_tangents, double gamma)
    : positions_(std::move(initial_positions)), tangents_(std::move(initial_tangents)),
      gamma_(gamma) {}

void TimeEvolution::evolve(double dt, int steps) {
    if (steps <= 0) {
        return;
    }
    if (tangents_.size() < positions_.size()) {
        throw std::invalid_argument("TimeEvolution.evolve: tangents shorter than positions");
    }
    const auto n = static_cast<double>(positions_.size());
    const double step_terms = n * n + terms_per_step;
    parallel::check_work("TimeEvolution.evolve", "steps", std::to_string(steps),
                         static_cast<double>(steps) * step_terms);
    // Buffers live across steps: no allocation inside the step loop after the first frames.
    // A cancelled call stops between steps or inside the velocity sum, before the positions
    // change: the object keeps its last whole step.
    Polyline moved, normals, binormals;
    parallel::PollEvery poll;
    for (int step = 0; step < steps; ++step) {
        poll.done(static_cast<std::size_t>(std::min(step_terms, 0x1p62)));
        biot_savart_euler_step(positions_, tangents_, gamma_, dt, moved);
        positions_.swap(moved);
        compute_frenet_frames(positions_, tangents_, normals, binormals);
    }
}

} // namespace vkt
