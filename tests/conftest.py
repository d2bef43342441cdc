"""Shared fixtures and NumPy reference helpers for the test suite."""

import math
from pathlib import Path

import numpy as np
import pytest

import vktbindings


@pytest.fixture(scope="session")
def vkt():
    """The extension module under test."""
    return vktbindings


@pytest.fixture
def rng():
    """A seeded generator, so random-input tests are reproducible."""
    return np.random.default_rng(20261216)


def circle(n: int, radius: float = 1.0, z: float = 0.0) -> np.ndarray:
    """n points of a circle in the plane z = const, counter-clockwise, as an (n, 3) array."""
    t = 2.0 * math.pi * np.arange(n) / n
    return np.column_stack([radius * np.cos(t), radius * np.sin(t), np.full(n, z)])


@pytest.fixture(scope="session")
def data_dir():
    """The folder of small data files used by the tests."""
    return Path(__file__).parent / "data"


@pytest.fixture(scope="session")
def hooks(vkt):
    """The test-only module that exposes core operations without a binding of their own.

    It returns records of vktbindings' own classes, so vktbindings is imported first."""
    return pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")
