// Vortex filament dynamics for vkt.dynamics: the regularised Biot–Savart velocity of closed
// polygonal filaments, their diagnostics and the close-pair search used for reconnection.
#include "native.hpp"

#include "interrupt.hpp"

#include "dynamics/filament_model.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace vkt::native {

using bindings::Interruptible;

namespace {

using Points = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Counts = py::array_t<long long, py::array::c_style | py::array::forcecast>;
using Values = py::array_t<double, py::array::c_style | py::array::forcecast>;

/// The filament set in core types; the vectors own the storage the spans point to.
struct Filaments {
    // Points of all filaments stored back to back, in filament order.
    std::vector<Vec3> points;
    // Filament f owns points[offsets[f], offsets[f+1]). There are F + 1 entries, the first being
    // 0.
    std::vector<std::size_t> offsets;
    // One circulation per filament, in the same order as the counts.
    std::vector<double> circulation;
    // The returned set refers to this struct's vectors, so the Filaments object must outlive every
    // use of the set. Each binding keeps it as a local for the whole core call.
    FilamentSet set() const { return {points, offsets, circulation}; }
};

// Counts [3, 2] with 5 points give offsets [0, 3, 5]. Only an overrun is refused here: counts [3,
// 1] with 5 points give offsets [0, 3, 4], and point 4 belongs to no filament.
Filaments to_filaments(const Points &points, const Counts &counts, const Values &circulation,
                       const char *caller) {
    const std::string name(caller);
    if (points.ndim() != 2 || points.shape(1) != 3)
        throw std::invalid_argument(name + ": points must have shape (n, 3)");
    if (counts.ndim() != 1 || circulation.ndim() != 1 || counts.shape(0) != circulation.shape(0))
        throw std::invalid_argument(name + ": counts and circulation must be 1-D of equal length");
    Filaments out;
    const auto n = static_cast<std::size_t>(points.shape(0));
    out.points.resize(n);
    // The raw pointer is read as packed x, y, z triples, which relies on the c_style and forcecast
    // flags of Points.
    const double *p = points.data();
    for (std::size_t i = 0; i < n; ++i)
        out.points[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
    // Offsets start as the single 0, so back() is the first point not yet claimed by a filament.
    out.offsets.assign(1, 0);
    const long long *c = counts.data();
    for (py::ssize_t f = 0; f < counts.shape(0); ++f) {
        if (c[f] < 0)
            throw std::invalid_argument(name + ": counts must be non-negative");
        // Each count is checked against the points still unclaimed, so the running sum can
        // neither wrap around nor pass the end of the points.
        if (static_cast<std::size_t>(c[f]) > n - out.offsets.back())
            throw std::invalid_argument(name + ": offsets do not match the points");
        // Adding the count is bounded by the check above, so each offset stays at most n.
        out.offsets.push_back(out.offsets.back() + static_cast<std::size_t>(c[f]));
    }
    // Copies one value per filament. Equal length with counts was checked earlier, so
    // offsets.size() is circulation.size() + 1.
    out.circulation.assign(circulation.data(), circulation.data() + circulation.shape(0));
    return out;
}

// Packs the vectors into a fresh (n, 3) array, written row-major through the raw pointer.
Points to_array(const std::vector<Vec3> &values) {
    Points out({static_cast<py::ssize_t>(values.size()), py::ssize_t{3}});
    double *o = out.mutable_data();
    for (std::size_t i = 0; i < values.size(); ++i)
        for (int c = 0; c < 3; ++c)
            o[3 * i + c] = values[i][c];
    return out;
}

} // namespace

void register_filament(py::module_ &m) {
    m.def(
        "filament_velocity",
        [](const Points &points, const Counts &counts, const Values &circulation,
           double core_radius, double core_model, unsigned threads) {
            // All input checks run here, before the guarded scope, so malformed input is reported
            // before the core does any work.
            const Filaments f = to_filaments(points, counts, circulation, "filament_velocity");
            std::vector<Vec3> v;
            {
                const Interruptible release;
                v = filament_velocity(f.set(), core_radius, core_model, threads);
            }
            return to_array(v);
        },
        py::arg("points"), py::arg("counts"), py::arg("circulation"), py::arg("core_radius"),
        py::arg("core_model"), py::arg("threads") = 0,
        "Velocity (n, 3) of every point of closed filaments stored back to back.");

    m.def(
        "filament_diagnostics",
        [](const Points &points, const Counts &counts, const Values &circulation,
           double core_radius, double core_model, unsigned threads) {
            const Filaments f = to_filaments(points, counts, circulation, "filament_diagnostics");
            FilamentDiagnostics d;
            {
                const Interruptible release;
                d = filament_diagnostics(f.set(), core_radius, core_model, threads);
            }
            // The filament count F is taken from the per-filament lengths. The linking data is
            // copied into an (F, F) array in row-major order.
            const auto count = static_cast<py::ssize_t>(d.length.size());
            Values linking({count, count});
            std::copy(d.linking.begin(), d.linking.end(), linking.mutable_data());
            py::dict out;
            // Each array built from a size and a pointer copies the data, because no owning base
            // object is given, so the dict does not refer to d.
            out["length"] = Values(count, d.length.data());
            out["energy"] = d.energy;
            // The impulse is a single 3-vector for the whole set, not one per filament.
            out["impulse"] = Values(3, d.impulse.data());
            out["writhe"] = Values(count, d.writhe.data());
            out["twist"] = Values(count, d.twist.data());
            out["linking"] = linking;
            out["helicity"] = d.helicity;
            out["closest"] = d.closest;
            // The two point indices of the closest non-local pair, returned as a Python tuple.
            out["closest_pair"] = py::make_tuple(d.closest_a, d.closest_b);
            return out;
        },
        py::arg("points"), py::arg("counts"), py::arg("circulation"), py::arg("core_radius"),
        py::arg("core_model"), py::arg("threads") = 0,
        "Length, energy, impulse, writhe, twist, linking, helicity and closest non-local pair.");

    m.def(
        "filament_linking_matrix",
        [](const Points &points, const Counts &counts, unsigned threads) {
            // This call takes no circulation, so a unit value per filament is made up. That lets
            // to_filaments apply its usual checks, and the linking matrix does not read the
            // values.
            const std::vector<double> ones(static_cast<std::size_t>(counts.size()), 1.0);
            const Values circulation(static_cast<py::ssize_t>(ones.size()), ones.data());
            const Filaments f =
                to_filaments(points, counts, circulation, "filament_linking_matrix");
            std::vector<double> lk;
            {
                const Interruptible release;
                lk = filament_linking_matrix(f.set(), threads);
            }
            // F is the length of counts, matching the (F, F) result copied below.
            const auto count = static_cast<py::ssize_t>(ones.size());
            Values out({count, count});
            std::copy(lk.begin(), lk.end(), out.mutable_data());
            return out;
        },
        py::arg("points"), py::arg("counts"), py::arg("threads") = 0,
        "Gauss linking numbers (F, F) of closed filaments stored back to back, from the exact "
        "solid angles of segment pairs.");

    m.def(
        "filament_close_pairs",
        [](const Points &points, const Counts &counts, const Values &circulation, double threshold,
           unsigned threads) {
            const Filaments f = to_filaments(points, counts, circulation, "filament_close_pairs");
            std::vector<ClosePair> pairs;
            {
                const Interruptible release;
                pairs = filament_close_pairs(f.set(), threshold, threads);
            }
            const auto n = static_cast<py::ssize_t>(pairs.size());
            // Three parallel arrays: index i of a, b and d describes pair i, in the order the core
            // returned.
            Counts a(n), b(n);
            Values d(n);
            for (py::ssize_t i = 0; i < n; ++i) {
                // Point indices are widened to long long to match the int64-style Counts type used
                // for input.
                a.mutable_data()[i] = static_cast<long long>(pairs[i].a);
                b.mutable_data()[i] = static_cast<long long>(pairs[i].b);
                d.mutable_data()[i] = pairs[i].distance;
            }
            return py::make_tuple(a, b, d);
        },
        py::arg("points"), py::arg("counts"), py::arg("circulation"), py::arg("threshold"),
        py::arg("threads") = 0,
        "Non-local point pairs closer than threshold: (a, b, distance), sorted by distance.");
}

} // namespace vkt::native
