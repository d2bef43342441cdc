"""Accuracy and speed of vkt.identify.

1. Accuracy on the shipped library curves (src/knot_fseries: the 249 prime knots through 10
   crossings, each at a random size of 200 ... 2,000 points under a random rotation and a
   random start on the curve) and on KnotInfo's PD codes of every prime knot up to
   12 crossings, randomly relabelled and mirrored: knots tried, right (single right name),
   ambiguous (several candidates, the right one among them), wrong.
2. Median time of identify on 500-point library curves and on a 10,000-point curve, beside
   the peer library Topoly (homfly on the closed curve, from the bench dependency group) and
   the module's own path to a volume, pd_from_curve + hyperbolic_volume_from_pd.

3. Random walks of 1,000 / 20,000 / 100,000 unit steps (closed by the segment from the last
   point to the first): wall and CPU time and peak memory of identify, beside Topoly's homfly
   on the same curves, each call in a fresh process so that its peak resident memory is its
   own (the interpreter with NumPy and the module loaded is listed as the base). Targets:
   0.2 / 2 / 10 s and 500 MB.

Run: .venv/bin/python bench/bench_identify.py [--quick] [--walks]
(--quick: library curves only; --walks: the random walks only).
"""

import json
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import vktbindings
from _timing import format_seconds
from vkt.identify import identify

# The library sampler the tests use.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from reference import library_curve  # noqa: E402

LIBRARY = Path(__file__).resolve().parent.parent / "src" / "knot_fseries"


def verdict(result, expected):
    """right / ambiguous / wrong, for a name written with or without chirality."""
    plain = expected.rstrip("*")
    if result.name is not None:
        if result.name == expected or (result.chirality == "undecided" and result.name == plain):
            return "right"
        return "wrong"
    if expected in result.candidates or plain in result.candidates:
        return "ambiguous"
    return "wrong"


def table(title, counts, wrong):
    tried = sum(counts.values())
    print(
        f"{title:<52} tried {tried:5d}   right {counts['right']:5d}   "
        f"ambiguous {counts['ambiguous']:4d}   wrong {counts['wrong']:3d}"
    )
    if wrong:
        print("   wrong:", ", ".join(wrong[:20]))


def library_accuracy(rng):
    names = sorted(p.name[5:-8] for p in LIBRARY.glob("knot.*.fseries"))
    counts = {"right": 0, "ambiguous": 0, "wrong": 0}
    chirality: dict[str, int] = {}
    wrong = []
    for name in names:
        result = identify(library_curve(name, int(rng.integers(200, 2001)), rng))
        chirality[str(result.chirality)] = chirality.get(str(result.chirality), 0) + 1
        # The library's chirality is whatever its generator drew: compare the knot type.
        if result.name is not None:
            kind = "right" if result.name.rstrip("*") == name else "wrong"
        else:
            kind = "ambiguous" if name in {c.rstrip("*") for c in result.candidates} else "wrong"
        counts[kind] += 1
        if kind == "wrong":
            wrong.append(f"{name}->{result.name or result.candidates}")
    table("library curves, 200-2000 points, rotated", counts, wrong)
    print(
        "   chirality of the library curves against KnotInfo's drawings: "
        + ", ".join(f"{k} {v}" for k, v in sorted(chirality.items()))
    )
    return names


def knotinfo_accuracy(rng):
    import database_knotinfo

    counts = {"right": 0, "ambiguous": 0, "wrong": 0}
    wrong = []
    volume_calls = 0
    start = time.perf_counter()
    for row in database_knotinfo.link_list():
        number = row.get("crossing_number", "")
        if "_" not in row.get("name", "") or not number.isdigit() or not 3 <= int(number) <= 12:
            continue
        pd = json.loads(row["pd_notation"])
        mirrored = bool(rng.integers(2))
        if mirrored:
            pd = [[a, d, c, b] for a, b, c, d in pd]
        labels = sorted({x for c in pd for x in c})
        new = dict(zip(labels, rng.permutation(len(labels)).tolist(), strict=True))
        pd = [[new[x] + 1 for x in c] for c in pd]
        pd = [pd[i] for i in rng.permutation(len(pd))]
        result = identify(pd)
        volume_calls += "volume" in result.invariants
        amphichiral = result.chirality == "amphichiral"
        expected = row["name"] + ("*" if mirrored and not amphichiral else "")
        kind = verdict(result, expected)
        counts[kind] += 1
        if kind == "wrong":
            wrong.append(f"{expected}->{result.name or result.candidates}")
    table("KnotInfo PD codes up to 12 crossings, relabelled", counts, wrong)
    print(
        f"   volume needed for {volume_calls} codes; sweep took {time.perf_counter() - start:.1f} s"
    )


def timings(names, rng):
    curves = [library_curve(name, 500) for name in names]
    times = []
    for points in curves:
        start = time.perf_counter()
        identify(points)
        times.append(time.perf_counter() - start)
    print(
        f"identify, 500-point library curve (median of {len(curves)})   "
        f"{format_seconds(statistics.median(times))}   max {format_seconds(max(times))}"
    )
    peer, unsolved = [], []
    for name, points in zip(names[:20], curves[:20], strict=True):
        start = time.perf_counter()
        try:
            vktbindings.hyperbolic_volume_from_pd(vktbindings.pd_from_curve(points))
        except (RuntimeError, ValueError):
            unsolved.append(name)  # the solver gave up on that diagram; the time still counts
        peer.append(time.perf_counter() - start)
    print(
        f"pd_from_curve + hyperbolic_volume_from_pd (median of 20)  "
        f"{format_seconds(statistics.median(peer))}   "
        f"ratio {statistics.median(peer) / statistics.median(times):8.1f}   "
        f"volume failed on {len(unsolved)}: {' '.join(unsolved)}"
    )
    try:
        import topoly
    except ImportError:
        print("Topoly not installed (make bench installs it): peer skipped")
    else:
        peer_times, right = [], 0
        for name, points in zip(names, curves, strict=True):
            start = time.perf_counter()
            # max_cross raised from its default 15, at which Topoly answers "TMC" (too many
            # crossings) for most knots above 8 crossings.
            found = topoly.homfly(
                points.tolist(), closure=topoly.params.Closure.CLOSED, max_cross=40
            )
            peer_times.append(time.perf_counter() - start)
            right += str(found) == name
        print(
            f"Topoly homfly, 500-point library curve (median of {len(curves)})  "
            f"{format_seconds(statistics.median(peer_times))}   "
            f"ratio {statistics.median(peer_times) / statistics.median(times):8.1f}   "
            f"named {right}/{len(curves)}"
        )
    big = library_curve("10_124", 10_000, rng)
    samples = []
    for _ in range(5):
        start = time.perf_counter()
        name = identify(big).name
        samples.append(time.perf_counter() - start)
    print(
        f"identify, 10,000-point curve of 10_124 -> {name:<8}        "
        f"{format_seconds(statistics.median(samples))}"
    )


WALK_STEPS = (1_000, 20_000, 100_000)
WALK_TIMEOUT = 600.0  # seconds per call


def random_walk(steps, rng):
    """Unit steps in uniformly random directions."""
    step = rng.normal(size=(steps, 3))
    return np.cumsum(step / np.linalg.norm(step, axis=1)[:, None], axis=0)


def worker(tool, path):
    """One call in this fresh process: prints a JSON line with the answer, wall and CPU time
    and peak resident memory (MB) before and after the call."""
    points = np.load(path)
    if tool == "topoly":
        import topoly

        def call():
            return str(topoly.homfly(points.tolist(), closure=topoly.params.Closure.CLOSED))
    else:

        def call():
            result = identify(points)
            return result.name or result.status

    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    wall, cpu = time.perf_counter(), time.process_time()
    try:
        answer = call()
    except Exception as err:  # a refusal is a result here: report it
        answer = f"{type(err).__name__}: {err}"
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(json.dumps({"answer": answer[:70], "wall": wall, "cpu": cpu, "base": base, "peak": peak}))


def walks(rng):
    print(
        f"\n{'random walk':<14}{'tool':<18}{'wall':>12}{'cpu':>12}{'peak MB':>9}{'base MB':>9}"
        "   answer"
    )
    with tempfile.TemporaryDirectory() as folder:
        for steps in WALK_STEPS:
            path = f"{folder}/walk_{steps}.npy"
            np.save(path, random_walk(steps, rng))
            for tool in ("vkt.identify", "topoly"):
                try:
                    out = subprocess.run(
                        [sys.executable, __file__, "--worker", tool, path],
                        capture_output=True,
                        text=True,
                        timeout=WALK_TIMEOUT,
                        check=False,
                    )
                    row = json.loads(out.stdout.strip().splitlines()[-1])
                except subprocess.TimeoutExpired:
                    print(f"{steps:<14,}{tool:<18}   more than {WALK_TIMEOUT:.0f} s")
                    continue
                except (IndexError, json.JSONDecodeError):
                    reason = (out.stderr.strip().splitlines() or ["no output"])[-1]
                    print(f"{steps:<14,}{tool:<18}   failed (exit {out.returncode}): {reason}")
                    continue
                print(
                    f"{steps:<14,}{tool:<18}{format_seconds(row['wall'])}"
                    f"{format_seconds(row['cpu'])}{row['peak']:9.0f}{row['base']:9.0f}"
                    f"   {row['answer']}"
                )


def main():
    if "--worker" in sys.argv:
        at = sys.argv.index("--worker")
        worker(sys.argv[at + 1], sys.argv[at + 2])
        return
    rng = np.random.default_rng(16)
    if "--walks" not in sys.argv:
        names = library_accuracy(rng)
        if "--quick" not in sys.argv:
            knotinfo_accuracy(rng)
        timings(names, rng)
    walks(np.random.default_rng(25))


if __name__ == "__main__":
    main()
