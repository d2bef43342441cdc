""".fseries text: the FourierBlock record, both parsers and the largest-block rule."""

import pytest

import vktbindings

ROW1 = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
ROW2 = (0.5, 0.0, 0.0, 0.5, 0.1, 0.0)


def rows(block):
    """A block as (header, [harmonic rows a_x b_x a_y b_y a_z b_z])."""
    return block.header, list(
        zip(block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z, strict=True)
    )


# (content, expected [(header, rows)]); the values are read off the text by hand.
GRAMMAR_CASES = [
    pytest.param("", [], id="empty"),
    pytest.param("% a\n\n%b\n  \n", [], id="only-headers-and-blanks"),
    pytest.param("1 2 3 4 5 6", [("", [(1, 2, 3, 4, 5, 6)])], id="one-row-without-final-lf"),
    pytest.param(
        "%  Trefoil\t\n1 0 0 1 0 0\n0.5 0 0 0.5 0.1 0\n",
        [("Trefoil", [ROW1, ROW2])],
        id="header-blanks-and-trailing-tab-stripped",
    ),
    pytest.param("%\t\tname\n1 0 0 1 0 0\n", [("name", [ROW1])], id="header-leading-tabs"),
    pytest.param("%\n1 0 0 1 0 0\n", [("", [ROW1])], id="lone-percent"),
    pytest.param("% a\n% b\n1 0 0 1 0 0\n", [("b", [ROW1])], id="last-of-several-headers"),
    pytest.param("% keep\n\n1 0 0 1 0 0\n", [("keep", [ROW1])], id="blank-after-header-keeps-it"),
    pytest.param(
        "1 0 0 1 0 0\n\n0.5 0 0 0.5 0.1 0\n", [("", [ROW1]), ("", [ROW2])], id="blank-line-splits"
    ),
    pytest.param(
        "1 0 0 1 0 0\n \t \n0.5 0 0 0.5 0.1 0\n",
        [("", [ROW1]), ("", [ROW2])],
        id="line-of-blanks-splits",
    ),
    pytest.param(
        "1 0 0 1 0 0\n% next\n0.5 0 0 0.5 0.1 0\n",
        [("", [ROW1]), ("next", [ROW2])],
        id="header-after-data-splits",
    ),
    pytest.param("1 2 3 4 5 6 7\n", [("", [(1, 2, 3, 4, 5, 6)])], id="seventh-number-ignored"),
    pytest.param("1 0 0 1 0 0 trailing text\n", [("", [ROW1])], id="trailing-text-ignored"),
    pytest.param(
        "1 0 0 1 0 0\n1 2 3 4 5\n1,2,3,4,5,6\n0.5 0 0 0.5 0.1 0\n",
        [("", [ROW1, ROW2])],
        id="short-and-comma-lines-dropped-without-split",
    ),
    pytest.param(" % x\n1 0 0 1 0 0\n", [("", [ROW1])], id="blank-before-percent-is-bad-data"),
    pytest.param(
        "1e2 -2.5E-1 +3 .5 6. 0\n", [("", [(100, -0.25, 3, 0.5, 6, 0)])], id="decimal-notations"
    ),
    pytest.param(
        "inf 0 0 0 0 0\nnan 0 0 0 0 0\n0x1p3 0 0 0 0 0\n1e999 0 0 0 0 0\n",
        [],
        id="non-decimal-and-overflow-dropped",
    ),
    pytest.param(
        "% N=2\n1 0 0 1 0 0\n0.5 0 0 0.5 0.1 0\n\n2 0 0 2 0 0\n%   more\n"
        "3 0 0 3 0 0 trailing text\n1 2 3\n",
        [("N=2", [ROW1, ROW2]), ("", [(2, 0, 0, 2, 0, 0)]), ("more", [(3, 0, 0, 3, 0, 0)])],
        id="three-blocks",
    ),
]


@pytest.mark.parametrize("content, expected", GRAMMAR_CASES)
def test_string_parser_follows_the_line_grammar(vkt, content, expected):
    assert [rows(b) for b in vkt.parse_fseries_from_string(content)] == expected


@pytest.mark.parametrize("content, expected", GRAMMAR_CASES)
def test_crlf_and_file_input_parse_like_lf_text(vkt, tmp_path, content, expected):
    crlf = content.replace("\n", "\r\n")
    assert [rows(b) for b in vkt.parse_fseries_from_string(crlf)] == expected
    path = tmp_path / "knot.fseries"
    path.write_bytes(crlf.encode())
    assert [rows(b) for b in vkt.parse_fseries_multi(str(path))] == expected


def test_file_parser_reads_the_fixture(vkt, data_dir):
    blocks = vkt.parse_fseries_multi(str(data_dir / "knot.two_blocks.fseries"))
    assert [(b.header, len(b.a_x)) for b in blocks] == [("coarse", 2), ("fine", 3)]
    assert blocks[1].b_y == [1.5, 0.0, 0.25]


@pytest.mark.parametrize("kind", ["missing", "directory"])
def test_file_parser_returns_no_blocks_for_unreadable_paths(vkt, tmp_path, kind):
    path = tmp_path / "knot.x.fseries"
    if kind == "directory":
        path.mkdir()
    assert vkt.parse_fseries_multi(str(path)) == []


def test_path_with_nul_is_not_cut_short(vkt, tmp_path):
    (tmp_path / "real").write_text("1 0 0 1 0 0\n")
    assert vkt.parse_fseries_multi(str(tmp_path / "real") + "\0.fseries") == []


def block_with(n):
    b = vktbindings.FourierBlock()
    b.a_x = [1.0] * n
    return b


@pytest.mark.parametrize(
    "sizes, expected",
    [([], -1), ([3], 0), ([3, 5, 5], 1), ([5, 3, 5], 0), ([0, 0], 0), ([1, 2, 7], 2)],
    ids=["empty", "single", "tie-keeps-first", "first-is-largest", "all-empty", "last"],
)
def test_index_of_largest_block(vkt, sizes, expected):
    assert vkt.index_of_largest_block([block_with(n) for n in sizes]) == expected


def test_largest_block_counts_a_x_only(vkt):
    long_b_x = vkt.FourierBlock()
    long_b_x.a_x, long_b_x.b_x = [1.0], [1.0, 2.0, 3.0]
    assert vkt.index_of_largest_block([long_b_x, block_with(2)]) == 1


def test_fourier_block_properties_are_copies(vkt):
    b = vkt.FourierBlock()
    assert (b.header, b.a_x, b.b_x, b.a_y, b.b_y, b.a_z, b.b_z) == ("", [], [], [], [], [], [])
    b.a_x = (1, 2.5)  # any sequence of real numbers
    got = b.a_x
    got.append(9.0)
    assert b.a_x == [1.0, 2.5]
    b.header = "h"
    assert b.header == "h"
