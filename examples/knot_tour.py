"""A tour of the vkt package: a knot by name, its measures, two pictures, a filament run.

Runs from any folder: ``python examples/knot_tour.py [name] [output folder]`` (defaults 5_2
and ./out). Pictures need matplotlib, the progress bar tqdm; both are optional for vkt.
"""

import sys
from pathlib import Path

import numpy as np

import vkt.knots
from vkt.filament import Filament


def main(name: str = "5_2", out: Path = Path("out")) -> None:
    knot = vkt.knots.load(name)
    print(knot)
    print(f"length {knot.length:.4f}, writhe {knot.writhe:.4f}")
    print(f"crossings: estimate {knot.crossing_estimate}, PD code {len(knot.pd)}")
    print(f"hyperbolic volume {knot.volume:.12f}")
    print(f"curvature {knot.curvature.min():.3f} .. {knot.curvature.max():.3f}")

    # A vortex filament through 150 points of the same knot, stepped with a time step that
    # follows the square of the point spacing (explicit steps are stable only below it).
    filament = Filament(vkt.knots.load(name, resolution=150).points, circulation=1.0)
    spacing = float(np.linalg.norm(np.diff(filament.points, axis=0), axis=1).mean())
    heights: list[float] = []
    filament.evolve(
        0.05 * spacing**2,
        200,
        callback=lambda step, f: heights.append(float(f.points[:, 2].mean())),
    )
    print(
        f"filament after {filament.steps_taken} steps (t = {filament.time:.4f}): "
        f"mean height {heights[0]:+.5f} -> {heights[-1]:+.5f}"
    )

    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no pictures")
        return
    out.mkdir(parents=True, exist_ok=True)
    curve = plt.figure(figsize=(5, 5))
    knot.plot(ax=curve.add_subplot(projection="3d"))
    curve.savefig(out / f"knot_{name}.png", dpi=100)
    diagram = plt.figure(figsize=(5, 5))
    knot.plot_diagram(ax=diagram.add_subplot())
    diagram.savefig(out / f"diagram_{name}.png", dpi=100)
    print(f"pictures in {out}/")


if __name__ == "__main__":
    args = sys.argv[1:]
    main(args[0] if args else "5_2", Path(args[1]) if len(args) > 1 else Path("out"))
