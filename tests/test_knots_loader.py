"""The fourier_knot loader: strict block reader, largest-block selection, reconstruction."""

import math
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
    assert np.allclose(knot.points, [[1, 0, 0], [0, 1, 0], [-1, 0, 0], [0, -1, 0]], rtol=0, atol=1e-15)
    knot.reconstruct(0)
    assert knot.points == []


def test_reconstruct_matches_numpy_evaluation(vkt, write):
    knot = load(vkt, write("1 0.2 0 1 0.1 0\n0 0.3 0.5 0 0 0.4\n0.1 0 0 0.1 0.7 0\n"))
    knot.selectMaxHarmonics()
    knot.reconstruct(50)
    s = np.arange(50) * (2 * math.pi / 50)
    k = np.arange(1, 4)[:, None]
    c = np.array(coefficient_arrays(knot.activeBlock))[:, :, None]
    expected = [(c[2 * j] * np.cos(k * s) + c[2 * j + 1] * np.sin(k * s)).sum(axis=0) for j in range(3)]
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
