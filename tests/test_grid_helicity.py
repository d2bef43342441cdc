"""NumPy wrappers of the grid kernels: velocity, vorticity, interior and helicity invariants."""

import math
import re

import numpy as np
import pytest

from conftest import circle
from reference import periodic_curl, polyline_velocity

SHAPE_MESSAGE = "pd_from_curve: expected array with shape (N,3)"


def test_velocity_grid_matches_numpy(vkt, rng):
    curve = circle(50, 0.8)
    points = rng.uniform(-1, 1, size=(40, 3))
    got = vkt.compute_biot_savart_velocity_grid(curve, points)
    assert got.shape == (40, 3) and got.dtype == np.float64
    # Independent NumPy sum, rounding differs.
    np.testing.assert_allclose(got, polyline_velocity(curve, points), rtol=1e-12, atol=1e-14)
    # Lists, tuples and integer arrays convert to the same points.
    assert np.array_equal(vkt.compute_biot_savart_velocity_grid(curve.tolist(), points.tolist()), got)
    ints = np.arange(12).reshape(4, 3)
    assert np.array_equal(
        vkt.compute_biot_savart_velocity_grid(ints, points),
        vkt.compute_biot_savart_velocity_grid(ints.astype(float), points),
    )


@pytest.mark.parametrize("bad", ["curve", "grid"])
def test_velocity_grid_rejects_non_n3_arrays(vkt, bad):
    good = np.zeros((4, 3))
    args = (np.zeros((4, 2)), good) if bad == "curve" else (good, np.zeros(3))
    with pytest.raises(ValueError, match=f"^{re.escape(SHAPE_MESSAGE)}$"):
        vkt.compute_biot_savart_velocity_grid(*args)


def test_vorticity_grid_matches_numpy(vkt, rng):
    shape, h = (4, 5, 6), 0.3
    field = rng.normal(size=(4 * 5 * 6, 3))
    got = vkt.compute_vorticity_grid(field, shape, h)
    # Same differences and divisions, in the same order: exact.
    assert np.array_equal(got, periodic_curl(field, h, shape))


def test_vorticity_grid_sign(vkt):
    # V = (0, x, 0) has ∇×V = (0, 0, 1) away from the wrapped faces x = 0 and x = max.
    n, h = 6, 0.25
    i = np.arange(n ** 3) // (n * n)
    field = np.column_stack([np.zeros(n ** 3), i * h, np.zeros(n ** 3)])
    w = vkt.compute_vorticity_grid(field, (n, n, n), h).reshape(n, n, n, 3)
    np.testing.assert_allclose(w[1:-1, :, :, 2], 1.0, rtol=1e-14)


def test_interior_matches_numpy_slicing(vkt, rng):
    shape = (5, 6, 7)
    field = rng.normal(size=(5 * 6 * 7, 3))
    cube = field.reshape(*shape, 3)
    for margin in (0, 1, 2):
        expected = cube[margin : 5 - margin, margin : 6 - margin, margin : 7 - margin].reshape(-1, 3)
        assert np.array_equal(vkt.extract_interior_field(field, shape, margin), expected)
    assert vkt.extract_interior_field(field, shape, 3).shape == (0, 3)


@pytest.mark.parametrize(
    ("name", "args", "message"),
    [
        ("compute_vorticity_grid", (np.zeros((26, 3)), (3, 3, 3), 0.1),
         "compute_vorticity_grid: velocity has fewer than nx*ny*nz rows"),
        ("compute_vorticity_grid", (np.zeros((27, 2)), (3, 3, 3), 0.1), SHAPE_MESSAGE),
        ("extract_interior_field", (np.zeros((26, 3)), (3, 3, 3), 1),
         "extract_interior_field: field has fewer than nx*ny*nz rows"),
        ("extract_interior_field", (np.zeros((27, 3)), (3, 3, 3), -1),
         "extract_interior_field: margin must be non-negative"),
        ("extract_interior_field", (np.zeros(27), (3, 3, 3), 1), SHAPE_MESSAGE),
    ],
    ids=["vorticity-short", "vorticity-shape", "interior-short", "interior-negative-margin",
         "interior-shape"],
)
def test_grid_errors(vkt, name, args, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        getattr(vkt, name)(*args)


def test_helicity_invariants_match_numpy(vkt, rng):
    v, w = rng.normal(size=(2, 50, 3))
    r2 = rng.uniform(0, 2, size=50)
    h_charge = np.sum(v * w)
    h_mass = np.sum(np.sum(w * w, axis=1) * r2)
    got = vkt.compute_helicity_invariants(v, w, r2)
    assert isinstance(got, tuple)
    # Independent NumPy sums (pairwise order): rounding differs.
    assert got == pytest.approx((h_charge, h_mass, (h_charge / h_mass - 1) / 2), rel=1e-12)


def test_helicity_invariants_of_nothing(vkt):
    empty = np.zeros((0, 3))
    h_charge, h_mass, a_mu = vkt.compute_helicity_invariants(empty, empty, np.zeros(0))
    assert (h_charge, h_mass) == (0.0, 0.0) and math.isnan(a_mu)


@pytest.mark.parametrize(
    "r_sq", [np.ones((4, 1)), np.ones(3)], ids=["two-dimensional", "one-short"]
)
def test_helicity_invariants_reject_bad_weights(vkt, r_sq):
    with pytest.raises(ValueError, match=r"^r_sq must be 1D with same length as v_sub/w_sub$"):
        vkt.compute_helicity_invariants(np.ones((4, 3)), np.ones((4, 3)), r_sq)


def test_helicity_invariants_reject_unequal_samples(vkt):
    with pytest.raises(ValueError, match=r"^r_sq must be 1D with same length as v_sub/w_sub$"):
        vkt.compute_helicity_invariants(np.ones((4, 3)), np.ones((5, 3)), np.ones(4))
    with pytest.raises(ValueError, match=f"^{re.escape(SHAPE_MESSAGE)}$"):
        vkt.compute_helicity_invariants(np.ones((4, 3)), np.ones((4, 4)), np.ones(4))


# --- fourier_knot_eval and the Fourier-block pipeline ---------------------------------------


def numpy_fourier(coeffs, s):
    """Σ_k a_k cos(k s) + b_k sin(k s) for each coordinate, harmonic k = entry k-1."""
    k = np.arange(1, len(coeffs[0]) + 1)
    cos, sin = np.cos(np.outer(s, k)), np.sin(np.outer(s, k))
    return tuple(cos @ np.asarray(a, float) + sin @ np.asarray(b, float)
                 for a, b in zip(coeffs[::2], coeffs[1::2]))


def test_fourier_knot_eval_unit_circle(vkt):
    x, y, z = vkt.fourier_knot_eval([1], [0], [0], [1], [0], [0], [0, math.pi / 2])
    assert x == pytest.approx([1, 0], abs=1e-16) and y == pytest.approx([0, 1], abs=1e-16)
    assert np.array_equal(z, [0.0, 0.0]) and x.dtype == np.float64


def test_fourier_knot_eval_matches_numpy(vkt, rng):
    coeffs = [rng.normal(size=5) for _ in range(6)]
    s = rng.uniform(0, 2 * math.pi, size=30)
    got = vkt.fourier_knot_eval(*coeffs, s)
    # Independent NumPy sums, rounding differs.
    for g, e in zip(got, numpy_fourier(coeffs, s)):
        np.testing.assert_allclose(g, e, rtol=1e-12, atol=1e-13)
    # Integer arrays are cast; a pair longer than a_x contributes its first len(a_x) values.
    ints = vkt.fourier_knot_eval([1, 2], [0, 1], [3, 0, 9], [1, 1, 9], [0, 0], [2, 0], s)
    ref = numpy_fourier([[1, 2], [0, 1], [3, 0], [1, 1], [0, 0], [2, 0]], s)
    for g, e in zip(ints, ref):
        np.testing.assert_allclose(g, e, rtol=1e-12, atol=1e-13)


@pytest.mark.parametrize(
    ("coeffs", "s", "message"),
    [
        (([1, 2], [0, 1, 2], [0], [0], [0], [0]), [0.0], "fourier_knot_eval: a_x/b_x must be 1D and same length"),
        (([1], [0], [[0]], [[0]], [0], [0]), [0.0], "fourier_knot_eval: a_y/b_y must be 1D and same length"),
        (([1], [0], [0], [0], [0], [0, 1]), [0.0], "fourier_knot_eval: a_z/b_z must be 1D and same length"),
        (([1], [0], [0], [0], [0], [0]), [[0.0]], "fourier_knot_eval: s must be 1D"),
        (([1, 2], [0, 1], [0], [0], [0, 0], [0, 0]), [0.0], "fourier_knot_eval: a_y/b_y shorter than a_x/b_x"),
        (([1, 2], [0, 1], [0, 0], [0, 0], [], []), [0.0], "fourier_knot_eval: a_z/b_z shorter than a_x/b_x"),
    ],
    ids=["x-pair", "y-pair-2d", "z-pair", "s-2d", "y-pair-short", "z-pair-short"],
)
def test_fourier_knot_eval_errors(vkt, coeffs, s, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        vkt.fourier_knot_eval(*coeffs, s)


def trefoil_block(vkt):
    """A (2, 3)-like torus curve with a small first harmonic, as a FourierBlock."""
    block = vkt.FourierBlock()
    block.a_x, block.b_x = [0.3, 1.0, 0.0], [0.0, 0.0, 0.0]
    block.a_y, block.b_y = [0.0, 0.0, 0.0], [0.3, 1.0, 0.0]
    block.a_z, block.b_z = [0.0, 0.0, 0.0], [0.0, 0.0, 0.5]
    return block


def numpy_helicity_pipeline(block, grid_size, spacing, margin, nsamples):
    s = np.arange(nsamples) * (2 * math.pi) / (nsamples - 1)
    coeffs = [block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z]
    pts = np.column_stack(numpy_fourier(coeffs, s))
    pts -= pts.mean(axis=0)
    g = int(grid_size / -2)
    axis = (g + np.arange(grid_size)) * spacing
    grid = np.stack(np.meshgrid(axis, axis, axis, indexing="ij"), axis=-1).reshape(-1, 3)
    vel = polyline_velocity(pts, grid)
    vort = periodic_curl(vel, spacing, (grid_size,) * 3)
    inner = slice(margin, grid_size - margin)

    def interior(f):
        return f.reshape(grid_size, grid_size, grid_size, 3)[inner, inner, inner].reshape(-1, 3)

    v, w = interior(vel), interior(vort)
    r2 = np.sum(interior(grid) ** 2, axis=1)
    h_charge, h_mass = np.sum(v * w), np.sum(np.sum(w * w, axis=1) * r2)
    return h_charge, h_mass, (h_charge / h_mass - 1) / 2


def test_helicity_from_fourier_block_matches_numpy_pipeline(vkt):
    block = trefoil_block(vkt)
    got = vkt.compute_helicity_from_fourier_block(block, 10, 0.35, 2, 120)
    # Same pipeline in NumPy; sums in another order (pairwise), so rounding differs.
    assert got == pytest.approx(numpy_helicity_pipeline(block, 10, 0.35, 2, 120), rel=1e-9)


def test_helicity_from_fourier_block_without_interior(vkt):
    h_charge, h_mass, a_mu = vkt.compute_helicity_from_fourier_block(
        trefoil_block(vkt), grid_size=16, interior_margin=8, nsamples=50
    )
    assert (h_charge, h_mass) == (0.0, 0.0) and math.isnan(a_mu)


@pytest.mark.parametrize("nsamples", [0, 1], ids=["no-sample", "one-sample"])
def test_helicity_from_fourier_block_of_a_curve_without_segments(vkt, nsamples):
    # No sample, or one (taken at s = 0 and centred onto the origin, as the knot loaders do),
    # leaves no segment: no velocity anywhere, so both sums are exactly 0 and a_mu is 0/0.
    h_charge, h_mass, a_mu = vkt.compute_helicity_from_fourier_block(
        trefoil_block(vkt), 8, 0.5, 2, nsamples
    )
    assert (h_charge, h_mass) == (0.0, 0.0) and math.isnan(a_mu)


@pytest.mark.parametrize(
    ("kwargs", "message"),
    [
        ({"grid_size": -1}, "compute_helicity_from_fourier_block: grid_size must be non-negative"),
        ({"interior_margin": -1}, "compute_helicity_from_fourier_block: interior_margin must be non-negative"),
        ({"nsamples": -1}, "compute_helicity_from_fourier_block: nsamples must be non-negative"),
    ],
    ids=["grid-size", "margin", "nsamples"],
)
def test_helicity_from_fourier_block_rejects_negative_counts(vkt, kwargs, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        vkt.compute_helicity_from_fourier_block(trefoil_block(vkt), **kwargs)
