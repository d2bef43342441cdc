"""Gravitational potentials and time-dilation maps."""

import math
import re

import numpy as np
import pytest

INV_FOUR_PI = 0.07957747154594767
SWIRL_SPEED = 1093845.63
CLAMPED = math.sqrt(1.0 - 0.999999)

POTENTIALS = (
    "compute_gravitational_potential_gradient",
    "compute_gravitational_potential_direct",
    "compute_gravitational_potential",
)
DILATION_MAPS = (
    "compute_time_dilation_map_sqrt",
    "compute_time_dilation_map_linear",
    "compute_time_dilation_map",
)


def gaussian_reference(positions, vorticity, epsilon):
    """−½|S_i|², S = W·ω with the Gaussian weight matrix, diagonal removed."""
    d2 = ((positions[:, None, :] - positions[None, :, :]) ** 2).sum(axis=-1)
    weights = np.exp(-d2 / (2.0 * epsilon**2))
    np.fill_diagonal(weights, 0.0)
    s = weights @ vorticity
    return -0.5 * (s**2).sum(axis=1)


def direct_terms(positions, vorticity, epsilon):
    """The (i, j) terms (d·ω_j)/(ε² + |d|²)^1.5 of the direct potential, diagonal zero."""
    d = positions[:, None, :] - positions[None, :, :]
    numerator = np.einsum("ijk,jk->ij", d, vorticity)
    terms = numerator / (epsilon**2 + (d**2).sum(axis=-1)) ** 1.5
    np.fill_diagonal(terms, 0.0)
    return terms


@pytest.fixture
def samples(rng):
    """Forty positions in a unit box with positive vorticity components (no cancellation)."""
    return rng.uniform(0.0, 1.0, size=(40, 3)), rng.uniform(0.1, 2.0, size=(40, 3))


@pytest.mark.parametrize("name", POTENTIALS + DILATION_MAPS)
def test_empty_input_gives_empty_list(vkt, name):
    args = ([], []) if "potential" in name else ([], 1.0)
    assert getattr(vkt, name)(*args) == []


@pytest.mark.parametrize("name", POTENTIALS)
def test_single_sample_has_negative_zero_potential(vkt, name):
    (phi,) = getattr(vkt, name)([[1, 2, 3]], [[4, 5, 6]], 0.5)
    assert phi == 0.0 and math.copysign(1.0, phi) == -1.0


def test_two_perpendicular_samples(vkt):
    positions, vorticity = [[0, 0, 0], [1, 0, 0]], [[0, 0, 1], [0, 0, 1]]
    # Exact: exp(−0.5)² is formed the same way in both computations.
    expected = -0.5 * math.exp(-0.5) ** 2
    assert vkt.compute_gravitational_potential_gradient(positions, vorticity, 1.0) == [
        expected,
        expected,
    ]
    assert expected == pytest.approx(-0.18393972058572117, rel=1e-15)
    # The separation is perpendicular to the vorticity: no direct contribution.
    assert vkt.compute_gravitational_potential_direct(positions, vorticity, 1.0) == [-0.0, -0.0]


def test_direct_potential_of_two_aligned_samples_without_smoothing(vkt):
    phi = vkt.compute_gravitational_potential_direct([[0, 0, 0], [0, 0, 1]], [[0, 0, 1]] * 2, 0.0)
    assert phi == [INV_FOUR_PI, -INV_FOUR_PI]


def test_gaussian_potential_against_numpy(vkt, samples):
    positions, vorticity = samples
    got = vkt.compute_gravitational_potential_gradient(positions.tolist(), vorticity.tolist(), 0.3)
    # rel=1e-12: sums of positive terms evaluated in a different order.
    np.testing.assert_allclose(got, gaussian_reference(positions, vorticity, 0.3), rtol=1e-12)


def test_direct_potential_against_numpy(vkt, samples):
    positions, vorticity = samples
    vorticity = vorticity - 1.0  # mixed signs: the terms cancel
    terms = direct_terms(positions, vorticity, 0.1)
    got = np.array(
        vkt.compute_gravitational_potential_direct(positions.tolist(), vorticity.tolist())
    )
    # The sum cancels, so the bound is relative to the sum of magnitudes of its terms.
    tolerance = 1e-13 * INV_FOUR_PI * np.abs(terms).sum(axis=1)
    assert np.all(np.abs(got - (-INV_FOUR_PI * terms.sum(axis=1))) <= tolerance)


def test_potentials_sum_in_ascending_order(vkt, rng):
    # The module shares one exponential (and one power) between the pair (i, j) and (j, i);
    # a plain double loop over ascending j must still give the same bits.
    positions = rng.normal(size=(9, 3)).tolist()
    vorticity = rng.normal(size=(9, 3)).tolist()
    eps = 0.7
    gaussian, direct = [], []
    for i, ri in enumerate(positions):
        s = [0.0, 0.0, 0.0]
        acc = 0.0
        for j, rj in enumerate(positions):
            if j == i:
                continue
            d = [ri[k] - rj[k] for k in range(3)]
            d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]
            w = math.exp(-d2 / ((eps + eps) * eps))
            s = [s[k] + w * vorticity[j][k] for k in range(3)]
            dot = d[0] * vorticity[j][0] + d[1] * vorticity[j][1] + d[2] * vorticity[j][2]
            acc += dot / math.pow(eps * eps + d2, 1.5)
        gaussian.append(-0.5 * (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]))
        direct.append(-INV_FOUR_PI * acc)
    # Exact: the same operations in the same order.
    assert vkt.compute_gravitational_potential_gradient(positions, vorticity, eps) == gaussian
    assert vkt.compute_gravitational_potential_direct(positions, vorticity, eps) == direct


def test_extra_vorticity_entries_are_ignored(vkt, samples):
    positions, vorticity = samples
    p, w = positions[:10].tolist(), vorticity[:10].tolist()
    longer = w + [[1e9, 1e9, 1e9]]
    for name in POTENTIALS:
        fn = getattr(vkt, name)
        assert fn(p, longer, 0.2) == fn(p, w, 0.2)


@pytest.mark.parametrize("name", POTENTIALS)
def test_short_vorticity_is_rejected(vkt, name):
    with pytest.raises(ValueError, match=re.escape(f"{name}: vorticity shorter than positions")):
        getattr(vkt, name)([[0, 0, 0], [1, 0, 0]], [[0, 0, 1]])


def test_zero_epsilon_gaussian_weights(vkt):
    # 0/0 for coincident samples gives NaN; distinct samples get weight exp(−∞) = 0.
    coincident = vkt.compute_gravitational_potential_gradient([[0, 0, 0]] * 2, [[0, 0, 1]] * 2, 0.0)
    assert all(math.isnan(v) for v in coincident)
    assert vkt.compute_gravitational_potential_gradient(
        [[0, 0, 0], [1, 0, 0]], [[0, 0, 1]] * 2, 0.0
    ) == [-0.0, -0.0]


def test_aliases_match_and_share_defaults(vkt, samples):
    positions, vorticity = samples
    p, w = positions.tolist(), vorticity.tolist()
    # Scaled so that the default ε = 7e-7 gives non-zero weights.
    tiny = (positions[:8] * 1e-6).tolist()
    assert vkt.compute_gravitational_potential(tiny, w) == (
        vkt.compute_gravitational_potential_gradient(tiny, w)
    )
    assert any(v != 0.0 for v in vkt.compute_gravitational_potential(tiny, w))
    assert vkt.compute_gravitational_potential(p, w, 0.4) == (
        vkt.compute_gravitational_potential_gradient(p, w, 0.4)
    )
    speeds = (positions * SWIRL_SPEED).tolist()
    assert vkt.compute_time_dilation_map(speeds) == vkt.compute_time_dilation_map_sqrt(speeds)
    assert vkt.compute_time_dilation_map(speeds, 3.0) == vkt.compute_time_dilation_map_sqrt(
        speeds, 3.0
    )


@pytest.mark.parametrize(
    ("tangent", "expected"),
    [
        ([0, 0, 0], 1.0),
        ([SWIRL_SPEED / 2, 0, 0], math.sqrt(0.75)),
        ([0, 1.2 * SWIRL_SPEED, 1.6 * SWIRL_SPEED], CLAMPED),
        ([SWIRL_SPEED, 0, 0], CLAMPED),
        ([3 * SWIRL_SPEED, 0, 0], CLAMPED),
    ],
    ids=["at-rest", "half-speed", "twice-core-speed-oblique", "at-core-speed", "above-core-speed"],
)
def test_sqrt_dilation_map_with_default_scale(vkt, tangent, expected):
    # rel=1e-15: one division, one square root.
    assert vkt.compute_time_dilation_map_sqrt([tangent]) == [pytest.approx(expected, rel=1e-15)]


def test_sqrt_dilation_map_against_numpy(vkt, rng):
    tangents = rng.normal(scale=0.7, size=(200, 3))
    beta_sq = np.minimum((tangents**2).sum(axis=1), 1.0)
    beta_sq[beta_sq >= 1.0] = 0.999999
    # rel=1e-12: the same formula in NumPy, rounded differently.
    np.testing.assert_allclose(
        vkt.compute_time_dilation_map_sqrt(tangents.tolist(), 1.0),
        np.sqrt(1.0 - beta_sq),
        rtol=1e-12,
    )


@pytest.mark.parametrize(
    ("tangents", "c_e", "expected"),
    [
        ([[2, 0, 0]], 1.0, [-3.0]),
        ([[0, 0, 0], [1, 1, 1], [0, 3, 4]], 5.0, [1.0, 1.0 - 3.0 / 25.0, 0.0]),
    ],
    ids=["unclamped-above-scale", "several"],
)
def test_linear_dilation_map(vkt, tangents, c_e, expected):
    # Exact: small integers, one division each.
    assert vkt.compute_time_dilation_map_linear(tangents, c_e) == expected


def test_linear_dilation_map_needs_its_scale(vkt):
    with pytest.raises(TypeError):
        vkt.compute_time_dilation_map_linear([[1, 0, 0]])


def test_zero_scale_divides_by_zero(vkt):
    assert vkt.compute_time_dilation_map_linear([[1, 0, 0]], 0.0) == [-math.inf]
    # β² = ∞ is clamped like any speed at or above the scale.
    assert vkt.compute_time_dilation_map_sqrt([[1, 0, 0]], 0.0) == [
        pytest.approx(CLAMPED, rel=1e-15)
    ]
