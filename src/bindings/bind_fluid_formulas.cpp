/*
 * Binds fluid formulas to Python with named arguments. Functions whose parameters convert directly
 * are bound by pointer. Those taking lists or polylines go through lambdas that forward the
 * converted copies. No binding here releases the GIL. evolve_positions_euler is the one binding
 * that changes an argument, writing the stepped points back into the caller's list.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "formulas/fluid_formulas.hpp"

#include <vector>

namespace vkt::bindings {

// Doubles names the plain list-of-floats argument type shared by the scalar-field formulas below.
void register_fluid_formulas(py::module_ &m) {
    using Doubles = std::vector<double>;

    m.def(
        "compute_pressure_field",
        [](const Doubles &velocity_magnitude, double rho_ae, double P_infinity) {
            // rho_ae and P_infinity have no defaults here, unlike compute_bernoulli_pressure
            // below, so all three arguments are required.
            return compute_pressure_field(velocity_magnitude, rho_ae, P_infinity);
        },
        py::arg("velocity_magnitude"), py::arg("rho_ae"), py::arg("P_infinity"), R"(
        Compute Bernoulli pressure field from velocity magnitude:
            P = P_infinity - 0.5 * rho_ae * |v|^2
    )");
    m.def(
        "compute_velocity_magnitude",
        [](const Polyline &velocity) { return compute_velocity_magnitude(velocity); },
        py::arg("velocity"), R"(
        Compute magnitude |v| from vector velocity field.
    )");
    m.def(
        "evolve_positions_euler",
        [](PolylineArg positions, const Polyline &velocity, double dt) {
            // The Euler step changes positions.points in place. The lambda returns nothing, so
            // Python gets None and sees the result only through the written-back list.
            evolve_positions_euler(positions.points, velocity, dt);
            // The list the caller passed receives the moved points; the converted copy alone
            // would drop the update.
            write_back_to_list(positions);
        },
        py::arg("positions"), py::arg("velocity"), py::arg("dt"), R"(
        Euler-step update of particle positions from velocity vectors.
    )");
    // grad is converted into a Tensor3 copy, and the vorticity vector computed from it is
    // returned.
    m.def(
        "compute_vorticity", [](const Tensor3 &grad) { return compute_vorticity(grad); },
        py::arg("grad"), R"(
        Compute vorticity vector ω = ∇ × v from the velocity gradient tensor.
    )");
    // Bound by function pointer: pybind11 converts the scalar arguments and return value directly,
    // with no lambda between.
    m.def("swirl_clock_rate", &swirl_clock_rate, py::arg("dv_dx"), py::arg("du_dy"), R"(
        Swirl clock rate 0.5 * (dv/dx - du/dy).
    )");
    m.def("vorticity_from_curvature", &vorticity_from_curvature, py::arg("Vc"), py::arg("R"), R"(
        Vorticity magnitude for curved flow V/R.
    )");
    m.def("vortex_pressure_drop", &vortex_pressure_drop, py::arg("rho"), py::arg("c"), R"(
        Pressure drop 0.5 * ρ * c^2 in a vortex core.
    )");
    m.def("vortex_transverse_pressure_diff", &vortex_transverse_pressure_diff, py::arg("rho"),
          py::arg("c"), R"(
        Transverse pressure difference 0.25 * ρ * c^2.
    )");
    m.def("swirl_energy", &swirl_energy, py::arg("rho"), py::arg("omega"), R"(
        Rotational kinetic energy density (1/2) * ρ * ω^2.
    )");
    // Ce is the third required argument; the trigger result is returned exactly as the C++
    // function gives it.
    m.def("kairos_energy_trigger", &kairos_energy_trigger, py::arg("rho"), py::arg("omega"),
          py::arg("Ce"), R"(
        Trigger when swirl energy exceeds 0.5 * ρ * Ce^2.
    )");
    // Both this name and the two-argument compute_helicity are registered with m.def. If both land
    // on the same module, pybind11 chains them as overloads chosen by argument count.
    m.def(
        "compute_helicity",
        [](const Polyline &velocity, const Polyline &vorticity, double dV) {
            return compute_helicity(velocity, vorticity, dV);
        },
        py::arg("velocity"), py::arg("vorticity"), py::arg("dV"), R"(
        Compute helicity ∑ (v · ω) dV over a discretized field.
    )");
    m.def("potential_vorticity", &potential_vorticity, py::arg("fa"), py::arg("zeta_r"),
          py::arg("h"), R"(
        Potential vorticity (fa + ζ_r) / h.
    )");
    // The three partial derivatives are passed as given; any tolerance used to judge
    // "approximately zero" lies in is_incompressible, not here.
    m.def("is_incompressible", &is_incompressible, py::arg("dudx"), py::arg("dvdy"),
          py::arg("dwdz"), R"(
        Determine if flow is incompressible by checking that the
        divergence of the velocity field is approximately zero.
    )");
    m.def(
        "circulation_surface_integral",
        [](const Polyline &omega_field, const Polyline &dA_field) {
            // Both fields are converted to Polyline copies before the call; their lengths are not
            // compared here.
            return circulation_surface_integral(omega_field, dA_field);
        },
        py::arg("omega_field"), py::arg("dA_field"),
        "Circulation as surface integral of vorticity dot area vector.\n\t");
    m.def(
        "enstrophy",
        [](const Doubles &omega_squared, const Doubles &ds_area) {
            // Both lists are forwarded as converted; the binding does not check that they have
            // equal length.
            return enstrophy(omega_squared, ds_area);
        },
        py::arg("omega_squared"), py::arg("ds_area"),
        "Enstrophy as sum of squared vorticity weighted by area.\n\t");
    m.def(
        "compute_bernoulli_pressure",
        [](const Doubles &velocity_magnitude, double rho, double p_inf) {
            // rho defaults to 7e-7 and p_inf to 0.0, so the function can be called with the
            // magnitudes alone.
            return compute_bernoulli_pressure(velocity_magnitude, rho, p_inf);
        },
        py::arg("velocity_magnitude"), py::arg("rho") = 7e-7, py::arg("p_inf") = 0.0,
        "Compute Bernoulli pressure field from velocity magnitude.\n\t");
    // dx and dy both default to 1.0, so unit grid spacing is assumed unless given.
    m.def("pressure_gradient", &pressure_gradient, py::arg("pressure_field"), py::arg("dx") = 1.0,
          py::arg("dy") = 1.0, "Compute spatial pressure gradient vector field.\n\t");
    m.def("laplacian_phi", &laplacian_phi, py::arg("d2phidx2"), py::arg("d2phidy2"),
          py::arg("d2phidz2"), "Compute Laplacian of potential function.\n\t");
    m.def("grad_phi", &grad_phi, py::arg("phi_grad"),
          "Compute gradient of potential function.\n\t");
    m.def("bernoulli_pressure_potential", &bernoulli_pressure_potential,
          py::arg("velocity_squared"), py::arg("Vc"),
          "Compute Bernoulli pressure from potential flow.\n\t");
    m.def(
        "compute_kinetic_energy",
        [](const Polyline &velocity, double rho_ae) {
            // rho_ae is required; velocity is converted to a Polyline copy before the call.
            return compute_kinetic_energy(velocity, rho_ae);
        },
        py::arg("velocity"), py::arg("rho_ae"),
        "Compute kinetic energy E = (1/2) * ρ * ∑ |v|^2.\n\t");
    // The dimensionless-number and rigid-body formulas below are bound by pointer, so each Python
    // call maps straight onto the C++ function.
    m.def("rossby_number", &rossby_number, py::arg("U"), py::arg("omega"), py::arg("d"),
          "Rossby number: Ro = U / (2Ωd).\n\t");
    m.def("ekman_number", &ekman_number, py::arg("nu"), py::arg("omega"), py::arg("H"),
          "Ekman number: Ek = ν / (Ω H²).\n\t");
    m.def("cylinder_mass", &cylinder_mass, py::arg("rho"), py::arg("R"), py::arg("H"),
          "Cylinder mass: m = ρ π R² H.\n\t");
    m.def("cylinder_inertia", &cylinder_inertia, py::arg("mass"), py::arg("R"),
          "Moment of inertia: I = (1/2) m R².\n\t");
    m.def("torque", &torque, py::arg("inertia"), py::arg("alpha"), "Torque: τ = I α.\n\t");
}

} // namespace vkt::bindings
