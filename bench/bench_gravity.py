"""Both gravitational potentials at N = 2,000 against NumPy implementations of the same formulas.

Run from the repository root after `make .venv/.installed`:
    .venv/bin/python bench/bench_gravity.py
"""

import numpy as np

import vktbindings as vkt
from _pair_limit import shared_pair_limit
from _timing import kernel_row, print_header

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
    print_header("gravitational (swirl) potentials, lists in and out; NumPy on arrays")
    # Both forms share the costly part of a term between (i, j) and (j, i) (see _pair_limit):
    # per term, the direct form has one division of its own and the square root of x^1.5,
    # shared; the Gaussian form shares its weight, one division (the exponent) and an exp,
    # whose fast path needs neither, and has no division of its own.
    cases = [
        ("compute_gravitational_potential_direct", direct_numpy, 0.1, 1, 0, 1),
        ("compute_gravitational_potential_gradient", gaussian_numpy, 0.2, 0, 1, 0),
    ]
    for n in (N, 2 * N):
        rng = np.random.default_rng(7)
        positions = rng.uniform(-1.0, 1.0, size=(n, 3))
        vorticity = rng.normal(size=(n, 3))
        p_list, w_list = positions.tolist(), vorticity.tolist()
        for name, numpy_fn, epsilon, own_divisions, shared_divisions, shared_roots in cases:
            module_fn = getattr(vkt, name)
            got = np.array(module_fn(p_list, w_list, epsilon))
            want = numpy_fn(positions, vorticity, epsilon)
            assert np.allclose(got, want, rtol=1e-9, atol=1e-9 * np.abs(want).max()), name
            kernel_row(
                f"{name.removeprefix('compute_gravitational_')} N={n}",
                n * (n - 1),
                lambda: module_fn(p_list, w_list, epsilon),
                lambda: numpy_fn(positions, vorticity, epsilon),
                limit_fn=shared_pair_limit(
                    n * (n - 1), own_divisions, shared_divisions, shared_roots
                ),
            )
    print()


if __name__ == "__main__":
    main()
