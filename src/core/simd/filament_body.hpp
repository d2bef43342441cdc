#pragma once
// The non-local velocity of closed polygonal vortex filaments over a lane type L: each lane
// holds one target point and adds its segments in the order of the scalar code. Included only
// by kernel_bodies.hpp.

#include "simd/kernels.hpp"
#include "simd/lanes.hpp"

#include <cstddef>

namespace vkt::simd {
namespace {

constexpr double filament_inv_four_pi = 0.07957747154594767;

/// Lanes [first, first + W) of a, repeating a[first] from `end` on (those lanes are dropped).
template <class L> L filament_load(const double *a, std::size_t first, std::size_t end) {
    constexpr std::size_t W = L::width;
    if (first + W <= end) {
        return L::load(a + first);
    }
    alignas(64) double tmp[W];
    for (std::size_t l = 0; l < W; ++l) {
        tmp[l] = a[first + l < end ? first + l : first];
    }
    return L::load(tmp);
}

/// The running state of one vector of targets: positions, the velocity summed over finished
/// filaments, the current filament's segment sum, and r1 = P − x_k with |r1| carried from one
/// segment to the next (each |P − x_k| serves two segments).
template <class L> struct FilamentTargets {
    L px{0.0}, py{0.0}, pz{0.0};
    L vx{0.0}, vy{0.0}, vz{0.0};
    L ax{0.0}, ay{0.0}, az{0.0};
    L r1x{0.0}, r1y{0.0}, r1z{0.0}, n1{0.0};
};

/// Straight segment k → k+1 with r1 = P − x_k, r2 = P − x_{k+1}:
/// (|r1|+|r2|)(r1 × r2) / (|r1||r2|(|r1||r2| + r1·r2)). The two segments adjacent to the target
/// have |r1||r2| = 0 exactly, and a target inside a segment has |r1||r2| + r1·r2 = 0; the mask
/// gives both +0 instead of 0/0 (a sum that starts at +0 keeps its bits).
template <class L> inline void filament_segment_term(FilamentTargets<L> &t, L sx, L sy, L sz) {
    const L r2x = t.px - sx;
    const L r2y = t.py - sy;
    const L r2z = t.pz - sz;
    const L n2 = lane_sqrt(r2x * r2x + r2y * r2y + r2z * r2z);
    const L n12 = t.n1 * n2;
    const L den = n12 * (n12 + (t.r1x * r2x + t.r1y * r2y + t.r1z * r2z));
    const L factor = keep_above((t.n1 + n2) / den, den, 0.0);
    t.ax = t.ax + factor * (t.r1y * r2z - t.r1z * r2y);
    t.ay = t.ay + factor * (t.r1z * r2x - t.r1x * r2z);
    t.az = t.az + factor * (t.r1x * r2y - t.r1y * r2x);
    t.r1x = r2x;
    t.r1y = r2y;
    t.r1z = r2z;
    t.n1 = n2;
}

/// V vectors of targets from t0 on (the caller keeps the first lane of each below `end`; the
/// rest are padded), side by side so that the processor
/// has independent chains to overlap; results written interleaved to out.
template <class L, int V>
void filament_segments_block(const GridPoints &pts, const std::size_t *offsets,
                             const double *circulation, std::size_t filaments, std::size_t t0,
                             std::size_t end, double *out) {
    constexpr std::size_t W = L::width;
    FilamentTargets<L> t[V];
    for (int l = 0; l < V; ++l) {
        const std::size_t first = t0 + static_cast<std::size_t>(l) * W;
        t[l].px = filament_load<L>(pts.x, first, end);
        t[l].py = filament_load<L>(pts.y, first, end);
        t[l].pz = filament_load<L>(pts.z, first, end);
    }
    for (std::size_t g = 0; g < filaments; ++g) {
        const std::size_t b = offsets[g], e = offsets[g + 1];
        for (int l = 0; l < V; ++l) {
            t[l].ax = t[l].ay = t[l].az = L(0.0);
            t[l].r1x = t[l].px - pts.x[b];
            t[l].r1y = t[l].py - pts.y[b];
            t[l].r1z = t[l].pz - pts.z[b];
            t[l].n1 = lane_sqrt(t[l].r1x * t[l].r1x + t[l].r1y * t[l].r1y + t[l].r1z * t[l].r1z);
        }
        // Segments b → b+1, …, e−2 → e−1, then the closing segment e−1 → b.
        for (std::size_t k = b + 1; k <= e; ++k) {
            const std::size_t next = k < e ? k : b;
            const L sx(pts.x[next]), sy(pts.y[next]), sz(pts.z[next]);
            for (int l = 0; l < V; ++l) {
                filament_segment_term(t[l], sx, sy, sz);
            }
        }
        const L scale(circulation[g] * filament_inv_four_pi);
        for (int l = 0; l < V; ++l) {
            t[l].vx = t[l].vx + scale * t[l].ax;
            t[l].vy = t[l].vy + scale * t[l].ay;
            t[l].vz = t[l].vz + scale * t[l].az;
        }
    }
    for (int l = 0; l < V; ++l) {
        const std::size_t first = t0 + static_cast<std::size_t>(l) * W;
        alignas(64) double v[3][W];
        t[l].vx.store(v[0]);
        t[l].vy.store(v[1]);
        t[l].vz.store(v[2]);
        for (std::size_t i = 0; i < W && first + i < end; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                out[3 * (first + i) + c] = v[c][i];
            }
        }
    }
}

template <class L>
void filament_segments_kernel(const GridPoints &pts, const std::size_t *offsets,
                              const double *circulation, std::size_t filaments, std::size_t begin,
                              std::size_t end, double *out) {
    constexpr std::size_t W = L::width;
    // Two vectors at a time where the lanes are narrow (the divider is the bound, and two
    // independent chains keep it busy); the scalar path stays one target at a time.
    constexpr int V = W > 1 ? 2 : 1;
    std::size_t t0 = begin;
    for (; t0 + V * W <= end; t0 += V * W) {
        filament_segments_block<L, V>(pts, offsets, circulation, filaments, t0, end, out);
    }
    for (; t0 < end; t0 += W) {
        filament_segments_block<L, 1>(pts, offsets, circulation, filaments, t0, end, out);
    }
}

} // namespace
} // namespace vkt::simd
