"""TimeEvolution: Euler steps of a filament's own Biot–Savart velocity."""

import math

import numpy as np
import pytest

from conftest import circle
from reference import half_chords, point_tangent_velocity


def trefoil(n: int) -> np.ndarray:
    t = 2 * math.pi * np.arange(n) / n
    return np.column_stack(
        [(np.cos(3 * t) + 2) * np.cos(2 * t), (np.cos(3 * t) + 2) * np.sin(2 * t), np.sin(3 * t)]
    )


def test_no_docstrings_and_default_gamma(vkt):
    p = trefoil(30)
    t = half_chords(p)
    default = vkt.TimeEvolution(p.tolist(), t.tolist())
    explicit = vkt.TimeEvolution(p.tolist(), t.tolist(), 1.0)
    default.evolve(0.01, 1)
    explicit.evolve(0.01, 1)
    assert default.get_positions() == explicit.get_positions()


@pytest.mark.parametrize("steps", [0, -3], ids=["zero", "negative"])
def test_no_steps_change_nothing(vkt, steps):
    p = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [2.0, 1.0, 0.0]]
    t = [[5.0, 0.0, 0.0]]  # need not match the points until a step runs
    te = vkt.TimeEvolution(p, t, 2.0)
    te.evolve(0.1, steps)
    assert te.get_positions() == p
    assert te.get_tangents() == t


def test_one_step_matches_numpy_and_refreshes_unit_tangents(vkt):
    p = trefoil(60)
    t = half_chords(p)
    te = vkt.TimeEvolution(p.tolist(), t.tolist(), 1.5)
    te.evolve(0.02, 1)
    moved = np.array(te.get_positions())
    # Independent NumPy sum in another order: rounding only.
    np.testing.assert_allclose(
        moved, p + 0.02 * point_tangent_velocity(p, p, t, 1.5), rtol=0, atol=1e-13
    )
    tangents = np.array(te.get_tangents())
    assert tangents.shape == moved.shape
    np.testing.assert_allclose(np.linalg.norm(tangents[1:-1], axis=1), 1.0, rtol=1e-14)
    assert np.array_equal(tangents[0], tangents[1]) and np.array_equal(tangents[-1], tangents[-2])
    expected_t, _, _ = vkt.compute_frenet_frames(moved.tolist())
    assert te.get_tangents() == expected_t


def test_step_scales_with_circulation(vkt):
    p = trefoil(80)
    t = half_chords(p)
    steps = {}
    for gamma in (1.0, 2.0):
        te = vkt.TimeEvolution(p.tolist(), t.tolist(), gamma)
        te.evolve(1e-3, 1)
        steps[gamma] = np.array(te.get_positions()) - p
    # The velocity doubles exactly; only the subtraction of p rounds.
    np.testing.assert_allclose(steps[2.0], 2.0 * steps[1.0], rtol=1e-9, atol=1e-15)


def test_getters_return_copies(vkt):
    te = vkt.TimeEvolution([[0.0, 0.0, 0.0]], [[1.0, 0.0, 0.0]])
    te.get_positions()[0][0] = 9.0
    te.get_positions().append([1.0, 1.0, 1.0])
    assert te.get_positions() == [[0.0, 0.0, 0.0]]


def test_short_tangents_rejected_before_anything_moves(vkt):
    p = trefoil(10).tolist()
    te = vkt.TimeEvolution(p, p[:9])
    with pytest.raises(
        ValueError, match=r"^TimeEvolution\.evolve: tangents shorter than positions$"
    ):
        te.evolve(0.1, 1)
    assert te.get_positions() == p


def ring_speeds(vkt, n: int, radius: float, gamma: float, dt: float) -> np.ndarray:
    """Displacement per unit time of every point of a ring after one step."""
    p = circle(n, radius)
    te = vkt.TimeEvolution(p.tolist(), half_chords(p).tolist(), gamma)
    te.evolve(dt, 1)
    return (np.array(te.get_positions()) - p) / dt


def test_vortex_ring_moves_along_its_axis(vkt):
    radius, gamma, dt = 1.5, 2.0, 1e-3
    v = ring_speeds(vkt, 256, radius, gamma, dt)
    # Symmetry: no motion in the ring's plane, the same axial speed at every point
    # (rounding of p + dt·u − p only).
    np.testing.assert_allclose(v[:, :2], 0.0, rtol=0, atol=1e-11)
    np.testing.assert_allclose(v[:, 2], v[0, 2], rtol=1e-9)
    assert v[0, 2] > 0.0  # counter-clockwise circulation moves the ring along +z


def test_vortex_ring_speed_grows_like_log_of_resolution(vkt):
    # Thin-ring law v = (Γ/4πR)(ln(8R/a) + C) with a core a ∝ point spacing 2πR/n:
    # doubling n adds (Γ/4πR)·ln 2 to the speed; the discrete sum approaches this like 1/n².
    radius, gamma, dt = 1.5, 2.0, 1e-6
    speeds = [ring_speeds(vkt, n, radius, gamma, dt)[0, 2] for n in (200, 400, 800)]
    step = gamma / (4 * math.pi * radius) * math.log(2.0)
    assert speeds[1] - speeds[0] == pytest.approx(step, rel=1e-3)
    assert speeds[2] - speeds[1] == pytest.approx(step, rel=1e-3)
