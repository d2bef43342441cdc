"""The module called from 8 Python threads at once gives exactly the results of serial calls."""

import sys
import threading

import numpy as np
import pytest

import vktbindings as vkt
from conftest import trefoil_block, trefoil_points

THREADS = 8
ROUNDS = 3

FSERIES = "% a\n" + "\n".join(f"{k} 0.5 {k * k} -1 0.25 {k}" for k in range(1, 9)) + "\n"
IDEAL = (
    '<AB Id="4_1" Conway="22" L="21.0" D="1" n="1">'
    + "".join(f'<Coeff I="{k}" A="{k},0.5,1" B="0 1 {k}"/>' for k in range(6))
    + "</AB>"
)
TREFOIL = trefoil_points(np.linspace(0.0, 2.0 * np.pi, 60, endpoint=False))
GRID = np.random.default_rng(3).normal(size=(30, 3))
# Crossings as (under in, over in, under out, over out).
FIGURE_EIGHT = [[4, 1, 5, 2], [8, 5, 1, 6], [6, 3, 7, 4], [2, 7, 3, 8]]
COEFFS = ("a_x", "b_x", "a_y", "b_y", "a_z", "b_z")


def plain(value):
    """Nested results as plain data compared bit for bit (float.hex keeps NaN equal)."""
    if isinstance(value, np.ndarray):
        return ("array", value.shape, value.tobytes())
    if isinstance(value, (list, tuple)):
        return tuple(plain(v) for v in value)
    if isinstance(value, float):
        return float.hex(value)
    if isinstance(value, vkt.FourierBlock):
        return (value.header, *(plain(getattr(value, n)) for n in COEFFS))
    if isinstance(value, vkt.IdealABBlock):
        return (
            value.id,
            value.n,
            plain(value.fourier),
            tuple((c.component_index, plain(c.A0), plain(c.B0)) for c in value.components),
        )
    return value


def vortex_system(seed):
    system = vkt.VortexKnotSystem(1.0 + seed)
    system.initialize_trefoil_knot(48 + seed)
    system.evolve(1e-3, 3)
    return system.get_positions(), system.get_tangents()


def fourier_knot(path):
    knot = vkt.fourier_knot()
    knot.loadBlocks(path)
    knot.selectMaxHarmonics()
    knot.reconstruct(32)
    return knot.points


def tasks(path):
    """One list of calls per thread: every thread runs a different mix, in a different order."""
    block = trefoil_block()
    pool = [
        lambda: vkt.parse_fseries_from_string(FSERIES),
        lambda: vkt.parse_fseries_multi(path),
        lambda: fourier_knot(path),
        lambda: vkt.parse_ideal_txt_from_string(IDEAL),
        lambda: vkt.pd_from_curve(TREFOIL, 6, 7),
        lambda: vkt.estimate_crossing_number(TREFOIL.tolist(), 12, 99),
        lambda: vkt.biot_savart_velocity_grid(TREFOIL, GRID),
        lambda: vkt.biot_savart_velocity([0.1, 0.2, 0.3], TREFOIL.tolist(), TREFOIL.tolist(), 2.0),
        lambda: vkt.BiotSavart.compute_velocity(TREFOIL.tolist(), GRID.tolist()),
        lambda: vkt.hyperbolic_volume_from_pd(FIGURE_EIGHT),
        lambda: vkt.describe_fourier_block(block, 128, 2).mode_energy,
        lambda: vkt.curl3d_central(GRID[:8].reshape(2, 2, 2, 3), 0.5),
    ]
    per_thread = []
    for t in range(THREADS):
        mine = [lambda t=t: vortex_system(t)]  # one VortexKnotSystem per thread
        mine += [pool[(t + 5 * i) % len(pool)] for i in range(len(pool))]
        per_thread.append(mine)
    return per_thread


@pytest.fixture
def fast_switching():
    """Switch threads every 10 microseconds, so that calls interleave as much as they can."""
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    yield
    sys.setswitchinterval(previous)


def race(work):
    """Runs work(t, r) for the rounds r = 0 .. ROUNDS - 1 on THREADS threads that start every
    round together on a barrier; returns each thread's list of round results."""
    barrier = threading.Barrier(THREADS)
    results = [[] for _ in range(THREADS)]
    errors = []

    def worker(t):
        try:
            for r in range(ROUNDS):
                barrier.wait()
                results[t].append(work(t, r))
        except BaseException as exc:  # reported below; a dead thread would hang the barrier
            barrier.abort()
            errors.append((t, exc))

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors
    return results


def test_eight_threads_match_serial_calls(tmp_path, fast_switching):
    path = tmp_path / "knot.t.fseries"
    path.write_text(FSERIES)
    per_thread = tasks(str(path))
    expected = [[plain(call()) for call in mine] for mine in per_thread]

    results = race(lambda t, r: [plain(call()) for call in per_thread[t]])
    for t in range(THREADS):
        assert len(results[t]) == ROUNDS
        for round_results in results[t]:
            assert round_results == expected[t], f"thread {t}"


def kernel_calls(seed):
    """The heavy kernels on inputs of this thread's own (sizes differ, so a shared buffer or
    cached state from another thread's call would show up in the results)."""
    rng = np.random.default_rng(seed)
    n = 150 + 7 * seed
    curve = rng.normal(size=(n, 3))
    points = rng.normal(size=(2 * n + seed, 3))
    axis = np.linspace(-1.0, 1.0, 20 + seed)
    X, Y, Z = np.meshgrid(axis, axis, axis[:9], indexing="ij")
    moments = rng.normal(size=(n, 3))
    vel = rng.normal(size=(12 + seed, 10, 9, 3))
    block = trefoil_block()
    return [
        lambda: vkt.BiotSavart.compute_velocity(curve.tolist(), points.tolist()),
        lambda: vkt.biot_savart_velocity_grid(curve, points),
        lambda: vkt.biot_savart_wire_grid(X, Y, Z, curve, 1.0 + seed),
        lambda: vkt.dipole_ring_field_grid(X, Y, Z, curve, moments),
        lambda: vkt.biot_savart_vector_potential_grid(curve, points, 2.0),
        lambda: vkt.compute_gravitational_potential_direct(curve.tolist(), moments.tolist(), 0.1),
        lambda: vkt.curl3d_central(vel, 0.1 + seed),
        lambda: vkt.compute_writhe(curve.tolist()),
        lambda: vkt.min_self_distance_sampled(curve.tolist()),
        lambda: vkt.estimate_crossing_number(curve.tolist(), 6, seed),
        lambda: vkt.compute_helicity_from_fourier_block(block, 10 + seed, 0.2, 2, 60 + seed),
        lambda: vortex_system(seed),
        lambda: vkt.compute_linking_number(curve.tolist(), points.tolist()),
        lambda: vkt.writhe_gauss_curve(curve.tolist(), moments.tolist()),
        lambda: vkt.detect_reconnection_candidates(curve.tolist(), 0.3 + 0.01 * seed),
        lambda: vkt.pd_from_curve(curve, 3, seed),
        lambda: vkt.describe_fourier_block(block, 64 + seed, 2).writhe,
        lambda: time_evolution(curve, moments),
    ]


def time_evolution(points, tangents):
    system = vkt.TimeEvolution(points.tolist(), tangents.tolist(), 0.5)
    system.evolve(1e-3, 2)
    return system.get_positions()


@pytest.mark.parametrize("module_threads", ["1", "2"])
def test_kernels_on_own_inputs_match_serial_calls(monkeypatch, fast_switching, module_threads):
    # Python threads run the kernels at once (each call releases the GIL while it computes),
    # each on its own inputs, with the module's own threads on or off.
    monkeypatch.setenv("VKT_NUM_THREADS", module_threads)
    calls = [kernel_calls(t) for t in range(THREADS)]
    expected = [[plain(call()) for call in mine] for mine in calls]

    def rotated(t, r):
        # Each round starts at a different call, so different kernels overlap.
        order = calls[t][r:] + calls[t][:r]
        got = [plain(call()) for call in order]
        return got[-r:] + got[:-r] if r else got

    results = race(rotated)
    for t in range(THREADS):
        assert results[t] == [expected[t]] * ROUNDS, f"thread {t}"


@pytest.mark.parametrize("kind", ["VortexKnotSystem", "TimeEvolution"])
def test_one_system_stepped_from_many_threads(fast_switching, kind):
    # evolve runs without the GIL: steps on the same object from several threads must still
    # run one at a time, and readers must never see a step half done. Every step is the same
    # map, so after all of them the state equals that of as many serial steps.
    def make():
        if kind == "VortexKnotSystem":
            system = vkt.VortexKnotSystem(1.5)
            system.initialize_trefoil_knot(300)
            return system
        return vkt.TimeEvolution(TREFOIL.tolist(), np.roll(TREFOIL, -1, axis=0).tolist(), 0.8)

    serial = make()
    serial.evolve(1e-3, THREADS * ROUNDS)
    shared = make()

    def step(t, r):
        shared.evolve(1e-3, 1)
        return len(shared.get_positions()), len(shared.get_tangents())

    results = race(step)
    assert all(result == [(len(serial.get_positions()),) * 2] * ROUNDS for result in results)
    assert plain(shared.get_positions()) == plain(serial.get_positions())
    assert plain(shared.get_tangents()) == plain(serial.get_tangents())


@pytest.mark.parametrize("kind", ["Filament", "Filament-core", "FilamentSystem"])
def test_one_vkt_filament_stepped_from_many_threads(fast_switching, kind):
    # As for the compiled systems: each evolve takes the object's lock, so the steps of all
    # threads run one after another and the end state is that of the serial run, bit for bit
    # (it used to count every thread's steps but keep the points of one).
    import vkt as vkt_package

    def make():
        ring = TREFOIL * 0.5
        if kind == "Filament":
            return vkt_package.Filament(ring)
        if kind == "Filament-core":
            return vkt_package.Filament(ring, core_radius=0.01)
        return vkt_package.FilamentSystem([ring, ring + [0.0, 0.0, 0.4]], 1.0, 0.01)

    serial = make()
    serial.evolve(1e-5, 2 * THREADS * ROUNDS)
    shared = make()
    race(lambda t, r: shared.evolve(1e-5, 2))
    assert shared.steps_taken == serial.steps_taken == 2 * THREADS * ROUNDS
    assert shared.time == serial.time
    state = (lambda s: s.filaments) if kind == "FilamentSystem" else (lambda s: [s.points])
    assert plain(state(shared)) == plain(state(serial))


def test_curl_reads_its_input_as_it_was_at_the_call():
    # The kernel runs without the GIL; a thread that writes the input meanwhile must not
    # change the result: it is the curl of the field as passed, or of the field as written.
    rng = np.random.default_rng(5)
    field = rng.normal(size=(24, 24, 24, 3))
    poison = np.full_like(field, np.nan)
    clean = vkt.curl3d_central(field, 0.5)
    dirty = vkt.curl3d_central(poison, 0.5)
    shared = field.copy()
    stop = threading.Event()
    # memoryview slice assignment copies with the GIL held, so every write is whole to any
    # code that holds the GIL; only a kernel that reads without it can see a write half done.
    target = memoryview(shared).cast("B")
    states = (poison.tobytes(), field.tobytes())

    def writer():
        while not stop.is_set():
            for state in states:
                target[:] = state

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        for _ in range(40):
            got = vkt.curl3d_central(shared, 0.5)
            nan = np.isnan(got)
            assert nan.all() or (not nan.any() and np.array_equal(got, clean)), nan.mean()
    finally:
        stop.set()
        thread.join()
    assert np.isnan(dirty).all() and not np.isnan(clean).any()
