"""The Alexander polynomial of a signed diagram, exactly, and the torus knots it points to.

The polynomial is a minor of the Wirtinger (Fox) matrix, whose entries are 0, +-1, +-t and
+-(1 - t). Its determinant is found exactly with integers only: it is evaluated at t = 0 ..
K-1 modulo a Mersenne prime by Gaussian elimination, interpolated modulo that prime, and the
coefficients are lifted to the symmetric range. The prime exceeds twice the largest possible
coefficient: each row of the minor has entries whose coefficient magnitudes add up to at most
4, so no coefficient of the determinant exceeds 4^(K-1).
"""

import math

from .diagram import under_and_over_passages

# exponents e of Mersenne primes 2^e - 1; the smallest with e >= 2K is used
_MERSENNE_EXPONENTS = (61, 89, 107, 127, 521, 607, 1279, 2203, 2281, 3217, 4253, 4423, 9689)


def _wirtinger_rows(seq, signs):
    """Per crossing, its row of the Wirtinger matrix as {arc: (c0, c1)} for c0 + c1 t."""
    n = len(seq)
    k = n // 2
    # Wirtinger arcs run from one under passage to the next; arc j starts after the j-th
    # under passage counted from the first one
    start = next(i for i, (_, over) in enumerate(seq) if not over)
    arc_of = [0] * n
    arc = 0
    for s in range(1, n + 1):
        i = (start + s) % n
        arc_of[i] = arc  # under passage: the incoming arc; over passage: the arc over it
        if not seq[i][1]:
            arc = (arc + 1) % k
    under_pass, over_pass = under_and_over_passages(seq)
    rows = []
    for x in range(k):
        arc_in = arc_of[under_pass[x]]
        arc_out = (arc_in + 1) % k
        arc_over = arc_of[over_pass[x]]
        row = {}
        if signs[x] > 0:
            entries = ((arc_over, 1, -1), (arc_in, 0, 1), (arc_out, -1, 0))
        else:
            entries = ((arc_over, -1, 1), (arc_in, 1, 0), (arc_out, 0, -1))
        for j, c0, c1 in entries:
            a0, a1 = row.get(j, (0, 0))
            row[j] = (a0 + c0, a1 + c1)
        rows.append(row)
    return rows


def _determinant_mod(rows, size, t, p):
    """Determinant modulo p of the leading size x size block of the rows at t."""
    mat = []
    for row in rows[:size]:
        dense = [0] * size
        for j, (c0, c1) in row.items():
            if j < size:
                dense[j] = (c0 + c1 * t) % p
        mat.append(dense)
    det = 1
    for col in range(size):
        piv = next((r for r in range(col, size) if mat[r][col]), None)
        if piv is None:
            return 0
        if piv != col:
            mat[piv], mat[col] = mat[col], mat[piv]
            det = -det
        prow = mat[col]
        det = det * prow[col] % p
        inv = pow(prow[col], -1, p)
        tail = prow[col:]
        for r in range(col + 1, size):
            row = mat[r]
            f = row[col] * inv % p
            if f:
                row[col:] = [(x - f * y) % p for x, y in zip(row[col:], tail, strict=True)]
    return det % p


def _interpolate_mod(values, p):
    """Coefficients (lowest first) modulo p of the polynomial taking values[a] at t = a."""
    m = len(values)
    coefs = [0] * m
    for a, value in enumerate(values):
        if not value:
            continue
        # the Lagrange basis polynomial of node a: prod_{b != a} (t - b) / (a - b)
        basis = [1]
        denom = 1
        for b in range(m):
            if b == a:
                continue
            basis = [
                ((basis[i - 1] if i > 0 else 0) - b * (basis[i] if i < len(basis) else 0)) % p
                for i in range(len(basis) + 1)
            ]
            denom = denom * (a - b) % p
        scale = value * pow(denom, -1, p) % p
        for i, c in enumerate(basis):
            coefs[i] = (coefs[i] + scale * c) % p
    return coefs


def _normalised(coefs):
    """Coefficients without the powers of t in front or behind, with a positive sum."""
    coefs = list(coefs)
    while coefs and coefs[-1] == 0:
        coefs.pop()
    low = 0
    while low < len(coefs) and coefs[low] == 0:
        low += 1
    coefs = coefs[low:]
    if sum(coefs) < 0:
        coefs = [-c for c in coefs]
    return tuple(coefs)


def alexander_polynomial(seq, signs):
    """The Alexander polynomial of the signed diagram as integer coefficients, lowest power
    first, normalised to start at t^0 with the value 1 at t = 1 (the unknot: (1,))."""
    k = len(seq) // 2
    if k < 2:
        return (1,)
    rows = _wirtinger_rows(seq, signs)
    exponent = next((e for e in _MERSENNE_EXPONENTS if e >= 2 * k), None)
    if exponent is None:
        raise ValueError(
            "hyperbolic_volume_from_pd: too many crossings for the Alexander polynomial"
        )
    p = (1 << exponent) - 1
    # the minor without the last row and column has degree at most k - 1: k nodes fix it
    values = [_determinant_mod(rows, k - 1, t, p) for t in range(k)]
    coefs = _interpolate_mod(values, p)
    half = p // 2
    return _normalised(c - p if c > half else c for c in coefs)


def _poly_mul(a, b):
    out = [0] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            out[i + j] += x * y
    return out


def _poly_div_exact(a, b):
    """a / b for integer polynomials where b divides a and b is monic."""
    a = list(a)
    out = [0] * (len(a) - len(b) + 1)
    for i in range(len(out) - 1, -1, -1):
        c = a[i + len(b) - 1]
        out[i] = c
        for j, y in enumerate(b):
            a[i + j] -= c * y
    return out


def torus_alexander_polynomial(p, q):
    """(t^pq - 1)(t - 1) / ((t^p - 1)(t^q - 1)), the Alexander polynomial of T(p, q)."""

    def minus_one(m):
        return [-1] + [0] * (m - 1) + [1]

    num = _poly_mul(minus_one(p * q), minus_one(1))
    return _normalised(_poly_div_exact(_poly_div_exact(num, minus_one(p)), minus_one(q)))


def torus_match(poly, crossings):
    """(p, q) of the torus knot whose Alexander polynomial is `poly`, or None.

    T(p, q) with 2 <= p < q has crossing number q (p - 1), which no diagram undercuts, so only
    those that fit in `crossings` are compared."""
    p = 2
    while (p - 1) * (p + 1) <= crossings:
        q = p + 1
        while q * (p - 1) <= crossings:
            if math.gcd(p, q) == 1 and (p - 1) * (q - 1) == len(poly) - 1:
                if torus_alexander_polynomial(p, q) == poly:
                    return (p, q)
            q += 1
        p += 1
    return None
