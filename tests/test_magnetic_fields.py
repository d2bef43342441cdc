"""Point-dipole, dipole-ring, wire and vector-potential fields and their argument checks."""

import math
import re

import numpy as np
import pytest

C = 1.0 / (4.0 * math.pi)


def dipole_closed_form(r, m):
    """B = (1/4π)(3(m·r)r/|r|⁵ − m/|r|³) for rows of r (…, 3) and one moment m."""
    r = np.asarray(r, dtype=float)
    d = np.linalg.norm(r, axis=-1, keepdims=True)
    return C * (3.0 * (r @ m)[..., None] * r / d**5 - np.asarray(m) / d**3)


def meshgrid(n=5, lo=-1.0, hi=1.0):
    axis = np.linspace(lo, hi, n)
    return np.meshgrid(axis, axis + 0.05, axis - 0.03, indexing="ij")


class TestDipoleAtPoint:
    @pytest.mark.parametrize(
        ("r", "m", "expected"),
        [
            ([0, 0, 1], [0, 0, 1], [0.0, 0.0, 0.15915494309189535]),
            ([0, 0, 2], [0, 0, 1], [0.0, 0.0, 0.019894367886486918]),
            ([0, 0, 0], [1, 2, 3], [0.0, 0.0, 0.0]),
            ([1e-13, 0, 0], [1, 2, 3], [0.0, 0.0, 0.0]),
        ],
        ids=["axis-1", "axis-2", "origin", "inside-cutoff"],
    )
    def test_values(self, vkt, r, m, expected):
        # Exact: fixed order of operations on exactly representable inputs.
        assert vkt.dipole_field_at_point(r, m) == expected

    def test_falls_off_as_inverse_cube(self, vkt):
        # The physical field: doubling the distance divides it by 8 on the axis and in the
        # equatorial plane alike.
        near = vkt.dipole_field_at_point([0, 0, 1.5], [0, 0, 1])[2]
        far = vkt.dipole_field_at_point([0, 0, 3.0], [0, 0, 1])[2]
        assert near / far == pytest.approx(8.0, rel=1e-14)

    @pytest.mark.parametrize("distance", [0.5, 1.0, 3.0])
    def test_equatorial_field(self, vkt, distance):
        m = [0.3, -0.2, 1.7]
        # A point perpendicular to m: B = −m/(4π|r|³).
        r = np.cross(m, [1.0, 0.0, 0.0])
        r *= distance / np.linalg.norm(r)
        expected = -C * np.array(m) / distance**3
        np.testing.assert_allclose(vkt.dipole_field_at_point(r, m), expected, rtol=1e-12, atol=0)

    def test_off_axis_against_closed_form(self, vkt, rng):
        for r, m in zip(rng.normal(size=(20, 3)), rng.normal(size=(20, 3)), strict=True):
            # Independent NumPy evaluation: rel=1e-12, with an absolute floor for components
            # that cancel to nearly zero.
            expected = dipole_closed_form(r, m)
            scale = np.abs(expected).max()
            np.testing.assert_allclose(
                vkt.dipole_field_at_point(r, m), expected, rtol=1e-12, atol=1e-14 * scale
            )


class TestDipoleRing:
    def test_against_closed_form(self, vkt, rng):
        X, Y, Z = meshgrid()
        positions = rng.normal(scale=0.3, size=(4, 3))
        moments = rng.normal(size=(4, 3))
        result = np.stack(vkt.dipole_ring_field_grid(X, Y, Z, positions, moments), axis=-1)
        grid = np.stack([X, Y, Z], axis=-1)
        expected = sum(
            dipole_closed_form(grid - p, m) for p, m in zip(positions, moments, strict=True)
        )
        scale = np.abs(expected).max()
        np.testing.assert_allclose(result, expected, rtol=1e-11, atol=1e-13 * scale)

    def test_grid_sum_equals_point_fields_in_dipole_order(self, vkt, rng):
        X, Y, Z = meshgrid(3)
        positions = rng.normal(size=(3, 3))
        moments = rng.normal(size=(3, 3))
        bx, by, bz = vkt.dipole_ring_field_grid(X, Y, Z, positions, moments)
        for idx in np.ndindex(X.shape):
            point = np.array([X[idx], Y[idx], Z[idx]])
            total = [0.0, 0.0, 0.0]
            for p, m in zip(positions, moments, strict=True):
                b = vkt.dipole_field_at_point((point - p).tolist(), m.tolist())
                total = [t + c for t, c in zip(total, b, strict=True)]
            # The grid sums the same point fields in dipole order: exact.
            assert [bx[idx], by[idx], bz[idx]] == total

    def test_point_on_a_dipole_gets_nothing_from_it(self, vkt):
        X, Y, Z = (np.array([0.0, 0.0]), np.array([0.0, 0.0]), np.array([0.0, 2.0]))
        bx, by, bz = vkt.dipole_ring_field_grid(X, Y, Z, np.zeros((1, 3)), np.array([[0, 0, 1.0]]))
        assert bz.tolist() == [0.0, 0.25 * C]


def straight_wire(half_length, segments):
    z = np.linspace(-half_length, half_length, segments + 1)
    return np.column_stack([np.zeros_like(z), np.zeros_like(z), z])


class TestWireField:
    def test_long_straight_wire(self, vkt):
        d = np.array([0.5, 1.0, 2.0])
        X, Y, Z = d, np.zeros(3), np.zeros(3)
        half = 1000.0
        bx, by, bz = vkt.biot_savart_wire_grid(X, Y, Z, straight_wire(half, 20000), 3.0)
        # B = I/(2πd) around a wire along +z; the finite wire carries the factor
        # L/sqrt(L² + d²), and the midpoint rule errs by O((segment/d)²) ≈ 1e-3 for d = 0.5.
        finite = 3.0 / (2 * math.pi * d) * half / np.sqrt(half**2 + d**2)
        np.testing.assert_allclose(by, finite, rtol=2e-3)
        np.testing.assert_allclose(by, 3.0 / (2 * math.pi * d), rtol=2e-3)
        assert np.abs(bx).max() < 1e-12 * by.max() and np.abs(bz).max() < 1e-12 * by.max()

    def test_matches_numpy_midpoint_sum(self, vkt, rng):
        X, Y, Z = meshgrid(4)
        wire = rng.normal(size=(6, 3))
        result = np.stack(vkt.biot_savart_wire_grid(X, Y, Z, wire, 2.5), axis=-1)
        mid = (wire[:-1] + wire[1:]) * 0.5
        dl = wire[1:] - wire[:-1]
        R = np.stack([X, Y, Z], axis=-1)[..., None, :] - mid
        d = np.linalg.norm(R, axis=-1, keepdims=True)
        expected = 2.5 * C * np.sum(np.cross(dl, R) / d**3, axis=-2)
        scale = np.abs(expected).max()
        # Independent NumPy evaluation summed in another order: rel=1e-12 plus a floor.
        np.testing.assert_allclose(result, expected, rtol=1e-12, atol=1e-13 * scale)

    def test_whole_grid_equals_point_by_point(self, vkt, rng):
        X, Y, Z = (a.ravel() for a in meshgrid(3))
        wire = rng.normal(size=(5, 3))
        whole = vkt.biot_savart_wire_grid(X, Y, Z, wire, 1.5)
        for j in range(X.size):
            single = vkt.biot_savart_wire_grid(X[j : j + 1], Y[j : j + 1], Z[j : j + 1], wire, 1.5)
            # Each point sums its segments in segment order however the grid is split: exact.
            assert [b[j] for b in whole] == [b[0] for b in single]

    def test_one_row_wire_gives_zeros_of_the_grid_shape(self, vkt):
        X, Y, Z = meshgrid(3)
        for b in vkt.biot_savart_wire_grid(X, Y, Z, np.ones((1, 3))):
            assert b.shape == X.shape and b.dtype == np.float64 and not b.any()

    def test_grid_point_on_a_midpoint_gets_nothing_from_that_segment(self, vkt):
        wire = np.array([[-1.0, 0, 0], [1.0, 0, 0]])
        b = vkt.biot_savart_wire_grid(np.zeros(1), np.zeros(1), np.zeros(1), wire)
        assert [c.tolist() for c in b] == [[0.0], [0.0], [0.0]]

    def test_current_scales_the_field(self, vkt, rng):
        X, Y, Z = meshgrid(3)
        wire = rng.normal(size=(4, 3))
        base = vkt.biot_savart_wire_grid(X, Y, Z, wire)
        # Doubling is exact in binary floating point.
        for one, two in zip(
            base, vkt.biot_savart_wire_grid(X, Y, Z, wire, current=2.0), strict=True
        ):
            np.testing.assert_array_equal(two, 2.0 * one)
        for one, default in zip(base, vkt.biot_savart_wire_grid(X, Y, Z, wire, 1.0), strict=True):
            np.testing.assert_array_equal(one, default)

    def test_zero_dimensional_grid(self, vkt):
        wire = straight_wire(1.0, 4)
        bx, by, bz = vkt.biot_savart_wire_grid(np.array(1.0), np.array(0.0), np.array(0.0), wire)
        assert bx.shape == () and by > 0


class TestArrayForms:
    """Integer and non-contiguous arrays give the results of their float64 copies."""

    def test_integer_arrays(self, vkt):
        Xi, Yi, Zi = np.meshgrid(np.arange(3), np.arange(4), np.arange(2), indexing="ij")
        wire = np.array([[0, 0, -5], [0, 0, 5], [3, 3, 3]])
        as_float = [a.astype(float) for a in (Xi, Yi, Zi, wire)]
        for got, want in zip(
            vkt.biot_savart_wire_grid(Xi, Yi, Zi, wire),
            vkt.biot_savart_wire_grid(*as_float),
            strict=True,
        ):
            np.testing.assert_array_equal(got, want)
        moments = np.array([[0, 0, 1], [1, 0, 0], [0, 2, 0]])
        for got, want in zip(
            vkt.dipole_ring_field_grid(Xi, Yi, Zi, wire, moments),
            vkt.dipole_ring_field_grid(*as_float, moments.astype(float)),
            strict=True,
        ):
            np.testing.assert_array_equal(got, want)

    def test_non_contiguous_arrays(self, vkt, rng):
        big = [a + 0.01 for a in meshgrid(8)]
        X, Y, Z = (np.asfortranarray(a)[::2, 1::2, ::3] for a in big)
        assert not X.flags.c_contiguous
        wire = rng.normal(size=(5, 6))[:, ::2]
        positions = np.asfortranarray(rng.normal(size=(5, 3)))
        copies = [np.ascontiguousarray(a) for a in (X, Y, Z, wire, positions)]
        for got, want in zip(
            vkt.biot_savart_wire_grid(X, Y, Z, wire),
            vkt.biot_savart_wire_grid(*copies[:4]),
            strict=True,
        ):
            np.testing.assert_array_equal(got, want)
            assert got.flags.c_contiguous and got.shape == X.shape
        for got, want in zip(
            vkt.dipole_ring_field_grid(X, Y, Z, positions, wire),
            vkt.dipole_ring_field_grid(*copies[:3], copies[4], copies[3]),
            strict=True,
        ):
            np.testing.assert_array_equal(got, want)
        for got, want in zip(
            vkt.biot_savart_vector_potential_grid(wire, positions),
            vkt.biot_savart_vector_potential_grid(copies[3], copies[4]),
            strict=True,
        ):
            np.testing.assert_array_equal(got, want)

    def test_results_are_new_arrays(self, vkt):
        X, Y, Z = meshgrid(3)
        wire = straight_wire(1.0, 3)
        before = [a.copy() for a in (X, Y, Z, wire)]
        for b in vkt.biot_savart_wire_grid(X, Y, Z, wire):
            b[...] = 7.0
        for b in vkt.biot_savart_vector_potential_grid(wire, wire):
            b[...] = 7.0
        for a, copy in zip((X, Y, Z, wire), before, strict=True):
            np.testing.assert_array_equal(a, copy)

    @pytest.mark.parametrize("fn", ["biot_savart_wire_grid", "dipole_ring_field_grid"])
    def test_plain_list_grid_is_rejected(self, vkt, fn):
        X, Y, Z = meshgrid(2)
        table = np.ones((2, 3))
        extra = (table,) if fn == "dipole_ring_field_grid" else ()
        with pytest.raises(TypeError):
            getattr(vkt, fn)(X.tolist(), Y, Z, table, *extra)


def grid_arrays(shape_x=(2, 2), shape_y=(2, 2), shape_z=(2, 2)):
    return np.zeros(shape_x), np.zeros(shape_y), np.zeros(shape_z)


N3 = np.ones((2, 3))

# (id, function, arguments, message). Where two arguments are wrong, the message shows which
# check runs first.
CHECK_CASES = [
    (
        "wire-dims",
        "biot_savart_wire_grid",
        (*grid_arrays((4,)), N3),
        "X, Y, Z must share the same number of dimensions",
    ),
    (
        "wire-z-dims",
        "biot_savart_wire_grid",
        (*grid_arrays(shape_z=(2, 2, 1)), N3),
        "X, Y, Z must share the same number of dimensions",
    ),
    (
        "wire-shapes",
        "biot_savart_wire_grid",
        (*grid_arrays(shape_y=(2, 3)), N3),
        "X, Y, Z must have identical shapes",
    ),
    (
        "wire-grid-before-table",
        "biot_savart_wire_grid",
        (*grid_arrays(shape_y=(2, 3)), np.ones((2, 2))),
        "X, Y, Z must have identical shapes",
    ),
    (
        "wire-columns",
        "biot_savart_wire_grid",
        (*grid_arrays(), np.ones((2, 2))),
        "wire_points must have shape [N,3]",
    ),
    (
        "wire-1d",
        "biot_savart_wire_grid",
        (*grid_arrays(), np.ones(3)),
        "wire_points must have shape [N,3]",
    ),
    (
        "wire-rows",
        "biot_savart_wire_grid",
        (*grid_arrays(), np.ones((0, 3))),
        "wire_points must have at least 1 row",
    ),
    (
        "wire-not-float",
        "biot_savart_wire_grid",
        (np.array([["a", "b"], ["c", "d"]]), *grid_arrays()[1:], N3),
        "Inputs must be convertible to float64 arrays",
    ),
    (
        "wire-table-not-float",
        "biot_savart_wire_grid",
        (*grid_arrays(), np.array([["a", "b", "c"]])),
        "Inputs must be convertible to float64 arrays",
    ),
    (
        "ring-shapes",
        "dipole_ring_field_grid",
        (*grid_arrays(shape_z=(3, 2)), N3, N3),
        "X, Y, Z must have identical shapes",
    ),
    (
        "ring-positions",
        "dipole_ring_field_grid",
        (*grid_arrays(), np.ones((2, 4)), N3),
        "positions must have shape [N,3]",
    ),
    (
        "ring-positions-before-moments",
        "dipole_ring_field_grid",
        (*grid_arrays(), np.ones((0, 3)), np.ones((2, 2))),
        "positions must have at least 1 row",
    ),
    (
        "ring-moments",
        "dipole_ring_field_grid",
        (*grid_arrays(), N3, np.ones((2, 3, 1))),
        "moments must have shape [N,3]",
    ),
    (
        "ring-moments-rows",
        "dipole_ring_field_grid",
        (*grid_arrays(), N3, np.ones((0, 3))),
        "moments must have at least 1 row",
    ),
    (
        "ring-row-counts",
        "dipole_ring_field_grid",
        (*grid_arrays(), np.ones((3, 3)), N3),
        "positions and moments must have the same number of rows",
    ),
    (
        "ring-rows-before-conversion",
        "dipole_ring_field_grid",
        (np.array([["a", "b"], ["c", "d"]]), *grid_arrays()[1:], np.ones((3, 3)), N3),
        "positions and moments must have the same number of rows",
    ),
    (
        "ring-not-float",
        "dipole_ring_field_grid",
        (*grid_arrays(), N3, np.array([["x", "y", "z"]] * 2)),
        "Inputs must be convertible to float64 arrays",
    ),
    (
        "potential-polyline",
        "biot_savart_vector_potential_grid",
        (np.ones((2, 2)), N3),
        "polyline must have shape [N,3]",
    ),
    (
        "potential-polyline-first",
        "biot_savart_vector_potential_grid",
        (np.ones(3), np.ones(3)),
        "polyline must have shape [N,3]",
    ),
    (
        "potential-grid",
        "biot_savart_vector_potential_grid",
        (N3, np.ones((3, 3, 3))),
        "grid must have shape [M,3]",
    ),
]


@pytest.mark.parametrize(
    ("fn", "args", "message"), [c[1:] for c in CHECK_CASES], ids=[c[0] for c in CHECK_CASES]
)
def test_argument_checks(vkt, fn, args, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        getattr(vkt, fn)(*args)


class TestVectorPotential:
    def test_curl_equals_the_wire_field(self, vkt):
        wire = np.array([[-1.0, -0.5, -2.0], [0.3, 0.1, -0.2], [0.5, 0.8, 1.0], [-0.4, 1.2, 2.0]])
        h = 1e-3
        centres = np.array([[1.5, -1.0, 0.3], [-1.2, 1.4, -0.6], [2.0, 2.0, 1.0]])
        offsets = np.array([[h, 0, 0], [-h, 0, 0], [0, h, 0], [0, -h, 0], [0, 0, h], [0, 0, -h]])
        points = (centres[:, None, :] + offsets[None, :, :]).reshape(-1, 3)
        ax, ay, az = (a.reshape(-1, 6) for a in vkt.biot_savart_vector_potential_grid(wire, points))

        def d(a, axis):
            return (a[:, 2 * axis] - a[:, 2 * axis + 1]) / (2 * h)

        curl = np.column_stack([d(az, 1) - d(ay, 2), d(ax, 2) - d(az, 0), d(ay, 0) - d(ax, 1)])
        b = np.column_stack(
            vkt.biot_savart_wire_grid(centres[:, 0], centres[:, 1], centres[:, 2], wire, 1.0)
        )
        # The curl of the midpoint-rule potential is the midpoint-rule wire field; central
        # differences of step 1e-3 err by O(h²) ≈ 1e-6 relative, plus cancellation in A.
        np.testing.assert_allclose(curl, b, rtol=1e-5, atol=1e-8)

    def test_against_numpy(self, vkt, rng):
        wire = rng.normal(size=(5, 3))
        grid = rng.normal(size=(7, 3))
        result = np.column_stack(vkt.biot_savart_vector_potential_grid(wire, grid, 1.5))
        mid = (wire[:-1] + wire[1:]) * 0.5
        dl = wire[1:] - wire[:-1]
        dist = np.linalg.norm(grid[:, None, :] - mid[None, :, :], axis=-1)
        expected = 1.5 * C * (dl[None, :, :] / dist[..., None]).sum(axis=1)
        np.testing.assert_allclose(result, expected, rtol=1e-12, atol=1e-14)

    def test_empty_grid_and_short_polyline(self, vkt):
        for a in vkt.biot_savart_vector_potential_grid(np.ones((3, 3)), np.zeros((0, 3))):
            assert a.shape == (0,) and a.dtype == np.float64
        for polyline in (np.zeros((0, 3)), np.ones((1, 3))):
            for a in vkt.biot_savart_vector_potential_grid(polyline, np.ones((2, 3))):
                assert a.tolist() == [0.0, 0.0]

    def test_midpoint_gets_nothing_from_its_segment(self, vkt):
        wire = [[-1.0, 0, 0], [1.0, 0, 0], [1.0, 2.0, 0]]
        ax, ay, az = vkt.biot_savart_vector_potential_grid(wire, [[0.0, 0.0, 0.0]])
        # Only the second segment (dl = (0, 2, 0), midpoint at distance sqrt(2)) contributes.
        assert ax.tolist() == [0.0] and az.tolist() == [0.0]
        assert ay[0] == pytest.approx(C * 2.0 / math.sqrt(2.0), rel=1e-15)

    def test_nested_lists_and_current(self, vkt):
        wire = [[0, 0, -1], [0, 0, 1]]
        grid = [[1, 0, 0], [0, 2, 0]]
        one = vkt.biot_savart_vector_potential_grid(wire, grid)
        two = vkt.biot_savart_vector_potential_grid(wire, grid, current=2.0)
        for a, b in zip(one, two, strict=True):
            np.testing.assert_array_equal(b, 2.0 * a)
        assert one[2].tolist() == [2.0 * C, 2.0 * C / 2.0]

    @pytest.mark.binding_framework
    def test_non_convertible_argument_fails_matching(self, vkt):
        with pytest.raises(TypeError):
            vkt.biot_savart_vector_potential_grid("abc", [[0, 0, 0]])
