"""
Type stubs of vktbindings, the exact low-level layer below the vkt package.

Parameters the module leaves unnamed carry descriptive names here and are
positional-only, as they are at run time.
"""

from __future__ import annotations

import collections.abc
import os
import typing

import numpy
import numpy.typing

# Conversions at the boundary: a 3-vector is any sequence of exactly three numbers and comes
# back as a list of three floats; a point list is a sequence of them.
_Float: typing.TypeAlias = typing.SupportsFloat | typing.SupportsIndex
_Int: typing.TypeAlias = typing.SupportsInt | typing.SupportsIndex
_Vec3Like: typing.TypeAlias = collections.abc.Sequence[_Float]
# A file path: a str or a path object such as pathlib.Path.
_Path: typing.TypeAlias = str | os.PathLike[str]
_Row6Like: typing.TypeAlias = collections.abc.Sequence[_Float]
_Points: typing.TypeAlias = collections.abc.Sequence[_Vec3Like]
_Shape: typing.TypeAlias = collections.abc.Sequence[_Int]
_Vec3: typing.TypeAlias = list[float]

class BiotSavart:
    @staticmethod
    def compute_invariants(
        velocity: _Points, vorticity: _Points, weights: collections.abc.Sequence[_Float], /
    ) -> tuple[float, float, float]: ...
    @staticmethod
    def compute_velocity(polyline: _Points, points: _Points, /) -> list[_Vec3]: ...
    @staticmethod
    def compute_vorticity(field: _Points, shape: _Shape, spacing: _Float, /) -> list[_Vec3]: ...
    @staticmethod
    def extract_interior(field: _Points, shape: _Shape, margin: _Int, /) -> list[_Vec3]: ...

class FourierBlock:
    header: str
    def __init__(self) -> None: ...
    @property
    def a_x(self) -> list[float]: ...
    @a_x.setter
    def a_x(self, value: collections.abc.Sequence[_Float], /) -> None: ...
    @property
    def a_y(self) -> list[float]: ...
    @a_y.setter
    def a_y(self, value: collections.abc.Sequence[_Float], /) -> None: ...
    @property
    def a_z(self) -> list[float]: ...
    @a_z.setter
    def a_z(self, value: collections.abc.Sequence[_Float], /) -> None: ...
    @property
    def b_x(self) -> list[float]: ...
    @b_x.setter
    def b_x(self, value: collections.abc.Sequence[_Float], /) -> None: ...
    @property
    def b_y(self) -> list[float]: ...
    @b_y.setter
    def b_y(self, value: collections.abc.Sequence[_Float], /) -> None: ...
    @property
    def b_z(self) -> list[float]: ...
    @b_z.setter
    def b_z(self, value: collections.abc.Sequence[_Float], /) -> None: ...

class IdealABComponent:
    fourier: FourierBlock
    def __init__(self) -> None: ...
    @property
    def A0(self) -> _Vec3: ...
    @A0.setter
    def A0(self, value: _Vec3Like, /) -> None: ...
    @property
    def B0(self) -> _Vec3: ...
    @B0.setter
    def B0(self, value: _Vec3Like, /) -> None: ...
    @property
    def component_index(self) -> int: ...
    @component_index.setter
    def component_index(self, value: _Int, /) -> None: ...

class IdealABBlock:
    conway: str
    fourier: FourierBlock
    id: str
    def __init__(self) -> None: ...
    @property
    def D(self) -> float: ...
    @D.setter
    def D(self, value: _Float, /) -> None: ...
    @property
    def L(self) -> float: ...
    @L.setter
    def L(self, value: _Float, /) -> None: ...
    @property
    def components(self) -> list[IdealABComponent]: ...
    @components.setter
    def components(self, value: collections.abc.Sequence[IdealABComponent], /) -> None: ...
    @property
    def n(self) -> int: ...
    @n.setter
    def n(self, value: _Int, /) -> None: ...

class fourier_knot:
    activeBlock: FourierBlock
    def __init__(self) -> None: ...
    def loadBlocks(self, path: _Path, /) -> None: ...
    def reconstruct(self, nsamples: _Int, /) -> None: ...
    def selectMaxHarmonics(self) -> None: ...
    @property
    def blocks(self) -> list[FourierBlock]: ...
    @blocks.setter
    def blocks(self, value: collections.abc.Sequence[FourierBlock], /) -> None: ...
    @property
    def points(self) -> list[_Vec3]: ...
    @points.setter
    def points(self, value: _Points, /) -> None: ...

class GeometricDescriptors:
    @property
    def L(self) -> float: ...
    @property
    def bending_energy(self) -> float: ...
    @property
    def min_self_distance(self) -> float: ...
    @property
    def mode_energy(self) -> list[float]: ...
    @property
    def writhe(self) -> float: ...

class FourierResult:
    @property
    def positions(self) -> list[_Vec3]: ...
    @property
    def tangents(self) -> list[_Vec3]: ...

class LoadedKnot:
    def get_curvature_array(self) -> numpy.typing.NDArray[numpy.float64]:
        """
        Get curvature as NumPy array (N,)
        """
    def get_points_array(self) -> numpy.typing.NDArray[numpy.float64]:
        """
        Get points as NumPy array (N,3)
        """
    @property
    def curvature(self) -> list[float]: ...
    @property
    def name(self) -> str: ...
    @property
    def points(self) -> list[_Vec3]: ...

class VortexKnotSystem:
    def __init__(self, circulation: _Float = 1.0) -> None:
        """
        Initialize a VortexKnotSystem with optional circulation parameter.
        """
    def evolve(self, dt: _Float, steps: _Int) -> None:
        """
        Evolve vortex knot using Biot–Savart dynamics.
        """
    def get_positions(self) -> list[_Vec3]:
        """
        Get current 3D positions of the knot.
        """
    def get_tangents(self) -> list[_Vec3]:
        """
        Get current tangent vectors of the knot.
        """
    def initialize_figure8_knot(self, resolution: _Int = 400) -> None:
        """
        Initialize a figure-eight knot with given resolution.
        """
    def initialize_knot_from_name(self, knot_id: str, resolution: _Int = 1000) -> None:
        """
        Initialize any knot from bundled .fseries file by identifier.
        """
    def initialize_trefoil_knot(self, resolution: _Int = 400) -> None:
        """
        Initialize a trefoil knot with given resolution.
        """

class MagnusBernoulliIntegrator:
    def __init__(self, rho_f: _Float, v_swirl: _Float, r_c: _Float, Gamma: _Float) -> None:
        """
        Initializes the Magnus-Bernoulli Integrator with foundational VKT constants.
        """
    def compute_magnus_force(
        self,
        tangent: _Vec3Like,
        normal: _Vec3Like,
        curvature_radius: _Float,
        v_knot: _Vec3Like,
        v_bg: _Vec3Like,
    ) -> _Vec3:
        """
        Computes the transverse Magnus-Curvature force on a vortex segment.
        """
    def compute_swirl_coulomb_accel(self, eval_pos: _Vec3Like, source_pos: _Vec3Like) -> _Vec3:
        """
        Computes the exact continuous Swirl-Coulomb radial acceleration.
        """

class TimeEvolution:
    def __init__(
        self, initial_positions: _Points, initial_tangents: _Points, gamma: _Float = 1.0
    ) -> None: ...
    def evolve(self, dt: _Float, steps: _Int) -> None: ...
    def get_positions(self) -> list[_Vec3]: ...
    def get_tangents(self) -> list[_Vec3]: ...

class DensityRegime:
    """
    Members:

      EFFECTIVE_FLUID

      CORE_DOMINATED
    """

    CORE_DOMINATED: typing.ClassVar[DensityRegime]
    EFFECTIVE_FLUID: typing.ClassVar[DensityRegime]
    __members__: typing.ClassVar[dict[str, DensityRegime]]
    @typing.overload
    def __eq__(self, other: DensityRegime) -> bool: ...
    @typing.overload
    def __eq__(self, other: typing.Any) -> bool: ...
    def __getstate__(self) -> int: ...
    def __hash__(self) -> int: ...
    def __index__(self) -> int: ...
    def __init__(self, value: _Int) -> None: ...
    def __int__(self) -> int: ...
    @typing.overload
    def __ne__(self, other: DensityRegime) -> bool: ...
    @typing.overload
    def __ne__(self, other: typing.Any) -> bool: ...
    def __repr__(self) -> str: ...
    def __setstate__(self, state: _Int) -> None: ...
    def __str__(self) -> str: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...

class GoldenNLSClosure:
    @staticmethod
    def infer_effective_base(ratio: _Float, exponent_n: _Int) -> float: ...
    @staticmethod
    def predicted_ratio_from_base(base: _Float, exponent_n: _Int) -> float: ...
    @staticmethod
    def relative_error(predicted: _Float, observed: _Float) -> float: ...
    def __init__(self, regime: DensityRegime = ...) -> None: ...
    def calculate_loop_energy(self, R: _Float) -> float: ...
    def calculate_loop_mass(self, R: _Float) -> float: ...
    def calculate_screened_mass(self, bare_mass: _Float, double_k: _Int) -> float: ...
    def geometric_ratio_residual(
        self, x: _Float, target_mass: _Float = 9.10938356e-31
    ) -> float: ...
    def get_active_density(self) -> float: ...
    def infer_geometric_ratio(
        self, target_mass: _Float = 9.10938356e-31, tolerance: _Float = 1e-12, max_iter: _Int = 100
    ) -> float: ...
    def infer_geometric_ratio_safe(
        self,
        target_mass: _Float = 9.10938356e-31,
        x0: _Float = 1.0,
        x_min: _Float = 1e-06,
        x_max: _Float = 10.0,
        x_tol: _Float = 1e-12,
        f_tol: _Float = 1e-12,
        max_iter: _Int = 100,
    ) -> float: ...
    def set_regime(self, regime: DensityRegime, /) -> None: ...

class VKTGravity:
    @staticmethod
    def compute_G_swirl(
        v_swirl: _Float, t_p: _Float, F_max: _Float, r_c: _Float, c: _Float = 299792458.0
    ) -> float:
        """
        Compute the effective Swirl gravitational coupling G_swirl.
        """
    @staticmethod
    def compute_beltrami_shear(
        B_field: numpy.typing.ArrayLike, Curl_B: numpy.typing.ArrayLike
    ) -> list[float]:
        """
        Compute the Beltrami shear metric S = || B x (curl B) ||.
        """
    @staticmethod
    def compute_gravity_dilation(
        B_field: numpy.typing.ArrayLike,
        omega_drive: _Float,
        v_swirl: _Float = 1093845.63,
        B_saturation: _Float = 100.0,
    ) -> list[float]:
        """
        Compute a phenomenological gravity reduction factor G_local
        driven by EM excitation.
        """
    @staticmethod
    def compute_helicity_density(
        A_field: numpy.typing.ArrayLike, B_field: numpy.typing.ArrayLike
    ) -> list[float]:
        """
        Compute magnetic helicity density h = A · B.
        """
    @staticmethod
    def compute_swirl_clock(
        v_swirl_field: numpy.typing.ArrayLike, c: _Float = 299792458.0
    ) -> list[float]:
        """
        Compute the Swirl Clock factor S_t at each sample.
        """
    @staticmethod
    def compute_swirl_coulomb_force(
        radii: numpy.typing.ArrayLike, Lambda: _Float, r_c: _Float
    ) -> list[float]:
        """
        Compute the radial Swirl Coulomb force F_r(r).
        """
    @staticmethod
    def compute_swirl_coulomb_potential(
        radii: numpy.typing.ArrayLike, Lambda: _Float, r_c: _Float
    ) -> list[float]:
        """
        Compute the Swirl Coulomb potential V(r) = -Lambda / sqrt(r^2 + r_c^2).
        """
    @staticmethod
    def compute_swirl_energy_density(v_field: numpy.typing.ArrayLike, rho_f: _Float) -> list[float]:
        """
        Compute swirl kinetic energy density rho_E = 0.5 * rho_f * ||v||^2.
        """

def baroclinic_term(grad_rho: _Vec3Like, grad_p: _Vec3Like, rho: _Float) -> _Vec3:
    """
    Baroclinic torque term
    """

def bending_energy_exact(block: FourierBlock, nsamples: _Int = 4096, eps: _Float = 1e-12) -> float:
    """
    Compute bending energy integral of Fourier curve.
    """

def bernoulli_pressure_potential(velocity_squared: _Float, Vc: _Float) -> float:
    """
    Compute Bernoulli pressure from potential flow.
    """

def biot_savart_vector_potential_grid(
    polyline: numpy.typing.ArrayLike, grid: numpy.typing.ArrayLike, current: _Float = 1.0
) -> tuple[
    numpy.typing.NDArray[numpy.float64],
    numpy.typing.NDArray[numpy.float64],
    numpy.typing.NDArray[numpy.float64],
]:
    """
    Computes Magnetic Vector Potential A on a grid.
    """

def biot_savart_velocity(
    r: _Vec3Like, filament_points: _Points, tangent_vectors: _Points, circulation: _Float = 1.0
) -> _Vec3:
    """
    Velocity at a single point r due to a filament.
    """

def biot_savart_velocity_grid(
    polyline: numpy.typing.ArrayLike, grid: numpy.typing.ArrayLike
) -> numpy.typing.NDArray[numpy.float64]:
    """
    Biot–Savart velocity at arbitrary grid points for a polyline
    """

def biot_savart_wire_grid(
    X: numpy.typing.NDArray[typing.Any],
    Y: numpy.typing.NDArray[typing.Any],
    Z: numpy.typing.NDArray[typing.Any],
    wire_points: numpy.typing.NDArray[typing.Any],
    current: _Float = 1.0,
) -> tuple[
    numpy.typing.NDArray[numpy.float64],
    numpy.typing.NDArray[numpy.float64],
    numpy.typing.NDArray[numpy.float64],
]:
    """
    Biot–Savart of polyline on a 3D grid (midpoint per segment).
    """

def circulation_surface_integral(omega_field: _Points, dA_field: _Points) -> float:
    """
    Circulation as surface integral of vorticity dot area vector.
    """

def compute_bernoulli_pressure(
    velocity_magnitude: collections.abc.Sequence[_Float], rho: _Float = 7e-07, p_inf: _Float = 0.0
) -> list[float]:
    """
    Compute Bernoulli pressure field from velocity magnitude.
    """

def compute_biot_savart_velocity_grid(
    curve: typing.Any, grid_points: typing.Any
) -> numpy.typing.NDArray[numpy.float64]:
    """
    Compute Biot-Savart velocity field from a closed curve at grid points.
    """

def compute_centerline_helicity(curve: _Points, normals: _Points, /) -> float:
    """
    Compute the centerline helicity as the sum of writhe and twist.
    """

def compute_curvature(
    points: numpy.typing.ArrayLike, eps: _Float = 1e-08
) -> numpy.typing.NDArray[numpy.float64]:
    """
    Compute discrete curvature from points.
    """

def compute_curvature_torsion(
    tangents: _Points, normals: _Points, /
) -> tuple[list[float], list[float]]:
    """
    Compute curvature and torsion from tangent and normal vectors.
    Returns: (curvature, torsion) as tuple of lists.
    """

def compute_frenet_frames(points: _Points, /) -> tuple[list[_Vec3], list[_Vec3], list[_Vec3]]:
    """
    Compute Frenet frames (T, N, B) from 3D filament points.
    Returns: (T, N, B) as tuple of lists.
    """

def compute_gravitational_potential(
    positions: _Points, vorticity: _Points, epsilon: _Float = 7e-07
) -> list[float]:
    """
    Compute Ætheric gravitational potential field (backward compatibility).
    """

def compute_gravitational_potential_direct(
    positions: _Points, vorticity: _Points, epsilon: _Float = 0.1
) -> list[float]:
    """
    Compute Æther gravitational potential field from vorticity.
    """

def compute_gravitational_potential_gradient(
    positions: _Points, vorticity: _Points, epsilon: _Float = 7e-07
) -> list[float]:
    """
    Compute Ætheric gravitational potential field from vorticity gradients.
    """

@typing.overload
def compute_helicity(velocity: _Points, vorticity: _Points, dV: _Float) -> float:
    """
    Compute helicity ∑ (v · ω) dV over a discretized field.
    """

@typing.overload
def compute_helicity(velocity: _Points, vorticity: _Points, /) -> float:
    """
    Compute helicity H = ∫ v · ω dV.
    """

def compute_helicity_from_fourier_block(
    block: FourierBlock,
    grid_size: _Int = 32,
    spacing: _Float = 0.1,
    interior_margin: _Int = 8,
    nsamples: _Int = 1000,
) -> tuple[float, float, float]:
    """
    Compute helicity invariants from a Fourier block.
    """

def compute_helicity_invariants(
    v_sub: numpy.typing.ArrayLike, w_sub: numpy.typing.ArrayLike, r_sq: numpy.typing.ArrayLike
) -> tuple[float, float, float]:
    """
    Compute helicity invariants (H_charge, H_mass, a_mu).
    """

def compute_kinetic_energy(velocity: _Points, rho_ae: _Float) -> float:
    """
    Compute kinetic energy E = (1/2) * ρ * ∑ |v|^2.
    """

def compute_linking_number(curve_a: _Points, curve_b: _Points, /) -> int:
    """
    Compute the Gauss linking number between two closed loops.
    """

def compute_pressure_field(
    velocity_magnitude: collections.abc.Sequence[_Float], rho_ae: _Float, P_infinity: _Float
) -> list[float]:
    """
    Compute Bernoulli pressure field from velocity magnitude:
        P = P_infinity - 0.5 * rho_ae * |v|^2
    """

def compute_swirl_field(
    res: _Int, time: _Float
) -> list[typing.Annotated[list[float], "FixedSize(2)"]]:
    """
    Compute 2D swirl force field at a given resolution and time.
    """

def compute_time_dilation_map(tangents: _Points, C_e: _Float = 1093845.63) -> list[float]:
    """
    Compute time dilation factors (backward compatibility).
    """

def compute_time_dilation_map_linear(tangents: _Points, C_e: _Float) -> list[float]:
    """
    Compute local time dilation factor map from tangential velocities.
    """

def compute_time_dilation_map_sqrt(tangents: _Points, C_e: _Float = 1093845.63) -> list[float]:
    """
    Compute time dilation factors from knot tangential velocities (sqrt method).
    """

def compute_twist(tangents: _Points, normals: _Points, /) -> float:
    """
    Compute twist from Frenet frames along a filament.
    """

def compute_velocity_magnitude(velocity: _Points) -> list[float]:
    """
    Compute magnitude |v| from vector velocity field.
    """

@typing.overload
def compute_vorticity(grad: typing.Annotated[_Points, "FixedSize(3)"]) -> _Vec3:
    """
    Compute vorticity vector ω = ∇ × v from the velocity gradient tensor.
    """

@typing.overload
def compute_vorticity(
    u: collections.abc.Sequence[_Float],
    v: collections.abc.Sequence[_Float],
    nx: _Int,
    ny: _Int,
    dx: _Float,
    dy: _Float,
) -> list[float]:
    """
    Vorticity tools for 2D flows
    """

def compute_vorticity_grid(
    velocity: numpy.typing.ArrayLike, shape: _Shape, spacing: _Float
) -> numpy.typing.NDArray[numpy.float64]:
    """
    Compute vorticity from velocity field on a regular grid.
    """

def compute_vorticity_rhs(
    omega: _Vec3Like,
    grad_u: typing.Annotated[_Points, "FixedSize(3)"],
    div_u: _Float,
    grad_rho: _Vec3Like,
    grad_p: _Vec3Like,
    rho: _Float,
) -> _Vec3:
    """
    Vorticity transport RHS
    """

def compute_writhe(curve: _Points, /) -> float:
    """
    Compute the writhe of a closed filament (topological self-linking).
    """

def couette_vorticity(alpha: _Float) -> float:
    """
    Vorticity of Couette flow: -alpha
    """

def crocco_gradient(
    velocity: _Vec3Like, vorticity: _Vec3Like, grad_phi: _Vec3Like, grad_p: _Vec3Like, rho: _Float
) -> _Vec3:
    """
    Compute ∇H from Crocco's theorem
    """

def crocco_relation(vorticity: _Vec3Like, rho: _Float, pressure_gradient: _Vec3Like) -> _Vec3:
    """
    Velocity-curl product equals pressure gradient divided by density
    """

def curl3d_central(
    vel: numpy.typing.ArrayLike, spacing: _Float
) -> numpy.typing.NDArray[numpy.float64]:
    """
    Central‑difference curl with periodic BCs. vel:(Nx,Ny,Nz,3) -> curl:(Nx,Ny,Nz,3)
    """

def curvature_exact(
    block: FourierBlock, s: collections.abc.Sequence[_Float], eps: _Float = 1e-12
) -> list[float]:
    """
    Compute exact curvature from Fourier coefficients at sample parameters.
    """

def cylinder_inertia(mass: _Float, R: _Float) -> float:
    """
    Moment of inertia: I = (1/2) m R².
    """

def cylinder_mass(rho: _Float, R: _Float, H: _Float) -> float:
    """
    Cylinder mass: m = ρ π R² H.
    """

def describe_fourier_block(
    block: FourierBlock, nsamples: _Int = 2048, exclude_window: _Int = 4
) -> GeometricDescriptors:
    """
    Compute geometric descriptors (length, bending energy, self-distance, writhe, mode energies) for a Fourier block.
    """

def detect_reconnection_candidates(curve: _Points, threshold: _Float, /) -> list[tuple[int, int]]:
    """
    Detect pairs of points on the filament that approach closely enough to be candidates for reconnection.
    """

def dipole_field_at_point(r: _Vec3Like, m: _Vec3Like) -> _Vec3:
    """
    Analytical point dipole field (mu0=1).
    """

def dipole_ring_field_grid(
    X: numpy.typing.NDArray[typing.Any],
    Y: numpy.typing.NDArray[typing.Any],
    Z: numpy.typing.NDArray[typing.Any],
    positions: numpy.typing.NDArray[typing.Any],
    moments: numpy.typing.NDArray[typing.Any],
) -> tuple[
    numpy.typing.NDArray[numpy.float64],
    numpy.typing.NDArray[numpy.float64],
    numpy.typing.NDArray[numpy.float64],
]:
    """
    Superposition of point dipoles on a 3D grid.
    """

def ekman_number(nu: _Float, omega: _Float, H: _Float) -> float:
    """
    Ekman number: Ek = ν / (Ω H²).
    """

def enstrophy(
    omega_squared: collections.abc.Sequence[_Float], ds_area: collections.abc.Sequence[_Float]
) -> float:
    """
    Enstrophy as sum of squared vorticity weighted by area.
    """

def enthalpy(internal_energy: _Float, p: _Float, Vc: _Float) -> float:
    """
    Enthalpy H = E + pV
    """

def entropy_from_pv(N: _Float, R: _Float, p: _Float, Vc: _Float, gamma: _Float) -> float:
    """
    Entropy from pressure and volume ds = NR/(γ-1) * (ln(p)+ln(V))
    """

def entropy_from_theta(cp: _Float, theta: _Float, dtheta: _Float) -> float:
    """
    Entropy differential ds = cp * dθ / θ
    """

def estimate_crossing_number(r: _Points, directions: _Int = 24, seed: _Int = 12345) -> int:
    """
    Estimate crossing number from projections
    """

def evaluate_fourier_block(block: FourierBlock, s: collections.abc.Sequence[_Float]) -> list[_Vec3]:
    """
    Evaluate r(s) for the given Fourier block.
    """

def evaluate_fourier_series(
    rows: collections.abc.Sequence[_Row6Like], s: collections.abc.Sequence[_Float], /
) -> FourierResult:
    """
    Evaluate a Fourier series for positions and tangents
    """

def evaluate_ideal_ab_components(ab: IdealABBlock, s: numpy.typing.ArrayLike) -> list[typing.Any]:
    """
    Evaluate all components of an ideal AB block.
    """

def evaluate_ideal_component(
    component: IdealABComponent, s: numpy.typing.ArrayLike
) -> numpy.typing.NDArray[numpy.float64]:
    """
    Evaluate a single ideal AB component (includes I=0 offset).
    """

def evaluate_with_derivatives(block: FourierBlock, s: _Float) -> tuple[_Vec3, _Vec3, _Vec3, _Vec3]:
    """
    Evaluate Fourier block and its first three derivatives at parameter s.
    """

def evolve_positions_euler(positions: _Points, velocity: _Points, dt: _Float) -> None:
    """
    Euler-step update of particle positions from velocity vectors.
    """

def evolve_vortex_knot(points: _Points, vectors: _Points, a: _Float, b: _Float, /) -> list[_Vec3]:
    """
    Evolve vortex knot filaments using Biot–Savart dynamics.
    """

def extract_interior_field(
    field: numpy.typing.ArrayLike, shape: _Shape, margin: _Int
) -> numpy.typing.NDArray[numpy.float64]:
    """
    Extract cubic interior field subset.
    """

def format_ideal_ab_header(ab: IdealABBlock) -> str:
    """
    Format AB metadata as: AB Id="..." Conway="..." L="..." D="..." n="..."
    """

def fourier_knot_eval(
    a_x: numpy.typing.ArrayLike,
    b_x: numpy.typing.ArrayLike,
    a_y: numpy.typing.ArrayLike,
    b_y: numpy.typing.ArrayLike,
    a_z: numpy.typing.ArrayLike,
    b_z: numpy.typing.ArrayLike,
    s: numpy.typing.ArrayLike,
) -> tuple[
    numpy.typing.NDArray[numpy.float64],
    numpy.typing.NDArray[numpy.float64],
    numpy.typing.NDArray[numpy.float64],
]:
    """
    NumPy-friendly Fourier evaluation returning (x,y,z)
    """

def get_embedded_ideal_files() -> dict[str, str]:
    """
    Return embedded ideal*.txt resources as {relative_name: content}.
    """

def get_embedded_knot_files() -> dict[str, str]:
    """
    Return embedded .fseries resources as {knot_id: file_content}.
    """

def grad_phi(phi_grad: _Vec3Like) -> _Vec3:
    """
    Compute gradient of potential function.
    """

def hill_circulation(amplitude: _Float, radius: _Float, /) -> float: ...
def hill_streamfunction(amplitude: _Float, r: _Float, z: _Float, radius: _Float, /) -> float: ...
def hill_velocity(amplitude: _Float, radius: _Float, /) -> float: ...
def hill_vorticity(amplitude: _Float, r: _Float, z: _Float, radius: _Float, /) -> float: ...
def hyperbolic_volume_from_pd(
    pd: collections.abc.Sequence[typing.Annotated[collections.abc.Sequence[_Int], "FixedSize(4)"]],
) -> float:
    """
    Hyperbolic volume from PD (delegates to Python if no native solver).
    """

def index_of_ideal_id(blocks: collections.abc.Sequence[IdealABBlock], id: str) -> int:
    """
    Return index of IdealABBlock with given id, or -1 if not found.
    """

def index_of_largest_block(blocks: collections.abc.Sequence[FourierBlock]) -> int:
    """
    Return index of block with most harmonics.
    """

def is_incompressible(dudx: _Vec3Like, dvdy: _Vec3Like, dwdz: _Vec3Like) -> bool:
    """
    Determine if flow is incompressible by checking that the
    divergence of the velocity field is approximately zero.
    """

def kairos_energy_trigger(rho: _Float, omega: _Float, Ce: _Float) -> bool:
    """
    Trigger when swirl energy exceeds 0.5 * ρ * Ce^2.
    """

def lamb_oseen_velocity(gamma: _Float, r: _Float, nu: _Float, t: _Float, /) -> float: ...
def lamb_oseen_vorticity(gamma: _Float, r: _Float, nu: _Float, t: _Float, /) -> float: ...
def laplacian_phi(d2phidx2: _Float, d2phidy2: _Float, d2phidz2: _Float) -> float:
    """
    Compute Laplacian of potential function.
    """

def length_exact(block: FourierBlock, nsamples: _Int = 4096) -> float:
    """
    Compute exact length of Fourier curve by sampling.
    """

def list_bindings(
    pattern: typing.Any = None, include_private: bool = False
) -> dict[str, typing.Any]:
    """
    Return a dictionary of exported names in vktbindings.

    Args:
      pattern (str|None): optional case-insensitive substring filter.
      include_private (bool): include names beginning with '_' if True.

    Returns:
      dict with keys: 'functions', 'classes', 'attributes', and 'counts'.
    Also sets module __all__ = functions + classes (public names).
    """

def load_all_knots(
    paths: collections.abc.Sequence[_Path], nsamples: _Int = 1000
) -> list[LoadedKnot]:
    """
    Load all knots from a list of .fseries file paths.
    """

def load_embedded_ideal_text(name: str = "ideal.txt") -> str:
    """
    Load embedded ideal text resource from library (basename fallback supported).
    """

def load_embedded_knot_block(knot_id: str) -> FourierBlock:
    """
    Load embedded knot by id and return its largest Fourier block.
    """

def local_circulation_density(dv_dx: _Float, du_dy: _Float) -> float:
    """
    Local circulation density (vorticity) via Stokes' theorem
    """

def min_self_distance_exactish(
    block: FourierBlock, nsamples: _Int = 2048, exclude_window: _Int = 4
) -> float:
    """
    Estimate minimum self-distance of Fourier curve via sampling.
    """

def min_self_distance_sampled(points: _Points, exclude_window: _Int = 4) -> float:
    """
    Compute minimum self-distance of a closed polygonal curve.
    """

def mode_energies(block: FourierBlock) -> list[float]:
    """
    Compute per-mode energy from Fourier coefficients.
    """

def parse_embedded_ideal_ab_by_id(ab_id: str, name: str = "ideal.txt") -> IdealABBlock:
    """
    Parse a single AB block by Id from an embedded ideal*.txt resource.
    """

def parse_embedded_ideal_txt(name: str = "ideal.txt") -> list[IdealABBlock]:
    """
    Parse embedded ideal*.txt resource into AB blocks.
    """

def parse_fseries_from_string(content: str) -> list[FourierBlock]:
    """
    Parse .fseries content string into Fourier blocks.
    """

def parse_fseries_multi(path: _Path) -> list[FourierBlock]:
    """
    Parse a .fseries file into Fourier blocks.
    """

def parse_ideal_txt_from_string(content: str) -> list[IdealABBlock]:
    """
    Parse ideal.txt-style content string into IdealABBlock entries.
    """

def parse_ideal_txt_multi(path: _Path) -> list[IdealABBlock]:
    """
    Parse an ideal.txt-style file into IdealABBlock entries.
    """

def pd_from_curve(
    P3: typing.Any,
    tries: _Int = 40,
    seed: _Int = 12345,
    min_angle_deg: _Float = 1.0,
    depth_tol: _Float = 1e-06,
) -> list[list[int]]:
    """
    Compute a PD code from a closed 3D polygonal curve.
    """

def potential_temperature(T: _Float, p0: _Float, p: _Float, R: _Float, cp: _Float) -> float:
    """
    Compute potential temperature θ = T (p0/p)^k
    """

def potential_vorticity(fa: _Float, zeta_r: _Float, h: _Float) -> float:
    """
    Potential vorticity (fa + ζ_r) / h.
    """

def pressure_gradient(
    pressure_field: collections.abc.Sequence[collections.abc.Sequence[_Float]],
    dx: _Float = 1.0,
    dy: _Float = 1.0,
) -> list[list[_Vec3]]:
    """
    Compute spatial pressure gradient vector field.
    """

def radiation_force(
    power: _Float, area: _Float, speed: _Float, scale: _Float, reference_speed: _Float, /
) -> float: ...
def rk4_integrate(points: _Points, vectors: _Points, a: _Float, b: _Float, /) -> list[_Vec3]:
    """
    Runge-Kutta 4th order time integrator for vortex elements.
    """

def rossby_number(U: _Float, omega: _Float, d: _Float) -> float:
    """
    Rossby number: Ro = U / (2Ωd).
    """

def rotating_frame_rhs(
    velocity: _Vec3Like,
    vorticity: _Vec3Like,
    grad_phi: _Vec3Like,
    grad_p: _Vec3Like,
    omega: _Vec3Like,
    rho: _Float,
) -> _Vec3:
    """
    Compute rotating frame momentum RHS
    """

def solid_body_rotation_vorticity(omega: _Float) -> float:
    """
    Vorticity of solid body rotation: 2 * omega
    """

def swirl_clock_rate(dv_dx: _Float, du_dy: _Float) -> float:
    """
    Swirl clock rate 0.5 * (dv/dx - du/dy).
    """

def swirl_energy(rho: _Float, omega: _Float) -> float:
    """
    Rotational kinetic energy density (1/2) * ρ * ω^2.
    """

def torque(inertia: _Float, alpha: _Float) -> float:
    """
    Torque: τ = I α.
    """

def van_der_pol_dx(x: _Float, y: _Float, /) -> float: ...
def van_der_pol_dy(x: _Float, y: _Float, mu: _Float, /) -> float: ...
def vortex_pressure_drop(rho: _Float, c: _Float) -> float:
    """
    Pressure drop 0.5 * ρ * c^2 in a vortex core.
    """

def vortex_transverse_pressure_diff(rho: _Float, c: _Float) -> float:
    """
    Transverse pressure difference 0.25 * ρ * c^2.
    """

def vorticity_from_curvature(Vc: _Float, R: _Float) -> float:
    """
    Vorticity magnitude for curved flow V/R.
    """

def vorticity_z_2D(dv_dx: _Float, du_dy: _Float) -> float:
    """
    Compute 2D vorticity: dv/dx - du/dy
    """

def writhe_gauss_curve(points: _Points, tangents: _Points, /) -> float:
    """
    Compute writhe via Gauss integral
    """

CORE_DOMINATED: DensityRegime
EFFECTIVE_FLUID: DensityRegime
