"""The knot diagram: PD code check, crossing signs from planarity, Reidemeister simplification.

A diagram is held as its passage sequence: entry i is (crossing, over) for the i-th pass
through a crossing along the knot; arc i runs from passage i to passage i+1 (cyclically).
Crossings are numbered 0 .. K-1 in the order the knot first meets them.

Rotation systems: arc i has dart 2i leaving its start passage and dart 2i+1 leaving its end
passage (pointing back along the arc). A rotation lists the darts at a node counter-clockwise.
Faces are traced with the face on the left: after dart h comes the dart just clockwise of
twin(h) at the node where h ends.
"""

_NOT_PLANAR = "hyperbolic_volume_from_pd: the PD code has no planar diagram"


def passages_from_pd(pd):
    """Checks the PD code and returns its passage sequence; ValueError for a malformed code."""
    try:
        crossings = [list(c) for c in pd]
    except TypeError as err:
        raise ValueError(
            "hyperbolic_volume_from_pd: pd must be a sequence of 4-label crossings"
        ) from err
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
                    f"hyperbolic_volume_from_pd: label {v} outside 1..{n} (2 x crossings)"
                )
            count[v] += 1
    missing = [v for v in range(1, n + 1) if count[v] != 2]
    if missing:
        raise ValueError(
            f"hyperbolic_volume_from_pd: label {missing[0]} does not occur exactly twice"
        )
    at_in = [None] * n  # arc label - 1 -> (crossing, over) where the arc ends
    for x, (ui, oi, uo, oo) in enumerate(code):
        if uo != ui % n + 1 or oo != oi % n + 1:
            raise ValueError(
                f"hyperbolic_volume_from_pd: crossing {x} {tuple(code[x])} does not run along "
                "the knot (out labels must follow the in labels)"
            )
        for label, over in ((ui, False), (oi, True)):
            if at_in[label - 1] is not None:
                raise ValueError(f"hyperbolic_volume_from_pd: arc {label} enters two crossings")
            at_in[label - 1] = (x, over)
    # passage i is where arc i-1 ends and arc i starts; arc labels are 1-based
    return [at_in[(i - 1) % n] for i in range(n)]


def _renumber(seq):
    """The sequence with crossings renumbered by first passage, and the old -> new map."""
    ids = {}
    out = []
    for x, over in seq:
        out.append((ids.setdefault(x, len(ids)), over))
    return out, ids


def remove_kinks(seq):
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


def trace_faces(rot):
    """Face index of every dart of the rotation system `rot`, and the number of faces."""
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


def _first_and_second_passages(seq):
    """Per crossing, the index of its first and of its second passage."""
    first = {}
    second = {}
    for i, (x, _) in enumerate(seq):
        if x in first:
            second[x] = i
        else:
            first[x] = i
    return first, second


def interlacement(seq):
    """Per crossing x, the set of crossings passed exactly once between the two passages of x,
    as a bit mask (bit y for crossing y)."""
    prefix = [0]
    for x, _ in seq:
        prefix.append(prefix[-1] ^ (1 << x))
    first, second = _first_and_second_passages(seq)
    # x itself lies in both prefixes once, so its own bit cancels
    return [prefix[second[x]] ^ prefix[first[x] + 1] for x in range(len(seq) // 2)]


def _bits(mask):
    """The indices of the set bits of mask, lowest first."""
    while mask:
        low = mask & -mask
        yield low.bit_length() - 1
        mask ^= low


def signs_from_planarity(seq):
    """Crossing signs (+1/-1 per crossing) for which the diagram is planar, up to a mirror image
    of each connected summand.

    On a planar curve, g(x) = left(x) xor (parity of the first passage of x), where left(x) says
    whether the plane sees the darts of x counter-clockwise as (first in, second in, first out,
    second out), satisfies g(x) xor g(y) = 1 xor parity(|I(x) & I(y)|) for every interlaced pair
    (x, y), I(x) being the crossings interlaced with x. One choice per component of the
    interlacement graph fixes it, so one breadth-first pass decides every crossing, in
    O(K^2 / 64) word operations. The result is checked by Euler's formula (K + 2 faces); the
    other constant is tried as well, so no convention slip can pass a non-planar answer.
    ValueError when neither gives a planar map.
    """
    n = len(seq)
    k = n // 2
    rows = interlacement(seq)
    first, second = _first_and_second_passages(seq)
    for c in (1, 0):
        left = [-1] * k
        ok = True
        for root in range(k):
            if left[root] >= 0:
                continue
            left[root] = 0
            queue = [root]
            for x in queue:
                row = rows[x]
                for y in _bits(row):
                    want = left[x] ^ ((row & rows[y]).bit_count() & 1) ^ c
                    if left[y] < 0:
                        left[y] = want
                        queue.append(y)
                    elif left[y] != want:
                        ok = False
                        break
                if not ok:
                    break
            if not ok:
                break
        if not ok:
            continue
        rot = {}
        for x in range(k):
            p, q = first[x], second[x]
            in1, out1 = 2 * ((p - 1) % n) + 1, 2 * p
            in2, out2 = 2 * ((q - 1) % n) + 1, 2 * q
            counter_clockwise = left[x] ^ (p & 1)
            rot[("x", x)] = [in1, in2, out1, out2] if counter_clockwise else [in1, out2, out1, in2]
        _, nfaces = trace_faces(rot)
        if nfaces == k + 2:
            return _signs_from_rotation(seq, rot)
    raise ValueError(_NOT_PLANAR)


def under_and_over_passages(seq):
    """Per crossing, the index of its under passage and of its over passage."""
    under_pass = {}
    over_pass = {}
    for i, (x, over) in enumerate(seq):
        (over_pass if over else under_pass)[x] = i
    return under_pass, over_pass


def _signs_from_rotation(seq, rot):
    """The sign of every crossing of the planar map `rot` (nodes ("x", crossing))."""
    n = len(seq)
    signs = {}
    under_pass, over_pass = under_and_over_passages(seq)
    for x in under_pass:
        darts = rot[("x", x)]
        ui = 2 * ((under_pass[x] - 1) % n) + 1
        oi = 2 * ((over_pass[x] - 1) % n) + 1
        j = darts.index(ui)
        signs[x] = -1 if darts[(j + 1) % 4] == oi else 1
    return signs


def rotation_from_signs(seq, signs):
    """Counter-clockwise darts at every crossing: (ui, oi, uo, oo) for sign -1, else
    (ui, oo, uo, oi)."""
    n = len(seq)
    under_pass, over_pass = under_and_over_passages(seq)
    rot = {}
    for x, pu in under_pass.items():
        po = over_pass[x]
        ui, uo = 2 * ((pu - 1) % n) + 1, 2 * pu
        oi, oo = 2 * ((po - 1) % n) + 1, 2 * po
        rot[x] = [ui, oi, uo, oo] if signs[x] < 0 else [ui, oo, uo, oi]
    return rot


def _drop(seq, signs, crossings):
    """The diagram without the given crossings, renumbered, with its signs."""
    keep = [p for p in seq if p[0] not in crossings]
    new, ids = _renumber(keep)
    return new, {ids[x]: s for x, s in signs.items() if x in ids}


def simplify_diagram(seq, signs):
    """Removes kinks (Reidemeister I), nugatory crossings and Reidemeister II bigons until
    none is left; returns the new (seq, signs)."""
    while seq:
        n = len(seq)
        kink = next((seq[i][0] for i in range(n) if seq[i][0] == seq[(i + 1) % n][0]), None)
        if kink is not None:
            seq, signs = _drop(seq, signs, {kink})
            continue
        rot = rotation_from_signs(seq, signs)
        face, nfaces = trace_faces(rot)
        if nfaces != n // 2 + 2:
            raise ValueError(_NOT_PLANAR)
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
            for darts in members.values():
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


def prime_summands(seq, signs):
    """The connected summands of the simplified signed diagram that keep a crossing, each
    simplified again: [(seq, signs)], empty for a diagram of the unknot.

    Once no crossing is nugatory, a circle meeting the diagram in two points separates it
    exactly where the interlacement graph falls apart: each component is the diagram of one
    summand, the rest of the knot running past it as an arc without crossings."""
    seq, signs = simplify_diagram(seq, signs)
    if not seq:
        return []
    k = len(seq) // 2
    rows = interlacement(seq)
    comp = [-1] * k
    parts = []
    for root in range(k):
        if comp[root] >= 0:
            continue
        comp[root] = len(parts)
        queue = [root]
        for x in queue:
            for y in _bits(rows[x]):
                if comp[y] < 0:
                    comp[y] = comp[root]
                    queue.append(y)
        parts.append(queue)
    if len(parts) == 1:
        return [(seq, signs)]
    out = []
    for members in parts:
        inside = set(members)
        sub = _drop(seq, signs, {x for x in range(k) if x not in inside})
        out.extend(prime_summands(*sub))
    return out


def reduce_by_triangle_moves(seq, signs, moves, rng):
    """Up to `moves` random Reidemeister III moves on a signed diagram with one summand, each
    followed by the reductions of prime_summands. Returns the summands as soon as the diagram
    loses a crossing or falls apart into summands (with no crossing left: []), else None."""
    k0 = len(seq) // 2
    for _ in range(moves):
        n = len(seq)
        face, nfaces = trace_faces(rotation_from_signs(seq, signs))
        arcs = [[] for _ in range(nfaces)]
        for d, f in face.items():
            arcs[f].append(d // 2)
        # triangles one of whose sides runs over (or under) both others
        triangles = [
            a
            for a in arcs
            if len(a) == 3
            and all(seq[i][0] != seq[(i + 1) % n][0] for i in a)
            and any(seq[i][1] == seq[(i + 1) % n][1] for i in a)
        ]
        if not triangles:
            return None
        # the move reverses the order of the two crossings along each side of the triangle
        new = list(seq)
        for i in sorted(triangles[rng.randrange(len(triangles))]):
            j = (i + 1) % n
            new[i], new[j] = new[j], new[i]
        new = _renumber(new)[0]
        parts = prime_summands(new, signs_from_planarity(new))
        if len(parts) != 1 or len(parts[0][0]) // 2 < k0:
            return parts
        seq, signs = parts[0]
    return None
