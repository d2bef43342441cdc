"""Curve geometry: the quadratic pair scans (writhe, linking number, Gauss writhe, minimum
self-distance, crossing estimate) at their sizes of record and at 4x the terms, and
describe_fourier_block with its defaults, each against a NumPy implementation."""

import math
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import vktbindings  # noqa: E402
from _timing import kernel_row, median_seconds, print_header, report  # noqa: E402

N_POINTS = 2000
HARMONICS = 20


def writhe_numpy(p: np.ndarray) -> float:
    """Σ_{k<j} (t_k × t_j)·(P_k − P_j)/|P_k − P_j|³ / 2π, one vectorised row per segment k."""
    t = np.diff(p, axis=0)
    total = 0.0
    for k in range(len(t) - 1):
        r = p[k] - p[k + 1 : len(t)]
        length = np.sqrt(np.einsum("ij,ij->i", r, r))
        terms = np.einsum("ij,ij->i", np.cross(t[k], t[k + 1 :]), r)
        with np.errstate(divide="ignore", invalid="ignore"):
            total += np.sum(np.where(length < 1e-6, 0.0, terms / length**3))
    return total / (2 * math.pi)


def linking_numpy(a: np.ndarray, b: np.ndarray) -> int:
    """Σ_i Σ_j (ta_i × tb_j)·(A_i − B_j)/|A_i − B_j|³ / 4π rounded, one row per segment i."""
    ta, tb = np.diff(a, axis=0), np.diff(b, axis=0)
    total = 0.0
    for i in range(len(ta)):
        r = a[i] - b[: len(tb)]
        length = np.sqrt(np.einsum("ij,ij->i", r, r))
        terms = np.einsum("ij,ij->i", np.cross(ta[i], tb), r)
        total += np.sum(np.where(length < 1e-6, 0.0, terms / length**3))
    return round(total / (4 * math.pi))


def writhe_gauss_numpy(p: np.ndarray, t: np.ndarray) -> float:
    """(2π/N)² Σ_{i≠j} (T_j × T_i)·(P_j − P_i)/|P_j − P_i|³ / 4π, one row per point j."""
    n = len(p)
    total = 0.0
    for j in range(n):
        r = p[j] - p
        length = np.sqrt(np.einsum("ij,ij->i", r, r))
        terms = np.einsum("ij,ij->i", np.cross(t[j], t), r)
        with np.errstate(divide="ignore", invalid="ignore"):
            row = np.where(length < 1e-6, 0.0, terms / length**3)
        row[j] = 0.0
        total += np.sum(row)
    ds = 2 * math.pi / n
    return ds * ds * total / (4 * math.pi)


def crossings_numpy(p: np.ndarray, directions: int, seed: int) -> int:
    """Least count of proper crossings of the closed polygon projected along random directions;
    for each edge i, the later non-adjacent edges of all directions are tested at once."""
    rng = np.random.default_rng(seed)
    d = rng.normal(size=(directions, 3))
    d /= np.linalg.norm(d, axis=1)[:, None]
    h = np.where(np.abs(d[:, :1]) > 0.9, [0.0, 1.0, 0.0], [1.0, 0.0, 0.0])
    u = np.cross(d, h)
    u /= np.linalg.norm(u, axis=1)[:, None]
    v = np.cross(d, u)
    qx, qy = u @ p.T, v @ p.T  # (directions, n)
    ex, ey = np.roll(qx, -1, axis=1), np.roll(qy, -1, axis=1)
    n = p.shape[0]
    count = np.zeros(directions, dtype=np.int64)
    for i in range(n):
        j = np.arange(i + 2, n - 1 if i == 0 else n)
        if j.size == 0:
            continue
        ax, ay, bx, by = qx[:, i : i + 1], qy[:, i : i + 1], ex[:, i : i + 1], ey[:, i : i + 1]
        cx, cy, fx, fy = qx[:, j], qy[:, j], ex[:, j], ey[:, j]
        o0 = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
        o1 = (bx - ax) * (fy - ay) - (by - ay) * (fx - ax)
        o2 = (fx - cx) * (by - cy) - (fy - cy) * (bx - cx)
        o3 = (fx - cx) * (ay - cy) - (fy - cy) * (ax - cx)
        count += np.sum((o0 * o1 < 0) & (o2 * o3 < 0), axis=1)
    return int(count.min())


def min_self_distance_numpy(p: np.ndarray, window: int = 4) -> float:
    """Least |P_i − P_j| over i < j with circular index distance above the window."""
    n = len(p)
    if n < 4:
        return 0.0
    best = np.inf
    for i in range(n - 1):
        j = np.arange(i + 1, n)
        d = j - i
        keep = np.minimum(d, n - d) > window
        if keep.any():
            r = p[i] - p[j[keep]]
            best = min(best, float(np.min(np.einsum("ij,ij->i", r, r))))
    best = math.sqrt(best)
    return best if math.isfinite(best) else 0.0


def coefficients(block) -> np.ndarray:
    """(6, N) array of the block's lists in the order a_x, b_x, a_y, b_y, a_z, b_z."""
    return np.array([block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z])


def fourier_derivatives_numpy(c: np.ndarray, s: np.ndarray, order: int) -> np.ndarray:
    """The order-th derivative of r(s) at every s, as an (n, 3) array."""
    k = np.arange(1, c.shape[1] + 1, dtype=float)
    ks = np.outer(s, k)
    cos, sin = np.cos(ks), np.sin(ks)
    # d^m/ds^m of (a cos ks + b sin ks) rotates (a, b) by m quarter turns and scales by k^m.
    a_part = [cos, -sin, -cos, sin][order % 4]
    b_part = [sin, cos, -sin, -cos][order % 4]
    scale = k**order
    return np.column_stack(
        [(a_part * scale) @ c[2 * a] + (b_part * scale) @ c[2 * a + 1] for a in range(3)]
    )


def describe_numpy(c: np.ndarray, nsamples: int = 2048, window: int = 4) -> dict:
    n = max(nsamples, 64)
    points = fourier_derivatives_numpy(c, np.arange(n) * (2 * math.pi) / n, 0)
    m = max(4 * n, 512)
    step = 2 * math.pi / m
    s = np.arange(m) * step
    r1 = fourier_derivatives_numpy(c, s, 1)
    r2 = fourier_derivatives_numpy(c, s, 2)
    speed = np.maximum(1e-12, np.linalg.norm(r1, axis=1))
    kappa = np.linalg.norm(np.cross(r1, r2), axis=1) / speed**3
    return {
        "L": float(np.sum(np.linalg.norm(r1, axis=1)) * step),
        "bending_energy": float(np.sum(kappa**2 * speed) * step),
        "min_self_distance": min_self_distance_numpy(points, window),
        "writhe": writhe_numpy(points),
        "mode_energy": np.sum(c**2, axis=0).tolist(),
    }


def test_block():
    """A (2, 3) torus knot with small random higher harmonics, HARMONICS in all."""
    rng = np.random.default_rng(7)
    c = 0.01 * rng.normal(size=(6, HARMONICS))
    c[0, 0] += 0.375
    c[0, 1] += 2.0
    c[0, 4] += 0.375
    c[3, 0] -= 0.375
    c[3, 1] += 2.0
    c[3, 4] += 0.375
    c[5, 2] += 0.75
    block = vktbindings.FourierBlock()
    for name, row in zip(("a_x", "b_x", "a_y", "b_y", "a_z", "b_z"), c, strict=True):
        setattr(block, name, row.tolist())
    return block, c


def torus_knot(n: int, seed: int = 3) -> np.ndarray:
    """A (2, 3) torus knot of n points with a little noise: no two points coincide."""
    s = np.arange(n) * (2 * math.pi) / n
    rho = 2.0 + 0.75 * np.cos(3 * s)
    p = np.column_stack([rho * np.cos(2 * s), rho * np.sin(2 * s), 0.75 * np.sin(3 * s)])
    return p + np.random.default_rng(seed).normal(scale=1e-3, size=p.shape)


def hopf_pair(n: int) -> tuple[np.ndarray, np.ndarray]:
    """Two closed rings of n points linked once."""
    s = np.linspace(0.0, 2 * math.pi, n)
    a = np.column_stack([np.cos(s), np.sin(s), 0 * s])
    b = np.column_stack([1 + np.cos(s), 0 * s, np.sin(s)])
    return a, b


def main() -> None:
    block, c = test_block()
    s = np.arange(N_POINTS) * (2 * math.pi) / N_POINTS
    points = fourier_derivatives_numpy(c, s, 0)
    curve = points.tolist()

    # The two implementations must agree before their times mean anything.
    assert math.isclose(vktbindings.compute_writhe(curve), writhe_numpy(points), rel_tol=1e-9)
    assert math.isclose(
        vktbindings.min_self_distance_sampled(curve), min_self_distance_numpy(points), rel_tol=1e-12
    )
    d = vktbindings.describe_fourier_block(block)
    ref = describe_numpy(c)
    for field in ("L", "bending_energy", "min_self_distance", "writhe"):
        assert math.isclose(getattr(d, field), ref[field], rel_tol=1e-9), field

    print_header("curve geometry (pair scans; terms = pairs)")
    for n in (N_POINTS, 2 * N_POINTS):  # 2n points: 4x the pairs
        p = fourier_derivatives_numpy(c, np.arange(n) * (2 * math.pi) / n, 0)
        pts = p.tolist()
        kernel_row(
            f"compute_writhe, {n} points",
            (n - 1) * (n - 2) / 2,
            lambda: vktbindings.compute_writhe(pts),
            lambda: writhe_numpy(p),
            divisions=1,
            roots=1,
            numpy_repeats=1,
            chain=True,
        )
    for n in (1000, 2000):
        a, b = hopf_pair(n)
        assert vktbindings.compute_linking_number(a.tolist(), b.tolist()) == linking_numpy(a, b)
        al, bl = a.tolist(), b.tolist()
        kernel_row(
            f"compute_linking_number, {n} x {n} points",
            (n - 1) ** 2,
            lambda: vktbindings.compute_linking_number(al, bl),
            lambda: linking_numpy(a, b),
            divisions=1,
            roots=1,
            numpy_repeats=1,
            chain=True,
        )
    for n in (1000, 2000):
        s_n = np.arange(n) * (2 * math.pi) / n
        p, t = fourier_derivatives_numpy(c, s_n, 0), fourier_derivatives_numpy(c, s_n, 1)
        pl, tl = p.tolist(), t.tolist()
        assert math.isclose(
            vktbindings.writhe_gauss_curve(pl, tl), writhe_gauss_numpy(p, t), rel_tol=1e-9
        )
        kernel_row(
            f"writhe_gauss_curve, {n} points",
            n * (n - 1),
            lambda: vktbindings.writhe_gauss_curve(pl, tl),
            lambda: writhe_gauss_numpy(p, t),
            divisions=1,
            roots=1,
            numpy_repeats=1,
            chain=True,
        )
    for n in (N_POINTS, 2 * N_POINTS):
        p = fourier_derivatives_numpy(c, np.arange(n) * (2 * math.pi) / n, 0)
        pts = p.tolist()
        kernel_row(
            f"min_self_distance_sampled, {n} points",
            n * (n - 1) / 2,
            lambda: vktbindings.min_self_distance_sampled(pts),
            lambda: min_self_distance_numpy(p),
            numpy_repeats=1,
        )
    for n in (N_POINTS, 2 * N_POINTS):
        knot = torus_knot(n)
        kl = knot.tolist()
        assert vktbindings.estimate_crossing_number(kl, 24) == crossings_numpy(knot, 24, 1) == 3
        kernel_row(
            f"estimate_crossing_number, {n} points x 24",
            24 * n * (n - 3) / 2,
            lambda: vktbindings.estimate_crossing_number(kl, 24),
            lambda: crossings_numpy(knot, 24, 1),
            numpy_repeats=1,
        )
    print()
    report(
        "describe_fourier_block, defaults (2048 / 8192)",
        median_seconds(lambda: vktbindings.describe_fourier_block(block)),
        median_seconds(lambda: describe_numpy(c), repeats=3),
    )


if __name__ == "__main__":
    main()
