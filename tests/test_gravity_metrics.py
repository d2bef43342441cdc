"""VKTGravity field metrics on NumPy samples."""

import math
import re

import numpy as np
import pytest

C = 299792458.0

FIELD_METHODS = (
    "compute_beltrami_shear",
    "compute_gravity_dilation",
    "compute_helicity_density",
    "compute_swirl_clock",
    "compute_swirl_energy_density",
)


def call(vkt, name, *arrays, **kwargs):
    """Calls a VKTGravity method with the extra scalar arguments each one needs."""
    extra = {
        "compute_gravity_dilation": (10.0,),
        "compute_swirl_energy_density": (2.0,),
        "compute_swirl_coulomb_potential": (1.0, 1.0),
        "compute_swirl_coulomb_force": (1.0, 1.0),
    }.get(name, ())
    return getattr(vkt.VKTGravity, name)(*arrays, *extra, **kwargs)


def pairs(name):
    return name in ("compute_beltrami_shear", "compute_helicity_density")


@pytest.mark.parametrize(
    ("name", "arrays", "kwargs", "expected"),
    [
        ("compute_beltrami_shear", ([[1, 0, 0]], [[0, 1, 0]]), {}, [1.0]),
        ("compute_beltrami_shear", ([[1, 2, 3]], [[2, 4, 6]]), {}, [0.0]),
        ("compute_beltrami_shear", ([[0, 0, 2]], [[0, 3, 0]]), {}, [6.0]),
        (
            "compute_gravity_dilation",
            ([[30, 40, 0], [0, 0, 100], [0, 200, 0]], 10.0),
            {},
            [0.75, 0.0, 0.0],
        ),
        ("compute_gravity_dilation", ([[50, 0, 0]], 1.0), {}, [1.0]),
        ("compute_gravity_dilation", ([[50, 0, 0]], 0.0), {}, [1.0]),
        ("compute_gravity_dilation", ([[50, 0, 0]], -5.0), {}, [1.0]),
        ("compute_gravity_dilation", ([[50, 0, 0]], math.nan), {}, [1.0]),
        ("compute_gravity_dilation", ([[5, 0, 0]], 100.0), {"B_saturation": 20.0}, [0.75]),
        ("compute_helicity_density", ([[1, 2, 3]], [[4, 5, 6]]), {}, [32.0]),
        ("compute_swirl_clock", ([[0, 0, 0], [C, 0, 0], [0, 2 * C, 0]],), {}, [1.0, 0.0, 0.0]),
        ("compute_swirl_clock", ([[3, 0, 4]],), {"c": 10.0}, [math.sqrt(0.75)]),
        ("compute_swirl_coulomb_potential", ([0.0], 2.0, 1.0), {}, [-2.0]),
        (
            "compute_swirl_coulomb_potential",
            ([3.0, -4.0], 10.0, 4.0),
            {},
            [-2.0, -10 / math.sqrt(32)],
        ),
        ("compute_swirl_coulomb_force", ([1.0, 0.0], 1.0, 1.0), {}, [-1 / 2**1.5, 0.0]),
        ("compute_swirl_energy_density", ([[3, 4, 0]], 2.0), {}, [25.0]),
    ],
    ids=[
        "shear-perpendicular",
        "shear-parallel",
        "shear-scaled",
        "dilation-clamped",
        "dilation-log-zero-at-one",
        "dilation-zero-drive",
        "dilation-negative-drive",
        "dilation-nan-drive",
        "dilation-saturation",
        "helicity",
        "clock-rest-and-luminal",
        "clock-custom-c",
        "potential-at-origin",
        "potential-symmetric-in-r",
        "force",
        "energy-density",
    ],
)
def test_metric_values(vkt, name, arrays, kwargs, expected):
    # Exact for integer cases; closed forms elsewhere agree to one rounding (rel=1e-15).
    result = getattr(vkt.VKTGravity, name)(*arrays, **kwargs)
    assert isinstance(result, list)
    assert result == pytest.approx(expected, rel=1e-15)


def test_swirl_clock_at_half_light_speed(vkt):
    # rel=1e-15: (c/2)² and c² are both rounded once before the division.
    assert vkt.VKTGravity.compute_swirl_clock([[C / 2, 0, 0]]) == [
        pytest.approx(math.sqrt(0.75), rel=1e-15)
    ]


def test_metrics_against_numpy(vkt, rng):
    a = rng.normal(size=(100, 3))
    b = rng.normal(size=(100, 3))
    r = rng.uniform(-3.0, 3.0, size=100)
    g = vkt.VKTGravity
    # rel=1e-12: NumPy evaluates the same closed forms with its own rounding; the shear and
    # helicity bounds are relative to the product of the norms because of cancellation.
    scale = np.linalg.norm(a, axis=1) * np.linalg.norm(b, axis=1)
    np.testing.assert_allclose(
        g.compute_beltrami_shear(a, b),
        np.linalg.norm(np.cross(a, b), axis=1),
        rtol=0,
        atol=1e-12 * scale.max(),
    )
    np.testing.assert_allclose(
        g.compute_helicity_density(a, b),
        np.einsum("ij,ij->i", a, b),
        rtol=0,
        atol=1e-12 * scale.max(),
    )
    dilation = np.clip(1.0 - (np.linalg.norm(a, axis=1) / 2.0 * math.log10(3.0)) ** 2, 0.0, 1.0)
    np.testing.assert_allclose(
        g.compute_gravity_dilation(a, 3.0, B_saturation=2.0), dilation, rtol=1e-12, atol=1e-15
    )
    clock = np.sqrt(np.maximum(0.0, 1.0 - (a**2).sum(axis=1) / 1.5**2))
    np.testing.assert_allclose(g.compute_swirl_clock(a, 1.5), clock, rtol=1e-12, atol=1e-15)
    np.testing.assert_allclose(
        g.compute_swirl_coulomb_potential(r, 1.3, 0.4), -1.3 / np.sqrt(r**2 + 0.16), rtol=1e-12
    )
    np.testing.assert_allclose(
        g.compute_swirl_coulomb_force(r, 1.3, 0.4), -1.3 * r / (r**2 + 0.16) ** 1.5, rtol=1e-12
    )
    np.testing.assert_allclose(
        g.compute_swirl_energy_density(a, 3.0), 1.5 * (a**2).sum(axis=1), rtol=1e-12
    )


def test_coulomb_force_is_minus_the_potential_gradient(vkt):
    # Central differences of step 1e-5 are accurate to about 1e-10 here, hence rel=1e-8.
    g, h = vkt.VKTGravity, 1e-5
    r = np.linspace(0.1, 4.0, 12)
    dv = (
        np.array(g.compute_swirl_coulomb_potential(r + h, 2.0, 0.7))
        - np.array(g.compute_swirl_coulomb_potential(r - h, 2.0, 0.7))
    ) / (2 * h)
    np.testing.assert_allclose(g.compute_swirl_coulomb_force(r, 2.0, 0.7), -dv, rtol=1e-8)


def test_dilation_ignores_swirl_speed(vkt, rng):
    field = rng.normal(scale=40.0, size=(20, 3))
    g = vkt.VKTGravity
    reference = g.compute_gravity_dilation(field, 7.0)
    assert g.compute_gravity_dilation(field, 7.0, v_swirl=0.0) == reference
    assert g.compute_gravity_dilation(field, 7.0, -1e300, 100.0) == reference


def test_g_swirl(vkt):
    g = vkt.VKTGravity
    # Exact: powers of two.
    assert g.compute_G_swirl(1.0, 1.0, 1.0, 1.0, c=2.0) == 16.0
    # rel=1e-12: an independent evaluation of c⁵·v·t²/(2·F·r²) with the default c.
    assert g.compute_G_swirl(1093845.63, 5.39e-44, 29.053507, 1.40897017e-15) == pytest.approx(
        C**5 * 1093845.63 * 5.39e-44**2 / (2 * 29.053507 * 1.40897017e-15**2), rel=1e-12
    )


@pytest.mark.parametrize(
    ("call_", "message"),
    [
        (lambda g: g.compute_G_swirl(1.0, 1.0, 0.0, 1.0), "F_max and r_c must be positive."),
        (lambda g: g.compute_G_swirl(1.0, 1.0, 1.0, -1.0), "F_max and r_c must be positive."),
        (
            lambda g: g.compute_gravity_dilation([[1, 0, 0]], 10.0, B_saturation=0.0),
            "B_saturation must be positive.",
        ),
        (lambda g: g.compute_swirl_coulomb_potential([1.0], 1.0, 0.0), "r_c must be positive."),
        (lambda g: g.compute_swirl_coulomb_force([1.0], 1.0, -2.0), "r_c must be positive."),
        (
            lambda g: g.compute_beltrami_shear(np.zeros((2, 3)), np.zeros((3, 3))),
            "B_field and Curl_B must have the same size.",
        ),
        (
            lambda g: g.compute_helicity_density(np.zeros((2, 3)), np.zeros((0, 3))),
            "A_field and B_field must have the same size.",
        ),
        (
            lambda g: g.compute_beltrami_shear(np.zeros((4, 2)), np.zeros((4, 3))),
            "Expected array with shape (N, 3)",
        ),
        (lambda g: g.compute_swirl_clock(np.zeros(3)), "Expected array with shape (N, 3)"),
        (
            lambda g: g.compute_swirl_energy_density(np.zeros((1, 1, 3)), 1.0),
            "Expected array with shape (N, 3)",
        ),
        (
            lambda g: g.compute_swirl_coulomb_potential(np.zeros((3, 1)), 1.0, 1.0),
            "Expected 1D array with shape (N,)",
        ),
        (
            lambda g: g.compute_swirl_coulomb_force(2.0, 1.0, 1.0),
            "Expected 1D array with shape (N,)",
        ),
        # The shape of an argument is checked when it is converted, before sizes and parameters.
        (
            lambda g: g.compute_helicity_density(np.zeros((2, 3)), np.zeros((3, 2))),
            "Expected array with shape (N, 3)",
        ),
        (
            lambda g: g.compute_gravity_dilation(np.zeros((2, 2)), 1.0, B_saturation=-1.0),
            "Expected array with shape (N, 3)",
        ),
        (
            lambda g: g.compute_swirl_coulomb_force(np.zeros((2, 2)), 1.0, 0.0),
            "Expected 1D array with shape (N,)",
        ),
    ],
    ids=[
        "g-swirl-f-max",
        "g-swirl-r-c",
        "dilation-saturation",
        "potential-r-c",
        "force-r-c",
        "shear-sizes",
        "helicity-sizes",
        "shear-columns",
        "clock-1d",
        "energy-3d",
        "potential-2d-radii",
        "force-scalar-radii",
        "shape-before-size",
        "shape-before-saturation",
        "radii-shape-before-r-c",
    ],
)
def test_metric_errors(vkt, call_, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        call_(vkt.VKTGravity)


def test_nan_parameters_propagate(vkt):
    g = vkt.VKTGravity
    assert all(
        math.isnan(v) for v in g.compute_gravity_dilation([[1, 0, 0]], 10.0, B_saturation=math.nan)
    )
    assert all(math.isnan(v) for v in g.compute_swirl_clock([[1, 0, 0]], math.nan))
    assert all(math.isnan(v) for v in g.compute_swirl_coulomb_potential([1.0], 1.0, math.nan))
    assert math.isnan(g.compute_G_swirl(1.0, 1.0, math.nan, 1.0))
    assert all(math.isnan(v) for v in g.compute_swirl_energy_density([[1, 0, 0]], math.nan))


@pytest.mark.parametrize(
    "name", FIELD_METHODS + ("compute_swirl_coulomb_potential", "compute_swirl_coulomb_force")
)
def test_empty_samples_give_empty_lists(vkt, name):
    empty = np.empty((0,)) if "coulomb" in name else np.empty((0, 3))
    arrays = (empty, empty) if pairs(name) else (empty,)
    assert call(vkt, name, *arrays) == []


@pytest.mark.parametrize("name", FIELD_METHODS)
def test_array_likes_and_strided_arrays_are_accepted(vkt, rng, name):
    field = rng.normal(size=(6, 3))
    strided = np.asfortranarray(np.repeat(field, 2, axis=0)[::2])
    as_ints = np.arange(18).reshape(6, 3)
    for a, b in ((field.tolist(), field.tolist()), (strided, strided)):
        arrays = (a, b) if pairs(name) else (a,)
        reference = (field, field) if pairs(name) else (field,)
        # Exact: the same values reach the same code.
        assert call(vkt, name, *arrays) == call(vkt, name, *reference)
    arrays = (as_ints, as_ints) if pairs(name) else (as_ints,)
    floats = as_ints.astype(float)
    assert call(vkt, name, *arrays) == call(
        vkt, name, *((floats, floats) if pairs(name) else (floats,))
    )


@pytest.mark.binding_framework
def test_unconvertible_argument_fails_in_argument_matching(vkt):
    with pytest.raises(TypeError):
        vkt.VKTGravity.compute_swirl_clock("not an array")
    with pytest.raises(TypeError):
        vkt.VKTGravity()


def test_static_methods_in_registration_order(vkt):
    methods = [n for n in vars(vkt.VKTGravity) if n.startswith("compute_")]
    assert methods == [
        "compute_beltrami_shear",
        "compute_gravity_dilation",
        "compute_helicity_density",
        "compute_swirl_clock",
        "compute_swirl_coulomb_potential",
        "compute_swirl_coulomb_force",
        "compute_swirl_energy_density",
        "compute_G_swirl",
    ]
