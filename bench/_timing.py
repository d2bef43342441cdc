"""Timing helpers shared by the benchmarks: median of repeats, and one ratio line per case."""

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
    f"{'ns/term/core':>13} {'2nd core':>9} {'limit':>7}"
)


def print_header(title: str) -> None:
    print(
        f"\n{title}  ({cores()} cores; medians; ratio = NumPy / module; "
        "limit = module / divider-bound loop)"
    )
    print(HEADER)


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
) -> None:
    """One row: module on all cores, NumPy, their ratio, ns per term per core, the speed-up of
    the second core (one-core time / all-core time) and the limit ratio: the module's time over
    a loop doing the same vector divisions and square roots per term, on the same cores, or
    over limit_fn (a memory-bound kernel's copy of the same bytes) when one is given."""
    with thread_limit(1):
        one_core = median_seconds(module_fn, repeats=repeats)
    with thread_limit(None):
        all_cores = median_seconds(module_fn, repeats=repeats)
        if limit_fn is not None:
            limit = f"{all_cores / median_seconds(limit_fn, repeats=repeats):7.2f}"
        elif (divisions or roots) and _hooks is not None:
            loop = median_seconds(
                lambda: _hooks.limit_loop(int(terms), divisions, roots), repeats=repeats
            )
            limit = f"{all_cores / loop:7.2f}"
        else:
            limit = f"{'-':>7}"
    numpy_s = median_seconds(numpy_fn, repeats=numpy_repeats) if numpy_fn else float("nan")
    ns_term = all_cores * cores() / terms * 1e9
    print(
        f"{case:<46}{terms:9.3g} {format_seconds(all_cores)} {format_seconds(numpy_s)} "
        f"{numpy_s / all_cores:7.1f} {ns_term:13.2f} {one_core / all_cores:9.2f} {limit}"
    )
