"""pd_from_curve: planar-diagram codes of sampled knots from seeded random projections."""

import math
import re

import numpy as np
import pytest

from conftest import circle
from reference import assert_pd_labels_valid, knot_determinant


def torus_knot(p: int, q: int, n: int) -> np.ndarray:
    """n points of the (p, q) torus knot on a torus of radii 2 and 1."""
    t = 2 * math.pi * np.arange(n) / n
    r = 2 + np.cos(q * t)
    return np.column_stack([r * np.cos(p * t), r * np.sin(p * t), np.sin(q * t)])


def figure_eight(n: int) -> np.ndarray:
    t = 2 * math.pi * np.arange(n) / n
    r = np.cos(2 * t) + 2
    return np.column_stack([r * np.cos(3 * t), r * np.sin(3 * t), np.sin(4 * t)])


@pytest.mark.parametrize(
    ("curve", "determinant", "min_crossings"),
    [
        (torus_knot(2, 3, 200), 3, 3),
        (torus_knot(2, 5, 300), 5, 5),
        (figure_eight(300), 5, 4),
    ],
    ids=["trefoil", "cinquefoil", "figure-eight"],
)
def test_codes_are_valid_diagrams_of_the_knot(vkt, curve, determinant, min_crossings):
    pd = vkt.pd_from_curve(curve)
    assert len(pd) >= min_crossings
    assert_pd_labels_valid(pd)
    # The colouring determinant is read off the code independently of how it was built.
    assert knot_determinant(pd) == determinant


def test_same_seed_same_code_and_inputs_agree(vkt):
    curve = torus_knot(2, 3, 200)
    pd = vkt.pd_from_curve(curve, seed=7)
    assert vkt.pd_from_curve(curve, seed=7) == pd
    assert vkt.pd_from_curve(curve.tolist(), seed=7) == pd
    assert vkt.pd_from_curve([tuple(p) for p in curve.tolist()], seed=7) == pd
    assert vkt.pd_from_curve(np.asfortranarray(curve), seed=7) == pd
    scaled = np.round(curve * 1000).astype(np.int64)
    assert vkt.pd_from_curve(scaled, seed=7) == vkt.pd_from_curve(scaled.astype(float), seed=7)


def test_best_projection_is_the_earliest_with_most_crossings(vkt):
    curve = torus_knot(3, 4, 240)
    # The directions of the first k tries do not depend on later ones, so tries=k is a prefix.
    codes = [vkt.pd_from_curve(curve, tries=k, seed=3) for k in range(1, 41)]
    counts = [len(c) for c in codes]
    assert counts == sorted(counts)
    first_best = counts.index(counts[-1])
    assert codes[-1] == codes[first_best]


@pytest.mark.parametrize(
    ("args", "kwargs", "error", "message"),
    [
        (
            [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
            {},
            ValueError,
            "pd_from_curve: need at least 4 points",
        ),
        (np.zeros((10, 2)), {}, ValueError, "pd_from_curve: expected array with shape (N,3)"),
        (np.zeros((10, 3, 1)), {}, ValueError, "pd_from_curve: expected array with shape (N,3)"),
        (circle(40), {}, RuntimeError, "Failed to extract PD from any projection."),
        (
            torus_knot(2, 3, 100),
            {"tries": 0},
            RuntimeError,
            "Failed to extract PD from any projection.",
        ),
        (
            torus_knot(2, 3, 100),
            {"min_angle_deg": 90.0},
            RuntimeError,
            "Failed to extract PD from any projection.",
        ),
    ],
    ids=[
        "three-points",
        "two-columns",
        "three-dims",
        "planar-circle",
        "no-tries",
        "all-too-grazing",
    ],
)
def test_errors(vkt, args, kwargs, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        vkt.pd_from_curve(args, **kwargs)


def test_signature(vkt):
    doc = vkt.pd_from_curve.__doc__
    signature = doc.splitlines()[0]
    for part in (
        "P3",
        "tries",
        "= 40",
        "seed",
        "= 12345",
        "min_angle_deg",
        "= 1.0",
        "depth_tol",
        "= 1e-06",
    ):
        assert part in signature
