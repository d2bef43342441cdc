"""The native volume solver (vkt._native) and the pure-Python one on the same PD codes.

Oracles: published volumes with 13-16 digits, KnotInfo's table (10 decimals), SnapPy's
high-precision volumes of two 40-crossing braid closures (computed once and written here),
and exact facts: torus knots and composite knots are not hyperbolic. The full sweep of every
prime knot up to 12 crossings runs with VKT_HYPVOL_SWEEP=1 (`make test-hypvol-sweep`).
"""

import json
import math
import os
import pathlib
import random
import re

import pytest

import vkt_hypvol_no_deps as solver
from reference import (
    PUBLISHED_VOLUMES,
    braid_passages,
    knotinfo_prime_knots,
    pd_from_knotinfo,
    pd_from_passages,
)

native = pytest.importorskip("vkt._native", reason="the private extension is not built")

MODULE_VOLUME = native.hyperbolic_volume_report


def report(pd):
    return MODULE_VOLUME(pd)


# ---------------------------------------------------------------------------------------
# PD codes: KnotInfo's (counter-clockwise from the incoming under strand) converted to
# (under in, over in, under out, over out); braid closures; connected sums
# ---------------------------------------------------------------------------------------


def torus_pd(p, q):
    return pd_from_passages(braid_passages(list(range(1, p)) * q))


def connected_sum(*pds):
    """The passages of each code one after the other: a visibly composite diagram."""
    passages = []
    for pd in pds:
        base = 1 + max((x for x, _ in passages), default=-1)
        passages += [(base + x, over) for x, over in solver._passages_from_pd(pd)]
    return pd_from_passages(passages)


def mirror(pd):
    return [[oi, ui, oo, uo] for ui, oi, uo, oo in pd]


def relabel_from(pd, shift):
    n = 2 * len(pd)
    return [[(v - 1 - shift) % n + 1 for v in c] for c in pd]


def reverse(pd):
    n = 2 * len(pd)
    return [[n + 1 - v for v in (uo, oo, ui, oi)] for ui, oi, uo, oo in pd]


@pytest.fixture(scope="module")
def table():
    """KnotInfo's prime knots up to 12 crossings: name -> (PD in this convention, volume)."""
    database = pytest.importorskip("database_knotinfo")
    rows = knotinfo_prime_knots(database.link_list(), max_crossings=12)
    return {
        name: (pd_from_knotinfo(json.loads(row["pd_notation"])), float(row["volume"] or 0))
        for name, row in rows.items()
    }


# ---------------------------------------------------------------------------------------
# Volumes against independent values
# ---------------------------------------------------------------------------------------

# Published volumes (SnapPy at high precision), 13-16 digits.
PUBLISHED = PUBLISHED_VOLUMES


@pytest.mark.parametrize("name", list(PUBLISHED))
def test_native_volume_matches_published_values_to_round_off(table, name):
    # 2e-13: Newton is finished to round-off; the sum of 2-20 Bloch-Wigner terms of size ~1
    # carries a few ulps, and the reference values themselves end at 13-16 digits
    assert report(table[name][0])["volume"] == pytest.approx(PUBLISHED[name], abs=2e-13)


# Hard cases of the pure-Python path: 10_132 (shares 5_1's Alexander polynomial, solved with
# a negatively oriented tetrahedron and confirmed by a second triangulation), 11a_367 (the
# torus knot T(2,11)), 11n_82 / 12a_821 / 12a_1190 (off by 8e-12 without a final Newton step),
# 12n_410 (slow convergence through the normal equations).
HARD = ["10_132", "11a_367", "11n_82", "12a_821", "12a_1190", "12n_410", "12n_242", "12n_500"]


@pytest.mark.parametrize("name", HARD)
def test_native_volume_of_hard_cases_matches_knotinfo(table, name):
    pd, volume = table[name]
    # 1e-10: KnotInfo cuts its volumes after 10 decimals (12a_821: 18.27413277499... -> ...749)
    assert report(pd)["volume"] == pytest.approx(volume, abs=1e-10)


# SnapPy 3.3's high-precision volumes of the closures of these 4-strand braids (40 and 41
# crossings; the diagrams keep 35 and 33 after simplification).
BRAIDS = [
    (
        [
            2,
            -1,
            -1,
            -1,
            3,
            3,
            -1,
            3,
            2,
            3,
            1,
            3,
            -2,
            1,
            -1,
            1,
            -2,
            -2,
            1,
            -1,
            -1,
            -1,
            -3,
            -3,
            -2,
            -2,
            -1,
            -1,
            -3,
            -2,
            -3,
            -3,
            -3,
            3,
            -2,
            -1,
            -3,
            2,
            1,
            -3,
            1,
        ],
        39.29328726960203172,
    ),
    (
        [
            1,
            3,
            -3,
            1,
            -1,
            1,
            -3,
            -2,
            3,
            -3,
            1,
            -2,
            3,
            1,
            1,
            -1,
            1,
            -2,
            3,
            -2,
            1,
            -3,
            -3,
            -3,
            1,
            -2,
            -2,
            -1,
            3,
            -2,
            -3,
            2,
            1,
            3,
            2,
            -1,
            -2,
            -2,
            1,
            3,
            -2,
        ],
        48.65630307411070312,
    ),
]


@pytest.mark.parametrize("word, volume", BRAIDS, ids=["braid-41a", "braid-41b"])
def test_native_volume_of_forty_crossing_diagrams_matches_snappy(word, volume):
    pd = pd_from_passages(braid_passages(word))
    # 1e-12: both are finished to round-off; ~50 tetrahedra of volume ~1 each
    assert report(pd)["volume"] == pytest.approx(volume, abs=1e-12)


# Closures of random braids (bench/bench_hypvol.py's random_braid with strands, length, seed
# (4, 40, 2), (5, 80, 2), (6, 150, 0), ...) and SnapPy 3.3.2's high-precision volumes of them,
# computed once and written here. Each once had no solution: the first a homotopy path that
# must pass a negatively oriented tetrahedron, the others triangulations left too large by 2-0
# and 3-2 moves alone.
LARGE = {
    "braid-41": (
        "-3 1 -2 -2 3 -2 3 -3 3 -2 -2 2 3 3 2 3 -3 -3 -2 3 -2 3 3 -1 -2 -3 1 -2 -2 -2 -1 2 3 -2 "
        "-1 1 3 -3 3 2 3",
        26.804014064759742369,
    ),
    "braid-80": (
        "-1 -3 -3 2 -2 4 4 1 -3 3 4 -2 -2 -2 2 -3 -4 3 3 2 4 -4 4 4 3 4 -3 -3 3 4 2 3 -3 -2 -1 "
        "-3 -1 -3 -2 -4 -1 3 -2 -1 -1 -1 -3 2 -2 -4 -2 -1 -3 -3 4 -3 1 4 -4 -1 1 -4 -4 3 -3 3 1 "
        "-1 1 -2 -1 2 -2 -4 -3 -2 3 3 -2 -4",
        56.108026602580724331,
    ),
    "braid-151": (
        "5 -4 1 3 2 3 1 -1 1 -4 2 4 -2 3 -3 1 2 1 5 1 -3 -3 -4 1 2 3 -1 1 -3 5 4 -3 3 -5 -1 -3 5 "
        "1 -2 -4 3 -5 -5 -4 3 4 5 -2 -1 4 2 3 4 -4 5 4 -4 2 1 -1 4 1 -1 1 1 -5 -3 2 -5 2 -4 3 2 4 "
        "2 2 2 -2 3 4 4 -2 2 -4 -2 -2 1 -2 5 -5 3 4 -5 5 4 4 -3 1 -1 -3 -3 -2 -4 -5 5 -4 -3 -5 -3 "
        "5 3 1 -2 1 -5 2 -3 3 3 3 -1 5 -1 4 1 4 4 -1 -2 -2 2 5 -4 1 -2 2 -3 3 1 5 -3 5 5 3 -1 -5 "
        "-2 2 -3 -5 1",
        115.33689515703830425,
    ),
    # (5, 80, 0) and (6, 150, 2): the collapses that remove the finite vertices decide how far
    # simplification gets; after the highest-degree collapses alone the first stays at 80-83
    # tetrahedra (SnapPy 3.3.2: 58) and Newton finds no solution there
    "braid-80-seed-0": (
        "4 -3 4 4 2 -3 -1 2 1 -3 1 4 2 4 1 -1 1 3 -3 -2 -2 -4 -1 4 -3 1 2 4 -4 2 2 -2 -3 1 -2 "
        "-1 -4 2 -4 4 3 -3 -4 2 -1 1 -3 -3 1 -2 -1 -1 -2 -4 -3 -1 -2 -1 2 -1 1 1 -1 3 2 -4 -1 "
        "2 3 2 -1 -2 3 -4 -1 4 3 3 -1 1",
        51.364828458339490367,
    ),
    "braid-151-seed-2": (
        "-5 1 5 -5 2 -4 -4 5 -4 1 2 5 -4 4 4 3 1 -5 -4 1 4 2 -1 2 2 -4 -3 -4 -1 4 5 -4 -1 1 5 "
        "-5 3 3 1 -5 2 3 -1 -4 4 2 -3 1 1 5 2 4 -4 1 3 3 4 -5 -4 -5 -3 -2 5 -5 1 -1 3 -3 1 4 "
        "2 4 4 -4 -3 2 -2 2 2 2 -2 5 4 3 4 5 -3 4 2 3 4 -2 4 -1 -3 -3 -4 -5 2 5 4 -3 2 1 -2 3 "
        "-4 3 -3 -2 -5 -3 5 -2 -1 4 2 5 -3 2 -4 4 5 -5 4 2 4 1 -4 -1 -1 3 1 1 2 -1 -4 -3 1 2 "
        "-4 -5 -2 -1 -5 -5 5 -2 4 -2 -2",
        125.28853599309129207,
    ),
    # (6, 150, 41) and (7, 200, 10): on the smallest triangulations Newton reaches the structure
    # only with a tetrahedron wound once around 0 or 1 (other sheets of the logarithms), which
    # took 22 and 25 attempts while only the smallest collapse choice of a round was tried;
    # another choice of the first round solves
    "braid-151-seed-41": (
        "-5 4 4 1 -5 -5 4 4 -3 -5 -3 -2 3 4 -2 -2 -1 -3 2 -2 2 -3 -4 -1 -5 -3 -1 -3 2 -2 1 -1 "
        "-4 -5 -3 2 1 5 4 4 3 5 2 -1 2 4 4 -4 2 -3 -1 3 2 2 -5 5 1 2 -5 2 2 -1 5 -2 3 2 4 3 1 3 "
        "-3 -5 -1 5 1 1 4 2 2 4 -2 5 -1 -2 1 -3 -5 4 3 3 -1 -1 -4 1 -4 -1 -4 1 -1 -4 -5 -2 -4 "
        "-2 -1 -1 -1 3 -5 3 -2 3 1 4 2 4 -1 -4 5 3 -3 -5 1 5 -3 -2 2 -4 -1 -2 2 -4 -3 5 -1 2 5 "
        "3 1 -4 -5 1 -5 1 4 5 2 -3 -3 -2 -2",
        153.71641951089586159,
    ),
    "braid-200-seed-10": (
        "-6 4 4 5 4 3 5 -2 -3 -1 3 -4 -4 5 -4 2 -5 -6 -2 6 6 3 -4 4 5 -4 -4 -6 -1 4 -2 1 5 -4 "
        "-6 4 -4 -6 3 5 4 -2 -4 -5 -4 2 3 3 3 -3 -4 1 4 -4 -6 -3 -5 -5 1 2 2 1 -6 3 2 1 5 -4 -5 "
        "-2 3 -1 -4 1 -1 -1 5 4 -3 4 -5 -2 -6 -5 -5 6 -4 3 -5 6 -3 6 -2 -5 5 1 6 -6 -4 2 5 -6 4 "
        "-6 5 5 3 -5 6 4 4 6 1 -3 -6 -4 -4 3 4 -3 -4 -3 -4 -3 -2 -3 -2 3 6 4 -1 3 6 3 4 -4 4 -5 "
        "-3 4 -3 1 5 -4 5 3 6 -1 6 5 2 -2 -4 -5 4 -3 -1 -6 2 6 4 -2 -4 3 2 3 -5 -5 3 6 -3 -2 1 "
        "5 -5 -6 3 -4 2 3 2 1 -1 2 3 -1 6 5 5 2 -6 3 -5 6 1 -3 4 3 -4 6",
        188.59489878319584087,
    ),
    # (6, 150, 141): none of the rounds of collapse choices and walks above solves it; the
    # schedule of small triangulations (a fresh one every 4 attempts, random starts) does
    "braid-151-seed-141": (
        "-5 2 1 5 -3 2 5 5 5 -2 3 -5 4 3 3 2 -3 -5 5 1 -1 1 5 4 3 -5 4 -3 -4 -3 1 -3 -3 3 -5 "
        "-1 -5 -4 -4 -3 -3 -4 -5 -3 3 -3 -3 -5 -1 5 1 5 -1 -4 3 -1 3 -3 1 -4 3 2 1 4 5 -4 -2 "
        "1 5 -1 3 1 3 2 5 4 5 -1 4 -1 1 -2 -3 -2 -2 1 3 -1 4 -2 1 -4 -4 -2 -1 2 4 1 2 -2 4 5 "
        "1 4 -2 -3 -4 5 -3 -2 1 2 4 -3 -4 -2 -5 5 3 -3 1 2 3 -4 -1 -5 -2 -5 -4 -3 -2 -3 -5 -5 "
        "-4 -4 -4 5 5 -3 4 4 -1 5 5 2 -4 -3 2 2 -4",
        131.04770089748697925,
    ),
}


@pytest.mark.parametrize("name", list(LARGE))
def test_native_volume_of_large_random_diagrams_matches_snappy(name):
    word, volume = LARGE[name]
    got = report(pd_from_passages(braid_passages([int(g) for g in word.split()])))
    assert got["kind"] == "hyperbolic"
    # 1e-11: finished to round-off; 30-130 tetrahedra of volume ~1 each add a few ulps apiece
    assert got["volume"] == pytest.approx(volume, abs=1e-11)


# vktbindings.pd_from_curve of the library curve 10_101 sampled at 500 points (defaults): a
# 27-crossing code whose triangulations after the highest-degree collapses keep an edge of
# degree 1. Volume: SnapPy 3.3.2's high-precision volume of the census knot 10_101.
PD_10_101_CURVE = [
    [54, 15, 1, 16],
    [28, 1, 29, 2],
    [17, 2, 18, 3],
    [26, 3, 27, 4],
    [39, 4, 40, 5],
    [19, 6, 20, 7],
    [24, 5, 25, 6],
    [36, 7, 37, 8],
    [35, 8, 36, 9],
    [9, 34, 10, 35],
    [33, 10, 34, 11],
    [50, 11, 51, 12],
    [12, 43, 13, 44],
    [48, 13, 49, 14],
    [29, 14, 30, 15],
    [27, 16, 28, 17],
    [18, 41, 19, 42],
    [20, 23, 21, 24],
    [21, 38, 22, 39],
    [37, 22, 38, 23],
    [25, 40, 26, 41],
    [30, 47, 31, 48],
    [52, 31, 53, 32],
    [32, 45, 33, 46],
    [49, 42, 50, 43],
    [51, 44, 52, 45],
    [53, 46, 54, 47],
]


def test_native_volume_of_a_curve_code_with_a_folded_tetrahedron():
    got = report(PD_10_101_CURVE)
    assert got["kind"] == "hyperbolic"
    # 1e-12: finished to round-off; ~16 tetrahedra of volume ~1 each
    assert got["volume"] == pytest.approx(14.687506837621709604, abs=1e-12)


# Codes of library curves (9 and 10 crossings) drawn by pd_from_curve with 23-35 crossings,
# on which no triangulation from the highest-degree collapses alone had a solution.
CURVE_CODES = json.loads(
    (pathlib.Path(__file__).parent / "data" / "hypvol_curve_codes.json").read_text()
)["codes"]


@pytest.mark.parametrize(
    "case", CURVE_CODES, ids=[f"{c['knot']}-{i}" for i, c in enumerate(CURVE_CODES)]
)
def test_native_volume_of_curve_codes_matches_knotinfo(table, case):
    got = report(case["pd"])
    assert got["kind"] == "hyperbolic"
    # 1e-10: KnotInfo cuts its volumes after 10 decimals
    assert got["volume"] == pytest.approx(table[case["knot"]][1], abs=1e-10)


@pytest.mark.parametrize("name", ["8_20", "12n_410"])
def test_native_volume_ignores_mirror_orientation_and_labelling(table, name):
    pd, _ = table[name]
    want = report(pd)["volume"]
    for variant in (mirror(pd), relabel_from(pd, 5), reverse(pd), list(reversed(pd))):
        # 1e-12: each variant gives another triangulation; Newton reaches round-off on each
        assert report(variant)["volume"] == pytest.approx(want, abs=1e-12)


# ---------------------------------------------------------------------------------------
# Non-hyperbolic knots: exactly 0.0, with the rule that decided
# ---------------------------------------------------------------------------------------

TORUS = [(2, n) for n in range(3, 26, 2)] + [(3, 4), (3, 5), (3, 7), (3, 8), (3, 10), (4, 5)]


@pytest.mark.parametrize("p, q", TORUS, ids=[f"T({p},{q})" for p, q in TORUS])
def test_torus_knots_have_volume_zero(p, q):
    got = report(torus_pd(p, q))
    assert (got["volume"], got["kind"]) == (0.0, "torus")


@pytest.mark.parametrize(
    "names",
    [("3_1", "4_1"), ("4_1", "4_1"), ("5_2", "6_2"), ("4_1", "3_1", "8_20")],
    ids=lambda names: "#".join(names),
)
def test_composite_diagrams_have_volume_zero(table, names):
    pd = connected_sum(*(table[n][0] for n in names))
    for variant in (pd, relabel_from(pd, 3)):
        got = report(variant)
        assert (got["volume"], got["kind"]) == (0.0, "composite")


def test_a_summand_that_is_an_unknot_diagram_keeps_the_volume(table):
    # the first summand is a three-crossing diagram of the unknot (a trefoil's diagram with
    # one crossing changed): Reidemeister moves remove it, 5_2 stays
    unknot = pd_from_passages([(0, False), (1, False), (2, True), (0, True), (1, True), (2, False)])
    got = report(connected_sum(unknot, table["5_2"][0]))
    assert got["kind"] == "hyperbolic"
    # 2e-13: round-off of Newton and of the Bloch-Wigner sum
    assert got["volume"] == pytest.approx(PUBLISHED["5_2"], abs=2e-13)


# ---------------------------------------------------------------------------------------
# Invalid input: the same messages as the pure-Python solver
# ---------------------------------------------------------------------------------------

NON_PLANAR = pd_from_passages([(0, True), (1, False), (0, False), (1, True)])


@pytest.mark.parametrize(
    "pd, message",
    [
        ([[1, 2, 2, 3]], "label 3 outside 1..2 (2 x crossings)"),
        ([[1, 1, 1, 2], [3, 4, 4, 3]], "label 1 does not occur exactly twice"),
        ([[1, 2, 3, 4], [3, 4, 1, 2]], "crossing 0 (1, 2, 3, 4) does not run along the knot"),
        ([[1, 1, 2, 2]], "arc 1 enters two crossings"),
        (NON_PLANAR, "the PD code has no planar diagram"),
    ],
    ids=["label-too-large", "label-thrice", "not-consecutive", "arc-enters-twice", "non-planar"],
)
def test_native_rejects_what_is_not_a_knot_diagram(pd, message):
    with pytest.raises(ValueError, match=re.escape("hyperbolic_volume_from_pd: " + message)):
        report(pd)
    with pytest.raises(ValueError, match=re.escape(message)):
        solver.hyperbolic_volume_from_pd(pd)


@pytest.mark.parametrize("pd", [[], [[1, 2, 2, 1]]], ids=["no-crossing", "one-kink"])
def test_native_unknot_diagrams(pd):
    assert report(pd)["volume"] == 0.0


# ---------------------------------------------------------------------------------------
# The Bloch-Wigner function
# ---------------------------------------------------------------------------------------


def test_bloch_wigner_regular_value_and_symmetries():
    # the regular ideal tetrahedron: 3 Lobachevsky(pi/3) = 1.01494160640965362502...;
    # 5e-16: two ulps (the shape itself is rounded)
    assert native.bloch_wigner(0.5, math.sqrt(3) / 2) == pytest.approx(
        1.0149416064096536, abs=5e-16
    )
    rng = random.Random(3)
    for _ in range(50):
        z = complex(rng.uniform(-3, 3), rng.uniform(0.01, 3))
        d = native.bloch_wigner(z.real, z.imag)
        # 1e-14: each form reduces to another branch of the series; a few ulps apart
        for w, sign in ((1 - 1 / z, 1), (1 / (1 - z), 1), (1 / z, -1), (1 - z, -1)):
            assert sign * native.bloch_wigner(w.real, w.imag) == pytest.approx(d, abs=1e-14)
        assert native.bloch_wigner(z.real, -z.imag) == pytest.approx(-d, abs=1e-15)


# ---------------------------------------------------------------------------------------
# Both paths on the same codes
# ---------------------------------------------------------------------------------------

BOTH = ["4_1", "5_2", "6_3", "7_7", "8_17", "8_20", "10_132"]


@pytest.fixture
def pure_python(monkeypatch):
    """vkt_hypvol_no_deps with the native path switched off."""
    monkeypatch.setenv("VKT_HYPVOL_PURE_PYTHON", "1")
    return solver.hyperbolic_volume_from_pd


@pytest.mark.parametrize("name", BOTH)
def test_python_and_native_paths_agree(table, pure_python, name):
    pd, _ = table[name]
    # 1e-12: each path finishes its own triangulation's shapes to round-off
    assert pure_python(pd) == pytest.approx(report(pd)["volume"], abs=1e-12)


def test_the_package_uses_the_native_path_when_importable(table):
    pd, volume = table["12n_410"]  # some 9 s on the pure-Python path
    # 1e-10: KnotInfo cuts its volumes after 10 decimals
    assert solver.hyperbolic_volume_from_pd(pd) == pytest.approx(volume, abs=1e-10)
    assert solver.hyperbolic_volume_from_pd(pd) == report(pd)["volume"]  # the same call


# ---------------------------------------------------------------------------------------
# The sweep: every prime knot up to 12 crossings (opt-in, ~10 s)
# ---------------------------------------------------------------------------------------


@pytest.mark.skipif(not os.environ.get("VKT_HYPVOL_SWEEP"), reason="set VKT_HYPVOL_SWEEP=1")
def test_sweep_every_prime_knot_up_to_twelve_crossings(table):
    wrong = {}
    for name, (pd, volume) in table.items():
        got = report(pd)["volume"]
        if abs(got - volume) > 1e-10:  # KnotInfo cuts its volumes after 10 decimals
            wrong[name] = (got, volume)
    assert len(table) == 2977
    assert wrong == {}
