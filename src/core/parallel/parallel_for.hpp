#pragma once

#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vkt::parallel {

/// Threads a kernel may use: VKT_NUM_THREADS when it holds a positive integer, otherwise the
/// number of processors this process may run on. Read on every call.
std::size_t thread_count();

/// Terms (pair interactions or cell updates) below which a second thread costs more than it
/// saves: starting and joining a thread takes tens of microseconds.
inline constexpr double min_terms_per_thread = 2.0e5;

/// Work each thread must have for a split to pay, in nanoseconds of one core: starting and
/// joining a thread costs about 10 µs on an idle machine and 25–45 µs on a busy one, and a
/// split into halves only gains when each half is worth a few of those.
inline constexpr double min_ns_per_thread = 1.0e5;

/// The term threshold of a kernel whose terms take `ns_per_term` nanoseconds on one core.
constexpr double min_terms_at(double ns_per_term) {
    return min_ns_per_thread / ns_per_term;
}

/// How many threads to use for `items` targets of `terms_per_item` terms each, each thread
/// getting at least `min_terms` terms.
std::size_t threads_for(std::size_t items, double terms_per_item,
                        double min_terms = min_terms_per_thread);

/// Calls body(begin, end) on `threads` contiguous chunks covering [0, items), the first on the
/// calling thread. Chunk bounds are multiples of `grain` (a lane width), so every target is
/// computed exactly as in one serial call: results do not depend on the thread count. The first
/// exception a chunk throws is rethrown after all threads have finished.
template <class Body>
void run_chunks(std::size_t items, std::size_t threads, std::size_t grain, Body &&body) {
    const std::size_t units = (items + grain - 1) / grain;
    if (threads > units) {
        threads = units;
    }
    if (threads <= 1) {
        body(std::size_t{0}, items);
        return;
    }
    auto bound = [&](std::size_t c) {
        const std::size_t b = units * c / threads * grain;
        return b < items ? b : items;
    };
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto run = [&](std::size_t c) {
        try {
            body(bound(c), bound(c + 1));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) {
                failure = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(threads - 1);
        for (std::size_t c = 1; c < threads; ++c) {
            workers.emplace_back(run, c);
        }
        run(0);
    } // the jthreads join here
    if (failure) {
        std::rethrow_exception(failure);
    }
}

/// run_chunks with as many threads as `items` targets of `terms_per_item` terms each pay for,
/// each thread getting at least `min_terms` terms.
template <class Body>
void for_chunks(std::size_t items, double terms_per_item, std::size_t grain, Body &&body,
                double min_terms = min_terms_per_thread) {
    run_chunks(items, threads_for(items, terms_per_item, min_terms), grain,
               std::forward<Body>(body));
}

} // namespace vkt::parallel
