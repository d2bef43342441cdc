"""The vkt package as installed: version, type markers, stubs, lazy optional imports."""

import subprocess
import sys
from importlib.metadata import version
from pathlib import Path

import vkt
import vktbindings


def test_version_is_the_distribution_version():
    assert vkt.__version__ == version("vktbindings")


def test_type_markers_and_stubs_are_installed():
    package = Path(vkt.__file__).parent
    assert (package / "py.typed").is_file()
    # A stub-only package beside the module, which type checkers find in site-packages.
    stub = Path(vktbindings.__file__).parent / "vktbindings-stubs" / "__init__.pyi"
    assert stub.is_file()
    # Every public name of the module has a declaration in the stub (stubtest checks more).
    text = stub.read_text()
    missing = [n for n in dir(vktbindings) if not n.startswith("_") and n not in text]
    assert missing == []
    assert (package / "_native.pyi").is_file()


def test_import_needs_no_optional_package(tmp_path):
    code = (
        "import sys, vkt, vkt.knots, vkt.knot, vkt.filament, vkt.plot\n"
        "assert 'matplotlib' not in sys.modules and 'tqdm' not in sys.modules\n"
        "print(vkt.knots.load('3_1', resolution=50).length > 0)\n"
    )
    out = subprocess.run(
        [sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, check=True
    )
    assert out.stdout.strip() == "True"


def test_public_names_are_the_ones_documented():
    public = {name for name in vars(vkt) if not name.startswith("_")}
    # Submodules appear as attributes once imported; everything else is in __all__.
    modules = {"dynamics", "filament", "identify", "knot", "knots", "pdcodes", "plot"}
    assert public - modules <= set(vkt.__all__)
    assert {"version", "PackageNotFoundError"}.isdisjoint(public)
    # The pictures are reachable after a plain `import vkt`, without matplotlib loaded.
    assert callable(vkt.plot.plot_diagram)
