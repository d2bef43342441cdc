"""Lamb–Oseen and Hill's spherical vortex profiles."""

import math

import numpy as np
import pytest

TWO_PI = 2.0 * math.pi
FOUR_PI = 4.0 * math.pi


# Closed-form values: each case is exact because the inputs make every rounding step exact
# (2π/2π = 1, 4π/4π = 1) or because the result is a small integer.
@pytest.mark.parametrize(
    ("name", "args", "expected"),
    [
        ("lamb_oseen_velocity", (TWO_PI, 1.0, 0.25, 1.0), 1.0 - math.exp(-1.0)),
        ("lamb_oseen_vorticity", (FOUR_PI, 0.0, 1.0, 1.0), 1.0),
        ("hill_streamfunction", (1.0, 1.0, 0.0, 2.0), 3.0),
        ("hill_streamfunction", (1.0, 2.0, 0.0, 2.0), 0.0),
        ("hill_streamfunction", (1.0, 3.0, 0.0, 2.0), 0.0),
        ("hill_vorticity", (1.0, 0.0, 0.0, 1.0), -1.0),
        ("hill_vorticity", (1.0, 0.0, 0.5, 1.0), 0.0),
        ("hill_vorticity", (2.0, 0.5, 0.5, 1.0), 2.0 * (4 * 0.25 + 0.25 - 1.0)),
        ("hill_vorticity", (1.0, 1.0, 1.0, 1.0), 0.0),
        ("hill_vorticity", (1.0, 0.0, 1.0, 1.0), 0.0),
        ("hill_circulation", (1.0, 1.0), 2.0943951023931953),
        ("hill_velocity", (10.0, 2.0), 1.0),
    ],
    ids=[
        "lamb-oseen-velocity-one-minus-1/e",
        "lamb-oseen-vorticity-axis",
        "hill-psi-inside",
        "hill-psi-on-sphere",
        "hill-psi-outside",
        "hill-omega-centre",
        "hill-omega-y-weighted-four-times",
        "hill-omega-inside-off-axis",
        "hill-omega-outside",
        "hill-omega-on-sphere",
        "hill-circulation-unit",
        "hill-velocity",
    ],
)
def test_profile_values(vkt, name, args, expected):
    # Exact: the arguments keep every intermediate result exactly representable.
    assert getattr(vkt, name)(*args) == expected


def test_lamb_oseen_velocity_on_axis_is_nan(vkt):
    # Γ/(2π·0) = ∞ times (1 − e⁰) = 0.
    assert math.isnan(vkt.lamb_oseen_velocity(1.0, 0.0, 1.0, 1.0))


def test_lamb_oseen_profiles_on_random_inputs(vkt, rng):
    gamma, r, nu, t = rng.uniform(0.1, 3.0, size=(4, 50))
    for g, ri, n, ti in zip(gamma, r, nu, t, strict=True):
        arg = ri * ri / (4.0 * n * ti)
        # rel=1e-12: an independent evaluation of the same closed forms, rounded differently.
        assert vkt.lamb_oseen_velocity(g, ri, n, ti) == pytest.approx(
            g * -math.expm1(-arg) / (TWO_PI * ri), rel=1e-12
        )
        assert vkt.lamb_oseen_vorticity(g, ri, n, ti) == pytest.approx(
            g * math.exp(-arg) / (FOUR_PI * n * ti), rel=1e-12
        )


def test_hill_profiles_on_random_inputs(vkt, rng):
    strength, x, y = rng.uniform(-2.0, 2.0, size=(3, 200))
    a = rng.uniform(0.5, 3.0, size=200)
    for s_, xi, yi, ai in zip(strength, x, y, a, strict=True):
        inside = xi**2 + yi**2 < ai**2
        # rel=1e-12 with a small absolute floor: an independent evaluation of the closed forms
        # whose terms can cancel near the zero of the bracket.
        assert vkt.hill_streamfunction(s_, xi, yi, ai) == pytest.approx(
            s_ * xi * (ai**2 - xi**2 - yi**2) if inside else 0.0, rel=1e-12, abs=1e-14
        )
        assert vkt.hill_vorticity(s_, xi, yi, ai) == pytest.approx(
            s_ * (xi**2 + 4.0 * yi**2 - ai**2) if inside else 0.0, rel=1e-12, abs=1e-14
        )
        assert vkt.hill_circulation(s_, ai) == pytest.approx(
            2.0 * math.pi * s_ * ai**3 / 3.0, rel=1e-12
        )
        assert vkt.hill_velocity(s_, ai) == pytest.approx(s_ / ai / 5.0, rel=1e-12)


def test_lamb_oseen_velocity_is_the_enclosed_circulation_of_its_vorticity(vkt):
    # Stokes: 2πr·v(r) = ∫₀^r ω(s)·2πs ds. The trapezoid rule on 20,001 nodes has a relative
    # error of order h² ≈ 1e-9, hence rel=1e-7.
    gamma, nu, t, radius = 1.7, 0.3, 0.8, 1.2
    s = np.linspace(0.0, radius, 20001)
    omega = np.array([vkt.lamb_oseen_vorticity(gamma, si, nu, t) for si in s])
    enclosed = np.trapezoid(omega * TWO_PI * s, s)
    assert TWO_PI * radius * vkt.lamb_oseen_velocity(gamma, radius, nu, t) == pytest.approx(
        enclosed, rel=1e-7
    )


@pytest.mark.parametrize(
    ("name", "arity"),
    [
        ("lamb_oseen_velocity", 4),
        ("lamb_oseen_vorticity", 4),
        ("hill_streamfunction", 4),
        ("hill_vorticity", 4),
        ("hill_circulation", 2),
        ("hill_velocity", 2),
    ],
)
def test_profiles_take_positional_arguments_only(vkt, name, arity):
    fn = getattr(vkt, name)
    signature = fn.__doc__.splitlines()[0]
    assert [f"arg{k}" in signature for k in range(arity + 1)] == [True] * arity + [False]
    with pytest.raises(TypeError):
        fn(*([1.0] * (arity - 1)), x=1.0)
