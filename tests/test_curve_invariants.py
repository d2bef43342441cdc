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
    return 2 * radius * (1 - math.cos(step)) / (radius**2 * math.sin(step) ** 2 + (pitch * step) ** 2)


class TestComputeCurvature:
    @pytest.mark.parametrize(
        "radius, pitch", [(1.0, 0.0), (2.5, 0.0), (1.0, 0.4), (0.7, -1.3)],
        ids=["unit-circle", "wide-circle", "helix", "left-handed-helix"],
    )
    def test_interior_points_of_a_helix(self, vkt, radius, pitch):
        step = 0.3
        kappa = vkt.compute_curvature(helix(40, step, radius, pitch), 0.0)
        # The closing wrap joins the ends of the open helix: only interior points count.
        # Second differences lose a few digits to cancellation at this step.
        assert kappa[1:-1] == pytest.approx(discrete_helix_curvature(step, radius, pitch), rel=1e-12)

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
        with pytest.raises(ValueError, match=re.escape("pd_from_curve: expected array with shape (N,3)")):
            vkt.compute_curvature(points)
