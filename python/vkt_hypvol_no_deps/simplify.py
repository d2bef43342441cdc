"""Local moves on an ideal triangulation: 2-3 (one face becomes an edge of degree 3), 3-2 and
2-0 (an edge of degree 3 or 2 disappears), the removal of a folded tetrahedron (an edge of
degree 1), and the greedy simplification built from them.

Every move keeps the manifold; a result is accepted only when it is still an ideal
triangulation of a knot complement (one vertex class, a torus cusp).
"""

from .triangulation import (
    EDGES,
    UnionFind,
    edge_classes,
    edge_members,
    has_odd_pairings,
    inverse,
    perm_parity,
    vertex_classes,
)

# a random 2-3 move tries this many faces before giving up and leaving the triangulation as is
_TWO_THREE_TRIES = 10


def _region_names(glue, tets):
    """Names the vertices of a set of tetrahedra, identified across the faces they share.

    Returns {t: [name of slot 0..3]}, or None when a tetrahedron would repeat a name."""
    uf = UnionFind()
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
            if glue[t][f][0] in old:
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
        f = next(
            f
            for f in range(4)
            if len(faces_new[frozenset(tet[v] for v in range(4) if v != f)]) == 1
        )
        _, _, perm = outer_perm(i, f)
        if perm_parity(perm) == 0:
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
                out[target][perm[f]] = (base + i, inverse(perm))
    return out if has_odd_pairings(out) else None


def two_three(glue, t, f):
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


def _edge_region(glue, members):
    """The tetrahedra around an edge, their vertex names and the names (a, b) of the edge's
    ends; None when the edge meets a tetrahedron twice or the names repeat."""
    tets = {t for t, _ in members}
    if len(tets) != len(members):
        return None
    names = _region_names(glue, tets)
    if names is None:
        return None
    t, j = members[0]
    return tets, names, names[t][EDGES[j][0]], names[t][EDGES[j][1]]


def three_two(glue, members):
    """The 3-2 move on an edge of degree 3 with three distinct tetrahedra; None if not possible."""
    region = _edge_region(glue, members)
    if region is None:
        return None
    tets, names, a, b = region
    rest = set()
    for tt in tets:
        rest.update(n for n in names[tt] if n not in (a, b))
    if len(rest) != 3:
        return None
    x, y, z = rest
    return _replace(glue, tets, [(a, x, y, z), (b, x, y, z)], names)


def four_four(glue, members, which):
    """The four tetrahedra around an edge of degree 4 replaced by the four around the diagonal
    `which` (0 or 1) of its link square: the size stays, the neighbourhood changes. None if not
    possible."""
    region = _edge_region(glue, members)
    if region is None:
        return None
    tets, names, a, b = region
    # the link square: each tetrahedron holds one of its sides
    side = {}
    for tt in tets:
        xy = [n for n in names[tt] if n not in (a, b)]
        if len(xy) != 2:
            return None
        side.setdefault(xy[0], []).append(xy[1])
        side.setdefault(xy[1], []).append(xy[0])
    if len(side) != 4 or any(len(ends) != 2 for ends in side.values()):
        return None
    first = min(side)
    ring = [first, side[first][0]]
    for _ in range(2):
        ends = side[ring[-1]]
        ring.append(ends[1] if ends[0] == ring[-2] else ends[0])
    if ring[0] not in side[ring[3]]:
        return None
    p, q, r, s = ring[which], ring[which + 2], ring[which + 1], ring[(which + 3) % 4]
    new = [(p, q, a, r), (p, q, r, b), (p, q, b, s), (p, q, s, a)]
    return _replace(glue, tets, new, names)


def two_zero(glue, members):
    """Squashes an edge of degree 2 between two distinct tetrahedra; None if not possible."""
    region = _edge_region(glue, members)
    if region is None:
        return None
    tets, names, _, _ = region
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
    a, b = names[t1][EDGES[j1][0]], names[t1][EDGES[j1][1]]
    keep = [t for t in range(len(glue)) if t not in tets]
    index = {t: i for i, t in enumerate(keep)}
    out = [[(index.get(u), q) for u, q in glue[t]] for t in keep]
    for apex in (a, b):
        # the faces opposite `apex` of both tetrahedra get glued through the squashed pillow
        u1, p1, f1 = outer[(t1, apex)]
        u2, p2, f2 = outer[(t2, apex)]
        if (u1, p1[f1]) == (u2, p2[f2]):
            return None
        slot2 = {n: v for v, n in enumerate(names[t2])}
        # vertex of u1 -> vertex of t1 -> same name in t2 -> vertex of u2
        inv1 = inverse(p1)
        perm = [0] * 4
        for w in range(4):
            v1 = inv1[w]
            perm[w] = p2[slot2[names[t1][v1]]]
        perm = tuple(perm)
        out[index[u1]][p1[f1]] = (index[u2], perm)
        out[index[u2]][p2[f2]] = (index[u1], inverse(perm))
    return out if has_odd_pairings(out) else None


def _squash_pillow(glue, tets):
    """Removes the tetrahedra `tets` when they form a ball bounded by two triangles (a pillow)
    and glues the faces on either side of it directly to each other; None when they do not.

    Inside the region the corners are identified across its inner faces; the two outer faces
    must then match vertex for vertex, which gives the new face pairing."""
    uf = UnionFind()
    outer = []
    for t in sorted(tets):
        for f in range(4):
            u, p = glue[t][f]
            if u in tets:
                for v in range(4):
                    if v != f:
                        uf.union((t, v), (u, p[v]))
            else:
                outer.append((t, f))
    if len(outer) != 2:
        return None
    (t1, f1), (t2, f2) = outer
    corner2 = {uf.find((t2, v)): v for v in range(4) if v != f2}
    if len(corner2) != 3:
        return None
    match = {}
    for v in range(4):
        if v != f1:
            w = corner2.get(uf.find((t1, v)))
            if w is None:
                return None
            match[v] = w
    if len(set(match.values())) != 3:
        return None
    u1, p1 = glue[t1][f1]
    u2, p2 = glue[t2][f2]
    if (u1, p1[f1]) == (u2, p2[f2]):
        return None
    keep = [t for t in range(len(glue)) if t not in tets]
    index = {t: i for i, t in enumerate(keep)}
    out = [[(index.get(u), q) for u, q in glue[t]] for t in keep]
    # vertex of u1 -> vertex of t1 -> the matching vertex of t2 -> vertex of u2
    inv1 = inverse(p1)
    perm = [0] * 4
    for w in range(4):
        v = inv1[w]
        perm[w] = p2[f2] if v == f1 else p2[match[v]]
    perm = tuple(perm)
    out[index[u1]][p1[f1]] = (index[u2], perm)
    out[index[u2]][p2[f2]] = (index[u1], inverse(perm))
    return out if has_odd_pairings(out) else None


def remove_fold(glue, members):
    """Removes an edge of degree 1 (no ideal tetrahedron with positive volume fits around it).

    Its tetrahedron is folded: the two faces at the edge are glued to each other, which makes
    it a cone bounded by its other two faces. When those are glued to one other tetrahedron,
    the two form a ball bounded by that tetrahedron's remaining two faces, which is squashed.
    None when the configuration is another one."""
    ((t, j),) = members
    if glue[t][EDGES[j][0]][0] != glue[t][EDGES[j][1]][0]:
        return None
    other = glue[t][EDGES[j][0]][0]
    if other == t:
        return None
    return _squash_pillow(glue, {t, other})


def is_valid(glue):
    """One vertex class and as many edges as tetrahedra (a torus cusp)."""
    if not glue:
        return False
    if vertex_classes(glue).count() != 1:
        return False
    return edge_classes(glue).count() == len(glue)


def simplify_triangulation(glue):
    """Greedy removal of folds and 2-0 and 3-2 moves until none applies, then 4-4 moves that
    open the way to more of them (leaving the local minimum), as long as one makes the
    triangulation smaller."""
    glue = _greedy(glue)
    changed = True
    while changed:
        changed = False
        for members in edge_members(glue):
            if len(members) != 4:
                continue
            for which in (0, 1):
                new = four_four(glue, members, which)
                if new is None or not is_valid(new):
                    continue
                smaller = _greedy(new)
                if len(smaller) < len(glue):
                    glue = smaller
                    changed = True
                    break
            if changed:
                break
    return glue


def _greedy(glue):
    """Greedy removal of folds and 2-0 and 3-2 moves, lowest degree first, until none applies."""
    changed = True
    while changed:
        changed = False
        for members in sorted(edge_members(glue), key=len):
            if len(members) > 3:
                break
            if len(members) == 1:
                new = remove_fold(glue, members)
            elif len(members) == 2:
                new = two_zero(glue, members)
            elif len(members) == 3:
                new = three_two(glue, members)
            else:
                new = None
            if new is not None and is_valid(new):
                glue = new
                changed = True
                break
    return glue


def random_two_three(glue, rng):
    """A 2-3 move on a face drawn by `rng`, or `glue` unchanged when no drawn face allows one."""
    for _ in range(_TWO_THREE_TRIES):
        t = rng.randrange(len(glue))
        f = rng.randrange(4)
        new = two_three(glue, t, f)
        if new is not None and is_valid(new):
            return new
    return glue
