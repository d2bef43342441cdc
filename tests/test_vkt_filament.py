"""vkt.Filament: the user's own curve as a vortex filament; from outside the repository."""

import math
import re

import numpy as np
import pytest

import vkt.knots
import vktbindings
from reference import half_chords, point_tangent_velocity
from vkt.filament import Filament, FilamentBlowUpError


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
