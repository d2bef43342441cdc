#pragma once
// Kernel templates over a lane type L (see lanes.hpp): each lane holds one target and adds
// that target's terms in the scalar order. Included only by the isa_*.cpp files.

#include "simd/filament_body.hpp"
#include "simd/kernels.hpp"
#include "simd/lanes.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vkt::simd {
namespace {

constexpr double inv_four_pi_lanes = 0.07957747154594767;
constexpr double field_cutoff_lanes = 1e-12;

/// Loads lanes [begin, begin + W) of a, repeating a[begin] past `end` so that spare lanes hold
/// an ordinary target (their results are dropped).
template <class L> L load_padded(const double *a, std::size_t begin, std::size_t end) {
    constexpr std::size_t W = L::width;
    if (begin + W <= end) {
        return L::load(a + begin);
    }
    alignas(64) double tmp[W];
    for (std::size_t l = 0; l < W; ++l) {
        tmp[l] = a[begin + l < end ? begin + l : begin];
    }
    return L::load(tmp);
}

/// Stores the first min(W, end − begin) lanes of v at a + begin.
template <class L> void store_partial(L v, double *a, std::size_t begin, std::size_t end) {
    constexpr std::size_t W = L::width;
    if (begin + W <= end) {
        v.store(a + begin);
        return;
    }
    alignas(64) double tmp[W];
    v.store(tmp);
    for (std::size_t l = 0; begin + l < end; ++l) {
        a[begin + l] = tmp[l];
    }
}

/// The mask of a vector whose lanes all passed a fast path.
template <std::size_t W> struct FailedLanes {
    static constexpr unsigned all = (1u << W) - 1u;
};

template <class L> void pow15_kernel(const double *x, double *out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += L::width) {
        store_partial(pow15(load_padded<L>(x, i, n)), out, i, n);
    }
}

/// Sources go in tiles of at most 64.
constexpr std::size_t tile = 64;

/// The buffers of one tile for a library function of the terms (x^1.5, exp): the arguments and
/// the values, filled by the fast path and patched with the library where it failed.
struct Pow15Fn {
    template <class L> static L fast(L x, unsigned &ok) { return pow15_fast(x, ok); }
    template <class L> static L root(L x) { return pow15_root(x); }
    template <class L> static L from_root(L x, L s, unsigned &ok) {
        return pow15_from_root(x, s, ok);
    }
    static double exact(double v) { return std::pow(v, 1.5); }
};
template <std::size_t W, class Fn> struct LibraryTile {
    alignas(64) double arg[tile * W];
    alignas(64) double value[tile * W];
    /// Stores x and its fast value in slot k; returns the mask of lanes that passed.
    template <class L> unsigned fast(L x, std::size_t k) {
        unsigned ok;
        x.store(arg + k);
        Fn::fast(x, ok).store(value + k);
        return ok;
    }
    void exact(std::size_t k) { value[k] = Fn::exact(arg[k]); }
    /// The fast path in two steps (for functions that have them): root(x, k) stores x and its
    /// first step (a square root) in slot k; finish(k) completes the fast value there and
    /// returns the mask of lanes that passed. The same operations as fast(x, k).
    template <class L> void root(L x, std::size_t k) {
        x.store(arg + k);
        Fn::root(x).store(value + k);
    }
    template <class L> unsigned finish(std::size_t k) {
        unsigned ok;
        Fn::from_root(L::load(arg + k), L::load(value + k), ok).store(value + k);
        return ok;
    }
};

/// failed_lane_lists.slot[m] holds, in its 16-bit fields from the lowest, the numbers of the
/// set bits of m (m < 16): the lanes to patch in a group of four.
struct FailedLaneLists {
    std::uint64_t slot[16];
};
constexpr FailedLaneLists make_failed_lane_lists() {
    FailedLaneLists t{};
    for (unsigned m = 0; m < 16; ++m) {
        unsigned count = 0;
        for (unsigned l = 0; l < 4; ++l) {
            if ((m >> l) & 1u) {
                t.slot[m] |= std::uint64_t{l} << (16 * count++);
            }
        }
    }
    return t;
}
constexpr FailedLaneLists failed_lane_lists = make_failed_lane_lists();

/// Appends the slots k + l of the lanes l that failed (clear in `ok`) to list[n...] and returns
/// the new length. No branch: four slots are written per group of four lanes, and the length
/// grows by the count of failed ones, so list needs four spare entries.
template <std::size_t W>
inline std::size_t append_failed(std::uint16_t *list, std::size_t n, std::size_t k, unsigned ok) {
    const unsigned failed = ~ok & FailedLanes<W>::all;
    for (std::size_t h = 0; h < W; h += 4) {
        const unsigned m = (failed >> h) & 15u;
        const std::uint64_t slots =
            failed_lane_lists.slot[m] + (k + h) * std::uint64_t{0x0001000100010001};
        std::memcpy(list + n, &slots, sizeof slots);
        n += static_cast<std::size_t>(__builtin_popcount(m));
    }
    return n;
}

/// Tile buffers used by staged_tiles: one per stage.
constexpr int staged_buffers = 3;

/// Square roots between two library calls in staged_tiles.
constexpr std::size_t roots_per_library_call = 8;

/// A pair-sum over sources [0, n) for one block of targets, in tiles of 64 sources, each tile
/// in buffer t % 3 through three stages: root(j, k, b) stores the square roots of source j in
/// slot k of buffer b; finish(k, b) completes the fast values of slot k and returns the mask of
/// lanes that passed; fix(k, b) computes slot k with the library; second(j, k, b) adds the term
/// of source j from slot k. Round r runs the roots of tile r with the library calls of tile
/// r − 1 between them (one after every roots_per_library_call roots), then the fast values of
/// tile r (listing the failed lanes, branch-free) with the terms of tile r − 2.
///
/// A library call is a long chain of operations that use no divider. Between square roots,
/// which issue few instructions per divider cycle, the processor's window holds enough of them
/// to keep the divider busy through a call; between the terms (three divisions among many
/// other operations each) or in a loop of their own, the calls leave the divider idle. The
/// finishing steps, which need no divider, fill the term loop instead. Every branch on the
/// failed lanes reads a count computed a round earlier. Terms are added in source order.
template <std::size_t W, class Root, class Finish, class Fix, class Second>
inline void staged_tiles(std::size_t n, Root root, Finish finish, Fix fix, Second second) {
    constexpr std::size_t K = roots_per_library_call;
    std::uint16_t list[2][tile * W + 4];
    std::size_t failed[2] = {0, 0};
    const std::size_t tiles = (n + tile - 1) / tile;
    auto sources = [&](std::size_t t) -> std::size_t {
        return t >= tiles ? 0 : (n - t * tile < tile ? n - t * tile : tile);
    };
    for (std::size_t r = 0; r < tiles + 2; ++r) {
        const int b_root = static_cast<int>(r % 3);
        const std::size_t j_root = r * tile, n_root = sources(r);
        const int b_fix = static_cast<int>((r + 2) % 3);
        const std::uint16_t *to_fix = list[(r + 1) & 1];
        const std::size_t n_fix = r >= 1 ? failed[(r + 1) & 1] : 0;
        std::size_t m = 0, i = 0;
        for (; i + K <= n_root; i += K) {
            for (std::size_t q = 0; q < K; ++q) {
                root(j_root + i + q, (i + q) * W, b_root);
            }
            if (m < n_fix) {
                fix(to_fix[m], b_fix);
                ++m;
            }
        }
        for (; i < n_root; ++i) {
            root(j_root + i, i * W, b_root);
        }
        for (; m < n_fix; ++m) {
            fix(to_fix[m], b_fix);
        }
        const int b_sum = static_cast<int>((r + 1) % 3);
        const std::size_t j_sum = r >= 2 ? (r - 2) * tile : 0;
        const std::size_t n_sum = r >= 2 ? sources(r - 2) : 0;
        std::uint16_t *listed = list[r & 1];
        std::size_t count = 0;
        i = 0;
        for (; i < n_root && i < n_sum; ++i) {
            const unsigned ok = finish(i * W, b_root);
            second(j_sum + i, i * W, b_sum);
            count = append_failed<W>(listed, count, i * W, ok);
        }
        for (; i < n_sum; ++i) {
            second(j_sum + i, i * W, b_sum);
        }
        for (; i < n_root; ++i) {
            count = append_failed<W>(listed, count, i * W, finish(i * W, b_root));
        }
        failed[r & 1] = count;
    }
}

template <class L>
void polyline_velocity_kernel(const Segments &seg, const double *targets, std::size_t begin,
                              std::size_t end, double *out) {
    constexpr std::size_t W = L::width;
    LibraryTile<W, Pow15Fn> den[staged_buffers];
    for (std::size_t j0 = begin; j0 < end; j0 += W) {
        alignas(64) double g[3][W];
        for (std::size_t l = 0; l < W; ++l) {
            const std::size_t j = j0 + l < end ? j0 + l : j0;
            for (int c = 0; c < 3; ++c) {
                g[c][l] = targets[3 * j + static_cast<std::size_t>(c)];
            }
        }
        const L gx = L::load(g[0]), gy = L::load(g[1]), gz = L::load(g[2]);
        L ox(0.0), oy(0.0), oz(0.0);
        staged_tiles<W>(
            seg.n,
            [&](std::size_t i, std::size_t k, int b) {
                const L rx = gx - seg.mx[i];
                const L ry = gy - seg.my[i];
                const L rz = gz - seg.mz[i];
                const L x = rx * rx + ry * ry + rz * rz;
                den[b].root(x, k);
            },
            [&](std::size_t k, int b) { return den[b].template finish<L>(k); },
            [&](std::size_t k, int b) { den[b].exact(k); },
            [&](std::size_t i, std::size_t k, int b) {
                const L rx = gx - seg.mx[i];
                const L ry = gy - seg.my[i];
                const L rz = gz - seg.mz[i];
                // The 1e-12 turns a point on a midpoint into a zero contribution, not 0/0.
                const L d = L::load(den[b].value + k) + 1e-12;
                const L dlx(seg.dx[i]), dly(seg.dy[i]), dlz(seg.dz[i]);
                ox = ox + (dly * rz - dlz * ry) / d;
                oy = oy + (dlz * rx - dlx * rz) / d;
                oz = oz + (dlx * ry - dly * rx) / d;
            });
        (ox * inv_four_pi_lanes).store(g[0]);
        (oy * inv_four_pi_lanes).store(g[1]);
        (oz * inv_four_pi_lanes).store(g[2]);
        for (std::size_t l = 0; l < W && j0 + l < end; ++l) {
            for (int c = 0; c < 3; ++c) {
                out[3 * (j0 + l) + static_cast<std::size_t>(c)] = g[c][l];
            }
        }
    }
}

template <class L>
void filament_velocity_kernel(const PointSources &src, double circulation,
                              const GridPoints &targets, std::size_t begin, std::size_t end,
                              double *out) {
    constexpr std::size_t W = L::width;
    for (std::size_t j0 = begin; j0 < end; j0 += W) {
        const L x = load_padded<L>(targets.x, j0, end);
        const L y = load_padded<L>(targets.y, j0, end);
        const L z = load_padded<L>(targets.z, j0, end);
        L vx(0.0), vy(0.0), vz(0.0);
        for (std::size_t k = 0; k < src.n; ++k) {
            const L dx = x - src.px[k];
            const L dy = y - src.py[k];
            const L dz = z - src.pz[k];
            const L len = lane_sqrt(dx * dx + dy * dy + dz * dz);
            const L t0(src.vx[k]), t1(src.vy[k]), t2(src.vz[k]);
            const L kk = L(circulation) / ((len * len) * len);
            // A point at (or within 1e-6 of) the target adds +0: the sums start at +0 and so
            // keep their bits, as if the point were skipped.
            vx = vx + keep_above(((dz * t1 - dy * t2) * inv_four_pi_lanes) * kk, len, 1e-6);
            vy = vy + keep_above(((t2 * dx - dz * t0) * inv_four_pi_lanes) * kk, len, 1e-6);
            vz = vz + keep_above(((dy * t0 - t1 * dx) * inv_four_pi_lanes) * kk, len, 1e-6);
        }
        alignas(64) double v[3][W];
        vx.store(v[0]);
        vy.store(v[1]);
        vz.store(v[2]);
        for (std::size_t l = 0; l < W && j0 + l < end; ++l) {
            for (std::size_t c = 0; c < 3; ++c) {
                out[3 * (j0 + l) + c] = v[c][l];
            }
        }
    }
}

/// Adds term(k, R) for every source k (in source order) to the field of each grid point. Two
/// vectors of grid points share each pass over the sources: their terms are independent, which
/// keeps the divider busy while one term waits for its square root.
template <class L, class Term>
void grid_sum(const GridPoints &grid, std::size_t n_sources, const double *cx, const double *cy,
              const double *cz, Term term, std::size_t begin, std::size_t end, double *bx,
              double *by, double *bz) {
    constexpr std::size_t W = L::width;
    std::size_t j = begin;
    for (; j + 2 * W <= end; j += 2 * W) {
        const L x0 = L::load(grid.x + j), y0 = L::load(grid.y + j), z0 = L::load(grid.z + j);
        const L x1 = L::load(grid.x + j + W), y1 = L::load(grid.y + j + W),
                z1 = L::load(grid.z + j + W);
        L sx0 = L::load(bx + j), sy0 = L::load(by + j), sz0 = L::load(bz + j);
        L sx1 = L::load(bx + j + W), sy1 = L::load(by + j + W), sz1 = L::load(bz + j + W);
        for (std::size_t k = 0; k < n_sources; ++k) {
            const L mx(cx[k]), my(cy[k]), mz(cz[k]);
            const auto b0 = term(k, x0 - mx, y0 - my, z0 - mz);
            const auto b1 = term(k, x1 - mx, y1 - my, z1 - mz);
            sx0 = sx0 + b0[0];
            sy0 = sy0 + b0[1];
            sz0 = sz0 + b0[2];
            sx1 = sx1 + b1[0];
            sy1 = sy1 + b1[1];
            sz1 = sz1 + b1[2];
        }
        sx0.store(bx + j);
        sy0.store(by + j);
        sz0.store(bz + j);
        sx1.store(bx + j + W);
        sy1.store(by + j + W);
        sz1.store(bz + j + W);
    }
    for (; j < end; j += W) {
        const L x = load_padded<L>(grid.x, j, end);
        const L y = load_padded<L>(grid.y, j, end);
        const L z = load_padded<L>(grid.z, j, end);
        L sx = load_padded<L>(bx, j, end);
        L sy = load_padded<L>(by, j, end);
        L sz = load_padded<L>(bz, j, end);
        for (std::size_t k = 0; k < n_sources; ++k) {
            const auto b = term(k, x - cx[k], y - cy[k], z - cz[k]);
            sx = sx + b[0];
            sy = sy + b[1];
            sz = sz + b[2];
        }
        store_partial(sx, bx, j, end);
        store_partial(sy, by, j, end);
        store_partial(sz, bz, j, end);
    }
}

template <class L> struct Triple {
    L v[3];
    const L &operator[](int i) const { return v[i]; }
};

template <class L>
void wire_field_kernel(const GridPoints &grid, const Segments &seg, double k_i, std::size_t begin,
                       std::size_t end, double *bx, double *by, double *bz) {
    grid_sum<L>(
        grid, seg.n, seg.mx, seg.my, seg.mz,
        [&](std::size_t k, L rx, L ry, L rz) {
            const L s = rx * rx + ry * ry + rz * rz;
            const L len = lane_sqrt(s);
            const L g = L(1.0) / (len * s);
            const L dx(seg.dx[k]), dy(seg.dy[k]), dz(seg.dz[k]);
            return Triple<L>{
                {zero_below(((dy * rz - dz * ry) * k_i) * g, len, field_cutoff_lanes),
                 zero_below(((dz * rx - dx * rz) * k_i) * g, len, field_cutoff_lanes),
                 zero_below(((dx * ry - dy * rx) * k_i) * g, len, field_cutoff_lanes)}};
        },
        begin, end, bx, by, bz);
}

template <class L>
void dipole_field_kernel(const GridPoints &grid, const PointSources &dip, std::size_t begin,
                         std::size_t end, double *bx, double *by, double *bz) {
    grid_sum<L>(
        grid, dip.n, dip.px, dip.py, dip.pz,
        [&](std::size_t k, L rx, L ry, L rz) {
            const L s = rx * rx + ry * ry + rz * rz;
            const L len = lane_sqrt(s);
            const L m0(dip.vx[k]), m1(dip.vy[k]), m2(dip.vz[k]);
            const L m_dot_r = m0 * rx + m1 * ry + m2 * rz;
            const L f = ((m_dot_r / len) * 3.0) / len;
            const L g = L(1.0) / (len * s);
            return Triple<L>{
                {zero_below(((f * rx - m0) * inv_four_pi_lanes) * g, len, field_cutoff_lanes),
                 zero_below(((f * ry - m1) * inv_four_pi_lanes) * g, len, field_cutoff_lanes),
                 zero_below(((f * rz - m2) * inv_four_pi_lanes) * g, len, field_cutoff_lanes)}};
        },
        begin, end, bx, by, bz);
}

/// v with lane l set to +0 (a lane skipping its own source: adding +0 leaves a sum that starts
/// at +0 and so is never −0 unchanged).
template <class L> L zero_lane(L v, std::size_t l) {
    alignas(64) double t[L::width];
    v.store(t);
    t[l] = 0.0;
    return L::load(t);
}

/// Side of the square sub-tiles of a block pair: the denominators of one sub-tile (with their
/// library fallbacks and their transpose) stay in the first-level cache.
constexpr std::size_t pair_tile = 16;

/// dst[c·pair_tile + r] = src[r·pair_tile + c] for rows r < rows and columns c < cols (both
/// multiples of the lane width W).
template <std::size_t W>
inline void transpose_pair_tile(const double *src, double *dst, std::size_t rows,
                                std::size_t cols) {
    constexpr std::size_t T = pair_tile;
#if defined(__AVX2__) && defined(__FMA__)
    if constexpr (W == 4) {
        for (std::size_t r = 0; r < rows; r += 4) {
            for (std::size_t c = 0; c < cols; c += 4) {
                const __m256d r0 = _mm256_load_pd(src + r * T + c);
                const __m256d r1 = _mm256_load_pd(src + (r + 1) * T + c);
                const __m256d r2 = _mm256_load_pd(src + (r + 2) * T + c);
                const __m256d r3 = _mm256_load_pd(src + (r + 3) * T + c);
                const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
                const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
                const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
                const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
                _mm256_store_pd(dst + c * T + r, _mm256_permute2f128_pd(t0, t2, 0x20));
                _mm256_store_pd(dst + (c + 1) * T + r, _mm256_permute2f128_pd(t1, t3, 0x20));
                _mm256_store_pd(dst + (c + 2) * T + r, _mm256_permute2f128_pd(t0, t2, 0x31));
                _mm256_store_pd(dst + (c + 3) * T + r, _mm256_permute2f128_pd(t1, t3, 0x31));
            }
        }
        return;
    }
#endif
#if defined(__SSE2__)
    if constexpr (W == 2) {
        for (std::size_t r = 0; r < rows; r += 2) {
            for (std::size_t c = 0; c < cols; c += 2) {
                const __m128d r0 = _mm_load_pd(src + r * T + c);
                const __m128d r1 = _mm_load_pd(src + (r + 1) * T + c);
                _mm_store_pd(dst + c * T + r, _mm_unpacklo_pd(r0, r1));
                _mm_store_pd(dst + (c + 1) * T + r, _mm_unpackhi_pd(r0, r1));
            }
        }
        return;
    }
#endif
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            dst[c * T + r] = src[r * T + c];
        }
    }
}

/// Visits the sub-tiles of the block pair of targets [a0, a1) and [b0, b1) (a0 < a1 <= b0, or
/// the same block twice) in row order: tile(ia, na, jb, nb) for sub-tiles of at most pair_tile
/// points each, only jb >= ia within one block. Row order keeps every target's sources
/// ascending: a row's targets take the column's points in order, and the column's targets
/// take the row's points after those of every earlier row.
template <class Tile>
inline void for_pair_subtiles(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1,
                              Tile visit) {
    for (std::size_t ia = a0; ia < a1; ia += pair_tile) {
        const std::size_t na = a1 - ia < pair_tile ? a1 - ia : pair_tile;
        for (std::size_t jb = a0 == b0 ? ia : b0; jb < b1; jb += pair_tile) {
            const std::size_t nb = b1 - jb < pair_tile ? b1 - jb : pair_tile;
            visit(ia, na, jb, nb);
        }
    }
}

/// exp for LibraryTile and pair_subtile: the fast path, and the C library for its failed lanes.
struct ExpFn {
    template <class L> static L fast(L x, unsigned &ok) { return exp_fast(x, ok); }
    static double exact(double v) { return std::exp(v); }
};

/// Adds to the targets [t0, t0 + nt) the terms of the sources [s0, s0 + ns) of a pair sum
/// (`Pair`, see potential_pairs_kernel and gaussian_pairs_kernel), in ascending source order,
/// the shared value of source row r and target lane v read from shared[r·pair_tile + v]. With
/// `own` (the diagonal sub-tile, t0 == s0) a target's own term is added as +0.
template <class L, class Pair>
void add_subtile_terms(const PointSources &src, const Pair &pair, std::size_t t0, std::size_t nt,
                       std::size_t s0, std::size_t ns, const double *shared, bool own) {
    constexpr std::size_t W = L::width;
    for (std::size_t v = 0; v < nt; v += W) {
        const L x = load_padded<L>(src.px, t0 + v, t0 + nt);
        const L y = load_padded<L>(src.py, t0 + v, t0 + nt);
        const L z = load_padded<L>(src.pz, t0 + v, t0 + nt);
        auto sums = pair.load(t0 + v, t0 + nt);
        for (std::size_t r = 0; r < ns; ++r) {
            const std::size_t j = s0 + r;
            const L dx = x - src.px[j];
            const L dy = y - src.py[j];
            const L dz = z - src.pz[j];
            // The lane of the target that is source j, or W for none.
            const std::size_t self = own && r - v < W ? r - v : W;
            pair.add(sums, j, dx, dy, dz, L::load(shared + r * pair_tile + v), self);
        }
        pair.store(sums, t0 + v, t0 + nt);
    }
}

/// One sub-tile of a pair sum over points that are their own sources: targets i in [ia, ia +
/// na) and j in [jb, jb + nb). The pair's shared value (a function of |r_i − r_j|², which is
/// bitwise the same for (i, j) and (j, i): the differences only change sign, or are +0 both
/// ways) is computed once per pair, lanes over i, by the fast path of Pair::Fn with the library
/// for the lanes it failed, and transposed for the lanes over j. Each target then adds its
/// terms in ascending source order. On the diagonal sub-tile (ia == jb) only the i side runs,
/// over every source of the tile, its own one giving +0.
template <class L, class Pair>
void pair_subtile(const PointSources &src, const Pair &pair, std::size_t ia, std::size_t na,
                  std::size_t jb, std::size_t nb, bool mutual) {
    using Fn = typename Pair::Fn;
    constexpr std::size_t W = L::width;
    constexpr std::size_t T = pair_tile;
    alignas(64) double arg[T * T];
    alignas(64) double shared[T * T];
    alignas(64) double shared_t[T * T];
    std::uint16_t list[T * T + 4];
    const std::size_t ni = (na + W - 1) / W * W;
    const std::size_t nj = (nb + W - 1) / W * W;
    const bool diagonal = ia == jb;
    // Shared values, row jj (source jb + jj) by vectors of targets; spare rows and lanes repeat
    // the first point, so they hold ordinary values (never used).
    std::size_t failed = 0;
    for (std::size_t v = 0; v < ni; v += W) {
        const L x = load_padded<L>(src.px, ia + v, ia + na);
        const L y = load_padded<L>(src.py, ia + v, ia + na);
        const L z = load_padded<L>(src.pz, ia + v, ia + na);
        for (std::size_t jj = 0; jj < nj; ++jj) {
            const std::size_t j = jb + (jj < nb ? jj : 0);
            const L a = pair.argument(x - src.px[j], y - src.py[j], z - src.pz[j]);
            const std::size_t k = jj * T + v;
            unsigned ok;
            a.store(arg + k);
            Fn::fast(a, ok).store(shared + k);
            failed = append_failed<W>(list, failed, k, ok);
        }
    }
    for (std::size_t m = 0; m < failed; ++m) {
        shared[list[m]] = Fn::exact(arg[list[m]]);
    }
    add_subtile_terms<L>(src, pair, ia, na, jb, nb, shared, diagonal);
    if (diagonal || !mutual) {
        return;
    }
    transpose_pair_tile<W>(shared, shared_t, nj, ni);
    add_subtile_terms<L>(src, pair, jb, nb, ia, na, shared_t, false);
}

/// The direct potential as a pair sum: the shared value is (ε² + |r_i − r_j|²)^1.5 and the
/// term ((r_i − r_j)·ω_j) divided by it, added to sum[i].
template <class L> struct PotentialPair {
    using Fn = Pow15Fn;
    const PointSources &src;
    L eps_sq;
    double *sum;

    L argument(L dx, L dy, L dz) const { return eps_sq + (dx * dx + dy * dy + dz * dz); }
    L load(std::size_t t, std::size_t end) const { return load_padded<L>(sum, t, end); }
    void store(L s, std::size_t t, std::size_t end) const { store_partial(s, sum, t, end); }
    void add(L &s, std::size_t j, L dx, L dy, L dz, L den, std::size_t self) const {
        const L term = (dx * src.vx[j] + dy * src.vy[j] + dz * src.vz[j]) / den;
        s = s + (self < L::width ? zero_lane(term, self) : term);
    }
};

template <class L>
void potential_pairs_kernel(const PointSources &src, double eps_sq, std::size_t a0, std::size_t a1,
                            std::size_t b0, std::size_t b1, bool mutual, double *sum) {
    const PotentialPair<L> pair{src, L(eps_sq), sum};
    for_pair_subtiles(a0, a1, b0, b1,
                      [&](std::size_t ia, std::size_t na, std::size_t jb, std::size_t nb) {
                          pair_subtile<L>(src, pair, ia, na, jb, nb, mutual);
                      });
}

/// The Gaussian sum as a pair sum: the shared value is the weight exp(−|r_i − r_j|²/2ε²) and
/// the terms weight·ω_j, added to the three sums of target i at s[i], s[n + i], s[2n + i].
template <class L> struct GaussianPair {
    using Fn = ExpFn;
    struct Sums {
        L x, y, z;
    };
    const PointSources &src;
    // −d²/c and d²/(−c) are the same IEEE quotient, so the sign goes on the constant.
    L divisor;
    double *sx, *sy, *sz;

    L argument(L dx, L dy, L dz) const { return (dx * dx + dy * dy + dz * dz) / divisor; }
    Sums load(std::size_t t, std::size_t end) const {
        return {load_padded<L>(sx, t, end), load_padded<L>(sy, t, end), load_padded<L>(sz, t, end)};
    }
    void store(const Sums &s, std::size_t t, std::size_t end) const {
        store_partial(s.x, sx, t, end);
        store_partial(s.y, sy, t, end);
        store_partial(s.z, sz, t, end);
    }
    void add(Sums &s, std::size_t j, L, L, L, L weight, std::size_t self) const {
        const L tx = weight * src.vx[j], ty = weight * src.vy[j], tz = weight * src.vz[j];
        if (self < L::width) {
            s.x = s.x + zero_lane(tx, self);
            s.y = s.y + zero_lane(ty, self);
            s.z = s.z + zero_lane(tz, self);
        } else {
            s.x = s.x + tx;
            s.y = s.y + ty;
            s.z = s.z + tz;
        }
    }
};

template <class L>
void gaussian_pairs_kernel(const PointSources &src, double two_eps_sq, std::size_t a0,
                           std::size_t a1, std::size_t b0, std::size_t b1, bool mutual, double *s) {
    const GaussianPair<L> pair{src, L(-two_eps_sq), s, s + src.n, s + 2 * src.n};
    for_pair_subtiles(a0, a1, b0, b1,
                      [&](std::size_t ia, std::size_t na, std::size_t jb, std::size_t nb) {
                          pair_subtile<L>(src, pair, ia, na, jb, nb, mutual);
                      });
}

template <class L> void exp_kernel(const double *x, double *out, std::size_t n) {
    // The fast path and the fallback of the Gaussian pair sum, so that tests of this kernel
    // test its exp.
    constexpr std::size_t W = L::width;
    LibraryTile<W, ExpFn> buf;
    std::uint16_t list[tile * W + 4];
    for (std::size_t i0 = 0; i0 < n; i0 += tile * W) {
        const std::size_t m = n - i0 < tile * W ? n - i0 : tile * W;
        std::size_t failed = 0;
        for (std::size_t k = 0; k < m; k += W) {
            failed =
                append_failed<W>(list, failed, k, buf.fast(load_padded<L>(x, i0 + k, i0 + m), k));
        }
        for (std::size_t f = 0; f < failed; ++f) {
            buf.exact(list[f]);
        }
        for (std::size_t k = 0; k < m; ++k) {
            out[i0 + k] = buf.value[k];
        }
    }
}

/// The Gauss-integral terms of the points j .. j + width of `pts` (lanes at or past `end` are
/// padding) for the point p with tangent t: ((t × u)·r)/|r|³, r = p − P_j, zero where |r| < 1e-6.
template <class L>
inline L gauss_term_lanes(const PointSources &pts, const double *p, const double *t, std::size_t j,
                          std::size_t end) {
    const L rx = L(p[0]) - load_padded<L>(pts.px, j, end);
    const L ry = L(p[1]) - load_padded<L>(pts.py, j, end);
    const L rz = L(p[2]) - load_padded<L>(pts.pz, j, end);
    const L ux = load_padded<L>(pts.vx, j, end);
    const L uy = load_padded<L>(pts.vy, j, end);
    const L uz = load_padded<L>(pts.vz, j, end);
    const L len = lane_sqrt(rx * rx + ry * ry + rz * rz);
    const L cx = L(t[1]) * uz - L(t[2]) * uy;
    const L cy = L(t[2]) * ux - L(t[0]) * uz;
    const L cz = L(t[0]) * uy - L(t[1]) * ux;
    const L term = (cx * rx + cy * ry + cz * rz) / (len * len * len);
    return zero_below(term, len, 1e-6);
}

template <class L>
void gauss_terms_kernel(const PointSources &pts, const double *p, const double *t,
                        std::size_t begin, std::size_t end, double *terms) {
    for (std::size_t j = begin; j < end; j += L::width) {
        store_partial(gauss_term_lanes<L>(pts, p, t, j, end), terms, j - begin, end - begin);
    }
}

template <class L>
double gauss_sum_kernel(const PointSources &pts, const double *p, const double *t,
                        std::size_t begin, std::size_t end, double sum) {
    // The terms of gauss_terms_kernel, added to sum one by one in index order. The additions
    // form one dependent chain; computing the next vector of terms does not depend on it, so
    // the processor overlaps the two.
    alignas(64) double lanes[L::width];
    for (std::size_t j = begin; j < end; j += L::width) {
        gauss_term_lanes<L>(pts, p, t, j, end).store(lanes);
        if (j + L::width <= end) {
            for (std::size_t l = 0; l < L::width; ++l) {
                sum += lanes[l];
            }
        } else {
            for (std::size_t l = 0; j + l < end; ++l) {
                sum += lanes[l];
            }
        }
    }
    return sum;
}

template <class L>
double min_squared_distance_kernel(const GridPoints &pts, const double *p, std::size_t begin,
                                   std::size_t end, double best) {
    L m(best);
    for (std::size_t j = begin; j < end; j += L::width) {
        // Spare lanes repeat point `begin`, which is one of the candidates anyway.
        const L dx = L(p[0]) - load_padded<L>(pts.x, j, end);
        const L dy = L(p[1]) - load_padded<L>(pts.y, j, end);
        const L dz = L(p[2]) - load_padded<L>(pts.z, j, end);
        m = lane_min(dx * dx + dy * dy + dz * dz, m);
    }
    alignas(64) double lanes[L::width];
    m.store(lanes);
    for (double v : lanes) {
        best = v < best ? v : best;
    }
    return best;
}

template <class L>
std::size_t count_crossings_kernel(const double *bx, const double *by, const double *cx,
                                   const double *cy, const double *a0, const double *a1,
                                   std::size_t begin, std::size_t end) {
    // orient(p, q, x) = (q − p) × (x − p), in the scalar code's order of operations.
    const L ax(a0[0]), ay(a0[1]), ex(a1[0] - a0[0]), ey(a1[1] - a0[1]);
    std::size_t count = 0;
    for (std::size_t j = begin; j < end; j += L::width) {
        const L b0x = load_padded<L>(bx, j, end), b0y = load_padded<L>(by, j, end);
        const L b1x = load_padded<L>(cx, j, end), b1y = load_padded<L>(cy, j, end);
        const L o0 = ex * (b0y - ay) - ey * (b0x - ax);
        const L o1 = ex * (b1y - ay) - ey * (b1x - ax);
        const L fx = b1x - b0x, fy = b1y - b0y;
        const L o2 = fx * (L(a1[1]) - b0y) - fy * (L(a1[0]) - b0x);
        const L o3 = fx * (L(a0[1]) - b0y) - fy * (L(a0[0]) - b0x);
        unsigned both = lanes_below(o0 * o1, 0.0) & lanes_below(o2 * o3, 0.0);
        if (end - j < L::width) {
            both &= (1u << (end - j)) - 1u;
        }
        count += static_cast<std::size_t>(__builtin_popcount(both));
    }
    return count;
}

/// Loads and stores W cells of three interleaved components (x, y, z, x, y, z, ...) as three
/// lane vectors, one per component.
template <class L> struct Interleaved3;

template <> struct Interleaved3<Scalar> {
    static Triple<Scalar> load(const double *p) {
        return {{Scalar(p[0]), Scalar(p[1]), Scalar(p[2])}};
    }
    static void store(double *p, const Triple<Scalar> &v) {
        p[0] = v.v[0].v;
        p[1] = v.v[1].v;
        p[2] = v.v[2].v;
    }
};

#if defined(__SSE2__)
template <> struct Interleaved3<Sse2> {
    // [x0 y0] [z0 x1] [y1 z1]
    static Triple<Sse2> load(const double *p) {
        const __m128d a = _mm_loadu_pd(p), b = _mm_loadu_pd(p + 2), c = _mm_loadu_pd(p + 4);
        return {{Sse2(_mm_shuffle_pd(a, b, 0b10)), Sse2(_mm_shuffle_pd(a, c, 0b01)),
                 Sse2(_mm_shuffle_pd(b, c, 0b10))}};
    }
    static void store(double *p, const Triple<Sse2> &v) {
        const __m128d x = v.v[0].v, y = v.v[1].v, z = v.v[2].v;
        _mm_storeu_pd(p, _mm_shuffle_pd(x, y, 0b00));
        _mm_storeu_pd(p + 2, _mm_shuffle_pd(z, x, 0b10));
        _mm_storeu_pd(p + 4, _mm_shuffle_pd(y, z, 0b11));
    }
};
#endif

#if defined(__AVX2__) && defined(__FMA__)
template <> struct Interleaved3<Avx2> {
    // [x0 y0 | z0 x1] [y1 z1 | x2 y2] [z2 x3 | y3 z3]
    static Triple<Avx2> load(const double *p) {
        const __m256d a = _mm256_loadu_pd(p), b = _mm256_loadu_pd(p + 4),
                      c = _mm256_loadu_pd(p + 8);
        const __m256d xy = _mm256_blend_pd(a, b, 0b1100);      // x0 y0 | x2 y2
        const __m256d zx = _mm256_permute2f128_pd(a, c, 0x21); // z0 x1 | z2 x3
        const __m256d yz = _mm256_blend_pd(b, c, 0b1100);      // y1 z1 | y3 z3
        return {{Avx2(_mm256_shuffle_pd(xy, zx, 0b1010)), Avx2(_mm256_shuffle_pd(xy, yz, 0b0101)),
                 Avx2(_mm256_shuffle_pd(zx, yz, 0b1010))}};
    }
    static void store(double *p, const Triple<Avx2> &v) {
        const __m256d x = v.v[0].v, y = v.v[1].v, z = v.v[2].v;
        const __m256d xy = _mm256_unpacklo_pd(x, y);        // x0 y0 | x2 y2
        const __m256d yz = _mm256_unpackhi_pd(y, z);        // y1 z1 | y3 z3
        const __m256d zx = _mm256_shuffle_pd(z, x, 0b1010); // z0 x1 | z2 x3
        _mm256_storeu_pd(p, _mm256_permute2f128_pd(xy, zx, 0x20));
        _mm256_storeu_pd(p + 4, _mm256_blend_pd(yz, xy, 0b1100));
        _mm256_storeu_pd(p + 8, _mm256_permute2f128_pd(zx, yz, 0x31));
    }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512DQ__)
template <> struct Interleaved3<Avx512> {
    static __m512i stride3() { return _mm512_set_epi64(21, 18, 15, 12, 9, 6, 3, 0); }
    static Triple<Avx512> load(const double *p) {
        // The masked gather with a zero source: the plain one starts from an undefined
        // register, which GCC reports as uninitialised.
        const __m512i idx = stride3();
        const __m512d zero = _mm512_setzero_pd();
        return {{Avx512(_mm512_mask_i64gather_pd(zero, 0xff, idx, p, 8)),
                 Avx512(_mm512_mask_i64gather_pd(zero, 0xff, idx, p + 1, 8)),
                 Avx512(_mm512_mask_i64gather_pd(zero, 0xff, idx, p + 2, 8))}};
    }
    static void store(double *p, const Triple<Avx512> &v) {
        const __m512i idx = stride3();
        _mm512_i64scatter_pd(p, idx, v.v[0].v, 8);
        _mm512_i64scatter_pd(p + 1, idx, v.v[1].v, 8);
        _mm512_i64scatter_pd(p + 2, idx, v.v[2].v, 8);
    }
};
#endif

/// The curl of the cell at offset o (in doubles) of a row, its neighbours along the row at
/// offsets kp and km.
template <class L>
inline Triple<L> curl_cells(const CurlRow &r, std::size_t o, std::size_t kp, std::size_t km, L w) {
    using I = Interleaved3<L>;
    const Triple<L> xp = I::load(r.xp + o), xm = I::load(r.xm + o);
    const Triple<L> yp = I::load(r.yp + o), ym = I::load(r.ym + o);
    const Triple<L> cp = I::load(r.c + kp), cm = I::load(r.c + km);
    return {{(yp[2] - ym[2]) / w - (cp[1] - cm[1]) / w, (cp[0] - cm[0]) / w - (xp[2] - xm[2]) / w,
             (xp[1] - xm[1]) / w - (yp[0] - ym[0]) / w}};
}

template <class L> void curl_row_kernel(const CurlRow &row, std::size_t nz, double w, double *out) {
    constexpr std::size_t W = L::width;
    // The two end cells wrap around the row; the cells between read their neighbours at fixed
    // offsets, W cells at a time.
    auto one = [&](std::size_t k, std::size_t kp, std::size_t km) {
        Interleaved3<Scalar>::store(out + 3 * k,
                                    curl_cells<Scalar>(row, 3 * k, 3 * kp, 3 * km, Scalar(w)));
    };
    if (nz == 0) {
        return;
    }
    one(0, nz > 1 ? 1 : 0, nz - 1);
    if (nz == 1) {
        return;
    }
    std::size_t k = 1;
    for (; k + W < nz; k += W) {
        Interleaved3<L>::store(out + 3 * k,
                               curl_cells<L>(row, 3 * k, 3 * (k + 1), 3 * (k - 1), L(w)));
    }
    for (; k + 1 < nz; ++k) {
        one(k, k + 1, k - 1);
    }
    one(nz - 1, 0, nz - 2);
}

template <class L>
void vector_potential_kernel(const double *targets, const Segments &seg, double h,
                             std::size_t begin, std::size_t end, double *ax, double *ay,
                             double *az) {
    constexpr std::size_t W = L::width;
    // len >= 1e-12 is len > its predecessor; both are false for NaN.
    const double below_cutoff = std::nextafter(field_cutoff_lanes, 0.0);
    for (std::size_t j = begin; j < end; j += W) {
        Triple<L> g{{L(0.0), L(0.0), L(0.0)}};
        if (j + W <= end) {
            g = Interleaved3<L>::load(targets + 3 * j);
        } else {
            // Spare lanes repeat target j; their results are dropped.
            alignas(64) double tmp[3 * W];
            for (std::size_t l = 0; l < W; ++l) {
                const std::size_t t = j + l < end ? j + l : j;
                for (std::size_t c = 0; c < 3; ++c) {
                    tmp[3 * l + c] = targets[3 * t + c];
                }
            }
            g = Interleaved3<L>::load(tmp);
        }
        L sx(0.0), sy(0.0), sz(0.0);
        for (std::size_t k = 0; k < seg.n; ++k) {
            const L dx = g[0] - seg.mx[k];
            const L dy = g[1] - seg.my[k];
            const L dz = g[2] - seg.mz[k];
            const L len = lane_sqrt(dx * dx + dy * dy + dz * dz);
            const L inv = L(1.0) / len;
            // A skipped segment adds +0, which leaves a sum that starts at +0 unchanged.
            sx = sx + keep_above(L(seg.dx[k]) * inv, len, below_cutoff);
            sy = sy + keep_above(L(seg.dy[k]) * inv, len, below_cutoff);
            sz = sz + keep_above(L(seg.dz[k]) * inv, len, below_cutoff);
        }
        store_partial(load_padded<L>(ax, j, end) + sx * h, ax, j, end);
        store_partial(load_padded<L>(ay, j, end) + sy * h, ay, j, end);
        store_partial(load_padded<L>(az, j, end) + sz * h, az, j, end);
    }
}

template <class L> double limit_loop_kernel(std::size_t terms, int divisions, int roots) {
    // Eight independent chains keep the divider busy despite its latency; x -> c/x and
    // x -> sqrt(x) keep every value finite and near 1.
    constexpr int chains = 8;
    L a[chains] = {L(1.01), L(1.02), L(1.03), L(1.04), L(1.05), L(1.06), L(1.07), L(1.08)};
    const L c(1.0000001);
    for (std::size_t t = 0; t < terms; t += chains * L::width) {
        for (int d = 0; d < divisions; ++d) {
            for (L &x : a) {
                x = c / x;
            }
        }
        for (int r = 0; r < roots; ++r) {
            for (L &x : a) {
                x = lane_sqrt(x);
            }
        }
    }
    L total(0.0);
    for (const L &x : a) {
        total = total + x;
    }
    alignas(64) double lanes[L::width];
    total.store(lanes);
    double sum = 0.0;
    for (double v : lanes) {
        sum += v;
    }
    return sum;
}

template <class L> constexpr KernelTable make_table() {
    return KernelTable{&pow15_kernel<L>,
                       &polyline_velocity_kernel<L>,
                       &filament_velocity_kernel<L>,
                       &wire_field_kernel<L>,
                       &dipole_field_kernel<L>,
                       &potential_pairs_kernel<L>,
                       &exp_kernel<L>,
                       &gaussian_pairs_kernel<L>,
                       &gauss_terms_kernel<L>,
                       &gauss_sum_kernel<L>,
                       &min_squared_distance_kernel<L>,
                       &count_crossings_kernel<L>,
                       &curl_row_kernel<L>,
                       &vector_potential_kernel<L>,
                       &limit_loop_kernel<L>,
                       &filament_segments_kernel<L>};
}

} // namespace
} // namespace vkt::simd
