"""The module's names in registration order, one tuple per registration step.

The module body binds these groups in this order; `compute_vorticity` and `compute_helicity`
appear twice because a later group adds a second overload to the function an earlier group
created (the name keeps its first position in the module's dictionary).
"""

# The name lists are packed several to a line, as tables, so the formatter leaves them.
# fmt: off
REGISTRATION_STEPS = (
    ("biot_savart", ("BiotSavart", "biot_savart_velocity", "biot_savart_velocity_grid")),
    (
        "fluid_formulas",
        (
            "compute_pressure_field", "compute_velocity_magnitude", "evolve_positions_euler",
            "compute_vorticity", "swirl_clock_rate", "vorticity_from_curvature",
            "vortex_pressure_drop", "vortex_transverse_pressure_diff", "swirl_energy",
            "kairos_energy_trigger", "compute_helicity", "potential_vorticity",
            "is_incompressible", "circulation_surface_integral", "enstrophy",
            "compute_bernoulli_pressure", "pressure_gradient", "laplacian_phi", "grad_phi",
            "bernoulli_pressure_potential", "compute_kinetic_energy", "rossby_number",
            "ekman_number", "cylinder_mass", "cylinder_inertia", "torque",
        ),
    ),
    (
        "magnetic_fields",
        (
            "dipole_field_at_point", "biot_savart_wire_grid", "dipole_ring_field_grid",
            "biot_savart_vector_potential_grid",
        ),
    ),
    ("periodic_curl", ("curl3d_central",)),
    (
        "knots",
        (
            "FourierBlock", "IdealABComponent", "IdealABBlock", "fourier_knot",
            "parse_fseries_multi", "parse_ideal_txt_multi", "parse_ideal_txt_from_string",
            "index_of_ideal_id", "index_of_largest_block", "evaluate_fourier_block",
            "evaluate_with_derivatives", "curvature_exact", "length_exact",
            "bending_energy_exact", "mode_energies", "min_self_distance_sampled",
            "min_self_distance_exactish", "GeometricDescriptors", "describe_fourier_block",
            "fourier_knot_eval", "FourierResult", "compute_writhe", "compute_linking_number",
            "compute_twist", "compute_centerline_helicity", "detect_reconnection_candidates",
            "evaluate_fourier_series", "writhe_gauss_curve", "estimate_crossing_number",
            "pd_from_curve", "compute_biot_savart_velocity_grid", "compute_vorticity_grid",
            "extract_interior_field", "compute_helicity_invariants",
            "compute_helicity_from_fourier_block", "compute_curvature",
            "get_embedded_ideal_files", "load_embedded_ideal_text", "parse_embedded_ideal_txt",
            "parse_embedded_ideal_ab_by_id", "format_ideal_ab_header", "get_embedded_knot_files",
            "parse_fseries_from_string", "load_embedded_knot_block", "evaluate_ideal_component",
            "evaluate_ideal_ab_components", "LoadedKnot", "load_all_knots", "VortexKnotSystem",
        ),
    ),
    (
        "filament_frames",
        (
            "compute_frenet_frames", "compute_curvature_torsion", "compute_helicity",
            "evolve_vortex_knot", "rk4_integrate",
        ),
    ),
    ("magnus_bernoulli", ("MagnusBernoulliIntegrator",)),
    (
        "gravity_potential",
        (
            "compute_gravitational_potential_gradient", "compute_time_dilation_map_sqrt",
            "compute_gravitational_potential_direct", "compute_time_dilation_map_linear",
            "compute_gravitational_potential", "compute_time_dilation_map",
        ),
    ),
    ("hyperbolic_volume", ("hyperbolic_volume_from_pd",)),
    ("oscillators", ("radiation_force", "van_der_pol_dx", "van_der_pol_dy", "compute_swirl_field")),
    (
        "thermodynamics",
        ("potential_temperature", "entropy_from_theta", "entropy_from_pv", "enthalpy"),
    ),
    ("time_evolution", ("TimeEvolution",)),
    (
        "profiles_and_mass_closure",
        (
            "lamb_oseen_velocity", "lamb_oseen_vorticity", "hill_streamfunction",
            "hill_vorticity", "hill_circulation", "hill_velocity", "DensityRegime",
            "EFFECTIVE_FLUID", "CORE_DOMINATED", "GoldenNLSClosure",
        ),
    ),
    (
        "vorticity_2d",
        (
            "vorticity_z_2D", "local_circulation_density", "solid_body_rotation_vorticity",
            "couette_vorticity", "crocco_relation", "compute_vorticity", "rotating_frame_rhs",
            "crocco_gradient", "baroclinic_term", "compute_vorticity_rhs",
        ),
    ),
    ("gravity_metrics", ("VKTGravity",)),
    ("introspection", ("list_bindings",)),
)

# How `list_bindings` sorts the table: these names are classes (the enumeration included) and
# these are plain attributes (the exported enumeration members); every other name is a function.
CLASS_NAMES = {
    "BiotSavart", "FourierBlock", "IdealABComponent", "IdealABBlock", "fourier_knot",
    "GeometricDescriptors", "FourierResult", "LoadedKnot", "VortexKnotSystem",
    "MagnusBernoulliIntegrator", "TimeEvolution", "DensityRegime", "GoldenNLSClosure",
    "VKTGravity",
}
ATTRIBUTE_NAMES = ("EFFECTIVE_FLUID", "CORE_DOMINATED")
# fmt: on


def expected_names() -> list[str]:
    """Module attribute names in the order the module body first binds them."""
    seen: dict[str, None] = {}
    for _group, names in REGISTRATION_STEPS:
        for name in names:
            seen.setdefault(name, None)
    return list(seen)


def expected_classification() -> dict[str, list[str]]:
    """The `list_bindings` lists of the registered names, each in registration order."""
    names = [name for name in expected_names() if name != "list_bindings"]
    return {
        "functions": [n for n in names if n not in CLASS_NAMES and n not in ATTRIBUTE_NAMES],
        "classes": [n for n in names if n in CLASS_NAMES],
        "attributes": [n for n in names if n in ATTRIBUTE_NAMES],
    }
