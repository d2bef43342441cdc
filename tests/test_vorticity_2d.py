"""Two-dimensional vorticity tools and the two overloads of compute_vorticity."""

import math
import re

import numpy as np
import pytest

# Closed values with a fixed order of operations: exact comparisons.
SCALAR_CASES = [
    ("vorticity_z_2D", (3.0, 1.0), 2.0),
    ("local_circulation_density", (3.0, 1.0), 2.0),
    ("solid_body_rotation_vorticity", (1.5,), 3.0),
    ("couette_vorticity", (2.0,), -2.0),
    ("crocco_relation", ([9, 9, 9], 2.0, [2, 4, 6]), [1.0, 2.0, 3.0]),
    (
        "rotating_frame_rhs",
        ([1, 0, 0], [7, 7, 7], [0, 0, 0], [0, 0, 0], [0, 0, 1], 1.0),
        [0.0, -2.0, 0.0],
    ),
    (
        "rotating_frame_rhs",
        ([0, 0, 0], [0, 0, 0], [1, 2, 3], [2, 4, 6], [0, 0, 1], 2.0),
        [-2.0, -4.0, -6.0],
    ),
    ("crocco_gradient", ([1, 0, 0], [0, 0, 1], [0, 0, 0], [0, 0, 0], 2.0), [0.0, 2.0, 0.0]),
    ("crocco_gradient", ([0, 0, 0], [0, 0, 0], [1, 2, 3], [2, 4, 6], 2.0), [2.0, 4.0, 6.0]),
    ("baroclinic_term", ([1, 0, 0], [0, 1, 0], 2.0), [0.0, 0.0, 0.25]),
    (
        "compute_vorticity_rhs",
        ([0, 0, 1], [[1, 0, 0], [0, 1, 0], [0, 0, 1]], 1.0, [0, 0, 0], [0, 0, 0], 1.0),
        [0.0, 0.0, 0.0],
    ),
    (
        "compute_vorticity_rhs",
        ([1, 2, 3], [[0, 0, 1], [0, 2, 0], [1, 0, 0]], 0.5, [1, 0, 0], [0, 1, 0], 2.0),
        [2.5, 3.0, -0.25],
    ),
]


@pytest.mark.parametrize(
    ("name", "args", "expected"),
    SCALAR_CASES,
    ids=[f"{name}-{i}" for i, (name, _, _) in enumerate(SCALAR_CASES)],
)
def test_formula_values(vkt, name, args, expected):
    assert getattr(vkt, name)(*args) == expected


def test_unused_vorticity_arguments_change_nothing(vkt):
    args = ([1, 2, 3], [4, 5, 6], [0.5, 0, 1], [1, 1, 1], [0, 1, 2], 2.0)
    assert vkt.rotating_frame_rhs(*args) == vkt.rotating_frame_rhs(
        args[0], [-9, 99, 1e300], *args[2:]
    )
    assert vkt.crocco_relation([1, 2, 3], 4.0, [1, 2, 3]) == vkt.crocco_relation(
        [math.nan] * 3, 4.0, [1, 2, 3]
    )


def test_vector_formulas_match_numpy(vkt, rng):
    u, w, gphi, gp, om, grho = rng.normal(size=(6, 3))
    grad = rng.normal(size=(3, 3))
    rho, div = 1.7, 0.3
    cases = [
        (vkt.rotating_frame_rhs(u, w, gphi, gp, om, rho), -2.0 * np.cross(om, u) - gphi - gp / rho),
        (vkt.crocco_gradient(u, w, gphi, gp, rho), rho * np.cross(w, u) + gphi + gp / rho),
        (vkt.baroclinic_term(grho, gp, rho), np.cross(grho, gp) / rho**2),
        (
            vkt.compute_vorticity_rhs(om, grad, div, grho, gp, rho),
            grad @ om - div * om + np.cross(grho, gp) / rho**2,
        ),
    ]
    for result, expected in cases:
        # Independent NumPy evaluation, rounded in another order: rel=1e-12.
        np.testing.assert_allclose(result, expected, rtol=1e-12)


class TestGridVorticity:
    def test_shear_cases(self, vkt):
        i = [float(k % 3) for k in range(9)]
        j = [float(k // 3) for k in range(9)]
        zero = [0.0] * 9
        assert vkt.compute_vorticity(zero, i, 3, 3, 1.0, 1.0) == [0, 0, 0, 0, 1.0, 0, 0, 0, 0]
        assert vkt.compute_vorticity(j, zero, 3, 3, 1.0, 1.0)[4] == -1.0

    def test_matches_numpy_differences(self, vkt, rng):
        nx, ny, dx, dy = 7, 5, 0.3, 0.7
        u = rng.normal(size=(ny, nx))
        v = rng.normal(size=(ny, nx))
        result = np.array(
            vkt.compute_vorticity(u.ravel().tolist(), v.ravel().tolist(), nx, ny, dx, dy)
        ).reshape(ny, nx)
        expected = np.zeros((ny, nx))
        expected[1:-1, 1:-1] = (v[1:-1, 2:] - v[1:-1, :-2]) / (2 * dx) - (
            u[2:, 1:-1] - u[:-2, 1:-1]
        ) / (2 * dy)
        # Two differences, each divided by the doubled spacing: the same operations, exact.
        np.testing.assert_array_equal(result, expected)

    @pytest.mark.parametrize(("nx", "ny"), [(0, 5), (5, 0)], ids=["nx-0", "ny-0"])
    def test_empty_grid(self, vkt, nx, ny):
        assert vkt.compute_vorticity([], [], nx, ny, 1.0, 1.0) == []

    @pytest.mark.parametrize(("nx", "ny"), [(2, 4), (4, 2), (1, 1)], ids=["nx-2", "ny-2", "1x1"])
    def test_grids_without_interior_are_zero(self, vkt, nx, ny):
        data = [float(k) ** 2 for k in range(nx * ny)]
        assert vkt.compute_vorticity(data, data, nx, ny, 1.0, 1.0) == [0.0] * (nx * ny)

    @pytest.mark.parametrize(
        ("u_len", "v_len", "nx", "ny"),
        [
            (0, 0, -1, 2),
            (0, 0, 2, -3),
            # 65536² wraps to 0 and 46341² to a negative number in 32-bit arithmetic.
            (0, 0, 65536, 65536),
            (0, 0, 46341, 46341),
            (8, 9, 3, 3),
            (9, 8, 3, 3),
        ],
        ids=["negative-nx", "negative-ny", "wraps-to-zero", "beyond-31-bits", "short-u", "short-v"],
    )
    def test_impossible_sizes_are_rejected(self, vkt, u_len, v_len, nx, ny):
        with pytest.raises(ValueError, match=re.escape("vector too long")):
            vkt.compute_vorticity([0.0] * u_len, [0.0] * v_len, nx, ny, 1.0, 1.0)

    def test_negative_extents_with_positive_product(self, vkt):
        assert vkt.compute_vorticity([1.0], [1.0], -1, -1, 1.0, 1.0) == [0.0]

    def test_takes_the_grid_overload_by_argument_form(self, vkt):
        u, v = [0.0] * 9, [float(k % 3) for k in range(9)]
        expected = [0, 0, 0, 0, 1.0, 0, 0, 0, 0]
        assert vkt.compute_vorticity(u, v, 3, 3, 1.0, 1.0) == expected
        assert vkt.compute_vorticity(u=u, v=v, nx=3, ny=3, dx=1, dy=1) == expected
        assert vkt.compute_vorticity(np.array(u), np.array(v), 3, 3, 1, 1) == expected

    @pytest.mark.binding_framework
    def test_float_extent_fails_conversion(self, vkt):
        with pytest.raises(TypeError):
            vkt.compute_vorticity([0.0] * 9, [0.0] * 9, 3.0, 3, 1.0, 1.0)
