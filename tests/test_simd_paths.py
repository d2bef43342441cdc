"""Every SIMD path and thread count gives the scalar single-thread results bit for bit.

The kernels put one target per vector lane and split targets over threads; each target still
adds its terms in the scalar order, so the results must not change in any bit. The x^1.5 fast
path must return exactly what the C library's pow returns.
"""

import math

import numpy as np
import pytest

import vktbindings as vkt
from reference import same_bits

hooks = pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")

LEVELS = hooks.simd_levels()
VECTOR_LEVELS = [level for level in LEVELS if level != "scalar"]
# One and two threads, and three: a split that is not a multiple of any lane width. Every
# kernel case below has enough terms (over 6·10^5) for the module to start three threads.
THREADS = ["1", "2", "3"]


def pow_hard_cases():
    """Inputs where a fast x^1.5 is easiest to get wrong, with readable ids."""
    cases = {
        "zero": 0.0,
        "minus-zero": -0.0,
        "negative": -2.0,
        "nan": math.nan,
        "inf": math.inf,
        "minus-inf": -math.inf,
        "smallest-subnormal": 5e-324,
        "smallest-normal": 2.2250738585072014e-308,
        "largest": 1.7976931348623157e308,
        "range-low": 2.0**-600,
        "below-range-low": math.nextafter(2.0**-600, 0.0),
        "range-high": 2.0**600,
        "above-range-high": math.nextafter(2.0**600, math.inf),
        "one": 1.0,
        "one-plus-ulp": math.nextafter(1.0, 2.0),
        "one-minus-ulp": math.nextafter(1.0, 0.0),
        "exact-27": 9.0,  # 9^1.5 = 27
        "exact-3.375": 2.25,  # 2.25^1.5 = 3.375
        "power-of-four": 4.0**-100,  # (2^-200)^1.5 = 2^-300, r a power of two
        "power-of-four-minus-ulp": math.nextafter(4.0**10, 0.0),  # just below 2^30
        "power-of-four-plus-ulp": math.nextafter(4.0**10, math.inf),
    }
    # t odd with 2^53 < t^3 < 2^54: x = t^2 is exact and x^1.5 = t^3 lies exactly halfway
    # between two doubles, so only a correctly rounded tie (to even) is right.
    for t in (208_067, 208_069, 262_143):
        assert 2**53 < t**3 < 2**54
        cases[f"tie-{t}^2"] = float(t * t)
    # t^3 with 56 bits whose last three bits are 011 or 101 (an eighth of an ulp
    # from one): x^1.5 sits at or right next to a rounding boundary.
    found = {}
    for t in range(330_383, 340_000, 2):
        low = t**3 % 8
        if 2**55 <= t**3 < 2**56 and low in (3, 5) and low not in found:
            found[low] = t
    for low, t in found.items():
        cases[f"near-tie-{low}-{t}^2"] = float(t * t)
    return list(cases.values()), list(cases.keys())


HARD_VALUES, HARD_IDS = pow_hard_cases()


@pytest.mark.parametrize("level", VECTOR_LEVELS)
@pytest.mark.parametrize("x", HARD_VALUES, ids=HARD_IDS)
def test_pow15_hard_cases_match_the_library(level, x):
    # Filled to more than one vector, with the case in every lane position.
    values = np.full(17, x)
    values[::3] = 0.7  # a plain neighbour, so mixed lanes take the fallback one at a time
    got = hooks.pow15(values, level)
    want = hooks.pow15(values, "scalar")  # std::pow itself
    assert same_bits(got, want)


@pytest.mark.parametrize("level", VECTOR_LEVELS)
def test_pow15_random_sweep_matches_the_library(level):
    rng = np.random.default_rng(15)
    # Log-uniform over 1e-13 ... 1e13 (the range the kernels meet), then over every binade.
    x = np.concatenate(
        [
            10.0 ** rng.uniform(-13.0, 13.0, 2_000_000),
            2.0 ** rng.uniform(-1074.0, 1024.0, 200_000),
            rng.uniform(0.0, 1.0, 200_000),
        ]
    )
    got, want = hooks.pow15(x, level), hooks.pow15(x, "scalar")
    mismatches = np.flatnonzero(got.view(np.int64) != want.view(np.int64))
    assert mismatches.size == 0, x[mismatches[:5]]


def test_levels_and_forcing(monkeypatch):
    assert LEVELS[0] == "scalar" and hooks.detected_simd_level() == LEVELS[-1]
    for level in LEVELS:
        monkeypatch.setenv("VKT_SIMD", level)
        assert hooks.active_simd_level() == level
    # An unknown or wider name leaves the widest level the processor has.
    for name in ("avx1024", "", "AVX2"):
        monkeypatch.setenv("VKT_SIMD", name)
        assert hooks.active_simd_level() == LEVELS[-1]


@pytest.mark.parametrize(
    ("value", "expected"),
    [("1", 1), ("3", 3), ("0", None), ("-2", None), ("two", None), ("", None)],
)
def test_thread_count_from_environment(monkeypatch, value, expected):
    monkeypatch.delenv("VKT_NUM_THREADS", raising=False)
    default = hooks.thread_count()
    assert default >= 1
    monkeypatch.setenv("VKT_NUM_THREADS", value)
    assert hooks.thread_count() == (expected or default)


# ---------------------------------------------------------------------------------------------
# Kernels: every path and thread count against scalar, one thread.


def awkward_curve(rng, n):
    """A closed curve with repeated points (zero-length segments), one NaN and one inf."""
    p = rng.normal(size=(n, 3))
    p[5] = p[4]  # zero-length segment
    p[n // 2 + 1] = p[n // 2]
    p[7, 1] = math.nan
    p[11, 2] = math.inf
    return p


def awkward_points(rng, curve, m):
    """Evaluation points: random ones, curve vertices and segment midpoints (on the curve),
    an exact repeat, a NaN and an infinity."""
    q = rng.normal(size=(m, 3)) * 1.5
    q[:40] = curve[20:60]
    q[40:80] = 0.5 * (curve[20:60] + curve[21:61])
    q[80] = q[81]
    q[90, 0] = math.nan
    q[91, 1] = -math.inf
    return q


def run_paths(monkeypatch, call):
    """call() under scalar/one thread, then under every level and thread count: all equal."""
    monkeypatch.setenv("VKT_SIMD", "scalar")
    monkeypatch.setenv("VKT_NUM_THREADS", "1")
    reference = call()
    for level in LEVELS:
        for threads in THREADS:
            monkeypatch.setenv("VKT_SIMD", level)
            monkeypatch.setenv("VKT_NUM_THREADS", threads)
            got = call()
            assert len(got) == len(reference)
            for g, r in zip(got, reference, strict=True):
                assert same_bits(g, r), (level, threads)


@pytest.fixture
def inputs():
    rng = np.random.default_rng(14)
    curve = awkward_curve(rng, 400)
    points = awkward_points(rng, curve, 1601)  # 1601: a tail of one lane
    return rng, curve, points


def test_polyline_velocity(monkeypatch, inputs):
    _, curve, points = inputs
    clean = np.nan_to_num(curve, nan=0.3, posinf=2.0)
    run_paths(monkeypatch, lambda: vkt.BiotSavart.compute_velocity(curve.tolist(), points.tolist()))
    run_paths(monkeypatch, lambda: vkt.biot_savart_velocity_grid(clean, points))


def test_helicity_grid(monkeypatch):
    block = vkt.FourierBlock()
    block.a_x, block.b_x = [0.3, 1.0], [0.0, 0.0]
    block.a_y, block.b_y = [0.0, 0.0], [0.3, 1.0]
    block.a_z, block.b_z = [0.0, 0.0], [0.0, 0.5]
    run_paths(monkeypatch, lambda: vkt.compute_helicity_from_fourier_block(block, 16, 0.1, 3, 300))


def test_field_grids(monkeypatch, inputs):
    rng, curve, points = inputs
    axis = np.linspace(-1.0, 1.0, 19)
    X, Y, Z = np.meshgrid(axis, axis, axis, indexing="ij")
    X[1, 2, 3] = math.nan
    Y[4, 5, 6] = math.inf
    wire = np.vstack([curve[:150], [[0.5, -1.0 / 6.0, 1.0 / 3.0]] * 2])  # midpoints on grid
    wire[3] = [axis[2], axis[5], axis[7]]
    wire[4] = [axis[2], axis[5], axis[7]]  # zero-length segment at a grid point
    positions = np.vstack([rng.uniform(-1.0, 1.0, size=(120, 3)), [[axis[1], axis[2], axis[3]]]])
    moments = rng.normal(size=(121, 3))
    moments[7] = [math.nan, 0.0, 1.0]
    run_paths(monkeypatch, lambda: vkt.biot_savart_wire_grid(X, Y, Z, wire, 1.7))
    run_paths(monkeypatch, lambda: vkt.dipole_ring_field_grid(X, Y, Z, positions, moments))
    run_paths(
        monkeypatch,
        lambda: vkt.biot_savart_vector_potential_grid(wire, np.vstack([points] * 3), 0.9),
    )


@pytest.mark.parametrize("epsilon", [0.1, 0.0], ids=["eps-0.1", "eps-0"])
def test_potential_direct(monkeypatch, inputs, epsilon):
    rng, curve, _ = inputs
    positions = np.vstack([curve, curve, curve[:200]])  # coincident pairs: 0/0 when ε = 0
    vorticity = rng.normal(size=positions.shape)
    run_paths(
        monkeypatch,
        lambda: vkt.compute_gravitational_potential_direct(
            positions.tolist(), vorticity.tolist(), epsilon
        ),
    )


def test_periodic_curl_threads(monkeypatch):
    # Planes go to threads; 101 planes do not split evenly into 2 or 3 chunks.
    vel = np.random.default_rng(5).normal(size=(101, 80, 80, 3))
    vel[3, 4, 5, 1] = math.nan
    vel[50, 0, 79, 2] = math.inf
    run_paths(monkeypatch, lambda: [vkt.curl3d_central(vel, 0.1)])


def test_curve_sums(monkeypatch, inputs):
    # Writhe adds vector-computed terms in the scalar order; the minimum distance is order-free.
    _, curve, _ = inputs
    long_curve = np.vstack([curve, curve[::-1] * 0.5, curve[:3]]).tolist()  # repeats: distance 0
    clean = np.nan_to_num(np.vstack([curve] * 3), nan=0.1, posinf=3.0).tolist()
    run_paths(monkeypatch, lambda: [vkt.compute_writhe(long_curve)])
    run_paths(monkeypatch, lambda: [vkt.compute_writhe(clean)])
    run_paths(monkeypatch, lambda: [vkt.min_self_distance_sampled(long_curve)])
    run_paths(monkeypatch, lambda: [vkt.min_self_distance_sampled(clean, 7)])


def test_crossing_estimate(monkeypatch, inputs):
    # Crossing counts are order-free; every path must count the same edge pairs.
    rng, curve, _ = inputs
    knot = np.vstack([curve, rng.normal(size=(200, 3))]).tolist()
    run_paths(monkeypatch, lambda: [vkt.estimate_crossing_number(knot, 5, 3)])
