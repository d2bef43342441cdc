"""Knot file resolution and the compiled-in resource tables."""

import os
import re

import pytest

ONE_BLOCK = "% one\n1 0 0 1 0 0\n"
TWO_BLOCKS = "% small\n1 0 0 1 0 0\n\n% large\n1 0 0 1 0 0\n0 0 0 0 0.5 0\n"


@pytest.fixture
def default_tables(vkt):
    if vkt.get_embedded_knot_files() or vkt.get_embedded_ideal_files():
        pytest.skip("module built with embedded resources")


def test_default_build_embeds_nothing(vkt, default_tables):
    assert vkt.get_embedded_knot_files() == {}
    assert vkt.get_embedded_ideal_files() == {}


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda v: v.load_embedded_ideal_text(), "Embedded ideal text not found: ideal.txt"),
        (
            lambda v: v.load_embedded_ideal_text("x/ideal2.txt"),
            "Embedded ideal text not found: x/ideal2.txt",
        ),
        (lambda v: v.parse_embedded_ideal_txt(), "Embedded ideal text not found: ideal.txt"),
        (
            lambda v: v.parse_embedded_ideal_ab_by_id("3_1"),
            "Embedded ideal text not found: ideal.txt",
        ),
        (lambda v: v.load_embedded_knot_block("3_1"), "Embedded knot id not found: 3_1"),
    ],
    ids=["ideal-text", "ideal-text-named", "parse-ideal", "parse-ideal-by-id", "knot-block"],
)
def test_default_tables_report_missing_entries(vkt, default_tables, call, message):
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        call(vkt)


# Ideal table lookups on tables the tests build: (table, request, expected text).
IDEAL_LOOKUPS = [
    pytest.param({"data/sub/ideal.txt": "S"}, "ideal.txt", "S", id="base-name-walk"),
    pytest.param({"data/sub/ideal.txt": "S"}, "data/sub/ideal.txt", "S", id="exact-key"),
    pytest.param(
        {"b/ideal.txt": "B", "a/ideal.txt": "A"}, "ideal.txt", "A", id="ascending-key-order"
    ),
    pytest.param(
        {"a/ideal.txt": "A", "ideal.txt": "root"}, "ideal.txt", "root", id="exact-key-before-walk"
    ),
    pytest.param({"c\\d\\ideal.txt": "C"}, "ideal.txt", "C", id="backslash-key"),
    pytest.param({"a\\b/ideal.txt": "mixed"}, "ideal.txt", "mixed", id="last-separator-counts"),
    pytest.param(
        {"z/ideal.txt": "z", "Z/ideal.txt": "Z", "\u00e9/ideal.txt": "e"},
        "ideal.txt",
        "Z",
        id="byte-order-capitals-first",
    ),
]


@pytest.mark.parametrize("table, name, expected", IDEAL_LOOKUPS)
def test_ideal_lookup(hooks, table, name, expected):
    assert hooks.lookup_ideal_text(table, name) == expected


@pytest.mark.parametrize(
    "table, name",
    [
        ({}, "ideal.txt"),
        ({"data/sub/ideal.txt": "S"}, "sub/ideal.txt"),
        ({"data/ideal.txt.bak": "S"}, "ideal.txt"),
        ({"data/ideal.txt": "S"}, "IDEAL.txt"),
    ],
    ids=["empty-table", "request-with-directory", "longer-base-name", "case-differs"],
)
def test_ideal_lookup_not_found(hooks, table, name):
    with pytest.raises(
        RuntimeError, match=f"^{re.escape('Embedded ideal text not found: ' + name)}$"
    ):
        hooks.lookup_ideal_text(table, name)


def test_knot_lookup_takes_the_largest_block(hooks):
    block = hooks.lookup_knot_block({"3_1": TWO_BLOCKS, "4_1": ONE_BLOCK}, "3_1")
    assert (block.header, block.a_x, block.a_z) == ("large", [1.0, 0.0], [0.0, 0.5])


@pytest.mark.parametrize(
    "table, knot_id, message",
    [
        ({"4_1": ONE_BLOCK}, "3_1", "Embedded knot id not found: 3_1"),
        ({"dir/3_1": ONE_BLOCK}, "3_1", "Embedded knot id not found: 3_1"),
        (
            {"3_1": "% header only\n\n1 2 3\n"},
            "3_1",
            "No Fourier block found in embedded knot: 3_1",
        ),
    ],
    ids=["absent", "no-base-name-fallback", "no-block"],
)
def test_knot_lookup_errors(hooks, table, knot_id, message):
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        hooks.lookup_knot_block(table, knot_id)


RELATIVE_DIRS = [
    "src/knot_fseries",
    "src/Knots_FourierSeries",
    "../src/knot_fseries",
    "../src/Knots_FourierSeries",
    "../../src/knot_fseries",
    "../../src/Knots_FourierSeries",
    "knot_fseries",
    "../knot_fseries",
    "share/vkt_core/knot_fseries",
    "../../share/vkt_core/knot_fseries",
]


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A working directory two levels below tmp_path, so '../..' stays inside it, with both
    environment variables unset."""
    cwd = tmp_path / "w1" / "w2"
    cwd.mkdir(parents=True)
    monkeypatch.chdir(cwd)
    monkeypatch.delenv("VKT_KNOT_DATA_DIR", raising=False)
    monkeypatch.delenv("VKT_RESOURCE_DIR", raising=False)
    return cwd


def put(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(ONE_BLOCK)
    return path


def test_search_order(hooks, workdir, tmp_path, monkeypatch):
    data = tmp_path / "data"
    res = tmp_path / "res"
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(data))
    monkeypatch.setenv("VKT_RESOURCE_DIR", str(res))
    candidates = [
        str(data) + "/knot.3_1.fseries",
        str(res) + "/resources/knot_fseries/knot.3_1.fseries",
        str(res) + "/knot_fseries/knot.3_1.fseries",
    ] + [d + "/knot.3_1.fseries" for d in RELATIVE_DIRS]
    for c in candidates:
        put(workdir / c)
    # Removing the winner each time walks the whole order.
    for c in candidates:
        assert hooks.find_knot_fseries_file("3_1") == c
        os.remove(workdir / c)
    assert hooks.find_knot_fseries_file("3_1") == ""


def test_environment_is_read_at_every_call(hooks, workdir, tmp_path, monkeypatch):
    put(workdir / "src/knot_fseries/knot.3_1.fseries")
    put(tmp_path / "data/knot.3_1.fseries")
    assert hooks.find_knot_fseries_file("3_1") == "src/knot_fseries/knot.3_1.fseries"
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(tmp_path / "data") + "/")
    # A trailing separator is kept as it is.
    assert hooks.find_knot_fseries_file("3_1") == str(tmp_path / "data") + "//knot.3_1.fseries"


def test_identifier_is_used_verbatim(hooks, workdir):
    put(workdir / "knot_fseries/knot.knot.3_1.fseries.fseries")
    assert hooks.find_knot_fseries_file("3_1") == ""
    assert hooks.find_knot_fseries_file("knot.3_1.fseries") == (
        "knot_fseries/knot.knot.3_1.fseries.fseries"
    )


def test_directory_named_like_the_file_is_skipped(hooks, workdir):
    (workdir / "src/knot_fseries/knot.3_1.fseries").mkdir(parents=True)
    put(workdir / "knot_fseries/knot.3_1.fseries")
    assert hooks.find_knot_fseries_file("3_1") == "knot_fseries/knot.3_1.fseries"


@pytest.mark.parametrize(
    "knot_id, reachable",
    [
        ("x/../../secret", "secret.fseries"),
        ("a\\b", "data/knot.a\\b.fseries"),
        ("3_1\0", "data/knot.3_1"),
    ],
    ids=["slash-escapes-the-folder", "backslash", "nul-cuts-the-name"],
)
def test_identifier_with_separator_or_nul_is_never_a_path(
    hooks, workdir, tmp_path, monkeypatch, knot_id, reachable
):
    # Each identifier would reach an existing file if it were turned into a path.
    monkeypatch.setenv("VKT_KNOT_DATA_DIR", str(tmp_path / "data"))
    (tmp_path / "data/knot.x").mkdir(parents=True)
    put(tmp_path / reachable)
    assert hooks.find_knot_fseries_file(knot_id) == ""
