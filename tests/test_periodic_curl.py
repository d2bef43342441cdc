"""Periodic central-difference curl of a vector field on a 3-D grid."""

import re

import numpy as np
import pytest

from reference import periodic_curl


def test_matches_numpy_roll(vkt, rng):
    vel = rng.normal(size=(5, 6, 7, 3))
    # Each component is two differences, each divided by 2h: the same operations, exact.
    np.testing.assert_array_equal(vkt.curl3d_central(vel, 0.3), periodic_curl(vel, 0.3))


def test_constant_field_has_no_curl(vkt):
    result = vkt.curl3d_central(np.full((3, 4, 5, 3), 2.5), 0.1)
    assert result.shape == (3, 4, 5, 3) and not result.any()


def test_solid_body_rotation(vkt):
    n, h, omega = 8, 0.25, 1.5
    x = np.arange(n) * h
    X, Y, Z = np.meshgrid(x, x, x, indexing="ij")
    vel = np.stack([-omega * Y, omega * X, np.zeros_like(Z)], axis=-1)
    curl = vkt.curl3d_central(vel, h)
    inner = curl[1:-1, 1:-1]
    # Central differences are exact for a linear field up to rounding: rel=1e-12.
    np.testing.assert_allclose(inner[..., 2], 2 * omega, rtol=1e-12)
    assert not inner[..., :2].any()


def test_linear_field_meets_the_periodic_jump(vkt):
    n, h = 6, 0.5
    vel = np.zeros((n, 2, 2, 3))
    vel[..., 1] = (np.arange(n) * h)[:, None, None]
    curl_z = vkt.curl3d_central(vel, h)[..., 2]
    # Exact: the differences are small multiples of h.
    assert (curl_z[1:-1] == 1.0).all()
    assert (curl_z[[0, -1]] == (2 - n) / 2).all()


def test_axis_of_extent_one_has_no_derivative(vkt, rng):
    vel = rng.normal(size=(4, 1, 5, 3))
    curl = vkt.curl3d_central(vel, 1.0)
    np.testing.assert_array_equal(curl, periodic_curl(vel, 1.0))
    # With j± = j, curl_x loses its ∂/∂y term and curl_z its ∂/∂y term.
    w = 2.0
    dvy_dz = (np.roll(vel[..., 1], -1, 2) - np.roll(vel[..., 1], 1, 2)) / w
    np.testing.assert_array_equal(curl[..., 0], 0.0 - dvy_dz)


@pytest.mark.parametrize(
    "vel",
    [
        np.arange(2 * 2 * 2 * 3).reshape(2, 2, 2, 3).tolist(),
        np.arange(2 * 2 * 2 * 3).reshape(2, 2, 2, 3),
        np.asfortranarray(np.arange(2 * 2 * 2 * 3, dtype=float).reshape(2, 2, 2, 3)),
        np.arange(2 * 4 * 2 * 3, dtype=float).reshape(2, 4, 2, 3)[:, ::2],
    ],
    ids=["nested-list", "int-array", "fortran-order", "strided"],
)
def test_converted_inputs(vkt, vel):
    expected = periodic_curl(np.ascontiguousarray(vel, dtype=float), 0.5)
    result = vkt.curl3d_central(vel, 0.5)
    assert result.dtype == np.float64 and result.flags.c_contiguous
    np.testing.assert_array_equal(result, expected)


def test_result_is_a_new_array(vkt):
    vel = np.ones((2, 2, 2, 3))
    vkt.curl3d_central(vel, 1.0)[...] = 9.0
    assert (vel == 1.0).all()


@pytest.mark.parametrize(
    "shape", [(0, 3, 3, 3), (3, 0, 2, 3), (2, 2, 0, 3)], ids=["nx-0", "ny-0", "nz-0"]
)
def test_empty_extent(vkt, shape):
    assert vkt.curl3d_central(np.zeros(shape), 1.0).shape == shape


def test_spacing_scales_inversely(vkt, rng):
    vel = rng.normal(size=(3, 4, 5, 3))
    # Halving the spacing doubles every difference quotient exactly.
    np.testing.assert_array_equal(vkt.curl3d_central(vel, 0.25), 2 * vkt.curl3d_central(vel, 0.5))


@pytest.mark.parametrize(
    "shape",
    [(4, 4, 4, 2), (4, 4, 3), (2, 2, 2, 2, 3), (3,)],
    ids=["2-components", "3-d", "5-d", "1-d"],
)
def test_wrong_shape_is_rejected(vkt, shape):
    with pytest.raises(ValueError, match=re.escape("curl3d_central: vel must be (Nx,Ny,Nz,3)")):
        vkt.curl3d_central(np.zeros(shape), 1.0)


@pytest.mark.binding_framework
def test_non_numeric_input_fails_matching(vkt):
    with pytest.raises(TypeError):
        vkt.curl3d_central("abc", 1.0)
