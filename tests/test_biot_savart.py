"""Biot–Savart kernels: closed forms, NumPy re-computations and argument checks."""

import math
import re

import numpy as np
import pytest

from conftest import circle
from reference import periodic_curl, point_tangent_velocity, polyline_velocity

C = 1.0 / (4.0 * math.pi)


# --- biot_savart_velocity ------------------------------------------------------------------


def test_two_point_straight_filament(vkt):
    v = vkt.biot_savart_velocity([0, 1, 0], [[0, 0, 0], [1, 0, 0]], [[1, 0, 0], [1, 0, 0]], 1.0)
    expected_z = C + C / 2**1.5
    assert v[0] == 0.0 and v[1] == 0.0
    assert v[2] == pytest.approx(expected_z, rel=1e-15)


@pytest.mark.parametrize(
    ("r", "points"),
    [
        ([0, 0, 0], [[0, 0, 0]]),
        ([1e-7, 0, 0], [[0, 0, 0]]),
        ([0, 0, 0], [[0, 0, 0], [0, 0, 1e-6]]),
    ],
    ids=["at-the-point", "inside-cutoff", "exactly-at-cutoff"],
)
def test_points_at_or_within_cutoff_contribute_nothing(vkt, r, points):
    tangents = [[1.0, 2.0, 3.0]] * len(points)
    assert vkt.biot_savart_velocity(r, points, tangents) == [0.0, 0.0, 0.0]


def test_circulation_defaults_to_one_and_scales_linearly(vkt, rng):
    points, tangents = rng.normal(size=(20, 3)).tolist(), rng.normal(size=(20, 3)).tolist()
    r = [3.0, -1.0, 2.0]
    unit = vkt.biot_savart_velocity(r, points, tangents)
    assert unit == vkt.biot_savart_velocity(r, points, tangents, 1.0)
    np.testing.assert_allclose(
        vkt.biot_savart_velocity(r, points, tangents, -2.5), -2.5 * np.array(unit), rtol=1e-14
    )


def test_tangent_length_weights_its_point(vkt):
    one = vkt.biot_savart_velocity([0, 1, 0], [[0, 0, 0]], [[1, 0, 0]])
    three = vkt.biot_savart_velocity([0, 1, 0], [[0, 0, 0]], [[3, 0, 0]])
    assert three[2] == pytest.approx(3 * one[2], rel=1e-15)


def test_point_velocity_matches_numpy(vkt, rng):
    points, tangents = rng.normal(size=(300, 3)), rng.normal(size=(300, 3))
    for r in rng.normal(scale=2.0, size=(5, 3)):
        got = vkt.biot_savart_velocity(r.tolist(), points.tolist(), tangents.tolist(), 1.7)
        # Summation order differs from NumPy's pairwise sum: compare relative to the terms' scale.
        np.testing.assert_allclose(
            got, point_tangent_velocity([r], points, tangents, 1.7)[0], rtol=1e-12, atol=1e-12
        )


def test_extra_tangents_are_ignored_and_missing_ones_rejected(vkt):
    points = [[0, 0, 0], [1, 0, 0]]
    exact = vkt.biot_savart_velocity([0, 1, 0], points, [[1, 0, 0]] * 2)
    assert vkt.biot_savart_velocity([0, 1, 0], points, [[1, 0, 0]] * 3) == exact
    with pytest.raises(
        ValueError,
        match=re.escape("biot_savart_velocity: tangent_vectors shorter than filament_points"),
    ):
        vkt.biot_savart_velocity([0, 1, 0], points, [[1, 0, 0]])


# --- BiotSavart.compute_velocity and biot_savart_velocity_grid ----------------------------


def test_biot_savart_class_has_no_constructor(vkt):
    with pytest.raises(TypeError):
        vkt.BiotSavart()


def test_static_methods_are_positional_only(vkt):
    with pytest.raises(TypeError):
        vkt.BiotSavart.compute_velocity(arg0=[], arg1=[])


def test_ring_axis_velocity_approaches_closed_form(vkt):
    # Axial velocity of a ring of radius R: Γ R² / (2 (R² + z²)^{3/2}); the midpoint rule's
    # discretisation error falls like 1/n², so 2,000 segments agree to ~1e-6.
    polyline = circle(2000, radius=1.5)
    heights = np.array([-2.0, 0.0, 0.7, 3.0])
    got = np.array(vkt.BiotSavart.compute_velocity(polyline.tolist(), [[0, 0, z] for z in heights]))
    exact = 1.5**2 / (2 * (1.5**2 + heights**2) ** 1.5)
    np.testing.assert_allclose(got[:, 2], exact, rtol=1e-5)
    np.testing.assert_allclose(got[:, :2], 0.0, atol=1e-12)


def test_polyline_velocity_matches_numpy(vkt, rng):
    polyline, points = rng.normal(size=(40, 3)), rng.normal(scale=3.0, size=(25, 3))
    got = np.array(vkt.BiotSavart.compute_velocity(polyline.tolist(), points.tolist()))
    np.testing.assert_allclose(got, polyline_velocity(polyline, points), rtol=1e-11, atol=1e-12)


@pytest.mark.parametrize(
    ("polyline", "points", "expected"),
    [
        ([[1.0, 2.0, 3.0]], [[0, 0, 0], [5, 5, 5]], [[0.0, 0.0, 0.0]] * 2),
        ([], [[0, 0, 0]], [[0.0, 0.0, 0.0]]),
        ([[0, 0, 0], [1, 0, 0]], [], []),
    ],
    ids=["one-point-polyline", "empty-polyline", "no-evaluation-points"],
)
def test_degenerate_polylines(vkt, polyline, points, expected):
    assert vkt.BiotSavart.compute_velocity(polyline, points) == expected


def test_point_on_a_midpoint_gets_a_finite_value(vkt):
    # The 1e-12 in the denominator turns the segment through the point into a zero term.
    square = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], dtype=float)
    v = vkt.BiotSavart.compute_velocity(square.tolist(), [[0.5, 0, 0]])
    assert all(math.isfinite(c) for c in v[0])
    np.testing.assert_allclose(v, polyline_velocity(square, [[0.5, 0, 0]]), rtol=1e-14)


def test_grid_wrapper_equals_list_kernel(vkt, rng):
    polyline, grid = rng.normal(size=(30, 3)), rng.normal(size=(17, 3))
    expected = vkt.BiotSavart.compute_velocity(polyline.tolist(), grid.tolist())
    got = vkt.biot_savart_velocity_grid(polyline, grid.tolist())  # nested lists accepted
    assert got.shape == (17, 3)
    np.testing.assert_array_equal(got, np.array(expected))  # same kernel, same bits


@pytest.mark.parametrize(
    ("polyline_shape", "grid_shape", "result_shape"),
    [((0, 3), (4, 3), (4, 3)), ((5, 3), (0, 3), (0, 3))],
    ids=["empty-polyline", "empty-grid"],
)
def test_grid_wrapper_empty_inputs(vkt, polyline_shape, grid_shape, result_shape):
    out = vkt.biot_savart_velocity_grid(np.ones(polyline_shape), np.ones(grid_shape))
    assert out.shape == result_shape
    assert not out.any()


@pytest.mark.parametrize(
    ("polyline", "grid"),
    [
        (np.zeros((4, 2)), np.zeros((4, 3))),
        (np.zeros(3), np.zeros((4, 3))),
        (np.zeros((2, 4, 3)), np.zeros((4, 3))),
        (np.zeros((4, 3)), np.zeros((4, 4))),
        (np.zeros((4, 3)), 1.0),
        (np.zeros((4, 2)), np.zeros(5)),
    ],
    ids=["polyline-2-cols", "polyline-1d", "polyline-3d", "grid-4-cols", "grid-scalar", "both-bad"],
)
def test_grid_wrapper_shape_checks(vkt, polyline, grid):
    with pytest.raises(ValueError, match=re.escape("Expected array with shape (N,3)")):
        vkt.biot_savart_velocity_grid(polyline, grid)


# --- BiotSavart.compute_vorticity ---------------------------------------------------------


def grid_field(shape, h, fn):
    i, j, k = np.meshgrid(*(np.arange(n) for n in shape), indexing="ij")
    return np.stack(fn(i * h, j * h, k * h), axis=-1).reshape(-1, 3).astype(float)


def test_vorticity_of_shear_is_plus_one(vkt):
    # V = (0, x, 0) has ∇ × V = (0, 0, 1); the periodic wrap spoils only the faces i = 0, nx-1.
    shape, h = (5, 3, 4), 0.25
    field = grid_field(shape, h, lambda x, y, z: (0 * x, x, 0 * x))
    out = np.array(vkt.BiotSavart.compute_vorticity(field.tolist(), list(shape), h)).reshape(
        *shape, 3
    )
    np.testing.assert_allclose(out[1:-1, :, :, 2], 1.0, rtol=1e-15)
    np.testing.assert_array_equal(out[..., :2], 0.0)


def test_vorticity_of_solid_body_rotation(vkt):
    # V = ω (−y, x, 0) has curl (0, 0, 2ω) away from the wrapped faces.
    shape, h, omega = (6, 6, 3), 0.5, 1.25
    field = grid_field(shape, h, lambda x, y, z: (-omega * y, omega * x, 0 * z))
    out = np.array(vkt.BiotSavart.compute_vorticity(field.tolist(), list(shape), h)).reshape(
        *shape, 3
    )
    np.testing.assert_allclose(out[1:-1, 1:-1, :, 2], 2 * omega, rtol=1e-14)


def test_vorticity_matches_numpy_roll(vkt, rng):
    shape, h = (4, 5, 3), 0.3
    field = rng.normal(size=(np.prod(shape), 3))
    got = np.array(vkt.BiotSavart.compute_vorticity(field.tolist(), list(shape), h))
    # Same differences and divisions per element, so the doubles agree exactly.
    np.testing.assert_array_equal(got, periodic_curl(field, h, shape))


def test_vorticity_axis_of_extent_one_has_no_derivative(vkt, rng):
    shape = (3, 1, 4)
    field = rng.normal(size=(12, 3))
    got = np.array(vkt.BiotSavart.compute_vorticity(field.tolist(), list(shape), 1.0))
    np.testing.assert_array_equal(got, periodic_curl(field, 1.0, shape))
    # Along j (extent 1) j+ = j- = j, so the x-curl is −∂V_y/∂z alone.
    V = field.reshape(3, 1, 4, 3)
    dz_vy = (np.roll(V[..., 1], -1, 2) - np.roll(V[..., 1], 1, 2)) / 2.0
    np.testing.assert_array_equal(got.reshape(3, 1, 4, 3)[..., 0], 0.0 - dz_vy)


@pytest.mark.parametrize("shape", [[0, 3, 3], [3, -1, 3], [3, 3, 0]], ids=["nx0", "ny-neg", "nz0"])
def test_vorticity_non_positive_extent_gives_zeros(vkt, shape):
    field = [[1.0, 2.0, 3.0]] * 5
    assert vkt.BiotSavart.compute_vorticity(field, shape, 1.0) == [[0.0, 0.0, 0.0]] * 5


def test_vorticity_entries_beyond_the_grid_stay_zero(vkt, rng):
    field = rng.normal(size=(10, 3))
    got = vkt.BiotSavart.compute_vorticity(field.tolist(), [2, 2, 2], 1.0)
    assert len(got) == 10 and got[8:] == [[0.0, 0.0, 0.0]] * 2
    np.testing.assert_array_equal(got[:8], periodic_curl(field[:8], 1.0, (2, 2, 2)))


@pytest.mark.parametrize(
    "shape",
    [[3, 3, 3], [2**31 - 1, 2**31 - 1, 2**31 - 1]],
    ids=["one-short", "product-overflows-64-bit"],
)
def test_vorticity_short_field_is_rejected(vkt, shape):
    field = [[0.0, 0.0, 0.0]] * 26
    with pytest.raises(
        ValueError,
        match=re.escape("BiotSavart.compute_vorticity: field has fewer than nx*ny*nz entries"),
    ):
        vkt.BiotSavart.compute_vorticity(field, shape, 1.0)


# --- BiotSavart.extract_interior ----------------------------------------------------------


def test_extract_interior_keeps_inner_cells_in_grid_order(vkt):
    field = [[float(n), 0.0, 0.0] for n in range(64)]
    inner = vkt.BiotSavart.extract_interior(field, [4, 4, 4], 1)
    cells = [(i * 4 + j) * 4 + k for i in (1, 2) for j in (1, 2) for k in (1, 2)]
    assert inner == [[float(n), 0.0, 0.0] for n in cells]


@pytest.mark.parametrize(
    ("shape", "margin", "count"),
    [
        ([4, 4, 4], 2, 0),
        ([4, 4, 4], 0, 64),
        ([5, 3, 4], 1, 6),
        ([0, 4, 4], 0, 0),
        ([4, 4, -2], 0, 0),
        ([3, 3, 3], 2**31 - 1, 0),
    ],
    ids=[
        "margin-too-wide",
        "margin-zero",
        "uneven",
        "zero-extent",
        "negative-extent",
        "huge-margin",
    ],
)
def test_extract_interior_sizes(vkt, shape, margin, count):
    field = [[float(n), 0.0, 0.0] for n in range(70)]
    inner = vkt.BiotSavart.extract_interior(field, shape, margin)
    assert len(inner) == count
    if margin == 0:
        assert inner == field[:count]


@pytest.mark.parametrize(
    ("field_size", "shape", "margin", "message"),
    [
        (64, [4, 4, 4], -1, "BiotSavart.extract_interior: margin must be non-negative"),
        (63, [4, 4, 4], 1, "BiotSavart.extract_interior: field has fewer than nx*ny*nz entries"),
        (63, [4, 4, 4], 5, "BiotSavart.extract_interior: field has fewer than nx*ny*nz entries"),
    ],
    ids=["negative-margin", "short-field", "short-field-empty-interior"],
)
def test_extract_interior_errors(vkt, field_size, shape, margin, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        vkt.BiotSavart.extract_interior([[0.0, 0.0, 0.0]] * field_size, shape, margin)


# --- BiotSavart.compute_invariants --------------------------------------------------------


def test_invariants_hand_values(vkt):
    v = [[1.0, 2.0, 3.0], [0.0, -1.0, 0.5]]
    w = [[2.0, 0.0, 1.0], [1.0, 1.0, 1.0]]
    r2 = [0.5, 2.0]
    h_charge = (2 + 0 + 3) + (0 - 1 + 0.5)
    h_mass = 5 * 0.5 + 3 * 2.0
    assert vkt.BiotSavart.compute_invariants(v, w, r2) == pytest.approx(
        (h_charge, h_mass, (h_charge / h_mass - 1) / 2), rel=1e-15
    )


def test_invariants_match_numpy(vkt, rng):
    v, w, r2 = rng.normal(size=(50, 3)), rng.normal(size=(50, 3)), rng.uniform(size=50)
    h = vkt.BiotSavart.compute_invariants(v.tolist(), w.tolist(), r2.tolist())
    assert isinstance(h, tuple) and len(h) == 3
    h_charge, h_mass = np.sum(v * w), np.sum(np.sum(w * w, axis=1) * r2)
    assert h == pytest.approx((h_charge, h_mass, 0.5 * (h_charge / h_mass - 1)), rel=1e-12)


def test_invariants_longer_lists_are_read_only_as_far_as_needed(vkt):
    # H_charge runs over v, H_mass over w: extra vorticity samples count in H_mass only.
    h = vkt.BiotSavart.compute_invariants(
        [[1.0, 0, 0]], [[1.0, 0, 0], [0, 2.0, 0]], [1.0, 1.0, 99.0]
    )
    assert h[:2] == (1.0, 5.0)


def test_invariants_zero_vorticity_gives_nan(vkt):
    h_charge, h_mass, a_mu = vkt.BiotSavart.compute_invariants([[1.0, 2, 3]], [[0.0, 0, 0]], [1.0])
    assert (h_charge, h_mass) == (0.0, 0.0) and math.isnan(a_mu)


@pytest.mark.parametrize(
    ("v", "w", "r2", "message"),
    [
        (
            [[0.0] * 3] * 2,
            [[0.0] * 3],
            [1.0, 1.0],
            "vorticity samples shorter than velocity samples",
        ),
        ([[0.0] * 3], [[0.0] * 3] * 2, [1.0], "weights shorter than vorticity samples"),
    ],
    ids=["short-vorticity", "short-weights"],
)
def test_invariants_short_lists_are_rejected(vkt, v, w, r2, message):
    with pytest.raises(ValueError, match=re.escape(f"BiotSavart.compute_invariants: {message}")):
        vkt.BiotSavart.compute_invariants(v, w, r2)
