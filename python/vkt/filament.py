"""``Filament``: a closed vortex filament from the user's own curve, advanced in time.

The filament moves under its own Biot–Savart velocity, the law and the discretisation of
``vktbindings.VortexKnotSystem``: every point carries the tangent (p[i+1] − p[i−1]) / 2 and
the velocity at a point sums Γ/(4π) · t_j × (r − p_j) / |r − p_j|³ over all other points.
A step is explicit Euler, bit for bit the system's own step.

The stepping is split into ``velocity`` (the law) and ``_advance`` (the scheme), so that a
core radius, other integrators or remeshing can replace one part without the other.
"""

from __future__ import annotations

from collections.abc import Callable
from typing import TYPE_CHECKING

import numpy as np
from numpy.typing import ArrayLike

from . import _checks, _native
from ._checks import FloatArray

if TYPE_CHECKING:
    import vktbindings

    from .knot import Knot

__all__ = ["Filament", "FilamentBlowUpError"]

#: ``callback(step, filament)``, called after each step (``step`` counts from 1 in the run).
Callback = Callable[[int, "Filament"], object]


class FilamentBlowUpError(FloatingPointError):
    """The filament left the range where its time steps mean anything (NaN, inf, a jump)."""


class Filament:
    """A closed vortex filament: (N, 3) points (N >= 3, last point not repeated), circulation."""

    #: Fewest points a filament may have.
    min_points = 3

    def __init__(self, points: ArrayLike, circulation: float = 1.0) -> None:
        self._points = _checks.curve(points, "points", min_points=self.min_points)
        self._circulation = _checks.finite_float(circulation, "circulation")
        self._time = 0.0
        self._steps = 0

    @classmethod
    def from_knot(cls, knot: Knot, circulation: float = 1.0) -> Filament:
        """A filament through the points of a ``Knot``."""
        return cls(knot.points, circulation)

    @classmethod
    def from_system(
        cls, system: vktbindings.VortexKnotSystem, circulation: float = 1.0
    ) -> Filament:
        """A filament with the points of a ``VortexKnotSystem`` (ValueError if it has none).

        The system does not expose its circulation: pass the value it was built with. A
        system loaded from a file repeats its first point at the end (up to rounding); the
        repeat is dropped, as the filament closes itself.
        """
        positions = system.get_positions()
        _checks.initialised_system(positions, "system")
        pts = np.array(positions, dtype=np.float64)
        # The repeat is the series at 2π, equal to its start up to rounding.
        size = float(np.ptp(pts, axis=0).max()) if len(pts) > 1 else 0.0
        if len(pts) > 1 and float(np.abs(pts[0] - pts[-1]).max()) <= 1e-9 * size:
            pts = pts[:-1]
        return cls(pts, circulation)

    @property
    def points(self) -> FloatArray:
        """A copy of the current (N, 3) points."""
        return self._points.copy()

    @property
    def circulation(self) -> float:
        """The circulation Γ."""
        return self._circulation

    @property
    def time(self) -> float:
        """Time advanced so far (sum of the steps' dt)."""
        return self._time

    @property
    def steps_taken(self) -> int:
        """Number of steps taken so far."""
        return self._steps

    def __len__(self) -> int:
        return len(self._points)

    def __repr__(self) -> str:
        return (
            f"<vkt.Filament: {len(self)} points, circulation {self._circulation}, t = {self._time}>"
        )

    def tangents(self) -> FloatArray:
        """The tangent (p[i+1] − p[i−1]) / 2 at every point, (N, 3), not normalised."""
        p = self._points
        return (np.roll(p, -1, axis=0) - np.roll(p, 1, axis=0)) * 0.5

    def velocity(self) -> FloatArray:
        """The self-induced Biot–Savart velocity at every point, (N, 3)."""
        return _native.biot_savart_self_velocity(self._points, self.tangents(), self._circulation)

    def _advance(self, dt: float) -> FloatArray:
        # One explicit Euler step, in the operand order of the compiled system (dt·v + p).
        return dt * self.velocity() + self._points

    def step(self, dt: float) -> FloatArray:
        """Advance by one time step ``dt`` > 0; returns a copy of the new points."""
        dt = _checks.positive_float(dt, "dt")
        self._take_step(dt, self._steps + 1)
        return self.points

    def evolve(
        self,
        dt: float,
        steps: int,
        callback: Callback | None = None,
        progress: bool = False,
    ) -> FloatArray:
        """Take ``steps`` steps of size ``dt``; returns a copy of the final points.

        ``callback(step, filament)`` runs after every step (``step`` = 1 .. steps).
        ``progress=True`` shows a tqdm progress bar (tqdm must be installed). A step that
        gives a NaN or infinite coordinate, or moves a point farther than the filament's
        size, raises ``FilamentBlowUpError`` naming the step; the filament keeps the points
        of the step before.
        """
        dt = _checks.positive_float(dt, "dt")
        steps = _checks.positive_int(steps, "steps")
        if callback is not None and not callable(callback):
            raise TypeError(f"callback must be callable, got {type(callback).__name__}")
        counter: range = range(1, steps + 1)
        bar = None
        if progress:
            try:
                from tqdm.auto import tqdm
            except ImportError:
                raise ImportError(
                    "Filament.evolve(progress=True) needs tqdm: pip install tqdm"
                ) from None
            bar = tqdm(total=steps, desc="Filament.evolve", unit="step")
        try:
            for i in counter:
                self._take_step(dt, i)
                if bar is not None:
                    bar.update(1)
                if callback is not None:
                    callback(i, self)
        finally:
            if bar is not None:
                bar.close()
        return self.points

    def _take_step(self, dt: float, label: int) -> None:
        new = self._advance(dt)
        finite = np.isfinite(new).all()
        if finite:
            size = float(np.linalg.norm(self._points.max(axis=0) - self._points.min(axis=0)))
            jump = float(np.sqrt(((new - self._points) ** 2).sum(axis=1)).max())
        if not finite or jump > size:
            what = (
                "a NaN or infinite coordinate"
                if not finite
                else (f"a point moved {jump:.3g}, more than the filament's size {size:.3g}")
            )
            raise FilamentBlowUpError(
                f"Filament blew up at step {label} (t = {self._time + dt:.6g}, dt = {dt:g}): "
                f"{what}; reduce dt (stable steps scale with the square of the point spacing)"
            )
        self._points = new
        self._time += dt
        self._steps += 1
