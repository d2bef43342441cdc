"""Pictures of knots with matplotlib (optional: imported here, when a picture is asked for).

``plot_diagram`` draws the knot diagram of the projection that ``Knot.pd`` comes from: the
directions are those the PD extraction tries, in its order, and the first with the most
crossings is used (its acceptance rules included), so the picture shows the crossings of
the code. The under-strand of every crossing is drawn with a gap.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, cast

import numpy as np
from numpy.typing import NDArray

import vktbindings

from . import _native
from ._checks import FloatArray

IntArray = NDArray[np.intp]

if TYPE_CHECKING:
    from matplotlib.axes import Axes

    from .knot import Knot

__all__ = ["plot_curve", "plot_diagram", "projection"]

# The PD extraction's defaults: tries, seed, least crossing angle (degrees), depth tolerance.
_TRIES, _SEED, _MIN_ANGLE_DEG, _DEPTH_TOL = 40, 12345, 1.0, 1e-6


def _pyplot() -> Any:
    try:
        import matplotlib.pyplot as plt
    except ImportError:
        raise ImportError(
            "vkt's pictures need matplotlib: pip install matplotlib "
            "(or the project's demo dependency group)"
        ) from None
    return plt


def plot_curve(knot: Knot, ax: Axes | None = None, **line_kwargs: Any) -> Axes:
    """Draw the closed curve of ``knot`` in 3-D on ``ax`` (a new figure if None)."""
    plt = _pyplot()
    if ax is None:
        ax = plt.figure(figsize=(5, 5)).add_subplot(projection="3d")
    assert ax is not None
    closed = np.vstack([knot.points, knot.points[:1]])
    line_kwargs.setdefault("linewidth", 2.0)
    ax.plot(closed[:, 0], closed[:, 1], closed[:, 2], **line_kwargs)
    if hasattr(ax, "get_zlim"):  # 3-D axes: equal scales on the three axes
        extent = np.ptp(closed, axis=0)
        aspect = tuple(float(e) for e in np.maximum(extent, 1e-3 * extent.max()))
        cast(Any, ax).set_box_aspect(aspect)
    if knot.name is not None:
        ax.set_title(knot.name)
    return ax


def _project(points: FloatArray, d: FloatArray) -> tuple[FloatArray, FloatArray]:
    # Planar coordinates and depths along d, with the PD extraction's choice of axes.
    h = np.array([1.0, 0.0, 0.0]) if abs(d[0]) < 0.9 else np.array([0.0, 1.0, 0.0])
    u = np.cross(d, h)
    u = u / (np.linalg.norm(u) + 1e-18)
    v = np.cross(d, u)
    return np.column_stack([points @ u, points @ v]), points @ d


def _crossings(
    q: FloatArray, z: FloatArray, pairs: tuple[IntArray, IntArray]
) -> list[tuple[int, float, int, float, bool]]:
    """Accepted crossings (i, t, j, u, i_over) of the closed planar polygon q with depths z,
    by the PD extraction's rules, in its order (i, then j); ``pairs`` are the segment pairs."""
    a, b = q, np.roll(q, -1, axis=0)
    candidates = []
    chunk = 1 << 19  # pairs per vector pass, to bound memory for long curves
    for start in range(0, len(pairs[0]), chunk):
        i, j = pairs[0][start : start + chunk], pairs[1][start : start + chunk]
        ai, bi, cj, dj = a[i], b[i], a[j], b[j]
        denom = (cj[:, 1] - dj[:, 1]) * (ai[:, 0] - bi[:, 0]) - (ai[:, 1] - bi[:, 1]) * (
            cj[:, 0] - dj[:, 0]
        )
        ok = np.abs(denom) >= 1e-12
        safe = np.where(ok, denom, 1.0)
        dx, dy = ai[:, 0] - cj[:, 0], ai[:, 1] - cj[:, 1]
        t = ((cj[:, 1] - dj[:, 1]) * dx - (cj[:, 0] - dj[:, 0]) * dy) / safe
        u = ((ai[:, 1] - bi[:, 1]) * dx - (ai[:, 0] - bi[:, 0]) * dy) / safe
        lo, hi = 1e-12, 0.999999999999
        ok &= (t > lo) & (t < hi) & (u > lo) & (u < hi)
        for k in np.flatnonzero(ok):
            candidates.append((int(i[k]), float(t[k]), int(j[k]), float(u[k])))
    za, zb = z, np.roll(z, -1)
    found = []
    for ii, tk, jj, uk in candidates:
        depth_i = za[ii] + (zb[ii] - za[ii]) * tk
        depth_j = za[jj] + (zb[jj] - za[jj]) * uk
        if abs(depth_i - depth_j) < _DEPTH_TOL:
            continue
        e, f = b[ii] - a[ii], b[jj] - a[jj]
        cos = float(e @ f) / ((np.hypot(*e) + 1e-18) * (np.hypot(*f) + 1e-18))
        angle = np.degrees(np.arccos(abs(min(max(cos, -1.0), 1.0))))
        if angle < _MIN_ANGLE_DEG:
            continue
        found.append((ii, tk, jj, uk, bool(depth_i > depth_j)))
    return found


def _pd_size(points: FloatArray, tries: int) -> int:
    # Crossings of the code read from the best of the first `tries` directions (0 if none).
    try:
        return len(vktbindings.pd_from_curve(points, tries, _SEED))
    except RuntimeError:
        return 0


def projection(
    knot: Knot,
) -> tuple[FloatArray, list[tuple[int, float, int, float, bool]]]:
    """Planar points (N, 2) and crossings (i, t, j, u, i_over) of the PD projection.

    The code comes from the first direction (in the PD extraction's order) that gives the
    most crossings; the best count of the first t directions grows with t, so that
    direction is found by bisection on t.
    """
    points = knot.points
    target = len(knot.pd)
    lo, hi = 1, _TRIES
    while lo < hi and target > 0:
        mid = (lo + hi) // 2
        if _pd_size(points, mid) >= target:
            hi = mid
        else:
            lo = mid + 1
    d = _native.projection_directions(lo, _SEED)[lo - 1]
    n = len(points)
    i, j = np.triu_indices(n, k=2)
    keep = ~((i == 0) & (j == n - 1))  # the two segments that meet at point 0
    q, z = _project(points, d)
    return q, _crossings(q, z, (i[keep], j[keep]))


def plot_diagram(knot: Knot, ax: Axes | None = None, **line_kwargs: Any) -> Axes:
    """Draw the knot diagram of ``knot``'s PD projection on ``ax`` (a new figure if None).

    Under-strands are interrupted at each crossing, as in a knot table; the title is the
    knot's name when it has one.
    """
    plt = _pyplot()
    if ax is None:
        ax = plt.figure(figsize=(5, 5)).add_subplot()
    assert ax is not None
    q, found = projection(knot)
    closed = np.vstack([q, q[:1]])
    seg = np.hypot(*np.diff(closed, axis=0).T)
    cum = np.concatenate([[0.0], np.cumsum(seg)])  # arc length at each vertex, n + 1 values
    total = float(cum[-1])
    gap = 0.04 * float(np.hypot(*np.ptp(q, axis=0)))
    under = sorted(
        float(cum[j] + u * seg[j]) if i_over else float(cum[i] + t * seg[i])
        for i, t, j, u, i_over in found
    )
    # Visible stretches between the gaps, in arc length along the projected curve.
    if under:
        starts = [c + gap / 2 for c in under]
        ends = [c - gap / 2 for c in under[1:]] + [under[0] - gap / 2 + total]
        pieces = list(zip(starts, ends, strict=True))
    else:
        pieces = [(0.0, total)]
    # Twice round the curve, so that a piece across the start needs no special case.
    cum2 = np.concatenate([cum[:-1], cum[:-1] + total, [2 * total]])
    pts2 = np.vstack([q, q, q[:1]])
    line_kwargs.setdefault("color", "black")
    line_kwargs.setdefault("linewidth", 2.0)
    for s0, s1 in pieces:
        if s1 <= s0:
            continue
        if s0 >= total:
            s0, s1 = s0 - total, s1 - total
        inner = cum2[(cum2 > s0) & (cum2 < s1)]
        ss = np.concatenate([[s0], inner, [s1]])
        ax.plot(np.interp(ss, cum2, pts2[:, 0]), np.interp(ss, cum2, pts2[:, 1]), **line_kwargs)
    ax.set_aspect("equal")
    ax.set_axis_off()
    if knot.name is not None:
        ax.set_title(knot.name)
    return ax
