"""Pair sums whose targets are their own sources: the direct and Gaussian swirl potentials and
the point-filament velocity of an Euler step.

The direct potential shares (ε² + |r_i − r_j|²)^1.5 between (i, j) and (j, i), the Gaussian one
its weight exp(−|r_i − r_j|²/(2ε²)). The points go in blocks and sub-tiles; a pair of blocks adds
each block's points to the other's targets, each thread owns a range of target blocks and takes
the blocks outside it one way, and the order keeps every target's sources ascending. A fault
shows as a changed bit: a target given its sources out of order (a wrong pair schedule, or a
wrong seam between the threads' ranges), a shared value read at the wrong transposed slot, a
spare lane or row of a partial sub-tile leaking into a sum, its own term not skipped, a weight
whose fast exp was not patched. The filament velocity (one target per lane) gets the same sizes
and degenerate clouds. Each case is compared with a NumPy sum that performs the same IEEE
operations, target by target in ascending source order (the 3/2 power from math.pow and exp
from math.exp, the C library's), on every instruction set and on one, two and three threads.
Sizes sit on both sides of the lane widths, the sub-tile (16) and the block (64); from about 300
points on the targets are split between threads.
"""

import math
import threading

import numpy as np
import pytest

import vktbindings as vkt
from reference import each_simd_path, same_bits

hooks = pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")

LEVELS = hooks.simd_levels()
INV_FOUR_PI = 0.07957747154594767  # the module's 1/4π, to the last bit
SIZES = [1, 2, 3, 5, 9, 15, 16, 17, 31, 33, 63, 64, 65, 127, 129, 300, 449]
# A power of two: dt·v is exact and large against the positions, so a changed bit of the
# velocity changes the moved point.
DT = 2.0**40


def each_path(monkeypatch, call, threads=("1", "2", "3")):
    """call() on every instruction set and thread count, as (label, result) pairs."""
    return each_simd_path(monkeypatch, LEVELS, call, threads)


def potential_oracle(positions, vorticity, epsilon):
    """−1/4π Σ_{j≠i} ((r_i − r_j)·ω_j)/(ε² + |r_i − r_j|²)^1.5, every target at once, source
    by source in ascending order."""
    eps_sq = epsilon * epsilon
    total = np.zeros(len(positions))
    with np.errstate(all="ignore"):
        for j, (p, w) in enumerate(zip(positions, vorticity, strict=True)):
            d = positions - p
            s = eps_sq + (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1] + d[:, 2] * d[:, 2])
            den = np.array([math.pow(v, 1.5) if not math.isnan(v) else math.nan for v in s])
            term = (d[:, 0] * w[0] + d[:, 1] * w[1] + d[:, 2] * w[2]) / den
            term[j] = 0.0  # its own source is skipped; the sum starts at +0, never −0
            total = total + term
        return -INV_FOUR_PI * total


def euler_step_oracle(positions, tangents, gamma, dt):
    """dt·v + r with v = Σ_k ((d × ...) the point-filament velocity), source by source in
    ascending order; a source within 1e-6 of the target (the target itself included, or at a
    NaN distance) adds nothing."""
    v = np.zeros_like(positions)
    with np.errstate(all="ignore"):
        for p, t in zip(positions, tangents, strict=True):
            d = positions - p
            length = np.sqrt(d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1] + d[:, 2] * d[:, 2])
            k = gamma / ((length * length) * length)
            keep = length > 1e-6
            v[:, 0] += np.where(keep, ((d[:, 2] * t[1] - d[:, 1] * t[2]) * INV_FOUR_PI) * k, 0.0)
            v[:, 1] += np.where(keep, ((t[2] * d[:, 0] - d[:, 2] * t[0]) * INV_FOUR_PI) * k, 0.0)
            v[:, 2] += np.where(keep, ((d[:, 1] * t[0] - t[1] * d[:, 0]) * INV_FOUR_PI) * k, 0.0)
        return dt * v + positions


def awkward_points(n, seed):
    """Random points and vectors; from 40 points on also a point repeated in the first and the
    last block (0/0 in the potential when ε = 0, a masked pair in the filament) and a point
    1e-7 from another (inside the filament's 1e-6). Everything else stays finite, so that a
    term added out of order shows in the bits of every target."""
    rng = np.random.default_rng(seed)
    points = rng.uniform(-1.0, 1.0, size=(n, 3))
    vectors = rng.normal(size=(n, 3))
    if n >= 40:
        points[n - 1] = points[0]
        points[n // 2 + 1] = points[n // 2] + [1e-7, 0.0, 0.0]
    return points, vectors


@pytest.mark.parametrize("epsilon", [0.1, 0.0], ids=["eps-0.1", "eps-0"])
@pytest.mark.parametrize("n", SIZES, ids=[f"n-{n}" for n in SIZES])
def test_potential_direct_shares_each_pair(monkeypatch, n, epsilon):
    positions, vorticity = awkward_points(n, 1000 + n)
    expected = potential_oracle(positions, vorticity, epsilon)
    p_list, w_list = positions.tolist(), vorticity.tolist()
    for label, got in each_path(
        monkeypatch, lambda: vkt.compute_gravitational_potential_direct(p_list, w_list, epsilon)
    ):
        assert same_bits(got, expected), label


@pytest.mark.parametrize("n", SIZES, ids=[f"n-{n}" for n in SIZES])
def test_filament_step_shares_each_pair(monkeypatch, n):
    positions, tangents = awkward_points(n, 2000 + n)
    expected = euler_step_oracle(positions, tangents, 1.3, DT)
    p_list, t_list = positions.tolist(), tangents.tolist()

    def step():
        evolution = vkt.TimeEvolution(p_list, t_list, 1.3)
        evolution.evolve(DT, 1)
        return evolution.get_positions()

    for label, got in each_path(monkeypatch, step):
        assert same_bits(got, expected), label


# (array, row, column, value): one special value in an otherwise ordinary cloud.
SPECIALS = {
    # A NaN term for every other target of the potential; the filament skips the point (a NaN
    # distance is not above 1e-6), so only that point's own velocity is NaN.
    "nan-point": ("points", 17, 1, math.nan),
    # ∞/∞ terms.
    "inf-point": ("points", -5, 2, math.inf),
    # Infinite terms of either sign.
    "inf-vector": ("vectors", 3, 0, math.inf),
}


def special_cloud(case, n, seed):
    """awkward_points(n, seed) with the one special value of SPECIALS[case] put in."""
    points, vectors = awkward_points(n, seed)
    array, row, column, value = SPECIALS[case]
    {"points": points, "vectors": vectors}[array][row, column] = value
    return points, vectors


@pytest.mark.parametrize("n", [70, 300], ids=["n-70", "n-300"])
@pytest.mark.parametrize("case", list(SPECIALS))
def test_special_values(monkeypatch, case, n):
    points, vectors = special_cloud(case, n, 3000 + n)
    expected_phi = potential_oracle(points, vectors, 0.0)
    expected_step = euler_step_oracle(points, vectors, 1.0, DT)
    for label, got in each_path(
        monkeypatch,
        lambda: vkt.compute_gravitational_potential_direct(points.tolist(), vectors.tolist(), 0.0),
    ):
        assert same_bits(got, expected_phi), label
    for label, got in each_path(monkeypatch, lambda: _step(points, vectors, DT)):
        assert same_bits(got, expected_step), label


# Clouds of 70 points in which every pair is degenerate the same way: one point repeated, NaN
# everywhere, or points 1e-8 apart along a line.
DEGENERATE_CLOUDS = {
    "all-same": lambda n: np.tile([0.25, -0.5, 1.0], (n, 1)),
    "all-nan": lambda n: np.full((n, 3), math.nan),
    "pairs-within-1e-6": lambda n: np.column_stack([np.arange(n) * 1e-8, np.zeros(n), np.zeros(n)]),
}


@pytest.mark.parametrize("case", DEGENERATE_CLOUDS)
def test_degenerate_clouds(monkeypatch, case):
    # Every pair degenerate at once: 0/0 in every potential term with ε = 0, NaN everywhere, or
    # every filament term masked; a fault in which lanes are masked shows in every sub-tile.
    n = 70
    vectors = np.random.default_rng(5).normal(size=(n, 3))
    points = DEGENERATE_CLOUDS[case](n)
    expected_phi = potential_oracle(points, vectors, 0.0)
    expected_step = euler_step_oracle(points, vectors, 1.0, 1.0)
    for label, got in each_path(
        monkeypatch,
        lambda: vkt.compute_gravitational_potential_direct(points.tolist(), vectors.tolist(), 0.0),
    ):
        assert same_bits(got, expected_phi), label
    for label, got in each_path(
        monkeypatch,
        lambda: _step(points, vectors, 1.0),
    ):
        assert same_bits(got, expected_step), label


def _step(points, tangents, dt):
    evolution = vkt.TimeEvolution(points.tolist(), tangents.tolist(), 1.0)
    evolution.evolve(dt, 1)
    return evolution.get_positions()


def test_vortex_knot_system_step(monkeypatch):
    # The system's own tangents (unit chords), a size that splits into blocks over threads.
    monkeypatch.setenv("VKT_SIMD", "scalar")
    monkeypatch.setenv("VKT_NUM_THREADS", "1")
    system = vkt.VortexKnotSystem(0.7)
    system.initialize_trefoil_knot(333)
    positions = np.array(system.get_positions())
    tangents = np.array(system.get_tangents())
    expected = euler_step_oracle(positions, tangents, 0.7, DT)

    def step():
        s = vkt.VortexKnotSystem(0.7)
        s.initialize_trefoil_knot(333)
        s.evolve(DT, 1)
        return s.get_positions()

    for label, got in each_path(monkeypatch, step):
        assert same_bits(got, expected), label


def test_concurrent_callers_get_the_same_bits(monkeypatch):
    # Callers on several Python threads at once: one gets the pool, the others run every range
    # of blocks on their own thread; all must give the same bits (no state shared between calls).
    monkeypatch.setenv("VKT_NUM_THREADS", "2")
    positions, vorticity = awkward_points(449, 7)
    expected = potential_oracle(positions, vorticity, 0.05)
    p_list, w_list = positions.tolist(), vorticity.tolist()
    results = [None] * 6

    def call(k):
        for _ in range(3):
            results[k] = vkt.compute_gravitational_potential_direct(p_list, w_list, 0.05)

    threads = [threading.Thread(target=call, args=(k,)) for k in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not any(t.is_alive() for t in threads)
    for got in results:
        assert same_bits(got, expected)


# --- The Gaussian swirl sum ------------------------------------------------------------------


def gaussian_oracle(positions, vorticity, epsilon):
    """−½|s_i|², s_i = Σ_{j≠i} exp(−|r_i − r_j|²/(2ε²))·ω_j, every target at once, source by
    source in ascending order (exp from math.exp, the C library's; the exponent as the
    quotient d²/(−2ε²))."""
    divisor = -((epsilon + epsilon) * epsilon)
    s = np.zeros_like(positions)
    with np.errstate(all="ignore"):
        for j, (p, w) in enumerate(zip(positions, vorticity, strict=True)):
            d = positions - p
            exponent = (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1] + d[:, 2] * d[:, 2]) / divisor
            weight = np.array([math.exp(v) for v in exponent])
            term = weight[:, None] * w[None, :]
            term[j] = 0.0  # its own source is skipped; the sums start at +0, never −0
            s = s + term
        return -0.5 * (s[:, 0] * s[:, 0] + s[:, 1] * s[:, 1] + s[:, 2] * s[:, 2])


def gaussian_paths(monkeypatch, points, vectors, epsilon):
    """Each path's −½|s|² as (label, result) pairs, after checking that each gives the same
    bits as the scalar path on one thread (the first)."""
    p_list, w_list = points.tolist(), vectors.tolist()
    results = list(
        each_path(
            monkeypatch,
            lambda: vkt.compute_gravitational_potential_gradient(p_list, w_list, epsilon),
        )
    )
    assert results[0][0] == "scalar/1"
    for label, got in results:
        assert same_bits(got, results[0][1]), label
    return results


@pytest.mark.parametrize("epsilon", [0.3, 0.0], ids=["eps-0.3", "eps-0"])
@pytest.mark.parametrize("n", SIZES, ids=[f"n-{n}" for n in SIZES])
def test_gaussian_shares_each_pair(monkeypatch, n, epsilon):
    # With ε = 0 every weight is exp(−∞) = +0 but those of the repeated point, exp(0/−0) = NaN.
    positions, vorticity = awkward_points(n, 4000 + n)
    expected = gaussian_oracle(positions, vorticity, epsilon)
    for label, got in gaussian_paths(monkeypatch, positions, vorticity, epsilon):
        assert same_bits(got, expected), label


def spread_points(n, seed):
    """Points in a box wide against ε = 0.1 (exponents from 0 down to about −2,400): most
    weights are +0, a few hundred subnormal, the rest ordinary."""
    rng = np.random.default_rng(seed)
    return rng.uniform(-2.0, 2.0, size=(n, 3)), rng.normal(size=(n, 3))


def ladder_points(n, seed):
    """Points along x, shuffled, each 3.7–3.9 from the next (exponents −684 to −761 with ε =
    0.1): the weights of neighbours are tiny, many subnormal, the others +0. The vectors are
    near 1e300, so that |s| (a few tiny terms) stays well above the square's underflow."""
    rng = np.random.default_rng(seed)
    points = np.zeros((n, 3))
    points[:, 0] = np.cumsum(rng.uniform(3.7, 3.9, size=n))
    points[:, 1:] = rng.uniform(-1e-3, 1e-3, size=(n, 2))
    return rng.permutation(points), rng.normal(size=(n, 3)) * 1e300


@pytest.mark.parametrize("n", [70, 300, 449], ids=["n-70", "n-300", "n-449"])
@pytest.mark.parametrize("cloud", [spread_points, ladder_points], ids=["spread", "ladder"])
def test_gaussian_underflowing_weights(monkeypatch, cloud, n):
    positions, vorticity = cloud(n, 5000 + n)
    expected = gaussian_oracle(positions, vorticity, 0.1)
    # The cloud does what it is for: some weights subnormal, some +0.
    d2 = ((positions[:, None, :] - positions[None, :, :]) ** 2).sum(axis=-1)
    weights = np.exp(d2 / -0.02)
    assert np.any((weights > 0.0) & (weights < np.finfo(float).tiny))
    assert np.any(weights == 0.0)
    assert np.all(np.isfinite(expected))
    for label, got in gaussian_paths(monkeypatch, positions, vorticity, 0.1):
        assert same_bits(got, expected), label


@pytest.mark.parametrize("n", [70, 300], ids=["n-70", "n-300"])
@pytest.mark.parametrize("case", list(SPECIALS))
def test_gaussian_special_values(monkeypatch, case, n):
    # A NaN or infinite point has NaN or +0 weights with every other point, an infinite vector
    # infinite terms (NaN where its weight is +0).
    points, vectors = special_cloud(case, n, 6000 + n)
    expected = gaussian_oracle(points, vectors, 0.3)
    for label, got in gaussian_paths(monkeypatch, points, vectors, 0.3):
        assert same_bits(got, expected), label


@pytest.mark.parametrize(
    "epsilon", [math.inf, math.nan, 1e-300], ids=["eps-inf", "eps-nan", "eps-1e-300"]
)
def test_gaussian_special_widths(monkeypatch, epsilon):
    # ε = ∞: every weight exp(−0) = 1; NaN: every weight NaN (but the skipped own ones);
    # 2ε² underflowing to +0: weights of −∞ exponents and NaN for the repeated point.
    points, vectors = awkward_points(70, 7000)
    expected = gaussian_oracle(points, vectors, epsilon)
    for label, got in gaussian_paths(monkeypatch, points, vectors, epsilon):
        assert same_bits(got, expected), label


@pytest.mark.parametrize("case", DEGENERATE_CLOUDS)
def test_gaussian_degenerate_clouds(monkeypatch, case):
    # Every weight 1 (the same point 70 times), NaN everywhere, or all weights within an ulp of 1.
    n = 70
    vectors = np.random.default_rng(8).normal(size=(n, 3))
    points = DEGENERATE_CLOUDS[case](n)
    expected = gaussian_oracle(points, vectors, 0.3)
    for label, got in gaussian_paths(monkeypatch, points, vectors, 0.3):
        assert same_bits(got, expected), label


def test_gaussian_alias_takes_the_same_sum(monkeypatch):
    positions, vorticity = awkward_points(129, 9)
    expected = gaussian_oracle(positions, vorticity, 0.2)
    p_list, w_list = positions.tolist(), vorticity.tolist()
    for label, got in each_path(
        monkeypatch, lambda: vkt.compute_gravitational_potential(p_list, w_list, 0.2)
    ):
        assert same_bits(got, expected), label
