"""Knot descriptors and a vortex-filament evolution, from the shipped knot files.

Run from the repository root (``make demo`` does). The script

1. loads the knots 3_1, 4_1 and 5_2 by name and prints a table of their descriptors: length,
   bending energy and minimum self-distance of the Fourier curve, writhe, a crossing-number
   estimate, the crossing count of an extracted planar-diagram (PD) code and the hyperbolic
   volume of that code (0 for the trefoil, a torus knot);
2. evolves a trefoil vortex filament under its own Biot–Savart velocity by explicit Euler
   steps, printing its length and writhe every so often;
3. saves a figure of the filament before and after, with length and writhe over time, to
   out/trefoil_evolution.png and prints that path.

Knots are loaded by name with ``VortexKnotSystem.initialize_knot_from_name``, which finds
src/knot_fseries/knot.<id>.fseries from the repository root; the exact descriptors read the
Fourier block of the same file.
"""

import time
from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path

import numpy as np

import vktbindings as vkt

TABLE_KNOTS = ("3_1", "4_1", "5_2")
TABLE_RESOLUTION = 1000  # samples of each knot for the writhe and the crossing counts
# The minimum self-distance is taken over 2048 samples of the Fourier curve between samples
# more than a sixteenth of the curve apart: neighbouring samples are always close, so a small
# window would only measure the sample spacing, not how near the curve comes to touching.
SELF_DISTANCE_SAMPLES = 2048
SELF_DISTANCE_WINDOW = SELF_DISTANCE_SAMPLES // 16
CROSSING_DIRECTIONS = 24  # random projection planes of the crossing-number estimate

# The filament: circulation, samples and Euler steps. The step is not fixed but follows the
# point spacing (see stable_time_step), so the run suits any size of knot.
EVOLUTION_KNOT = "3_1"
CIRCULATION = 1.0
EVOLUTION_RESOLUTION = 150
STEPS = 600
REPORT_EVERY = 50  # steps between progress lines and between recorded length and writhe
STEP_FACTOR = 0.2

OUT_DIR = Path(__file__).resolve().parent.parent / "out"
FIGURE_NAME = "trefoil_evolution.png"

# The shipped knot library, which initialize_knot_from_name finds from the repository root.
KNOT_LIBRARY = Path(__file__).resolve().parent.parent / "src" / "knot_fseries"


@dataclass
class KnotDescriptors:
    """One row of the descriptor table."""

    knot_id: str
    harmonics: int
    length: float
    bending_energy: float
    min_self_distance: float
    writhe: float
    crossing_estimate: int
    pd_crossings: int
    hyperbolic_volume: float


def load_knot_block(knot_id: str) -> vkt.FourierBlock:
    """The largest Fourier block of the shipped file of knot_id."""
    blocks = vkt.parse_fseries_multi(str(KNOT_LIBRARY / f"knot.{knot_id}.fseries"))
    if not blocks:
        raise RuntimeError(f"no Fourier block found for knot {knot_id}")
    return blocks[vkt.index_of_largest_block(blocks)]


def load_filament(knot_id: str, resolution: int, circulation: float = 1.0) -> vkt.VortexKnotSystem:
    """A vortex filament of the named knot, sampled at resolution points (first = last)."""
    system = vkt.VortexKnotSystem(circulation)
    system.initialize_knot_from_name(knot_id, resolution)
    return system


def polyline_length(points: np.ndarray) -> float:
    """Length of the polyline through the points in order (closed when first = last)."""
    return float(np.linalg.norm(np.diff(points, axis=0), axis=1).sum())


def describe_knot(knot_id: str) -> KnotDescriptors:
    """Descriptors of the named knot: geometry from its Fourier block, topology from samples."""
    block = load_knot_block(knot_id)
    geometry = vkt.describe_fourier_block(block, SELF_DISTANCE_SAMPLES, SELF_DISTANCE_WINDOW)
    # The loaded samples repeat the first point at the end, so the writhe sum over their
    # segments covers the whole closed curve.
    points = load_filament(knot_id, TABLE_RESOLUTION).get_positions()
    pd = vkt.pd_from_curve(points)
    return KnotDescriptors(
        knot_id=knot_id,
        harmonics=len(block.a_x),
        length=geometry.L,
        bending_energy=geometry.bending_energy,
        min_self_distance=geometry.min_self_distance,
        writhe=vkt.compute_writhe(points),
        crossing_estimate=vkt.estimate_crossing_number(points, CROSSING_DIRECTIONS),
        pd_crossings=len(pd),
        hyperbolic_volume=vkt.hyperbolic_volume_from_pd(pd),
    )


# Columns of the descriptor table: header, unit, field of KnotDescriptors, value format.
TABLE_COLUMNS = (
    ("knot", "", "knot_id", ""),
    ("harm.", "", "harmonics", "d"),
    ("length", "[L]", "length", ".4f"),
    ("bending", "[1/L]", "bending_energy", ".4f"),
    ("min dist", "[L]", "min_self_distance", ".4f"),
    ("writhe", "", "writhe", "+.4f"),
    ("cr. est.", "", "crossing_estimate", "d"),
    ("PD cr.", "", "pd_crossings", "d"),
    ("hyp. volume", "", "hyperbolic_volume", ".15f"),
)
TABLE_LEGEND = f"""\
Descriptors of the shipped knots (L: the files' unit of length)
  harm.       harmonics of the knot's Fourier series
  length      length of the Fourier curve
  bending     its bending energy, the integral of curvature squared along it
  min dist    its least distance between points more than 1/16 of its parameter apart
  writhe      writhe of {TABLE_RESOLUTION} samples of the curve
  cr. est.    fewest crossings of the samples projected on {CROSSING_DIRECTIONS} random planes
  PD cr.      crossings of the planar-diagram (PD) code taken from the samples
  hyp. volume hyperbolic volume of that PD code (0 for a knot that is not hyperbolic)
"""


def format_table(rows: list[KnotDescriptors]) -> str:
    """The rows as a text table: header, units, a rule, one line per knot, columns aligned."""
    columns: list[list[str]] = []
    for header, unit, field, spec in TABLE_COLUMNS:
        cells = [header, unit] + [format(getattr(row, field), spec) for row in rows]
        width = max(map(len, cells))
        # Text in the first column reads left-aligned, numbers right-aligned.
        align = "<" if not columns else ">"
        columns.append([f"{cell:{align}{width}}" for cell in cells])
    lines = ["  ".join(cells) for cells in zip(*columns, strict=True)]
    lines.insert(2, "-" * len(lines[0]))
    return "\n".join(lines)


@dataclass
class Evolution:
    """The filament before and after, with its length and writhe at the recorded steps."""

    before: np.ndarray
    after: np.ndarray
    times: np.ndarray
    lengths: np.ndarray
    writhes: np.ndarray


def stable_time_step(points: np.ndarray, circulation: float) -> float:
    """An Euler step for the filament: STEP_FACTOR · (mean point spacing)² / |circulation|.

    The fastest waves the sampling resolves, two spacings long, turn at a rate of about
    |circulation| / spacing²; forward Euler amplifies them unless each step turns them by a
    small angle. The factor is half or less of the step at which the shortest waves of the
    trefoil start to grow within the run, at 150 to 300 points.
    """
    spacing = polyline_length(points) / (len(points) - 1)
    return STEP_FACTOR * spacing**2 / abs(circulation)


def evolve_filament(log: Callable[[str], object] = print) -> Evolution:
    """Evolve the trefoil filament, recording and logging length and writhe every few steps."""
    system = load_filament(EVOLUTION_KNOT, EVOLUTION_RESOLUTION, CIRCULATION)
    before = np.array(system.get_positions())
    dt = stable_time_step(before, CIRCULATION)
    log(
        f"Trefoil vortex filament: {len(before)} points, circulation {CIRCULATION},"
        f" {STEPS} Euler steps of dt = {dt:.4g}"
    )
    times, lengths, writhes = [], [], []
    start = time.perf_counter()
    step = 0
    while True:
        points = system.get_positions()
        times.append(step * dt)
        lengths.append(polyline_length(np.array(points)))
        writhes.append(vkt.compute_writhe(points))
        log(
            f"step {step:4d}  t = {step * dt:6.3f}  elapsed {time.perf_counter() - start:5.2f} s"
            f"  length {lengths[-1]:9.5f}  writhe {writhes[-1]:+8.5f}"
        )
        if step == STEPS:
            break
        chunk = min(REPORT_EVERY, STEPS - step)
        system.evolve(dt, chunk)
        step += chunk
    return Evolution(
        before,
        np.array(system.get_positions()),
        np.array(times),
        np.array(lengths),
        np.array(writhes),
    )


def save_figure(evolution: Evolution, path: Path) -> None:
    """Plot the filament before and after in 3-D and its length and writhe over time."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig = plt.figure(figsize=(10, 8), layout="constrained")
    fig.suptitle("Trefoil vortex filament, explicit Euler steps of its Biot–Savart velocity")
    limit = np.abs(np.concatenate([evolution.before, evolution.after])).max()
    panels = (
        ("before, t = 0", evolution.before, "tab:blue"),
        (f"after, t = {evolution.times[-1]:.2f} (before in grey)", evolution.after, "tab:red"),
    )
    for index, (title, points, colour) in enumerate(panels, start=1):
        ax = fig.add_subplot(2, 2, index, projection="3d")
        if points is evolution.after:
            ax.plot(*evolution.before.T, color="0.75", linewidth=0.8)
        ax.plot(*points.T, color=colour, linewidth=1.8)
        ax.set(
            title=title,
            xlim=(-limit, limit),
            ylim=(-limit, limit),
            zlim=(-limit, limit),
            xlabel="x",
            ylabel="y",
            zlabel="z",
        )
        ax.set_box_aspect((1, 1, 1))
    for index, (label, values) in enumerate(
        (("length", evolution.lengths), ("writhe", evolution.writhes)), start=3
    ):
        ax = fig.add_subplot(2, 2, index)
        ax.plot(evolution.times, values, marker="o", color="tab:green")
        ax.set(title=f"{label} over time", xlabel="time t", ylabel=label)
        ax.grid(True, alpha=0.3)
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=80)
    plt.close(fig)


def main() -> None:
    print(TABLE_LEGEND)
    print(format_table([describe_knot(knot_id) for knot_id in TABLE_KNOTS]))

    print()
    evolution = evolve_filament()

    path = OUT_DIR / FIGURE_NAME
    save_figure(evolution, path)
    try:
        shown = path.relative_to(Path.cwd())
    except ValueError:
        shown = path
    print(f"\nFigure saved to {shown}")


if __name__ == "__main__":
    main()
