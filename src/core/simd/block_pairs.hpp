#pragma once
// A schedule for pair sums whose targets are their sources, computing each unordered pair's
// shared part once. The points [0, n) go in blocks; the pair of blocks (I, J), I <= J, adds the
// sources of J to the targets of I and those of I to the targets of J. Target block I so takes
// the pairs (0, I), (1, I), …, (I, I), (I, I + 1), …: its sources in ascending order, as long
// as (I, J) runs after (I, J − 1) and (I − 1, J). Pairs with the same I + J touch disjoint
// targets; they are handed out by anti-diagonals, and each waits only for those two.

#include "parallel/parallel_for.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace vkt::simd {

/// Targets per block: a block pair is a few microseconds of work, so that a thread spends
/// little of its time waiting for the pairs before it.
inline constexpr std::size_t pair_block = 64;

/// Calls pair(a0, a1, b0, b1) for every pair of blocks [a0, a1), [b0, b1) of [0, n) with
/// a0 <= b0 (a0 == b0 for a block with itself), on up to `threads` threads, in an order that
/// gives every target its sources in ascending order (see above): the same bits for any
/// thread count.
template <class Pair> void for_block_pairs(std::size_t n, std::size_t threads, Pair &&pair) {
    const std::size_t blocks = (n + pair_block - 1) / pair_block;
    auto bound = [&](std::size_t b) { return b * pair_block < n ? b * pair_block : n; };
    auto run = [&](std::size_t a, std::size_t b) {
        pair(bound(a), bound(a + 1), bound(b), bound(b + 1));
    };
    if (threads <= 1 || blocks <= 1) {
        for (std::size_t a = 0; a < blocks; ++a) {
            for (std::size_t b = a; b < blocks; ++b) {
                run(a, b);
            }
        }
        return;
    }
    // Pairs listed by anti-diagonal d = a + b, a ascending within one; done[a·blocks + b] is
    // set once pair (a, b) has finished.
    struct Item {
        std::size_t a, b;
    };
    std::vector<Item> items;
    items.reserve(blocks * (blocks + 1) / 2);
    for (std::size_t d = 0; d + 1 < 2 * blocks; ++d) {
        for (std::size_t a = d < blocks ? 0 : d - blocks + 1; 2 * a <= d; ++a) {
            items.push_back({a, d - a});
        }
    }
    const std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[blocks * blocks]);
    for (std::size_t k = 0; k < blocks * blocks; ++k) {
        done[k].store(false, std::memory_order_relaxed);
    }
    struct Context {
        const std::vector<Item> *items;
        std::atomic<bool> *done;
        std::size_t blocks;
        decltype(run) *visit;
    } ctx{&items, done.get(), blocks, &run};
    // The pool takes tasks in increasing order, each by a running thread, and the pairs a task
    // waits for come earlier in the list: the waits always end, also when one thread runs all.
    parallel::run_tasks(
        items.size(),
        [](void *p, std::size_t t) {
            const Context &c = *static_cast<const Context *>(p);
            const Item it = (*c.items)[t];
            // A short spin (the pair waited for is usually a few microseconds from its end),
            // then yields, so that a thread that holds it and was descheduled gets the core.
            auto wait = [&](std::size_t a, std::size_t b) {
                for (unsigned k = 0; !c.done[a * c.blocks + b].load(std::memory_order_acquire);
                     ++k) {
                    if (k < 4096) {
                        parallel::relax();
                    } else {
                        std::this_thread::yield();
                    }
                }
            };
            if (it.b > it.a) {
                wait(it.a, it.b - 1);
            }
            if (it.a > 0) {
                wait(it.a - 1, it.b);
            }
            (*c.visit)(it.a, it.b);
            c.done[it.a * c.blocks + it.b].store(true, std::memory_order_release);
        },
        &ctx);
}

} // namespace vkt::simd
