"""The module's thread pool and the ordered sums it runs on two threads.

The pool is started once and reused: chunks must cover the work exactly once whatever the
thread count, an exception in one chunk must reach the caller only after every chunk ran,
concurrent callers must neither deadlock nor share chunks, and a child process made by fork
must get threads of its own. The writhe, linking number and Gauss writhe add their terms in
one fixed order however many threads compute them: their bits are compared with a NumPy
recomputation that adds the same terms in that order (np.cumsum adds strictly left to right).
"""

import math
import os
import select
import threading
import time
import warnings

import numpy as np
import pytest

import vktbindings as vkt
from reference import same_bits

hooks = pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")


def run_concurrently(call, count: int) -> None:
    """call(t) for t < count, each on a Python thread of its own, all at once; fails on a hang."""
    threads = [threading.Thread(target=call, args=(t,)) for t in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    assert not any(thread.is_alive() for thread in threads), "a caller hangs"


# ---------------------------------------------------------------------------------------------
# The pool through run_chunks.


@pytest.mark.parametrize(
    ("items", "threads", "grain"),
    [
        (10, 3, 1),  # uneven split
        (1601, 3, 8),  # bounds on lane multiples, a short last chunk
        (5, 8, 1),  # more threads than items: one item each
        (7, 2, 8),  # a single unit of grain: runs on the caller alone
        (40, 20, 1),  # more chunks than cores
        (0, 4, 1),  # nothing to do: one empty call
    ],
    ids=["uneven", "lanes", "few-items", "one-unit", "many-chunks", "empty"],
)
def test_chunks_cover_the_range_once(items, threads, grain):
    chunks, error = hooks.run_chunks(items, threads, grain, [])
    assert error == ""
    units = -(-items // grain)
    assert len(chunks) == max(1, min(threads, units))
    assert chunks[0][0] == 0 and chunks[-1][1] == items
    for (_, end), (begin, _) in zip(chunks, chunks[1:], strict=False):
        assert end == begin  # contiguous, no overlap
    assert all(b % grain == 0 for b, _ in chunks)


@pytest.mark.parametrize(
    ("failing", "expected"),
    [([0], {"chunk at 0"}), ([6], {"chunk at 6"}), ([3, 9], {"chunk at 3", "chunk at 9"})],
    ids=["caller-chunk", "last-chunk", "two-chunks"],
)
def test_exception_from_a_chunk_after_all_chunks_ran(failing, expected):
    chunks, error = hooks.run_chunks(12, 4, 1, failing)
    assert chunks == [(0, 3), (3, 6), (6, 9), (9, 12)]
    assert error in expected
    # The pool is usable again right after.
    assert hooks.run_chunks(12, 4, 1, []) == ([(0, 3), (3, 6), (6, 9), (9, 12)], "")


def test_concurrent_callers_get_their_own_chunks():
    # Eight Python threads call at once with different sizes: one of them holds the pool, the
    # others run their chunks themselves; none may see another's chunks or hang.
    results, errors = {}, []
    barrier = threading.Barrier(8)

    def call(t):
        try:
            barrier.wait()
            for r in range(30):
                items = 50 + 13 * t + r
                results[(t, r)] = (items, hooks.run_chunks(items, 2 + t % 3, 1, []))
        except BaseException as exc:  # reported below
            errors.append(exc)

    run_concurrently(call, 8)
    assert not errors, errors
    for (t, _), (items, (chunks, error)) in results.items():
        assert error == ""
        assert len(chunks) == 2 + t % 3
        assert chunks[0][0] == 0 and chunks[-1][1] == items
        assert sum(e - b for b, e in chunks) == items


def test_thread_count_changed_between_calls(monkeypatch):
    curve = np.random.default_rng(5).normal(size=(700, 3)).tolist()
    monkeypatch.setenv("VKT_NUM_THREADS", "1")
    expected = (vkt.compute_writhe(curve), vkt.min_self_distance_sampled(curve))
    for count in ("2", "4", "1", "3", "2"):
        monkeypatch.setenv("VKT_NUM_THREADS", count)
        got = (vkt.compute_writhe(curve), vkt.min_self_distance_sampled(curve))
        assert [float.hex(v) for v in got] == [float.hex(v) for v in expected], count
        assert len(hooks.run_chunks(9, int(count), 1, [])[0]) == int(count)
    assert hooks.pool_threads() >= 3  # four threads were asked for once: three in the pool


def writhe_in_a_child(busy_parent: bool) -> float:
    """The writhe computed on two threads in a child made by fork (optionally while another
    thread of the parent is inside a parallel call), read back through a pipe; fails when the
    child does not answer within 60 s."""
    curve = np.random.default_rng(8).normal(size=(900, 3)).tolist()
    stop = threading.Event()

    def keep_busy():
        while not stop.is_set():
            hooks.run_chunks(200_000, 2, 1, [])
            vkt.compute_writhe(curve)

    busy = threading.Thread(target=keep_busy)
    if busy_parent:
        busy.start()
        time.sleep(0.05)
    read_end, write_end = os.pipe()
    try:
        with warnings.catch_warnings():
            # Python warns that fork in a process with threads may deadlock: the child must
            # not wait for the parent's threads, which is what this test checks.
            warnings.simplefilter("ignore", DeprecationWarning)
            pid = os.fork()
        if pid == 0:  # the child: only this thread exists
            try:
                os.environ["VKT_NUM_THREADS"] = "2"
                value = vkt.compute_writhe(curve)
                os.write(write_end, float.hex(value).encode())
            finally:
                os._exit(0)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 60.0)
        if not ready:
            os.kill(pid, 9)
        os.waitpid(pid, 0)
        assert ready, "the child hangs"
        return float.fromhex(os.read(read_end, 64).decode())
    finally:
        os.close(read_end)
        stop.set()
        if busy_parent:
            busy.join()


@pytest.mark.parametrize("busy_parent", [False, True], ids=["idle-parent", "busy-parent"])
def test_fork_child_runs_threads_of_its_own(monkeypatch, busy_parent):
    monkeypatch.setenv("VKT_NUM_THREADS", "2")
    curve = np.random.default_rng(8).normal(size=(900, 3)).tolist()
    expected = vkt.compute_writhe(curve)  # the parent's pool is started
    assert float.hex(writhe_in_a_child(busy_parent)) == float.hex(expected)


# ---------------------------------------------------------------------------------------------
# Ordered sums: every thread count and instruction set against NumPy adding in the same order.


def gauss_terms(p, t, P, T):
    """Row terms (t × T_j)·(p − P_j)/|p − P_j|³, 0 where |p − P_j| < 1e-6, with the kernel's
    order of operations (so that each term has the same bits)."""
    rx, ry, rz = p[0] - P[:, 0], p[1] - P[:, 1], p[2] - P[:, 2]
    length = np.sqrt(rx * rx + ry * ry + rz * rz)
    cx = t[1] * T[:, 2] - t[2] * T[:, 1]
    cy = t[2] * T[:, 0] - t[0] * T[:, 2]
    cz = t[0] * T[:, 1] - t[1] * T[:, 0]
    with np.errstate(all="ignore"):
        term = (cx * rx + cy * ry + cz * rz) / (length * length * length)
    return np.where(length < 1e-6, 0.0, term)


def ordered_sum(rows) -> float:
    """+0 plus every term, row after row, strictly left to right."""
    terms = np.concatenate([np.zeros(1), *rows])
    with np.errstate(all="ignore"):
        return float(np.cumsum(terms)[-1])


def writhe_numpy(c):
    t = c[1:] - c[:-1]
    m = len(t)
    rows = [gauss_terms(c[k], t[k], c[k + 1 : m], t[k + 1 :]) for k in range(m)]
    return ordered_sum(rows) / (2.0 * math.pi)


def linking_sum_numpy(a, b):
    ta, tb = a[1:] - a[:-1], b[1:] - b[:-1]
    return ordered_sum([gauss_terms(a[i], ta[i], b[:-1], tb) for i in range(len(ta))])


def gauss_writhe_numpy(p, t):
    n = len(p)
    rows = []
    for j in range(n):
        keep = np.arange(n) != j
        rows.append(gauss_terms(p[j], t[j], p[keep], t[keep]))
    ds = 2.0 * math.pi / n
    return ds * ds * ordered_sum(rows) / (4.0 * math.pi)


def knotted_curve(n, kind):
    """A (3, 2) torus knot of n points, spoilt as `kind` says."""
    s = np.linspace(0.0, 2.0 * math.pi, n, endpoint=False)
    c = np.column_stack(
        [(2 + np.cos(3 * s)) * np.cos(2 * s), (2 + np.cos(3 * s)) * np.sin(2 * s), np.sin(3 * s)]
    )
    c += np.random.default_rng(n).normal(scale=1e-3, size=c.shape)
    if kind == "repeats":  # zero-length segments and points within 1e-6 of each other
        c[10:14] = c[10]
        c[n // 2 + 1] = c[n // 2] + 1e-8
    elif kind == "nan":
        c[n // 3, 1] = math.nan
    elif kind == "inf":
        c[n - 5, 2] = math.inf
    elif kind == "collinear":  # every cross product is ±0: the sign of zero sums must match
        c = np.column_stack([s, -2.0 * s, 0.5 * s])
    return c


KINDS = ["clean", "repeats", "nan", "inf", "collinear"]
# One, two and three threads (three: more than the two roles of the sum); every SIMD level.
THREADS = ["1", "2", "3"]


def each_setting(monkeypatch, call):
    """call() under every instruction set and thread count, as labelled values. Calls on
    several threads are made three times: how the blocks are shared out depends on when the
    helping thread wakes, so repeats see more of the ways."""
    out = []
    for level in hooks.simd_levels():
        for count in THREADS:
            monkeypatch.setenv("VKT_SIMD", level)
            monkeypatch.setenv("VKT_NUM_THREADS", count)
            for attempt in range(1 if count == "1" else 3):
                out.append(((level, count, attempt), call()))
    return out


@pytest.mark.parametrize("kind", KINDS)
def test_writhe_adds_in_order_on_any_thread_count(monkeypatch, kind):
    c = knotted_curve(601, kind)  # 180,000 terms: enough for the two-thread sum
    expected = writhe_numpy(c)
    for label, got in each_setting(monkeypatch, lambda: vkt.compute_writhe(c.tolist())):
        assert same_bits(got, expected), label


@pytest.mark.parametrize("kind", KINDS)
def test_gauss_writhe_adds_in_order_on_any_thread_count(monkeypatch, kind):
    p = knotted_curve(403, kind)
    t = np.roll(p, -1, axis=0) - p  # forward differences as tangents (zero where repeated)
    expected = gauss_writhe_numpy(p, t)
    call = lambda: vkt.writhe_gauss_curve(p.tolist(), t.tolist())  # noqa: E731
    for label, got in each_setting(monkeypatch, call):
        assert same_bits(got, expected), label


def rounded_linking(total: float) -> int:
    """The integer the module returns for a linking sum: half away from zero, NaN as 0, and
    values beyond the 64-bit range saturated."""
    if math.isnan(total):
        return 0
    lk = total / (4.0 * math.pi)
    if math.isinf(lk):
        return 2**63 - 1 if lk > 0 else -(2**63)
    return int(math.copysign(math.floor(abs(lk) + 0.5), lk))


@pytest.mark.parametrize("kind", ["clean", "repeats", "nan", "inf"])
def test_linking_number_on_any_thread_count(monkeypatch, kind):
    # The result is the rounded sum, so only the integer is compared here (the order of the
    # additions is checked bit for bit through the two writhes, which share the row sum).
    a = knotted_curve(401, kind)
    b = knotted_curve(399, "clean")[:, [1, 2, 0]] * 0.7 + 0.3
    expected = rounded_linking(linking_sum_numpy(a, b))
    call = lambda: vkt.compute_linking_number(a.tolist(), b.tolist())  # noqa: E731
    for label, got in each_setting(monkeypatch, call):
        assert got == expected, label


def test_ordered_sums_from_concurrent_callers(monkeypatch):
    # Python threads run two-thread sums at once: one holds the pool, the others add on their
    # own; every result must keep its bits.
    monkeypatch.setenv("VKT_NUM_THREADS", "2")
    curves = [knotted_curve(500 + 17 * t, "repeats").tolist() for t in range(6)]
    expected = [float.hex(vkt.compute_writhe(c)) for c in curves]
    got, errors = {}, []
    barrier = threading.Barrier(len(curves))

    def call(t):
        try:
            barrier.wait()
            got[t] = [float.hex(vkt.compute_writhe(curves[t])) for _ in range(4)]
        except BaseException as exc:  # reported below
            errors.append(exc)

    run_concurrently(call, len(curves))
    assert not errors, errors
    assert [got[t] for t in range(len(curves))] == [[e] * 4 for e in expected]


# ---------------------------------------------------------------------------------------------
# The ordered sum itself, on values whose sum changes with any change of order: blocks that
# end inside and between rows, a ring that wraps around many times, and a helping thread that
# stops in the middle of a block (as one descheduled on a busy machine does).


def order_sensitive_rows(lengths, seed):
    """Rows of values spread over 16 decades, so that adding them in another order, or one
    twice or not at all, changes the bits of the sum."""
    rng = np.random.default_rng(seed)
    values = rng.normal(size=int(sum(lengths))) * 10.0 ** rng.uniform(-8, 8, int(sum(lengths)))
    return values, [int(w) for w in lengths]


@pytest.mark.parametrize(
    ("lengths", "block_terms", "ring_blocks"),
    [
        ([3, 0, 5, 7, 1, 0, 0, 2] * 60, 5, 2),  # tiny blocks: the ring wraps ~100 times
        ([100] * 80, 16, 3),  # every row wider than a block
        ([0] * 50 + [9] * 200 + [0] * 50, 40, 4),  # empty rows at both ends
        (list(range(400, 0, -1)), 2048, 6),  # shrinking rows, as in the writhe
        ([50] * 40, 10**9, 6),  # one block: the adding thread alone
    ],
    ids=["wrap-around", "wide-rows", "empty-rows", "shrinking", "one-block"],
)
def test_ordered_row_sum_adds_in_order(monkeypatch, lengths, block_terms, ring_blocks):
    values, rows = order_sensitive_rows(lengths, len(lengths))
    expected = ordered_sum([values])
    for count in THREADS:
        monkeypatch.setenv("VKT_NUM_THREADS", count)
        for attempt in range(5):  # blocks are shared out as the helper happens to wake
            got, filled = hooks.ordered_row_sum(values, rows, block_terms, ring_blocks, [], 0.0)
            assert same_bits(got, expected), (count, attempt)
            assert filled <= len(rows)
            if count == "1":
                assert filled == 0  # one thread adds every row as it computes it


@pytest.mark.parametrize(
    ("stall_rows", "stall_ms"),
    [
        ([5, 6, 200], 30.0),  # a few long stalls, one near the end
        (list(range(300)), 2.0),  # a helper that is late on every row it computes
    ],
    ids=["few-long", "every-row"],
)
def test_ordered_row_sum_with_a_stalled_helper(monkeypatch, stall_rows, stall_ms):
    # The adding thread takes over a block whose helper is late; the helper's copy, written
    # after it wakes, must not reach the sum.
    monkeypatch.setenv("VKT_NUM_THREADS", "2")
    values, rows = order_sensitive_rows([40] * 300, 11)
    expected = ordered_sum([values])
    for attempt in range(3):
        got, _ = hooks.ordered_row_sum(values, rows, 64, 4, stall_rows, stall_ms)
        assert same_bits(got, expected), attempt
