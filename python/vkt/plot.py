"""Pictures of knots with matplotlib (optional: imported here, when a picture is asked for).

``plot_diagram`` draws the knot diagram that ``Knot.pd`` is the code of: the curve seen along
``Knot.projection_direction`` (the fixed direction with the fewest crossings), with the
crossings the diagram extractor found there. The under-strand of every crossing is drawn
with a gap of the same length.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, cast

import numpy as np

from . import _native
from ._checks import FloatArray

if TYPE_CHECKING:
    from matplotlib.axes import Axes

    from .knot import Knot

__all__ = ["plot_curve", "plot_diagram", "projection"]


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


def _plane_basis(d: FloatArray) -> tuple[FloatArray, FloatArray]:
    # The diagram extractor's right-handed plane basis (u, v) with u x v = d.
    h = np.array([1.0, 0.0, 0.0]) if abs(d[0]) < 0.9 else np.array([0.0, 1.0, 0.0])
    u = np.cross(d, h)
    u = u / np.linalg.norm(u)
    return u, np.cross(d, u)


def projection(
    knot: Knot,
) -> tuple[FloatArray, list[tuple[int, float, int, float, bool]]]:
    """Planar points (N, 2) of the curve seen along ``knot.projection_direction`` and its
    crossings (i, t, j, u, i_over): segment i at fraction t crosses segment j at fraction u,
    i < j, and i_over says whether segment i passes over. These are the crossings of
    ``knot.pd``, in its order."""
    points = knot._normalised
    d = np.asarray(knot.projection_direction, dtype=np.float64)
    d = d / np.linalg.norm(d)
    _, segments, fractions, a_over = _native.curve_diagram_crossings(points, tuple(d))
    u, v = _plane_basis(d)
    q = np.column_stack([points @ u, points @ v])
    found = [
        (int(s[0]), float(f[0]), int(s[1]), float(f[1]), bool(o))
        for s, f, o in zip(segments, fractions, a_over, strict=True)
    ]
    return q, found


def plot_diagram(knot: Knot, ax: Axes | None = None, **line_kwargs: Any) -> Axes:
    """Draw the knot diagram of ``knot``'s PD projection on ``ax`` (a new figure if None).

    Under-strands are interrupted at each crossing, as in a knot table; the title is the knot
    type that `vkt.identify` finds, preceded by the knot's own name when that says otherwise.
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
    ax.set_title(_diagram_title(knot))
    return ax


def _diagram_title(knot: Knot) -> str:
    """The identified knot type, after the knot's own name where that names another knot.

    A catalogue name carries no chirality, so "5_2" identified as "5_2*" (the mirror image
    of the table's drawing) is titled "5_2*".
    """
    found = knot.identify().status
    if knot.name is None or knot.name == found.removesuffix("*"):
        return found
    return f"{knot.name}: {found}"
