"""GoldenNLSClosure, its density regimes, root finders and warnings."""

import math
import pickle
import re

import pytest

PHI = (1.0 + math.sqrt(5.0)) / 2.0
CORE_RADIUS = 1.40897017e-15
KAPPA = 9.68455e-9
C = 299792458.0
ELECTRON_MASS = 9.10938356e-31
CORE_DENSITY = 3.8934358266918687e18
FLUID_DENSITY = 7e-7
ROOT = 0.8983812804467948

RESIDUAL_WARNING = "Warning: geometric ratio residual evaluated outside CORE_DOMINATED regime.\n"
NEWTON_WARNING = (
    "Warning: Inferring fundamental mass geometric ratio outside of CORE_DOMINATED regime.\n"
)
UNKNOWN_REGIME = "Unknown density regime selected."


@pytest.fixture
def core(vkt):
    return vkt.GoldenNLSClosure()


@pytest.fixture
def fluid(vkt):
    return vkt.GoldenNLSClosure(vkt.DensityRegime.EFFECTIVE_FLUID)


@pytest.fixture
def unknown(vkt):
    closure = vkt.GoldenNLSClosure()
    closure.set_regime(vkt.DensityRegime(2))
    return closure


def loop_mass(radius, density):
    """Loop mass from the thin-ring energy, written independently of the module."""
    energy = 0.5 * density * KAPPA**2 * radius * (math.log(8.0 * radius / CORE_RADIUS) - PHI)
    return energy / C**2


# --- the regime enumeration ---------------------------------------------------------------


def test_regime_members_and_values(vkt):
    regime = vkt.DensityRegime
    assert list(regime.__members__) == ["EFFECTIVE_FLUID", "CORE_DOMINATED"]
    assert [int(regime.EFFECTIVE_FLUID), int(regime.CORE_DOMINATED)] == [0, 1]
    assert regime.CORE_DOMINATED.value == 1
    assert regime.CORE_DOMINATED.name == "CORE_DOMINATED"
    assert regime(1) == regime.CORE_DOMINATED
    assert regime.EFFECTIVE_FLUID != regime.CORE_DOMINATED
    assert len({regime.EFFECTIVE_FLUID, regime(0), regime.CORE_DOMINATED}) == 2


def test_regime_members_are_exported_into_the_module(vkt):
    assert vkt.EFFECTIVE_FLUID is vkt.DensityRegime.EFFECTIVE_FLUID
    assert vkt.CORE_DOMINATED is vkt.DensityRegime.CORE_DOMINATED


def test_regime_pickles_by_value(vkt):
    member = vkt.DensityRegime.EFFECTIVE_FLUID
    assert pickle.loads(pickle.dumps(member)) == member


def test_regime_outside_the_members_is_carried_unchanged(vkt):
    assert int(vkt.DensityRegime(2)) == 2


# --- densities, energy and mass ---------------------------------------------------------


def test_default_regime_is_core_dominated(core, vkt):
    # Exact: the densities are stored constants.
    assert core.get_active_density() == CORE_DENSITY
    core.set_regime(vkt.DensityRegime.EFFECTIVE_FLUID)
    assert core.get_active_density() == FLUID_DENSITY
    assert vkt.GoldenNLSClosure(regime=vkt.CORE_DOMINATED).get_active_density() == CORE_DENSITY


@pytest.mark.parametrize("density_regime", ["EFFECTIVE_FLUID", "CORE_DOMINATED"])
@pytest.mark.parametrize("radius", [1e-15, 3.7e-15, 2e-12])
def test_loop_energy_and_mass(vkt, density_regime, radius):
    closure = vkt.GoldenNLSClosure(getattr(vkt.DensityRegime, density_regime))
    density = closure.get_active_density()
    # rel=1e-12: an independent evaluation of the same formula (κ² and c² formed from κ, c).
    assert closure.calculate_loop_mass(radius) == pytest.approx(
        loop_mass(radius, density), rel=1e-12
    )
    assert closure.calculate_loop_energy(radius) == pytest.approx(
        loop_mass(radius, density) * C**2, rel=1e-12
    )


def test_loop_energy_is_negative_below_the_golden_radius(core):
    # E < 0 exactly when ln(8R/r_c) < φ.
    golden_radius = CORE_RADIUS * math.exp(PHI) / 8.0
    assert (
        core.calculate_loop_energy(0.99 * golden_radius)
        < 0.0
        < core.calculate_loop_energy(1.01 * golden_radius)
    )


def test_loop_energy_of_a_non_positive_radius_follows_the_logarithm(core):
    assert math.isnan(core.calculate_loop_energy(-1e-15))
    assert math.isnan(core.calculate_loop_energy(0.0))  # −∞ · 0


@pytest.mark.parametrize(
    ("double_k", "expected"),
    [(2, 0.38196601125010515), (-1, PHI), (0, 1.0), (-2147483648, math.inf)],
    ids=["k2", "k-1-enlarges", "k0", "most-negative-int"],
)
def test_screened_mass(core, double_k, expected):
    # rel=1e-15: φ^(−k) is one libm power of a stored constant.
    assert core.calculate_screened_mass(1.0, double_k) == pytest.approx(expected, rel=1e-15)


def test_screened_mass_ignores_the_regime(unknown):
    assert unknown.calculate_screened_mass(2.0, -1) == pytest.approx(2.0 * PHI, rel=1e-15)


# --- root finders --------------------------------------------------------------------------


def test_newton_finds_the_electron_ratio(core, capfd):
    x = core.infer_geometric_ratio()
    # rel=1e-15: the converged iterate of a quadratically convergent iteration.
    assert x == pytest.approx(ROOT, rel=1e-15)
    # The round trip through the loop mass lands on the target to a few units in the last place.
    assert core.calculate_loop_mass(x * CORE_RADIUS) == pytest.approx(ELECTRON_MASS, rel=1e-14)
    assert capfd.readouterr().err == ""


def test_newton_root_against_an_independent_bisection(core):
    target = 2.5 * ELECTRON_MASS

    def excess(x):
        return loop_mass(x * CORE_RADIUS, CORE_DENSITY) - target

    lo, hi = 0.5, 10.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if excess(mid) < 0.0 else (lo, mid)
    # rel=1e-12: both converge to the same simple root, computed along different paths.
    assert core.infer_geometric_ratio(target) == pytest.approx(lo, rel=1e-12)
    assert core.infer_geometric_ratio_safe(target) == pytest.approx(lo, rel=1e-12)


# Newton exits agree with the reference root to an ulp or so (rel=1e-15). Bisection exits stop
# when |f| < 1e-12 or the half-width is below 1e-12; f' ≈ 1.46 at the root, hence abs=1e-12.
@pytest.mark.parametrize(
    ("kwargs", "tolerance"),
    [
        ({}, {"rel": 1e-15}),
        ({"x0": 100.0}, {"rel": 1e-15}),
        ({"x0": 1e-9}, {"abs": 1e-12}),
        ({"x_min": 2.0, "x_max": 4.0}, {"abs": 1e-12}),
        # The bisection budget 4·max_iter must not overflow for the largest int.
        ({"x0": 1e-9, "max_iter": 2**31 - 1}, {"abs": 1e-12}),
    ],
    ids=[
        "newton",
        "start-clamped-to-upper-bound",
        "first-step-leaves-bracket-bisect",
        "bracket-expansion-then-bisect",
        "largest-iteration-limit",
    ],
)
def test_safe_solver_converges_to_the_same_root(core, capfd, kwargs, tolerance):
    assert core.infer_geometric_ratio_safe(**kwargs) == pytest.approx(ROOT, **tolerance)
    assert capfd.readouterr().err == ""


def test_residual_is_zero_at_the_root_and_matches_its_definition(core):
    # abs=1e-14: f is of order 1 around the root and the root is rounded to one ulp.
    assert core.geometric_ratio_residual(ROOT) == pytest.approx(0.0, abs=1e-14)
    # The residual is the mass excess scaled by T/target_mass.
    scale = (CORE_DENSITY * KAPPA**2 / (2.0 * C**2)) * CORE_RADIUS
    for x in (0.2, 1.0, 7.5):
        expected = (loop_mass(x * CORE_RADIUS, CORE_DENSITY) - ELECTRON_MASS) / scale
        assert core.geometric_ratio_residual(x) == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (
            lambda c: c.infer_geometric_ratio(max_iter=0),
            "Newton-Raphson failed to converge for geometric ratio.",
        ),
        (
            lambda c: c.infer_geometric_ratio(tolerance=0.0),
            "Newton-Raphson failed to converge for geometric ratio.",
        ),
        (
            lambda c: c.infer_geometric_ratio_safe(max_iter=0),
            "infer_geometric_ratio_safe: failed to converge.",
        ),
        (
            lambda c: c.infer_geometric_ratio_safe(x_max=1.7e308, max_iter=0),
            "infer_geometric_ratio_safe: non-finite residual at bracket endpoints.",
        ),
        (
            lambda c: c.infer_geometric_ratio_safe(target_mass=math.inf, max_iter=1),
            "infer_geometric_ratio_safe: non-finite residual at bracket endpoints.",
        ),
        (
            lambda c: c.infer_geometric_ratio_safe(target_mass=-1.0, max_iter=3),
            "infer_geometric_ratio_safe: could not bracket root for bisection fallback.",
        ),
    ],
    ids=[
        "newton-no-iterations",
        "newton-zero-tolerance",
        "safe-no-iterations",
        "safe-infinite-bracket-end",
        "safe-infinite-target",
        "safe-no-sign-change",
    ],
)
def test_root_finder_runtime_errors(core, call, message):
    with pytest.raises(RuntimeError, match=re.escape(message)):
        call(core)


@pytest.mark.parametrize(
    "kwargs",
    [
        {"x_min": 5.0, "x_max": 5.0},
        {"x_min": 0.0},
        {"x_min": 2.0, "x_max": 1.0},
        {"x_min": -1.0, "x_max": -0.5},
    ],
    ids=["empty-bracket", "zero-lower-bound", "reversed", "negative"],
)
def test_safe_solver_rejects_bad_bounds(core, capfd, kwargs):
    with pytest.raises(
        ValueError, match=re.escape("infer_geometric_ratio_safe: require 0 < x_min < x_max.")
    ):
        core.infer_geometric_ratio_safe(**kwargs)
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("x", [0.0, -0.0, -2.0])
def test_residual_rejects_non_positive_ratio_before_warning(fluid, capfd, x):
    with pytest.raises(ValueError, match=re.escape("geometric_ratio_residual: x must be > 0.")):
        fluid.geometric_ratio_residual(x)
    assert capfd.readouterr().err == ""


# --- warnings on file descriptor 2 --------------------------------------------------------


def test_residual_warns_on_every_evaluation_outside_core_regime(fluid, capfd):
    fluid.geometric_ratio_residual(1.0)
    fluid.geometric_ratio_residual(2.0)
    assert capfd.readouterr().err == RESIDUAL_WARNING * 2


def test_warnings_bypass_python_sys_stderr(fluid, capsys):
    # capsys replaces sys.stderr only: a warning written to the file descriptor never reaches it.
    fluid.geometric_ratio_residual(1.0)
    assert capsys.readouterr().err == ""


def test_newton_warns_once_per_call_outside_core_regime(fluid, capfd):
    x = fluid.infer_geometric_ratio(max_iter=1000)
    assert capfd.readouterr().err == NEWTON_WARNING
    # The root of the low-density regime is a huge ratio; the mass there still matches.
    assert fluid.calculate_loop_mass(x * CORE_RADIUS) == pytest.approx(ELECTRON_MASS, rel=1e-9)


def test_safe_solver_in_effective_fluid_warns_per_residual_and_fails_to_bracket(fluid, capfd):
    # One Newton residual, two at the initial bracket, two per each of the 12 expansions.
    with pytest.raises(
        RuntimeError,
        match=re.escape(
            "infer_geometric_ratio_safe: could not bracket root for bisection fallback."
        ),
    ):
        fluid.infer_geometric_ratio_safe()
    assert capfd.readouterr().err == RESIDUAL_WARNING * 27


@pytest.mark.parametrize(
    ("call", "warning"),
    [
        (lambda c: c.get_active_density(), ""),
        (lambda c: c.calculate_loop_energy(1e-15), ""),
        (lambda c: c.calculate_loop_mass(1e-15), ""),
        (lambda c: c.geometric_ratio_residual(1.0), RESIDUAL_WARNING),
        (lambda c: c.infer_geometric_ratio(), NEWTON_WARNING),
        (lambda c: c.infer_geometric_ratio_safe(), RESIDUAL_WARNING),
    ],
    ids=["density", "energy", "mass", "residual", "newton", "safe"],
)
def test_unknown_regime_fails_after_its_warning(unknown, capfd, call, warning):
    with pytest.raises(RuntimeError, match=re.escape(UNKNOWN_REGIME)):
        call(unknown)
    assert capfd.readouterr().err == warning


# --- static ratio helpers -------------------------------------------------------------------


@pytest.mark.parametrize(
    ("name", "args", "expected"),
    [
        ("infer_effective_base", (8.0, 3), 2.0),
        ("infer_effective_base", (ROOT, 1), ROOT),
        ("predicted_ratio_from_base", (2.0, -1), 0.5),
        ("predicted_ratio_from_base", (2.0, 0), 1.0),
        ("predicted_ratio_from_base", (PHI, 5), PHI**5),
        ("relative_error", (3.0, -2.0), 2.5),
        ("relative_error", (1.0, 4.0), 0.75),
    ],
    ids=[
        "cube-root",
        "first-root",
        "negative-power",
        "zero-power",
        "phi-fifth",
        "negative-observed",
        "plain",
    ],
)
def test_static_ratio_helpers(vkt, name, args, expected):
    # rel=1e-15: one libm power or one division; 8^(1/3) is not exactly 2 in floating point.
    assert getattr(vkt.GoldenNLSClosure, name)(*args) == pytest.approx(expected, rel=1e-15)


def test_static_ratio_helpers_round_trip(vkt):
    base = vkt.GoldenNLSClosure.infer_effective_base(ROOT, 7)
    ratio = vkt.GoldenNLSClosure.predicted_ratio_from_base(base, 7)
    # rel=1e-14: two powers, each within an ulp or so.
    assert vkt.GoldenNLSClosure.relative_error(ratio, ROOT) < 1e-14


@pytest.mark.parametrize(
    ("name", "args", "message"),
    [
        ("infer_effective_base", (0.0, 3), "infer_effective_base: ratio must be > 0."),
        ("infer_effective_base", (0.0, 0), "infer_effective_base: ratio must be > 0."),
        ("infer_effective_base", (2.0, 0), "infer_effective_base: exponent_n must be positive."),
        ("infer_effective_base", (2.0, -3), "infer_effective_base: exponent_n must be positive."),
        ("predicted_ratio_from_base", (-1.0, 2), "predicted_ratio_from_base: base must be > 0."),
        ("relative_error", (1.0, 0.0), "relative_error: observed must be nonzero."),
        ("relative_error", (1.0, -0.0), "relative_error: observed must be nonzero."),
    ],
    ids=[
        "ratio-zero",
        "ratio-checked-before-exponent",
        "exponent-zero",
        "exponent-negative",
        "base-negative",
        "observed-zero",
        "observed-negative-zero",
    ],
)
def test_static_ratio_helper_errors(vkt, name, args, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        getattr(vkt.GoldenNLSClosure, name)(*args)


def test_nan_arguments_pass_the_checks(vkt):
    closure = vkt.GoldenNLSClosure
    assert math.isnan(closure.infer_effective_base(math.nan, 2))
    assert math.isnan(closure.predicted_ratio_from_base(math.nan, 2))
    assert math.isnan(closure.relative_error(1.0, math.nan))


def test_set_regime_is_positional_and_max_iter_an_integer(vkt):
    closure = vkt.GoldenNLSClosure
    assert "arg0" in closure.set_regime.__doc__
    with pytest.raises(TypeError):
        closure().infer_geometric_ratio(max_iter=1.5)
