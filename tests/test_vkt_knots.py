"""vkt.knots: the catalogue of shipped knots, used from a folder outside the repository."""

import re
import tracemalloc
from pathlib import Path

import numpy as np
import pytest

import vkt
import vkt.knots
import vktbindings

REPO_KNOTS = Path(__file__).resolve().parents[1] / "src" / "knot_fseries"


@pytest.fixture(autouse=True)
def outside(tmp_path, monkeypatch):
    """Every test runs from an empty folder, with no knot-data variables set."""
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("VKT_KNOT_DATA_DIR", raising=False)
    monkeypatch.delenv("VKT_RESOURCE_DIR", raising=False)


def test_names_are_the_repository_files_in_knot_table_order():
    names = vkt.knots.names()
    on_disk = {re.fullmatch(r"knot\.(.+)\.fseries", p.name).group(1) for p in REPO_KNOTS.iterdir()}
    assert set(names) == on_disk and len(names) == len(on_disk)
    assert names[:6] == ["3_1", "4_1", "5_1", "5_2", "6_1", "6_2"]
    assert names[-1] == "10_165"
    # Independent order check: (crossings, index) pairs increase strictly.
    keys = [tuple(int(x) for x in n.split("_")) for n in names]
    assert keys == sorted(keys) and len(set(keys)) == len(keys)
    assert names.index("9_2") < names.index("9_10") < names.index("10_1")


def test_names_returns_a_fresh_list():
    vkt.knots.names().clear()
    assert len(vkt.knots.names()) == len(list(REPO_KNOTS.iterdir()))


def test_path_is_the_installed_copy_with_the_repository_content():
    p = vkt.knots.path("5_2")
    assert p.is_absolute() and p.name == "knot.5_2.fseries"
    assert p.read_bytes() == (REPO_KNOTS / "knot.5_2.fseries").read_bytes()


@pytest.mark.parametrize("name", ["11_1", "3-1", "", "knot.3_1", "3_1 "], ids=repr)
def test_unknown_name_says_how_to_list_the_names(name):
    with pytest.raises(ValueError, match=r"name: unknown knot .*vkt\.knots\.names\(\) lists"):
        vkt.knots.path(name)
    with pytest.raises(ValueError, match=r"vkt\.knots\.names\(\)"):
        vkt.knots.load(name)
    with pytest.raises(ValueError, match=r"vkt\.knots\.names\(\)"):
        vkt.knots.system(name)


def test_name_of_the_wrong_type_is_a_type_error():
    with pytest.raises(TypeError, match="name must be a str"):
        vkt.knots.path(31)


def test_load_samples_the_largest_block_at_the_resolution():
    knot = vkt.knots.load("5_2", resolution=200)
    assert knot.name == "5_2" and knot.points.shape == (200, 3) and knot.harmonics == 5
    blocks = vktbindings.parse_fseries_multi(str(REPO_KNOTS / "knot.5_2.fseries"))
    s = (2 * np.pi * np.arange(200) / 200).tolist()
    expected = np.array(vktbindings.evaluate_fourier_block(blocks[0], s))
    # The same compiled evaluation at the same parameters: identical.
    np.testing.assert_array_equal(knot.points, expected)


def test_load_needs_little_more_memory_than_its_result():
    # The samples are computed straight into the result array: peak traced memory at most
    # twice the points (it was 11.5 times through lists of Python floats).
    resolution = 400_000
    vkt.knots.load("3_1", resolution=64)  # imports and caches outside the measurement
    tracemalloc.start()
    try:
        knot = vkt.knots.load("3_1", resolution=resolution)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert knot.points.nbytes == resolution * 24
    assert peak <= 2 * knot.points.nbytes, peak / knot.points.nbytes


@pytest.mark.parametrize("resolution", [4, 7, 1000, 4099])
def test_load_samples_bit_for_bit_as_the_compiled_evaluation(resolution):
    # The oracle is the general evaluation at the parameters (i * 2π) / n formed in NumPy.
    knot = vkt.knots.load("8_19", resolution=resolution)
    blocks = vktbindings.parse_fseries_multi(str(vkt.knots.path("8_19")))
    best = blocks[vktbindings.index_of_largest_block(blocks)]
    s = np.arange(resolution, dtype=np.float64) * 6.283185307179586 / resolution
    expected = np.array(vktbindings.evaluate_fourier_block(best, s.tolist()))
    assert knot.points.tobytes() == expected.tobytes()


def test_system_is_initialised_like_the_systems_own_loader(monkeypatch):
    system = vkt.knots.system("4_1", resolution=300, circulation=2.0)
    # Oracle: the same loader pointed at the repository's copy by the documented variable.
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(REPO_KNOTS))
    reference = vktbindings.VortexKnotSystem(2.0)
    reference.initialize_knot_from_name("4_1", 300)
    assert system.get_positions() == reference.get_positions()
    system.evolve(1e-4, 1)
    reference.evolve(1e-4, 1)
    assert system.get_positions() == reference.get_positions()


def test_system_restores_the_environment(monkeypatch):
    import os

    vkt.knots.system("3_1", resolution=50)
    assert "VKT_KNOT_DATA_DIR" not in os.environ
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", "/nowhere")
    vkt.knots.system("3_1", resolution=50)
    assert os.environ["VKT_KNOT_DATA_DIR"] == "/nowhere"


def test_data_dir_serves_the_systems_own_search(monkeypatch):
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(vkt.knots.data_dir()))
    system = vktbindings.VortexKnotSystem()
    system.initialize_knot_from_name("3_1", 100)
    assert len(system.get_positions()) == 100


@pytest.mark.parametrize(
    ("kwargs", "error", "message"),
    [
        ({"resolution": 0}, ValueError, "resolution must be a positive integer, got 0"),
        ({"resolution": -5}, ValueError, "resolution must be a positive integer, got -5"),
        ({"resolution": 2.5}, TypeError, "resolution must be an integer, got float"),
        ({"circulation": float("nan")}, ValueError, "circulation must be finite, got nan"),
        ({"circulation": float("inf")}, ValueError, "circulation must be finite, got inf"),
    ],
    ids=[
        "zero-resolution",
        "negative-resolution",
        "float-resolution",
        "nan-circulation",
        "inf-circulation",
    ],
)
def test_system_rejects_bad_arguments(kwargs, error, message):
    with pytest.raises(error, match=re.escape(message)):
        vkt.knots.system("3_1", **kwargs)
