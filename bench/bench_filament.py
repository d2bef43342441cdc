"""Vortex filament dynamics (vkt.dynamics): speed of an RK4 step and the physical validations.

Performance: one RK4 step of a 4,000-point trefoil filament (four velocity evaluations, 64
million segment-point terms) in the compiled core, on one thread and on every core, against the
same step written with NumPy (row blocks of the straight-segment Biot–Savart sum plus the
local term). Ratio NumPy / module above 1: module faster. The limit column is the module's time
over a loop doing the same vector divisions and square roots per term (the divider bound of
the active instruction set; VKT_SIMD=sse2 or scalar forces a narrower one).

Validations, each against a published thin-filament formula:
- ring speed against Kelvin's U = Γ/(4πR)(ln(8R/a) − Δ) (Kelvin 1867; Saffman 1992 §10.3),
  converging with the number of points; figure docs/figures/filament_ring_convergence.png;
- Kelvin-wave frequency on a ring (m waves, k = m/R) against the thin-filament dispersion
  relation ω = (Γk²/4π)(ln(2/(ka)) − γ + 1/2 − Δ) (Kelvin 1880; Saffman 1992 §11.2);
- torus vortex knots T(2,3) and T(3,2) of small amplitude: translation speed against the
  ring of the same radius, and the rotation rate of the knot (the comparison of Ricca,
  Samuels & Barenghi, J. Fluid Mech. 391, 29 (1999)).

Run: .venv/bin/python bench/bench_filament.py [--quick]
"""

from __future__ import annotations

import math
import os
import sys
import time
from pathlib import Path

import numpy as np

from _timing import _hooks, cores, format_seconds, median_seconds, thread_limit
from vkt.dynamics import FilamentSystem, kelvin_ring_speed

EULER_GAMMA = 0.5772156649015329
ROOT = Path(__file__).resolve().parent.parent


def ring(n, radius=1.0):
    t = 2 * math.pi * np.arange(n) / n
    return np.column_stack([radius * np.cos(t), radius * np.sin(t), np.zeros(n)])


def trefoil(n):
    t = 2 * math.pi * np.arange(n) / n
    return np.column_stack(
        [(np.cos(3 * t) + 2) * np.cos(2 * t), (np.cos(3 * t) + 2) * np.sin(2 * t), np.sin(3 * t)]
    )


def torus_knot(n, p, q, radius=1.0, eps=0.1):
    t = 2 * math.pi * np.arange(n) / n
    r = radius + eps * np.cos(q * t)
    return np.column_stack([r * np.cos(p * t), r * np.sin(p * t), eps * np.sin(q * t)])


# --- the NumPy peer ---------------------------------------------------------------------------


def numpy_velocity(x, gamma, a, delta, block=200):
    """Straight-segment Biot–Savart of every non-adjacent segment, plus the local term."""
    n = len(x)
    y = np.roll(x, -1, axis=0)
    v = np.empty_like(x)
    for s in range(0, n, block):
        p = x[s : s + block, None, :]
        r1, r2 = p - x[None], p - y[None]
        n1 = np.sqrt(np.einsum("ijk,ijk->ij", r1, r1))
        n2 = np.sqrt(np.einsum("ijk,ijk->ij", r2, r2))
        n12 = n1 * n2
        den = n12 * (n12 + np.einsum("ijk,ijk->ij", r1, r2))
        with np.errstate(divide="ignore", invalid="ignore"):
            factor = np.where(den > 0, (n1 + n2) / den, 0.0)
        v[s : s + block] = np.einsum("ij,ijk->ik", factor, np.cross(r1, r2))
    v *= gamma / (4 * math.pi)
    em, ep = x - np.roll(x, 1, axis=0), y - x
    lm, lp = np.linalg.norm(em, axis=1), np.linalg.norm(ep, axis=1)
    kb = 2 * np.cross(em, ep) / (lm * lp * np.linalg.norm(em + ep, axis=1))[:, None]
    beta = gamma / (4 * math.pi) * (np.log(2 * np.sqrt(lm * lp) / a) - delta - EULER_GAMMA + 0.5)
    return v + beta[:, None] * kb


def numpy_rk4_step(x, dt, gamma, a, delta):
    k1 = numpy_velocity(x, gamma, a, delta)
    k2 = numpy_velocity(x + 0.5 * dt * k1, gamma, a, delta)
    k3 = numpy_velocity(x + 0.5 * dt * k2, gamma, a, delta)
    k4 = numpy_velocity(x + dt * k3, gamma, a, delta)
    return x + dt / 6 * (k1 + 2 * k2 + 2 * k3 + k4)


def bench_rk4_step(n: int) -> None:
    """One RK4 step in the module on 1 thread and on every core, against NumPy (one run), with
    the limit column: the module's time over the divider-bound loop doing the same vector
    divisions and square roots (one of each per segment-point term) on the same cores."""
    x = trefoil(n)
    gamma, a, delta, dt = 1.0, 1e-3, 0.25, 1e-5
    # The two implementations agree before they are timed.
    sys_check = FilamentSystem(x, gamma, a, delta)
    diff = np.max(np.abs(sys_check.velocity()[0] - numpy_velocity(x, gamma, a, delta)))
    print(f"  module vs NumPy velocity, max |Δv| = {diff:.2e}")
    # One timed NumPy step (it takes tens of seconds at n = 4000; its spread is small).
    start = time.perf_counter()
    numpy_rk4_step(x, dt, gamma, a, delta)
    t_numpy = time.perf_counter() - start
    terms = 4 * n * n
    print(f"  {terms:.3g} segment-point terms per step (1 division + 1 square root each)")
    print(
        f"  {'SIMD path':>9} {'threads':>7} {'module':>11} {'NumPy':>11} {'ratio':>7} "
        f"{'ns/term/core':>13} {'limit':>7}"
    )
    levels = _hooks.simd_levels() if _hooks is not None else ["default"]
    widest = levels[-1]
    # The widest path on one thread and on every core, then each narrower path on one thread.
    cases = [(widest, t) for t in sorted({1, cores()})]
    cases += [(level, 1) for level in reversed(levels[:-1])]
    times = {}
    saved = os.environ.get("VKT_SIMD")
    try:
        for level, threads in cases:
            if _hooks is not None:
                os.environ["VKT_SIMD"] = level
            system = FilamentSystem(x, gamma, a, delta, threads=threads)

            def step(s=system):
                s.step(dt)

            t_mod = median_seconds(step, repeats=3, min_time=0.0)
            times[level, threads] = t_mod
            if _hooks is not None:
                with thread_limit(threads):
                    loop = median_seconds(lambda: _hooks.limit_loop(terms, 1, 1), repeats=3)
                limit = f"{t_mod / loop:7.2f}"
            else:
                limit = f"{'-':>7}"
            print(
                f"  {level:>9} {threads:7d} {format_seconds(t_mod)} {format_seconds(t_numpy)} "
                f"{t_numpy / t_mod:7.1f} {t_mod * threads / terms * 1e9:13.2f} {limit}"
            )
    finally:
        if saved is None:
            os.environ.pop("VKT_SIMD", None)
        else:
            os.environ["VKT_SIMD"] = saved
    if cores() > 1:
        ratio = times[widest, 1] / times[widest, cores()]
        print(f"  second core: {ratio:.2f}× (1-thread time / all-core time, {widest})")


# --- validations ------------------------------------------------------------------------------


def ring_convergence(figure: bool) -> None:
    print("\nRing speed against Kelvin's U = Γ/(4πR)(ln(8R/a) − Δ), R = 1, Γ = 1:")
    print(f"  {'a':>6} {'Δ':>5} {'N':>6} {'U':>12} {'U_Kelvin':>12} {'rel. error':>11}")
    curves = {}
    for a, delta in ((1e-3, 0.25), (1e-3, 0.5), (1e-2, 0.25)):
        expected = kelvin_ring_speed(1.0, 1.0, a, delta)
        errs = []
        ns = (16, 32, 64, 128, 256, 512, 1024)
        for n in ns:
            u = FilamentSystem(ring(n), 1.0, a, delta).velocity()[0][0, 2]
            errs.append(abs(u / expected - 1))
            print(f"  {a:6.0e} {delta:5.2f} {n:6d} {u:12.8f} {expected:12.8f} {errs[-1]:11.2e}")
        curves[(a, delta)] = (ns, errs)
    if figure:
        try:
            import matplotlib

            matplotlib.use("Agg")
            import matplotlib.pyplot as plt
        except ImportError:
            print("  (matplotlib not installed: no figure)")
            return
        fig, ax = plt.subplots(figsize=(5, 3.6))
        for (a, delta), (ns, errs) in curves.items():
            ax.loglog(ns, errs, "o-", label=f"a = {a:g}R, Δ = {delta}")
        ns = np.array(ns, dtype=float)
        ax.loglog(ns, 0.5 * errs[0] * (ns[0] / ns) ** 2, "k--", lw=0.8, label="∝ N⁻²")
        ax.axhline(1e-3, color="grey", lw=0.8, ls=":")
        ax.set_xlabel("points on the ring N")
        ax.set_ylabel("|U / U_Kelvin − 1|")
        ax.set_title("Thin vortex ring speed vs Kelvin's formula")
        ax.legend(fontsize=8)
        fig.tight_layout()
        out = ROOT / "docs" / "figures" / "filament_ring_convergence.png"
        fig.savefig(out, dpi=120)
        print(f"  figure: {out.relative_to(ROOT)}")


def kelvin_wave_frequency(m: int, n: int, a: float = 1e-3, delta: float = 0.25):
    amp = 1e-4
    t = 2 * math.pi * np.arange(n) / n
    r = 1 + amp * np.cos(m * t)
    x = np.column_stack([r * np.cos(t), r * np.sin(t), amp * np.sin(m * t)])
    system = FilamentSystem(x, 1.0, a, delta)
    k = float(m)
    expected = k * k / (4 * math.pi) * (math.log(2 / (k * a)) - EULER_GAMMA + 0.5 - delta)
    steps = 80
    dt = 0.5 * (2 * math.pi / expected) / steps
    phases, times = [], []

    def record(step, s):
        y = s.filaments[0]
        theta = np.arctan2(y[:, 1], y[:, 0])
        w = (np.hypot(y[:, 0], y[:, 1]) - 1) + 1j * (y[:, 2] - y[:, 2].mean())
        phases.append(np.angle(np.sum(w * np.exp(-1j * m * theta))))
        times.append(s.time)

    record(0, system)
    system.evolve(steps=steps, dt=dt, callback=record)
    # The sign is the sense in which the wave turns; the relation gives the magnitude.
    omega = abs(np.polyfit(times, np.unwrap(phases), 1)[0])
    return omega, expected


def kelvin_waves() -> None:
    print(
        "\nKelvin waves on a ring (R = 1, a = 1e-3, Δ = 1/4, amplitude 1e-4) against "
        "ω = (Γk²/4π)(ln(2/(ka)) − γ + 1/2 − Δ), k = m/R:"
    )
    print(f"  {'m':>4} {'N':>6} {'N/m':>4} {'ω measured':>12} {'ω formula':>12} {'rel. diff':>10}")
    for m, n in ((8, 128), (8, 256), (16, 256), (16, 512), (24, 768), (32, 1024)):
        omega, expected = kelvin_wave_frequency(m, n)
        print(
            f"  {m:4d} {n:6d} {n // m:4d} {omega:12.4f} {expected:12.4f} "
            f"{omega / expected - 1:10.2e}"
        )


def torus_knots() -> None:
    print("\nTorus vortex knots T(p,q) of small amplitude ε on a torus of radius R = 1")
    print("(Γ = 1, a = 1e-3, Δ = 1/4, 600 points): translation speed U along the axis against")
    print("the ring of the same radius, and the angular velocity Ω of the knot about its axis,")
    print("over the time the ring takes to move 0.01 R. Leading-order thin-filament estimates")
    print("for ε → 0 (the p strands as p coaxial rings on a circle of radius ε about the core")
    print("circle): U_est = Γ/(4πR)[ln(8R/a) − Δ + Σ_j (ln(8R/d_j) − 1)], d_j = 2ε sin(πj/p), and")
    print("the strands turning about the core circle like p point vortices, ω = (p−1)Γ/(4πε²),")
    print("so Ω_est = (p/q) ω.")
    print(f"  {'knot':>7} {'ε':>5} {'U':>10} {'U/U_ring':>9} {'U_est':>9} {'Ω':>10} {'Ω_est':>10}")
    u_ring = kelvin_ring_speed(1.0, 1.0, 1e-3)
    for p, q in ((2, 3), (3, 2)):
        for eps in (0.05, 0.1, 0.2):
            system = FilamentSystem(torus_knot(600, p, q, 1.0, eps), 1.0, 1e-3)
            z0 = system.filaments[0][:, 2].mean()

            # A knot turned by α about the axis has p·ψ − q·θ = −q·α at every point (θ the
            # azimuth, ψ the angle around the tube); the phase is unwrapped step by step.
            def turn(s, p=p, q=q):
                x = s.filaments[0]
                th = np.arctan2(x[:, 1], x[:, 0])
                psi = np.arctan2(x[:, 2] - x[:, 2].mean(), np.hypot(x[:, 0], x[:, 1]) - 1.0)
                return np.angle(np.mean(np.exp(1j * (p * psi - q * th))))

            phases, times = [turn(system)], [0.0]
            system.evolve(
                t_end=0.01 / u_ring,
                callback=lambda step, s, f=turn, ph=phases, ts=times: (
                    ph.append(f(s)),
                    ts.append(s.time),
                ),
            )
            u = (system.filaments[0][:, 2].mean() - z0) / system.time
            omega = -np.polyfit(times, np.unwrap(phases), 1)[0] / q
            u_est = (
                1.0
                / (4 * math.pi)
                * (
                    math.log(8 / 1e-3)
                    - 0.25
                    + sum(
                        math.log(8 / (2 * eps * math.sin(math.pi * j / p))) - 1 for j in range(1, p)
                    )
                )
            )
            omega_est = p / q * (p - 1) / (4 * math.pi * eps**2)
            print(
                f"  T({p},{q}) {eps:5.2f} {u:10.5f} {u / u_ring:9.4f} {u_est:9.4f} "
                f"{omega:10.3f} {omega_est:10.3f}"
            )


def main() -> None:
    quick = "--quick" in sys.argv
    print(__doc__.split("\n\n")[0])
    start = time.perf_counter()
    print("\nRK4 step of a trefoil filament, module against NumPy:")
    bench_rk4_step(1000 if quick else 4000)
    ring_convergence(figure=not quick)
    kelvin_waves()
    torus_knots()
    print(f"\n(total {time.perf_counter() - start:.1f} s)")


if __name__ == "__main__":
    main()
