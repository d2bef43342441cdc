"""NumPy helpers on closed curves and Fourier coefficients used by ``Knot`` and ``Filament``.

Coefficients are (H, 6) arrays: row k-1 holds harmonic k as ``a_x b_x a_y b_y a_z b_z``, so
x(s) = sum_k a_x,k cos ks + b_x,k sin ks (likewise y, z), with no constant term.
"""

from __future__ import annotations

import math

import numpy as np

import vktbindings

from . import _native
from ._checks import FloatArray

TWO_PI = 6.283185307179586


#: Coordinates whose largest magnitude lies in [2^-64, 2^64] are used as they are; the
#: kernels multiply up to four lengths, which leaves the range of double from about 1e77.
_FRAME_RANGE = (2.0**-64, 2.0**64)


def power_of_two_frame(points: FloatArray) -> tuple[FloatArray, int]:
    """``(points / 2**e, e)``: e = 0 (the array itself) when the largest |coordinate| lies in
    [2^-64, 2^64], else the e that brings it into [1/2, 1).

    Dividing by a power of two is exact, and so is multiplying a result back, so a quantity
    computed in the frame is the one of the original points, without overflow or underflow
    on the way (a length times 2**e, a velocity times 2**-e, a writhe as it is).
    """
    largest = float(np.abs(points).max()) if points.size else 0.0
    if largest == 0.0 or _FRAME_RANGE[0] <= largest <= _FRAME_RANGE[1]:
        return points, 0
    exponent = math.frexp(largest)[1]
    return np.ldexp(points, -exponent), exponent


def sample_parameters(n: int) -> FloatArray:
    """n parameters (i * 2π) / n, i = 0 .. n-1: one period, the start not repeated."""
    return np.arange(n, dtype=np.float64) * TWO_PI / n


def to_block(coefficients: FloatArray, header: str = "") -> vktbindings.FourierBlock:
    """The coefficients as a ``vktbindings.FourierBlock``."""
    block = vktbindings.FourierBlock()
    block.header = header
    block.a_x = coefficients[:, 0].tolist()
    block.b_x = coefficients[:, 1].tolist()
    block.a_y = coefficients[:, 2].tolist()
    block.b_y = coefficients[:, 3].tolist()
    block.a_z = coefficients[:, 4].tolist()
    block.b_z = coefficients[:, 5].tolist()
    return block


def from_block(block: vktbindings.FourierBlock) -> list[list[float]]:
    """The rows of a ``FourierBlock`` (harmonic k in row k-1); unequal lists are rejected."""
    cols = [block.a_x, block.b_x, block.a_y, block.b_y, block.a_z, block.b_z]
    if len({len(c) for c in cols}) != 1:
        raise ValueError("block: its six coefficient lists have different lengths")
    return [list(row) for row in zip(*cols, strict=True)]


def evaluate(coefficients: FloatArray, s: FloatArray) -> FloatArray:
    """Points r(s) of the series, (len(s), 3), by the compiled evaluation every loader uses."""
    pts = vktbindings.evaluate_fourier_block(to_block(coefficients), s.tolist())
    return np.array(pts, dtype=np.float64).reshape(len(s), 3)


def sample(coefficients: FloatArray, n: int) -> FloatArray:
    """The (n, 3) points of the series at ``sample_parameters(n)``: the values ``evaluate``
    gives there, bit for bit, computed straight into the one result array."""
    return _native.sample_fourier(coefficients, n)


def derivatives(coefficients: FloatArray, s: FloatArray) -> tuple[FloatArray, ...]:
    """(r', r'', r''') of the series at s, each (len(s), 3)."""
    k = np.arange(1, coefficients.shape[0] + 1, dtype=np.float64)
    ks = np.outer(s, k)
    cos, sin = np.cos(ks), np.sin(ks)
    a = coefficients[:, 0::2]  # (H, 3): a_x, a_y, a_z
    b = coefficients[:, 1::2]
    d1 = (-sin * k) @ a + (cos * k) @ b
    d2 = (-cos * k**2) @ a + (-sin * k**2) @ b
    d3 = (sin * k**3) @ a + (-cos * k**3) @ b
    return d1, d2, d3


def torsion_from_derivatives(d1: FloatArray, d2: FloatArray, d3: FloatArray) -> FloatArray:
    """τ = (r' × r'') · r''' / |r' × r''|²; 0 where the curve is straight (r' × r'' = 0)."""
    cross = np.cross(d1, d2)
    num = np.einsum("ij,ij->i", cross, d3)
    den = np.einsum("ij,ij->i", cross, cross)
    out = np.zeros(len(d1))
    np.divide(num, den, out=out, where=den > 0.0)
    return out


def periodic_torsion(points: FloatArray) -> FloatArray:
    """Torsion of a closed polygon from periodic central differences in the point index.

    Torsion does not depend on the parametrisation, so the index serves as parameter; the
    differences are second-order accurate for evenly spaced points.
    """
    p = points
    nxt, prv = np.roll(p, -1, axis=0), np.roll(p, 1, axis=0)
    nxt2, prv2 = np.roll(p, -2, axis=0), np.roll(p, 2, axis=0)
    d1 = (nxt - prv) / 2.0
    d2 = nxt - 2.0 * p + prv
    d3 = (nxt2 - 2.0 * nxt + 2.0 * prv - prv2) / 2.0
    return torsion_from_derivatives(d1, d2, d3)


def polygon_length(points: FloatArray) -> float:
    """Length of the closed polygon (the last point joined to the first)."""
    points, exponent = power_of_two_frame(points)
    seg = np.roll(points, -1, axis=0) - points
    length = float(np.sqrt((seg * seg).sum(axis=1)).sum())
    return length if exponent == 0 else float(np.ldexp(length, exponent))


def arc_length_parameter(points: FloatArray) -> FloatArray:
    """Parameter s_i in [0, 2π) proportional to the arc length of the closed polygon up to i."""
    seg = np.diff(points, axis=0)
    cum: FloatArray = np.concatenate([[0.0], np.cumsum(np.sqrt((seg * seg).sum(axis=1)))])
    total = cum[-1] + float(np.linalg.norm(points[0] - points[-1]))
    if total == 0.0:
        raise ValueError("points: all points coincide, the curve has no length")
    result: FloatArray = TWO_PI * cum / total
    return result


def fit(points: FloatArray, harmonics: int) -> FloatArray:
    """Least-squares Fourier coefficients (H, 6) of a closed curve at arc-length parameter.

    The constant term is fitted too (so an off-centre curve is fitted as well as a centred
    one) and then dropped: the series describes the curve moved to centre on the origin.
    """
    # Fitted in a power-of-two frame (exact) where no square overflows; the series is linear
    # in the points, so its coefficients scale back exactly.
    points, exponent = power_of_two_frame(points)
    s = arc_length_parameter(points)
    k = np.arange(1, harmonics + 1, dtype=np.float64)
    ks = np.outer(s, k)
    design = np.hstack([np.ones((len(s), 1)), np.cos(ks), np.sin(ks)])
    solution, *_ = np.linalg.lstsq(design, points, rcond=None)
    a = solution[1 : harmonics + 1]  # (H, 3) cosine coefficients of x, y, z
    b = solution[harmonics + 1 :]
    out = np.empty((harmonics, 6))
    out[:, 0::2] = a
    out[:, 1::2] = b
    return out if exponent == 0 else np.ldexp(out, exponent)
