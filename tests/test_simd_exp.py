"""The vector exp and the Gaussian potential built on it.

The fast exp must return exactly what the C library's exp returns (it falls back to it for the
lanes it cannot prove), and the Gaussian potential must give the same bits on every instruction
set and thread count as the scalar single-thread path.
"""

import math
from decimal import Decimal, getcontext

import numpy as np
import pytest

import vktbindings as vkt
from test_simd_paths import LEVELS, VECTOR_LEVELS, run_paths, same_bits

hooks = pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")

LN2 = math.log(2.0)

# Name -> argument. The fast path covers [−708, 709] and returns +0 at or below −746; every
# edge of those ranges, the over- and underflow thresholds of exp itself, the points where the
# table index or the power of two changes, results next to powers of two, and arguments whose
# exp lies next to a rounding boundary.
EXP_CASES = {
    "zero": 0.0,
    "minus-zero": -0.0,
    "nan": math.nan,
    "inf": math.inf,
    "minus-inf": -math.inf,
    "tiny": 2.0**-60,
    "minus-tiny": -(2.0**-60),
    "below-half-ulp": 2.0**-54,
    "minus-half-ulp": -(2.0**-54),
    "one": 1.0,
    "minus-one": -1.0,
    "fast-low": -708.0,
    "below-fast-low": math.nextafter(-708.0, -math.inf),
    "normal-threshold": -708.3964185322641,  # exp is 2^-1022 near here
    "subnormal": -720.0,
    "underflow-threshold": -745.1332191019411,  # exp rounds to 0 below
    "just-above-zero-range": math.nextafter(-746.0, 0.0),
    "zero-range": -746.0,
    "far-below": -1e300,
    "fast-high": 709.0,
    "above-fast-high": math.nextafter(709.0, math.inf),
    "overflow-threshold": 709.782712893384,
    "overflows": 710.0,
    "half-step": LN2 / 1024,  # k changes from 0 to 1
    "minus-half-step": -LN2 / 1024,
    "table-wrap": 511.5 * LN2 / 512,  # j from 511 to 0, the power of two from 0 to 1
    "minus-table-wrap": -512.5 * LN2 / 512,
    "largest-reduced": 300.5 * LN2 / 512,  # |r| at its largest, far from k = 0
    "minus-largest-reduced": -(2**18 + 0.5) * LN2 / 512,
    "near-two": math.nextafter(LN2, 0.0),
    "near-1/1024": -10 * LN2,
    "near-2^600": 600 * LN2,
    "near-2^-600": -600 * LN2,
    # exp within 0.0005 ulp of a rounding boundary: the fast path must fall back.
    "near-tie-1": float.fromhex("-0x1.07c64a81d1a48p+9"),
    "near-tie-2": float.fromhex("0x1.166dce7e7d590p-3"),
    "near-tie-3": float.fromhex("-0x1.484525563e68cp-2"),
    "near-tie-4": float.fromhex("0x1.4c418e83d55bap+9"),
    # exp 0.021 to 0.023 ulp from a boundary: just decided, the fast path keeps its result.
    "decided-1": float.fromhex("-0x1.e7e9c7b515cb0p+4"),
    "decided-2": float.fromhex("-0x1.62d4c8c0b6b8cp+7"),
    "decided-3": float.fromhex("-0x1.8b59bb89ea1c0p+3"),
    "decided-4": float.fromhex("-0x1.1516e7471b4f4p-1"),
}


def decided_exp(x: float) -> float | None:
    """exp(x) rounded to the nearest double from 45-digit decimal arithmetic, or None when the
    true value lies within 0.03 ulp of a rounding boundary (where a library with an error up to
    0.52 ulp may round either way)."""
    getcontext().prec = 45
    v = Decimal(x).exp()
    nearest = float(v)
    if math.frexp(nearest)[0] == 0.5:  # a power of two: the spacing below is half
        return None
    offset = abs(v - Decimal(nearest)) / Decimal(math.ulp(nearest))
    return nearest if offset <= Decimal("0.47") else None


@pytest.mark.parametrize("level", VECTOR_LEVELS)
@pytest.mark.parametrize("x", list(EXP_CASES.values()), ids=list(EXP_CASES.keys()))
def test_exp_hard_cases_match_the_library(level, x):
    # Filled to more than one vector, with the case in every lane position and plain
    # neighbours, so that lanes fall back one at a time.
    values = np.full(19, x)
    values[::3] = -0.7
    got = hooks.exp(values, level)
    want = hooks.exp(values, "scalar")  # std::exp itself
    assert same_bits(got, want)


@pytest.mark.parametrize("level", VECTOR_LEVELS)
def test_every_lane_falling_back(level):
    # Only arguments whose exp lies next to a rounding boundary: every lane of every vector
    # fails, which fills the list of failed lanes of a tile to the last slot, over several
    # tiles and a partial one.
    near_ties = [v for k, v in EXP_CASES.items() if k.startswith("near-tie")]
    values = np.resize(np.array(near_ties), 1203)
    assert same_bits(hooks.exp(values, level), hooks.exp(values, "scalar"))


def sweep_arguments(rng: np.random.Generator, scale: int) -> np.ndarray:
    return np.concatenate(
        [
            rng.uniform(-750.0, 712.0, 150_000 * scale),  # the whole range and both ends
            -rng.exponential(8.0, 150_000 * scale),  # the negative arguments of Gaussian weights
            np.sign(rng.uniform(-1, 1, 30_000 * scale))
            * 2.0 ** rng.uniform(-60.0, 0.0, 30_000 * scale),
            np.float64(LN2) * rng.integers(-1020, 1020, 10_000 * scale)
            + rng.normal(0.0, 1e-12, 10_000 * scale),  # results near powers of two
            # Near the ends of the reduction interval, where |r| is largest.
            (rng.integers(-(2**19), 2**19, 10_000 * scale) + 0.5)
            * (LN2 / 512)
            * (1.0 + rng.normal(0.0, 1e-15, 10_000 * scale)),
        ]
    )


@pytest.mark.parametrize(
    "full", [False, pytest.param(True, marks=pytest.mark.slow)], ids=["sample", "all"]
)
@pytest.mark.parametrize("level", VECTOR_LEVELS)
def test_exp_random_sweep_matches_the_library(level, full):
    # About 3.5 million arguments in the sample; 100 million in the slow sweep (minutes).
    rng = np.random.default_rng(16)
    for _ in range(30 if full else 1):
        x = sweep_arguments(rng, 10)
        got, want = hooks.exp(x, level), hooks.exp(x, "scalar")
        mismatches = np.flatnonzero(got.view(np.int64) != want.view(np.int64))
        assert mismatches.size == 0, x[mismatches[:5]]


def test_exp_is_correctly_rounded_where_the_rounding_is_decided():
    # An oracle independent of the C library: 45-digit decimal arithmetic. Away from rounding
    # boundaries the library and every fast path must give the correctly rounded value.
    rng = np.random.default_rng(17)
    x = np.concatenate([rng.uniform(-700.0, 700.0, 1500), -rng.exponential(8.0, 1500)])
    want = [decided_exp(float(v)) for v in x]
    keep = np.array([w is not None for w in want])
    assert keep.mean() > 0.9  # about 6 % of the values fall near a boundary
    want_kept = np.array([w for w in want if w is not None])
    for level in LEVELS:
        assert same_bits(hooks.exp(x, level)[keep], want_kept), level


@pytest.mark.parametrize(
    "epsilon",
    [0.2, 0.02, 1e3, 0.0],
    # 0.02: most weights underflow (to zero or subnormal); 1e3: most weights round to 1;
    # 0: −d²/0 is −inf (weight 0), and 0/0 at coincident points gives NaN.
    ids=["eps-0.2", "eps-0.02-underflow", "eps-1e3-near-one", "eps-0"],
)
def test_gaussian_potential_paths(monkeypatch, epsilon):
    rng = np.random.default_rng(18)
    positions = rng.uniform(-0.5, 0.5, size=(803, 3))  # 803: a tail of three lanes
    positions[400:410] = positions[10:20]  # coincident points
    positions[500, 1] = math.nan
    positions[600, 2] = -math.inf
    vorticity = rng.normal(size=positions.shape)
    vorticity[33] = [math.inf, 0.0, 1.0]
    p, w = positions.tolist(), vorticity.tolist()
    run_paths(monkeypatch, lambda: [vkt.compute_gravitational_potential_gradient(p, w, epsilon)])
    run_paths(monkeypatch, lambda: [vkt.compute_gravitational_potential(p, w, epsilon)])


@pytest.mark.parametrize(
    "count",
    [1, 2, 5, 13, 806],
    # Targets go two vectors at a time: 5 and 13 leave a partial second vector for AVX2, 806
    # one with six lanes for AVX2 and SSE2 and a whole first vector before it.
    ids=["one", "two", "five", "thirteen", "806"],
)
def test_gaussian_potential_target_tails(monkeypatch, count):
    rng = np.random.default_rng(19)
    p = rng.uniform(-0.5, 0.5, size=(count, 3)).tolist()
    w = rng.normal(size=(count, 3)).tolist()
    run_paths(monkeypatch, lambda: [vkt.compute_gravitational_potential_gradient(p, w, 0.3)])
