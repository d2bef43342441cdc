"""A trefoil vortex unties itself by reconnection.

A trefoil vortex filament (core radius a, uniform-vorticity core) moves under its own
regularised Biot–Savart velocity (vkt.FilamentSystem). Where two of its strands come closer than the
reconnection threshold they are cut and rejoined, as the strands of a knotted vortex in water
do (Kleckner & Irvine, Nature Physics 9, 253 (2013)). Each cut is smoothed, and loops too
short to resolve are taken out of the flow (their length and energy are reported). The script
prints each reconnection and removal, the knot type of every filament after it (vkt.identify),
and the energy (the line integral E and the model's conserved H), length and helicity over time,
and draws them in out/trefoil_untying.png (matplotlib optional).

Run: .venv/bin/python examples/trefoil_untying.py [--steps N]
"""

from __future__ import annotations

import argparse
import math
from pathlib import Path

import numpy as np

from vkt import FilamentSystem, identify


def trefoil(n: int, squeeze: float) -> np.ndarray:
    """A (2,3) torus trefoil on a torus of radius 1 and tube radius `squeeze`."""
    t = 2 * math.pi * np.arange(n) / n
    r = 1.0 + squeeze * np.cos(3 * t)
    return np.column_stack([r * np.cos(2 * t), r * np.sin(2 * t), squeeze * np.sin(3 * t)])


def knot_names(system: FilamentSystem) -> str:
    names = []
    for f in system.filaments:
        try:
            names.append(str(identify(f).name))
        except Exception as exc:  # a failed identification should not stop the run
            names.append(f"? ({type(exc).__name__})")
    return ", ".join(names)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--steps", type=int, default=2000, help="most steps to run")
    parser.add_argument("--points", type=int, default=200)
    parser.add_argument(
        "--after", type=int, default=500, help="steps to run after the first reconnection"
    )
    args = parser.parse_args()

    n = args.points
    spacing = 2 * math.pi * 1.2 * 2 / n  # about the segment length of the trefoil below
    system = FilamentSystem(trefoil(n, 0.55), circulation=1.0, core_radius=0.02, core_model=0.25)
    l_min, l_max = 0.5 * spacing, 1.5 * spacing
    threshold = 0.6 * spacing
    print(
        f"trefoil: {n} points, core a = 0.02, reconnection below {threshold:.3f}, "
        f"remesh to [{l_min:.3f}, {l_max:.3f}]"
    )
    print(f"t = 0: knot {knot_names(system)}")

    history: list[tuple[float, float, float, float, int, float]] = []
    seen = 0
    seen_removed = 0

    first_event_step = None

    def watch(step: int, s: FilamentSystem) -> bool:
        nonlocal seen, seen_removed, first_event_step
        changed = len(s.events) > seen or len(s.loop_removals) > seen_removed
        if step % 25 == 0 or changed:
            d = s.diagnostics()
            history.append(
                (s.time, d.energy, d.total_length, d.helicity, len(s.filaments), d.hamiltonian)
            )
        for r in s.loop_removals[seen_removed:]:
            print(
                f"t = {r.time:.4f} (step {r.step}): removed a loop of {r.points} points at "
                f"({r.position[0]:+.3f}, {r.position[1]:+.3f}, {r.position[2]:+.3f}), "
                f"length {r.length:.4f}, energy {r.energy:+.5f}"
            )
        seen_removed = len(s.loop_removals)
        if changed:
            for e in s.events[seen:]:
                print(
                    f"t = {e.time:.4f} (step {e.step}): {e.kind} at "
                    f"({e.position[0]:+.3f}, {e.position[1]:+.3f}, {e.position[2]:+.3f}), "
                    f"distance {e.distance:.4f}"
                )
            seen = len(s.events)
            d = s.diagnostics()
            links = [
                f"Lk({i},{j}) = {d.linking[i, j]:+.0f}"
                for i in range(len(s.filaments))
                for j in range(i + 1, len(s.filaments))
                if abs(d.linking[i, j]) > 0.5
            ]
            print(
                f"    now {len(s.filaments)} filament(s) of {[len(f) for f in s.filaments]} "
                f"points: {knot_names(s)}; {', '.join(links) or 'no two linked'}"
            )
            if first_event_step is None:
                first_event_step = step
        return first_event_step is None or step < first_event_step + args.after

    d0 = system.diagnostics()
    history.append((0.0, d0.energy, d0.total_length, d0.helicity, 1, d0.hamiltonian))
    system.evolve(
        steps=args.steps,
        remesh=(l_min, l_max),
        reconnect=True,
        reconnect_threshold=threshold,
        callback=watch,
    )
    print(
        f"t = {system.time:.4f}: {len(system.events)} reconnection(s), "
        f"{len(system.loop_removals)} loop(s) removed, "
        f"{len(system.filaments)} filament(s): {knot_names(system)}"
    )
    d = system.diagnostics()
    t_first = system.events[0].time if system.events else math.inf
    before = [row for row in history if row[0] < t_first]
    h0, h1 = history[0], before[-1]
    drift = max(abs(row[5] / h0[5] - 1) for row in before)
    print(
        f"until the first reconnection: length {h1[2] / h0[2] - 1:+.2%}, line-integral energy "
        f"{h1[1] / h0[1] - 1:+.2%}, conserved energy H {h1[5] / h0[5] - 1:+.2%} "
        f"(largest |H/H0 - 1| on the way {drift:.2%})"
    )
    lost = sum(r.energy for r in system.loop_removals)
    print(
        f"at the end: H {d.hamiltonian / h0[5] - 1:+.2%} of the start, "
        f"{lost:+.4f} of it ({lost / h0[5]:+.2%}) carried away by removed loops"
    )

    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no figure (pip install matplotlib)")
        return
    h = np.array(history)
    fig, axes = plt.subplots(1, 3, figsize=(12, 3.6))
    ax = fig.add_subplot(1, 3, 1, projection="3d")
    axes[0].remove()
    for f in system.filaments:
        c = np.vstack([f, f[:1]])
        ax.plot(c[:, 0], c[:, 1], c[:, 2], lw=1.2)
    start = trefoil(n, 0.55)
    c = np.vstack([start, start[:1]])
    ax.plot(c[:, 0], c[:, 1], c[:, 2], color="grey", lw=0.6, alpha=0.5)
    ax.set_title(f"t = {system.time:.2f}: {len(system.filaments)} loop(s) (grey: t = 0)")
    axes[1].plot(h[:, 0], h[:, 1] / h[0, 1], label="line-integral energy E/E₀")
    axes[1].plot(h[:, 0], h[:, 5] / h[0, 5], label="conserved energy H/H₀")
    axes[1].plot(h[:, 0], h[:, 2] / h[0, 2], label="length L/L₀")
    for e in system.events:
        axes[1].axvline(e.time, color="grey", lw=0.6, ls=":")
    for r in system.loop_removals:
        axes[1].axvline(r.time, color="red", lw=0.6, ls=":")
    axes[1].set_xlabel("t")
    axes[1].legend(fontsize=8)
    axes[2].plot(h[:, 0], h[:, 3], label="helicity Γ²(Wr+Tw)+2ΓΓLk")
    axes[2].set_xlabel("t")
    axes[2].legend()
    fig.tight_layout()
    out = Path("out")
    out.mkdir(exist_ok=True)
    fig.savefig(out / "trefoil_untying.png", dpi=120)
    print(f"figure: {out / 'trefoil_untying.png'}")


if __name__ == "__main__":
    main()
