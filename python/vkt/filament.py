"""``Filament``: one closed vortex filament from the user's own curve, advanced in time.

Two models, chosen by ``core_radius``:

- ``core_radius=None`` (the default): the law and discretisation of
  ``vktbindings.VortexKnotSystem``. Every point carries the tangent (p[i+1] − p[i−1]) / 2, the
  velocity at a point sums Γ/(4π) · t_j × (r − p_j) / |r − p_j|³ over all other points, and a
  step is explicit Euler, bit for bit the system's own step. Its effective core size is set by
  the point spacing.
- ``core_radius=a``: the vortex-filament method with a physical core (``vkt.FilamentSystem``
  with this one filament): regularised Biot–Savart velocity, RK4 or SSP-RK3 steps, a stable
  step when ``dt`` is not given, remeshing and diagnostics.

Both run through the same loop (``vkt._evolve``): the same argument checks, blow-up test,
progress bar and callback protocol as ``FilamentSystem``.
"""

from __future__ import annotations

from collections.abc import Callable
from typing import TYPE_CHECKING, Literal

import numpy as np
from numpy.typing import ArrayLike

from . import _checks, _curves, _native
from ._checks import FloatArray
from ._evolve import FilamentBlowUpError, Stepper
from .dynamics import Diagnostics, FilamentSystem, Method, closed_polygon

if TYPE_CHECKING:
    import vktbindings

    from .knot import Knot

__all__ = ["Filament", "FilamentBlowUpError"]

#: ``callback(step, filament)``, called after each step with ``step`` = ``steps_taken``;
#: returning ``False`` stops the run.
Callback = Callable[[int, "Filament"], object]

_DEFAULT_CORE_MODEL = 0.25


class Filament(Stepper):
    """A closed vortex filament: (N, 3) points (N >= 3, last point not repeated), circulation Γ.

    ``core_radius=None`` steps the point-sum model of ``VortexKnotSystem`` with explicit Euler;
    ``core_radius=a`` (core model Δ = ``core_model``: 0.25 uniform vorticity, 0.5 hollow core)
    steps the regularised vortex-filament model of ``FilamentSystem`` with RK4 or SSP-RK3.
    ``threads`` sets the worker threads of the regularised kernel (0: VKT_NUM_THREADS or every
    core). Units and signs are stated once in [Units and conventions][units-and-conventions].

    Give a core radius for physics. The point-sum model has no core: its self-induced speed
    depends on the point spacing and does not converge as the spacing goes to zero (a ring
    moves at 0.34, 0.45, 0.56, 0.67 times Γ/R for 64, 256, 1,024, 4,096 points), so it is
    useful only to reproduce ``VortexKnotSystem``. With ``core_radius=a`` a ring moves at
    Kelvin's speed (see ``kelvin_ring_speed``) as the spacing goes to zero.

    Parameters
    ----------
    points
        (N, 3) array-like of the curve, in any unit of length L; the order of the points is
        the filament's orientation, along which its vorticity points.
    circulation
        Γ, in L²/T; its sign turns the flow around. Time then comes in T (a filament of size
        L moves at about Γ/L).
    core_radius
        a, in L; None for the point-sum model.
    core_model
        Δ, a pure number: 0.25 for a core of uniform vorticity, 0.5 for a hollow core.

    Examples
    --------
    >>> import numpy as np
    >>> t = 2 * np.pi * np.arange(64) / 64
    >>> ring = np.column_stack([np.cos(t), np.sin(t), np.zeros_like(t)])
    >>> thin = Filament(ring, circulation=1.0, core_radius=1e-3)
    >>> _ = thin.evolve(t_end=0.1)
    >>> print(f"{thin.points[:, 2].mean() / thin.time:.3f}")   # Kelvin's ring speed
    0.695
    """

    #: Fewest points a filament may have.
    min_points = 3

    def __init__(
        self,
        points: ArrayLike,
        circulation: float = 1.0,
        core_radius: float | None = None,
        core_model: float = _DEFAULT_CORE_MODEL,
        *,
        threads: int = 0,
    ) -> None:
        self._points = _checks.curve(points, "points", min_points=self.min_points)
        self._circulation = _checks.finite_float(circulation, "circulation")
        self._model: FilamentSystem | None = None
        if core_radius is not None:
            self._model = FilamentSystem(
                [closed_polygon(self._points, "points")],
                self._circulation,
                core_radius,
                core_model,
                threads=threads,
            )
        elif core_model != _DEFAULT_CORE_MODEL or threads != 0:
            raise ValueError(
                "core_model and threads belong to the model with a core: give core_radius too"
            )

    @classmethod
    def from_knot(
        cls,
        knot: Knot,
        circulation: float = 1.0,
        core_radius: float | None = None,
        core_model: float = _DEFAULT_CORE_MODEL,
    ) -> Filament:
        """A filament through the points of a ``Knot``."""
        return cls(knot.points, circulation, core_radius, core_model)

    @classmethod
    def from_system(
        cls,
        system: vktbindings.VortexKnotSystem,
        circulation: float = 1.0,
        core_radius: float | None = None,
        core_model: float = _DEFAULT_CORE_MODEL,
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
        return cls(pts, circulation, core_radius, core_model)

    # -- state ------------------------------------------------------------------------------

    @property
    def points(self) -> FloatArray:
        """A copy of the current (N, 3) points."""
        if self._model is not None:
            return self._model.filaments[0]
        return self._points.copy()

    @property
    def circulation(self) -> float:
        """The circulation Γ."""
        return self._circulation

    @property
    def core_radius(self) -> float | None:
        """The core radius a, or None for the point-sum model."""
        return None if self._model is None else self._model.core_radius

    @property
    def core_model(self) -> float | None:
        """The core model Δ, or None for the point-sum model."""
        return None if self._model is None else self._model.core_model

    @property
    def time(self) -> float:
        """Time advanced so far (the sum of the steps' dt)."""
        return self._time if self._model is None else self._model.time

    @property
    def steps_taken(self) -> int:
        """Number of steps taken so far (the step number a callback receives)."""
        return self._steps if self._model is None else self._model.steps_taken

    def __len__(self) -> int:
        return len(self._points) if self._model is None else self._model.point_count

    def __repr__(self) -> str:
        core = "" if self._model is None else f", core radius {self.core_radius:g}"
        return (
            f"<vkt.Filament: {len(self)} points, circulation {self._circulation}{core}, "
            f"t = {self.time}>"
        )

    # -- the velocity -------------------------------------------------------------------------

    def tangents(self) -> FloatArray:
        """The tangent (p[i+1] − p[i−1]) / 2 at every point, (N, 3), not normalised."""
        p = self._points if self._model is None else self._model._filaments[0]
        return (np.roll(p, -1, axis=0) - np.roll(p, 1, axis=0)) * 0.5

    def velocity(self) -> FloatArray:
        """The self-induced velocity at every point, (N, 3), in the filament's model."""
        if self._model is not None:
            return self._model.velocity()[0]
        # Computed where the coordinates are of order one (the sum holds |r|^3); every term
        # scales exactly with a power of two, so the velocity is 2**-e times the frame's.
        points, exponent = _curves.power_of_two_frame(self._points)
        tangents = (np.roll(points, -1, axis=0) - np.roll(points, 1, axis=0)) * 0.5
        velocity = _native.biot_savart_self_velocity(points, tangents, self._circulation)
        return velocity if exponent == 0 else np.ldexp(velocity, -exponent)

    # -- time stepping ------------------------------------------------------------------------

    def step(self, dt: float, method: Method | Literal["euler"] | None = None) -> FloatArray:
        """Advance by one time step ``dt`` > 0; returns a copy of the new points.

        ``method``: None for the model's own scheme ("euler" without a core, "rk4" with one);
        with a core also "ssprk3". A step that blows up raises ``FilamentBlowUpError`` naming
        it and is not kept.
        """
        engine: Stepper = self if self._model is None else self._model
        engine._step(dt, method, self)
        return self.points

    def evolve(
        self,
        dt: float | None = None,
        steps: int | None = None,
        callback: Callback | None = None,
        progress: bool = False,
        *,
        t_end: float | None = None,
        method: Method | Literal["euler"] | None = None,
        remesh: tuple[float, float] | None = None,
        safety: float = 0.5,
        core_contact: Literal["ignore", "record", "raise"] = "ignore",
    ) -> FloatArray:
        """Take ``steps`` steps of size ``dt``, or step until the time ``t_end``; returns a copy
        of the final points.

        ``callback(step, filament)`` runs after every step, with ``step`` = ``steps_taken``
        (1, 2, … on a new filament); returning ``False`` stops the run. ``progress=True``
        shows a tqdm progress bar (tqdm must be installed). A step that gives a NaN or
        infinite coordinate, or moves a point farther than ten longest segments, raises
        ``FilamentBlowUpError`` naming the step; the filament keeps the points of the step
        before. With ``t_end`` the last step is shortened to land on it.

        With a core radius, ``dt=None`` takes ``stable_dt(method, safety)`` before every step,
        ``remesh=(l_min, l_max)`` remeshes after every step and ``core_contact`` ("record" or
        "raise") watches the closest non-local approach, as in ``FilamentSystem.evolve``.
        Without one, ``dt`` is required and only "euler" steps exist.
        """
        if self._model is not None:
            self._model._evolve(
                self,
                dt,
                steps,
                callback,
                progress,
                t_end=t_end,
                method=method,  # type: ignore[arg-type]
                remesh=remesh,
                reconnect=False,
                reconnect_threshold=None,
                safety=safety,
                core_contact=core_contact,
            )
        else:
            if remesh is not None or core_contact != "ignore":
                raise ValueError(
                    "remesh and core_contact belong to the model with a core: create the "
                    "filament with core_radius"
                )
            self._run(self, dt, steps, t_end, method, callback, progress)
        return self.points

    # -- the physical model's extras ----------------------------------------------------------

    def _core(self, what: str) -> FilamentSystem:
        if self._model is None:
            raise ValueError(
                f"{what} needs the model with a core: create the filament with core_radius"
            )
        return self._model

    def stable_dt(self, method: Method | None = None, safety: float = 0.5) -> float:
        """A stable time step of the model with a core (see ``FilamentSystem.stable_dt``)."""
        return self._core("stable_dt").stable_dt(method, safety)

    def remesh(self, l_min: float, l_max: float) -> tuple[int, int]:
        """Keep every segment in [l_min, l_max]; returns (points removed, inserted)."""
        return self._core("remesh").remesh(l_min, l_max)

    def diagnostics(self) -> Diagnostics:
        """Length, energy, impulse, writhe, twist, helicity, closest non-local approach."""
        return self._core("diagnostics").diagnostics()

    @property
    def contacts(self) -> list[tuple[float, int, float]]:
        """(time, step, distance) of each recorded core contact (``core_contact="record"``)."""
        return self._core("contacts").contacts

    # -- the point-sum model: hooks of the shared run loop --------------------------------------

    def _state(self) -> list[FloatArray]:
        return [self._points]

    def _method(self, method: str | None) -> str:
        if method is None or method == "euler":
            return "euler"
        raise ValueError(
            f"method: the filament without a core steps with 'euler' only, got {method!r}; "
            "create it with core_radius for 'rk4' or 'ssprk3'"
        )

    def _propose(self, dt: float, method: str) -> list[FloatArray]:
        # One explicit Euler step, in the operand order of the compiled system (dt·v + p).
        return [dt * self.velocity() + self._points]

    def _accept(self, curves: list[FloatArray]) -> None:
        self._points = curves[0]
