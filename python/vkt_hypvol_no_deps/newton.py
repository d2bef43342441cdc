"""Solving the equations for the shapes: a Newton homotopy in log form, and damped Newton
(Levenberg-Marquardt) in product form.

Both take Gauss-Newton steps on all equations at once. There are more equations than shapes
(one per edge, as many edges as tetrahedra, plus the cusp equations), so each step solves the
damped normal equations (J^H J + damping) dz = -J^H r in the least-squares sense.
"""

from .equations import log_residuals, product_residuals

# Levenberg-Marquardt: the damping starts small, is cut tenfold after a step that lowers the
# residual and raised tenfold after one that does not
_LM_START = 1e-6
_LM_FLOOR = 1e-15
_LM_FACTOR = 10
_LM_TRIES = 8  # damping values tried per iteration before giving up
_NEWTON_ITERATIONS = 40
_CONVERGED_NORM = 1e-28  # squared residual norm: every residual at round-off
_STALL_RATIO = 0.5  # a step that lowers the squared norm by less than this is slow
_MAX_SLOW_STEPS = 6

# homotopy: step sizes in the homotopy parameter s, Newton corrections per step, and how far
# the corrector may move the shapes relative to their distance from 0 and 1
_HOMOTOPY_STEPS = 200
_FIRST_STEP = 0.25
_MAX_STEP = 0.5
_MIN_STEP = 1e-4
_STEP_GROWTH = 1.5
_CORRECTIONS = 6
_CORRECTED = 1e-11
_CORRECTOR_DAMPING = 1e-14


def _solve_hermitian(mat, rhs):
    """Solves the Hermitian positive definite system mat x = rhs by elimination without
    pivoting (stable for such matrices); None when a pivot vanishes."""
    n = len(rhs)
    a = [row + [rhs[i]] for i, row in enumerate(mat)]
    for col in range(n):
        prow = a[col]
        pivot = prow[col]
        if abs(pivot) < 1e-300:
            return None
        tail = prow[col:]
        inv = 1.0 / pivot
        for r in range(col + 1, n):
            row = a[r]
            f = row[col] * inv
            if f:
                row[col:] = [x - f * y for x, y in zip(row[col:], tail, strict=True)]
    x = [0j] * n
    for r in range(n - 1, -1, -1):
        row = a[r]
        s = row[n]
        for c in range(r + 1, n):
            s -= row[c] * x[c]
        x[r] = s / row[r]
    return x


def _normal_equations(eqs, z, res, scale):
    """J^H J and -J^H r of the residuals res at z (J is sparse by rows; `scale` is the factor
    exp(...) of the product form, 1 in log form)."""
    n = len(z)
    jtj = [[0j] * n for _ in range(n)]
    jtr = [0j] * n
    for eq, r, e in zip(eqs, res, scale, strict=True):
        row = []
        for t, a, b in eq.terms:
            g = e * (a / z[t] - b / (1 - z[t]))
            if g != 0:
                row.append((t, g))
        for t1, g1 in row:
            cg = g1.conjugate()
            jrow = jtj[t1]
            for t2, g2 in row:
                jrow[t2] += cg * g2
            jtr[t1] -= cg * r
    return jtj, jtr


def _normal_step(jtj, jtr, lam):
    """The damped Gauss-Newton step dz from the normal equations (J^H J, -J^H r): each
    diagonal entry grows by lam (1 + |entry|). None when the system is singular."""
    mat = [row[:] for row in jtj]
    for i in range(len(mat)):
        mat[i][i] += lam * (1.0 + abs(jtj[i][i]))
    return _solve_hermitian(mat, jtr)


def newton(eqs, z):
    """Levenberg-Marquardt-damped Newton on the product form of all equations from z;
    returns (z, max residual)."""
    res, scale = product_residuals(eqs, z)
    norm = sum(abs(r) ** 2 for r in res)
    lam = _LM_START
    stalled = 0
    for _ in range(_NEWTON_ITERATIONS):
        if norm < _CONVERGED_NORM:
            break
        jtj, jtr = _normal_equations(eqs, z, res, scale)
        improved = False
        for _ in range(_LM_TRIES):
            dz = _normal_step(jtj, jtr, lam)
            if dz is None:
                lam *= _LM_FACTOR
                continue
            z_new = [a + b for a, b in zip(z, dz, strict=True)]
            if any(w == 0 or w == 1 for w in z_new):
                lam *= _LM_FACTOR
                continue
            res_new, scale_new = product_residuals(eqs, z_new)
            norm_new = sum(abs(r) ** 2 for r in res_new)
            if norm_new < norm:
                stalled = stalled + 1 if norm_new > _STALL_RATIO * norm else 0
                z, res, scale, norm = z_new, res_new, scale_new, norm_new
                lam = max(lam / _LM_FACTOR, _LM_FLOOR)
                improved = True
                break
            lam *= _LM_FACTOR
        if not improved or stalled > _MAX_SLOW_STEPS:
            break
    return z, max(abs(r) for r in res)


def _crosses_cut(z, w):
    """True when a shape jumps across a branch cut of log z or log(1 - z) (the real axis
    outside [0, 1]), which would make the log-form equations discontinuous along the path."""
    for a, b in zip(z, w, strict=True):
        if (a.imag > 0) != (b.imag > 0):
            # where the segment a -> b meets the real axis (the imaginary parts differ here)
            t = a.imag / (a.imag - b.imag)
            x = a.real + t * (b.real - a.real)
            if x < 0 or x > 1:
                return True
    return False


def continuation(eqs, z0):
    """Follows r(z) = (1 - s) r(z0) from s = 0 to s = 1 (a Newton homotopy in log form):
    the edge angle sums move linearly from those of the start shapes to 2 pi. Shapes may
    pass through (0, 1) but not across a branch cut. Returns (z, max residual) at s = 1, or
    (z, inf) when the path is lost before s = 1.

    Each step in s is corrected by Newton's method; a step whose corrector fails or moves
    a shape too far (past half its distance to 0 or 1, plus 0.1) is halved, a step that
    succeeds lets the next one grow."""
    r0 = log_residuals(eqs, z0)
    z = list(z0)
    s = 0.0
    ds = _FIRST_STEP
    ones = [1.0] * len(eqs)
    for _ in range(_HOMOTOPY_STEPS):
        if s >= 1.0:
            break
        s_new = min(1.0, s + ds)
        shift = 1.0 - s_new
        w = list(z)
        ok = False
        for _ in range(_CORRECTIONS):
            res = log_residuals(eqs, w)
            res = [r - shift * q for r, q in zip(res, r0, strict=True)]
            err = max(abs(r) for r in res)
            if err < _CORRECTED:
                ok = True
                break
            dz = _normal_step(*_normal_equations(eqs, w, res, ones), _CORRECTOR_DAMPING)
            if dz is None:
                break
            if max(abs(d) for d in dz) > 0.5 * min(min(abs(x), abs(1 - x)) for x in w) + 0.1:
                break
            w_new = [x + d for x, d in zip(w, dz, strict=True)]
            if any(x == 0 or x == 1 for x in w_new) or _crosses_cut(w, w_new):
                break
            w = w_new
        if ok:
            z, s = w, s_new
            ds = min(ds * _STEP_GROWTH, _MAX_STEP)
        else:
            ds *= 0.5
            if ds < _MIN_STEP:
                break
    res = log_residuals(eqs, z)
    return z, (max(abs(r) for r in res) if s >= 1.0 else float("inf"))
