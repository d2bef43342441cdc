"""Pictures of knots with matplotlib (optional: imported here, when a picture is asked for).

``plot_diagram`` draws the knot diagram of the projection that ``Knot.pd`` comes from: the
directions are those the PD extraction tries, in its order, and the first with the most
crossings is used (its acceptance rules included), so the picture shows the crossings of
the code. The under-strand of every crossing is drawn with a gap.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any

import numpy as np

from . import _native
from ._checks import FloatArray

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
    if hasattr(ax, "set_box_aspect"):
        extent = np.ptp(closed, axis=0)
        ax.set_box_aspect(tuple(np.maximum(extent, 1e-3 * extent.max())))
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


def _crossings(q: FloatArray, z: FloatArray) -> list[tuple[int, float, int, float, bool]]:
    """Accepted crossings (i, t, j, u, i_over) of the closed planar polygon q with depths z."""
    n = len(q)
    a, b = q, np.roll(q, -1, axis=0)
    za, zb = z, np.roll(z, -1)
    found = []
    for i in range(n - 2):
        j = np.arange(i + 2, n if i > 0 else n - 1)
        if len(j) == 0:
            continue
        c, dd = a[j], b[j]
        denom = (c[:, 1] - dd[:, 1]) * (a[i, 0] - b[i, 0]) - (a[i, 1] - b[i, 1]) * (
            c[:, 0] - dd[:, 0]
        )
        ok = np.abs(denom) >= 1e-12
        safe = np.where(ok, denom, 1.0)
        dx, dy = a[i, 0] - c[:, 0], a[i, 1] - c[:, 1]
        t = ((c[:, 1] - dd[:, 1]) * dx - (c[:, 0] - dd[:, 0]) * dy) / safe
        u = ((a[i, 1] - b[i, 1]) * dx - (a[i, 0] - b[i, 0]) * dy) / safe
        lo, hi = 1e-12, 0.999999999999
        ok &= (t > lo) & (t < hi) & (u > lo) & (u < hi)
        for k in np.flatnonzero(ok):
            jj = int(j[k])
            depth_i = za[i] + (zb[i] - za[i]) * t[k]
            depth_j = za[jj] + (zb[jj] - za[jj]) * u[k]
            if abs(depth_i - depth_j) < _DEPTH_TOL:
                continue
            e, f = b[i] - a[i], b[jj] - a[jj]
            cos = float(e @ f) / ((np.hypot(*e) + 1e-18) * (np.hypot(*f) + 1e-18))
            angle = np.degrees(np.arccos(abs(min(max(cos, -1.0), 1.0))))
            if angle < _MIN_ANGLE_DEG:
                continue
            found.append((i, float(t[k]), jj, float(u[k]), bool(depth_i > depth_j)))
    return found


def projection(
    knot: Knot,
) -> tuple[FloatArray, list[tuple[int, float, int, float, bool]]]:
    """Planar points (N, 2) and crossings (i, t, j, u, i_over) of the PD projection."""
    best: tuple[FloatArray, list[tuple[int, float, int, float, bool]]] | None = None
    for d in _native.projection_directions(_TRIES, _SEED):
        q, z = _project(knot.points, d)
        found = _crossings(q, z)
        if best is None or len(found) > len(best[1]):
            best = (q, found)
    assert best is not None
    return best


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
    gap = 0.025 * float(np.hypot(*np.ptp(q, axis=0)))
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
