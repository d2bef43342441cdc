"""Time stepping shared by ``Filament`` and ``FilamentSystem``: one copy of each run rule.

A model supplies its state (a list of (N_i, 3) point arrays), a proposed step and a way to
accept it; this module owns what every run does around that: the argument checks of ``step``
and ``evolve``, the blow-up test before a step is accepted, the clock, the progress bar and the
callback protocol.
"""

from __future__ import annotations

import functools
import sys
import threading
from collections.abc import Callable
from typing import Any, Concatenate, TypeVar, cast

import numpy as np

from . import _checks, _curves, _native
from ._checks import FloatArray

__all__ = ["FilamentBlowUpError", "Stepper", "locked"]

#: A point may move at most this many times the longest segment in one step. A stable step
#: of any of the filament methods moves a point by about (segment length)² / (filament
#: size), far below one segment; an unstable zig-zag grows past it within a few steps.
_JUMP_LIMIT = 10.0

#: An explicit step beyond its stability limit grows a zig-zag of the points: a step that more
#: than doubles the turning angle, to beyond _ZIGZAG_DEGREES, at _ZIGZAG_VERTICES or more
#: vertices of one filament is refused. A stable step turns a resolved curve's vertices by
#: small fractions of their angles; the sharp corner a reconnection leaves is one or two
#: vertices, while the unstable mode spreads along the filament.
_ZIGZAG_DEGREES = 30.0
_ZIGZAG_VERTICES = 4

Owner = TypeVar("Owner")


#: Pair terms of one step per squared point count (the four stages of RK4), and the cost of a
#: step's Python work in pair terms: the work estimate that refuses absurd runs up front.
_TERMS_PER_STEP = 4
_OVERHEAD_PER_STEP = 100_000


class FilamentBlowUpError(FloatingPointError):
    """The filaments left the range where their time steps mean anything (NaN, inf, a jump)."""


def _turning_degrees(curve: FloatArray) -> FloatArray:
    """The angle between the two segments at every vertex of a closed polygon, in degrees."""
    ahead = np.roll(curve, -1, axis=0) - curve
    behind = np.roll(ahead, 1, axis=0)
    cosine = np.einsum("ij,ij->i", ahead, behind) / (
        np.linalg.norm(ahead, axis=1) * np.linalg.norm(behind, axis=1)
    )
    angles: FloatArray = np.degrees(np.arccos(np.clip(cosine, -1.0, 1.0)))
    return angles


def _zigzag(before: list[FloatArray], new: list[FloatArray]) -> float:
    """The largest turning angle (degrees) that the step more than doubled to beyond
    _ZIGZAG_DEGREES, where it did so at _ZIGZAG_VERTICES or more vertices of a filament; else
    0.0."""
    # Angles do not change with scale: measured in the power-of-two frame of ``before``
    # (exact), where no square over- or underflows.
    _, exponent = _curves.power_of_two_frame(np.concatenate(before))
    worst = 0.0
    for b, n in zip(before, new, strict=True):
        with np.errstate(over="ignore", under="ignore", invalid="ignore"):
            old = _turning_degrees(np.ldexp(b, -exponent))
            now = _turning_degrees(np.ldexp(n, -exponent))
        grown = now[(now > 2.0 * old) & (now > _ZIGZAG_DEGREES)]
        if grown.size >= _ZIGZAG_VERTICES:
            worst = max(worst, float(grown.max()))
    return worst


def _longest_segment(curves: list[FloatArray]) -> float:
    return max(float(np.linalg.norm(np.roll(c, -1, axis=0) - c, axis=1).max()) for c in curves)


def _jump_and_limit(before: list[FloatArray], new: list[FloatArray]) -> tuple[bool, float, float]:
    """Whether a point moved too far in the step, its largest move and the largest allowed.

    Measured in the power-of-two frame of ``before`` (exact), where no square over- or
    underflows; the two lengths are given back in the units of the points."""
    _, exponent = _curves.power_of_two_frame(np.concatenate(before))
    # A point thrown far beyond the frame's range becomes an infinite jump.
    with np.errstate(over="ignore"):
        if exponent != 0:
            before = [np.ldexp(c, -exponent) for c in before]
            new = [np.ldexp(c, -exponent) for c in new]
        limit = _JUMP_LIMIT * _longest_segment(before)
        jump = max(
            float(np.sqrt(((n - b) ** 2).sum(axis=1)).max())
            for n, b in zip(new, before, strict=True)
        )
    with np.errstate(over="ignore", under="ignore"):
        back = np.ldexp([jump, limit], exponent)
    return jump > limit, float(back[0]), float(back[1])


class Stepper:
    """The clock and the run loop; subclasses define the model through four hooks.

    ``_state()`` the current curves; ``_propose(dt, method)`` the curves one step later,
    without changing anything; ``_accept(curves)`` makes them current; ``_method(method)``
    resolves and checks a method name (None: the model's default).

    Every step, run and change of the state holds the object's lock (``_lock``), so calls
    from several threads on one object take their steps one after another, and the result is
    that of the same calls made in turn.
    """

    _time: float = 0.0
    _steps: int = 0

    @property
    def _lock(self) -> threading.RLock:
        """This object's reentrant lock (a callback may step the object that calls it)."""
        lock: threading.RLock | None = self.__dict__.get("_object_lock")
        if lock is None:
            # setdefault is atomic: two threads asking first share the lock that wins.
            lock = self.__dict__.setdefault("_object_lock", threading.RLock())
        return lock

    @property
    def time(self) -> float:
        """Time advanced so far (the sum of the steps' dt)."""
        return self._time

    @property
    def steps_taken(self) -> int:
        """Number of steps taken so far (the step number a callback receives)."""
        return self._steps

    # -- hooks --------------------------------------------------------------------------------

    def _state(self) -> list[FloatArray]:
        raise NotImplementedError

    def _propose(self, dt: float, method: str) -> list[FloatArray]:
        raise NotImplementedError

    def _accept(self, curves: list[FloatArray]) -> None:
        raise NotImplementedError

    def _method(self, method: str | None) -> str:
        raise NotImplementedError

    # -- one step -----------------------------------------------------------------------------

    def _step(self, dt: float, method: str | None, owner: object) -> None:
        """``step(dt, method)`` for ``owner``: check the arguments, then take the step."""
        dt = _checks.positive_float(dt, "dt")
        name = self._method(method)
        with self._lock:
            self._take_step(dt, name, owner)

    def _take_step(self, dt: float, method: str, owner: object) -> None:
        """Propose a step, refuse it if it blew up (naming the step), else accept it."""
        before = self._state()
        new = self._propose(dt, method)
        label = self._steps + 1
        finite = all(bool(np.isfinite(c).all()) for c in new)
        if finite:
            too_far, jump, limit = _jump_and_limit(before, new)
        zigzag = _zigzag(before, new) if finite and not too_far else 0.0
        if not finite or too_far or zigzag:
            if not finite:
                what = "a NaN or infinite coordinate"
            elif too_far:
                what = (
                    f"a point moved {jump:.3g}, more than {_JUMP_LIMIT:g} longest segments "
                    f"({limit:.3g})"
                )
            else:
                what = (
                    f"the points zig-zag: {_ZIGZAG_VERTICES} or more vertices turned to more "
                    f"than twice their angles, up to {zigzag:.3g} degrees"
                )
            raise FilamentBlowUpError(
                f"{type(owner).__name__} blew up at step {label} (t = {self._time + dt:.6g}, "
                f"dt = {dt:g}): {what}; reduce dt (stable steps scale with the square of the "
                "point spacing)"
            )
        self._accept(new)
        self._time += dt
        self._steps += 1

    # -- a run --------------------------------------------------------------------------------

    def _check_work(
        self, steps: int | None, t_end: float | None, first_dt: Callable[[], float]
    ) -> None:
        """Refuse a run whose work is beyond any machine (ValueError naming the argument);
        a run to ``t_end`` counts its steps at ``first_dt()``."""
        points = sum(len(c) for c in self._state())
        per_step = _TERMS_PER_STEP * points * points + _OVERHEAD_PER_STEP
        if steps is not None:
            _native.check_work("evolve", "steps", str(steps), steps * per_step)
        elif t_end is not None:
            # A count past the largest double (t_end = 1e308, say) is stated as that largest.
            terms = min((t_end - self._time) / first_dt() * per_step, sys.float_info.max)
            _native.check_work("evolve", "t_end", repr(t_end), terms)

    def _run(
        self,
        owner: Owner,
        dt: float | None,
        steps: int | None,
        t_end: float | None,
        method: str | None,
        callback: Callable[[int, Owner], object] | None,
        progress: bool,
        *,
        auto_dt: Callable[[str], float] | None = None,
        after_step: Callable[[], None] | None = None,
    ) -> None:
        """Step until ``steps`` more steps are taken or the clock reaches ``t_end``.

        ``callback(step, owner)`` runs after each step; returning ``False`` stops the run.
        ``auto_dt(method)`` gives the step when ``dt`` is None (the model's stability bound);
        ``after_step()`` (remeshing, reconnection, contact watch) runs before the callback.
        """
        if (t_end is None) == (steps is None):
            raise ValueError("evolve: give exactly one of t_end and steps")
        if steps is not None:
            steps = _checks.positive_int(steps, "steps")
        if t_end is not None:
            t_end = _checks.finite_float(t_end, "t_end")
            if t_end < self._time:
                raise ValueError(
                    f"t_end must be finite and not before the current time {self._time}, "
                    f"got {t_end}"
                )
        if dt is not None:
            dt = _checks.positive_float(dt, "dt")
        elif auto_dt is None:
            raise ValueError(f"dt is required: {type(owner).__name__} has no stable step estimate")
        name = self._method(method)
        step_bound = auto_dt if dt is None else None
        self._check_work(
            steps,
            t_end,
            lambda: dt if dt is not None else step_bound(name),  # type: ignore[misc]
        )
        if callback is not None and not callable(callback):
            raise TypeError(f"callback must be callable, got {type(callback).__name__}")
        with self._lock:
            bar = (
                _progress_bar(type(owner).__name__, steps, t_end, self._time) if progress else None
            )
            start_time, done = self._time, 0
            try:
                while (steps is None or done < steps) and (t_end is None or self._time < t_end):
                    h = dt if dt is not None else step_bound(name)  # type: ignore[misc]
                    landing = None
                    if t_end is not None and self._time + h >= t_end:
                        # Land on t_end: the last step is shortened to reach it, and the clock is
                        # set to it exactly, so that rounding never asks for one more tiny step.
                        landing, h = t_end, t_end - self._time
                    self._take_step(h, name, owner)
                    if landing is not None:
                        self._time = landing
                    if after_step is not None:
                        after_step()
                    done += 1
                    if bar is not None:
                        bar.update(1 if t_end is None else self._time - start_time - bar.n)
                    if callback is not None and callback(self._steps, owner) is False:
                        break
            finally:
                if bar is not None:
                    bar.close()


def locked[S: Stepper, **P, R](
    method: Callable[Concatenate[S, P], R],
) -> Callable[Concatenate[S, P], R]:
    """``method`` run under its object's lock (for methods that change the state)."""

    def run(self: S, *args: P.args, **kwargs: P.kwargs) -> R:
        with self._lock:
            return method(self, *args, **kwargs)

    # The wrapper keeps the method's name, docstring and signature (through __wrapped__).
    return cast(Callable[Concatenate[S, P], R], functools.update_wrapper(run, method))


def _progress_bar(owner: str, steps: int | None, t_end: float | None, now: float) -> Any:
    """A tqdm bar counting steps, or the time up to ``t_end`` (tqdm is optional).

    ``tqdm.auto`` draws a widget in a notebook and text in a terminal.
    """
    try:
        from tqdm.auto import tqdm
    except ImportError:
        raise ImportError(f"{owner}.evolve(progress=True) needs tqdm: pip install tqdm") from None
    if steps is not None:
        return tqdm(total=steps, desc=f"{owner}.evolve", unit="step")
    assert t_end is not None
    return tqdm(
        total=t_end - now,
        desc=f"{owner}.evolve",
        unit="",
        bar_format="{desc}: {percentage:3.0f}%|{bar}| t = {n:.4g}/{total:.4g} [{elapsed}]",
    )
