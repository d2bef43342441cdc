"""Biot–Savart kernels against NumPy implementations of the same formulas, in one run.

Prints the median time of each and the ratio NumPy / module (above 1: the module is faster).
"""

import math
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).parent))
import vktbindings as vkt  # noqa: E402
from _timing import median_seconds, report  # noqa: E402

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
    print("Biot–Savart kernels (median of 7 runs; ratio = NumPy time / module time)")

    for n in (1000, 4000):
        polyline = ring(n)
        points = rng.uniform(-1.5, 1.5, size=(n, 3))
        polyline_list, points_list = polyline.tolist(), points.tolist()
        module = median_seconds(
            lambda: vkt.BiotSavart.compute_velocity(polyline_list, points_list), repeats=5
        )
        peer = median_seconds(lambda: numpy_polyline_velocity(polyline, points), repeats=5)
        report(f"BiotSavart.compute_velocity n={n} at {n} points", module, peer)

    polyline = ring(1000)
    axis = np.linspace(-1.5, 1.5, 32)
    grid = np.stack(np.meshgrid(axis, axis, axis, indexing="ij"), axis=-1).reshape(-1, 3)
    module = median_seconds(lambda: vkt.biot_savart_velocity_grid(polyline, grid), repeats=3)
    peer = median_seconds(lambda: numpy_polyline_velocity(polyline, grid), repeats=3)
    report("biot_savart_velocity_grid 1000 segments, 32^3", module, peer)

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
