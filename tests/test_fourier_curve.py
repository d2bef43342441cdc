"""Fourier curve evaluation and the descriptors measured from a block's coefficients."""

import math

import numpy as np
import pytest

from conftest import (
    circle,
    fourier_block,
    trefoil_block,
    trefoil_points,
    trefoil_velocity,
    unit_circle_block,
)


class TestEvaluateFourierBlock:
    def test_unit_circle_at_quarter_turns(self, vkt):
        points = vkt.evaluate_fourier_block(unit_circle_block(), [0.0, math.pi / 2, math.pi])
        # cos(π/2) and sin(π) are 6e-17 and 1.2e-16 in floating point, not 0.
        np.testing.assert_allclose(points, [[1, 0, 0], [0, 1, 0], [-1, 0, 0]], atol=1e-15)

    def test_torus_knot_matches_its_product_form(self, vkt):
        s = np.linspace(0.0, 2 * math.pi, 97)
        points = vkt.evaluate_fourier_block(trefoil_block(), s)
        # Independent formula, rounding differs in the last bits only.
        np.testing.assert_allclose(points, trefoil_points(s), rtol=0, atol=1e-13)

    def test_keeps_the_order_of_the_parameters(self, vkt):
        block = trefoil_block()
        s = [2.0, 0.1, 5.0]
        one_by_one = [vkt.evaluate_fourier_block(block, [x])[0] for x in s]
        assert vkt.evaluate_fourier_block(block, s) == one_by_one  # same arithmetic: exact

    @pytest.mark.parametrize(
        "block, s, expected",
        [
            (unit_circle_block(), [], []),
            (fourier_block(), [0.0, 1.0], [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]]),
            (fourier_block(b_y=[1.0]), [0.5], [[0.0, 0.0, 0.0]]),
        ],
        ids=["no-parameters", "empty-block", "a_x-empty-means-no-harmonics"],
    )
    def test_degenerate_inputs(self, vkt, block, s, expected):
        assert vkt.evaluate_fourier_block(block, s) == expected

    def test_harmonic_count_comes_from_a_x(self, vkt):
        # b_y has a third harmonic that the a_x count (2) leaves out.
        block = fourier_block(
            a_x=[1, 0], b_x=[0, 0], a_y=[0, 0], b_y=[1, 0, 5], a_z=[0, 0], b_z=[0, 0]
        )
        s = 0.7
        (point,) = vkt.evaluate_fourier_block(block, [s])
        assert point == pytest.approx([math.cos(s), math.sin(s), 0.0], abs=1e-15)

    def test_lists_shorter_than_a_x_count_as_zero(self, vkt):
        # Only assignment from Python can build this block; the missing entries are zeros.
        block = fourier_block(a_x=[1, 0, 2], b_y=[1], a_z=[0, 0, 0, 0, 0, 0, 0, 9])
        s = 0.4
        (point,) = vkt.evaluate_fourier_block(block, [s])
        expected = [math.cos(s) + 2 * math.cos(3 * s), math.sin(s), 0.0]
        assert point == pytest.approx(expected, rel=1e-15, abs=1e-15)


def ellipse_block(a: float, b: float):
    """r(s) = (a cos s, b sin s, 0)."""
    return fourier_block(a_x=[a], b_x=[0], a_y=[0], b_y=[b], a_z=[0], b_z=[0])


def ellipse_perimeter(a: float, b: float) -> float:
    """Perimeter of an ellipse by the arithmetic-geometric mean (converges quadratically)."""
    an, bn = a, b
    total, weight = (a * a - b * b) / 2.0, 1.0  # Σ 2^(n-1) c_n², starting with n = 0
    for _ in range(12):  # quadratic convergence: far more rounds than double precision needs
        cn = (an - bn) / 2.0
        an, bn = (an + bn) / 2.0, math.sqrt(an * bn)
        total += weight * cn * cn
        weight *= 2.0
    return 2.0 * math.pi * (a * a - total) / an


def ellipse_curvature(a: float, b: float, s):
    s = np.asarray(s, dtype=float)
    return a * b / (a * a * np.sin(s) ** 2 + b * b * np.cos(s) ** 2) ** 1.5


def derivatives_numpy(block, s: float) -> np.ndarray:
    """(r, r′, r″, r‴) at s from the coefficient lists, vectorised over the harmonics."""
    n = max(len(getattr(block, name)) for name in ("a_x", "b_x", "a_y", "b_y", "a_z", "b_z"))

    def padded(name):
        values = np.zeros(n)
        values[: len(getattr(block, name))] = getattr(block, name)
        return values

    k = np.arange(1, n + 1, dtype=float)
    c, sn = np.cos(k * s), np.sin(k * s)
    out = np.zeros((4, 3))
    for axis, (a_name, b_name) in enumerate((("a_x", "b_x"), ("a_y", "b_y"), ("a_z", "b_z"))):
        a, b = padded(a_name), padded(b_name)
        out[0, axis] = np.sum(a * c + b * sn)
        out[1, axis] = np.sum(k * (b * c - a * sn))
        out[2, axis] = np.sum(-(k**2) * (a * c + b * sn))
        out[3, axis] = np.sum(k**3 * (a * sn - b * c))
    return out


class TestEvaluateWithDerivatives:
    def test_unit_circle_at_zero(self, vkt):
        result = vkt.evaluate_with_derivatives(unit_circle_block(), 0.0)
        assert isinstance(result, tuple)
        # cos 0 = 1 and sin 0 = 0 exactly, so every entry is exact.
        assert result == ([1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [-1.0, 0.0, 0.0], [0.0, -1.0, 0.0])

    @pytest.mark.parametrize("s", [0.0, 0.3, 2.0, 4.5])
    def test_torus_knot_against_numpy(self, vkt, s):
        block = trefoil_block()
        result = np.array(vkt.evaluate_with_derivatives(block, s))
        # NumPy sums the harmonics in another order: agreement to rounding.
        np.testing.assert_allclose(result, derivatives_numpy(block, s), rtol=0, atol=1e-12)
        np.testing.assert_allclose(result[1], trefoil_velocity([s])[0], rtol=0, atol=1e-13)

    def test_uses_the_longest_list(self, vkt):
        block = fourier_block(
            a_x=[1, 0], b_x=[0, 0], a_y=[0, 0], b_y=[1, 0, 5], a_z=[0, 0], b_z=[0, 0]
        )
        s = 0.7
        r, r1, _, _ = vkt.evaluate_with_derivatives(block, s)
        assert r[1] == pytest.approx(math.sin(s) + 5 * math.sin(3 * s), rel=1e-14)
        assert r1[1] == pytest.approx(math.cos(s) + 15 * math.cos(3 * s), rel=1e-14)


class TestCurvatureExact:
    @pytest.mark.parametrize(
        "a, b",
        [(1.0, 1.0), (2.0, 2.0), (3.0, 1.0), (0.5, 1.7)],
        ids=["unit-circle", "circle-radius-2", "ellipse-3-1", "ellipse-0.5-1.7"],
    )
    def test_ellipse_closed_form(self, vkt, a, b):
        s = np.linspace(0.0, 2 * math.pi, 23)
        kappa = vkt.curvature_exact(ellipse_block(a, b), s)
        assert kappa == pytest.approx(ellipse_curvature(a, b, s), rel=1e-14)

    def test_zero_speed_gives_zero(self, vkt):
        # r(s) = (cos s, cos 2s, 0) stops at s = 0: r′ = 0 and r″ = (−1, −4, 0).
        block = fourier_block(
            a_x=[1, 0], b_x=[0, 0], a_y=[0, 1], b_y=[0, 0], a_z=[0, 0], b_z=[0, 0]
        )
        assert vkt.curvature_exact(block, [0.0]) == [0.0]

    def test_speed_floor_applies_as_a_maximum(self, vkt):
        # The unit circle has speed 1; a floor of 2 makes κ = 1 / 2³.
        assert vkt.curvature_exact(unit_circle_block(), [0.4], eps=2.0) == pytest.approx(
            [0.125], rel=1e-15
        )


class TestIntegrals:
    @pytest.mark.parametrize(
        "a, b",
        [(1.0, 1.0), (3.0, 1.0), (1.0, 0.2), (2.0, 1.9)],
        ids=["circle", "ellipse-3-1", "flat-ellipse", "near-circle"],
    )
    def test_ellipse_length(self, vkt, a, b):
        # The rectangle rule is spectrally accurate for a smooth periodic integrand.
        assert vkt.length_exact(ellipse_block(a, b)) == pytest.approx(
            ellipse_perimeter(a, b), rel=1e-13
        )

    def test_torus_knot_length_against_numpy(self, vkt):
        n = 1000
        s = np.arange(n) * (2 * math.pi / n)
        expected = np.sum(np.linalg.norm(trefoil_velocity(s), axis=1)) * (2 * math.pi / n)
        assert vkt.length_exact(trefoil_block(), n) == pytest.approx(expected, rel=1e-13)

    @pytest.mark.parametrize("radius", [1.0, 0.5, 4.0])
    def test_circle_bending_energy(self, vkt, radius):
        # ∫ κ² ds = (1/R²)·2πR.
        energy = vkt.bending_energy_exact(ellipse_block(radius, radius))
        assert energy == pytest.approx(2 * math.pi / radius, rel=1e-13)

    def test_ellipse_bending_energy_against_numpy(self, vkt):
        a, b, n = 3.0, 1.0, 4096
        s = np.arange(n) * (2 * math.pi / n)
        speed = np.sqrt(a * a * np.sin(s) ** 2 + b * b * np.cos(s) ** 2)
        expected = np.sum(ellipse_curvature(a, b, s) ** 2 * speed) * (2 * math.pi / n)
        assert vkt.bending_energy_exact(ellipse_block(a, b)) == pytest.approx(expected, rel=1e-12)

    @pytest.mark.parametrize(
        "function, floor",
        [("length_exact", 16), ("bending_energy_exact", 32)],
        ids=["length-16", "bending-32"],
    )
    def test_sample_count_floor(self, vkt, function, floor):
        # Few samples are far from converged on the torus knot, so each count gives its own value.
        integrate = getattr(vkt, function)
        block = trefoil_block()
        assert integrate(block, 3) == integrate(block, floor) == integrate(block, -5)
        assert integrate(block, floor + 1) != integrate(block, floor)


class TestModeEnergies:
    @pytest.mark.parametrize(
        "block, expected",
        [
            (unit_circle_block(), [2.0]),
            (trefoil_block(2.0, 0.75), [2 * 0.375**2, 8.0, 0.75**2, 0.0, 2 * 0.375**2]),
            (fourier_block(a_x=[1, 2], b_y=[0, 0, 3]), [1.0, 4.0, 9.0]),
            (fourier_block(), []),
        ],
        ids=["unit-circle", "torus-knot", "longest-list", "empty"],
    )
    def test_per_harmonic_sum_of_squares(self, vkt, block, expected):
        assert vkt.mode_energies(block) == pytest.approx(expected, rel=1e-15)


def min_distance_numpy(points: np.ndarray, window: int) -> float:
    n = len(points)
    i, j = np.triu_indices(n, k=1)
    d = j - i
    keep = np.minimum(d, n - d) > window
    if not keep.any():
        return 0.0
    return float(np.min(np.linalg.norm(points[i[keep]] - points[j[keep]], axis=1)))


SQUARE = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]


class TestMinSelfDistance:
    @pytest.mark.parametrize(
        "points, window, expected",
        [
            (SQUARE[:3], -1, 0.0),
            (SQUARE, 4, 0.0),
            (SQUARE, 2, 0.0),
            (SQUARE, 1, math.sqrt(2)),
            (SQUARE, 0, 1.0),
            ([[0, 0, 0], [0, 0, 0], [3, 0, 0], [5, 0, 0]], -1, 0.0),
            ([[0, 0, 0], [0, 0, 0], [3, 0, 0], [5, 0, 0]], 0, 0.0),
            ([[0, 0, 0], [0.5, 0, 0], [3, 0, 0], [5, 0, 0]], -7, 0.5),
            ([[0, 0, 0], [float("nan"), 0, 0], [3, 0, 0], [5, 0, 0]], 1, 3.0),
            ([[float("nan"), 0, 0], [0, float("nan"), 0], [3, 0, 0], [5, 0, 0]], 1, 0.0),
        ],
        ids=[
            "three-points",
            "window-covers-all",
            "window-2-of-4",
            "square-diagonals",
            "square-sides",
            "repeated-point",
            "repeated-point-window-0",
            "negative-window",
            "nan-pair-skipped",
            "not-finite",
        ],
    )
    def test_small_cases(self, vkt, points, window, expected):
        assert vkt.min_self_distance_sampled(points, window) == expected  # one root of an exact sum

    @pytest.mark.parametrize("window", [-3, 0, 4, 17, 49, 50])
    def test_random_points_against_numpy(self, vkt, rng, window):
        points = rng.normal(size=(101, 3))
        # Same differences and squares; NumPy's norm may round the sum differently.
        assert vkt.min_self_distance_sampled(points.tolist(), window) == pytest.approx(
            min_distance_numpy(points, window), rel=1e-15
        )

    def test_default_window_is_four(self, vkt):
        # Points 0 and 4 coincide (index distance 4) and 0 and 5 are 0.25 apart.
        points = circle(12).tolist()
        points[4] = points[0]
        points[5] = [points[0][0], points[0][1], 0.25]
        assert vkt.min_self_distance_sampled(points) == 0.25

    def test_exactish_samples_the_curve(self, vkt):
        block = trefoil_block()
        for nsamples, n in ((10, 64), (200, 200)):
            s = np.arange(n) * (2 * math.pi) / n
            expected = min_distance_numpy(trefoil_points(s), 4)
            # Points from the product form differ from the series in the last bits.
            assert vkt.min_self_distance_exactish(block, nsamples) == pytest.approx(
                expected, rel=1e-12
            )


class TestDescribeFourierBlock:
    def test_fields_match_the_separate_measures(self, vkt):
        block = trefoil_block()
        d = vkt.describe_fourier_block(block, 10, 3)
        points = vkt.evaluate_fourier_block(block, [(i * 2 * math.pi) / 64 for i in range(64)])
        # The same computations with the sample counts that the descriptor derives: exact.
        assert d.L == vkt.length_exact(block, 512)
        assert d.bending_energy == vkt.bending_energy_exact(block, 512, 1e-12)
        assert d.min_self_distance == vkt.min_self_distance_sampled(points, 3)
        assert d.writhe == vkt.compute_writhe(points)
        assert d.mode_energy == vkt.mode_energies(block)

    def test_defaults(self, vkt):
        block = trefoil_block()
        d = vkt.describe_fourier_block(block)
        assert d.L == vkt.length_exact(block, 8192)
        assert d.min_self_distance == vkt.min_self_distance_exactish(block, 2048, 4)

    def test_ellipse_values(self, vkt):
        d = vkt.describe_fourier_block(ellipse_block(3.0, 1.0))
        assert d.L == pytest.approx(ellipse_perimeter(3.0, 1.0), rel=1e-13)
        assert d.writhe == 0.0  # planar: every Gauss term vanishes exactly
        # The closest non-neighbouring samples sit across the narrow waist, 2b apart, or
        # along the tip; both are bounded by the ellipse's geometry.
        assert 0.0 < d.min_self_distance <= 2.0
        assert d.mode_energy == [10.0]

    @pytest.mark.binding_framework
    def test_record_is_read_only(self, vkt):
        d = vkt.describe_fourier_block(unit_circle_block(), 64)
        with pytest.raises(TypeError):
            vkt.GeometricDescriptors()
        with pytest.raises(AttributeError):
            d.L = 1.0
        first = d.mode_energy
        first.append(5.0)
        assert d.mode_energy == [2.0]  # each read is a new list


def test_keyword_arguments_and_defaults(vkt):
    block = trefoil_block()
    assert vkt.curvature_exact(block=block, s=[0.2], eps=1e-12) == vkt.curvature_exact(block, [0.2])
    assert vkt.length_exact(block=block, nsamples=4096) == vkt.length_exact(block)
    assert vkt.bending_energy_exact(block=block, nsamples=4096, eps=1e-12) == (
        vkt.bending_energy_exact(block)
    )
    assert vkt.min_self_distance_exactish(block=block, nsamples=2048, exclude_window=4) == (
        vkt.min_self_distance_exactish(block)
    )
    points = circle(10).tolist()
    assert vkt.min_self_distance_sampled(points=points, exclude_window=4) == (
        vkt.min_self_distance_sampled(points)
    )
    assert vkt.evaluate_with_derivatives(block=block, s=0.5) == vkt.evaluate_with_derivatives(
        block, 0.5
    )
    assert vkt.evaluate_fourier_block(block=block, s=[0.5]) == vkt.evaluate_fourier_block(
        block, [0.5]
    )
    d = vkt.describe_fourier_block(block=block, nsamples=64, exclude_window=2)
    assert d.min_self_distance == vkt.min_self_distance_exactish(block, 64, 2)


@pytest.mark.parametrize(
    "measure",
    [
        lambda vkt, b: vkt.evaluate_fourier_block(b, [0.1, 2.0]),
        lambda vkt, b: vkt.evaluate_with_derivatives(b, 1.3),
        lambda vkt, b: vkt.curvature_exact(b, [0.1, 2.0]),
        lambda vkt, b: vkt.length_exact(b, 64),
        lambda vkt, b: vkt.bending_energy_exact(b, 64),
        lambda vkt, b: vkt.mode_energies(b),
        lambda vkt, b: vkt.min_self_distance_exactish(b, 64),
        lambda vkt, b: (lambda d: (d.L, d.bending_energy, d.min_self_distance, d.writhe))(
            vkt.describe_fourier_block(b, 64)
        ),
    ],
    ids=[
        "evaluate",
        "derivatives",
        "curvature",
        "length",
        "bending",
        "modes",
        "self-distance",
        "describe",
    ],
)
def test_ragged_block_reads_missing_entries_as_zero(vkt, measure):
    # Lists of different lengths can only come from assignment in Python; every measure
    # treats the missing entries as zeros and reads nothing past the end of a list.
    ragged = fourier_block(a_x=[1, 0.5, 0.2], b_x=[0.1], a_y=[], b_y=[1, 0.3], b_z=[0, 0, 0.4])
    padded = fourier_block(
        a_x=[1, 0.5, 0.2],
        b_x=[0.1, 0, 0],
        a_y=[0, 0, 0],
        b_y=[1, 0.3, 0],
        a_z=[0, 0, 0],
        b_z=[0, 0, 0.4],
    )
    assert measure(vkt, ragged) == measure(vkt, padded)  # same arithmetic on the same values
