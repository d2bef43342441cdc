"""Write the knot library src/knot_fseries/knot.<id>.fseries.

Run by hand from the repository root with the module installed (make test does that):

    .venv/bin/python tools/make_knot_library.py              # every knot of the list
    .venv/bin/python tools/make_knot_library.py 5_2 6_1      # only these

Each file holds one block: a smooth closed curve of few harmonics (at most 32), centred on
the origin, with no near self-contact. Two routes:

* Torus knots T(p, q) have an exact finite Fourier series,
  ((R + r cos qs) cos ps, (R + r cos qs) sin ps, −r sin qs), whose harmonics are p − q, p and
  p + q; the coefficients are written exactly.
* Every other knot starts from its grid diagram in KnotInfo (`database_knotinfo`): the
  markers of each column and each row are joined, vertical segments pass over horizontal
  ones, so lifting the vertical segments gives a 3-D polygon of the knot. The polygon is
  relaxed (pairwise repulsion between distant points against a smoothing pull along the
  curve, every move shorter than a fraction of the closest approach so that no strand passes
  through another), then its Fourier series is cut to the fewest harmonics that still give
  the same knot and keep the curve clear of itself.

A curve is accepted only when its knot determinant and hyperbolic volume, computed from a
diagram of the written block (tools/knot_check.py), match KnotInfo's, and its minimum
self-distance is at least 2 % of its length.
"""

import argparse
import json
import math
import pathlib
import sys
import time

import numpy as np

# knot_check beside this script; the KnotInfo row filter the tests use as well.
ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path[:0] = [str(ROOT / "tools"), str(ROOT / "tests")]

import knot_check  # noqa: E402
import vktbindings as vkt  # noqa: E402
from reference import knotinfo_prime_knots  # noqa: E402

LIBRARY = ROOT / "src" / "knot_fseries"
MAX_HARMONICS = 32
CHECK_SAMPLES = 2048  # samples of a block for its clearance
CHECK_RESOLUTION = 512  # samples of the written block that the knot-type check projects
# Near self-contact: the closest approach of two points more than a sixteenth of the length
# apart along the curve, as a fraction of the length, must be at least 2 %. (Neighbouring
# samples are always close, so the plain minimum over all but adjacent samples says nothing.)
CLEAR_ARC = 1 / 16
MIN_CLEARANCE = 0.02
RMS_RADIUS = 2.0  # every curve is scaled to this root-mean-square distance from its centre

# Torus knots T(p, q) (p turns around the axis, q around the tube) with the tube radius r
# (R = 2) that keeps the strands furthest apart; both radii are exact in binary.
TORUS = {
    "3_1": (2, 3, 0.875),
    "5_1": (2, 5, 0.625),
    "7_1": (2, 7, 0.5),
    "9_1": (2, 9, 0.5),
    "8_19": (3, 4, 0.875),
    "10_124": (3, 5, 0.75),
}
TORUS_AXIS_RADIUS = 2.0


def prime_knots(max_crossings=10):
    """KnotInfo rows of the prime knots up to `max_crossings`, by name, in table order."""
    from database_knotinfo import link_list

    return knotinfo_prime_knots(link_list(), max_crossings)


# ---------------------------------------------------------------------------------------
# Fourier series of sampled curves
# ---------------------------------------------------------------------------------------


def coefficients(points, harmonics):
    """(harmonics, 6) rows a_x b_x a_y b_y a_z b_z of a curve sampled at equal parameter steps."""
    spectrum = np.fft.rfft(points, axis=0) * (2.0 / len(points))
    rows = np.empty((harmonics, 6))
    rows[:, 0::2] = spectrum[1 : harmonics + 1].real
    rows[:, 1::2] = -spectrum[1 : harmonics + 1].imag
    return rows


def resample_by_arclength(points, samples):
    """`samples` points at equal arc length along the closed polygon `points`."""
    closed = np.vstack([points, points[:1]])
    steps = np.linalg.norm(np.diff(closed, axis=0), axis=1)
    arc = np.concatenate([[0.0], np.cumsum(steps)])
    targets = np.linspace(0.0, arc[-1], samples, endpoint=False)
    return np.column_stack([np.interp(targets, arc, closed[:, k]) for k in range(3)])


def cyclic_gap(n):
    """(n, n) index distances around a closed curve of n samples."""
    offsets = np.arange(n)
    gap = np.abs(offsets[:, None] - offsets[None, :])
    return np.minimum(gap, n - gap)


def clearance(points):
    """Closest approach of samples more than CLEAR_ARC of the curve apart, over the length.

    The samples must be evenly spaced in arc length (or nearly so).
    """
    n = len(points)
    neighbours = int(n * CLEAR_ARC)
    gap = cyclic_gap(n)
    best = math.inf
    for start in range(0, n, 256):
        block = points[start : start + 256]
        d = np.linalg.norm(block[:, None, :] - points[None, :, :], axis=2)
        d[gap[start : start + 256] <= neighbours] = math.inf
        best = min(best, d.min())
    length = np.linalg.norm(np.roll(points, -1, axis=0) - points, axis=1).sum()
    return best / length


# ---------------------------------------------------------------------------------------
# Routes
# ---------------------------------------------------------------------------------------


def torus_rows(p, q, small):
    """Exact coefficients of ((R + r cos qs) cos ps, (R + r cos qs) sin ps, −r sin qs)."""
    big = TORUS_AXIS_RADIUS
    rows = np.zeros((p + q, 6))
    rows[p - 1, 0] += big  # R cos ps
    rows[p - 1, 3] += big  # R sin ps
    # r cos qs cos ps = r/2 (cos (q−p)s + cos (q+p)s)
    rows[q - p - 1, 0] += small / 2
    rows[q + p - 1, 0] += small / 2
    # r cos qs sin ps = r/2 (sin (p+q)s − sin (q−p)s)
    rows[q + p - 1, 3] += small / 2
    rows[q - p - 1, 3] -= small / 2
    rows[q - 1, 5] -= small
    return rows


def grid_polygon(grid, lift=0.8):
    """3-D polygon of a grid diagram: markers joined in columns (raised) and rows."""
    markers = [tuple(m) for m in grid]
    by_column, by_row = {}, {}
    for m in markers:
        by_column.setdefault(m[0], []).append(m)
        by_row.setdefault(m[1], []).append(m)
    order = [markers[0]]
    vertical = True
    while True:
        here = order[-1]
        pair = by_column[here[0]] if vertical else by_row[here[1]]
        step = pair[0] if pair[1] == here else pair[1]
        vertical = not vertical
        if step == order[0]:
            break
        order.append(step)
    points = []
    for k, (x, y) in enumerate(order):
        low, high = (x, y, 0.0), (x, y, lift)
        points += [low, high] if k % 2 == 0 else [high, low]
    return np.array(points, dtype=float)


def relax(points, iterations, exclude=6, smoothing=0.3):
    """Spread the curve out: repulsion between distant points, smoothing along the curve.

    Every move is at most a tenth of the closest approach of non-neighbouring points, so no
    strand can pass through another. The curve keeps one unit of length per point.
    """
    x = resample_by_arclength(points, len(points))
    n = len(x)
    near = cyclic_gap(n) <= exclude
    for it in range(iterations):
        if it % 20 == 0:
            x = resample_by_arclength(x, n)
        length = np.linalg.norm(np.roll(x, -1, axis=0) - x, axis=1).sum()
        x *= n / length
        diff = x[:, None, :] - x[None, :, :]
        dist = np.linalg.norm(diff, axis=2)
        dist[near] = np.inf
        closest = dist.min()
        push = (diff / dist[:, :, None] ** 4).sum(axis=1)
        pull = np.roll(x, 1, axis=0) + np.roll(x, -1, axis=0) - 2 * x
        push /= np.sqrt((push**2).sum(axis=1).mean()) + 1e-300
        pull /= np.sqrt((pull**2).sum(axis=1).mean()) + 1e-300
        move = push + smoothing * pull
        largest = np.linalg.norm(move, axis=1).max()
        x += move * (min(0.1 * closest, 0.05) / largest)
    return x - x.mean(axis=0)


def tighten(points, iterations, samples=256):
    """Shorten the curve while non-local points stay one rope diameter apart.

    The curve is scaled so that its closest non-local approach is 1, then each step pulls it
    shorter (a smoothing step) and pushes apart the pairs that came closer than 1. A step
    that lets any pair come closer than 0.8, or moves a point by more than 0.1, is undone
    and the pull halved, so no strand passes through another; the clearance, diameter over
    length, grows as the curve shortens.
    """
    x = resample_by_arclength(points, samples)
    gap = cyclic_gap(samples)

    def distances(y, near):
        d = np.linalg.norm(y[:, None, :] - y[None, :, :], axis=2)
        d[near] = np.inf
        return d

    near = gap <= samples // 16
    x = x / distances(x, near).min()
    pull = 0.2
    for it in range(iterations):
        if it % 10 == 0:
            x = resample_by_arclength(x, samples)
            spacing = np.linalg.norm(np.roll(x, -1, axis=0) - x, axis=1).mean()
            near = gap <= max(2, math.ceil(1.6 / spacing))
        y = x + 0.5 * pull * (np.roll(x, 1, axis=0) + np.roll(x, -1, axis=0) - 2 * x)
        for _ in range(4):
            diff = y[:, None, :] - y[None, :, :]
            dist = distances(y, near)
            overlap = np.clip(1.0 - dist, 0.0, None)
            if not overlap.any():
                break
            y = y + (diff * (0.5 * overlap / dist)[:, :, None]).sum(axis=1)
        if distances(y, near).min() < 0.8 or np.abs(y - x).max() > 0.1:
            pull *= 0.5
            continue
        x = y
        pull = min(0.2, pull * 1.1)
    return x - x.mean(axis=0)


# ---------------------------------------------------------------------------------------
# Acceptance and output
# ---------------------------------------------------------------------------------------


def block_text(name, rows, origin):
    """A one-block .fseries text; repr keeps every coefficient exact."""
    lines = [f"% {name}: {len(rows)} harmonics, {origin}"]
    lines += [" ".join(repr(float(v)) for v in row) for row in rows]
    return "\n".join(lines) + "\n"


def verdict(text, row):
    """(accepted, clearance, invariants) of the block in `text` against KnotInfo's `row`."""
    block = vkt.parse_fseries_from_string(text)[0]
    dense = evaluate_block(block, CHECK_SAMPLES)
    clear = clearance(resample_by_arclength(dense, CHECK_SAMPLES))
    if clear < MIN_CLEARANCE:
        return False, clear, None
    found = knot_check.invariants(evaluate_block(block, CHECK_RESOLUTION))
    expected = (int(row["determinant"]), float(row["volume"] or 0.0))
    same = found[0] == expected[0] and abs(found[1] - expected[1]) < 1e-6
    return same, clear, found


def evaluate_block(block, samples):
    s = 2.0 * np.pi * np.arange(samples) / samples
    return np.asarray(vkt.evaluate_fourier_block(block, s.tolist()))


def scaled(rows):
    """`rows` scaled so that the curve's root-mean-square radius is RMS_RADIUS."""
    # Parseval: the mean square radius is half the sum of squared coefficients.
    return rows * (RMS_RADIUS / math.sqrt(0.5 * (rows**2).sum()))


def build(name, row, log):
    """Text of the knot file for `name`, or None when no candidate passes the check."""
    if name in TORUS:
        p, q, r = TORUS[name]
        text = block_text(name, torus_rows(p, q, r), f"torus knot T({p},{q}), R = 2, r = {r}")
        accepted, clear, found = verdict(text, row)
        log(f"{name}: torus T({p},{q}) clearance {clear:.4f} invariants {found} -> {accepted}")
        return text if accepted else None
    polygon = grid_polygon(json.loads(row["grid_notation"]))
    points = resample_by_arclength(polygon, 12 * int(row["crossing_number"]) + 96)
    # Relaxation first; knots it leaves too close to themselves are then tightened.
    stages = [("relaxed", lambda x: relax(x, 1500)), ("relaxed", lambda x: relax(x, 3000))]
    stages += [("relaxed and tightened", lambda x: tighten(x, 600))] * 4
    for origin, stage in stages:
        points = stage(points)
        dense = resample_by_arclength(points, CHECK_SAMPLES)
        for harmonics in range(3, MAX_HARMONICS + 1):
            rows = scaled(coefficients(dense, harmonics))
            text = block_text(name, rows, f"from KnotInfo's grid diagram, {origin}")
            accepted, clear, found = verdict(text, row)
            if accepted:
                log(f"{name}: {harmonics} harmonics clearance {clear:.4f} invariants {found}")
                return text
    log(f"{name}: no candidate passed")
    return None


def library_listing():
    """The shipped knots by crossing number, each with its harmonic count (torus knots marked)."""
    by_crossings = {}
    for path in LIBRARY.glob("knot.*.fseries"):
        name = path.name[len("knot.") : -len(".fseries")]
        harmonics = len(vkt.parse_fseries_multi(str(path))[0].a_x)
        mark = "T" if name in TORUS else ""
        by_crossings.setdefault(int(name.split("_")[0]), []).append(
            (int(name.split("_")[1]), f"{name} ({harmonics}{mark})")
        )
    lines = []
    for crossings in sorted(by_crossings):
        entries = [entry for _, entry in sorted(by_crossings[crossings])]
        lines.append(f"- {crossings} crossings ({len(entries)}): " + ", ".join(entries))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument(
        "names", nargs="*", help="knot identifiers (default: all up to 10 crossings)"
    )
    parser.add_argument("--list", action="store_true", help="print the library as a Markdown list")
    args = parser.parse_args()
    if args.list:
        print(library_listing())
        return 0
    rows = prime_knots()
    names = args.names or list(rows)
    unknown = [n for n in names if n not in rows]
    if unknown:
        parser.error("not a prime knot up to 10 crossings in KnotInfo: " + " ".join(unknown))
    LIBRARY.mkdir(parents=True, exist_ok=True)
    failed = []
    for name in names:
        start = time.perf_counter()
        text = build(name, rows[name], lambda msg: print(msg, flush=True))
        if text is None:
            failed.append(name)
            continue
        (LIBRARY / f"knot.{name}.fseries").write_text(text)
        print(f"  wrote knot.{name}.fseries in {time.perf_counter() - start:.1f} s", flush=True)
    if failed:
        print("not written: " + " ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
