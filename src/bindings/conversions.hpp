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
//
// Kernels that run with the GIL released read only memory that no Python code can reach while
// they run: core containers filled from the arguments (Polyline, std::vector), or an array
// NumPy made for this call. A C-contiguous float64 argument of a CArray or F64Array parameter
// is the caller's own buffer, which another thread may write meanwhile: copy it before
// releasing the GIL. Results go to arrays created by the binding and returned only at the end.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "fast_sequences.hpp"

#include "types.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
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

/// "(2, 3)": the shape of an array as Python writes it.
inline std::string shape_text(const py::array &a) {
    std::string out = "(";
    for (py::ssize_t axis = 0; axis < a.ndim(); ++axis) {
        out += (axis ? ", " : "") + std::to_string(a.shape(axis));
    }
    return out + (a.ndim() == 1 ? ",)" : ")");
}

/// True when NumPy can always cast the array's dtype to float64 (bool, integers, floats,
/// complex): a conversion of such an array fails only for want of memory.
inline bool numeric_dtype(const py::array &a) {
    const char kind = a.dtype().kind();
    return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f' || kind == 'c';
}

/// Raises MemoryError: the float64 copy of `a` (`what` names it) could not be allocated.
[[noreturn]] inline void throw_copy_too_large(const py::array &a, const std::string &what) {
    char gigabytes[32];
    std::snprintf(gigabytes, sizeof gigabytes, "%.3g",
                  static_cast<double>(a.size()) * sizeof(double) / 1e9);
    const std::string message = what + ": the float64 copy of this " + shape_text(a) + " " +
                                std::string(py::str(a.dtype())) + " array needs " + gigabytes +
                                " GB, which could not be allocated";
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
}

} // namespace vkt::bindings

namespace pybind11::detail {

/// NumPy array parameters (CArray, F64Array) convert as pybind11's own caster does, except that
/// a numeric array whose float64 copy cannot be allocated raises MemoryError saying so, instead
/// of failing argument matching as if its type were wrong.
template <class Array> struct float64_array_caster : pyobject_caster<Array> {
    bool load(handle src, bool convert) {
        if (pyobject_caster<Array>::load(src, convert)) {
            return true;
        }
        if (convert && isinstance<array>(src)) {
            const auto a = reinterpret_borrow<array>(src);
            if (vkt::bindings::numeric_dtype(a)) {
                vkt::bindings::throw_copy_too_large(a, "array argument");
            }
        }
        return false;
    }
};

template <>
struct type_caster<vkt::bindings::CArray> : float64_array_caster<vkt::bindings::CArray> {};
template <>
struct type_caster<vkt::bindings::F64Array> : float64_array_caster<vkt::bindings::F64Array> {};

} // namespace pybind11::detail

namespace vkt::bindings {

/// A member function as a callable whose first parameter is `C &`: pybind11 passes a member
/// function pointer a `C *`, which a None self turns into a null pointer; a reference makes the
/// call refuse any self that is not a C with TypeError, as every lambda-bound method does.
/// Bind every method with it (`.def("name", method(&C::name), ...)`); the signature pybind11
/// renders is the same.
template <class C, class R, class... A> auto method(R (C::*f)(A...)) {
    return [f](C &self, A... args) -> R { return (self.*f)(std::forward<A>(args)...); };
}
template <class C, class R, class... A> auto method(R (C::*f)(A...) const) {
    return [f](const C &self, A... args) -> R { return (self.*f)(std::forward<A>(args)...); };
}

/// Rows of an (N, 3) array, read through its strides. The caller checks the shape first.
template <int Flags> Polyline rows_as_polyline(const py::array_t<double, Flags> &a) {
    const auto view = a.template unchecked<2>();
    Polyline out(static_cast<std::size_t>(view.shape(0)));
    for (py::ssize_t i = 0; i < view.shape(0); ++i) {
        out[static_cast<std::size_t>(i)] = {view(i, 0), view(i, 1), view(i, 2)};
    }
    return out;
}

/// Elements of a 1-D array, read through its strides. The caller checks the shape first.
template <int Flags> std::vector<double> values_as_vector(const py::array_t<double, Flags> &a) {
    const auto view = a.template unchecked<1>();
    std::vector<double> out(static_cast<std::size_t>(view.shape(0)));
    for (py::ssize_t i = 0; i < view.shape(0); ++i) {
        out[static_cast<std::size_t>(i)] = view(i);
    }
    return out;
}

/// Throws std::invalid_argument(message) unless the array is two-dimensional with 3 columns.
inline void require_shape_n3(const py::array &a, const std::string &message) {
    if (a.ndim() != 2 || a.shape(1) != 3) {
        throw std::invalid_argument(message);
    }
}

/// Rows of an array that must have shape (N, 3); std::invalid_argument(message) otherwise.
template <int Flags>
Polyline n3_rows(const py::array_t<double, Flags> &a, const std::string &message) {
    require_shape_n3(a, message);
    return rows_as_polyline(a);
}

/// The message of every curve operation that takes an (N, 3) array of points.
inline constexpr const char *curve_shape_message = "pd_from_curve: expected array with shape (N,3)";

/// Points from any Python object: a NumPy array (any numeric dtype, cast to float64) must be
/// (N, 3); anything else converts as a list of Vec3, and a value that does not is a TypeError
/// naming the function and the argument.
inline Polyline curve_object_points(const py::object &obj, const char *function,
                                    const char *argument) {
    if (py::isinstance<py::array>(obj)) {
        // NumPy's own conversion, so that its errors reach the caller unchanged.
        const auto converted = py::module_::import("numpy").attr("ascontiguousarray")(
            obj, py::arg("dtype") = "float64");
        return n3_rows(py::cast<CArray>(converted), curve_shape_message);
    }
    py::detail::make_caster<Polyline> caster;
    if (!caster.load(obj, true)) {
        throw py::type_error(std::string(function) + ": " + argument +
                             " must be an (N, 3) array or a sequence of (x, y, z) sequences");
    }
    return py::detail::cast_op<Polyline &&>(std::move(caster));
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

/// A point table argument called `name`: shape (N, 3) first, then at least one row.
inline void require_point_table(const py::array &a, const std::string &name) {
    require_shape_n3(a, name + " must have shape [N,3]");
    if (a.shape(0) == 0) {
        throw std::invalid_argument(name + " must have at least 1 row");
    }
}

/// Grid coordinate arrays X, Y, Z (as from a meshgrid): the same number of dimensions first,
/// then the same extent on every axis.
inline void require_same_grid(const py::array &x, const py::array &y, const py::array &z) {
    if (x.ndim() != y.ndim() || x.ndim() != z.ndim()) {
        throw std::invalid_argument("X, Y, Z must share the same number of dimensions");
    }
    for (py::ssize_t axis = 0; axis < x.ndim(); ++axis) {
        if (x.shape(axis) != y.shape(axis) || x.shape(axis) != z.shape(axis)) {
            throw std::invalid_argument("X, Y, Z must have identical shapes");
        }
    }
}

/// True when the array is a vector field on a 3-D grid: shape (Nx, Ny, Nz, 3).
inline bool has_shape_grid_field(const py::array &a) {
    return a.ndim() == 4 && a.shape(3) == 3;
}

/// A C-contiguous float64 version of an ndarray of any dtype (the array itself when it already
/// is one). Throws std::invalid_argument when NumPy cannot cast it, and MemoryError naming
/// `name` and the size when the copy cannot be allocated.
inline CArray as_c_float64(const py::array &a, const char *name) {
    auto converted = CArray::ensure(a);
    if (!converted) {
        if (numeric_dtype(a)) {
            throw_copy_too_large(a, name);
        }
        throw std::invalid_argument("Inputs must be convertible to float64 arrays");
    }
    return converted;
}

/// A new C-contiguous float64 array of the given shape, filled with zeros.
inline py::array_t<double> zeros_with_shape(std::vector<py::ssize_t> shape) {
    py::array_t<double> out(std::move(shape));
    std::fill_n(out.mutable_data(), out.size(), 0.0);
    return out;
}

/// A new C-contiguous float64 array of the given array's shape, filled with zeros.
inline py::array_t<double> zeros_shaped_like(const py::array &a) {
    return zeros_with_shape(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
}

/// The elements of a C-contiguous float64 array in C order.
template <int Flags> std::span<const double> c_data(const py::array_t<double, Flags> &a) {
    return {a.data(), static_cast<std::size_t>(a.size())};
}

/// The writable elements of a freshly created result array in C order.
inline std::span<double> c_mutable_data(py::array_t<double> &a) {
    return {a.mutable_data(), static_cast<std::size_t>(a.size())};
}

/// A list-of-Vec3 argument that also keeps the Python object it was converted from, so that a
/// binding can hand an in-place update back to the caller. It converts exactly like Polyline.
struct PolylineArg {
    Polyline points;
    py::object source;
};

/// Writes the points back into the caller's object when it is a list, each as a new
/// 3-element list of floats; other sequences (tuples, arrays) are left as they are.
inline void write_back_to_list(const PolylineArg &arg) {
    if (!py::isinstance<py::list>(arg.source)) {
        return;
    }
    auto target = py::reinterpret_borrow<py::list>(arg.source);
    for (std::size_t i = 0; i < arg.points.size() && i < target.size(); ++i) {
        target[i] = py::cast(arg.points[i]); // std::array converts to a new list
    }
}

/// A file path argument: a str, or any os.PathLike whose os.fspath is a str (pathlib.Path).
struct PathArg {
    std::string value;
};

} // namespace vkt::bindings

namespace pybind11::detail {

/// Converts a PathArg from a str or an os.PathLike; bytes and other objects are refused, so
/// the call fails argument matching with TypeError as for any other wrong type.
template <> struct type_caster<vkt::bindings::PathArg> {
    PYBIND11_TYPE_CASTER(vkt::bindings::PathArg, io_name("str | os.PathLike[str]", "str"));

    bool load(handle src, bool convert) {
        object text = reinterpret_borrow<object>(src);
        if (!PyUnicode_Check(src.ptr())) {
            if (!hasattr(src, "__fspath__")) {
                return false;
            }
            PyObject *fs = PyOS_FSPath(src.ptr());
            if (fs == nullptr) {
                PyErr_Clear();
                return false;
            }
            text = reinterpret_steal<object>(fs);
            if (!PyUnicode_Check(text.ptr())) {
                return false;
            }
        }
        make_caster<std::string> inner;
        if (!inner.load(text, convert)) {
            return false;
        }
        value.value = cast_op<std::string &&>(std::move(inner));
        return true;
    }

    static handle cast(const vkt::bindings::PathArg &src, return_value_policy policy,
                       handle parent) {
        return make_caster<std::string>::cast(src.value, policy, parent);
    }
};

/// Converts a PolylineArg with Polyline's own caster, so signatures, accepted values and
/// conversion errors are the same as for a plain list of Vec3.
template <> struct type_caster<vkt::bindings::PolylineArg> {
    using inner_caster = make_caster<vkt::Polyline>;
    PYBIND11_TYPE_CASTER(vkt::bindings::PolylineArg, inner_caster::name);

    bool load(handle src, bool convert) {
        inner_caster inner;
        if (!inner.load(src, convert)) {
            return false;
        }
        value.points = cast_op<vkt::Polyline &&>(std::move(inner));
        value.source = reinterpret_borrow<object>(src);
        return true;
    }

    static handle cast(const vkt::bindings::PolylineArg &src, return_value_policy policy,
                       handle parent) {
        return inner_caster::cast(src.points, policy, parent);
    }
};

} // namespace pybind11::detail
