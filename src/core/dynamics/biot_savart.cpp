/*
 * Implements the filament velocity kernels and the periodic grid operations. The single-point
 * velocity is a plain loop. filament_velocities and compute_velocity lay their source data out by
 * component, split the targets across threads with parallel::for_chunks, and hand each chunk to
 * the SIMD kernel table. biot_savart_euler_step is built on filament_velocities. The grid
 * functions share grid_field_fits and index cells as (i * ny + j) * nz + k, with k varying
 * fastest.
 */
#include "dynamics/biot_savart.hpp"

#include "parallel/parallel_for.hpp"
#include "simd/kernels.hpp"
#include "simd/source_columns.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace vkt {

namespace {

// A grid with any extent zero or negative holds no cells, and callers treat that shape as empty
// rather than as an error.
bool all_positive(const GridShape &shape) {
    return shape[0] > 0 && shape[1] > 0 && shape[2] > 0;
}

} // namespace

// Integer division keeps the test exact: nz <= floor(size / plane) holds exactly when nz * plane
// <= size. Example: shape (4, 5, 6) with size 119 gives plane = 20 and 119 / 20 = 5 < 6, so it
// does not fit; size 120 gives 6 <= 6, so it fits.
bool grid_field_fits(const GridShape &shape, std::size_t size) {
    if (!all_positive(shape)) {
        return true;
    }
    // Compared by division so that no product of extents can overflow.
    const auto nx = static_cast<std::uint64_t>(shape[0]);
    const auto ny = static_cast<std::uint64_t>(shape[1]);
    const auto nz = static_cast<std::uint64_t>(shape[2]);
    const std::uint64_t plane = nx * ny; // < 2^62, cannot overflow
    return plane <= size && nz <= size / plane;
}

Vec3 BiotSavart::biot_savart_velocity(const Vec3 &r, std::span<const Vec3> points,
                                      std::span<const Vec3> tangents, double circulation) {
    // Tangents beyond points.size() are ignored; only a shorter tangent list is refused.
    if (tangents.size() < points.size()) {
        throw std::invalid_argument(
            "biot_savart_velocity: tangent_vectors shorter than filament_points");
    }
    double vx = 0.0, vy = 0.0, vz = 0.0;
    for (std::size_t j = 0; j < points.size(); ++j) {
        const double dx = r[0] - points[j][0];
        const double dy = r[1] - points[j][1];
        const double dz = r[2] - points[j][2];
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A point at (or within 1e-6 of) r is its own singularity: it contributes nothing.
        if (!(len > 1e-6)) {
            continue;
        }
        const Vec3 &t = tangents[j];
        // Γ/len³ is formed once per point. Each cross-product term is scaled by 1/4π before k.
        // filament_velocities is documented to give the same bits as this loop, so regrouping
        // these factors changes rounding and breaks that match.
        const double k = circulation / ((len * len) * len);
        // The three lines are the components of T × (r − X); for example, the x component is
        // t_y·dz − t_z·dy.
        vx += ((dz * t[1] - dy * t[2]) * inv_four_pi) * k;
        vy += ((t[2] * dx - dz * t[0]) * inv_four_pi) * k;
        vz += ((dy * t[0] - t[1] * dx) * inv_four_pi) * k;
    }
    return {vx, vy, vz};
}

Polyline BiotSavart::filament_velocities(std::span<const Vec3> points,
                                         std::span<const Vec3> tangents, double circulation) {
    if (tangents.size() < points.size()) {
        throw std::invalid_argument(
            "biot_savart_velocity: tangent_vectors shorter than filament_points");
    }
    const std::size_t n = points.size();
    // The filament is both the source set and the target set, so each target j also meets itself
    // as a source. As in biot_savart_velocity, that zero-distance term adds nothing.
    const simd::SourceColumns columns(points, tangents);
    const simd::PointSources src = columns.sources();
    const simd::GridPoints targets = columns.positions();
    Polyline out(n);
    // With no points, this returns before the kernel table or the thread pool is used.
    if (n == 0) {
        return out;
    }
    const simd::KernelTable &k = simd::kernels();
    // Each Polyline element is three packed doubles, so the output is written as a flat array of
    // 3n doubles, and each chunk covers the targets [begin, end).
    double *result = reinterpret_cast<double *>(out.data());
    parallel::for_chunks(n, static_cast<double>(n), 8, [&](std::size_t begin, std::size_t end) {
        k.filament_velocity(src, circulation, targets, begin, end, result);
    });
    return out;
}

void biot_savart_euler_step(std::span<const Vec3> points, std::span<const Vec3> tangents,
                            double circulation, double dt, Polyline &moved) {
    // All velocities at once (vector lanes and threads, the same bits as one point at a time).
    const Polyline velocity = BiotSavart::filament_velocities(points, tangents, circulation);
    moved.resize(points.size());
    for (std::size_t j = 0; j < points.size(); ++j) {
        const Vec3 &v = velocity[j];
        for (int c = 0; c < 3; ++c) {
            // Example: dt = 0.1, v = (2, 0, 0) and P = (1, 1, 1) give (1.2, 1, 1).
            moved[j][c] = dt * v[c] + points[j][c];
        }
    }
}

Polyline BiotSavart::compute_velocity(std::span<const Vec3> polyline,
                                      std::span<const Vec3> points) {
    // n counts both vertices and segments, because segment i runs from P_i to P_((i+1) mod n).
    // With n = 1, the single segment has zero length and its midpoint is P_0.
    const std::size_t n = polyline.size();
    // Segment midpoints and vectors, computed once and reused for every evaluation point,
    // stored by component so that one value serves all vector lanes.
    std::vector<double> seg_data(6 * n);
    // Layout: the x, y and z midpoint components come in blocks of n, then the x, y and z segment
    // vectors. For n = 2, mid x is at 0..1, mid y at 2..3 and dl x at 6..7.
    double *mid = seg_data.data();
    double *dl = mid + 3 * n;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 &p = polyline[i];
        const Vec3 &q = polyline[(i + 1) % n];
        for (std::size_t c = 0; c < 3; ++c) {
            mid[c * n + i] = (q[c] + p[c]) * 0.5;
            dl[c * n + i] = q[c] - p[c];
        }
    }
    const simd::Segments seg{mid, mid + n, mid + 2 * n, dl, dl + n, dl + 2 * n, n};
    // Each point sums its segments in segment order (one point per vector lane), so every
    // result is bit-identical to the plain double loop for any lane width or thread split.
    Polyline out(points.size());
    if (points.empty()) {
        return out;
    }
    const simd::KernelTable &k = simd::kernels();
    // Vec3 is a plain array of three doubles, so a Vec3 list is 3N packed doubles.
    const double *targets = reinterpret_cast<const double *>(points.data());
    double *result = reinterpret_cast<double *>(out.data());
    // The threads split the evaluation points, not the segments, so each point's sum stays in one
    // thread and runs in segment order.
    parallel::for_chunks(points.size(), static_cast<double>(n), 8,
                         [&](std::size_t begin, std::size_t end) {
                             k.polyline_velocity(seg, targets, begin, end, result);
                         });
    return out;
}

Polyline BiotSavart::compute_vorticity(std::span<const Vec3> field, const GridShape &shape,
                                       double spacing) {
    // There is one output per field entry. Entries past nx*ny*nz are never visited and stay zero,
    // and so does every entry when some extent is <= 0.
    Polyline out(field.size(), Vec3{0.0, 0.0, 0.0});
    if (!all_positive(shape)) {
        return out;
    }
    if (!grid_field_fits(shape, field.size())) {
        throw std::invalid_argument(
            "BiotSavart.compute_vorticity: field has fewer than nx*ny*nz entries");
    }
    const std::size_t nx = static_cast<std::size_t>(shape[0]);
    const std::size_t ny = static_cast<std::size_t>(shape[1]);
    const std::size_t nz = static_cast<std::size_t>(shape[2]);
    // A central difference spans two cells, hence 2h; for example, h = 0.5 gives w = 1.
    const double w = spacing + spacing;
    auto at = [&](std::size_t i, std::size_t j, std::size_t k) -> const Vec3 & {
        return field[(i * ny + j) * nz + k];
    };
    for (std::size_t i = 0; i < nx; ++i) {
        // The neighbours wrap around: for nx = 4, i = 0 gives ip = 1 and im = 3. Adding nx before
        // subtracting keeps the unsigned index from going below zero. With an extent of 1, ip = im
        // = i, so that axis contributes zero.
        const std::size_t ip = (i + 1) % nx, im = (i + nx - 1) % nx;
        for (std::size_t j = 0; j < ny; ++j) {
            const std::size_t jp = (j + 1) % ny, jm = (j + ny - 1) % ny;
            for (std::size_t k = 0; k < nz; ++k) {
                const std::size_t kp = (k + 1) % nz, km = (k + nz - 1) % nz;
                // Axes 0, 1, 2 are x, y, z; each difference is divided on its own.
                Vec3 &o = out[(i * ny + j) * nz + k];
                // The result is (∂y Vz − ∂z Vy, ∂z Vx − ∂x Vz, ∂x Vy − ∂y Vx), with i stepping x,
                // j stepping y and k stepping z.
                o[0] = (at(i, jp, k)[2] - at(i, jm, k)[2]) / w -
                       (at(i, j, kp)[1] - at(i, j, km)[1]) / w;
                o[1] = (at(i, j, kp)[0] - at(i, j, km)[0]) / w -
                       (at(ip, j, k)[2] - at(im, j, k)[2]) / w;
                o[2] = (at(ip, j, k)[1] - at(im, j, k)[1]) / w -
                       (at(i, jp, k)[0] - at(i, jm, k)[0]) / w;
            }
        }
    }
    return out;
}

Polyline BiotSavart::extract_interior(std::span<const Vec3> field, const GridShape &shape,
                                      int margin) {
    if (margin < 0) {
        throw std::invalid_argument("BiotSavart.extract_interior: margin must be non-negative");
    }
    if (!grid_field_fits(shape, field.size())) {
        throw std::invalid_argument(
            "BiotSavart.extract_interior: field has fewer than nx*ny*nz entries");
    }
    // Half-open interior ranges [m, n - m); 64-bit so that n - m cannot overflow.
    const std::int64_t m = margin;
    const std::int64_t nx = shape[0], ny = shape[1], nz = shape[2];
    Polyline out;
    // The result is empty when any extent is at most 2m. For example, nx = 4 with m = 2 gives 2 <=
    // 2, while nx = 5 with m = 2 keeps only i = 2. This test also catches non-positive extents,
    // which grid_field_fits lets through.
    if (nx - m <= m || ny - m <= m || nz - m <= m) {
        return out;
    }
    // Every factor is positive here, so the count is exact and matches the number of cells pushed.
    out.reserve(static_cast<std::size_t>((nx - 2 * m) * (ny - 2 * m) * (nz - 2 * m)));
    for (std::int64_t i = m; i < nx - m; ++i) {
        for (std::int64_t j = m; j < ny - m; ++j) {
            for (std::int64_t k = m; k < nz - m; ++k) {
                out.push_back(field[static_cast<std::size_t>((i * ny + j) * nz + k)]);
            }
        }
    }
    return out;
}

std::array<double, 3> BiotSavart::compute_invariants(std::span<const Vec3> velocity,
                                                     std::span<const Vec3> vorticity,
                                                     std::span<const double> weights) {
    // Velocity may be the shorter list: H_charge sums only the first velocity.size() pairs, while
    // H_mass uses every vorticity sample with its weight. Extra weights are ignored.
    if (vorticity.size() < velocity.size()) {
        throw std::invalid_argument(
            "BiotSavart.compute_invariants: vorticity samples shorter than velocity samples");
    }
    if (weights.size() < vorticity.size()) {
        throw std::invalid_argument(
            "BiotSavart.compute_invariants: weights shorter than vorticity samples");
    }
    double h_charge = 0.0;
    for (std::size_t i = 0; i < velocity.size(); ++i) {
        const Vec3 &v = velocity[i];
        const Vec3 &w = vorticity[i];
        h_charge += v[0] * w[0] + v[1] * w[1] + v[2] * w[2];
    }
    double h_mass = 0.0;
    for (std::size_t i = 0; i < vorticity.size(); ++i) {
        const Vec3 &w = vorticity[i];
        const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        h_mass += (norm * norm) * weights[i];
    }
    // No guard: H_mass = 0 gives inf or NaN by floating-point division, as callers expect.
    const double a_mu = (h_charge / h_mass - 1.0) * 0.5;
    // Example: H_charge = 3 and H_mass = 1 give a_mu = (3 − 1)/2 = 1.
    return {h_charge, h_mass, a_mu};
}

} // namespace vkt
