"""Leak check: many calls of every allocating entry point keep resident memory flat.

Each entry point runs 10,000 times after a warm-up. Its inputs are sized so that every call
allocates a kilobyte or more (results, parsed blocks, exception messages), so a single leaked
allocation per call would grow the process by 10 MiB or more, well above the margin.
"""

import ctypes
import gc
import os
import sys
import types
from pathlib import Path

import numpy as np
import pytest

import vktbindings as vkt
from conftest import circle, trefoil_block, trefoil_points

pytestmark = pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""),
    reason="AddressSanitizer keeps freed memory in quarantine, so resident size grows anyway",
)

CALLS = 10_000
WARM_UP = 300
MARGIN = 4 * 1024 * 1024  # bytes; a one-allocation-per-call leak here is >= 10 MiB


LIBC = ctypes.CDLL(None)


def resident_bytes():
    """Resident size after a collection and after the C heap hands its free pages back, so
    that freed memory from earlier work cannot absorb (and hide) a leak's growth."""
    gc.collect()
    if hasattr(LIBC, "malloc_trim"):
        LIBC.malloc_trim(0)
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


ROWS = "\n".join(f"{k}.5 0.25 {k} 1e-3 -{k} 7" for k in range(1, 21))
FSERIES = f"% long block\n{ROWS}\n"
IDEAL = (
    '<AB Id="3_1" Conway="3" L="16.3" D="1" n="1"><Component I="1">'
    + "".join(f'<Coeff I="{k}" A="{k},0.5,1" B="0 1 {k}"/>' for k in range(21))
    + "</Component></AB>"
)
LONG = "x" * 1024  # carried into exception messages, so a leaked message is 1 KiB
CURVE = circle(48).tolist()
CURVE_ARRAY = np.array(CURVE)
TREFOIL = trefoil_points(np.linspace(0.0, 2.0 * np.pi, 24, endpoint=False))
GRID = circle(48, radius=0.5, z=0.2)
VEL = np.random.default_rng(1).normal(size=(4, 4, 4, 3))
MESH = np.meshgrid(np.linspace(-1, 1, 4), np.linspace(-1, 1, 4), np.linspace(-1, 1, 4))
S = np.linspace(0.0, 6.0, 48)
PD_FIGURE_EIGHT = [[4, 2, 5, 1], [8, 6, 1, 5], [6, 3, 7, 4], [2, 7, 3, 8]]


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("leaks")
    (folder / "knot.a.fseries").write_text(FSERIES)
    (folder / "ideal.txt").write_text(IDEAL)
    return folder


@pytest.fixture
def fast_solver(monkeypatch):
    """A stand-in volume solver, so the loop times the binding rather than the solver."""
    module = types.ModuleType("vkt_hypvol_no_deps")
    module.hyperbolic_volume_from_pd = lambda pd, verbose=None: float(len(pd))
    monkeypatch.setitem(sys.modules, "vkt_hypvol_no_deps", module)


def knot_pipeline(path):
    knot = vkt.fourier_knot()
    knot.loadBlocks(path)
    knot.selectMaxHarmonics()
    knot.reconstruct(48)
    return knot.points, knot.blocks


def vortex_system():
    system = vkt.VortexKnotSystem(2.0)
    system.initialize_trefoil_knot(48)
    system.evolve(1e-4, 1)
    return system.get_positions(), system.get_tangents()


def raises(call, exc):
    def run():
        try:
            call()
        except exc:
            return
        raise AssertionError("no exception")

    return run


def entry_points(files):
    fseries, ideal = str(files / "knot.a.fseries"), str(files / "ideal.txt")
    block = trefoil_block()
    ab = vkt.parse_ideal_txt_from_string(IDEAL)[0]
    return {
        "parse_fseries_from_string": lambda: vkt.parse_fseries_from_string(FSERIES),
        "parse_fseries_multi": lambda: vkt.parse_fseries_multi(fseries),
        "fourier_knot": lambda: knot_pipeline(fseries),
        "parse_ideal_txt_from_string": lambda: vkt.parse_ideal_txt_from_string(IDEAL),
        "parse_ideal_txt_multi": lambda: vkt.parse_ideal_txt_multi(ideal),
        "evaluate_ideal_ab_components": lambda: vkt.evaluate_ideal_ab_components(ab, S),
        "load_all_knots": lambda: vkt.load_all_knots([fseries], 48),
        "evaluate_fourier_block": lambda: vkt.evaluate_fourier_block(block, S.tolist()),
        "fourier_knot_eval": lambda: vkt.fourier_knot_eval(
            *(np.array(getattr(block, n)) for n in ("a_x", "b_x", "a_y", "b_y", "a_z", "b_z")), S
        ),
        "compute_frenet_frames": lambda: vkt.compute_frenet_frames(CURVE),
        "estimate_crossing_number": lambda: vkt.estimate_crossing_number(TREFOIL[:24], 2),
        "pd_from_curve": lambda: vkt.pd_from_curve(TREFOIL[:24], 2),
        "compute_curvature": lambda: vkt.compute_curvature(CURVE_ARRAY),
        "biot_savart_velocity_grid": lambda: vkt.biot_savart_velocity_grid(CURVE_ARRAY[:8], GRID),
        "BiotSavart.compute_vorticity": lambda: vkt.BiotSavart.compute_vorticity(
            VEL.reshape(-1, 3).tolist(), [4, 4, 4], 0.1
        ),
        "biot_savart_wire_grid": lambda: vkt.biot_savart_wire_grid(*MESH, CURVE_ARRAY[:4]),
        "curl3d_central": lambda: vkt.curl3d_central(VEL, 0.1),
        "VortexKnotSystem": vortex_system,
        "VKTGravity.compute_beltrami_shear": lambda: vkt.VKTGravity.compute_beltrami_shear(
            GRID, GRID
        ),
        "GoldenNLSClosure": lambda: vkt.GoldenNLSClosure().infer_geometric_ratio(),
        "MagnusBernoulliIntegrator": lambda: vkt.MagnusBernoulliIntegrator(
            1.0, 2.0, 0.5, 1.5
        ).compute_magnus_force([1, 0, 0], [0, 1, 0], 2.0, [0, 0, 1], [0.5, 0, 0]),
        "hyperbolic_volume_from_pd": lambda: vkt.hyperbolic_volume_from_pd(PD_FIGURE_EIGHT * 8),
        "RuntimeError: loadBlocks": raises(
            lambda: vkt.fourier_knot().loadBlocks(LONG), RuntimeError
        ),
        "RuntimeError: parse_ideal_txt_multi": raises(
            lambda: vkt.parse_ideal_txt_multi(LONG), RuntimeError
        ),
        "RuntimeError: initialize_knot_from_name": raises(
            lambda: vkt.VortexKnotSystem().initialize_knot_from_name(LONG, 10), RuntimeError
        ),
        "ValueError: biot_savart_velocity": raises(
            lambda: vkt.biot_savart_velocity([0, 0, 0], CURVE, CURVE[:-1]), ValueError
        ),
        "TypeError: conversion": raises(lambda: vkt.curl3d_central(LONG, 0.1), TypeError),
    }


# Built once with a placeholder folder, only for the names; the test builds them again.
NAMES = list(entry_points(Path("unused")))


@pytest.mark.parametrize("name", NAMES)
def test_entry_point_keeps_memory_flat(files, fast_solver, name):
    call = entry_points(files)[name]
    for _ in range(WARM_UP):
        call()
    before = resident_bytes()
    for _ in range(CALLS):
        call()
    growth = resident_bytes() - before
    assert growth < MARGIN, f"{growth / 2**20:.1f} MiB after {CALLS} calls"


def test_the_measurement_sees_a_leak():
    """Keeping 4 KiB per call for 10,000 calls must exceed the margin."""
    kept = []
    before = resident_bytes()
    for _ in range(CALLS):
        kept.append(bytearray(4096))
        kept[-1][::512] = b"\x01" * 8  # touch the pages
    assert resident_bytes() - before > MARGIN
