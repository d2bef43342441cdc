"""Write the knot library src/knot_fseries/knot.<id>.fseries.

Run by hand from the repository root with the module installed (make test does that):

    .venv/bin/python tools/make_knot_library.py              # every missing knot up to 10 crossings
    .venv/bin/python tools/make_knot_library.py 5_2 6_1      # only these (rewritten if present)
    .venv/bin/python tools/make_knot_library.py --jobs 1     # one knot at a time
    .venv/bin/python tools/make_knot_library.py --list       # the library as a Markdown list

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
  through another) and, if that leaves it too close to itself, tightened (shortened while
  distant points stay one rope diameter apart). After every stage its Fourier series is cut
  to each harmonic count 3 … 32 in turn; a cut is screened by `vkt.identify` (about a
  millisecond) and, when it ties the right knot, by its clearance (the module's compiled
  minimum self-distance). The fewest harmonics that reach 2 % clearance win; a knot that
  reaches 2 % at no stage takes the cut of best clearance, if that is at least 1 %, and its
  header line records the clearance.

The written curve is in KnotInfo's chirality: a chiral knot that `vkt.identify` names as the
mirror image ("K*") is reflected in z. Where the invariants cannot decide the chirality
(identify says "undecided") the curve is written as the relaxation left it.

A curve is written only when the final check of the written block passes: its clearance,
measured the way the library tests measure it; its knot determinant and hyperbolic volume,
computed from a diagram of the block (tools/knot_check.py), equal to KnotInfo's; and
`vkt.identify` naming it. Knots run in parallel processes (`--jobs`, default the usable
cores); each knot is computed on its own from fixed inputs, so the files do not depend on the
job count.
"""

import argparse
import concurrent.futures
import json
import math
import os
import pathlib
import re
import sys
import time

import numpy as np

# knot_check beside this script; the KnotInfo row filter the tests use as well.
ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path[:0] = [str(ROOT / "tools"), str(ROOT / "tests")]

import knot_check  # noqa: E402
import vktbindings as vkt  # noqa: E402
from reference import knotinfo_prime_knots  # noqa: E402
from vkt.identify import identify  # noqa: E402

LIBRARY = ROOT / "src" / "knot_fseries"
MAX_HARMONICS = 32
CHECK_SAMPLES = 2048  # arc-length samples of a block for its clearance
OVERSAMPLING = 8  # parameter samples per arc-length sample when resampling a block
SCREEN_SAMPLES = 512  # parameter samples of a candidate that vkt.identify screens
CHECK_RESOLUTION = 512  # samples of the written block that the knot-type check projects
# Near self-contact: the closest approach of two points more than a sixteenth of the length
# apart along the curve, as a fraction of the length, should be at least 2 % and must be at
# least 1 %. (Neighbouring samples are always close, so the plain minimum over all but
# adjacent samples says nothing.)
CLEAR_ARC = 1 / 16
MIN_CLEARANCE = 0.02
FALLBACK_CLEARANCE = 0.01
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

# Stages after which the harmonic cuts are tried: relaxation steps, then tightening steps.
# A phase stops at the first stage that does not improve the best clearance by STALL.
RELAX_STAGES = (800, 700, 1500)
TIGHTEN_STAGES = (300,) * 6
STALL = 0.0005  # a stage that gains less clearance than this has stalled its phase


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


def trig_table(samples):
    """(cos ks, sin ks) for k = 1 … MAX_HARMONICS at `samples` equal parameter steps."""
    s = 2.0 * np.pi * np.arange(samples) / samples
    k = np.arange(1, MAX_HARMONICS + 1)
    return np.cos(np.outer(s, k)), np.sin(np.outer(s, k))


_TRIG = {}


def evaluate_rows(rows, samples):
    """(samples, 3) points of the series `rows` at equal parameter steps."""
    if samples not in _TRIG:
        _TRIG[samples] = trig_table(samples)
    cos, sin = _TRIG[samples]
    h = len(rows)
    return cos[:, :h] @ rows[:, 0::2] + sin[:, :h] @ rows[:, 1::2]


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


def clearance(dense, samples=CHECK_SAMPLES):
    """Closest approach of points more than CLEAR_ARC of the curve apart, over the length.

    `dense` samples the curve at OVERSAMPLING × `samples` equal parameter steps; they are
    resampled to `samples` points at equal arc length and measured with the module's
    compiled minimum self-distance.
    """
    steps = np.linalg.norm(np.roll(dense, -1, axis=0) - dense, axis=1)
    length = steps.sum()
    points = resample_by_arclength(dense, samples)
    window = int(samples * CLEAR_ARC)
    return vkt.min_self_distance_sampled(points, window) / length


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


def squared_distances(x):
    """(n, n) squared distances of the points x, from their Gram matrix (one BLAS product)."""
    norms = (x * x).sum(axis=1)
    return np.maximum(norms[:, None] + norms[None, :] - 2.0 * (x @ x.T), 0.0)


def relax(points, iterations, exclude=6, smoothing=0.3):
    """Spread the curve out: repulsion between distant points, smoothing along the curve.

    Every move is at most a tenth of the closest approach of non-neighbouring points, so no
    strand can pass through another. The curve keeps one unit of length per point. The
    repulsion of point i, the sum of (x_i − x_j) / |x_i − x_j|⁴, is written as
    x_i Σ w_ij − Σ w_ij x_j so that it takes two matrix products instead of an (n, n, 3) array.
    """
    x = resample_by_arclength(points, len(points))
    n = len(x)
    near = np.flatnonzero(cyclic_gap(n) <= exclude)
    after = np.roll(np.arange(n), -1)
    before = np.roll(np.arange(n), 1)
    for it in range(iterations):
        if it % 20 == 0:
            x = resample_by_arclength(x, n)
        step = x[after] - x
        x *= n / np.sqrt(np.einsum("ij,ij->i", step, step)).sum()
        squared = squared_distances(x)
        squared.flat[near] = np.inf
        closest = math.sqrt(squared.min())
        weight = np.square(squared)
        np.reciprocal(weight, out=weight)
        push = x * weight.sum(axis=1)[:, None] - weight @ x
        pull = x[before] + x[after] - 2 * x
        push /= math.sqrt(np.vdot(push, push) / n) + 1e-300
        pull /= math.sqrt(np.vdot(pull, pull) / n) + 1e-300
        move = push + smoothing * pull
        largest = math.sqrt(np.einsum("ij,ij->i", move, move).max())
        x += move * (min(0.1 * closest, 0.05) / largest)
    return x - x.mean(axis=0)


def tighten(points, iterations, samples=256):
    """Shorten the curve while non-local points stay one rope diameter apart.

    The curve is scaled so that its closest non-local approach is 1, then each step pulls it
    shorter (a smoothing step) and pushes apart the pairs that came closer than 1. A step
    that lets any pair come closer than 0.8, or moves a point by more than 0.1, is undone
    and the pull halved, so no strand passes through another; the clearance, diameter over
    length, grows as the curve shortens. Only the few pairs closer than 1 push, so their
    pushes are summed over that list of pairs.
    """
    x = resample_by_arclength(points, samples)
    gap = cyclic_gap(samples)

    def distances(y, near):
        d = np.sqrt(squared_distances(y))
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
        dist = distances(y, near)
        for _ in range(4):
            i, j = np.nonzero(dist < 1.0)
            if len(i) == 0:
                break
            d = dist[i, j]
            step = (y[i] - y[j]) * (0.5 * (1.0 - d) / d)[:, None]
            push = np.zeros_like(y)
            np.add.at(push, i, step)
            y = y + push
            dist = distances(y, near)
        if dist.min() < 0.8 or np.abs(y - x).max() > 0.1:
            pull *= 0.5
            continue
        x = y
        pull = min(0.2, pull * 1.1)
    return x - x.mean(axis=0)


# ---------------------------------------------------------------------------------------
# Screening, acceptance and output
# ---------------------------------------------------------------------------------------


def block_text(name, rows, origin):
    """A one-block .fseries text; repr keeps every coefficient exact."""
    lines = [f"% {name}: {len(rows)} harmonics, {origin}"]
    lines += [" ".join(repr(float(v)) for v in row) for row in rows]
    return "\n".join(lines) + "\n"


def names_knot(result, name):
    """True when the identification `result` names the knot `name` (either chirality)."""
    if result.name is not None:
        return result.name.rstrip("*") == name
    return result.in_table and name in {c.rstrip("*") for c in result.candidates}


def scaled(rows):
    """`rows` scaled so that the curve's root-mean-square radius is RMS_RADIUS."""
    # Parseval: the mean square radius is half the sum of squared coefficients.
    return rows * (RMS_RADIUS / math.sqrt(0.5 * (rows**2).sum()))


def mirrored(rows):
    """The series of the curve reflected in z."""
    out = rows.copy()
    out[:, 4:] = -out[:, 4:]
    return out


def best_cut(points, name):
    """(clearance, rows, chirality) of the best Fourier cut of `points`, or None.

    The cuts with 3 … MAX_HARMONICS harmonics are screened by vkt.identify and those that tie
    `name` by a coarse clearance (an eighth of the samples, which errs by about 0.1 % of the
    length). The full clearance is then measured in order of harmonics for the cuts the coarse
    one leaves in reach of MIN_CLEARANCE: the first that reaches it wins, else the cut of
    largest clearance among those and the coarse three best.
    """
    dense = resample_by_arclength(points, CHECK_SAMPLES)
    spectrum = coefficients(dense, MAX_HARMONICS)
    coarse = CHECK_SAMPLES // 8
    screened = []
    for harmonics in range(3, MAX_HARMONICS + 1):
        rows = scaled(spectrum[:harmonics])
        result = identify(evaluate_rows(rows, SCREEN_SAMPLES))
        if names_knot(result, name):
            rough = clearance(evaluate_rows(rows, OVERSAMPLING * coarse), coarse)
            screened.append((rough, harmonics, rows, result.chirality))
    top = sorted(screened, key=lambda c: -c[0])[:3]
    hopeful = [c for c in screened if c[0] >= MIN_CLEARANCE - 0.002]
    best = None
    chosen = {c[1]: c for c in hopeful + top}  # by harmonic count, each once
    for _, _, rows, chirality in (chosen[h] for h in sorted(chosen)):
        clear = clearance(evaluate_rows(rows, OVERSAMPLING * CHECK_SAMPLES))
        if best is None or clear > best[0]:
            best = (clear, rows, chirality)
        if clear >= MIN_CLEARANCE:
            return best
    return best


def final_check(text, name, row, floor):
    """(passed, clearance, invariants, identified name) of the block in `text`.

    Measured as the library tests measure a shipped file: the block parsed and evaluated by
    the module, its clearance at least `floor`, determinant and volume from a diagram of it
    equal to KnotInfo's, and vkt.identify naming it.
    """
    block = vkt.parse_fseries_from_string(text)[0]
    s = 2.0 * np.pi * np.arange(OVERSAMPLING * CHECK_SAMPLES) / (OVERSAMPLING * CHECK_SAMPLES)
    clear = clearance(np.asarray(vkt.evaluate_fourier_block(block, s)))
    found = knot_check.invariants(evaluate_block(block, CHECK_RESOLUTION))
    expected = (int(row["determinant"]), float(row["volume"] or 0.0))
    same = found[0] == expected[0] and abs(found[1] - expected[1]) < 1e-6
    result = identify(evaluate_block(block, CHECK_RESOLUTION))
    named = result.name if result.name is not None else "/".join(result.candidates)
    return same and clear >= floor and names_knot(result, name), clear, found, named


def evaluate_block(block, samples):
    s = 2.0 * np.pi * np.arange(samples) / samples
    return np.asarray(vkt.evaluate_fourier_block(block, s))


def clearance_note(clear):
    """Header note of a curve below MIN_CLEARANCE: its clearance rounded down to 0.01 %."""
    return f", clearance {math.floor(clear * 1e4) / 100:.2f} %"


def recorded_clearance(header):
    """The clearance a file's header line records (a fraction), or MIN_CLEARANCE if none."""
    found = re.search(r"clearance ([0-9.]+) %", header)
    return float(found.group(1)) / 100 if found else MIN_CLEARANCE


def build(name, row):
    """(text of the knot file or None, log lines) for the knot `name`."""
    log = []
    if name in TORUS:
        p, q, r = TORUS[name]
        text = block_text(name, torus_rows(p, q, r), f"torus knot T({p},{q}), R = 2, r = {r}")
        passed, clear, found, named = final_check(text, name, row, MIN_CLEARANCE)
        log.append(f"{name}: torus T({p},{q}) clearance {clear:.4f} {found} {named} -> {passed}")
        return (text if passed else None), log
    polygon = grid_polygon(json.loads(row["grid_notation"]))
    points = resample_by_arclength(polygon, 12 * int(row["crossing_number"]) + 96)
    phases = [("relaxed", relax, RELAX_STAGES), ("relaxed and tightened", tighten, TIGHTEN_STAGES)]
    best = None
    for origin, step, stages in phases:
        for iterations in stages:
            points = step(points, iterations)
            cut = best_cut(points, name)
            if cut is None:
                log.append(f"{name}: {origin}: no cut ties the knot")
                continue
            log.append(f"{name}: {origin}: {len(cut[1])} harmonics clearance {cut[0]:.4f}")
            stalled = best is not None and cut[0] < best[0][0] + STALL
            if best is None or cut[0] > best[0][0]:
                best = (cut, origin)
            if cut[0] >= MIN_CLEARANCE or stalled:
                break
        if best is not None and best[0][0] >= MIN_CLEARANCE:
            break
    if best is None or best[0][0] < FALLBACK_CLEARANCE:
        log.append(f"{name}: no candidate reaches {FALLBACK_CLEARANCE:.0%} clearance")
        return None, log
    (clear, rows, chirality), origin = best
    if chirality == "mirror":
        rows = mirrored(rows)
    origin = f"from KnotInfo's grid diagram, {origin}"
    if clear < MIN_CLEARANCE:
        origin += clearance_note(clear)
    text = block_text(name, rows, origin)
    floor = min(MIN_CLEARANCE, recorded_clearance(text.split("\n", 1)[0]))
    passed, clear, found, named = final_check(text, name, row, floor)
    log.append(f"{name}: {len(rows)} harmonics clearance {clear:.4f} {found} {named} -> {passed}")
    return (text if passed else None), log


def run(name, row):
    """Build one knot and write its file; (name, written, log lines, seconds)."""
    start = time.perf_counter()
    text, log = build(name, row)
    if text is not None:
        (LIBRARY / f"knot.{name}.fseries").write_text(text)
    return name, text is not None, log, time.perf_counter() - start


def library_listing():
    """The shipped knots by crossing number: harmonics, T for a torus knot, clearance below 2 %."""
    by_crossings = {}
    for path in LIBRARY.glob("knot.*.fseries"):
        name = path.name[len("knot.") : -len(".fseries")]
        harmonics = len(vkt.parse_fseries_multi(str(path))[0].a_x)
        mark = "T" if name in TORUS else ""
        clear = recorded_clearance(path.read_text().split("\n", 1)[0])
        if clear < MIN_CLEARANCE:
            mark += f", {clear * 100:.2f} %"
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
        "names",
        nargs="*",
        help="knot identifiers (default: every knot up to 10 crossings that has no file yet)",
    )
    parser.add_argument("--list", action="store_true", help="print the library as a Markdown list")
    parser.add_argument(
        "--jobs",
        type=int,
        default=len(os.sched_getaffinity(0)),
        help="knots built at once (default: the usable cores)",
    )
    args = parser.parse_args()
    if args.list:
        print(library_listing())
        return 0
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    rows = prime_knots()
    names = args.names or [n for n in rows if not (LIBRARY / f"knot.{n}.fseries").exists()]
    unknown = [n for n in names if n not in rows]
    if unknown:
        parser.error("not a prime knot up to 10 crossings in KnotInfo: " + " ".join(unknown))
    LIBRARY.mkdir(parents=True, exist_ok=True)
    failed = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run, name, rows[name]) for name in names]
        for future in concurrent.futures.as_completed(futures):
            name, written, log, seconds = future.result()
            print("\n".join(log), flush=True)
            if written:
                print(f"  wrote knot.{name}.fseries in {seconds:.1f} s", flush=True)
            else:
                failed.append(name)
    if failed:
        print("not written: " + " ".join(sorted(failed, key=names.index)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
