"""The pipeline: PD code -> signed, simplified diagram -> prime summands -> ideal triangulation
-> shapes -> volume, with the schedule of attempts that varies the triangulation until the
equations give a geometric solution, and the rules that decide a knot is not hyperbolic."""

import math
import random
import sys
from dataclasses import dataclass

from . import _native_path
from .alexander import alexander_polynomial, torus_match
from .braid import closed_braid_word, torus_braid
from .collapse import remove_finite_vertices
from .diagram import (
    passages_from_pd,
    prime_summands,
    reduce_by_triangle_moves,
    remove_kinks,
    signs_from_planarity,
)
from .equations import cusp_equations, edge_equations
from .newton import solve_shapes
from .simplify import random_two_three, simplify_triangulation
from .triangulation import octahedral_triangulation
from .volume import volume

# a solution is accepted when every equation holds to this
_RESIDUAL_TOL = 1e-10
# a tetrahedron counts as positively oriented and not degenerate when each of its three
# dihedral angles (arg z, arg 1/(1 - z), arg (1 - 1/z)) exceeds this many radians; only a
# solution with every tetrahedron so is a hyperbolic structure (composite knots and satellites
# have solutions with flat or negatively oriented tetrahedra, whatever their volume)
_ANGLE_TOL = 1e-6
# Reidemeister III moves per crossing tried when the first attempts find no structure
_TRIANGLE_MOVES_PER_CROSSING = 4
_UNDECIDED = "no hyperbolic structure found"
# solutions with flat tetrahedra (shape within _ANGLE_TOL of the real axis) after which the
# search stops: composites and satellites give them again and again, hyperbolic knots seldom
_MOST_FLAT_SOLUTIONS = 8
# the shape of the regular ideal tetrahedron, where the homotopy starts
_REGULAR_SHAPE = complex(0.5, math.sqrt(3) / 2)


def hyperbolic_volume_from_pd(pd, verbose=False):
    """Hyperbolic volume of the complement of the knot with PD code `pd` (0.0 if not hyperbolic).

    `pd` is a sequence of crossings (under in, over in, under out, over out) with arc labels
    1 .. 2K numbered consecutively along the knot. Raises ValueError for a malformed or
    non-planar code, and RuntimeError ("no hyperbolic structure found") when no rule decides:
    no geometric solution was found for a knot not shown to be the unknot, a torus knot or a
    connected sum (a satellite, for instance).
    """
    log = _Log(verbose)
    seq = passages_from_pd(pd)
    log(f"crossings in the code: {len(seq) // 2}")
    native = _native_path.native_solver()
    if native is not None:
        report = native([[v.__index__() for v in c] for c in pd])
        for line in _native_path.describe(report):
            log(line)
        verdict = Verdict(report["volume"], report["kind"])
    else:
        seq = remove_kinks(seq)
        if not seq:
            log("the diagram untwists to no crossing: unknot")
            return 0.0
        verdict = _solve_summands(prime_summands(seq, signs_from_planarity(seq)), log)
    if verdict.kind == _UNDECIDED:
        raise RuntimeError(undecided_message())
    return verdict.volume


def undecided_message():
    """The message of the RuntimeError raised when no rule decides a knot."""
    return (
        f"hyperbolic_volume_from_pd: {_UNDECIDED} (the knot may be a satellite or a composite "
        "in disguise; no rule decides it)"
    )


def _solve_summands(parts, log):
    """The knot of several (or one) prime-looking summands: composite once two are shown to be
    knotted (a non-trivial Alexander polynomial, a hyperbolic structure or a torus knot);
    summands shown to be unknotted drop out; one left undecided leaves the sum undecided."""
    if not parts:
        log("the diagram simplifies to no crossing: unknot")
        return Verdict(0.0, "unknot")
    if len(parts) == 1:
        log(f"crossings after simplification: {len(parts[0][0]) // 2}")
        return _solve_summand(*parts[0], log)
    log(f"{len(parts)} connected summands of {[len(p[0]) // 2 for p in parts]} crossings")
    composite = Verdict(0.0, "composite")
    knotted = [alexander_polynomial(*p) != (1,) for p in parts]
    count = sum(knotted)
    found = Verdict(0.0, "unknot")
    open_ = False
    if count < 2:
        # the summands not known to be knotted first: one of them knotted besides a known one
        # makes a composite
        for p, known in zip(parts, knotted, strict=True):
            if known:
                continue
            log(f"summand of {len(p[0]) // 2} crossings")
            verdict = _solve_summand(*p, log)
            if verdict.kind == _UNDECIDED:
                open_ = True
            elif verdict.kind != "unknot":
                found = verdict
                count += 1
                if count >= 2:
                    break
    if count >= 2:
        log("the diagram is composite: not hyperbolic, volume 0")
        return composite
    if open_:
        return Verdict(math.nan, _UNDECIDED)
    for p, known in zip(parts, knotted, strict=True):
        if known:  # the one knotted summand is the knot
            return _solve_summand(*p, log)
    return found


def _solve_summand(seq, signs, log):
    """One summand: the attempt schedule; when its first attempts find nothing, random
    Reidemeister III moves may show a smaller diagram or a connected sum, decided in its
    place."""
    simpler = []

    def look_for_simpler(stream=0x9E3779B9, per_crossing=_TRIANGLE_MOVES_PER_CROSSING):
        rng = random.Random(_seed(seq, signs) ^ stream)
        got = reduce_by_triangle_moves(seq, signs, per_crossing * len(seq) // 2, rng)
        if got is None:
            return False
        log(f"Reidemeister III moves: summands of {[len(p[0]) // 2 for p in got]} crossings")
        simpler.append(got)
        return True

    verdict = _solve_prime(seq, signs, log, look_for_simpler)
    if not simpler and verdict.kind == _UNDECIDED:
        # nothing decided: a longer walk of moves before giving up
        look_for_simpler(0x27D4EB4F, 4 * _TRIANGLE_MOVES_PER_CROSSING)
    if simpler:
        return _solve_summands(simpler[0], log)
    return verdict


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

    volume: float  # NaN when undecided
    kind: str  # "hyperbolic", "torus", "unknot", "composite" or _UNDECIDED


@dataclass(frozen=True, slots=True)
class Solved:
    """A solution of every equation on one triangulation."""

    volume: float
    negative: int  # flat, degenerate or negatively oriented tetrahedra
    tetrahedra: int
    flat: int  # flat tetrahedra


def _flat(z):
    """True when z lies within _ANGLE_TOL of the real axis as seen from 0 and from 1."""
    h = abs(z.imag)
    return h <= _ANGLE_TOL * abs(z) and h <= _ANGLE_TOL * abs(1 - z)


def _geometric(z):
    """True when the tetrahedron of shape z is positively oriented with every dihedral angle
    above _ANGLE_TOL."""
    if not z.imag > 0.0:
        return False
    a = math.atan2(z.imag, z.real)
    w = 1 / (1 - z)
    b = math.atan2(w.imag, w.real)
    return min(a, b, math.pi - a - b) > _ANGLE_TOL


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
# Only a solution with every tetrahedron positively oriented and none degenerate is a
# hyperbolic structure; one with flat or negatively oriented tetrahedra is passed over (a
# composite knot or a satellite has such solutions too). A knot whose Alexander polynomial is
# a torus knot's, not shown to be that torus knot by its diagram, gets a shorter budget: the
# few hyperbolic knots sharing such a polynomial (10_132 shares 5_1's) find their solution in
# it. When the budget runs out, no rule decides: "no hyperbolic structure found".
# ----------------------------------------------------------------------------------------

# before the schedule: this many fresh triangulations, each tried by Newton's method alone,
# on a random stream of their own (the schedule's draws stay as they are)
_QUICK_ATTEMPTS = 6
_QUICK_SEED = 0x5BD1E995
_ATTEMPT_BUDGET = 48
_TORUS_BUDGET = 6
_TORUS_BUDGET_AFTER = 24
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
    negative = sum(1 for w in z if not _geometric(w))
    return Solved(abs(volume(z)), negative, n, sum(1 for w in z if _flat(w))), resid


def _seed(seq, signs):
    """A seed that depends on the diagram only, so a diagram always gives the same result."""
    return len(seq) * 7919 + sum(x * s for x, s in signs.items())


def _quick_attempts(base, crossings, seed, log):
    """A geometric solution found by Newton's method alone on one of a few fresh
    triangulations, or None, and how many solutions with flat tetrahedra it met. Whether
    Newton reaches the complete structure depends mostly on the triangulation, and a homotopy
    costs tens of Newton solves: trying a few triangulations cheaply first saves most of the
    time on large diagrams."""
    rng = random.Random(seed ^ _QUICK_SEED)
    flats = 0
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
            return got, flats
        flats += got is not None and got.flat > 0
    return None, flats


def _torus_diagram(seq, signs):
    """(p, q) when the diagram is shown to be of the torus knot T(p, q) (q = 1: the unknot): a
    closed braid, every crossing of one sign, carried to (s_1 ... s_{p-1})^q by braid relations
    and conjugation. Only braids with a torus knot's Alexander polynomial are searched."""
    word = closed_braid_word(seq, signs)
    if word is None or len({g > 0 for g in word}) != 1:
        return None
    if not torus_match(alexander_polynomial(seq, signs), len(seq) // 2):
        return None
    return torus_braid(word)


def _solve_prime(seq, signs, log, checkpoint=None):
    """Volume of a signed diagram with no nugatory crossing and one connected summand.
    `checkpoint` is called when the first attempts found no structure; when it returns True
    the search stops there, undecided."""
    undecided = Verdict(math.nan, _UNDECIDED)
    torus = _torus_diagram(seq, signs)
    if torus is not None:
        log(f"a closed braid of the torus knot T{torus}: not hyperbolic, volume 0")
        return Verdict(0.0, "torus" if torus[1] >= 2 else "unknot")
    rng = random.Random(_seed(seq, signs))
    base = octahedral_triangulation(seq, signs)
    log(f"octahedral triangulation: {len(base)} tetrahedra")
    quick, flat_solutions = _quick_attempts(base, len(seq) // 2, _seed(seq, signs), log)
    if quick is not None:
        log(f"geometric solution (all tetrahedra positively oriented): volume {quick.volume:.15g}")
        return Verdict(quick.volume, "hyperbolic")
    if checkpoint is not None and checkpoint():
        return undecided
    budget = 0 if flat_solutions >= _MOST_FLAT_SOLUTIONS else _ATTEMPT_BUDGET
    glue = None
    attempt = 0
    while attempt < budget:
        if attempt == _TORUS_BUDGET and budget == _ATTEMPT_BUDGET:
            # a torus knot's Alexander polynomial without the diagram shown to be that torus
            # knot: a shorter search (the few hyperbolic knots sharing such a polynomial, such
            # as 10_132 with 5_1's, are solved in it); looked at only now, as most knots never
            # get here
            torus = torus_match(alexander_polynomial(seq, signs), len(seq) // 2)
            if torus:
                log(f"Alexander polynomial of the torus knot T{torus}: a shorter search")
                budget = _TORUS_BUDGET_AFTER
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
            f"solution with {got.negative} flat or negatively oriented tetrahedra (volume "
            f"{got.volume:.15g}): not a hyperbolic structure"
        )
        if got.flat:
            flat_solutions += 1
            if flat_solutions >= _MOST_FLAT_SOLUTIONS:
                log(f"{flat_solutions} solutions with flat tetrahedra: the search stops")
                break
    log(f"{_UNDECIDED}")
    return undecided
