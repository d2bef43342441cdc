/*
 * Exposes VKTGravity's field metrics and swirl-Coulomb formulas as static methods that take NumPy
 * arrays. Each vector-field argument is converted as (N, 3) rows with one shared message, and each
 * radius argument as a 1D array, before the core function runs. Nothing here releases the GIL.
 * Defaults for the swirl speed and the speed of light come from gravity/constants.hpp.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "gravity/constants.hpp"
#include "gravity/vkt_gravity.hpp"

#include <stdexcept>
#include <vector>

namespace vkt::bindings {

namespace {

/// The message of every (N, 3) vector-field argument.
constexpr const char *field_shape_message = "Expected array with shape (N, 3)";

/// Samples of an (N,) radii argument.
std::vector<double> radius_samples(const CArray &a) {
    // Only ndim is checked, so a 2D (N, 1) array is rejected rather than flattened.
    if (a.ndim() != 1) {
        throw std::invalid_argument("Expected 1D array with shape (N,)");
    }
    // The samples are copied into a vector, so the core function never sees the NumPy buffer.
    return values_as_vector(a);
}

} // namespace

// compute_G_swirl, bound last, is the one method taken by pointer: its arguments are all scalars,
// and c defaults to speed_of_light.
void register_gravity_metrics(py::module_ &m) {
    // No constructor is bound: the class is a namespace of static methods.
    py::class_<VKTGravity>(m, "VKTGravity")
        .def_static(
            "compute_beltrami_shear",
            [](const CArray &B_field, const CArray &Curl_B) {
                // Both fields are converted before the call, so the first malformed one raises.
                // Their row counts are not compared here.
                const Polyline b = n3_rows(B_field, field_shape_message);
                const Polyline curl = n3_rows(Curl_B, field_shape_message);
                return VKTGravity::compute_beltrami_shear(b, curl);
            },
            py::arg("B_field"), py::arg("Curl_B"), R"(
                Compute the Beltrami shear metric S = || B x (curl B) ||.
            )")
        .def_static(
            "compute_gravity_dilation",
            [](const CArray &B_field, double omega_drive, double v_swirl, double B_saturation) {
                // v_swirl defaults to default_swirl_speed and B_saturation to 100.0; omega_drive
                // is required.
                return VKTGravity::compute_gravity_dilation(n3_rows(B_field, field_shape_message),
                                                            omega_drive, v_swirl, B_saturation);
            },
            py::arg("B_field"), py::arg("omega_drive"), py::arg("v_swirl") = default_swirl_speed,
            py::arg("B_saturation") = 100.0, R"(
                Compute a phenomenological gravity reduction factor G_local
                driven by EM excitation.
            )")
        .def_static(
            "compute_helicity_density",
            [](const CArray &A_field, const CArray &B_field) {
                // A and B are converted in argument order, so a malformed A_field is reported
                // first.
                const Polyline a = n3_rows(A_field, field_shape_message);
                const Polyline b = n3_rows(B_field, field_shape_message);
                return VKTGravity::compute_helicity_density(a, b);
            },
            py::arg("A_field"), py::arg("B_field"), R"(
                Compute magnetic helicity density h = A · B.
            )")
        .def_static(
            "compute_swirl_clock",
            [](const CArray &v_swirl_field, double c) {
                // c defaults to speed_of_light.
                return VKTGravity::compute_swirl_clock(n3_rows(v_swirl_field, field_shape_message),
                                                       c);
            },
            py::arg("v_swirl_field"), py::arg("c") = speed_of_light, R"(
                Compute the Swirl Clock factor S_t at each sample.
            )")
        .def_static(
            "compute_swirl_coulomb_potential",
            [](const CArray &radii, double Lambda, double r_c) {
                // Lambda and r_c are required and passed through unchecked.
                return VKTGravity::compute_swirl_coulomb_potential(radius_samples(radii), Lambda,
                                                                   r_c);
            },
            py::arg("radii"), py::arg("Lambda"), py::arg("r_c"), R"(
                Compute the Swirl Coulomb potential V(r) = -Lambda / sqrt(r^2 + r_c^2).
            )")
        .def_static(
            "compute_swirl_coulomb_force",
            [](const CArray &radii, double Lambda, double r_c) {
                return VKTGravity::compute_swirl_coulomb_force(radius_samples(radii), Lambda, r_c);
            },
            py::arg("radii"), py::arg("Lambda"), py::arg("r_c"), R"(
                Compute the radial Swirl Coulomb force F_r(r).
            )")
        .def_static(
            "compute_swirl_energy_density",
            [](const CArray &v_field, double rho_f) {
                return VKTGravity::compute_swirl_energy_density(
                    n3_rows(v_field, field_shape_message), rho_f);
            },
            py::arg("v_field"), py::arg("rho_f"), R"(
                Compute swirl kinetic energy density rho_E = 0.5 * rho_f * ||v||^2.
            )")
        .def_static("compute_G_swirl", &VKTGravity::compute_G_swirl, py::arg("v_swirl"),
                    py::arg("t_p"), py::arg("F_max"), py::arg("r_c"), py::arg("c") = speed_of_light,
                    R"(
                Compute the effective Swirl gravitational coupling G_swirl.
            )");
}

} // namespace vkt::bindings
