#pragma once
// Fast conversion of the common point and value lists. pybind11's list caster converts a list
// of N points through about ten Python API calls per number; the casters below read a plain
// list or tuple of plain lists or tuples of floats and ints, and a float64 ndarray, directly.
// Anything else (and any element the fast reader does not take) goes to pybind11's caster, so
// what is accepted, the values read and the errors raised are exactly pybind11's.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstddef>
#include <vector>

namespace vkt::bindings::fast {

/// A plain float or int read as pybind11's float caster reads it (ints through
/// PyFloat_AsDouble as well, so an int too large for a double is left to pybind11).
inline bool read_number(PyObject *item, double &out) {
    if (PyFloat_CheckExact(item)) {
        out = PyFloat_AS_DOUBLE(item);
        return true;
    }
    if (PyLong_CheckExact(item)) {
        const double d = PyFloat_AsDouble(item);
        if (d == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        out = d;
        return true;
    }
    return false;
}

/// A plain list or tuple: its items without a call per item.
inline bool plain_sequence(PyObject *obj, PyObject **&items, Py_ssize_t &size) {
    if (PyList_CheckExact(obj)) {
        items = PySequence_Fast_ITEMS(obj);
        size = PyList_GET_SIZE(obj);
        return true;
    }
    if (PyTuple_CheckExact(obj)) {
        items = PySequence_Fast_ITEMS(obj);
        size = PyTuple_GET_SIZE(obj);
        return true;
    }
    return false;
}

/// A numpy.ndarray (not a subclass such as numpy.matrix, whose rows iterate differently) of
/// native float64 with `ndim` dimensions, the last of extent `columns` when ndim is 2.
inline bool plain_float64_array(pybind11::handle obj, int ndim, pybind11::ssize_t columns) {
    static PyObject *ndarray_type =
        pybind11::object(pybind11::module_::import("numpy").attr("ndarray")).release().ptr();
    if (reinterpret_cast<PyObject *>(Py_TYPE(obj.ptr())) != ndarray_type ||
        !pybind11::isinstance<pybind11::array_t<double>>(obj)) {
        return false;
    }
    const auto a = pybind11::reinterpret_borrow<pybind11::array>(obj);
    return a.ndim() == ndim && (ndim == 1 || a.shape(1) == columns);
}

/// Points from a plain list/tuple of plain 3-item lists/tuples, or an (N, 3) float64 ndarray.
inline bool read_points(pybind11::handle src, std::vector<std::array<double, 3>> &out) {
    PyObject **rows = nullptr;
    Py_ssize_t n = 0;
    if (plain_sequence(src.ptr(), rows, n)) {
        out.resize(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject **xyz = nullptr;
            Py_ssize_t size = 0;
            if (!plain_sequence(rows[i], xyz, size) || size != 3) {
                return false;
            }
            auto &p = out[static_cast<std::size_t>(i)];
            if (!read_number(xyz[0], p[0]) || !read_number(xyz[1], p[1]) ||
                !read_number(xyz[2], p[2])) {
                return false;
            }
        }
        return true;
    }
    if (plain_float64_array(src, 2, 3)) {
        const auto a = pybind11::reinterpret_borrow<pybind11::array_t<double>>(src);
        const auto view = a.unchecked<2>();
        out.resize(static_cast<std::size_t>(view.shape(0)));
        for (pybind11::ssize_t i = 0; i < view.shape(0); ++i) {
            out[static_cast<std::size_t>(i)] = {view(i, 0), view(i, 1), view(i, 2)};
        }
        return true;
    }
    return false;
}

/// Values from a plain list/tuple of floats and ints, or a 1-D float64 ndarray.
inline bool read_values(pybind11::handle src, std::vector<double> &out) {
    PyObject **items = nullptr;
    Py_ssize_t n = 0;
    if (plain_sequence(src.ptr(), items, n)) {
        out.resize(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (!read_number(items[i], out[static_cast<std::size_t>(i)])) {
                return false;
            }
        }
        return true;
    }
    if (plain_float64_array(src, 1, 0)) {
        const auto a = pybind11::reinterpret_borrow<pybind11::array_t<double>>(src);
        const auto view = a.unchecked<1>();
        out.resize(static_cast<std::size_t>(view.shape(0)));
        for (pybind11::ssize_t i = 0; i < view.shape(0); ++i) {
            out[static_cast<std::size_t>(i)] = view(i);
        }
        return true;
    }
    return false;
}

} // namespace vkt::bindings::fast

namespace pybind11::detail {

template <>
struct type_caster<std::vector<std::array<double, 3>>>
    : list_caster<std::vector<std::array<double, 3>>, std::array<double, 3>> {
    bool load(handle src, bool convert) {
        if (src && vkt::bindings::fast::read_points(src, value)) {
            return true;
        }
        value.clear();
        return list_caster::load(src, convert);
    }
};

template <> struct type_caster<std::vector<double>> : list_caster<std::vector<double>, double> {
    bool load(handle src, bool convert) {
        if (src && vkt::bindings::fast::read_values(src, value)) {
            return true;
        }
        value.clear();
        return list_caster::load(src, convert);
    }
};

} // namespace pybind11::detail
