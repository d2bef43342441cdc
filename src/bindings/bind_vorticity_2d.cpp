/*
 * Binds the 2D vorticity and vorticity transport formulas under keyword names. It also adds a
 * lambda overload of compute_vorticity that takes u and v as flat lists together with the grid
 * sizes and spacings.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "formulas/vorticity_2d.hpp"

#include <vector>

namespace vkt::bindings {

void register_vorticity_2d(py::module_ &m) {
    // Each py::arg list must name exactly as many arguments as the C++ function takes, because
    // pybind11 rejects a mismatched count at compile time.
    m.def("vorticity_z_2D", &vorticity_z_2D, py::arg("dv_dx"), py::arg("du_dy"),
          "Compute 2D vorticity: dv/dx - du/dy");
    m.def("local_circulation_density", &local_circulation_density, py::arg("dv_dx"),
          py::arg("du_dy"), "Local circulation density (vorticity) via Stokes' theorem");
    m.def("solid_body_rotation_vorticity", &solid_body_rotation_vorticity, py::arg("omega"),
          "Vorticity of solid body rotation: 2 * omega");
    m.def("couette_vorticity", &couette_vorticity, py::arg("alpha"),
          "Vorticity of Couette flow: -alpha");
    m.def("crocco_relation", &crocco_relation, py::arg("vorticity"), py::arg("rho"),
          py::arg("pressure_gradient"),
          "Velocity-curl product equals pressure gradient divided by density");
    // Second overload of compute_vorticity: the module already holds the tensor version.
    m.def(
        "compute_vorticity",
        [](const std::vector<double> &u, const std::vector<double> &v, int nx, int ny, double dx,
           double dy) { return compute_vorticity(u, v, nx, ny, dx, dy); },
        py::arg("u"), py::arg("v"), py::arg("nx"), py::arg("ny"), py::arg("dx"), py::arg("dy"),
        "Vorticity tools for 2D flows");
    // These keyword names belong to each binding on its own: for example, omega here and omega in
    // compute_vorticity_rhs reach whichever parameter sits at that position in each function.
    m.def("rotating_frame_rhs", &rotating_frame_rhs, py::arg("velocity"), py::arg("vorticity"),
          py::arg("grad_phi"), py::arg("grad_p"), py::arg("omega"), py::arg("rho"),
          "Compute rotating frame momentum RHS");
    m.def("crocco_gradient", &crocco_gradient, py::arg("velocity"), py::arg("vorticity"),
          py::arg("grad_phi"), py::arg("grad_p"), py::arg("rho"),
          "Compute ∇H from Crocco's theorem");
    m.def("baroclinic_term", &baroclinic_term, py::arg("grad_rho"), py::arg("grad_p"),
          py::arg("rho"), "Baroclinic torque term");
    m.def("compute_vorticity_rhs", &compute_vorticity_rhs, py::arg("omega"), py::arg("grad_u"),
          py::arg("div_u"), py::arg("grad_rho"), py::arg("grad_p"), py::arg("rho"),
          "Vorticity transport RHS");
}

} // namespace vkt::bindings
