"""Biot–Savart kernels against NumPy implementations of the same formulas, in one run.

Prints the median time of each and the ratio NumPy / module (above 1: the module is faster).
"""

import math
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).parent))
import vktbindings as vkt  # noqa: E402
from _timing import kernel_row, median_seconds, print_header, report  # noqa: E402

# Evaluation points are processed in chunks so the NumPy peer's temporaries stay ~100 MB.
CHUNK_ELEMENTS = 4_000_000


def numpy_polyline_velocity(polyline: np.ndarray, points: np.ndarray) -> np.ndarray:
    """Midpoint-rule velocity of a closed polyline, as a NumPy user would vectorise it."""
    following = np.roll(polyline, -1, axis=0)
    mid, dl = 0.5 * (polyline + following), following - polyline
    out = np.empty_like(points)
    step = max(1, CHUNK_ELEMENTS // len(polyline))
    for start in range(0, len(points), step):
        R = points[start : start + step, None, :] - mid[None, :, :]
        denominator = np.einsum("ijk,ijk->ij", R, R) ** 1.5 + 1e-12
        out[start : start + step] = np.einsum(
            "ijk,ij->ik", np.cross(dl[None, :, :], R), 1 / denominator
        )
    return out / (4 * math.pi)


def numpy_point_velocity(
    r, points: np.ndarray, tangents: np.ndarray, circulation: float
) -> np.ndarray:
    d = np.asarray(r) - points
    length = np.sqrt(np.einsum("ij,ij->i", d, d))
    keep = length > 1e-6
    terms = np.cross(tangents[keep], d[keep]) / length[keep, None] ** 3
    return circulation / (4 * math.pi) * terms.sum(axis=0)


def ring(n: int) -> np.ndarray:
    t = 2 * math.pi * np.arange(n) / n
    return np.column_stack([np.cos(t), np.sin(t), 0.1 * np.sin(3 * t)])


def main() -> None:
    rng = np.random.default_rng(1)
    print_header("Biot–Savart kernels")
    # Per term: three divisions and the square root inside x^1.5 (the 3/2 power needs no
    # division on the fast path).
    for n in (1000, 2000, 4000):
        polyline = ring(n)  # 2000: four times the terms of 1000
        points = rng.uniform(-1.5, 1.5, size=(n, 3))
        polyline_list, points_list = polyline.tolist(), points.tolist()
        kernel_row(
            f"BiotSavart.compute_velocity {n} at {n} pts",
            n * n,
            lambda: vkt.BiotSavart.compute_velocity(polyline_list, points_list),
            lambda: numpy_polyline_velocity(polyline, points),
            divisions=3,
            roots=1,
            repeats=5 if n < 4000 else 3,
            numpy_repeats=3 if n < 4000 else 1,
        )

    axis = np.linspace(-1.5, 1.5, 32)
    grid = np.stack(np.meshgrid(axis, axis, axis, indexing="ij"), axis=-1).reshape(-1, 3)
    for n in (1000, 4000):  # 4000: four times the terms
        polyline = ring(n)
        kernel_row(
            f"biot_savart_velocity_grid {n} x 32^3",
            n * len(grid),
            lambda: vkt.biot_savart_velocity_grid(polyline, grid),
            lambda: numpy_polyline_velocity(polyline, grid),
            divisions=3,
            roots=1,
            repeats=3,
            numpy_repeats=1,
        )
    print()

    # One point-velocity call on a 1,000-point filament, as Python loops call it. The kernel
    # alone is timed where it runs without conversion: one VortexKnotSystem step of a
    # 1,000-point knot calls it once per point; the rest of a call is argument conversion.
    system = vkt.VortexKnotSystem(1.0)
    system.initialize_trefoil_knot(1000)
    points_list, tangents_list = system.get_positions(), system.get_tangents()
    points, tangents = np.array(points_list), np.array(tangents_list)
    r = [0.2, -0.1, 0.3]
    total = median_seconds(
        lambda: vkt.biot_savart_velocity(r, points_list, tangents_list, 1.0), repeats=15
    )
    kernel = median_seconds(lambda: system.evolve(1e-9, 1), repeats=15) / len(points_list)
    peer_from_lists = median_seconds(
        lambda: numpy_point_velocity(r, np.asarray(points_list), np.asarray(tangents_list), 1.0)
    )
    peer_kernel = median_seconds(lambda: numpy_point_velocity(r, points, tangents, 1.0))
    report("biot_savart_velocity 1000 pts, whole call", total, peer_from_lists)
    report(
        "  of which argument conversion (2 lists)", total - kernel, peer_from_lists - peer_kernel
    )
    report("  of which kernel", kernel, peer_kernel)


if __name__ == "__main__":
    main()
