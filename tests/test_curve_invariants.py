"""Discrete invariants of point lists: writhe, linking, twist, close approaches, crossings,
Fourier rows and discrete curvature."""

import math
import re

import numpy as np
import pytest

from conftest import circle


def helix(n: int, step: float, radius: float, pitch: float) -> np.ndarray:
    """n points (R cos t, R sin t, c t) at t = i·step."""
    t = step * np.arange(n)
    return np.column_stack([radius * np.cos(t), radius * np.sin(t), pitch * t])


def discrete_helix_curvature(step: float, radius: float, pitch: float) -> float:
    """The central-difference curvature of a helix sampled with parameter step h, in closed
    form: |d1 × d2| / |d1|³ = 2R(1 − cos h) / (R² sin² h + c² h²)."""
    return (
        2 * radius * (1 - math.cos(step)) / (radius**2 * math.sin(step) ** 2 + (pitch * step) ** 2)
    )


class TestComputeCurvature:
    @pytest.mark.parametrize(
        "radius, pitch",
        [(1.0, 0.0), (2.5, 0.0), (1.0, 0.4), (0.7, -1.3)],
        ids=["unit-circle", "wide-circle", "helix", "left-handed-helix"],
    )
    def test_interior_points_of_a_helix(self, vkt, radius, pitch):
        step = 0.3
        kappa = vkt.compute_curvature(helix(40, step, radius, pitch), 0.0)
        # The closing wrap joins the ends of the open helix: only interior points count.
        # Second differences lose a few digits to cancellation at this step.
        assert kappa[1:-1] == pytest.approx(
            discrete_helix_curvature(step, radius, pitch), rel=1e-12
        )

    def test_regular_polygon_is_uniform_and_tends_to_one(self, vkt):
        n = 2000
        kappa = vkt.compute_curvature(circle(n), 0.0)
        # Every vertex sees the same neighbourhood up to rounding of the sampled points.
        assert kappa == pytest.approx(np.full(n, kappa[0]), rel=1e-9)
        # The discrete curvature of the unit circle is 1 + O(h²) with h = 2π/n.
        assert kappa[0] == pytest.approx(1.0, rel=(2 * math.pi / n) ** 2)

    def test_floor_is_added_to_the_cube(self, vkt):
        n, eps = 12, 0.5
        h = 2 * math.pi / n
        kappa = vkt.compute_curvature(circle(n), eps)
        # |d1| = sin h and |d1 × d2| = sin h · 2(1 − cos h) on the unit circle.
        expected = math.sin(h) * 2 * (1 - math.cos(h)) / (math.sin(h) ** 3 + eps)
        assert kappa == pytest.approx(np.full(n, expected), rel=1e-12)

    def test_default_floor_keeps_repeated_points_finite(self, vkt):
        assert vkt.compute_curvature(np.ones((5, 3))).tolist() == [0.0] * 5

    @pytest.mark.parametrize("n", [0, 1, 2], ids=["empty", "one-point", "two-points"])
    def test_short_lists_give_zeros(self, vkt, n):
        points = np.arange(3 * n, dtype=float).reshape(n, 3) + 1.0
        kappa = vkt.compute_curvature(points)
        assert kappa.dtype == np.float64 and kappa.shape == (n,)
        assert kappa.tolist() == [0.0] * n

    def test_accepts_integer_arrays_and_nested_lists(self, vkt):
        square = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]
        from_list = vkt.compute_curvature(square)
        from_ints = vkt.compute_curvature(np.array(square, dtype=np.int32))
        assert isinstance(from_list, np.ndarray) and from_list.dtype == np.float64
        assert from_list.tolist() == from_ints.tolist()
        # At a square's corner d1 = (1/2, 1/2, 0), d2 = (−1, 1, 0): κ = 1 / (√2/4 + eps).
        assert from_list[1] == pytest.approx(1 / (math.sqrt(2) / 4 + 1e-8), rel=1e-15)

    @pytest.mark.parametrize(
        "points",
        [np.zeros((4, 2)), np.zeros(3), np.zeros((2, 3, 1)), np.zeros((4, 4))],
        ids=["two-columns", "one-dimensional", "three-dimensional", "four-columns"],
    )
    def test_rejects_arrays_that_are_not_n_by_3(self, vkt, points):
        with pytest.raises(
            ValueError, match=re.escape("pd_from_curve: expected array with shape (N,3)")
        ):
            vkt.compute_curvature(points)


def gauss_terms(t1: np.ndarray, t2: np.ndarray, r: np.ndarray) -> np.ndarray:
    """(t1 × t2)·r / |r|³ row by row, 0 where |r| < 1e-6."""
    length = np.linalg.norm(r, axis=1)
    terms = np.einsum("ij,ij->i", np.cross(t1, t2), r)
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where(length < 1e-6, 0.0, terms / length**3)


def writhe_numpy(p: np.ndarray) -> float:
    t = np.diff(p, axis=0)
    k, j = np.triu_indices(len(t), k=1)
    return float(np.sum(gauss_terms(t[k], t[j], p[k] - p[j])) / (2 * math.pi))


def hopf_link(n: int, flip: bool = False):
    """Two unit circles through each other's centres in perpendicular planes, each with its
    first point repeated at the end."""
    t = 2 * math.pi * np.arange(n + 1) / n
    a = np.column_stack([np.cos(t), np.sin(t), np.zeros_like(t)])
    b = np.column_stack([1 + np.cos(t), np.zeros_like(t), np.sin(t)])
    return a.tolist(), (b[::-1] if flip else b).tolist()


def closed(points: np.ndarray) -> np.ndarray:
    return np.vstack([points, points[:1]])


class TestWrithe:
    @pytest.mark.parametrize(
        "points",
        [
            circle(50),
            closed(circle(7, 2.0, 3.0)),
            np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0.5, -1, 0]]),
        ],
        ids=["circle", "closed-heptagon", "planar-zigzag"],
    )
    def test_planar_curves_have_zero_writhe(self, vkt, points):
        assert vkt.compute_writhe(points.tolist()) == 0.0  # every triple product is exactly 0

    @pytest.mark.parametrize("n", [0, 1, 2], ids=["empty", "one-point", "one-segment"])
    def test_short_lists(self, vkt, n):
        assert vkt.compute_writhe([[float(i), 2.0 * i, 0.5] for i in range(n)]) == 0.0

    def test_knot_against_numpy(self, vkt):
        from conftest import trefoil_points

        s = np.arange(300) * (2 * math.pi / 300)
        points = closed(trefoil_points(s))
        # NumPy sums the terms pairwise in another order.
        assert vkt.compute_writhe(points.tolist()) == pytest.approx(writhe_numpy(points), rel=1e-12)

    def test_coincident_points_are_skipped(self, vkt, rng):
        points = rng.normal(size=(30, 3))
        points[20] = points[3]  # the pair (3, 20) has r = 0
        value = vkt.compute_writhe(points.tolist())
        assert math.isfinite(value)
        assert value == pytest.approx(writhe_numpy(points), rel=1e-12)

    def test_centerline_helicity_is_the_writhe_of_the_first_list(self, vkt, rng):
        a = rng.normal(size=(25, 3)).tolist()
        expected = vkt.compute_writhe(a)
        assert vkt.compute_centerline_helicity(a, []) == expected
        assert vkt.compute_centerline_helicity(a, rng.normal(size=(3, 3)).tolist()) == expected

    def test_arguments_are_positional(self, vkt):
        with pytest.raises(TypeError):
            vkt.compute_writhe(curve=[[0, 0, 0]])


class TestLinkingNumber:
    @pytest.mark.parametrize("n", [16, 200])
    def test_hopf_link(self, vkt, n):
        a, b = hopf_link(n)
        lk = vkt.compute_linking_number(a, b)
        assert abs(lk) == 1
        assert vkt.compute_linking_number(*hopf_link(n, flip=True)) == -lk
        assert vkt.compute_linking_number(b, a) == lk  # Gauss linking is symmetric

    def test_separated_loops(self, vkt):
        a = closed(circle(40)).tolist()
        b = closed(circle(40) + [5.0, 0.0, 0.0]).tolist()
        assert vkt.compute_linking_number(a, b) == 0

    @pytest.mark.parametrize(
        "sizes", [(0, 10), (1, 10), (10, 1)], ids=["empty-a", "point-a", "point-b"]
    )
    def test_short_lists(self, vkt, sizes):
        a = closed(circle(9)).tolist()[: sizes[0]]
        b = (closed(circle(9)) + [1.0, 0.0, 0.0]).tolist()[: sizes[1]]
        assert vkt.compute_linking_number(a, b) == 0

    def test_not_finite_input_gives_zero(self, vkt):
        a, b = hopf_link(16)
        a[3] = [float("nan"), 0.0, 0.0]
        assert vkt.compute_linking_number(a, b) == 0


class TestTwist:
    def test_against_numpy(self, vkt, rng):
        a, b = rng.normal(size=(40, 3)), rng.normal(size=(40, 3))
        db = (b[2:] - b[:-2]) / 2
        expected = np.sum(np.einsum("ij,ij->i", np.cross(a[1:-1], db), b[1:-1])) / (2 * math.pi)
        assert vkt.compute_twist(a.tolist(), b.tolist()) == pytest.approx(expected, rel=1e-12)

    def test_longer_second_list_is_read_up_to_the_first_length(self, vkt, rng):
        a, b = rng.normal(size=(10, 3)).tolist(), rng.normal(size=(15, 3)).tolist()
        assert vkt.compute_twist(a, b) == vkt.compute_twist(a, b[:10])

    @pytest.mark.parametrize("n", [0, 1, 2])
    def test_fewer_than_three_points(self, vkt, n):
        assert vkt.compute_twist([[1.0, 2.0, 3.0]] * n, [[0.0, 1.0, 0.0]] * n) == 0.0

    def test_second_list_shorter(self, vkt):
        with pytest.raises(
            ValueError, match=re.escape("compute_twist: second list shorter than first")
        ):
            vkt.compute_twist([[0.0, 0.0, 0.0]] * 5, [[0.0, 0.0, 0.0]] * 4)


class TestReconnectionCandidates:
    @pytest.mark.parametrize(
        "threshold, expected",
        [
            (5.5, [(0, 5), (1, 6), (2, 7), (3, 8), (4, 9)]),
            (5.0, []),
            (6.5, [(0, 5), (0, 6), (1, 6), (1, 7), (2, 7), (2, 8), (3, 8), (3, 9), (4, 9)]),
        ],
        ids=["5.5", "strict-5", "6.5"],
    )
    def test_points_on_a_line(self, vkt, threshold, expected):
        line = [[float(k), 0.0, 0.0] for k in range(10)]
        assert vkt.detect_reconnection_candidates(line, threshold) == expected

    def test_no_wrap_around(self, vkt):
        # Neighbours 0 and 11 of a closed 12-gon are index 11 apart: reported.
        assert vkt.detect_reconnection_candidates(circle(12).tolist(), 0.6) == [(0, 11)]

    def test_short_list(self, vkt):
        assert vkt.detect_reconnection_candidates([[0.0, 0.0, 0.0]] * 5, 1.0) == []


class TestEvaluateFourierSeries:
    def test_constant_row(self, vkt):
        result = vkt.evaluate_fourier_series([[1, 0, 0, 0, 0, 0]], [0.3])
        assert result.positions == [[1.0, 0.0, 0.0]]
        assert result.tangents == [[0.0, 0.0, 0.0]]

    def test_unit_circle(self, vkt):
        s = np.linspace(0.0, 2 * math.pi, 13)
        result = vkt.evaluate_fourier_series([[0] * 6, [1, 0, 0, 1, 0, 0]], s.tolist())
        zero = np.zeros_like(s)
        # One harmonic: one cosine and one sine per value, as NumPy computes them.
        np.testing.assert_allclose(
            result.positions, np.column_stack([np.cos(s), np.sin(s), zero]), rtol=0, atol=1e-15
        )
        np.testing.assert_allclose(
            result.tangents, np.column_stack([-np.sin(s), np.cos(s), zero]), rtol=0, atol=1e-15
        )

    def test_random_rows_against_numpy(self, vkt, rng):
        rows = rng.normal(size=(6, 6))
        s = rng.uniform(0, 2 * math.pi, size=9)
        j = np.arange(6.0)
        c, sn = np.cos(np.outer(s, j)), np.sin(np.outer(s, j))
        positions = np.column_stack(
            [c @ rows[:, 2 * a] + sn @ rows[:, 2 * a + 1] for a in range(3)]
        )
        tangents = np.column_stack(
            [(c * j) @ rows[:, 2 * a + 1] - (sn * j) @ rows[:, 2 * a] for a in range(3)]
        )
        result = vkt.evaluate_fourier_series(rows.tolist(), s.tolist())
        np.testing.assert_allclose(result.positions, positions, rtol=0, atol=1e-13)
        np.testing.assert_allclose(result.tangents, tangents, rtol=0, atol=1e-13)

    def test_no_rows_and_no_parameters(self, vkt):
        assert vkt.evaluate_fourier_series([], [0.0, 1.0]).positions == [[0.0, 0.0, 0.0]] * 2
        assert vkt.evaluate_fourier_series([], [0.0, 1.0]).tangents == [[0.0, 0.0, 0.0]] * 2
        assert vkt.evaluate_fourier_series([[1] * 6], []).positions == []

    def test_result_has_no_constructor(self, vkt):
        with pytest.raises(TypeError):
            vkt.FourierResult()

    @pytest.mark.binding_framework
    def test_rows_must_have_six_entries(self, vkt):
        with pytest.raises(TypeError):
            vkt.evaluate_fourier_series([[1, 0, 0, 0, 0]], [0.0])


class TestWritheGaussCurve:
    def test_against_numpy(self, vkt, rng):
        p, t = rng.normal(size=(30, 3)), rng.normal(size=(30, 3))
        j, i = np.nonzero(~np.eye(30, dtype=bool))
        expected = (
            (2 * math.pi / 30) ** 2 * np.sum(gauss_terms(t[j], t[i], p[j] - p[i])) / (4 * math.pi)
        )
        assert vkt.writhe_gauss_curve(p.tolist(), t.tolist()) == pytest.approx(expected, rel=1e-12)

    def test_agrees_with_the_polyline_writhe_of_a_knot(self, vkt):
        from conftest import trefoil_points, trefoil_velocity

        n = 400
        s = np.arange(n) * (2 * math.pi / n)
        gauss = vkt.writhe_gauss_curve(trefoil_points(s).tolist(), trefoil_velocity(s).tolist())
        polyline = vkt.compute_writhe(closed(trefoil_points(s)).tolist())
        # Two discretisations of the same double integral: they differ by O(1/n).
        assert gauss == pytest.approx(polyline, abs=1e-2)
        assert abs(gauss) > 1.0

    def test_planar_circle(self, vkt):
        s = np.arange(32) * (2 * math.pi / 32)
        tangents = np.column_stack([-np.sin(s), np.cos(s), np.zeros_like(s)])
        assert vkt.writhe_gauss_curve(circle(32).tolist(), tangents.tolist()) == 0.0

    def test_empty_list_is_nan(self, vkt):
        assert math.isnan(vkt.writhe_gauss_curve([], []))

    def test_tangents_shorter(self, vkt):
        with pytest.raises(
            ValueError, match=re.escape("writhe_gauss_curve: tangents shorter than points")
        ):
            vkt.writhe_gauss_curve([[0.0, 0.0, 0.0]] * 3, [[1.0, 0.0, 0.0]] * 2)


class PolarNormal:
    """Standard normal deviates by the polar method from MT19937 output words, holding one
    cached deviate: an independent Python model of the module's random direction source."""

    def __init__(self, seed: int):
        self._gen = np.random.MT19937()
        self._gen._legacy_seeding(seed % 2**32)  # the classic init_genrand seeding
        self._cached = None

    def _uniform(self) -> float:
        w1, w2 = (int(w) for w in self._gen.random_raw(2))
        return ((w2 << 21) + (w1 >> 11)) * 2.0**-53

    def __call__(self) -> float:
        if self._cached is not None:
            value, self._cached = self._cached, None
            return value
        while True:
            x1 = 2.0 * self._uniform() - 1.0
            x2 = 2.0 * self._uniform() - 1.0
            q = x1 * x1 + x2 * x2
            if q < 1.0 and x1 != 0.0 and x2 != 0.0:
                break
        f = math.sqrt(-2.0 * math.log(q) / q)
        self._cached = f * x2
        return f * x1


def crossing_counts_numpy(points: np.ndarray, directions: int, seed: int) -> list[int]:
    """The proper crossing count of the projected closed polygon, one per direction."""
    normal = PolarNormal(seed)
    n = len(points)
    counts = []
    for _ in range(directions):
        d = np.array([normal(), normal(), normal()])
        d = d / (np.linalg.norm(d) + 1e-12)
        h = np.array([0.0, 1.0, 0.0]) if abs(d[0]) > 0.9 else np.array([1.0, 0.0, 0.0])
        u = np.cross(d, h)
        u = u / (np.linalg.norm(u) + 1e-12)
        v = np.cross(d, u)
        q = np.column_stack([points @ u, points @ v])
        start, end = q, np.roll(q, -1, axis=0)
        i, j = np.triu_indices(n, k=2)
        keep = ~((i == 0) & (j == n - 1))
        i, j = i[keep], j[keep]

        def orient(p0, p1, x):
            return (p1[:, 0] - p0[:, 0]) * (x[:, 1] - p0[:, 1]) - (p1[:, 1] - p0[:, 1]) * (
                x[:, 0] - p0[:, 0]
            )

        a0, a1, b0, b1 = start[i], end[i], start[j], end[j]
        crossing = (orient(a0, a1, b0) * orient(a0, a1, b1) < 0) & (
            orient(b0, b1, a1) * orient(b0, b1, a0) < 0
        )
        counts.append(int(np.count_nonzero(crossing)))
    return counts


class TestEstimateCrossingNumber:
    def test_direction_source_matches_an_independent_model(self, vkt, rng):
        # A random closed walk projects to many crossings that change from one direction to
        # the next, so the running minimum pins down each drawn direction.
        points = rng.normal(size=(25, 3))
        for seed in (12345, 0, 7, -1, 2**31 - 1):
            counts = crossing_counts_numpy(points, 8, seed)
            for k in range(1, 9):
                assert vkt.estimate_crossing_number(points.tolist(), k, seed) == min(counts[:k])

    def test_torus_knot_has_three_crossings(self, vkt):
        from conftest import trefoil_points

        points = trefoil_points(np.arange(200) * (2 * math.pi / 200)).tolist()
        assert vkt.estimate_crossing_number(points) == 3
        assert vkt.estimate_crossing_number(points, seed=-3) == 3

    @pytest.mark.parametrize("seed", [12345, 1, 99])
    def test_planar_polygon_has_none(self, vkt, seed):
        assert vkt.estimate_crossing_number(circle(17).tolist(), 5, seed) == 0

    @pytest.mark.parametrize("directions", [0, -4])
    def test_no_directions_gives_n_squared(self, vkt, directions):
        assert vkt.estimate_crossing_number(circle(13).tolist(), directions) == 169

    def test_n_squared_does_not_overflow(self, vkt):
        points = [[0.0, 0.0, 0.0]] * 50_000
        assert vkt.estimate_crossing_number(points, 0) == 2_500_000_000

    def test_same_seed_same_result(self, vkt, rng):
        points = rng.normal(size=(30, 3)).tolist()
        results = {vkt.estimate_crossing_number(points, 3, 42) for _ in range(3)}
        assert len(results) == 1


def test_keyword_arguments_and_defaults(vkt, rng):
    points = rng.normal(size=(12, 3))
    assert vkt.estimate_crossing_number(r=points.tolist(), directions=24, seed=12345) == (
        vkt.estimate_crossing_number(points.tolist())
    )
    assert vkt.compute_curvature(points=points, eps=1e-08).tolist() == (
        vkt.compute_curvature(points).tolist()
    )
