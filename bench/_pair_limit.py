"""The divider-bound limit loop for pair sums that share one part per unordered pair.

The swirl potentials (direct and Gaussian) take each point's terms from all the others; the
points are split into one range of targets per thread. Within a range each unordered pair's
shared part (the square root of x^1.5; the exponent's division and the exp) is computed once
for both of its terms; the pairs between two ranges compute it once for each term. With T
threads a fraction 1 − 1/(2T) of the terms thus pays for its own shared part (one thread: one
half).
The limit loop takes whole counts per term, so it runs over groups of 2T terms with 2T − 1
shared operations (and 2T of every other division) per group: the same counts per term as the
kernel, on the same cores.
"""

from _timing import cores

try:
    import _vkt_test_hooks as _hooks  # built by the Makefile with the module
except ImportError:  # a plain `pip install .` has no limit loop; the column shows n/a
    _hooks = None


def shared_pair_limit(terms: float, own_divisions: int, shared_divisions: int, shared_roots: int):
    """A callable running the limit loop for `terms` terms, each with `own_divisions`
    divisions of its own and `shared_divisions` divisions and `shared_roots` square roots
    shared with the pair's other term; None without the test hooks."""
    if _hooks is None:
        return None
    group = 2 * cores()
    paid = group - 1
    divisions = own_divisions * group + shared_divisions * paid
    roots = shared_roots * paid
    return lambda: _hooks.limit_loop(int(terms / group), divisions, roots)
