"""Hyperbolic volume of a knot complement from a planar-diagram (PD) code, in pure Python.

Only the standard library is used. The input convention is the one `vktbindings.pd_from_curve`
produces: one 4-tuple per crossing, (under-strand in, over-strand in, under-strand out,
over-strand out), with the arcs labelled 1 .. 2K consecutively along the knot.

Method
------
1. The code is checked, and the crossing signs, which the code does not hold, are recovered
   from planarity: the knot is drawn arc by arc into a growing plane map (a rotation system),
   and each return to a crossing must enter a corner that lies in the face the pen is in. Only
   where both corners of a crossing lie in that face is there a choice; it is tried both ways
   (depth first), and the wrong branch dies at a later return that finds no corner in its
   face. Each step traces the faces once, so a code without such choices costs O(K^2).
2. The signed diagram is simplified by Reidemeister I and II moves and by removing nugatory
   crossings. No crossing left: the unknot, volume 0.
3. The complement of the knot and of two points (the poles above and below the projection
   plane) is split into one octahedron per crossing, each cut into four tetrahedra (north
   pole, south pole, the over- and the under-strand point of the crossing). Collapsing one
   edge from each pole to the knot removes the two finite vertices and leaves an ideal
   triangulation of the knot complement; edges of degree 2 and 3 are then removed (2-0 and
   3-2 moves).
4. The edge gluing equations and the completeness equations of two essential cusp curves
   (found by a tree-cotree split of the cusp torus) are solved for the tetrahedron shapes in
   complex arithmetic by a Newton homotopy from the regular shape: the equations are
   deformed so that the regular shapes solve them and the deformation is undone step by
   step, each step corrected by Newton's method. A solution whose tetrahedra are all
   positively oriented is the complete hyperbolic structure, and the volume is the sum of
   the Bloch-Wigner dilogarithms of its shapes. Otherwise the triangulation is changed
   (random 2-3 moves, or other collapse edges) and the solve repeated within a budget.
5. Damped Newton on the branch-free product form of the equations, from several starts,
   also reaches flat and other non-geometric solutions; every such solution is a
   representation whose volume is at most the knot's. A knot for which only solutions of
   zero volume are reached (a torus knot) has volume 0. When no attempt solves the
   equations a RuntimeError is raised: a number is returned only when its equations hold
   to 1e-10.
"""

import cmath
import math
import random
import sys

__all__ = ["hyperbolic_volume_from_pd"]

_RESIDUAL_TOL = 1e-10
_POSITIVE_TOL = 1e-9
_ZERO_VOLUME_TOL = 1e-8


def hyperbolic_volume_from_pd(pd, verbose=False):
    """Hyperbolic volume of the complement of the knot with PD code `pd` (0.0 if not hyperbolic).

    `pd` is a sequence of crossings (under in, over in, under out, over out) with arc labels
    1 .. 2K numbered consecutively along the knot. Raises ValueError for a malformed or
    non-planar code and RuntimeError when the gluing equations cannot be solved.
    """
    log = _Log(verbose)
    seq = _passages_from_pd(pd)
    log("crossings in the code: %d" % (len(seq) // 2))
    seq = _remove_kinks(seq)
    if not seq:
        log("the diagram untwists to no crossing: unknot")
        return 0.0
    signs = _signs_from_planarity(seq)
    seq, signs = _simplify_diagram(seq, signs)
    log("crossings after simplification: %d" % (len(seq) // 2))
    if not seq:
        log("the diagram simplifies to no crossing: unknot")
        return 0.0
    return _volume_of_diagram(seq, signs, log)


class _Log:
    def __init__(self, on):
        self.on = bool(on)

    def __call__(self, text):
        if self.on:
            print("vkt_hypvol_no_deps: " + text, file=sys.stderr)


# ----------------------------------------------------------------------------------------
# PD code -> passage sequence
#
# A diagram is held as its passage sequence: entry i is (crossing, over) for the i-th pass
# through a crossing along the knot; arc i runs from passage i to passage i+1 (cyclically).
# ----------------------------------------------------------------------------------------


def _passages_from_pd(pd):
    try:
        crossings = [list(c) for c in pd]
    except TypeError:
        raise ValueError("hyperbolic_volume_from_pd: pd must be a sequence of 4-label crossings")
    code = []
    for c in crossings:
        if len(c) != 4:
            raise ValueError("hyperbolic_volume_from_pd: every crossing needs exactly 4 labels")
        row = []
        for v in c:
            if isinstance(v, bool) or not hasattr(v, "__index__"):
                raise ValueError("hyperbolic_volume_from_pd: labels must be integers")
            row.append(v.__index__())
        code.append(row)
    k = len(code)
    n = 2 * k
    count = [0] * (n + 1)
    for row in code:
        for v in row:
            if v < 1 or v > n:
                raise ValueError(
                    "hyperbolic_volume_from_pd: label %d outside 1..%d (2 x crossings)" % (v, n)
                )
            count[v] += 1
    missing = [v for v in range(1, n + 1) if count[v] != 2]
    if missing:
        raise ValueError(
            "hyperbolic_volume_from_pd: label %d does not occur exactly twice" % missing[0]
        )
    at_in = [None] * n  # arc label - 1 -> (crossing, over) where the arc ends
    for x, (ui, oi, uo, oo) in enumerate(code):
        if uo != ui % n + 1 or oo != oi % n + 1:
            raise ValueError(
                "hyperbolic_volume_from_pd: crossing %d %s does not run along the knot "
                "(out labels must follow the in labels)" % (x, tuple(code[x]))
            )
        for label, over in ((ui, False), (oi, True)):
            if at_in[label - 1] is not None:
                raise ValueError(
                    "hyperbolic_volume_from_pd: arc %d enters two crossings" % label
                )
            at_in[label - 1] = (x, over)
    # passage i is where arc i-1 ends and arc i starts; arc labels are 1-based
    return [at_in[(i - 1) % n] for i in range(n)]


def _renumber(seq):
    ids = {}
    out = []
    for x, over in seq:
        out.append((ids.setdefault(x, len(ids)), over))
    return out, ids


def _remove_kinks(seq):
    """Removes Reidemeister I loops (a crossing passed twice in a row), which needs no signs."""
    changed = True
    while changed and seq:
        changed = False
        n = len(seq)
        for i in range(n):
            if seq[i][0] == seq[(i + 1) % n][0]:
                x = seq[i][0]
                seq = [p for p in seq if p[0] != x]
                changed = True
                break
    return _renumber(seq)[0]


# ----------------------------------------------------------------------------------------
# Rotation systems and faces
#
# Darts: arc i has dart 2i leaving its start passage and dart 2i+1 leaving its end passage
# (pointing back along the arc). A rotation lists the darts at a node counter-clockwise.
# Faces are traced with the face on the left: after dart h comes the dart just clockwise of
# twin(h) at the node where h ends.
# ----------------------------------------------------------------------------------------


def _trace_faces(rot, node_of):
    """Face index of every dart, and the number of faces."""
    pos = {}
    for node, darts in rot.items():
        m = len(darts)
        for j, d in enumerate(darts):
            pos[d] = (node, j, m)
    face = {}
    nfaces = 0
    for start in pos:
        if start in face:
            continue
        h = start
        while h not in face:
            face[h] = nfaces
            node, j, m = pos[h ^ 1]
            h = rot[node][(j - 1) % m]
        nfaces += 1
    return face, nfaces


def _signs_from_planarity(seq):
    """Crossing signs (+1/-1 per crossing) for which the diagram is planar, up to mirror.

    The knot is drawn arc by arc; the drawing is a plane map whose unfinished arc ends at a
    degree-one tip node. Returning to a crossing, the new strand must enter one of the two
    corners of the first strand there, and that corner must lie in the face holding the tip.
    """
    n = len(seq)
    k = n // 2
    seen_first = {}
    for i, (x, _) in enumerate(seq):
        seen_first.setdefault(x, i)
    # initial map: the first crossing with arc n-1 arriving and arc 0 leaving; two tips
    x0 = seq[0][0]
    tip_b = ("tip", "b")
    rot = {("x", x0): [0, 2 * (n - 1) + 1], ("tip", 1): [1], tip_b: [2 * (n - 1)]}
    node_of = {0: ("x", x0), 2 * (n - 1) + 1: ("x", x0), 1: ("tip", 1), 2 * (n - 1): tip_b}
    stack = [(1, rot, node_of)]
    while stack:
        i, rot, node_of = stack.pop()
        # arc i-1 ends at passage i (its end dart 2(i-1)+1 sits on a tip)
        if i == n:
            _, nf = _trace_faces(rot, node_of)
            if nf == k + 2:
                return _signs_from_rotation(seq, rot)
            continue
        x = seq[i][0]
        d_in = 2 * (i - 1) + 1
        d_out = 2 * i
        tip = node_of[d_in]
        if seen_first[x] == i:
            # first visit: the tip becomes the crossing, and arc i gets a new tip
            del rot[tip]
            rot[("x", x)] = [d_in, d_out]
            node_of[d_in] = ("x", x)
            node_of[d_out] = ("x", x)
            if i < n - 1:
                rot[("tip", d_out + 1)] = [d_out + 1]
                node_of[d_out + 1] = ("tip", d_out + 1)
            stack.append((i + 1, rot, node_of))
            continue
        face, _ = _trace_faces(rot, node_of)
        first_in, first_out = rot[("x", x)]
        options = []
        for corner in (first_in, first_out):
            if face[corner] == face[d_in]:
                options.append(corner)
        for corner in options:
            r2 = {key: list(v) for key, v in rot.items()}
            n2 = dict(node_of)
            del r2[tip]
            if corner == first_in:
                r2[("x", x)] = [first_in, d_in, first_out, d_out]
            else:
                r2[("x", x)] = [first_in, d_out, first_out, d_in]
            n2[d_in] = ("x", x)
            if i == n - 1:
                # the last arc leaves towards the first crossing: join it to tip b
                f2, _ = _trace_faces(r2, n2)
                if f2[d_out] != f2[2 * (n - 1)]:
                    continue
                del r2[tip_b]
                n2[d_out] = ("x", x)
            else:
                n2[d_out] = ("x", x)
                r2[("tip", d_out + 1)] = [d_out + 1]
                n2[d_out + 1] = ("tip", d_out + 1)
            stack.append((i + 1, r2, n2))
    raise ValueError("hyperbolic_volume_from_pd: the PD code has no planar diagram")


def _signs_from_rotation(seq, rot):
    n = len(seq)
    signs = {}
    under_pass = {}
    over_pass = {}
    for i, (x, over) in enumerate(seq):
        (over_pass if over else under_pass)[x] = i
    for x in under_pass:
        darts = rot[("x", x)]
        ui = 2 * ((under_pass[x] - 1) % n) + 1
        oi = 2 * ((over_pass[x] - 1) % n) + 1
        j = darts.index(ui)
        signs[x] = -1 if darts[(j + 1) % 4] == oi else 1
    return signs


def _rotation_from_signs(seq, signs):
    """Counter-clockwise darts at every crossing: (ui, oi, uo, oo) for sign -1, else (ui, oo, uo, oi)."""
    n = len(seq)
    under_pass = {}
    over_pass = {}
    for i, (x, over) in enumerate(seq):
        (over_pass if over else under_pass)[x] = i
    rot = {}
    for x, pu in under_pass.items():
        po = over_pass[x]
        ui, uo = 2 * ((pu - 1) % n) + 1, 2 * pu
        oi, oo = 2 * ((po - 1) % n) + 1, 2 * po
        rot[x] = [ui, oi, uo, oo] if signs[x] < 0 else [ui, oo, uo, oi]
    return rot


# ----------------------------------------------------------------------------------------
# Diagram simplification: Reidemeister I, II and nugatory crossings, on signed passages.
# ----------------------------------------------------------------------------------------


def _drop(seq, signs, crossings):
    keep = [p for p in seq if p[0] not in crossings]
    new, ids = _renumber(keep)
    return new, {ids[x]: s for x, s in signs.items() if x in ids}


def _simplify_diagram(seq, signs):
    while seq:
        n = len(seq)
        kink = next((seq[i][0] for i in range(n) if seq[i][0] == seq[(i + 1) % n][0]), None)
        if kink is not None:
            seq, signs = _drop(seq, signs, {kink})
            continue
        rot = _rotation_from_signs(seq, signs)
        node_of = {d: x for x, darts in rot.items() for d in darts}
        face, nfaces = _trace_faces(rot, node_of)
        if nfaces != n // 2 + 2:
            raise ValueError("hyperbolic_volume_from_pd: the PD code has no planar diagram")
        # nugatory: one face meets the crossing in two corners
        found = None
        for x, darts in rot.items():
            fs = [face[d] for d in darts]
            if len(set(fs)) < 4:
                found = {x}
                break
        if found is None:
            # Reidemeister II: a bigon whose arcs are over at both ends (and under at both)
            members = {}
            for d, f in face.items():
                members.setdefault(f, []).append(d)
            for f, darts in members.items():
                if len(darts) != 2:
                    continue
                arc = darts[0] // 2
                over_tail = seq[arc][1]
                over_head = seq[(arc + 1) % n][1]
                a, b = seq[arc][0], seq[(arc + 1) % n][0]
                if over_tail == over_head and a != b:
                    found = {a, b}
                    break
        if found is None:
            break
        seq, signs = _drop(seq, signs, found)
    return seq, signs


# ----------------------------------------------------------------------------------------
# Triangulations
#
# Tetrahedron t has glue[t][f] = (u, perm) for its face f (opposite vertex f): vertex v of t
# is glued to vertex perm[v] of u. Every tetrahedron is positively oriented, so every face
# pairing is an odd permutation.
# ----------------------------------------------------------------------------------------

_EDGES = ((0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3))
_EDGE_INDEX = {e: j for j, e in enumerate(_EDGES)}
# edge -> which of z, z' = 1/(1-z), z'' = 1 - 1/z sits on it
_EDGE_SHAPE = (0, 1, 2, 2, 1, 0)


def _edge_id(a, b):
    return _EDGE_INDEX[(a, b) if a < b else (b, a)]


def _perm_parity(p):
    p = list(p)
    parity = 0
    for i in range(4):
        while p[i] != i:
            j = p[i]
            p[i], p[j] = p[j], p[i]
            parity ^= 1
    return parity


def _inverse(p):
    q = [0] * 4
    for i, v in enumerate(p):
        q[v] = i
    return tuple(q)


def _octahedral_triangulation(seq, signs):
    """Four tetrahedra per crossing around its crossing arc; slots: 0 north, 1 south, 2/3 knot.

    The tetrahedron in corner k of a crossing (between rays k and k+1 counter-clockwise;
    rays 0, 2 under, 1, 3 over) has its knot vertices Ov (over strand) and Un (under strand)
    in slots (2, 3) for even k and (3, 2) for odd k, which keeps all four positively oriented.
    """
    rot = _rotation_from_signs(seq, signs)
    k = len(rot)
    slot = []  # per tetrahedron: name -> slot
    for x in range(k):
        for c in range(4):
            slot.append({"N": 0, "S": 1, "O": 2, "U": 3} if c % 2 == 0 else
                        {"N": 0, "S": 1, "O": 3, "U": 2})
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
        glue[t2][f2] = (t1, _inverse(p))

    for x in range(k):
        t = 4 * x
        # above the diagram, corners separated by an under ray meet; below, by an over ray
        ident_up = {"N": "N", "O": "O", "U": "U"}
        ident_down = {"S": "S", "O": "O", "U": "U"}
        glue_faces(t + 3, "S", t + 0, "S", ident_up)
        glue_faces(t + 1, "S", t + 2, "S", ident_up)
        glue_faces(t + 0, "N", t + 1, "N", ident_down)
        glue_faces(t + 2, "N", t + 3, "N", ident_down)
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
            if glue[t][f] is None or _perm_parity(glue[t][f][1]) != 1:
                raise RuntimeError("hyperbolic_volume_from_pd: inconsistent octahedral gluing")
    return glue


class _UnionFind:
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
        ra, rb = self.find(a), self.find(b)
        if ra == rb:
            return False
        self.parent[ra] = rb
        return True


def _vertex_classes(glue):
    uf = _UnionFind()
    for t, faces in enumerate(glue):
        for f, (u, p) in enumerate(faces):
            for v in range(4):
                if v != f:
                    uf.union((t, v), (u, p[v]))
    return uf


def _edge_classes(glue):
    """Union-find over (tetrahedron, local edge index)."""
    uf = _UnionFind()
    for t, faces in enumerate(glue):
        for j in range(6):
            uf.find((t, j))
        for f, (u, p) in enumerate(faces):
            verts = [v for v in range(4) if v != f]
            for a in range(3):
                for b in range(a + 1, 3):
                    va, vb = verts[a], verts[b]
                    uf.union((t, _edge_id(va, vb)), (u, _edge_id(p[va], p[vb])))
    return uf


def _collapse_edge(glue, members):
    """Collapses the edge class `members` (list of (t, local edge)); None if not allowed."""
    tets = {}
    for t, j in members:
        if t in tets:
            return None  # the edge meets a tetrahedron twice
        tets[t] = _EDGES[j]
    # triangles around the edge: their other two edges become one; tetrahedra: their two
    # faces away from the edge become one. A cycle in either would pinch the manifold.
    euf = _edge_classes(glue)
    edge_uf = _UnionFind()
    face_uf = _UnionFind()
    triangles = set()
    for t, (a, b) in tets.items():
        c, d = [v for v in range(4) if v not in (a, b)]
        for w, opposite in ((c, d), (d, c)):
            # triangle (a, b, w), shared by two tetrahedra: edges (a, w) and (b, w) merge
            key = _face_key(glue, t, opposite)
            if key in triangles:
                continue
            triangles.add(key)
            if not edge_uf.union(euf.find((t, _edge_id(a, w))), euf.find((t, _edge_id(b, w)))):
                return None
        fa = _face_key(glue, t, a)
        fb = _face_key(glue, t, b)
        if not face_uf.union(fa, fb):
            return None
    new_glue = {t: list(faces) for t, faces in enumerate(glue) if t not in tets}
    done = set()
    for t, (a, b) in tets.items():
        for f in (a, b):
            u, p = glue[t][f]
            if u in tets:
                continue
            start = (u, p[f])
            if start in done:
                continue
            # walk through collapsing tetrahedra; sigma maps vertices of u to current tet
            sigma = _inverse(p)  # u -> t
            cur, cur_face = t, f
            while True:
                ca, cb = tets[cur]
                other = cb if cur_face == ca else ca
                tau = [0, 1, 2, 3]
                tau[ca], tau[cb] = cb, ca
                sigma = tuple(tau[sigma[v]] for v in range(4))
                nxt, q = glue[cur][other]
                sigma = tuple(q[sigma[v]] for v in range(4))
                arrive = q[other]
                if nxt not in tets:
                    end = (nxt, arrive)
                    break
                cur, cur_face = nxt, arrive
            uface = start[1]
            new_glue[u][uface] = (end[0], sigma)
            new_glue[end[0]][end[1]] = (u, _inverse(sigma))
            done.add(start)
            done.add(end)
    order = sorted(new_glue)
    index = {t: i for i, t in enumerate(order)}
    out = [[(index[u], p) for (u, p) in new_glue[t]] for t in order]
    return out


def _face_key(glue, t, f):
    u, p = glue[t][f]
    return min((t, f), (u, p[f]))


def _remove_finite_vertices(glue, rng, log):
    """Collapses pole-to-knot edges until every vertex lies on the knot; None if stuck."""
    for _ in range(3):
        vuf = _vertex_classes(glue)
        classes = {}
        for t in range(len(glue)):
            for v in range(4):
                classes.setdefault(vuf.find((t, v)), []).append((t, v))
        if len(classes) == 1:
            return glue
        # the cusp is the class with a torus link; here: the largest class
        cusp = max(classes, key=lambda c: len(classes[c]))
        euf = _edge_classes(glue)
        edges = {}
        for t in range(len(glue)):
            for j, (a, b) in enumerate(_EDGES):
                edges.setdefault(euf.find((t, j)), []).append((t, j))
        candidates = []
        for root, members in edges.items():
            t, j = members[0]
            a, b = _EDGES[j]
            ca, cb = vuf.find((t, a)), vuf.find((t, b))
            if (ca == cusp) != (cb == cusp):
                candidates.append(members)
        rng.shuffle(candidates)
        candidates.sort(key=len, reverse=True)
        for members in candidates:
            new = _collapse_edge(glue, members)
            if new:
                glue = new
                log("collapsed an edge of degree %d: %d tetrahedra" % (len(members), len(glue)))
                break
        else:
            return None
    vuf = _vertex_classes(glue)
    roots = {vuf.find((t, v)) for t in range(len(glue)) for v in range(4)}
    return glue if len(roots) == 1 else None


# ----------------------------------------------------------------------------------------
# Gluing and completeness equations
#
# An equation is ({t: [A, B]}, C, target): sum A log z_t + B log(1 - z_t) + i pi C = i pi target.
# log z' = -log(1 - z); log z'' = log(1 - z) - log z + i pi.
# ----------------------------------------------------------------------------------------

_SHAPE_TERMS = ((1, 0, 0), (0, -1, 0), (-1, 1, 1))


def _add_term(eq, t, shape, sign):
    a, b, c = _SHAPE_TERMS[shape]
    coef = eq[0].setdefault(t, [0, 0])
    coef[0] += sign * a
    coef[1] += sign * b
    eq[1] += sign * c


def _edge_equations(glue):
    euf = _edge_classes(glue)
    eqs = {}
    for t in range(len(glue)):
        for j in range(6):
            root = euf.find((t, j))
            eq = eqs.setdefault(root, [{}, 0, 2])
            _add_term(eq, t, _EDGE_SHAPE[j], 1)
    return list(eqs.values())


def _cusp_equations(glue):
    """Completeness equations of two essential curves on the cusp torus (tree-cotree)."""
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
    corner = _UnionFind()
    for t, v, w in _triangle_sides(n):
        u2, pv, _ = across(t, v, w)
        p = glue[t][w][1]
        for c in range(4):
            if c != v and c != w:
                corner.union((t, v, c), (u2, pv, p[c]))
    primal = _UnionFind()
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
        # cycle: leave (t, v) by side w into (u2, pv) entering by pw, then back along the tree
        path_b = _path_to_root(parent, (u2, pv))
        path_a = _path_to_root(parent, (t, v))
        common = set(tri for tri, _, _ in path_a)
        # steps (triangle, side in, side out): climb from (u2, pv) to the lowest common
        # ancestor, then descend to (t, v)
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
        eq = [{}, 0, 0]
        for (tt, vv), s_in, s_out in steps:
            c = next(c for c in range(4) if c not in (vv, s_in, s_out))
            left = _perm_parity((vv, c, s_out, s_in)) == 0
            _add_term(eq, tt, _EDGE_SHAPE[_edge_id(vv, c)], 1 if left else -1)
        eqs.append(eq)
    return eqs


def _triangle_sides(n):
    """(tetrahedron, vertex, face) for every side of every cusp triangle."""
    for t in range(n):
        for v in range(4):
            for w in range(4):
                if w != v:
                    yield t, v, w


def _side_key(t, v, w, u, pv, pw):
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


# ----------------------------------------------------------------------------------------
# Newton solve
# ----------------------------------------------------------------------------------------

_I_PI = complex(0.0, math.pi)


def _residuals(eqs, z, product=False):
    """Residuals of the equations at z, and their log-derivative factors.

    In log form an equation reads sum A log z + B log(1 - z) + i pi (C - target) = 0. The
    product form exp(...) - 1 = 0 has no branch cuts and also admits flat (real) and other
    non-geometric solutions; both forms give representations whose volume is sum D(z)."""
    logs = [(cmath.log(w), cmath.log(1 - w)) for w in z]
    out = []
    scale = []
    for coefs, c, target in eqs:
        s = _I_PI * (c - target)
        for t, (a, b) in coefs.items():
            la, lb = logs[t]
            s += a * la + b * lb
        if product:
            try:
                e = cmath.exp(s)
            except OverflowError:
                e = complex(1e300, 0.0)
            out.append(e - 1)
            scale.append(e)
        else:
            out.append(s)
            scale.append(1.0)
    return out, scale


def _solve_linear(mat, rhs):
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
                row[col:] = [x - f * y for x, y in zip(row[col:], tail)]
    x = [0j] * n
    for r in range(n - 1, -1, -1):
        row = a[r]
        s = row[n]
        for c in range(r + 1, n):
            s -= row[c] * x[c]
        x[r] = s / row[r]
    return x


def _newton(eqs, z, product=False, max_iter=40):
    """Levenberg-Marquardt-damped Newton on all equations; returns (z, max residual)."""
    n = len(z)
    res, scale = _residuals(eqs, z, product)
    norm = sum(abs(r) ** 2 for r in res)
    lam = 1e-6
    stalled = 0
    for _ in range(max_iter):
        if norm < 1e-28:
            break
        jtj, jtr = _normal_equations(eqs, z, res, scale)
        improved = False
        for _ in range(8):
            mat = [row[:] for row in jtj]
            for i in range(n):
                mat[i][i] += lam * (1.0 + abs(jtj[i][i]))
            dz = _solve_linear(mat, jtr)
            if dz is None:
                lam *= 10
                continue
            z_new = [a + b for a, b in zip(z, dz)]
            if any(w == 0 or w == 1 for w in z_new):
                lam *= 10
                continue
            res_new, scale_new = _residuals(eqs, z_new, product)
            norm_new = sum(abs(r) ** 2 for r in res_new)
            if norm_new < norm:
                stalled = stalled + 1 if norm_new > 0.5 * norm else 0
                z, res, scale, norm = z_new, res_new, scale_new, norm_new
                lam = max(lam / 10, 1e-15)
                improved = True
                break
            lam *= 10
        if not improved or stalled > 6:
            break
    return z, max(abs(r) for r in res)


def _normal_equations(eqs, z, res, scale):
    """J^H J and -J^H r of the residuals res at z (J is sparse by rows; `scale` is the factor
    exp(...) of the product form, 1 in log form)."""
    n = len(z)
    jtj = [[0j] * n for _ in range(n)]
    jtr = [0j] * n
    for (coefs, _, _), r, e in zip(eqs, res, scale):
        row = []
        for t, (a, b) in coefs.items():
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


def _normal_step(eqs, z, res, scale, lam):
    """The damped Gauss-Newton step dz for the residuals res at z; None if singular."""
    jtj, jtr = _normal_equations(eqs, z, res, scale)
    for i in range(len(z)):
        jtj[i][i] += lam * (1.0 + abs(jtj[i][i]))
    return _solve_linear(jtj, jtr)


def _crosses_cut(z, w):
    """True when a shape jumps across a branch cut of log z or log(1 - z) (the real axis
    outside [0, 1]), which would make the log-form equations discontinuous along the path."""
    for a, b in zip(z, w):
        if (a.imag > 0) != (b.imag > 0):
            # where the segment a -> b meets the real axis
            t = a.imag / (a.imag - b.imag) if a.imag != b.imag else 0.0
            x = a.real + t * (b.real - a.real)
            if x < 0 or x > 1:
                return True
    return False


def _continuation(eqs, z0, steps_max=200):
    """Follows r(z) = (1 - s) r(z0) from s = 0 to s = 1 (a Newton homotopy in log form):
    the edge angle sums move linearly from those of the start shapes to 2 pi. Shapes may
    pass through (0, 1) but not across a branch cut. Returns (z, max residual) at s = 1."""
    r0, _ = _residuals(eqs, z0)
    z = list(z0)
    s = 0.0
    ds = 0.25
    ones = [1.0] * len(eqs)
    for _ in range(steps_max):
        if s >= 1.0:
            break
        s_new = min(1.0, s + ds)
        shift = 1.0 - s_new
        w = list(z)
        ok = False
        for _ in range(6):
            res, _ = _residuals(eqs, w)
            res = [r - shift * q for r, q in zip(res, r0)]
            err = max(abs(r) for r in res)
            if err < 1e-11:
                ok = True
                break
            dz = _normal_step(eqs, w, res, ones, 1e-14)
            if dz is None:
                break
            if max(abs(d) for d in dz) > 0.5 * min(min(abs(x), abs(1 - x)) for x in w) + 0.1:
                break
            w_new = [x + d for x, d in zip(w, dz)]
            if any(x == 0 or x == 1 for x in w_new) or _crosses_cut(w, w_new):
                break
            w = w_new
        if ok:
            z, s = w, s_new
            ds = min(ds * 1.5, 0.5)
        else:
            ds *= 0.5
            if ds < 1e-4:
                break
    res, _ = _residuals(eqs, z)
    return z, (max(abs(r) for r in res) if s >= 1.0 else float("inf"))


# ----------------------------------------------------------------------------------------
# Bloch-Wigner dilogarithm
# ----------------------------------------------------------------------------------------


def _bernoulli_numbers(count):
    """B_0 .. B_{count-1} (with B_1 = -1/2), exactly, from the usual recurrence."""
    from fractions import Fraction

    b = [Fraction(1)]
    for m in range(1, count):
        s = sum(Fraction(math.comb(m + 1, j)) * b[j] for j in range(m))
        b.append(-s / (m + 1))
    return b


# Li2(w) = sum_n B_n u^(n+1) / (n+1)!  with u = -log(1 - w), convergent for |u| < 2 pi
_LI2_COEFS = [float(b / math.factorial(n + 1)) for n, b in enumerate(_bernoulli_numbers(40))]


def _li2_small(w):
    u = -cmath.log(1 - w)
    u2 = u * u
    s = _LI2_COEFS[0] * u + _LI2_COEFS[1] * u2
    p = u2 * u
    for n in range(2, len(_LI2_COEFS), 2):
        term = _LI2_COEFS[n] * p
        s += term
        if abs(term) < 1e-18 * abs(s):
            break
        p *= u2
    return s


def bloch_wigner(z):
    """D(z) = Im Li2(z) + arg(1 - z) log|z|, the volume of the ideal tetrahedron of shape z."""
    z = complex(z)
    if z.imag == 0.0:
        return 0.0
    for w, sign in ((z, 1), (1 - 1 / z, 1), (1 / (1 - z), 1), (1 / z, -1), (1 - z, -1),
                    (z / (z - 1), -1)):
        if abs(w) <= 1.0 and w.real <= 0.5:
            return sign * (_li2_small(w).imag + cmath.phase(1 - w) * math.log(abs(w)))
    raise AssertionError("no reduction found")  # pragma: no cover


# ----------------------------------------------------------------------------------------
# Driver
# ----------------------------------------------------------------------------------------


def _volume_of_diagram(seq, signs, log, budget=24):
    rng = random.Random(len(seq) * 7919 + sum(x * s for x, s in signs.items()))
    base = _octahedral_triangulation(seq, signs)
    log("octahedral triangulation: %d tetrahedra" % len(base))
    regular = complex(0.5, math.sqrt(3) / 2)
    found_zero = 0
    found_other = 0.0
    glue = None
    for attempt in range(budget):
        if glue is None or attempt % 4 == 0:
            # a fresh ideal triangulation from other collapse choices, made as small as
            # a few random 2-3 moves followed by 2-0 and 3-2 simplification can make it
            glue = _remove_finite_vertices(base, rng, log)
            if glue is None:
                continue
            glue = _simplify_triangulation(glue, rng, log)
            for _ in range(4):
                other = glue
                for _ in range(3):
                    other = _random_two_three(other, rng)
                other = _simplify_triangulation(other, rng, log)
                if len(other) < len(glue):
                    glue = other
            log("simplified to %d tetrahedra" % len(glue))
        else:
            moves = 1 + attempt % 3
            for _ in range(moves):
                glue = _random_two_three(glue, rng)
            log("%d random 2-3 moves" % moves)
            if attempt % 2:
                glue = _simplify_triangulation(glue, rng, log)
        try:
            eqs = _edge_equations(glue) + _cusp_equations(glue)
        except RuntimeError:
            glue = None
            continue
        n = len(glue)
        # the homotopy keeps one cusp equation: with the edges it fixes the complete
        # structure, and the other cusp curve then holds by itself (checked below)
        z, _ = _continuation(eqs[:-1], [regular] * n)
        resid = max(abs(r) for r in _residuals(eqs, z)[0])
        log("attempt %d: %d tetrahedra, continuation from the regular shapes: residual %.3g"
            % (attempt, n, resid))
        if resid < _RESIDUAL_TOL and all(w.imag > _POSITIVE_TOL for w in z):
            vol = math.fsum(bloch_wigner(w) for w in z)
            log("geometric solution (all tetrahedra positively oriented): volume %.15g" % vol)
            return vol
        if attempt % 2 == 0 and attempt < 8:
            continue
        # Newton on the branch-free product form from several starts: it also reaches flat
        # and other non-geometric solutions, whose volumes tell a non-hyperbolic knot
        starts = [(True, [regular] * n)]
        starts.append((True, [complex(rng.uniform(-1.5, 2.5), rng.uniform(0.05, 1.5))
                              for _ in range(n)]))
        starts.append((True, [complex(rng.uniform(-1.5, 2.5), 0.0) for _ in range(n)]))
        for product, z0 in starts:
            z, resid = _newton(eqs, z0, product)
            form = "product" if product else "log"
            log("attempt %d: %d tetrahedra, %s-form Newton residual %.3g"
                % (attempt, n, form, resid))
            if not resid < _RESIDUAL_TOL:
                continue
            vol = math.fsum(bloch_wigner(w) for w in z)
            if all(w.imag > _POSITIVE_TOL for w in z) or all(w.imag < -_POSITIVE_TOL for w in z):
                if not product or max(abs(r) for r in _residuals(eqs, z)[0]) < _RESIDUAL_TOL:
                    log("geometric solution (all tetrahedra positively oriented): "
                        "volume %.15g" % abs(vol))
                    return abs(vol)
            if abs(vol) < _ZERO_VOLUME_TOL:
                found_zero += 1
                log("solution of zero volume")
            else:
                found_other = max(found_other, abs(vol))
                log("non-geometric solution, volume %.15g (a lower bound)" % abs(vol))
        if found_zero >= 3 and not found_other and attempt >= 11:
            break
    if found_zero and not found_other:
        log("only solutions of zero volume: the knot is not hyperbolic")
        return 0.0
    raise RuntimeError(
        "hyperbolic_volume_from_pd: the gluing equations could not be solved "
        "(no geometric solution within the attempt budget)"
    )


def _region_names(glue, tets):
    """Names the vertices of a set of tetrahedra, identified across the faces they share.

    Returns {t: [name of slot 0..3]}, or None when a tetrahedron would repeat a name."""
    uf = _UnionFind()
    for t in tets:
        for v in range(4):
            uf.find((t, v))
        for f in range(4):
            u, p = glue[t][f]
            if u in tets:
                for v in range(4):
                    if v != f:
                        uf.union((t, v), (u, p[v]))
    names = {}
    for t in tets:
        row = [uf.find((t, v)) for v in range(4)]
        if len(set(row)) != 4:
            return None
        names[t] = row
    return names


def _replace(glue, old, new_tets, names):
    """Replaces the tetrahedra `old` (vertex names `names`) by `new_tets` (4-tuples of names).

    Faces of new tetrahedra that meet another new tetrahedron are glued name to name; the
    others take over the gluing of the old face with the same names. Each new tetrahedron is
    re-ordered to be positively oriented. Returns the new gluing list or None if the region
    is not a ball with distinct outer faces."""
    outer = {}
    for t in old:
        for f in range(4):
            u, p = glue[t][f]
            if u in old:
                continue
            key = frozenset(names[t][v] for v in range(4) if v != f)
            if key in outer:
                return None
            outer[key] = (t, f)
    new_tets = [list(x) for x in new_tets]
    faces_new = {}
    for i, tet in enumerate(new_tets):
        for f in range(4):
            key = frozenset(tet[v] for v in range(4) if v != f)
            faces_new.setdefault(key, []).append(i)
    for key, users in faces_new.items():
        if len(users) > 2 or (len(users) == 1 and key not in outer):
            return None
        if len(users) == 2 and key in outer:
            return None
    if len(outer) != sum(1 for users in faces_new.values() if len(users) == 1):
        return None
    keep = [t for t in range(len(glue)) if t not in old]
    index = {t: i for i, t in enumerate(keep)}
    base = len(keep)
    out = [[(index.get(u), q) for u, q in glue[t]] for t in keep]
    out.extend([None] * 4 for _ in new_tets)

    def outer_perm(i, f):
        tet = new_tets[i]
        key = frozenset(tet[v] for v in range(4) if v != f)
        t, g = outer[key]
        slot_old = {names[t][v]: v for v in range(4)}
        u, p = glue[t][g]
        perm = [0] * 4
        for v in range(4):
            perm[v] = p[slot_old[tet[v]]] if v != f else p[g]
        return (u, g, tuple(perm))

    # orientation: the first outer face decides whether two slots must be swapped
    for i, tet in enumerate(new_tets):
        f = next(f for f in range(4)
                 if len(faces_new[frozenset(tet[v] for v in range(4) if v != f)]) == 1)
        _, _, perm = outer_perm(i, f)
        if _perm_parity(perm) == 0:
            tet[2], tet[3] = tet[3], tet[2]
    for i, tet in enumerate(new_tets):
        for f in range(4):
            key = frozenset(tet[v] for v in range(4) if v != f)
            users = faces_new[key]
            if len(users) == 2:
                j = users[0] if users[1] == i else users[1]
                other = new_tets[j]
                slot = {name: v for v, name in enumerate(other)}
                far = next(v for v in range(4) if other[v] not in key)
                perm = tuple(slot[tet[v]] if v != f else far for v in range(4))
                out[base + i][f] = (base + j, perm)
            else:
                u, _, perm = outer_perm(i, f)
                target = index[u]
                out[base + i][f] = (target, perm)
                out[target][perm[f]] = (base + i, _inverse(perm))
    for row in out:
        for u, p in row:
            if _perm_parity(p) != 1:
                return None
    return out


def _two_three(glue, t, f):
    """The 2-3 move on face f of tetrahedron t; None when not possible."""
    u, p = glue[t][f]
    if u == t:
        return None
    names = _region_names(glue, {t, u})
    if names is None:
        return None
    a = names[t][f]
    b = names[u][p[f]]
    if a == b:
        return None
    x, y, z = [names[t][v] for v in range(4) if v != f]
    new = [(a, b, x, y), (a, b, y, z), (a, b, z, x)]
    return _replace(glue, {t, u}, new, names)


def _edge_region(glue, members, degree):
    """The distinct tetrahedra around an edge of the given degree and their vertex names."""
    tets = {t for t, _ in members}
    if len(members) != degree or len(tets) != degree:
        return None
    names = _region_names(glue, tets)
    return None if names is None else (tets, names)


def _three_two(glue, members):
    """The 3-2 move on an edge of degree 3 with three distinct tetrahedra; None if not possible."""
    region = _edge_region(glue, members, 3)
    if region is None:
        return None
    tets, names = region
    t, j = members[0]
    a, b = names[t][_EDGES[j][0]], names[t][_EDGES[j][1]]
    rest = set()
    for tt in tets:
        rest.update(n for n in names[tt] if n not in (a, b))
    if len(rest) != 3:
        return None
    x, y, z = rest
    return _replace(glue, tets, [(a, x, y, z), (b, x, y, z)], names)


def _two_zero(glue, members):
    """Squashes an edge of degree 2 between two distinct tetrahedra; None if not possible."""
    region = _edge_region(glue, members, 2)
    if region is None:
        return None
    tets, names = region
    t1, t2 = sorted(tets)
    outer = {}
    for t in (t1, t2):
        for f in range(4):
            u, p = glue[t][f]
            if u in tets:
                continue
            outer[(t, names[t][f])] = (u, p, f)
    if len(outer) != 4:
        return None
    j1 = next(j for t, j in members if t == t1)
    a, b = names[t1][_EDGES[j1][0]], names[t1][_EDGES[j1][1]]
    keep = [t for t in range(len(glue)) if t not in tets]
    index = {t: i for i, t in enumerate(keep)}
    out = [[(index.get(u), q) for u, q in glue[t]] for t in keep]
    for apex in (a, b):
        # the faces opposite `apex` of both tetrahedra get glued through the squashed pillow
        u1, p1, f1 = outer[(t1, apex)]
        u2, p2, f2 = outer[(t2, apex)]
        if u1 in tets or u2 in tets or (u1, p1[f1]) == (u2, p2[f2]):
            return None
        slot2 = {n: v for v, n in enumerate(names[t2])}
        # vertex of u1 -> vertex of t1 -> same name in t2 -> vertex of u2
        inv1 = _inverse(p1)
        perm = [0] * 4
        for w in range(4):
            v1 = inv1[w]
            perm[w] = p2[slot2[names[t1][v1]]]
        perm = tuple(perm)
        out[index[u1]][p1[f1]] = (index[u2], perm)
        out[index[u2]][p2[f2]] = (index[u1], _inverse(perm))
    for row in out:
        for u, p in row:
            if _perm_parity(p) != 1:
                return None
    return out


def _is_valid(glue):
    """One vertex class and as many edges as tetrahedra (a torus cusp)."""
    if not glue:
        return False
    vuf = _vertex_classes(glue)
    if len({vuf.find((t, v)) for t in range(len(glue)) for v in range(4)}) != 1:
        return False
    euf = _edge_classes(glue)
    return len({euf.find((t, j)) for t in range(len(glue)) for j in range(6)}) == len(glue)


def _edge_members(glue):
    euf = _edge_classes(glue)
    edges = {}
    for t in range(len(glue)):
        for j in range(6):
            edges.setdefault(euf.find((t, j)), []).append((t, j))
    return list(edges.values())


def _simplify_triangulation(glue, rng, log):
    """Greedy 2-0 and 3-2 moves until none applies."""
    changed = True
    while changed:
        changed = False
        for members in sorted(_edge_members(glue), key=len):
            if len(members) > 3:
                break
            if len(members) == 2:
                new = _two_zero(glue, members)
            elif len(members) == 3:
                new = _three_two(glue, members)
            else:
                new = None
            if new is not None and _is_valid(new):
                glue = new
                changed = True
                break
    return glue


def _random_two_three(glue, rng):
    for _ in range(10):
        t = rng.randrange(len(glue))
        f = rng.randrange(4)
        new = _two_three(glue, t, f)
        if new is not None and _is_valid(new):
            return new
    return glue
