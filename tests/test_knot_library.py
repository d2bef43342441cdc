"""The shipped knot library: every file is the knot its name says, smooth and clear of itself.

Each knot is loaded by name the way a user loads it, a PD code is extracted from the sampled
curve, and two invariants computed here from that code, the knot determinant |Δ(−1)| and the
hyperbolic volume, are compared with KnotInfo's values (every knot up to 8 crossings and a
fixed sample of the others here, all of them in the slow sweep, `make test-slow`;
tests/test_identify.py names every shipped curve).
"""

import json
import re
import sys
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parent.parent
LIBRARY = ROOT / "src" / "knot_fseries"
sys.path.insert(0, str(ROOT / "tools"))

import knot_check  # noqa: E402

SHIPPED = sorted(p.name[len("knot.") : -len(".fseries")] for p in LIBRARY.glob("knot.*.fseries"))
REQUIRED = [
    "3_1", "4_1", "5_1", "5_2", "6_1", "6_2", "6_3",
    "7_1", "7_2", "7_3", "7_4", "7_5", "7_6", "7_7", "8_19", "10_124",
]  # fmt: skip


def checked_names():
    """The knots whose determinant and volume are checked: every knot up to 8 crossings and a
    fixed sample of the others; the rest in the slow sweep."""
    rest = [n for n in SHIPPED if int(n.split("_")[0]) > 8]
    sample = np.random.default_rng(249).choice(rest, 24, replace=False)
    chosen = sorted({n for n in SHIPPED if int(n.split("_")[0]) <= 8} | set(sample))
    return chosen + [pytest.param(n, marks=pytest.mark.slow) for n in SHIPPED if n not in chosen]


def recorded_clearance(name):
    """The clearance a file's header line records (a fraction), or 2 % when it records none."""
    header = (LIBRARY / f"knot.{name}.fseries").read_text().split("\n", 1)[0]
    found = re.search(r"clearance ([0-9.]+) %", header)
    return float(found.group(1)) / 100 if found else 0.02


@pytest.fixture
def at_root(monkeypatch):
    """Knot files are looked up from the repository root, with no data folder configured."""
    monkeypatch.chdir(ROOT)
    monkeypatch.delenv("VKT_KNOT_DATA_DIR", raising=False)
    monkeypatch.delenv("VKT_RESOURCE_DIR", raising=False)


def test_the_library_holds_every_prime_knot_up_to_seven_crossings_and_two_torus_knots():
    assert set(REQUIRED) <= set(SHIPPED)


def test_the_library_holds_every_prime_knot_up_to_ten_crossings(knotinfo_knots):
    assert SHIPPED == sorted(knotinfo_knots)


def test_the_determinant_of_knotinfo_diagrams_is_knotinfo_determinant(knotinfo_knots):
    """The determinant routine of the check, against KnotInfo on KnotInfo's own codes."""
    wrong = [
        name
        for name, row in knotinfo_knots.items()
        if knot_check.knot_determinant(json.loads(row["pd_notation"])) != int(row["determinant"])
    ]
    assert wrong == []


@pytest.mark.parametrize(
    ("pd", "determinant"),
    [
        pytest.param([], 1, id="no-crossing"),
        pytest.param([[1, 1, 2, 2]], 1, id="one-kink"),
        pytest.param([[1, 5, 2, 4], [3, 1, 4, 6], [5, 3, 6, 2]], 3, id="trefoil"),
    ],
)
def test_determinant_of_small_diagrams(pd, determinant):
    assert knot_check.knot_determinant(pd) == determinant


@pytest.mark.usefixtures("at_root")
@pytest.mark.parametrize("name", checked_names())
def test_shipped_knot_is_the_knot_its_name_says(vkt, knotinfo_knots, name):
    assert name in knotinfo_knots, f"{name} is not a prime knot up to ten crossings"
    system = vkt.VortexKnotSystem()
    system.initialize_knot_from_name(name, 512)
    points = np.asarray(system.get_positions())
    determinant, volume, _ = knot_check.invariants(points)
    row = knotinfo_knots[name]
    assert determinant == int(row["determinant"])
    # KnotInfo gives volumes to 10 decimals; the solver's equations hold to 1e-10.
    assert volume == pytest.approx(float(row["volume"] or 0.0), abs=1e-9)


def arclength_samples(block, samples=2048):
    """`samples` points evenly spaced in arc length along the block's curve, evaluated here
    from its coefficients by an inverse FFT: with X_k = (N/2)(a_k − i b_k), the inverse
    transform at s_j = 2πj/N is Σ a_k cos ks_j + b_k sin ks_j."""
    n = 8 * samples
    spectrum = np.zeros((n // 2 + 1, 3), dtype=complex)
    harmonics = len(block.a_x)
    for column, (a, b) in enumerate(
        ((block.a_x, block.b_x), (block.a_y, block.b_y), (block.a_z, block.b_z))
    ):
        spectrum[1 : harmonics + 1, column] = (n / 2) * (np.asarray(a) - 1j * np.asarray(b))
    dense = np.fft.irfft(spectrum, n, axis=0)
    steps = np.linalg.norm(np.roll(dense, -1, axis=0) - dense, axis=1)
    arc = np.concatenate([[0.0], np.cumsum(steps)])
    closed = np.vstack([dense, dense[:1]])
    targets = np.linspace(0.0, arc[-1], samples, endpoint=False)
    return np.column_stack([np.interp(targets, arc, closed[:, k]) for k in range(3)]), arc[-1]


@pytest.mark.parametrize("name", SHIPPED)
def test_shipped_knot_is_one_smooth_centred_block_clear_of_itself(vkt, name):
    blocks = vkt.parse_fseries_multi(str(LIBRARY / f"knot.{name}.fseries"))
    assert len(blocks) == 1
    block = blocks[0]
    assert 1 <= len(block.a_x) <= 32
    # No constant term: the mean over whole periods is zero up to rounding.
    s = 2.0 * np.pi * np.arange(256) / 256
    mean = np.asarray(vkt.evaluate_fourier_block(block, s.tolist())).mean(axis=0)
    assert np.abs(mean).max() < 1e-12
    # Points a sixteenth of the length apart along the curve stay 2 % of the length apart, or
    # at least the clearance the header line records, which lies between 1 % and 2 %.
    floor = recorded_clearance(name)
    assert 0.01 <= floor <= 0.02
    points, length = arclength_samples(block)
    assert vkt.length_exact(block, 4096) == pytest.approx(length, rel=1e-5)
    assert vkt.min_self_distance_sampled(points, 2048 // 16) >= floor * length
