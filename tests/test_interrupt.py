"""Ctrl-C during long compiled calls, and absurd work refused before it starts.

Each interrupt case runs in a child interpreter that signals itself (SIGINT from a thread) while
the call runs: the call must raise KeyboardInterrupt, leave its pool threads idle, leave a
stateful object at a completed step, and leave the module usable. The child reports how long
the call took to stop; the bound is loose (a loaded machine), the point is that the call stops
at all: before, these calls ran for minutes. bench/bench_ctrl_c.py measures the real times.
"""

import math
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import vkt
import vktbindings
from vkt import _native

# A call that stopped at all stops within milliseconds; this bound only keeps a loaded machine
# from failing the test.
STOP_BOUND = 2.0

# A child started from a shell in the background inherits SIGINT ignored, and Python then
# leaves it so: each child installs the usual handler first.
CHILD = """
import os, signal, sys, threading, time
signal.signal(signal.SIGINT, signal.default_int_handler)
import numpy as np
import vktbindings as vb
import vkt

{setup}

def interrupt():
    global sent
    time.sleep({delay})
    sent = time.monotonic()
    os.kill(os.getpid(), signal.SIGINT)

sent = None
threading.Thread(target=interrupt, daemon=True).start()
try:
{call}
except KeyboardInterrupt:
    print("stopped", time.monotonic() - sent, flush=True)
    # The pool threads are idle once the call has returned.
    cpu = time.process_time()
    time.sleep(0.3)
    print("cpu", time.process_time() - cpu, flush=True)
{after}
    print("ok", flush=True)
    sys.exit(0)
print("ran to its end", flush=True)
sys.exit(3)
"""


def run_child(setup, call, after="", delay=0.5, timeout=120):
    """Runs one interrupt case; returns the child's report lines as {word: rest}."""
    indent = lambda code: textwrap.indent(textwrap.dedent(code).strip(), "    ")  # noqa: E731
    code = CHILD.format(
        setup=textwrap.dedent(setup).strip(), call=indent(call), after=indent(after), delay=delay
    )
    done = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout
    )
    assert done.returncode == 0, done.stdout + done.stderr
    report = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
    assert "ok" in done.stdout.split(), done.stdout
    return report


TREFOIL = "s = vb.VortexKnotSystem()\ns.initialize_trefoil_knot(1000)"

# After the interrupt, the object's points are those of a whole number of steps: the same bits
# as a fresh object stepped one step at a time, and tangents that belong to them.
SAME_AS_SOME_STEP = """
ref = {make_ref}
p = np.array(s.get_positions())
for k in range(1_000_000):
    if np.array_equal(np.array(ref.get_positions()), p):
        break
    ref.evolve(1e-5, 1)
    assert k < 100_000, "no whole step matches"
assert np.array_equal(np.array(ref.get_tangents()), np.array(s.get_tangents()))
print("steps", k)
"""

STATEFUL = [
    pytest.param(
        TREFOIL,
        "s.evolve(1e-5, 10**9)",
        SAME_AS_SOME_STEP.format(
            make_ref="vb.VortexKnotSystem()\nref.initialize_trefoil_knot(1000)"
        ),
        id="VortexKnotSystem.evolve",
    ),
    pytest.param(
        TREFOIL + "\ns = vb.TimeEvolution(s.get_positions(), s.get_tangents(), 1.0)\n"
        "start = (s.get_positions(), s.get_tangents())",
        "s.evolve(1e-5, 10**9)",
        SAME_AS_SOME_STEP.format(make_ref="vb.TimeEvolution(*start, 1.0)"),
        id="TimeEvolution.evolve",
    ),
    pytest.param(
        "u = np.linspace(0, 2 * np.pi, 1000, endpoint=False)\n"
        "s = vkt.Filament(np.c_[np.cos(u), np.sin(u), 0 * u], core_radius=1e-3)",
        "s.evolve(1e-6, 10**9)",
        # The clock sums the steps' dt: rel 1e-9 covers its rounding.
        "assert s.steps_taken > 0 and abs(s.time / (s.steps_taken * 1e-6) - 1) < 1e-9",
        id="vkt.Filament.evolve",
    ),
]


@pytest.mark.parametrize(("setup", "call", "after"), STATEFUL)
def test_evolve_stops_at_a_whole_step(setup, call, after):
    report = run_child(setup, call, after)
    assert float(report["stopped"]) < STOP_BOUND
    assert float(report["cpu"]) < 0.15  # the pool threads stopped with the call


# The module still gives the same bits after an interrupted call: the pool and its state are
# whole again.
STILL_WORKS = """
again = {check}
assert np.array_equal(np.asarray(again), np.asarray(before))
"""

KERNELS = [
    pytest.param(
        "u = np.linspace(0, 2 * np.pi, 200_000)\n"
        "c = np.c_[np.cos(2 * u) * (2 + np.cos(3 * u)), np.sin(2 * u) * (2 + np.cos(3 * u)),"
        " np.sin(3 * u)]\nbefore = vb.compute_writhe(c[::100])",
        "vb.compute_writhe(c)",
        "vb.compute_writhe(c[::100])",
        id="compute_writhe",
    ),
    pytest.param(
        "u = np.linspace(0, 2 * np.pi, 100_000)\nc = np.c_[np.cos(u), np.sin(u), 0 * u]\n"
        "before = vb.BiotSavart.compute_velocity(c[::50], c[::50] + 0.1)",
        "vb.BiotSavart.compute_velocity(c, c + 0.1)",
        "vb.BiotSavart.compute_velocity(c[::50], c[::50] + 0.1)",
        id="BiotSavart.compute_velocity",
    ),
    pytest.param(
        "rng = np.random.default_rng(1)\nx = rng.normal(size=(60_000, 3))\n"
        "before = vb.compute_gravitational_potential(x[:3000], x[:3000], 0.1)",
        "vb.compute_gravitational_potential(x, x, 0.1)",
        "vb.compute_gravitational_potential(x[:3000], x[:3000], 0.1)",
        id="compute_gravitational_potential",
    ),
    pytest.param(
        "g = np.linspace(-1, 1, 400)\nX, Y = np.meshgrid(g, g)\nZ = 0 * X + 0.1\n"
        "u = np.linspace(0, 2 * np.pi, 30_000)\nw = np.c_[np.cos(u), np.sin(u), 0 * u]\n"
        "before = vb.biot_savart_wire_grid(X[:40], Y[:40], Z[:40], w)",
        "vb.biot_savart_wire_grid(X, Y, Z, w)",
        "vb.biot_savart_wire_grid(X[:40], Y[:40], Z[:40], w)",
        id="biot_savart_wire_grid",
    ),
    pytest.param(
        "rng = np.random.default_rng(2)\nw = np.cumsum(rng.normal(size=(20_000, 3)), axis=0)\n"
        "before = vb.pd_from_curve(w[:300])",
        "vb.pd_from_curve(w)",
        "vb.pd_from_curve(w[:300])",
        id="pd_from_curve",
    ),
    pytest.param(
        "rng = np.random.default_rng(3)\nw = np.cumsum(rng.normal(size=(200_000, 3)), axis=0)\n"
        "before = vkt.identify(w[:60]).invariants['crossings']",
        "vkt.identify(w)",
        "vkt.identify(w[:60]).invariants['crossings']",
        id="vkt.identify",
    ),
]


@pytest.mark.parametrize(("setup", "call", "check"), KERNELS)
def test_long_call_stops_and_leaves_the_module_whole(setup, call, check):
    report = run_child(setup, call, STILL_WORKS.format(check=check))
    assert float(report["stopped"]) < STOP_BOUND
    assert float(report["cpu"]) < 0.15


@pytest.mark.skipif(
    "ASAN_OPTIONS" in os.environ,
    reason="AddressSanitizer holds freed memory in quarantine: the resident size grows by design",
)
def test_repeated_interrupts_lose_no_memory():
    # Thirty interrupted calls, each holding an output of several megabytes when it stops:
    # the resident size must not grow by their sum.
    code = """
    import os, signal, threading, time
    signal.signal(signal.SIGINT, signal.default_int_handler)
    import numpy as np
    import vktbindings as vb

    def rss():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGESIZE")

    u = np.linspace(0, 2 * np.pi, 100_000)
    c = np.c_[np.cos(u), np.sin(u), 0 * u]

    def interrupted():
        timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        try:
            vb.BiotSavart.compute_velocity(c, c + 0.1)
        except KeyboardInterrupt:
            pass
        else:
            raise SystemExit("ran to its end")
        timer.join()

    for _ in range(5):
        interrupted()
    start = rss()
    for _ in range(30):
        interrupted()
    print((rss() - start) / 1e6)
    """
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=300
    )
    assert done.returncode == 0, done.stdout + done.stderr
    assert float(done.stdout) < 20.0  # MB; thirty lost outputs would be 70 MB and more


@pytest.mark.parametrize(
    ("handler", "expected"),
    [
        pytest.param("lambda *a: None", "finished", id="handler-that-returns"),
        pytest.param(
            "lambda *a: (_ for _ in ()).throw(LookupError('mine'))", "LookupError", id="raises"
        ),
    ],
)
def test_the_python_handler_decides(handler, expected):
    # The call runs the SIGINT handler that is installed: one that returns lets the call
    # finish with its full result; one that raises stops it with that exception.
    code = f"""
    import os, signal, threading
    import numpy as np
    import vktbindings as vb
    signal.signal(signal.SIGINT, {handler})
    u = np.linspace(0, 2 * np.pi, 20_000)
    c = np.c_[np.cos(u), np.sin(u), 0 * u]
    expected = vb.BiotSavart.compute_velocity(c, c + 0.1)
    threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT)).start()
    try:
        got = vb.BiotSavart.compute_velocity(c, c + 0.1)
        print("finished", np.array_equal(np.asarray(got), np.asarray(expected)))
    except LookupError as err:
        print("LookupError", err)
    """
    done = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=300
    )
    assert done.returncode == 0, done.stdout + done.stderr
    word, rest = done.stdout.split(" ", 1)
    assert word == expected
    assert rest.strip() == ("True" if expected == "finished" else "mine")


# -- absurd work ---------------------------------------------------------------------------

LIMIT_TAIL = (
    r", more than the [0-9.]+ GB a call may use \(three quarters of this machine's memory\)$"
)
WORK_TAIL = r", more than the 1e\+18 a call may plan \(over thirty years of one core\)$"


def needs_more_than_the_limit(bytes_needed):
    if bytes_needed <= _native.memory_limit():
        pytest.skip("this machine has the memory for it")


def test_system_resolution_beyond_memory():
    needs_more_than_the_limit(72e9)
    s = vktbindings.VortexKnotSystem()
    s.initialize_trefoil_knot(10)
    msg = "^initialize_knot_from_name: resolution = 1000000000 would need 72 GB" + LIMIT_TAIL
    with pytest.raises(ValueError, match=msg):
        s.initialize_knot_from_name("3_1", 10**9)
    with pytest.raises(ValueError, match="^initialize_trefoil_knot: resolution = 1000000000000"):
        s.initialize_trefoil_knot(10**12)
    with pytest.raises(ValueError, match="^initialize_figure8_knot: resolution = 1000000000000"):
        s.initialize_figure8_knot(10**12)
    assert len(s.get_positions()) == 10  # a refused call changes nothing
    # The fixed 32-bit limit still comes first (the file loader's error).
    with pytest.raises(RuntimeError, match=r"3_1: initialize_knot_from_name: resolution exceeds"):
        s.initialize_knot_from_name("3_1", 2**31)


def test_knots_load_resolution_beyond_memory():
    needs_more_than_the_limit(96e9)
    msg = "^resolution = 1000000000 would need 96 GB" + LIMIT_TAIL
    with pytest.raises(ValueError, match=msg):
        vkt.knots.load("3_1", resolution=10**9)


@pytest.mark.parametrize(
    ("points", "steps", "terms"),
    [
        pytest.param(0, 2**63, "5.9e\\+20", id="no-points"),
        pytest.param(1000, 10**15, "1e\\+21", id="1000-points"),
    ],
)
def test_system_evolve_refuses_endless_runs(points, steps, terms):
    s = vktbindings.VortexKnotSystem()
    if points:
        s.initialize_trefoil_knot(points)
    before = s.get_positions()
    msg = f"^VortexKnotSystem.evolve: steps = {steps} would take about {terms} pair terms"
    with pytest.raises(ValueError, match=msg + WORK_TAIL):
        s.evolve(0.01, steps)
    assert s.get_positions() == before


def test_time_evolution_refuses_endless_runs():
    points = [[math.cos(k), math.sin(k), 0.0] for k in range(30_000)]
    t = vktbindings.TimeEvolution(points, points, 1.0)
    msg = "^TimeEvolution.evolve: steps = 2147483647 would take about 1.93e\\+18 pair terms"
    with pytest.raises(ValueError, match=msg + WORK_TAIL):
        t.evolve(0.01, 2**31 - 1)


@pytest.mark.parametrize("core", [None, 1e-3], ids=["point-sum", "core"])
@pytest.mark.parametrize(
    ("kwargs", "argument"),
    [
        pytest.param({"dt": 1e-3, "steps": 2**63}, "steps = 9223372036854775808", id="steps"),
        pytest.param({"dt": 1e-3, "t_end": 1e308}, "t_end = 1e\\+308", id="t_end"),
    ],
)
def test_vkt_evolve_refuses_endless_runs(core, kwargs, argument):
    u = np.linspace(0, 2 * np.pi, 50, endpoint=False)
    f = vkt.Filament(np.c_[np.cos(u), np.sin(u), 0 * u], core_radius=core)
    before = f.points
    with pytest.raises(ValueError, match=f"^evolve: {argument} would take about .* pair terms"):
        f.evolve(**kwargs)
    assert np.array_equal(f.points, before)  # exact: nothing ran
    assert f.steps_taken == 0
