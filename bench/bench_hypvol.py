"""The native volume solver (vkt._native) against SnapPy, in the same run.

1. Every prime knot up to 12 crossings (KnotInfo's PD codes): agreement with SnapPy to 1e-9
   and the median time per knot of both.
2. Torus knots T(2,n) up to n = 25 and T(3,n), T(4,n) up to 20 crossings: volume 0.0.
3. Random knot diagrams of about 20, 40, 80, 150 and 200 crossings (closures of random braid
   words, ten of each), then 50 more of 151 crossings: agreement, time per diagram of both,
   and the growth of time with crossings.
   Each native call runs in a child process with a time limit, so a diagram the solver
   cannot do is reported as such instead of stalling the benchmark.
4. Random planar knot diagrams of 30, 60, 120, 250 and 400 crossings, of the three kinds
   spherogram's random_link draws (random, alternating, consistent twist regions; fixed
   seeds): answered (a volume, or 0.0 decided by a rule), wrong (a number that is not
   SnapPy's volume, or any number where SnapPy finds only degenerate solutions), CPU time
   against SnapPy's on the same diagram (ratio per diagram), worst time. With
   HYPVOL_BENCH_PURE=1 the pure-Python path runs instead (30 and 60 crossings).

SnapPy is the peer (bench dependency group); without it only the native columns are shown.
Set HYPVOL_BENCH_MAX_CROSSINGS (default 12) to shorten part 1; HYPVOL_BENCH_PARTS (e.g.
"4" or "1,2") runs only the parts named; HYPVOL_BENCH_SEEDS sets part 4's seeds per kind.
"""

import json
import math
import multiprocessing as mp
import os
import random
import statistics
import sys
import time
from pathlib import Path

from vkt import _native

# The PD builders the tests use.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from reference import braid_passages, pd_from_knotinfo, pd_from_passages  # noqa: E402

try:
    import snappy
except ImportError:  # the peer is optional: native figures only
    snappy = None

try:
    import database_knotinfo
except ImportError:
    database_knotinfo = None

AGREE = 1e-9
LIMIT_SECONDS = 30.0


def braid_pd(word):
    """PD code of the closure of a braid word, or None when the closure is not a knot."""
    try:
        return pd_from_passages(braid_passages(word))
    except ValueError:
        return None


def random_braid(strands, length, seed):
    rng = random.Random(seed)
    length += (length + strands - 1) % 2  # a strands-cycle has the parity of strands - 1
    while True:
        word = [rng.choice([-1, 1]) * rng.randint(1, strands - 1) for _ in range(length)]
        pd = braid_pd(word)
        if pd is not None:
            return word, pd


def timed(fn, *args):
    t = time.perf_counter()
    value = fn(*args)
    return value, time.perf_counter() - t


def snappy_volume_pd(pd):
    return float(snappy.Link(pd).exterior().volume())


def snappy_volume_braid(word):
    return float(snappy.Link(braid_closure=word).exterior().volume())


def _child(pd, queue, pure=False):
    # CPU time of this process: the machine may be shared, and the peer is timed the same way
    t = time.process_time()
    try:
        if pure:
            os.environ["VKT_HYPVOL_PURE_PYTHON"] = "1"
            import vkt_hypvol_no_deps

            v = vkt_hypvol_no_deps.hyperbolic_volume_from_pd(pd)
            r = {"volume": v, "kind": "hyperbolic" if v > 0 else "0.0 by a rule"}
        else:
            r = _native.hyperbolic_volume_report(pd)
        queue.put((r, time.process_time() - t))
    except Exception as e:  # reported, not raised: the table shows what failed
        queue.put((repr(e), time.process_time() - t))


def native_with_limit(pd, limit=LIMIT_SECONDS, pure=False):
    queue = mp.Queue()
    proc = mp.Process(target=_child, args=(pd, queue, pure))
    proc.start()
    proc.join(limit)
    if proc.is_alive():
        proc.terminate()
        proc.join()
        return f"no answer within {limit:.0f} s", limit
    return queue.get()


def part_table():
    if database_knotinfo is None:
        print("1. skipped: database_knotinfo is not installed (test group)")
        return
    max_c = int(os.environ.get("HYPVOL_BENCH_MAX_CROSSINGS", "12"))
    rows = [
        r
        for r in database_knotinfo.link_list()
        if "_" in r.get("name", "")
        and r["name"][0].isdigit()
        and r.get("pd_notation")
        and int(r["crossing_number"]) <= max_c
    ]
    t_native, t_peer, worst, failures, disagree = [], [], 0.0, [], []
    for row in rows:
        knotinfo_pd = json.loads(row["pd_notation"])
        pd = pd_from_knotinfo(knotinfo_pd)
        try:
            r, seconds = timed(_native.hyperbolic_volume_report, pd)
        except Exception as e:
            failures.append((row["name"], repr(e)))
            continue
        t_native.append(seconds)
        if snappy is not None:
            peer, seconds = timed(snappy_volume_pd, knotinfo_pd)
            t_peer.append(seconds)
            # SnapPy reports a tiny or negative number for torus knots: not hyperbolic
            if r["kind"] != "hyperbolic":
                peer = 0.0 if abs(peer) < 1e-6 else peer
            err = abs(r["volume"] - peer)
            worst = max(worst, err)
            if err > AGREE:
                disagree.append((row["name"], r["volume"], peer))
    print(f"1. prime knots up to {max_c} crossings: {len(rows)}")
    print(f"   native failures: {len(failures)} {failures[:5]}")
    med = statistics.median(t_native)
    p95 = sorted(t_native)[int(0.95 * (len(t_native) - 1))]
    print(
        f"   native: median {med * 1e3:.2f} ms, 95th percentile {p95 * 1e3:.2f} ms, "
        f"worst {max(t_native) * 1e3:.1f} ms"
    )
    if t_peer:
        pmed = statistics.median(t_peer)
        print(
            f"   SnapPy: median {pmed * 1e3:.2f} ms, worst {max(t_peer) * 1e3:.1f} ms; "
            f"native/SnapPy median ratio {med / pmed:.2f}"
        )
        print(
            f"   agreement with SnapPy: worst |difference| {worst:.2e}; "
            f"{len(disagree)} beyond {AGREE:g} {disagree[:5]}"
        )


def part_torus():
    cases = [(2, n) for n in range(3, 26, 2)]
    cases += [(3, n) for n in range(4, 11) if math.gcd(3, n) == 1]
    cases += [(4, n) for n in range(5, 6)]
    wrong = []
    for p, q in cases:
        word = list(range(1, p)) * q
        r = _native.hyperbolic_volume_report(braid_pd(word))
        if r["volume"] != 0.0:
            wrong.append(((p, q), r))
    print(
        f"2. torus knots: {len(cases)} (T(2,3)..T(2,25), T(3,n) and T(4,5) up to 20 "
        f"crossings): volume 0.0 for {len(cases) - len(wrong)}; wrong: {wrong}"
    )


def part_random():
    print(f"3. random braid closures (native in a child process, limit {LIMIT_SECONDS:.0f} s):")
    print(
        "   crossings strands  solved  native median [s]  native slowest [s]  "
        "SnapPy median [s]  worst |diff|"
    )
    growth = []
    # (strands, length, seeds); the last row is a larger sample of 151 crossings on other seeds
    for strands, length, seeds in (
        (3, 20, range(10)),
        (4, 40, range(10)),
        (5, 80, range(10)),
        (6, 150, range(10)),
        (7, 200, range(10)),
        (6, 150, range(10, 60)),
    ):
        count = len(seeds)
        t_native, t_peer, worst, solved = [], [], 0.0, 0
        for seed in seeds:
            word, pd = random_braid(strands, length, seed)
            r, seconds = native_with_limit(pd)
            t_native.append(seconds)
            if snappy is not None:
                peer, ps = timed(snappy_volume_braid, word)
                t_peer.append(ps)
            if isinstance(r, dict):
                if snappy is not None:
                    if r["kind"] != "hyperbolic" and abs(peer) < 1e-6:
                        peer = 0.0  # SnapPy's degenerate solution of a non-hyperbolic knot
                    err = abs(r["volume"] - peer)
                    worst = max(worst, err)
                    solved += err <= AGREE
                else:
                    solved += 1
        med = statistics.median(t_native)
        if seeds.start == 0:
            growth.append((len(word), med))
        peer_med = f"{statistics.median(t_peer):.4f}" if t_peer else "-"
        print(
            f"   {len(word):9d} {strands:7d}  {solved:2d}/{count:<2d}  {med:17.4f}  "
            f"{max(t_native):18.4f}  {peer_med:>17}  {worst:.1e}"
        )
    (c0, t0), (c1, t1) = growth[0], growth[-1]
    if t0 > 0 and t1 > 0:
        print(
            f"   growth of the native median time: ~ crossings^"
            f"{math.log(t1 / t0) / math.log(c1 / c0):.1f} from {c0} to {c1} crossings"
        )


def planar_pd(link):
    """A spherogram knot's PD code in the module's convention, arcs 1 .. 2K along the knot."""
    code = [list(c) for c in link.PD_code()]
    n = 2 * len(code)
    # spherogram lists a crossing counter-clockwise from the incoming under-strand, labels from
    # 0 along the knot: KnotInfo's convention shifted by one
    return pd_from_knotinfo([[(v % n) + 1 for v in c] for c in code])


_DRAW = """
import json, random, sys
import spherogram
crossings, kind, seed = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
random.seed(seed)
options = {"random": {}, "alternating": {"alternating": True},
           "twist": {"consistent_twist_regions": True}}[kind]
try:
    link = spherogram.random_link(crossings, num_components=1, **options)
    code = [list(c) for c in link.PD_code()] if len(link.link_components) == 1 else None
except Exception:
    code = None
print(json.dumps(code))
"""


def random_planar(crossings, kind, seed):
    """A random knot diagram from spherogram, as a spherogram Link (None when the draw is not a
    knot). Drawn in a fresh process: spherogram's map generator seeds its own generator from
    Python's once, at its first draw, so only a first draw follows `seed`."""
    import subprocess

    import spherogram

    out = subprocess.run(
        [sys.executable, "-c", _DRAW, str(crossings), kind, str(seed)],
        capture_output=True,
        text=True,
        check=True,
    )
    code = json.loads(out.stdout)
    if not code:
        return None
    return spherogram.Link([tuple(c) for c in code])


def snappy_cpu(link):
    """SnapPy's volume of a spherogram diagram, its CPU time and whether every tetrahedron of
    its solution is non-degenerate (positively or negatively oriented)."""
    good = ("all tetrahedra positively oriented", "contains negatively oriented tetrahedra")
    t = time.process_time()
    m = link.exterior()
    v = float(m.volume())
    kind = m.solution_type()
    seconds = time.process_time() - t
    # SnapPy's first triangulation of a hyperbolic knot is sometimes degenerate: a few others
    # (not timed) tell a knot it cannot solve from one it solves elsewhere
    for _ in range(8):
        if kind in good:
            break
        m.randomize()
        v, kind = float(m.volume()), m.solution_type()
    return v, seconds, kind in good


def part_planar():
    pure = bool(os.environ.get("HYPVOL_BENCH_PURE"))
    sizes = ((30, 6), (60, 6)) if pure else ((30, 6), (60, 6), (120, 4), (250, 2), (400, 1))
    if os.environ.get("HYPVOL_BENCH_SEEDS"):  # seeds per kind and size, for a shorter run
        sizes = tuple((c, int(os.environ["HYPVOL_BENCH_SEEDS"])) for c, _ in sizes)
    limit = 60.0 if pure else LIMIT_SECONDS
    path = "pure-Python path" if pure else "native path"
    print(
        f"4. random planar diagrams, {path} (CPU time, limit {limit:.0f} s per diagram; "
        "crossings asked for, median crossings drawn):"
    )
    print(
        "   crossings (drawn)  diagrams  answered  wrong  undecided  median ours/SnapPy  "
        "worst ours/SnapPy  worst ours [s]  SnapPy slowest [s]"
    )
    for crossings, seeds in sizes:
        ratios, ours, theirs, answered, wrong, undecided, sizes = [], [], [], 0, [], 0, []
        for kind in ("random", "alternating", "twist"):
            for seed in range(seeds):
                link = random_planar(crossings, kind, 1000 * crossings + seed)
                if link is None:
                    continue
                sizes.append(len(link.crossings))
                pd = planar_pd(link)
                r, seconds = native_with_limit(pd, limit, pure)
                peer, peer_seconds, geometric = snappy_cpu(link)
                ours.append(seconds)
                theirs.append(peer_seconds)
                ratios.append(seconds / max(peer_seconds, 1e-4))
                if not isinstance(r, dict) or r["kind"] == "no hyperbolic structure found":
                    undecided += 1
                    continue
                answered += 1
                v = r["volume"]
                # where SnapPy finds only degenerate solutions, no positive number is right
                bad = abs(v - peer) > AGREE if geometric else v != 0.0
                if bad:
                    wrong.append((kind, seed, len(link.crossings), v, peer, geometric))
        drawn = f"{crossings} ({statistics.median(sizes):.0f})"
        print(
            f"   {drawn:>17}  {len(sizes):8d}  {answered:8d}  {len(wrong):5d}  {undecided:9d}  "
            f"{statistics.median(ratios):18.1f}  {max(ratios):17.1f}  {max(ours):14.3f}  "
            f"{max(theirs):18.3f}"
        )
        for w in wrong:
            print(f"      wrong: {w}")


def main() -> None:
    print(
        "hyperbolic volume: native solver (vkt._native) vs SnapPy "
        f"{getattr(snappy, '__version__', '(not installed)')}"
    )
    parts = os.environ.get("HYPVOL_BENCH_PARTS", "1,2,3,4").split(",")
    for name, part in (
        ("1", part_table),
        ("2", part_torus),
        ("3", part_random),
        ("4", part_planar),
    ):
        if name in parts:
            part()


if __name__ == "__main__":
    main()
