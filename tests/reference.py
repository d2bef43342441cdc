"""Independent re-computations the tests compare the module with, and KnotInfo helpers.

The NumPy functions are written as array expressions over all terms at once, unlike the
module's loops, so that agreement says more than a copy of the same code would. The KnotInfo
helpers turn database rows into the inputs the module takes; tools/ and bench/ import them
too (they add this folder to sys.path).
"""

import math
from collections import Counter
from pathlib import Path

import numpy as np

# --- Biot–Savart velocities ------------------------------------------------------------------


def point_tangent_velocity(targets, points, tangents, circulation: float) -> np.ndarray:
    """Σ_k (Γ/4π) t_k × (r − p_k)/|r − p_k|³ at each target r, over the points farther than
    1e-6 from it, as an (m, 3) array."""
    targets, points, tangents = (np.asarray(a, dtype=float) for a in (targets, points, tangents))
    d = targets[:, None, :] - points[None, :, :]
    dist = np.linalg.norm(d, axis=2)
    with np.errstate(divide="ignore", invalid="ignore"):
        terms = np.cross(tangents[None, :, :], d) / dist[:, :, None] ** 3
    terms[dist <= 1e-6] = 0.0
    return circulation / (4 * math.pi) * terms.sum(axis=1)


def polyline_velocity(polyline, points) -> np.ndarray:
    """Midpoint rule of a closed polyline at unit circulation, 1e-12 added to each |R|³, at
    each point, as an (m, 3) array."""
    polyline, points = np.asarray(polyline, dtype=float), np.asarray(points, dtype=float)
    following = np.roll(polyline, -1, axis=0)
    mid, dl = 0.5 * (polyline + following), following - polyline
    r = points[:, None, :] - mid[None, :, :]
    denominator = np.sum(r * r, axis=2) ** 1.5 + 1e-12
    return (np.cross(dl[None, :, :], r) / denominator[..., None]).sum(axis=1) / (4 * math.pi)


def half_chords(points: np.ndarray) -> np.ndarray:
    """(p_{i+1} − p_{i−1})/2 around a closed loop: the segment vector of each point."""
    return (np.roll(points, -1, axis=0) - np.roll(points, 1, axis=0)) * 0.5


# --- Grid derivatives ------------------------------------------------------------------------


def periodic_curl(field, spacing: float, shape=None) -> np.ndarray:
    """∇ × V by periodic central differences (np.roll along grid axes 0, 1, 2 as x, y, z).

    `field` is an (nx, ny, nz, 3) array, or a flat (nx·ny·nz, 3) one with `shape` =
    (nx, ny, nz); the result has the layout of the argument.
    """
    v = np.asarray(field, dtype=float)
    if shape is not None:
        v = v.reshape(*shape, 3)
    w = spacing + spacing

    def d(component, axis):
        f = v[..., component]
        return (np.roll(f, -1, axis=axis) - np.roll(f, 1, axis=axis)) / w

    curl = np.stack([d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)], axis=-1)
    return curl if shape is None else curl.reshape(-1, 3)


# --- The regularised vortex-filament model -----------------------------------------------------

#: Euler's constant γ, in the local-induction term and the Kelvin-wave dispersion relation.
EULER_GAMMA = 0.5772156649015329


def regularised_filament_velocity(filaments, gammas, a: float, delta: float) -> list[np.ndarray]:
    """Velocity of every point of closed polygonal filaments with core radius a, core model Δ.

    The non-local part is the Biot–Savart velocity of each straight segment not adjacent to the
    point, in the angle form Γ/(4πd)(cos θ₁ − cos θ₂) about the segment's line; the local part
    is (Γ/4π) κb ln(2√(ℓ₋ℓ₊)/a) − Δ − γ + 1/2, with κ and b from the circumcircle of the point
    and its two neighbours. One (N_i, 3) array per filament.
    """
    out = []
    for f, x in enumerate(filaments):
        v = np.zeros_like(x)
        n = len(x)
        for g, y in enumerate(filaments):
            start, end = y, np.roll(y, -1, axis=0)
            for i in range(n):
                p = x[i]
                length = np.linalg.norm(end - start, axis=1)
                t = (end - start) / length[:, None]
                along = np.einsum("kj,kj->k", p - start, t)
                foot = start + along[:, None] * t
                perp = p - foot
                d = np.linalg.norm(perp, axis=1)
                skip = np.zeros(len(y), dtype=bool)
                if g == f:
                    skip[[i, (i - 1) % n]] = True
                keep = ~skip
                cos1 = along[keep] / np.linalg.norm(p - start[keep], axis=1)
                cos2 = (along[keep] - length[keep]) / np.linalg.norm(p - end[keep], axis=1)
                mag = gammas[g] / (4 * math.pi * d[keep]) * (cos1 - cos2)
                direction = np.cross(t[keep], perp[keep]) / d[keep][:, None]
                v[i] += np.sum(mag[:, None] * direction, axis=0)
        prev, nxt = np.roll(x, 1, axis=0), np.roll(x, -1, axis=0)
        for i in range(n):
            # Circumcentre of the triangle (prev, x, next) gives κ = 1/ρ and the normal.
            A, B, C = prev[i], x[i], nxt[i]
            ab, ac = B - A, C - A
            w = np.cross(ab, ac)
            centre = A + (np.dot(ac, ac) * np.cross(w, ab) + np.dot(ab, ab) * np.cross(ac, w)) / (
                2 * np.dot(w, w)
            )
            rho = np.linalg.norm(B - centre)
            binormal = w / np.linalg.norm(w)
            lm, lp = np.linalg.norm(B - A), np.linalg.norm(C - B)
            log = math.log(2 * math.sqrt(lm * lp) / a) - delta - EULER_GAMMA + 0.5
            v[i] += gammas[f] / (4 * math.pi) * log / rho * binormal
        out.append(v)
    return out


def gauss_linking_midpoint(x, y) -> float:
    """(1/4π) Σ (m_x − m_y)·(dx × dy)/|m_x − m_y|³ over the segment midpoints of two disjoint
    closed polygons: the Gauss linking integral by the midpoint rule."""
    x, y = np.asarray(x, dtype=float), np.asarray(y, dtype=float)
    dx, dy = np.roll(x, -1, axis=0) - x, np.roll(y, -1, axis=0) - y
    mx, my = x + dx / 2, y + dy / 2
    r = mx[:, None, :] - my[None, :, :]
    c = np.cross(dx[:, None, :], dy[None, :, :])
    return float(
        np.sum(np.einsum("ijk,ijk->ij", r, c) / np.linalg.norm(r, axis=2) ** 3) / (4 * math.pi)
    )


# --- KnotInfo --------------------------------------------------------------------------------


def knotinfo_prime_knots(rows, max_crossings: int = 10) -> dict:
    """KnotInfo's prime knots up to `max_crossings` from the rows of `link_list()`:
    name -> row, in table order (rows named like 3_1 that carry a PD code)."""
    knots = {}
    for row in rows:
        name = row.get("name", "")
        if "_" in name and name[0].isdigit() and row.get("pd_notation"):
            if int(row["crossing_number"]) <= max_crossings:
                knots[name] = row
    return knots


def pd_from_knotinfo(pd) -> list[list[int]]:
    """A KnotInfo PD code in the module's convention.

    KnotInfo lists a crossing counter-clockwise from the incoming under-strand, [a, b, c, d]
    with the under-strand a -> c and the over-strand b -> d or d -> b; the module's tuples are
    (under in, over in, under out, over out).
    """
    n = 2 * len(pd)
    return [[a, b, c, d] if d == b % n + 1 else [a, d, c, b] for a, b, c, d in pd]


def pd_from_passages(passages) -> list[list[int]]:
    """PD code (under in, over in, under out, over out) of a diagram given as its passages
    along the knot: (crossing, over?) per pass, arcs numbered 1 .. 2n from the first pass."""
    n = len(passages)
    crossings: dict = {}
    for i, (x, over) in enumerate(passages):
        c = crossings.setdefault(x, [0, 0, 0, 0])
        arc_in, arc_out = (i - 1) % n + 1, i + 1
        if over:
            c[1], c[3] = arc_in, arc_out
        else:
            c[0], c[2] = arc_in, arc_out
    return [crossings[x] for x in sorted(crossings)]


def braid_passages(word) -> list[tuple[int, bool]]:
    """Passages of the closure of a braid word (generator i > 0: strand i goes over to i + 1).

    Raises ValueError when the closure is a link of several components, not a knot.
    """
    pos, passages = 0, []
    while True:
        for j, g in enumerate(word):
            i = abs(g) - 1
            if pos == i:
                passages.append((j, g > 0))
                pos = i + 1
            elif pos == i + 1:
                passages.append((j, g < 0))
                pos = i
        if pos == 0:
            break
    if len(passages) != 2 * len(word):
        raise ValueError("the closure is not a knot")
    return passages


LIBRARY = Path(__file__).resolve().parent.parent / "src" / "knot_fseries"


def library_curve(name: str, n: int, rng=None) -> np.ndarray:
    """n points of the shipped knot `name`, uniform in its Fourier parameter; with `rng`, from
    a random parameter offset and turned by a random rotation (never a reflection, which would
    mirror the knot)."""
    import vktbindings

    block = vktbindings.parse_fseries_multi(str(LIBRARY / f"knot.{name}.fseries"))[0]
    offset = 0.0 if rng is None else rng.uniform()
    s = 2 * np.pi * (np.arange(n) + offset) / n
    points = np.asarray(vktbindings.evaluate_fourier_block(block, s.tolist()))
    if rng is not None:
        q, r = np.linalg.qr(rng.normal(size=(3, 3)))
        q = q * np.sign(np.diag(r))
        if np.linalg.det(q) < 0:
            q[:, 0] = -q[:, 0]
        points = points @ q.T
    return points


def scrambled(pd, rng):
    """The same diagram with arbitrary distinct labels and the crossings in shuffled order."""
    labels = sorted({x for c in pd for x in c})
    new = dict(
        zip(labels, rng.choice(10**6, size=len(labels), replace=False).tolist(), strict=True)
    )
    out = [[new[x] for x in c] for c in pd]
    return [out[i] for i in rng.permutation(len(out))]


def connected_sum(first, second):
    """K1 # K2 for codes labelled 1 .. 2n consecutively along each knot: K1's last arc runs into
    K2 and K2's last arc back into K1."""
    n, m = 2 * len(first), 2 * len(second)
    second = [[x + n for x in c] for c in second]

    def redirect(pd, last, first_label, target):
        out = [list(c) for c in pd]
        for c in out:
            for p in range(4):
                arrives = (p == 0 and c[2] == first_label) or (
                    p % 2 == 1 and c[(p + 2) % 4] == first_label
                )
                if c[p] == last and arrives:
                    c[p] = target
                    return out
        raise AssertionError("no arriving occurrence")

    return redirect(first, n, 1, n + m) + redirect(second, n + m, n + 1, n)


# --- Comparing results bit for bit -----------------------------------------------------------


def same_bits(a, b) -> bool:
    """Equal bit patterns, except that any NaN equals any NaN (payloads are not part of the
    results: x86 propagates the NaN of whichever operand the compiler put first)."""
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    if a.shape != b.shape:
        return False
    nan_a, nan_b = np.isnan(a), np.isnan(b)
    return bool(np.array_equal(nan_a, nan_b)) and a[~nan_a].tobytes() == b[~nan_b].tobytes()


# --- PD codes --------------------------------------------------------------------------------


def knot_determinant(pd) -> int:
    """|det| of the Fox colouring matrix with one row and column removed, a knot invariant.

    In a crossing (under in, over in, under out, over out) the two over labels belong to the same
    arc of the diagram; each crossing gives the relation 2·over − under_in − under_out = 0.
    """
    parent = {label: label for x in pd for label in x}

    def find(a):
        while parent[a] != a:
            a = parent[a]
        return a

    for _, over_in, _, over_out in pd:
        parent[find(over_in)] = find(over_out)
    arcs = sorted({find(label) for label in parent})
    index = {arc: k for k, arc in enumerate(arcs)}
    matrix = np.zeros((len(pd), len(arcs)))
    for row, (under_in, over_in, under_out, _) in enumerate(pd):
        matrix[row, index[find(over_in)]] += 2
        matrix[row, index[find(under_in)]] -= 1
        matrix[row, index[find(under_out)]] -= 1
    return round(abs(np.linalg.det(matrix[1:, 1:])))


def assert_pd_labels_valid(pd) -> None:
    """Every label 1 .. 2K twice; along the curve the under-strand goes a → c and the
    over-strand b → d."""

    labels = 2 * len(pd)
    assert Counter(label for x in pd for label in x) == {k: 2 for k in range(1, labels + 1)}
    for a, b, c, d in pd:
        assert c == a % labels + 1
        assert d == b % labels + 1


# --- Hyperbolic volumes ------------------------------------------------------------------------

# Published volumes of a few hyperbolic knots (SnapPy at high precision), 13-16 digits.
PUBLISHED_VOLUMES = {
    "4_1": 2.029883212819307,
    "5_2": 2.828122088330783,
    "6_3": 5.693021091281301,
    "7_7": 7.643375172359955,
    "8_17": 10.98590760628482,
    "8_20": 4.1249032518077,
}


# --- Every instruction set and thread count -------------------------------------------------


def each_simd_path(monkeypatch, levels, call, threads=("1", "2", "3")):
    """call() on every instruction set of `levels` (the test hooks' simd_levels()) and every
    thread count, as (label, result) pairs; VKT_SIMD and VKT_NUM_THREADS are set through
    pytest's monkeypatch, and the module reads them at every call."""
    for level in levels:
        for count in threads:
            monkeypatch.setenv("VKT_SIMD", level)
            monkeypatch.setenv("VKT_NUM_THREADS", count)
            yield f"{level}/{count}", call()
