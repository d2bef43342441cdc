"""What the boundary accepts, what it returns and how failures reach Python."""

import re

import numpy as np
import pytest

R = [0.0, 0.0, 1.0]
POINTS = [[0.0, 0.0, 0.0]]
TANGENTS = [[1.0, 0.0, 0.0]]


@pytest.mark.parametrize(
    "as_vec3",
    [
        list,
        tuple,
        np.array,
        lambda v: np.array(v, dtype=np.int64),
        lambda v: np.array(v, dtype=np.float32),
    ],
    ids=["list", "tuple", "float64-array", "int-array", "float32-array"],
)
@pytest.mark.binding_framework
def test_vec3_accepts_any_three_item_sequence(vkt, as_vec3):
    expected = vkt.biot_savart_velocity(R, POINTS, TANGENTS)
    got = vkt.biot_savart_velocity(
        as_vec3(R), [as_vec3(p) for p in POINTS], (as_vec3(TANGENTS[0]),)
    )
    assert got == expected  # same doubles reach the same kernel
    assert isinstance(got, list) and all(isinstance(c, float) for c in got)


@pytest.mark.parametrize(
    "bad_r",
    [[0.0, 1.0], [0.0, 1.0, 2.0, 3.0], "abc", b"abc", [0.0, "x", 1.0], None],
    ids=["two-items", "four-items", "str", "bytes", "non-number-item", "none"],
)
@pytest.mark.binding_framework
def test_bad_vec3_is_a_type_error(vkt, bad_r):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vkt.biot_savart_velocity(bad_r, POINTS, TANGENTS)


@pytest.mark.binding_framework
def test_polyline_of_vec3_rejects_str_and_accepts_empty(vkt):
    with pytest.raises(TypeError):
        vkt.biot_savart_velocity(R, "abc", TANGENTS)
    assert vkt.biot_savart_velocity(R, [], []) == [0.0, 0.0, 0.0]
    assert vkt.biot_savart_velocity(R, (), ()) == [0.0, 0.0, 0.0]


@pytest.mark.binding_framework
def test_int_converts_to_double_but_float_not_to_int(vkt):
    assert vkt.biot_savart_velocity(R, POINTS, TANGENTS, 2) == vkt.biot_savart_velocity(
        R, POINTS, TANGENTS, 2.0
    )
    field = [[0.0, 0.0, 0.0]] * 8
    with pytest.raises(TypeError):
        vkt.BiotSavart.extract_interior(field, [2, 2, 2], 1.0)
    with pytest.raises(TypeError):
        vkt.BiotSavart.extract_interior(field, [2.0, 2, 2], 0)
    # Anything with __index__ is an int.
    assert vkt.BiotSavart.extract_interior(field, [np.int64(2), 2, 2], np.int32(0)) == field


@pytest.mark.binding_framework
def test_grid_shape_outside_int_range_is_a_type_error(vkt):
    with pytest.raises(TypeError):
        vkt.BiotSavart.extract_interior([], [2**31, 1, 1], 0)


def test_c_contiguous_parameter_converts_and_copies(vkt, rng):
    polyline = rng.normal(size=(6, 3))
    grid = rng.normal(size=(5, 3))
    expected = vkt.biot_savart_velocity_grid(polyline, grid)
    wide = np.zeros((5, 6))
    wide[:, ::2] = grid
    variants = {
        "nested-lists": (polyline.tolist(), grid.tolist()),
        "fortran-order": (np.asfortranarray(polyline), np.asfortranarray(grid)),
        "strided-views": (np.repeat(polyline, 2, axis=0)[::2], wide[:, ::2]),
    }
    for name, (p, g) in variants.items():
        np.testing.assert_array_equal(vkt.biot_savart_velocity_grid(p, g), expected, err_msg=name)


def test_result_array_is_new_c_contiguous_float64(vkt, rng):
    polyline = rng.normal(size=(4, 3))
    grid = rng.normal(size=(3, 3))
    grid_before = grid.copy()
    out = vkt.biot_savart_velocity_grid(polyline, grid)
    assert out.dtype == np.float64 and out.flags.c_contiguous and out.flags.owndata
    assert not np.shares_memory(out, grid) and not np.shares_memory(out, polyline)
    out[:] = 99.0
    np.testing.assert_array_equal(grid, grid_before)


@pytest.mark.binding_framework
def test_non_convertible_array_is_a_type_error(vkt):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vkt.biot_savart_velocity_grid([["a", "b", "c"]], [[0.0, 0.0, 0.0]])


@pytest.mark.binding_framework
def test_core_invalid_argument_becomes_value_error(vkt):
    # std::invalid_argument thrown in the core arrives with its message unchanged.
    with pytest.raises(ValueError, match=re.escape("margin must be non-negative")):
        vkt.BiotSavart.extract_interior([], [1, 1, 1], -1)


@pytest.mark.binding_framework
def test_bool_parameter_accepts_truth_values(vkt):
    vkt.list_bindings()  # defines __all__, so the calls below see the same names
    private = vkt.list_bindings(include_private=True)
    assert vkt.list_bindings(include_private=1) == private
    assert vkt.list_bindings(include_private=None) == vkt.list_bindings(include_private=False)
