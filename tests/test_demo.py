"""The demo's pipeline without its figure: knot lookup, descriptor table and evolution."""

import importlib.util
import math
import re
from pathlib import Path

import numpy as np
import pytest

REPO_ROOT = Path(__file__).resolve().parent.parent
KNOT_DIR = REPO_ROOT / "src" / "knot_fseries"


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


def write_scaled_knot(folder: Path, scale: float) -> None:
    """The shipped trefoil with every coefficient times scale, as folder/knot.3_1.fseries."""
    folder.mkdir(parents=True, exist_ok=True)
    rows = [line.split() for line in (KNOT_DIR / "knot.3_1.fseries").read_text().splitlines()]
    data = [" ".join(repr(float(v) * scale) for v in row) for row in rows if row and row[0] != "%"]
    (folder / "knot.3_1.fseries").write_text("\n".join(data) + "\n")


def data_dir_only(tmp, monkeypatch):
    write_scaled_knot(tmp / "data", 2.0)
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(tmp / "data"))


def data_dir_before_resource_dir(tmp, monkeypatch):
    write_scaled_knot(tmp / "data", 2.0)
    write_scaled_knot(tmp / "res" / "resources" / "knot_fseries", 3.0)
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(tmp / "data"))
    monkeypatch.setenv("VKT_RESOURCE_DIR", str(tmp / "res"))


def resource_dir_order(tmp, monkeypatch):
    write_scaled_knot(tmp / "res" / "resources" / "knot_fseries", 3.0)
    write_scaled_knot(tmp / "res" / "knot_fseries", 4.0)
    monkeypatch.setenv("VKT_RESOURCE_DIR", str(tmp / "res"))


def empty_data_dir_falls_through(tmp, monkeypatch):
    (tmp / "empty").mkdir()
    write_scaled_knot(tmp / "res" / "knot_fseries", 4.0)
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(tmp / "empty"))
    monkeypatch.setenv("VKT_RESOURCE_DIR", str(tmp / "res"))


def directory_named_like_the_file(tmp, monkeypatch):
    (tmp / "data" / "knot.3_1.fseries").mkdir(parents=True)
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(tmp / "data"))


@pytest.mark.parametrize(
    "setup",
    [
        None,
        data_dir_only,
        data_dir_before_resource_dir,
        resource_dir_order,
        empty_data_dir_falls_through,
        directory_named_like_the_file,
    ],
    ids=lambda setup: setup.__name__ if setup else "shipped_file",
)
def test_block_lookup_finds_the_curve_the_module_loads(
    vkt, demo, at_repo_root, tmp_path, monkeypatch, setup
):
    # Each set-up puts a differently scaled trefoil in each place, so only the candidate
    # that the module's own search takes reproduces its points.
    if setup:
        setup(tmp_path, monkeypatch)
    resolution = 64
    block = demo.load_knot_block("3_1")
    s = [j * 2.0 * math.pi / (resolution - 1) for j in range(resolution)]
    expected = np.array(vkt.evaluate_fourier_block(block, s))
    expected -= expected.mean(axis=0)
    loaded = np.array(demo.load_filament("3_1", resolution).get_positions())
    # The mean is summed in another order than in the module: abs=1e-12 on coordinates of
    # order 1 to 10.
    np.testing.assert_allclose(loaded, expected, rtol=0, atol=1e-12)


def test_identifier_with_a_path_is_not_searched(vkt, demo, at_repo_root):
    knot_id = "../knot_fseries/knot.3_1"
    assert demo.knot_file_candidates(knot_id) == []
    missing = f"no Fourier block found for knot {knot_id}"
    with pytest.raises(RuntimeError, match=re.escape(missing)):
        demo.load_knot_block(knot_id)
    not_found = (
        f"Could not initialize knot {knot_id}: Could not find .fseries file for knot: {knot_id}"
    )
    with pytest.raises(RuntimeError, match=re.escape(not_found)):
        demo.load_filament(knot_id, 16)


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
