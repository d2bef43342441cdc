#include "dynamics/time_evolution.hpp"

#include "dynamics/biot_savart.hpp"
#include "dynamics/filament_frames.hpp"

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
    // Buffers live across steps: no allocation inside the step loop after the first frames.
    Polyline moved, normals, binormals;
    for (int step = 0; step < steps; ++step) {
        biot_savart_euler_step(positions_, tangents_, gamma_, dt, moved);
        positions_.swap(moved);
        compute_frenet_frames(positions_, tangents_, normals, binormals);
    }
}

} // namespace vkt
