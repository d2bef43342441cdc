"""Remake the pictures of the docs from the scripts that draw them.

Every picture under docs/figures is written by one script of the repository; this table says
which, and the test suite checks that no picture of the docs is missing from it. The scripts
run with the interpreter that runs this one (the project's .venv after ``make demo``):

    .venv/bin/python docs/figures/make_figures.py            # every picture
    .venv/bin/python docs/figures/make_figures.py demo.png   # only these

A script that writes into out/ has its picture copied here under the name the docs use.
"""

from __future__ import annotations

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import NamedTuple

ROOT = Path(__file__).resolve().parents[2]
FIGURES_DIR = Path(__file__).resolve().parent


class Figure(NamedTuple):
    """A picture of the docs: the command that draws it and the file the command writes."""

    command: tuple[str, ...]  # arguments after the interpreter, run from the repository root
    written: str  # relative to the folder the command runs in ("{out}" is a scratch folder)


FIGURES: dict[str, Figure] = {
    # The demo's filament before and after 600 Euler steps, with its length and writhe.
    "demo.png": Figure(("examples/demo.py",), "out/trefoil_evolution.png"),
    # Knot.plot_diagram of the shipped 5_2.
    "knot_5_2_diagram.png": Figure(
        ("examples/knot_tour.py", "5_2", "{out}"), "{out}/diagram_5_2.png"
    ),
    # Ring speed against Kelvin's formula as the points grow (writes straight into the docs).
    "filament_ring_convergence.png": Figure(
        ("bench/bench_filament.py",), "docs/figures/filament_ring_convergence.png"
    ),
    # The trefoil vortex that unties by reconnection (a few minutes).
    "filament_trefoil_untying.png": Figure(
        ("examples/trefoil_untying.py",), "out/trefoil_untying.png"
    ),
}


def make(name: str) -> None:
    """Run the script of the picture ``name`` and put the picture into docs/figures."""
    figure = FIGURES[name]
    with tempfile.TemporaryDirectory() as out:
        command = [sys.executable, *(arg.format(out=out) for arg in figure.command)]
        subprocess.run(command, cwd=ROOT, check=True)
        written = ROOT / figure.written.format(out=out)
        target = FIGURES_DIR / name
        if written.resolve() != target.resolve():
            shutil.copyfile(written, target)
    print(f"docs/figures/{name}")


def main(names: list[str]) -> None:
    unknown = sorted(set(names) - set(FIGURES))
    if unknown:
        raise SystemExit(f"unknown figure {', '.join(unknown)}; known: {', '.join(FIGURES)}")
    for name in names or FIGURES:
        make(name)


if __name__ == "__main__":
    main(sys.argv[1:])
