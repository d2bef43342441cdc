"""Timing helpers shared by the benchmarks: median of repeats, and one ratio line per case."""

import statistics
import time
from collections.abc import Callable


def median_seconds(fn: Callable[[], object], repeats: int = 7, min_time: float = 0.05) -> float:
    """Median wall time of one call of fn, batching fast calls so each sample lasts min_time."""
    fn()  # warm-up: first-call costs (imports, page faults) are not what we measure
    calls = 1
    while True:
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
