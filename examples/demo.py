"""Velocity field of a circular vortex ring, computed with the Biot–Savart kernels.

Prints the axial velocity on the ring's axis next to the closed form
u_z(z) = Γ R² / (2 (R² + z²)^{3/2}), then the velocity at a few points off the axis.
"""

import math

import numpy as np

import vktbindings as vkt

RADIUS = 1.0
CIRCULATION = 1.0
POINTS = 2000


def ring(n: int, radius: float) -> np.ndarray:
    """n points of a circle of the given radius in the xy-plane, counter-clockwise."""
    t = np.linspace(0.0, 2.0 * math.pi, n, endpoint=False)
    return np.column_stack([radius * np.cos(t), radius * np.sin(t), np.zeros(n)])


def main() -> None:
    polyline = ring(POINTS, RADIUS)
    print(vkt.__doc__)
    print(f"Vortex ring: radius {RADIUS}, circulation {CIRCULATION}, {POINTS} segments\n")

    heights = np.linspace(-2.0, 2.0, 9)
    axis = np.column_stack([np.zeros_like(heights), np.zeros_like(heights), heights])
    velocity = vkt.biot_savart_velocity_grid(polyline, axis) * CIRCULATION
    print(f"{'z':>6} {'u_z (kernel)':>14} {'u_z (closed form)':>18} {'rel. error':>11}")
    for z, u in zip(heights, velocity):
        exact = CIRCULATION * RADIUS**2 / (2.0 * (RADIUS**2 + z**2) ** 1.5)
        print(f"{z:6.2f} {u[2]:14.8f} {exact:18.8f} {abs(u[2] - exact) / exact:11.2e}")

    print("\nOff the axis (one point at a time, from the filament's points and tangents):")
    tangents = 0.5 * (np.roll(polyline, -1, axis=0) - np.roll(polyline, 1, axis=0))
    points = polyline.tolist()
    tangent_list = tangents.tolist()
    print(f"{'point':>20} {'velocity':>40}")
    for r in ([0.5, 0.0, 0.0], [0.0, 0.5, 0.5], [1.5, 0.0, 0.0], [0.0, 0.0, 3.0]):
        v = vkt.biot_savart_velocity(r, points, tangent_list, CIRCULATION)
        print(f"{str(r):>20} {'  '.join(f'{c:+.6f}' for c in v):>40}")


if __name__ == "__main__":
    main()
