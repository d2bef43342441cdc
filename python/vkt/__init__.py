"""The vortex-knot toolkit: knots by name, their geometry and topology, vortex filaments.

``vkt`` is the package to import. It works on NumPy arrays and calls the compiled core;
``vktbindings`` is the exact low-level module below it.
"""

from importlib.metadata import PackageNotFoundError, version

try:
    __version__ = version("vktbindings")
except PackageNotFoundError:  # running from a source tree that was never installed
    __version__ = "0+unknown"

from . import knots
from .filament import Filament
from .knot import Knot

__all__ = ["Filament", "Knot", "__version__", "knots"]
