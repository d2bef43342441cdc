"""vkt.Filament: the user's own curve as a vortex filament; from outside the repository.

Without a core radius it is the point-sum Euler filament of VortexKnotSystem; with one, the
regularised model of vkt.FilamentSystem. Both share FilamentSystem's run loop, tested here
on all three.
"""

import math
import re

import numpy as np
import pytest

import vkt
import vkt.knots
import vktbindings
from reference import half_chords, point_tangent_velocity, same_bits
from vkt import Filament, FilamentBlowUpError, FilamentSystem, kelvin_ring_speed


@pytest.fixture(autouse=True)
def outside(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)


@pytest.fixture
def trefoil_system():
    system = vktbindings.VortexKnotSystem(2.0)
    system.initialize_trefoil_knot(120)
    return system


def ring(n=100, radius=1.0):
    t = 2.0 * math.pi * np.arange(n) / n
    return np.column_stack([radius * np.cos(t), radius * np.sin(t), np.zeros(n)])


def test_steps_are_those_of_the_compiled_system(trefoil_system):
    filament = Filament(np.array(trefoil_system.get_positions()), circulation=2.0)
    seen = []
    out = filament.evolve(1e-3, 5, callback=lambda step, f: seen.append((step, f.time)))
    trefoil_system.evolve(1e-3, 5)
    # Same kernel, same tangents, same operand order: bit-identical.
    np.testing.assert_array_equal(out, np.array(trefoil_system.get_positions()))
    assert [s for s, _ in seen] == [1, 2, 3, 4, 5]
    assert filament.steps_taken == 5 and filament.time == pytest.approx(5e-3, rel=1e-15)
    trefoil_system.evolve(1e-3, 1)
    np.testing.assert_array_equal(filament.step(1e-3), np.array(trefoil_system.get_positions()))


def test_from_system_and_from_knot_match_the_sources(trefoil_system):
    from_system = Filament.from_system(trefoil_system, circulation=2.0)
    np.testing.assert_array_equal(from_system.points, np.array(trefoil_system.get_positions()))
    loaded = vkt.knots.system("3_1", resolution=200)  # file loader repeats the first point
    assert len(Filament.from_system(loaded)) == 199
    knot = vkt.knots.load("4_1", resolution=150)
    np.testing.assert_array_equal(Filament.from_knot(knot, 3.0).points, knot.points)


def test_ring_velocity_against_a_direct_numpy_sum():
    pts = ring(80, 1.3)
    filament = Filament(pts.tolist(), circulation=1.7)
    expected = point_tangent_velocity(pts, pts, half_chords(pts), 1.7)
    # Different summation order from the compiled loop: rel 1e-12.
    np.testing.assert_allclose(filament.velocity(), expected, rtol=1e-12, atol=1e-14)
    # A ring translates along its axis: no in-plane velocity.
    np.testing.assert_allclose(expected[:, :2], 0.0, atol=1e-12)


def test_points_are_copies():
    filament = Filament(ring())
    filament.points[:] = 0.0
    assert np.abs(filament.points).max() == pytest.approx(1.0)


def test_nan_velocity_stops_with_the_step_named():
    # A huge step throws every point far beyond the ring's size at once.
    filament = Filament(ring(50), circulation=1.0)
    before = filament.points
    with pytest.raises(FilamentBlowUpError, match=r"Filament blew up at step 1 .*reduce dt"):
        filament.evolve(1e6, 3)
    np.testing.assert_array_equal(filament.points, before)  # the bad step is not kept
    assert filament.steps_taken == 0


def test_overflow_to_inf_is_reported_as_a_blow_up():
    filament = Filament(ring(50), circulation=1e308)
    with pytest.raises(FilamentBlowUpError, match="NaN or infinite coordinate"):
        filament.step(1e300)


def test_blow_up_after_some_good_steps_names_that_step():
    filament = Filament(ring(40) * [1, 1, 0] + [0, 0, 0], circulation=1.0)
    calls = []

    def grow(step, f):
        calls.append(step)
        if step == 3:
            f._circulation = 1e12  # a user error three steps in

    with pytest.raises(FilamentBlowUpError, match="at step 4 "):
        filament.evolve(0.01, 10, callback=grow)
    assert calls == [1, 2, 3] and filament.steps_taken == 3


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        (lambda f: f.step(0.0), ValueError, "dt must be positive, got 0.0"),
        (lambda f: f.step(-1e-3), ValueError, "dt must be positive, got -0.001"),
        (lambda f: f.step(math.nan), ValueError, "dt must be finite, got nan"),
        (lambda f: f.evolve(math.inf, 2), ValueError, "dt must be finite, got inf"),
        (lambda f: f.evolve(1e-3, 0), ValueError, "steps must be a positive integer, got 0"),
        (lambda f: f.evolve(1e-3, -3), ValueError, "steps must be a positive integer, got -3"),
        (lambda f: f.evolve(1e-3, 2.0), TypeError, "steps must be an integer, got float"),
        (lambda f: f.evolve(1e-3, 2, callback=5), TypeError, "callback must be callable"),
    ],
    ids=[
        "dt-zero",
        "dt-negative",
        "dt-nan",
        "dt-inf",
        "steps-zero",
        "steps-negative",
        "steps-float",
        "callback-not-callable",
    ],
)
def test_bad_step_arguments(call, error, message):
    filament = Filament(ring())
    with pytest.raises(error, match=re.escape(message)):
        call(filament)
    assert filament.steps_taken == 0


@pytest.mark.parametrize(
    ("points", "circulation", "message"),
    [
        (
            [[0, 0, 0], [1, math.nan, 0], [0, 1, 0]],
            1.0,
            "points has a NaN or infinite coordinate in row 1",
        ),
        ([], 1.0, "points is empty: a curve needs at least 3 points"),
        ([[0, 0, 0], [1, 0, 0]], 1.0, "points has 2 points: a curve needs at least 3"),
        (ring(), math.nan, "circulation must be finite, got nan"),
    ],
    ids=["nan", "empty", "too-short", "nan-circulation"],
)
def test_bad_filaments(points, circulation, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        Filament(points, circulation)


def test_uninitialised_system_is_refused():
    with pytest.raises(ValueError, match="system is not initialised"):
        Filament.from_system(vktbindings.VortexKnotSystem())


def test_progress_bar(capsys):
    pytest.importorskip("tqdm")
    Filament(ring(30)).evolve(1e-3, 4, progress=True)
    assert "4/4" in capsys.readouterr().err


def test_progress_without_tqdm_names_the_package(monkeypatch):
    import builtins

    real_import = builtins.__import__

    def no_tqdm(name, *args, **kwargs):
        if name.startswith("tqdm"):
            raise ImportError(name)
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", no_tqdm)
    with pytest.raises(ImportError, match="needs tqdm: pip install tqdm"):
        Filament(ring(30)).evolve(1e-3, 2, progress=True)


# --- the model with a core --------------------------------------------------------------------


def test_a_ring_with_a_core_moves_at_kelvins_speed():
    # Kelvin's U = Γ/(4πR)(ln(8R/a) − Δ); at 64 points (spacing 0.1 R, R/a = 1000) the model's
    # discretisation error is about 1.5e-5 and RK4 at the stable step adds far less: rel 1e-4.
    radius, gamma, a = 1.0, 1.0, 1e-3
    filament = Filament(ring(64, radius).tolist(), gamma, core_radius=a)
    u = kelvin_ring_speed(radius, gamma, a)
    t_end = 0.05 / u
    out = filament.evolve(t_end=t_end)  # dt=None: the stable step before every step
    assert filament.time == t_end  # the last step lands on it exactly
    assert filament.steps_taken > 1
    assert out[:, 2].mean() / t_end == pytest.approx(u, rel=1e-4)
    np.testing.assert_allclose(np.hypot(out[:, 0], out[:, 1]), radius, rtol=1e-6)


@pytest.mark.parametrize(
    ("core_model", "method"),
    [(0.25, None), (0.5, "ssprk3")],
    ids=["uniform-rk4", "hollow-ssprk3"],
)
def test_a_filament_with_a_core_steps_as_the_one_filament_system(rng, core_model, method):
    # The same model, scheme and step: bit-identical.
    x = ring(48) + 0.01 * rng.standard_normal((48, 3))
    filament = Filament(x, 1.3, core_radius=0.02, core_model=core_model)
    system = FilamentSystem([x], 1.3, 0.02, core_model)
    dt = system.stable_dt()
    filament.evolve(dt, 6, method=method)
    system.evolve(dt, 6, method=method)
    np.testing.assert_array_equal(filament.points, system.filaments[0])
    np.testing.assert_array_equal(filament.velocity(), system.velocity()[0])
    assert filament.diagnostics().energy == system.diagnostics().energy
    assert (filament.core_radius, filament.core_model) == (0.02, core_model)


def test_remesh_and_core_contact_reach_the_model():
    # A coarse ring remeshed to segments of at most 0.05 gains points and stays a ring.
    filament = Filament(ring(64), 1.0, core_radius=1e-3)
    filament.evolve(steps=2, remesh=(0.02, 0.05), core_contact="record")
    assert len(filament) >= 2 * math.pi / 0.05 and filament.contacts == []
    assert filament.remesh(0.02, 0.05) == (0, 0)


# --- one run loop for Filament and FilamentSystem -----------------------------------------------


def point_sum(points):
    return Filament(points, 1.0)


def with_core(points):
    return Filament(points, 1.0, core_radius=1e-2)


def system_of(points):
    return FilamentSystem([points], 1.0, 1e-2)


OWNERS = pytest.mark.parametrize(
    "make", [point_sum, with_core, system_of], ids=["point-sum", "core", "system"]
)


@OWNERS
def test_callback_gets_the_step_number_and_can_stop_the_run(make):
    owner = make(ring(32))
    seen = []

    def callback(step, obj):
        seen.append((step, obj is owner, obj.steps_taken))
        return step < 5

    owner.evolve(1e-3, 3, callback=callback)
    owner.evolve(1e-3, 10, callback=callback)  # numbering goes on; False at step 5 stops
    assert seen == [(k, True, k) for k in range(1, 6)]
    assert owner.steps_taken == 5 and owner.time == pytest.approx(5e-3, rel=1e-14)


@OWNERS
def test_t_end_lands_on_it_with_a_short_last_step(make):
    owner = make(ring(32))
    owner.evolve(4e-3, t_end=0.011)
    # Two steps of 4e-3 and one of 3e-3; the clock is set to t_end itself: exact.
    assert owner.steps_taken == 3 and owner.time == 0.011


@OWNERS
def test_a_blow_up_names_the_class_and_step_and_keeps_the_state(make):
    owner = make(ring(32))
    owner.evolve(1e-3, 2)
    before = owner.points if isinstance(owner, Filament) else owner.filaments[0]
    name = type(owner).__name__
    with pytest.raises(FilamentBlowUpError, match=rf"^{name} blew up at step 3 .*reduce dt"):
        owner.evolve(1e4, 5)
    after = owner.points if isinstance(owner, Filament) else owner.filaments[0]
    np.testing.assert_array_equal(after, before)
    assert owner.steps_taken == 2


@OWNERS
def test_progress_bar_counts_steps_or_time(make, capsys):
    pytest.importorskip("tqdm")
    make(ring(30)).evolve(1e-3, 4, progress=True)
    make(ring(30)).evolve(1e-3, t_end=0.003, progress=True)
    err = capsys.readouterr().err
    assert "4/4" in err and "t = 0.003/0.003" in err


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        (lambda f: f.evolve(steps=3), ValueError, "dt is required: Filament has no stable step"),
        (lambda f: f.step(1e-3, method="rk4"), ValueError, "steps with 'euler' only"),
        (lambda f: f.evolve(1e-3, 2, remesh=(0.1, 0.3)), ValueError, "create the filament with"),
        (lambda f: f.stable_dt(), ValueError, "stable_dt needs the model with a core"),
        (lambda f: f.diagnostics(), ValueError, "diagnostics needs the model with a core"),
        (lambda f: f.evolve(1e-3), ValueError, "exactly one of t_end and steps"),
        (lambda f: f.evolve(1e-3, 2, t_end=1.0), ValueError, "exactly one of t_end and steps"),
    ],
    ids=["no-dt", "rk4", "remesh", "stable-dt", "diagnostics", "no-length", "both-lengths"],
)
def test_the_point_sum_filament_refuses_what_needs_a_core(call, error, message):
    filament = Filament(ring())
    with pytest.raises(error, match=re.escape(message)):
        call(filament)
    assert filament.steps_taken == 0


@pytest.mark.parametrize(
    ("kwargs", "error", "message"),
    [
        ({"core_model": 0.5}, ValueError, "core_model and threads belong to the model with a core"),
        ({"core_radius": -1.0}, ValueError, "core_radius must be positive, got -1.0"),
        (
            {"core_radius": 0.01, "points": [[0, 0, 0], [0, 0, 0], [1, 0, 0]]},
            ValueError,
            "points: two consecutive points coincide",
        ),
    ],
    ids=["core-model-alone", "core-negative", "coincident"],
)
def test_bad_core_arguments(kwargs, error, message):
    args = {"points": ring(), "circulation": 1.0}
    args.update(kwargs)
    with pytest.raises(error, match=re.escape(message)):
        Filament(**args)


def test_the_package_exports_the_filament_api():
    import vkt.dynamics
    import vkt.filament

    assert vkt.FilamentSystem is vkt.dynamics.FilamentSystem
    assert vkt.Filament is vkt.filament.Filament
    assert vkt.FilamentBlowUpError is vkt.dynamics.FilamentBlowUpError
    assert issubclass(vkt.FilamentBlowUpError, FloatingPointError)


def test_point_sum_velocity_has_the_bits_of_one_point_at_a_time():
    # The filament without a core runs its velocities over vector lanes and threads; every
    # point keeps the bits of the scalar sum of the compiled module (203 points: a lane tail).
    from vkt import _native

    points = vkt.knots.load("5_2", resolution=203).points
    tangents = np.roll(points, -1, axis=0) - np.roll(points, 1, axis=0)
    got = _native.biot_savart_self_velocity(points, tangents, 1.7)
    want = [vktbindings.biot_savart_velocity(p, points, tangents, 1.7) for p in points]
    assert same_bits(got, want)


# --- huge and tiny coordinates ----------------------------------------------------------------


@pytest.mark.parametrize("scale", [1e300, 1e-300, 1e120], ids=["1e300", "1e-300", "1e120"])
@pytest.mark.parametrize("core", [None, 1e-3], ids=["point-sum", "with-core"])
def test_a_scaled_ring_moves_as_the_ring_scaled(scale, core):
    # Finite coordinates of any size: the velocity scales as 1/size (the core radius scales
    # along). Beyond about 1e77 the kernels' products of lengths overflowed to NaN, and the
    # first step failed with "point 0 ... is not finite".
    small = Filament(ring(48), 1.0, core)
    big = Filament(ring(48) * scale, 1.0, None if core is None else core * scale)
    v_small, v_big = small.velocity(), big.velocity()
    assert np.isfinite(v_big).all()
    # Another frame rounds the logarithms differently: rel 1e-12 of the largest component.
    atol = 1e-12 * abs(v_small).max()
    np.testing.assert_allclose(v_big * scale, v_small, rtol=1e-12, atol=atol)
    # Time scales as size squared: where that is a float, the step is the small ring's. The
    # ring at 1e300 moves by about 1e-300 in a unit step: nothing a float can show.
    if scale == 1e120:
        big.step(1e-4 * scale * scale)
        np.testing.assert_allclose(big.points / scale, small.step(1e-4), rtol=1e-12, atol=1e-15)
    elif scale == 1e300:
        moved = big.step(1.0)
        np.testing.assert_array_equal(moved[:, :2], (ring(48) * scale)[:, :2])
        # Along the axis (z = 0 before) the ring moves by its speed, about 1e-300: RK4 over a
        # step in which nothing visibly changes gives it to rounding.
        np.testing.assert_allclose(moved[:, 2], v_big[:, 2], rtol=1e-12)


@pytest.mark.parametrize(
    "scale", [1e103, 1e110, 1e300, 1e-200], ids=["1e103", "1e110", "1e300", "1e-200"]
)
def test_writhe_does_not_depend_on_the_scale(scale):
    # The Gauss double sum is scale-free; at 1e103 it gave 0.002 and NaN from 1e110.
    knot = vkt.knots.load("3_1", resolution=120)
    scaled = vkt.Knot.from_points(knot.points * scale)
    assert scaled.writhe == pytest.approx(knot.writhe, rel=1e-12)
    assert abs(knot.writhe) > 1.0
