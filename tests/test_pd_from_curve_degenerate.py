"""pd_from_curve on projections where the curve nearly touches itself or crosses at a shallow
angle: the code it returns must be a diagram of the curve.

A crossing left out of a projection (too shallow for `min_angle_deg`, too close in depth for
`depth_tol`) turns the diagram into one of another knot, usually one with no planar drawing at
all. Such a projection may still have the most crossings among the tries; it is used only when
no try gave a projection with nothing left out.

Oracles: the figure-eight knot's volume 2.029883212819307 (6 Л(π/3), twice the volume of the
regular ideal tetrahedron; KnotInfo lists 2.0298832128), KnotInfo's volume of 10_102, and the
knot determinants (5 for 4_1, 73 for 10_102) read off the code by Fox colourings, which need no
planar drawing.
"""

import math
import re

import numpy as np
import pytest

from reference import assert_pd_labels_valid, knot_determinant, library_curve

FIGURE_EIGHT_VOLUME = 2.029883212819307
VOLUME_10_102 = 13.7273432971  # KnotInfo, 10 decimals


def figure_eight(n: int) -> np.ndarray:
    """A coarse polygon of the figure-eight knot: n points of a smooth parametrisation."""
    t = 2 * math.pi * np.arange(n) / n
    r = np.cos(2 * t) + 2
    return np.column_stack([r * np.cos(3 * t), r * np.sin(3 * t), np.sin(4 * t)])


# Each case has, among its tries, a projection with more crossings than any faithful one but
# with crossings left out (the earliest such one used to be returned): its code had no planar
# drawing. The coarse polygons cross themselves at shallow angles in many directions, so a
# raised `min_angle_deg` shows the same fault that 1 degree shows on the 500-point 10_102.
CASES = [
    pytest.param(
        lambda: figure_eight(32), {"tries": 4, "seed": 3, "min_angle_deg": 10.0}, 5,
        FIGURE_EIGHT_VOLUME, 1e-12, id="figure-eight-32-points-two-left-out",
    ),
    pytest.param(
        lambda: figure_eight(24), {"tries": 10, "seed": 12345, "min_angle_deg": 20.0}, 5,
        FIGURE_EIGHT_VOLUME, 1e-12, id="figure-eight-24-points-two-left-out",
    ),
    pytest.param(
        lambda: figure_eight(32), {"tries": 40, "seed": 2, "min_angle_deg": 5.0}, 5,
        FIGURE_EIGHT_VOLUME, 1e-12, id="figure-eight-32-points-one-left-out",
    ),
    pytest.param(
        lambda: library_curve("10_102", 500), {}, 73, VOLUME_10_102, 1e-9,
        id="library-10_102-500-points-default-arguments",
    ),
]  # fmt: skip


@pytest.mark.parametrize(("curve", "kwargs", "determinant", "volume", "tol"), CASES)
def test_code_is_a_diagram_of_the_curve(vkt, curve, kwargs, determinant, volume, tol):
    pd = vkt.pd_from_curve(curve(), **kwargs)
    assert_pd_labels_valid(pd)
    assert knot_determinant(pd) == determinant
    # 1e-12 against the closed form (the solver finishes its shapes to round-off); 1e-9 against
    # KnotInfo's ten decimals
    assert vkt.hyperbolic_volume_from_pd(pd) == pytest.approx(volume, abs=tol)


def test_faithful_projection_beats_one_with_more_crossings_only_when_there_is_one(vkt):
    curve = figure_eight(32)
    kwargs = {"seed": 3, "min_angle_deg": 10.0}
    # the first try alone: two crossings left out, returned as before since nothing competes
    alone = vkt.pd_from_curve(curve, tries=1, **kwargs)
    assert_pd_labels_valid(alone)
    with pytest.raises(ValueError, match=re.escape("the PD code has no planar diagram")):
        vkt.hyperbolic_volume_from_pd(alone)
    # with three more tries a faithful projection wins although it has fewer crossings
    best = vkt.pd_from_curve(curve, tries=4, **kwargs)
    assert len(best) < len(alone)
    assert knot_determinant(best) == 5


def test_every_crossing_too_shallow_still_raises(vkt):
    with pytest.raises(RuntimeError, match=re.escape("Failed to extract PD from any projection.")):
        vkt.pd_from_curve(figure_eight(32), min_angle_deg=90.0)
