#pragma once
// One sum over many terms added in a fixed order, with the terms computed on two threads.

#include "parallel/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace vkt::parallel {

/// How ordered_row_sum cuts its rows into blocks and how many blocks may be in flight.
struct OrderedSumShape {
    /// Terms per block handed between the threads: a hand-over costs a few cache lines
    /// passed between cores, so a block should take tens of microseconds to compute.
    std::size_t block_terms = 8192;
    /// Blocks the helping thread may hold computed ahead of the one being added. Their
    /// buffers (8 bytes a term) stay within the second-level cache of a core.
    std::size_t ring_blocks = 6;
    /// Below this many terms the sum stays on one thread: handing the work to a second thread
    /// and collecting it costs several microseconds.
    double min_terms = 6.4e4;
};

namespace detail {

/// Spins once, and now and then gives the processor away, so that waiting for a thread that
/// has been descheduled does not keep it from running.
inline void wait_a_little(unsigned &spins) {
    if (++spins % 64 == 0) {
        std::this_thread::yield();
    } else {
        relax();
    }
}

inline std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// A value alone on its cache line, so that a thread writing it does not take a line that
/// the other thread is reading something else from.
template <class T> struct alignas(64) Lone {
    std::atomic<T> v;
};

/// The hand-over state of one block, on a cache line of its own.
struct alignas(64) BlockState {
    std::atomic<unsigned char> owner;
    /// Rows below this the helping thread has computed into the block's ring buffer.
    std::atomic<std::size_t> ready;
    /// Rows from here on are the adding thread's (the block's end while nobody has cut it).
    std::atomic<std::size_t> cut;
};

} // namespace detail

/// The terms of rows [0, rows) added one by one, row after row, from +0: row i has count(i)
/// terms; fill(i, out) writes them to out, and add(i, sum) returns sum plus them, added in
/// their order. The additions form one chain in a fixed order, so the result is the same
/// whichever thread computed a term.
///
/// Adding a term costs less than computing it, so on two threads both compute and one adds.
/// The rows go in blocks. The calling thread adds the blocks in order: a block nobody has
/// taken it computes and adds in one pass (add), which lets the processor overlap the chain
/// of additions with the computing of the next terms. The helping thread takes the blocks
/// after the one being added, in order, and computes them row by row into a ring of buffers,
/// publishing each row as it is done; the adding thread adds those rows from the buffer as
/// they come, at the speed of the chain alone. When it catches up with the helper (the row it
/// needs is being computed), the helper leaves the rest of its block to the adding thread,
/// which computes and adds it in one pass while the helper goes on with the next block: so
/// the two threads share the computing in whatever proportion their speeds give, and the
/// adding thread waits at most about one row. A row the helper takes far longer over than
/// rows take (its thread is descheduled on a busy machine) the adding thread takes over
/// with the rest of the block (the helper's copy, the same bits, is dropped). Either thread
/// alone finishes the sum.
template <class Count, class Fill, class Add>
double ordered_row_sum(std::size_t rows, Count count, Fill fill, Add add,
                       const OrderedSumShape &shape = {}) {
    double total_terms = 0.0;
    for (std::size_t i = 0; i < rows; ++i) {
        total_terms += static_cast<double>(count(i));
    }
    if (total_terms < shape.min_terms || thread_count() < 2) {
        double sum = 0.0;
        PollEvery poll(shape.block_terms);
        for (std::size_t i = 0; i < rows; ++i) {
            poll.done(count(i));
            sum = add(i, sum);
        }
        return sum;
    }
    // Block b covers rows [first[b], first[b + 1]); row i starts at offset[i] in its block's
    // buffer.
    std::vector<std::size_t> first{0}, offset(rows);
    std::size_t widest = 0;
    for (std::size_t i = 0, terms = 0; i < rows; ++i) {
        offset[i] = terms;
        terms += count(i);
        if (terms >= shape.block_terms || i + 1 == rows) {
            widest = std::max(widest, terms);
            first.push_back(i + 1);
            terms = 0;
        }
    }
    const std::size_t blocks = first.size() - 1;
    const std::size_t ring_blocks = std::max<std::size_t>(shape.ring_blocks, 2);
    enum : unsigned char { free_block, helper_owns, adder_owns };
    std::vector<detail::BlockState> state(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        state[b].owner.store(free_block, std::memory_order_relaxed);
        state[b].ready.store(first[b], std::memory_order_relaxed);
        state[b].cut.store(first[b + 1], std::memory_order_relaxed);
    }
    detail::Lone<std::size_t> current{0}; // the block being added; those below are added
    detail::Lone<std::size_t> added{0};   // the rows added so far
    detail::Lone<bool> waiting{false};    // the adding thread waits for the helper's row
    std::vector<double> ring(ring_blocks * widest);
    auto add_rows = [&](std::size_t i, std::size_t end, double sum) {
        for (; i < end; ++i) {
            sum = add(i, sum);
        }
        return sum;
    };

    double sum = 0.0;
    auto adder_blocks = [&] {
        // The least time per term the adding thread took over rows of its own: a row that
        // keeps the helper several times as long is late (its thread is not running).
        double ns_per_term = 10.0;
        PollEvery poll;
        for (std::size_t b = 0; b < blocks; ++b) {
            poll.done(shape.block_terms);
            added.v.store(first[b], std::memory_order_relaxed);
            current.v.store(b, std::memory_order_release);
            detail::BlockState &st = state[b];
            const std::size_t end = first[b + 1];
            unsigned char expected = free_block;
            if (st.owner.compare_exchange_strong(expected, adder_owns, std::memory_order_acq_rel)) {
                const std::int64_t t0 = detail::now_ns();
                sum = add_rows(first[b], end, sum);
                const double terms = static_cast<double>(offset[end - 1] + count(end - 1));
                if (terms >= static_cast<double>(shape.block_terms) && terms > 0.0) {
                    ns_per_term =
                        std::min(ns_per_term, static_cast<double>(detail::now_ns() - t0) / terms);
                }
                continue;
            }
            const double *buffer = ring.data() + (b % ring_blocks) * widest;
            std::size_t i = first[b];
            unsigned spins = 0;
            std::int64_t wait_start = 0;
            while (i < end) {
                const std::size_t ready = st.ready.load(std::memory_order_acquire);
                if (ready > i) {
                    // Row after row, each published, so that the helper sees how close the
                    // adding thread is.
                    for (; i < ready; ++i) {
                        const double *in = buffer + offset[i];
                        const std::size_t n = count(i);
                        for (std::size_t j = 0; j < n; ++j) {
                            sum += in[j];
                        }
                        added.v.store(i + 1, std::memory_order_relaxed);
                    }
                    wait_start = 0;
                    continue;
                }
                std::size_t cut = st.cut.load(std::memory_order_acquire);
                if (cut <= i) {
                    sum = add_rows(i, end, sum); // the helper left the rest of the block
                    break;
                }
                // The helper is computing row i.
                const std::int64_t now = detail::now_ns();
                if (wait_start == 0) {
                    wait_start = now;
                    waiting.v.store(true, std::memory_order_relaxed);
                } else if (static_cast<double>(now - wait_start) >
                               4.0 * ns_per_term * static_cast<double>(count(i)) + 2.0e4 &&
                           st.cut.compare_exchange_strong(cut, i, std::memory_order_acq_rel)) {
                    sum = add_rows(i, end, sum);
                    break;
                }
                detail::wait_a_little(spins);
            }
        }
    };
    auto adder = [&] {
        // Past the last block, also when the call is cancelled: the helper then stops.
        try {
            adder_blocks();
        } catch (...) {
            current.v.store(blocks, std::memory_order_release);
            throw;
        }
        current.v.store(blocks, std::memory_order_release);
    };
    auto helper = [&] {
        unsigned spins = 0;
        PollEvery poll;
        for (std::size_t c = 1;;) {
            // Between blocks only: a block the helper took, it finishes.
            poll.done(shape.block_terms);
            const std::size_t adding = current.v.load(std::memory_order_acquire);
            c = std::max(c, adding + 1);
            if (c >= blocks) {
                return;
            }
            // Block c goes to ring buffer c % ring_blocks, the one of block c − ring_blocks,
            // which must have been added.
            if (c >= adding + ring_blocks) {
                detail::wait_a_little(spins);
                continue;
            }
            detail::BlockState &st = state[c];
            unsigned char expected = free_block;
            if (st.owner.compare_exchange_strong(expected, helper_owns,
                                                 std::memory_order_acq_rel)) {
                double *out = ring.data() + (c % ring_blocks) * widest;
                const std::size_t end = first[c + 1];
                for (std::size_t i = first[c]; i < end; ++i) {
                    std::size_t cut = st.cut.load(std::memory_order_acquire);
                    if (cut <= i) {
                        break; // the adding thread took the rest over
                    }
                    // The adding thread has caught up, or will before this row is done (fewer
                    // terms are left for it to add than the row has): it computes the rest of
                    // this block itself, and the helper goes on with the next one.
                    const bool on_this = current.v.load(std::memory_order_acquire) == c;
                    const std::size_t at =
                        std::clamp(added.v.load(std::memory_order_relaxed), first[c], i);
                    const bool near = on_this && offset[i] - offset[at] < count(i);
                    if (near || waiting.v.load(std::memory_order_relaxed)) {
                        waiting.v.store(false, std::memory_order_relaxed);
                        // Fails only when the adding thread has cut the block itself.
                        st.cut.compare_exchange_strong(cut, i, std::memory_order_acq_rel);
                        break;
                    }
                    fill(i, out + offset[i]);
                    st.ready.store(i + 1, std::memory_order_release);
                }
            }
            ++c;
        }
    };
    struct Roles {
        decltype(adder) *a;
        decltype(helper) *h;
    } roles{&adder, &helper};
    // Task 0 (taken first, by a running thread) adds; task 1 helps, or finds nothing left.
    run_tasks(
        2,
        [](void *ctx, std::size_t task) {
            const Roles &r = *static_cast<const Roles *>(ctx);
            if (task == 0) {
                (*r.a)();
            } else {
                (*r.h)();
            }
        },
        &roles);
    return sum;
}

} // namespace vkt::parallel
