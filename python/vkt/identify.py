"""Name the knot that a closed curve, an open chain or a PD code ties.

``identify(x)`` works in four steps:

1. **A small diagram.** A curve is moved to its centre and scaled to unit size (so nothing
   depends on the unit of length), projected along a fixed set of directions, and each
   diagram is simplified (Reidemeister I and II moves, nugatory crossings); the smallest one
   is kept. A PD code is simplified as given.
2. **Prime summands.** A diagram that is visibly a connected sum (a circle meets it in two
   points with crossings on both sides) is split, and every summand is named on its own:
   ``3_1#3_1`` is the granny knot, ``3_1#3_1*`` the square knot.
3. **Exact invariants.** The Alexander polynomial, the determinant, the Jones polynomial and
   the signature are looked up in a table of every prime knot up to 12 crossings (KnotInfo's
   names, ``3_1`` … ``12n_888``).
4. **Confirmation.** Equal polynomials do not make equal knots, so a name is given only when
   something that separates confirms it: for a hyperbolic candidate, the hyperbolic volume of
   the diagram; for a torus knot or the unknot, a decision of the volume solver, or a diagram
   of at most 12 crossings whose invariants fit that knot alone (every knot with such a diagram
   is in the table or a connected sum of table knots, and those are checked too). Otherwise
   the result says what fits and why it is not confirmed, or that the knot is not in the table.

Chirality: ``"K"`` is the knot as KnotInfo's PD code draws it, ``"K*"`` its mirror image.
Amphichiral knots are written ``"K"`` only. Where the invariants cannot tell a chiral knot from
its mirror image (symmetric Jones polynomial and signature 0: 10_71, 10_104, ...), `chirality`
is ``"undecided"`` and both names are candidates.

PD codes are in KnotInfo's convention (see `vkt.pdcodes`): one 4-tuple per crossing listing
its arc labels counter-clockwise, starting with the arriving under-strand; each label occurs
exactly twice. ``Knot.pd`` gives codes in this convention, so they go straight back in.
"""

from __future__ import annotations

import dataclasses
import functools
import gzip
import itertools
import math
from collections import Counter
from collections.abc import Callable, Iterator
from dataclasses import dataclass, field
from importlib import resources
from typing import Any

import numpy as np

from . import _curves, _native, pdcodes

__all__ = ["CLOSURES", "Identification", "identify"]

NOT_IN_TABLE = "not in the table (more than 12 crossings, or a composite that does not split)"

#: The ways `identify` closes an open chain (``closure=``).
CLOSURES = ("direct", "centre", "random")

# KnotInfo lists volumes to 10 decimals and the volume solver meets its equations to 1e-10;
# different volumes of table knots with equal exact invariants are at least 2.9e-3 apart
# (12a_310 and 12a_388); equal ones (mutants) agree to all 10 decimals.
_VOLUME_TOLERANCE = 1e-6

# Every knot with a diagram of at most this many crossings is a knot of the table, or a
# connected sum of table knots with at most this many crossings in all.
_TABLE_CROSSINGS = 12

# Projection directions tried for a curve (unit vectors in no special relation to the axes or
# to each other); the diagram with the fewest crossings after simplification is kept.
_DIRECTIONS = (
    (0.1201, 0.2391, 0.9635), (0.5743, -0.3119, 0.7569), (-0.2817, 0.8443, 0.4559),
    (0.7921, 0.5137, -0.3296), (-0.6113, -0.1579, 0.7755), (0.3373, -0.8818, 0.3297),
    (0.9419, 0.0913, 0.3232), (-0.0617, 0.4412, -0.8953), (0.2673, 0.5345, 0.8018),
    (-0.6667, 0.3333, 0.6667), (0.8165, -0.4082, 0.4082), (0.4851, 0.7276, -0.4851),
)  # fmt: skip


def _hemisphere(count: int) -> tuple[tuple[float, float, float], ...]:
    """`count` directions spread evenly over a half sphere (a Fibonacci lattice): a view and
    its opposite give mirror-image diagrams with the same crossings."""
    golden = math.pi * (3.0 - math.sqrt(5.0))
    out = []
    for i in range(count):
        z = 1.0 - (i + 0.5) / count
        r = math.sqrt(1.0 - z * z)
        out.append((r * math.cos(golden * i), r * math.sin(golden * i), z))
    return tuple(out)


# Directions for the diagram a knot shows (Knot.pd, plot_diagram), computed once per knot: the
# projections with the fewest crossings are rare (about 1 % of all directions for the library
# curves of 5 to 10 crossings), so many are tried, fewer for long curves.
_DRAWING_WORK = 200_000  # points times directions
_DRAWING_MOST = 256

_Code = tuple[tuple[int, int, int, int], ...]
_Jones = tuple[int, tuple[int, ...]]


@dataclass(frozen=True)
class Identification:
    """Result of `identify`.

    Attributes:
        name: The knot, when it is decided and confirmed: ``"3_1"``, ``"3_1*"`` (the mirror
            image of KnotInfo's drawing), ``"0_1"`` (the unknot) or, for a composite,
            its summands joined by ``#`` (``"3_1#4_1"``). For a chiral knot whose chirality is
            undecided, its plain name. None when several knots remain or none is confirmed.
        candidates: The table knots (with chirality where decided) that fit; several
            different knots here are knots the invariants and the volume cannot separate
            (mutants). For an unconfirmed result, what fits but was not confirmed.
        in_table: True when the knot is a confirmed knot of the table (prime, up to 12
            crossings, or the unknot), or one of the listed candidates of the table.
        invariants: What was computed: crossings of the diagram before and after
            simplification, determinant, signature, Alexander polynomial (coefficients,
            lowest power first), Jones polynomial (lowest exponent, coefficients), the
            hyperbolic volume and the volume solver's verdict when they were needed.
        chirality: ``"table"`` (as KnotInfo draws it), ``"mirror"``, ``"amphichiral"``,
            ``"undecided"``, or None.
        diagram: The simplified PD code (KnotInfo's convention) the invariants came from.
        kind: ``"unknot"``, ``"prime"``, ``"composite"``, ``"satellite"`` (decided by the
            volume solver from a certificate), ``"not in table"``, ``"unconfirmed"`` or
            ``"too complex"``.
        summands: For a composite, the `Identification` of every prime summand, in table
            order.
        probabilities: For an open chain closed many times (``closure="random"``), the share
            of closures that gave each knot type (by `status`), most frequent first.
    """

    name: str | None
    candidates: tuple[str, ...]
    in_table: bool
    invariants: dict[str, Any] = field(default_factory=dict)
    chirality: str | None = None
    diagram: _Code = ()
    kind: str = "prime"
    summands: tuple[Identification, ...] = ()
    probabilities: dict[str, float] = field(default_factory=dict)

    @property
    def status(self) -> str:
        """A one-line summary: the name, the candidates, or why there is none."""
        if self.kind == "not in table":
            return NOT_IN_TABLE
        if self.kind == "satellite":
            return "satellite (not hyperbolic, not in the table)"
        if self.kind == "too complex":
            n = self.invariants.get("crossings_simplified")
            if n is None:
                return f"too complex: {self.invariants.get('too_complex', 'too many crossings')}"
            return f"too complex: {n} crossings after reduction"
        if self.kind == "unconfirmed":
            reason = self.invariants.get("unconfirmed", "nothing separates it")
            return f"unconfirmed: fits {', '.join(self.candidates)}, but {reason}"
        if self.kind == "composite":
            if not self.summands and self.candidates:
                return "composite: one of " + ", ".join(self.candidates)
            if not self.summands:
                return "composite (a connected sum whose summands were not separated)"
            parts = [s.status for s in self.summands]
            return "#".join(p if " " not in p else f"({p})" for p in parts)
        if self.name is not None:
            return self.name if self.chirality != "undecided" else f"{self.name} (or its mirror)"
        return "one of " + ", ".join(self.candidates)


@dataclass(frozen=True)
class _Entry:
    name: str
    crossings: int
    determinant: int
    signature: int
    alexander: tuple[int, ...]
    jones: _Jones
    volume: float
    amphichiral: bool


_Index = dict[Any, list[_Entry]]


@functools.cache
def _table() -> tuple[_Index, _Index, tuple[_Entry, ...]]:
    """The knot table, indexed by Alexander polynomial and by Jones polynomial up to mirror."""
    raw = resources.files(__package__).joinpath("data/knot_table.tsv.gz").read_bytes()
    lines = gzip.decompress(raw).decode("ascii").splitlines()
    by_alexander: _Index = {}
    by_jones: _Index = {}
    entries = []
    for line in lines[2:]:
        name, crossings, det, signature, alex, jones, volume, amphichiral = line.split("\t")
        low, coefficients = jones.split(":")
        entry = _Entry(
            name,
            int(crossings),
            int(det),
            int(signature),
            tuple(int(c) for c in alex.split(",")),
            (int(low), tuple(int(c) for c in coefficients.split(","))),
            float(volume),
            amphichiral == "1",
        )
        entries.append(entry)
        by_alexander.setdefault(entry.alexander, []).append(entry)
        by_jones.setdefault(min(entry.jones, _mirror(entry.jones)), []).append(entry)
    return by_alexander, by_jones, tuple(entries)


def _mirror(jones: _Jones) -> _Jones:
    """Jones polynomial of the mirror image: t -> 1/t."""
    low, coefficients = jones
    return (-(low + len(coefficients) - 1), tuple(reversed(coefficients)))


def _product(a: tuple[int, ...], b: tuple[int, ...]) -> tuple[int, ...]:
    return tuple(int(c) for c in np.convolve(np.array(a, dtype=object), np.array(b, dtype=object)))


@functools.cache
def _composite_invariants() -> dict[tuple[tuple[int, ...], _Jones, int], list[str]]:
    """Alexander polynomial, Jones polynomial and signature of every connected sum of two
    table knots with at most _TABLE_CROSSINGS crossings in all, with its name."""
    _, _, entries = _table()
    small = [e for e in entries if 3 <= e.crossings <= _TABLE_CROSSINGS - 3]
    out: dict[tuple[tuple[int, ...], _Jones, int], list[str]] = {}
    for i, first in enumerate(small):
        for second in small[i:]:
            if first.crossings + second.crossings > _TABLE_CROSSINGS:
                continue
            alexander = _product(first.alexander, second.alexander)
            for m1 in (False, True):
                for m2 in (False, True):
                    j1 = _mirror(first.jones) if m1 else first.jones
                    j2 = _mirror(second.jones) if m2 else second.jones
                    jones = (j1[0] + j2[0], _product(j1[1], j2[1]))
                    sig = (-1 if m1 else 1) * first.signature + (-1 if m2 else 1) * second.signature
                    # An amphichiral knot has no mirror mark; of a knot summed with itself,
                    # the mirrored copy comes second.
                    a = first.name + ("*" if m1 and not first.amphichiral else "")
                    b = second.name + ("*" if m2 and not second.amphichiral else "")
                    name = f"{b}#{a}" if first is second and a.endswith("*") else f"{a}#{b}"
                    names = out.setdefault((alexander, jones, sig), [])
                    if name not in names:
                        names.append(name)
    return out


def _sum_of_table_knots(
    names: list[str], invariants: dict[str, Any], code: _Code
) -> Identification:
    """A knot that must be a connected sum, with the sums of two table knots that fit."""
    if len(names) != 1:
        return Identification(None, tuple(names), False, invariants, None, code, "composite")
    by_name = {e.name: e for e in _table()[2]}
    summands = []
    for token in names[0].split("#"):
        entry = by_name[token.rstrip("*")]
        chirality = (
            "amphichiral" if entry.amphichiral else "mirror" if token.endswith("*") else "table"
        )
        summands.append(Identification(token, (token,), True, {}, chirality, (), "prime"))
    return Identification(
        names[0], (names[0],), False, invariants, None, code, "composite", tuple(summands)
    )


def _bad_input(detail: str) -> ValueError:
    return ValueError(
        "identify: x must be an (N, 3) curve, an object with a points attribute, or a "
        f"PD code (sequence of 4-tuples of ints); {detail}"
    )


def _normalised(points: np.ndarray) -> np.ndarray:
    """The curve moved to its centre and scaled to unit size: the diagram of a curve and every
    tolerance behind it then do not depend on the unit of length or on where the curve is."""
    # First an exact power-of-two scale to order one, so that the mean cannot overflow.
    points, _ = _curves.power_of_two_frame(points)
    moved = points - points.mean(axis=0)
    size = float(np.abs(moved).max())
    return np.ascontiguousarray(moved / size)


def _distinct_up_to_four(points: np.ndarray) -> int:
    """The number of distinct rows of `points`, counted up to 4."""
    seen = points[:1]
    while len(seen) < 4:
        new = ~np.any(np.all(points[:, None, :] == seen[None, :, :], axis=2), axis=1)
        if not new.any():
            break
        seen = np.vstack([seen, points[int(np.argmax(new))]])
    return len(seen)


def _curve_points(arr: np.ndarray) -> np.ndarray:
    """Checked (N, 3) float points without repeated neighbours or a repeated closing point."""
    points = np.ascontiguousarray(arr, dtype=np.float64)
    if not np.isfinite(points).all():
        raise _bad_input("the curve has non-finite coordinates")
    # Repeated consecutive points (and a last point equal to the first) add no segment.
    distinct = _distinct_up_to_four(points)
    keep = np.any(points != np.roll(points, -1, axis=0), axis=1)
    points = points[keep]
    if distinct < 4:
        raise _bad_input(f"a curve needs at least 4 distinct points, got {distinct}")
    return _normalised(points)


def _parse(x: Any) -> tuple[list[tuple[int, int, int, int]] | None, np.ndarray | None]:
    """x as (PD code, None) or (None, normalised curve points)."""
    if hasattr(x, "points") and not isinstance(x, np.ndarray):
        x = x.points
    if x is None or isinstance(x, (str, bytes, dict)):
        raise _bad_input(f"got {type(x).__name__}")
    try:
        arr = np.asarray(x)
    except (ValueError, TypeError) as err:
        raise _bad_input("got a ragged or non-numeric sequence") from err
    if arr.shape in ((0,), (0, 4)):
        return [], None  # the code of a diagram without crossings (what Knot.pd gives the unknot)
    if arr.ndim != 2 or arr.shape[1] not in (3, 4) or arr.shape[0] == 0:
        raise _bad_input(f"got shape {arr.shape}")
    if arr.dtype == bool or not (
        np.issubdtype(arr.dtype, np.integer) or np.issubdtype(arr.dtype, np.floating)
    ):
        raise _bad_input(f"got dtype {arr.dtype}")
    if arr.shape[1] == 4:
        if not np.issubdtype(arr.dtype, np.integer):
            raise _bad_input("a PD code must hold integer labels")
        if arr.min() < np.iinfo(np.int32).min or arr.max() > np.iinfo(np.int32).max:
            raise _bad_input("PD labels must fit in 32 bits")
        return [(int(a), int(b), int(c), int(d)) for a, b, c, d in arr.tolist()], None
    return None, _curve_points(arr)


def _simplify(code: list[tuple[int, int, int, int]]) -> _Code:
    try:
        return tuple((a, b, c, d) for a, b, c, d in _native.simplify_pd(code))
    except ValueError as err:
        raise ValueError(f"identify: x is not the PD code of a knot diagram: {err}") from None


# A curve whose first projection has more crossings than this is reduced by triangle
# elimination before its diagrams are made; smooth curves with fewer are projected as they are
# (the elimination gains little on them and costs much on densely sampled ones).
_REDUCE_ABOVE = 200


def _reduced(points: np.ndarray) -> np.ndarray:
    """The normalised closed curve, reduced by triangle elimination (which keeps the knot type
    and leaves far fewer segments to project) when its projection has many crossings."""
    for direction in _DIRECTIONS:
        try:
            crossings = len(_native.curve_diagram_along(points, direction))
        except RuntimeError:
            continue  # not a regular projection: the next direction
        except _native.TooComplexError:
            break
        if crossings <= _REDUCE_ABOVE:
            return points
        break
    reduced: np.ndarray = _native.reduce_polygon(points)
    return reduced


class _TooComplex(Exception):
    """Every projection of a curve has more crossings than a diagram may have."""


def curve_diagrams(
    points: np.ndarray, enough: int = -1
) -> list[tuple[_Code, int, tuple[float, float, float]]]:
    """The simplified diagrams of a normalised closed curve along the fixed directions, as
    (code, crossings before simplification, direction), fewest crossings first; the search
    stops at the first diagram with at most `enough` crossings."""
    found = []
    too_many = ""
    for direction in _DIRECTIONS:
        try:
            raw = _native.curve_diagram_along(points, direction)
        except RuntimeError:
            continue  # not a regular projection
        except _native.TooComplexError as err:
            too_many = str(err)
            continue  # more crossings than a diagram may have
        found.append((_simplify(raw), len(raw), direction))
        if len(found[-1][0]) <= max(enough, 0):
            break  # small enough (no crossing at all: the unknot, no smaller diagram exists)
    if not found and too_many:
        raise _TooComplex(too_many)
    if not found:
        raise RuntimeError("identify: no regular projection of the curve among the directions")
    found.sort(key=lambda item: (len(item[0]), item[1]))
    return found


def _report(code: _Code) -> dict[str, Any]:
    """The volume solver's verdict on a simplified code (labels 1 .. 2K along the knot)."""
    return _native.hyperbolic_volume_report([list(c) for c in pdcodes.to_module_order(code)])


def _verdict(entry: _Entry, report: dict[str, Any] | None) -> bool | None:
    """Whether the volume solver's verdict confirms (True) or excludes (False) a table knot;
    None when it decides nothing."""
    if report is None:
        return None
    kind = report.get("kind")
    if entry.volume > 0.0:
        if kind == "hyperbolic":
            return abs(entry.volume - float(report["volume"])) <= _VOLUME_TOLERANCE
        return False if kind in ("torus", "unknot", "composite") else None
    expected = "unknot" if entry.name == "0_1" else "torus"
    if kind == expected:
        return True
    return False if kind in ("hyperbolic", "torus", "unknot", "composite") else None


def _invariants(code: _Code) -> tuple[dict[str, Any], _Jones | None]:
    invariants: dict[str, Any] = {}
    jones: _Jones | None = None
    try:
        low, coefficients = _native.jones_polynomial(list(code))
        jones = (low, tuple(coefficients))
    except (ValueError, MemoryError, OverflowError):
        pass  # too many crossings for the state sum
    try:
        alexander = tuple(_native.alexander_polynomial(list(code)))
    except (ValueError, MemoryError):
        pass  # too many crossings for the exact Alexander polynomial
    else:
        determinant = abs(sum(-c if i % 2 else c for i, c in enumerate(alexander)))
        invariants.update(determinant=determinant, alexander=alexander)
    try:
        invariants["signature"] = _native.knot_signature(list(code))
    except (OverflowError, RuntimeError, ValueError):
        invariants["signature"] = None  # entries too large for exact elimination
    if jones is not None:
        invariants["jones"] = jones
    return invariants, jones


def _prime(
    code: _Code,
    raw_crossings: int,
    others: Callable[[], list[_Code]],
) -> Identification:
    """Identify a diagram that does not split; `others` gives further diagrams of the same knot
    (other projections of a curve) for the volume solver to try when this one fails it."""
    invariants: dict[str, Any] = {"crossings": raw_crossings, "crossings_simplified": len(code)}
    if not code:
        invariants.update(determinant=1, signature=0, alexander=(1,), jones=(0, (1,)))
        return Identification("0_1", ("0_1",), True, invariants, "amphichiral", code, "unknot")
    computed, jones = _invariants(code)
    invariants.update(computed)
    alexander = invariants.get("alexander")
    signature = invariants["signature"]
    if jones is None and alexander is None:
        return Identification(None, (), False, invariants, None, code, "too complex")
    by_alexander, by_jones, _ = _table()
    if alexander is not None:
        entries = by_alexander.get(alexander, [])
    else:
        assert jones is not None
        entries = by_jones.get(min(jones, _mirror(jones)), [])

    # Each table knot fits as drawn (same Jones polynomial and signature), as its mirror image
    # (Jones at 1/t, signature negated), as both, or not at all.
    matches: list[tuple[str, _Entry, str]] = []
    for entry in entries:
        as_drawn = jones in (None, entry.jones) and signature in (None, entry.signature)
        mirrored = jones in (None, _mirror(entry.jones)) and signature in (None, -entry.signature)
        if as_drawn and mirrored:
            if entry.amphichiral:
                matches.append((entry.name, entry, "amphichiral"))
            else:
                matches.append((entry.name, entry, "undecided"))
                matches.append((entry.name + "*", entry, "undecided"))
        elif as_drawn:
            matches.append((entry.name, entry, "table"))
        elif mirrored:
            matches.append((entry.name + "*", entry, "mirror"))
    # Every knot with a diagram of at most 12 crossings is in the table or a sum of table
    # knots: the matches and the sums with the same invariants are then all there is.
    complete = len(code) <= _TABLE_CROSSINGS
    twins: list[str] = []
    if complete and jones is not None and alexander is not None and signature is not None:
        twins = _composite_invariants().get((alexander, jones, signature), [])
    if not matches:
        if complete:
            # No prime knot of the table and not the unknot: a connected sum, whether or not
            # the diagram shows it.
            return _sum_of_table_knots(twins, invariants, code)
        return Identification(None, (), False, invariants, None, code, "not in table")
    single = len({entry.name for _, entry, _ in matches}) == 1
    report: dict[str, Any] | None = None
    if not (complete and single and not twins):
        report = _solve(code, others, invariants)
    if report is not None and report.get("kind") == "composite" and complete:
        return _sum_of_table_knots(twins, invariants, code)
    if report is not None and report.get("kind") in ("composite", "satellite"):
        return Identification(None, (), False, invariants, None, code, str(report["kind"]))
    verdicts = [_verdict(entry, report) for _, entry, _ in matches]
    if report is not None and report.get("kind") in ("hyperbolic", "torus", "unknot"):
        twins = []  # a knot the solver decides as prime is no connected sum
    if complete:
        kept = [m for m, v in zip(matches, verdicts, strict=True) if v is not False]
        undecided = bool(twins)
    else:
        kept = [m for m, v in zip(matches, verdicts, strict=True) if v is True]
        undecided = any(v is None for v in verdicts)
        if undecided:
            kept = [m for m, v in zip(matches, verdicts, strict=True) if v is not False]
    if undecided and kept:
        names = tuple(name for name, _, _ in kept) + tuple(twins)
        invariants["unconfirmed"] = (
            f"may also be {', '.join(twins)}"
            if twins
            else f"the volume solver said {_solver_words(invariants)} and the diagram has "
            f"more than {_TABLE_CROSSINGS} crossings"
        )
        return Identification(None, names, False, invariants, None, code, "unconfirmed")
    if not kept and twins:
        invariants["unconfirmed"] = "it is a connected sum that does not split in this diagram"
        return Identification(None, tuple(twins), False, invariants, None, code, "unconfirmed")
    if not kept:
        return Identification(None, (), False, invariants, None, code, "not in table")
    candidates = tuple(name for name, _, _ in kept)
    if len({entry.name for _, entry, _ in kept}) > 1:
        return Identification(None, candidates, True, invariants, None, code, "prime")
    name, entry, chirality = kept[0]
    kind = "unknot" if entry.name == "0_1" else "prime"
    shown = entry.name if chirality == "undecided" else name
    return Identification(shown, candidates, True, invariants, chirality, code, kind)


def _solver_words(invariants: dict[str, Any]) -> str:
    """What the volume solver said, for a message."""
    said = invariants.get("volume_kind") or invariants.get("volume_error") or "nothing"
    return f"{said!r}"


def _solve(
    code: _Code, others: Callable[[], list[_Code]], invariants: dict[str, Any]
) -> dict[str, Any] | None:
    """The volume solver's report for the knot, from `code` or else from the other diagrams;
    None (with the failure in `invariants`) when it fails on all of them."""
    failure = ""
    tried: list[_Code] = []
    for diagram in itertools.chain([code], (o for o in _lazy(others) if o and o not in tried)):
        tried.append(diagram)
        try:
            report = _report(diagram)
        except (RuntimeError, ValueError) as err:
            failure = failure or str(err)
            continue
        invariants["volume_kind"] = report.get("kind")
        if report.get("kind") == "hyperbolic":
            invariants["volume"] = float(report["volume"])
        return report
    invariants["volume_error"] = failure
    return None


@functools.cache
def _positions() -> dict[str, int]:
    return {e.name: i for i, e in enumerate(_table()[2])}


def _order_key(result: Identification) -> tuple[Any, ...]:
    """Summands in table order, the unnamed last."""
    name = (result.name or "~").rstrip("*")
    return (_positions().get(name, len(_positions())), result.name or "", result.status)


def _lazy(make: Callable[[], list[_Code]]) -> Iterator[_Code]:
    yield from make()


def _none() -> list[_Code]:
    return []


def _name(code: _Code, raw_crossings: int, others: Callable[[], list[_Code]]) -> Identification:
    """Identify a simplified diagram: split it into summands and name each."""
    pieces = [_simplify(list(p)) for p in pdcodes.connected_summands(code)] if code else []
    pieces = [p for p in pieces if p]
    if len(pieces) <= 1:
        return _prime(code, raw_crossings, others)
    found = [_prime(p, len(p), _none) for p in pieces]
    # A piece can be a diagram of the unknot that the moves do not undo: it adds nothing.
    summands = tuple(sorted((s for s in found if s.kind != "unknot"), key=_order_key))
    invariants: dict[str, Any] = {"crossings": raw_crossings, "crossings_simplified": len(code)}
    if len(summands) <= 1:
        alone = summands[0] if summands else found[0]
        return dataclasses.replace(
            alone, invariants={**alone.invariants, **invariants}, diagram=code
        )
    named = all(s.kind == "prime" and s.name is not None for s in summands)
    name = "#".join(s.name for s in summands if s.name is not None) if named else None
    # The summands' own invariants multiply (polynomials) and add (signature) to the knot's.
    signatures = [s.invariants.get("signature") for s in summands]
    if None not in signatures:
        invariants["signature"] = sum(int(s) for s in signatures if s is not None)
    alexanders = [s.invariants.get("alexander") for s in summands]
    if None not in alexanders:
        total: tuple[int, ...] = (1,)
        for a in alexanders:
            assert a is not None
            total = _product(total, a)
        invariants["alexander"] = total
        invariants["determinant"] = math.prod(int(s.invariants["determinant"]) for s in summands)
    candidates = (name,) if name is not None else ()
    return Identification(name, candidates, False, invariants, None, code, "composite", summands)


def _closed(points: np.ndarray, closure: str, rng: np.random.Generator | None) -> np.ndarray:
    """An open chain closed by one of CLOSURES (points normalised: centre 0, unit size)."""
    if closure == "direct":
        return points
    first, last = points[0], points[-1]
    radius = 100.0  # far outside the chain (unit size), so the closing arcs cross it rarely
    if closure == "centre":
        centre = points.mean(axis=0)
        ends = []
        for p in (last, first):
            ray = p - centre
            norm = float(np.linalg.norm(ray))
            ends.append(ray / norm if norm > 0 else np.array([0.0, 0.0, 1.0]))
        # Out along the ray from the centre through the last point, round a great circle of
        # the far sphere, and in along the ray through the first point.
        a, b = ends
        angle = math.acos(max(-1.0, min(1.0, float(a @ b))))
        axis = b - (a @ b) * a
        if np.linalg.norm(axis) < 1e-12:  # opposite or equal rays: any perpendicular will do
            axis = np.cross(a, [1.0, 0.0, 0.0] if abs(a[0]) < 0.9 else [0.0, 1.0, 0.0])
        axis = axis / np.linalg.norm(axis)
        steps = np.linspace(0.0, angle, 17)
        arc = radius * (np.outer(np.cos(steps), a) + np.outer(np.sin(steps), axis))
        return np.vstack([points, arc])
    assert rng is not None
    direction = rng.normal(size=3)
    far = radius * direction / np.linalg.norm(direction)
    return np.vstack([points, far[None, :]])


def identify(
    x: Any,
    *,
    closure: str | None = None,
    closures: int = 100,
    seed: int = 0,
) -> Identification:
    """Name the knot of a closed curve, an open chain or a PD code.

    Args:
        x: An (N, 3) array-like of points (N >= 4 distinct points; any unit of length), an
            object with a ``points`` attribute (a `vkt.Knot`), or a PD code in KnotInfo's
            convention (a sequence of 4-tuples of ints, such as ``Knot.pd``). A curve is closed
            by the segment from its last point to its first; a last point equal to the first is
            dropped.
        closure: For an open chain (a polymer, a protein, a vortex line ending on a wall), how
            to close it: ``"direct"`` (the segment from the last point to the first),
            ``"centre"`` (out along the rays from the centre of mass through both ends, joined
            far away), or ``"random"`` (both ends joined to a random point far away, ``closures``
            times; the result is the most frequent knot type, and ``probabilities`` gives the
            share of each). None: x is a closed curve or a PD code.
        closures: How many random closures (``closure="random"`` only).
        seed: Seed of the random closures.

    Returns:
        An `Identification`: ``name`` and ``status`` (``"5_2"``, ``"3_1#3_1*"``,
        ``"not in the table ..."``), the candidates, the invariants and the diagram used.

    Raises:
        ValueError: x is none of the forms above, a curve has NaN or infinite coordinates or
            fewer than 4 distinct points, a PD code is not one knot diagram, or an argument is
            out of range.

    Example:
        >>> import vkt
        >>> vkt.identify(vkt.knots.load("5_2")).status  # the shipped curve is the mirror image
        '5_2*'
        >>> vkt.identify([(1, 5, 2, 4), (3, 1, 4, 6), (5, 3, 6, 2)]).name
        '3_1'
    """
    if closure is not None and closure not in CLOSURES:
        raise ValueError(f"identify: closure must be one of {CLOSURES} or None, got {closure!r}")
    code, points = _parse(x)
    if closure is not None and points is None:
        raise ValueError("identify: closure applies to a curve, not to a PD code")
    if closure == "random":
        if isinstance(closures, bool) or not isinstance(closures, int) or closures < 1:
            raise ValueError(f"identify: closures must be a positive int, got {closures!r}")
        assert points is not None
        rng = np.random.default_rng(seed)
        results = [
            _identify_curve(_normalised(_closed(points, "random", rng))) for _ in range(closures)
        ]
        counts = Counter(r.status for r in results)
        ranked = sorted(counts.items(), key=lambda item: (-item[1], item[0]))
        best = next(r for r in results if r.status == ranked[0][0])
        shares = {status: count / closures for status, count in ranked}
        return Identification(
            best.name,
            best.candidates,
            best.in_table,
            best.invariants,
            best.chirality,
            best.diagram,
            best.kind,
            best.summands,
            shares,
        )
    if points is not None:
        if closure is not None:
            points = _normalised(_closed(points, closure, None))
        return _identify_curve(points)
    assert code is not None
    simplified = _simplify(code)
    return _name(simplified, len(code), _none)


def _identify_curve(points: np.ndarray) -> Identification:
    """Identify a normalised closed curve."""
    points = _reduced(points)
    # A diagram of at most 12 crossings is small enough: every knot with one is in the table
    # or a sum of table knots. The other projections are made only if the volume solver
    # needs another diagram.
    try:
        diagrams = curve_diagrams(points, enough=_TABLE_CROSSINGS)
    except _TooComplex as err:
        invariants = {"crossings": None, "crossings_simplified": None, "too_complex": str(err)}
        return Identification(None, (), False, invariants, None, (), "too complex")
    best, raw, _ = diagrams[0]

    def others() -> list[_Code]:
        return [d for d, _, _ in curve_diagrams(points)[:4]]

    return _name(best, raw, others)


def fewest_crossings(points: np.ndarray) -> tuple[tuple[float, float, float], _Code]:
    """The direction among the fixed ones whose projection of a normalised closed curve has the
    fewest crossings, and that projection's PD code (labels 1 .. 2K along the curve from
    point 0). Among directions with equally few crossings, the one that draws best: no strand
    seen nearly end-on (a spike) and no crossing at a small angle."""
    best: tuple[float, tuple[float, float, float], _Code] | None = None
    steps = np.roll(points, -1, axis=0) - points
    lengths = np.linalg.norm(steps, axis=1)
    count = max(0, min(_DRAWING_MOST, _DRAWING_WORK // len(points)) - len(_DIRECTIONS))
    for direction in _DIRECTIONS + _hemisphere(count):
        try:
            raw, segments, _, _ = _native.curve_diagram_crossings(points, direction)
        except RuntimeError:
            continue  # not a regular projection
        d = np.asarray(direction) / np.linalg.norm(direction)
        flat = steps - np.outer(steps @ d, d)
        # The least ratio of a segment's projected to its true length (0 for a spike), and
        # the least sine of a crossing angle.
        quality = float((np.linalg.norm(flat, axis=1) / lengths).min())
        if len(segments):
            a, b = flat[segments[:, 0]], flat[segments[:, 1]]
            sines = np.linalg.norm(np.cross(a, b), axis=1) / (
                np.linalg.norm(a, axis=1) * np.linalg.norm(b, axis=1)
            )
            quality = min(quality, float(sines.min()))
        code = tuple((a_, b_, c_, d_) for a_, b_, c_, d_ in raw)
        if best is None or (len(code), -quality) < (len(best[2]), -best[0]):
            best = (quality, direction, code)
    if best is None:
        raise RuntimeError("no regular projection of the curve among the directions tried")
    return best[1], best[2]


def curve_volume(points: np.ndarray) -> float:
    """Hyperbolic volume of the knot type of a closed curve, by the rules of `identify`: 0.0
    for the unknot, torus knots and connected sums; RuntimeError when the volume solver
    decides nothing on the curve's smallest diagrams."""
    # The diagrams identify uses: of the curve reduced by triangle elimination.
    diagrams = curve_diagrams(_reduced(_normalised(points)))
    code = diagrams[0][0]
    if not code:
        return 0.0
    pieces = [p for p in (_simplify(list(c)) for c in pdcodes.connected_summands(code)) if p]
    if len(pieces) > 1:
        return 0.0
    invariants: dict[str, Any] = {}
    report = _solve(code, lambda: [d for d, _, _ in diagrams[1:4]], invariants)
    if report is None:
        raise RuntimeError(f"volume: {invariants.get('volume_error', 'the solver failed')}")
    kind = report.get("kind")
    if kind == "hyperbolic":
        return float(report["volume"])
    if kind in ("unknot", "torus", "composite", "satellite"):
        return 0.0
    raise RuntimeError(f"volume: {kind}")
