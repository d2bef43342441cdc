// Test-only module: core operations that the extension module does not bind by themselves,
// exposed so that the tests can call them directly (for example on resource tables the tests
// build). The record types it returns are the ones vktbindings registers, so the tests import
// vktbindings first.

#include "conversions.hpp"

#include "knots/ideal_ab.hpp"
#include "knots/knot_files.hpp"
#include "knots/knot_loader.hpp"
#include "knots/resource_tables.hpp"
#include "parallel/parallel_for.hpp"
#include "simd/kernels.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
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
}
