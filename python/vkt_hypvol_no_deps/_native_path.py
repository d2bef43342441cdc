"""The compiled solver of the vkt package, used in place of the pure-Python pipeline when it
is importable (the same input convention and the same rules for a volume, stated in
docs/hyperbolic-volume.md). Without it, or with VKT_HYPVOL_PURE_PYTHON=1 in the environment,
the standard-library pipeline runs."""

import os


def native_solver():
    """`vkt._native.hyperbolic_volume_report`, or None when the pure-Python path should run."""
    if os.environ.get("VKT_HYPVOL_PURE_PYTHON"):
        return None
    try:
        from vkt._native import hyperbolic_volume_report
    except ImportError:  # no extension (or no NumPy for the vkt package): pure Python
        return None
    return hyperbolic_volume_report


def describe(report):
    """The verbose log lines of a native solve: the steps and the rule that decided."""
    kind = report["kind"]
    verdict = {
        "hyperbolic": "geometric solution (all tetrahedra positively oriented)",
        "unknot": "the diagram is of the unknot",
        "composite": "the diagram is composite: not hyperbolic",
        "torus": "a closed braid of a torus knot: not hyperbolic",
    }.get(kind, kind)
    return [
        f"native solver: crossings after simplification: {report['crossings']}",
        f"native solver: {report['tetrahedra']} tetrahedra, residual "
        f"{report['residual']:.3g}, {report['attempts']} attempts",
        f"native solver: {verdict}: volume {report['volume']:.15g}",
    ]
