"""The standard-library volume solver (VKT_HYPVOL_PURE_PYTHON=1) on the hard cases, against
independent values and against the native solver on the same codes.

Oracles: KnotInfo's volumes (10 decimals) and Alexander polynomials, SnapPy's high-precision
volumes of braid closures (computed once and written here), the braid word's own
crossing signs, and exact facts: torus knots and connected sums of knots are not hyperbolic.
The sweep of every prime knot up to 12 crossings on this path, and every code of
data/hypvol_curve_codes.json (a few of them run always), run with VKT_HYPVOL_PURE_SWEEP=1
(`make test-hypvol-pure-sweep`, some minutes).
"""

import json
import os
import pathlib
import random
import re
import statistics
import time

import pytest

import vkt_hypvol_no_deps as solver
from reference import (
    braid_passages,
    connected_sum,
    knotinfo_prime_knots,
    pd_from_knotinfo,
    pd_from_passages,
)
from vkt_hypvol_no_deps.alexander import alexander_polynomial
from vkt_hypvol_no_deps.collapse import remove_finite_vertices
from vkt_hypvol_no_deps.diagram import (
    passages_from_pd,
    prime_summands,
    remove_kinks,
    signs_from_planarity,
)
from vkt_hypvol_no_deps.simplify import simplify_triangulation
from vkt_hypvol_no_deps.triangulation import edge_members, octahedral_triangulation

try:
    from vkt._native import hyperbolic_volume_report
except ImportError:  # the pure path is still tested against the independent values
    hyperbolic_volume_report = None


@pytest.fixture(scope="module")
def table():
    """KnotInfo's prime knots up to 12 crossings: name -> database row."""
    database = pytest.importorskip("database_knotinfo")
    return knotinfo_prime_knots(database.link_list(), max_crossings=12)


def code(table, name):
    return pd_from_knotinfo(json.loads(table[name]["pd_notation"]))


@pytest.fixture
def pure(monkeypatch):
    """The solver with the native path switched off."""
    monkeypatch.setenv("VKT_HYPVOL_PURE_PYTHON", "1")
    return solver.hyperbolic_volume_from_pd


def torus_pd(p, q):
    return pd_from_passages(braid_passages(list(range(1, p)) * q))


# A 41-crossing closure of a 4-strand braid (35 crossings after simplification); its volume
# is SnapPy 3.3's high-precision value, 48.65630307411070312.
BRAID_41 = [1, 3, -3, 1, -1, 1, -3, -2, 3, -3, 1, -2, 3, 1, 1, -1, 1, -2, 3, -2, 1]
BRAID_41 += [-3, -3, -3, 1, -2, -2, -1, 3, -2, -3, 2, 1, 3, 2, -1, -2, -2, 1, 3, -2]
BRAID_41_VOLUME = 48.65630307411070312
# Another 41-crossing 4-strand closure (29 crossings after simplification): most of its
# triangulations lead every homotopy to a solution on other sheets of the logarithms, so the
# attempt budget ran out before one that Newton's method solves directly came up. Its volume
# is SnapPy 3.3's high-precision value.
BRAID_41B = [-3, 1, -2, -2, 3, -2, 3, -3, 3, -2, -2, 2, 3, 3, 2, 3, -3, -3, -2, 3, -2, 3, 3, -1]
BRAID_41B += [-2, -3, 1, -2, -2, -2, -1, 2, 3, -2, -1, 1, 3, -3, 3, 2, 3]
BRAID_41B_VOLUME = 26.80401406475974237
# The 80-crossing closure of a 5-strand braid that bench/bench_hypvol.py draws first (54
# crossings after simplification): the triangulations from the highest-degree collapses lead
# no attempt to a solution within the budget; the smallest of several collapse orders is
# solved at once. Its volume is SnapPy 3.3's high-precision value.
BRAID_80 = [4, -3, 4, 4, 2, -3, -1, 2, 1, -3, 1, 4, 2, 4, 1, -1, 1, 3, -3, -2, -2, -4, -1, 4, -3]
BRAID_80 += [1, 2, 4, -4, 2, 2, -2, -3, 1, -2, -1, -4, 2, -4, 4, 3, -3, -4, 2, -1, 1, -3, -3, 1]
BRAID_80 += [-2, -1, -1, -2, -4, -3, -1, -2, -1, 2, -1, 1, 1, -1, 3, 2, -4, -1, 2, 3, 2, -1, -2]
BRAID_80 += [3, -4, -1, 4, 3, 3, -1, 1]
BRAID_80_VOLUME = 51.36482845833949037

# the trefoil's diagram with one crossing changed: a diagram of the unknot that only
# Reidemeister moves remove
UNKNOT_3 = pd_from_passages([(0, False), (1, False), (2, True), (0, True), (1, True), (2, False)])


def hard_case(table, name):
    """(PD code, independent volume) of each hard case."""
    # 11a_367 is T(2,11) in KnotInfo's table; 10_132 shares 5_1's Alexander polynomial and is
    # solved with a negatively oriented tetrahedron; 12a_821 is off by 8e-12 without Newton
    # steps after the homotopy; 12n_410's Jacobians are badly conditioned
    if name in ("11a_367", "10_132", "12a_821", "12n_410"):
        return code(table, name), float(table[name]["volume"] or 0.0)
    if name == "T(2,11)":
        return torus_pd(2, 11), 0.0
    if name == "T(3,7)":
        return torus_pd(3, 7), 0.0
    if name == "3_1#4_1":
        return connected_sum(code(table, "3_1"), code(table, "4_1")), 0.0
    if name == "5_2#6_2":
        return connected_sum(code(table, "5_2"), code(table, "6_2")), 0.0
    if name == "11n_34#4_1":
        # the Conway knot has Alexander polynomial 1: its summand is solved to tell it knotted
        return connected_sum(code(table, "11n_34"), code(table, "4_1")), 0.0
    if name == "unknot#5_2":
        return connected_sum(UNKNOT_3, code(table, "5_2")), float(table["5_2"]["volume"])
    if name == "braid-41":
        return pd_from_passages(braid_passages(BRAID_41)), BRAID_41_VOLUME
    if name == "braid-41b":
        return pd_from_passages(braid_passages(BRAID_41B)), BRAID_41B_VOLUME
    if name == "braid-80":
        return pd_from_passages(braid_passages(BRAID_80)), BRAID_80_VOLUME
    raise KeyError(name)


HARD = [
    "11a_367",
    "T(2,11)",
    "T(3,7)",
    "3_1#4_1",
    "5_2#6_2",
    "11n_34#4_1",
    "unknot#5_2",
    "10_132",
    "12a_821",
    "12n_410",
    "braid-41",
    "braid-41b",
    "braid-80",
]


@pytest.mark.parametrize("name", HARD)
def test_hard_cases_on_both_paths(table, pure, name):
    pd, want = hard_case(table, name)
    got = pure(pd)
    if want == 0.0:
        assert got == 0.0  # exactly: decided by a rule, not by a small number
    elif name.startswith("braid-"):
        # 1e-12: Newton is finished to round-off; ~50 tetrahedra of volume ~1 each
        assert got == pytest.approx(want, abs=1e-12)
    else:
        # 1e-10: KnotInfo cuts its volumes after 10 decimals
        assert got == pytest.approx(want, abs=1e-10)
    if hyperbolic_volume_report is not None:
        # 1e-12: both paths finish their own triangulation's shapes to round-off
        assert got == pytest.approx(hyperbolic_volume_report(pd)["volume"], abs=1e-12)


@pytest.mark.parametrize("shift", [1, 5, 17])
def test_relabelled_and_mirrored_braid_keeps_its_volume(pure, shift):
    pd = pd_from_passages(braid_passages(BRAID_41))
    n = 2 * len(pd)
    relabelled = [[(v - 1 - shift) % n + 1 for v in c] for c in pd]
    mirrored = [[oi, ui, oo, uo] for ui, oi, uo, oo in relabelled]
    for variant in (relabelled, mirrored):
        # 1e-12: another triangulation, finished to round-off
        assert pure(variant) == pytest.approx(BRAID_41_VOLUME, abs=1e-12)


# pd_from_curve's 27-crossing code of the 500-point library curve of 10_101: every ideal
# triangulation built from it has an edge of degree 1, a tetrahedron folded onto itself, around
# which no shapes of positive volume fit; 2-0, 3-2 and 2-3 moves never remove it
CURVE_10_101 = [
    [54, 15, 1, 16], [28, 1, 29, 2], [17, 2, 18, 3], [26, 3, 27, 4], [39, 4, 40, 5],
    [19, 6, 20, 7], [24, 5, 25, 6], [36, 7, 37, 8], [35, 8, 36, 9], [9, 34, 10, 35],
    [33, 10, 34, 11], [50, 11, 51, 12], [12, 43, 13, 44], [48, 13, 49, 14], [29, 14, 30, 15],
    [27, 16, 28, 17], [18, 41, 19, 42], [20, 23, 21, 24], [21, 38, 22, 39], [37, 22, 38, 23],
    [25, 40, 26, 41], [30, 47, 31, 48], [52, 31, 53, 32], [32, 45, 33, 46], [49, 42, 50, 43],
    [51, 44, 52, 45], [53, 46, 54, 47],
]  # fmt: skip


def test_folded_tetrahedron_is_squashed(table, pure):
    seq, signs = prime_summands(*signed_passages(CURVE_10_101))[0]
    base = octahedral_triangulation(seq, signs)
    for seed in range(3):
        ideal = remove_finite_vertices(base, random.Random(seed), lambda _: None)
        glue = simplify_triangulation(ideal)
        assert min(len(m) for m in edge_members(glue)) >= 2
    # 1e-10: KnotInfo cuts its volumes after 10 decimals
    assert pure(CURVE_10_101) == pytest.approx(float(table["10_101"]["volume"]), abs=1e-10)


# Codes of library curves (9 and 10 crossings) drawn by pd_from_curve with 23-35 crossings.
# 10_112's: collapsing the edges of highest degree first always leaves a tetrahedron folded
# onto itself whose other two faces meet two different neighbours, so no move removes it and
# no shapes fit; other collapse orders avoid it. 10_34's takes the most attempts.
CURVE_CODES = json.loads(
    (pathlib.Path(__file__).parent / "data" / "hypvol_curve_codes.json").read_text()
)["codes"]
CURVE_CI = {"10_112", "10_34", "10_142"}
CURVE_ALL = bool(os.environ.get("VKT_HYPVOL_PURE_SWEEP"))


@pytest.mark.parametrize(
    "case",
    [c for c in CURVE_CODES if CURVE_ALL or c["knot"] in CURVE_CI],
    ids=lambda c: c["knot"],
)
def test_pure_sweep_curve_codes(table, pure, case):
    got = pure(case["pd"])
    # 1e-10: KnotInfo cuts its volumes after 10 decimals
    assert got == pytest.approx(float(table[case["knot"]]["volume"]), abs=1e-10)
    if hyperbolic_volume_report is not None:
        # 1e-12: both paths finish their own triangulation's shapes to round-off
        assert got == pytest.approx(hyperbolic_volume_report(case["pd"])["volume"], abs=1e-12)


def test_collapse_order_decides_whether_a_fold_is_left():
    (case,) = [c for c in CURVE_CODES if c["knot"] == "10_112"]
    seq, signs = prime_summands(*signed_passages(case["pd"]))[0]
    base = octahedral_triangulation(seq, signs)

    def smallest_degree(largest_first, seed):
        ideal = remove_finite_vertices(base, random.Random(seed), lambda _: None, largest_first)
        return min(len(m) for m in edge_members(simplify_triangulation(ideal)))

    assert all(smallest_degree(True, seed) == 1 for seed in range(3))
    assert any(smallest_degree(False, seed) >= 2 for seed in range(6))


NON_PLANAR = pd_from_passages([(0, True), (1, False), (0, False), (1, True)])


@pytest.mark.parametrize(
    "pd, message",
    [
        (NON_PLANAR, "the PD code has no planar diagram"),
        ([[1, 2, 3, 4], [3, 4, 1, 2]], "does not run along the knot"),
        ([[1, 2, 2]], "every crossing needs exactly 4 labels"),
    ],
    ids=["non-planar", "not-consecutive", "three-labels"],
)
def test_pure_path_rejects_what_is_not_a_knot_diagram(pure, pd, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        pure(pd)


@pytest.mark.parametrize("pd", [[], [[1, 2, 2, 1]], UNKNOT_3], ids=["empty", "kink", "three"])
def test_pure_path_unknot_diagrams(pure, pd):
    assert pure(pd) == 0.0


# ---------------------------------------------------------------------------------------
# The steps the rules rest on
# ---------------------------------------------------------------------------------------


def parse_knotinfo_polynomial(text):
    """KnotInfo's '1-3*t+ t^2' as coefficients, lowest power first."""
    coefs = {}
    terms = re.findall(r"([+-]?)\s*(\d+)?\s*\*?\s*(t(?:\^(\d+))?)?", text.replace(" ", ""))
    for sign, number, tee, power in terms:
        if not (number or tee):
            continue
        exponent = int(power) if power else (1 if tee else 0)
        value = int(number) if number else 1
        coefs[exponent] = coefs.get(exponent, 0) + (-value if sign == "-" else value)
    top = max(coefs)
    return tuple(coefs.get(i, 0) for i in range(top + 1))


def signed_passages(pd):
    seq = remove_kinks(passages_from_pd(pd))
    return seq, signs_from_planarity(seq)


@pytest.mark.parametrize(
    "name", ["3_1", "4_1", "8_20", "10_132", "11a_367", "11n_34", "12a_821", "12n_242"]
)
def test_alexander_polynomial_matches_knotinfo(table, name):
    got = alexander_polynomial(*signed_passages(code(table, name)))
    want = parse_knotinfo_polynomial(table[name]["alexander_polynomial"])
    # the polynomial is defined up to sign (and powers of t, removed by both)
    assert got in (want, tuple(-c for c in want))


@pytest.mark.parametrize("length", [41, 151])  # odd: a 4-cycle is an odd permutation
def test_signs_from_planarity_are_the_braid_signs_up_to_a_mirror(length):
    rng = random.Random(length)
    while True:
        word = [rng.choice([-1, 1]) * rng.randint(1, 3) for _ in range(length)]
        try:
            passages = braid_passages(word)
        except ValueError:
            continue  # a link, not a knot
        break
    seq = passages_from_pd(pd_from_passages(passages))
    signs = signs_from_planarity(seq)
    # crossing x of the code is letter x of the word; every generator of one sign gives
    # crossings of one sign, so the products agree when the diagram is recovered (a random
    # word this long gives a prime diagram: one mirror choice for all of it)
    products = {signs[x] * (1 if g > 0 else -1) for x, g in enumerate(word)}
    assert len(products) == 1


# ---------------------------------------------------------------------------------------
# The sweep: every prime knot up to 12 crossings on the pure path (opt-in, some minutes)
# ---------------------------------------------------------------------------------------


@pytest.mark.skipif(not os.environ.get("VKT_HYPVOL_PURE_SWEEP"), reason="VKT_HYPVOL_PURE_SWEEP=1")
def test_pure_sweep_every_prime_knot_up_to_twelve_crossings(table, pure):
    wrong = {}
    seconds = []
    for name, row in table.items():
        start = time.process_time()  # CPU time: the machine may be shared
        try:
            got = pure(code(table, name))
        except RuntimeError as err:
            got = str(err)
        seconds.append((time.process_time() - start, name))
        want = float(row["volume"] or 0.0)
        if isinstance(got, str) or abs(got - want) > 1e-10:  # KnotInfo's 10 decimals
            wrong[name] = (got, want)
    seconds.sort()
    times = [t for t, _ in seconds]
    # the distribution is printed for the record (make test-hypvol-pure-sweep shows it)
    print(
        f"\npure path, {len(times)} knots, CPU time per knot: "
        f"median {statistics.median(times):.3f} s, "
        f"95th percentile {times[int(0.95 * (len(times) - 1))]:.3f} s, "
        f"worst {seconds[-1][0]:.3f} s ({seconds[-1][1]})"
    )
    assert len(table) == 2977
    assert wrong == {}


@pytest.mark.parametrize(
    "z, geometric, flat",
    [
        (complex(0.5, 3**0.5 / 2), True, False),  # the regular ideal tetrahedron
        (complex(0.3, -0.2), False, False),  # negatively oriented
        (complex(2.0, 0.0), False, True),  # flat
        (complex(-3.0, 1e-12), False, True),  # flat within the angle tolerance
        (complex(0.5, 1e-7), False, True),  # positive, but angles of 2e-7 and 4e-7 rad
        (complex(1e7, 1.0), False, True),  # positive, angles of 1e-7 rad and less
        (complex(50.0, 1.0), True, False),  # smallest angle 4e-4 rad
    ],
    ids=["regular", "negative", "flat", "nearly-flat", "thin", "far", "far-but-open"],
)
def test_only_positive_non_degenerate_tetrahedra_make_a_structure(z, geometric, flat):
    # a solution counts only when every tetrahedron has all three dihedral angles above the
    # stated tolerance (1e-6 rad); solutions with flat tetrahedra stop the search early
    from vkt_hypvol_no_deps.solver import _ANGLE_TOL, _flat, _geometric

    assert _ANGLE_TOL == 1e-6
    assert (_geometric(z), _flat(z)) == (geometric, flat)
