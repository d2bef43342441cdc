"""Shared fixtures and NumPy reference helpers for the test suite."""

import math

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


def docstring_text(fn) -> str:
    """The docstring a single-overload function was bound with: pybind11 puts the signature
    line and a blank line in front of it and a line break after it."""
    signature, blank, rest = fn.__doc__.split("\n", 2)
    assert signature.startswith(fn.__name__ + "(") and blank == "" and rest.endswith("\n")
    return rest[:-1]
