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
lock released; time stepping, remeshing and reconnection are here.
"""

from __future__ import annotations

import math
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Literal

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _native

__all__ = ["FilamentSystem", "Diagnostics", "ReconnectionEvent", "kelvin_ring_speed"]

Method = Literal["rk4", "ssprk3"]

# Largest |ω dt| on the imaginary axis inside each method's stability region.
_STABILITY_LIMIT = {"rk4": 2.0 * math.sqrt(2.0), "ssprk3": math.sqrt(3.0)}
# Smallest number of points a filament may keep after remeshing or reconnection.
_MIN_POINTS = 6


def kelvin_ring_speed(
    radius: float, circulation: float, core_radius: float, core_model: float = 0.25
) -> float:
    """Kelvin's speed of a thin vortex ring, U = Γ/(4πR)(ln(8R/a) − Δ)."""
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
class Diagnostics:
    """Global quantities of a filament system at one time (unit fluid density).

    energy: E = Σ Γ ∮ v·(x × dx), the line-integral form of Lamb's E = ∫ v·(x × ω) dV for closed
    filaments (Saffman 1992, §3.3), with v the filament velocity of the model.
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
    impulse: NDArray[np.float64]
    writhe: NDArray[np.float64]
    twist: NDArray[np.float64]
    linking: NDArray[np.float64]
    helicity: float
    closest: float
    closest_points: tuple[tuple[int, int], tuple[int, int]]  # ((filament, index), ...)


def _as_filament(value: ArrayLike, index: int) -> NDArray[np.float64]:
    try:
        array = np.array(value, dtype=np.float64, copy=True)
    except (TypeError, ValueError) as exc:
        raise ValueError(f"filaments[{index}]: not an array of numbers ({exc})") from None
    if array.ndim != 2 or array.shape[1] != 3:
        raise ValueError(f"filaments[{index}]: expected shape (N, 3), got {array.shape}")
    if array.shape[0] < 3:
        raise ValueError(
            f"filaments[{index}]: a closed filament needs at least 3 points, got {array.shape[0]}"
        )
    if not np.all(np.isfinite(array)):
        raise ValueError(f"filaments[{index}]: contains NaN or infinite coordinates")
    if np.any(np.all(array == np.roll(array, -1, axis=0), axis=1)):
        raise ValueError(f"filaments[{index}]: two consecutive points coincide")
    return array


def _positive(name: str, value: float) -> float:
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be a number, got {value!r}") from None
    if not (math.isfinite(number) and number > 0.0):
        raise ValueError(f"{name} must be positive and finite, got {value!r}")
    return number


class FilamentSystem:
    """Closed vortex filaments with a physical core, evolved by the vortex-filament method.

    Parameters
    ----------
    filaments
        One (N, 3) array-like or a list of them; each is a closed polygon (the last point is
        not repeated) at least 3 points long.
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
        self._filaments = [_as_filament(f, i) for i, f in enumerate(filaments)]
        if np.ndim(circulation) == 0:
            gammas = [float(circulation)] * len(self._filaments)  # type: ignore[arg-type]
        else:
            gammas = [float(g) for g in circulation]  # type: ignore[union-attr]
            if len(gammas) != len(self._filaments):
                raise ValueError(
                    f"circulation: expected one value per filament "
                    f"({len(self._filaments)}), got {len(gammas)}"
                )
        if not all(math.isfinite(g) for g in gammas):
            raise ValueError("circulation must be finite")
        self._circulation = gammas
        self.core_radius = _positive("core_radius", core_radius)
        self.core_model = float(core_model)
        if not math.isfinite(self.core_model):
            raise ValueError(f"core_model must be finite, got {core_model!r}")
        if int(threads) != threads or threads < 0:
            raise ValueError(f"threads must be a non-negative integer, got {threads!r}")
        self.threads = int(threads)
        self.time = 0.0
        self.steps = 0
        self.events: list[ReconnectionEvent] = []
        self.contacts: list[tuple[float, int, float]] = []

    # -- state ------------------------------------------------------------------------------

    @property
    def filaments(self) -> list[NDArray[np.float64]]:
        """Copies of the filaments' points, one (N_i, 3) array each."""
        return [f.copy() for f in self._filaments]

    @property
    def circulation(self) -> tuple[float, ...]:
        return tuple(self._circulation)

    @property
    def point_count(self) -> int:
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

    def stable_dt(self, method: Method = "rk4", safety: float = 0.5) -> float:
        """A time step inside the method's stability region for the shortest segment.

        The fastest mode of a polygon is the zig-zag on its shortest segment ℓ, turning at
        about ω = (|Γ|/4π)(4/ℓ²)(ln(2ℓ_max/a) + 1); dt = safety · (stability limit) / ω.
        """
        if method not in _STABILITY_LIMIT:
            raise ValueError(f"method must be 'rk4' or 'ssprk3', got {method!r}")
        _positive("safety", safety)
        lengths = np.concatenate(
            [np.linalg.norm(np.roll(f, -1, axis=0) - f, axis=1) for f in self._filaments]
        )
        gamma = max(abs(g) for g in self._circulation)
        if gamma == 0.0:
            return math.inf
        log_factor = max(0.0, math.log(2.0 * lengths.max() / self.core_radius)) + 1.0
        omega = gamma / (4.0 * math.pi) * 4.0 / lengths.min() ** 2 * log_factor
        return float(safety * _STABILITY_LIMIT[method] / omega)

    def step(self, dt: float, method: Method = "rk4") -> FilamentSystem:
        """Advance by one step of classical RK4 or the three-stage SSP-RK3 of Shu & Osher."""
        dt = _positive("dt", dt)
        if method not in _STABILITY_LIMIT:
            raise ValueError(f"method must be 'rk4' or 'ssprk3', got {method!r}")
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
        self._filaments = self._unpack(new)
        self.time += dt
        self.steps += 1
        return self

    def evolve(
        self,
        t_end: float | None = None,
        steps: int | None = None,
        dt: float | None = None,
        *,
        method: Method = "rk4",
        callback: Callable[[FilamentSystem], object] | None = None,
        progress: bool = False,
        remesh: tuple[float, float] | None = None,
        reconnect: bool = False,
        reconnect_threshold: float | None = None,
        safety: float = 0.5,
        core_contact: Literal["ignore", "record", "raise"] = "ignore",
    ) -> FilamentSystem:
        """Advance to time t_end or by a number of steps.

        dt: a fixed step, or None for stable_dt(method, safety) before every step. With t_end
        the last step is shortened to land on it. remesh=(ℓ_min, ℓ_max) remeshes after every
        step; reconnect=True reconnects non-local points closer than reconnect_threshold
        (default: ℓ_min of remesh, else the mean segment length) after every step and records
        each event in self.events. callback(self) runs after every step; returning False
        stops the run. core_contact watches the closest non-local approach after every step:
        "record" appends (time, step, distance) to self.contacts whenever two non-local points
        are closer than the core radius, "raise" raises RuntimeError naming the step. Raises
        FloatingPointError naming the step if the positions become non-finite or a point jumps
        farther than ten times the longest segment in one step.
        """
        if (t_end is None) == (steps is None):
            raise ValueError("evolve: give exactly one of t_end and steps")
        if t_end is not None:
            t_end = float(t_end)
            if not math.isfinite(t_end) or t_end < self.time:
                raise ValueError(
                    f"t_end must be finite and not before the current time {self.time}, got {t_end}"
                )
        if steps is not None and (int(steps) != steps or steps < 0):
            raise ValueError(f"steps must be a non-negative integer, got {steps!r}")
        if dt is not None:
            dt = _positive("dt", dt)
        if method not in _STABILITY_LIMIT:
            raise ValueError(f"method must be 'rk4' or 'ssprk3', got {method!r}")
        if remesh is not None:
            remesh = self._check_remesh(*remesh)
        if core_contact not in ("ignore", "record", "raise"):
            raise ValueError(
                f"core_contact must be 'ignore', 'record' or 'raise', got {core_contact!r}"
            )
        threshold = None
        if reconnect:
            if reconnect_threshold is not None:
                threshold = _positive("reconnect_threshold", reconnect_threshold)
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
        bar = None
        if progress:
            try:
                from tqdm import tqdm
            except ImportError:
                raise ImportError("evolve(progress=True) needs tqdm: pip install tqdm") from None
            bar = tqdm(total=steps if steps is not None else None, unit="step")
        try:
            done = 0
            while True:
                if steps is not None and done >= steps:
                    break
                if t_end is not None and self.time >= t_end:
                    break
                h = dt if dt is not None else self.stable_dt(method, safety)
                if t_end is not None and self.time + h > t_end:
                    h = t_end - self.time
                    if h <= 0.0:
                        break
                longest = max(
                    float(np.max(np.linalg.norm(np.roll(f, -1, axis=0) - f, axis=1)))
                    for f in self._filaments
                )
                before = np.concatenate(self._filaments)
                self.step(h, method)
                after = np.concatenate(self._filaments)
                if not np.all(np.isfinite(after)):
                    raise FloatingPointError(
                        f"evolve: positions became non-finite at step {self.steps} "
                        f"(t = {self.time:.6g}); reduce dt"
                    )
                jump = float(np.max(np.linalg.norm(after - before, axis=1)))
                if jump > 10.0 * longest:
                    raise FloatingPointError(
                        f"evolve: blow-up at step {self.steps} (t = {self.time:.6g}): a point "
                        f"moved {jump:.3g}, more than ten times the longest segment; reduce dt"
                    )
                if threshold is not None:
                    self.reconnect(threshold)
                if remesh is not None:
                    self.remesh(*remesh)
                if core_contact != "ignore":
                    self._watch_core(core_contact == "raise")
                done += 1
                if bar is not None:
                    bar.update(1)
                if callback is not None and callback(self) is False:
                    break
        finally:
            if bar is not None:
                bar.close()
        return self

    def _watch_core(self, fail: bool) -> None:
        points, counts, gammas = self._packed()
        _, _, d = _native.filament_close_pairs(
            points, counts, gammas, self.core_radius, self.threads
        )
        if d.size == 0:
            return
        if fail:
            raise RuntimeError(
                f"evolve: at step {self.steps} (t = {self.time:.6g}) two non-local points are "
                f"{d[0]:.3g} apart, closer than the core radius {self.core_radius:g}"
            )
        self.contacts.append((self.time, self.steps, float(d[0])))

    # -- remeshing --------------------------------------------------------------------------

    @staticmethod
    def _check_remesh(l_min: float, l_max: float) -> tuple[float, float]:
        l_min = _positive("l_min", l_min)
        l_max = _positive("l_max", l_max)
        if not l_max > 2.0 * l_min:
            raise ValueError(
                f"l_max must exceed 2 * l_min (so a split segment stays above "
                f"l_min), got l_min={l_min}, l_max={l_max}"
            )
        return l_min, l_max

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

    def reconnect(self, threshold: float, max_events: int = 100) -> list[ReconnectionEvent]:
        """Reconnect non-local points closer than threshold; returns the new events.

        For the closest pair (p, q) the rule cuts one segment next to p and one next to q and
        joins their ends crosswise (u→v+1, v→u+1), keeping every point: of the four choices
        it takes the one that shortens the filaments most, and none if none shortens them.
        Two points of one filament split it in two; points of two filaments (equal Γ) merge
        them. A choice that leaves a filament under 6 points is skipped, and so is a pair within
        2·threshold of a reconnection made earlier in the same call.
        """
        threshold = _positive("threshold", threshold)
        if int(max_events) != max_events or max_events < 0:
            raise ValueError(f"max_events must be a non-negative integer, got {max_events!r}")
        new_events: list[ReconnectionEvent] = []
        for _ in range(int(max_events)):
            event = self._reconnect_once(threshold, new_events)
            if event is None:
                break
            new_events.append(event)
        self.events.extend(new_events)
        return new_events

    def _reconnect_once(
        self, threshold: float, earlier: list[ReconnectionEvent]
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
                continue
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
            self._cut(f, u, g, v)
            return ReconnectionEvent(
                self.time, self.steps, position, float(dist), "split" if f == g else "merge", (f, g)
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

    def _cut(self, f: int, u: int, g: int, v: int) -> None:
        x = self._filaments[f]
        if f == g:
            n = len(x)
            u, v = u % n, v % n
            rolled = np.roll(x, -(u + 1), axis=0)  # starts at u+1
            k = (v - u) % n
            first, second = rolled[:k], rolled[k:]  # u+1..v and v+1..u
            self._filaments[f : f + 1] = [np.ascontiguousarray(first), np.ascontiguousarray(second)]
            self._circulation[f : f + 1] = [self._circulation[f]] * 2
        else:
            y = self._filaments[g]
            merged = np.concatenate(
                [np.roll(x, -(u % len(x) + 1), axis=0), np.roll(y, -(v % len(y) + 1), axis=0)]
            )
            lo, hi = min(f, g), max(f, g)
            gamma = self._circulation[f]
            del self._filaments[hi], self._circulation[hi]
            self._filaments[lo] = merged
            self._circulation[lo] = gamma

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
