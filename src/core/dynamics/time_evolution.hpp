#pragma once

#include "types.hpp"

namespace vkt {

/// A vortex filament advanced by explicit Euler steps of its own Biot–Savart velocity; after
/// each step the tangents are the unit Frenet tangents of the moved points.
class TimeEvolution {
public:
    /// Stores copies of the points, their (unnormalised) tangents and the circulation.
    TimeEvolution(Polyline initial_positions, Polyline initial_tangents, double gamma);

    /// `steps` Euler steps of size dt (nothing for steps <= 0). Throws std::invalid_argument
    /// before anything moves when there are fewer tangents than positions.
    void evolve(double dt, int steps);

    const Polyline &get_positions() const { return positions_; }
    const Polyline &get_tangents() const { return tangents_; }

private:
    Polyline positions_;
    Polyline tangents_;
    double gamma_;
};

} // namespace vkt
