"""Volume from the shapes: the Bloch-Wigner dilogarithm of each tetrahedron, summed."""

import cmath
import math
from fractions import Fraction


def _bernoulli_numbers(count):
    """B_0 .. B_{count-1} (with B_1 = -1/2), exactly, from the usual recurrence."""
    b = [Fraction(1)]
    for m in range(1, count):
        s = sum(Fraction(math.comb(m + 1, j)) * b[j] for j in range(m))
        b.append(-s / (m + 1))
    return b


# Li2(w) = sum_n B_n u^(n+1) / (n+1)!  with u = -log(1 - w), convergent for |u| < 2 pi
_LI2_COEFS = [float(b / math.factorial(n + 1)) for n, b in enumerate(_bernoulli_numbers(40))]


def _li2_small(w):
    """Li2(w) for |w| <= 1 and Re w <= 1/2, where |u| stays well inside the radius 2 pi.

    Past B_1 the odd Bernoulli numbers vanish, so the sum runs over even n only."""
    u = -cmath.log(1 - w)
    u2 = u * u
    s = _LI2_COEFS[0] * u + _LI2_COEFS[1] * u2
    p = u2 * u
    for n in range(2, len(_LI2_COEFS), 2):
        term = _LI2_COEFS[n] * p
        s += term
        if abs(term) < 1e-18 * abs(s):
            break
        p *= u2
    return s


def bloch_wigner(z):
    """D(z) = Im Li2(z) + arg(1 - z) log|z|, the volume of the ideal tetrahedron of shape z.

    D is evaluated at whichever of the six shapes z, 1 - 1/z, 1/(1 - z) (where D takes the same
    value) and 1/z, 1 - z, z/(z - 1) (where it changes sign) lies in the region where the series
    converges fast."""
    z = complex(z)
    if z.imag == 0.0:
        return 0.0
    for w, sign in (
        (z, 1),
        (1 - 1 / z, 1),
        (1 / (1 - z), 1),
        (1 / z, -1),
        (1 - z, -1),
        (z / (z - 1), -1),
    ):
        if abs(w) <= 1.0 and w.real <= 0.5:
            return sign * (_li2_small(w).imag + cmath.phase(1 - w) * math.log(abs(w)))
    raise AssertionError("no reduction found")  # pragma: no cover


def volume(z):
    """Sum of D over the shapes z, summed exactly and rounded once."""
    return math.fsum(bloch_wigner(w) for w in z)
