"""Timing helpers shared by the benchmarks: median of repeats for whole calls, and kernel rows
whose timings are interleaved in rounds (least of the samples)."""

import contextlib
import os
import statistics
import time
from collections.abc import Callable


def median_seconds(fn: Callable[[], object], repeats: int = 7, min_time: float = 0.05) -> float:
    """Median wall time of one call of fn, batching fast calls so each sample lasts min_time."""
    start = time.perf_counter()
    fn()  # warm-up: first-call costs (imports, page faults) are not what we measure
    calls = 1
    # A call longer than min_time needs no batching (and a second untimed call would be slow).
    while time.perf_counter() - start < min_time:
        start = time.perf_counter()
        for _ in range(calls):
            fn()
        if time.perf_counter() - start >= min_time or calls >= 1 << 20:
            break
        calls *= 4
    samples = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(calls):
            fn()
        samples.append((time.perf_counter() - start) / calls)
    return statistics.median(samples)


def format_seconds(seconds: float) -> str:
    if seconds <= 0:
        return f"{'< noise':>11}"  # a difference of two timings lost in their noise
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:8.3f} {unit}"
    return f"{seconds / 1e-9:8.1f} ns"


def report(case: str, module_seconds: float, numpy_seconds: float) -> None:
    """One line: the case, both medians, and the ratio NumPy / module (above 1: module faster)."""
    ratio = f"{numpy_seconds / module_seconds:7.2f}" if module_seconds > 0 else "    n/a"
    print(
        f"{case:<48} module {format_seconds(module_seconds)}   "
        f"numpy {format_seconds(numpy_seconds)}   ratio {ratio}"
    )


# ---------------------------------------------------------------------------------------------
# Kernel rows: module on one core and on all, NumPy, and the divider-bound limit loop.

try:
    import _vkt_test_hooks as _hooks  # built by the Makefile with the module
except ImportError:  # a plain `pip install .` has no limit loop; its column shows n/a
    _hooks = None


@contextlib.contextmanager
def thread_limit(count: int | None):
    """VKT_NUM_THREADS set to count (None: unset, so the module uses every usable core)."""
    saved = os.environ.get("VKT_NUM_THREADS")
    if count is None:
        os.environ.pop("VKT_NUM_THREADS", None)
    else:
        os.environ["VKT_NUM_THREADS"] = str(count)
    try:
        yield
    finally:
        if saved is None:
            os.environ.pop("VKT_NUM_THREADS", None)
        else:
            os.environ["VKT_NUM_THREADS"] = saved


def cores() -> int:
    return len(os.sched_getaffinity(0))


HEADER = (
    f"{'kernel':<46}{'terms':>9} {'module':>11} {'NumPy':>11} {'ratio':>7} "
    f"{'ns/term/core':>13} {'2nd core':>9} {'limit':>7} {'chain':>7}"
)


def print_header(title: str) -> None:
    print(
        f"\n{title}  ({cores()} cores; least of interleaved repeats; ratio = NumPy / module; "
        "limit = module / divider-bound loop; chain = module / in-order adds of as many terms)"
    )
    print(HEADER)


# A kernel row times up to four things (the module on one core and on all, NumPy, the limit
# loop). On a shared virtual machine a neighbour's burst slows whatever runs at that moment, so
# timing them one after the other lets a burst land on one side of a ratio only. They are timed
# in rounds instead: each round takes one sample of each, in a rotating order, and each time is
# the least of its samples (noise only ever adds time, so the least sample is the one closest
# to the cost itself; every sample is a mean over enough calls to last SAMPLE_TIME). Calls too
# short to be timed alone are batched, and short calls get more rounds than long ones.
SAMPLE_TIME = 0.02  # seconds per sample, at least
ROW_BUDGET = 0.5  # seconds of samples per timed function, roughly
MAX_SAMPLES = 40


class _Timer:
    def __init__(self, fn: Callable[[], object], threads: int | None, least: int) -> None:
        self.fn, self.threads, self.least = fn, threads, least
        self.calls, self.samples, self.quota = 1, [], least
        self.per_call = 0.0

    def sample(self) -> None:
        with thread_limit(self.threads):
            start = time.perf_counter()
            for _ in range(self.calls):
                self.fn()
            self.samples.append((time.perf_counter() - start) / self.calls)

    def calibrate(self) -> None:
        """Calls per sample (so that one lasts SAMPLE_TIME) and how many samples fit in the
        budget (at least `least`)."""
        with thread_limit(self.threads):
            self.fn()  # warm-up: first-call costs (imports, page faults) are not measured
            calls = 1
            while True:
                start = time.perf_counter()
                for _ in range(calls):
                    self.fn()
                elapsed = time.perf_counter() - start
                if elapsed >= SAMPLE_TIME or calls >= 1 << 20:
                    break
                calls *= 4 if elapsed < SAMPLE_TIME / 8 else 2
        self.calls, self.per_call = calls, elapsed / calls
        self.samples = [self.per_call]
        fit = int(ROW_BUDGET / max(elapsed, 1e-9))
        self.quota = max(self.least, min(MAX_SAMPLES, fit))


def interleaved_least(timers: list[_Timer]) -> list[float]:
    """The least per-call time of each timer, sampled in rotating rounds."""
    for t in timers:
        t.calibrate()
    rounds = max(t.quota for t in timers)
    for r in range(rounds):
        shift = r % len(timers)
        for t in timers[shift:] + timers[:shift]:
            # A timer with fewer samples than rounds takes its samples spread over the rounds.
            while len(t.samples) < 1 + (r + 1) * (t.quota - 1) // rounds:
                t.sample()
    return [min(t.samples) for t in timers]


def kernel_row(
    case: str,
    terms: float,
    module_fn,
    numpy_fn,
    divisions: int = 0,
    roots: int = 0,
    repeats: int = 5,
    numpy_repeats: int = 3,
    limit_fn=None,
    chain: bool = False,
) -> None:
    """One row: module on all cores, NumPy, their ratio, ns per term per core, the speed-up of
    the second core (one-core time / all-core time) and the limit ratio: the module's time over
    a loop doing the same vector divisions and square roots per term, on the same cores, or
    over limit_fn (a memory-bound kernel's copy of the same bytes) when one is given. With
    `chain`, the last column is the module's time over one thread adding as many doubles one by
    one in order (the floor of a sum whose terms must be added in a fixed order, on any number
    of threads). `repeats` and `numpy_repeats` are the least numbers of samples; short calls
    get more."""
    timers = {"one": _Timer(module_fn, 1, repeats), "all": _Timer(module_fn, None, repeats)}
    if limit_fn is not None:
        timers["limit"] = _Timer(limit_fn, None, repeats)
    elif (divisions or roots) and _hooks is not None:
        timers["limit"] = _Timer(
            lambda: _hooks.limit_loop(int(terms), divisions, roots), None, repeats
        )
    if chain and _hooks is not None:
        timers["chain"] = _Timer(lambda: _hooks.chain_loop(int(terms)), None, repeats)
    if numpy_fn is not None:
        timers["numpy"] = _Timer(numpy_fn, None, numpy_repeats)
    least = dict(zip(timers, interleaved_least(list(timers.values())), strict=True))
    one_core, all_cores = least["one"], least["all"]
    limit = f"{all_cores / least['limit']:7.2f}" if "limit" in least else f"{'-':>7}"
    floor = f"{all_cores / least['chain']:7.2f}" if "chain" in least else f"{'-':>7}"
    numpy_s = least.get("numpy", float("nan"))
    ns_term = all_cores * cores() / terms * 1e9
    print(
        f"{case:<46}{terms:9.3g} {format_seconds(all_cores)} {format_seconds(numpy_s)} "
        f"{numpy_s / all_cores:7.1f} {ns_term:13.2f} {one_core / all_cores:9.2f} {limit} {floor}"
    )
