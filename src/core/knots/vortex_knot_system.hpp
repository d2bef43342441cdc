#pragma once

#include "types.hpp"

#include <cstdint>
#include <string>

namespace vkt {

/// One closed vortex filament: points in order along the loop, a tangent per point and a
/// circulation, advanced by explicit Euler steps of its self-induced Biot–Savart velocity.
/// The tangents are always (p_{i+1} − p_{i−1})/2 around the loop, not normalised.
class VortexKnotSystem {
public:
    /// A system with no points and the given circulation Γ.
    explicit VortexKnotSystem(double circulation = 1.0);

    /// The trefoil ((cos 3t + 2) cos 2t, (cos 3t + 2) sin 2t, sin 3t) at t = 2πi/N, i < N.
    void initialize_trefoil_knot(std::uint64_t resolution);

    /// The figure-eight ((cos 2t + 2) cos 3t, (cos 2t + 2) sin 3t, sin 4t) at t = 2πi/N, i < N.
    void initialize_figure8_knot(std::uint64_t resolution);

    /// The knot `knot_id` sampled at `resolution` parameters over [0, 2π], both ends included,
    /// and centred: from the embedded knot table when it holds a block for the identifier,
    /// otherwise from the file find_knot_fseries_file finds. Failures of the file path throw
    /// std::runtime_error "Could not initialize knot <id>: <reason>"; a failed call leaves the
    /// system unchanged. A resolution above 2^31 − 1 is rejected with std::length_error.
    void initialize_knot_from_name(const std::string &knot_id, std::uint64_t resolution);

    /// `steps` Euler steps of size dt; every velocity sees the filament at the start of a step.
    void evolve(double dt, std::uint64_t steps);

    const Polyline &get_positions() const { return positions_; }
    const Polyline &get_tangents() const { return tangents_; }

private:
    template <class Curve> void initialize_parametric(std::uint64_t resolution, Curve curve);
    void update_tangents();

    Polyline positions_;
    Polyline tangents_;
    double circulation_;
};

} // namespace vkt
