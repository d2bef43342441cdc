"""Knot type of a sampled closed curve, from two invariants of a diagram of it.

A projection of the curve gives a planar-diagram code (`vktbindings.pd_from_curve`); its
knot determinant |Δ(−1)| comes from the colouring matrix of the diagram and its hyperbolic
volume from the module's solver. Together they tell apart every prime knot up to ten
crossings except a few pairs that share both (mirror images always do), which is enough to
catch a curve that is not the knot its name says.
"""

from fractions import Fraction

import vktbindings as vkt


def knot_determinant(pd):
    """|Δ(−1)| of the knot with PD code `pd` (crossings (a, b, c, d), under-strand a → c).

    The over-strand of a crossing, b and d, lies on one arc of the diagram (an arc runs from
    one under-pass to the next). Colouring by residues mod p at each crossing needs
    2·over − under_in − under_out ≡ 0; the determinant is the absolute value of any
    (K−1)-minor of that K × K matrix, computed here exactly in rationals.
    """
    if not pd:
        return 1
    parent = {}

    def find(label):
        parent.setdefault(label, label)
        while parent[label] != label:
            parent[label] = parent[parent[label]]
            label = parent[label]
        return label

    for a, b, c, d in pd:
        find(a), find(c)
        parent[find(b)] = find(d)
    arcs = sorted({find(label) for label in parent})
    column = {arc: k for k, arc in enumerate(arcs)}
    matrix = [[Fraction(0)] * len(arcs) for _ in pd]
    for row, (a, b, c, _) in zip(matrix, pd, strict=True):
        row[column[find(b)]] += 2
        row[column[find(a)]] -= 1
        row[column[find(c)]] -= 1
    minor = [row[1:] for row in matrix[1:]]
    return abs(_determinant(minor))


def _determinant(matrix):
    """Determinant by Gaussian elimination with exact rational pivots."""
    m = [row[:] for row in matrix]
    n = len(m)
    det = Fraction(1)
    for col in range(n):
        pivot = next((r for r in range(col, n) if m[r][col] != 0), None)
        if pivot is None:
            return 0
        if pivot != col:
            m[col], m[pivot] = m[pivot], m[col]
            det = -det
        det *= m[col][col]
        for r in range(col + 1, n):
            factor = m[r][col] / m[col][col]
            if factor:
                m[r] = [x - factor * y for x, y in zip(m[r], m[col], strict=True)]
    return int(det)


def simplest_pd(points, projections=12):
    """The PD code with the fewest crossings among single projections with seeds 1, 2, …

    `pd_from_curve` keeps the projection with the most crossings over its tries; taking one
    try per seed and keeping the smallest code gives the volume solver an easier diagram.
    """
    best = None
    for seed in range(1, projections + 1):
        try:
            pd = vkt.pd_from_curve(points, tries=1, seed=seed)
        except RuntimeError:
            continue
        if best is None or len(pd) < len(best):
            best = pd
    if best is None:
        raise RuntimeError("no projection of the curve gave a PD code")
    return best


def invariants(points):
    """(determinant, hyperbolic volume, crossing count of the diagram used) of a closed curve."""
    pd = [list(map(int, crossing)) for crossing in simplest_pd(points)]
    return knot_determinant(pd), vkt.hyperbolic_volume_from_pd(pd), len(pd)
