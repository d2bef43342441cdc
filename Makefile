# Set-up and everyday commands. Every target finds Python 3.13, owns .venv and installs
# what it needs, so a fresh clone needs nothing but a C++ compiler and Python 3.13.

.DEFAULT_GOAL := help
SHELL := /bin/bash

VENV := .venv
VPY := $(VENV)/bin/python
PIP := $(VPY) -m pip --disable-pip-version-check -q

# python3.13 on the PATH when it runs (a pyenv shim may exist yet fail), else the newest
# 3.13 under pyenv's versions folder.
PYTHON313 := $(or $(shell python3.13 -c 'import sys; print(sys.executable)' 2>/dev/null),$(lastword $(sort $(wildcard $(or $(PYENV_ROOT),$(shell pyenv root 2>/dev/null),$(HOME)/.pyenv)/versions/3.13*/bin/python3.13))))

# Warnings are errors in every build made here; a plain `pip install .` keeps them warnings.
# The test-hook module is built too, for the test suite.
BUILD_FLAGS := -Ccmake.define.VKT_WERROR=ON -Ccmake.define.VKT_TEST_HOOKS=ON

# Extra pytest arguments, for example: make test PYTEST_ARGS='tests/test_biot_savart.py -x'
PYTEST_ARGS ?=

SOURCES := $(shell find src python cmake tests/hooks -type f 2>/dev/null) CMakeLists.txt pyproject.toml

# The sanitizer build installs into its own folder, which shadows the plain module on
# PYTHONPATH; the ASan runtime must be preloaded because the interpreter is not instrumented,
# and libstdc++ with it so that ASan's exception interceptors find the real __cxa_throw. An
# allocation too large to make returns null as it does without ASan, so that the code that
# refuses it (MemoryError, std::bad_alloc) is what the run exercises.
SAN_SITE := build/sanitize-site
SAN_ENV := PYTHONPATH=$(SAN_SITE) \
	LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libstdc++.so)" \
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:exitcode=99:allocator_may_return_null=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The C++ sources clang-format checks and formats: the core, the bindings and the test hooks.
CXX_SOURCES = $(shell find src tests/hooks -name '*.cpp' -o -name '*.hpp')

.PHONY: help demo test test-slow docs test-hypvol-sweep test-hypvol-pure-sweep bench sanitize lint typecheck format clean

help:
	@echo "make help       list these targets"
	@echo "make demo       build the module into $(VENV) and run the demo"
	@echo "make test       build the module and run the test suite"
	@echo "make test-slow  the full sweeps the ordinary run samples (minutes)"
	@echo "make docs       run every example of the docs, then build the site into build/site (strict)"
	@echo "make test-hypvol-pure-sweep  every prime knot up to 12 crossings on the pure-Python volume path"
	@echo "make bench      build the module and run the benchmarks"
	@echo "make sanitize   build with ASan and UBSan and run the test suite under them"
	@echo "make lint       ruff (lint and format) over all Python, clang-format over all C++, then typecheck"
	@echo "make typecheck  mypy --strict over vkt, the examples and the stubs; stubtest"
	@echo "make format     rewrite the C++ sources in the committed clang-format style"
	@echo "make clean      remove the build folder and $(VENV)"

$(VPY):
	@if [ -z "$(PYTHON313)" ]; then \
	  echo "error: Python 3.13 not found: neither python3.13 on the PATH nor a 3.13 under pyenv's versions folder" >&2; \
	  exit 1; \
	fi
	$(PYTHON313) -m venv $(VENV)
	$(PIP) install --upgrade pip

# Build requirements come from pyproject.toml, so the list lives in one place.
$(VENV)/.build-deps: pyproject.toml | $(VPY)
	$(VPY) -c "import tomllib; print(*tomllib.load(open('pyproject.toml', 'rb'))['build-system']['requires'], sep='\n')" \
	  | xargs $(PIP) install numpy
	@touch $@

# Rebuilds into the persistent build/ folder: only changed sources recompile.
$(VENV)/.installed: $(SOURCES) $(VENV)/.build-deps
	$(PIP) install --no-build-isolation --no-deps $(BUILD_FLAGS) .
	@touch $@

$(VENV)/.group-%: pyproject.toml | $(VPY)
	$(PIP) install --group $*
	@touch $@

demo: $(VENV)/.installed $(VENV)/.group-demo
	$(VPY) examples/demo.py

test: $(VENV)/.installed $(VENV)/.group-test
	$(VPY) -m pytest $(PYTEST_ARGS)

# The full sweeps that the ordinary run samples (minutes).
test-slow: $(VENV)/.installed $(VENV)/.group-test
	$(VPY) -m pytest -m slow $(PYTEST_ARGS)

# The docs: every code block and doctest of the pages, the README and vkt's docstrings runs
# first, then MkDocs builds the site; any warning (a broken link or reference) fails it.
# NO_MKDOCS_2_WARNING silences the theme's banner about its successor (see docs/contributing.md).
docs: $(VENV)/.installed $(VENV)/.group-test $(VENV)/.group-docs
	$(VPY) -m pytest -q -p no:cacheprovider tests/test_docs.py
	NO_MKDOCS_2_WARNING=1 $(VENV)/bin/mkdocs build --strict --quiet
	@echo "site: build/site/index.html"

# Every prime knot up to 12 crossings through the native volume solver (about 10 s).
test-hypvol-sweep: $(VENV)/.installed $(VENV)/.group-test
	VKT_HYPVOL_SWEEP=1 $(VPY) -m pytest tests/test_hypvol_native.py -q -k sweep

# The same knots through the standard-library solver, with its timing distribution (minutes).
test-hypvol-pure-sweep: $(VENV)/.installed $(VENV)/.group-test
	VKT_HYPVOL_PURE_SWEEP=1 $(VPY) -m pytest tests/test_hypvol_pure.py -q -s -k sweep

bench: $(VENV)/.installed $(VENV)/.group-bench
	@set -e; for script in bench/bench_*.py; do $(VPY) $$script; done

$(SAN_SITE)/.installed: $(SOURCES) $(VENV)/.build-deps
	$(PIP) install --no-build-isolation --no-deps --upgrade --target $(SAN_SITE) $(BUILD_FLAGS) \
	  -Cbuild-dir=build/sanitize -Ccmake.define.VKT_SANITIZE=ON -Ccmake.build-type=RelWithDebInfo .
	@touch $@

sanitize: $(SAN_SITE)/.installed $(VENV)/.group-test
	$(SAN_ENV) $(VPY) -m pytest -p no:cacheprovider $(PYTEST_ARGS)

# Checks only: nothing is rewritten. All three checks run, so one pass lists every finding;
# any finding fails the target.
lint: $(VENV)/.group-lint
	@status=0; \
	$(VENV)/bin/ruff check . || status=1; \
	$(VENV)/bin/ruff format --check . || status=1; \
	$(VENV)/bin/clang-format --dry-run -Werror $(CXX_SOURCES) || status=1; \
	exit $$status
	$(MAKE) --no-print-directory typecheck

format: $(VENV)/.group-format
	$(VENV)/bin/clang-format -i $(CXX_SOURCES)

# Static types: mypy --strict over the package, the typed examples and the stubs of
# vktbindings, then stubtest, which compares the stubs with the built modules.
TYPED_EXAMPLES := $(wildcard examples/*.py)

typecheck: $(VENV)/.installed $(VENV)/.group-typecheck
	cd python && ../$(VENV)/bin/mypy --strict vkt vktbindings.pyi
	$(VENV)/bin/mypy --strict $(TYPED_EXAMPLES)
	$(VENV)/bin/stubtest --allowlist python/stubtest-allowlist.txt vktbindings vkt._native

clean:
	rm -rf build $(VENV)
