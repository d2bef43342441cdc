"""Fluid-dynamics formulas: values, docstrings, paired-list checks and the in-place Euler step."""

import math
import re

import numpy as np
import pytest

INF = math.inf

# (function, arguments, expected). Every expected value is exactly representable and every
# formula has a fixed order of operations, so the results compare exactly.
SCALAR_CASES = [
    ("compute_pressure_field", ([0.0, 2.0], 1.0, 10.0), [10.0, 8.0]),
    ("compute_pressure_field", ([], 1.0, 10.0), []),
    ("compute_bernoulli_pressure", ([1.0],), [-3.5e-7]),
    ("compute_bernoulli_pressure", ([2.0], 1.0, 5.0), [3.0]),
    ("compute_bernoulli_pressure", ([],), []),
    ("compute_velocity_magnitude", ([[3, 4, 0], [0, 0, -2]],), [5.0, 2.0]),
    ("compute_vorticity", ([[0, 0, 0], [1, 0, 0], [0, 0, 0]],), [0.0, 0.0, 1.0]),
    ("compute_vorticity", ([[1, 2, 3], [2, 5, 6], [3, 6, 9]],), [0.0, 0.0, 0.0]),
    ("compute_vorticity", ([[0, 0, 1], [0, 0, 0], [0, 0, 0]],), [0.0, 1.0, 0.0]),
    ("swirl_clock_rate", (1.0, 0.0), 0.5),
    ("vorticity_from_curvature", (3.0, 2.0), 1.5),
    ("vorticity_from_curvature", (1.0, 0.0), INF),
    ("vortex_pressure_drop", (2.0, 3.0), 9.0),
    ("swirl_energy", (2.0, 3.0), 9.0),
    ("cylinder_inertia", (2.0, 3.0), 9.0),
    ("vortex_transverse_pressure_diff", (2.0, 3.0), 4.5),
    ("kairos_energy_trigger", (1.0, 2.0, 2.0), False),
    ("kairos_energy_trigger", (1.0, 3.0, 2.0), True),
    ("kairos_energy_trigger", (0.0, 3.0, 2.0), False),
    ("kairos_energy_trigger", (-1.0, 3.0, 2.0), False),
    ("kairos_energy_trigger", (-1.0, 2.0, 3.0), True),
    ("compute_helicity", ([[1, 0, 0]], [[2, 0, 0]], 0.5), 1.0),
    ("compute_helicity", ([], [], 0.5), 0.0),
    ("potential_vorticity", (1.0, 1.0, 0.5), 4.0),
    ("potential_vorticity", (1.0, 1.0, 0.0), INF),
    ("is_incompressible", ([1, 9, 9], [9, -1, 9], [9, 9, 5e-9]), True),
    ("is_incompressible", ([1e-8, 0, 0], [0, 0, 0], [0, 0, 0]), False),
    ("is_incompressible", ([0, 0, 0], [0, -1e-8, 0], [0, 0, 0]), False),
    ("circulation_surface_integral", ([[1, 2, 3]], [[1, 1, 1]]), 6.0),
    ("circulation_surface_integral", ([], []), 0.0),
    ("enstrophy", ([1.0, 4.0], [0.5, 0.25]), 1.5),
    ("enstrophy", ([], []), 0.0),
    ("laplacian_phi", (1, 2, 3), 6.0),
    ("grad_phi", ([1, 2, 3],), [1.0, 2.0, 3.0]),
    ("bernoulli_pressure_potential", (4.0, 1.0), 1.0),
    ("compute_kinetic_energy", ([[1, 0, 0], [0, 2, 0]], 2.0), 5.0),
    ("compute_kinetic_energy", ([], 2.0), 0.0),
    ("rossby_number", (1.0, 0.5, 1.0), 1.0),
    ("rossby_number", (1.0, 0.0, 1.0), INF),
    ("ekman_number", (1.0, 1.0, 2.0), 0.25),
    ("cylinder_mass", (1.0, 1.0, 1.0), 3.141592653589793),
    ("cylinder_mass", (2.0, 3.0, 0.5), 2.0 * math.pi * 3.0 * 3.0 * 0.5),
    ("torque", (2.0, 3.0), 6.0),
]


@pytest.mark.parametrize(
    ("name", "args", "expected"),
    SCALAR_CASES,
    ids=[f"{name}-{i}" for i, (name, _, _) in enumerate(SCALAR_CASES)],
)
def test_formula_values(vkt, name, args, expected):
    result = getattr(vkt, name)(*args)
    assert result == expected
    assert type(result) is type(expected)


def test_equal_energies_do_not_trigger(vkt):
    # 0.5·ρ·ω² > 0.5·ρ·Ce² is strict: an energy at the threshold is not enough.
    assert vkt.kairos_energy_trigger(3.0, 1.5, 1.5) is False


def test_gradient_sums_match_numpy(vkt, rng):
    v = rng.normal(size=(50, 3))
    w = rng.normal(size=(50, 3))
    a = rng.normal(size=50)
    b = rng.normal(size=50)
    # NumPy sums pairwise, the module in index order: rel=1e-12 covers the different rounding.
    assert vkt.compute_helicity(v.tolist(), w.tolist(), 0.25) == pytest.approx(
        np.sum(v * w) * 0.25, rel=1e-12
    )
    assert vkt.circulation_surface_integral(v.tolist(), w.tolist()) == pytest.approx(
        np.einsum("ij,ij->", v, w), rel=1e-12
    )
    assert vkt.enstrophy(a.tolist(), b.tolist()) == pytest.approx(np.dot(a, b), rel=1e-12)
    assert vkt.compute_kinetic_energy(v.tolist(), 3.0) == pytest.approx(
        1.5 * np.sum(v**2), rel=1e-12
    )
    np.testing.assert_allclose(
        vkt.compute_velocity_magnitude(v.tolist()), np.linalg.norm(v, axis=1), rtol=1e-12
    )


def test_vorticity_is_curl_of_linear_field(vkt, rng):
    # For v(x) = G·x the curl is ε_ijk ∂_j v_k = ε_ijk G[k][j], whatever the symmetric part.
    eps = np.zeros((3, 3, 3))
    for i, j, k in ((0, 1, 2), (1, 2, 0), (2, 0, 1)):
        eps[i, j, k], eps[i, k, j] = 1.0, -1.0
    grad = rng.normal(size=(3, 3))
    # Each component is one difference of two inputs in both computations: exact.
    assert vkt.compute_vorticity(grad.tolist()) == np.einsum("ijk,kj->i", eps, grad).tolist()


def test_longer_second_lists_are_cut_to_the_first(vkt):
    assert vkt.compute_helicity([[1, 0, 0]], [[2, 0, 0], [9, 9, 9]], 1.0) == 2.0
    assert vkt.circulation_surface_integral([[1, 0, 0]], [[2, 0, 0], [9, 9, 9]]) == 2.0
    assert vkt.enstrophy([2.0], [3.0, 100.0]) == 6.0


SHORT_PAIRS = [
    (
        "compute_helicity",
        ([[1, 0, 0]] * 2, [[1, 0, 0]], 1.0),
        "compute_helicity: vorticity shorter than velocity",
    ),
    (
        "circulation_surface_integral",
        ([[1, 0, 0]] * 2, [[1, 0, 0]]),
        "circulation_surface_integral: dA_field shorter than omega_field",
    ),
    ("enstrophy", ([1.0, 2.0], [1.0]), "enstrophy: ds_area shorter than omega_squared"),
    (
        "evolve_positions_euler",
        ([[0, 0, 0]] * 2, [[1, 0, 0]], 1.0),
        "evolve_positions_euler: velocity shorter than positions",
    ),
    (
        "pressure_gradient",
        ([[0.0, 1.0, 2.0], [0.0, 1.0]],),
        "pressure_gradient: pressure_field row shorter than the first row",
    ),
]


@pytest.mark.parametrize(
    ("name", "args", "message"), SHORT_PAIRS, ids=[case[0] for case in SHORT_PAIRS]
)
def test_short_second_argument_is_rejected(vkt, name, args, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        getattr(vkt, name)(*args)


class TestEvolvePositionsEuler:
    def test_updates_the_callers_list(self, vkt):
        positions = [[0.0, 1.0, 2.0], (3, 4, 5)]
        first = positions[0]
        assert vkt.evolve_positions_euler(positions, [[1, 2, 3], [-1, 0, 0.5]], 0.1) is None
        # x + dt·v in double precision, as Python computes it.
        assert positions == [
            [0.0 + 0.1 * 1, 1.0 + 0.1 * 2, 2.0 + 0.1 * 3],
            [3 + 0.1 * -1, 4.0, 5 + 0.1 * 0.5],
        ]
        assert all(type(p) is list and len(p) == 3 for p in positions)
        assert first == [0.0, 1.0, 2.0], "the entries are new lists, not the old ones changed"

    def test_extra_velocities_are_ignored(self, vkt):
        positions = [[1.0, 1.0, 1.0]]
        vkt.evolve_positions_euler(positions, [[1, 0, 0], [5, 5, 5]], 1.0)
        assert positions == [[2.0, 1.0, 1.0]]

    def test_other_sequences_are_left_alone(self, vkt):
        as_tuple = ((0.0, 0.0, 0.0),)
        as_array = np.zeros((1, 3))
        vkt.evolve_positions_euler(as_tuple, [[1, 1, 1]], 1.0)
        vkt.evolve_positions_euler(as_array, [[1, 1, 1]], 1.0)
        assert as_tuple == ((0.0, 0.0, 0.0),)
        assert not as_array.any()

    def test_failed_call_leaves_the_list_unchanged(self, vkt):
        positions = [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]
        with pytest.raises(ValueError):
            vkt.evolve_positions_euler(positions, [[1, 1, 1]], 1.0)
        assert positions == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]


class TestPressureGradient:
    def test_linear_field_along_y(self, vkt):
        result = vkt.pressure_gradient([[0, 1, 2], [0, 1, 2], [0, 1, 2]])
        assert [[p[1] for p in row] for row in result] == [[-1.0] * 3] * 3
        # The x differences are negated zeros.
        assert all(math.copysign(1.0, p[0]) == -1.0 and p[0] == 0.0 for r in result for p in r)
        assert all(p[2] == 0.0 for row in result for p in row)

    def test_one_sided_edges_with_spacing(self, vkt):
        result = vkt.pressure_gradient([[0, 0], [4, 4]], dx=2.0)
        assert [[p[0] for p in row] for row in result] == [[-2.0, -2.0], [-2.0, -2.0]]

    @pytest.mark.parametrize(
        ("field", "expected"),
        [
            ([[5.0]], [[[0.0, 0.0, 0.0]]]),
            ([], []),
            ([[], []], [[], []]),
            ([[1.0, 2.0, 7.0]], [[[0.0, 0.0, 0.0]] * 3]),
            ([[1.0], [3.0]], [[[0.0, 0.0, 0.0]], [[0.0, 0.0, 0.0]]]),
        ],
        ids=["single-cell", "no-rows", "empty-rows", "one-row", "one-column"],
    )
    def test_degenerate_fields(self, vkt, field, expected):
        assert vkt.pressure_gradient(field) == expected

    def test_matches_numpy_gradient(self, vkt, rng):
        p = rng.normal(size=(6, 5))
        result = np.array(vkt.pressure_gradient(p.tolist(), 0.5, 0.25))
        gx, gy = np.gradient(p, 0.5, 0.25)
        # numpy.gradient takes the same central and one-sided differences; rel=1e-12 allows
        # for it scaling by the spacing in a different order.
        np.testing.assert_allclose(result[..., 0], -gx, rtol=1e-12)
        np.testing.assert_allclose(result[..., 1], -gy, rtol=1e-12)
        assert not result[..., 2].any()

    def test_longer_rows_are_read_up_to_the_first_rows_length(self, vkt):
        result = vkt.pressure_gradient([[0.0, 1.0], [0.0, 1.0, 99.0]])
        assert [len(row) for row in result] == [2, 2]
        assert [p[1] for row in result for p in row] == [-1.0] * 4


def test_helicity_takes_the_fluid_overload_by_argument_form(vkt):
    v, w = [[1, 2, 3], [0, 1, 0]], [[1, 1, 1], [0, 2, 0]]
    assert vkt.compute_helicity(v, w, 2.0) == 16.0
    assert vkt.compute_helicity(velocity=v, vorticity=w, dV=2.0) == 16.0
    assert vkt.compute_helicity(np.array(v, float), np.array(w, float), 2) == 16.0


@pytest.mark.parametrize(
    "grad",
    [
        [[0, 0, 0], [1, 0, 0], [0, 0, 0]],
        ((0, 0, 0), (1, 0, 0), (0, 0, 0)),
        np.array([[0, 0, 0], [1, 0, 0], [0, 0, 0]], dtype=float),
        np.array([[0, 0, 0], [1, 0, 0], [0, 0, 0]]),
    ],
    ids=["nested-list", "nested-tuple", "float-array", "int-array"],
)
def test_vorticity_takes_the_tensor_overload_for_one_argument(vkt, grad):
    assert vkt.compute_vorticity(grad) == [0.0, 0.0, 1.0]


@pytest.mark.binding_framework
def test_malformed_tensor_fails_conversion(vkt):
    with pytest.raises(TypeError):
        vkt.compute_vorticity([[0, 0, 0], [1, 0, 0]])


def test_compute_helicity_lists_the_fluid_overload_first(vkt):
    doc = vkt.compute_helicity.__doc__
    # Bound alone or as overload 1 of two, the fluid version is the first signature listed.
    overloads = doc.split("Overloaded function.")[-1]
    first = re.search(r"(?m)^(1\. )?compute_helicity\((.*)\)", overloads)
    assert first.group(2).startswith("velocity: ") and ", dV: " in first.group(2)


def test_defaults(vkt):
    assert vkt.compute_bernoulli_pressure([2.0]) == vkt.compute_bernoulli_pressure([2.0], 7e-7, 0.0)
    field = [[0.0, 1.0], [2.0, 4.0]]
    assert vkt.pressure_gradient(field) == vkt.pressure_gradient(field, 1.0, 1.0)
