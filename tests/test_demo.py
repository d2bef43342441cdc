"""The demo's pipeline without its figure: knot lookup, descriptor table and evolution."""

import importlib.util
import math
from pathlib import Path

import numpy as np
import pytest

REPO_ROOT = Path(__file__).resolve().parent.parent


@pytest.fixture(scope="module")
def demo():
    """examples/demo.py as a module; plotting imports matplotlib only when it runs."""
    spec = importlib.util.spec_from_file_location("vkt_demo", REPO_ROOT / "examples" / "demo.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture
def at_repo_root(monkeypatch):
    """Run from the repository root with neither knot-search variable set."""
    monkeypatch.chdir(REPO_ROOT)
    monkeypatch.delenv("VKT_KNOT_DATA_DIR", raising=False)
    monkeypatch.delenv("VKT_RESOURCE_DIR", raising=False)


def test_block_is_the_curve_the_module_loads_by_name(vkt, demo, at_repo_root):
    resolution = 64
    block = demo.load_knot_block("3_1")
    s = [j * 2.0 * math.pi / (resolution - 1) for j in range(resolution)]
    expected = np.array(vkt.evaluate_fourier_block(block, s))
    expected -= expected.mean(axis=0)
    loaded = np.array(demo.load_filament("3_1", resolution).get_positions())
    # The mean is summed in another order than in the module: abs=1e-12 on coordinates of
    # order 1.
    np.testing.assert_allclose(loaded, expected, rtol=0, atol=1e-12)


# Hyperbolic volumes published by KnotInfo; the trefoil is a torus knot, not hyperbolic.
PUBLISHED_VOLUMES = {"3_1": 0.0, "4_1": 2.029883212819307, "5_2": 2.828122088330783}
CROSSING_NUMBERS = {"3_1": 3, "4_1": 4, "5_2": 5}


@pytest.fixture(scope="module")
def descriptor_rows(demo):
    with pytest.MonkeyPatch.context() as patch:
        patch.chdir(REPO_ROOT)
        patch.delenv("VKT_KNOT_DATA_DIR", raising=False)
        patch.delenv("VKT_RESOURCE_DIR", raising=False)
        return [demo.describe_knot(knot_id) for knot_id in demo.TABLE_KNOTS]


def test_descriptor_rows_identify_the_shipped_knots(descriptor_rows):
    assert [row.knot_id for row in descriptor_rows] == list(PUBLISHED_VOLUMES)
    for row in descriptor_rows:
        # The solver agrees with the published volumes to about 1e-12.
        assert row.hyperbolic_volume == pytest.approx(PUBLISHED_VOLUMES[row.knot_id], rel=1e-12)
        # No diagram of a knot has fewer crossings than its crossing number.
        assert row.pd_crossings >= CROSSING_NUMBERS[row.knot_id]
        assert row.crossing_estimate >= CROSSING_NUMBERS[row.knot_id]
        assert 0.0 < row.min_self_distance < row.length / 2
        assert 1 <= row.harmonics <= 32


def test_descriptor_table_is_aligned(demo, descriptor_rows):
    lines = demo.format_table(descriptor_rows).splitlines()
    assert len(lines) == 3 + len(descriptor_rows)
    assert {len(line) for line in lines} == {len(lines[0])}
    assert [line.split()[0] for line in lines[3:]] == list(PUBLISHED_VOLUMES)


def test_trefoil_evolution_stays_stable(demo, at_repo_root):
    progress = []
    evolution = demo.evolve_filament(log=progress.append)
    assert len(progress) == 2 + demo.STEPS // demo.REPORT_EVERY
    assert evolution.before.shape == evolution.after.shape == (demo.EVOLUTION_RESOLUTION, 3)
    assert not np.array_equal(evolution.before, evolution.after)
    # A step past the stable range makes the shortest waves grow until length and writhe
    # run away by orders of magnitude; the stable run changes the length by about 1 % and
    # the writhe by about 3 %.
    assert evolution.lengths == pytest.approx(evolution.lengths[0], rel=0.05)
    assert evolution.writhes == pytest.approx(evolution.writhes[0], rel=0.1)
