/*
 * Exposes FourierBlock and the functions that evaluate or measure the curve it describes.
 * FourierBlock holds a header and six coefficient lists, a and b for each axis. Most block-taking
 * functions copy the block while the GIL is held and only then release it, either inline or
 * through on_block_copy. evaluate_with_derivatives and mode_energies keep the GIL throughout.
 * fourier_knot_eval builds its block from six NumPy arrays with block_from_arrays and returns the
 * sampled curve as three coordinate arrays.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "geometry/fourier_block.hpp"
#include "geometry/fourier_curve.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace vkt::bindings {

namespace {

/// The six coefficient arrays as a block of n = len(a_x) harmonics, each pair checked on its own.
FourierBlock block_from_arrays(const std::array<const F64Array *, 6> &coeffs) {
    // Indexed by axis p, these names label the error message of the failing pair.
    static constexpr std::array<const char *, 3> pair_names{"a_x/b_x", "a_y/b_y", "a_z/b_z"};
    for (std::size_t p = 0; p < 3; ++p) {
        const F64Array &a = *coeffs[2 * p];
        const F64Array &b = *coeffs[2 * p + 1];
        // Every pair is checked before anything is copied, so a bad pair raises without partial
        // work.
        if (a.ndim() != 1 || b.ndim() != 1 || a.shape(0) != b.shape(0)) {
            throw std::invalid_argument(std::string("fourier_knot_eval: ") + pair_names[p] +
                                        " must be 1D and same length");
        }
    }
    // a_x sets the harmonic count. The y and z arrays may be longer, and only their first n
    // entries are used. For example, with a_x of length 5 and a_y of length 7, each list gets 5
    // values; an a_z of length 3 raises.
    const py::ssize_t n = coeffs[0]->shape(0);
    for (std::size_t p = 1; p < 3; ++p) {
        // Checking only a of each pair suffices because the loop above already forced b to the
        // same length.
        if (coeffs[2 * p]->shape(0) < n) {
            throw std::invalid_argument(std::string("fourier_knot_eval: ") + pair_names[p] +
                                        " shorter than a_x/b_x");
        }
    }
    FourierBlock block;
    // The order matches coeffs, so index c copies a_x to a_x, b_x to b_x, and so on.
    std::array<std::vector<double> *, 6> lists{&block.a_x, &block.b_x, &block.a_y,
                                               &block.b_y, &block.a_z, &block.b_z};
    for (std::size_t c = 0; c < 6; ++c) {
        // The unchecked view stays in range because each array is 1D and at least n long.
        const auto view = coeffs[c]->unchecked<1>();
        lists[c]->resize(static_cast<std::size_t>(n));
        for (py::ssize_t k = 0; k < n; ++k) {
            (*lists[c])[static_cast<std::size_t>(k)] = view(k);
        }
    }
    return block;
}

/// fn wrapped to run without the GIL on a copy of its block, taken while the GIL is held: the
/// Python object may be changed by another thread meanwhile.
template <class R, class... Args> auto on_block_copy(R (*fn)(const FourierBlock &, Args...)) {
    // R and Args are deduced from fn, so the lambda has fn's parameter list and the py::arg names
    // given at registration line up with it.
    return [fn](const FourierBlock &block, Args... args) {
        const FourierBlock copy = block;
        // Declared after copy, so the copy is made with the GIL held. Destruction runs in reverse
        // order, so the GIL is reacquired before copy is destroyed.
        const Interruptible release;
        return fn(copy, args...);
    };
}

} // namespace

void register_fourier_block(py::module_ &m) {
    // Default-constructible with read-write fields, so Python can build a block and fill its
    // coefficient lists directly.
    py::class_<FourierBlock>(m, "FourierBlock")
        .def(py::init<>())
        .def_readwrite("header", &FourierBlock::header)
        .def_readwrite("a_x", &FourierBlock::a_x)
        .def_readwrite("b_x", &FourierBlock::b_x)
        .def_readwrite("a_y", &FourierBlock::a_y)
        .def_readwrite("b_y", &FourierBlock::b_y)
        .def_readwrite("a_z", &FourierBlock::a_z)
        .def_readwrite("b_z", &FourierBlock::b_z);
}

void register_fourier_curve(py::module_ &m) {
    m.def(
        "evaluate_fourier_block",
        [](const FourierBlock &block, const std::vector<double> &s) {
            const FourierBlock copy = block;
            const Interruptible release;
            return evaluate_fourier_block(copy, s);
        },
        py::arg("block"), py::arg("s"), "Evaluate r(s) for the given Fourier block.");
    m.def(
        "evaluate_with_derivatives",
        [](const FourierBlock &block, double s) {
            // d holds the position followed by three derivatives. It is computed with the GIL held
            // and returned as a four-element tuple.
            const auto d = evaluate_with_derivatives(block, s);
            return py::make_tuple(d[0], d[1], d[2], d[3]);
        },
        py::arg("block"), py::arg("s"),
        "Evaluate Fourier block and its first three derivatives at parameter s.");
    m.def(
        "curvature_exact",
        [](const FourierBlock &block, const std::vector<double> &s, double eps) {
            const FourierBlock copy = block;
            const Interruptible release;
            // eps defaults to 1e-12; the block copy is taken before release, as in
            // evaluate_fourier_block.
            return curvature_exact(copy, s, eps);
        },
        py::arg("block"), py::arg("s"), py::arg("eps") = 1e-12,
        "Compute exact curvature from Fourier coefficients at sample parameters.");
    // nsamples defaults to 4096 for both length and bending energy.
    m.def("length_exact", on_block_copy(&length_exact), py::arg("block"),
          py::arg("nsamples") = 4096, "Compute exact length of Fourier curve by sampling.");
    m.def("bending_energy_exact", on_block_copy(&bending_energy_exact), py::arg("block"),
          py::arg("nsamples") = 4096, py::arg("eps") = 1e-12,
          "Compute bending energy integral of Fourier curve.");
    // Bound directly, with no copy and no GIL release, unlike its neighbours.
    m.def("mode_energies", &mode_energies, py::arg("block"),
          "Compute per-mode energy from Fourier coefficients.");
    m.def(
        "min_self_distance_sampled",
        [](const Polyline &points, int exclude_window) {
            // exclude_window defaults to 4. The points are already a converted copy, so a plain
            // call guard suffices here.
            return min_self_distance_sampled(points, exclude_window);
        },
        py::call_guard<Interruptible>(), py::arg("points"), py::arg("exclude_window") = 4,
        "Compute minimum self-distance of a closed polygonal curve.");
    m.def("min_self_distance_exactish", on_block_copy(&min_self_distance_exactish),
          py::arg("block"), py::arg("nsamples") = 2048, py::arg("exclude_window") = 4,
          "Estimate minimum self-distance of Fourier curve via sampling.");

    // Produced only by describe_fourier_block: no constructor, read-only fields.
    py::class_<GeometricDescriptors>(m, "GeometricDescriptors")
        .def_readonly("L", &GeometricDescriptors::L)
        .def_readonly("bending_energy", &GeometricDescriptors::bending_energy)
        .def_readonly("min_self_distance", &GeometricDescriptors::min_self_distance)
        .def_readonly("writhe", &GeometricDescriptors::writhe)
        .def_readonly("mode_energy", &GeometricDescriptors::mode_energy);

    // Defaults match min_self_distance_exactish: 2048 samples and an exclusion window of 4.
    m.def("describe_fourier_block", on_block_copy(&describe_fourier_block), py::arg("block"),
          py::arg("nsamples") = 2048, py::arg("exclude_window") = 4,
          "Compute geometric descriptors (length, bending energy, self-distance, writhe, mode "
          "energies) for a Fourier block.");

    m.def(
        "fourier_knot_eval",
        [](const F64Array &a_x, const F64Array &b_x, const F64Array &a_y, const F64Array &b_y,
           const F64Array &a_z, const F64Array &b_z, const F64Array &s) {
            // The coefficients are validated before s, so coefficient errors are reported first.
            const FourierBlock block = block_from_arrays({&a_x, &b_x, &a_y, &b_y, &a_z, &b_z});
            if (s.ndim() != 1) {
                throw std::invalid_argument("fourier_knot_eval: s must be 1D");
            }
            // Evaluation runs with the GIL held, on the block built here and a vector copy of s.
            const Polyline points = evaluate_fourier_block(block, values_as_vector(s));
            std::array<py::array_t<double>, 3> xyz;
            // The N evaluated points are split by coordinate into three arrays of length N. For
            // example, 100 samples give x, y and z arrays of 100 values each.
            for (int c = 0; c < 3; ++c) {
                xyz[c] = py::array_t<double>(static_cast<py::ssize_t>(points.size()));
                auto view = xyz[c].mutable_unchecked<1>();
                for (std::size_t i = 0; i < points.size(); ++i) {
                    view(static_cast<py::ssize_t>(i)) = points[i][c];
                }
            }
            return py::make_tuple(xyz[0], xyz[1], xyz[2]);
        },
        py::arg("a_x"), py::arg("b_x"), py::arg("a_y"), py::arg("b_y"), py::arg("a_z"),
        py::arg("b_z"), py::arg("s"), "NumPy-friendly Fourier evaluation returning (x,y,z)");
}

} // namespace vkt::bindings
