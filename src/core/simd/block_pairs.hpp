#pragma once
// A schedule for pair sums whose targets are their sources, computing each unordered pair's
// shared part once. The points [0, n) go in blocks. Within one thread's range of target blocks,
// the pair of blocks (I, J), I <= J, adds the sources of J to the targets of I and those of I to
// the targets of J, in row order: target block I so takes (r0, I), …, (I − 1, I), (I, I),
// (I, I + 1), …, its sources in ascending order. The blocks before the range come first and
// those after it last, taken one way only (their targets belong to other threads): no thread
// ever waits for another, which keeps a loaded machine, where a thread may lose its core for a
// whole time slice, from stalling the others. Each target block sees the same sources in the
// same order for any number of threads, so the bits do not depend on it.

#include "parallel/parallel_for.hpp"

#include <cstddef>

namespace vkt::simd {

/// Targets per block: the unit of the split between threads.
inline constexpr std::size_t pair_block = 64;

/// Calls pair(a0, a1, b0, b1, mutual) on up to `threads` threads so that every target of [0, n)
/// takes every block of sources once, in ascending order (see above): with mutual, the blocks
/// [a0, a1) and [b0, b1) (a0 < b0, or the same block) take each other's sources; without, only
/// the targets [a0, a1) take the sources [b0, b1). The same bits for any thread count. Polls
/// for cancellation between pairs of blocks.
template <class Pair> void for_block_pairs(std::size_t n, std::size_t threads, Pair &&pair) {
    const std::size_t blocks = (n + pair_block - 1) / pair_block;
    auto bound = [&](std::size_t b) { return b * pair_block < n ? b * pair_block : n; };
    constexpr std::size_t block_terms = pair_block * pair_block;
    parallel::run_chunks(blocks, threads, 1, [&](std::size_t r0, std::size_t r1) {
        parallel::PollEvery poll;
        for (std::size_t a = r0; a < r1; ++a) {
            for (std::size_t b = 0; b < r0; ++b) {
                poll.done(block_terms);
                pair(bound(a), bound(a + 1), bound(b), bound(b + 1), false);
            }
        }
        for (std::size_t a = r0; a < r1; ++a) {
            for (std::size_t b = a; b < r1; ++b) {
                poll.done(block_terms);
                pair(bound(a), bound(a + 1), bound(b), bound(b + 1), true);
            }
        }
        for (std::size_t a = r0; a < r1; ++a) {
            for (std::size_t b = r1; b < blocks; ++b) {
                poll.done(block_terms);
                pair(bound(a), bound(a + 1), bound(b), bound(b + 1), false);
            }
        }
    });
}

} // namespace vkt::simd
