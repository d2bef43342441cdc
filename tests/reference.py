"""Independent re-computations the tests compare the module with, and KnotInfo helpers.

The NumPy functions are written as array expressions over all terms at once, unlike the
module's loops, so that agreement says more than a copy of the same code would. The KnotInfo
helpers turn database rows into the inputs the module takes; tools/ and bench/ import them
too (they add this folder to sys.path).
"""

import math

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
