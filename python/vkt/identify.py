"""Name the knot a closed curve or a PD code ties, from exact invariants and a knot table.

`identify(x)` projects a curve once (along the first of a few fixed directions that gives a
regular diagram), simplifies the diagram (Reidemeister I and II, nugatory crossings), computes
the Alexander and Jones polynomials, the determinant and the signature exactly, and looks them up
in a table of every prime knot up to 12 crossings (KnotInfo's names, 3_1 ... 12n_888). Only
when these invariants leave several knots is the hyperbolic volume computed and compared.

Chirality notation: ``"K"`` is the knot as KnotInfo's PD code draws it, ``"K*"`` its mirror
image. Amphichiral knots are written ``"K"`` only. Where the invariants cannot tell a chiral
knot from its mirror (symmetric Jones polynomial and signature 0: 10_71, 10_104, ...), both
``"K"`` and ``"K*"`` are candidates and `chirality` is ``"undecided"``.

PD codes follow KnotInfo's convention: one 4-tuple per crossing listing its arc labels
counter-clockwise, starting with the incoming under-strand. Labels may be any integers; each
must occur exactly twice.
"""

from __future__ import annotations

import functools
import gzip
from dataclasses import dataclass, field
from importlib import resources
from typing import Any

import numpy as np

from . import _native

__all__ = ["Identification", "identify"]

NOT_IN_TABLE = "not in the table (more than 12 crossings, or composite)"

# KnotInfo lists volumes to 10 decimals and the volume solver meets its equations to 1e-10;
# different volumes of table knots with equal exact invariants are at least 2.9e-3 apart
# (12a_310 and 12a_388); equal ones (mutants) agree to all 10 decimals.
_VOLUME_TOLERANCE = 1e-6


@dataclass(frozen=True)
class Identification:
    """Result of `identify`.

    name: the knot when the invariants decide it ("3_1", "3_1*" for the mirror image, "0_1"
        for the unknot); for a chiral knot whose chirality is undecided, its plain name with
        chirality "undecided"; None when several knots remain or none fits.
    candidates: every table knot (with chirality where decided) that fits the invariants;
        several different knots here are knots these invariants and the volume cannot separate
        (mutants).
    in_table: False when no knot of the table fits: the knot has more than 12 crossings or
        is composite (`status` then says so).
    invariants: what was used: crossings of the diagram before and after simplification,
        determinant, signature, Alexander polynomial (coefficients, lowest power first), Jones
        polynomial (lowest exponent, coefficients) and, when it was needed, the hyperbolic volume.
    chirality: "table" (as KnotInfo draws it), "mirror", "amphichiral", "undecided", or None.
    diagram: the simplified PD code the invariants were computed from.
    """

    name: str | None
    candidates: tuple[str, ...]
    in_table: bool
    invariants: dict[str, Any] = field(default_factory=dict)
    chirality: str | None = None
    diagram: tuple[tuple[int, int, int, int], ...] = ()

    @property
    def status(self) -> str:
        """A one-line summary: the name, the candidates, or why there is none."""
        if not self.in_table:
            return NOT_IN_TABLE
        if self.name is not None:
            return self.name if self.chirality != "undecided" else f"{self.name} (or its mirror)"
        return "one of " + ", ".join(self.candidates)


@dataclass(frozen=True)
class _Entry:
    name: str
    determinant: int
    signature: int
    alexander: tuple[int, ...]
    jones: tuple[int, tuple[int, ...]]
    volume: float
    amphichiral: bool


_Jones = tuple[int, tuple[int, ...]]
_Index = dict[Any, list[_Entry]]


@functools.cache
def _table() -> tuple[_Index, _Index]:
    """The knot table, indexed by Alexander polynomial and by Jones polynomial up to mirror."""
    raw = resources.files(__package__).joinpath("data/knot_table.tsv.gz").read_bytes()
    lines = gzip.decompress(raw).decode("ascii").splitlines()
    by_alexander: _Index = {}
    by_jones: _Index = {}
    for line in lines[2:]:
        name, _, det, signature, alex, jones, volume, amphichiral = line.split("\t")
        low, coefficients = jones.split(":")
        entry = _Entry(
            name,
            int(det),
            int(signature),
            tuple(int(c) for c in alex.split(",")),
            (int(low), tuple(int(c) for c in coefficients.split(","))),
            float(volume),
            amphichiral == "1",
        )
        by_alexander.setdefault(entry.alexander, []).append(entry)
        by_jones.setdefault(min(entry.jones, _mirror(entry.jones)), []).append(entry)
    return by_alexander, by_jones


def _mirror(jones: _Jones) -> _Jones:
    """Jones polynomial of the mirror image: t -> 1/t."""
    low, coefficients = jones
    return (-(low + len(coefficients) - 1), tuple(reversed(coefficients)))


def _bad_input(detail: str) -> ValueError:
    return ValueError(
        "identify: x must be an (N, 3) closed curve, an object with a points attribute, or a "
        f"PD code (sequence of 4-tuples of ints); {detail}"
    )


def _diagram(x: Any) -> tuple[list[list[int]], int, np.ndarray | None]:
    """The PD code of x (a curve is projected), the crossing count before simplification and,
    for a curve, its points."""
    if hasattr(x, "points") and not isinstance(x, np.ndarray):
        x = x.points
    if x is None or isinstance(x, (str, bytes, dict)):
        raise _bad_input(f"got {type(x).__name__}")
    try:
        arr = np.asarray(x)
    except (ValueError, TypeError) as err:
        raise _bad_input("got a ragged or non-numeric sequence") from err
    if arr.shape in ((0,), (0, 4)):
        return [], 0, None
    if arr.ndim != 2 or arr.shape[1] not in (3, 4):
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
        code: list[list[int]] = arr.astype(np.int64).tolist()
        return code, len(code), None
    points = np.ascontiguousarray(arr, dtype=np.float64)
    if not np.isfinite(points).all():
        raise _bad_input("the curve has non-finite coordinates")
    # Repeated consecutive points (and a last point equal to the first) add no segment.
    keep = np.any(points != np.roll(points, -1, axis=0), axis=1)
    points = np.ascontiguousarray(points[keep])
    if len(points) < 3:
        raise _bad_input(f"a closed curve needs at least 3 distinct points, got {len(points)}")
    # Triangle elimination keeps the knot type and leaves far fewer segments to project.
    points = _native.reduce_polygon(points)
    crossings = [list(c) for c in _native.curve_diagram(points)]
    return crossings, len(crossings), points


def _volume(pd: list[tuple[int, int, int, int]]) -> float:
    """Hyperbolic volume of a PD code written (under in, over in, under out, over out)."""
    import vktbindings

    n = 2 * len(pd)
    code = [(a, b, c, d) if d == b % n + 1 else (a, d, c, b) for a, b, c, d in pd]
    return float(vktbindings.hyperbolic_volume_from_pd(code))


# Further projection directions for the volume of a curve when the solver fails on the first
# diagram (a large non-minimal diagram can defeat it); the volume is the same from any diagram.
_VOLUME_DIRECTIONS = (
    (0.2673, 0.5345, 0.8018), (-0.6667, 0.3333, 0.6667), (0.8165, -0.4082, 0.4082),
    (0.4851, 0.7276, -0.4851), (-0.1826, -0.3651, 0.9129), (0.9045, 0.3015, -0.3015),
)  # fmt: skip


def _curve_volume(pd: list[tuple[int, int, int, int]], points: np.ndarray | None) -> float:
    """Volume from the diagram `pd`; if the solver fails there and the knot came as a curve,
    from the simplified diagrams along _VOLUME_DIRECTIONS, fewest crossings first."""
    try:
        return _volume(pd)
    except (RuntimeError, ValueError) as err:
        if points is None:
            raise
        failure = err
    others: list[list[tuple[int, int, int, int]]] = []
    for direction in _VOLUME_DIRECTIONS:
        try:
            others.append(_native.simplify_pd(_native.curve_diagram_along(points, direction)))
        except (RuntimeError, ValueError):
            continue  # not a regular projection
    for code in sorted(others, key=len):
        try:
            return _volume(code)
        except (RuntimeError, ValueError):
            continue
    raise failure


def identify(x: Any) -> Identification:
    """Name the knot of a closed curve ((N, 3) array-like or an object with `points`) or of a
    PD code (KnotInfo's convention), as described in this module's documentation."""
    pd, raw_crossings, points = _diagram(x)
    try:
        simplified = _native.simplify_pd(pd)
    except ValueError as err:
        raise ValueError(f"identify: x is not the PD code of a knot diagram: {err}") from None
    diagram = tuple((a, b, c, d) for a, b, c, d in simplified)
    invariants: dict[str, Any] = {
        "crossings": raw_crossings,
        "crossings_simplified": len(simplified),
    }
    if not simplified:
        invariants.update(determinant=1, signature=0, alexander=(1,), jones=(0, (1,)))
        return Identification("0_1", ("0_1",), True, invariants, "amphichiral", diagram)

    jones_low, jones_coefficients = _native.jones_polynomial(simplified)
    jones: _Jones = (jones_low, tuple(jones_coefficients))
    by_alexander, by_jones = _table()
    try:
        alexander = tuple(_native.alexander_polynomial(simplified))
    except ValueError:
        # Too many crossings remain for the exact Alexander polynomial: Jones alone decides.
        entries = by_jones.get(min(jones, _mirror(jones)), [])
    else:
        determinant = abs(sum(-c if i % 2 else c for i, c in enumerate(alexander)))
        invariants.update(determinant=determinant, alexander=alexander)
        entries = by_alexander.get(alexander, [])
    try:
        signature = _native.knot_signature(simplified)
    except (OverflowError, RuntimeError):
        signature = None  # entries too large for exact elimination: Jones alone then
    invariants.update(signature=signature, jones=jones)

    # Each table knot fits as drawn (same Jones polynomial and signature), as its mirror image
    # (Jones at 1/t, signature negated), as both, or not at all.
    matches: list[tuple[str, _Entry, str]] = []
    for entry in entries:
        as_drawn = entry.jones == jones and signature in (None, entry.signature)
        mirrored = _mirror(entry.jones) == jones and signature in (None, -entry.signature)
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

    if len({entry.name for _, entry, _ in matches}) > 1:
        try:
            volume = _curve_volume(simplified, points)
        except (RuntimeError, ValueError) as err:
            invariants["volume_error"] = str(err)
        else:
            invariants["volume"] = volume
            close = [m for m in matches if abs(m[1].volume - volume) <= _VOLUME_TOLERANCE]
            if close:
                matches = close

    if not matches:
        return Identification(None, (), False, invariants, None, diagram)
    candidates = tuple(name for name, _, _ in matches)
    knots = {entry.name for _, entry, _ in matches}
    if len(knots) > 1:
        return Identification(None, candidates, True, invariants, None, diagram)
    name, entry, chirality = matches[0]
    return Identification(
        entry.name if chirality == "undecided" else name,
        candidates,
        True,
        invariants,
        chirality,
        diagram,
    )
