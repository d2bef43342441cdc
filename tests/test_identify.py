"""vkt.identify as a user meets it: from a folder outside the repository, with curves (arrays,
lists, objects with points), PD codes, and the bad inputs a user makes.

The shipped library curves are identified under random rotation and resampling; KnotInfo's PD
codes under random relabelling and mirroring (a fixed sample here; every knot up to 12
crossings, and all 9,988 knots of 13 crossings, in the slow sweep: `make test-slow`).
"""

import json
import math
from pathlib import Path

import numpy as np
import pytest

import vkt
from conftest import knotinfo_codes
from reference import (
    braid_passages,
    connected_sum,
    library_curve,
    pd_from_passages,
    random_rotation,
    scrambled,
)
from vkt import pdcodes
from vkt.identify import NOT_IN_TABLE, Identification, identify

ROOT = Path(__file__).resolve().parent.parent
LIBRARY = ROOT / "src" / "knot_fseries"
SHIPPED = sorted(p.name[len("knot.") : -len(".fseries")] for p in LIBRARY.glob("knot.*.fseries"))
TREFOIL = [[1, 5, 2, 4], [3, 1, 4, 6], [5, 3, 6, 2]]  # KnotInfo's 3_1


@pytest.fixture(autouse=True)
def outside_the_repository(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


@pytest.fixture(scope="module")
def knotinfo():
    """KnotInfo's prime knots up to 13 crossings: name -> PD code."""
    return {name: pd for name, (pd, _) in knotinfo_codes(13).items()}


def toggle(name):
    return name[:-1] if name.endswith("*") else name + "*"


@pytest.mark.parametrize("name", SHIPPED)
def test_library_curves_are_named_under_rotation_resampling_and_mirroring(name):
    rng = np.random.default_rng(sum(map(ord, name)))
    result = identify(library_curve(name, int(rng.integers(200, 2001)), rng))
    assert isinstance(result, Identification)
    assert result.in_table
    assert result.name is not None and result.name.rstrip("*") == name
    # The mirror image (a reflection of the curve) flips the chirality wherever it is decided.
    mirrored = identify(library_curve(name, int(rng.integers(200, 2001)), rng) * [1, 1, -1])
    assert mirrored.chirality in {
        "table": {"mirror"}, "mirror": {"table"}, "amphichiral": {"amphichiral"},
        "undecided": {"undecided"},
    }[result.chirality]  # fmt: skip
    expected = (
        result.name if result.chirality in ("amphichiral", "undecided") else toggle(result.name)
    )
    assert mirrored.name == expected


def check_named(result, expected):
    """The single right name, or a list of candidates holding it (mutants)."""
    assert result.in_table
    plain = expected.rstrip("*")
    if result.name is None:
        assert expected in result.candidates or plain in result.candidates
        assert len(result.candidates) > 1
    elif result.chirality == "undecided":
        assert result.name == plain and set(result.candidates) == {plain, plain + "*"}
    else:
        assert result.name == expected


SAMPLE_OR_ALL = pytest.mark.parametrize(
    "full", [False, pytest.param(True, marks=pytest.mark.slow)], ids=["sample", "all"]
)


def sample_names(knotinfo, full):
    if full:
        return [name for name in knotinfo if not name.startswith("13")]
    rng = np.random.default_rng(1216)
    small = sorted(name for name in knotinfo if int(name.split("_")[0].rstrip("an")) <= 12)
    # Knots the exact invariants cannot separate (8_8 and 10_129 by volume; the mutants
    # 11n_34 and 11n_42 not at all), chiral knots with a symmetric Jones polynomial, and a
    # random sample.
    return [
        "8_8",
        "10_129",
        "11n_34",
        "9_42",
        "10_71",
        "4_1",
        *rng.choice(small, 60, replace=False),
    ]


@SAMPLE_OR_ALL
def test_knotinfo_codes_relabelled_and_mirrored(knotinfo, full):
    rng = np.random.default_rng(7)
    for name in sample_names(knotinfo, full):
        pd = knotinfo[name]
        check_named(identify(scrambled(pd, rng)), name)
        result = identify(scrambled(pdcodes.mirror(pd), rng))
        check_named(result, name if result.chirality == "amphichiral" else name + "*")


def test_mutants_come_back_as_a_list(knotinfo):
    # 11n_34 (Conway) and 11n_42 (Kinoshita-Terasaka) share every invariant used, volume too.
    result = identify(knotinfo["11n_34"])
    assert result.name is None and result.in_table
    assert {"11n_34", "11n_42"} <= {c.rstrip("*") for c in result.candidates}
    assert result.invariants["volume"] == pytest.approx(11.2191177253, abs=1e-6)
    assert "one of" in result.status


def test_volume_separates_knots_with_equal_polynomials(knotinfo):
    # 8_8 and 10_129 share the Alexander and Jones polynomials but not the volume.
    for name in ("8_8", "10_129"):
        result = identify(knotinfo[name])
        assert result.name == name
        assert result.candidates == (name,)
        assert "volume" in result.invariants


@pytest.mark.parametrize(
    ("code", "name", "chirality"),
    [
        (TREFOIL, "3_1", "table"),
        (pdcodes.mirror(TREFOIL), "3_1*", "mirror"),
        ([[4, 2, 5, 1], [8, 6, 1, 5], [6, 3, 7, 4], [2, 7, 3, 8]], "4_1", "amphichiral"),
        ([], "0_1", "amphichiral"),
        ([[1, 1, 2, 2]], "0_1", "amphichiral"),
    ],
    ids=["trefoil", "mirror-trefoil", "figure-eight", "empty-code", "kink"],
)
def test_small_codes(code, name, chirality):
    result = identify(code)
    assert (result.name, result.candidates, result.chirality) == (name, (name,), chirality)
    assert result.status == name
    assert identify(np.array(code, dtype=np.int32).reshape(-1, 4)).name == name


def test_invariants_are_reported():
    result = identify(TREFOIL)
    assert result.invariants == {
        "crossings": 3,
        "crossings_simplified": 3,
        "determinant": 3,
        "signature": -2,
        "alexander": (1, -1, 1),
        "jones": (1, (1, 0, 1, -1)),
    }
    assert len(result.diagram) == 3


def test_knots_not_in_the_table(knotinfo):
    # Knots of 13 crossings may share every polynomial invariant with a table knot (13n_37
    # and 12n_399*); the volume tells them apart, so they never get a table name.
    for name in ("13n_37", "13n_5110"):
        result = identify(knotinfo[name])
        assert (result.name, result.in_table, result.kind) == (None, False, "not in table")
        assert result.status == NOT_IN_TABLE


@SAMPLE_OR_ALL
def test_thirteen_crossing_knots_never_get_a_table_name(knotinfo, full):
    names = sorted(name for name in knotinfo if name.startswith("13"))
    if not full:
        names = list(np.random.default_rng(13).choice(names, 150, replace=False))
    for name in names:
        result = identify(knotinfo[name])
        assert result.name is None and not result.in_table, (name, result.status)


@pytest.mark.parametrize(
    ("summands", "status"),
    [
        (["3_1", "3_1"], "3_1#3_1"),
        (["3_1", "3_1*"], "3_1#3_1*"),
        (["4_1", "4_1"], "4_1#4_1"),
        (["3_1", "8_17"], "3_1#8_17"),
        (["5_2", "7_7*"], "5_2#7_7*"),
        (["3_1*", "4_1", "5_1"], "3_1*#4_1#5_1"),
    ],
    ids=["granny", "square", "4_1#4_1", "3_1#8_17", "5_2#7_7*", "three-summands"],
)
def test_composites_are_named_by_their_summands(knotinfo, summands, status):
    rng = np.random.default_rng(len(status))
    codes = [
        pdcodes.mirror(knotinfo[s.rstrip("*")]) if s.endswith("*") else knotinfo[s.rstrip("*")]
        for s in summands
    ]
    total = pdcodes.relabelled(codes[0])
    for code in codes[1:]:
        total = connected_sum(total, pdcodes.relabelled(code))
    result = identify(scrambled(total, rng))
    assert (result.kind, result.status, result.name, result.in_table) == (
        "composite",
        status,
        status,
        False,
    )
    assert [s.name for s in result.summands] == status.split("#")


def test_many_summands_of_too_many_crossings_for_the_polynomials():
    # 21 trefoils: each summand is named, though the whole has too many crossings for the
    # exact Alexander polynomial.
    total = TREFOIL
    for _ in range(20):
        total = connected_sum(total, TREFOIL)
    result = identify(total)
    assert result.status == "#".join(["3_1"] * 21)
    assert result.invariants["signature"] == -42


def circle(n):
    t = 2 * math.pi * np.arange(n) / n
    return np.column_stack([np.cos(t), np.sin(t), np.zeros(n)])


def looped_circle(n):
    """A circle with a small twisted loop: crossings in projection, none in the knot."""
    t = 2 * math.pi * np.arange(n) / n
    return np.column_stack(
        [np.cos(t) + 0.3 * np.cos(2 * t), np.sin(t) + 0.3 * np.sin(2 * t), 0.2 * np.sin(t)]
    )


@pytest.mark.parametrize(
    "points",
    [circle(200), circle(4), looped_circle(300)],
    ids=["circle", "square", "looped-circle"],
)
def test_curves_without_knotting_are_the_unknot(points):
    result = identify(points)
    assert (result.name, result.candidates, result.in_table) == ("0_1", ("0_1",), True)
    assert identify(points.tolist()).name == "0_1"


def test_curve_forms_agree():
    points = library_curve("5_2", 400)

    class Curve:  # what vkt.Knot offers: a points attribute
        def __init__(self, p):
            self.points = p

    expected = identify(points)
    assert identify(points.tolist()) == expected
    assert identify(Curve(points)) == expected
    assert identify(points.astype(np.float32)).name == expected.name
    # A repeated closing point and repeated points change nothing.
    assert identify(np.vstack([points, points[:1]])).name == expected.name
    assert identify(np.repeat(points, 2, axis=0)).name == expected.name


@pytest.mark.parametrize(
    ("x", "message"),
    [
        (None, "got NoneType"),
        ("3_1", "got str"),
        (np.zeros((10, 2)), r"got shape \(10, 2\)"),
        (np.zeros(5), r"got shape \(5,\)"),
        ([[1, 2, 3, 4], [1, 2]], "ragged or non-numeric"),
        (np.ones((3, 4)), "a PD code must hold integer labels"),
        (np.ones((5, 3), dtype=bool), "got dtype bool"),
        ([[0, 0, 0], [1, 0, 0], [0, 1, math.nan]], "non-finite coordinates"),
        ([[0, 0, 0], [1, 0, 0], [0, 0, 0]], "at least 4 distinct points, got 2"),
        ([[0, 0, 0], [1, 0, 0], [0, 1, 0]], "at least 4 distinct points, got 3"),
        ([[0, 0, 0]] * 10, "at least 4 distinct points, got 1"),
        (np.zeros((0, 3)), r"got shape \(0, 3\)"),
        ([[1, 2, 3, 4], [1, 2, 3, 5]], "label 4 does not occur exactly twice"),
        ([[4, 1, 3, 2], [2, 3, 1, 4]], "more than one component"),
        ([[1, 2, 3, 2**40]], "PD labels must fit in 32 bits"),
    ],
    ids=[
        "none",
        "string",
        "two-columns",
        "flat",
        "ragged",
        "float-pd",
        "bool",
        "nan",
        "two-points",
        "triangle",
        "all-equal",
        "empty-curve",
        "label-once",
        "link",
        "huge-label",
    ],
)
def test_bad_input_raises_value_error_naming_x(x, message):
    with pytest.raises(ValueError, match="identify: x ") as info:
        identify(x)
    assert info.match(message)


# --- Curves as users have them ----------------------------------------------------------------

FEW = ["3_1", "4_1", "5_2", "6_1", "7_4", "8_17", "10_132"]


def composite_curve(first, second, n=600, rng=None):
    """The connected sum of two library knots as one closed curve: `second` set beside `first`
    and spliced in at their facing extreme points by two short parallel bridges."""
    a = library_curve(first.rstrip("*"), n) * ([1, 1, -1] if first.endswith("*") else 1)
    b = library_curve(second.rstrip("*"), n) * ([1, 1, -1] if second.endswith("*") else 1)
    a, b = a - a.mean(axis=0), b - b.mean(axis=0)
    b = b + [np.ptp(a[:, 0]) + np.ptp(b[:, 0]), 0.0, 0.0]
    a = np.roll(a, -int(np.argmax(a[:, 0])) - 1, axis=0)  # a's rightmost point last
    b = np.roll(b, -int(np.argmin(b[:, 0])), axis=0)  # b's leftmost point first
    points = np.vstack([a, b])
    return points if rng is None else points @ random_rotation(rng).T


def test_pd_codes_of_knots_go_back_in():
    rng = np.random.default_rng(25)
    for name in FEW:
        knot = vkt.Knot(library_curve(name, 500, rng), name=name)
        assert identify(knot.pd).name == identify(knot).name
        assert identify(knot.pd).name.rstrip("*") == name


@pytest.mark.parametrize("scale", [1e-9, 1e-5, 1.0, 1e5, 1e9])
def test_results_do_not_depend_on_the_unit_of_length(scale):
    for name in ("3_1", "5_2", "8_17"):
        points = library_curve(name, 400)
        reference = vkt.Knot(points)
        knot = vkt.Knot(points * scale + 1e6 * scale * np.array([1.0, -2.0, 0.5]))
        assert identify(knot).name == identify(reference).name
        assert knot.pd == reference.pd
        assert knot.writhe == pytest.approx(reference.writhe, rel=1e-9)  # rounding only
        assert knot.volume == pytest.approx(reference.volume, abs=1e-9)


@pytest.mark.parametrize(
    ("first", "second"), [("3_1", "3_1"), ("3_1", "3_1*"), ("4_1", "5_2")], ids=str
)
def test_composite_curves_under_rotation(first, second):
    rng = np.random.default_rng(7)
    names = {identify(composite_curve(first, second, rng=rng)).status for _ in range(6)}
    expected = "#".join(
        sorted(
            (identify(library_curve(k.rstrip("*"), 400) * ([1, 1, -1] if "*" in k else 1)).name
             for k in (first, second)),
            key=lambda k: (FEW.index(k.rstrip("*")), k),
        )
    )  # fmt: skip
    assert names == {expected}
    volumes = {vkt.Knot(composite_curve(first, second, rng=rng)).volume for _ in range(6)}
    assert volumes == {0.0}


def test_open_chains():
    trefoil = library_curve("3_1", 400)
    # Cut open at one point, the chain still ties the trefoil for every closure far away.
    chain = np.roll(trefoil, 37, axis=0)
    for closure in ("direct", "centre"):
        assert identify(chain, closure=closure).name.rstrip("*") == "3_1"
    found = identify(chain, closure="random", closures=20, seed=3)
    assert found.name.rstrip("*") == "3_1"
    assert sum(found.probabilities.values()) == pytest.approx(1.0, abs=1e-12)  # shares of 20
    assert max(found.probabilities.values()) >= 0.8
    # A straight-ish open chain is unknotted whatever closes it.
    line = np.column_stack([np.linspace(0, 1, 50), 0.01 * np.sin(np.arange(50)), np.zeros(50)])
    assert identify(line, closure="random", closures=10).probabilities == {"0_1": 1.0}


@pytest.mark.parametrize(
    ("kwargs", "message"),
    [
        ({"closure": "loop"}, "closure must be one of"),
        ({"closure": "random", "closures": 0}, "closures must be a positive int"),
    ],
    ids=["unknown-closure", "no-closures"],
)
def test_closure_arguments(kwargs, message):
    with pytest.raises(ValueError, match=message):
        identify(library_curve("3_1", 50), **kwargs)
    with pytest.raises(ValueError, match="closure applies to a curve"):
        identify(TREFOIL, closure="direct")


@pytest.mark.parametrize("name", ["4_1", "5_2", "7_4"])
def test_volume_of_a_curve_is_the_same_from_every_rotation_and_sampling(name):
    rng = np.random.default_rng(26)
    volumes = [
        vkt.Knot(library_curve(name, int(rng.integers(300, 1500)), rng)).volume for _ in range(8)
    ]
    # The same knot type from different diagrams: equal up to the solver's 1e-10 residual.
    assert max(volumes) - min(volumes) < 1e-9 and min(volumes) > 2.0


# The trefoil summed with an 8-crossing diagram of the unknot that Reidemeister I and II moves
# do not undo, as a noisy library curve gave it.
TREFOIL_AND_HARD_UNKNOT = [
    (22, 4, 1, 3), (4, 2, 5, 1), (2, 22, 3, 21), (5, 11, 6, 10), (6, 17, 7, 18), (8, 20, 9, 19),
    (7, 12, 8, 13), (9, 15, 10, 14), (11, 16, 12, 17), (13, 19, 14, 18), (15, 20, 16, 21),
]  # fmt: skip


def test_an_unknotted_summand_is_no_summand():
    result = identify(TREFOIL_AND_HARD_UNKNOT)
    assert (result.status, result.kind, result.summands) == ("3_1", "prime", ())
    assert len(result.diagram) == 11
    pieces = pdcodes.connected_summands(TREFOIL_AND_HARD_UNKNOT)
    assert sorted(len(p) for p in pieces) == [3, 8]
    # Alone, the 8-crossing piece is the unknot: trivial invariants on a diagram small enough
    # that no other knot of the table, and no sum of table knots, has them.
    assert identify(max(pieces, key=len)).kind == "unknot"


def test_a_diagram_too_large_for_the_polynomials_says_so():
    # The torus knot T(2, 161): prime, and past the limits of both polynomials; the result
    # says so, with what could be computed, instead of raising or allocating without bound.
    code = pdcodes.from_module_order(pd_from_passages(braid_passages([1] * 161)))
    result = identify(code)
    assert (result.kind, result.name, result.in_table) == ("too complex", None, False)
    assert result.status == "too complex: 161 crossings after reduction"
    assert abs(result.invariants["signature"]) == 160
    assert "jones" not in result.invariants and "alexander" not in result.invariants


HIDDEN = json.loads((ROOT / "tests" / "data" / "hypvol_hidden.json").read_text())


@pytest.mark.parametrize("case", HIDDEN["sums"], ids=lambda case: case["name"])
def test_sums_that_do_not_look_split_are_never_prime(case):
    # Connected sums scrambled by Reidemeister moves until no circle splits the diagram. With
    # at most 12 crossings the knot is not a prime of the table, so it is a sum, and the sums
    # of two table knots that fit name it; larger ones the volume solver shows to be sums.
    result = identify(pdcodes.from_module_order(case["pd"]))
    assert result.kind == "composite" and not result.in_table
    if len(case["pd"]) <= 12:
        summands = case["name"].split("-")[0].split("#")
        assert sorted(s.name.rstrip("*") for s in result.summands) == sorted(summands)


def test_a_densely_sampled_smooth_curve_is_projected_as_it_is():
    # 100,000 points of a smooth 7_4: few crossings in projection, so the curve is not reduced
    # by triangle elimination first (which is slow on thin triangles of dense samples).
    knot = vkt.knots.load("7_4", resolution=100_000)
    assert identify(knot).name.rstrip("*") == "7_4"
    assert knot.volume == pytest.approx(5.137941201873, abs=1e-9)
