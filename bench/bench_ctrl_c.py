"""Time from Ctrl-C to KeyboardInterrupt for the long compiled calls.

Each case runs in a child interpreter: it sets up its inputs, reports that it is ready, and
makes one call that would run far longer than the wait. The parent sends SIGINT a second after
the call starts and reports how long the child took to raise KeyboardInterrupt (measured in
the child against the monotonic clock both processes share), or that it was still running at
the cut-off, when the parent kills it.

    python bench/bench_ctrl_c.py [--python PATH] [--cutoff SECONDS] [case ...]

``--python`` runs the cases with another interpreter (an older build, say), so that one table
can show the times before and after a change.
"""

from __future__ import annotations

import argparse
import os
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

TESTS = Path(__file__).resolve().parent.parent / "tests"  # the PD builders of the tests

# setup, call: code run in the child; the call must take far longer than the signal delay.
CASES: dict[str, tuple[str, str]] = {
    "VortexKnotSystem.evolve (2000 points)": (
        "import vktbindings as vb\ns = vb.VortexKnotSystem()\ns.initialize_trefoil_knot(2000)",
        "s.evolve(1e-5, 100000)",
    ),
    "TimeEvolution.evolve (2000 points)": (
        "import vktbindings as vb\ns = vb.VortexKnotSystem()\ns.initialize_trefoil_knot(2000)\n"
        "t = vb.TimeEvolution(s.get_positions(), s.get_tangents(), 1.0)",
        "t.evolve(1e-5, 100000)",
    ),
    "vkt.Filament.evolve, core (2000 points)": (
        "import numpy as np, vkt\nu = np.linspace(0, 2 * np.pi, 2000, endpoint=False)\n"
        "f = vkt.Filament(np.c_[np.cos(u), np.sin(u), 0 * u], core_radius=1e-3)",
        "f.evolve(1e-6, 100000)",
    ),
    "compute_writhe (200,000 points)": (
        "import numpy as np, vktbindings as vb\nu = np.linspace(0, 2 * np.pi, 200000)\n"
        "c = np.c_[np.cos(2 * u) * (2 + np.cos(3 * u)), np.sin(2 * u) * (2 + np.cos(3 * u)),"
        " np.sin(3 * u)]",
        "vb.compute_writhe(c)",
    ),
    "BiotSavart.compute_velocity (100,000 x 100,000)": (
        "import numpy as np, vktbindings as vb\nu = np.linspace(0, 2 * np.pi, 100000)\n"
        "c = np.c_[np.cos(u), np.sin(u), 0 * u]\np = c + 0.1",
        "vb.BiotSavart.compute_velocity(c, p)",
    ),
    "compute_gravitational_potential (60,000 points)": (
        "import numpy as np, vktbindings as vb\nrng = np.random.default_rng(1)\n"
        "x = rng.normal(size=(60000, 3))\nw = rng.normal(size=(60000, 3))",
        "vb.compute_gravitational_potential(x, w, 0.1)",
    ),
    "biot_savart_wire_grid (400^2 grid, 30,000 segments)": (
        "import numpy as np, vktbindings as vb\ng = np.linspace(-1, 1, 400)\n"
        "X, Y = np.meshgrid(g, g)\nZ = 0 * X + 0.1\nu = np.linspace(0, 2 * np.pi, 30000)\n"
        "w = np.c_[np.cos(u), np.sin(u), 0 * u]",
        "vb.biot_savart_wire_grid(X, Y, Z, w, 1.0)",
    ),
    "pd_from_curve (20,000-point walk)": (
        "import numpy as np, vktbindings as vb\nrng = np.random.default_rng(2)\n"
        "w = np.cumsum(rng.normal(size=(20000, 3)), axis=0)",
        "vb.pd_from_curve(w)",
    ),
    "hyperbolic_volume_from_pd (2,001-crossing braid closure)": (
        f"import random, sys\nsys.path.insert(0, {str(TESTS)!r})\n"
        "from reference import braid_passages, pd_from_passages\nimport vktbindings as vb\n"
        "rng = random.Random(5)\nwhile True:\n"
        "    word = [rng.choice([-1, 1]) * rng.randint(1, 9) for _ in range(2001)]\n"
        "    try:\n        pd = pd_from_passages(braid_passages(word))\n        break\n"
        "    except ValueError:\n        pass",
        "vb.hyperbolic_volume_from_pd(pd)",
    ),
    "vkt.identify (3,000-point walk)": (
        "import numpy as np, vkt\nrng = np.random.default_rng(3)\n"
        "w = np.cumsum(rng.normal(size=(3000, 3)), axis=0)",
        "vkt.identify(w)",
    ),
}

# A child started from a shell in the background inherits SIGINT ignored (and Python keeps it
# so): install the usual handler first.
CHILD = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)
{setup}
print("ready", flush=True)
try:
    {call}
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
    sys.exit(0)
print("finished", time.monotonic(), flush=True)
"""


def run_case(python: str, setup: str, call: str, delay: float, cutoff: float) -> str:
    code = CHILD.format(setup=setup, call=call)
    env = dict(os.environ)
    child = subprocess.Popen(
        [python, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE, text=True, env=env
    )
    assert child.stdout is not None
    if child.stdout.readline().strip() != "ready":
        child.wait()
        return "setup failed"
    time.sleep(delay)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    try:
        out, _ = child.communicate(timeout=cutoff)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        return f"> {cutoff:g} s (killed)"
    words = out.split()
    if len(words) >= 2 and words[0] in ("interrupted", "finished"):
        stop = float(words[1]) - sent
        return f"{stop:.3f} s" + ("" if words[0] == "interrupted" else " (ran to its end)")
    return f"exit {child.returncode}"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--delay", type=float, default=1.0)
    parser.add_argument("--cutoff", type=float, default=30.0)
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    names = [n for n in CASES if not args.cases or any(c in n for c in args.cases)]
    print(f"{'call':52s} time to stop after SIGINT")
    for name in names:
        setup, call = CASES[name]
        print(
            f"{name:52s} {run_case(args.python, setup, call, args.delay, args.cutoff)}", flush=True
        )


if __name__ == "__main__":
    main()
