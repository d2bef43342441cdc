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
# Newton's method with a line search before any homotopy: steps, and halvings of a step
_DAMPED_STEPS = 60
_HALVINGS = 12
_TWO_PI = 2.0 * math.pi
# a pivot below this times the largest entry of J makes J singular to working precision
_SINGULAR = 1e-14
# a pivot may be chosen for sparsity among the entries at least this fraction of its column's
# largest
_THRESHOLD = 0.1


def square_rows(edge_count):
    """The equations (by index) of the square system: edges 0 .. E-2 and the first cusp."""
    return list(range(edge_count - 1)) + [edge_count]


def residuals(eqs, z, sheets=None):
    """Log-form residuals sum_t (a_t log z_t + b_t log(1 - z_t)) + i pi (constant - target)
    of the equations `eqs` at z, summed in the order of their terms. `sheets` (one pair of
    sheet numbers per shape) adds 2 pi i times them to the principal logarithms."""
    logs = [(cmath.log(w), cmath.log(1 - w)) for w in z]
    if sheets is not None:
        logs = [
            (la + complex(0.0, _TWO_PI * ka), lb + complex(0.0, _TWO_PI * kb))
            for (la, lb), (ka, kb) in zip(logs, sheets, strict=True)
        ]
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


def follow_sheets(a, b, sheets):
    """The sheet numbers after every shape moves straight from a to b: crossing the real axis
    left of 0 changes the sheet of log z, right of 1 the sheet of log(1 - z). The equations
    then stay continuous along a path, which may pass where a tetrahedron is negatively
    oriented."""
    out = list(sheets)
    for i, (x, y) in enumerate(zip(a, b, strict=True)):
        up_x, up_y = x.imag >= 0, y.imag >= 0
        if up_x == up_y:
            continue
        den = x.imag - y.imag
        s = x.imag / den if den != 0 else 0.0
        where = x.real + s * (y.real - x.real)
        kz, k1z = out[i]
        # downwards across the negative axis arg z jumps from pi to -pi: one sheet up
        if where < 0:
            out[i] = (kz + (1 if up_x else -1), k1z)
        elif where > 1:
            out[i] = (kz, k1z + (-1 if up_x else 1))
    return out


def _principal(sheets):
    return all(kz == 0 and k1z == 0 for kz, k1z in sheets)


def _damped_newton(rows, z):
    """Newton's method on the principal equations with a backtracking line search on the
    largest residual: from the regular shapes it reaches the complete structure of most
    triangulations directly. The shapes, or None when it stalls."""
    n = len(z)
    w = list(z)
    res = residuals(rows, w)
    norm = _max_abs(res)
    for _ in range(_DAMPED_STEPS):
        if norm < _CORRECTED_LAST:
            return w
        dz = lu_solve(rows, w, [-r for r in res])
        if dz is None:
            return None
        lam = 1.0
        # no shape moves further than a fixed fraction of its distance to 0 and 1 per step
        for t in range(n):
            room = 0.6 * min(abs(w[t]), abs(1 - w[t])) + 0.2
            length = abs(dz[t])
            if lam * length > room:
                lam = room / length
        for _ in range(_HALVINGS):
            trial = [x + lam * d for x, d in zip(w, dz, strict=True)]
            if not any(x == 0 or x == 1 for x in trial):
                res = residuals(rows, trial)
                r = _max_abs(res)
                if r < norm:
                    w, norm = trial, r
                    break
            lam *= 0.5
        else:
            return None
    return None


def solve_shapes(eqs, edge_count, start, cross_cuts=False, direct=True, homotopy=True):
    """Shapes solving every equation: Newton's method with a line search from `start` (unless
    `direct` is false), and when it stalls (and `homotopy` is true) a Newton homotopy from
    `start` on the square system.

    The homotopy follows r(z) = (1 - s) r(start) from s = 0 to s = 1: the edge angle sums move
    linearly from those of the start shapes to 2 pi. Each step in s is corrected by Newton's
    method; a step whose corrector fails or moves a shape too far (past half its distance to 0
    or 1, plus 0.1) is halved, a step that succeeds lets the next one grow. Without
    `cross_cuts` a step that takes a shape across the cut of a logarithm is halved too (and
    the path given up once steps get short); with it the sheets of the logarithms are followed
    across the cuts. At s = 1 Newton steps continue while the residual falls. Returns (z,
    largest residual of every equation on the principal sheets), or None when the path is
    lost."""
    n = len(start)
    rows = [eqs[r] for r in square_rows(edge_count)]
    if len(rows) != n:
        return None
    z = list(start)
    sheets = [(0, 0)] * n
    s = 0.0
    ds = 1.0
    reached = _damped_newton(rows, z) if direct else None
    if reached is not None:
        z, s = reached, 1.0
        r0 = [0j] * n
    elif not homotopy:
        return None
    else:
        r0 = residuals(rows, z)
    for _ in range(_HOMOTOPY_STEPS):
        if s >= 1.0:
            break
        s_new = min(1.0, s + ds)
        shift = 1.0 - s_new
        tol = _CORRECTED if s_new < 1.0 else _CORRECTED_LAST
        w, w_sheets = z, sheets
        ok = False
        for _ in range(_CORRECTIONS):
            res = [shift * q - r for r, q in zip(residuals(rows, w, w_sheets), r0, strict=True)]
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
            new_sheets = follow_sheets(w, w_new, w_sheets)
            if not cross_cuts and not _principal(new_sheets):
                if ds < _CUT_GIVE_UP:
                    return None  # a shape keeps running into the real axis: lost
                break
            w, w_sheets = w_new, new_sheets
        if ok:
            z, sheets, s = w, w_sheets, s_new
            ds = min(ds * _STEP_GROWTH, 1.0)
        else:
            ds *= 0.5
            if ds < _MIN_STEP:
                return None
    if s < 1.0:
        return None
    # Newton steps until the residual stops falling: the shapes to full double precision
    res = residuals(rows, z, sheets)
    best = _max_abs(res)
    for _ in range(_FINISHING_STEPS):
        if best == 0.0:
            break
        dz = lu_solve(rows, z, [-r for r in res])
        if dz is None:
            break
        w_new = [x + d for x, d in zip(z, dz, strict=True)]
        if any(x == 0 or x == 1 for x in w_new):
            break
        new_sheets = follow_sheets(z, w_new, sheets)
        res = residuals(rows, w_new, new_sheets)
        r = _max_abs(res)
        if not r < best:
            if r <= best:
                z, sheets = w_new, new_sheets
            break
        z, sheets, best = w_new, new_sheets, r
    # the path may end on other sheets: only the principal equations describe a structure
    return z, _max_abs(residuals(eqs, z))
