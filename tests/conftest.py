"""Shared fixtures and test-data builders for the test suite."""

import functools
import json
import math
from pathlib import Path

import numpy as np
import pytest
from hypothesis import HealthCheck, settings

import vktbindings
from reference import knotinfo_prime_knots

# Property tests run the same examples on every machine (derandomize), keep no example
# database on disk, and have no per-example deadline: under the sanitizer build a call runs
# several times slower, and a timing-based failure would be noise.
settings.register_profile(
    "vkt",
    deadline=None,
    derandomize=True,
    database=None,
    max_examples=100,
    suppress_health_check=[HealthCheck.too_slow],
)
settings.load_profile("vkt")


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


@functools.cache
def knotinfo_codes(max_crossings):
    """KnotInfo's prime knots from 3 to max_crossings crossings: name -> (PD code, row). Read
    once per session (reading the database takes seconds)."""
    database = pytest.importorskip("database_knotinfo")
    rows = {}
    for row in database.link_list():
        number = row.get("crossing_number", "")
        if "_" in row.get("name", "") and number.isdigit() and 3 <= int(number) <= max_crossings:
            rows[row["name"]] = (json.loads(row["pd_notation"]), row)
    return rows


@pytest.fixture(scope="session")
def knotinfo_knots():
    """KnotInfo's prime knots up to ten crossings: name -> database row, in table order."""
    database = pytest.importorskip("database_knotinfo")
    return knotinfo_prime_knots(database.link_list(), max_crossings=10)


@pytest.fixture(scope="session")
def data_dir():
    """The folder of small data files used by the tests."""
    return Path(__file__).parent / "data"


@pytest.fixture(scope="session")
def hooks(vkt):
    """The test-only module that exposes core operations without a binding of their own.

    It returns records of vktbindings' own classes, so vktbindings is imported first."""
    return pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")


def fourier_block(**coefficients) -> vktbindings.FourierBlock:
    """A FourierBlock with the given coefficient lists; lists not named stay empty."""
    block = vktbindings.FourierBlock()
    for name, values in coefficients.items():
        setattr(block, name, [float(v) for v in values])
    return block


def unit_circle_block() -> vktbindings.FourierBlock:
    """r(s) = (cos s, sin s, 0)."""
    return fourier_block(a_x=[1], b_x=[0], a_y=[0], b_y=[1], a_z=[0], b_z=[0])


def trefoil_block(big_r: float = 2.0, small_r: float = 0.75) -> vktbindings.FourierBlock:
    """The (2, 3) torus knot ((R + r cos 3s) cos 2s, (R + r cos 3s) sin 2s, r sin 3s), whose
    products of harmonics expand exactly into harmonics 1, 2, 3 and 5."""
    h = small_r / 2.0
    return fourier_block(
        a_x=[h, big_r, 0, 0, h],
        b_x=[0, 0, 0, 0, 0],
        a_y=[0, 0, 0, 0, 0],
        b_y=[-h, big_r, 0, 0, h],
        a_z=[0, 0, 0, 0, 0],
        b_z=[0, 0, small_r, 0, 0],
    )


def trefoil_points(s, big_r: float = 2.0, small_r: float = 0.75) -> np.ndarray:
    """Points of the (2, 3) torus knot from its product form, as an (n, 3) array."""
    s = np.asarray(s, dtype=float)
    rho = big_r + small_r * np.cos(3 * s)
    return np.column_stack([rho * np.cos(2 * s), rho * np.sin(2 * s), small_r * np.sin(3 * s)])


def trefoil_velocity(s, big_r: float = 2.0, small_r: float = 0.75) -> np.ndarray:
    """dr/ds of the (2, 3) torus knot from its product form, as an (n, 3) array."""
    s = np.asarray(s, dtype=float)
    rho = big_r + small_r * np.cos(3 * s)
    drho = -3 * small_r * np.sin(3 * s)
    return np.column_stack(
        [
            drho * np.cos(2 * s) - 2 * rho * np.sin(2 * s),
            drho * np.sin(2 * s) + 2 * rho * np.cos(2 * s),
            3 * small_r * np.cos(3 * s),
        ]
    )
