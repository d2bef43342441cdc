"""Solving the equations for the shapes: a Newton homotopy in log form on a square system,
each linear step solved by an LU factorisation of the Jacobian itself, then Newton steps to
full double precision.

The square system keeps every edge equation but the last (the edge equations add up to a
fixed sum, so one of them follows from the others) and the first cusp equation; with the edges
it fixes the complete structure, and the second cusp curve then holds by itself (the caller
checks every equation).
"""

import cmath
import math

# homotopy: step sizes in the homotopy parameter s, Newton corrections per step, and the
# residual a step must reach (tighter at s = 1)
_HOMOTOPY_STEPS = 200
_MIN_STEP = 1e-4
_STEP_GROWTH = 1.5
_CORRECTIONS = 8
_CORRECTED = 1e-9
_CORRECTED_LAST = 1e-11
# a branch cut met again with steps in s this short: the path heads for a degenerate or
# negatively oriented shape, which halving further does not avoid
_CUT_GIVE_UP = 0.01
# Newton steps after the homotopy, while the residual keeps falling
_FINISHING_STEPS = 8
# a pivot below this times the largest entry of J makes J singular to working precision
_SINGULAR = 1e-14
# a pivot may be chosen for sparsity among the entries at least this fraction of its column's
# largest
_THRESHOLD = 0.1


def square_rows(edge_count):
    """The equations (by index) of the square system: edges 0 .. E-2 and the first cusp."""
    return list(range(edge_count - 1)) + [edge_count]


def residuals(eqs, z):
    """Log-form residuals sum_t (a_t log z_t + b_t log(1 - z_t)) + i pi (constant - target)
    of the equations `eqs` at z, summed in the order of their terms."""
    logs = [(cmath.log(w), cmath.log(1 - w)) for w in z]
    out = []
    for eq in eqs:
        s = complex(0.0, math.pi * (eq.constant - eq.target))
        for t, a, b in eq.terms:
            la, lb = logs[t]
            s += a * la + b * lb
        out.append(s)
    return out


def _max_abs(values):
    return max((abs(v) for v in values), default=0.0)


def lu_solve(eqs, z, rhs):
    """Solves J dz = rhs for the square Jacobian J of the equations `eqs` at z by sparse
    Gaussian elimination; None when J is singular to working precision.

    J has a handful of entries per row (the tetrahedra around one edge) and at most six per
    column; rows are held as dicts, so elimination touches only entries that exist. Pivots are
    chosen for sparsity (Markowitz with threshold pivoting): the remaining column with fewest
    entries, then in it the sparsest row among those within a factor 10 of the column's
    largest entry, which keeps the elimination stable."""
    n = len(z)
    inv_z = [1 / w for w in z]
    inv_1z = [1 / (1 - w) for w in z]
    rows = []
    scale = 0.0
    for eq in eqs:
        row = {}
        for t, a, b in eq.terms:
            g = a * inv_z[t] - b * inv_1z[t]
            row[t] = row.get(t, 0) + g
        row = {t: g for t, g in row.items() if g != 0}
        for g in row.values():
            scale = max(scale, abs(g))
        rows.append(row)
    rhs = list(rhs)
    # rows holding each column, among those not yet used as pivots
    holders = [set() for _ in range(n)]
    for r, row in enumerate(rows):
        for c in row:
            holders[c].add(r)
    remaining = set(range(n))
    order = []
    tiny = _SINGULAR * scale
    for _ in range(n):
        col = min(remaining, key=lambda c: (len(holders[c]), c))
        remaining.discard(col)
        cands = holders[col]
        colmax = max((abs(rows[r][col]) for r in cands), default=0.0)
        if not colmax > tiny:
            return None
        piv = min(
            (r for r in cands if abs(rows[r][col]) >= _THRESHOLD * colmax),
            key=lambda r: (len(rows[r]), r),
        )
        prow = rows[piv]
        order.append((col, piv))
        for c in prow:
            holders[c].discard(piv)
        inv = 1 / prow[col]
        others = [(c, v) for c, v in prow.items() if c != col]
        rp = rhs[piv]
        for r in sorted(cands):
            row = rows[r]
            f = row.pop(col) * inv
            for c, v in others:
                old = row.get(c)
                if old is None:
                    row[c] = -f * v
                    holders[c].add(r)
                else:
                    row[c] = old - f * v
            rhs[r] -= f * rp
        cands.clear()
    dz = [0j] * n
    for col, piv in reversed(order):
        row = rows[piv]
        s = rhs[piv]
        for c, v in row.items():
            if c != col:
                s -= v * dz[c]
        dz[col] = s / row[col]
    return dz


def _crosses_cut(z, w):
    """True when a shape jumps across a branch cut of log z or log(1 - z) (the real axis
    outside [0, 1]), which would make the log-form equations discontinuous along the path."""
    for a, b in zip(z, w, strict=True):
        if (a.imag > 0) != (b.imag > 0):
            den = a.imag - b.imag
            s = a.imag / den if den != 0 else 0.0
            x = a.real + s * (b.real - a.real)
            if x < 0 or x > 1:
                return True
    return False


def solve_shapes(eqs, edge_count, start):
    """Shapes solving every equation, by a Newton homotopy from `start` on the square system.

    Follows r(z) = (1 - s) r(start) from s = 0 to s = 1: the edge angle sums move linearly
    from those of the start shapes to 2 pi. Each step in s is corrected by Newton's method; a
    step whose corrector fails or moves a shape too far (past half its distance to 0 or 1,
    plus 0.1) or across a branch cut is halved, a step that succeeds lets the next one grow.
    At s = 1 Newton steps continue while the residual falls. Returns (z, largest residual of
    every equation), or None when the path is lost."""
    n = len(start)
    rows = [eqs[r] for r in square_rows(edge_count)]
    if len(rows) != n:
        return None
    z = list(start)
    r0 = residuals(rows, z)
    s = 0.0
    ds = 1.0
    for _ in range(_HOMOTOPY_STEPS):
        if s >= 1.0:
            break
        s_new = min(1.0, s + ds)
        shift = 1.0 - s_new
        tol = _CORRECTED if s_new < 1.0 else _CORRECTED_LAST
        w = z
        ok = False
        for _ in range(_CORRECTIONS):
            res = [shift * q - r for r, q in zip(residuals(rows, w), r0, strict=True)]
            if _max_abs(res) < tol:
                ok = True
                break
            dz = lu_solve(rows, w, res)
            if dz is None:
                break
            reach = min(1.0, min(min(abs(x), abs(1 - x)) for x in w))
            if _max_abs(dz) > 0.5 * reach + 0.1:
                break
            w_new = [x + d for x, d in zip(w, dz, strict=True)]
            if any(x == 0 or x == 1 for x in w_new):
                break
            if _crosses_cut(w, w_new):
                if ds < _CUT_GIVE_UP:
                    return None  # a shape keeps running into the real axis: lost
                break
            w = w_new
        if ok:
            z, s = w, s_new
            ds = min(ds * _STEP_GROWTH, 1.0)
        else:
            ds *= 0.5
            if ds < _MIN_STEP:
                return None
    if s < 1.0:
        return None
    # Newton steps until the residual stops falling: the shapes to full double precision
    res = residuals(rows, z)
    best = _max_abs(res)
    for _ in range(_FINISHING_STEPS):
        if best == 0.0:
            break
        dz = lu_solve(rows, z, [-r for r in res])
        if dz is None:
            break
        w_new = [x + d for x, d in zip(z, dz, strict=True)]
        if _crosses_cut(z, w_new) or any(x == 0 or x == 1 for x in w_new):
            break
        res = residuals(rows, w_new)
        r = _max_abs(res)
        if not r < best:
            if r <= best:
                z = w_new
            break
        z, best = w_new, r
    return z, _max_abs(residuals(eqs, z))
