"""Property tests of the Python boundary: paired lists, grids with a shape, NumPy arguments.

Every function that takes two lists paired by index, or a field with a grid shape, is called
with random lengths and shapes: it returns the documented result or raises the documented
ValueError, and never reads past the end of an argument (the sanitizer run of the suite turns
such a read into a failure). Every array parameter is then given NumPy arrays of every kind.
"""

import math
from collections.abc import Callable
from dataclasses import dataclass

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
