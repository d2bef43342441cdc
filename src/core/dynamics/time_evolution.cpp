#include "dynamics/time_evolution.hpp"

#include "dynamics/biot_savart.hpp"
#include "dynamics/filament_frames.hpp"

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace vkt {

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
    const std::size_t n = positions_.size();
    // Buffers live across steps: no allocation inside the step loop after the first frames.
    Polyline velocity(n), normals, binormals;
    for (int step = 0; step < steps; ++step) {
        // Every velocity sees the filament as it was at the start of the step.
        for (std::size_t i = 0; i < n; ++i) {
            velocity[i] =
                BiotSavart::biot_savart_velocity(positions_[i], positions_, tangents_, gamma_);
        }
        for (std::size_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                positions_[i][c] = dt * velocity[i][c] + positions_[i][c];
            }
        }
        compute_frenet_frames(positions_, tangents_, normals, binormals);
    }
}

} // namespace vkt
