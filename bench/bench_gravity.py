"""Both gravitational potentials at N = 2,000 against NumPy implementations of the same formulas.

Run from the repository root after `make .venv/.installed`:
    .venv/bin/python bench/bench_gravity.py
"""

import numpy as np

import vktbindings as vkt
from _timing import median_seconds, report

N = 2000
INV_FOUR_PI = 0.07957747154594767


def gaussian_numpy(positions: np.ndarray, vorticity: np.ndarray, epsilon: float) -> np.ndarray:
    """Φ_i = −½|Σ_{j≠i} exp(−|r_i − r_j|²/(2ε²)) ω_j|², with an N×N weight matrix."""
    sq = (positions**2).sum(axis=1)
    d2 = np.maximum(sq[:, None] + sq[None, :] - 2.0 * positions @ positions.T, 0.0)
    weights = np.exp(-d2 / (2.0 * epsilon * epsilon))
    np.fill_diagonal(weights, 0.0)
    s = weights @ vorticity
    return -0.5 * (s * s).sum(axis=1)


def direct_numpy(positions: np.ndarray, vorticity: np.ndarray, epsilon: float) -> np.ndarray:
    """Φ_i = −(1/4π) Σ_{j≠i} ((r_i − r_j)·ω_j)/(ε² + |r_i − r_j|²)^1.5."""
    sq = (positions**2).sum(axis=1)
    d2 = np.maximum(sq[:, None] + sq[None, :] - 2.0 * positions @ positions.T, 0.0)
    inv = (epsilon * epsilon + d2) ** -1.5
    np.fill_diagonal(inv, 0.0)
    # (r_i − r_j)·ω_j = r_i·ω_j − r_j·ω_j
    dot = positions @ vorticity.T - (positions * vorticity).sum(axis=1)[None, :]
    return -INV_FOUR_PI * (dot * inv).sum(axis=1)


def main() -> None:
    rng = np.random.default_rng(7)
    positions = rng.uniform(-1.0, 1.0, size=(N, 3))
    vorticity = rng.normal(size=(N, 3))
    p_list, w_list = positions.tolist(), vorticity.tolist()

    cases = [
        ("compute_gravitational_potential_gradient", gaussian_numpy, 0.2),
        ("compute_gravitational_potential_direct", direct_numpy, 0.1),
    ]
    print(f"gravitational potentials, N = {N} (lists in, lists out; NumPy on arrays)")
    for name, numpy_fn, epsilon in cases:
        module_fn = getattr(vkt, name)
        got = np.array(module_fn(p_list, w_list, epsilon))
        want = numpy_fn(positions, vorticity, epsilon)
        assert np.allclose(got, want, rtol=1e-9, atol=1e-9 * np.abs(want).max()), name
        module_s = median_seconds(lambda: module_fn(p_list, w_list, epsilon), repeats=5)
        numpy_s = median_seconds(lambda: numpy_fn(positions, vorticity, epsilon), repeats=5)
        report(f"{name} N={N}", module_s, numpy_s)


if __name__ == "__main__":
    main()
