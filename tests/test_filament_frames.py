"""Frenet frames, curvature and torsion, the sample helicity and the explicit position step."""

import math

import numpy as np
import pytest


def helix(n: int, h: float, radius: float, pitch: float) -> np.ndarray:
    """n samples of (R cos s, R sin s, c s) at s = i h."""
    s = h * np.arange(n)
    return np.column_stack([radius * np.cos(s), radius * np.sin(s), pitch * s])


def test_frenet_frames_of_a_helix_match_the_discrete_closed_form(vkt):
    # On a uniformly sampled helix the central differences have closed forms:
    # T ∝ (−ρ sin s, ρ cos s, γ), N = −(cos s, sin s, 0), B = (γ sin s, −γ cos s, ρ)/L
    # with ρ = R sin h, γ = c h, L = √(ρ² + γ²).
    n, h, radius, pitch = 50, 0.1, 2.0, 0.5
    t, nrm, b = (np.array(x) for x in vkt.compute_frenet_frames(helix(n, h, radius, pitch)))
    s = h * np.arange(n)
    rho, gam = radius * math.sin(h), pitch * h
    length = math.hypot(rho, gam)
    t_ref = np.column_stack([-rho * np.sin(s), rho * np.cos(s), np.full(n, gam)]) / length
    n_ref = -np.column_stack([np.cos(s), np.sin(s), np.zeros(n)])
    b_ref = np.column_stack([gam * np.sin(s), -gam * np.cos(s), np.full(n, rho)]) / length
    inner = slice(1, n - 1)
    # Independent closed form; only rounding differs.
    for got, ref in ((t, t_ref), (nrm, n_ref), (b, b_ref)):
        np.testing.assert_allclose(got[inner], ref[inner], rtol=0, atol=1e-12)
        # The ends copy their neighbours exactly.
        assert np.array_equal(got[0], got[1]) and np.array_equal(got[-1], got[-2])


def test_curvature_torsion_of_a_helix(vkt):
    n, h, radius, pitch = 400, 0.01, 2.0, 0.5
    t, nrm, _ = vkt.compute_frenet_frames(helix(n, h, radius, pitch))
    curvature, torsion = (np.array(x) for x in vkt.compute_curvature_torsion(t, nrm))
    rho, gam = radius * math.sin(h), pitch * h
    length = math.hypot(rho, gam)
    # Discrete closed form where both neighbours have their own frames (i = 2 .. n-3):
    # κ_i = ρ sin h / L, τ_i = γ sin h / L (rounding only, amplified by the 1/h of the data).
    inner = slice(2, n - 2)
    np.testing.assert_allclose(curvature[inner], rho * math.sin(h) / length, rtol=1e-9)
    np.testing.assert_allclose(torsion[inner], gam * math.sin(h) / length, rtol=1e-9)
    # Sample 1 sees the copied end frame T_0 = T_1: a chord of half the angle, so about half
    # the value (the chords differ at O(h²)); the ends copy their neighbours.
    assert curvature[0] == curvature[1] == pytest.approx(curvature[2] / 2, rel=1e-4)
    assert torsion[-1] == torsion[-2]
    # Per unit arc length they tend to the helix's κ = R/(R²+c²) and τ = c/(R²+c²);
    # the sampling error is O(h²) = 1e-4.
    ds = h * math.hypot(radius, pitch)
    denom = radius**2 + pitch**2
    assert curvature[n // 2] / ds == pytest.approx(radius / denom, rel=1e-4)
    assert torsion[n // 2] / ds == pytest.approx(pitch / denom, rel=1e-4)


def test_frenet_frames_of_three_points(vkt):
    t, nrm, b = vkt.compute_frenet_frames([(0, 0, 0), (1, 0, 0), (2, 1, 0)])
    r5 = math.sqrt(5.0)
    for i in range(3):
        assert t[i] == pytest.approx([2 / r5, 1 / r5, 0], rel=1e-15)
        assert nrm[i] == [0.0, 1.0, 0.0]
        assert b[i] == pytest.approx([0, 0, 2 / r5], rel=1e-15)


@pytest.mark.parametrize("n", [0, 1, 2], ids=["empty", "one-point", "two-points"])
def test_frames_of_too_few_points_are_zero(vkt, n):
    points = [(float(i), 2.0 * i, 1.0) for i in range(n)]
    zeros = [[0.0, 0.0, 0.0]] * n
    assert vkt.compute_frenet_frames(points) == (zeros, zeros, zeros)
    assert vkt.compute_curvature_torsion(points, points) == ([0.0] * n, [0.0] * n)


def test_collinear_points_give_nan_normals(vkt):
    _, nrm, _ = vkt.compute_frenet_frames([(0, 0, 0), (1, 0, 0), (2, 0, 0)])
    assert all(math.isnan(c) for c in nrm[1])


def test_curvature_torsion_rejects_short_normals(vkt):
    t = [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
    with pytest.raises(
        ValueError, match=r"^compute_curvature_torsion: normals shorter than tangents$"
    ):
        vkt.compute_curvature_torsion(t, t[:2])


def test_helicity_sums_in_single_precision(vkt, rng):
    v = rng.normal(size=(1000, 3))
    w = rng.normal(size=(1000, 3))
    total = np.float32(0.0)
    for a, b in zip(v.tolist(), w.tolist(), strict=True):
        total = np.float32(total + np.float32(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]))
    expected = float(np.float32(total / np.float32(len(v))))
    # Same single-precision operations in the same order: exact.
    assert vkt.compute_helicity(v.tolist(), w.tolist()) == expected


def test_helicity_small_cases(vkt):
    assert vkt.compute_helicity([(1, 0, 0)], [(0.1, 0, 0)]) == 0.10000000149011612
    assert math.isnan(vkt.compute_helicity([], []))
    with pytest.raises(ValueError, match=r"^compute_helicity: vorticity shorter than velocity$"):
        vkt.compute_helicity([(1, 0, 0), (0, 1, 0)], [(1, 0, 0)])


@pytest.mark.parametrize("name", ["evolve_vortex_knot", "rk4_integrate"])
def test_position_step(vkt, rng, name):
    p = rng.normal(size=(20, 3))
    v = rng.normal(size=(25, 3))  # extra vectors are ignored
    got = getattr(vkt, name)(p.tolist(), v.tolist(), 0.5, 3.0)
    # Same operations in the same order as the NumPy expression: exact.
    assert np.array_equal(np.array(got), (0.5 * 3.0) * v[:20] + p)
    with pytest.raises(ValueError, match=rf"^{name}: vectors shorter than points$"):
        getattr(vkt, name)(p.tolist(), v[:19].tolist(), 0.5, 3.0)


def test_both_step_names_agree(vkt):
    p = [(0.0, 1.0, 2.0), (3.0, 4.0, 5.0)]
    v = [(1.0, 0.0, -1.0), (0.5, 0.5, 0.5)]
    assert vkt.rk4_integrate(p, v, 0.5, 2.0) == vkt.evolve_vortex_knot(p, v, 0.5, 2.0)
    assert vkt.rk4_integrate(p, v, 0.5, 2.0) == [[1.0, 1.0, 1.0], [3.5, 4.5, 5.5]]
