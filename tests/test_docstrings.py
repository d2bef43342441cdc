"""The docstrings of the bindings, exactly as callers read them.

Callers print and compare these texts, so each is checked to the character, the indentation
and line breaks of the binding source included. Names are module attributes or
`Class.member`; an empty text means the binding was given no docstring.
"""

import re

import pytest

import vktbindings


def indented(text: str, inner: int, outer: int) -> str:
    """A docstring set as a block: newline, `inner` spaces, text, newline, `outer` spaces."""
    return "\n" + " " * inner + text + "\n" + " " * outer


DOCSTRINGS = [
    # biot_savart
    ("biot_savart_velocity", "Velocity at a single point r due to a filament."),
    ("biot_savart_velocity_grid", "Biot–Savart velocity at arbitrary grid points for a polyline"),
    # fluid_formulas
    (
        "compute_pressure_field",
        "\n        Compute Bernoulli pressure field from velocity magnitude:\n"
        "            P = P_infinity - 0.5 * rho_ae * |v|^2\n    ",
    ),
    (
        "compute_velocity_magnitude",
        indented("Compute magnitude |v| from vector velocity field.", 8, 4),
    ),
    (
        "evolve_positions_euler",
        indented("Euler-step update of particle positions from velocity vectors.", 8, 4),
    ),
    ("swirl_clock_rate", indented("Swirl clock rate 0.5 * (dv/dx - du/dy).", 8, 4)),
    ("vorticity_from_curvature", indented("Vorticity magnitude for curved flow V/R.", 8, 4)),
    ("vortex_pressure_drop", indented("Pressure drop 0.5 * ρ * c^2 in a vortex core.", 8, 4)),
    (
        "vortex_transverse_pressure_diff",
        indented("Transverse pressure difference 0.25 * ρ * c^2.", 8, 4),
    ),
    ("swirl_energy", indented("Rotational kinetic energy density (1/2) * ρ * ω^2.", 8, 4)),
    ("kairos_energy_trigger", indented("Trigger when swirl energy exceeds 0.5 * ρ * Ce^2.", 8, 4)),
    ("potential_vorticity", indented("Potential vorticity (fa + ζ_r) / h.", 8, 4)),
    (
        "is_incompressible",
        "\n        Determine if flow is incompressible by checking that the\n"
        "        divergence of the velocity field is approximately zero.\n    ",
    ),
    (
        "circulation_surface_integral",
        "Circulation as surface integral of vorticity dot area vector.\n\t",
    ),
    ("enstrophy", "Enstrophy as sum of squared vorticity weighted by area.\n\t"),
    ("compute_bernoulli_pressure", "Compute Bernoulli pressure field from velocity magnitude.\n\t"),
    ("pressure_gradient", "Compute spatial pressure gradient vector field.\n\t"),
    ("laplacian_phi", "Compute Laplacian of potential function.\n\t"),
    ("grad_phi", "Compute gradient of potential function.\n\t"),
    ("bernoulli_pressure_potential", "Compute Bernoulli pressure from potential flow.\n\t"),
    ("compute_kinetic_energy", "Compute kinetic energy E = (1/2) * ρ * ∑ |v|^2.\n\t"),
    ("rossby_number", "Rossby number: Ro = U / (2Ωd).\n\t"),
    ("ekman_number", "Ekman number: Ek = ν / (Ω H²).\n\t"),
    ("cylinder_mass", "Cylinder mass: m = ρ π R² H.\n\t"),
    ("cylinder_inertia", "Moment of inertia: I = (1/2) m R².\n\t"),
    ("torque", "Torque: τ = I α.\n\t"),
    # magnetic_fields
    ("dipole_field_at_point", "Analytical point dipole field (mu0=1)."),
    ("biot_savart_wire_grid", "Biot–Savart of polyline on a 3D grid (midpoint per segment)."),
    ("dipole_ring_field_grid", "Superposition of point dipoles on a 3D grid."),
    ("biot_savart_vector_potential_grid", "Computes Magnetic Vector Potential A on a grid."),
    # periodic_curl
    (
        "curl3d_central",
        "Central\u2011difference curl with periodic BCs. vel:(Nx,Ny,Nz,3) -> curl:(Nx,Ny,Nz,3)",
    ),
    # knots: Fourier curves and their descriptors
    ("evaluate_fourier_block", "Evaluate r(s) for the given Fourier block."),
    (
        "evaluate_with_derivatives",
        "Evaluate Fourier block and its first three derivatives at parameter s.",
    ),
    (
        "curvature_exact",
        "Compute exact curvature from Fourier coefficients at sample parameters.",
    ),
    ("length_exact", "Compute exact length of Fourier curve by sampling."),
    ("bending_energy_exact", "Compute bending energy integral of Fourier curve."),
    ("mode_energies", "Compute per-mode energy from Fourier coefficients."),
    ("min_self_distance_sampled", "Compute minimum self-distance of a closed polygonal curve."),
    (
        "min_self_distance_exactish",
        "Estimate minimum self-distance of Fourier curve via sampling.",
    ),
    (
        "describe_fourier_block",
        "Compute geometric descriptors (length, bending energy, self-distance, writhe, mode "
        "energies) for a Fourier block.",
    ),
    ("fourier_knot_eval", "NumPy-friendly Fourier evaluation returning (x,y,z)"),
    # knots: curve invariants
    (
        "compute_writhe",
        indented("Compute the writhe of a closed filament (topological self-linking).", 8, 4),
    ),
    (
        "compute_linking_number",
        indented("Compute the Gauss linking number between two closed loops.", 8, 4),
    ),
    ("compute_twist", indented("Compute twist from Frenet frames along a filament.", 8, 4)),
    (
        "compute_centerline_helicity",
        indented("Compute the centerline helicity as the sum of writhe and twist.", 8, 4),
    ),
    (
        "detect_reconnection_candidates",
        indented(
            "Detect pairs of points on the filament that approach closely enough to be "
            "candidates for reconnection.",
            8,
            4,
        ),
    ),
    ("evaluate_fourier_series", "Evaluate a Fourier series for positions and tangents"),
    ("writhe_gauss_curve", "Compute writhe via Gauss integral"),
    ("estimate_crossing_number", "Estimate crossing number from projections"),
    ("pd_from_curve", "\nCompute a PD code from a closed 3D polygonal curve.\n"),
    # knots: grid kernels and the helicity pipeline
    (
        "compute_biot_savart_velocity_grid",
        "Compute Biot-Savart velocity field from a closed curve at grid points.",
    ),
    ("compute_vorticity_grid", "Compute vorticity from velocity field on a regular grid."),
    ("extract_interior_field", "Extract cubic interior field subset."),
    ("compute_helicity_invariants", "Compute helicity invariants (H_charge, H_mass, a_mu)."),
    ("compute_helicity_from_fourier_block", "Compute helicity invariants from a Fourier block."),
    ("compute_curvature", "Compute discrete curvature from points."),
    # knots: embedded resources and loaded knots
    (
        "format_ideal_ab_header",
        'Format AB metadata as: AB Id="..." Conway="..." L="..." D="..." n="..."',
    ),
    ("LoadedKnot.get_points_array", "Get points as NumPy array (N,3)"),
    # knots: VortexKnotSystem
    (
        "VortexKnotSystem.__init__",
        "Initialize a VortexKnotSystem with optional circulation parameter.",
    ),
    (
        "VortexKnotSystem.initialize_trefoil_knot",
        "Initialize a trefoil knot with given resolution.",
    ),
    (
        "VortexKnotSystem.initialize_figure8_knot",
        "Initialize a figure-eight knot with given resolution.",
    ),
    ("VortexKnotSystem.evolve", "Evolve vortex knot using Biot–Savart dynamics."),
    ("VortexKnotSystem.get_positions", "Get current 3D positions of the knot."),
    ("VortexKnotSystem.get_tangents", "Get current tangent vectors of the knot."),
    # filament_frames
    (
        "compute_frenet_frames",
        "\n        Compute Frenet frames (T, N, B) from 3D filament points.\n"
        "        Returns: (T, N, B) as tuple of lists.\n    ",
    ),
    (
        "compute_curvature_torsion",
        "\n\t\tCompute curvature and torsion from tangent and normal vectors.\n"
        "\t\tReturns: (curvature, torsion) as tuple of lists.\n\t",
    ),
    (
        "evolve_vortex_knot",
        indented("Evolve vortex knot filaments using Biot–Savart dynamics.", 8, 4),
    ),
    ("rk4_integrate", indented("Runge-Kutta 4th order time integrator for vortex elements.", 8, 4)),
    # magnus_bernoulli
    (
        "MagnusBernoulliIntegrator.__init__",
        "Initializes the Magnus-Bernoulli Integrator with foundational VKT constants.",
    ),
    (
        "MagnusBernoulliIntegrator.compute_magnus_force",
        "Computes the transverse Magnus-Curvature force on a vortex segment.",
    ),
    (
        "MagnusBernoulliIntegrator.compute_swirl_coulomb_accel",
        "Computes the exact continuous Swirl-Coulomb radial acceleration.",
    ),
    # gravity_potential
    (
        "compute_gravitational_potential_gradient",
        indented("Compute Ætheric gravitational potential field from vorticity gradients.", 12, 8),
    ),
    (
        "compute_time_dilation_map_sqrt",
        indented(
            "Compute time dilation factors from knot tangential velocities (sqrt method).", 12, 8
        ),
    ),
    (
        "compute_gravitational_potential_direct",
        indented("Compute Æther gravitational potential field from vorticity.", 12, 8),
    ),
    (
        "compute_time_dilation_map_linear",
        indented("Compute local time dilation factor map from tangential velocities.", 12, 8),
    ),
    (
        "compute_gravitational_potential",
        indented("Compute Ætheric gravitational potential field (backward compatibility).", 12, 8),
    ),
    (
        "compute_time_dilation_map",
        indented("Compute time dilation factors (backward compatibility).", 12, 8),
    ),
    # hyperbolic_volume
    (
        "hyperbolic_volume_from_pd",
        "Hyperbolic volume from PD (delegates to Python if no native solver).",
    ),
    # oscillators and thermodynamics
    ("radiation_force", ""),
    ("van_der_pol_dx", ""),
    ("van_der_pol_dy", ""),
    (
        "compute_swirl_field",
        "\n\t\t\t\tCompute 2D swirl force field at a given resolution and time.\n\t\t\t",
    ),
    ("potential_temperature", "Compute potential temperature θ = T (p0/p)^k"),
    ("entropy_from_theta", "Entropy differential ds = cp * dθ / θ"),
    ("entropy_from_pv", "Entropy from pressure and volume ds = NR/(γ-1) * (ln(p)+ln(V))"),
    ("enthalpy", "Enthalpy H = E + pV"),
    # profiles_and_mass_closure
    ("lamb_oseen_velocity", ""),
    ("lamb_oseen_vorticity", ""),
    ("hill_streamfunction", ""),
    ("hill_vorticity", ""),
    ("hill_circulation", ""),
    ("hill_velocity", ""),
    ("GoldenNLSClosure.set_regime", ""),
    ("GoldenNLSClosure.infer_geometric_ratio_safe", ""),
    ("GoldenNLSClosure.relative_error", ""),
    # vorticity_2d
    ("vorticity_z_2D", "Compute 2D vorticity: dv/dx - du/dy"),
    ("local_circulation_density", "Local circulation density (vorticity) via Stokes' theorem"),
    ("solid_body_rotation_vorticity", "Vorticity of solid body rotation: 2 * omega"),
    ("couette_vorticity", "Vorticity of Couette flow: -alpha"),
    ("crocco_relation", "Velocity-curl product equals pressure gradient divided by density"),
    ("rotating_frame_rhs", "Compute rotating frame momentum RHS"),
    ("crocco_gradient", "Compute ∇H from Crocco's theorem"),
    ("baroclinic_term", "Baroclinic torque term"),
    ("compute_vorticity_rhs", "Vorticity transport RHS"),
    # gravity_metrics
    (
        "VKTGravity.compute_beltrami_shear",
        indented("Compute the Beltrami shear metric S = || B x (curl B) ||.", 16, 12),
    ),
    (
        "VKTGravity.compute_gravity_dilation",
        indented(
            "Compute a phenomenological gravity reduction factor G_local\n"
            + " " * 16
            + "driven by EM excitation.",
            16,
            12,
        ),
    ),
    (
        "VKTGravity.compute_helicity_density",
        indented("Compute magnetic helicity density h = A · B.", 16, 12),
    ),
    (
        "VKTGravity.compute_swirl_clock",
        indented("Compute the Swirl Clock factor S_t at each sample.", 16, 12),
    ),
    (
        "VKTGravity.compute_swirl_coulomb_potential",
        indented("Compute the Swirl Coulomb potential V(r) = -Lambda / sqrt(r^2 + r_c^2).", 16, 12),
    ),
    (
        "VKTGravity.compute_swirl_coulomb_force",
        indented("Compute the radial Swirl Coulomb force F_r(r).", 16, 12),
    ),
    (
        "VKTGravity.compute_swirl_energy_density",
        indented("Compute swirl kinetic energy density rho_E = 0.5 * rho_f * ||v||^2.", 16, 12),
    ),
    (
        "VKTGravity.compute_G_swirl",
        indented("Compute the effective Swirl gravitational coupling G_swirl.", 16, 12),
    ),
    # introspection
    (
        "list_bindings",
        "\n"
        "        Return a dictionary of exported names in vktbindings.\n"
        "\n"
        "        Args:\n"
        "          pattern (str|None): optional case-insensitive substring filter.\n"
        "          include_private (bool): include names beginning with '_' if True.\n"
        "\n"
        "        Returns:\n"
        "          dict with keys: 'functions', 'classes', 'attributes', and 'counts'.\n"
        "        Also sets module __all__ = functions + classes (public names).\n"
        "        ",
    ),
]

# Names bound more than once: (start of the signature, docstring) per overload, in the order
# the module registers them.
OVERLOADS = [
    (
        "compute_vorticity",
        [
            (
                "compute_vorticity(grad: ",
                indented(
                    "Compute vorticity vector ω = ∇ × v from the velocity gradient tensor.", 8, 4
                ),
            ),
            ("compute_vorticity(u: ", "Vorticity tools for 2D flows"),
        ],
    ),
    (
        "compute_helicity",
        [
            (
                "compute_helicity(velocity: ",
                indented("Compute helicity ∑ (v · ω) dV over a discretized field.", 8, 4),
            ),
            ("compute_helicity(", indented("Compute helicity H = ∫ v · ω dV.", 8, 4)),
        ],
    ),
]


def binding(name: str):
    """The module attribute or class member called `name` (`Class.member`)."""
    obj = vktbindings
    for part in name.split("."):
        obj = getattr(obj, part)
    return obj


def bound_docstring(fn) -> str:
    """The docstring a single-overload binding was given, without the signature block.

    pybind11 renders __doc__ as the signature line, a blank line, the docstring and a final
    newline; a binding without a docstring has only the signature line and its newline.
    """
    signature, _, rest = fn.__doc__.partition("\n")
    assert signature.startswith(fn.__name__ + "(")
    if not rest:
        return ""
    assert rest.startswith("\n") and rest.endswith("\n")
    return rest[1:-1]


def overload_docs(fn) -> list[tuple[str, str]]:
    """(signature, docstring) per overload, parsed from pybind11's overloaded docstring."""
    header, body = fn.__doc__.split("Overloaded function.\n\n", 1)
    assert header == f"{fn.__name__}(*args, **kwargs)\n"
    parts = re.split(r"(?m)^\d+\. ", body)[1:]
    result = []
    for part in parts:
        signature, _, doc = part.partition("\n\n")
        result.append((signature, doc.removesuffix("\n\n").removesuffix("\n")))
    return result


@pytest.mark.parametrize(("name", "text"), DOCSTRINGS, ids=[name for name, _ in DOCSTRINGS])
def test_docstring(name, text):
    assert bound_docstring(binding(name)) == text


@pytest.mark.parametrize(("name", "overloads"), OVERLOADS, ids=[name for name, _ in OVERLOADS])
def test_overload_docstrings(name, overloads):
    found = overload_docs(binding(name))
    assert len(found) == len(overloads)
    for (signature, doc), (start, text) in zip(found, overloads, strict=True):
        assert signature.startswith(start)
        assert doc == text


@pytest.mark.binding_framework
def test_pybind11_docstring_layout():
    # The parsers above rely on this rendering of signatures and docstrings.
    doc = vktbindings.biot_savart_wire_grid.__doc__
    signature, blank, text, end = doc.split("\n")
    assert signature.startswith("biot_savart_wire_grid(") and blank == "" and end == ""
    assert text == "Biot–Savart of polyline on a 3D grid (midpoint per segment)."
    assert vktbindings.hill_velocity.__doc__.count("\n") == 1
    assert vktbindings.compute_vorticity.__doc__.startswith(
        "compute_vorticity(*args, **kwargs)\nOverloaded function.\n\n1. compute_vorticity("
    )
