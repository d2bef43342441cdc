"""Knot.plot and Knot.plot_diagram render to PNG with the Agg backend; from outside the repo."""

import math

import numpy as np
import pytest

import vkt.knots
from vkt.knot import Knot

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402


@pytest.fixture(autouse=True)
def outside(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    yield
    plt.close("all")


def ink(path):
    """Fraction of pixels that are not (near) white."""
    img = matplotlib.image.imread(path)[..., :3]
    return float((img.min(axis=2) < 0.9).mean())


@pytest.mark.parametrize("method", ["plot", "plot_diagram"])
def test_pictures_render_with_the_name_as_title(method):
    knot = vkt.knots.load("5_2", resolution=300)
    ax = getattr(knot, method)()
    assert ax.get_title() == "5_2"
    ax.figure.savefig("knot.png", dpi=60)
    # A curve drawn with 2-point lines covers a few percent of the picture, not all of it.
    assert 0.005 < ink("knot.png") < 0.5


def test_diagram_has_one_gap_per_crossing_of_the_code():
    knot = vkt.knots.load("4_1", resolution=300)
    ax = knot.plot_diagram()
    # The drawing is interrupted once at each under-crossing: one line per crossing.
    assert len(ax.get_lines()) == len(knot.pd)


def test_unknot_diagram_is_one_unbroken_line_and_unnamed_has_no_title():
    t = 2 * math.pi * np.arange(60) / 60
    knot = Knot.from_points(np.column_stack([np.cos(t), np.sin(t), np.zeros(60)]))
    assert knot.pd == []
    ax = knot.plot_diagram()
    assert len(ax.get_lines()) == 1 and ax.get_title() == ""


def test_given_axes_are_used(tmp_path):
    fig, ax = plt.subplots()
    knot = vkt.knots.load("3_1", resolution=200)
    assert knot.plot_diagram(ax=ax, color="red") is ax
    fig.savefig(tmp_path / "own.png", dpi=50)
    img = matplotlib.image.imread(tmp_path / "own.png")[..., :3]
    assert ((img[..., 0] > 0.8) & (img[..., 1] < 0.3)).mean() > 0.002  # red ink


def test_missing_matplotlib_is_named(monkeypatch):
    import builtins

    real_import = builtins.__import__

    def no_matplotlib(name, *args, **kwargs):
        if name.startswith("matplotlib"):
            raise ImportError(name)
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", no_matplotlib)
    knot = vkt.knots.load("3_1", resolution=100)
    for draw in (knot.plot, knot.plot_diagram):
        with pytest.raises(ImportError, match="pictures need matplotlib: pip install matplotlib"):
            draw()
