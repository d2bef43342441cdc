// Test-only module: core operations that the extension module does not bind by themselves,
// exposed so that the tests can call them directly (for example on resource tables the tests
// build). The record types it returns are the ones vktbindings registers, so the tests import
// vktbindings first.

#include "conversions.hpp"

#include "hypvol/hypvol_internal.hpp"
#include "knots/ideal_ab.hpp"
#include "knots/knot_files.hpp"
#include "knots/knot_loader.hpp"
#include "knots/resource_tables.hpp"
#include "parallel/ordered_sum.hpp"
#include "parallel/parallel_for.hpp"
#include "simd/kernels.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

constexpr vkt::simd::Level all_levels[] = {vkt::simd::Level::scalar, vkt::simd::Level::sse2,
                                           vkt::simd::Level::avx2, vkt::simd::Level::avx512};

/// The kernel table built for exactly this level, or nullptr.
const vkt::simd::KernelTable *own_table(vkt::simd::Level level) {
    switch (level) {
    case vkt::simd::Level::scalar:
        return vkt::simd::table_scalar();
    case vkt::simd::Level::sse2:
        return vkt::simd::table_sse2();
    case vkt::simd::Level::avx2:
        return vkt::simd::table_avx2();
    case vkt::simd::Level::avx512:
        return vkt::simd::table_avx512();
    }
    return nullptr;
}

/// The levels this processor runs and this build has kernels for, narrowest first.
std::vector<vkt::simd::Level> runnable_levels() {
    std::vector<vkt::simd::Level> out;
    for (vkt::simd::Level l : all_levels) {
        if (l <= vkt::simd::detected_level() && own_table(l) != nullptr) {
            out.push_back(l);
        }
    }
    return out;
}

const vkt::simd::KernelTable &runnable_table(const std::string &name) {
    for (vkt::simd::Level l : runnable_levels()) {
        if (name == vkt::simd::level_name(l)) {
            return *own_table(l);
        }
    }
    throw std::invalid_argument("no kernels for SIMD level '" + name + "' on this machine");
}

using HypvolGluing =
    std::pair<std::vector<std::array<int, 4>>, std::vector<std::array<std::array<int, 4>, 4>>>;

vkt::hypvol::Triangulation to_triangulation(const HypvolGluing &g) {
    if (g.first.size() != g.second.size() || g.first.empty())
        throw std::invalid_argument("a triangulation needs one gluing row per neighbour row");
    vkt::hypvol::Triangulation tr;
    tr.nb = g.first;
    tr.gl = g.second;
    const int n = tr.size();
    for (const auto &row : tr.nb)
        for (const int u : row)
            if (u < 0 || u >= n)
                throw std::invalid_argument("neighbour out of range");
    return tr;
}

HypvolGluing from_triangulation(const vkt::hypvol::Triangulation &tr) {
    return {tr.nb, tr.gl};
}

} // namespace

PYBIND11_MODULE(_vkt_test_hooks, m) {
    m.doc() = "Core operations exposed for the vktbindings test suite only.";
    m.def("lookup_ideal_text", &vkt::lookup_ideal_text, py::arg("table"), py::arg("name"));
    m.def("lookup_knot_block", &vkt::lookup_knot_block, py::arg("table"), py::arg("knot_id"));
    m.def("find_knot_fseries_file", &vkt::find_knot_fseries_file, py::arg("knot_id"));
    m.def(
        "parse_ideal_ab_by_id_from_string",
        [](const std::string &content, const std::string &ab_id) {
            return vkt::parse_ideal_ab_by_id_from_string(content, ab_id);
        },
        py::arg("content"), py::arg("ab_id"));
    m.def("load_knot_curve", &vkt::load_knot_curve, py::arg("path"), py::arg("n"));

    // The vector kernels of each instruction set, for the tests that compare every path.
    m.def("detected_simd_level", [] { return vkt::simd::level_name(vkt::simd::detected_level()); });
    m.def("active_simd_level", [] { return vkt::simd::level_name(vkt::simd::active_level()); });
    m.def("simd_levels", [] {
        std::vector<std::string> names;
        for (vkt::simd::Level l : runnable_levels()) {
            names.emplace_back(vkt::simd::level_name(l));
        }
        return names;
    });
    m.def(
        "pow15",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &x,
           const std::string &level) {
            const vkt::simd::KernelTable &table = runnable_table(level);
            py::array_t<double> out(x.size());
            table.pow15(x.data(), out.mutable_data(), static_cast<std::size_t>(x.size()));
            return out;
        },
        py::arg("x"), py::arg("level"));
    m.def(
        "exp",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &x,
           const std::string &level) {
            const vkt::simd::KernelTable &table = runnable_table(level);
            py::array_t<double> out(x.size());
            table.exp(x.data(), out.mutable_data(), static_cast<std::size_t>(x.size()));
            return out;
        },
        py::arg("x"), py::arg("level"));
    m.def("thread_count", &vkt::parallel::thread_count);
    m.def("pool_threads", &vkt::parallel::pool_threads);
    m.def(
        "run_chunks",
        [](std::size_t items, std::size_t threads, std::size_t grain,
           const std::vector<std::size_t> &failing) {
            // The chunks run_chunks made, as sorted (begin, end) pairs, and the message of the
            // exception it rethrew ("" when none): a chunk that starts at an index in `failing`
            // throws after recording itself.
            std::vector<std::pair<std::size_t, std::size_t>> seen;
            std::mutex seen_mutex;
            std::string error;
            {
                py::gil_scoped_release release;
                try {
                    vkt::parallel::run_chunks(
                        items, threads, grain, [&](std::size_t b, std::size_t e) {
                            {
                                const std::lock_guard<std::mutex> lock(seen_mutex);
                                seen.emplace_back(b, e);
                            }
                            if (std::find(failing.begin(), failing.end(), b) != failing.end()) {
                                throw std::runtime_error("chunk at " + std::to_string(b));
                            }
                        });
                } catch (const std::runtime_error &e) {
                    error = e.what();
                }
            }
            std::sort(seen.begin(), seen.end());
            return std::make_pair(seen, error);
        },
        py::arg("items"), py::arg("threads"), py::arg("grain"), py::arg("failing"));
    m.def(
        "limit_loop",
        [](std::size_t terms, int divisions, int roots) {
            // The benchmarks' divider bound, split over threads like the kernels.
            const vkt::simd::KernelTable &table = vkt::simd::kernels();
            std::vector<double> partial(vkt::parallel::thread_count(), 0.0);
            py::gil_scoped_release release;
            const std::size_t chunks = partial.size();
            vkt::parallel::for_chunks(chunks, 1e12, 1, [&](std::size_t b, std::size_t e) {
                for (std::size_t c = b; c < e; ++c) {
                    partial[c] = table.limit_loop(terms / chunks, divisions, roots);
                }
            });
            double sum = 0.0;
            for (double v : partial) {
                sum += v;
            }
            return sum;
        },
        py::arg("terms"), py::arg("divisions"), py::arg("roots"));
    m.def(
        "chain_loop",
        [](std::size_t terms) {
            // The floor of a sum whose terms are added one by one in a fixed order: `terms`
            // doubles added in order from a buffer that stays in cache, on one thread.
            std::vector<double> buffer(8192);
            for (std::size_t j = 0; j < buffer.size(); ++j) {
                buffer[j] = 1.0 / static_cast<double>(j + 1);
            }
            py::gil_scoped_release release;
            double sum = 0.0;
            for (std::size_t left = terms; left > 0;) {
                const std::size_t n = std::min(left, buffer.size());
                for (std::size_t j = 0; j < n; ++j) {
                    sum += buffer[j];
                }
                left -= n;
            }
            return sum;
        },
        py::arg("terms"));
    m.def(
        "ordered_row_sum",
        [](const py::array_t<double, py::array::c_style | py::array::forcecast> &values,
           const std::vector<std::size_t> &row_lengths, std::size_t block_terms,
           std::size_t ring_blocks, const std::vector<std::size_t> &stall_rows, double stall_ms) {
            // The ordered sum of `values` cut into rows of the given lengths, on the given
            // blocks and ring. The thread that computes a row of stall_rows into a buffer
            // sleeps for stall_ms first, as a thread descheduled in the middle of a block
            // would. Returns the sum and how many rows went through a buffer.
            std::vector<std::size_t> offset{0};
            for (std::size_t w : row_lengths) {
                offset.push_back(offset.back() + w);
            }
            if (offset.back() != static_cast<std::size_t>(values.size())) {
                throw std::invalid_argument("row lengths do not add up to the values");
            }
            const double *v = values.data();
            std::atomic<std::size_t> filled{0};
            py::gil_scoped_release release;
            const double sum = vkt::parallel::ordered_row_sum(
                row_lengths.size(), [&](std::size_t i) { return row_lengths[i]; },
                [&](std::size_t i, double *out) {
                    if (std::find(stall_rows.begin(), stall_rows.end(), i) != stall_rows.end()) {
                        std::this_thread::sleep_for(
                            std::chrono::duration<double, std::milli>(stall_ms));
                    }
                    std::copy(v + offset[i], v + offset[i + 1], out);
                    filled.fetch_add(1, std::memory_order_relaxed);
                },
                [&](std::size_t i, double s) {
                    for (std::size_t j = offset[i]; j < offset[i + 1]; ++j) {
                        s += v[j];
                    }
                    return s;
                },
                {block_terms, ring_blocks, 0.0});
            return std::make_pair(sum, filled.load());
        },
        py::arg("values"), py::arg("row_lengths"), py::arg("block_terms"), py::arg("ring_blocks"),
        py::arg("stall_rows"), py::arg("stall_ms"));

    // Steps of the native volume solver's triangulation pipeline, for tests of the moves.
    m.def(
        "hypvol_triangulation",
        [](const std::vector<vkt::PdCrossing> &pd, std::uint64_t seed, bool simplified) {
            using namespace vkt::hypvol;
            Diagram d = diagram_from_pd(pd);
            remove_kinks(d);
            embed(d);
            const std::vector<Diagram> parts = prime_summands(d);
            if (parts.size() != 1)
                throw std::invalid_argument("the diagram is not one prime summand");
            std::mt19937_64 rng(seed);
            auto ideal = remove_finite_vertices(octahedral_triangulation(parts[0]), true, rng);
            if (!ideal)
                throw std::runtime_error("no collapse left one vertex");
            return from_triangulation(simplified ? randomized_simplify(*ideal, 40, 8, rng)
                                                 : *ideal);
        },
        py::arg("pd"), py::arg("seed"), py::arg("simplified"));
    m.def(
        "hypvol_simplify",
        [](const HypvolGluing &g) {
            return from_triangulation(vkt::hypvol::simplify(to_triangulation(g)));
        },
        py::arg("gluing"));
    m.def(
        "hypvol_random_walk",
        [](const HypvolGluing &g, int moves, std::uint64_t seed) {
            std::mt19937_64 rng(seed);
            return from_triangulation(vkt::hypvol::random_walk(to_triangulation(g), moves, rng));
        },
        py::arg("gluing"), py::arg("moves"), py::arg("seed"));
    m.def(
        "hypvol_shapes",
        [](const HypvolGluing &g) {
            using namespace vkt::hypvol;
            const Triangulation tr = to_triangulation(g);
            int edges = 0;
            const std::vector<Equation> eqs = gluing_equations(tr, edges);
            const std::vector<cplx> start(tr.size(), cplx{0.5, std::sqrt(3.0) / 2.0});
            const Solution sol = solve_shapes(eqs, edges, start);
            return py::make_tuple(sol.z, sol.residual, sol.converged);
        },
        py::arg("gluing"));
}
