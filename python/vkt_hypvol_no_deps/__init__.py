"""Hyperbolic volume of a knot complement from a planar-diagram (PD) code, in pure Python.

Only the standard library is used. The input convention is the one `vktbindings.pd_from_curve`
produces: one 4-tuple per crossing, (under-strand in, over-strand in, under-strand out,
over-strand out), with the arcs labelled 1 .. 2K consecutively along the knot.

Method, one module per step (`solver` runs them in order):

1. `diagram`: the code is checked, and the crossing signs, which the code does not hold, are
   recovered from planarity: the knot is drawn arc by arc into a growing plane map (a
   rotation system), and each return to a crossing must enter a corner that lies in the face
   the pen is in. Only where both corners of a crossing lie in that face is there a choice;
   it is tried both ways (depth first), and the wrong branch dies at a later return that
   finds no corner in its face. Each step traces the faces once, so a code without such
   choices costs O(K^2). The signed diagram is then simplified by Reidemeister I and II moves
   and by removing nugatory crossings. No crossing left: the unknot, volume 0.
2. `triangulation`: the complement of the knot and of two points (the poles above and below
   the projection plane) is split into one octahedron per crossing, each cut into four
   tetrahedra (north pole, south pole, the over- and the under-strand point of the crossing).
3. `collapse`: collapsing one edge from each pole to the knot removes the two finite
   vertices and leaves an ideal triangulation of the knot complement. `simplify`: edges of
   degree 2 and 3 are then removed (2-0 and 3-2 moves); random 2-3 moves change the
   triangulation between attempts.
4. `equations`: the edge gluing equations and the completeness equations of two essential
   cusp curves (found by a tree-cotree split of the cusp torus), as records linear in
   log z and log(1 - z).
5. `newton`: the equations are solved for the tetrahedron shapes in complex arithmetic by a
   Newton homotopy from the regular shape: the equations are deformed so that the regular
   shapes solve them and the deformation is undone step by step, each step corrected by
   Newton's method. Damped Newton on the branch-free product form of the equations, from
   several starts, also reaches flat and other non-geometric solutions.
6. `volume`: a solution whose tetrahedra are all positively oriented is the complete
   hyperbolic structure, and the volume is the sum of the Bloch-Wigner dilogarithms of its
   shapes.

`solver` repeats steps 3-5 on other triangulations within a fixed schedule of attempts.
Every non-geometric solution is a representation whose volume is at most the knot's; a knot
for which only solutions of zero volume are reached (a torus knot) has volume 0. When no
attempt solves the equations a RuntimeError is raised: a number is returned only when its
equations hold to 1e-10.
"""

from .diagram import passages_from_pd as _passages_from_pd  # noqa: F401  (step-level tests)
from .solver import hyperbolic_volume_from_pd
from .volume import bloch_wigner as bloch_wigner

__all__ = ["hyperbolic_volume_from_pd"]
