#pragma once

#include "parallel/cancel.hpp"

#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vkt::parallel {

/// One step of a spin wait: a pause hint that lets a sibling hardware thread run.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

/// Threads a kernel may use: VKT_NUM_THREADS when it holds a positive integer, otherwise the
/// number of processors this process may run on. Read on every call.
std::size_t thread_count();

/// Work each thread must have for a split to pay, in nanoseconds of one core. Handing a chunk to
/// a pool thread and collecting it costs about a microsecond when the thread is still polling
/// for work (right after an earlier call) and several when it has to be woken; a split into
/// halves gains once each half is worth a good many of those.
inline constexpr double min_ns_per_thread = 2.0e4;

/// Terms (pair interactions or cell updates) below which a second thread costs more than it
/// saves, for kernels that do not state their cost per term (about 0.5 ns assumed).
inline constexpr double min_terms_per_thread = 4.0e4;

/// The term threshold of a kernel whose terms take `ns_per_term` nanoseconds on one core.
constexpr double min_terms_at(double ns_per_term) {
    return min_ns_per_thread / ns_per_term;
}

/// How many threads to use for `items` targets of `terms_per_item` terms each, each thread
/// getting at least `min_terms` terms.
std::size_t threads_for(std::size_t items, double terms_per_item,
                        double min_terms = min_terms_per_thread);

/// Runs task(ctx, c) for every c in [0, chunks): the calling thread and up to chunks − 1 threads
/// of a pool started once (and again in a child after fork) take chunks in increasing order;
/// a thread finishes the chunk it took before it takes another, so chunk c is always taken
/// before chunk c + 1 and by a thread that is running. When the pool is busy with another
/// caller's job (or this is a call from inside a chunk), the calling thread runs every chunk in
/// order itself. Returns after every chunk has finished; the first exception a chunk threw is
/// then rethrown. Pool threads work under the caller's cancellation token: once it is set, the
/// chunks not yet started are skipped and the call throws Cancelled.
void run_tasks(std::size_t chunks, void (*task)(void *ctx, std::size_t chunk), void *ctx);

/// The number of threads the pool has started in this process (for tests).
std::size_t pool_threads();

/// Calls body(begin, end) on `threads` contiguous chunks covering [0, items). Chunk bounds are
/// multiples of `grain` (a lane width), so every target is computed exactly as in one serial
/// call: results do not depend on the thread count nor on which thread runs which chunk. The
/// first exception a chunk throws is rethrown after all chunks have finished. A `piece` (a
/// multiple of grain) above 0 splits each chunk into calls of that many items, with a
/// poll_cancel() before each: bodies that compute each target on its own give the same bits.
template <class Body>
void run_chunks(std::size_t items, std::size_t threads, std::size_t grain, Body &&body,
                std::size_t piece = 0) {
    const std::size_t units = (items + grain - 1) / grain;
    if (threads > units) {
        threads = units;
    }
    auto pieces = [&body, piece](std::size_t begin, std::size_t end) {
        if (piece == 0) {
            body(begin, end);
            return;
        }
        for (std::size_t b = begin; b < end; b += piece) {
            poll_cancel();
            body(b, end - b > piece ? b + piece : end);
        }
    };
    if (threads <= 1) {
        pieces(std::size_t{0}, items);
        return;
    }
    struct Context {
        std::size_t units, threads, grain, items;
        decltype(pieces) *body;
    } ctx{units, threads, grain, items, &pieces};
    run_tasks(
        threads,
        [](void *p, std::size_t c) {
            const Context &x = *static_cast<const Context *>(p);
            auto bound = [&](std::size_t k) {
                const std::size_t b = x.units * k / x.threads * x.grain;
                return b < x.items ? b : x.items;
            };
            (*x.body)(bound(c), bound(c + 1));
        },
        &ctx);
}

/// Nanoseconds of one core between two cancellation polls of for_chunks.
inline constexpr double ns_per_piece = 1.0e6;

/// The `piece` of run_chunks for targets of `terms_per_item` terms each (the cost per term being
/// min_ns_per_thread / min_terms): about ns_per_piece of work, a multiple of grain. 0 (no split)
/// when the calling thread has no cancellation token.
inline std::size_t cancel_piece(double terms_per_item, std::size_t grain,
                                double min_terms = min_terms_per_thread) {
    if (current_token() == nullptr) {
        return 0;
    }
    const double terms_per_piece = ns_per_piece / min_ns_per_thread * min_terms;
    const double per_item = terms_per_item > 1.0 ? terms_per_item : 1.0;
    const double units = terms_per_piece / per_item / static_cast<double>(grain);
    // At most 2^40 units a piece: the same as no split for any array that fits in memory.
    return grain * (units < 1.0      ? std::size_t{1}
                    : units > 0x1p40 ? std::size_t{1} << 40
                                     : static_cast<std::size_t>(units));
}

/// run_chunks with as many threads as `items` targets of `terms_per_item` terms each pay for,
/// each thread getting at least `min_terms` terms, in pieces of cancel_piece().
template <class Body>
void for_chunks(std::size_t items, double terms_per_item, std::size_t grain, Body &&body,
                double min_terms = min_terms_per_thread) {
    run_chunks(items, threads_for(items, terms_per_item, min_terms), grain,
               std::forward<Body>(body), cancel_piece(terms_per_item, grain, min_terms));
}

} // namespace vkt::parallel
