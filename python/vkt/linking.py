"""Linking numbers of closed curves, exact for polygons however close they come.

``vktbindings.compute_linking_number`` evaluates the Gauss double integral with one point per
segment; it gives the wrong integer when two strands pass closer than about a fifth of a
segment. The functions here sum the exact signed solid angles of segment pairs instead, so the
result is the linking number of the two polygons whenever they do not touch. Use these.

Sign: the linking number of two oriented curves is the sum of the signs of the crossings where
the first passes over the second, with a crossing positive when the over-strand turns
counter-clockwise onto the under-strand (the right-handed Hopf link has +1).
"""

from __future__ import annotations

from collections.abc import Sequence

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _checks, _native

__all__ = ["linking_matrix", "linking_number"]

# The exact sum is an integer up to rounding (about 1e-12 for curves of 10^4 points); a value
# farther than this from every integer means the curves touch or cross.
_INTEGER_TOLERANCE = 1e-6


def linking_matrix(curves: Sequence[ArrayLike]) -> NDArray[np.int64]:
    """Linking numbers of every pair of closed curves, an (F, F) int array with zeros on the
    diagonal.

    Args:
        curves: F closed curves, each an (N, 3) array-like of at least 3 points (the last
            point joins the first; a repeated closing point is dropped), in any unit of length.

    Raises:
        ValueError: a curve is malformed, or two curves cross (the linking number is then not
            defined). Curves that only touch at a vertex are not detected: they get the linking
            number of the curves pulled apart there.

    Example:
        >>> import numpy as np, vkt.linking
        >>> t = np.linspace(0, 2 * np.pi, 64, endpoint=False)
        >>> a = np.c_[np.cos(t), np.sin(t), 0 * t]
        >>> b = np.c_[1 + np.cos(t), 0 * t, np.sin(t)]
        >>> vkt.linking.linking_matrix([a, b]).tolist()
        [[0, 1], [1, 0]]
    """
    arrays = []
    for i, curve in enumerate(curves):
        points = _checks.curve(curve, f"curves[{i}]", min_points=3)
        if len(points) > 3 and np.array_equal(points[0], points[-1]):
            points = points[:-1]
        arrays.append(points)
    if not arrays:
        return np.zeros((0, 0), dtype=np.int64)
    stacked = np.concatenate(arrays)
    # One frame for all curves: centred and of unit size, so nothing depends on the unit.
    stacked = stacked - stacked.mean(axis=0)
    size = float(np.abs(stacked).max())
    if size > 0.0:
        stacked = stacked / size
    counts = np.array([len(a) for a in arrays], dtype=np.int64)
    values = _native.filament_linking_matrix(np.ascontiguousarray(stacked), counts)
    rounded = np.rint(values)
    off = np.abs(values - rounded)
    if (off > _INTEGER_TOLERANCE).any() or not np.isfinite(values).all():
        f, g = np.unravel_index(int(np.argmax(np.nan_to_num(off, nan=1.0))), off.shape)
        raise ValueError(
            f"curves: curves {f} and {g} touch or cross (the sum of solid angles is "
            f"{values[f, g]:.6g}, not an integer)"
        )
    return rounded.astype(np.int64)


def linking_number(first: ArrayLike, second: ArrayLike) -> int:
    """Linking number of two closed curves (see `linking_matrix`)."""
    return int(linking_matrix([first, second])[0, 1])
