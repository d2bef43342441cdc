"""Curve geometry: the quadratic pair scans (writhe, minimum self-distance) at 2,000 points
and describe_fourier_block with its defaults, each against a NumPy implementation."""

import math
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import vktbindings  # noqa: E402
from _timing import median_seconds, report  # noqa: E402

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

    print(f"curve geometry ({N_POINTS} points; block with {HARMONICS} harmonics)")
    report(
        f"compute_writhe, {N_POINTS} points",
        median_seconds(lambda: vktbindings.compute_writhe(curve)),
        median_seconds(lambda: writhe_numpy(points), repeats=3),
    )
    report(
        f"min_self_distance_sampled, {N_POINTS} points",
        median_seconds(lambda: vktbindings.min_self_distance_sampled(curve)),
        median_seconds(lambda: min_self_distance_numpy(points), repeats=3),
    )
    report(
        "describe_fourier_block, defaults (2048 / 8192)",
        median_seconds(lambda: vktbindings.describe_fourier_block(block)),
        median_seconds(lambda: describe_numpy(c), repeats=3),
    )


if __name__ == "__main__":
    main()
