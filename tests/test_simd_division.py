"""The x^1.5 pair sums (polyline velocity, direct swirl potential) around their source tiles.

These kernels take the sources in tiles of 64: x^1.5 comes from its fast path, the lanes it
cannot prove go to the library, and a later pass adds the terms. Tiles are pipelined over two
or three buffers, so faults show at tile edges (a lane patched in the wrong buffer, a last
tile of one source, a tile where every lane needs the library). Each case is compared
with a plain-Python sum that performs the same IEEE operations in the same order with
math.pow (the C library's pow, as the module must return it), so results must agree to the
bit, and every instruction set and thread count with the scalar single-thread call.
"""

import math

import numpy as np
import pytest

import vktbindings as vkt
from reference import each_simd_path, same_bits

hooks = pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")

LEVELS = hooks.simd_levels()
INV_FOUR_PI = 0.07957747154594767  # the module's 1/4π, to the last bit
# Source counts on both sides of one and two tiles of 64, and a single source.
SOURCE_COUNTS = [1, 2, 63, 64, 65, 127, 128, 129, 200]


def each_path(monkeypatch, call, threads=("1", "2", "3")):
    """call() on every instruction set and thread count, as (label, result) pairs."""
    return each_simd_path(monkeypatch, LEVELS, call, threads)


def pow15(values):
    return [math.pow(v, 1.5) if not math.isnan(v) else math.nan for v in values]


def pow15_overflowing(values):
    """pow15, with the C library's +inf where the result overflows (math.pow raises there)."""
    out = []
    for v in values:
        try:
            out.append(math.pow(v, 1.5) if not math.isnan(v) else math.nan)
        except OverflowError:
            out.append(math.inf)
    return out


def polyline_velocity_oracle(curve, points, power=pow15):
    """Midpoint rule, segment by segment in order, every target at once (NumPy's elementwise
    +, −, ×, ÷ are the IEEE operations; the 3/2 power comes from math.pow)."""
    following = np.roll(curve, -1, axis=0)
    mid, dl = (following + curve) * 0.5, following - curve
    out = np.zeros_like(points)
    with np.errstate(all="ignore"):
        for j in range(len(curve)):
            r = points - mid[j]
            x = r[:, 0] * r[:, 0] + r[:, 1] * r[:, 1] + r[:, 2] * r[:, 2]
            d = np.array(power(x)) + 1e-12
            out[:, 0] = out[:, 0] + (dl[j, 1] * r[:, 2] - dl[j, 2] * r[:, 1]) / d
            out[:, 1] = out[:, 1] + (dl[j, 2] * r[:, 0] - dl[j, 0] * r[:, 2]) / d
            out[:, 2] = out[:, 2] + (dl[j, 0] * r[:, 1] - dl[j, 1] * r[:, 0]) / d
        return out * INV_FOUR_PI


def potential_oracle(positions, vorticity, epsilon):
    """−1/4π Σ_{j≠i} ((r_i − r_j)·ω_j)/(ε² + |r_i − r_j|²)^1.5, in ascending j."""
    eps_sq = epsilon * epsilon
    total = np.zeros(len(positions))
    with np.errstate(all="ignore"):
        for j in range(len(positions)):
            d = positions - positions[j]
            s = eps_sq + (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1] + d[:, 2] * d[:, 2])
            num = d[:, 0] * vorticity[j, 0] + d[:, 1] * vorticity[j, 1] + d[:, 2] * vorticity[j, 2]
            term = num / np.array(pow15(s))
            term[j] = 0.0  # the scalar sum skips its own source; the sum is never −0
            total = total + term
        return -INV_FOUR_PI * total


def awkward_targets(rng, curve, m):
    """Random points, plus: the midpoints of the first and last segments (x = 0: the library
    path in the first and the last tile), a vertex, and a block of eight NaN and eight
    infinite targets (every lane of every source fails, on any lane width)."""
    n = len(curve)
    q = rng.normal(size=(m, 3))
    q[0] = 0.5 * (curve[0] + curve[1 % n])
    q[1] = 0.5 * (curve[n - 1] + curve[0])
    q[2] = curve[n // 2]
    q[8:16] = math.nan
    q[16:24] = math.inf
    return q


@pytest.mark.parametrize("n", SOURCE_COUNTS, ids=[f"{n}-segments" for n in SOURCE_COUNTS])
def test_polyline_velocity_at_tile_edges(monkeypatch, n):
    rng = np.random.default_rng(n)
    curve = rng.normal(size=(n, 3))
    points = awkward_targets(rng, curve, 45)  # 45: a partial last vector on every width
    expected = polyline_velocity_oracle(curve, points)
    for label, got in each_path(
        monkeypatch, lambda: vkt.BiotSavart.compute_velocity(curve.tolist(), points.tolist())
    ):
        assert same_bits(got, expected), label


def test_velocity_grid_with_many_library_lanes(monkeypatch):
    # Targets on the segment midpoints of a 130-segment curve: in every tile some lanes sit on
    # a source (x = 0, below the fast path's range) and the others do not.
    rng = np.random.default_rng(7)
    curve = rng.normal(size=(130, 3))
    mids = 0.5 * (curve + np.roll(curve, -1, axis=0))
    points = np.vstack([mids, rng.normal(size=(33, 3))])
    expected = polyline_velocity_oracle(curve, points)
    for label, got in each_path(monkeypatch, lambda: vkt.biot_savart_velocity_grid(curve, points)):
        assert same_bits(got, expected), label


# Which vertices of a 200-segment curve (tiles 0-63, 64-127, 128-191 and the partial 192-199)
# lie far away, and the sources (in that order) to the left of the far ones.
FAR_VERTICES = {
    "tile-1": range(70, 120),
    "tile-2": range(130, 190),
    "partial-last-tile": range(193, 199),
    "tiles-0-and-3": [*range(3, 60), *range(194, 200)],
    "one-in-tile-2": [150],
}


@pytest.mark.parametrize("far", FAR_VERTICES.values(), ids=FAR_VERTICES.keys())
def test_velocity_library_lanes_in_chosen_tiles(monkeypatch, far):
    # A segment at a vertex 1e110 away has |r|^2 near 1e220: its 3/2 power overflows, which
    # the fast path cannot give (NaN) and the library does (+inf, so the term is 0). Every lane
    # of those segments needs the library, the others almost never: a library value written
    # into another tile's buffer, or one left out, turns a result into NaN or changes its bits.
    # A full tile of such lanes also holds more calls than there are slots between its roots.
    rng = np.random.default_rng(len(far))
    curve = rng.normal(size=(200, 3))
    curve[list(far)] *= 1e110
    points = rng.normal(size=(37, 3))
    expected = polyline_velocity_oracle(curve, points, power=pow15_overflowing)
    assert np.isfinite(expected).all()
    for label, got in each_path(monkeypatch, lambda: vkt.biot_savart_velocity_grid(curve, points)):
        assert same_bits(got, expected), label


@pytest.mark.parametrize("epsilon", [0.1, 0.0], ids=["eps-0.1", "eps-0"])
@pytest.mark.parametrize("n", SOURCE_COUNTS, ids=[f"{n}-sources" for n in SOURCE_COUNTS])
def test_potential_direct_at_tile_edges(monkeypatch, n, epsilon):
    rng = np.random.default_rng(100 + n)
    positions = rng.normal(size=(n, 3))
    vorticity = rng.normal(size=(n, 3))
    if n > 40:
        positions[n - 1] = positions[0]  # coincident pair: 0/0 when ε = 0, in two tiles
        positions[30:38, 1] = math.nan  # a block of NaN sources and targets
        vorticity[39] = [math.inf, 0.0, 1.0]
    expected = potential_oracle(positions, vorticity, epsilon)
    for label, got in each_path(
        monkeypatch,
        lambda: vkt.compute_gravitational_potential_direct(
            positions.tolist(), vorticity.tolist(), epsilon
        ),
    ):
        assert same_bits(got, expected), label
