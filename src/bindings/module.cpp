/*
 * Builds the Python module: it sets the docstring, installs the Ctrl-C handling, then binds every
 * group by calling its registration function.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

PYBIND11_MODULE(vktbindings, m) {
    using namespace vkt::bindings;
    m.doc() = "VKT Core Bindings (backwards compatibility alias)";
    // Runs before any group is bound. The calls below keep registration.hpp's order, because
    // compute_vorticity and compute_helicity get overloads from two groups and the earlier call's
    // overload is tried first.
    register_interrupt_translator();
    register_biot_savart(m);
    register_fluid_formulas(m);
    register_magnetic_fields(m);
    register_periodic_curl(m);
    register_fourier_block(m);
    register_knot_parsers(m);
    register_fourier_curve(m);
    register_curve_invariants(m);
    register_pd_code(m);
    register_grid_helicity(m);
    register_discrete_curvature(m);
    register_knot_resources(m);
    register_loaded_knots(m);
    register_vortex_knot_system(m);
    register_filament_frames(m);
    register_magnus_bernoulli(m);
    register_gravity_potential(m);
    register_hyperbolic_volume(m);
    register_oscillators(m);
    register_thermodynamics(m);
    register_time_evolution(m);
    register_profiles_and_mass_closure(m);
    register_vorticity_2d(m);
    register_gravity_metrics(m);
    register_introspection(m);
}
