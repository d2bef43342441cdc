#pragma once
// Hyperbolic volume of a knot complement from a planar-diagram (PD) code.
//
// A PD code lists one crossing per entry as (under in, over in, under out, over out), with the
// arcs labelled 1 .. 2K consecutively along the knot (the convention of pd_from_curve).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vkt {

using PdCrossing = std::array<std::int64_t, 4>;

/// How a volume was decided, with the size of the problem that decided it.
struct HyperbolicVolumeReport {
    double volume = 0.0;   ///< volume of the complement; 0.0 when the knot is not hyperbolic
    std::string kind;      ///< "hyperbolic", "unknot", "composite" or "torus"
    int crossings = 0;     ///< crossings of the simplified diagram (of the prime summand solved)
    int tetrahedra = 0;    ///< tetrahedra of the triangulation whose shapes gave the volume
    int attempts = 0;      ///< triangulations tried
    double residual = 0.0; ///< largest residual of the gluing and completeness equations
    int negative = 0;      ///< negatively oriented tetrahedra of the accepted solution
};

/// Volume of the complement of the knot with PD code `pd` (0.0 for a non-hyperbolic knot).
/// Throws std::invalid_argument for a code that is not a knot diagram and std::runtime_error
/// only when no rule decides (a knot with no geometric solution that is neither a torus knot
/// nor visibly composite).
HyperbolicVolumeReport hyperbolic_volume_report(const std::vector<PdCrossing> &pd);

/// The volume alone; same rules and errors as hyperbolic_volume_report.
double hyperbolic_volume_from_pd(const std::vector<PdCrossing> &pd);

/// The Bloch-Wigner dilogarithm D(z) = Im Li2(z) + arg(1 - z) log|z|: the volume of the ideal
/// tetrahedron of shape z (negative below the real axis).
double bloch_wigner(double re, double im);

} // namespace vkt
