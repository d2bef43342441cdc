"""VortexKnotSystem: parametric knots, the half-chord tangents and Euler steps."""

import math

import numpy as np
import pytest

from conftest import bound_docstring
from test_time_evolution import half_chords, numpy_velocity


@pytest.mark.parametrize(
    ("member", "expected"),
    [
        ("__init__", "Initialize a VortexKnotSystem with optional circulation parameter."),
        ("initialize_trefoil_knot", "Initialize a trefoil knot with given resolution."),
        ("initialize_figure8_knot", "Initialize a figure-eight knot with given resolution."),
        ("evolve", "Evolve vortex knot using Biot–Savart dynamics."),
        ("get_positions", "Get current 3D positions of the knot."),
        ("get_tangents", "Get current tangent vectors of the knot."),
    ],
    ids=lambda v: v if v.isidentifier() else "doc",
)
def test_docstrings(vkt, member, expected):
    assert bound_docstring(getattr(vkt.VortexKnotSystem, member)) == expected


def test_new_system_is_empty(vkt):
    system = vkt.VortexKnotSystem()
    system.evolve(0.1, 5)
    assert system.get_positions() == [] and system.get_tangents() == []


def test_trefoil_of_four_points(vkt):
    system = vkt.VortexKnotSystem()
    system.initialize_trefoil_knot(4)
    # Closed form at t = 0, π/2, π, 3π/2; sin/cos of multiples of π/2 round at 1e-16.
    expected = [(3, 0, 0), (-2, 0, -1), (1, 0, 0), (-2, 0, 1)]
    for got, ref in zip(system.get_positions(), expected):
        assert got == pytest.approx(ref, abs=1e-15)
    assert system.get_tangents()[0] == pytest.approx([0, 0, -1], abs=1e-15)


@pytest.mark.parametrize("knot", ["trefoil", "figure8"])
def test_parametric_knots_match_numpy(vkt, knot):
    n = 50
    t = 2 * math.pi * np.arange(n) / n
    if knot == "trefoil":
        r = np.cos(3 * t) + 2
        ref = np.column_stack([r * np.cos(2 * t), r * np.sin(2 * t), np.sin(3 * t)])
    else:
        r = np.cos(2 * t) + 2
        ref = np.column_stack([r * np.cos(3 * t), r * np.sin(3 * t), np.sin(4 * t)])
    system = vkt.VortexKnotSystem()
    getattr(system, f"initialize_{knot}_knot")(n)
    p = np.array(system.get_positions())
    # Independent NumPy evaluation, rounding differs.
    np.testing.assert_allclose(p, ref, rtol=0, atol=1e-14)
    # The tangent rule uses the stored points: same operations, exact.
    assert np.array_equal(np.array(system.get_tangents()), half_chords(p))


def test_default_resolution_and_edge_sizes(vkt):
    system = vkt.VortexKnotSystem()
    system.initialize_trefoil_knot()
    assert len(system.get_positions()) == 400
    system.initialize_figure8_knot()
    assert len(system.get_tangents()) == 400
    system.initialize_trefoil_knot(0)
    assert system.get_positions() == [] and system.get_tangents() == []
    system.initialize_figure8_knot(1)
    assert system.get_tangents() == [[0.0, 0.0, 0.0]]
    start = system.get_positions()
    assert start == [[3.0, 0.0, 0.0]]  # t = 0 is exact
    system.evolve(0.5, 3)
    assert system.get_positions() == start
    with pytest.raises(TypeError):
        system.initialize_trefoil_knot(-1)
    with pytest.raises(TypeError):
        system.evolve(0.1, -1)


def test_zero_time_step_changes_nothing(vkt):
    system = vkt.VortexKnotSystem(2.0)
    system.initialize_trefoil_knot(60)
    start = system.get_positions()
    system.evolve(0.0, 3)
    assert system.get_positions() == start


def test_one_step_matches_numpy(vkt):
    system = vkt.VortexKnotSystem(1.5)
    system.initialize_trefoil_knot(80)
    p = np.array(system.get_positions())
    t = np.array(system.get_tangents())
    system.evolve(0.01, 1)
    # Independent NumPy sum in another order: rounding only.
    moved = np.array(system.get_positions())
    np.testing.assert_allclose(moved, p + 0.01 * numpy_velocity(p, t, 1.5), rtol=0, atol=1e-13)
    assert np.array_equal(np.array(system.get_tangents()), half_chords(moved))


def test_step_scales_with_circulation(vkt):
    moves = {}
    for gamma in (1.0, 2.0):
        system = vkt.VortexKnotSystem(gamma)
        system.initialize_trefoil_knot(100)
        start = np.array(system.get_positions())
        system.evolve(1e-3, 1)
        moves[gamma] = np.array(system.get_positions()) - start
    # The velocity doubles exactly; only the subtraction of the start points rounds.
    np.testing.assert_allclose(moves[2.0], 2.0 * moves[1.0], rtol=1e-9, atol=1e-15)
