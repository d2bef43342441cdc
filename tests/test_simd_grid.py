"""The periodic curl, the vector-potential grid and the Gauss double sums on every SIMD path.

Each result is compared bit for bit with a NumPy or plain-Python recomputation that performs
the same IEEE operations in the same order (so any difference is a fault, not rounding), and
every instruction set and thread count with the scalar single-thread call.
"""

import math

import numpy as np
import pytest

import vktbindings as vkt
from reference import each_simd_path, periodic_curl, same_bits

hooks = pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")

LEVELS = hooks.simd_levels()
INV_FOUR_PI = 0.07957747154594767  # the module's 1/4π, to the last bit


def each_path(monkeypatch, call, threads=("1", "2", "3")):
    """call() on every instruction set and thread count, as (label, result) pairs."""
    return each_simd_path(monkeypatch, LEVELS, call, threads)


# ---------------------------------------------------------------------------------------------
# Periodic curl: the cells between the two ends of a row go W at a time; the ends wrap.

# Rows shorter than, equal to and just past each lane width (1, 2, 4, 8) plus the end cells,
# and extents of 1 (no derivative along that axis).
CURL_SHAPES = [
    (1, 1, 1),
    (1, 1, 2),
    (2, 1, 3),
    (1, 3, 5),
    (3, 2, 6),
    (2, 2, 9),
    (4, 3, 10),
    (3, 5, 11),
    (2, 3, 17),
    (5, 1, 1),
    (1, 6, 1),
]


@pytest.mark.parametrize("shape", CURL_SHAPES, ids=lambda s: "x".join(map(str, s)))
def test_curl_matches_numpy_on_every_path(monkeypatch, shape):
    rng = np.random.default_rng(sum(shape))
    vel = rng.normal(size=(*shape, 3))
    vel.flat[rng.integers(vel.size)] = math.nan
    vel.flat[rng.integers(vel.size)] = -math.inf
    with np.errstate(invalid="ignore"):
        want = periodic_curl(vel, 0.3)
    for label, got in each_path(monkeypatch, lambda: vkt.curl3d_central(vel, 0.3), ("1",)):
        assert same_bits(got, want), label


def test_curl_rows_split_over_threads(monkeypatch):
    # 7 x 9 rows of 37 cells: enough work for three threads, and chunks of rows that end in
    # the middle of a plane.
    rng = np.random.default_rng(8)
    vel = rng.normal(size=(7, 9, 3700, 3))
    vel[2, 3, 0, 1] = math.nan
    vel[6, 8, 3699, 0] = math.inf
    with np.errstate(invalid="ignore"):
        want = periodic_curl(vel, 0.1)
    for label, got in each_path(monkeypatch, lambda: vkt.curl3d_central(vel, 0.1)):
        assert same_bits(got, want), label


@pytest.mark.parametrize("spacing", [0.5, 1e-310, 1e300, 0.0], ids=["exact", "tiny", "huge", "0"])
def test_curl_divides_each_difference(monkeypatch, spacing):
    # With a spacing whose 2h is a power of two, a subnormal, an overflowing value or zero,
    # (a − b)/2h − (c − d)/2h differs from ((a − b) − (c − d))/2h or from a product with 1/2h.
    rng = np.random.default_rng(3)
    vel = rng.normal(size=(3, 4, 13, 3)) * 1e300
    with np.errstate(all="ignore"):
        want = periodic_curl(vel, spacing)
    for label, got in each_path(monkeypatch, lambda: vkt.curl3d_central(vel, spacing), ("1",)):
        assert same_bits(got, want), label


# ---------------------------------------------------------------------------------------------
# Vector potential: grid points in lanes, segments added in order, near ones skipped.


def vector_potential_numpy(wire, grid, current):
    """(I/4π) Σ dl/|x − mid| over the segments in order, skipping |x − mid| < 1e-12 or NaN."""
    wire, grid = np.asarray(wire, dtype=float), np.asarray(grid, dtype=float)
    mid = (wire[:-1] + wire[1:]) * 0.5
    dl = wire[1:] - wire[:-1]
    total = np.zeros_like(grid)
    with np.errstate(all="ignore"):
        for m, d in zip(mid, dl, strict=True):
            r = grid - m
            length = np.sqrt(r[:, 0] * r[:, 0] + r[:, 1] * r[:, 1] + r[:, 2] * r[:, 2])
            inv = 1.0 / length
            keep = length >= 1e-12
            total[keep] += d * inv[keep, None]
        return tuple(0.0 + total[:, c] * (current * INV_FOUR_PI) for c in range(3))


@pytest.fixture
def wire_and_points():
    """A wire with a zero-length segment, a NaN vertex and an infinite one; targets on its
    vertices and midpoints, within 1e-12 of a midpoint, NaN and infinite, 1001 of them (a
    tail on every lane width)."""
    rng = np.random.default_rng(21)
    wire = rng.normal(size=(60, 3))
    wire[9] = wire[8]
    wire[30, 2] = math.nan
    wire[44, 0] = math.inf
    points = rng.normal(size=(1001, 3))
    points[:20] = wire[:20]
    points[20:40] = 0.5 * (wire[:20] + wire[1:21])
    points[40] = points[30] + [5e-13, 0.0, 0.0]
    points[41, 1] = math.nan
    points[42, 2] = -math.inf
    return wire, points


def test_vector_potential_matches_numpy_on_every_path(monkeypatch, wire_and_points):
    wire, points = wire_and_points
    want = vector_potential_numpy(wire, points, 1.3)
    call = lambda: vkt.biot_savart_vector_potential_grid(wire, points, 1.3)  # noqa: E731
    for label, got in each_path(monkeypatch, call, ("1",)):
        for g, w in zip(got, want, strict=True):
            assert same_bits(g, w), label


def test_vector_potential_threads(monkeypatch, wire_and_points):
    wire, points = wire_and_points
    many = np.vstack([points] * 5)[:4999]  # 4999 x 59 segments: three threads
    monkeypatch.setenv("VKT_SIMD", "scalar")
    monkeypatch.setenv("VKT_NUM_THREADS", "1")
    want = vkt.biot_savart_vector_potential_grid(wire, many, -0.7)
    call = lambda: vkt.biot_savart_vector_potential_grid(wire, many, -0.7)  # noqa: E731
    for label, got in each_path(monkeypatch, call):
        for g, w in zip(got, want, strict=True):
            assert same_bits(g, w), label


@pytest.mark.parametrize("n_wire", [0, 1], ids=["empty-wire", "one-point"])
def test_vector_potential_of_no_segment_is_zero(n_wire):
    got = vkt.biot_savart_vector_potential_grid(np.zeros((n_wire, 3)), np.ones((5, 3)), 2.0)
    assert all(np.array_equal(g, np.zeros(5)) for g in got)


# ---------------------------------------------------------------------------------------------
# Gauss double sums: terms several at a time, added in the scalar order.


def gauss_terms(t, T, p, P):
    """(t × T_j)·(p − P_j)/|p − P_j|³ for every j, 0 where |p − P_j| < 1e-6."""
    r = p - P
    c0 = t[1] * T[:, 2] - t[2] * T[:, 1]
    c1 = t[2] * T[:, 0] - t[0] * T[:, 2]
    c2 = t[0] * T[:, 1] - t[1] * T[:, 0]
    length = np.sqrt(r[:, 0] * r[:, 0] + r[:, 1] * r[:, 1] + r[:, 2] * r[:, 2])
    with np.errstate(all="ignore"):
        term = (c0 * r[:, 0] + c1 * r[:, 1] + c2 * r[:, 2]) / (length * length * length)
    return np.where(length < 1e-6, 0.0, term)


def sequential_sum(rows):
    """The terms added one by one, row after row (no pairwise or compensated summation)."""
    total = 0.0
    for row in rows:
        for value in row.tolist():
            total += value
    return total


def linking_python(a, b):
    ta, tb = np.diff(a, axis=0), np.diff(b, axis=0)
    total = sequential_sum(gauss_terms(ta[i], tb, a[i], b[: len(tb)]) for i in range(len(ta)))
    return int(math.copysign(math.floor(abs(total / (4 * math.pi)) + 0.5), total))


def writhe_gauss_python(p, t):
    n = len(p)
    rows = (np.delete(gauss_terms(t[j], t[:n], p[j], p), j) for j in range(n))
    ds = 2 * math.pi / n
    return ds * ds * sequential_sum(rows) / (4 * math.pi)


@pytest.fixture
def linked_rings():
    """Two rings linked once (Hopf), with noise, a repeated vertex, a vertex of one ring on the
    other, and 701 / 411 points: tails on every lane width."""
    rng = np.random.default_rng(5)
    s = np.linspace(0.0, 2 * math.pi, 701)
    a = np.column_stack([np.cos(s), np.sin(s), 0 * s]) + rng.normal(scale=0.002, size=(701, 3))
    s = np.linspace(0.0, 2 * math.pi, 411)
    b = np.column_stack([1 + np.cos(s), 0 * s, np.sin(s)]) + rng.normal(scale=0.002, size=(411, 3))
    a[10] = a[9]
    b[40] = a[50]
    return a, b


def test_linking_number_matches_sequential_python(monkeypatch, linked_rings):
    a, b = linked_rings
    want = linking_python(a, b)  # not ±1: the shared vertex's neighbours dominate the sum
    for first, second in ((a.tolist(), b.tolist()), (b.tolist(), a.tolist())):
        results = each_path(
            monkeypatch, lambda f=first, s=second: vkt.compute_linking_number(f, s), ("1", "2")
        )
        for label, got in results:
            assert got == want, label


def test_writhe_gauss_curve_matches_sequential_python(monkeypatch, linked_rings):
    a, _ = linked_rings
    t = np.gradient(a, axis=0)
    t[7] = 0.0  # a zero tangent
    t = np.vstack([t, [[9.0, 9.0, 9.0]]])  # tangents may be longer than points: extra unread
    want = writhe_gauss_python(a, t)
    call = lambda: [vkt.writhe_gauss_curve(a.tolist(), t.tolist())]  # noqa: E731
    for label, got in each_path(monkeypatch, call, ("1", "2")):
        assert same_bits(got, [want]), label


def test_gauss_sums_with_non_finite_points(monkeypatch, linked_rings):
    # NaN and inf reach the sums as they do in the scalar code (a NaN linking sum gives 0).
    a, b = linked_rings
    a, b = a.copy(), b.copy()
    a[3, 1] = math.nan
    b[5, 0] = math.inf
    t = np.gradient(b, axis=0)
    results = {
        label: got
        for label, got in each_path(
            monkeypatch,
            lambda: [
                vkt.compute_linking_number(a.tolist(), b.tolist()),
                vkt.writhe_gauss_curve(b.tolist(), t.tolist()),
            ],
            ("1",),
        )
    }
    reference = results["scalar/1"]
    assert reference[0] == 0
    for label, got in results.items():
        assert got[0] == reference[0] and same_bits(got[1], reference[1]), label
