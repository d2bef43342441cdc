"""Point and value lists at the boundary: the fast readers accept exactly what pybind11's
casters accept, read the same values, and a curve that is not a list of points is a TypeError."""

import math
import re

import numpy as np
import pytest

import vktbindings as vkt

CURVE = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.2], [-1.0, 0.0, 0.0], [0.0, -1.0, -0.2]]
POINTS = [[0.1, 0.2, 0.3], [2.0, -1.0, 0.5]]


def as_forms(points):
    """The same points as every container the module accepts."""
    a = np.array(points, dtype=float)
    return {
        "lists": [list(p) for p in points],
        "tuples": tuple(tuple(p) for p in points),
        "ints-mixed": [[int(x) if float(x).is_integer() else x for x in p] for p in points],
        "float64": a,
        "float64-strided": np.repeat(a, 2, axis=0)[::2],
        "float32": a.astype(np.float32),
        "big-endian": a.astype(">f8"),
        "rows-of-arrays": [np.array(p) for p in points],
        "numpy-scalars": [[np.float64(x) for x in p] for p in points],
    }


@pytest.mark.parametrize("form", list(as_forms(CURVE)))
def test_every_container_gives_the_same_bits(form):
    curve = as_forms(CURVE)[form]
    points = as_forms(POINTS)[form]
    expected = vkt.BiotSavart.compute_velocity(
        [[float(x) for x in p] for p in np.asarray(curve, dtype=float)],
        [[float(x) for x in p] for p in np.asarray(points, dtype=float)],
    )
    got = vkt.BiotSavart.compute_velocity(curve, points)
    assert np.array_equal(np.array(got), np.array(expected))


@pytest.mark.parametrize(
    "bad",
    [
        [[1.0, 2.0]],
        [[1.0, 2.0, 3.0, 4.0]],
        [["a", 1.0, 2.0]],
        [1.0, 2.0, 3.0],
        "abc",
        [[1.0, None, 2.0]],
    ],
    ids=["two", "four", "text", "flat", "string", "none"],
)
def test_bad_point_lists_are_rejected_as_before(bad):
    # pybind11's own rejection: the overload does not match.
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vkt.BiotSavart.compute_velocity(CURVE, bad)


def test_huge_int_falls_back_to_the_general_reader():
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vkt.BiotSavart.compute_velocity(CURVE, [[10**400, 0.0, 0.0]])
    assert vkt.BiotSavart.compute_velocity(
        CURVE, [[2**60, 0, 1]]
    ) == vkt.BiotSavart.compute_velocity(CURVE, [[float(2**60), 0.0, 1.0]])


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda: vkt.pd_from_curve([[0, 1]]), "pd_from_curve: P3"),
        (lambda: vkt.pd_from_curve(5), "pd_from_curve: P3"),
        (
            lambda: vkt.compute_biot_savart_velocity_grid(CURVE, [[1.0, 2.0]]),
            "compute_biot_savart_velocity_grid: grid_points",
        ),
        (
            lambda: vkt.compute_biot_savart_velocity_grid([[0, "x", 1]], POINTS),
            "compute_biot_savart_velocity_grid: curve",
        ),
    ],
    ids=["pd-short-rows", "pd-number", "grid-points-short-rows", "grid-curve-text"],
)
def test_curve_conversion_failure_is_a_type_error(call, message):
    expected = f"{message} must be an (N, 3) array or a sequence of (x, y, z) sequences"
    with pytest.raises(TypeError, match=f"^{re.escape(expected)}$"):
        call()


def test_array_shape_messages_are_kept():
    with pytest.raises(
        ValueError, match=re.escape("pd_from_curve: expected array with shape (N,3)")
    ):
        vkt.pd_from_curve(np.zeros((4, 2)))
    assert math.isfinite(vkt.compute_biot_savart_velocity_grid(CURVE, np.array(POINTS))[0][0])
