"""vkt.linking: exact linking numbers of closed polygons, however close they come."""

import math

import numpy as np
import pytest

import vkt
import vktbindings
from vkt.linking import linking_matrix, linking_number


def ring(n, radius=1.0, center=(0.0, 0.0, 0.0), plane="xy"):
    t = 2 * math.pi * np.arange(n) / n
    c, s, z = radius * np.cos(t), radius * np.sin(t), np.zeros(n)
    xyz = {"xy": (c, s, z), "xz": (c, z, s)}[plane]
    return np.column_stack(xyz) + center


def torus_pair(n, p, r=1.0, small=0.4):
    """Two disjoint curves on a torus, each once round the long way and p times round the
    short way (opposite each other): each is unknotted, and they link p times."""
    t = 2 * math.pi * np.arange(n) / n
    out = []
    for shift in (0.0, math.pi):
        v = p * t + shift
        out.append(
            np.column_stack(
                [
                    (r + small * np.cos(v)) * np.cos(t),
                    (r + small * np.cos(v)) * np.sin(t),
                    small * np.sin(v),
                ]
            )  # fmt: skip
        )
    return out


def test_hopf_link_agrees_with_the_gauss_sum_when_well_resolved():
    a, b = ring(400), ring(400, center=(1.0, 0.0, 0.0), plane="xz")
    expected = vktbindings.compute_linking_number(
        np.vstack([a, a[:1]]).tolist(), np.vstack([b, b[:1]]).tolist()
    )
    assert linking_number(a, b) == round(expected) != 0
    assert linking_number(b, a) == linking_number(a, b)
    assert linking_number(a, b[::-1]) == -linking_number(a, b)  # reversing one flips it


def test_strands_much_closer_than_a_segment():
    # Two 32-gons whose strands pass 0.025 apart (a fifth of a segment is 0.04): the
    # one-point Gauss sum rounds to the wrong integer here; the exact sum does not.
    a = ring(32)
    b = ring(32, center=(1.0, 0.0, 0.0), plane="xz") + [0.0, 0.025, 0.0]
    reference = linking_number(ring(2000), ring(2000, center=(1.0, 0.025, 0.0), plane="xz"))
    assert linking_number(a, b) == reference


@pytest.mark.parametrize("scale", [1e-9, 1.0, 1e9])
def test_matrix_of_three_curves_at_any_scale(scale):
    a, b = torus_pair(600, 3)
    far = ring(50, center=(10.0, 0.0, 0.0))
    m = linking_matrix([a * scale, b * scale, far * scale])
    assert m.dtype == np.int64 and m.shape == (3, 3)
    assert (m == m.T).all() and (np.diag(m) == 0).all()
    assert abs(m[0, 1]) == 3 and m[0, 2] == m[1, 2] == 0


def test_crossing_curves_are_refused():
    # Two 64-gons whose segments cross at both segments' midpoints: the solid angles sum to
    # one half there.
    t = 2 * math.pi * (np.arange(64) + 0.5) / 64
    a = np.column_stack([np.cos(t), np.sin(t), 0 * t])
    b = np.column_stack([2 * math.cos(math.pi / 64) + np.cos(t), 0 * t, np.sin(t)])
    with pytest.raises(ValueError, match="curves 0 and 1 touch or cross"):
        linking_number(a, b)


def test_top_level_name_and_bad_input():
    assert vkt.linking_number is linking_number
    with pytest.raises(ValueError, match=r"curves\[1\]"):
        linking_matrix([ring(10), [[0.0, 0.0, math.nan]] * 4])
    assert linking_matrix([]).shape == (0, 0)


def test_filament_system_gives_its_linking_matrix():
    a, b = torus_pair(300, 2)
    system = vkt.FilamentSystem([a, b, ring(40, center=(5.0, 0.0, 0.0))], 1.0, 1e-3)
    m = system.linking_matrix()
    assert abs(m[0, 1]) == 2 and m[0, 2] == m[1, 2] == 0
    np.testing.assert_allclose(system.diagnostics().linking, m, atol=1e-9)
