/*
 * Registers the vortex profile functions, the DensityRegime enum and the GoldenNLSClosure class.
 * The class's instance methods go through method(), so a self of the wrong type is refused with
 * TypeError, while its static helpers are bound directly.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "gravity/golden_nls_closure.hpp"
#include "gravity/vortex_profiles.hpp"

namespace vkt::bindings {

void register_profiles_and_mass_closure(py::module_ &m) {
    // The profile functions take their arguments positionally (arg0, arg1, ...).
    m.def("lamb_oseen_velocity", &lamb_oseen_velocity);
    m.def("lamb_oseen_vorticity", &lamb_oseen_vorticity);
    m.def("hill_streamfunction", &hill_streamfunction);
    m.def("hill_vorticity", &hill_vorticity);
    m.def("hill_circulation", &hill_circulation);
    m.def("hill_velocity", &hill_velocity);

    using Regime = GoldenNLSClosure::DensityRegime;
    // Because of export_values, EFFECTIVE_FLUID and CORE_DOMINATED are reachable both as module
    // attributes and as DensityRegime members.
    py::enum_<Regime>(m, "DensityRegime")
        .value("EFFECTIVE_FLUID", Regime::EFFECTIVE_FLUID)
        .value("CORE_DOMINATED", Regime::CORE_DOMINATED)
        .export_values();

    // The value is read once at compile time, so the three methods that default target_mass share
    // one value, and it shows in each of their Python signatures.
    constexpr double target = GoldenNLSClosure::default_target_mass;
    // The constructor defaults to CORE_DOMINATED. Because set_regime and get_active_density carry
    // no py::arg, their Python parameters are positional only, unlike every other method here.
    py::class_<GoldenNLSClosure>(m, "GoldenNLSClosure")
        .def(py::init<Regime>(), py::arg("regime") = Regime::CORE_DOMINATED)
        .def("set_regime", method(&GoldenNLSClosure::set_regime))
        .def("get_active_density", method(&GoldenNLSClosure::get_active_density))
        .def("calculate_loop_energy", method(&GoldenNLSClosure::calculate_loop_energy),
             py::arg("R"))
        .def("calculate_loop_mass", method(&GoldenNLSClosure::calculate_loop_mass), py::arg("R"))
        .def("calculate_screened_mass", method(&GoldenNLSClosure::calculate_screened_mass),
             py::arg("bare_mass"), py::arg("double_k"))
        .def("infer_geometric_ratio", method(&GoldenNLSClosure::infer_geometric_ratio),
             py::arg("target_mass") = target, py::arg("tolerance") = 1e-12,
             py::arg("max_iter") = 100)
        .def("infer_geometric_ratio_safe", method(&GoldenNLSClosure::infer_geometric_ratio_safe),
             py::arg("target_mass") = target, py::arg("x0") = 1.0, py::arg("x_min") = 1e-6,
             py::arg("x_max") = 10.0, py::arg("x_tol") = 1e-12, py::arg("f_tol") = 1e-12,
             py::arg("max_iter") = 100)
        .def("geometric_ratio_residual", method(&GoldenNLSClosure::geometric_ratio_residual),
             py::arg("x"), py::arg("target_mass") = target)
        .def_static("infer_effective_base", &GoldenNLSClosure::infer_effective_base,
                    py::arg("ratio"), py::arg("exponent_n"))
        .def_static("predicted_ratio_from_base", &GoldenNLSClosure::predicted_ratio_from_base,
                    py::arg("base"), py::arg("exponent_n"))
        .def_static("relative_error", &GoldenNLSClosure::relative_error, py::arg("predicted"),
                    py::arg("observed"));
}

} // namespace vkt::bindings
