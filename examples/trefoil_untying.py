"""A trefoil vortex unties itself by reconnection.

A trefoil vortex filament (core radius a, uniform-vorticity core) moves under its own
regularised Biot–Savart velocity (vkt.FilamentSystem). Where two of its strands come closer than the
reconnection threshold they are cut and rejoined, as the strands of a knotted vortex in water
do (Kleckner & Irvine, Nature Physics 9, 253 (2013)). The script prints each reconnection, the
knot type of every filament after it (vkt.identify), and the energy,
length and helicity over time, and draws them in out/trefoil_untying.png (matplotlib optional).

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
    parser.add_argument("--steps", type=int, default=1600, help="most steps to run")
    parser.add_argument("--points", type=int, default=200)
    parser.add_argument(
        "--after", type=int, default=60, help="steps to run after the first reconnection"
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

    history: list[tuple[float, float, float, float, int]] = []
    seen = 0

    first_event_step = None

    def watch(step: int, s: FilamentSystem) -> bool:
        nonlocal seen, first_event_step
        if step % 25 == 0 or len(s.events) > seen:
            d = s.diagnostics()
            history.append((s.time, d.energy, d.total_length, d.helicity, len(s.filaments)))
        if len(s.events) > seen:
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
    history.append((0.0, d0.energy, d0.total_length, d0.helicity, 1))
    system.evolve(
        steps=args.steps,
        remesh=(l_min, l_max),
        reconnect=True,
        reconnect_threshold=threshold,
        callback=watch,
    )
    print(
        f"t = {system.time:.4f}: {len(system.events)} reconnection(s), "
        f"{len(system.filaments)} filament(s): {knot_names(system)}"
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
    axes[1].plot(h[:, 0], h[:, 1] / h[0, 1], label="energy E/E₀")
    axes[1].plot(h[:, 0], h[:, 2] / h[0, 2], label="length L/L₀")
    for e in system.events:
        axes[1].axvline(e.time, color="grey", lw=0.6, ls=":")
    axes[1].set_xlabel("t")
    axes[1].legend()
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
