"""Time of the pure-Python volume solver on 8-, 10- and 12-crossing knot diagrams.

There is no NumPy formulation of this solver to race against, so the script prints the median
time per diagram (and the volume, as a check) instead of a ratio. PD codes are KnotInfo's,
converted to the (under in, over in, under out, over out) convention.
"""

import sys
from pathlib import Path

import vkt_hypvol_no_deps
import vktbindings
from _timing import format_seconds, median_seconds

# The KnotInfo conversion the tests use.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from reference import pd_from_knotinfo  # noqa: E402

# The PD codes are packed a few crossings to a line, as tables, so the formatter leaves them.
# fmt: off
CASES = [  # name, alternating, KnotInfo PD code
    ("8_17", True, [[6, 2, 7, 1], [14, 8, 15, 7], [8, 3, 9, 4], [2, 13, 3, 14], [12, 5, 13, 6],
                    [4, 9, 5, 10], [16, 12, 1, 11], [10, 16, 11, 15]]),
    ("8_20", False, [[1, 7, 2, 6], [4, 13, 5, 14], [5, 9, 6, 8], [7, 3, 8, 2], [10, 15, 11, 16],
                     [12, 9, 13, 10], [14, 3, 15, 4], [16, 11, 1, 12]]),
    ("8_21", False, [[1, 7, 2, 6], [4, 13, 5, 14], [5, 9, 6, 8], [7, 3, 8, 2], [9, 13, 10, 12],
                     [11, 1, 12, 16], [14, 3, 15, 4], [15, 11, 16, 10]]),
    ("8_19 (torus)", False, [[2, 14, 3, 13], [5, 11, 6, 10], [7, 15, 8, 14], [9, 5, 10, 4],
                             [11, 7, 12, 6], [12, 2, 13, 1], [15, 9, 16, 8], [16, 4, 1, 3]]),
    ("10_123", True, [[8, 2, 9, 1], [10, 3, 11, 4], [12, 6, 13, 5], [4, 18, 5, 17],
                      [18, 11, 19, 12], [2, 15, 3, 16], [16, 10, 17, 9], [20, 14, 1, 13],
                      [14, 7, 15, 8], [6, 19, 7, 20]]),
    ("10_132", False, [[1, 8, 2, 9], [3, 18, 4, 19], [5, 12, 6, 13], [7, 10, 8, 11],
                       [9, 2, 10, 3], [11, 6, 12, 7], [14, 20, 15, 19], [16, 14, 17, 13],
                       [17, 4, 18, 5], [20, 16, 1, 15]]),
    ("10_145", False, [[1, 14, 2, 15], [3, 18, 4, 19], [6, 13, 7, 14], [8, 6, 9, 5],
                       [9, 16, 10, 17], [11, 2, 12, 3], [12, 7, 13, 8], [15, 20, 16, 1],
                       [17, 4, 18, 5], [19, 10, 20, 11]]),
    ("12a_477", True, [[1, 5, 2, 4], [3, 10, 4, 11], [5, 21, 6, 20], [7, 17, 8, 16],
                       [9, 13, 10, 12], [11, 2, 12, 3], [13, 24, 14, 1], [15, 9, 16, 8],
                       [17, 22, 18, 23], [19, 7, 20, 6], [21, 18, 22, 19], [23, 14, 24, 15]]),
    ("12a_1000", True, [[1, 7, 2, 6], [3, 11, 4, 10], [5, 23, 6, 22], [7, 16, 8, 17],
                        [9, 3, 10, 2], [11, 20, 12, 21], [13, 18, 14, 19], [15, 24, 16, 1],
                        [17, 8, 18, 9], [19, 12, 20, 13], [21, 5, 22, 4], [23, 14, 24, 15]]),
    ("12n_242", False, [[1, 5, 2, 4], [3, 9, 4, 8], [16, 6, 17, 5], [7, 3, 8, 2],
                        [18, 10, 19, 9], [20, 12, 21, 11], [22, 14, 23, 13], [24, 16, 1, 15],
                        [6, 18, 7, 17], [10, 20, 11, 19], [12, 22, 13, 21], [14, 24, 15, 23]]),
    ("12n_500", False, [[1, 5, 2, 4], [3, 11, 4, 10], [16, 5, 17, 6], [22, 8, 23, 7],
                        [9, 3, 10, 2], [18, 11, 19, 12], [20, 13, 21, 14], [8, 15, 9, 16],
                        [24, 17, 1, 18], [12, 19, 13, 20], [14, 21, 15, 22], [6, 24, 7, 23]]),
]
# fmt: on


def main() -> None:
    print("hyperbolic_volume_from_pd (pure-Python solver vkt_hypvol_no_deps; no NumPy peer)")
    for name, alternating, pd in CASES:
        code = pd_from_knotinfo(pd)
        volume = vktbindings.hyperbolic_volume_from_pd(code)
        seconds = median_seconds(
            lambda: vkt_hypvol_no_deps.hyperbolic_volume_from_pd(code), repeats=3, min_time=0.0
        )
        kind = "alternating" if alternating else "non-alternating"
        print(
            f"{name:<14} {len(pd):>2} crossings  {kind:<16} volume {volume:.12f}   "
            f"time {format_seconds(seconds)}"
        )


if __name__ == "__main__":
    main()
