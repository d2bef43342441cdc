"""Ideal triangulations: the gluing record, its vertex and edge classes, and the octahedral
triangulation of a signed diagram.

Tetrahedron t has glue[t][f] = (u, perm) for its face f (opposite vertex f): vertex v of t
is glued to vertex perm[v] of u. Every tetrahedron is positively oriented, so every face
pairing is an odd permutation. Local edges are numbered by EDGES.
"""

from .diagram import rotation_from_signs

EDGES = ((0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3))
_EDGE_INDEX = {e: j for j, e in enumerate(EDGES)}


def edge_id(a, b):
    """Local index of the edge between vertices a and b."""
    return _EDGE_INDEX[(a, b) if a < b else (b, a)]


def perm_parity(p):
    """0 for an even permutation of 0..3, 1 for an odd one."""
    p = list(p)
    parity = 0
    for i in range(4):
        while p[i] != i:
            j = p[i]
            p[i], p[j] = p[j], p[i]
            parity ^= 1
    return parity


def inverse(p):
    """The inverse of a permutation of 0..3."""
    q = [0] * 4
    for i, v in enumerate(p):
        q[v] = i
    return tuple(q)


def has_odd_pairings(glue):
    """True when every face pairing is an odd permutation (all tetrahedra oriented alike)."""
    return all(perm_parity(p) == 1 for row in glue for _, p in row)


class UnionFind:
    """Disjoint sets over hashable keys, created on first use, with path compression."""

    def __init__(self):
        self.parent = {}

    def find(self, a):
        parent = self.parent
        parent.setdefault(a, a)
        root = a
        while parent[root] != root:
            root = parent[root]
        while parent[a] != root:
            parent[a], a = root, parent[a]
        return root

    def union(self, a, b):
        """Joins the sets of a and b; False when they were one set already."""
        ra, rb = self.find(a), self.find(b)
        if ra == rb:
            return False
        self.parent[ra] = rb
        return True


class Classes:
    """The classes of the corners (local vertices or local edges) of a triangulation: `find`
    names the class of (tetrahedron, local index) by a representative integer."""

    def __init__(self, labels, width):
        self.labels = labels
        self.width = width

    def find(self, key):
        t, j = key
        return self.labels[t * self.width + j]

    def count(self):
        return len(set(self.labels))


def _settle(up):
    """Every entry of the integer union-find forest `up` replaced by its root."""
    for a in range(len(up)):
        r = a
        while up[r] != r:
            r = up[r]
        while up[a] != r:
            up[a], a = r, up[a]
    return up


def _join(up, a, b):
    while up[a] != a:
        up[a] = up[up[a]]
        a = up[a]
    while up[b] != b:
        up[b] = up[up[b]]
        b = up[b]
    if a != b:
        up[a] = b


# per face f: its three vertices, and its three edges as vertex pairs
_FACE_VERTICES = tuple(tuple(v for v in range(4) if v != f) for f in range(4))
_FACE_EDGES = tuple(
    tuple((vs[a], vs[b]) for a in range(3) for b in range(a + 1, 3)) for vs in _FACE_VERTICES
)
_EDGE_OF = tuple(tuple(edge_id(a, b) if a != b else -1 for b in range(4)) for a in range(4))


def vertex_classes(glue):
    """The classes of the local vertices (t, v) glued together."""
    up = list(range(4 * len(glue)))
    for t, faces in enumerate(glue):
        for f, (u, p) in enumerate(faces):
            if (u, p[f]) < (t, f):
                continue  # each face pairing once
            for v in _FACE_VERTICES[f]:
                _join(up, 4 * t + v, 4 * u + p[v])
    return Classes(_settle(up), 4)


def edge_classes(glue):
    """The classes of the local edges (t, j) glued together."""
    up = list(range(6 * len(glue)))
    edge_of = _EDGE_OF
    for t, faces in enumerate(glue):
        for f, (u, p) in enumerate(faces):
            if (u, p[f]) < (t, f):
                continue
            for va, vb in _FACE_EDGES[f]:
                _join(up, 6 * t + edge_of[va][vb], 6 * u + edge_of[p[va]][p[vb]])
    return Classes(_settle(up), 6)


def edge_members(glue):
    """The edges of the triangulation, each as the list of its (tetrahedron, local edge)."""
    euf = edge_classes(glue)
    edges = {}
    for t in range(len(glue)):
        for j in range(6):
            edges.setdefault(euf.find((t, j)), []).append((t, j))
    return list(edges.values())


def face_key(glue, t, f):
    """One name for a face shared by two tetrahedra, the same seen from either side."""
    u, p = glue[t][f]
    return min((t, f), (u, p[f]))


def octahedral_triangulation(seq, signs):
    """Four tetrahedra per crossing around its crossing arc; slots: 0 north, 1 south, 2/3 knot.

    The tetrahedra triangulate the complement of the knot and of the two poles. The
    tetrahedron in corner k of a crossing (between rays k and k+1 counter-clockwise; rays 0, 2
    under, 1, 3 over) has its knot vertices Ov (over strand) and Un (under strand) in slots
    (2, 3) for even k and (3, 2) for odd k, which keeps all four positively oriented.
    """
    rot = rotation_from_signs(seq, signs)
    k = len(rot)
    even_corner = {"N": 0, "S": 1, "O": 2, "U": 3}
    odd_corner = {"N": 0, "S": 1, "O": 3, "U": 2}
    slot = [even_corner if c % 2 == 0 else odd_corner for _ in range(k) for c in range(4)]
    glue = [[None] * 4 for _ in range(4 * k)]

    def glue_faces(t1, f1_name, t2, f2_name, mapping):
        p = [0] * 4
        for a, b in mapping.items():
            p[slot[t1][a]] = slot[t2][b]
        p[slot[t1][f1_name]] = slot[t2][f2_name]
        p = tuple(p)
        f1, f2 = slot[t1][f1_name], slot[t2][f2_name]
        if glue[t1][f1] is not None or glue[t2][f2] is not None:
            raise RuntimeError("hyperbolic_volume_from_pd: inconsistent octahedral gluing")
        glue[t1][f1] = (t2, p)
        glue[t2][f2] = (t1, inverse(p))

    # above the diagram, corners separated by an under ray meet; below, by an over ray
    ident_up = {"N": "N", "O": "O", "U": "U"}
    ident_down = {"S": "S", "O": "O", "U": "U"}
    for x in range(k):
        t = 4 * x
        glue_faces(t + 3, "S", t + 0, "S", ident_up)
        glue_faces(t + 1, "S", t + 2, "S", ident_up)
        glue_faces(t + 0, "N", t + 1, "N", ident_down)
        glue_faces(t + 2, "N", t + 3, "N", ident_down)
    # along each arc, the two corners beside its start meet the two beside its end
    pos = {}
    for x, darts in rot.items():
        for j, d in enumerate(darts):
            pos[d] = (x, j)
    n = len(seq)
    for arc in range(n):
        x1, j = pos[2 * arc]
        x2, m = pos[2 * arc + 1]
        name1 = "O" if j % 2 else "U"
        name2 = "O" if m % 2 else "U"
        other1 = "U" if name1 == "O" else "O"
        other2 = "U" if name2 == "O" else "O"
        for c1, c2 in ((j, (m - 1) % 4), ((j - 1) % 4, m)):
            t1, t2 = 4 * x1 + c1, 4 * x2 + c2
            glue_faces(t1, other1, t2, other2, {"N": "N", "S": "S", name1: name2})
    for t in range(4 * k):
        for f in range(4):
            if glue[t][f] is None or perm_parity(glue[t][f][1]) != 1:
                raise RuntimeError("hyperbolic_volume_from_pd: inconsistent octahedral gluing")
    return glue
