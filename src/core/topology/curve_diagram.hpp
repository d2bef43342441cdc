#pragma once
// Knot diagram of a closed polygon from one regular projection, with the crossings found on a
// uniform grid in about O(N log N).

#include <span>

#include "topology/knot_diagram.hpp"
#include "types.hpp"

namespace vkt {

/// Number of fixed projection directions tried in turn by curve_diagram.
inline constexpr int curve_diagram_directions = 8;

/// PD code of the closed polygon `points` (segment N-1 joins the last point to the first)
/// seen along the first of a fixed list of directions that gives a regular diagram (no
/// crossing at or near a vertex, no tangency, no triple point, no equal depths). Labels run
/// 1 .. 2K along the curve from point 0; a curve without crossings gives an empty code.
PDCode curve_diagram(std::span<const Vec3> points);

/// curve_diagram along the given unit direction only; throws runtime_error if the projection
/// is not regular.
PDCode curve_diagram_along(std::span<const Vec3> points, const Vec3 &direction);

/// Where one crossing of a projection lies on the curve: segment i runs from point i to point
/// i+1 (cyclically), t is the fraction along it; segment_a < segment_b.
struct CurveCrossing {
    int segment_a;
    double t_a;
    int segment_b;
    double t_b;
    bool a_over; ///< segment a passes over segment b
};

/// A diagram of a closed polygon along one direction: its PD code (as curve_diagram_along)
/// and where each crossing lies, crossings[x] being crossing x of the code.
struct CurveDiagram {
    PDCode code;
    std::vector<CurveCrossing> crossings;
};

/// curve_diagram_along with the positions of the crossings, for drawing the diagram.
CurveDiagram curve_diagram_with_crossings(std::span<const Vec3> points, const Vec3 &direction);

} // namespace vkt
