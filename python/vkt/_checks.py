"""Argument checks shared by the whole package: one helper per rule, each naming the argument.

Every public function of ``vkt`` checks its arguments with these helpers before any work, so
a user sees the same message for the same mistake everywhere.
"""

from __future__ import annotations

import errno
import math
import numbers
import os
from pathlib import Path
from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray

FloatArray = NDArray[np.float64]


def _rows(value: ArrayLike, name: str, columns: int, shape: str, what: str) -> FloatArray:
    """``value`` as a new C-contiguous float64 array of ``columns`` columns (an empty sequence
    gives zero rows); ValueError naming ``name`` for anything that is not rows of numbers."""
    if isinstance(value, np.ndarray) and value.dtype.kind == "c":
        raise ValueError(f"{name} must be an {shape} array of real {what}, got a complex array")
    try:
        arr = np.array(value, dtype=np.float64, copy=True, order="C")
    except (TypeError, ValueError) as exc:
        raise ValueError(f"{name} must be an {shape} array of {what}: {exc}") from None
    if arr.ndim == 1 and arr.size == 0:
        arr = arr.reshape(0, columns)
    if arr.ndim != 2 or arr.shape[1] != columns:
        raise ValueError(f"{name} must have shape {shape}, got shape {arr.shape}")
    return arr


def curve(points: ArrayLike, name: str = "points", *, min_points: int = 4) -> FloatArray:
    """The curve ``points`` as a new C-contiguous (N, 3) float64 array with finite entries.

    Raises ValueError naming ``name`` for anything that is not N rows of 3 numbers, for an
    empty curve, for fewer than ``min_points`` rows and for a NaN or infinite coordinate.
    """
    arr = _rows(points, name, 3, "(N, 3)", "numbers")
    n = arr.shape[0]
    if n == 0:
        raise ValueError(f"{name} is empty: a curve needs at least {min_points} points")
    if n < min_points:
        raise ValueError(f"{name} has {n} points: a curve needs at least {min_points}")
    finite = np.isfinite(arr).all(axis=1)
    if not finite.all():
        row = int(np.flatnonzero(~finite)[0])
        raise ValueError(f"{name} has a NaN or infinite coordinate in row {row}")
    return arr


def positive_int(value: Any, name: str) -> int:
    """``value`` as an int >= 1; TypeError for a non-integer, ValueError when it is not positive."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, got {type(value).__name__}")
    if value <= 0:
        raise ValueError(f"{name} must be a positive integer, got {value}")
    return int(value)


#: Most worker threads a kernel may be asked for (far beyond any machine's cores).
MAX_THREADS = 1024


def thread_count(value: Any, name: str = "threads") -> int:
    """``value`` as a worker-thread count 0 .. MAX_THREADS (0: the kernels' default); an
    integral float such as 2.0 is accepted, anything else is a ValueError naming ``name``."""
    try:
        number = float(value) if isinstance(value, numbers.Real) else math.nan
    except OverflowError:  # an int beyond the range of float
        number = math.inf
    ok = not isinstance(value, bool) and number.is_integer() and 0 <= number <= MAX_THREADS
    if not ok:
        raise ValueError(f"{name} must be an integer from 0 to {MAX_THREADS}, got {value!r}")
    return int(number)


def finite_float(value: Any, name: str) -> float:
    """``value`` as a finite float; TypeError for a non-number, ValueError for NaN or inf."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, got {type(value).__name__}")
    result = float(value)
    if not math.isfinite(result):
        raise ValueError(f"{name} must be finite, got {result}")
    return result


def positive_float(value: Any, name: str) -> float:
    """``value`` as a finite float > 0 (a time step, a length)."""
    result = finite_float(value, name)
    if result <= 0.0:
        raise ValueError(f"{name} must be positive, got {result}")
    return result


def existing_file(path: str | os.PathLike[str], name: str = "path") -> Path:
    """``path`` as a Path to an existing file; FileNotFoundError when there is none."""
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"{name} must be a str or os.PathLike, got {type(path).__name__}")
    result = Path(path)
    if not result.exists():
        raise FileNotFoundError(errno.ENOENT, f"{name}: no such file", str(result))
    if result.is_dir():
        raise IsADirectoryError(errno.EISDIR, f"{name}: is a directory, not a file", str(result))
    return result


def coefficients(rows: ArrayLike, name: str = "block") -> FloatArray:
    """Fourier coefficients as a new (H, 6) float64 array, H >= 1, all finite.

    Row k-1 holds harmonic k as ``a_x b_x a_y b_y a_z b_z``.
    """
    arr = _rows(rows, name, 6, "(H, 6)", "coefficients")
    if arr.shape[0] == 0:
        raise ValueError(f"{name} has no harmonics")
    if not np.isfinite(arr).all():
        raise ValueError(f"{name} has a NaN or infinite coefficient")
    return arr


def initialised_system(points: list[list[float]], name: str = "system") -> None:
    """Raise ValueError when a ``VortexKnotSystem`` holds no points yet."""
    if len(points) == 0:
        raise ValueError(
            f"{name} is not initialised (it has no points): call one of its initialize_* "
            "methods or use vkt.knots.system(name) first"
        )
