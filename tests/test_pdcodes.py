"""vkt.pdcodes: the module order of vktbindings and KnotInfo's convention, both ways, and the
split of a diagram into its connected summands."""

import numpy as np
import pytest

import vktbindings
from conftest import knotinfo_codes
from reference import connected_sum, library_curve
from vkt import identify, pdcodes

TREFOIL = [(1, 5, 2, 4), (3, 1, 4, 6), (5, 3, 6, 2)]  # KnotInfo's 3_1


@pytest.fixture(scope="module")
def knotinfo():
    return {name: pd for name, (pd, _) in knotinfo_codes(10).items()}


def test_module_order_of_the_trefoil():
    # Over-strand of (1, 5, 2, 4) runs 4 -> 5: it arrives on the fourth label.
    assert pdcodes.to_module_order(TREFOIL) == [(1, 4, 2, 5), (3, 6, 4, 1), (5, 2, 6, 3)]
    # The module order forgets handedness: a code and its mirror image read the same.
    assert pdcodes.to_module_order(pdcodes.mirror(TREFOIL)) == pdcodes.to_module_order(TREFOIL)


def test_round_trip_gives_the_knot_or_its_mirror(knotinfo):
    rng = np.random.default_rng(3)
    for name in rng.choice(sorted(knotinfo), 40, replace=False):
        code = [tuple(c) for c in knotinfo[name]]
        back = pdcodes.from_module_order(pdcodes.to_module_order(code))
        assert back in (code, pdcodes.mirror(code)), name
        # The volume solver takes the module order; the converted code is planar for it.
        assert identify(back).name.rstrip("*") == name


def test_codes_from_pd_from_curve_convert():
    for name in ("3_1", "5_2", "7_4"):
        module = [tuple(c) for c in vktbindings.pd_from_curve(library_curve(name, 400))]
        converted = pdcodes.from_module_order(module)
        assert pdcodes.to_module_order(converted) == module
        assert identify(converted).name.rstrip("*") == name


def test_summands_of_a_visible_sum(knotinfo):
    total = connected_sum(
        pdcodes.relabelled([tuple(c) for c in knotinfo["5_2"]]),
        pdcodes.relabelled(TREFOIL),
    )
    pieces = pdcodes.connected_summands(total)
    assert sorted(len(p) for p in pieces) == [3, 5]
    assert sorted(identify(p).name.rstrip("*") for p in pieces) == ["3_1", "5_2"]
    # A prime diagram does not split.
    assert pdcodes.connected_summands(knotinfo["8_17"]) == [
        pdcodes.relabelled([tuple(c) for c in knotinfo["8_17"]])
    ]


@pytest.mark.parametrize(
    ("code", "message"),
    [
        ([(1, 2, 3, 4), (1, 2, 3, 5)], "label 4 does not occur exactly twice"),
        ([(4, 1, 3, 2), (2, 3, 1, 4)], "more than one component"),
        ([(1, 2.5, 3, 4)], "sequence of 4-tuples of ints"),
        ("1 2 3 4", "got str"),
    ],
    ids=["label-once", "link", "float", "string"],
)
def test_bad_codes(code, message):
    with pytest.raises(ValueError, match=message):
        pdcodes.to_module_order(code)


def test_non_planar_module_order_is_refused():
    # Two crossings met in the order 1 2 1 2 along the knot: a virtual trefoil, which fits on
    # no sphere in either reading of either crossing.
    with pytest.raises(ValueError, match="not a planar diagram"):
        pdcodes.from_module_order([(1, 3, 2, 4), (4, 2, 1, 3)])
