"""Collapsing edges: from the octahedral triangulation (vertices on the knot and at the two
poles) to an ideal triangulation of the knot complement (every vertex on the knot)."""

from .triangulation import (
    EDGES,
    UnionFind,
    edge_classes,
    edge_id,
    edge_members,
    face_key,
    inverse,
    vertex_classes,
)

# the octahedral triangulation has two finite vertices (the poles): two collapses remove them,
# and a third pass finds a single vertex class left
_COLLAPSE_PASSES = 3


def collapse_edge(glue, members):
    """Collapses the edge class `members` (list of (t, local edge)); None if not allowed.

    The tetrahedra around the edge are squashed: in each, the two faces away from the edge
    are glued to each other. Not allowed when the edge meets a tetrahedron twice or when the
    squashing would identify two edges or two faces that are already one (a pinched result).
    """
    tets = {}
    for t, j in members:
        if t in tets:
            return None  # the edge meets a tetrahedron twice
        tets[t] = EDGES[j]
    # triangles around the edge: their other two edges become one; tetrahedra: their two
    # faces away from the edge become one. A cycle in either would pinch the manifold.
    euf = edge_classes(glue)
    edge_uf = UnionFind()
    face_uf = UnionFind()
    triangles = set()
    for t, (a, b) in tets.items():
        c, d = [v for v in range(4) if v not in (a, b)]
        for w, opposite in ((c, d), (d, c)):
            # triangle (a, b, w), shared by two tetrahedra: edges (a, w) and (b, w) merge
            key = face_key(glue, t, opposite)
            if key in triangles:
                continue
            triangles.add(key)
            if not edge_uf.union(euf.find((t, edge_id(a, w))), euf.find((t, edge_id(b, w)))):
                return None
        fa = face_key(glue, t, a)
        fb = face_key(glue, t, b)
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
            sigma = inverse(p)  # u -> t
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
            new_glue[u][start[1]] = (end[0], sigma)
            new_glue[end[0]][end[1]] = (u, inverse(sigma))
            done.add(start)
            done.add(end)
    order = sorted(new_glue)
    index = {t: i for i, t in enumerate(order)}
    return [[(index[u], p) for (u, p) in new_glue[t]] for t in order]


def remove_finite_vertices(glue, rng, log, largest_first=True):
    """Collapses pole-to-knot edges until every vertex lies on the knot; None if stuck.

    The edges from the cusp to a finite vertex are tried in an order drawn by `rng`. With
    `largest_first`, those of highest degree come first (their collapse removes the most
    tetrahedra) and `rng` orders only edges of equal degree; that choice is the same on every
    call for most diagrams, so the other calls draw the whole order to reach other ideal
    triangulations.
    """
    for _ in range(_COLLAPSE_PASSES):
        vuf = vertex_classes(glue)
        classes = {}
        for t in range(len(glue)):
            for v in range(4):
                classes.setdefault(vuf.find((t, v)), []).append((t, v))
        if len(classes) == 1:
            return glue
        # the cusp is the class with a torus link; here: the largest class
        cusp = max(classes, key=lambda c: len(classes[c]))
        candidates = []
        for members in edge_members(glue):
            t, j = members[0]
            a, b = EDGES[j]
            ca, cb = vuf.find((t, a)), vuf.find((t, b))
            if (ca == cusp) != (cb == cusp):
                candidates.append(members)
        rng.shuffle(candidates)
        if largest_first:
            candidates.sort(key=len, reverse=True)
        for members in candidates:
            new = collapse_edge(glue, members)
            if new:
                glue = new
                log(f"collapsed an edge of degree {len(members)}: {len(glue)} tetrahedra")
                break
        else:
            return None
    return glue if vertex_classes(glue).count() == 1 else None
