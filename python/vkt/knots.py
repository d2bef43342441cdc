"""The catalogue of shipped knots: names, files and loading, from any working directory.

The knot files (``knot.<name>.fseries``) are installed with the package, in ``vkt/knot_data``;
names are KnotInfo's (``3_1``, ``4_1``, ``5_2``, ...). An unknown name raises ValueError
(a well-formed string that is not in the table is a bad value, not a missing mapping key),
whose message says how to list the names.

Examples
--------
>>> import vkt
>>> vkt.knots.names()[:3]
['3_1', '4_1', '5_1']
>>> vkt.knots.load("3_1", resolution=200).points.shape
(200, 3)
"""

from __future__ import annotations

import os
import re
import threading
from functools import cache
from pathlib import Path
from typing import TYPE_CHECKING

import vktbindings

from . import _checks

if TYPE_CHECKING:
    from .knot import Knot

__all__ = ["DEFAULT_RESOLUTION", "data_dir", "load", "names", "path", "system"]

#: Samples per knot when no resolution is given (the default of ``VortexKnotSystem``).
DEFAULT_RESOLUTION = 1000

_FILE_PATTERN = re.compile(r"^knot\.(.+)\.fseries$")
_TABLE_NAME = re.compile(r"^(\d+)_(\d+)$")

# Setting VKT_KNOT_DATA_DIR for one call of the system's loader is a process-wide change;
# the lock keeps two calls of `system` from interleaving theirs.
_ENV_LOCK = threading.Lock()


@cache
def data_dir() -> Path:
    """The folder that holds the shipped ``knot.<name>.fseries`` files."""
    installed = Path(__file__).resolve().parent / "knot_data"
    if installed.is_dir():
        return installed
    # A source checkout that was never installed keeps the files in src/knot_fseries.
    source = Path(__file__).resolve().parents[2] / "src" / "knot_fseries"
    if source.is_dir():
        return source
    raise FileNotFoundError(f"vkt.knots: the knot data folder is missing (looked in {installed})")


def _table_order(name: str) -> tuple[int, int, int, str]:
    # Knot-table order: crossing number, then index, numerically; other names sort last.
    match = _TABLE_NAME.match(name)
    if match:
        return (0, int(match.group(1)), int(match.group(2)), name)
    return (1, 0, 0, name)


@cache
def _names() -> tuple[str, ...]:
    found = []
    for entry in data_dir().iterdir():
        match = _FILE_PATTERN.match(entry.name)
        if match and entry.is_file():
            found.append(match.group(1))
    return tuple(sorted(found, key=_table_order))


def names() -> list[str]:
    """Names of the shipped knots in knot-table order: 3_1, 4_1, 5_1, 5_2, ..., 10_124."""
    return list(_names())


def path(name: str) -> Path:
    """Path of the shipped file of the knot ``name``; ValueError for an unknown name."""
    if not isinstance(name, str):
        raise TypeError(f"name must be a str, got {type(name).__name__}")
    if name not in _names():
        raise ValueError(
            f"name: unknown knot {name!r}; vkt.knots.names() lists the "
            f"{len(_names())} shipped knots ({', '.join(_names()[:4])}, ...)"
        )
    return data_dir() / f"knot.{name}.fseries"


def load(name: str, resolution: int = DEFAULT_RESOLUTION) -> Knot:
    """The shipped knot ``name`` as a ``Knot`` sampled at ``resolution`` points.

    Parameters
    ----------
    name
        A name of ``names()``, KnotInfo's (``"3_1"``, ``"10_124"``).
    resolution
        Points sampled from the knot's Fourier series, evenly in its parameter; at least 4.

    Returns
    -------
    Knot
        The (resolution, 3) points (last not repeated) and the series, in the files' unit of
        length (the shipped knots are about 2 in root-mean-square radius).

    Raises
    ------
    ValueError
        For an unknown name (the message says that ``names()`` lists them) or a resolution
        below 4; TypeError for a name that is not a str.

    Examples
    --------
    >>> load("4_1", resolution=300).points.shape
    (300, 3)
    """
    from .knot import Knot

    return Knot.from_name(name, resolution=resolution)


def system(
    name: str, resolution: int = DEFAULT_RESOLUTION, circulation: float = 1.0
) -> vktbindings.VortexKnotSystem:
    """A ``vktbindings.VortexKnotSystem`` initialised with the shipped knot ``name``.

    The system is initialised by its own ``initialize_knot_from_name``, so its points are
    exactly those that method gives (``resolution`` samples, the last repeating the first).
    The system has no way to receive points, so its file search is pointed at the catalogue
    by setting ``VKT_KNOT_DATA_DIR`` for the duration of the call (under a lock; the previous
    value is restored afterwards). To do the same by hand from any folder, set
    ``VKT_KNOT_DATA_DIR`` to ``str(vkt.knots.data_dir())``.
    """
    file = path(name)
    resolution = _checks.positive_int(resolution, "resolution")
    circulation = _checks.finite_float(circulation, "circulation")
    result = vktbindings.VortexKnotSystem(circulation)
    with _ENV_LOCK:
        previous = os.environ.get("VKT_KNOT_DATA_DIR")
        os.environ["VKT_KNOT_DATA_DIR"] = str(file.parent)
        try:
            result.initialize_knot_from_name(name, resolution)
        finally:
            if previous is None:
                del os.environ["VKT_KNOT_DATA_DIR"]
            else:
                os.environ["VKT_KNOT_DATA_DIR"] = previous
    return result
