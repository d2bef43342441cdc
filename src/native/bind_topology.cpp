// Knot diagrams and their invariants for vkt.identify.
#include <pybind11/stl.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "native.hpp"

#include "interrupt.hpp"
#include "topology/curve_diagram.hpp"
#include "topology/knot_invariants.hpp"
#include "topology/polygon_reduction.hpp"

namespace vkt::native {

using bindings::Interruptible;

namespace {

// Each crossing becomes a 4-tuple with its entries in stored order. An empty code gives an empty
// list.
py::list pd_to_python(const PDCode &pd) {
    py::list out;
    for (const PDCrossing &c : pd) {
        out.append(py::make_tuple(c[0], c[1], c[2], c[3]));
    }
    return out;
}

// Returns a span over the array's own buffer, with no copy, reading each row of three doubles as
// one Vec3. The span is valid only while `points` lives, which in every binding here is the whole
// call.
std::span<const Vec3>
points_view(const py::array_t<double, py::array::c_style | py::array::forcecast> &points,
            const char *caller = "curve_diagram") {
    // Checked before the cast, so a span is made only over rows of exactly three doubles. N = 0
    // gives an empty span.
    if (points.ndim() != 2 || points.shape(1) != 3) {
        throw std::invalid_argument(std::string(caller) + ": points must have shape (N, 3)");
    }
    return {reinterpret_cast<const Vec3 *>(points.data()),
            static_cast<std::size_t>(points.shape(0))};
}

} // namespace

void register_topology(py::module_ &m) {
    // The refusals of the bounded routines (too many points or crossings, a state sum too
    // large): a ValueError that callers can tell from malformed input.
    auto &too_complex =
        py::register_local_exception<std::length_error>(m, "TooComplexError", PyExc_ValueError);
    too_complex.attr("__doc__") =
        "Raised when an input exceeds a stated limit of work or memory (the message names it).";
    m.def(
        "simplify_pd",
        [](const PDCode &pd) {
            PDCode out;
            {
                const Interruptible release;
                out = simplify_pd(pd);
            }
            return pd_to_python(out);
        },
        py::arg("pd"),
        "PD code after Reidemeister I and II moves and nugatory-crossing removals, labels 1 .. 2K "
        "along the knot.");
    // crossing_signs and writhe are bound with no call guard, unlike the invariants below.
    m.def("crossing_signs", &crossing_signs, py::arg("pd"),
          "Sign (+1 or -1) of every crossing of a PD code.");
    m.def("writhe", &writhe, py::arg("pd"), "Writhe of a PD code: the sum of its crossing signs.");
    // call_guard keeps an Interruptible alive only for the function call itself. Converting the
    // result to Python happens after it is destroyed, matching the explicit scopes used in the
    // lambdas.
    m.def("alexander_polynomial", &alexander_polynomial, py::arg("pd"),
          py::call_guard<Interruptible>(),
          "Alexander polynomial (symmetric, positive leading coefficient), coefficients from the "
          "lowest power.");
    m.def("knot_determinant", &knot_determinant, py::arg("pd"), py::call_guard<Interruptible>(),
          "Determinant |Alexander(-1)| of the knot.");
    m.def(
        "jones_polynomial",
        [](const PDCode &pd) {
            LaurentPolynomial v;
            {
                const Interruptible release;
                v = jones_polynomial(pd);
            }
            // The coefficient vector is cast to a Python list, and the lowest exponent is paired
            // with it so the Laurent polynomial can be rebuilt.
            return py::make_tuple(v.min_exponent, py::cast(v.coefficients));
        },
        py::arg("pd"),
        "Jones polynomial as (lowest exponent, coefficients from the lowest power).");
    m.def("knot_signature", &knot_signature, py::arg("pd"), py::call_guard<Interruptible>(),
          "Signature of the knot (Gordon-Litherland); -2 for the trefoil with positive crossings.");
    m.def(
        "curve_diagram",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &points) {
            // The view is built outside the guarded scope, so a shape error is raised before the
            // core call.
            const std::span<const Vec3> view = points_view(points);
            PDCode out;
            {
                const Interruptible release;
                out = curve_diagram(view);
            }
            return pd_to_python(out);
        },
        py::arg("points"),
        "PD code of a closed polygon from its first regular projection among fixed directions.");
    m.def(
        "curve_diagram_along",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &points,
           const Vec3 &direction) {
            // direction is converted by pybind11/stl.h from a length-3 Python sequence before the
            // lambda runs.
            const std::span<const Vec3> view = points_view(points);
            PDCode out;
            {
                const Interruptible release;
                out = curve_diagram_along(view, direction);
            }
            return pd_to_python(out);
        },
        py::arg("points"), py::arg("direction"),
        "PD code of a closed polygon projected along one direction.");
    m.def(
        "curve_diagram_crossings",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &points,
           const Vec3 &direction) {
            const std::span<const Vec3> view = points_view(points);
            CurveDiagram out;
            {
                const Interruptible release;
                out = curve_diagram_with_crossings(view, direction);
            }
            // One row per crossing: row x of every output array describes crossing x of out.code.
            const auto k = static_cast<py::ssize_t>(out.crossings.size());
            // Segment indices are stored as int64 to give the array a fixed-width dtype.
            py::array_t<std::int64_t> segments({k, py::ssize_t{2}});
            py::array_t<double> fractions({k, py::ssize_t{2}});
            py::array_t<bool> a_over(k);
            auto seg = segments.mutable_unchecked<2>();
            auto frac = fractions.mutable_unchecked<2>();
            // unchecked views write without bounds checks. The loop below stays within the k rows
            // each array was made with.
            auto over = a_over.mutable_unchecked<1>();
            for (py::ssize_t x = 0; x < k; ++x) {
                const CurveCrossing &c = out.crossings[static_cast<std::size_t>(x)];
                seg(x, 0) = c.segment_a;
                seg(x, 1) = c.segment_b;
                frac(x, 0) = c.t_a;
                frac(x, 1) = c.t_b;
                over(x) = c.a_over;
            }
            // The code, segments, fractions and a_over are returned together as a 4-tuple.
            return py::make_tuple(pd_to_python(out.code), segments, fractions, a_over);
        },
        py::arg("points"), py::arg("direction"),
        "curve_diagram_along with where each crossing lies: (code, segments (K, 2), fractions "
        "(K, 2), a_over (K,)); row x is crossing x of the code, segment i runs from point i to "
        "point i+1, and a_over says whether the first segment passes over.");
    m.def(
        "reduce_polygon",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &points) {
            // The caller name is passed so a shape error names reduce_polygon instead of the
            // default curve_diagram.
            const std::span<const Vec3> view = points_view(points, "reduce_polygon");
            std::vector<std::size_t> kept;
            {
                const Interruptible release;
                // kept holds indices into view, listed in the order they appear in the output.
                kept = reduce_polygon_indices(view);
            }
            // The result has one row per kept index and is copied from the caller's array, which
            // is still alive because the span views it.
            py::array_t<double> out({static_cast<py::ssize_t>(kept.size()), py::ssize_t{3}});
            auto rows = out.mutable_unchecked<2>();
            for (std::size_t k = 0; k < kept.size(); ++k) {
                for (py::ssize_t d = 0; d < 3; ++d) {
                    // Row k of the result is the input point kept[k].
                    rows(static_cast<py::ssize_t>(k), d) =
                        view[kept[k]][static_cast<std::size_t>(d)];
                }
            }
            return out;
        },
        py::arg("points"),
        "The vertices of a closed polygon (N, 3) left by triangle elimination, in order: the "
        "knot type is kept, repeated consecutive points count once.");
}

} // namespace vkt::native
