"""VortexKnotSystem: parametric knots, the half-chord tangents and Euler steps."""

import math
import os
import pathlib
import re

import numpy as np
import pytest

from reference import half_chords, point_tangent_velocity


def test_new_system_is_empty(vkt):
    system = vkt.VortexKnotSystem()
    system.evolve(0.1, 5)
    assert system.get_positions() == [] and system.get_tangents() == []


def test_trefoil_of_four_points(vkt):
    system = vkt.VortexKnotSystem()
    system.initialize_trefoil_knot(4)
    # Closed form at t = 0, π/2, π, 3π/2; sin/cos of multiples of π/2 round at 1e-16.
    expected = [(3, 0, 0), (-2, 0, -1), (1, 0, 0), (-2, 0, 1)]
    for got, ref in zip(system.get_positions(), expected, strict=True):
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
    np.testing.assert_allclose(
        moved, p + 0.01 * point_tangent_velocity(p, p, t, 1.5), rtol=0, atol=1e-13
    )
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


# --- initialize_knot_from_name ----------------------------------------------------------------

FIXTURES = pathlib.Path(__file__).parent / "data" / "knot_fseries"


@pytest.fixture
def knot_dir(monkeypatch):
    """Knot files found through VKT_KNOT_DATA_DIR, as a data folder would provide them."""
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(FIXTURES))
    monkeypatch.delenv("VKT_RESOURCE_DIR", raising=False)
    return FIXTURES


def test_knot_from_file(vkt, knot_dir):
    system = vkt.VortexKnotSystem()
    system.initialize_knot_from_name("test_trefoil", 120)
    p = np.array(system.get_positions())
    s = np.arange(120) * (2 * math.pi) / 119
    ref = np.column_stack(
        [np.sin(s) + 2 * np.sin(2 * s), np.cos(s) - 2 * np.cos(2 * s), -np.sin(3 * s)]
    )
    ref -= ref.mean(axis=0)
    # The largest block, sampled with both ends and centred; NumPy rounds differently.
    np.testing.assert_allclose(p, ref, rtol=0, atol=1e-13)
    np.testing.assert_allclose(p[0], p[-1], rtol=0, atol=1e-14)
    assert np.array_equal(np.array(system.get_tangents()), half_chords(p))


def test_knot_from_file_default_and_single_sample(vkt, knot_dir):
    system = vkt.VortexKnotSystem()
    system.initialize_knot_from_name("test_trefoil")
    assert len(system.get_positions()) == 1000
    # One sample: the point at parameter 0, centred on itself.
    system.initialize_knot_from_name("test_trefoil", 1)
    assert system.get_positions() == [[0.0, 0.0, 0.0]]
    assert system.get_tangents() == [[0.0, 0.0, 0.0]]


@pytest.mark.parametrize("knot_id", ["3_1", "test_trefoil"], ids=["embedded", "file"])
def test_zero_resolution_is_refused_naming_the_argument(vkt, knot_dir, knot_id):
    system = vkt.VortexKnotSystem()
    system.initialize_trefoil_knot(10)
    before = system.get_positions()
    with pytest.raises(
        ValueError, match="^initialize_knot_from_name: resolution must be at least 1, got 0$"
    ):
        system.initialize_knot_from_name(knot_id, 0)
    assert system.get_positions() == before


@pytest.mark.parametrize(
    ("knot_id", "resolution", "reason"),
    [
        ("no_such_knot_id", 50, "Could not find .fseries file for knot: no_such_knot_id"),
        ("../test_trefoil", 50, "Could not find .fseries file for knot: ../test_trefoil"),
        ("test_empty", 50, "Failed to load knot test_empty from {dir}/knot.test_empty.fseries"),
        ("test_trefoil", 2**31, "initialize_knot_from_name: resolution exceeds 2^31 - 1"),
    ],
    ids=["missing", "path-in-id", "no-block", "too-many-points"],
)
def test_knot_from_name_failures_leave_the_system_unchanged(
    vkt, knot_dir, knot_id, resolution, reason
):
    system = vkt.VortexKnotSystem()
    system.initialize_trefoil_knot(10)
    before = (system.get_positions(), system.get_tangents())
    message = f"Could not initialize knot {knot_id}: " + reason.format(dir=knot_dir)
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        system.initialize_knot_from_name(knot_id, resolution)
    assert (system.get_positions(), system.get_tangents()) == before


@pytest.mark.parametrize("special", ["fifo", "directory"])
def test_only_regular_files_are_knot_files(vkt, tmp_path, monkeypatch, special):
    # A FIFO named like a knot file used to block the search until a writer came.
    path = tmp_path / "knot.special.fseries"
    if special == "fifo":
        os.mkfifo(path)
    else:
        path.mkdir()
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(tmp_path))
    monkeypatch.delenv("VKT_RESOURCE_DIR", raising=False)
    system = vkt.VortexKnotSystem()
    message = "Could not initialize knot special: Could not find .fseries file for knot: special"
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        system.initialize_knot_from_name("special", 50)
