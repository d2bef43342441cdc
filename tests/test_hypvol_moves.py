"""The native volume solver's triangulations: collapse, 2-0/3-2/4-4 simplification, 2-3 walks.

Each triangulation a step returns is checked by a re-computation written here: the gluings
pair faces by odd permutations, the ideal vertices are one, edges are as many as tetrahedra and
their degrees add up to 6 per tetrahedron, and the first homology of the complement is Z
(computed on the dual 2-complex, a spine of the complement). Volumes come from the shapes the
solver finds on the triangulation, summed with the Bloch-Wigner function, against published
values (SnapPy at high precision).
"""

import json

import pytest

from reference import (
    PUBLISHED_VOLUMES,
    braid_passages,
    knotinfo_prime_knots,
    pd_from_knotinfo,
    pd_from_passages,
)

native = pytest.importorskip("vkt._native", reason="the private extension is not built")

EDGES = ((0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3))

# Published volumes (SnapPy at high precision), 13-16 digits.
PUBLISHED = PUBLISHED_VOLUMES

# Closures of random braid words (bench/bench_hypvol.py random_braid(6, 150, seed)) with
# SnapPy 3.3.2's high-precision volumes.
BRAIDS = {
    # after the first collapse and simplification it used to keep an edge of degree 1 whose
    # tetrahedron met two different neighbours: no shapes fit there
    "braid-151-seed-17": (
        "1 -3 -2 5 5 1 -4 -4 -5 -4 -3 5 -1 -3 -4 4 -4 4 -3 -2 -4 -5 3 5 3 -1 1 2 -1 -2 -1 -5 4 "
        "-4 4 -3 1 -5 -1 -2 -4 -2 4 3 -1 -4 -5 5 2 -2 4 -4 -4 -4 -2 2 -5 3 -1 5 1 -3 4 2 -5 -5 "
        "2 -2 -4 -3 2 -3 -4 -3 4 4 -5 -3 -2 4 1 -5 -1 5 5 2 -2 3 4 -4 3 -5 1 -3 5 -5 -4 4 2 1 "
        "-2 2 -5 -5 -4 -3 3 3 2 -1 4 -4 3 1 -2 -3 -2 5 -4 5 -3 3 -3 1 1 -3 3 -2 -3 -2 2 -5 1 2 "
        "1 2 4 5 5 4 -1 -2 3 -1 5 -2 2 1 -3 1 2",
        76.901274830214091936,
    ),
    # a faster simplification that made its triangulations smaller once made every attempt on
    # this diagram fail
    "braid-151-seed-1007": (
        "-5 -3 -2 -2 -4 5 -1 2 -1 -1 4 3 -1 5 1 -1 -5 1 4 4 1 3 2 -1 4 -4 -1 -1 3 1 -5 -3 2 1 1 "
        "-2 5 -3 -5 -4 4 4 -5 -3 -1 3 3 5 2 -3 -2 1 4 3 -4 3 2 -5 -4 -4 -1 -1 5 -5 3 4 -3 -3 -2 "
        "-3 -2 -5 -3 -3 1 -2 -3 -4 -3 5 1 -1 1 -4 1 4 -3 1 3 5 -2 -4 -1 -4 -3 -3 -5 -3 -5 4 2 3 "
        "-5 3 -5 1 -4 2 -4 3 -1 4 5 1 4 -1 1 -3 -5 4 4 -1 -3 1 2 5 -1 3 4 2 2 1 -3 4 5 3 -1 -4 "
        "2 3 -5 2 3 5 4 -5 -5 5 -3 -5 3",
        156.57924537416272743,
    ),
}


def braid_pd(word):
    return pd_from_passages(braid_passages([int(g) for g in word.split()]))


@pytest.fixture(scope="module")
def hooks():
    return pytest.importorskip("_vkt_test_hooks", reason="built only with VKT_TEST_HOOKS=ON")


@pytest.fixture(scope="module")
def knots():
    """KnotInfo's PD codes of the knots in PUBLISHED, in this module's convention."""
    database = pytest.importorskip("database_knotinfo")
    rows = knotinfo_prime_knots(database.link_list(), max_crossings=8)
    return {name: pd_from_knotinfo(json.loads(rows[name]["pd_notation"])) for name in PUBLISHED}


# ---------------------------------------------------------------------------------------
# Independent checks of a triangulation given as (neighbours, gluings)
# ---------------------------------------------------------------------------------------


class Classes:
    def __init__(self, n):
        self.up = list(range(n))

    def find(self, a):
        while self.up[a] != a:
            self.up[a] = self.up[self.up[a]]
            a = self.up[a]
        return a

    def unite(self, a, b):
        self.up[self.find(a)] = self.find(b)


def parity(p):
    return sum(1 for i in range(4) for j in range(i + 1, 4) if p[i] > p[j]) % 2


def walk_edge(nb, gl, t, a, b):
    """The corners (tetrahedron, a, b, face left through) met going once around the edge."""
    ex, inner = [v for v in range(4) if v not in (a, b)]
    start = (t, a, b, inner)
    corners = []
    while True:
        corners.append((t, a, b, ex))
        p, t = gl[t][ex], nb[t][ex]
        a, b, inner, ex = p[a], p[b], p[ex], p[inner]
        if (t, a, b, inner) == start:
            return corners
        assert len(corners) <= 6 * len(nb), "the walk around an edge does not close"


def edge_loops(nb, gl):
    """Every edge once, as the corners around it."""
    seen, loops = set(), []
    for t in range(len(nb)):
        for a, b in EDGES:
            if (t, a, b) in seen:
                continue
            corners = walk_edge(nb, gl, t, a, b)
            seen.update((s, min(x, y), max(x, y)) for s, x, y, _ in corners)
            loops.append(corners)
    return loops


def first_homology(nb, gl):
    """(rank, torsion coefficients) of H1 of the complement, from the dual 2-complex: tetrahedra
    are its vertices, faces its edges, loops around the edges its 2-cells."""
    n = len(nb)
    face_id = {}
    for t in range(n):
        for f in range(4):
            face_id.setdefault(min((t, f), (nb[t][f], gl[t][f][f])), len(face_id))
    # the faces of a spanning tree of the dual graph are contracted
    tree, seen, stack = set(), {0}, [0]
    while stack:
        t = stack.pop()
        for f in range(4):
            u = nb[t][f]
            if u not in seen:
                seen.add(u)
                stack.append(u)
                tree.add(face_id[min((t, f), (u, gl[t][f][f]))])
    assert len(seen) == n, "the triangulation is not connected"
    relations = []
    for corners in edge_loops(nb, gl):
        row = {}
        for t, _, _, f in corners:
            key = min((t, f), (nb[t][f], gl[t][f][f]))
            if face_id[key] not in tree:
                g = face_id[key]
                row[g] = row.get(g, 0) + (1 if key == (t, f) else -1)
        relations.append({g: c for g, c in row.items() if c})
    generators = set(range(len(face_id))) - tree
    # a relation with a unit coefficient removes its generator
    while True:
        unit = next(
            ((r, g) for r, row in enumerate(relations) for g, c in row.items() if abs(c) == 1),
            None,
        )
        if unit is None:
            break
        r, g = unit
        pivot = relations.pop(r)
        for row in relations:
            k = row.get(g, 0)
            if k:
                for h, v in pivot.items():
                    row[h] = row.get(h, 0) - k * pivot[g] * v
                    if row[h] == 0:
                        del row[h]
        generators.discard(g)
    # what is left is small: its Smith normal form gives the rank and the torsion
    order = sorted(generators)
    matrix = [[row.get(g, 0) for g in order] for row in relations if row]
    diagonal = smith_diagonal(matrix)
    return len(order) - len(diagonal), [d for d in diagonal if d != 1]


def smith_diagonal(m):
    """Nonzero invariant factors of the integer matrix m (a list of rows)."""
    m = [row[:] for row in m if any(row)]
    out = []
    while m and m[0]:
        # move an entry of least absolute value to (0, 0), reduce its row and column by it
        _, i, j = min((abs(v), i, j) for i, row in enumerate(m) for j, v in enumerate(row) if v)
        m[0], m[i] = m[i], m[0]
        for row in m:
            row[0], row[j] = row[j], row[0]
        p = m[0][0]
        done = True
        for row in m[1:]:
            q = row[0] // p
            for k in range(len(row)):
                row[k] -= q * m[0][k]
            done &= row[0] == 0
        for k in range(1, len(m[0])):
            q = m[0][k] // p
            for row in m:
                row[k] -= q * row[0]
            done &= m[0][k] == 0
        if not done:
            continue
        if any(v % p for row in m[1:] for v in row[1:]):
            # p must divide the rest: add a row that does not into the first one
            r = next(r for r in m[1:] if any(v % p for v in r[1:]))
            m[0] = [a + b for a, b in zip(m[0], r, strict=True)]
            continue
        out.append(abs(p))
        m = [row[1:] for row in m[1:]]
        m = [row for row in m if any(row)]
    return out


def check_triangulation(gluing):
    """Asserts a valid one-cusped knot complement triangulation; returns its edge degrees."""
    nb, gl = gluing
    n = len(nb)
    assert n > 0 and len(gl) == n
    vertices = Classes(4 * n)
    for t in range(n):
        for f in range(4):
            u, p = nb[t][f], gl[t][f]
            assert sorted(p) == [0, 1, 2, 3]
            assert parity(p) == 1, "every tetrahedron stays positively oriented"
            back = gl[u][p[f]]
            assert nb[u][p[f]] == t and all(back[p[v]] == v for v in range(4))
            for v in range(4):
                if v != f:
                    vertices.unite(4 * t + v, 4 * u + p[v])
    assert len({vertices.find(i) for i in range(4 * n)}) == 1, "one ideal vertex"
    degrees = sorted(len(c) for c in edge_loops(nb, gl))
    assert sum(degrees) == 6 * n
    assert len(degrees) == n, "as many edges as tetrahedra: the cusp is a torus"
    assert first_homology(nb, gl) == (1, []), "first homology Z"
    return degrees


def volume_of(hooks, gluing):
    """Volume from the shapes the solver finds on this very triangulation (flat tetrahedra
    count 0), or None when they do not satisfy the equations."""
    shapes, residual, converged = hooks.hypvol_shapes(gluing)
    if not converged or residual > 1e-12:
        return None
    return sum(native.bloch_wigner(z.real, z.imag) for z in shapes)


# ---------------------------------------------------------------------------------------
# Small knots: every step keeps the manifold
# ---------------------------------------------------------------------------------------

STEPS = {
    "collapsed": lambda h, pd: h.hypvol_triangulation(pd, 7, False),
    "simplified": lambda h, pd: h.hypvol_triangulation(pd, 7, True),
    "2-3 walk": lambda h, pd: h.hypvol_random_walk(h.hypvol_triangulation(pd, 7, True), 6, 3),
    "walk, simplified": lambda h, pd: h.hypvol_simplify(
        h.hypvol_random_walk(h.hypvol_triangulation(pd, 7, True), 12, 5)
    ),
}


@pytest.mark.parametrize("step", list(STEPS))
@pytest.mark.parametrize("name", list(PUBLISHED))
def test_each_step_gives_a_valid_triangulation_of_the_knot(hooks, knots, name, step):
    gluing = STEPS[step](hooks, knots[name])
    degrees = check_triangulation(gluing)
    if step.endswith("simplified"):
        # an edge of degree 1 would leave no room for shapes
        assert degrees[0] >= 2
        # 1e-12: 2-13 shapes finished to round-off, each Bloch-Wigner term ~1
        assert volume_of(hooks, gluing) == pytest.approx(PUBLISHED[name], abs=1e-12)


@pytest.mark.parametrize(("name", "size"), [("4_1", 2), ("5_2", 3)])
def test_simplification_reaches_the_smallest_triangulation(hooks, knots, name, size):
    # the figure-eight and 5_2 complements have no triangulation with fewer tetrahedra
    gluing = hooks.hypvol_triangulation(knots[name], 7, True)
    assert len(gluing[0]) == size


def test_walks_grow_the_triangulation_and_simplification_takes_it_back(hooks, knots):
    start = hooks.hypvol_triangulation(knots["7_7"], 7, True)
    walked = hooks.hypvol_random_walk(start, 5, 11)
    # a 2-3 move adds one tetrahedron; on 8 tetrahedra five in a row find a valid face
    assert len(walked[0]) == len(start[0]) + 5
    check_triangulation(walked)
    assert len(hooks.hypvol_simplify(walked)[0]) <= len(start[0])


def test_hook_rejects_a_broken_gluing(hooks):
    with pytest.raises(ValueError, match="neighbour out of range"):
        hooks.hypvol_simplify(([[0, 0, 0, 5]], [[[1, 0, 2, 3]] * 4]))


# ---------------------------------------------------------------------------------------
# Large diagrams
# ---------------------------------------------------------------------------------------


@pytest.mark.parametrize("seed", [12345, 1, 2])
def test_simplification_leaves_no_edge_of_degree_one(hooks, seed):
    # with seed 12345 the first collapse of this diagram used to simplify to 96 tetrahedra with
    # a tetrahedron folded onto itself next to two different neighbours: no shapes fit there
    word, _ = BRAIDS["braid-151-seed-17"]
    gluing = hooks.hypvol_triangulation(braid_pd(word), seed, True)
    degrees = check_triangulation(gluing)
    assert degrees[0] >= 2


@pytest.mark.parametrize("name", list(BRAIDS))
def test_large_diagrams_solve_to_snappys_volume(name):
    word, volume = BRAIDS[name]
    got = native.hyperbolic_volume_report(braid_pd(word))
    assert got["kind"] == "hyperbolic"
    # 1e-11: finished to round-off; ~100-190 tetrahedra of volume ~1 each add a few ulps apiece
    assert got["volume"] == pytest.approx(volume, abs=1e-11)
