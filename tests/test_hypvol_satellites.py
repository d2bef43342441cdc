"""Knots that are not hyperbolic and do not look it: satellites, connected sums drawn so that
they do not look split, and diagrams of the unknot that Reidemeister I and II moves cannot
undo. No such knot may get a positive volume, from either path.

Satellites are built here from braid words: the (2, q)-cable of a closed braid is the closure
of its 2-cable braid with the framing turned; the untwisted Whitehead double is the 2-cable with
its first two strands joined by a clasp instead of closed. Each construction was checked once
against SnapPy 3.3.2 (Alexander polynomial; SnapPy's solutions of these knots all contain flat
or degenerate tetrahedra) and by the Alexander polynomial here: Δ(t) = 1 for the untwisted
doubles, Δ_K(t²) Δ_T(2,q)(t) for the cables. The scrambled connected sums and the hard unknot
diagrams (tests/data/hypvol_hidden.json) were drawn by spherogram from visibly split sums and
from the unknot by random Reidemeister moves that add crossings.
"""

import json
import math
import os
import pathlib

import pytest

import vkt_hypvol_no_deps as solver
from reference import braid_passages, pd_from_passages
from vkt_hypvol_no_deps.alexander import _poly_mul, alexander_polynomial
from vkt_hypvol_no_deps.braid import closed_braid_word, torus_braid
from vkt_hypvol_no_deps.diagram import (
    passages_from_pd,
    prime_summands,
    reduce_by_triangle_moves,
    remove_kinks,
    signs_from_planarity,
)

try:
    from vkt._native import hyperbolic_volume_report
except ImportError:  # the private extension is not built: the pure path alone
    hyperbolic_volume_report = None

UNDECIDED = "no hyperbolic structure found"
DATA = json.loads((pathlib.Path(__file__).parent / "data" / "hypvol_hidden.json").read_text())


# ---------------------------------------------------------------------------------------
# Constructions
# ---------------------------------------------------------------------------------------


def _bundle(word):
    """Each crossing of the closure of `word` as the crossing of two pairs of parallel strands
    (the 2-cable in the blackboard framing), and the exponent sum (the writhe)."""
    out = []
    for g in word:
        i, e = abs(g), (1 if g > 0 else -1)
        out += [e * 2 * i, e * (2 * i - 1), e * (2 * i + 1), e * 2 * i]
    return out, sum(1 if g > 0 else -1 for g in word)


def cable_word(word, q):
    """Braid word whose closure is the (2, q)-cable of the closure of `word` (q odd): the
    parallel pair turned q half-twists against the Seifert framing."""
    out, writhe = _bundle(word)
    twist = q - 2 * writhe
    return [1 if twist > 0 else -1] * abs(twist) + out


def whitehead_double_passages(word, clasp=1):
    """Passages of the untwisted Whitehead double of the closure of `word`: the 2-cable with
    the framing turned to the Seifert framing, the strands at positions 1 and 2 cut where they
    close and joined by a cap (at the top) and a cup (at the bottom) that clasp; `clasp` = +1
    or -1 picks which of the two hooks over."""
    bundle, writhe = _bundle(word)
    b = [-1 if writhe > 0 else 1] * (2 * abs(writhe)) + bundle
    c1, c2 = len(b), len(b) + 1  # the clasp's crossings, left and right
    top = clasp > 0  # the cap over at c1 and under at c2 (else the reverse)
    passages = []

    def through(pos, down):
        order = range(len(b)) if down else range(len(b) - 1, -1, -1)
        for j in order:
            g = b[j]
            i = abs(g)
            # going down from i to i + 1 (or up from i + 1 to i): over when g > 0
            if pos == i + (0 if down else 1):
                passages.append((j, g > 0))
                pos = i + (1 if down else 0)
            elif pos == i + (1 if down else 0):
                passages.append((j, g < 0))
                pos = i + (0 if down else 1)
        return pos

    pos, down = 1, True
    while True:
        pos = through(pos, down)
        if pos >= 3:
            continue  # closed around the axis: on in the same direction
        if down:  # the cup, from one bottom end to the other
            passages += [(c1, not top), (c2, top)] if pos == 1 else [(c2, top), (c1, not top)]
            pos, down = 3 - pos, False
            continue
        passages += [(c1, top), (c2, not top)] if pos == 1 else [(c2, not top), (c1, top)]
        if pos == 2:
            return passages  # back at the start: down from position 1
        pos, down = 2, True


def alexander(pd):
    seq = passages_from_pd(pd)
    return alexander_polynomial(seq, signs_from_planarity(seq))


TREFOIL, FIGURE_EIGHT, FIVE_TWO = [1, 1, 1], [1, -2, 1, -2], [1, 1, 1, 2, -1, 2]
COMPANIONS = {"3_1": TREFOIL, "4_1": FIGURE_EIGHT, "5_2": FIVE_TWO}


def whitehead_double(name, clasp=1):
    return pd_from_passages(whitehead_double_passages(COMPANIONS[name], clasp))


def cable(name, q):
    return pd_from_passages(braid_passages(cable_word(COMPANIONS[name], q)))


def connected_sum(first, second):
    """The passages of one code after the other: a visibly split diagram."""
    a = passages_from_pd(first)
    b = passages_from_pd(second)
    base = 1 + max(x for x, _ in a)
    return pd_from_passages(list(a) + [(base + x, over) for x, over in b])


# ---------------------------------------------------------------------------------------
# Both paths
# ---------------------------------------------------------------------------------------


def _path(name, monkeypatch):
    """(report or None, volume function) of one path: the native report with the package's
    function, or the package's function with the native path switched off."""
    if name == "native":
        if hyperbolic_volume_report is None:
            pytest.skip("the private extension is not built")
        return hyperbolic_volume_report, solver.hyperbolic_volume_from_pd
    monkeypatch.setenv("VKT_HYPVOL_PURE_PYTHON", "1")
    return None, solver.hyperbolic_volume_from_pd


@pytest.fixture(params=["native", "pure"])
def path(request, monkeypatch):
    """Each path in turn."""
    return _path(request.param, monkeypatch)


# the pure path runs its whole budget of attempts on a satellite (10-25 s each): two run in
# the suite, all with VKT_HYPVOL_PURE_SWEEP=1
PURE_SATELLITES = ["C(3_1;2,5)", "Wh(3_1)+"]


def assert_undecided(path, pd):
    report, volume = path
    if report is not None:
        got = report(pd)
        assert got["kind"] == UNDECIDED
        assert math.isnan(got["volume"])
    with pytest.raises(RuntimeError, match=UNDECIDED):
        volume(pd)


# ---------------------------------------------------------------------------------------
# The constructions themselves
# ---------------------------------------------------------------------------------------


@pytest.mark.parametrize("name", list(COMPANIONS))
@pytest.mark.parametrize("clasp", [1, -1])
def test_whitehead_doubles_are_untwisted(name, clasp):
    # an untwisted double has the unknot's Alexander polynomial; one full twist too many or
    # too few would give 1 -/+ 2t + t^2 style polynomials (with Δ(1) = 1)
    assert alexander(whitehead_double(name, clasp)) == (1,)


@pytest.mark.parametrize(
    "name, q, want",
    [
        ("3_1", 5, (1, -1, 0, 0, 1, 0, 0, -1, 1)),
        ("3_1", 1, (1, 0, -1, 0, 1)),
        ("4_1", 3, (-1, 1, 2, -3, 2, 1, -1)),
    ],
)
def test_cables_have_the_cable_alexander_polynomial(name, q, want):
    # Δ_K(t^2) Δ_T(2,q)(t): 3_1 (1 -1 1), T(2,5) (1 -1 1 -1 1), 4_1 (-1 3 -1), T(2,3) (1 -1 1)
    got = alexander(cable(name, q))
    assert got in (want, tuple(-c for c in want))


# ---------------------------------------------------------------------------------------
# Satellites: no structure, no number
# ---------------------------------------------------------------------------------------

SATELLITES = {
    "Wh(3_1)+": lambda: whitehead_double("3_1", 1),
    "Wh(3_1)-": lambda: whitehead_double("3_1", -1),
    "Wh(4_1)+": lambda: whitehead_double("4_1", 1),
    "C(3_1;2,5)": lambda: cable("3_1", 5),
    "C(3_1;2,1)": lambda: cable("3_1", 1),
    "C(4_1;2,1)": lambda: cable("4_1", 1),
    "C(5_2;2,3)": lambda: cable("5_2", 3),
}


def satellite_cases():
    pure = list(SATELLITES) if os.environ.get("VKT_HYPVOL_PURE_SWEEP") else PURE_SATELLITES
    return [("native", n) for n in SATELLITES] + [("pure", n) for n in pure]


@pytest.mark.parametrize("which, name", satellite_cases(), ids=lambda x: x)
def test_satellites_get_no_volume(monkeypatch, which, name):
    assert_undecided(_path(which, monkeypatch), SATELLITES[name]())


@pytest.mark.parametrize("summand", ["4_1", "5_2"])
def test_a_sum_with_a_whitehead_double_gets_no_volume(monkeypatch, summand):
    # the double's summand has Δ = 1 but is knotted: the sum is not the other summand
    # (native path; the pure path decides the same way, at 20-40 s a case)
    pd = connected_sum(
        pd_from_passages(braid_passages(COMPANIONS[summand])), whitehead_double("3_1")
    )
    assert_undecided(_path("native", monkeypatch), pd)


# ---------------------------------------------------------------------------------------
# Hidden composites and hard unknot diagrams
# ---------------------------------------------------------------------------------------


@pytest.mark.parametrize("case", DATA["sums"], ids=lambda c: c["name"])
def test_scrambled_connected_sums_are_composite(path, case):
    report, volume = path
    pd = case["pd"]
    if report is not None:
        got = report(pd)
        assert (got["volume"], got["kind"]) == (0.0, "composite")
    assert volume(pd) == 0.0  # exactly: a rule decided


@pytest.mark.parametrize("case", DATA["unknots"], ids=lambda c: c["name"])
def test_hard_unknot_diagrams_are_the_unknot(path, case):
    report, volume = path
    if report is not None:
        got = report(case["pd"])
        assert (got["volume"], got["kind"]) == (0.0, "unknot")
    assert volume(case["pd"]) == 0.0


# ---------------------------------------------------------------------------------------
# Torus knots recognised from their diagrams
# ---------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "word, want",
    [
        ([1, 1, 1, 2, 1, 1, 1, 2], (3, 4)),  # KnotInfo's braid of 8_19
        ([1, 1, 1, 1, 1, 2, 1, 1, 1, 2], (3, 5)),  # 10_124
        ([2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3], (4, 5)),
        ([-1, -1, -1, -1, -1, -1, -1], (2, 7)),
        ([1, 2], (3, 1)),  # the unknot
    ],
)
def test_torus_braids_are_recognised(word, want):
    assert torus_braid(word) == want


@pytest.mark.parametrize(
    "word",
    [
        [1, -2, 1, -2],  # 4_1: mixed signs
        [1, 1, 1, 2, -1, 2],  # 5_2
        [1, 1, 1, 2, 2, 2],  # 3_1 # 3_1: a positive braid as long as (s_1 s_2)^3
    ],
)
def test_other_braids_are_not_torus_knots(word):
    assert torus_braid(word) is None


def test_the_braid_word_read_from_a_diagram_gives_the_same_knot():
    # random closures of mixed braids: the word read around the axis from the diagram alone
    # has a closure with the same Alexander polynomial (checked on 60 knots)
    import random

    rng = random.Random(11)
    checked = 0
    while checked < 60:
        strands = rng.randint(2, 5)
        word = [
            rng.choice([-1, 1]) * rng.randint(1, strands - 1) for _ in range(rng.randint(3, 14))
        ]
        try:
            pd = pd_from_passages(braid_passages(word))
        except ValueError:
            continue
        seq = passages_from_pd(pd)
        signs = signs_from_planarity(seq)
        read = closed_braid_word(seq, signs)
        assert read is not None and len(read) == len(word)
        assert alexander(pd_from_passages(braid_passages(read))) == alexander_polynomial(seq, signs)
        checked += 1


@pytest.mark.parametrize("case", DATA["sums"] + DATA["unknots"], ids=lambda c: c["name"])
def test_triangle_moves_keep_the_knot(case):
    # the summands the Reidemeister III walk ends with have Alexander polynomials whose product
    # is the whole diagram's (the polynomial is multiplicative under connected sum), each
    # computed from its own diagram
    import random

    seq = remove_kinks(passages_from_pd(case["pd"]))
    [(seq, signs)] = prime_summands(seq, signs_from_planarity(seq))
    parts = reduce_by_triangle_moves(seq, signs, 2 * len(seq), random.Random(1))
    assert parts is not None
    product = (1,)
    for part in parts:
        product = _poly_mul(product, alexander_polynomial(*part))
    assert tuple(product) == alexander_polynomial(seq, signs)
