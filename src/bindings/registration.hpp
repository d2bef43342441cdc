#pragma once
// One registration function per binding group. The module body calls them in this order,
// and each binds its names in the order the module exposes them. Two module-level names
// (compute_vorticity, compute_helicity) are bound by two groups; the earlier group's
// function comes first in the overload list, so the order here is part of the interface.

#include <pybind11/pybind11.h>

namespace vkt::bindings {

void register_biot_savart(pybind11::module_ &m);               // BiotSavart and its wrappers
void register_fluid_formulas(pybind11::module_ &m);            // fluid-dynamics formulas
void register_magnetic_fields(pybind11::module_ &m);           // dipole, wire, vector potential
void register_periodic_curl(pybind11::module_ &m);             // curl3d_central
void register_fourier_block(pybind11::module_ &m);             // FourierBlock
void register_knot_parsers(pybind11::module_ &m);              // ideal records, file readers
void register_fourier_curve(pybind11::module_ &m);             // Fourier curve geometry
void register_curve_invariants(pybind11::module_ &m);          // writhe, linking, crossings
void register_pd_code(pybind11::module_ &m);                   // pd_from_curve
void register_grid_helicity(pybind11::module_ &m);             // grid fields, helicity
void register_discrete_curvature(pybind11::module_ &m);        // compute_curvature
void register_knot_resources(pybind11::module_ &m);            // embedded knot and ideal texts
void register_loaded_knots(pybind11::module_ &m);              // LoadedKnot, load_all_knots
void register_vortex_knot_system(pybind11::module_ &m);        // VortexKnotSystem
void register_filament_frames(pybind11::module_ &m);           // frames and explicit steps
void register_magnus_bernoulli(pybind11::module_ &m);          // MagnusBernoulliIntegrator
void register_gravity_potential(pybind11::module_ &m);         // potentials, time dilation
void register_hyperbolic_volume(pybind11::module_ &m);         // hyperbolic_volume_from_pd
void register_oscillators(pybind11::module_ &m);               // oscillator and swirl field
void register_thermodynamics(pybind11::module_ &m);            // thermodynamic formulas
void register_time_evolution(pybind11::module_ &m);            // TimeEvolution
void register_profiles_and_mass_closure(pybind11::module_ &m); // vortex profiles, closure
void register_vorticity_2d(pybind11::module_ &m);              // two-dimensional vorticity
void register_gravity_metrics(pybind11::module_ &m);           // VKTGravity
void register_introspection(pybind11::module_ &m);             // list_bindings

} // namespace vkt::bindings
