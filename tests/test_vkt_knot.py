"""vkt.Knot: constructors, measured properties, Fourier fit, errors; from outside the repository."""

import math
import os
import pathlib
import re

import numpy as np
import pytest

import vkt.knots
import vktbindings
from vkt.knot import Knot

# Published hyperbolic volumes (KnotInfo); the solver agrees with them to about 1e-12.
VOLUME_4_1 = 2.029883212819307
VOLUME_5_2 = 2.828122088330783


@pytest.fixture(autouse=True)
def outside(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("VKT_KNOT_DATA_DIR", raising=False)


def ring(n=64, radius=1.5, center=(0.0, 0.0, 0.0)):
    t = 2.0 * math.pi * np.arange(n) / n
    return np.column_stack([radius * np.cos(t), radius * np.sin(t), np.zeros(n)]) + center


def arc_length_parameter(points):
    """Arc length of the closed polygon up to each point, scaled to [0, 2π)."""
    closed = np.vstack([points, points[:1]])
    steps = np.linalg.norm(np.diff(closed, axis=0), axis=1)
    return 2.0 * math.pi * np.concatenate([[0.0], np.cumsum(steps)[:-1]]) / steps.sum()


# --- topology from a name -------------------------------------------------------------------


@pytest.mark.parametrize(
    ("name", "volume", "min_crossings"),
    [("3_1", 0.0, 3), ("4_1", VOLUME_4_1, 4), ("5_2", VOLUME_5_2, 5)],
    ids=["trefoil-torus", "figure-eight", "5_2"],
)
def test_volume_and_pd_of_shipped_knots(name, volume, min_crossings):
    knot = vkt.knots.load(name)
    pd = knot.pd
    assert len(pd) >= min_crossings and all(len(c) == 4 for c in pd)
    labels = [label for c in pd for label in c]
    assert sorted(set(labels)) == list(range(1, 2 * len(pd) + 1))
    assert all(labels.count(x) == 2 for x in set(labels))
    assert knot.crossing_estimate >= min_crossings
    # rel 1e-10: the solver's agreement with the published values is about 1e-12.
    assert knot.volume == pytest.approx(volume, rel=1e-10, abs=1e-12)


def test_flat_ring_has_an_empty_code_and_no_volume():
    knot = Knot.from_points(ring().tolist())
    with pytest.raises(RuntimeError, match="Failed to extract PD from any projection."):
        vktbindings.pd_from_curve(knot.points)
    assert knot.pd == [] and knot.volume == 0.0
    assert knot.crossing_estimate == 0
    assert knot.writhe == 0.0  # a planar polygon: every Gauss term vanishes exactly


def test_points_are_read_only_and_pd_is_a_fresh_list():
    knot = vkt.knots.load("3_1", resolution=100)
    with pytest.raises(ValueError, match="read-only"):
        knot.points[0, 0] = 1.0
    knot.pd.clear()
    assert len(knot.pd) >= 3


def test_lists_and_arrays_give_the_same_knot():
    pts = vkt.knots.load("4_1", resolution=150).points
    a, b = Knot.from_points(pts), Knot.from_points(pts.tolist())
    np.testing.assert_array_equal(a.points, b.points)
    assert a.pd == b.pd and a.writhe == b.writhe and a.length == b.length


def test_pd_is_the_smallest_projection_in_knotinfo_convention():
    # The fewest crossings among the directions tried: the minimal diagram for these smooth
    # library curves, in a convention identify and the volume solver both take.
    for name, crossings in (("3_1", 3), ("5_2", 5), ("5_1", 5)):
        knot = vkt.knots.load(name, resolution=400)
        assert len(knot.pd) == crossings
        assert vkt.identify(knot.pd).name.rstrip("*") == name
        assert np.linalg.norm(knot.projection_direction) == pytest.approx(1.0, abs=1e-3)


def test_repeated_closing_point_is_dropped():
    pts = vkt.knots.load("3_1", resolution=200).points
    closed = Knot.from_points(np.vstack([pts, pts[:1]]))
    np.testing.assert_array_equal(closed.points, pts)
    assert closed.curvature.min() > 0  # no zero segment at the joint


@pytest.mark.parametrize(
    ("points", "message"),
    [
        (np.repeat(ring(8), 2, axis=0), "row 1 repeats row 0"),
        ([[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 0, 0], [0, 0, 0]], "3 distinct points"),
        (np.zeros((6, 3)), "row 1 repeats row 0"),
    ],
    ids=["doubled-points", "three-distinct", "all-equal"],
)
def test_degenerate_curves_are_refused(points, message):
    with pytest.raises(ValueError, match=message):
        Knot.from_points(points)


# --- geometry -------------------------------------------------------------------------------


def test_ring_geometry_against_closed_forms():
    n, r = 64, 1.5
    points_only = Knot.from_points(ring(n, r))
    # Regular n-gon: perimeter 2nr·sin(π/n); rel 1e-13 for the rounding of n segment sums.
    assert points_only.length == pytest.approx(2 * n * r * math.sin(math.pi / n), rel=1e-13)
    np.testing.assert_allclose(points_only.torsion, 0.0, atol=1e-12)
    series = Knot.from_fourier([[r, 0, 0, r, 0, 0]], resolution=n)
    assert series.harmonics == 1
    # A circle has constant speed, so the sampled arc length is exact up to rounding.
    assert series.length == pytest.approx(2 * math.pi * r, rel=1e-12)
    np.testing.assert_allclose(series.curvature, 1 / r, rtol=1e-12)
    np.testing.assert_allclose(series.torsion, 0.0, atol=1e-12)
    # The discrete curvature of the polygon converges to 1/r as O(1/n²).
    np.testing.assert_allclose(points_only.curvature, 1 / r, rtol=5 * (2 * math.pi / n) ** 2)


def test_torsion_of_a_series_against_the_compiled_derivatives():
    knot = vkt.knots.load("5_2", resolution=200)
    block = vktbindings.parse_fseries_multi(str(vkt.knots.path("5_2")))[0]
    expected = []
    for s in 2 * math.pi * np.arange(200) / 200:
        _, d1, d2, d3 = (np.array(v) for v in vktbindings.evaluate_with_derivatives(block, s))
        c = np.cross(d1, d2)
        expected.append(np.dot(c, d3) / np.dot(c, c))
    # Two summation orders of the same series: rel 1e-9 covers the cancellation in r' × r''.
    np.testing.assert_allclose(knot.torsion, expected, rtol=1e-9, atol=1e-12)
    # The polygon's periodic differences converge to it (second order; 4000 points).
    dense = vkt.knots.load("5_2", resolution=4000)
    polygon = Knot.from_points(dense.points)
    scale = np.abs(dense.torsion).max()
    assert np.abs(polygon.torsion - dense.torsion).max() < 1e-3 * scale


def test_writhe_changes_sign_in_the_mirror():
    knot = vkt.knots.load("3_1", resolution=300)
    mirror = Knot.from_points(knot.points * [1, 1, -1])
    assert abs(knot.writhe) > 1.0
    # Mirroring flips the sign of every Gauss term and nothing else.
    assert mirror.writhe == pytest.approx(-knot.writhe, rel=1e-12)


# --- Fourier fit and files ------------------------------------------------------------------


def test_fit_recovers_an_off_centre_circle_exactly():
    pts = ring(48, 2.0, center=(3.0, -1.0, 0.5))
    knot = Knot.fit(pts.tolist(), 3)
    assert knot.harmonics == 3 and knot.coefficients.shape == (3, 6)
    expected = np.zeros((3, 6))
    expected[0] = [2.0, 0.0, 0.0, 2.0, 0.0, 0.0]
    # Equal chords make the arc-length parameter the angle: a least-squares solve, 1e-12.
    np.testing.assert_allclose(knot.coefficients, expected, atol=1e-12)
    np.testing.assert_allclose(
        knot.evaluate(arc_length_parameter(pts)), pts - pts.mean(axis=0), atol=1e-12
    )


@pytest.mark.parametrize("harmonics", [8, 16, 24])
def test_fit_evaluate_reproduces_a_knot(harmonics):
    source = vkt.knots.load("3_1", resolution=3000).points + [0.2, -0.1, 0.3]
    knot = Knot.fit(source, harmonics)
    assert knot.harmonics == harmonics
    error = np.linalg.norm(
        knot.evaluate(arc_length_parameter(source)) - source + source.mean(axis=0), axis=1
    ).max()
    # The trefoil re-parametrised by arc length is smooth, so the truncation error falls
    # geometrically: measured 0.035, 1.6e-3 and 2.6e-5 (the curve spans about 5); the bounds
    # are 1.5-4 times those. Its 3-fold symmetry puts the point mean, which the test removes,
    # on the arc-length mean, which the fit drops with its constant term.
    bound = {8: 0.05, 16: 4e-3, 24: 1e-4}[harmonics]
    assert error < bound


def test_fseries_round_trip_is_exact(tmp_path):
    fitted = Knot.fit(vkt.knots.load("5_2", resolution=500).points, 12, name="my_5_2")
    path = tmp_path / "out" / "knot.mine.fseries"
    path.parent.mkdir()
    fitted.to_fseries(path)
    back = Knot.from_fseries(path)
    np.testing.assert_array_equal(back.coefficients, fitted.coefficients)
    np.testing.assert_array_equal(back.points, fitted.points)
    (block,) = vktbindings.parse_fseries_multi(str(path))
    assert block.header.startswith("my_5_2")
    shipped = vkt.knots.load("5_2")
    shipped.to_fseries("copy.fseries")  # relative to the working folder
    np.testing.assert_array_equal(
        Knot.from_fseries("copy.fseries").coefficients, shipped.coefficients
    )


def test_from_fourier_accepts_a_block_and_rows_alike():
    block = vktbindings.parse_fseries_multi(str(vkt.knots.path("4_1")))[0]
    rows = np.column_stack([block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z])
    a, b = Knot.from_fourier(block, resolution=80), Knot.from_fourier(rows.tolist(), resolution=80)
    np.testing.assert_array_equal(a.points, b.points)


def test_identify_delegates_to_the_identification_module():
    identify = pytest.importorskip("vkt.identify")
    knot = vkt.knots.load("4_1", resolution=400)
    assert knot.identify() == identify.identify(knot)


# --- bad input ------------------------------------------------------------------------------

NAN_ROW = [[0, 0, 0], [1, 0, 0], [1, 1, math.nan], [0, 1, 0]]
INF_ROW = [[0, 0, 0], [1, 0, math.inf], [1, 1, 0], [0, 1, 0]]


@pytest.mark.parametrize(
    ("points", "message"),
    [
        (NAN_ROW, "points has a NaN or infinite coordinate in row 2"),
        (INF_ROW, "points has a NaN or infinite coordinate in row 1"),
        ([], "points is empty: a curve needs at least 4 points"),
        (np.zeros((0, 3)), "points is empty: a curve needs at least 4 points"),
        ([[0, 0, 0], [1, 0, 0], [0, 1, 0]], "points has 3 points: a curve needs at least 4"),
        (np.zeros((5, 2)), "points must have shape (N, 3), got shape (5, 2)"),
        ([[0, 0, 0], [1, 0]], "points must be an (N, 3) array of numbers"),
        ([["a", "b", "c"]] * 4, "points must be an (N, 3) array of numbers"),
    ],
    ids=[
        "nan",
        "inf",
        "empty-list",
        "empty-array",
        "too-short",
        "two-columns",
        "ragged",
        "strings",
    ],
)
def test_bad_points(points, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        Knot.from_points(points)
    with pytest.raises(ValueError, match=re.escape(message)):
        Knot.fit(points, 1)


@pytest.mark.parametrize(
    ("harmonics", "error", "message"),
    [
        (0, ValueError, "harmonics must be a positive integer, got 0"),
        (-2, ValueError, "harmonics must be a positive integer, got -2"),
        (3.0, TypeError, "harmonics must be an integer, got float"),
        (50, ValueError, "harmonics: fitting 50 harmonics needs at least 101 points, got 64"),
    ],
    ids=["zero", "negative", "float", "more-than-the-points-allow"],
)
def test_bad_harmonics(harmonics, error, message):
    with pytest.raises(error, match=re.escape(message)):
        Knot.fit(ring(64), harmonics)


@pytest.mark.parametrize(
    ("block", "kwargs", "message"),
    [
        (vktbindings.FourierBlock(), {}, "block has no harmonics"),
        ([[1, 0, 0, 1, 0]], {}, "block must have shape (H, 6), got shape (1, 5)"),
        ([[1, 0, 0, 1, 0, math.nan]], {}, "block has a NaN or infinite coefficient"),
        ([[1, 0, 0, 1, 0, 0]], {"resolution": 0}, "resolution must be a positive integer, got 0"),
        ([[1, 0, 0, 1, 0, 0]], {"resolution": 3}, "resolution must be at least 4, got 3"),
    ],
    ids=["empty-block", "five-columns", "nan", "zero-resolution", "resolution-3"],
)
def test_bad_fourier_input(block, kwargs, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        Knot.from_fourier(block, **kwargs)


def test_bad_files(tmp_path):
    with pytest.raises(FileNotFoundError, match="no such file"):
        Knot.from_fseries("knot.missing.fseries")
    with pytest.raises(IsADirectoryError):
        Knot.from_fseries(tmp_path)
    (tmp_path / "empty.fseries").write_text("% only a header\n")
    with pytest.raises(ValueError, match="path: no Fourier block in"):
        Knot.from_fseries(tmp_path / "empty.fseries")


GOOD_ROWS = ["1.5 0 0 1.5 0 0", "0 0.5 0.5 0 0 0.25", "0.125 0 0 0.125 0.5 0"]


@pytest.mark.parametrize(
    ("bad", "message"),
    [
        ("nan 0 0 0 0 0", "'nan' is not a finite decimal number"),
        ("1e999 0 0 0 0 0", "'1e999' is not a finite decimal number"),
        ("0 -1e400 0 0 0 0", "'-1e400' is not a finite decimal number"),
        ("0x1p3 0 0 0 0 0", "'0x1p3' is not a finite decimal number"),
        ("1,5 0 0 0 0 0", "'1,5' is not a finite decimal number"),
        ("1 2 3 4 5", "expected 6 numbers (a_x b_x a_y b_y a_z b_z), got 5 fields"),
        ("1 2 3 4 5 6 7", "expected 6 numbers (a_x b_x a_y b_y a_z b_z), got 7 fields"),
        ("1 2 3 4 5 inf", "'inf' is not a finite decimal number"),
    ],
    ids=["nan", "1e999", "-1e400", "hex", "comma", "five", "seven", "inf"],
)
def test_a_bad_fseries_line_is_an_error_naming_file_and_line(tmp_path, bad, message):
    # Dropped, the line would move every later harmonic down by one: another curve.
    path = tmp_path / "bad.fseries"
    path.write_text("% a knot\n" + "\n".join([GOOD_ROWS[0], bad, *GOOD_ROWS[1:]]) + "\n")
    expected = f"path: {str(path)!r} line 3: {message}"
    with pytest.raises(ValueError, match=f"^{re.escape(expected)}$"):
        Knot.from_fseries(path)
    # The low-level reader keeps its lenient rule: the line is skipped (a seventh number is
    # ignored instead).
    kept = 4 if len(bad.split()) == 7 else 3
    assert len(vktbindings.parse_fseries_multi(str(path))[0].a_x) == kept


def test_strict_reading_keeps_the_series_of_good_files(tmp_path):
    # Every shipped file reads strictly to the coefficients the lenient reader gives.
    for name in vkt.knots.names():
        path = vkt.knots.path(name)
        blocks = vktbindings.parse_fseries_multi(str(path))
        best = blocks[vktbindings.index_of_largest_block(blocks)]
        expected = np.column_stack([best.a_x, best.b_x, best.a_y, best.b_y, best.a_z, best.b_z])
        assert np.array_equal(Knot.from_fseries(path, resolution=8).coefficients, expected), name
    # Blank lines and headers split blocks; CR LF line ends and spaces around are fine.
    path = tmp_path / "two.fseries"
    path.write_bytes(b"% one\r\n1 0 0 1 0 0\r\n\r\n%two\n  1 0 0 1 0 0 \n0 0.5 0 0 0.5 0\n")
    assert Knot.from_fseries(path, resolution=8).harmonics == 2


@pytest.mark.parametrize("special", ["fifo", "/dev/zero"])
def test_knot_files_must_be_regular_files(tmp_path, special):
    # A FIFO without a writer would block the reader, /dev/zero would never end.
    if special == "fifo":
        path = tmp_path / "knot.pipe.fseries"
        os.mkfifo(path)
    else:
        path = pathlib.Path(special)
    expected = f"path: {str(path)!r} is not a regular file"
    with pytest.raises(ValueError, match=f"^{re.escape(expected)}$"):
        Knot.from_fseries(path)
    assert vktbindings.parse_fseries_multi(path) == []
    with pytest.raises(RuntimeError, match=r"cannot open file: .* \(not a regular file\)$"):
        vktbindings.parse_ideal_txt_multi(path)


def test_points_only_knots_have_no_series():
    knot = Knot.from_points(ring())
    assert knot.coefficients is None and knot.harmonics is None
    with pytest.raises(ValueError, match=r"to_fseries: this knot holds points only"):
        knot.to_fseries("x.fseries")
    with pytest.raises(ValueError, match=r"evaluate: this knot holds points only"):
        knot.evaluate([0.0])
