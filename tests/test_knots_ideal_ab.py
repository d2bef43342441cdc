"""Ideal AB text: records, parsing of attributes, components and Coeff rows, lookups."""

import random
import re

import pytest


def ab(attrs, body):
    return f"<AB {attrs}>{body}</AB>"


def coeff(i, a, b, close="/>"):
    return f'<Coeff I="{i}" A="{a}" B="{b}"{close}'


def arrays(block):
    return [block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z]


TREFOIL = ab(
    'Id="3_1" Conway="3" L="16.37" D="1" n="1"',
    '\n<Component I="1">\n'
    + coeff(0, "0.1,0.2,0.3", "0,0,0")
    + "\n"
    + coeff(1, "1, 0, 0", "0 1 0")
    + "\n"
    + coeff(2, "0 0 0.5", "0.25 0 0")
    + "\n</Component>\n"
    '<Component I="2">' + coeff(1, "2 0 0", "0 2 0") + "</Component>\n",
)


def test_records_default_construct(vkt):
    c = vkt.IdealABComponent()
    assert (c.component_index, c.A0, c.B0, arrays(c.fourier)) == (0, [0, 0, 0], [0, 0, 0], [[]] * 6)
    b = vkt.IdealABBlock()
    assert (b.id, b.conway, b.L, b.D, b.n, b.components) == ("", "", 0.0, 0.0, 1, [])


def test_block_with_two_components(vkt):
    (block,) = vkt.parse_ideal_txt_from_string("text before " + TREFOIL + " text after")
    assert (block.id, block.conway, block.L, block.D, block.n) == ("3_1", "3", 16.37, 1.0, 1)
    first, second = block.components
    assert (first.component_index, first.A0, first.B0) == (1, [0.1, 0.2, 0.3], [0, 0, 0])
    assert first.fourier.header == "% ideal component"
    assert arrays(first.fourier) == [[1, 0], [0, 0.25], [0, 0], [1, 0], [0, 0.5], [0, 0]]
    assert (second.component_index, arrays(second.fourier)) == (2, [[2], [0], [0], [2], [0], [0]])
    assert arrays(block.fourier) == arrays(first.fourier)
    assert block.fourier.header == "% ideal component"


def test_fourier_property_refers_to_the_record(vkt):
    block = vkt.IdealABBlock()
    f = block.fourier
    f.a_x = [3.0]
    assert block.fourier.a_x == [3.0]
    comps = block.components
    comps.append(vkt.IdealABComponent())
    assert block.components == []  # a new list on every read


@pytest.mark.parametrize(
    "content",
    ["", "no markup", '<AB Id="a">' + coeff(1, "1 2 3", "4 5 6"), '<AB Id="a"', "</AB><AB"],
    ids=["empty", "no-ab", "no-closing-tag", "no-tag-end", "closing-before-opening"],
)
def test_no_complete_ab_element_gives_nothing(vkt, content):
    assert vkt.parse_ideal_txt_from_string(content) == []


def test_scanning_stops_at_an_unclosed_element(vkt):
    text = ab('Id="a"', coeff(1, "1 1 1", "0 0 0")) + '<AB Id="b">' + ab('Id="c"', "")
    # The second start tag's first "</AB>" closes it: "c"'s start tag is part of b's body.
    assert [b.id for b in vkt.parse_ideal_txt_from_string(text)] == ["a", "b"]
    assert [b.id for b in vkt.parse_ideal_txt_from_string(ab('Id="a"', "") + "<AB")] == ["a"]


def one_block(vkt, attrs="", body=""):
    (block,) = vkt.parse_ideal_txt_from_string(ab(attrs, body))
    return block


@pytest.mark.parametrize(
    "attrs, expected",
    [
        ("", 1),
        ('n="0"', 1),
        ('n="-3"', 1),
        ('n="abc"', 1),
        ('n="7"', 7),
        ('n=" 7\t"', 7),
        ('n="+7"', 7),
        ('n="7x"', 7),
        ('n="99999999999"', 1),
        ('n="+-7"', 1),
        ('n=""', 1),
    ],
    ids=[
        "absent",
        "zero",
        "negative",
        "letters",
        "seven",
        "blanks",
        "plus",
        "prefix",
        "beyond-int",
        "two-signs",
        "empty",
    ],
)
def test_n_attribute(vkt, attrs, expected):
    assert one_block(vkt, attrs).n == expected


@pytest.mark.parametrize(
    "attrs, expected",
    [
        ("", 0.0),
        ('L=" 16.37 "', 16.37),
        ('L="1e2"', 100.0),
        ('L="2.5abc"', 2.5),
        ('L="1e"', 1.0),
        ('L="-.5"', -0.5),
        ('L="0x10"', 0.0),
        ('L=""', 0.0),
        ('XL="4"', 4.0),
    ],
    ids=[
        "absent",
        "trimmed",
        "exponent",
        "prefix",
        "incomplete-exponent",
        "leading-point",
        "hex-reads-zero",
        "empty-value-skipped",
        "substring-match",
    ],
)
def test_L_attribute(vkt, attrs, expected):
    assert one_block(vkt, attrs).L == expected


@pytest.mark.parametrize(
    "value, error, message",
    [
        ("  ", ValueError, "invalid stod argument"),
        ("abc", ValueError, "invalid stod argument"),
        ("inf", ValueError, "invalid stod argument"),
        ("1e999", IndexError, "stod argument out of range"),
    ],
    ids=["blanks", "letters", "infinity-spelling", "overflow"],
)
@pytest.mark.parametrize("attr", ["L", "D"])
def test_unreadable_L_or_D_fails_the_whole_parse(vkt, attr, value, error, message):
    # The message names the attribute, its text and the element (and the file, below).
    text = ab('Id="ok"', "") + ab(f'{attr}="{value}"', "")
    where = f'attribute {attr}="{value}" of an <AB> element with no Id'
    with pytest.raises(error, match=f"^{re.escape(f'{message}: {where}')}$"):
        vkt.parse_ideal_txt_from_string(text)
    text = ab('Id="ok"', "") + ab(f'Id="4_1" {attr}="{value}"', "")
    where = f'attribute {attr}="{value}" of <AB Id="4_1">'
    with pytest.raises(error, match=f"^{re.escape(f'{message}: {where}')}$"):
        vkt.parse_ideal_txt_from_string(text)


def test_an_unreadable_number_in_a_file_names_the_file(vkt, tmp_path):
    path = tmp_path / "ideal.txt"
    path.write_text(ab('Id="3_1" L="abc"', ""))
    message = f'invalid stod argument: attribute L="abc" of <AB Id="3_1"> in {path}'
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        vkt.parse_ideal_txt_multi(str(path))
    # A pathlib.Path is accepted where a path string is.
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        vkt.parse_ideal_txt_multi(path)


def test_string_attributes(vkt):
    block = one_block(vkt, 'Conway="" Id="a b&amp;"')
    assert (block.id, block.conway) == ("a b&amp;", "")
    assert one_block(vkt, 'Id="" XId="x"').id == "x"  # an empty Id value does not match


def test_body_without_components_is_component_one(vkt):
    block = one_block(
        vkt, body=coeff(1, "1 2 3", "4 5 6") + "<Components>" + coeff(2, "1 1 1", "0 0 0")
    )
    (c,) = block.components
    assert c.component_index == 1
    assert arrays(c.fourier) == [[1, 1], [4, 0], [2, 1], [5, 0], [3, 1], [6, 0]]


@pytest.mark.parametrize(
    "body, expected",
    [
        ("<Component>" + coeff(1, "1 0 0", "0 0 0") + "</Component>", [(0, [1])]),
        ('<Component I=" 12">' + coeff(1, "1 0 0", "0 0 0") + "</Component>", [(12, [1])]),
        ('<Component I="x">' + "</Component>", [(0, [])]),
        ('<Component-a I="4"></Component><Component_b I="5"></Component>', [(4, [])]),
        ('<Component I="1"></Component><Component I="2">', [(1, [])]),
    ],
    ids=["no-index", "index-with-blanks", "unreadable-index", "word-boundary", "unclosed"],
)
def test_component_elements(vkt, body, expected):
    block = one_block(vkt, body=body)
    assert [(c.component_index, c.fourier.a_x) for c in block.components] == expected


@pytest.mark.parametrize(
    "body, a_x, b_z",
    [
        (coeff(1, "1 0 0", "0 0 1") + coeff(3, "3 0 0", "0 0 3"), [1, 0, 3], [1, 0, 3]),
        (coeff(1, "1 0 0", "0 0 1") + coeff(1, "5 0 0", "0 0 5"), [5], [5]),
        (coeff(1, "1 0", "0 0 1"), [], []),
        (coeff(1, "1 0 0", "0 0 1") + coeff(2, "1,2", "0 0 1"), [1], [1]),
        (coeff(1, "1,0,0", "0, 0 ,1") + coeff(2, "2 0 0 9", "0 0 2 junk"), [1, 2], [1, 2]),
        ('<Coeff\n I="\t1"\tA="1 0 0"\n B="0 0 1" >', [1], [1]),
        (coeff(1, "1 0 0", "0 0 1", "></Coeff>"), [1], [1]),
        ('<Coeff I="1" B="0 0 1" A="1 0 0"/>', [], []),
        ('<Coeff I="1"A="1 0 0" B="0 0 1"/>', [], []),
        ('<Coeff I="1" A="" B="0 0 1"/>' + coeff(2, "2 0 0", "0 0 2"), [0, 2], [0, 2]),
        ('<CoeffI="1" A="1 0 0" B="0 0 1"/>', [], []),
        ('<Coeff I="1" A="1 0 0" B="0 0 1" / >', [], []),
    ],
    ids=[
        "gap-filled-with-zero",
        "later-duplicate-wins",
        "two-number-triple-ignored",
        "later-short-triple-ignored",
        "commas-blanks-and-extra-text",
        "blank-runs-and-newlines",
        "not-self-closing",
        "attributes-out-of-order",
        "no-blank-between-attributes",
        "empty-value",
        "no-blank-after-tag-name",
        "blank-inside-closing",
    ],
)
def test_coeff_elements(vkt, body, a_x, b_z):
    c = one_block(vkt, body=body).components[0]
    assert (c.fourier.a_x, c.fourier.b_z) == (a_x, b_z)


def test_constant_coefficients_only(vkt):
    c = one_block(vkt, body=coeff(0, "1 2 3", "10 20 30")).components[0]
    assert (c.A0, c.B0, arrays(c.fourier)) == ([1, 2, 3], [10, 20, 30], [[]] * 6)


@pytest.mark.parametrize(
    "body",
    ['<Component I="2147483648"></Component>', coeff(2147483648, "1 0 0", "0 0 1")],
    ids=["component-index", "coeff-index"],
)
def test_index_beyond_int_fails_the_parse(vkt, body):
    element = "Component" if body.startswith("<Component") else "Coeff"
    message = f'stoi argument out of range: attribute I="2147483648" of a <{element}>'
    with pytest.raises(IndexError, match=f"^{re.escape(message)}$"):
        one_block(vkt, body=body)


@pytest.mark.parametrize(
    "index", [2147483647, 1048577, 99999999], ids=["int-max", "limit-plus-one", "eight-digits"]
)
def test_index_beyond_the_harmonic_limit_fails_before_allocating(vkt, index):
    """The arrays are sized by the largest index, so a stray index near INT_MAX would ask for
    about 100 GB (MemoryError or a crash) unless the text is rejected first."""
    body = coeff(1, "1 0 0", "0 1 0") + coeff(index, "1 0 0", "0 0 1")
    message = (
        f"parse_ideal_txt_from_string: Coeff I={index} exceeds the largest harmonic index 1048576"
    )
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        one_block(vkt, body=body)


def test_index_at_the_harmonic_limit_is_accepted(vkt):
    c = one_block(vkt, body=coeff(1048576, "1 2 3", "4 5 6")).components[0]
    a_x, b_z = c.fourier.a_x, c.fourier.b_z  # each read builds a new list of 2^20 floats
    assert (len(a_x), len(b_z)) == (1048576, 1048576)
    assert (a_x[-1], b_z[-1], a_x[0], b_z[0]) == (1.0, 6.0, 0.0, 0.0)


def test_unrecorded_coeff_with_a_huge_index_is_ignored(vkt):
    """A Coeff whose triple does not read is ignored, so its index sizes nothing."""
    c = one_block(vkt, body=coeff(2147483647, "1 0", "0 0 1") + coeff(2, "1 0 0", "0 0 1"))
    assert len(c.fourier.a_x) == 2


def test_parse_file_and_missing_file(vkt, data_dir, tmp_path):
    blocks = vkt.parse_ideal_txt_multi(str(data_dir / "ideal_small.txt"))
    assert [(b.id, len(b.components)) for b in blocks] == [("3_1", 1), ("L2a1", 2)]
    missing = str(tmp_path / "ideal.txt")
    with pytest.raises(
        RuntimeError, match=f"^{re.escape('parse_ideal_txt_multi: cannot open file: ' + missing)}$"
    ):
        vkt.parse_ideal_txt_multi(missing)


def test_index_of_ideal_id(vkt):
    blocks = vkt.parse_ideal_txt_from_string(ab('Id="a"', "") + ab('Id="b"', "") + ab('Id="b"', ""))
    blocks[2].conway = "third"
    assert vkt.index_of_ideal_id([], "a") == -1
    assert vkt.index_of_ideal_id(blocks, "b") == 1
    assert vkt.index_of_ideal_id(blocks, "B") == -1


@pytest.mark.parametrize(
    "fields, expected",
    [
        ({}, 'AB Id="" Conway="" L="0.000000" D="0.000000" n="1"'),
        (
            {"id": "3_1", "conway": "3", "L": 16.37, "D": 1.0, "n": 1},
            'AB Id="3_1" Conway="3" L="16.370000" D="1.000000" n="1"',
        ),
        (
            {"id": 'q"x', "L": -2.5e-7, "D": 1e20, "n": -4},
            'AB Id="q"x" Conway="" L="-0.000000" D="100000000000000000000.000000" n="-4"',
        ),
    ],
    ids=["default", "trefoil", "no-escaping-and-wide-values"],
)
def test_format_ideal_ab_header(vkt, fields, expected):
    block = vkt.IdealABBlock()
    for name, value in fields.items():
        setattr(block, name, value)
    assert vkt.format_ideal_ab_header(block) == expected


BY_ID_TEXT = (
    ab('Id="3_1a"', coeff(1, "1 0 0", "0 0 0"))
    + ab('XId="3_1"', coeff(1, "2 0 0", "0 0 0"))
    + ab('Id="3_1"', coeff(1, "3 0 0", "0 0 0"))
    + '<AB Id="open">'
)


@pytest.mark.parametrize(
    "ab_id, a_x",
    [("3_1", [2]), ("3_1a", [1])],
    ids=["substring-match-on-other-attribute", "exact-value"],
)
def test_by_id_lookup(hooks, ab_id, a_x):
    assert hooks.parse_ideal_ab_by_id_from_string(BY_ID_TEXT, ab_id).fourier.a_x == a_x


@pytest.mark.parametrize(
    "ab_id", ["3_", "open", "missing", ""], ids=["prefix", "unclosed", "absent", "empty"]
)
def test_by_id_lookup_not_found(hooks, ab_id):
    message = "parse_ideal_ab_by_id_from_string: AB Id not found: " + ab_id
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        hooks.parse_ideal_ab_by_id_from_string(BY_ID_TEXT, ab_id)


def test_large_text_with_large_components(vkt):
    # About 10 MB; a backtracking regular-expression engine overflows its stack on bodies
    # like these.
    def rows(count, scale):
        return "\n".join(coeff(k, f"{scale * k}.25, 0.5, -1", f"0 {k}.75 0") for k in range(count))

    big = ab(
        'Id="big" n="2"',
        f'<Component I="1">{rows(70000, 1)}</Component>'
        f'<Component I="2">{rows(70000, 2)}</Component>',
    ) + ab('Id="implicit"', rows(40000, 3))
    assert len(big) > 10_000_000
    first, second = vkt.parse_ideal_txt_from_string(big)
    assert [c.component_index for c in first.components] == [1, 2]
    c2 = first.components[1]
    assert len(c2.fourier.a_x) == 69999
    assert (c2.A0, c2.fourier.a_x[-1], c2.fourier.b_y[-1]) == ([0.25, 0.5, -1], 139998.25, 69999.75)
    assert len(second.components[0].fourier.b_y) == 39999


# An independent reading of the same markup with Python's regular expressions (ASCII classes,
# as the classic locale gives), used as an oracle on generated texts.
PATTERN = {
    "id": re.compile(r'Id="([^"]+)"', re.ASCII),
    "conway": re.compile(r'Conway="([^"]*)"', re.ASCII),
    "L": re.compile(r'L="([^"]+)"', re.ASCII),
    "D": re.compile(r'D="([^"]+)"', re.ASCII),
    "n": re.compile(r'n="([^"]+)"', re.ASCII),
}
COMPONENT = re.compile(r"<Component\b([^>]*)>([\s\S]*?)</Component>", re.ASCII)
INDEX = re.compile(r'I="\s*([0-9]+)"', re.ASCII)
COEFF = re.compile(r'<Coeff\s+I="\s*([0-9]+)"\s+A="([^"]+)"\s+B="([^"]+)"\s*/?>', re.ASCII)


def reference_component(tag, content):
    m = INDEX.search(tag)
    recorded = {}
    for c in COEFF.finditer(content):
        try:
            a, b = ([float(v) for v in g.replace(",", " ").split()[:3]] for g in c.group(2, 3))
        except ValueError:
            continue
        if len(a) == 3 and len(b) == 3:
            recorded[int(c.group(1))] = (a, b)
    K = max(recorded, default=0)
    cols = [[0.0] * K for _ in range(6)]
    for k, (a, b) in recorded.items():
        if k:
            for axis in range(3):
                cols[2 * axis][k - 1], cols[2 * axis + 1][k - 1] = a[axis], b[axis]
    zero = [0.0, 0.0, 0.0]
    return (int(m.group(1)) if m else 0, *recorded.get(0, (zero, zero)), cols)


def reference_parse(text):
    out, pos = [], 0
    while (start := text.find("<AB", pos)) >= 0:
        gt = text.find(">", start)
        end = text.find("</AB>", gt) if gt >= 0 else -1
        if end < 0:
            break
        tag, body = text[start : gt + 1], text[gt + 1 : end]
        attr = {k: (m.group(1) if (m := p.search(tag)) else None) for k, p in PATTERN.items()}
        comps = [
            reference_component("<Component" + m.group(1) + ">", m.group(2))
            for m in COMPONENT.finditer(body)
        ] or [reference_component('<Component I="1">', body)]
        out.append(
            (
                attr["id"] or "",
                attr["conway"] or "",
                float(attr["L"] or 0),
                float(attr["D"] or 0),
                max(1, int(attr["n"])) if attr["n"] else 1,
                comps,
            )
        )
        pos = end + 5
    return out


def summary(blocks):
    return [
        (
            b.id,
            b.conway,
            b.L,
            b.D,
            b.n,
            [(c.component_index, c.A0, c.B0, arrays(c.fourier)) for c in b.components],
        )
        for b in blocks
    ]


ATTRIBUTE_FRAGMENTS = [
    " ",
    "\n",
    '"',
    "x",
    ">",
    'Id="k1"',
    ' Id="k2" ',
    'Id=""',
    'XId="k3"',
    'Conway=""',
    'Conway="3a"',
    'L="1.5"',
    'D="2"',
    'n="3"',
    'n="0"',
    "I=",
]
BODY_FRAGMENTS = [
    " ",
    "\n",
    "\t",
    '"',
    "x",
    ">",
    "<Component",
    "<Component>",
    '<Component I="2">',
    '<Component I=" 3" x="y">',
    "<Components>",
    "<Component_",
    "<Component-",
    "</Component>",
    "</Component",
    '<Coeff I="1" A="1,2,3" B="4 5 6"/>',
    '<Coeff  I="0"\nA="1 2 3" B="0,0,0">',
    '<Coeff I="2" A="1 2" B="1 2 3"/>',
    '<Coeff I="3" B="1 2 3" A="1 2 3"/>',
    '<Coeff I=" 4"\tA="7,8,9"\tB="1, 1, 1" />',
    '<Coeff I="1" A="9 9 9" B="9 9 9"></Coeff>',
    "<Coeff",
    ' I="5"',
    ' A="1 1 1"',
    ' B="2 2 2"',
    "/>",
    "I=",
    "A=",
    "B=",
    "<AB",
    "</AB",
]


def generated_text(gen):
    """One to three AB elements, each structural piece left out now and then."""

    def piece(text):
        return text if gen.random() < 0.9 else gen.choice(["", "x", '"'])

    def run(fragments, most):
        return "".join(gen.choice(fragments) for _ in range(gen.randint(0, most)))

    return "".join(
        piece("<AB")
        + run(ATTRIBUTE_FRAGMENTS, 5)
        + piece(">")
        + run(BODY_FRAGMENTS, 25)
        + piece("</AB>")
        + run(BODY_FRAGMENTS, 2)
        for _ in range(gen.randint(1, 3))
    )


def test_scanner_agrees_with_regular_expressions(vkt):
    gen = random.Random(7)
    for _ in range(1000):
        text = generated_text(gen)
        assert summary(vkt.parse_ideal_txt_from_string(text)) == reference_parse(text), text
