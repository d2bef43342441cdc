#pragma once
// Knot diagrams as planar-diagram (PD) codes and signed Gauss codes, and their simplification
// by Reidemeister I and II moves and the removal of nugatory crossings.
//
// PD convention: a crossing (a, b, c, d) lists its four arc labels counter-clockwise, starting
// with the under-strand arriving (a); c is the under-strand leaving. The over-strand runs d -> b
// at a positive crossing and b -> d at a negative one. Every label occurs exactly twice.

#include <vector>

#include "geometry/pd_code.hpp"

namespace vkt {

/// A PD code: one counter-clockwise 4-tuple of arc labels per crossing.
using PDCode = std::vector<PDCrossing>;

/// A knot diagram as its signed Gauss code. Passage p (0 .. 2K-1) is the p-th pass through a
/// crossing along the knot; arc p runs from passage p to passage p+1 (cyclically).
struct GaussDiagram {
    std::vector<int> crossing; ///< crossing index of each passage, 0 .. K-1
    std::vector<char> over;    ///< 1 where the passage runs over its crossing
    std::vector<int> sign;     ///< sign of each crossing, +1 or -1

    int crossing_count() const { return static_cast<int>(sign.size()); }
};

/// Signed Gauss code of a PD code; checks that it is one closed, consistently oriented, planar
/// knot diagram. `caller` names the function in the invalid_argument messages.
GaussDiagram gauss_from_pd(const PDCode &pd, const char *caller);

/// PD code of a signed Gauss code, labels 1 .. 2K along the knot (arc p gets label p+1).
PDCode pd_from_gauss(const GaussDiagram &diagram);

/// The diagram after Reidemeister I and II moves and nugatory-crossing removals, repeated
/// until none applies; the knot type does not change.
GaussDiagram simplify_diagram(GaussDiagram diagram);

/// simplify_diagram on a PD code; the result is relabelled 1 .. 2K along the knot.
PDCode simplify_pd(const PDCode &pd);

/// Sign (+1 or -1) of every crossing of a PD code, in the order of the code.
std::vector<int> crossing_signs(const PDCode &pd);

/// Writhe of a PD code: the sum of its crossing signs.
int writhe(const PDCode &pd);

} // namespace vkt
