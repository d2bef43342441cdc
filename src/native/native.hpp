#pragma once
// Registration functions of vkt._native, one per feature group.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace vkt::native {

namespace py = pybind11;

void register_arrays(py::module_ &m);   // NumPy fast paths of the curve kernels
void register_filament(py::module_ &m); // vortex filament dynamics and diagnostics
void register_hypvol(py::module_ &m);   // hyperbolic volume of a knot from its PD code
void register_limits(py::module_ &m);   // the memory and work limits of one call
void register_topology(py::module_ &m); // knot diagrams and their invariants

} // namespace vkt::native
