"""Triangle elimination of closed polygons (vkt._native.reduce_polygon) and the limits of the
diagram invariants.

The reduction must keep the knot type: the exact invariants of a curve's diagram are compared
before and after, and the sweep is re-done in NumPy with an exact segment-triangle test written
differently (a 3x3 solve instead of distances and orientations), which must keep the same
vertices on generic curves.
"""

import numpy as np
import pytest

from reference import connected_sum, library_curve

native = pytest.importorskip("vkt._native")

TREFOIL = [[1, 5, 2, 4], [3, 1, 4, 6], [5, 3, 6, 2]]  # KnotInfo's 3_1


def random_walk(steps, rng):
    """Unit steps in random directions; the closing segment joins the last point to the first."""
    steps_ = rng.normal(size=(steps, 3))
    return np.cumsum(steps_ / np.linalg.norm(steps_, axis=1)[:, None], axis=0)


def kept_indices(points, reduced):
    """Rows of `points` that `reduced` consists of (the rows are distinct in these tests)."""
    return [int(np.flatnonzero((points == row).all(axis=1))[0]) for row in reduced]


def invariants(points):
    """Exact invariants of the curve's diagram: Jones polynomial, signature and (up to 60
    crossings after simplification) the Alexander polynomial."""
    pd = native.simplify_pd(native.curve_diagram(points))
    found = {"jones": native.jones_polynomial(pd), "signature": native.knot_signature(pd)}
    if len(pd) <= 60:
        found["alexander"] = native.alexander_polynomial(pd)
    return found


def assert_same_knot(first, second):
    a, b = invariants(first), invariants(second)
    assert {key: a[key] for key in b if key in a} == {key: b[key] for key in a if key in b}


# ---- the knot type is kept -----------------------------------------------------------------


@pytest.mark.parametrize("name", ["3_1", "4_1", "5_2", "7_4", "8_17", "10_132"])
def test_library_knots_keep_their_invariants(name, rng):
    points = library_curve(name, 800, rng)
    points = points + rng.normal(scale=1e-4 * np.ptp(points), size=points.shape)
    reduced = native.reduce_polygon(points)
    assert 3 <= len(reduced) < len(points) // 5  # a smooth curve loses most of its vertices
    assert_same_knot(reduced, points)


@pytest.mark.parametrize("steps", [60, 150, 300])
def test_random_walks_keep_their_invariants(steps, rng):
    for _ in range(3):
        points = random_walk(steps, rng)
        reduced = native.reduce_polygon(points)
        assert len(reduced) < len(points)
        assert_same_knot(reduced, points)


def test_reduction_is_a_fixed_point_and_deterministic(rng):
    points = random_walk(2000, rng)
    reduced = native.reduce_polygon(points)
    np.testing.assert_array_equal(native.reduce_polygon(points), reduced)
    np.testing.assert_array_equal(native.reduce_polygon(reduced), reduced)
    # The kept vertices are rows of the input, in their order along the curve.
    kept = kept_indices(points, reduced)
    assert kept == sorted(kept)


# ---- the sweep against a NumPy re-computation ------------------------------------------------


def pierced(a, b, c, p, q):
    """Which segments p[i] -> q[i] meet triangle abc: solve p + t (q - p) = a + u (b - a) +
    v (c - a) for every segment at once."""
    m = np.stack([q - p, np.broadcast_to(a - b, p.shape), np.broadcast_to(a - c, p.shape)], axis=2)
    t, u, v = np.linalg.solve(m, (a - p)[:, :, None])[:, :, 0].T
    return (t >= 0) & (t <= 1) & (u >= 0) & (v >= 0) & (u + v <= 1)


def reference_reduction(points):
    """The same sweep: vertices in index order, each dropped when no segment but the triangle's
    own two and their two neighbours meets its triangle; passes until none goes."""
    alive = list(range(len(points)))
    changed = True
    while changed and len(alive) > 3:
        changed = False
        for b in list(alive):
            if len(alive) <= 3:
                break
            k = alive.index(b)
            m = len(alive)
            a, c = alive[k - 1], alive[(k + 1) % m]
            own = {alive[k - 2], a, b, c}  # segments z->a, a->b, b->c, c->d, by first vertex
            starts = [s for s in alive if s not in own]
            ends = [alive[(alive.index(s) + 1) % m] for s in starts]
            if (
                starts
                and pierced(points[a], points[b], points[c], points[starts], points[ends]).any()
            ):
                continue
            alive.remove(b)
            changed = True
    return alive


@pytest.mark.parametrize("kind", ["walk", "cube"])
@pytest.mark.parametrize("n", [5, 8, 13, 30, 60])
def test_sweep_matches_a_numpy_recomputation(kind, n, rng):
    for _ in range(10):
        points = random_walk(n, rng) if kind == "walk" else rng.uniform(size=(n, 3))
        reduced = native.reduce_polygon(points)
        assert kept_indices(points, reduced) == reference_reduction(points)


# ---- size and position do not matter ---------------------------------------------------------


@pytest.mark.parametrize("scale", [1e-9, 1e-5, 1.0, 1e5, 1e9], ids=lambda s: f"{s:g}")
@pytest.mark.parametrize("curve", ["8_17", "walk"])
def test_scaled_and_moved_curves_reduce_alike(curve, scale, rng):
    points = library_curve(curve, 600, rng) if curve != "walk" else random_walk(400, rng)
    reduced = native.reduce_polygon(points)
    kept = kept_indices(points, reduced)
    for shift in (0.0, 1e6 * scale):
        moved = points * scale + shift
        assert kept_indices(moved, native.reduce_polygon(moved)) == kept
    # A power-of-two scale changes no bit of the normalised curve.
    np.testing.assert_array_equal(native.reduce_polygon(points * 2.0**-40), reduced * 2.0**-40)


# ---- degenerate curves -----------------------------------------------------------------------


def test_flat_convex_loop_reduces_to_a_triangle():
    t = 2 * np.pi * np.arange(100) / 100
    circle = np.column_stack([np.cos(t), np.sin(t), np.zeros_like(t)])
    assert len(native.reduce_polygon(circle)) == 3


def test_points_on_the_sides_of_a_square_go():
    side = np.linspace(0.0, 1.0, 5)[:-1]
    zero, one = np.zeros_like(side), np.ones_like(side)
    square = np.concatenate(
        [
            np.column_stack([side, zero, zero]),
            np.column_stack([one, side, zero]),
            np.column_stack([1 - side, one, zero]),
            np.column_stack([zero, 1 - side, zero]),
        ]
    )
    assert len(native.reduce_polygon(square)) == 3


def test_collinear_points_stay_a_subset():
    # Out along a line and straight back: no triangle has an area, nothing may be claimed.
    line = np.column_stack([np.arange(6.0), np.zeros(6), np.zeros(6)])
    reduced = native.reduce_polygon(line)
    assert 3 <= len(reduced) <= 6
    kept = kept_indices(line, reduced)
    assert kept == sorted(kept)


def test_repeated_points_count_once(rng):
    points = random_walk(200, rng)
    doubled = np.repeat(points, rng.integers(1, 4, size=len(points)), axis=0)
    doubled = np.concatenate([doubled, points[:1]])  # the first point again at the end
    np.testing.assert_array_equal(native.reduce_polygon(doubled), native.reduce_polygon(points))


def test_a_spike_back_to_the_same_point_goes(rng):
    points = random_walk(50, rng)
    spiked = np.concatenate([points[:10], points[10:11] + [0.3, 0.2, 0.1], points[9:]])
    assert_same_knot(native.reduce_polygon(spiked), points)


@pytest.mark.parametrize(
    ("points", "message"),
    [
        (np.zeros((2, 3)), "reduce_polygon: points need at least 3 rows, got 2"),
        (np.zeros((5, 2)), r"reduce_polygon: points must have shape \(N, 3\)"),
        (np.ones((4, 3)), "reduce_polygon: points must not all be equal"),
        ([[0, 0, 0], [1, 0, 0], [0, np.nan, 0]], "reduce_polygon: points must be finite"),
        ([[0, 0, 0], [1, 0, 0], [0, np.inf, 0]], "reduce_polygon: points must be finite"),
    ],
    ids=["two-rows", "two-columns", "all-equal", "nan", "inf"],
)
def test_bad_points_raise(points, message):
    with pytest.raises(ValueError, match=message):
        native.reduce_polygon(points)


def test_huge_coordinates_do_not_overflow():
    points = np.array([[-1e308, 0, 0], [1e308, 0, 0], [0, 1e308, 0], [0, 0, 1e308]])
    assert len(native.reduce_polygon(points)) == 3


# ---- limits of the invariants ----------------------------------------------------------------


def trefoils(count):
    total = TREFOIL
    for _ in range(count - 1):
        total = connected_sum(total, TREFOIL)
    return total


def test_jones_refuses_too_many_crossings():
    pd = trefoils(51)  # 153 crossings, none removable
    with pytest.raises(
        native.TooComplexError, match="^jones_polynomial: 153 crossings exceed the limit of 150$"
    ):
        native.jones_polynomial(pd)
    assert native.jones_polynomial(trefoils(30))[0] == 30  # well below the limit: computed


def test_jones_refuses_a_state_sum_beyond_its_memory():
    # The (12, 13) torus knot as the closure of a 12-strand braid: 143 crossings, and every
    # order of the crossings leaves about 24 open ends at some step.
    strands = 12
    t = 2 * np.pi * np.arange(6000) / 6000
    r = 3 + np.cos(13 * t)
    torus = np.column_stack([r * np.cos(12 * t), r * np.sin(12 * t), np.sin(13 * t)])
    pd = native.simplify_pd(native.curve_diagram(torus))
    assert len(pd) == (strands - 1) * 13
    with pytest.raises(
        native.TooComplexError,
        match=f"^jones_polynomial: the state sum of {len(pd)} crossings needs more than 64 MB$",
    ):
        native.jones_polynomial(pd)


def test_signature_refuses_too_many_crossings():
    with pytest.raises(
        native.TooComplexError, match="^knot_signature: 1002 crossings exceed the limit of 1000$"
    ):
        native.knot_signature(trefoils(334))


def test_projection_refuses_too_many_crossings():
    # 250 strands along y at height 0, then 250 along x at height 1: 62,500 crossings.
    teeth = np.arange(250.0)
    down = np.column_stack([np.repeat(teeth, 2), np.tile([0.0, 300.0, 300.0, 0.0], 125)])
    across = np.column_stack(
        [np.tile([260.0, -10.0, -10.0, 260.0], 125), np.repeat(teeth + 0.5, 2)]
    )
    comb = np.concatenate(
        [np.column_stack([down, np.zeros(500)]), np.column_stack([across, np.ones(500)])]
    )
    with pytest.raises(
        native.TooComplexError, match="^curve_diagram: more than 50000 crossings in the projection$"
    ):
        native.curve_diagram(comb)


def test_too_complex_is_a_value_error_of_its_own():
    assert issubclass(native.TooComplexError, ValueError)
    with pytest.raises(native.TooComplexError, match="alexander_polynomial: more than 60"):
        native.alexander_polynomial(trefoils(21))
    with pytest.raises(ValueError, match="does not occur exactly twice") as caught:
        native.jones_polynomial([[1, 2, 3, 4]])
    assert not isinstance(caught.value, native.TooComplexError)
