#pragma once
// Conversions shared by every binding source: Vec3 and Polyline (through pybind11's STL
// casters), the NumPy parameter kinds, the shared shape checks and result arrays.
//
// Exceptions thrown by the core reach Python through pybind11's standard translation:
//   std::invalid_argument, std::domain_error, std::length_error -> ValueError
//   std::out_of_range -> IndexError
//   std::runtime_error and other std::exception -> RuntimeError
//   std::bad_alloc -> MemoryError
//   py::error_already_set (a pending Python error) -> passes through unchanged

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "types.hpp"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace vkt::bindings {

namespace py = pybind11;

/// C-contiguous float64 array parameter: anything NumPy turns into float64, copied unless it
/// already is a C-contiguous float64 array.
using CArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

/// float64 array parameter: converted when needed; a float64 array passes with its strides.
using F64Array = py::array_t<double, py::array::forcecast>;

/// ndarray parameter: any numpy.ndarray, any dtype, no conversion at the boundary.
using NDArray = py::array;

/// True when the array has exactly two dimensions with 3 columns.
inline bool has_shape_n3(const py::array &a) { return a.ndim() == 2 && a.shape(1) == 3; }

/// Rows of an (N, 3) array, read through its strides. The caller checks the shape first.
template <int Flags> Polyline rows_as_polyline(const py::array_t<double, Flags> &a) {
    const auto view = a.template unchecked<2>();
    Polyline out(static_cast<std::size_t>(view.shape(0)));
    for (py::ssize_t i = 0; i < view.shape(0); ++i) {
        out[static_cast<std::size_t>(i)] = {view(i, 0), view(i, 1), view(i, 2)};
    }
    return out;
}

/// The points of a curve given as an (N, 3) array (any numeric dtype, cast to float64).
/// Shared by the curve operations that take an array; the message is theirs.
inline Polyline curve_array_points(const CArray &a) {
    if (!has_shape_n3(a)) {
        throw std::invalid_argument("pd_from_curve: expected array with shape (N,3)");
    }
    return rows_as_polyline(a);
}

/// A new one-dimensional float64 array holding the values in order.
inline py::array_t<double> values_as_array(const std::vector<double> &values) {
    py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
    auto view = out.mutable_unchecked<1>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        view(static_cast<py::ssize_t>(i)) = values[i];
    }
    return out;
}

/// A new C-contiguous (M, 3) float64 array holding the points in order.
inline py::array_t<double> polyline_as_array(const Polyline &points) {
    py::array_t<double> out({static_cast<py::ssize_t>(points.size()), py::ssize_t{3}});
    auto view = out.mutable_unchecked<2>();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto row = static_cast<py::ssize_t>(i);
        view(row, 0) = points[i][0];
        view(row, 1) = points[i][1];
        view(row, 2) = points[i][2];
    }
    return out;
}

} // namespace vkt::bindings
