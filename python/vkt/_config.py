"""``vkt.show_config()``: what this installation runs with, for bug reports and benchmarks."""

from __future__ import annotations

import importlib
import platform
import sys
from typing import IO, Any

from . import _native

__all__ = ["config", "show_config"]

# Packages vkt imports only where a feature needs them.
_OPTIONAL = ("matplotlib", "tqdm", "networkx")


def _version(module: str) -> str | None:
    try:
        found = importlib.import_module(module)
    except ImportError:
        return None
    return str(getattr(found, "__version__", "installed"))


def config() -> dict[str, Any]:
    """The configuration ``show_config`` prints, as a dict."""
    from . import __version__

    runtime = _native.runtime_config()
    return {
        "vkt": __version__,
        "python": platform.python_version(),
        "numpy": _version("numpy"),
        "machine": platform.machine(),
        "instruction_set": runtime["simd_active"],
        "instruction_set_detected": runtime["simd_detected"],
        "threads": int(runtime["threads"]),
        "optional": {name: _version(name) for name in _OPTIONAL},
    }


def show_config(file: IO[str] | None = None) -> None:
    """Print the version, the instruction set the kernels use, the threads they may use and
    the optional packages found (as ``numpy.show_config()`` does for NumPy).

    The instruction set is the widest the processor runs unless the environment variable
    ``VKT_SIMD`` (scalar, sse2, avx2, avx512) names a narrower one; the thread count is
    ``VKT_NUM_THREADS`` if set, else the processors this process may run on.
    """
    c = config()
    out = file if file is not None else sys.stdout
    lines = [
        f"vkt {c['vkt']} (Python {c['python']}, NumPy {c['numpy']}, {c['machine']})",
        f"  instruction set: {c['instruction_set']} (the processor runs "
        f"{c['instruction_set_detected']}; VKT_SIMD narrows it)",
        f"  threads: {c['threads']} (VKT_NUM_THREADS, else the processors available)",
        "  optional packages: "
        + ", ".join(f"{k} {v}" if v else f"{k} (not installed)" for k, v in c["optional"].items()),
    ]
    print("\n".join(lines), file=out)
