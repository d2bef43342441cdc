"""hyperbolic_volume_from_pd: the delegating binding and the pure-Python volume solver."""

import cmath
import json
import math
import random
import re
import sys
import types

import numpy as np
import pytest

import vkt_hypvol_no_deps as solver
from reference import pd_from_knotinfo

MODULE = "vkt_hypvol_no_deps"

FIGURE_EIGHT = 2.029883212819307


# ---------------------------------------------------------------------------------------
# PD helpers: the module's crossings are (under in, over in, under out, over out).
# ---------------------------------------------------------------------------------------


def pd_from_passages(passages):
    """PD code of a diagram given as passages along the knot: (crossing, over?) per pass."""
    n = len(passages)
    crossings = {}
    for i, (x, over) in enumerate(passages):
        arc_in = (i - 1) % n + 1  # arcs numbered 1..n, arc i+1 leaves passage i
        arc_out = i + 1
        crossings.setdefault(x, [0, 0, 0, 0])
        if over:
            crossings[x][1], crossings[x][3] = arc_in, arc_out
        else:
            crossings[x][0], crossings[x][2] = arc_in, arc_out
    return [crossings[x] for x in sorted(crossings)]


def mirror(pd):
    """Over and under exchanged at every crossing."""
    return [[oi, ui, oo, uo] for ui, oi, uo, oo in pd]


def relabel_from(pd, shift):
    """The same diagram with the arc numbering started `shift` arcs later."""
    n = 2 * len(pd)
    return [[(v - 1 - shift) % n + 1 for v in c] for c in pd]


@pytest.fixture(scope="module")
def knotinfo(knotinfo_knots):
    """Prime knots up to 8 crossings from the KnotInfo database: name -> (PD, volume)."""
    return {
        name: (json.loads(row["pd_notation"]), float(row["volume"] or 0.0))
        for name, row in knotinfo_knots.items()
        if int(row["crossing_number"]) <= 8
    }


# ---------------------------------------------------------------------------------------
# The binding: what crosses the boundary, with a stub in place of the solver
# ---------------------------------------------------------------------------------------


@pytest.fixture
def stub(monkeypatch):
    """A stand-in solver module that records its calls and returns `stub.result`."""
    module = types.ModuleType(MODULE)
    module.calls = []
    module.result = 2.5

    def hyperbolic_volume_from_pd(pd, verbose=None):
        module.calls.append((pd, verbose))
        if isinstance(module.result, Exception):
            raise module.result
        return module.result

    module.hyperbolic_volume_from_pd = hyperbolic_volume_from_pd
    monkeypatch.setitem(sys.modules, MODULE, module)
    return module


def test_signature_names_the_argument_pd(vkt):
    assert vkt.hyperbolic_volume_from_pd.__doc__.startswith("hyperbolic_volume_from_pd(pd: ")


def test_binding_passes_new_lists_of_ints_in_order_and_verbose_false(vkt, stub):
    pd = [(4, 2, 5, 1), np.array([8, 6, 1, 5]), [6, 3, 7, 4]]
    assert vkt.hyperbolic_volume_from_pd(pd) == 2.5
    ((received, verbose),) = stub.calls
    assert received == [[4, 2, 5, 1], [8, 6, 1, 5], [6, 3, 7, 4]]
    assert type(received) is list
    assert all(type(c) is list and all(type(v) is int for v in c) for c in received)
    assert verbose is False


def test_binding_passes_an_empty_code_on(vkt, stub):
    stub.result = 0.25
    assert vkt.hyperbolic_volume_from_pd([]) == 0.25
    assert stub.calls == [([], False)]


def test_binding_converts_a_number_result_to_float(vkt, stub):
    stub.result = 3
    result = vkt.hyperbolic_volume_from_pd([[1, 2, 2, 1]])
    assert type(result) is float and result == 3.0


def test_binding_rejects_a_result_that_is_not_a_number(vkt, stub):
    stub.result = "2.5"
    with pytest.raises(RuntimeError, match="str"):
        vkt.hyperbolic_volume_from_pd([[1, 2, 2, 1]])


def test_binding_lets_the_solver_error_through_unchanged(vkt, stub):
    error = LookupError("solver says no")
    stub.result = error
    with pytest.raises(LookupError) as caught:
        vkt.hyperbolic_volume_from_pd([[1, 2, 2, 1]])
    assert caught.value is error


def test_binding_rejects_a_short_crossing_before_calling_the_solver(vkt, stub):
    with pytest.raises(TypeError):
        vkt.hyperbolic_volume_from_pd([[1, 2, 2]])
    assert stub.calls == []


def test_binding_raises_the_import_error_and_retries_on_the_next_call(vkt, monkeypatch):
    monkeypatch.setitem(sys.modules, MODULE, None)
    with pytest.raises(ImportError):
        vkt.hyperbolic_volume_from_pd([[1, 2, 2, 1]])
    monkeypatch.delitem(sys.modules, MODULE)
    # the installed solver is found on the next call: a kink is the unknot
    assert vkt.hyperbolic_volume_from_pd([[1, 2, 2, 1]]) == 0.0


def test_binding_raises_attribute_error_for_a_module_without_the_function(vkt, monkeypatch):
    monkeypatch.setitem(sys.modules, MODULE, types.ModuleType(MODULE))
    with pytest.raises(AttributeError, match="hyperbolic_volume_from_pd"):
        vkt.hyperbolic_volume_from_pd([[1, 2, 2, 1]])


def test_binding_reaches_the_installed_solver(vkt, knotinfo):
    assert vkt.hyperbolic_volume_from_pd(pd_from_knotinfo(knotinfo["4_1"][0])) == pytest.approx(
        FIGURE_EIGHT,
        abs=1e-9,  # the solver's own accuracy
    )


# ---------------------------------------------------------------------------------------
# The solver: checks of the code
# ---------------------------------------------------------------------------------------

# two interlaced crossings met in the order over, under, under, over: the loop of each
# crossing meets the other strand once, which no planar curve does (virtual trefoil-like)
NON_PLANAR = pd_from_passages([(0, True), (1, False), (0, False), (1, True)])


@pytest.mark.parametrize(
    "pd, message",
    [
        ([[1, 2, 3]], "every crossing needs exactly 4 labels"),
        ([[1, 2, 2, 1.0]], "labels must be integers"),
        ([[1, 2, 2, 3]], "label 3 outside 1..2 (2 x crossings)"),
        ([[1, 1, 1, 2], [3, 4, 4, 3]], "label 1 does not occur exactly twice"),
        ([[1, 2, 3, 4], [3, 4, 1, 2]], "crossing 0 (1, 2, 3, 4) does not run along the knot"),
        ([[1, 1, 2, 2]], "arc 1 enters two crossings"),
        (NON_PLANAR, "the PD code has no planar diagram"),
        (5, "pd must be a sequence of 4-label crossings"),
    ],
    ids=[
        "three-labels",
        "float-label",
        "label-too-large",
        "label-thrice",
        "not-consecutive",
        "arc-enters-twice",
        "non-planar",
        "not-a-sequence",
    ],
)
def test_invalid_codes_raise_value_error(pd, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        solver.hyperbolic_volume_from_pd(pd)


@pytest.mark.parametrize(
    "pd",
    [
        [],
        [[1, 2, 2, 1]],
        # the trefoil's diagram with one crossing changed: a bigon over both, then a kink
        pd_from_passages([(0, False), (1, False), (2, True), (0, True), (1, True), (2, False)]),
        pd_from_passages([(0, False), (0, True), (1, True), (2, False), (2, True), (1, False)]),
    ],
    ids=["no-crossing", "one-kink", "reidemeister-two-then-one", "nested-kinks"],
)
def test_diagrams_of_the_unknot_have_volume_zero(pd):
    assert solver.hyperbolic_volume_from_pd(pd) == 0.0


# ---------------------------------------------------------------------------------------
# The solver: volumes
# ---------------------------------------------------------------------------------------

# Published volumes (SnapPy/KnotInfo to 15-16 digits), independent of the database's
# 10-digit strings; non-hyperbolic knots have volume 0.
VOLUMES = {
    "4_1": 2.029883212819307,
    "5_2": 2.828122088330783,
    "6_1": 3.163963228883144,
    "6_2": 4.400832516123046,
    "6_3": 5.693021091281301,
    "7_2": 3.331744231641115,
    "7_3": 4.592125697027063,
    "7_4": 5.137941201873418,
    "7_5": 6.443537380850573,
    "7_6": 7.0849259535108,
    "7_7": 7.643375172359955,
    "8_1": 3.427205246274016,
    "8_17": 10.98590760628482,
    "8_20": 4.1249032518077,
    "3_1": 0.0,
    "5_1": 0.0,
    "7_1": 0.0,
    "8_19": 0.0,
}


@pytest.mark.parametrize("name", list(VOLUMES))
def test_volumes_match_published_values(knotinfo, name):
    volume = solver.hyperbolic_volume_from_pd(pd_from_knotinfo(knotinfo[name][0]))
    # 1e-9: Newton converges to round-off; the reference values carry 13-16 digits
    assert volume == pytest.approx(VOLUMES[name], abs=1e-9)


def test_all_knots_up_to_eight_crossings_match_the_database(knotinfo):
    rng = random.Random(8)
    assert len(knotinfo) == 35  # 3_1 .. 8_21
    wrong = {}
    for name, (pd, volume) in knotinfo.items():
        code = pd_from_knotinfo(pd)
        rng.shuffle(code)
        got = solver.hyperbolic_volume_from_pd(code)
        # the database prints 10 decimals
        if abs(got - volume) > 1e-9:
            wrong[name] = (got, volume)
    assert wrong == {}


@pytest.mark.parametrize("name", ["5_2", "6_2", "7_7", "8_20"])
def test_volume_ignores_mirror_orientation_and_labelling(knotinfo, name):
    code = pd_from_knotinfo(knotinfo[name][0])
    reverse = [[uo, oo, ui, oi] for ui, oi, uo, oo in code]  # arcs run the other way
    n = 2 * len(code)
    reverse = [[n + 1 - v for v in c] for c in reverse]
    for variant in (mirror(code), relabel_from(code, 5), reverse):
        # 1e-9: each variant gives another triangulation; Newton reaches round-off on each
        assert solver.hyperbolic_volume_from_pd(variant) == pytest.approx(VOLUMES[name], abs=1e-9)


def test_kinks_do_not_change_the_volume(knotinfo):
    # 4_1 with a kink added on its first arc and one of the other handedness on a later arc
    passages = solver._passages_from_pd(pd_from_knotinfo(knotinfo["4_1"][0]))
    k = len(passages) // 2
    bigger = list(passages)
    bigger[5:5] = [(k + 1, True), (k + 1, False)]
    bigger[1:1] = [(k, False), (k, True)]
    volume = solver.hyperbolic_volume_from_pd(pd_from_passages(bigger))
    assert volume == pytest.approx(FIGURE_EIGHT, abs=1e-9)  # 1e-9: the solver's accuracy


def test_verbose_reports_the_steps_on_stderr(knotinfo, capsys):
    solver.hyperbolic_volume_from_pd(pd_from_knotinfo(knotinfo["5_2"][0]), verbose=True)
    captured = capsys.readouterr()
    assert captured.out == ""
    for text in (
        "crossings in the code: 5",
        "crossings after simplification: 5",
        "tetrahedra",
        "residual",
        "geometric solution",
    ):
        assert text in captured.err


def test_quiet_by_default(knotinfo, capsys):
    solver.hyperbolic_volume_from_pd(pd_from_knotinfo(knotinfo["5_2"][0]))
    assert capsys.readouterr().err == ""


# ---------------------------------------------------------------------------------------
# Bloch-Wigner dilogarithm
# ---------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "z, expected",
    [
        (cmath.exp(1j * math.pi / 3), 1.0149416064096536),  # regular ideal tetrahedron
        (1j, 0.915965594177219015),  # Catalan's constant
        (0.3, 0.0),
    ],
    ids=["regular", "catalan", "real"],
)
def test_bloch_wigner_known_values(z, expected):
    # 1e-15: the series is summed to round-off
    assert solver.bloch_wigner(z) == pytest.approx(expected, abs=1e-15)


@pytest.mark.parametrize("z", [0.3 + 2j, -4 + 0.1j, 0.9 + 0.01j, 5 - 3j])
def test_bloch_wigner_six_fold_symmetry(z):
    d = solver.bloch_wigner(z)
    for w, sign in (
        (1 - 1 / z, 1),
        (1 / (1 - z), 1),
        (1 / z, -1),
        (1 - z, -1),
        (z.conjugate(), -1),
    ):
        # 1e-13: each argument is reduced to a different branch of the series
        assert solver.bloch_wigner(w) == pytest.approx(sign * d, abs=1e-13)


# ---------------------------------------------------------------------------------------
# Round trips from sampled curves through pd_from_curve
# ---------------------------------------------------------------------------------------


def torus_knot(p, q, n=400):
    t = 2 * math.pi * np.arange(n) / n
    r = 2 + np.cos(q * t)
    return np.column_stack([r * np.cos(p * t), r * np.sin(p * t), -np.sin(q * t)])


def figure_eight_curve(n=400):
    t = 2 * math.pi * np.arange(n) / n
    return np.column_stack(
        [
            (2 + np.cos(2 * t)) * np.cos(3 * t),
            (2 + np.cos(2 * t)) * np.sin(3 * t),
            np.sin(4 * t),
        ]
    )


@pytest.mark.parametrize("p, q", [(2, 3), (2, 5), (3, 4)], ids=["3_1", "5_1", "8_19"])
def test_sampled_torus_knots_have_volume_zero(vkt, p, q):
    pd = vkt.pd_from_curve(torus_knot(p, q))
    assert vkt.hyperbolic_volume_from_pd(pd) == 0.0


def test_sampled_figure_eight_has_its_volume(vkt):
    pd = vkt.pd_from_curve(figure_eight_curve())
    # 1e-9: the solver's accuracy; the code is exact, the curve only fixes the knot type
    assert vkt.hyperbolic_volume_from_pd(pd) == pytest.approx(FIGURE_EIGHT, abs=1e-9)
