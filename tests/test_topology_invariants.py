"""Knot diagrams and their invariants in vkt._native, against KnotInfo's published values.

Every prime knot up to 12 crossings is checked from KnotInfo's PD code (2977 knots; the whole
sweep takes a few seconds), mirrored, reversed and relabelled. The crossing finder is checked
against a NumPy count of segment crossings written independently below.
"""

import json
import math

import numpy as np
import pytest

from conftest import circle, knotinfo_codes
from reference import connected_sum, scrambled
from vkt import pdcodes

native = pytest.importorskip("vkt._native")

TREFOIL = [[1, 5, 2, 4], [3, 1, 4, 6], [5, 3, 6, 2]]  # KnotInfo's 3_1: three positive crossings


@pytest.fixture(scope="module")
def knots():
    rows = {name: v for name, v in knotinfo_codes(13).items() if not name.startswith("13")}
    assert len(rows) == 2977
    return rows


def published(row, column):
    """KnotInfo's polynomial vector [low, high, coefficients...] as (low, coefficients)."""
    values = json.loads(row[column])
    return values[0], values[2:]


def reverse(pd):
    """The knot with its orientation reversed: the under-strand now arrives at position 2."""
    return [[c, d, a, b] for a, b, c, d in pd]


def add_kink(pd, positive):
    """Insert a Reidemeister I kink on the arc that arrives at the first crossing's under-strand."""
    labels = [x for c in pd for x in c]
    e = pd[0][0]
    h, f = max(labels) + 1, max(labels) + 2
    out = [list(c) for c in pd]
    out[0][0] = f  # the arc e now ends at the kink, and f runs on from the kink
    kink = [e, f, h, h] if positive else [e, h, h, f]
    return out + [kink]


@pytest.mark.parametrize("crossings", range(3, 13), ids=lambda n: f"{n}-crossings")
def test_invariants_match_knotinfo_for_every_knot(knots, crossings):
    rows = [
        (name, pd, row)
        for name, (pd, row) in knots.items()
        if int(row["crossing_number"]) == crossings
    ]
    assert rows
    for name, pd, row in rows:
        assert (
            native.alexander_polynomial(pd) == published(row, "alexander_polynomial_vector")[1]
        ), name
        assert native.jones_polynomial(pd) == published(row, "jones_polynomial_vector"), name
        assert native.knot_determinant(pd) == int(row["determinant"]), name
        assert native.knot_signature(pd) == int(row["signature"]), name
        assert len(native.simplify_pd(pd)) == crossings, name  # KnotInfo's diagrams are minimal


def test_mirror_reverse_and_relabel_change_only_what_they_should(knots, rng):
    names = sorted(knots)
    for name in rng.choice(names, size=400, replace=False):
        pd, row = knots[name]
        low, coefficients = published(row, "jones_polynomial_vector")
        mirrored_jones = (-(low + len(coefficients) - 1), coefficients[::-1])
        alexander = published(row, "alexander_polynomial_vector")[1]
        signature = int(row["signature"])
        signs = native.crossing_signs(pd)
        # (variant, its Jones polynomial, factor on signature and crossing signs, signs kept)
        for variant, jones, flip, same_order in (
            (pdcodes.mirror(pd), mirrored_jones, -1, True),
            (reverse(pd), (low, coefficients), 1, True),
            (scrambled(pdcodes.mirror(pd), rng), mirrored_jones, -1, False),
            (scrambled(reverse(pd), rng), (low, coefficients), 1, False),
        ):
            assert native.jones_polynomial(variant) == jones, name
            assert native.alexander_polynomial(variant) == alexander, name
            assert native.knot_determinant(variant) == int(row["determinant"]), name
            assert native.knot_signature(variant) == flip * signature, name
            if same_order:
                assert native.crossing_signs(variant) == [flip * s for s in signs], name
                assert native.writhe(variant) == flip * sum(signs), name


def polynomial_product(a, b):
    out = [0] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            out[i + j] += x * y
    return out


def test_connected_sums_multiply_the_polynomials_and_add_signatures(knots, rng):
    small = sorted(name for name, (pd, row) in knots.items() if int(row["crossing_number"]) <= 8)
    for _ in range(40):
        a, b = rng.choice(small, size=2)
        pd_a, pd_b = knots[a][0], knots[b][0]
        if rng.integers(2):
            pd_b = pdcodes.mirror(pd_b)
        total = connected_sum(pd_a, pd_b)
        ja, jb = native.jones_polynomial(pd_a), native.jones_polynomial(pd_b)
        assert native.jones_polynomial(total) == (ja[0] + jb[0], polynomial_product(ja[1], jb[1]))
        assert native.alexander_polynomial(total) == polynomial_product(
            native.alexander_polynomial(pd_a), native.alexander_polynomial(pd_b)
        )
        assert native.knot_signature(total) == native.knot_signature(pd_a) + native.knot_signature(
            pd_b
        )
        assert native.knot_determinant(total) == native.knot_determinant(
            pd_a
        ) * native.knot_determinant(pd_b)


def test_beyond_sixty_crossings_jones_and_signature_still_work():
    total = TREFOIL
    for _ in range(20):
        total = connected_sum(total, TREFOIL)  # 21 trefoils, 63 crossings
    with pytest.raises(
        ValueError, match="alexander_polynomial: more than 60 crossings after simplification"
    ):
        native.alexander_polynomial(total)
    jones = (0, [1])
    for _ in range(21):
        jones = (jones[0] + 1, polynomial_product(jones[1], [1, 0, 1, -1]))
    assert native.jones_polynomial(total) == jones
    assert native.knot_signature(total) == -42


@pytest.mark.parametrize(
    ("pd", "signs"),
    [
        (TREFOIL, [1, 1, 1]),
        (pdcodes.mirror(TREFOIL), [-1, -1, -1]),
        # 4_1: the over-strand runs 1 -> 2 and 5 -> 6 (d -> b), then 3 -> 4 and 7 -> 8 (b -> d).
        ([[4, 2, 5, 1], [8, 6, 1, 5], [6, 3, 7, 4], [2, 7, 3, 8]], [1, 1, -1, -1]),
    ],
    ids=["trefoil", "left-trefoil", "figure-eight"],
)
def test_crossing_signs_and_writhe(pd, signs):
    assert native.crossing_signs(pd) == signs
    assert native.writhe(pd) == sum(signs)


@pytest.mark.parametrize("positive", [True, False], ids=["positive-kink", "negative-kink"])
def test_kinks_are_removed_and_leave_the_invariants(knots, positive):
    for name in ("3_1", "5_2", "8_19", "10_132", "12n_888"):
        pd, row = knots[name]
        kinked = add_kink(add_kink(pd, positive), not positive)
        assert native.writhe(kinked) == native.writhe(pd)  # one kink of each sign
        simplified = native.simplify_pd(kinked)
        assert len(simplified) == len(pd)
        assert sorted(x for c in simplified for x in c) == sorted(
            list(range(1, 2 * len(pd) + 1)) * 2
        )
        assert native.jones_polynomial(kinked) == published(row, "jones_polynomial_vector")


@pytest.mark.parametrize(
    "pd",
    [[], [[1, 1, 2, 2]], [[1, 2, 2, 1]], [[2, 1, 3, 2], [4, 3, 1, 4]]],
    ids=["empty", "positive-kink", "negative-kink", "two-kinks"],
)
def test_unknot_diagrams(pd):
    assert native.simplify_pd(pd) == []
    assert native.knot_signature(pd) == 0
    assert native.alexander_polynomial(pd) == [1]
    assert native.jones_polynomial(pd) == (0, [1])
    assert native.knot_determinant(pd) == 1


@pytest.mark.parametrize(
    ("pd", "message"),
    [
        ([[1, 2, 3, 4], [1, 2, 3, 5]], "pd label 4 does not occur exactly twice"),
        ([[1, 1, 1, 2]], "pd label 1 does not occur exactly twice"),
        ([[4, 1, 3, 2], [2, 3, 1, 4]], "pd has more than one component"),  # Hopf link
        # The under-strand leaving crossing 0 would leave crossing 1 too.
        ([[1, 5, 2, 6], [1, 6, 2, 5]], "pd is not consistently oriented"),
        # The trefoil with one crossing listed clockwise cannot be drawn on the sphere.
        ([[1, 4, 2, 5], [3, 1, 4, 6], [5, 3, 6, 2]], "pd is not planar"),
    ],
    ids=["label-once", "label-thrice", "two-components", "wrong-orientation", "not-planar"],
)
def test_malformed_codes_raise(pd, message):
    functions = (
        native.simplify_pd,
        native.jones_polynomial,
        native.alexander_polynomial,
        native.knot_signature,
    )
    for function in functions:
        with pytest.raises(ValueError, match=message):
            function(pd)


# ---- crossing finder ----------------------------------------------------------------------


def projected_crossings(points, direction):
    """Crossings of the projection along `direction`, by testing every segment pair (NumPy)."""
    d = np.asarray(direction, float) / np.linalg.norm(direction)
    h = np.array([1.0, 0, 0]) if abs(d[0]) < 0.9 else np.array([0, 1.0, 0])
    u = np.cross(d, h)
    u /= np.linalg.norm(u)
    v = np.cross(d, u)
    q = np.column_stack([points @ u, points @ v])
    a, b = q, np.roll(q, -1, axis=0)
    n = len(q)
    i, j = np.triu_indices(n, 2)
    keep = ~((i == 0) & (j == n - 1))
    i, j = i[keep], j[keep]

    def orient(p, r, s):
        return (r[:, 0] - p[:, 0]) * (s[:, 1] - p[:, 1]) - (r[:, 1] - p[:, 1]) * (s[:, 0] - p[:, 0])

    cross = (orient(a[i], b[i], a[j]) * orient(a[i], b[i], b[j]) < 0) & (
        orient(a[j], b[j], a[i]) * orient(a[j], b[j], b[i]) < 0
    )
    return int(cross.sum())


def torus_knot(p, q, n):
    t = 2 * math.pi * np.arange(n) / n
    r = 2 + np.cos(q * t)
    return np.column_stack([r * np.cos(p * t), r * np.sin(p * t), np.sin(q * t)])


def test_crossing_finder_counts_what_an_all_pairs_test_counts(rng):
    for n in (50, 300, 1000):
        points = rng.normal(size=(n, 3)).cumsum(axis=0)  # a tangled random walk, closed
        for _ in range(3):
            direction = rng.normal(size=3)
            pd = native.curve_diagram_along(points, direction.tolist())
            assert len(pd) == projected_crossings(points, direction)
            labels = sorted(x for c in pd for x in c)
            assert labels == sorted(list(range(1, 2 * len(pd) + 1)) * 2)
            native.simplify_pd(pd)  # a planar, one-component code, or this raises


def test_torus_knot_seen_from_its_axis():
    # Along the axis the (2, q) torus knot shows q crossings of one sign; this parametrisation
    # turns left-handed (its Gauss writhe is negative), so every crossing is negative.
    for q in (3, 5, 7):
        # (Exactly along the axis, sample points lie on other segments by symmetry.)
        pd = native.curve_diagram_along(torus_knot(2, q, 400), [0.003, 0.002, 1.0])
        assert native.crossing_signs(pd) == [-1] * q
        assert native.knot_determinant(pd) == q


def test_crossing_finder_agrees_with_gauss_writhe_on_handedness(vkt):
    points = torus_knot(2, 3, 300)
    writhe = vkt.compute_writhe(points.tolist())
    pd = native.curve_diagram(points)
    low, coefficients = native.jones_polynomial(pd)
    # Negative Gauss writhe: the left-handed trefoil, V = t^-1 + t^-3 - t^-4.
    assert writhe < 0
    assert (low, coefficients) == (-4, [-1, 1, 0, 1])


@pytest.mark.parametrize(
    "points",
    [circle(100), circle(3), np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0.0]])],
    ids=["circle", "triangle", "square"],
)
def test_curves_without_crossings_give_an_empty_code(points):
    assert native.curve_diagram(points) == []


def test_irregular_projection_raises_and_the_fixed_directions_avoid_it():
    # Vertex (1, 0, 1) lies straight above segment (0,0,0)-(2,0,0) when seen along z.
    points = np.array([[0, 0, 0], [2, 0, 0], [2, 1, 0], [1, 0, 1], [-1, 1, 1.0]])
    with pytest.raises(RuntimeError, match="curve_diagram_along: projection not regular"):
        native.curve_diagram_along(points, [0.0, 0.0, 1.0])
    assert native.simplify_pd(native.curve_diagram(points)) == []


@pytest.mark.parametrize(
    ("points", "error", "message"),
    [
        (np.zeros((5, 2)), ValueError, r"curve_diagram: points must have shape \(N, 3\)"),
        (np.zeros((2, 3)), ValueError, "curve_diagram: points need at least 3 rows, got 2"),
        (np.array([[0, 0, 0], [1, 0, 0], [np.nan, 1, 0]]), ValueError, "points must be finite"),
        (np.zeros((4, 3)), ValueError, "points must be finite and not all equal"),
    ],
    ids=["two-columns", "two-points", "nan", "all-equal"],
)
def test_crossing_finder_rejects_bad_points(points, error, message):
    with pytest.raises(error, match=message):
        native.curve_diagram(points)
