"""Property tests of the text readers on random and mutated input.

The .fseries readers (string, file and the stricter fourier_knot.loadBlocks) and the ideal AB
readers must never crash, must only emit well-formed blocks, must be deterministic, and the
readers of one format must agree with each other where their grammars coincide.
"""

from pathlib import Path

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vktbindings as vkt

DATA = Path(__file__).parent / "data"
COEFFS = ("a_x", "b_x", "a_y", "b_y", "a_z", "b_z")

# Errors the ideal AB reader documents for malformed attribute values and indices.
IDEAL_ERRORS = (ValueError, IndexError)


# --------------------------------------------------------------------------- helpers


def block_key(block, with_header=True):
    """A comparable picture of a FourierBlock; float.hex keeps NaN equal to itself and -0.0
    apart from 0.0, so the comparison is bit-exact."""
    arrays = tuple(tuple(map(float.hex, getattr(block, name))) for name in COEFFS)
    return (block.header, arrays) if with_header else arrays


def ideal_key(ab):
    comps = tuple(
        (
            c.component_index,
            tuple(map(float.hex, c.A0)),
            tuple(map(float.hex, c.B0)),
            block_key(c.fourier),
        )
        for c in ab.components
    )
    return (ab.id, ab.conway, float.hex(ab.L), float.hex(ab.D), ab.n, comps, block_key(ab.fourier))


def assert_well_formed_fseries(blocks):
    for block in blocks:
        lengths = {len(getattr(block, name)) for name in COEFFS}
        assert len(lengths) == 1, lengths
        assert lengths.pop() >= 1


def assert_well_formed_ideal(blocks):
    for ab in blocks:
        assert ab.n >= 1
        assert len(ab.components) >= 1
        for c in ab.components:
            assert len({len(getattr(c.fourier, name)) for name in COEFFS}) == 1
            assert len(c.A0) == 3 and len(c.B0) == 3
        assert block_key(ab.fourier) == block_key(ab.components[0].fourier)


def parse_ideal_or_error(text):
    """The blocks, or the documented exception type and message."""
    try:
        return ("ok", [ideal_key(ab) for ab in vkt.parse_ideal_txt_from_string(text)])
    except IDEAL_ERRORS as exc:
        return (type(exc).__name__, str(exc))


@pytest.fixture(scope="module")
def scratch(tmp_path_factory):
    """One file reused by every example (hypothesis forbids function-scoped fixtures)."""
    return tmp_path_factory.mktemp("fuzz") / "input.txt"


# --------------------------------------------------------------------------- strategies

NUMBER_TEXTS = st.one_of(
    st.floats(allow_nan=False, allow_infinity=False).map(repr),
    st.integers(-(10**6), 10**6).map(str),
    st.sampled_from(
        [
            "1e308",
            "1e999",
            "-1e999",
            "1e-400",
            "nan",
            "inf",
            "-inf",
            "0x1p3",
            "+.5",
            "-0",
            "1.",
            ".",
            "e5",
            "1e",
            "99999999999999999999999",
        ]
    ),
)

ODD_TEXT = st.sampled_from(
    [
        "\x00",
        "\r",
        "\t",
        " ",
        "%",
        "é",
        "∞",
        "\u00a0",
        "\ufeff",
        ",",
        "\n",
        "<",
        ">",
        '"',
        "/",
        "=",
        "\v",
    ]
)

# Printable noise plus the separators and odd characters that matter to the readers.
TEXT = st.text(
    alphabet=st.one_of(st.characters(blacklist_categories=("Cs",)), ODD_TEXT), max_size=300
)


@st.composite
def fseries_lines(draw):
    """A .fseries text made of rows with 0 to 8 numbers, header lines and blank lines."""
    lines = []
    for _ in range(draw(st.integers(0, 25))):
        kind = draw(st.sampled_from(["row", "row", "row", "header", "blank", "junk"]))
        if kind == "row":
            numbers = draw(st.lists(NUMBER_TEXTS, min_size=0, max_size=8))
            sep = draw(st.sampled_from([" ", "\t", "  ", ","]))
            lines.append(sep.join(numbers) + draw(st.sampled_from(["", " ", "\r", "\t"])))
        elif kind == "header":
            lines.append(
                draw(st.sampled_from(["%", " %", "% "]))
                + draw(TEXT.map(lambda t: t.replace("\n", "")))
            )
        elif kind == "blank":
            lines.append(draw(st.sampled_from(["", " ", "\r", "\t \r"])))
        else:
            lines.append(draw(TEXT).replace("\n", ""))
    return "\n".join(lines) + draw(st.sampled_from(["", "\n", "\r\n"]))


@st.composite
def mutated(draw, base):
    """`base` after a few random edits: inserted, deleted or flipped characters, huge or
    non-finite numbers, very long lines, NUL bytes and non-ASCII text."""
    text = draw(base)
    for _ in range(draw(st.integers(1, 6))):
        pos = draw(st.integers(0, len(text)))
        op = draw(st.sampled_from(["insert", "delete", "flip", "number", "long", "dup"]))
        if op == "insert":
            text = text[:pos] + draw(st.one_of(ODD_TEXT, TEXT)) + text[pos:]
        elif op == "delete":
            text = text[:pos] + text[pos + draw(st.integers(1, 20)) :]
        elif op == "flip" and pos < len(text):
            text = text[:pos] + draw(st.characters(blacklist_categories=("Cs",))) + text[pos + 1 :]
        elif op == "number":
            text = text[:pos] + draw(NUMBER_TEXTS) + text[pos:]
        elif op == "long":
            text = (
                text[:pos]
                + draw(st.sampled_from(["1 ", "x", "0.5 ", "<", "\x00"])) * 5000
                + text[pos:]
            )
        elif op == "dup":
            text = text[:pos] + text[pos : pos + draw(st.integers(1, 200))] + text[pos:]
    return text


FSERIES_FIXTURES = [
    (DATA / "knot.two_blocks.fseries").read_text(),
    *(p.read_text() for p in sorted((DATA / "knot_fseries").glob("*.fseries"))),
    "% N=2\n1 0 0 1 0 0\n0.5 0 0 0.5 0.1 0\n\n2 0 0 2 0 0\n%   more\n3 0 0 3 0 0 trailing\n",
]
IDEAL_FIXTURES = [(DATA / "ideal_small.txt").read_text()]


@st.composite
def ideal_text(draw):
    """Real-looking ideal AB markup: AB elements with attributes, optional Component elements
    and Coeff elements with small indices and comma- or blank-separated triples."""

    def triple():
        sep = draw(st.sampled_from([",", " ", ", "]))
        return sep.join(draw(st.lists(NUMBER_TEXTS, min_size=2, max_size=4)))

    def coeffs():
        return "".join(
            f'<Coeff I="{draw(st.integers(0, 40))}" A="{triple()}" B="{triple()}"'
            f"{draw(st.sampled_from(['/>', '>', ' />']))}\n"
            for _ in range(draw(st.integers(0, 6)))
        )

    parts = []
    for _ in range(draw(st.integers(0, 4))):
        attrs = []
        for name in ("Id", "Conway", "L", "D", "n"):
            if draw(st.booleans()):
                value = draw(st.one_of(NUMBER_TEXTS, st.text(alphabet="abc_3 \t-+.e", max_size=6)))
                attrs.append(f'{name}="{value}"')
        body = (
            "".join(
                f'<Component I="{draw(st.integers(0, 3))}">\n{coeffs()}</Component>\n'
                for _ in range(draw(st.integers(0, 3)))
            )
            or coeffs()
        )
        parts.append(f"<AB {' '.join(attrs)}>\n{body}</AB>\n")
    return "".join(parts)


# --------------------------------------------------------------------------- .fseries

FSERIES_INPUTS = st.one_of(
    TEXT, fseries_lines(), mutated(st.sampled_from(FSERIES_FIXTURES)), mutated(fseries_lines())
)


@settings(max_examples=200)
@given(text=FSERIES_INPUTS)
def test_fseries_string_parser_is_total_and_well_formed(text):
    blocks = vkt.parse_fseries_from_string(text)
    assert_well_formed_fseries(blocks)
    again = vkt.parse_fseries_from_string(text)
    assert [block_key(b) for b in again] == [block_key(b) for b in blocks]


@settings(max_examples=100)
@given(text=FSERIES_INPUTS)
def test_fseries_file_parser_matches_string_parser(scratch, text):
    scratch.write_bytes(text.encode("utf-8"))
    from_file = vkt.parse_fseries_multi(str(scratch))
    assert_well_formed_fseries(from_file)
    assert [block_key(b) for b in from_file] == [
        block_key(b) for b in vkt.parse_fseries_from_string(text)
    ]


@settings(max_examples=100)
@given(text=FSERIES_INPUTS)
def test_load_blocks_is_total_and_well_formed(scratch, text):
    scratch.write_bytes(text.encode("utf-8"))
    knot = vkt.fourier_knot()
    knot.loadBlocks(str(scratch))
    assert_well_formed_fseries(knot.blocks)
    assert all(b.header == "" for b in knot.blocks)
    first = [block_key(b) for b in knot.blocks]
    knot.loadBlocks(str(scratch))
    assert [block_key(b) for b in knot.blocks] == first


@st.composite
def rows_and_separators(draw):
    """Text where every line is a row of exactly six numbers, a '%' header line or an empty
    line: the common ground of the two .fseries grammars."""
    finite = st.floats(allow_nan=False, allow_infinity=False, width=64)
    lines = []
    for _ in range(draw(st.integers(0, 30))):
        kind = draw(st.sampled_from(["row", "row", "row", "header", "blank"]))
        if kind == "row":
            lines.append(" ".join(repr(v) for v in draw(st.lists(finite, min_size=6, max_size=6))))
        elif kind == "header":
            lines.append("%" + draw(st.text(alphabet="abc N=12 \t", max_size=10)))
        else:
            lines.append("")
    eol = draw(st.sampled_from(["\n", "\r\n"]))
    return eol.join(lines) + draw(st.sampled_from(["", eol]))


@settings(max_examples=100)
@given(text=rows_and_separators())
def test_fseries_readers_agree_on_rows_and_header_separators(scratch, text):
    scratch.write_bytes(text.encode("utf-8"))
    knot = vkt.fourier_knot()
    knot.loadBlocks(str(scratch))
    strict = [block_key(b, with_header=False) for b in knot.blocks]
    lenient = [block_key(b, with_header=False) for b in vkt.parse_fseries_multi(str(scratch))]
    assert strict == lenient


# --------------------------------------------------------------------------- ideal AB

IDEAL_INPUTS = st.one_of(
    TEXT, ideal_text(), mutated(st.sampled_from(IDEAL_FIXTURES)), mutated(ideal_text())
)


@settings(max_examples=200)
@given(text=IDEAL_INPUTS)
def test_ideal_parser_is_total_and_well_formed(text):
    try:
        blocks = vkt.parse_ideal_txt_from_string(text)
    except IDEAL_ERRORS:
        blocks = []
    assert_well_formed_ideal(blocks)
    assert parse_ideal_or_error(text) == parse_ideal_or_error(text)


@settings(max_examples=100)
@given(text=IDEAL_INPUTS)
def test_ideal_file_parser_matches_string_parser(scratch, text):
    scratch.write_bytes(text.encode("utf-8"))
    try:
        from_file = ("ok", [ideal_key(ab) for ab in vkt.parse_ideal_txt_multi(str(scratch))])
    except IDEAL_ERRORS as exc:
        from_file = (type(exc).__name__, str(exc))
    expected = parse_ideal_or_error(text)
    if expected[0] != "ok":  # the file reader names the file after the reason
        expected = (expected[0], f"{expected[1]} in {scratch}")
    assert from_file == expected
