/*
 * Computes discrete curve geometry and explicit update steps on point lists. Frenet frames come
 * from central differences at interior points, and the two ends copy their neighbours' frames.
 * Curvature and torsion take central differences of given tangents and normals in the same
 * pattern. Helicity averages dot products, and evolve_vortex_knot applies one scaled displacement
 * per point.
 */
#include "dynamics/filament_frames.hpp"

#include "vec3_ops.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace vkt {

namespace {

// There is no zero-length guard, so a zero vector gives NaN components. Evenly spaced collinear
// points make b zero, so their normals and binormals come out NaN.
Vec3 unit(const Vec3 &a) {
    const double len = norm(a);
    return {a[0] / len, a[1] / len, a[2] / len};
}

} // namespace

void compute_frenet_frames(std::span<const Vec3> points, Polyline &tangents, Polyline &normals,
                           Polyline &binormals) {
    const std::size_t n = points.size();
    const Vec3 zero{0.0, 0.0, 0.0};
    tangents.assign(n, zero);
    normals.assign(n, zero);
    binormals.assign(n, zero);
    // Fewer than two points have no neighbour to copy from: the frames stay zero.
    if (n < 2) {
        return;
    }
    // Only interior points are computed here: a is the chord P_(i+1) − P_(i−1), and b is the
    // second difference. With n = 2 the loop does not run, and the ends copy the zero frames.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Vec3 &prev = points[i - 1];
        const Vec3 &here = points[i];
        const Vec3 &next = points[i + 1];
        Vec3 a, b;
        for (int c = 0; c < 3; ++c) {
            a[c] = next[c] - prev[c];
            b[c] = (next[c] - here[c]) - (here[c] - prev[c]);
        }
        tangents[i] = unit(a);
        normals[i] = unit(b);
        binormals[i] = cross(tangents[i], normals[i]);
    }
    tangents[0] = tangents[1];
    normals[0] = normals[1];
    binormals[0] = binormals[1];
    tangents[n - 1] = tangents[n - 2];
    normals[n - 1] = normals[n - 2];
    binormals[n - 1] = binormals[n - 2];
}

std::pair<std::vector<double>, std::vector<double>>
compute_curvature_torsion(std::span<const Vec3> tangents, std::span<const Vec3> normals) {
    if (normals.size() < tangents.size()) {
        throw std::invalid_argument("compute_curvature_torsion: normals shorter than tangents");
    }
    const std::size_t n = tangents.size();
    std::vector<double> curvature(n, 0.0), torsion(n, 0.0);
    if (n < 2) {
        return {std::move(curvature), std::move(torsion)};
    }
    // Curvature is half the length of the tangent's central difference, not divided by point
    // spacing, so it is measured per index step. For example, neighbouring tangents (1,0,0) and
    // (0,1,0) give √2/2. Torsion recomputes b = T × N from the inputs and dots it with half the
    // normal's central difference.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Vec3 &tp = tangents[i + 1];
        const Vec3 &tm = tangents[i - 1];
        const double dx = tp[0] - tm[0];
        const double dy = tp[1] - tm[1];
        const double dz = tp[2] - tm[2];
        curvature[i] = norm({dx, dy, dz}) * 0.5;
        const Vec3 b = cross(tangents[i], normals[i]);
        const Vec3 &np = normals[i + 1];
        const Vec3 &nm = normals[i - 1];
        torsion[i] =
            (b[0] * (np[0] - nm[0]) + b[1] * (np[1] - nm[1]) + b[2] * (np[2] - nm[2])) * 0.5;
    }
    curvature[0] = curvature[1];
    torsion[0] = torsion[1];
    curvature[n - 1] = curvature[n - 2];
    torsion[n - 1] = torsion[n - 2];
    return {std::move(curvature), std::move(torsion)};
}

float compute_helicity(std::span<const Vec3> velocity, std::span<const Vec3> vorticity) {
    if (vorticity.size() < velocity.size()) {
        throw std::invalid_argument("compute_helicity: vorticity shorter than velocity");
    }
    // The sum is averaged over velocity.size(); any vorticity samples beyond that are ignored.
    float sum = 0.0f;
    for (std::size_t i = 0; i < velocity.size(); ++i) {
        const Vec3 &v = velocity[i];
        const Vec3 &w = vorticity[i];
        // Each product is formed in double and rounded once; the running sum is single.
        sum += static_cast<float>(v[0] * w[0] + v[1] * w[1] + v[2] * w[2]);
    }
    // No guard: no samples give 0/0 = NaN.
    return sum / static_cast<float>(velocity.size());
}

Polyline evolve_vortex_knot(std::span<const Vec3> points, std::span<const Vec3> vectors, double a,
                            double b, std::string_view caller) {
    if (vectors.size() < points.size()) {
        throw std::invalid_argument(std::string(caller) + ": vectors shorter than points");
    }
    // Each point moves by a·b times its vector. For example, a = 0.5, b = 2, P = (0,0,0) and
    // vector (1,2,3) give (1,2,3). caller is used only in the error message.
    const double f = a * b;
    Polyline out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            out[i][c] = f * vectors[i][c] + points[i][c];
        }
    }
    return out;
}

} // namespace vkt
