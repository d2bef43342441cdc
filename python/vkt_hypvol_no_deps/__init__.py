"""Hyperbolic volume of a knot complement from a planar-diagram (PD) code, in pure Python.

Only the standard library is used. The input convention is the one `vktbindings.pd_from_curve`
produces: one 4-tuple per crossing, (under-strand in, over-strand in, under-strand out,
over-strand out), with the arcs labelled 1 .. 2K consecutively along the knot.

Method, one module per step (`solver` runs them in order):

1. `diagram`: the code is checked, and the crossing signs, which the code does not hold, are
   recovered from planarity in one pass over the interlaced pairs of crossings (checked by
   Euler's formula). The signed diagram is simplified by Reidemeister I and II moves and by
   removing nugatory crossings, then split into its connected summands (the components of
   the interlacement graph). No crossing left: the unknot, volume 0.
2. `triangulation`: the complement of the knot and of two points (the poles above and below
   the projection plane) is split into one octahedron per crossing, each cut into four
   tetrahedra (north pole, south pole, the over- and the under-strand point of the crossing).
3. `collapse`: collapsing one edge from each pole to the knot removes the two finite
   vertices and leaves an ideal triangulation of the knot complement; which edges are
   collapsed decides how small it gets, so large diagrams, and every diagram from its second
   triangulation on, keep the smallest of six random collapse orders. `simplify`: edges of
   degree 1 (a folded tetrahedron and its neighbour, squashed), 2 and 3 are then removed
   (2-0 and 3-2 moves), and 4-4 moves that let this go on are made; random 2-3 moves change
   the triangulation between attempts.
4. `equations`: the edge gluing equations and the completeness equations of two essential
   cusp curves (found by a tree-cotree split of the cusp torus), as records linear in
   log z and log(1 - z).
5. `newton`: the square system (the edges but one, one cusp curve) is solved for the shapes
   by Newton's method with a line search from the regular shape or, when it stalls, by a
   Newton homotopy from it (first keeping the shapes off the cuts of the logarithms, then
   following their sheets across), each step by a sparse LU factorisation of the complex
   Jacobian, and finished by Newton steps to round-off.
6. `volume`: the volume is the sum of the Bloch-Wigner dilogarithms of the shapes.
7. `alexander`: the exact Alexander polynomial (integer arithmetic only): a non-trivial one
   shows a summand is knotted (a trivial one shows nothing: Whitehead doubles share the
   unknot's). `braid`: a diagram whose Seifert circles form a chain is read as a closed braid;
   when braid relations and conjugation carry its word to (s_1 ... s_{p-1})^q, the knot is
   the torus knot T(p, q).

`solver` first tries a few fresh triangulations by Newton's method alone (cheap, and enough for
most diagrams), then, when they find nothing, looks for a simpler diagram by random
Reidemeister III moves (a crossing that can go, or a connected sum that shows), then repeats
steps 3-5 on other triangulations within a fixed schedule of attempts. A volume is returned
only for a solution whose equations hold to 1e-10 with every tetrahedron positively oriented
and no dihedral angle below 1e-6 rad; 0.0 only when a rule decides: no crossing left (the
unknot), a recognised torus knot, or two summands shown to be knotted (a composite). Otherwise
RuntimeError "no hyperbolic structure found" (a satellite, for instance).
"""

from .diagram import passages_from_pd as _passages_from_pd  # noqa: F401  (step-level tests)
from .solver import hyperbolic_volume_from_pd
from .volume import bloch_wigner as bloch_wigner

__all__ = ["hyperbolic_volume_from_pd"]
