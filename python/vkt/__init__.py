"""The vortex-knot toolkit: knots by name, their geometry and topology, vortex filaments.

``vkt`` is the package to import. It works on NumPy arrays and calls the compiled core;
``vktbindings`` is the exact low-level module below it.
"""

from importlib import metadata as _metadata

try:
    __version__ = _metadata.version("vktbindings")
except _metadata.PackageNotFoundError:  # running from a source tree that was never installed
    __version__ = "0+unknown"

from . import knots, pdcodes, plot
from .dynamics import FilamentSystem, kelvin_ring_speed
from .filament import Filament, FilamentBlowUpError
from .identify import Identification, identify
from .knot import Knot

__all__ = [
    "Filament",
    "FilamentBlowUpError",
    "FilamentSystem",
    "Identification",
    "Knot",
    "__version__",
    "identify",
    "kelvin_ring_speed",
    "knots",
    "pdcodes",
    "plot",
]
