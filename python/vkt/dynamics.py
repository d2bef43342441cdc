"""Thin-cored vortex filaments: regularised Biot–Savart dynamics, remeshing and reconnection.

The model is the vortex-filament method (Schwarz, Phys. Rev. B 31, 5782 (1985) and 38, 2398
(1988)) with a physical core: each filament is a closed polygon with circulation Γ, core radius
``a`` and core model Δ (1/4 for a core of uniform vorticity, 1/2 for a hollow core). A point
moves with the exact Biot–Savart velocity of every straight segment not adjacent to it plus the
local self-induction of its two adjacent segments,

    (Γ/4π) κb ln(2√(ℓ₋ℓ₊) / (a·e^{Δ+γ−1/2})),

the cut-off form of the local-induction approximation (Arms & Hama 1965; Saffman, *Vortex
Dynamics*, 1992, §11.2). The constant γ − 1/2 (γ Euler's constant) is what the polygonal sum of
the near straight segments adds to the arc integral; with it a ring of radius R moves at
Kelvin's U = Γ/(4πR)(ln(8R/a) − Δ) and a helical wave of wavenumber k on a straight filament
turns at ω = (Γk²/4π)(ln(2/(ka)) − γ + 1/2 − Δ) as the spacing goes to zero.

The velocity, diagnostics and close-pair search run in the compiled core, with the interpreter
lock released; the RK steps, remeshing and reconnection are here, and the run loop (argument
checks, blow-up test, progress bar, callbacks) is the one ``vkt.Filament`` uses, in
``vkt._evolve``. ``vkt.Filament(points, circulation, core_radius=a)`` is this model for one
filament.
"""

from __future__ import annotations

import math
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Literal

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _checks, _curves, _native
from ._evolve import FilamentBlowUpError, Owner, Stepper, locked

__all__ = [
    "Diagnostics",
    "FilamentBlowUpError",
    "FilamentSystem",
    "LoopRemoval",
    "ReconnectionEvent",
    "kelvin_ring_speed",
]

Method = Literal["rk4", "ssprk3"]

# Largest |ω dt| on the imaginary axis inside each method's stability region.
_STABILITY_LIMIT = {"rk4": 2.0 * math.sqrt(2.0), "ssprk3": math.sqrt(3.0)}
# Smallest number of points a filament may keep after remeshing or reconnection.
_MIN_POINTS = 6
# Points re-spaced on each side of a reconnection joint, and the points beyond them that carry
# the smooth interpolant: a window of 2·(_SMOOTH_INNER + _SMOOTH_OUTER) points.
_SMOOTH_INNER = 2
_SMOOTH_OUTER = 2
# A loop whose radius would be below this many core radii is no thin filament.
_MIN_LOOP_RADIUS_IN_CORES = 4.0
# With reconnection on, a loop of fewer points is removed: it cannot hold a smoothed joint.
_MIN_LOOP_POINTS = 2 * (_SMOOTH_INNER + _SMOOTH_OUTER)


def kelvin_ring_speed(
    radius: float, circulation: float, core_radius: float, core_model: float = 0.25
) -> float:
    """Kelvin's speed of a thin vortex ring, U = Γ/(4πR)(ln(8R/a) − Δ).

    ``radius`` R and ``core_radius`` a in any unit of length L, ``circulation`` Γ in L²/T;
    the speed is in L/T, along the ring's axis in the direction Γ's sign gives
    ([Units and conventions][units-and-conventions]). ``radius`` and ``core_radius`` must be
    positive and finite, ``circulation`` and ``core_model`` finite (ValueError naming the
    argument; TypeError for a non-real value).

    Examples
    --------
    >>> print(f"{kelvin_ring_speed(1.0, 1.0, 1e-3):.6f}")
    0.695284
    """
    radius = _checks.positive_float(radius, "radius")
    circulation = _checks.finite_float(circulation, "circulation")
    core_radius = _checks.positive_float(core_radius, "core_radius")
    core_model = _checks.finite_float(core_model, "core_model")
    return (
        circulation / (4.0 * math.pi * radius) * (math.log(8.0 * radius / core_radius) - core_model)
    )


@dataclass(frozen=True)
class ReconnectionEvent:
    """One reconnection: when and where it happened and what it did to the filaments."""

    time: float
    step: int
    position: NDArray[np.float64]  # midpoint of the two reconnected points
    distance: float  # their distance when they reconnected
    kind: Literal["split", "merge"]  # one filament into two, or two into one
    filaments: tuple[int, int]  # indices before the event (equal for a split)


@dataclass(frozen=True)
class LoopRemoval:
    """One small loop taken out of the flow: when, where, and what it carried away."""

    time: float
    step: int
    position: NDArray[np.float64]  # centroid of the loop's points
    points: int  # its number of points
    length: float  # its length
    energy: float  # H before the removal minus after (Diagnostics.hamiltonian)
    circulation: float


@dataclass(frozen=True)
class Diagnostics:
    """Global quantities of a filament system at one time (unit fluid density).

    Units follow the coordinates (L) and the circulation Γ: energies in Γ²L, impulse in ΓL²,
    helicity in Γ², lengths in L ([Units and conventions][units-and-conventions]).

    energy: E = Σ Γ ∮ v·(x × dx), the line-integral form of Lamb's E = ∫ v·(x × ω) dV for closed
    filaments (Saffman 1992, §3.3), with v the filament velocity of the model. Lamb's identity
    holds for the fluid velocity of an Euler flow; the filament velocity carries the core's
    self-induction, and E exceeds the kinetic energy by (1 − Δ)Γ²/2π per unit length, so E
    grows when the filaments stretch.
    hamiltonian: H = E − Σ Γ_f² L_f / 4π, the energy the model conserves (to leading order in
    (core radius)/(radius of curvature)): the model keeps the core radius fixed, and a ring
    then moves at dH/dP with H = (Γ²R/2)(ln(8R/a) − 1 − Δ), Kelvin's speed. It is the kinetic
    energy of the flow plus (1 − 2Δ)Γ²L/4π, the work a core of fixed radius would need to
    stretch; for a hollow core (Δ = 1/2) it is the kinetic energy.
    impulse: P = (1/2) Σ Γ ∮ x × dx, exact for polygons.
    helicity: Σ Γ_f²(Wr_f + Tw_f) + Σ_{f≠g} Γ_f Γ_g Lk_fg, with Wr the Gauss writhe and Tw the
    total torsion of the Frenet frame over 2π (no intrinsic twist; Moffatt & Ricca 1992).
    closest: the smallest distance of two non-local points (different filaments, or the shorter
    arc between them longer than twice their distance); infinity when there is none.
    """

    time: float
    length: NDArray[np.float64]
    total_length: float
    energy: float
    hamiltonian: float
    impulse: NDArray[np.float64]
    writhe: NDArray[np.float64]
    twist: NDArray[np.float64]
    linking: NDArray[np.float64]
    helicity: float
    closest: float
    closest_points: tuple[tuple[int, int], tuple[int, int]]  # ((filament, index), ...)


def closed_polygon(value: ArrayLike, name: str) -> NDArray[np.float64]:
    """``value`` as a closed polygon of the model: a curve of at least 3 points (the package's
    curve checks) whose consecutive points differ, since a segment of length zero has no
    direction."""
    array = _checks.curve(value, name, min_points=3)
    if np.any(np.all(array == np.roll(array, -1, axis=0), axis=1)):
        raise ValueError(f"{name}: two consecutive points coincide")
    return array


def _check_method(method: str | None) -> str:
    if method is None:
        return "rk4"
    if method not in _STABILITY_LIMIT:
        raise ValueError(f"method must be 'rk4' or 'ssprk3', got {method!r}")
    return method


class FilamentSystem(Stepper):
    """Closed vortex filaments with a physical core, evolved by the vortex-filament method.

    For one filament, ``vkt.Filament(points, circulation, core_radius=a)`` is the same model.
    Units and signs: [Units and conventions][units-and-conventions].

    Parameters
    ----------
    filaments
        One (N, 3) array or a list of (N_i, 3) array-likes; each is a closed polygon (the last
        point is not repeated) at least 3 points long.
    circulation
        Γ of every filament (a number) or one per filament. The vorticity points along the
        order of the points.
    core_radius
        The core radius a > 0, in the units of the coordinates.
    core_model
        Δ: 0.25 for a core of uniform vorticity, 0.5 for a hollow core; any finite number.
    threads
        Worker threads of the velocity kernel; 0 uses VKT_NUM_THREADS or every core. The
        result does not depend on it.
    """

    def __init__(
        self,
        filaments: ArrayLike | Sequence[ArrayLike],
        circulation: float | Sequence[float] = 1.0,
        core_radius: float = 1e-3,
        core_model: float = 0.25,
        *,
        threads: int = 0,
    ) -> None:
        if isinstance(filaments, np.ndarray) and filaments.ndim == 2:
            filaments = [filaments]
        if not isinstance(filaments, (list, tuple)) or len(filaments) == 0:
            raise ValueError("filaments must be an (N, 3) array or a non-empty list of them")
        self._filaments = [closed_polygon(f, f"filaments[{i}]") for i, f in enumerate(filaments)]
        if np.ndim(circulation) == 0:
            gammas = [_checks.finite_float(circulation, "circulation")] * len(self._filaments)
        else:
            gammas = [
                _checks.finite_float(g, f"circulation[{i}]")
                for i, g in enumerate(circulation)  # type: ignore[arg-type]
            ]
            if len(gammas) != len(self._filaments):
                raise ValueError(
                    f"circulation: expected one value per filament "
                    f"({len(self._filaments)}), got {len(gammas)}"
                )
        self._circulation = gammas
        self.core_radius = _checks.positive_float(core_radius, "core_radius")
        self.core_model = _checks.finite_float(core_model, "core_model")
        self.threads = _checks.thread_count(threads, "threads")
        self.events: list[ReconnectionEvent] = []
        self.loop_removals: list[LoopRemoval] = []
        self.contacts: list[tuple[float, int, float]] = []

    def __repr__(self) -> str:
        return (
            f"<vkt.FilamentSystem: {len(self._filaments)} filament(s), {self.point_count} "
            f"points, a = {self.core_radius:g}, Δ = {self.core_model:g}, t = {self.time:.6g}>"
        )

    # -- state ------------------------------------------------------------------------------

    @property
    def filaments(self) -> list[NDArray[np.float64]]:
        """Copies of the filaments' points, one (N_i, 3) array each."""
        return [f.copy() for f in self._filaments]

    @property
    def circulation(self) -> tuple[float, ...]:
        """Γ of each filament."""
        return tuple(self._circulation)

    def linking_matrix(self) -> NDArray[np.int64]:
        """Linking numbers of every pair of filaments, an (F, F) int array (see
        ``vkt.linking.linking_matrix``: exact for polygons however close they come)."""
        from .linking import linking_matrix

        return linking_matrix(self._filaments)

    @property
    def point_count(self) -> int:
        """Number of points of all filaments."""
        return sum(len(f) for f in self._filaments)

    def _packed(self) -> tuple[NDArray[np.float64], NDArray[np.int64], NDArray[np.float64]]:
        points = np.concatenate(self._filaments, axis=0)
        counts = np.array([len(f) for f in self._filaments], dtype=np.int64)
        return points, counts, np.array(self._circulation, dtype=np.float64)

    def _unpack(self, points: NDArray[np.float64]) -> list[NDArray[np.float64]]:
        bounds = np.cumsum([len(f) for f in self._filaments])[:-1]
        return [np.ascontiguousarray(p) for p in np.split(points, bounds)]

    def _flat_velocity(
        self, points: NDArray[np.float64], counts: NDArray[np.int64], gammas: NDArray[np.float64]
    ) -> NDArray[np.float64]:
        return _native.filament_velocity(
            points, counts, gammas, self.core_radius, self.core_model, self.threads
        )

    # -- dynamics ---------------------------------------------------------------------------

    def velocity(self) -> list[NDArray[np.float64]]:
        """The velocity of every point, one (N_i, 3) array per filament."""
        return self._unpack(self._flat_velocity(*self._packed()))

    def stable_dt(self, method: Method | None = None, safety: float = 0.5) -> float:
        """A time step inside the method's stability region for the shortest segment.

        The fastest mode of a polygon is the zig-zag on its shortest segment ℓ, turning at
        about ω = (|Γ|/4π)(4/ℓ²)(ln(2ℓ_max/a) + 1); dt = safety · (stability limit) / ω.
        Infinite when every circulation is zero (nothing moves).
        """
        name = _check_method(method)
        safety = _checks.positive_float(safety, "safety")
        # Lengths of huge or tiny filaments are measured in a power-of-two frame (exact), where
        # their squares neither overflow nor underflow.
        _, exponent = _curves.power_of_two_frame(np.concatenate(self._filaments))
        lengths = np.concatenate(
            [
                np.linalg.norm(np.roll(g, -1, axis=0) - g, axis=1)
                for g in (np.ldexp(f, -exponent) for f in self._filaments)
            ]
        )
        gamma = max(abs(g) for g in self._circulation)
        if gamma == 0.0:
            return math.inf
        core = math.ldexp(self.core_radius, -exponent)
        log_factor = max(0.0, math.log(2.0 * lengths.max() / core)) + 1.0
        omega = gamma / (4.0 * math.pi) * 4.0 / lengths.min() ** 2 * log_factor
        # Time scales as length squared; past the range of double the step is inf or 0.
        with np.errstate(over="ignore", under="ignore"):
            return float(np.ldexp(safety * _STABILITY_LIMIT[name] / omega, 2 * exponent))

    def step(self, dt: float, method: Method | None = None) -> list[NDArray[np.float64]]:
        """Advance by one step ``dt`` of ``method``; returns copies of the new filaments.

        "rk4" (the default) is classical RK4, "ssprk3" the three-stage SSP-RK3 of Shu & Osher.
        A step that blows up raises ``FilamentBlowUpError`` naming it and is not kept.
        """
        self._step(dt, method, self)
        return self.filaments

    def evolve(
        self,
        dt: float | None = None,
        steps: int | None = None,
        callback: Callable[[int, FilamentSystem], object] | None = None,
        progress: bool = False,
        *,
        t_end: float | None = None,
        method: Method | None = None,
        remesh: tuple[float, float] | None = None,
        reconnect: bool = False,
        reconnect_threshold: float | None = None,
        safety: float = 0.5,
        core_contact: Literal["ignore", "record", "raise"] = "ignore",
        min_loop_length: float | None = None,
    ) -> list[NDArray[np.float64]]:
        """Take ``steps`` steps, or step until the time ``t_end``; returns copies of the filaments.

        dt: a fixed step, or None for ``stable_dt(method, safety)`` before every step. With
        t_end the last step is shortened to land on it. ``remesh=(l_min, l_max)`` remeshes
        after every step; ``reconnect=True`` reconnects where non-local segments come
        closer than ``reconnect_threshold`` (default: l_min of remesh, else the mean segment
        length) after every step and records each event in ``events``; each cut is smoothed (see
        ``reconnect``). ``min_loop_length`` removes, after every step, each filament shorter
        than it and records the removal in ``loop_removals`` (see ``remove_small_loops``); None
        (the default) means 0 without reconnection and, with it, the length below which a loop
        can no longer be resolved: 6·max(reconnection threshold, l_min of remesh), and at least
        the perimeter of a ring of radius 4a. With reconnection on, loops of fewer than 8
        points are removed too. ``core_contact`` watches the closest
        non-local approach after every step: "record" appends (time, step, distance) to
        ``contacts`` whenever two non-local segments come closer than the core radius, "raise"
        raises RuntimeError naming the step. Distances are between segments, not points, so
        strands that pass between each other's points are seen.

        The run is that of ``vkt.Filament.evolve``: ``callback(step, system)`` after every
        step (``step`` = ``steps_taken``; returning False stops the run), ``progress=True``
        shows a tqdm bar, and a step that gives a NaN or infinite coordinate or moves a point
        farther than ten longest segments raises ``FilamentBlowUpError`` naming the step; the
        system keeps the state of the step before.
        """
        return self._evolve(
            self,
            dt,
            steps,
            callback,
            progress,
            t_end=t_end,
            method=method,
            remesh=remesh,
            reconnect=reconnect,
            reconnect_threshold=reconnect_threshold,
            safety=safety,
            core_contact=core_contact,
            min_loop_length=min_loop_length,
        )

    def _evolve(
        self,
        owner: Owner,
        dt: float | None,
        steps: int | None,
        callback: Callable[[int, Owner], object] | None,
        progress: bool,
        *,
        t_end: float | None,
        method: Method | None,
        remesh: tuple[float, float] | None,
        reconnect: bool,
        reconnect_threshold: float | None,
        safety: float,
        core_contact: str,
        min_loop_length: float | None = None,
    ) -> list[NDArray[np.float64]]:
        """``evolve`` for ``owner``: this system, or the ``Filament`` that holds it."""
        safety = _checks.positive_float(safety, "safety")
        if remesh is not None:
            remesh = self._check_remesh(*remesh)
        if core_contact not in ("ignore", "record", "raise"):
            raise ValueError(
                f"core_contact must be 'ignore', 'record' or 'raise', got {core_contact!r}"
            )
        threshold = None
        if reconnect:
            if reconnect_threshold is not None:
                threshold = _checks.positive_float(reconnect_threshold, "reconnect_threshold")
            elif remesh is not None:
                threshold = remesh[0]
            else:
                threshold = float(
                    np.mean(
                        np.concatenate(
                            [
                                np.linalg.norm(np.roll(f, -1, axis=0) - f, axis=1)
                                for f in self._filaments
                            ]
                        )
                    )
                )
        if min_loop_length is not None:
            loop_limit = _checks.finite_float(min_loop_length, "min_loop_length")
            if loop_limit < 0.0:
                raise ValueError(f"min_loop_length must not be negative, got {min_loop_length}")
        elif threshold is not None:
            scale = max(threshold, remesh[0] if remesh is not None else 0.0)
            loop_limit = max(
                _MIN_POINTS * scale, 2.0 * math.pi * _MIN_LOOP_RADIUS_IN_CORES * self.core_radius
            )
        else:
            loop_limit = 0.0
        self._run(
            owner,
            dt,
            steps,
            t_end,
            method,
            callback,
            progress,
            auto_dt=lambda name: self._auto_dt(name, safety),
            after_step=self._after_step_rule(
                remesh,
                threshold,
                core_contact,
                (loop_limit, _MIN_LOOP_POINTS if threshold is not None else 0),
            ),
        )
        return self.filaments

    def _after_step_rule(
        self,
        remesh: tuple[float, float] | None,
        threshold: float | None,
        core_contact: str,
        loops: tuple[float, int] = (0.0, 0),
    ) -> Callable[[], None] | None:
        """What ``evolve`` does after each accepted step: reconnect, drop the loops too small to
        resolve (shorter than loops[0] or of fewer points than loops[1]), remesh, watch the
        core."""
        drop_loops = loops[0] > 0.0 or loops[1] > 0
        if remesh is None and threshold is None and core_contact == "ignore" and not drop_loops:
            return None

        def after() -> None:
            if threshold is not None:
                self.reconnect(threshold)
            if drop_loops:
                self.remove_small_loops(loops[0], min_points=loops[1])
            if remesh is not None:
                self.remesh(*remesh)
            if core_contact != "ignore":
                self._watch_core(core_contact == "raise")

        return after

    # -- the hooks of the shared run loop ---------------------------------------------------

    def _state(self) -> list[NDArray[np.float64]]:
        return self._filaments

    def _method(self, method: str | None) -> str:
        return _check_method(method)

    def _auto_dt(self, method: str, safety: float) -> float:
        dt = self.stable_dt(method, safety)  # type: ignore[arg-type]  # checked by _method
        if not math.isfinite(dt) or dt == 0.0:
            if all(g == 0.0 for g in self._circulation):
                raise ValueError(
                    "dt: every circulation is zero, so there is no stable step; give dt"
                )
            raise ValueError(
                f"dt: the stable step of these filaments ({dt:g} in floating point) is beyond "
                "the range of floating-point numbers; give dt"
            )
        return dt

    def _accept(self, curves: list[NDArray[np.float64]]) -> None:
        self._filaments = curves

    def _propose(self, dt: float, method: str) -> list[NDArray[np.float64]]:
        x, counts, gammas = self._packed()

        def rate(y: NDArray[np.float64]) -> NDArray[np.float64]:
            return self._flat_velocity(y, counts, gammas)

        if method == "rk4":
            k1 = rate(x)
            k2 = rate(x + (0.5 * dt) * k1)
            k3 = rate(x + (0.5 * dt) * k2)
            k4 = rate(x + dt * k3)
            new = x + (dt / 6.0) * (k1 + 2.0 * k2 + 2.0 * k3 + k4)
        else:
            # Two registers: the state at the start of the step and the running stage.
            y = x + dt * rate(x)
            y = 0.75 * x + 0.25 * (y + dt * rate(y))
            new = (1.0 / 3.0) * x + (2.0 / 3.0) * (y + dt * rate(y))
        return self._unpack(new)

    def _watch_core(self, fail: bool) -> None:
        points, counts, gammas = self._packed()
        _, _, d = _native.filament_close_pairs(
            points, counts, gammas, self.core_radius, self.threads
        )
        if d.size == 0:
            return
        if fail:
            raise RuntimeError(
                f"evolve: at step {self.steps_taken} (t = {self.time:.6g}) two non-local points "
                f"are {d[0]:.3g} apart, closer than the core radius {self.core_radius:g}"
            )
        self.contacts.append((self.time, self.steps_taken, float(d[0])))

    # -- remeshing --------------------------------------------------------------------------

    @staticmethod
    def _check_remesh(l_min: float, l_max: float) -> tuple[float, float]:
        l_min = _checks.positive_float(l_min, "l_min")
        l_max = _checks.positive_float(l_max, "l_max")
        if not l_max > 2.0 * l_min:
            raise ValueError(
                f"l_max must exceed 2 * l_min (so a split segment stays above "
                f"l_min), got l_min={l_min}, l_max={l_max}"
            )
        return l_min, l_max

    @locked
    def remesh(self, l_min: float, l_max: float) -> tuple[int, int]:
        """Keep every segment length in [l_min, l_max]; returns (points removed, inserted).

        Points of segments shorter than l_min are removed (never below 6 points per filament);
        segments longer than l_max get evenly spaced new points on the local cubic through the
        four nearest points, parametrised by chord length, so a smooth filament stays smooth.
        """
        l_min, l_max = self._check_remesh(l_min, l_max)
        removed = inserted = 0
        out = []
        for f in self._filaments:
            f, r = _remove_short(f, l_min)
            f, i = _insert_long(f, l_max)
            removed += r
            inserted += i
            out.append(f)
        self._filaments = out
        return removed, inserted

    # -- reconnection -----------------------------------------------------------------------

    @locked
    def reconnect(
        self, threshold: float, max_events: int = 100, *, smooth: bool = True
    ) -> list[ReconnectionEvent]:
        """Reconnect where non-local segments come closer than threshold; returns the new events.

        Each such place is taken as the pair of points (p, q) nearest to it. For the closest
        pair the rule cuts one segment next to p and one next to q and
        joins their ends crosswise (u→v+1, v→u+1), keeping every point: of the four choices
        it takes the one that shortens the filaments most, and none if none shortens them.
        Two points of one filament split it in two; points of two filaments of equal |Γ| merge
        them (a filament with −Γ is first written as the reversed filament with Γ: the same
        vorticity, so both ways of writing a flow reconnect alike). A choice that leaves a
        filament under 6 points is skipped, and so is a pair within 2·threshold of a
        reconnection made earlier in the same call.

        ``smooth=True`` (the default) then takes the cusp out of each new joint: the two points
        on either side of it are re-spaced evenly on the cubic through the two points beyond
        them on each side (chord-length parameters along the polygon), so the corners of the
        cut are rounded off; the point count does not change. A filament of fewer than 8
        points keeps its joint as cut.
        """
        threshold = _checks.positive_float(threshold, "threshold")
        if int(max_events) != max_events or max_events < 0:
            raise ValueError(f"max_events must be a non-negative integer, got {max_events!r}")
        new_events: list[ReconnectionEvent] = []
        for _ in range(int(max_events)):
            event = self._reconnect_once(threshold, new_events, bool(smooth))
            if event is None:
                break
            new_events.append(event)
        self.events.extend(new_events)
        return new_events

    def _reconnect_once(
        self, threshold: float, earlier: list[ReconnectionEvent], smooth: bool = True
    ) -> ReconnectionEvent | None:
        points, counts, gammas = self._packed()
        a, b, d = _native.filament_close_pairs(points, counts, gammas, threshold, self.threads)
        starts = np.concatenate([[0], np.cumsum(counts)])
        done = np.array([e.position for e in earlier]).reshape(-1, 3)
        for ga, gb, dist in zip(a.tolist(), b.tolist(), d.tolist(), strict=True):
            # One reconnection per neighbourhood and call: the strands next to a fresh
            # reconnection are still close, and cutting them at once would undo it.
            if (
                done.size
                and np.min(np.linalg.norm(done - 0.5 * (points[ga] + points[gb]), axis=1))
                < 2.0 * threshold
            ):
                continue
            f = int(np.searchsorted(starts, ga, side="right") - 1)
            g = int(np.searchsorted(starts, gb, side="right") - 1)
            i, j = ga - starts[f], gb - starts[g]
            if f != g and self._circulation[f] != self._circulation[g]:
                if self._circulation[f] != -self._circulation[g]:
                    continue
                # Γ on a filament and −Γ on the reversed filament are the same vorticity:
                # write g the way f is written, so that the cut joins the lines as they run.
                self._filaments[g] = np.ascontiguousarray(self._filaments[g][::-1])
                self._circulation[g] = -self._circulation[g]
                j = len(self._filaments[g]) - 1 - j
            best = None
            for u in (i, i - 1):
                for v in (j, j - 1):
                    gain = self._cut_gain(f, u, g, v)
                    if (
                        gain > 0.0
                        and (best is None or gain > best[0])
                        and self._cut_sizes_ok(f, u, g, v)
                    ):
                        best = (gain, u, v)
            if best is None:
                continue
            _, u, v = best
            position = 0.5 * (points[ga] + points[gb])
            self._cut(f, u, g, v, smooth)
            return ReconnectionEvent(
                self.time,
                self.steps_taken,
                position,
                float(dist),
                "split" if f == g else "merge",
                (f, g),
            )
        return None

    def _cut_gain(self, f: int, u: int, g: int, v: int) -> float:
        x, y = self._filaments[f], self._filaments[g]
        nx, ny = len(x), len(y)
        u1, v1 = u % nx, v % ny
        old = np.linalg.norm(x[(u1 + 1) % nx] - x[u1]) + np.linalg.norm(y[(v1 + 1) % ny] - y[v1])
        new = np.linalg.norm(y[(v1 + 1) % ny] - x[u1]) + np.linalg.norm(x[(u1 + 1) % nx] - y[v1])
        return float(old - new)

    def _cut_sizes_ok(self, f: int, u: int, g: int, v: int) -> bool:
        if f != g:
            return True
        n = len(self._filaments[f])
        u, v = u % n, v % n
        inner = (v - u) % n  # points u+1 .. v
        return min(inner, n - inner) >= _MIN_POINTS

    def _cut(self, f: int, u: int, g: int, v: int, smooth: bool = True) -> None:
        x = self._filaments[f]
        if f == g:
            n = len(x)
            u, v = u % n, v % n
            rolled = np.roll(x, -(u + 1), axis=0)  # starts at u+1
            k = (v - u) % n
            first, second = rolled[:k], rolled[k:]  # u+1..v and v+1..u
            # Each part closes across the cut: its joint is its closing segment.
            parts = [_smooth_joint(p, len(p) - 1) if smooth else p for p in (first, second)]
            self._filaments[f : f + 1] = [np.ascontiguousarray(p) for p in parts]
            self._circulation[f : f + 1] = [self._circulation[f]] * 2
        else:
            y = self._filaments[g]
            merged = np.concatenate(
                [np.roll(x, -(u % len(x) + 1), axis=0), np.roll(y, -(v % len(y) + 1), axis=0)]
            )
            if smooth:
                # The joints: x[u] → y[v+1], and the closing segment y[v] → x[u+1].
                merged = _smooth_joint(_smooth_joint(merged, len(x) - 1), len(merged) - 1)
            lo, hi = min(f, g), max(f, g)
            gamma = self._circulation[f]
            del self._filaments[hi], self._circulation[hi]
            self._filaments[lo] = np.ascontiguousarray(merged)
            self._circulation[lo] = gamma

    # -- small loops ------------------------------------------------------------------------

    @locked
    def remove_small_loops(self, min_length: float, min_points: int = 0) -> list[LoopRemoval]:
        """Remove every filament shorter than ``min_length`` or of fewer than ``min_points``
        points, the shortest first; returns the new removals.

        A loop a few core radii or a few points long is no longer a thin filament the model
        resolves; filament codes take such loops out of the flow (their energy goes to scales
        below the core). Each removal is recorded in ``loop_removals`` with its time, centroid,
        point count, length, circulation and the energy it takes away: the conserved energy H
        of ``diagnostics`` before minus after (its own energy and its interaction with the
        rest).
        The last filament is never removed.
        """
        min_length = _checks.finite_float(min_length, "min_length")
        if min_length < 0.0:
            raise ValueError(f"min_length must not be negative, got {min_length}")
        if isinstance(min_points, bool) or int(min_points) != min_points or min_points < 0:
            raise ValueError(f"min_points must be a non-negative integer, got {min_points!r}")
        removals: list[LoopRemoval] = []
        while len(self._filaments) > 1:
            lengths = [_polygon_length(f) for f in self._filaments]
            small = [
                i
                for i, length in enumerate(lengths)
                if length < min_length or len(self._filaments[i]) < min_points
            ]
            if not small:
                break
            k = min(small, key=lambda i: (lengths[i], i))
            before = self._energy()
            loop, gamma = self._filaments.pop(k), self._circulation.pop(k)
            removals.append(
                LoopRemoval(
                    time=self.time,
                    step=self.steps_taken,
                    position=loop.mean(axis=0),
                    points=len(loop),
                    length=lengths[k],
                    energy=before - self._energy(),
                    circulation=gamma,
                )
            )
        self.loop_removals.extend(removals)
        return removals

    def _energy(self) -> float:
        """The conserved energy H of ``diagnostics`` without the other (costlier) quantities."""
        velocity = self.velocity()
        total = 0.0
        for x, v, gamma in zip(self._filaments, velocity, self._circulation, strict=True):
            dx = 0.5 * (np.roll(x, -1, axis=0) - np.roll(x, 1, axis=0))
            total += gamma * float(np.sum(v * np.cross(x, dx)))
            total -= gamma**2 * _polygon_length(x) / (4.0 * math.pi)
        return total

    # -- diagnostics ------------------------------------------------------------------------

    def diagnostics(self) -> Diagnostics:
        """Length, energy, impulse, writhe, twist, linking, helicity and closest approach."""
        points, counts, gammas = self._packed()
        d = _native.filament_diagnostics(
            points, counts, gammas, self.core_radius, self.core_model, self.threads
        )
        starts = np.concatenate([[0], np.cumsum(counts)])

        def locate(k: int) -> tuple[int, int]:
            f = int(np.searchsorted(starts, k, side="right") - 1)
            return f, int(k - starts[f])

        a, b = d["closest_pair"]
        return Diagnostics(
            time=self.time,
            length=d["length"],
            total_length=float(d["length"].sum()),
            energy=d["energy"],
            hamiltonian=float(
                d["energy"] - float(np.dot(np.square(gammas), d["length"])) / (4.0 * math.pi)
            ),
            impulse=d["impulse"],
            writhe=d["writhe"],
            twist=d["twist"],
            linking=d["linking"],
            helicity=d["helicity"],
            closest=d["closest"],
            closest_points=(locate(a), locate(b)),
        )


def _remove_short(f: NDArray[np.float64], l_min: float) -> tuple[NDArray[np.float64], int]:
    """Remove points next to segments shorter than l_min, shortest first, never neighbours."""
    total = 0
    while True:
        f, removed = _remove_short_pass(f, l_min)
        total += removed
        if removed == 0:
            return f, total


def _remove_short_pass(f: NDArray[np.float64], l_min: float) -> tuple[NDArray[np.float64], int]:
    seg = np.linalg.norm(np.roll(f, -1, axis=0) - f, axis=1)
    short = np.flatnonzero(seg < l_min)
    if short.size == 0:
        return f, 0
    n = len(f)
    keep = np.ones(n, dtype=bool)
    locked = np.zeros(n, dtype=bool)
    removed = 0
    for k in short[np.argsort(seg[short], kind="stable")]:
        if n - removed <= _MIN_POINTS:
            break
        # Segment k joins points k and k+1: drop the one whose other segment is shorter, so
        # the merged segment stays as short as possible.
        a, b = k, (k + 1) % n
        drop = a if seg[(k - 1) % n] < seg[b] else b
        if locked[drop]:
            continue
        keep[drop] = False
        removed += 1
        locked[[(drop - 1) % n, drop, (drop + 1) % n]] = True
    return np.ascontiguousarray(f[keep]), removed


def _insert_long(f: NDArray[np.float64], l_max: float) -> tuple[NDArray[np.float64], int]:
    """Split segments longer than l_max evenly on the chord-length cubic through 4 points."""
    n = len(f)
    seg = np.linalg.norm(np.roll(f, -1, axis=0) - f, axis=1)
    long = np.flatnonzero(seg > l_max)
    if long.size == 0:
        return f, 0
    pieces = np.ceil(seg[long] / l_max).astype(np.int64)
    # Node parameters -ℓ_{k-1}, 0, ℓ_k, ℓ_k + ℓ_{k+1} of the cubic through k-1, k, k+1, k+2.
    idx = np.repeat(long, pieces - 1)
    frac = np.concatenate([np.arange(1, p) / p for p in pieces])
    nodes = np.stack(
        [-seg[(idx - 1) % n], np.zeros(idx.size), seg[idx], seg[idx] + seg[(idx + 1) % n]], axis=1
    )
    values = np.stack([f[(idx - 1) % n], f[idx], f[(idx + 1) % n], f[(idx + 2) % n]], axis=1)
    s = frac * seg[idx]
    new = np.zeros((idx.size, 3))
    for m in range(4):
        weight = np.ones(idx.size)
        for q in range(4):
            if q != m:
                weight *= (s - nodes[:, q]) / (nodes[:, m] - nodes[:, q])
        new += weight[:, None] * values[:, m, :]
    return np.ascontiguousarray(np.insert(f, idx + 1, new, axis=0)), int(idx.size)


def _polygon_length(f: NDArray[np.float64]) -> float:
    return float(np.linalg.norm(np.roll(f, -1, axis=0) - f, axis=1).sum())


def _smooth_joint(f: NDArray[np.float64], j: int) -> NDArray[np.float64]:
    """Re-space the points on both sides of the joint segment j → j+1 on a smooth cubic.

    The _SMOOTH_INNER points on each side of the joint are replaced by as many points evenly
    spaced (in the parameter) on the cubic through the _SMOOTH_OUTER points beyond them on each
    side, parametrised by the polygon's chord length; the corners of the cut, which a cubic
    through the joint itself would keep, are gone.
    """
    n = len(f)
    inner, outer = _SMOOTH_INNER, _SMOOTH_OUTER
    if n < 2 * (inner + outer):
        return f
    idx = (j + np.arange(-inner - outer + 1, inner + outer + 1)) % n
    # Chord-length parameters along the polygon through the whole window: the gap between the
    # two sides keeps the length of the path through the cut, so the new points stay spread
    # over it (a shorter gap would pull the joint back and crowd the points).
    step = np.linalg.norm(np.diff(f[idx], axis=0), axis=1)
    window = np.concatenate([[0.0], np.cumsum(step)])
    keep = np.r_[0:outer, len(idx) - outer : len(idx)]
    params, nodes_xyz = window[keep], f[idx[keep]]
    gap0, gap1 = params[outer - 1], params[outer]
    s = gap0 + (gap1 - gap0) * np.arange(1, 2 * inner + 1) / (2 * inner + 1)
    new = np.zeros((2 * inner, 3))
    for m in range(2 * outer):
        weight = np.ones_like(s)
        for q in range(2 * outer):
            if q != m:
                weight *= (s - params[q]) / (params[m] - params[q])
        new += weight[:, None] * nodes_xyz[m]
    out = f.copy()
    out[idx[outer:-outer]] = new
    return out
