"""The native volume solver (vkt._native) against SnapPy, in the same run.

1. Every prime knot up to 12 crossings (KnotInfo's PD codes): agreement with SnapPy to 1e-9
   and the median time per knot of both.
2. Torus knots T(2,n) up to n = 25 and T(3,n), T(4,n) up to 20 crossings: volume 0.0.
3. Random knot diagrams of about 20, 40, 80, 150 and 200 crossings (closures of random braid
   words, ten of each), then 50 more of 151 crossings: agreement, time per diagram of both,
   and the growth of time with crossings.
   Each native call runs in a child process with a time limit, so a diagram the solver
   cannot do is reported as such instead of stalling the benchmark.

SnapPy is the peer (bench dependency group); without it only the native columns are shown.
Set HYPVOL_BENCH_MAX_CROSSINGS (default 12) to shorten part 1.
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


def _child(pd, queue):
    t = time.perf_counter()
    try:
        r = _native.hyperbolic_volume_report(pd)
        queue.put((r, time.perf_counter() - t))
    except Exception as e:  # reported, not raised: the table shows what failed
        queue.put((repr(e), time.perf_counter() - t))


def native_with_limit(pd):
    queue = mp.Queue()
    proc = mp.Process(target=_child, args=(pd, queue))
    proc.start()
    proc.join(LIMIT_SECONDS)
    if proc.is_alive():
        proc.terminate()
        proc.join()
        return f"no answer within {LIMIT_SECONDS:.0f} s", LIMIT_SECONDS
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


def main() -> None:
    print(
        "hyperbolic volume: native solver (vkt._native) vs SnapPy "
        f"{getattr(snappy, '__version__', '(not installed)')}"
    )
    part_table()
    part_torus()
    part_random()


if __name__ == "__main__":
    main()
