"""Field tools against NumPy implementations of the same formulas, timed in the same run."""

import math

import numpy as np

import vktbindings as vkt
from _timing import kernel_row, print_header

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


def curl_numpy(vel, spacing):
    w = spacing + spacing

    def d(component, axis):
        f = vel[..., component]
        return (np.roll(f, -1, axis=axis) - np.roll(f, 1, axis=axis)) / w

    return np.stack([d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)], axis=-1)


def main() -> None:
    rng = np.random.default_rng(7)
    print_header("field tools")
    for n_grid in (64,):
        X, Y, Z = grid(n_grid)
        cells = X.size

        # A helix of 200 segments threading the grid; offset so no grid point sits on a midpoint.
        t = np.linspace(0.0, 4.0 * math.pi, 201)
        wire = np.column_stack([0.5 * np.cos(t), 0.5 * np.sin(t), t / (4 * math.pi) - 0.5 + 1e-3])
        got = vkt.biot_savart_wire_grid(X, Y, Z, wire, 2.0)
        want = wire_numpy(X, Y, Z, wire, 2.0)
        assert all(np.allclose(g, w, rtol=1e-9, atol=1e-12) for g, w in zip(got, want, strict=True))
        kernel_row(
            f"biot_savart_wire_grid 200 segments, {n_grid}^3",
            200 * cells,
            lambda: vkt.biot_savart_wire_grid(X, Y, Z, wire, 2.0),
            lambda: wire_numpy(X, Y, Z, wire, 2.0),
            divisions=1,
            roots=1,
            repeats=3,
            numpy_repeats=1,
        )

        positions = rng.uniform(-1.0, 1.0, size=(100, 3)) + 1e-3
        moments = rng.normal(size=(100, 3))
        got = vkt.dipole_ring_field_grid(X, Y, Z, positions, moments)
        want = dipoles_numpy(X, Y, Z, positions, moments)
        assert all(np.allclose(g, w, rtol=1e-9, atol=1e-9) for g, w in zip(got, want, strict=True))
        kernel_row(
            f"dipole_ring_field_grid 100 dipoles, {n_grid}^3",
            100 * cells,
            lambda: vkt.dipole_ring_field_grid(X, Y, Z, positions, moments),
            lambda: dipoles_numpy(X, Y, Z, positions, moments),
            divisions=3,
            roots=1,
            repeats=3,
            numpy_repeats=1,
        )

    for n_grid in (128, 203):  # 203^3 is about 4x the cells of 128^3
        vel = rng.normal(size=(n_grid, n_grid, n_grid, 3))
        assert np.array_equal(vkt.curl3d_central(vel, 0.1), curl_numpy(vel, 0.1))
        kernel_row(
            f"curl3d_central {n_grid}^3 (terms = cells)",
            vel.size // 3,
            lambda: vkt.curl3d_central(vel, 0.1),
            lambda: curl_numpy(vel, 0.1),
            divisions=6,
            repeats=3,
            numpy_repeats=3,
        )
    print()


if __name__ == "__main__":
    main()
