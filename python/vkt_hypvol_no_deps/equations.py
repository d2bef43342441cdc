"""Gluing and completeness equations of an ideal triangulation.

Tetrahedron t has shape z_t; its edges carry z, z' = 1/(1 - z) and z'' = 1 - 1/z, with
log z' = -log(1 - z) and log z'' = log(1 - z) - log z + i pi. Every equation is linear in
log z_t and log(1 - z_t):

    sum_t (a_t log z_t + b_t log(1 - z_t)) + i pi constant = i pi target.

Around each edge the angles add up to 2 pi (target 2); along each of two essential curves on
the cusp torus the holonomy is trivial (target 0), which makes the structure complete.
"""

from dataclasses import dataclass

from .triangulation import UnionFind, edge_classes, edge_id, perm_parity

# local edge -> which of z, z', z'' sits on it (opposite edges carry the same shape)
_EDGE_SHAPE = (0, 1, 2, 2, 1, 0)
# shape -> (a, b, constant) of its logarithm: log z, -log(1 - z), log(1 - z) - log z + i pi
_SHAPE_TERMS = ((1, 0, 0), (0, -1, 0), (-1, 1, 1))


@dataclass(frozen=True, slots=True)
class Equation:
    """sum_t (a_t log z_t + b_t log(1 - z_t)) + i pi constant = i pi target.

    `terms` holds (t, a_t, b_t) per tetrahedron that takes part, in the order the equation
    met them; residuals are summed in that order.
    """

    terms: tuple[tuple[int, int, int], ...]
    constant: int
    target: int


class _EquationBuilder:
    """Adds up the shape logarithms met along an edge or a cusp curve."""

    def __init__(self, target):
        self.coefs = {}
        self.constant = 0
        self.target = target

    def add(self, t, shape, sign):
        a, b, c = _SHAPE_TERMS[shape]
        coef = self.coefs.setdefault(t, [0, 0])
        coef[0] += sign * a
        coef[1] += sign * b
        self.constant += sign * c

    def build(self):
        terms = tuple((t, a, b) for t, (a, b) in self.coefs.items())
        return Equation(terms, self.constant, self.target)


def edge_equations(glue):
    """One equation per edge: the shapes around it multiply to 1 with angles adding to 2 pi."""
    euf = edge_classes(glue)
    eqs = {}
    for t in range(len(glue)):
        for j in range(6):
            root = euf.find((t, j))
            eq = eqs.get(root)
            if eq is None:
                eq = eqs[root] = _EquationBuilder(2)
            eq.add(t, _EDGE_SHAPE[j], 1)
    return [eq.build() for eq in eqs.values()]


def cusp_equations(glue):
    """Completeness equations of two essential curves on the cusp torus.

    The cusp torus is triangulated by the corners (t, v) of the tetrahedra. A spanning tree
    of its dual graph and a spanning forest of the edges outside it (tree-cotree) leave two
    dual edges; each closes a loop through the tree, and those two loops generate the torus'
    homology. In every triangle it crosses, a loop turns around the corner between the side it
    enters by and the side it leaves by; its equation adds the log of that corner's shape, with
    sign +1 when the corner is on its left and -1 when on its right. RuntimeError when the
    cusp is not one torus.
    """
    n = len(glue)

    # triangles (t, v); side w of (t, v) is the part of face w of t
    def across(t, v, w):
        u, p = glue[t][w]
        return u, p[v], p[w]

    parent = {(0, 0): None}
    order = [(0, 0)]
    head = 0
    tree = set()
    while head < len(order):
        t, v = order[head]
        head += 1
        for w in range(4):
            if w == v:
                continue
            u, pv, pw = across(t, v, w)
            if (u, pv) not in parent:
                parent[(u, pv)] = ((t, v), w, pw)  # (parent triangle, parent side, own side)
                tree.add(_side_key(t, v, w, u, pv, pw))
                order.append((u, pv))
    if len(order) != 4 * n:
        raise RuntimeError("hyperbolic_volume_from_pd: the cusp is not connected")
    # link vertices: corners (t, v, u)
    corner = UnionFind()
    for t, v, w in _triangle_sides(n):
        u2, pv, _ = across(t, v, w)
        p = glue[t][w][1]
        for c in range(4):
            if c != v and c != w:
                corner.union((t, v, c), (u2, pv, p[c]))
    primal = UnionFind()
    leftover = []
    seen = set()
    for t, v, w in _triangle_sides(n):
        u2, pv, pw = across(t, v, w)
        key = _side_key(t, v, w, u2, pv, pw)
        if key in seen or key in tree:
            continue
        seen.add(key)
        c1, c2 = [c for c in range(4) if c != v and c != w]
        if not primal.union(corner.find((t, v, c1)), corner.find((t, v, c2))):
            leftover.append((t, v, w, u2, pv, pw))
    if len(leftover) != 2:
        raise RuntimeError("hyperbolic_volume_from_pd: the cusp is not a torus")
    eqs = []
    for t, v, w, u2, pv, pw in leftover:
        eq = _EquationBuilder(0)
        for (tt, vv), s_in, s_out in _loop_steps(parent, t, v, w, u2, pv, pw):
            c = next(c for c in range(4) if c not in (vv, s_in, s_out))
            left = perm_parity((vv, c, s_out, s_in)) == 0
            eq.add(tt, _EDGE_SHAPE[edge_id(vv, c)], 1 if left else -1)
        eqs.append(eq.build())
    return eqs


def _loop_steps(parent, t, v, w, u2, pv, pw):
    """The loop that leaves triangle (t, v) by side w into (u2, pv), entering by side pw, and
    comes back along the tree: [(triangle, side in, side out)] in the order it is walked."""
    path_b = _path_to_root(parent, (u2, pv))
    path_a = _path_to_root(parent, (t, v))
    common = set(tri for tri, _, _ in path_a)
    # climb from (u2, pv) to the lowest common ancestor, then descend to (t, v)
    steps = []
    chain_b = []
    for tri, up_side, parent_side in path_b:
        if tri in common:
            break
        chain_b.append((tri, up_side, parent_side))
    lca = path_b[len(chain_b)][0]
    cur_entry = pw
    for tri, up_side, parent_side in chain_b:
        steps.append((tri, cur_entry, up_side))
        cur_entry = parent_side
    chain_a = []
    for tri, up_side, parent_side in path_a:
        if tri == lca:
            break
        chain_a.append((tri, up_side, parent_side))
    # at the lca: enter from below (b side), leave down towards a
    if chain_a:
        down_side = chain_a[-1][2]
        steps.append((lca, cur_entry, down_side))
        for idx in range(len(chain_a) - 1, 0, -1):
            tri, up_side, _ = chain_a[idx]
            steps.append((tri, up_side, chain_a[idx - 1][2]))
        steps.append(((t, v), chain_a[0][1], w))
    else:
        steps.append(((t, v), cur_entry, w))
    return steps


def _triangle_sides(n):
    """(tetrahedron, vertex, face) for every side of every cusp triangle."""
    for t in range(n):
        for v in range(4):
            for w in range(4):
                if w != v:
                    yield t, v, w


def _side_key(t, v, w, u, pv, pw):
    """One name for a side shared by two cusp triangles, the same seen from either."""
    return min((t, v, w), (u, pv, pw))


def _path_to_root(parent, tri):
    """[(triangle, side towards parent, parent's side towards it)] up to the root (root included
    with sides None)."""
    out = []
    while True:
        info = parent[tri]
        if info is None:
            out.append((tri, None, None))
            return out
        ptri, pside, own = info
        out.append((tri, own, pside))
        tri = ptri
