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
    double volume = 0.0; ///< volume of the complement; 0.0 when the knot is shown not hyperbolic,
                         ///< NaN when undecided
    /// "hyperbolic", "unknot", "composite", "torus" or "no hyperbolic structure found" (no
    /// rule decides: no solution with every tetrahedron positively oriented was found, and the
    /// knot is not shown to be the unknot, a torus knot or a connected sum)
    std::string kind;
    int crossings = 0;     ///< crossings of the simplified diagram (of the prime summand solved)
    int tetrahedra = 0;    ///< tetrahedra of the triangulation whose shapes gave the volume
    int attempts = 0;      ///< triangulations tried
    double residual = 0.0; ///< largest residual of the gluing and completeness equations
    int negative = 0;      ///< always 0: only solutions with none are accepted
};

/// Volume of the complement of the knot with PD code `pd` and the rule that decided it.
/// Throws std::invalid_argument for a code that is not a knot diagram.
HyperbolicVolumeReport hyperbolic_volume_report(const std::vector<PdCrossing> &pd);

/// The volume alone; throws std::runtime_error ("... no hyperbolic structure found ...") where
/// the report's kind says so.
double hyperbolic_volume_from_pd(const std::vector<PdCrossing> &pd);

/// The Bloch-Wigner dilogarithm D(z) = Im Li2(z) + arg(1 - z) log|z|: the volume of the ideal
/// tetrahedron of shape z (negative below the real axis).
double bloch_wigner(double re, double im);

} // namespace vkt
