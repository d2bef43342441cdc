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


def bound_docstring(fn) -> str:
    """The docstring a single-overload binding was given, without pybind11's signature block.

    pybind11 renders __doc__ as the signature line, a blank line, the docstring and a final
    newline; a binding without a docstring has only the signature line and its newline.
    """
    signature, _, rest = fn.__doc__.partition("\n")
    assert signature.startswith(fn.__name__ + "(")
    if not rest:
        return ""
    assert rest.startswith("\n") and rest.endswith("\n")
    return rest[1:-1]
