"""MagnusBernoulliIntegrator: the Magnus–curvature force and the swirl-Coulomb acceleration."""

import math

import numpy as np
import pytest


def test_magnus_force_closed_cases(vkt):
    mb = vkt.MagnusBernoulliIntegrator(2.0, 1.0, 1.0, 3.0)
    assert mb.compute_magnus_force((1, 0, 0), (0, 0, 1), 2, (0, 1, 0), (0, 0, 0)) == [0.0, 0.0, 9.0]
    # No curvature radius: only the Magnus term ρ_f Γ T × (v_knot − v_bg).
    assert mb.compute_magnus_force((1, 0, 0), (0, 0, 1), 0, (0, 1, 0), (0, 0, 0)) == [0.0, 0.0, 6.0]


def test_magnus_force_matches_numpy(vkt, rng):
    rho, gamma = 1.3, -0.7
    mb = vkt.MagnusBernoulliIntegrator(rho, 5.0, 0.2, gamma)
    t, n, vk, vb = rng.normal(size=(4, 3))
    radius = 0.37
    expected = rho * gamma * (np.cross(t, vk - vb) + n / radius)
    got = mb.compute_magnus_force(t, n, radius, vk, vb)
    # Independent NumPy evaluation, rounding differs.
    np.testing.assert_allclose(got, expected, rtol=1e-12, atol=1e-14)


def test_swirl_coulomb_accel(vkt, rng):
    mb = vkt.MagnusBernoulliIntegrator(1.0, 2.0, 1.0, 1.0)
    assert mb.compute_swirl_coulomb_accel((1, 0, 0), (0, 0, 0)) == pytest.approx(
        [-4 * math.exp(-2), 0, 0], rel=1e-15
    )
    assert mb.compute_swirl_coulomb_accel((1, 2, 3), (1, 2, 3)) == [0.0, 0.0, 0.0]
    a, b = rng.normal(size=(2, 3))
    dist = np.linalg.norm(a - b)
    expected = -(4.0 / dist) * math.exp(-2 * dist) * (a - b) / dist
    # Independent NumPy evaluation, rounding differs.
    np.testing.assert_allclose(mb.compute_swirl_coulomb_accel(a, b), expected, rtol=1e-12)


def test_swirl_coulomb_cut_off(vkt):
    mb = vkt.MagnusBernoulliIntegrator(1.0, 2.0, 1.0, 1.0)
    # Exponent −702 is past the −700 cut-off; −698 is not.
    assert mb.compute_swirl_coulomb_accel((351, 0, 0), (0, 0, 0)) == [0.0, 0.0, 0.0]
    near = mb.compute_swirl_coulomb_accel((349, 0, 0), (0, 0, 0))
    assert near[0] < 0.0 and near[1:] == [0.0, 0.0]


def test_constructor_needs_all_four_constants(vkt):
    with pytest.raises(TypeError):
        vkt.MagnusBernoulliIntegrator(1.0, 2.0, 3.0)
    mb = vkt.MagnusBernoulliIntegrator(rho_f=1.0, v_swirl=2.0, r_c=3.0, Gamma=4.0)
    assert not hasattr(mb, "rho_f")
