"""``Knot``: one closed curve a user can hold, with its geometry and topology computed once."""

from __future__ import annotations

import os
from functools import cached_property
from typing import TYPE_CHECKING, Any

import numpy as np
from numpy.typing import ArrayLike

import vktbindings

from . import _checks, _curves, _fseries, _native
from ._checks import FloatArray

if TYPE_CHECKING:
    from matplotlib.axes import Axes

    from .identify import Identification  # type: ignore[import-not-found, unused-ignore]

__all__ = ["Knot", "PDCode"]

#: A planar-diagram code in KnotInfo's convention (see `vkt.pdcodes`).
PDCode = list[tuple[int, int, int, int]]


def _read_only(arr: FloatArray) -> FloatArray:
    arr.flags.writeable = False
    return arr


#: Peak bytes per sample while a knot is made from its series: the points (three doubles), the
#: evaluation's working array of the same size, and the copies the knot keeps.
_BYTES_PER_SAMPLE = 4 * 3 * 8


class Knot:
    """A closed curve in space: sampled points, and a Fourier series when it has one.

    Build one with ``Knot.from_name``, ``Knot.from_points``, ``Knot.from_fourier``,
    ``Knot.from_fseries`` or ``Knot.fit``. The properties are computed on first use and kept.
    Lengths are in the unit of the points, curvature and torsion in its inverse; the signs of
    writhe and crossings and the PD convention are those of
    [Units and conventions][units-and-conventions].

    Examples
    --------
    >>> knot = Knot.from_name("4_1")
    >>> knot.points.shape
    (1000, 3)
    >>> print(f"{knot.volume:.6f}")
    2.029883
    """

    def __init__(
        self,
        points: ArrayLike,
        *,
        name: str | None = None,
        coefficients: ArrayLike | None = None,
    ) -> None:
        """A knot from its (N, 3) points (at least 4 distinct points), optionally named and with
        the (H, 6) Fourier coefficients the points were sampled from.

        A last point equal to the first closes the curve and is dropped; any other point equal
        to the next one is a ValueError (it would be a segment of length zero)."""
        pts = _checks.curve(points, "points")
        if len(pts) > 4 and np.array_equal(pts[0], pts[-1]):
            pts = pts[:-1]
        repeated = np.flatnonzero(np.all(pts == np.roll(pts, -1, axis=0), axis=1))
        if len(repeated):
            row = int(repeated[0])
            raise ValueError(
                f"points: row {(row + 1) % len(pts)} repeats row {row} (a segment of length zero)"
            )
        distinct = len(np.unique(pts, axis=0))
        if distinct < 4:
            raise ValueError(f"points has {distinct} distinct points: a curve needs at least 4")
        self._points = _read_only(pts)
        self._coefficients = (
            None
            if coefficients is None
            else _read_only(_checks.coefficients(coefficients, "coefficients"))
        )
        if name is not None and not isinstance(name, str):
            raise TypeError(f"name must be a str or None, got {type(name).__name__}")
        self._name = name

    # Constructors -------------------------------------------------------------------------

    @classmethod
    def from_points(cls, points: ArrayLike, *, name: str | None = None) -> Knot:
        """A knot from an (N, 3) array-like of points along a closed curve (N >= 4)."""
        return cls(points, name=name)

    @classmethod
    def from_fourier(
        cls,
        block: vktbindings.FourierBlock | ArrayLike,
        *,
        resolution: int = 1000,
        name: str | None = None,
    ) -> Knot:
        """A knot from a Fourier series sampled at ``resolution`` points over one period.

        ``block`` is a ``vktbindings.FourierBlock`` or an (H, 6) array-like whose row k-1
        holds harmonic k as ``a_x b_x a_y b_y a_z b_z``.
        """
        rows = _curves.from_block(block) if isinstance(block, vktbindings.FourierBlock) else block
        coefficients = _checks.coefficients(rows, "block")
        resolution = _checks.positive_int(resolution, "resolution")
        if resolution < 4:
            raise ValueError(f"resolution must be at least 4, got {resolution}")
        _native.check_memory("", "resolution", str(resolution), resolution * _BYTES_PER_SAMPLE)
        points = _curves.sample(coefficients, resolution)
        if not np.isfinite(points).all():
            raise ValueError("block: the series overflows: a sampled point is not finite")
        # The samples are a fresh array that nothing else holds: the knot is built on its first
        # rows (every other check of the constructor runs) and then keeps the whole array as it
        # is, so the points exist once, not twice.
        knot = cls(points[:4], name=name, coefficients=coefficients)
        knot._points = _read_only(points)
        return knot

    @classmethod
    def from_fseries(
        cls,
        path: str | os.PathLike[str],
        *,
        resolution: int = 1000,
        name: str | None = None,
    ) -> Knot:
        """A knot from the largest block of a ``.fseries`` file (FileNotFoundError if none).

        The file is read strictly: a line that is not six finite decimal numbers, a header
        (``%``) or blank raises ValueError naming the file and the line.
        """
        file = _checks.existing_file(path, "path")
        best = _fseries.largest_block(file, "path")
        return cls.from_fourier(best, resolution=resolution, name=name)

    @classmethod
    def from_name(cls, name: str, *, resolution: int = 1000) -> Knot:
        """The shipped knot ``name`` (see ``vkt.knots.names()``), sampled at ``resolution``."""
        from . import knots

        return cls.from_fseries(knots.path(name), resolution=resolution, name=name)

    @classmethod
    def fit(
        cls,
        points: ArrayLike,
        harmonics: int,
        *,
        resolution: int = 1000,
        name: str | None = None,
    ) -> Knot:
        """Least-squares Fourier fit of a closed curve with ``harmonics`` harmonics.

        The curve is parametrised by the arc length of the closed polygon through
        ``points``, scaled to [0, 2π). The series has no constant term, so the fitted knot
        is the curve moved to centre on the origin. Needs at least 2·harmonics + 1 points.
        """
        pts = _checks.curve(points, "points")
        harmonics = _checks.positive_int(harmonics, "harmonics")
        if len(pts) < 2 * harmonics + 1:
            raise ValueError(
                f"harmonics: fitting {harmonics} harmonics needs at least {2 * harmonics + 1} "
                f"points, got {len(pts)}"
            )
        return cls.from_fourier(_curves.fit(pts, harmonics), resolution=resolution, name=name)

    # Data ---------------------------------------------------------------------------------

    @property
    def name(self) -> str | None:
        """The knot's name (``"5_2"``) when it came from the catalogue or was given one."""
        return self._name

    @property
    def points(self) -> FloatArray:
        """The (N, 3) float64 points of the closed curve (read-only; last point not repeated)."""
        return self._points

    @property
    def coefficients(self) -> FloatArray | None:
        """The (H, 6) Fourier coefficients (row k-1: harmonic k), or None for points only."""
        return self._coefficients

    @property
    def harmonics(self) -> int | None:
        """The harmonic count of the Fourier series, or None for points only."""
        return None if self._coefficients is None else int(self._coefficients.shape[0])

    def __len__(self) -> int:
        return len(self._points)

    def __repr__(self) -> str:
        label = repr(self._name) if self._name is not None else "unnamed"
        series = "" if self.harmonics is None else f", {self.harmonics} harmonics"
        return f"<vkt.Knot {label}: {len(self)} points{series}>"

    def evaluate(self, s: ArrayLike) -> FloatArray:
        """Points r(s) of the Fourier series at the parameters ``s`` (radians), (len(s), 3)."""
        if self._coefficients is None:
            raise ValueError(
                "evaluate: this knot holds points only; fit a series with Knot.fit(points, "
                "harmonics) first"
            )
        try:
            params = np.array(s, dtype=np.float64).reshape(-1)
        except (TypeError, ValueError) as exc:
            raise ValueError(f"s must be an array of numbers: {exc}") from None
        if not np.isfinite(params).all():
            raise ValueError("s has a NaN or infinite parameter")
        return _curves.evaluate(self._coefficients, params)

    def to_fseries(self, path: str | os.PathLike[str]) -> None:
        """Write the Fourier series as a one-block ``.fseries`` file (exact round trip)."""
        if self._coefficients is None:
            raise ValueError(
                "to_fseries: this knot holds points only; fit a series with Knot.fit(points, "
                "harmonics) first"
            )
        if not isinstance(path, (str, os.PathLike)):
            raise TypeError(f"path must be a str or os.PathLike, got {type(path).__name__}")
        label = self._name if self._name is not None else "knot"
        lines = [f"% {label}: {self.harmonics} harmonics, written by vkt"]
        lines += [" ".join(repr(float(c)) for c in row) for row in self._coefficients]
        with open(path, "w", encoding="ascii") as f:
            f.write("\n".join(lines) + "\n")

    # Geometry -----------------------------------------------------------------------------

    @cached_property
    def _parameters(self) -> FloatArray:
        return _curves.sample_parameters(len(self._points))

    @cached_property
    def length(self) -> float:
        """Arc length: of the Fourier curve when there is one, else of the closed polygon."""
        if self._coefficients is not None:
            # Huge or tiny series are measured in a power-of-two frame (exact), then scaled back.
            coefficients, exponent = _curves.power_of_two_frame(self._coefficients)
            length = vktbindings.length_exact(_curves.to_block(coefficients))
            return float(np.ldexp(length, exponent))
        return _curves.polygon_length(self._points)

    @cached_property
    def curvature(self) -> FloatArray:
        """Curvature at each point, (N,): exact from the series, else discrete (closed)."""
        # Curvature is 1/length: computed in a power-of-two frame (exact), then scaled back.
        if self._coefficients is not None:
            coefficients, exponent = _curves.power_of_two_frame(self._coefficients)
            block = _curves.to_block(coefficients)
            values = vktbindings.curvature_exact(block, self._parameters.tolist())
            return _read_only(np.ldexp(np.array(values, dtype=np.float64), -exponent))
        points, exponent = _curves.power_of_two_frame(self._points)
        discrete: FloatArray = np.asarray(vktbindings.compute_curvature(points), dtype=np.float64)
        return _read_only(discrete if exponent == 0 else np.ldexp(discrete, -exponent))

    @cached_property
    def torsion(self) -> FloatArray:
        """Torsion at each point, (N,): exact from the series, else by periodic differences.

        Zero where the curve is locally straight."""
        # Torsion is 1/length: computed in a power-of-two frame (exact), then scaled back.
        if self._coefficients is not None:
            coefficients, exponent = _curves.power_of_two_frame(self._coefficients)
            d1, d2, d3 = _curves.derivatives(coefficients, self._parameters)
            torsion = _curves.torsion_from_derivatives(d1, d2, d3)
        else:
            points, exponent = _curves.power_of_two_frame(self._points)
            torsion = _curves.periodic_torsion(points)
        return _read_only(torsion if exponent == 0 else np.ldexp(torsion, -exponent))

    @cached_property
    def _normalised(self) -> FloatArray:
        # Centred and scaled to unit size: scale-free quantities computed from these points do
        # not depend on the unit of length or on where the curve lies.
        from .identify import _normalised

        return _normalised(self._points)

    @cached_property
    def writhe(self) -> float:
        """Writhe of the closed polygon through the points (Gauss double sum; no unit)."""
        closed = np.vstack([self._normalised, self._normalised[:1]])
        return float(vktbindings.compute_writhe(closed.tolist()))

    @cached_property
    def crossing_estimate(self) -> int:
        """Fewest crossings over 24 random projections (an upper bound of the crossing number)."""
        return int(vktbindings.estimate_crossing_number(self._normalised.tolist()))

    # Topology -----------------------------------------------------------------------------

    @cached_property
    def _projection(
        self,
    ) -> tuple[tuple[float, float, float], tuple[tuple[int, int, int, int], ...]]:
        from .identify import fewest_crossings

        return fewest_crossings(self._normalised)

    @property
    def projection_direction(self) -> tuple[float, float, float]:
        """The unit direction the curve is seen along for ``pd`` and ``plot_diagram``: the one
        with the fewest crossings among a fixed set of directions."""
        return self._projection[0]

    @property
    def pd(self) -> PDCode:
        """PD code (KnotInfo's convention, see `vkt.pdcodes`) of the curve seen along
        ``projection_direction``; labels run 1 .. 2K along the curve from point 0; [] when
        nothing crosses. ``vkt.identify(knot.pd)`` names the knot."""
        return list(self._projection[1])

    @cached_property
    def volume(self) -> float:
        """Hyperbolic volume of the knot type; 0.0 for the unknot, torus knots and connected
        sums (by the rules of ``vkt.identify``). RuntimeError when the volume solver finds no
        answer on the curve's smallest diagrams."""
        from .identify import curve_volume

        return curve_volume(self._points)

    def identify(self) -> Identification:
        """The knot type of this curve (see ``vkt.identify``)."""
        from .identify import identify

        return identify(self)

    # Pictures -----------------------------------------------------------------------------

    def plot(self, ax: Axes | None = None, **line_kwargs: Any) -> Axes:
        """Draw the curve in 3-D (matplotlib); returns the axes."""
        from .plot import plot_curve

        return plot_curve(self, ax=ax, **line_kwargs)

    def plot_diagram(self, ax: Axes | None = None, **line_kwargs: Any) -> Axes:
        """Draw the knot diagram of the PD projection, with gaps at under-crossings."""
        from .plot import plot_diagram

        return plot_diagram(self, ax=ax, **line_kwargs)
