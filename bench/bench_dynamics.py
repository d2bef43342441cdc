"""Filament dynamics and topology: the module against NumPy implementations of the same formulas.

Cases: one VortexKnotSystem and one TimeEvolution step (n² Biot–Savart terms each),
compute_helicity_from_fourier_block with its defaults (32.8 million segment-point terms) and
pd_from_curve of a 400-point knot with 40 tries. Each line prints both medians and the ratio
NumPy / module (above 1: module faster).
"""

import math

import numpy as np

import vktbindings as vkt
from _timing import kernel_row, median_seconds, print_header, report


def trefoil(n: int) -> np.ndarray:
    t = 2 * math.pi * np.arange(n) / n
    return np.column_stack(
        [(np.cos(3 * t) + 2) * np.cos(2 * t), (np.cos(3 * t) + 2) * np.sin(2 * t), np.sin(3 * t)]
    )


def half_chords(p: np.ndarray) -> np.ndarray:
    return (np.roll(p, -1, axis=0) - np.roll(p, 1, axis=0)) * 0.5


def numpy_velocity(p: np.ndarray, t: np.ndarray, gamma: float, block: int = 256) -> np.ndarray:
    """Σ_k (Γ/4π) t_k × (p_i − p_k)/|p_i − p_k|³ over points farther than 1e-6, in row blocks."""
    out = np.empty_like(p)
    for start in range(0, len(p), block):
        d = p[start : start + block, None, :] - p[None, :, :]
        dist = np.sqrt(np.einsum("ijk,ijk->ij", d, d))
        inv = np.where(dist > 1e-6, gamma / (4 * math.pi) / np.maximum(dist, 1e-6) ** 3, 0.0)
        out[start : start + block] = np.einsum("ijk,ij->ik", np.cross(t[None, :, :], d), inv)
    return out


def numpy_frenet_tangents(p: np.ndarray) -> np.ndarray:
    t = np.zeros_like(p)
    a = p[2:] - p[:-2]
    t[1:-1] = a / np.linalg.norm(a, axis=1)[:, None]
    t[0], t[-1] = t[1], t[-2]
    return t


def numpy_evolve_step(p: np.ndarray, t: np.ndarray, gamma: float, dt: float):
    moved = dt * numpy_velocity(p, t, gamma) + p
    return moved, numpy_frenet_tangents(moved)


def numpy_knot_system_step(p: np.ndarray, t: np.ndarray, gamma: float, dt: float):
    moved = dt * numpy_velocity(p, t, gamma) + p
    return moved, half_chords(moved)


def bench_vortex_knot_system() -> None:
    # Per term: one square root and one division (Γ/|r|³).
    for n in (1000, 2000, 4000):
        system = vkt.VortexKnotSystem(1.0)
        system.initialize_trefoil_knot(n)
        p = np.array(system.get_positions())
        t = np.array(system.get_tangents())
        kernel_row(
            f"VortexKnotSystem.evolve, 1 step, n={n}",
            n * n,
            lambda: system.evolve(1e-6, 1),
            lambda: numpy_knot_system_step(p, t, 1.0, 1e-6),
            divisions=1,
            roots=1,
            repeats=5 if n <= 2000 else 3,
        )


def numpy_helicity_from_block(a, grid_size=32, spacing=0.1, margin=8, nsamples=1000):
    """Sample, centre, midpoint-rule velocity on the grid, periodic curl, interior, invariants."""
    s = np.arange(nsamples) * (2 * math.pi) / (nsamples - 1)
    k = np.arange(1, a.shape[1] + 1)
    cos, sin = np.cos(np.outer(s, k)), np.sin(np.outer(s, k))
    pts = np.column_stack([cos @ a[2 * c] + sin @ a[2 * c + 1] for c in range(3)])
    pts -= pts.mean(axis=0)
    g = int(grid_size / -2)
    axis = (g + np.arange(grid_size)) * spacing
    grid = np.stack(np.meshgrid(axis, axis, axis, indexing="ij"), axis=-1).reshape(-1, 3)
    nxt = np.roll(pts, -1, axis=0)
    mid, dl = (nxt + pts) * 0.5, nxt - pts
    vel = np.zeros_like(grid)
    for start in range(0, len(grid), 512):
        r = grid[start : start + 512, None, :] - mid[None, :, :]
        d = np.einsum("ijk,ijk->ij", r, r) ** 1.5 + 1e-12
        vel[start : start + 512] = np.einsum("ijk,ij->ik", np.cross(dl[None, :, :], r), 1 / d)
    vel /= 4 * math.pi
    v = vel.reshape(grid_size, grid_size, grid_size, 3)
    w2 = spacing + spacing

    def d(comp, ax):
        return (np.roll(v[..., comp], -1, ax) - np.roll(v[..., comp], 1, ax)) / w2

    w = np.stack([d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)], axis=-1)
    inner = slice(margin, grid_size - margin)
    vs, ws = v[inner, inner, inner].reshape(-1, 3), w[inner, inner, inner].reshape(-1, 3)
    r2 = np.sum(grid.reshape(v.shape)[inner, inner, inner].reshape(-1, 3) ** 2, axis=1)
    h_charge, h_mass = np.sum(vs * ws), np.sum(np.sum(ws * ws, axis=1) * r2)
    return h_charge, h_mass, (h_charge / h_mass - 1) / 2


def bench_helicity_from_block() -> None:
    coeffs = np.array(
        [
            [0.3, 1.0, 0.0],
            [0.0, 0.0, 0.0],
            [0.0, 0.0, 0.0],
            [0.3, 1.0, 0.0],
            [0.0, 0.0, 0.0],
            [0.0, 0.0, 0.5],
        ]
    )
    block = vkt.FourierBlock()
    block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z = (list(c) for c in coeffs)
    # Dominated by the segment-point velocity sum: three divisions and one square root per term.
    for nsamples in (1000,):
        kernel_row(
            f"compute_helicity_from_fourier_block {nsamples} x 32^3",
            nsamples * 32**3,
            lambda: vkt.compute_helicity_from_fourier_block(block, 32, 0.1, 8, nsamples),
            lambda: numpy_helicity_from_block(coeffs, nsamples=nsamples),
            divisions=3,
            roots=1,
            repeats=3,
            numpy_repeats=1,
        )


def bench_time_evolution() -> None:
    for n in (1000, 2000):
        p = trefoil(n)
        t = half_chords(p)
        p_list, t_list = p.tolist(), t.tolist()
        kernel_row(
            f"TimeEvolution.evolve, 1 step, n={n}",
            n * n,
            lambda: vkt.TimeEvolution(p_list, t_list, 1.0).evolve(1e-3, 1),
            lambda: numpy_evolve_step(p, t, 1.0, 1e-3),
            divisions=1,
            roots=1,
            repeats=5 if n <= 1000 else 3,
        )


def numpy_pd(points: np.ndarray, tries: int, seed: int, min_angle_deg=1.0, depth_tol=1e-6):
    """The projection/crossing/labelling pipeline with array operations per try."""
    n = len(points)
    rng = np.random.default_rng(seed)
    i_idx, j_idx = np.triu_indices(n, 2)
    keep = ~((i_idx == 0) & (j_idx == n - 1))
    i_idx, j_idx = i_idx[keep], j_idx[keep]
    best = None
    for _ in range(tries):
        d = rng.normal(size=3)
        d = d / (np.linalg.norm(d) + 1e-18)
        h = np.array([1.0, 0, 0]) if abs(d[0]) < 0.9 else np.array([0, 1.0, 0])
        u = np.cross(d, h)
        u = u / (np.linalg.norm(u) + 1e-18)
        v = np.cross(d, u)
        qx, qy, z = points @ u, points @ v, points @ d
        i1, j1 = (i_idx + 1) % n, (j_idx + 1) % n
        ax, ay, bx, by = qx[i_idx], qy[i_idx], qx[i1], qy[i1]
        cx, cy, dx, dy = qx[j_idx], qy[j_idx], qx[j1], qy[j1]
        denom = (cy - dy) * (ax - bx) - (ay - by) * (cx - dx)
        with np.errstate(divide="ignore", invalid="ignore"):
            t = ((cy - dy) * (ax - cx) - (cx - dx) * (ay - cy)) / denom
            s = ((ay - by) * (ax - cx) - (ax - bx) * (ay - cy)) / denom
        ok = (np.abs(denom) >= 1e-12) & (t > 1e-12) & (t < 0.999999999999)
        ok &= (s > 1e-12) & (s < 0.999999999999)
        za = z[i_idx] + (z[i1] - z[i_idx]) * t
        zb = z[j_idx] + (z[j1] - z[j_idx]) * s
        ok &= np.abs(za - zb) >= depth_tol
        ex, ey, fx, fy = bx - ax, by - ay, dx - cx, dy - cy
        with np.errstate(invalid="ignore"):
            c = (ex * fx + ey * fy) / ((np.hypot(ex, ey) + 1e-18) * (np.hypot(fx, fy) + 1e-18))
        c = np.abs(np.clip(np.nan_to_num(c, nan=1.0), -1, 1))
        ok &= np.degrees(np.arccos(c)) >= min_angle_deg
        k = int(ok.sum())
        if k == 0:
            continue
        pos = np.concatenate([(i_idx[ok] + t[ok]) / n, (j_idx[ok] + s[ok]) / n])
        a_over = za[ok] > zb[ok]
        over = np.concatenate([a_over, ~a_over])
        crossing = np.concatenate([np.arange(k), np.arange(k)])
        order = np.argsort(pos, kind="stable")
        in_label = np.empty(2 * k, dtype=np.int64)
        out_label = np.empty(2 * k, dtype=np.int64)
        in_label[order] = np.where(np.arange(2 * k) == 0, 2 * k, np.arange(2 * k))
        out_label[order] = np.arange(2 * k) + 1
        o_in = np.empty(k, dtype=np.int64)
        o_out = np.empty(k, dtype=np.int64)
        u_in = np.empty(k, dtype=np.int64)
        u_out = np.empty(k, dtype=np.int64)
        o_in[crossing[over]], o_out[crossing[over]] = in_label[over], out_label[over]
        u_in[crossing[~over]], u_out[crossing[~over]] = in_label[~over], out_label[~over]
        code = np.column_stack([u_in, o_in, u_out, o_out])
        if best is None or k > len(best):
            best = code
    return best.tolist()


def bench_pd() -> None:
    n = 400
    t = 2 * math.pi * np.arange(n) / n
    r = 2 + np.cos(3 * t)
    knot = np.column_stack([r * np.cos(2 * t), r * np.sin(2 * t), np.sin(3 * t)])
    report(
        f"pd_from_curve, n={n}, 40 tries",
        median_seconds(lambda: vkt.pd_from_curve(knot, tries=40)),
        median_seconds(lambda: numpy_pd(knot, 40, 12345)),
    )


if __name__ == "__main__":
    print_header("filament dynamics and topology")
    bench_vortex_knot_system()
    bench_time_evolution()
    bench_helicity_from_block()
    bench_pd()
