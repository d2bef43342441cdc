"""Torus knots recognised from their diagrams.

A diagram whose Seifert circles form a chain is a closed braid; when braid relations and
cyclic shifts (conjugation) carry its word, every letter of one sign, to (s_1 ... s_{p-1})^q,
the knot is the torus knot T(p, q) (the unknot when q = 1). Nothing here guesses: a diagram
that is not shown to be so gets None.
"""

# words reached by the search before it gives up (a few hundred suffice for every torus knot
# braid of up to 20 crossings tried; the cap bounds the work on other braids)
_MOST_WORDS = 20000


def closed_braid_word(seq, signs):
    """The braid word (generator i > 0 or its inverse -i) of a diagram whose Seifert circles
    form a chain, read around the braid axis; None for any other diagram."""
    n = len(seq)
    if n == 0:
        return None
    first, second = {}, {}
    for i, (x, _) in enumerate(seq):
        (second if x in first else first)[x] = i
    # the oriented smoothing: the arc ending at one passage of a crossing goes on along the
    # arc leaving its other passage
    nxt = [0] * n
    for x in first:
        nxt[(first[x] - 1) % n] = second[x]
        nxt[(second[x] - 1) % n] = first[x]
    circle = [-1] * n
    along = []  # crossings met along each Seifert circle, in order
    for a in range(n):
        if circle[a] >= 0:
            continue
        along.append([])
        b = a
        while circle[b] < 0:
            circle[b] = len(along) - 1
            along[-1].append(seq[(b + 1) % n][0])
            b = nxt[b]
    s = len(along)
    sides = {}
    adjacent = [set() for _ in range(s)]
    for x in first:
        u, v = circle[(first[x] - 1) % n], circle[(second[x] - 1) % n]
        if u == v:
            return None
        sides[x] = (u, v)
        adjacent[u].add(v)
        adjacent[v].add(u)
    if any(len(a) == 0 or len(a) > 2 for a in adjacent):
        return None
    ends = [c for c in range(s) if len(adjacent[c]) == 1]
    if not ends:
        return None  # a cycle of circles
    order, prev, c = [], None, ends[0]
    while c is not None:
        order.append(c)
        c, prev = next((a for a in adjacent[c] if a != prev), None), c
    if len(order) != s:
        return None
    level = {c: i for i, c in enumerate(order)}
    # A cut from the axis outwards: circle 0 is cut before its first crossing, and each next
    # circle before the first crossing with its outer neighbour met on the inner one from the
    # cut on. Between two circles the crossings come in the same order along both, so the
    # word is then read by taking a crossing whenever it is next on both of its circles.
    start = [0] * s
    for lv in range(s - 1):
        inner = along[order[lv]]
        m = len(inner)
        x = next(
            (
                inner[(start[lv] + j) % m]
                for j in range(m)
                if min(level[c] for c in sides[inner[(start[lv] + j) % m]]) == lv
            ),
            None,
        )
        if x is None:
            return None
        start[lv + 1] = along[order[lv + 1]].index(x)
    taken = [0] * s
    word = []
    while len(word) < n // 2:
        moved = False
        for lv in range(s - 1):
            a, b = along[order[lv]], along[order[lv + 1]]
            if taken[lv] == len(a) or taken[lv + 1] == len(b):
                continue
            x = a[(start[lv] + taken[lv]) % len(a)]
            if x != b[(start[lv + 1] + taken[lv + 1]) % len(b)]:
                continue
            word.append((lv + 1) * signs[x])
            taken[lv] += 1
            taken[lv + 1] += 1
            moved = True
        if not moved:
            return None
    return word


def _coxeter_power(word, strands):
    """q when the word is c^q for c a product of s_1 .. s_{p-1} each once, else 0: every such
    c is conjugate to s_1 ... s_{p-1}, and a cyclic shift carries c^q to c'^q."""
    g = strands - 1
    if g < 1 or len(word) % g or len(set(word[:g])) != g:
        return 0
    if any(word[j] != word[j - g] for j in range(g, len(word))):
        return 0
    return len(word) // g


def torus_braid(word):
    """(p, q) when braid relations and cyclic shifts carry the word, every letter of one sign,
    to (s_1 ... s_{p-1})^q: its closure is then T(p, q) (the unknot for q = 1). None when a
    bounded search does not show it."""
    if not word or len({g > 0 for g in word}) != 1:
        return None
    w = tuple(abs(g) for g in word)
    strands = max(w) + 1
    # breadth-first over the positive words reached by s_i s_j = s_j s_i (|i - j| > 1),
    # s_i s_j s_i = s_j s_i s_j (|i - j| = 1) and cyclic shifts: each keeps the knot type
    seen = {w}
    queue = [w]
    length = len(w)
    for cur in queue:
        if len(queue) >= _MOST_WORDS:
            break
        q = _coxeter_power(cur, strands)
        if q:
            return strands, q
        moves = [cur[1:] + cur[:1]]
        for j in range(length - 1):
            a, b = cur[j], cur[j + 1]
            if abs(a - b) > 1:
                moves.append(cur[:j] + (b, a) + cur[j + 2 :])
            elif abs(a - b) == 1 and j + 2 < length and cur[j + 2] == a:
                moves.append(cur[:j] + (b, a, b) + cur[j + 3 :])
        for v in moves:
            if v not in seen:
                seen.add(v)
                queue.append(v)
    return None
