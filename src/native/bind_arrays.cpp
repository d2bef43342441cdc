// NumPy fast paths of the curve kernels for the vkt package.
#include "native.hpp"

#include "interrupt.hpp"

#include "dynamics/biot_savart.hpp"
#include "geometry/fourier_curve.hpp"
#include "geometry/random_directions.hpp"
#include "parallel/parallel_for.hpp"
#include "simd/simd_level.hpp"
#include "types.hpp"

#include <cmath>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vkt::native {

using bindings::Interruptible;

namespace {

using CArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

/// Rows of an (N, 3) array as points; `function` and `argument` name the caller in the message.
Polyline rows_of(const CArray &a, const char *function, const char *argument) {
    // The shape is tested before the view is taken because unchecked<2> reads without bounds
    // checks. forcecast has already turned any numeric dtype into C-ordered doubles, so only the
    // shape is left to test. An array of shape (0, 3) passes and gives an empty polyline.
    if (a.ndim() != 2 || a.shape(1) != 3) {
        throw std::invalid_argument(std::string(function) + ": " + argument +
                                    " must have shape (N, 3)");
    }
    const auto view = a.unchecked<2>();
    // The polyline is sized to the row count first, so each row is assigned by index rather than
    // appended.
    Polyline out(static_cast<std::size_t>(view.shape(0)));
    for (py::ssize_t i = 0; i < view.shape(0); ++i) {
        out[static_cast<std::size_t>(i)] = {view(i, 0), view(i, 1), view(i, 2)};
    }
    return out;
}

// Copies points into a new (N, 3) double array, the reverse of rows_of. An empty polyline gives
// shape (0, 3).
py::array_t<double> rows_to_array(const Polyline &rows) {
    py::array_t<double> out({static_cast<py::ssize_t>(rows.size()), py::ssize_t{3}});
    auto view = out.mutable_unchecked<2>();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (py::ssize_t c = 0; c < 3; ++c) {
            view(static_cast<py::ssize_t>(i), c) = rows[i][static_cast<std::size_t>(c)];
        }
    }
    return out;
}

} // namespace

void register_arrays(py::module_ &m) {
    m.def(
        "biot_savart_self_velocity",
        [](const CArray &points, const CArray &tangents, double circulation) {
            // Both arrays are converted and shape-checked before the row counts are compared, so a
            // wrong shape is reported before a length mismatch.
            const Polyline x = rows_of(points, "biot_savart_self_velocity", "points");
            const Polyline t = rows_of(tangents, "biot_savart_self_velocity", "tangents");
            if (t.size() != x.size()) {
                throw std::invalid_argument(
                    "biot_savart_self_velocity: tangents must have as many rows as points");
            }
            Polyline v;
            {
                // Vector lanes and threads, the same bits as one point at a time.
                const Interruptible release;
                // The result is moved out of the guarded scope, and rows_to_array builds the
                // Python array only after the guard has been destroyed.
                v = BiotSavart::filament_velocities(x, t, circulation);
            }
            return rows_to_array(v);
        },
        py::arg("points"), py::arg("tangents"), py::arg("circulation"),
        "Velocity at every filament point induced by the whole filament (points with "
        "unnormalised tangents), as an (N, 3) array.");

    m.def(
        "runtime_config",
        [] {
            py::dict out;
            // The detected and active levels can differ, because the active level may be narrowed
            // below what the processor runs.
            out["simd_detected"] = simd::level_name(simd::detected_level());
            out["simd_active"] = simd::level_name(simd::active_level());
            out["threads"] = parallel::thread_count();
            return out;
        },
        "The instruction set the processor runs, the one the kernels use now (VKT_SIMD may "
        "narrow it) and the threads a kernel may use (VKT_NUM_THREADS, else the processors).");

    m.def(
        "sample_fourier",
        [](const CArray &coefficients, py::ssize_t n, unsigned threads) {
            // H may be 0, which gives a block with six empty columns.
            if (coefficients.ndim() != 2 || coefficients.shape(1) != 6) {
                throw std::invalid_argument("sample_fourier: coefficients must have shape (H, 6)");
            }
            // n = 0 is accepted and returns a (0, 3) array.
            if (n < 0) {
                throw std::invalid_argument("sample_fourier: n must be >= 0");
            }
            const auto view = coefficients.unchecked<2>();
            FourierBlock block;
            // Array column c fills columns[c], so row k of the input is read as (a_x, b_x, a_y,
            // b_y, a_z, b_z) of term k.
            std::vector<double> *columns[6] = {&block.a_x, &block.b_x, &block.a_y,
                                               &block.b_y, &block.a_z, &block.b_z};
            for (int c = 0; c < 6; ++c) {
                columns[c]->resize(static_cast<std::size_t>(view.shape(0)));
                for (py::ssize_t k = 0; k < view.shape(0); ++k) {
                    (*columns[c])[static_cast<std::size_t>(k)] = view(k, c);
                }
            }
            // The result array is the only copy of the points: the core writes into it.
            static_assert(sizeof(Vec3) == 3 * sizeof(double));
            // The span views this array's own buffer with no copy. A freshly made array_t is
            // C-contiguous, and the static_assert shows Vec3 holds exactly three doubles, so Vec3
            // i is row i.
            py::array_t<double> out({n, py::ssize_t{3}});
            const std::span<Vec3> rows(reinterpret_cast<Vec3 *>(out.mutable_data()),
                                       static_cast<std::size_t>(n));
            {
                const Interruptible release;
                // threads is passed through unchanged, including its default of 0.
                sample_fourier_block_into(block, rows, threads);
            }
            return out;
        },
        py::arg("coefficients"), py::arg("n"), py::arg("threads") = 0,
        "The (n, 3) points of the series of (H, 6) coefficients at s_i = (i*2pi)/n, the values "
        "of evaluate_fourier_block at those parameters.");

    m.def(
        "projection_directions",
        [](int tries, int seed) {
            // tries = 0 is accepted and returns a (0, 3) array.
            if (tries < 0) {
                throw std::invalid_argument("projection_directions: tries must be >= 0");
            }
            // The directions of the PD extraction: one fresh normal distribution per try on a
            // single generator, each direction divided by its length plus 1e-18.
            std::mt19937 gen = seeded_generator(seed);
            Polyline dirs(static_cast<std::size_t>(tries));
            for (auto &d : dirs) {
                StandardNormal normal;
                const Vec3 raw = draw_direction(gen, normal);
                // The 1e-18 keeps the division finite if all three draws are zero. For raw = (3,
                // 4, 0), g is 5 + 1e-18, which rounds to 5, so d = (0.6, 0.8, 0).
                const double g =
                    std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2]) + 1e-18;
                d = {raw[0] / g, raw[1] / g, raw[2] / g};
            }
            return rows_to_array(dirs);
        },
        py::arg("tries"), py::arg("seed"),
        "The unit projection directions that PD extraction tries, in order, as a (tries, 3) "
        "array.");
}

} // namespace vkt::native
