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
