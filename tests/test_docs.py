"""The docs cannot drift from the code: every example in them runs and every picture has a script.

Each page of docs/ and the README runs as a reader would type it: its ``python`` blocks are
executed and its ``pycon`` blocks checked as doctests (ELLIPSIS on), in order, in one
namespace per page, in a scratch folder. The examples in vkt's docstrings run the same way.
"""

from __future__ import annotations

import doctest
import importlib
import importlib.util
import pkgutil
import re
import textwrap
from pathlib import Path

import pytest

import vkt

ROOT = Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"
PAGES = sorted(DOCS.rglob("*.md")) + [ROOT / "README.md"]

# A fenced block, possibly indented inside a list item: its info string and its text.
FENCE = re.compile(
    r"^(?P<indent>[ ]*)```(?P<info>[^\n`]*)\n(?P<body>.*?)^(?P=indent)```[ ]*$",
    re.MULTILINE | re.DOTALL,
)
DOCTEST_FLAGS = doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE


def code_blocks(page: Path) -> list[tuple[str, int, str]]:
    """The (language, first line, text) of each fenced block of the page, in order."""
    text = page.read_text(encoding="utf-8")
    blocks = []
    for match in FENCE.finditer(text):
        language = match["info"].strip().split(" ")[0]
        line = text.count("\n", 0, match.start("body")) + 1
        blocks.append((language, line, textwrap.dedent(match["body"])))
    return blocks


def run_doctest(test: doctest.DocTest) -> None:
    """Run one doctest; a failure fails the test with doctest's own report."""
    report: list[str] = []
    runner = doctest.DocTestRunner(optionflags=DOCTEST_FLAGS)
    result = runner.run(test, out=report.append, clear_globs=False)
    if result.failed:
        pytest.fail("".join(report), pytrace=False)


@pytest.fixture
def reader(tmp_path, monkeypatch):
    """A fresh folder to run in, pictures drawn off screen, and no figure left open after."""
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("MPLBACKEND", "Agg")
    yield
    try:
        import matplotlib.pyplot as plt
    except ImportError:
        return
    plt.close("all")


@pytest.mark.parametrize("page", PAGES, ids=lambda page: str(page.relative_to(ROOT)))
def test_examples_of_the_page_run(page, reader):
    namespace: dict[str, object] = {"__name__": "__docs__"}
    name = str(page.relative_to(ROOT))
    for language, line, body in code_blocks(page):
        if language == "python":
            code = compile("\n" * (line - 1) + body, name, "exec")
            exec(code, namespace)
        elif language == "pycon":
            test = doctest.DocTestParser().get_doctest(body, namespace, name, name, line - 1)
            run_doctest(test)
            namespace.update(test.globs)


VKT_MODULES = sorted(
    ["vkt"] + [f"vkt.{info.name}" for info in pkgutil.iter_modules(vkt.__path__)],
)
# Examples known to be wrong, with what is wrong; strict xfail, so a fix shows up as a failure
# until its entry is removed.
KNOWN_WRONG: dict[str, str] = {}


@pytest.mark.parametrize(
    "module_name",
    [
        pytest.param(name, marks=pytest.mark.xfail(reason=KNOWN_WRONG[name], strict=True))
        if name in KNOWN_WRONG
        else name
        for name in VKT_MODULES
    ],
)
def test_docstring_examples_run(module_name, reader):
    module = importlib.import_module(module_name)
    for test in doctest.DocTestFinder(recurse=True).find(module, module_name):
        if test.examples:
            run_doctest(test)


def load_figure_table():
    path = DOCS / "figures" / "make_figures.py"
    spec = importlib.util.spec_from_file_location("make_figures", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.FIGURES


IMAGE_LINK = re.compile(r"!\[[^\]]*\]\((?P<target>[^)\s]+)\)")
LINK = re.compile(r"(?<!!)\[[^\]]*\]\((?P<target>[^)\s#]+)(?:#[^)]*)?\)")


def test_every_picture_of_the_docs_is_drawn_by_a_script():
    figures = load_figure_table()
    pictures = {path.name for path in DOCS.rglob("*.png")}
    assert pictures == set(figures)
    for figure in figures.values():
        assert (ROOT / figure.command[0]).is_file()


@pytest.mark.parametrize("page", PAGES, ids=lambda page: str(page.relative_to(ROOT)))
def test_pictures_and_local_links_of_the_page_exist(page):
    # MkDocs checks the links between pages; this covers the README, which it does not build.
    text = page.read_text(encoding="utf-8")
    targets = [m["target"] for m in IMAGE_LINK.finditer(text)]
    targets += [m["target"] for m in LINK.finditer(text) if "://" not in m["target"]]
    missing = [target for target in targets if not (page.parent / target).exists()]
    assert missing == []


def test_readme_starts_with_the_two_set_up_commands():
    set_up = code_blocks(ROOT / "README.md")[0]
    assert set_up[0] == "sh"
    assert "make demo" in set_up[2] and "make test" in set_up[2]
