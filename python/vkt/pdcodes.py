"""Planar-diagram (PD) codes: the one convention ``vkt`` speaks, and the conversions.

Every PD code that ``vkt`` gives out, and every one it takes, is in **KnotInfo's convention**
(the one SnapPy and spherogram speak too): one 4-tuple of arc labels per crossing, listed
counter-clockwise, starting with the arc on which the under-strand arrives. Labels are any
integers, each occurring exactly twice. The over-strand runs from the fourth label to the
second at a positive crossing, and from the second to the fourth at a negative one.

``vktbindings`` (``pd_from_curve``, ``hyperbolic_volume_from_pd``) lists a crossing as
(under in, over in, under out, over out) instead: the *module order*. That order says which
strand is over but not on which side the over-strand arrives, so it forgets the handedness of
every crossing: a code and its mirror image read the same. `to_module_order` and
`from_module_order` convert; the second returns one planar reading of the code, which is the
knot or its mirror image (and, for a composite, each summand or its mirror image).
"""

from __future__ import annotations

from collections.abc import Sequence
from typing import Any, cast

import numpy as np

__all__ = ["PDCode", "connected_summands", "from_module_order", "mirror", "to_module_order"]

#: A PD code: one (a, b, c, d) tuple of arc labels per crossing.
PDCode = list[tuple[int, int, int, int]]


def as_code(code: Any, name: str = "pd") -> PDCode:
    """``code`` as a list of 4-tuples of Python ints; ValueError naming ``name`` otherwise.

    Checks only the shape and that every label occurs exactly twice."""
    if code is None or isinstance(code, (str, bytes, dict)):
        raise ValueError(
            f"{name} must be a sequence of 4-tuples of ints, got {type(code).__name__}"
        )
    try:
        arr = np.asarray(code)
    except (ValueError, TypeError) as err:
        raise ValueError(f"{name} must be a sequence of 4-tuples of ints") from err
    if arr.size == 0:
        return []
    if arr.ndim != 2 or arr.shape[1] != 4 or not np.issubdtype(arr.dtype, np.integer):
        raise ValueError(f"{name} must be a sequence of 4-tuples of ints, got shape {arr.shape}")
    out = [(int(a), int(b), int(c), int(d)) for a, b, c, d in arr.tolist()]
    labels, counts = np.unique(arr, return_counts=True)
    if (counts != 2).any():
        raise ValueError(
            f"{name}: label {int(labels[counts != 2][0])} does not occur exactly twice"
        )
    return out


def mirror(code: Any) -> PDCode:
    """The PD code of the mirror image: the plane reflected, so every crossing's labels are
    listed in the opposite turning order, (a, b, c, d) -> (a, d, c, b)."""
    return [(a, d, c, b) for a, b, c, d in as_code(code, "code")]


def _walk(code: PDCode) -> tuple[list[int], list[int]]:
    """Follow the knot along its under-strands' direction.

    Returns the position (1 or 3) of the arriving over-strand of every crossing, and the
    labels in the order the knot runs through them. ValueError if the code is not one
    consistently oriented component."""
    k = len(code)
    where: dict[int, list[tuple[int, int]]] = {}
    for x, crossing in enumerate(code):
        for p, label in enumerate(crossing):
            where.setdefault(label, []).append((x, p))
    over_in = [0] * k
    order: list[int] = []
    x, p = 0, 0  # start where the under-strand of crossing 0 arrives
    for _ in range(2 * k):
        leave = (p + 2) % 4
        if p in (1, 3):
            if over_in[x] not in (0, p):
                raise ValueError("pd: the strands of a crossing are not oriented consistently")
            over_in[x] = p
        label = code[x][leave]
        order.append(label)
        ends = where[label]
        nxt = ends[1] if ends[0] == (x, leave) else ends[0]
        x, p = nxt
        if p == 2:
            raise ValueError("pd: an under-strand leaves through its arriving position")
        if (x, p) == (0, 0):
            break
    if len(order) != 2 * k or (x, p) != (0, 0) or 0 in over_in:
        raise ValueError("pd: the code has more than one component")
    return over_in, order


def to_module_order(code: Any) -> PDCode:
    """A KnotInfo-convention PD code in the module order of ``vktbindings``:
    (under in, over in, under out, over out) for every crossing, labels unchanged."""
    pd = as_code(code, "code")
    if not pd:
        return []
    over_in, _ = _walk(pd)
    return [(c[0], c[q], c[2], c[(q + 2) % 4]) for c, q in zip(pd, over_in, strict=True)]


def relabelled(code: PDCode) -> PDCode:
    """The code with labels 1 .. 2K in the order the knot runs through them."""
    if not code:
        return []
    _, order = _walk(code)
    new = {label: i + 1 for i, label in enumerate(order)}
    return [(new[a], new[b], new[c], new[d]) for a, b, c, d in code]


def from_module_order(code: Any) -> PDCode:
    """A PD code in the module order, (under in, over in, under out, over out), in KnotInfo's
    counter-clockwise convention.

    The module order does not record the handedness of a crossing; this returns the planar
    reading of the code with the first crossing as written, which is the knot or its mirror
    image (a composite may come back with some summands mirrored). Needs ``networkx`` (for the
    planar embedding). ValueError if no planar reading exists."""
    pd = as_code(code, "code")
    if not pd:
        return []
    try:
        import networkx as nx
    except ImportError:
        raise ImportError(
            "vkt.pdcodes.from_module_order needs networkx: pip install networkx"
        ) from None
    # Each crossing becomes a wheel (a hub joined to a 4-cycle q0 q1 q2 q3 whose corners take
    # the arcs in the module order). A wheel embeds in the plane in one way up to reflection,
    # so the under-strand (q0, q2) and the over-strand (q1, q3) cross in every planar
    # embedding, and the reflection chosen is the crossing's handedness. Arcs get a middle
    # vertex so that no two edges are parallel.
    graph: nx.Graph[Any] = nx.Graph()
    ends: dict[int, list[tuple[int, int]]] = {}
    for x, crossing in enumerate(pd):
        hub = ("h", x)
        for i in range(4):
            graph.add_edge(hub, ("q", x, i))
            graph.add_edge(("q", x, i), ("q", x, (i + 1) % 4))
            ends.setdefault(crossing[i], []).append((x, i))
    for label, pair in ends.items():
        (x0, i0), (x1, i1) = pair
        graph.add_edge(("q", x0, i0), ("a", label))
        graph.add_edge(("a", label), ("q", x1, i1))
    planar, found = nx.check_planarity(graph)
    if not planar or found is None:
        raise ValueError("code: not a planar diagram in any reading")
    embedding = cast("nx.PlanarEmbedding[Any]", found)
    turns = []
    for x in range(len(pd)):
        ring = [v for v in embedding.neighbors_cw_order(("h", x))]
        at = ring.index(("q", x, 0))
        turns.append(ring[(at + 1) % 4] == ("q", x, 1))
    # Reading clockwise in the embedding as counter-clockwise keeps the first crossing as
    # written; the reading is consistent for all crossings.
    if not turns[0]:
        turns = [not t for t in turns]
    return [
        (a, b, c, d) if turn else (a, d, c, b) for (a, b, c, d), turn in zip(pd, turns, strict=True)
    ]


def _tags(values: np.ndarray) -> np.ndarray:
    """A 64-bit tag for every value that looks random (the splitmix64 finaliser)."""
    z = values.astype(np.uint64) + np.uint64(0x9E3779B97F4A7C15)
    z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
    z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
    return z ^ (z >> np.uint64(31))


def _split_point(order: Sequence[int], crossing_of: dict[int, int]) -> tuple[int, int] | None:
    """A cut of the cyclic passage sequence into two runs that share no crossing, both runs
    holding crossings: (start, stop) of the shortest such run, or None if the diagram has none.

    Each crossing gets a random 64-bit tag; a run passes through every one of its crossings
    twice exactly when the exclusive-or of the tags along it is zero, that is when the running
    exclusive-or takes the same value at both ends. Equal values are found by sorting, and a
    run found this way is checked directly (two tags could collide)."""
    n = len(order)
    passes = np.array([crossing_of[label] for label in order], dtype=np.int64)
    running = np.concatenate([[0], np.bitwise_xor.accumulate(_tags(passes))])
    by_value = np.argsort(running, kind="stable")
    same = running[by_value[1:]] == running[by_value[:-1]]
    starts, stops = by_value[:-1][same], by_value[1:][same]
    lengths = stops - starts
    proper = (lengths > 0) & (lengths < n)
    for k in np.argsort(lengths[proper], kind="stable"):
        start, stop = int(starts[proper][k]), int(stops[proper][k])
        inside = passes[start:stop]
        outside = np.concatenate([passes[:start], passes[stop:]])
        if not np.intersect1d(inside, outside).size:
            return start, stop
    return None


def connected_summands(code: Any) -> list[PDCode]:
    """The summands of a diagram that is visibly a connected sum.

    A diagram is visibly a connected sum when a circle in its plane meets the knot in two
    points and has crossings on both sides: then the run of the knot on one side shares no
    crossing with the run on the other. Each side, closed up by an arc along the circle, is a
    summand; the search repeats on each until none splits. A diagram that does not split comes
    back alone. Labels of each summand run 1 .. 2K along it."""
    pd = as_code(code, "code")
    if not pd:
        return []
    out: list[PDCode] = []
    stack = [relabelled(pd)]
    while stack:
        piece = stack.pop()
        n = 2 * len(piece)
        # Arc l (1 .. n) arrives at the crossing holding it at an arriving position.
        over_in, _ = _walk(piece)
        crossing_of: dict[int, int] = {}
        for x, (c, q) in enumerate(zip(piece, over_in, strict=True)):
            crossing_of[c[0]] = x
            crossing_of[c[q]] = x
        order = list(range(1, n + 1))
        cut = _split_point(order, crossing_of)
        if cut is None:
            out.append(piece)
            continue
        start, stop = cut
        inside_labels = {order[i % n] for i in range(start, stop)}
        inside = sorted({crossing_of[label] for label in inside_labels})
        first, after = order[start % n], order[stop % n]
        # The run arrives on `first` and leaves on `after`: closing it joins `after` to
        # `first`; the rest is closed the other way round.
        one = [tuple(first if v == after else v for v in piece[x]) for x in inside]
        rest = [
            tuple(after if v == first else v for v in piece[x])
            for x in range(len(piece))
            if x not in set(inside)
        ]
        stack.append(relabelled(one))  # type: ignore[arg-type]
        stack.append(relabelled(rest))  # type: ignore[arg-type]
    return out
