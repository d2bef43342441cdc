"""The fourier_knot loader: strict block reader, largest-block selection, reconstruction."""

import math
import pathlib
import re

import numpy as np
import pytest

PERCENT_SEPARATED = "% first\n1 0 0 1 0 0\n% second\n2 0 0 2 0 0\n0 0 0 0 1 0\n%\n"


def coefficient_arrays(block):
    return [block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z]


@pytest.fixture
def write(tmp_path):
    def write(text, name="knot.test.fseries"):
        path = tmp_path / name
        path.write_bytes(text.encode())
        return str(path)

    return write


def load(vkt, path):
    knot = vkt.fourier_knot()
    knot.loadBlocks(path)
    return knot


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["lf", "crlf"])
def test_strict_reader_matches_the_general_parser_on_clean_files(vkt, write, line_end):
    path = write(PERCENT_SEPARATED.replace("\n", line_end))
    strict = load(vkt, path).blocks
    general = vkt.parse_fseries_multi(path)
    assert [coefficient_arrays(b) for b in strict] == [coefficient_arrays(b) for b in general]
    assert [b.header for b in strict] == ["", ""]
    assert [b.header for b in general] == ["first", "second"]


# (content, harmonic counts from loadBlocks, harmonic counts from parse_fseries_multi)
DIFFERENCES = [
    pytest.param("1 0 0 1 0 0\n \n2 0 0 2 0 0\n", [2], [1, 1], id="blank-only-line"),
    pytest.param("1 0 0 1 0 0\n\r\n2 0 0 2 0 0\n", [1, 1], [1, 1], id="cr-only-line"),
    pytest.param("1 0 0 1 0 0\n1 2 3 4 5 6 7\n", [1], [2], id="seven-numbers"),
    pytest.param("1 0 0 1 0 0 text 7\n", [1], [1], id="text-after-six"),
    pytest.param("1 0 0 1 0 0\n1 2 3 4 5\n", [1], [1], id="five-numbers"),
    pytest.param("1 0 0 1 0 0\t\n", [1], [1], id="trailing-tab"),
]


@pytest.mark.parametrize("content, strict, general", DIFFERENCES)
def test_strict_reader_differences(vkt, write, content, strict, general):
    path = write(content)
    assert [len(b.a_x) for b in load(vkt, path).blocks] == strict
    assert [len(b.a_x) for b in vkt.parse_fseries_multi(path)] == general


def test_failed_load_clears_blocks_first(vkt, write, tmp_path):
    knot = load(vkt, write(PERCENT_SEPARATED))
    knot.selectMaxHarmonics()
    missing = str(tmp_path / "missing.fseries")
    with pytest.raises(RuntimeError, match=f"^{re.escape('Cannot open file: ' + missing)}$"):
        knot.loadBlocks(missing)
    assert knot.blocks == []
    assert knot.activeBlock.a_x == [2.0, 0.0]  # the active block is an independent copy
    with pytest.raises(RuntimeError, match="^No Fourier blocks loaded$"):
        knot.selectMaxHarmonics()


def test_directory_cannot_be_loaded(vkt, tmp_path):
    with pytest.raises(RuntimeError, match="^Cannot open file: "):
        vkt.fourier_knot().loadBlocks(str(tmp_path))


def test_select_keeps_the_first_largest_block(vkt, write):
    knot = load(vkt, write("1 0 0 1 0 0\n2 0 0 2 0 0\n\n3 0 0 3 0 0\n4 0 0 4 0 0\n"))
    knot.selectMaxHarmonics()
    assert knot.activeBlock.a_x == [1.0, 2.0]


def test_reconstruct_circle(vkt):
    knot = vkt.fourier_knot()
    block = vkt.FourierBlock()
    block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z = [1], [0], [0], [1], [0], [0]
    knot.activeBlock = block
    knot.reconstruct(4)
    # cos and sin of multiples of π/2 round to within 1e-16 of the exact values.
    assert np.allclose(
        knot.points, [[1, 0, 0], [0, 1, 0], [-1, 0, 0], [0, -1, 0]], rtol=0, atol=1e-15
    )
    knot.reconstruct(0)
    assert knot.points == []


def test_reconstruct_matches_numpy_evaluation(vkt, write):
    knot = load(vkt, write("1 0.2 0 1 0.1 0\n0 0.3 0.5 0 0 0.4\n0.1 0 0 0.1 0.7 0\n"))
    knot.selectMaxHarmonics()
    knot.reconstruct(50)
    s = np.arange(50) * (2 * math.pi / 50)
    k = np.arange(1, 4)[:, None]
    c = np.array(coefficient_arrays(knot.activeBlock))[:, :, None]
    expected = [
        (c[2 * j] * np.cos(k * s) + c[2 * j + 1] * np.sin(k * s)).sum(axis=0) for j in range(3)
    ]
    # An independent evaluation; the sums run in a different order.
    np.testing.assert_allclose(knot.points, np.column_stack(expected), rtol=0, atol=1e-14)


def test_reconstruct_errors_leave_points(vkt):
    knot = vkt.fourier_knot()
    with pytest.raises(RuntimeError, match="^No active Fourier block selected$"):
        knot.reconstruct(3)
    knot.points = [[1, 2, 3]]
    knot.activeBlock = vkt.FourierBlock()
    with pytest.raises(RuntimeError, match="^No active Fourier block selected$"):
        knot.reconstruct(3)
    assert knot.points == [[1.0, 2.0, 3.0]]
    with pytest.raises(TypeError):
        knot.reconstruct(-1)


def test_reconstruct_treats_missing_entries_as_zero(vkt):
    knot = vkt.fourier_knot()
    block = vkt.FourierBlock()
    block.a_x, block.b_y = [1.0, 0.5], [1.0]  # the other arrays stay empty
    knot.activeBlock = block
    knot.reconstruct(2)
    np.testing.assert_allclose(knot.points, [[1.5, 0, 0], [-0.5, 0, 0]], rtol=0, atol=1e-15)


def test_properties_copy_in_and_out(vkt, write):
    knot = load(vkt, write(PERCENT_SEPARATED))
    blocks = knot.blocks
    blocks.pop()
    assert len(knot.blocks) == 2
    knot.selectMaxHarmonics()
    active = knot.activeBlock
    active.a_x = [7.0]  # the property refers to the knot's own block
    assert knot.activeBlock.a_x == [7.0]
    knot.reconstruct(1)
    points = knot.points
    points[0][0] = 99.0
    assert knot.points == [[7.0, 0.0, 0.0]]


def test_methods_take_positional_arguments_only(vkt, write):
    with pytest.raises(TypeError):
        vkt.fourier_knot().loadBlocks(path=write(PERCENT_SEPARATED))


def reference_curvature(points):
    """|d × g| / (|d|³ + 1e-8) with neighbours taken modulo n, in NumPy."""
    prev, nxt = np.roll(points, 1, axis=0), np.roll(points, -1, axis=0)
    d = (nxt - prev) * 0.5
    g = nxt - 2 * points + prev
    return np.linalg.norm(np.cross(d, g), axis=1) / (np.linalg.norm(d, axis=1) ** 3 + 1e-8)


def test_loaded_samples_are_centred_on_the_mean_with_the_repeated_end(vkt, write):
    # The unit circle, s_i = 2πi/(n-1): the n-1 distinct points average to 0 and the repeated
    # start point (1, 0, 0) shifts the mean to (1/n, 0, 0).
    n = 9
    (knot,) = vkt.load_all_knots([write("1 0 0 1 0 0\n")], n)
    s = 2 * math.pi * np.arange(n) / (n - 1)
    expected = np.column_stack([np.cos(s) - 1 / n, np.sin(s), np.zeros(n)])
    # Independent NumPy evaluation: agreement to rounding of a few unit-size terms.
    np.testing.assert_allclose(knot.get_points_array(), expected, rtol=0, atol=1e-15)
    # At both ends one neighbour is the repeated point itself, so d and g are parallel and the
    # curvature is 0 up to a rounding residue; inside, both computations agree to rounding.
    np.testing.assert_allclose(
        knot.get_curvature_array(), reference_curvature(expected), rtol=1e-12, atol=1e-14
    )


def test_loaded_trefoil_takes_the_largest_block(vkt, tmp_path):
    import conftest

    block = conftest.trefoil_block()
    rows = zip(
        *[getattr(block, c) for c in ("a_x", "b_x", "a_y", "b_y", "a_z", "b_z")], strict=True
    )
    text = "% small\n1 0 0 1 0 0\n\n% trefoil\n" + "\n".join(" ".join(map(repr, r)) for r in rows)
    path = tmp_path / "Knot.3_1.fseries"
    path.write_text(text)
    n = 200
    (knot,) = vkt.load_all_knots([str(path)], n)
    exact = conftest.trefoil_points(2 * math.pi * np.arange(n) / (n - 1))
    exact -= exact.mean(axis=0)
    # The product form and the harmonic sum round differently; the points are of size 3.
    np.testing.assert_allclose(knot.get_points_array(), exact, rtol=0, atol=1e-13)
    # Differences of points lose a few digits; the two end values are rounding residues of 0.
    np.testing.assert_allclose(knot.curvature, reference_curvature(exact), rtol=1e-9, atol=1e-13)
    assert knot.name == ".3_1"


@pytest.mark.parametrize(
    "n, points, curvature",
    [
        (1, [[0.0, 0.0, 0.0]], [0.0]),
        (2, [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]], [0.0, 0.0]),
        (3, [[2 / 3, 0, 0], [-4 / 3, 0, 0], [2 / 3, 0, 0]], None),
    ],
    ids=["one-sample-at-s-zero", "two-samples", "three-samples-0-pi-2pi"],
)
def test_few_samples(vkt, write, n, points, curvature):
    (knot,) = vkt.load_all_knots([write("1 0 0 1 0 0\n")], n)
    # sin(π) and sin(2π) leave rounding residues of order 1e-16 in y.
    np.testing.assert_allclose(knot.points, points, rtol=0, atol=1e-15)
    expected = reference_curvature(np.array(knot.points)) if curvature is None else curvature
    np.testing.assert_allclose(knot.curvature, expected, rtol=1e-12, atol=0)
    assert len(knot.curvature) == n


def test_single_sample_through_the_core(hooks, write):
    points, curvature = hooks.load_knot_curve(write("1 0 0 1 0 0\n0 0 0 0 3 0\n"), 1)
    assert (points, curvature) == ([[0.0, 0.0, 0.0]], [0.0])


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda vkt, hooks, path: vkt.load_all_knots([path], -1),
            "load_all_knots: nsamples must not be negative",
        ),
        (
            lambda vkt, hooks, path: vkt.load_all_knots([], -5),
            "load_all_knots: nsamples must not be negative",
        ),
        (
            lambda vkt, hooks, path: hooks.load_knot_curve(path, -1),
            "load_knot_curve: n must not be negative",
        ),
    ],
    ids=["load-all", "load-all-before-any-file", "load-knot-curve"],
)
def test_negative_sample_count(vkt, hooks, write, call, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        call(vkt, hooks, write("1 0 0 1 0 0\n"))


def test_unreadable_or_empty_files_are_skipped(vkt, write, tmp_path):
    good = write("1 0 0 1 0 0\n", "b.fseries")
    paths = [
        str(tmp_path / "missing.fseries"),
        write("% header only\n", "a.fseries"),
        good,
        str(tmp_path),
        write("0 0 0 0 1 0\n", "c.fseries"),
    ]
    assert [k.name for k in vkt.load_all_knots(paths, 5)] == ["b", "c"]
    assert vkt.load_all_knots([good], 0) == []


@pytest.mark.parametrize(
    "file_name, name",
    [
        ("knot.3_1.fseries", ".3_1"),
        ("Knot_4_1.fseries", "_4_1"),
        ("KNOT_5_2.fseries", "_5_2"),
        ("trefoil.fseries", "trefoil"),
        ("knotknot.v2.fseries", "knot.v2"),
        ("a\\b\\unKnOtted.txt", "unted"),
        (".fseries", ""),
        ("noext", "noext"),
        ("kno.t", "kno"),
    ],
    ids=[
        "knot-prefix",
        "capital",
        "upper-case",
        "no-knot",
        "first-occurrence-only",
        "backslash-separator",
        "only-a-dot",
        "no-dot",
        "split-by-dot",
    ],
)
def test_loaded_knot_names(vkt, tmp_path, file_name, name):
    folder = tmp_path / "data.v1"
    folder.mkdir()
    (folder / file_name).write_text("1 0 0 1 0 0\n")
    (knot,) = vkt.load_all_knots([str(folder / file_name)], 4)
    assert knot.name == name


def test_loaded_knot_is_read_only_and_returns_copies(vkt, write):
    (knot,) = vkt.load_all_knots([write("1 0 0 1 0 0\n")], 4)
    with pytest.raises(AttributeError):
        knot.name = "x"
    with pytest.raises(TypeError):
        vkt.LoadedKnot()
    array = knot.get_points_array()
    array[:] = 7.0
    knot.points[0][0] = 7.0
    assert knot.points[0][0] != 7.0
    assert array.flags.c_contiguous and array.shape == (4, 3)
    assert knot.get_curvature_array().shape == (4,)


def test_ideal_component_evaluation_adds_the_offset(vkt):
    text = (
        '<AB Id="x"><Component I="1"><Coeff I="0" A="1,2,3" B="10,20,30"/>'
        '<Coeff I="2" A="1 0 0" B="0 1 0"/></Component>'
        '<Component I="2"><Coeff I="0" A="1,2,3" B="10,20,30"/></Component></AB>'
    )
    (ab,) = vkt.parse_ideal_txt_from_string(text)
    s = np.linspace(0, 2 * math.pi, 7)
    first, second = vkt.evaluate_ideal_ab_components(ab, s)
    expected = np.column_stack([11 + np.cos(2 * s), 22 + np.sin(2 * s), np.full(7, 33.0)])
    # Unit-size harmonics added to offsets of size 30: rounding at the 1e-14 level.
    np.testing.assert_allclose(first, expected, rtol=0, atol=1e-13)
    np.testing.assert_array_equal(second, np.tile([11.0, 22.0, 33.0], (7, 1)))
    np.testing.assert_array_equal(vkt.evaluate_ideal_component(ab.components[0], list(s)), first)
    assert vkt.evaluate_ideal_component(ab.components[1], []).shape == (0, 3)
    assert vkt.evaluate_ideal_ab_components(vkt.IdealABBlock(), s) == []


@pytest.mark.parametrize(
    "call",
    [
        lambda vkt: vkt.evaluate_ideal_component(vkt.IdealABComponent(), np.zeros((2, 2))),
        lambda vkt: vkt.evaluate_ideal_component(vkt.IdealABComponent(), 0.5),
        lambda vkt: vkt.evaluate_ideal_ab_components(vkt.IdealABBlock(), [[0.1]]),
    ],
    ids=["component-2d", "component-scalar", "block-2d-even-without-components"],
)
def test_ideal_evaluation_needs_one_dimensional_parameters(vkt, call):
    with pytest.raises(ValueError, match="^s must be 1D$"):
        call(vkt)


@pytest.mark.parametrize(
    "call",
    [
        lambda vkt, p: len(vkt.parse_fseries_multi(p)),
        lambda vkt, p: len(load(vkt, p).blocks),
        lambda vkt, p: len(vkt.load_all_knots([p], 16)[0].points),
    ],
    ids=["parse_fseries_multi", "loadBlocks", "load_all_knots"],
)
def test_paths_may_be_path_objects(vkt, write, call):
    # vkt.knots.path() returns a pathlib.Path: every reader takes one as it takes a string.
    path = write(PERCENT_SEPARATED)
    assert call(vkt, pathlib.Path(path)) == call(vkt, path) > 0
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(vkt, path.encode())  # bytes are no path here
