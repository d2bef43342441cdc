"""The pipeline: PD code -> signed, simplified diagram -> ideal triangulation -> shapes ->
volume, with the schedule of attempts that varies the triangulation until the equations give
a geometric solution or show the knot is not hyperbolic."""

import math
import random
import sys
from dataclasses import dataclass

from .collapse import remove_finite_vertices
from .diagram import passages_from_pd, remove_kinks, signs_from_planarity, simplify_diagram
from .equations import cusp_equations, edge_equations, log_residuals
from .newton import continuation, newton
from .simplify import random_two_three, simplify_triangulation
from .triangulation import octahedral_triangulation
from .volume import volume

# a solution is accepted when every equation holds to this
_RESIDUAL_TOL = 1e-10
# a tetrahedron is positively oriented when Im z exceeds this
_POSITIVE_TOL = 1e-9
# a solution whose volume is below this has volume zero (a flat or degenerate one)
_ZERO_VOLUME_TOL = 1e-8
# the shape of the regular ideal tetrahedron, where the homotopy and one Newton search start
_REGULAR_SHAPE = complex(0.5, math.sqrt(3) / 2)


def hyperbolic_volume_from_pd(pd, verbose=False):
    """Hyperbolic volume of the complement of the knot with PD code `pd` (0.0 if not hyperbolic).

    `pd` is a sequence of crossings (under in, over in, under out, over out) with arc labels
    1 .. 2K numbered consecutively along the knot. Raises ValueError for a malformed or
    non-planar code and RuntimeError when the gluing equations cannot be solved.
    """
    log = _Log(verbose)
    seq = passages_from_pd(pd)
    log(f"crossings in the code: {len(seq) // 2}")
    seq = remove_kinks(seq)
    if not seq:
        log("the diagram untwists to no crossing: unknot")
        return 0.0
    signs = signs_from_planarity(seq)
    seq, signs = simplify_diagram(seq, signs)
    log(f"crossings after simplification: {len(seq) // 2}")
    if not seq:
        log("the diagram simplifies to no crossing: unknot")
        return 0.0
    return _volume_of_diagram(seq, signs, log)


class _Log:
    """Writes the steps of a solve to standard error when verbose, else nothing."""

    def __init__(self, on):
        self.on = bool(on)

    def __call__(self, text):
        if self.on:
            print("vkt_hypvol_no_deps: " + text, file=sys.stderr)


# ----------------------------------------------------------------------------------------
# The attempt schedule
#
# A triangulation may have no positively oriented solution although the knot is hyperbolic
# (the homotopy then ends on a flat or negatively oriented tetrahedron), so the solve is
# repeated on other triangulations of the same complement. Attempts come in rounds of
# _ROUND_LENGTH: the first attempt of a round builds a fresh ideal triangulation (other
# random collapse choices, simplified, then shaken by random 2-3 moves to make it smaller),
# and so does any attempt after one whose triangulation failed. The others change the
# previous triangulation by 1 to _MOST_TWO_THREE_MOVES random 2-3 moves (cycling with the
# attempt index), small steps to a neighbouring triangulation whose shapes may all be
# positively oriented. Odd attempts then simplify again; even ones keep the new tetrahedra.
#
# The homotopy from the regular shapes settles most hyperbolic knots in the first attempts.
# What it cannot do is show that a knot is not hyperbolic: that needs the product-form
# Newton search from several starts, which also reaches flat and other non-geometric
# solutions. It runs on odd attempts, and on every attempt from _HOMOTOPY_ONLY_BEFORE on.
# The knot is declared non-hyperbolic (volume 0) when only zero-volume solutions were found:
# early once _ZERO_SOLUTIONS_TO_STOP of them are in and _ATTEMPTS_BEFORE_STOP attempts are
# done, otherwise at the end of the budget.
# ----------------------------------------------------------------------------------------

_ATTEMPT_BUDGET = 24
_ROUND_LENGTH = 4
_MOST_TWO_THREE_MOVES = 3
_HOMOTOPY_ONLY_BEFORE = 8
_ZERO_SOLUTIONS_TO_STOP = 3
_ATTEMPTS_BEFORE_STOP = 12
# a fresh triangulation is shaken this many times, each by this many random 2-3 moves and a
# simplification; the smallest result is kept
_SHAKES = 4
_SHAKE_MOVES = 3


@dataclass(frozen=True, slots=True)
class Attempt:
    """What attempt `index` of the schedule does (see the schedule above)."""

    index: int
    fresh: bool  # build a fresh ideal triangulation
    two_three_moves: int  # otherwise: random 2-3 moves on the previous triangulation ...
    simplify: bool  # ... followed by 2-0 and 3-2 simplification
    newton_search: bool  # run the product-form Newton search after the homotopy
    may_stop_at_zero: bool  # enough attempts done to declare volume 0 early


def attempt_schedule(index):
    """The plan of attempt `index` (0-based)."""
    return Attempt(
        index=index,
        fresh=index % _ROUND_LENGTH == 0,
        two_three_moves=1 + index % _MOST_TWO_THREE_MOVES,
        simplify=index % 2 == 1,
        newton_search=index % 2 == 1 or index >= _HOMOTOPY_ONLY_BEFORE,
        may_stop_at_zero=index + 1 >= _ATTEMPTS_BEFORE_STOP,
    )


_SCHEDULE = tuple(attempt_schedule(index) for index in range(_ATTEMPT_BUDGET))


def _fresh_triangulation(base, rng, log):
    """An ideal triangulation from the octahedral one: collapse, simplify, then keep the
    smallest of a few random shakes. None when the collapse gets stuck."""
    glue = remove_finite_vertices(base, rng, log)
    if glue is None:
        return None
    glue = simplify_triangulation(glue)
    for _ in range(_SHAKES):
        other = glue
        for _ in range(_SHAKE_MOVES):
            other = random_two_three(other, rng)
        other = simplify_triangulation(other)
        if len(other) < len(glue):
            glue = other
    log(f"simplified to {len(glue)} tetrahedra")
    return glue


def _volume_of_diagram(seq, signs, log):
    """Volume of the signed, simplified diagram (at least one crossing): attempts on the
    schedule until one gives a geometric solution or only zero-volume solutions are found."""
    # the random stream depends on the diagram only, so a diagram always gives the same result
    rng = random.Random(len(seq) * 7919 + sum(x * s for x, s in signs.items()))
    base = octahedral_triangulation(seq, signs)
    log(f"octahedral triangulation: {len(base)} tetrahedra")
    found_zero = 0
    found_other = 0.0
    glue = None
    for plan in _SCHEDULE:
        if glue is None or plan.fresh:
            glue = _fresh_triangulation(base, rng, log)
            if glue is None:
                continue
        else:
            for _ in range(plan.two_three_moves):
                glue = random_two_three(glue, rng)
            log(f"{plan.two_three_moves} random 2-3 moves")
            if plan.simplify:
                glue = simplify_triangulation(glue)
        try:
            eqs = edge_equations(glue) + cusp_equations(glue)
        except RuntimeError:
            glue = None
            continue
        n = len(glue)
        # the homotopy keeps one cusp equation: with the edges it fixes the complete
        # structure, and the other cusp curve then holds by itself (checked below)
        z, _ = continuation(eqs[:-1], [_REGULAR_SHAPE] * n)
        resid = max(abs(r) for r in log_residuals(eqs, z))
        log(
            f"attempt {plan.index}: {n} tetrahedra, continuation from the regular shapes: "
            f"residual {resid:.3g}"
        )
        if resid < _RESIDUAL_TOL and all(w.imag > _POSITIVE_TOL for w in z):
            vol = volume(z)
            log(f"geometric solution (all tetrahedra positively oriented): volume {vol:.15g}")
            return vol
        if not plan.newton_search:
            continue
        # Newton on the branch-free product form from the regular shapes, from random shapes
        # in the upper half plane and from random flat ones
        starts = [[_REGULAR_SHAPE] * n]
        starts.append([complex(rng.uniform(-1.5, 2.5), rng.uniform(0.05, 1.5)) for _ in range(n)])
        starts.append([complex(rng.uniform(-1.5, 2.5), 0.0) for _ in range(n)])
        for z0 in starts:
            z, resid = newton(eqs, z0)
            log(f"attempt {plan.index}: {n} tetrahedra, product-form Newton residual {resid:.3g}")
            if not resid < _RESIDUAL_TOL:
                continue
            vol = volume(z)
            # all tetrahedra oriented alike; the product form also holds where angle sums are
            # off by multiples of 2 pi, so the log form must hold too
            if all(w.imag > _POSITIVE_TOL for w in z) or all(w.imag < -_POSITIVE_TOL for w in z):
                if max(abs(r) for r in log_residuals(eqs, z)) < _RESIDUAL_TOL:
                    log(
                        "geometric solution (all tetrahedra positively oriented): "
                        f"volume {abs(vol):.15g}"
                    )
                    return abs(vol)
            if abs(vol) < _ZERO_VOLUME_TOL:
                found_zero += 1
                log("solution of zero volume")
            else:
                found_other = max(found_other, abs(vol))
                log(f"non-geometric solution, volume {abs(vol):.15g} (a lower bound)")
        if plan.may_stop_at_zero and found_zero >= _ZERO_SOLUTIONS_TO_STOP and not found_other:
            break
    if found_zero and not found_other:
        log("only solutions of zero volume: the knot is not hyperbolic")
        return 0.0
    raise RuntimeError(
        "hyperbolic_volume_from_pd: the gluing equations could not be solved "
        "(no geometric solution within the attempt budget)"
    )
