"""Import behaviour, registration order and the module docstring."""

import importlib
import os
import shutil
import subprocess
import sys
import sysconfig
import textwrap

import pytest

import registration_table

DOCSTRING = "VKT Core Bindings (backwards compatibility alias)"


def public_names(module) -> list[str]:
    return [name for name in vars(module) if not name.startswith("_")]


def run_python(code: str, **env) -> subprocess.CompletedProcess:
    """Runs code in a fresh interpreter (nothing imported or called before it)."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        check=False,
        env={**os.environ, **env},
    )


def test_docstring_is_set_first(vkt):
    assert vkt.__doc__ == DOCSTRING
    assert len(vkt.__doc__) == 49
    # __doc__ is the first attribute the body sets, before any binding.
    names = list(vars(vkt))
    assert names.index("__doc__") < names.index("BiotSavart")


def test_names_follow_registration_order(vkt):
    assert public_names(vkt) == registration_table.expected_names()


def test_every_binding_lives_in_the_module_itself(vkt):
    for name in public_names(vkt):
        obj = getattr(vkt, name)
        if isinstance(obj, type):
            assert obj.__module__ == "vktbindings", name


@pytest.mark.binding_framework
def test_reimport_returns_the_cached_module(vkt, monkeypatch):
    marker = object()
    monkeypatch.setattr(vkt, "_reimport_marker", marker, raising=False)
    monkeypatch.delitem(sys.modules, "vktbindings")
    again = importlib.import_module("vktbindings")
    assert again is vkt
    # The body did not run again: an attribute set after the first import survives.
    assert again._reimport_marker is marker


def test_no_all_before_list_bindings():
    result = run_python(
        """
        import vktbindings
        print(hasattr(vktbindings, "__all__"))
        vktbindings.list_bindings()
        print(hasattr(vktbindings, "__all__"))
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["False", "True"]


@pytest.mark.binding_framework
def test_subinterpreters_are_refused():
    result = run_python(
        """
        import _interpreters
        interp = _interpreters.create()
        failure = _interpreters.exec(interp, "import vktbindings")
        print(failure.type.__name__, failure.msg, sep=": ")
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == (
        "ImportError: module vktbindings does not support loading in subinterpreters"
    )


@pytest.fixture(scope="module")
def fake_version_library(tmp_path_factory):
    """A shared library whose Py_GetVersion returns the text in $VKT_FAKE_PY_VERSION.

    Preloaded into a fresh interpreter, it takes the place of the interpreter's own
    Py_GetVersion for the extension's import-time check (libpython must be shared).
    """
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None or not sysconfig.get_config_var("Py_ENABLE_SHARED"):
        pytest.skip("needs a C compiler and a shared libpython to interpose Py_GetVersion")
    folder = tmp_path_factory.mktemp("fakeversion")
    source = folder / "fake_version.c"
    source.write_text(
        "#include <stdlib.h>\n"
        'const char *Py_GetVersion(void) { return getenv("VKT_FAKE_PY_VERSION"); }\n'
    )
    library = folder / "libfakeversion.so"
    subprocess.run([compiler, "-shared", "-fPIC", "-o", library, source], check=True)
    return library


@pytest.mark.parametrize(
    ("version", "accepted"),
    [
        ("3.13.1 (main, Jan 1 2026) [GCC]", True),
        ("3.13 (main)", True),
        ("3.12.7 (main, Oct 1 2024) [GCC]", False),
        ("3.130.0 (future)", False),
    ],
    ids=["patch-release", "bare-minor", "older-minor", "longer-minor"],
)
@pytest.mark.binding_framework
def test_interpreter_version_check(fake_version_library, version, accepted):
    result = run_python(
        """
        try:
            import vktbindings
        except ImportError as error:
            print(error)
        else:
            print("imported")
        """,
        # Keep what is already preloaded (a sanitizer runtime must stay first).
        LD_PRELOAD=f"{os.environ.get('LD_PRELOAD', '')} {fake_version_library}".strip(),
        VKT_FAKE_PY_VERSION=version,
    )
    assert result.returncode == 0, result.stderr
    expected = (
        "imported"
        if accepted
        else "Python version mismatch: module was compiled for Python 3.13, but the "
        f"interpreter version is incompatible: {version}."
    )
    assert result.stdout.strip() == expected


@pytest.fixture
def restore_all(vkt):
    """list_bindings sets __all__; put the module back as import left it."""
    yield
    vars(vkt).pop("__all__", None)


def test_list_bindings_classifies_registered_names(vkt, restore_all):
    result = vkt.list_bindings()
    expected = registration_table.expected_classification()
    assert {key: result[key] for key in expected} == expected
    assert result["attributes"] == ["EFFECTIVE_FLUID", "CORE_DOMINATED"]
    for name in ("DensityRegime", "GoldenNLSClosure", "VKTGravity"):
        assert name in result["classes"]
    for name in ("lamb_oseen_velocity", "hill_velocity", "compute_time_dilation_map"):
        assert name in result["functions"]
