"""The pipeline: PD code -> signed, simplified diagram -> prime summands -> ideal triangulation
-> shapes -> volume, with the schedule of attempts that varies the triangulation until the
equations give a geometric solution, and the rules that decide a knot is not hyperbolic."""

import math
import random
import sys
from dataclasses import dataclass

from . import _native_path
from .alexander import alexander_polynomial, torus_match
from .collapse import remove_finite_vertices
from .diagram import passages_from_pd, prime_summands, remove_kinks, signs_from_planarity
from .equations import cusp_equations, edge_equations
from .newton import solve_shapes
from .simplify import random_two_three, simplify_triangulation
from .triangulation import octahedral_triangulation
from .volume import bloch_wigner, volume

# a solution is accepted when every equation holds to this
_RESIDUAL_TOL = 1e-10
# a tetrahedron is positively oriented when Im z exceeds this
_POSITIVE_TOL = 1e-9
# two triangulations confirm a volume found with negatively oriented tetrahedra to this
_CONFIRM_TOL = 1e-9
# below every hyperbolic knot's volume (4_1: 2.0299): a smaller solution is not the knot's
_SMALLEST_VOLUME = 2.0
# the shape of the regular ideal tetrahedron, where the homotopy starts
_REGULAR_SHAPE = complex(0.5, math.sqrt(3) / 2)


def hyperbolic_volume_from_pd(pd, verbose=False):
    """Hyperbolic volume of the complement of the knot with PD code `pd` (0.0 if not hyperbolic).

    `pd` is a sequence of crossings (under in, over in, under out, over out) with arc labels
    1 .. 2K numbered consecutively along the knot. Raises ValueError for a malformed or
    non-planar code. A RuntimeError would mean that no rule decides: no geometric solution was
    found for a knot that is neither a torus knot nor visibly composite.
    """
    log = _Log(verbose)
    seq = passages_from_pd(pd)
    log(f"crossings in the code: {len(seq) // 2}")
    native = _native_path.native_solver()
    if native is not None:
        report = native([[v.__index__() for v in c] for c in pd])
        for line in _native_path.describe(report):
            log(line)
        return report["volume"]
    seq = remove_kinks(seq)
    if not seq:
        log("the diagram untwists to no crossing: unknot")
        return 0.0
    signs = signs_from_planarity(seq)
    parts = prime_summands(seq, signs)
    if not parts:
        log("the diagram simplifies to no crossing: unknot")
        return 0.0
    if len(parts) == 1:
        log(f"crossings after simplification: {len(parts[0][0]) // 2}")
        return _solve_prime(*parts[0], log).volume
    log(f"{len(parts)} connected summands of {[len(p[0]) // 2 for p in parts]} crossings")
    # a connected sum of two or more knots is not hyperbolic; a summand with a non-trivial
    # Alexander polynomial is knotted
    knotted = sum(alexander_polynomial(*p) != (1,) for p in parts)
    if knotted < 2:
        # the others may still hide a knot with a trivial polynomial: solve each
        found = []
        for p in parts:
            log(f"summand of {len(p[0]) // 2} crossings")
            verdict = _solve_prime(*p, log)
            if verdict.kind != "unknot":
                found.append(verdict)
        if len(found) < 2:
            return found[0].volume if found else 0.0
    log("the diagram is composite: not hyperbolic, volume 0")
    return 0.0


class _Log:
    """Writes the steps of a solve to standard error when verbose, else nothing."""

    def __init__(self, on):
        self.on = bool(on)

    def __call__(self, text):
        if self.on:
            print("vkt_hypvol_no_deps: " + text, file=sys.stderr)


@dataclass(frozen=True, slots=True)
class Verdict:
    """The volume of a prime diagram and the rule that decided it."""

    volume: float
    kind: str  # "hyperbolic", "torus" or "unknot"


@dataclass(frozen=True, slots=True)
class Solved:
    """A solution of every equation on one triangulation."""

    volume: float
    negative: int  # negatively oriented tetrahedra
    tetrahedra: int
    # the tetrahedra's volumes in ascending order, signed so that they add up to a value
    # >= 0: they do not depend on how tetrahedra or vertices are numbered, so two solutions
    # with equal lists are the same triangulation (up to numbering) with the same shapes
    pieces: tuple[float, ...]

    def other_triangulation(self, other: "Solved") -> bool:
        """True when `other` solved another triangulation than this one: only such a
        solution confirms a volume found with negatively oriented tetrahedra (a walk followed
        by simplification may return the triangulation it started from)."""
        return len(self.pieces) != len(other.pieces) or any(
            abs(a - b) > _CONFIRM_TOL for a, b in zip(self.pieces, other.pieces, strict=True)
        )


# ----------------------------------------------------------------------------------------
# The attempt schedule
#
# A triangulation may have no positively oriented solution although the knot is hyperbolic
# (the homotopy then ends on a flat or negatively oriented tetrahedron), so the solve is
# repeated on other triangulations of the same complement. Attempts come in rounds of
# _ROUND_LENGTH: the first of a round builds a fresh ideal triangulation (the smallest of
# several random collapse choices, simplified, then shaken by random 2-3 moves), and so
# does any attempt after one whose triangulation could not be built. The others change the
# previous triangulation by 1 to _MOST_TWO_THREE_MOVES random 2-3 moves (cycling with the
# attempt index), small steps to a neighbouring triangulation whose shapes may all be
# positively oriented; odd attempts then simplify again. In the second half of the budget,
# odd attempts start the homotopy from random shapes instead of the regular one.
#
# A solution with negatively oriented tetrahedra is the complete structure when a second
# triangulation gives the same volume: then it is accepted. A knot whose Alexander polynomial
# is a torus knot's gets a short budget: the few hyperbolic knots sharing such a polynomial
# (10_132 shares 5_1's) find their solution in it; after it the knot is the torus knot.
# ----------------------------------------------------------------------------------------

# before the schedule: this many fresh triangulations, each tried by Newton's method alone,
# on a random stream of their own (the schedule's draws stay as they are)
_QUICK_ATTEMPTS = 6
_QUICK_SEED = 0x5BD1E995
_ATTEMPT_BUDGET = 48
_TORUS_BUDGET = 6
_ROUND_LENGTH = 4
_MOST_TWO_THREE_MOVES = 3
# a fresh triangulation is shaken this many times, each by a walk of random 2-3 moves (a
# quarter of its size long, at least this many) and a simplification; the smallest result is
# kept (the latest of equals, so the walks keep moving on a plateau)
_SHAKES = 4
_SHAKE_MOVES = 3
# which edges are collapsed decides how small simplification gets (and whether a tetrahedron
# folded onto itself is left that no move removes): diagrams of more than this many crossings,
# and every diagram from its second fresh triangulation on, keep the smallest of
# _COLLAPSE_CHOICES, each collapsing edges in an order drawn at random
_QUICK_CROSSINGS = 16
_COLLAPSE_CHOICES = 6


def _fresh_triangulation(base, rng, log, choices=1, largest_first=True):
    """An ideal triangulation from the octahedral one: the smallest of `choices` collapses,
    each simplified (the first collapses the edges of highest degree first when
    `largest_first`), then the smallest of a few random shakes. None when every collapse gets
    stuck."""
    glue = None
    for choice in range(choices):
        ideal = remove_finite_vertices(base, rng, log, largest_first and choice == 0)
        if ideal is None:
            continue
        small = simplify_triangulation(ideal)
        if glue is None or len(small) < len(glue):
            glue = small
    if glue is None:
        return None
    for _ in range(_SHAKES):
        other = glue
        for _ in range(max(_SHAKE_MOVES, len(glue) // 4)):
            other = random_two_three(other, rng)
        other = simplify_triangulation(other)
        if len(other) <= len(glue):
            glue = other
    log(f"simplified to {len(glue)} tetrahedra")
    return glue


def _solve_triangulation(glue, random_start, rng, homotopy=True):
    """The solution of every equation on `glue` reached from the regular shapes (or from random
    ones in the upper half-plane), or None. Without `homotopy` only Newton's method with a
    line search is tried."""
    try:
        edges = edge_equations(glue)
        eqs = edges + cusp_equations(glue)
    except RuntimeError:
        return None, float("inf")
    n = len(glue)
    if len(edges) != n:
        return None, float("inf")
    if random_start:
        start = []
        for _ in range(n):
            x = rng.uniform(-0.5, 1.5)  # drawn first: a fixed order of draws
            start.append(complex(x, rng.uniform(0.3, 1.5)))
    else:
        start = [_REGULAR_SHAPE] * n
    found = solve_shapes(eqs, len(edges), start, homotopy=homotopy)
    if homotopy and (found is None or not found[1] < _RESIDUAL_TOL):
        # the path from the same start, now followed across the cuts of the logarithms
        found = solve_shapes(eqs, len(edges), start, cross_cuts=True, direct=False)
    if found is None:
        return None, float("inf")
    z, resid = found
    if not resid < _RESIDUAL_TOL:
        return None, resid
    negative = sum(1 for w in z if w.imag <= _POSITIVE_TOL)
    total = volume(z)
    sign = -1.0 if total < 0.0 else 1.0
    pieces = tuple(sorted(sign * bloch_wigner(w) for w in z))
    return Solved(abs(total), negative, n, pieces), resid


def _seed(seq, signs):
    """A seed that depends on the diagram only, so a diagram always gives the same result."""
    return len(seq) * 7919 + sum(x * s for x, s in signs.items())


def _quick_attempts(base, crossings, seed, log):
    """A geometric solution found by Newton's method alone on one of a few fresh
    triangulations, or None. Whether Newton reaches the complete structure depends mostly on
    the triangulation, and a homotopy costs tens of Newton solves: trying a few
    triangulations cheaply first saves most of the time on large diagrams."""
    rng = random.Random(seed ^ _QUICK_SEED)
    for attempt in range(_QUICK_ATTEMPTS):
        if attempt == 0 and crossings <= _QUICK_CROSSINGS:
            glue = _fresh_triangulation(base, rng, log)
        else:
            glue = _fresh_triangulation(base, rng, log, _COLLAPSE_CHOICES, attempt == 0)
        if glue is None:
            continue
        got, resid = _solve_triangulation(glue, False, rng, homotopy=False)
        log(f"quick attempt {attempt}: {len(glue)} tetrahedra, residual {resid:.3g}")
        if got is not None and got.negative == 0:
            return got
    return None


def _solve_prime(seq, signs, log):
    """Volume of a signed diagram with no nugatory crossing and one connected summand."""
    rng = random.Random(_seed(seq, signs))
    base = octahedral_triangulation(seq, signs)
    log(f"octahedral triangulation: {len(base)} tetrahedra")
    quick = _quick_attempts(base, len(seq) // 2, _seed(seq, signs), log)
    if quick is not None:
        log(f"geometric solution (all tetrahedra positively oriented): volume {quick.volume:.15g}")
        return Verdict(quick.volume, "hyperbolic")
    budget = _ATTEMPT_BUDGET
    torus = None
    unconfirmed = []
    glue = None
    attempt = 0
    while attempt < budget:
        if attempt == _TORUS_BUDGET and torus is None:
            # no solution so far: the Alexander polynomial decides whether a torus knot is
            # possible (computed only now, as most knots never get here)
            torus = torus_match(alexander_polynomial(seq, signs), len(seq) // 2) or ()
            if torus:
                log(f"Alexander polynomial of the torus knot T{torus}")
                break
        if glue is None or attempt % _ROUND_LENGTH == 0:
            glue = _fresh_triangulation(base, rng, log, _COLLAPSE_CHOICES, False)
            if glue is None:
                attempt += 1
                continue
        else:
            moves = 1 + attempt % _MOST_TWO_THREE_MOVES
            for _ in range(moves):
                glue = random_two_three(glue, rng)
            if attempt % 2:
                glue = simplify_triangulation(glue)
            log(f"{moves} random 2-3 moves: {len(glue)} tetrahedra")
        random_start = attempt >= budget // 2 and attempt % 2 == 1
        got, resid = _solve_triangulation(glue, random_start, rng)
        log(
            f"attempt {attempt}: {len(glue)} tetrahedra, "
            f"{'random' if random_start else 'regular'} start, residual {resid:.3g}"
        )
        attempt += 1
        if got is None:
            continue
        if got.negative == 0:
            log(
                f"geometric solution (all tetrahedra positively oriented): volume {got.volume:.15g}"
            )
            return Verdict(got.volume, "hyperbolic")
        log(
            f"solution with {got.negative} negatively oriented tetrahedra: volume {got.volume:.15g}"
        )
        if got.volume < _SMALLEST_VOLUME:
            continue
        for other in unconfirmed:
            if abs(other.volume - got.volume) <= _CONFIRM_TOL and got.other_triangulation(other):
                keep = other if other.negative <= got.negative else got
                log(f"confirmed by a second triangulation: volume {keep.volume:.15g}")
                return Verdict(keep.volume, "hyperbolic")
        unconfirmed.append(got)
    if torus is None:
        torus = torus_match(alexander_polynomial(seq, signs), len(seq) // 2) or ()
    if torus:
        log(f"a torus knot T{torus} (Alexander polynomial, no geometric solution): volume 0")
        return Verdict(0.0, "torus")
    if alexander_polynomial(seq, signs) == (1,):
        log("trivial Alexander polynomial and no geometric solution: the unknot, volume 0")
        return Verdict(0.0, "unknot")
    raise RuntimeError(
        "hyperbolic_volume_from_pd: the gluing equations could not be solved "
        "(no geometric solution within the attempt budget)"
    )
