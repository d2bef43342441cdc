"""The filament velocity kernel gives the scalar single-thread bits on every SIMD path and thread
count.

Each lane holds one target point and adds the straight segments of every filament in the scalar
order, so no instruction set or split of the targets may change a bit. The cases put targets in
partial vectors (filament sizes that are no multiple of any lane width), on the interior of
another filament's segment (the masked 0/0), and at very different scales.
"""

import math

import numpy as np
import pytest

from vkt import FilamentSystem

hooks = pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")

LEVELS = hooks.simd_levels()
# 3 threads: chunks whose sizes are no multiple of the lane widths.
THREADS = ["1", "2", "3"]


def loop(n, radius, center, rng, noise):
    t = 2.0 * math.pi * np.arange(n) / n
    x = np.column_stack([radius * np.cos(t), radius * np.sin(2 * t) * 0.7, radius * np.sin(t)])
    return x + center + noise * radius * rng.standard_normal((n, 3))


def filament_sets():
    rng = np.random.default_rng(17)
    knotty = loop(301, 1.0, (0.0, 0.0, 0.0), rng, 0.05)
    # A square whose first segment runs from (0, 0, 5) to (2, 0, 5); a three-point filament has
    # its middle point (1, 0, 5) on that segment's interior, where the segment's denominator
    # |r1||r2| + r1·r2 is exactly zero.
    square = np.array([[0.0, 0.0, 5.0], [2.0, 0.0, 5.0], [2.0, 2.0, 5.0], [0.0, 2.0, 5.0]])
    triangle = np.array([[1.0, -1.0, 4.0], [1.0, 0.0, 5.0], [3.0, -3.0, 7.0]])
    tiny = loop(37, 1e-6, (3.0, -2.0, 1.0), rng, 0.1)
    huge = loop(45, 1e5, (0.0, 0.0, 0.0), rng, 0.01)
    return {
        "five-filaments": ([knotty, square, triangle, tiny, huge], [1.0, -0.3, 2.0, 1e-3, 7.0]),
        "one-filament-odd": ([knotty[:257]], [1.0]),
    }


SETS = filament_sets()


@pytest.mark.parametrize("name", list(SETS))
def test_velocity_bits_on_every_path_and_thread_count(monkeypatch, name):
    filaments, gammas = SETS[name]
    monkeypatch.setenv("VKT_SIMD", "scalar")
    monkeypatch.setenv("VKT_NUM_THREADS", "1")
    reference = FilamentSystem(filaments, gammas, 1e-3, 0.25).velocity()
    assert all(np.isfinite(v).all() for v in reference)
    for level in LEVELS:
        for threads in THREADS:
            monkeypatch.setenv("VKT_SIMD", level)
            monkeypatch.setenv("VKT_NUM_THREADS", threads)
            got = FilamentSystem(filaments, gammas, 1e-3, 0.25).velocity()
            for g, r in zip(got, reference, strict=True):
                assert g.tobytes() == r.tobytes(), (level, threads)


def test_point_inside_a_segment_gets_no_term_from_it(monkeypatch):
    # The triangle's middle point sits inside the square's first segment: that segment adds
    # nothing (+0 instead of 0/0), and the rest must still be finite and equal to the sum
    # without the segment's neighbour terms. Oracle: the same sum in NumPy with that term
    # dropped; rel=1e-12 as the two sums round differently.
    filaments, gammas = SETS["five-filaments"]
    square, triangle = filaments[1], filaments[2]
    monkeypatch.setenv("VKT_SIMD", LEVELS[-1])
    v = FilamentSystem([square, triangle], [1.0, 1.0], 1e-3, 0.25).velocity()[1][1]
    p = triangle[1]
    total = np.zeros(3)
    # The square's segments other than the one through p, and the triangle's closing segment
    # (its two others are adjacent to p: they make the local term).
    segments = [(square[k], square[(k + 1) % 4]) for k in (1, 2, 3)]
    for a, b in segments + [(triangle[2], triangle[0])]:
        r1, r2 = p - a, p - b
        n1, n2 = np.linalg.norm(r1), np.linalg.norm(r2)
        total += (n1 + n2) * np.cross(r1, r2) / (n1 * n2 * (n1 * n2 + r1 @ r2))
    # The local term: the circle through the three points.
    em, ep = triangle[1] - triangle[0], triangle[2] - triangle[1]
    lm, lp = np.linalg.norm(em), np.linalg.norm(ep)
    kb = 2 * np.cross(em, ep) / (lm * lp * np.linalg.norm(em + ep))
    beta = math.log(2 * math.sqrt(lm * lp)) - math.log(1e-3) - 0.25 - 0.5772156649015329 + 0.5
    want = total / (4 * math.pi) + beta / (4 * math.pi) * kb
    np.testing.assert_allclose(v, want, rtol=1e-12)
