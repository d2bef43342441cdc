"""Thermodynamic relations, van der Pol right-hand sides, radiation force and swirl field."""

import math
import re

import numpy as np
import pytest

# Closed values with a fixed order of operations: exact comparisons.
VALUE_CASES = [
    ("van_der_pol_dx", (5.0, 2.0), 2.0),
    ("van_der_pol_dy", (2.0, 1.0, 0.5), -3.5),
    ("van_der_pol_dy", (0.0, 3.0, 2.0), 6.0),
    ("radiation_force", (3e8, 1.0, 0.0, 1.0, 1.0), 0.0),
    ("radiation_force", (1.5e8, 2.0, 0.5, 1.0, 1.0), 1.3333333333333333),
    ("radiation_force", (3e8, 1.0, 1.0, 1.0, 1.0), math.inf),
    ("potential_temperature", (300.0, 1000.0, 1000.0, 287.0, 1004.0), 300.0),
    ("entropy_from_theta", (1004.0, 300.0, 3.0), 10.04),
    ("entropy_from_pv", (1.0, 1.0, 1.0, 1.0, 1.4), 0.0),
    ("entropy_from_pv", (1.0, 1.0, 0.0, 1.0, 1.4), -math.inf),
    ("enthalpy", (1.0, 2.0, 3.0), 7.0),
]


@pytest.mark.parametrize(
    ("name", "args", "expected"),
    VALUE_CASES,
    ids=[f"{name}-{i}" for i, (name, _, _) in enumerate(VALUE_CASES)],
)
def test_formula_values(vkt, name, args, expected):
    assert getattr(vkt, name)(*args) == expected


@pytest.mark.parametrize(
    "args", [(1.0, 1.0, -1.0, 1.0, 1.4), (1.0, 1.0, 2.0, 3.0, 1.0)], ids=["negative-p", "gamma-1"]
)
def test_entropy_from_pv_follows_ieee_rules(vkt, args):
    result = vkt.entropy_from_pv(*args)
    assert math.isnan(result) or math.isinf(result)


def test_thermodynamics_against_math(vkt):
    # Independent evaluation with Python's math module, rounded in its own order: rel=1e-12.
    T, p0, p, R, cp = 288.0, 1000.0, 850.0, 287.05, 1004.5
    assert vkt.potential_temperature(T, p0, p, R, cp) == pytest.approx(
        T * math.exp(R / cp * math.log(p0 / p)), rel=1e-12
    )
    assert vkt.entropy_from_pv(2.0, 8.314, 1.5e5, 0.02, 1.4) == pytest.approx(
        2.0 * 8.314 / 0.4 * math.log(1.5e5 * 0.02), rel=1e-12
    )


def test_van_der_pol_against_the_usual_form(vkt, rng):
    for x, y, mu in rng.normal(size=(5, 3)):
        assert vkt.van_der_pol_dx(x, y) == y
        assert vkt.van_der_pol_dy(x, y, mu) == pytest.approx(mu * (1 - x * x) * y - x, rel=1e-12)


@pytest.mark.parametrize("name", ["radiation_force", "van_der_pol_dx", "van_der_pol_dy"])
def test_unnamed_functions_take_positional_arguments_only(vkt, name):
    fn = getattr(vkt, name)
    assert fn.__doc__.startswith(f"{name}(arg0: ") and ", arg1: " in fn.__doc__
    with pytest.raises(TypeError):
        fn(arg0=1.0, arg1=2.0, arg2=3.0, arg3=4.0, arg4=5.0)


def swirl_field_numpy(res: int, time: float) -> np.ndarray:
    """The swirl field written with float32 NumPy arrays, as a (res·res, 2) array."""
    f = np.float32
    x = (np.arange(res, dtype=f) / f(res) - f(0.5))[:, None]
    y = (np.arange(res, dtype=f) / f(res) - f(0.5))[None, :]
    r2 = y * y + x * x + f(1e-5)
    r = np.sqrt(r2)
    a, b = f(0.25) / r, f(0.1) / r2
    m = np.sin(f(10.0) * r - f(time) * f(6.0)) * f(0.03) + f(1.0)
    fx = ((-x) * b + a * (-y)) * m
    fy = (a * x + b * (-y)) * m
    return np.stack([fx, fy], axis=-1).reshape(-1, 2)


class TestSwirlField:
    def test_single_cell(self, vkt):
        [[fx, fy]] = vkt.compute_swirl_field(1, 0.0)
        # Single precision: 1e-4 is the rounding of the quoted reference digits.
        assert fx == pytest.approx(0.28266, abs=1e-4)
        assert fy == pytest.approx(-0.07841, abs=1e-4)

    def test_centre_of_even_grid(self, vkt):
        field = vkt.compute_swirl_field(2, 0.0)
        assert len(field) == 4
        fx, fy = field[3]
        assert (fx, fy) == (0.0, 0.0) and math.copysign(1.0, fx) == -1.0

    @pytest.mark.parametrize(
        ("res", "expected"),
        [(0, []), (-2, [[0.0, 0.0]] * 4), (-1, [[0.0, 0.0]])],
        ids=["zero", "minus-two", "minus-one"],
    )
    def test_non_positive_resolution(self, vkt, res, expected):
        assert vkt.compute_swirl_field(res, 1.0) == expected

    @pytest.mark.parametrize("res", [46341, -46341, 65536], ids=["46341", "-46341", "65536"])
    def test_count_beyond_31_bits_is_rejected(self, vkt, res):
        message = f"compute_swirl_field: res = {res} asks for res*res = {res * res} samples"
        with pytest.raises(ValueError, match=f"^{re.escape(message)}, more than 2\\^31 - 1$"):
            vkt.compute_swirl_field(res, 0.0)

    @pytest.mark.parametrize("time", [0.0, 0.37, 2.5])
    def test_matches_float32_numpy(self, vkt, time):
        result = np.array(vkt.compute_swirl_field(9, time), dtype=np.float64)
        expected = swirl_field_numpy(9, time).astype(np.float64)
        # Same single-precision operations; NumPy's float32 sine may differ from the C
        # library's by an ulp, which the product carries: rel=1e-6 is a few float32 ulps.
        np.testing.assert_allclose(result, expected, rtol=1e-6, atol=1e-7)

    def test_is_a_swirl_with_inward_pull(self, vkt):
        field = np.array(vkt.compute_swirl_field(16, 0.0)).reshape(16, 16, 2)
        x = (np.arange(16) / 16 - 0.5)[:, None]
        y = (np.arange(16) / 16 - 0.5)[None, :]
        r = np.hypot(x, y)
        mask = r > 0
        radial = (field[..., 0] * x + field[..., 1] * y)[mask] / r[mask]
        tangential = (field[..., 1] * x - field[..., 0] * y)[mask] / r[mask]
        assert (radial < 0).all() and (tangential > 0).all()
