#pragma once
// Registration functions of vkt._native, one per feature group.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace vkt::native {

namespace py = pybind11;

void register_arrays(py::module_ &m);   // NumPy fast paths of the curve kernels
void register_filament(py::module_ &m); // vortex filament dynamics and diagnostics

} // namespace vkt::native
