"""vkt.FilamentSystem: the regularised Biot–Savart filament model against closed forms and NumPy.

The NumPy references (segment Biot–Savart in the angle form, the midpoint Gauss integral) are
in tests/reference.py.
"""

import math
import re

import numpy as np
import pytest

from reference import EULER_GAMMA, gauss_linking_midpoint, regularised_filament_velocity
from vkt import FilamentBlowUpError, FilamentSystem, _native, kelvin_ring_speed


def ring(n, radius=1.0, center=(0.0, 0.0, 0.0), phase=0.0):
    t = 2.0 * math.pi * (np.arange(n) + phase) / n
    return np.column_stack([radius * np.cos(t), radius * np.sin(t), np.zeros(n)]) + center


def wavy_ring(n, m, amplitude, radius=1.0):
    """A ring carrying the displacement amplitude·(cos mθ, sin mθ) in the (r, z) plane."""
    t = 2.0 * math.pi * np.arange(n) / n
    r = radius + amplitude * np.cos(m * t)
    return np.column_stack([r * np.cos(t), r * np.sin(t), amplitude * np.sin(m * t)])


def torus_knot(n, p, q, major=1.0, minor=0.35):
    t = 2.0 * math.pi * np.arange(n) / n
    r = major + minor * np.cos(q * t)
    return np.column_stack([r * np.cos(p * t), r * np.sin(p * t), minor * np.sin(q * t)])


# --- the velocity -----------------------------------------------------------------------------


@pytest.mark.parametrize("delta", [0.25, 0.5], ids=["uniform-core", "hollow-core"])
def test_thin_ring_moves_at_kelvins_speed(delta):
    # R/a = 1000 and 64 points (spacing/R = 0.098): the discretisation error is about 1.5e-5,
    # within the stated 1e-3 by a wide margin.
    radius, gamma, a = 1.0, 1.0, 1e-3
    system = FilamentSystem(ring(64, radius), gamma, a, delta)
    v = system.velocity()[0]
    expected = kelvin_ring_speed(radius, gamma, a, delta)
    assert np.allclose(v[:, :2], 0.0, atol=1e-12 * expected)  # no radial or swirl drift
    assert v[:, 2] == pytest.approx(np.full(64, expected), rel=1e-3)


def test_ring_speed_error_falls_close_to_second_order():
    errors = []
    for n in (256, 512, 1024):
        v = FilamentSystem(ring(n), 1.0, 1e-3).velocity()[0][0, 2]
        errors.append(abs(v / kelvin_ring_speed(1.0, 1.0, 1e-3) - 1.0))
    # The leading error is O((ℓ/R)² ln(R/ℓ)): halving the spacing divides it by about three
    # at these resolutions (2.5 leaves room for the next-order terms).
    assert errors[0] / errors[1] > 2.5 and errors[1] / errors[2] > 2.5


def test_velocity_matches_numpy_angle_form_for_two_filaments(rng):
    # Two perturbed, interacting loops with unequal circulations and spacings: every term of
    # the model (non-local, other filament, local) enters. rel=1e-10: the two forms round
    # differently and sums of ~100 terms with cancellation lose a few digits.
    x = ring(40) + 0.02 * rng.standard_normal((40, 3))
    y = ring(31, 0.8, (0.1, 0.2, 0.5)) + 0.02 * rng.standard_normal((31, 3))
    system = FilamentSystem([x, y], [1.3, -0.7], 0.01, 0.4)
    got = system.velocity()
    want = regularised_filament_velocity([x, y], [1.3, -0.7], 0.01, 0.4)
    for g, w in zip(got, want, strict=True):
        np.testing.assert_allclose(g, w, rtol=1e-10, atol=1e-10 * np.abs(w).max())


def test_velocity_is_bitwise_the_same_for_any_thread_count(rng):
    # 357 targets: each chunk takes its targets in vectors and pads the last one, so the
    # chunkings of 1, 2, 3 and 7 threads put some targets in full and some in partial vectors
    # (every instruction set: tests/test_simd_filament.py).
    x = torus_knot(301, 2, 3) + 1e-3 * rng.standard_normal((301, 3))
    results = [
        FilamentSystem([x, ring(56, 0.5)], 1.0, 1e-2, threads=t).velocity() for t in (1, 2, 3, 7)
    ]
    for other in results[1:]:
        for a, b in zip(results[0], other, strict=True):
            assert np.array_equal(a, b)


# --- diagnostics ------------------------------------------------------------------------------


def test_ring_diagnostics_match_closed_forms():
    n, radius, gamma = 100, 1.5, 2.0
    d = FilamentSystem(ring(n, radius), gamma, 1e-3).diagnostics()
    side = 2 * radius * math.sin(math.pi / n)
    # Exact for the polygon up to rounding: perimeter n·side, impulse Γ·(polygon area) ẑ.
    assert d.length[0] == pytest.approx(n * side, rel=1e-14)
    area = 0.5 * n * radius**2 * math.sin(2 * math.pi / n)
    np.testing.assert_allclose(d.impulse, [0.0, 0.0, gamma * area], rtol=1e-14, atol=1e-14)
    # E = Γ ∮ v·(x × dx) = Γ · U · 2·area for a ring moving rigidly at U along its axis.
    u = FilamentSystem(ring(n, radius), gamma, 1e-3).velocity()[0][0, 2]
    chord_area = 0.5 * n * radius**2 * math.sin(2 * math.pi / n)
    assert d.energy == pytest.approx(gamma * u * 2 * chord_area, rel=1e-12)
    assert d.writhe[0] == 0.0 and d.twist[0] == 0.0 and d.helicity == 0.0
    assert d.closest == math.inf


def test_linking_and_writhe_match_the_gauss_integral():
    # A Hopf link: linking ±1 exactly up to rounding; the midpoint NumPy Gauss sum agrees to
    # its own discretisation error (1e-2 at 200 points).
    x = ring(200)
    y = ring(200, 1.0, (1.0, 0.0, 0.0))[:, [0, 2, 1]]
    y[:, 0] += 1.0 - y[:, 0].mean()
    d = FilamentSystem([x, y], [1.0, 2.0], 1e-3).diagnostics()
    lk = d.linking[0, 1]
    assert abs(abs(lk) - 1.0) < 1e-9
    assert lk == pytest.approx(gauss_linking_midpoint(x, y), abs=1e-2)
    assert d.helicity == pytest.approx(
        2 * 1.0 * 2.0 * lk + 1.0 * (d.writhe[0] + d.twist[0]) + 4.0 * (d.writhe[1] + d.twist[1]),
        rel=1e-12,
    )


def test_trefoil_self_linking_is_an_integer():
    # Călugăreanu: Wr + Tw of the Frenet framing is an integer when the curvature never
    # vanishes; the torus trefoil's curvature stays away from zero. Tolerance 1e-9: the
    # segment-pair solid angles and the torsion angles are exact for polygons.
    d = FilamentSystem(torus_knot(400, 2, 3), 1.0, 1e-3).diagnostics()
    sl = d.writhe[0] + d.twist[0]
    assert abs(sl - round(sl)) < 1e-9
    assert 3.0 < abs(d.writhe[0]) < 4.0  # writhe of a fat torus trefoil is about 3.4


def test_closest_approach_of_two_coaxial_rings():
    # Two rings one above the other at distance h: the closest non-local pair is h, between
    # points with the same angle.
    d = FilamentSystem([ring(64), ring(64, 1.0, (0, 0, 0.1))], 1.0, 1e-3).diagnostics()
    assert d.closest == pytest.approx(0.1, rel=1e-14)
    (fa, ia), (fb, ib) = d.closest_points
    assert fa == 0 and fb == 1 and ia == ib


# --- time stepping ----------------------------------------------------------------------------


def test_ring_conserves_energy_and_impulse_over_1000_rk4_steps():
    # The ring moves one radius in 1000 steps; the relative drift of E and P stays below 1e-6.
    system = FilamentSystem(ring(64), 1.0, 1e-3)
    before = system.diagnostics()
    speed = kelvin_ring_speed(1.0, 1.0, 1e-3)
    system.evolve(steps=1000, dt=1.0 / speed / 1000)
    after = system.diagnostics()
    assert after.energy == pytest.approx(before.energy, rel=1e-6)
    np.testing.assert_allclose(after.impulse, before.impulse, rtol=1e-6, atol=1e-12)
    assert system.filaments[0][:, 2].mean() == pytest.approx(1.0, rel=2e-3)


def test_wavy_ring_conserves_impulse_and_energy_closely():
    # A ring with an m=5 Kelvin wave of amplitude 0.02R: the filament deforms, so
    # conservation now tests the model, which conserves E and P only up to its
    # discretisation error (128 points): impulse to 1e-5, energy to 1e-4.
    system = FilamentSystem(wavy_ring(128, 5, 0.02), 1.0, 1e-3)
    before = system.diagnostics()
    system.evolve(steps=200, dt=system.stable_dt())
    after = system.diagnostics()
    np.testing.assert_allclose(
        after.impulse, before.impulse, rtol=1e-5, atol=1e-5 * np.abs(before.impulse).max()
    )
    assert after.energy == pytest.approx(before.energy, rel=1e-4)


@pytest.mark.parametrize("delta", [0.25, 0.5], ids=["uniform-core", "hollow-core"])
def test_ring_speed_is_dh_dp_of_the_conserved_energy(delta):
    # Hamilton's equation for a ring, U = dH/dP, by central differences in the radius (error
    # (h/R)² = 1e-8) at 256 points, against the model's own ring velocity: they agree to the
    # discretisation (rel=5e-5). The line-integral energy E = (Γ²R/2)(ln(8R/a) − Δ) is no
    # Hamiltonian of the model: dE/dP = U·(1 + 1/(ln(8R/a) − Δ)), 11 % too fast (rel=1e-3 on
    # that excess, which the polygon shifts by (ℓ/R)²).
    h = 1e-4

    def at(radius):
        return FilamentSystem(ring(256, radius), 1.0, 1e-3, delta).diagnostics()

    plus, minus = at(1.0 + h), at(1.0 - h)
    u = FilamentSystem(ring(256), 1.0, 1e-3, delta).velocity()[0][0, 2]
    dp = plus.impulse[2] - minus.impulse[2]
    assert (plus.hamiltonian - minus.hamiltonian) / dp == pytest.approx(u, rel=5e-5)
    excess = (plus.energy - minus.energy) / dp / u - 1.0
    assert excess == pytest.approx(1.0 / (math.log(8.0 / 1e-3) - delta), rel=1e-3)


def trefoil(n, squeeze=0.55):
    t = 2 * math.pi * np.arange(n) / n
    r = 1.0 + squeeze * np.cos(3 * t)
    return np.column_stack([r * np.cos(2 * t), r * np.sin(2 * t), squeeze * np.sin(3 * t)])


def test_stretching_trefoil_conserves_h_while_e_rises():
    # The trefoil of examples/trefoil_untying.py (120 points, a = 0.02, remeshed) up to t = 3,
    # before its strands come closer than 9 core radii: it grows about 10 % longer, E rises
    # by (Γ²/4π)·ΔL (1.7 %), and H stays within 1e-3 (measured 2.3e-4; the rest is the
    # thin-core approximation as the strands approach, and the time and space steps).
    spacing = 2 * math.pi * 1.2 * 2 / 120
    system = FilamentSystem(trefoil(120), 1.0, 0.02)
    before = system.diagnostics()
    system.evolve(t_end=3.0, remesh=(0.5 * spacing, 1.5 * spacing))
    after = system.diagnostics()
    assert after.total_length / before.total_length > 1.09
    assert after.energy / before.energy - 1.0 > 0.015
    assert after.hamiltonian == pytest.approx(before.hamiltonian, rel=1e-3)


def test_kelvin_wave_frequency_matches_the_thin_filament_dispersion_relation():
    # m = 16 waves on a ring of radius 1 behave as waves of k = m/R on a straight filament up
    # to curvature corrections; ω = (Γk²/4π)(ln(2/(ka)) − γ + 1/2 − Δ) (Kelvin 1880, cut-off
    # form of Saffman 1992 §11.2). With 32 points per wavelength the model is within 0.4 %;
    # the stated bound is 1 %.
    m, n, a, amp = 16, 512, 1e-3, 1e-4
    system = FilamentSystem(wavy_ring(n, m, amp), 1.0, a)
    k = m / 1.0
    expected = k**2 / (4 * math.pi) * (math.log(2 / (k * a)) - EULER_GAMMA + 0.5 - 0.25)
    steps = 40
    dt = 0.25 * (2 * math.pi / expected) / steps
    phases, times = [], []

    def record(step, s):
        x = s.filaments[0]
        theta = np.arctan2(x[:, 1], x[:, 0])
        w = (np.hypot(x[:, 0], x[:, 1]) - 1.0) + 1j * (x[:, 2] - x[:, 2].mean())
        phases.append(np.angle(np.sum(w * np.exp(-1j * m * theta))))
        times.append(s.time)

    record(0, system)
    system.evolve(steps=steps, dt=dt, callback=record)
    # The sign of ω is the sense in which the wave turns; the relation gives its magnitude.
    omega = np.polyfit(times, np.unwrap(phases), 1)[0]
    assert abs(omega) == pytest.approx(expected, rel=1e-2)


def test_ssprk3_and_rk4_agree_to_their_truncation_error():
    x = wavy_ring(64, 3, 0.05)
    a = FilamentSystem(x, 1.0, 1e-2)
    b = FilamentSystem(x, 1.0, 1e-2)
    dt = a.stable_dt()
    a.evolve(steps=20, dt=dt)
    b.evolve(steps=20, dt=dt, method="ssprk3")
    # Both are at least third order: after 20 stable steps they differ by well under 1e-6 R.
    assert np.max(np.abs(a.filaments[0] - b.filaments[0])) < 1e-6


def test_evolve_to_t_end_lands_on_it_and_calls_back_every_step():
    system = FilamentSystem(ring(32), 1.0, 1e-2)
    calls = []
    system.evolve(t_end=0.37, dt=0.1, callback=lambda step, s: calls.append(s.time))
    assert system.time == pytest.approx(0.37, abs=1e-15)
    assert len(calls) == 4 and system.steps_taken == 4


def test_adaptive_step_follows_the_stability_bound():
    system = FilamentSystem(wavy_ring(64, 4, 0.05), 1.0, 1e-3)
    energy = system.diagnostics().energy
    used = []
    last = [0.0]

    def record(s):
        used.append(s.time - last[0])
        last[0] = s.time

    bounds = []
    system.evolve(steps=50, callback=lambda step, s: (bounds.append(s.stable_dt()), record(s)))
    # Each step after the first used the bound of the state the previous step left (to
    # rounding of the time differences), and the run stays smooth: the energy drifts only by
    # the model's discretisation error at 64 points (about 2e-4; bound 1e-3).
    np.testing.assert_allclose(used[1:], bounds[:-1], rtol=1e-9)
    assert system.diagnostics().energy == pytest.approx(energy, rel=1e-3)


def test_blow_up_names_the_step():
    system = FilamentSystem(wavy_ring(64, 4, 0.05), 1.0, 1e-3)
    with pytest.raises(FloatingPointError, match=r"at step \d+"):
        system.evolve(steps=50, dt=1000 * system.stable_dt())


# --- remeshing and reconnection ---------------------------------------------------------------


def test_remesh_keeps_segments_in_range_and_points_on_the_curve():
    # An unevenly sampled unit circle: the inserted points lie on the local cubic, whose
    # distance from the circle is below gap⁴ for the largest gap between samples.
    t = np.sort(np.random.default_rng(1).uniform(0, 2 * math.pi, 60))
    x = np.column_stack([np.cos(t), np.sin(t), np.zeros_like(t)])
    gap = np.max(np.diff(np.concatenate([t, [t[0] + 2 * math.pi]])))
    system = FilamentSystem(x, 1.0, 1e-3)
    removed, inserted = system.remesh(0.04, 0.12)
    y = system.filaments[0]
    seg = np.linalg.norm(np.roll(y, -1, axis=0) - y, axis=1)
    assert removed > 0 and inserted > 0
    assert seg.min() >= 0.04 and seg.max() <= 0.12
    assert np.abs(np.hypot(y[:, 0], y[:, 1]) - 1.0).max() < gap**4


def test_reconnection_splits_a_pinched_loop_and_keeps_every_point():
    # A peanut whose waist strands run antiparallel 0.01 apart at the origin; with the
    # threshold 0.011 only the pair at the waist is close enough.
    t = 2 * math.pi * np.arange(200) / 200
    h = 0.005
    x = np.column_stack(
        [2 * np.cos(t), np.sin(t) * (h + (1 - h) * np.cos(t) ** 2), np.zeros_like(t)]
    )
    system = FilamentSystem(x, 1.0, 1e-3)
    length = system.diagnostics().total_length
    events = system.reconnect(0.011)
    assert [e.kind for e in events] == ["split"]
    # The two rungs join each waist point to the one across: the lobes keep 99 and 101 points.
    assert sorted(len(f) for f in system.filaments) == [99, 101]
    assert np.linalg.norm(events[0].position) < 0.02
    assert events[0].distance == pytest.approx(2 * h, rel=1e-12)
    assert system.diagnostics().total_length < length  # the cut shortens the filaments


def test_reconnection_merges_two_touching_antiparallel_rings():
    # Two coplanar counter-clockwise rings 0.005 apart: where they nearly touch their strands
    # run antiparallel, and the first reconnection merges them into one loop of all 200
    # points (further ones would pinch small loops off the long contact).
    x = ring(100)
    y = ring(100, 1.0, (2.005, 0.0, 0.0), phase=0.5)
    system = FilamentSystem([x, y], 1.0, 1e-3)
    events = system.reconnect(0.05, max_events=1)
    assert [e.kind for e in events] == ["merge"] and events[0].filaments == (0, 1)
    assert len(system.filaments) == 1 and system.point_count == 200
    assert system.diagnostics().linking.shape == (1, 1)


@pytest.mark.parametrize("which", [0, 1], ids=["first-reversed", "second-reversed"])
def test_reconnection_follows_the_vorticity_not_the_sign_of_circulation(which):
    # Γ on a ring and −Γ on the reversed ring are one flow: written either way, the touching
    # rings merge alike, into the same loop.
    plain = FilamentSystem(touching_rings(), 1.0, 1e-3)
    rings = touching_rings()
    rings[which] = rings[which][::-1]
    gammas = [1.0, 1.0]
    gammas[which] = -1.0
    flipped = FilamentSystem(rings, gammas, 1e-3)
    np.testing.assert_allclose(
        np.concatenate(flipped.velocity()[1 - which : 2 - which]),
        np.concatenate(plain.velocity()[1 - which : 2 - which]),
        atol=1e-15,
    )
    a, b = plain.reconnect(0.05, max_events=1), flipped.reconnect(0.05, max_events=1)
    assert [e.kind for e in b] == [e.kind for e in a] == ["merge"]
    np.testing.assert_array_equal(b[0].position, a[0].position)
    # The merged loop carries the same vorticity: the same points (the smoothing of the joint
    # may round differently when it runs the other way), Γ times the tangent in the same
    # direction.
    (x,), (y,) = plain.filaments, flipped.filaments
    nearest = np.linalg.norm(x[:, None, :] - y[None, :, :], axis=2).argmin(axis=1)
    np.testing.assert_allclose(y[nearest], x, atol=1e-12)
    step = (nearest[1] - nearest[0]) % len(y)
    direction = 1.0 if step == 1 else -1.0
    assert step in (1, len(y) - 1)
    assert plain.circulation[0] == direction * flipped.circulation[0]


def test_parallel_strands_do_not_reconnect():
    # Two coaxial rings 0.01 apart run parallel: no cut shortens them.
    system = FilamentSystem([ring(64), ring(64, 1.0, (0, 0, 0.01))], 1.0, 1e-3)
    assert system.reconnect(0.05) == [] and len(system.filaments) == 2


def turning_angles(x):
    """Angle between consecutive segments at every point of a closed polygon."""
    e = np.roll(x, -1, axis=0) - x
    ep, em = e, np.roll(e, 1, axis=0)
    c = np.sum(em * ep, axis=1) / (np.linalg.norm(em, axis=1) * np.linalg.norm(ep, axis=1))
    return np.arccos(np.clip(c, -1.0, 1.0))


def touching_rings():
    return [ring(100), ring(100, 1.0, (2.005, 0.0, 0.0), phase=0.5)]


def crossing_rings():
    """A ring in the xy plane and one in the xz plane, crossing at right angles 0.01 apart."""
    t = 2.0 * math.pi * np.arange(100) / 100
    return [ring(100), np.column_stack([2.01 - np.cos(t), np.zeros(100), np.sin(t)])]


@pytest.mark.parametrize("smooth", [False, True], ids=["as-cut", "smoothed"])
def test_reconnection_smoothing_takes_the_corner_out_of_the_joint(smooth):
    # Two strands crossing at right angles merge: as cut, each joint turns by about 90° at one
    # vertex. Smoothed, the same turn is spread over the five segments of the re-spaced
    # window (about 18° each, with a margin), the point count is kept, and the segments stay
    # between half and once the ring's spacing 2π/100 (no point crowds the joint).
    system = FilamentSystem(crossing_rings(), 1.0, 1e-3)
    assert [e.kind for e in system.reconnect(0.05, max_events=1, smooth=smooth)] == ["merge"]
    (merged,) = system.filaments
    assert len(merged) == 200
    largest = np.degrees(turning_angles(merged).max())
    seg = np.linalg.norm(np.roll(merged, -1, axis=0) - merged, axis=1)
    spacing = 2 * math.sin(math.pi / 100)
    if smooth:
        assert largest < 25.0
        assert 0.5 * spacing < seg.min() and seg.max() <= spacing * (1 + 1e-12)
    else:
        assert largest > 80.0


def test_a_cut_with_remeshing_leaves_every_segment_in_range():
    # One step with reconnection and remeshing: the reconnection makes rungs far shorter than
    # l_min and the smoothing crowds points into the joint; remeshing must put every segment
    # of every filament back into [l_min, l_max].
    l_min, l_max = 0.03, 0.09
    system = FilamentSystem(touching_rings(), 1.0, 1e-3)
    system.evolve(steps=1, dt=1e-5, reconnect=True, reconnect_threshold=0.05, remesh=(l_min, l_max))
    assert system.events and system.events[0].kind == "merge"
    for f in system.filaments:
        seg = np.linalg.norm(np.roll(f, -1, axis=0) - f, axis=1)
        assert seg.min() >= l_min and seg.max() <= l_max


def big_and_small(small_points=12, small_radius=0.05, offset=100.0):
    return [ring(100), ring(small_points, small_radius, (offset, 0.0, 0.0))]


def test_small_loop_is_removed_with_its_length_and_energy():
    # The small ring is 1000 radii of the big one away: their dipole interaction energy,
    # about Γ₁Γ₂ A₁A₂/(2π d³) ≈ 1e-11, is 1e-9 of the small ring's own energy, so the energy
    # the removal takes away is the small ring's alone (computed by the core's diagnostics,
    # another summation: rel=1e-9). Its centroid and length are those of a regular 12-gon
    # (exact up to rounding: a few ulp of the offset 1000, and rel=1e-14 for the length).
    system = FilamentSystem(big_and_small(offset=1000.0), [1.0, 0.5], 1e-3)
    removals = system.remove_small_loops(0.5)
    assert len(system.filaments) == 1 and len(system.filaments[0]) == 100
    assert system.loop_removals == removals and len(removals) == 1
    (r,) = removals
    assert (r.points, r.circulation, r.step, r.time) == (12, 0.5, 0, 0.0)
    np.testing.assert_allclose(r.position, [1000.0, 0.0, 0.0], rtol=0, atol=1e-11)
    assert r.length == pytest.approx(12 * 2 * 0.05 * math.sin(math.pi / 12), rel=1e-14)
    alone = FilamentSystem([ring(12, 0.05)], 0.5, 1e-3).diagnostics().hamiltonian
    assert r.energy == pytest.approx(alone, rel=1e-9)
    # The last filament stays, however short.
    assert system.remove_small_loops(100.0) == [] and len(system.filaments) == 1
    # By point count alone: the 12-gon goes below 13 points, not below 12.
    system = FilamentSystem(big_and_small(offset=1000.0), [1.0, 0.5], 1e-3)
    assert system.remove_small_loops(0.0, min_points=12) == []
    assert [r.points for r in system.remove_small_loops(0.0, min_points=13)] == [12]


@pytest.mark.parametrize(
    ("kwargs", "removed"),
    [
        ({}, False),
        ({"reconnect": True}, True),  # default limit: 2π·4a = 0.025 > the 8-gon's 0.0153
        ({"reconnect": True, "min_loop_length": 0.0}, False),
        ({"min_loop_length": 0.02}, True),
        ({"min_loop_length": 0.01}, False),
        ({"reconnect": True, "min_loop_length": 0.0, "points": 7}, True),
        ({"min_loop_length": 0.0, "points": 7}, False),
    ],
    ids=[
        "off",
        "reconnect-default",
        "reconnect-zero",
        "explicit",
        "explicit-shorter",
        "reconnect-7-points",
        "7-points-no-reconnect",
    ],
)
def test_evolve_removes_small_loops_after_the_step(kwargs, removed):
    # An 8-point ring of radius 0.002 (length 0.0153) far from a big ring, a = 1e-3. The
    # reconnection threshold is fixed small so that only the loop's length and point count
    # decide; with reconnection on, a loop of fewer than 8 points goes whatever its length.
    kwargs = dict(kwargs)
    points = kwargs.pop("points", 8)
    system = FilamentSystem(big_and_small(points, 0.002, 10.0), 1.0, 1e-3)
    if kwargs.get("reconnect"):
        kwargs = {**kwargs, "reconnect_threshold": 1e-4}
    system.evolve(steps=2, dt=1e-7, **kwargs)
    assert len(system.filaments) == (1 if removed else 2)
    assert [(r.step, r.time) for r in system.loop_removals] == ([(1, 1e-7)] if removed else [])


# --- the user's view --------------------------------------------------------------------------


def test_works_from_outside_the_repository_with_lists(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    pts = ring(24).tolist()
    system = FilamentSystem([pts], 1, 0.01)
    system.step(1e-3)
    assert system.filaments[0].shape == (24, 3) and system.time == 1e-3


@pytest.mark.parametrize(
    ("kwargs", "error", "message"),
    [
        ({"filaments": []}, ValueError, "non-empty list"),
        (
            {"filaments": [np.zeros((2, 3))]},
            ValueError,
            r"filaments\[0\] has 2 points: a curve needs at least 3",
        ),
        (
            {"filaments": [np.zeros((5, 2))]},
            ValueError,
            r"filaments\[0\] must have shape \(N, 3\)",
        ),
        (
            {"filaments": [np.full((5, 3), np.nan)]},
            ValueError,
            r"filaments\[0\] has a NaN or infinite coordinate in row 0",
        ),
        (
            {"filaments": [np.zeros((5, 3))]},
            ValueError,
            r"filaments\[0\]: two consecutive points coincide",
        ),
        ({"core_radius": 0.0}, ValueError, "core_radius must be positive"),
        ({"core_radius": "x"}, TypeError, "core_radius must be a real number, got str"),
        ({"core_model": math.inf}, ValueError, "core_model must be finite"),
        ({"circulation": [1.0, 2.0]}, ValueError, "circulation: expected one value per filament"),
        ({"circulation": [math.nan]}, ValueError, r"circulation\[0\] must be finite"),
        ({"threads": -1}, ValueError, "threads must be an integer from 0 to 1024"),
        ({"threads": math.inf}, ValueError, "threads must be an integer from 0 to 1024, got inf"),
        ({"threads": 10**6}, ValueError, "threads must be an integer from 0 to 1024, got 1000000"),
    ],
    ids=[
        "empty",
        "two-points",
        "not-3d",
        "nan",
        "coincident",
        "core-zero",
        "core-text",
        "core-model-inf",
        "circulation-count",
        "circulation-nan",
        "threads",
        "threads-inf",
        "threads-huge",
    ],
)
def test_constructor_rejects_bad_arguments(kwargs, error, message):
    # The curve, number and count checks are the package's shared ones (the messages of
    # vkt.Filament and vkt.Knot); a segment of length zero is the model's own refusal.
    args = {"filaments": [ring(8)], "circulation": 1.0, "core_radius": 0.01}
    args.update(kwargs)
    with pytest.raises(error, match=message):
        FilamentSystem(**args)


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        (lambda s: s.step(0.0), ValueError, "dt must be positive"),
        (lambda s: s.step(0.1, method="euler"), ValueError, "method must be 'rk4' or 'ssprk3'"),
        (lambda s: s.evolve(), ValueError, "exactly one of t_end and steps"),
        (lambda s: s.evolve(t_end=1.0, steps=3), ValueError, "exactly one of t_end and steps"),
        (lambda s: s.evolve(steps=2.5), TypeError, "steps must be an integer, got float"),
        (lambda s: s.evolve(steps=0), ValueError, "steps must be a positive integer, got 0"),
        (lambda s: s.evolve(t_end=-1.0), ValueError, "t_end must be finite and not before"),
        (lambda s: s.remesh(0.1, 0.15), ValueError, "l_max must exceed 2 \\* l_min"),
        (lambda s: s.remesh(-0.1, 0.5), ValueError, "l_min must be positive"),
        (lambda s: s.reconnect(0.0), ValueError, "threshold must be positive"),
        (lambda s: s.remove_small_loops(-1.0), ValueError, "min_length must not be negative"),
        (
            lambda s: s.remove_small_loops(0.0, min_points=2.5),
            ValueError,
            "min_points must be a non-negative integer",
        ),
        (
            lambda s: s.evolve(steps=1, min_loop_length=-1.0),
            ValueError,
            "min_loop_length must not be negative",
        ),
        (
            lambda s: s.evolve(steps=1, min_loop_length=math.nan),
            ValueError,
            "min_loop_length must be finite",
        ),
    ],
    ids=[
        "dt",
        "method",
        "neither",
        "both",
        "steps-float",
        "steps-zero",
        "t_end",
        "remesh-range",
        "l_min",
        "threshold",
        "loop-length",
        "loop-points",
        "evolve-loop-length",
        "evolve-loop-nan",
    ],
)
def test_methods_reject_bad_arguments(call, error, message):
    system = FilamentSystem([ring(8)], 1.0, 0.01)
    with pytest.raises(error, match=message):
        call(system)
    assert system.steps_taken == 0 and system.time == 0.0


def test_callback_returning_false_stops_the_run():
    system = FilamentSystem([ring(16)], 1.0, 0.01)
    system.evolve(steps=10, dt=1e-3, callback=lambda step, s: s.steps_taken < 3)
    assert system.steps_taken == 3


def test_progress_without_tqdm_names_the_missing_package(monkeypatch):
    # Importing tqdm (or tqdm.auto, which an earlier test may have imported) now fails.
    for name in ("tqdm", "tqdm.auto"):
        monkeypatch.setitem(__import__("sys").modules, name, None)
    with pytest.raises(ImportError, match="needs tqdm"):
        FilamentSystem([ring(16)], 1.0, 0.01).evolve(steps=1, progress=True)


@pytest.mark.parametrize(
    ("counts", "message"),
    [
        ([5, 5], "filament_velocity: offsets do not match the points"),
        ([2, 10], "filament_velocity: filament 0 has fewer than 3 points"),
        ([], "filament_velocity: filaments: at least one filament is required"),
        # Counts whose sum wraps around 2^64 to the point count must not pass for a layout.
        ([2**63 - 1, 2**63 - 1, 14], "filament_velocity: offsets do not match the points"),
    ],
    ids=["sum", "short", "none", "wrap-around"],
)
def test_core_checks_the_layout_it_is_given(counts, message):
    # The private kernel behind FilamentSystem checks its own arguments too.
    from vkt import _native

    pts = ring(12)
    with pytest.raises(ValueError, match=message):
        _native.filament_velocity(
            pts, np.array(counts, dtype=np.int64), np.ones(len(counts)), 0.01, 0.25
        )


def test_core_contact_is_recorded_or_raised():
    # Two coaxial rings 0.005 apart with a core radius 0.01: in contact from the first step.
    def pair():
        return FilamentSystem([ring(32), ring(32, 1.0, (0, 0, 0.005))], 1.0, 0.01)

    system = pair()
    system.evolve(steps=2, dt=1e-4, core_contact="record")
    assert [c[1] for c in system.contacts] == [1, 2]
    assert all(c[2] < 0.01 for c in system.contacts)  # the rings drift, but stay in contact
    with pytest.raises(RuntimeError, match=r"at step 1 .* closer than the core radius 0.01"):
        pair().evolve(steps=2, dt=1e-4, core_contact="raise")
    with pytest.raises(ValueError, match="core_contact must be"):
        pair().evolve(steps=1, core_contact="warn")


@pytest.mark.parametrize("method", ["rk4", "ssprk3"])
def test_a_step_beyond_the_stability_limit_is_caught_before_the_curve_is_garbage(method):
    # A slightly rough 64-point ring: at six times the stable step the sawtooth mode grows
    # about threefold a step (the length grew ×20 in 400 steps unnoticed before); at the
    # stable step nothing is refused in 400 steps.
    noisy = ring(64) + np.random.default_rng(1).normal(scale=1e-4, size=(64, 3))
    system = FilamentSystem(noisy, 1.0, 1e-2)
    dt = system.stable_dt(method)
    with pytest.raises(FilamentBlowUpError, match="zig-zag") as info:
        system.evolve(6 * dt, 400, method=method)
    assert system.steps_taken < 10 and "reduce dt" in str(info.value)
    assert system.diagnostics().total_length < 1.01 * 2 * math.pi
    steady = FilamentSystem(noisy, 1.0, 1e-2)
    steady.evolve(0.9 * dt, 400, method=method)
    assert steady.steps_taken == 400


def test_strands_passing_between_points_are_seen():
    # Two 16-gons whose segments cross 0.01 apart at their midpoints, while every two points
    # are more than 0.27 apart: the contact is found from the segments.
    t = 2.0 * math.pi * (np.arange(16) + 0.5) / 16
    c, delta = math.cos(math.pi / 16), 0.01
    a = np.column_stack([np.cos(t), np.sin(t), np.zeros(16)])
    b = np.column_stack([2 * c + delta + np.cos(t), np.zeros(16), np.sin(t)])
    points = np.vstack([a, b])
    assert np.linalg.norm(a[:, None] - b[None], axis=2).min() > 0.27
    system = FilamentSystem([a, b], 1.0, 0.02)
    first, second, distance = _native.filament_close_pairs(
        points, np.array([16, 16]), np.ones(2), 0.05
    )
    assert distance[0] == pytest.approx(delta, rel=1e-12)  # the segments' closed-form distance
    assert first[0] in (0, 15) and second[0] in (16 + 7, 16 + 8)
    with pytest.raises(RuntimeError, match="closer than the core radius"):
        system._watch_core(fail=True)


@pytest.mark.parametrize(
    ("args", "error", "message"),
    [
        ((0.0, 1.0, 1e-3), ValueError, "radius must be positive, got 0.0"),
        ((-1.0, 1.0, 1e-3), ValueError, "radius must be positive, got -1.0"),
        ((math.nan, 1.0, 1e-3), ValueError, "radius must be finite, got nan"),
        ((1.0 + 0j, 1.0, 1e-3), TypeError, "radius must be a real number, got complex"),
        ((1.0, math.inf, 1e-3), ValueError, "circulation must be finite, got inf"),
        ((1.0, 1.0, 0.0), ValueError, "core_radius must be positive, got 0.0"),
        ((1.0, 1.0, 1e-3, math.nan), ValueError, "core_model must be finite, got nan"),
    ],
    ids=[
        "radius-0",
        "radius-negative",
        "radius-nan",
        "radius-complex",
        "gamma-inf",
        "core-0",
        "model-nan",
    ],
)
def test_kelvin_ring_speed_names_a_bad_argument(args, error, message):
    # It used to divide by zero, return NaN or a complex number, or fail inside math.log.
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        kelvin_ring_speed(*args)


# --- huge and tiny coordinates -------------------------------------------------------------


def _diagnostics(points, core_radius):
    from vkt import _native

    counts = np.array([len(points)], dtype=np.int64)
    return _native.filament_diagnostics(points, counts, np.ones(1), core_radius, 0.25)


@pytest.mark.parametrize(
    "scale",
    [2.0**510, 1e153, 1e300, 1e-150, 2.0**-1000],
    ids=["2^510", "1e153", "1e300", "1e-150", "2^-1000"],
)
def test_diagnostics_of_a_scaled_knot_scale_with_it(scale):
    # Writhe, twist, linking and helicity do not depend on the size; lengths, energy and
    # impulse carry its powers 1, 1 and 2 (the core radius scales along). Beyond about 1e77
    # the kernels' products of lengths overflowed: writhe and twist came out 0, or the twist
    # scan read past its buffer. The unscaled knot is the oracle; the frame the core picks is
    # a power of two away from 1e153 and 1e300, so the scale-free values agree to rounding.
    knot = torus_knot(90, 2, 3)
    ref = _diagnostics(knot, 0.01)
    got = _diagnostics(knot * scale, 0.01 * scale)
    for key in ("writhe", "twist", "linking"):
        np.testing.assert_allclose(got[key], ref[key], rtol=1e-12, err_msg=key)
    assert got["helicity"] == pytest.approx(ref["helicity"], rel=1e-12)
    assert abs(ref["writhe"][0]) > 0.5 and abs(ref["twist"][0]) > 0.01  # a real test
    np.testing.assert_allclose(got["length"], ref["length"] * scale, rtol=1e-12)
    assert got["closest"] == pytest.approx(ref["closest"] * scale, rel=1e-12)
    # The energy's logarithms are formed in another frame: rounding, not 1e-12.
    assert got["energy"] == pytest.approx(ref["energy"] * scale, rel=1e-10)
    # Past the range of double an impulse is infinite (1e300 squared) or zero (2^-2000).
    with np.errstate(over="ignore", under="ignore"):
        impulse = ref["impulse"][2] * np.float64(scale) ** 2
    assert got["impulse"][2] == pytest.approx(impulse, rel=1e-12)


def test_random_huge_filaments_give_the_writhe_of_their_unscaled_copy(rng):
    # The reproducer of the twist scan that ran off its buffer: random polygons at 2^510
    # (about 3e153). A power of two is an exact scale, so writhe and twist keep every bit.
    for _ in range(200):
        points = rng.normal(size=(int(rng.integers(3, 12)), 3))
        ref = _diagnostics(points, 0.01)
        got = _diagnostics(np.ldexp(points, 510), np.ldexp(0.01, 510))
        assert got["writhe"].tobytes() == ref["writhe"].tobytes()
        assert got["twist"].tobytes() == ref["twist"].tobytes()


@pytest.mark.parametrize(
    ("points", "core_radius", "message"),
    [
        (
            np.vstack([ring(12), [[1.0, 1e-70, 0.0]]])[[0, 12, *range(1, 12)]],
            0.01,
            "filament_diagnostics: segment 0 of filament 0 is shorter than 2^-200 of the "
            "largest coordinate",
        ),
        (
            ring(12) * 1e300,
            1e-10,
            "filament_diagnostics: core_radius 1e-10 is out of range for filaments whose "
            "largest coordinate is about 2^997",
        ),
    ],
    ids=["segment-too-short", "core-too-small"],
)
def test_scales_no_frame_can_hold_are_refused(points, core_radius, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}"):
        _diagnostics(points, core_radius)


def test_a_huge_system_steps_like_its_unscaled_copy():
    # Velocities scale as 1/size and the stable step as size²: a ring at 2^300 gives the small
    # ring's numbers times those powers of two (to the rounding of the logarithms).
    small = FilamentSystem(ring(32), 1.0, 1e-3)
    huge = FilamentSystem(np.ldexp(ring(32), 300), 1.0, np.ldexp(1e-3, 300))
    np.testing.assert_allclose(
        np.ldexp(huge.velocity()[0], 300), small.velocity()[0], rtol=1e-12, atol=1e-12
    )
    assert huge.stable_dt() == pytest.approx(np.ldexp(small.stable_dt(), 600), rel=1e-12)
    huge.evolve(steps=2)
    small.evolve(steps=2)
    np.testing.assert_allclose(
        np.ldexp(huge.filaments[0], -300), small.filaments[0], rtol=1e-10, atol=1e-14
    )
    # At 2^600 the stable step (about 2^1200 times the small one) is no float: refused by name.
    beyond = FilamentSystem(np.ldexp(ring(32), 600), 1.0, np.ldexp(1e-3, 600))
    with pytest.raises(ValueError, match="^dt: the stable step of these filaments .* give dt$"):
        beyond.evolve(steps=1)
