"""Field tools against NumPy implementations of the same formulas, timed in the same run."""

import math
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import vktbindings as vkt
from _timing import cores, kernel_row, print_header

C = 1.0 / (4.0 * math.pi)


def grid(n: int):
    axis = np.linspace(-1.0, 1.0, n)
    return np.meshgrid(axis, axis, axis, indexing="ij")


def wire_numpy(X, Y, Z, wire, current):
    """B = (I/4π) Σ dl × R/|R|³ per segment midpoint, one vectorised pass per segment."""
    bx, by, bz = np.zeros_like(X), np.zeros_like(X), np.zeros_like(X)
    k_i = current * C
    for a, b in zip(wire[:-1], wire[1:], strict=True):
        mx, my, mz = (a + b) * 0.5
        dx, dy, dz = b - a
        rx, ry, rz = X - mx, Y - my, Z - mz
        s = rx * rx + ry * ry + rz * rz
        g = k_i / (np.sqrt(s) * s)
        bx += (dy * rz - dz * ry) * g
        by += (dz * rx - dx * rz) * g
        bz += (dx * ry - dy * rx) * g
    return bx, by, bz


def dipoles_numpy(X, Y, Z, positions, moments):
    """B = (1/4π)(3(m·r)r/|r|⁵ − m/|r|³) summed over the dipoles."""
    bx, by, bz = np.zeros_like(X), np.zeros_like(X), np.zeros_like(X)
    for p, m in zip(positions, moments, strict=True):
        rx, ry, rz = X - p[0], Y - p[1], Z - p[2]
        s = rx * rx + ry * ry + rz * rz
        inv3 = 1.0 / (np.sqrt(s) * s)
        f = 3.0 * (m[0] * rx + m[1] * ry + m[2] * rz) / s
        bx += (f * rx - m[0]) * C * inv3
        by += (f * ry - m[1]) * C * inv3
        bz += (f * rz - m[2]) * C * inv3
    return bx, by, bz


def vector_potential_numpy(wire, points, current):
    """A = (I/4π) Σ dl/|x − mid| per segment midpoint, one vectorised pass per segment."""
    total = np.zeros_like(points)
    for a, b in zip(wire[:-1], wire[1:], strict=True):
        r = points - (a + b) * 0.5
        total += (b - a) / np.sqrt(np.einsum("ij,ij->i", r, r))[:, None]
    return tuple(total[:, c] * (current * C) for c in range(3))


def copy_on_all_cores(pool, src):
    """A fresh array holding src, copied in one slab per core: the bytes a grid kernel that
    reads src once and writes a result as large must move, at the memory's speed."""
    out = np.empty_like(src)
    slabs = np.array_split(np.arange(src.shape[0]), cores())
    list(pool.map(lambda k: np.copyto(out[k[0] : k[-1] + 1], src[k[0] : k[-1] + 1]), slabs))
    return out


def curl_numpy(vel, spacing):
    w = spacing + spacing

    def d(component, axis):
        f = vel[..., component]
        return (np.roll(f, -1, axis=axis) - np.roll(f, 1, axis=axis)) / w

    return np.stack([d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)], axis=-1)


def main() -> None:
    rng = np.random.default_rng(7)
    print_header("field tools")
    n_grid = 64
    X, Y, Z = grid(n_grid)
    cells = X.size

    for n_seg in (200, 800):  # 800: 4x the terms
        # A helix threading the grid; offset so no grid point sits on a midpoint.
        t = np.linspace(0.0, 4.0 * math.pi, n_seg + 1)
        wire = np.column_stack([0.5 * np.cos(t), 0.5 * np.sin(t), t / (4 * math.pi) - 0.5 + 1e-3])
        got = vkt.biot_savart_wire_grid(X, Y, Z, wire, 2.0)
        want = wire_numpy(X, Y, Z, wire, 2.0)
        assert all(np.allclose(g, w, rtol=1e-9, atol=1e-12) for g, w in zip(got, want, strict=True))
        kernel_row(
            f"biot_savart_wire_grid {n_seg} segments, {n_grid}^3",
            n_seg * cells,
            lambda: vkt.biot_savart_wire_grid(X, Y, Z, wire, 2.0),
            lambda: wire_numpy(X, Y, Z, wire, 2.0),
            divisions=1,
            roots=1,
            repeats=3,
            numpy_repeats=1,
        )

    for n_dip in (100, 400):
        positions = rng.uniform(-1.0, 1.0, size=(n_dip, 3)) + 1e-3
        moments = rng.normal(size=(n_dip, 3))
        got = vkt.dipole_ring_field_grid(X, Y, Z, positions, moments)
        want = dipoles_numpy(X, Y, Z, positions, moments)
        assert all(np.allclose(g, w, rtol=1e-9, atol=1e-9) for g, w in zip(got, want, strict=True))
        kernel_row(
            f"dipole_ring_field_grid {n_dip} dipoles, {n_grid}^3",
            n_dip * cells,
            lambda: vkt.dipole_ring_field_grid(X, Y, Z, positions, moments),
            lambda: dipoles_numpy(X, Y, Z, positions, moments),
            divisions=3,
            roots=1,
            repeats=3,
            numpy_repeats=1,
        )

    t = np.linspace(0.0, 4.0 * math.pi, 201)
    wire = np.column_stack([0.5 * np.cos(t), 0.5 * np.sin(t), t / (4 * math.pi) - 0.5 + 1e-3])
    for n_points in (32**3, 4 * 32**3):
        points = rng.uniform(-1.0, 1.0, size=(n_points, 3))
        got = vkt.biot_savart_vector_potential_grid(wire, points, 2.0)
        want = vector_potential_numpy(wire, points, 2.0)
        assert all(np.allclose(g, w, rtol=1e-9, atol=1e-12) for g, w in zip(got, want, strict=True))
        kernel_row(
            f"biot_savart_vector_potential_grid 200 x {n_points}",
            200 * n_points,
            lambda: vkt.biot_savart_vector_potential_grid(wire, points, 2.0),
            lambda: vector_potential_numpy(wire, points, 2.0),
            divisions=1,
            roots=1,
            repeats=3,
            numpy_repeats=1,
        )

    # The curl does six divisions per cell but reads and writes 48 bytes per cell: its limit
    # column is a copy of the same bytes on the same cores (memory bound), not the divider.
    with ThreadPoolExecutor(cores()) as pool:
        for n_grid in (128, 203):  # 203^3 is about 4x the cells of 128^3
            vel = rng.normal(size=(n_grid, n_grid, n_grid, 3))
            assert np.array_equal(vkt.curl3d_central(vel, 0.1), curl_numpy(vel, 0.1))
            kernel_row(
                f"curl3d_central {n_grid}^3 (terms = cells; limit: copy)",
                vel.size // 3,
                lambda: vkt.curl3d_central(vel, 0.1),
                lambda: curl_numpy(vel, 0.1),
                repeats=3,
                numpy_repeats=3,
                limit_fn=lambda: copy_on_all_cores(pool, vel),
            )
    print()


if __name__ == "__main__":
    main()
