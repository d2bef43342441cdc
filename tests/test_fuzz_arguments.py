"""Property tests of the Python boundary: paired lists, grids with a shape, NumPy arguments.

Every function that takes two lists paired by index, or a field with a grid shape, is called
with random lengths and shapes: it returns the documented result or raises the documented
ValueError, and never reads past the end of an argument (the sanitizer run of the suite turns
such a read into a failure). Every array parameter is then given NumPy arrays of every kind.
"""

import math
import re
import types
import warnings
from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vktbindings as vkt

COORD = st.floats(-4.0, 4.0, allow_nan=False, allow_subnormal=False)
VEC3 = st.tuples(COORD, COORD, COORD).map(list)


def vec3_lists(max_size=8):
    return st.lists(VEC3, max_size=max_size)


def same(a, b):
    """Bit-exact equality of nested results (lists, tuples, arrays, floats); NaN equals NaN."""
    if isinstance(a, np.ndarray) or isinstance(b, np.ndarray):
        a, b = np.asarray(a), np.asarray(b)
        return a.shape == b.shape and a.tobytes() == b.tobytes()
    if isinstance(a, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(map(same, a, b))
    if isinstance(a, float):
        return isinstance(b, float) and float.hex(a) == float.hex(b)
    return a == b


# --------------------------------------------------------------------------- paired lists


def euler_step(positions, velocity):
    positions = [list(p) for p in positions]
    vkt.evolve_positions_euler(positions, velocity, 0.25)
    return positions


def time_evolution(positions, tangents):
    system = vkt.TimeEvolution(positions, tangents, 1.5)
    system.evolve(0.01, 2)
    return system.get_positions(), system.get_tangents()


@dataclass(frozen=True)
class Paired:
    """A function of a first list and a second list read at the first list's indices.

    `message` is the ValueError for a second list shorter than the first (None when the
    function accepts any pair of lengths); entries of the second list beyond the first's
    length are never read, so a longer second list gives the result of a trimmed one."""

    call: Callable
    message: str | None
    doubles: bool = False  # lists of floats rather than lists of Vec3


PAIRED = {
    "biot_savart_velocity": Paired(
        lambda a, b: vkt.biot_savart_velocity([0.1, 0.2, 0.3], a, b, 1.3),
        "biot_savart_velocity: tangent_vectors shorter than filament_points",
    ),
    "evolve_positions_euler": Paired(
        euler_step, "evolve_positions_euler: velocity shorter than positions"
    ),
    "compute_helicity(field)": Paired(
        lambda a, b: vkt.compute_helicity(a, b, 0.5),
        "compute_helicity: vorticity shorter than velocity",
    ),
    "compute_helicity(filament)": Paired(
        vkt.compute_helicity, "compute_helicity: vorticity shorter than velocity"
    ),
    "circulation_surface_integral": Paired(
        vkt.circulation_surface_integral,
        "circulation_surface_integral: dA_field shorter than omega_field",
    ),
    "enstrophy": Paired(
        vkt.enstrophy, "enstrophy: ds_area shorter than omega_squared", doubles=True
    ),
    "compute_twist": Paired(vkt.compute_twist, "compute_twist: second list shorter than first"),
    "compute_centerline_helicity": Paired(vkt.compute_centerline_helicity, None),
    "compute_linking_number": Paired(vkt.compute_linking_number, None),
    "writhe_gauss_curve": Paired(
        vkt.writhe_gauss_curve, "writhe_gauss_curve: tangents shorter than points"
    ),
    "compute_curvature_torsion": Paired(
        vkt.compute_curvature_torsion, "compute_curvature_torsion: normals shorter than tangents"
    ),
    "evolve_vortex_knot": Paired(
        lambda a, b: vkt.evolve_vortex_knot(a, b, 0.5, 2.0),
        "evolve_vortex_knot: vectors shorter than points",
    ),
    "rk4_integrate": Paired(
        lambda a, b: vkt.rk4_integrate(a, b, 0.5, 2.0), "rk4_integrate: vectors shorter than points"
    ),
    "compute_gravitational_potential_gradient": Paired(
        lambda a, b: vkt.compute_gravitational_potential_gradient(a, b, 0.1),
        "compute_gravitational_potential_gradient: vorticity shorter than positions",
    ),
    "compute_gravitational_potential_direct": Paired(
        vkt.compute_gravitational_potential_direct,
        "compute_gravitational_potential_direct: vorticity shorter than positions",
    ),
    "compute_gravitational_potential": Paired(
        lambda a, b: vkt.compute_gravitational_potential(a, b, 0.1),
        "compute_gravitational_potential: vorticity shorter than positions",
    ),
    "TimeEvolution.evolve": Paired(
        time_evolution, "TimeEvolution.evolve: tangents shorter than positions"
    ),
    "BiotSavart.compute_velocity": Paired(vkt.BiotSavart.compute_velocity, None),
}


@pytest.mark.parametrize("case", PAIRED.values(), ids=PAIRED.keys())
@settings(max_examples=25)
@given(data=st.data())
def test_paired_lists_give_the_result_or_the_documented_error(case, data):
    items = st.lists(COORD, max_size=8) if case.doubles else vec3_lists()
    first, second = data.draw(items), data.draw(items)
    if case.message is not None and len(second) < len(first):
        with pytest.raises(ValueError) as info:
            case.call(first, second)
        assert str(info.value) == case.message
        return
    result = case.call(first, second)
    if case.message is not None:
        assert same(result, case.call(first, second[: len(first)]))


@settings(max_examples=60)
@given(velocity=vec3_lists(), vorticity=vec3_lists(), weights=st.lists(COORD, max_size=8))
def test_compute_invariants_checks_both_pairings(velocity, vorticity, weights):
    if len(vorticity) < len(velocity):
        expected = "BiotSavart.compute_invariants: vorticity samples shorter than velocity samples"
    elif len(weights) < len(vorticity):
        expected = "BiotSavart.compute_invariants: weights shorter than vorticity samples"
    else:
        # H_charge pairs velocity with vorticity, H_mass pairs every vorticity sample with a
        # weight: weights beyond the vorticity samples are never read.
        result = vkt.BiotSavart.compute_invariants(velocity, vorticity, weights)
        trimmed = vkt.BiotSavart.compute_invariants(velocity, vorticity, weights[: len(vorticity)])
        assert same(result, trimmed)
        return
    with pytest.raises(ValueError) as info:
        vkt.BiotSavart.compute_invariants(velocity, vorticity, weights)
    assert str(info.value) == expected


def rows(n, seed):
    return np.random.default_rng(seed).normal(size=(n, 3))


@settings(max_examples=60)
@given(na=st.integers(0, 5), nb=st.integers(0, 5), seed=st.integers(0, 99))
def test_equal_row_counts_are_required(na, nb, seed):
    a, b = rows(na, seed), rows(nb, seed + 1)
    calls = {
        "B_field and Curl_B must have the same size.": vkt.VKTGravity.compute_beltrami_shear,
        "A_field and B_field must have the same size.": vkt.VKTGravity.compute_helicity_density,
    }
    for message, fn in calls.items():
        if na == nb:
            assert len(fn(a, b)) == na
        else:
            with pytest.raises(ValueError, match=f"^{message}$"):
                fn(a, b)
    x = np.zeros((2, 2))
    if na == 0 or nb == 0:
        which = "positions" if na == 0 else "moments"
        with pytest.raises(ValueError, match=f"^{which} must have at least 1 row$"):
            vkt.dipole_ring_field_grid(x, x, x, a, b)
    elif na != nb:
        with pytest.raises(
            ValueError, match="^positions and moments must have the same number of rows$"
        ):
            vkt.dipole_ring_field_grid(x, x, x, a, b)
    else:
        assert all(f.shape == (2, 2) for f in vkt.dipole_ring_field_grid(x, x, x, a, b))
    r_sq = np.abs(rows(nb, seed + 2)[:, 0])
    if na == nb:
        vkt.compute_helicity_invariants(a, a, r_sq)
    else:
        with pytest.raises(ValueError, match=r"^r_sq must be 1D with same length as v_sub/w_sub$"):
            vkt.compute_helicity_invariants(a, a, r_sq)


@settings(max_examples=80)
@given(lengths=st.lists(st.integers(0, 4), min_size=6, max_size=6), ns=st.integers(0, 4))
def test_fourier_knot_eval_coefficient_lengths(lengths, ns):
    arrays = [np.arange(1.0, n + 1.0) for n in lengths]
    s = np.linspace(0.0, 6.0, ns)
    names = ("a_x/b_x", "a_y/b_y", "a_z/b_z")
    for p, name in enumerate(names):
        if lengths[2 * p] != lengths[2 * p + 1]:
            with pytest.raises(ValueError, match=f"^fourier_knot_eval: {name} must be 1D"):
                vkt.fourier_knot_eval(*arrays, s)
            return
    for p, name in enumerate(names[1:], start=1):
        if lengths[2 * p] < lengths[0]:
            with pytest.raises(ValueError, match=f"^fourier_knot_eval: {name} shorter than"):
                vkt.fourier_knot_eval(*arrays, s)
            return
    x, y, z = vkt.fourier_knot_eval(*arrays, s)
    # Oracle: the series of the first len(a_x) harmonics, written with NumPy.
    n = lengths[0]
    k = np.arange(1, n + 1)
    c, sn = np.cos(np.outer(s, k)), np.sin(np.outer(s, k))
    for got, a, b in (
        (x, arrays[0], arrays[1]),
        (y, arrays[2], arrays[3]),
        (z, arrays[4], arrays[5]),
    ):
        # rel 1e-12: a different summation order than the module's own loop.
        np.testing.assert_allclose(got, c @ a[:n] + sn @ b[:n], rtol=1e-12, atol=1e-12)


BLOCK_CONSUMERS = {
    "evaluate_fourier_block": lambda b: vkt.evaluate_fourier_block(b, [0.0, 1.0, 2.5]),
    "evaluate_with_derivatives": lambda b: vkt.evaluate_with_derivatives(b, 0.7),
    "curvature_exact": lambda b: vkt.curvature_exact(b, [0.0, 1.0]),
    "length_exact": lambda b: vkt.length_exact(b, 16),
    "bending_energy_exact": lambda b: vkt.bending_energy_exact(b, 16),
    "mode_energies": vkt.mode_energies,
    "min_self_distance_exactish": lambda b: vkt.min_self_distance_exactish(b, 16, 2),
    "describe_fourier_block": lambda b: vkt.describe_fourier_block(b, 16, 2).L,
    "compute_helicity_from_fourier_block": lambda b: vkt.compute_helicity_from_fourier_block(
        b, 6, 0.5, 1, 8
    ),
    "evaluate_ideal_component": lambda b: vkt.evaluate_ideal_component(
        _component(b), np.array([0.0, 1.0])
    ),
}


def _component(block):
    c = vkt.IdealABComponent()
    c.fourier = block
    return c


@pytest.mark.parametrize("consume", BLOCK_CONSUMERS.values(), ids=BLOCK_CONSUMERS.keys())
@settings(max_examples=30)
@given(lengths=st.lists(st.integers(0, 5), min_size=6, max_size=6))
def test_blocks_with_unequal_arrays_never_read_past_an_end(consume, lengths):
    """Python may give a block arrays of unequal length: the consumer returns a result or
    raises ValueError, and reads no array past its end (the sanitizer run checks that)."""
    block = vkt.FourierBlock()
    for i, (name, n) in enumerate(
        zip(("a_x", "b_x", "a_y", "b_y", "a_z", "b_z"), lengths, strict=True)
    ):
        setattr(block, name, [0.5 + 0.25 * i + k for k in range(n)])
    try:
        consume(block)
    except ValueError:
        pass


# --------------------------------------------------------------------------- grids and shapes

EXTENT = st.integers(-1, 4)


@settings(max_examples=80)
@given(
    shape=st.tuples(EXTENT, EXTENT, EXTENT),
    extra=st.integers(-3, 3),
    margin=st.integers(-1, 2),
    seed=st.integers(0, 99),
)
def test_grid_fields_need_every_cell_of_their_shape(shape, extra, margin, seed):
    cells = math.prod(shape) if min(shape) > 0 else 0
    n = max(0, cells + extra)
    field = rows(n, seed)
    as_list = field.tolist()
    fits = min(shape) <= 0 or n >= cells
    calls = [
        (
            lambda: vkt.BiotSavart.compute_vorticity(as_list, list(shape), 0.5),
            "BiotSavart.compute_vorticity: field has fewer than nx*ny*nz entries",
        ),
        (
            lambda: vkt.compute_vorticity_grid(field, list(shape), 0.5),
            "compute_vorticity_grid: velocity has fewer than nx*ny*nz rows",
        ),
    ]
    if margin >= 0:
        calls += [
            (
                lambda: vkt.BiotSavart.extract_interior(as_list, list(shape), margin),
                "BiotSavart.extract_interior: field has fewer than nx*ny*nz entries",
            ),
            (
                lambda: vkt.extract_interior_field(field, list(shape), margin),
                "extract_interior_field: field has fewer than nx*ny*nz rows",
            ),
        ]
    for call, message in calls:
        if fits:
            call()
        else:
            with pytest.raises(ValueError) as info:
                call()
            assert str(info.value) == message
    if fits and min(shape) > 0 and margin >= 0:
        # Oracle for extraction: the interior cells in C order, sliced with NumPy.
        cube = field[:cells].reshape(*shape, 3)
        m = margin
        inner = cube[m : shape[0] - m, m : shape[1] - m, m : shape[2] - m].reshape(-1, 3)
        got = vkt.extract_interior_field(field, list(shape), margin)
        assert got.shape == inner.shape and np.array_equal(got, inner)


@settings(max_examples=80)
@given(nx=st.integers(-2, 5), ny=st.integers(-2, 5), nu=st.integers(0, 30), nv=st.integers(0, 30))
def test_vorticity_2d_needs_nx_times_ny_values(nx, ny, nu, nv):
    u = [0.5 * i for i in range(nu)]
    v = [0.25 * i * i for i in range(nv)]
    count = nx * ny
    if count < 0 or (count > 0 and (nu < count or nv < count)):
        with pytest.raises(ValueError, match="^vector too long$"):
            vkt.compute_vorticity(u, v, nx, ny, 0.5, 0.5)
        return
    omega = vkt.compute_vorticity(u, v, nx, ny, 0.5, 0.5)
    assert len(omega) == count
    assert omega == vkt.compute_vorticity(u[:count], v[:count], nx, ny, 0.5, 0.5)


def test_vorticity_2d_rejects_a_cell_count_beyond_32_bits():
    """nx*ny overflows 32 bits: a wrapped product would look like a small valid grid."""
    with pytest.raises(ValueError, match="^vector too long$"):
        vkt.compute_vorticity([0.0] * 4, [0.0] * 4, 65537, 65537, 1.0, 1.0)


@settings(max_examples=60)
@given(rows_=st.lists(st.lists(COORD, max_size=5), max_size=5))
def test_pressure_gradient_with_ragged_rows(rows_):
    ragged = any(len(r) < len(rows_[0]) for r in rows_) if rows_ else False
    if ragged:
        with pytest.raises(
            ValueError, match="^pressure_gradient: pressure_field row shorter than the first"
        ):
            vkt.pressure_gradient(rows_, 1.0, 1.0)
    else:
        vkt.pressure_gradient(rows_, 1.0, 1.0)


SHAPE = st.lists(st.integers(0, 4), min_size=0, max_size=5).map(tuple)


@settings(max_examples=100)
@given(shape=SHAPE, other=SHAPE)
def test_array_shapes_give_the_result_or_the_documented_error(shape, other):
    a = np.ones(shape)
    b = np.ones(other)

    def check(ok, message, call):
        if ok:
            call()
        else:
            with pytest.raises(ValueError) as info:
                call()
            assert str(info.value) == message

    n3 = lambda s: len(s) == 2 and s[1] == 3  # noqa: E731
    check(
        len(shape) == 4 and shape[3] == 3,
        "curl3d_central: vel must be (Nx,Ny,Nz,3)",
        lambda: vkt.curl3d_central(a, 0.5),
    )
    check(
        n3(shape) and n3(other),
        "Expected array with shape (N,3)",
        lambda: vkt.biot_savart_velocity_grid(a, b),
    )
    check(
        n3(shape),
        "polyline must have shape [N,3]" if not n3(shape) else "grid must have shape [M,3]",
        lambda: vkt.biot_savart_vector_potential_grid(a, np.ones((2, 3))),
    )
    check(
        n3(other),
        "grid must have shape [M,3]",
        lambda: vkt.biot_savart_vector_potential_grid(np.ones((2, 3)), b),
    )
    wire = np.array([[0.0, 0.0, -1.0], [0.0, 0.0, 1.0]])
    if len(shape) != len(other):
        message = "X, Y, Z must share the same number of dimensions"
    else:
        message = "X, Y, Z must have identical shapes"
    check(shape == other, message, lambda: vkt.biot_savart_wire_grid(a, b, a, wire))
    check(
        n3(shape) and shape[0] > 0,
        "wire_points must have shape [N,3]"
        if not n3(shape)
        else "wire_points must have at least 1 row",
        lambda: vkt.biot_savart_wire_grid(b, b, b, a),
    )
    check(
        n3(shape),
        "pd_from_curve: expected array with shape (N,3)",
        lambda: vkt.compute_curvature(a),
    )
    check(
        len(shape) == 1,
        "s must be 1D",
        lambda: vkt.evaluate_ideal_component(vkt.IdealABComponent(), a),
    )
    check(
        n3(shape), "Expected array with shape (N, 3)", lambda: vkt.VKTGravity.compute_swirl_clock(a)
    )
    check(
        len(shape) == 1,
        "Expected 1D array with shape (N,)",
        lambda: vkt.VKTGravity.compute_swirl_coulomb_potential(a, 1.0, 0.5),
    )


# --------------------------------------------------------------------------- NumPy argument kinds


def _ideal_component():
    c = vkt.IdealABComponent()
    c.fourier = _unit_block()
    c.A0 = [1.0, 2.0, 3.0]
    return c


def _unit_block():
    b = vkt.FourierBlock()
    b.a_x, b.b_x, b.a_y, b.b_y, b.a_z, b.b_z = (
        [1.0, 0.5],
        [0.0, 0.25],
        [0.0, 0.0],
        [1.0, 0.0],
        [0.0, 0.5],
        [0.0, 0.0],
    )
    return b


def _ideal_block():
    ab = vkt.IdealABBlock()
    ab.components = [_ideal_component(), _ideal_component()]
    return ab


# Small integer values, so every cast (int32, float32, int64) is exact and a cast argument
# must give bit for bit the result of its float64 equivalent.
CURVE = np.array([[2, 0, 0], [0, 2, 1], [-2, 0, 0], [0, -2, -1], [1, 1, 3]], dtype=float)
GRID = np.array([[0, 0, 3], [1, 2, 0], [3, 1, 1]], dtype=float)
MESH = [g.astype(float) for g in np.meshgrid([-1, 0, 2], [0, 1], [1, 2], indexing="ij")]
VEL = np.arange(2 * 3 * 2 * 3, dtype=float).reshape(2, 3, 2, 3) % 5
PARAMS = np.array([0, 1, 2, 3], dtype=float)
COEF = np.array([1, 0, 2], dtype=float)

# Every array parameter of the module: the function and its arguments, with the position of
# the array under test. Each row is called with the array in every NumPy kind.
ARRAY_PARAMETERS = {
    "biot_savart_velocity_grid[polyline]": (vkt.biot_savart_velocity_grid, [CURVE, GRID], 0),
    "biot_savart_velocity_grid[grid]": (vkt.biot_savart_velocity_grid, [CURVE, GRID], 1),
    "biot_savart_wire_grid[X]": (vkt.biot_savart_wire_grid, [*MESH, CURVE, 2.0], 0),
    "biot_savart_wire_grid[Z]": (vkt.biot_savart_wire_grid, [*MESH, CURVE, 2.0], 2),
    "biot_savart_wire_grid[wire_points]": (vkt.biot_savart_wire_grid, [*MESH, CURVE, 2.0], 3),
    "dipole_ring_field_grid[Y]": (vkt.dipole_ring_field_grid, [*MESH, CURVE, CURVE[::-1]], 1),
    "dipole_ring_field_grid[positions]": (
        vkt.dipole_ring_field_grid,
        [*MESH, CURVE, CURVE[::-1]],
        3,
    ),
    "dipole_ring_field_grid[moments]": (vkt.dipole_ring_field_grid, [*MESH, CURVE, CURVE[::-1]], 4),
    "biot_savart_vector_potential_grid[polyline]": (
        vkt.biot_savart_vector_potential_grid,
        [CURVE, GRID, 1.5],
        0,
    ),
    "biot_savart_vector_potential_grid[grid]": (
        vkt.biot_savart_vector_potential_grid,
        [CURVE, GRID, 1.5],
        1,
    ),
    "curl3d_central[vel]": (vkt.curl3d_central, [VEL, 0.5], 0),
    "fourier_knot_eval[a_x]": (vkt.fourier_knot_eval, [COEF] * 6 + [PARAMS], 0),
    "fourier_knot_eval[b_z]": (vkt.fourier_knot_eval, [COEF] * 6 + [PARAMS], 5),
    "fourier_knot_eval[s]": (vkt.fourier_knot_eval, [COEF] * 6 + [PARAMS], 6),
    "compute_vorticity_grid[velocity]": (
        vkt.compute_vorticity_grid,
        [VEL.reshape(-1, 3), [2, 3, 2], 0.5],
        0,
    ),
    "extract_interior_field[field]": (
        vkt.extract_interior_field,
        [VEL.reshape(-1, 3), [2, 3, 2], 0],
        0,
    ),
    "compute_helicity_invariants[v_sub]": (
        vkt.compute_helicity_invariants,
        [CURVE, CURVE[::-1], PARAMS[[0, 1, 2, 3, 1]]],
        0,
    ),
    "compute_helicity_invariants[w_sub]": (
        vkt.compute_helicity_invariants,
        [CURVE, CURVE[::-1], PARAMS[[0, 1, 2, 3, 1]]],
        1,
    ),
    "compute_helicity_invariants[r_sq]": (
        vkt.compute_helicity_invariants,
        [CURVE, CURVE[::-1], PARAMS[[0, 1, 2, 3, 1]]],
        2,
    ),
    "compute_curvature[points]": (vkt.compute_curvature, [CURVE], 0),
    "pd_from_curve[P3]": (lambda p: vkt.pd_from_curve(p, 4), [CURVE], 0),
    "compute_biot_savart_velocity_grid[curve]": (
        vkt.compute_biot_savart_velocity_grid,
        [CURVE, GRID],
        0,
    ),
    "compute_biot_savart_velocity_grid[grid_points]": (
        vkt.compute_biot_savart_velocity_grid,
        [CURVE, GRID],
        1,
    ),
    "evaluate_ideal_component[s]": (vkt.evaluate_ideal_component, [_ideal_component(), PARAMS], 1),
    "evaluate_ideal_ab_components[s]": (
        vkt.evaluate_ideal_ab_components,
        [_ideal_block(), PARAMS],
        1,
    ),
    "VKTGravity.compute_beltrami_shear[B_field]": (
        vkt.VKTGravity.compute_beltrami_shear,
        [CURVE, CURVE[::-1]],
        0,
    ),
    "VKTGravity.compute_beltrami_shear[Curl_B]": (
        vkt.VKTGravity.compute_beltrami_shear,
        [CURVE, CURVE[::-1]],
        1,
    ),
    "VKTGravity.compute_gravity_dilation[B_field]": (
        vkt.VKTGravity.compute_gravity_dilation,
        [CURVE, 2.0],
        0,
    ),
    "VKTGravity.compute_helicity_density[A_field]": (
        vkt.VKTGravity.compute_helicity_density,
        [CURVE, CURVE[::-1]],
        0,
    ),
    "VKTGravity.compute_helicity_density[B_field]": (
        vkt.VKTGravity.compute_helicity_density,
        [CURVE, CURVE[::-1]],
        1,
    ),
    "VKTGravity.compute_swirl_clock[v_swirl_field]": (
        vkt.VKTGravity.compute_swirl_clock,
        [CURVE],
        0,
    ),
    "VKTGravity.compute_swirl_coulomb_potential[radii]": (
        vkt.VKTGravity.compute_swirl_coulomb_potential,
        [PARAMS, 2.0, 0.5],
        0,
    ),
    "VKTGravity.compute_swirl_coulomb_force[radii]": (
        vkt.VKTGravity.compute_swirl_coulomb_force,
        [PARAMS, 2.0, 0.5],
        0,
    ),
    "VKTGravity.compute_swirl_energy_density[v_field]": (
        vkt.VKTGravity.compute_swirl_energy_density,
        [CURVE, 1.5],
        0,
    ),
    # Lists of Vec3 accept an (N, 3) array row by row.
    "compute_writhe[curve]": (vkt.compute_writhe, [CURVE], 0),
    "biot_savart_velocity[filament_points]": (
        vkt.biot_savart_velocity,
        [[0.5, 0.5, 0.5], CURVE, CURVE[::-1]],
        1,
    ),
}


def _strided(a):
    """The same values as a view with doubled strides on every axis (not contiguous)."""
    return np.stack([a, np.full_like(a, 7)], axis=-1)[..., 0]


def _read_only(a):
    a = a.copy()
    a.flags.writeable = False
    return a


def _reversed_view(a):
    """The same values as a view with negative strides."""
    return a[::-1].copy()[::-1] if a.ndim else a


KINDS = {
    "int64": lambda a: a.astype(np.int64),
    "int32": lambda a: a.astype(np.int32),
    "float32": lambda a: a.astype(np.float32),
    "big-endian-float64": lambda a: a.astype(">f8"),
    "big-endian-int32": lambda a: a.astype(">i4"),
    "fortran-order": lambda a: np.array(a, order="F"),
    "strided": _strided,
    "negative-strides": _reversed_view,
    "read-only": _read_only,
}


def _outcome(fn, args):
    """The result, or the exception type and message; anything else is a failure."""
    try:
        return ("ok", fn(*args))
    except (ValueError, TypeError, IndexError, RuntimeError) as exc:
        return (type(exc).__name__, str(exc).split("\n")[0])


def _same_outcome(a, b):
    return a[0] == b[0] and (same(a[1], b[1]) if a[0] == "ok" else a[1] == b[1])


@pytest.mark.parametrize("kind", KINDS.values(), ids=KINDS.keys())
@pytest.mark.parametrize("case", ARRAY_PARAMETERS.values(), ids=ARRAY_PARAMETERS.keys())
def test_array_kinds_give_the_float64_result(case, kind):
    fn, args, at = case
    base = np.asarray(args[at])
    # The usual input, a zero-size input of the same number of dimensions, and a 0-d array.
    zero_size = np.zeros((0,) + base.shape[1:])
    for value in (base, zero_size, np.array(3.0)):
        variant = kind(value)
        reference = np.array(variant, dtype=np.float64, order="C")
        with_variant = [*args[:at], variant, *args[at + 1 :]]
        with_reference = [*args[:at], reference, *args[at + 1 :]]
        expected = _outcome(fn, with_reference)
        assert _same_outcome(_outcome(fn, with_variant), expected), (value.shape, expected)
        assert np.array_equal(variant, value)  # the argument is never written


@pytest.mark.parametrize("case", ARRAY_PARAMETERS.values(), ids=ARRAY_PARAMETERS.keys())
def test_usual_arrays_give_a_result(case):
    fn, args, _ = case
    assert _outcome(fn, args)[0] == "ok"


@pytest.mark.parametrize(
    "case",
    [
        ARRAY_PARAMETERS["biot_savart_wire_grid[X]"],
        ARRAY_PARAMETERS["dipole_ring_field_grid[positions]"],
    ],
    ids=["biot_savart_wire_grid", "dipole_ring_field_grid"],
)
@pytest.mark.parametrize(
    "bad",
    [np.array([["a", "b", "c"]] * 5), np.full((5, 3), "x", dtype=object)],
    ids=["str", "object-str"],
)
def test_ndarray_parameters_reject_values_numpy_cannot_cast(case, bad):
    fn, args, at = case
    bad = bad if args[at].shape == (5, 3) else np.broadcast_to(bad[0, 0], args[at].shape)
    with pytest.raises(ValueError, match="^Inputs must be convertible to float64 arrays$"):
        fn(*args[:at], bad, *args[at + 1 :])


def _too_big(shape):
    """A zero-stride int64 view whose float64 copy no machine can hold."""
    return np.broadcast_to(np.int64(1), shape)


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (
            lambda: vkt.biot_savart_wire_grid(*[_too_big((10**5,) * 3)] * 3, CURVE, 1.0),
            "X: the float64 copy of this (100000, 100000, 100000) int64 array needs 8e+06 GB",
        ),
        (
            lambda: vkt.dipole_ring_field_grid(*MESH, *[_too_big((10**12, 3))] * 2),
            "positions: the float64 copy of this (1000000000000, 3) int64 array needs 2.4e+04 GB",
        ),
        (
            lambda: vkt.compute_curvature(_too_big((10**12, 3))),
            "array argument: the float64 copy of this (1000000000000, 3) int64 array needs "
            "2.4e+04 GB",
        ),
        (
            lambda: vkt.curl3d_central(_too_big((10**4, 10**4, 10**4, 3)), 1.0),
            "array argument: the float64 copy of this (10000, 10000, 10000, 3) int64 array "
            "needs 2.4e+04 GB",
        ),
    ],
    ids=["ndarray-grid", "ndarray-table", "array-parameter", "grid-parameter"],
)
def test_an_argument_too_large_to_convert_is_a_memory_error(call, message):
    # It used to fail argument matching ("incompatible function arguments") or report a type
    # it could convert ("Inputs must be convertible to float64 arrays").
    with pytest.raises(MemoryError, match=f"^{re.escape(message)}, which could not be allocated$"):
        call()


# --------------------------------------------------------------------------- every callable
#
# Every public function, static method, method and property of both compiled modules is called
# with a wrong self and with hostile values in each argument in turn: magnitudes 1e±300, NaN,
# infinities, empty and 0-d arrays, other dtypes, views. A call may return or raise; it must
# not crash (the sanitizer run turns a bad read into a failure), and a method must refuse a
# self of the wrong type with TypeError. Sizes stay small and counts that would run for long
# are left out, so the sweep takes seconds (a minute or two under the sanitizer).

_SIGNATURE = re.compile(r"^(?:\d+\. )?\w+\((.*)\) -> .+$", re.MULTILINE)
_CALL_ERRORS = (ValueError, TypeError, IndexError, RuntimeError, OverflowError, MemoryError)


def _split_top_level(text):
    """Split at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        if c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        parts.append(text[start:].strip())
    return parts


def _overloads(fn):
    """Each overload's parameters as (name, annotation, has_default), self included."""
    out = []
    for match in _SIGNATURE.finditer(fn.__doc__ or ""):
        params = []
        for part in _split_top_level(match.group(1)):
            if part in ("*", "/"):
                continue
            name, _, rest = part.partition(":")
            annotation, _, default = rest.partition(" = ")
            params.append((name.strip(), annotation.strip(), bool(default)))
        out.append(params)
    return out


def _fourier_knot():
    knot = vkt.fourier_knot()
    knot.blocks = [_unit_block()]
    knot.selectMaxHarmonics()
    return knot


def _system():
    system = vkt.VortexKnotSystem(1.0)
    system.initialize_trefoil_knot(12)
    return system


# A working instance of every class with methods, built the usual way.
INSTANCES = {
    "FourierBlock": _unit_block,
    "IdealABComponent": _ideal_component,
    "IdealABBlock": _ideal_block,
    "fourier_knot": _fourier_knot,
    "VortexKnotSystem": _system,
    "TimeEvolution": lambda: vkt.TimeEvolution(CURVE.tolist(), CURVE[::-1].tolist(), 1.0),
    "MagnusBernoulliIntegrator": lambda: vkt.MagnusBernoulliIntegrator(1.0, 2.0, 0.1, 1.5),
    "GoldenNLSClosure": lambda: vkt.GoldenNLSClosure(),
    "GeometricDescriptors": lambda: vkt.describe_fourier_block(_unit_block(), 64),
    "LoadedKnot": lambda: vkt.load_all_knots([str(_shipped_knot())], 16)[0],
}

# A trefoil's planar diagram, as the curve extractor gives it.
_PD = [[5, 2, 6, 3], [1, 4, 2, 5], [3, 6, 4, 1]]


_FIXED = re.compile(r'^typing\.Annotated\[(.*), "FixedSize\((\d+)\)"\]$')
_SEQUENCE = re.compile(r"^collections\.abc\.Sequence\[(.*)\]$")
_FLOAT = "typing.SupportsFloat | typing.SupportsIndex"
_INT = "typing.SupportsInt | typing.SupportsIndex"


def _value(name, annotation):
    """A usual value for a parameter, by its rendered type (and name where the type is vague)."""
    a = annotation
    for cls, make in INSTANCES.items():
        if a == f"vktbindings.{cls}":
            return make()
    if a.startswith("vktbindings.DensityRegime"):
        return vkt.DensityRegime.CORE_DOMINATED
    fixed = _FIXED.match(a)
    if fixed:  # a fixed-size sequence: a vector, a grid shape, a 3x3 matrix
        inner = _SEQUENCE.match(fixed.group(1)).group(1)
        if inner == _FLOAT:
            return [0.5, 0.25, 1.0, 2.0, 0.75, 1.5][: int(fixed.group(2))]
        if inner == _INT:
            return [2, 3, 2]
        return [[1.0, 0.0, 0.0], [0.0, 2.0, 0.0], [0.5, 0.0, 3.0]]
    sequence = _SEQUENCE.match(a)
    if sequence:
        inner = _FIXED.match(sequence.group(1))
        if inner and inner.group(2) == "4":
            return _PD
        if inner and inner.group(2) == "6":
            return [[1.0, 0.0, 0.0, 1.0, 0.0, 0.0], [0.0, 0.5, 0.5, 0.0, 0.0, 0.25]]
        if inner:
            return CURVE.tolist()
        if "IdealABBlock" in a:
            return [_ideal_block()]
        if "FourierBlock" in a:
            return [_unit_block()]
        if "PathLike" in a or "str" in a:
            return [str(_shipped_knot())]
        if sequence.group(1) == _INT:
            return [1, 2, 3, 4]
        if "Sequence" in sequence.group(1) and "Int" in a:
            return _PD
        if "Sequence" in sequence.group(1):
            return CURVE.tolist()
        return [0.5, 1.0, 1.5, 2.0, 2.5]
    if "numpy" in a or a == "object":
        if name == "vel":
            return VEL
        if name == "counts":
            return np.array([5], dtype=np.int64)
        if name == "circulation":
            return np.ones(1)
        if name == "r_sq":
            return np.arange(5.0)
        if name in ("radii", "s", "a_x", "b_x", "a_y", "b_y", "a_z", "b_z"):
            return PARAMS
        if name == "coefficients":
            return np.array([[1.0, 0.0, 0.0, 1.0, 0.0, 0.0], [0.0, 0.5, 0.5, 0.0, 0.0, 0.25]])
        if name in ("velocity", "field"):
            return VEL.reshape(-1, 3)
        return CURVE
    if "PathLike" in a or (a == "str" and name in ("path", "arg0")):
        return str(_shipped_knot())
    if a == "str":
        return "3_1"
    if a == "bool":
        return True
    if a == _INT:
        return 2
    if a == _FLOAT:
        return 0.5
    if "list[list[int]]" in a:
        return _PD
    return None


def _shipped_knot():
    return Path(__file__).resolve().parents[1] / "src" / "knot_fseries" / "knot.3_1.fseries"


HUGE, TINY = 1e300, 1e-300
HOSTILE_FLOATS = [0.0, -1.0, HUGE, -HUGE, TINY, -TINY, math.nan, math.inf, -math.inf]
# No count near 2^31 or 2^63: a loop or an allocation of that size is refused elsewhere (by
# estimates made before the work) and would only slow this sweep down.
HOSTILE_INTS = [0, -1, 1, -(2**31) - 1, 2**64]


def _hostile_arrays(base):
    base = np.asarray(base, dtype=np.float64)
    out = [
        base * HUGE,
        base * TINY,
        np.full_like(base, math.nan),
        np.full_like(base, math.inf),
        np.zeros((0,) + base.shape[1:]),
        np.array(HUGE),
        base.astype(np.complex128),
        base.astype(bool),
        base.astype(object),
        base.astype(str),
        _strided(base),
        base[::-1],
    ]
    if base.ndim == 2:
        out.append(base.T)  # wrong shape as a view
        out.append(np.repeat(base, 50, axis=0) * HUGE)  # more rows of huge values
    return out


def _hostile(name, annotation, usual):
    if isinstance(usual, np.ndarray):
        return _hostile_arrays(usual)
    if isinstance(usual, bool):
        return [None, 2]
    if isinstance(usual, int):
        return HOSTILE_INTS + [math.nan, "3"]
    if isinstance(usual, float):
        return HOSTILE_FLOATS + [1j, None]
    if isinstance(usual, str):
        return ["", "\0", "../" * 3 + "etc/passwd", "/dev/zero", "x" * 5000, b"3_1"]
    if isinstance(usual, list) and usual and isinstance(usual[0], list) and usual is not _PD:
        arr = np.array(usual)
        return [
            (arr * HUGE).tolist(),
            (arr * TINY).tolist(),
            np.full_like(arr, math.nan).tolist(),
            [],
            [[1.0, 2.0]] * 4,
            [[math.inf] * 3] * 4,
        ]
    if isinstance(usual, list) and usual is _PD:
        return [[], [[1, 2, 3, 4]], [[0, 0, 0, 0]] * 3, [[2**40, 1, 2, 3]], [[-1, 1, -1, 1]]]
    if isinstance(usual, list) and usual and isinstance(usual[0], float):
        return [[], [HUGE] * 5, [math.nan] * 5, [math.inf, -math.inf, TINY], [HUGE] * 3]
    if isinstance(usual, list):
        return [[], [None]]
    return [None, object()]


def _compiled_callables():
    """(label, callable, parameters of each overload, owner class or None) of both modules."""
    from vkt import _native

    out = []
    for module in (vkt, _native):
        for name in sorted(dir(module)):
            if name.startswith("_"):
                continue
            obj = getattr(module, name)
            if isinstance(obj, type):
                for member, raw in sorted(vars(obj).items()):
                    if member.startswith("_") and member != "__init__":
                        continue
                    if isinstance(raw, types.WrapperDescriptorType):
                        continue  # the interpreter's slot (a class with no constructor)
                    if isinstance(raw, property):
                        out.append((f"{name}.{member}", raw, None, obj))
                    elif isinstance(raw, staticmethod):
                        fn = getattr(obj, member)
                        out.append((f"{name}.{member}", fn, _overloads(fn), None))
                    elif callable(raw):
                        fn = getattr(obj, member)
                        out.append((f"{name}.{member}", fn, _overloads(fn), obj))
            elif callable(obj):
                out.append((f"{module.__name__}.{name}", obj, _overloads(obj), None))
    return out


COMPILED = _compiled_callables()
# Methods and properties of the classes (pybind11 enums have only the machinery's own).
METHODS = [c for c in COMPILED if c[3] is not None and not hasattr(c[3], "__members__")]
# What the hostile sweep calls: functions, static methods, constructors and the methods of the
# classes built above.
FUNCTIONS = [
    c
    for c in COMPILED
    if not isinstance(c[1], property)
    and (c[3] is None or (c[3].__name__ in INSTANCES and not hasattr(c[3], "__members__")))
]


def _usual_args(params, owner):
    args = []
    for i, (name, annotation, _) in enumerate(params):
        if i == 0 and owner is not None and name == "self":
            args.append(INSTANCES[owner.__name__]() if owner.__name__ in INSTANCES else None)
        else:
            args.append(_value(name, annotation))
    return args


def _outcome_of(call):
    try:
        call()
    except _CALL_ERRORS as exc:
        return type(exc).__name__
    return "ok"


@pytest.mark.parametrize(
    "call",
    [
        lambda: vkt.fourier_knot.selectMaxHarmonics(None),
        lambda: vkt.fourier_knot.loadBlocks(None, "knot.3_1.fseries"),
        lambda: vkt.fourier_knot.reconstruct(None, 10),
        lambda: vkt.GoldenNLSClosure.get_active_density(None),
        lambda: vkt.GoldenNLSClosure.set_regime(None, vkt.DensityRegime.CORE_DOMINATED),
    ],
    ids=["selectMaxHarmonics", "loadBlocks", "reconstruct", "get_active_density", "set_regime"],
)
def test_none_self_is_a_type_error(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call()


@pytest.mark.parametrize("case", METHODS, ids=[c[0] for c in METHODS])
def test_methods_refuse_a_wrong_self(case):
    # A method bound as a member-function pointer took None for a null object and crashed.
    label, fn, overloads, owner = case
    other = _ideal_block() if owner is vkt.FourierBlock else _unit_block()
    strangers = [None, object(), 1.5, "self", other]
    if isinstance(fn, property):
        for stranger in strangers:
            with pytest.raises(TypeError):
                fn.fget(stranger)
            if fn.fset is not None:
                with pytest.raises(TypeError):
                    fn.fset(stranger, fn.fget(INSTANCES[owner.__name__]()))
        return
    assert overloads, f"{label}: no signature in its docstring"
    for params in overloads:
        args = _usual_args(params, owner)
        for stranger in strangers:
            with pytest.raises(TypeError):
                fn(stranger, *args[1:])


def test_every_class_with_methods_has_an_instance_here():
    owners = {c[3].__name__ for c in METHODS if not isinstance(c[1], property)}
    assert owners <= set(INSTANCES)


def _call_with(fn, owner, params, args):
    if owner is None:
        return lambda: fn(*args)
    if params[0][0] == "self" and fn.__name__ == "__init__":
        return lambda: owner(*args[1:])
    return lambda: fn(INSTANCES[owner.__name__](), *args[1:])


@pytest.mark.parametrize("case", FUNCTIONS, ids=[c[0] for c in FUNCTIONS])
def test_hostile_arguments_never_crash(case):
    label, fn, overloads, owner = case
    assert overloads, f"{label}: no signature in its docstring"
    for params in overloads:
        usual = _usual_args(params, owner)
        # The usual arguments pass argument matching, so every hostile one reaches the code.
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                _call_with(fn, owner, params, usual)()
        except TypeError as exc:
            assert "incompatible" not in str(exc), f"{label}: usual arguments do not match"
        except _CALL_ERRORS:
            pass
        first = 1 if owner is not None else 0
        for i in range(first, len(params)):
            name, annotation, _ = params[i]
            for bad in _hostile(name, annotation, usual[i]):
                args = list(usual)
                args[i] = bad
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    _outcome_of(_call_with(fn, owner, params, args))


# --------------------------------------------------------------------------- the vkt package
#
# The package's entry points with the same hostile values: each either returns finite numbers
# or raises a ValueError or TypeError naming what is wrong; never a crash, a hang, or NaN from
# finite input.


def _knot_points():
    t = np.linspace(0.0, 2.0 * np.pi, 40, endpoint=False)
    return np.column_stack(
        [np.sin(t) + 2 * np.sin(2 * t), np.cos(t) - 2 * np.cos(2 * t), -np.sin(3 * t)]
    )


def _ring(n=24):
    t = np.linspace(0.0, 2.0 * np.pi, n, endpoint=False)
    return np.column_stack([np.cos(t), np.sin(t), np.zeros(n)])


def _knot_summary(points):
    import vkt as package

    knot = package.Knot.from_points(points)
    return [knot.writhe, knot.length, knot.curvature, knot.torsion, knot.crossing_estimate]


def _filament_run(points, circulation, core_radius, dt, steps):
    import vkt as package

    f = package.Filament(points, circulation, core_radius)
    f.evolve(dt, steps)
    return [f.points, f.velocity()]


def _system_run(points, circulation, core_radius, core_model, dt):
    import vkt as package

    shifted = points + [0.0, 0.0, 0.5 * float(np.abs(points).max())]
    s = package.FilamentSystem([points, shifted], circulation, core_radius, core_model)
    s.step(dt)
    d = s.diagnostics()
    return [s.filaments, d.writhe, d.twist, d.energy, d.length]


def _package_calls():
    import vkt as package

    coefficients = np.array([[1.0, 0.0, 0.0, 1.0, 0.0, 0.0], [0.0, 0.5, 0.5, 0.0, 0.0, 0.25]])
    return {
        "kelvin_ring_speed": (package.kelvin_ring_speed, [1.0, 1.0, 1e-3, 0.25]),
        "Knot.from_points": (_knot_summary, [_knot_points()]),
        "Knot.from_fourier": (
            lambda c, n: package.Knot.from_fourier(c, resolution=n).curvature,
            [coefficients, 16],
        ),
        "Knot.fit": (lambda p, h: package.Knot.fit(p, h).coefficients, [_knot_points(), 3]),
        "knots.load": (lambda name, n: package.knots.load(name, n).points, ["3_1", 16]),
        "knots.system": (lambda name, n, g: package.knots.system(name, n, g), ["3_1", 16, 1.0]),
        "Filament": (_filament_run, [_ring(), 1.0, None, 1e-3, 2]),
        "Filament-core": (_filament_run, [_ring(), 1.0, 0.01, 1e-4, 2]),
        "FilamentSystem": (_system_run, [_ring(), 1.0, 0.01, 0.25, 1e-4]),
    }


def _finite(value):
    if isinstance(value, (list, tuple)):
        return all(_finite(v) for v in value)
    if isinstance(value, np.ndarray):
        return value.dtype.kind not in "fc" or bool(np.isfinite(value).all())
    if isinstance(value, float):
        return math.isfinite(value)
    return True


PACKAGE_CALLS = _package_calls()


@pytest.mark.parametrize("name", PACKAGE_CALLS, ids=PACKAGE_CALLS)
def test_package_entry_points_refuse_or_give_finite_results(name):
    import vkt as package

    fn, usual = PACKAGE_CALLS[name]
    assert _finite(fn(*usual))
    for i, value in enumerate(usual):
        for bad in _hostile("", "", value) if value is not None else [0.0, -1.0, math.nan]:
            if isinstance(bad, int) and bad > 2**31:
                continue  # 2^64 steps or samples: work that is refused by its own estimate
            args = list(usual)
            args[i] = bad
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("error")
                    result = fn(*args)
            except (ValueError, TypeError, package.FilamentBlowUpError):
                continue
            # Finite input never gives a NaN silently: a result from finite arguments is finite.
            finite_input = all(_finite(a) for a in args if not isinstance(a, str))
            assert not finite_input or _finite(result), (name, i, bad)
