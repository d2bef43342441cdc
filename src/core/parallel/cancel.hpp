#pragma once
// Stopping a long call early. The thread that makes a call may give it a token; the call's loops
// and the pool threads working for it poll the token between pieces of work and unwind with
// Cancelled once it is set. The calling thread also runs the token's check (a signal test, say)
// every few milliseconds from inside the polls, and while it waits for the pool.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>

namespace vkt::parallel {

/// Thrown by poll_cancel() in a call whose token is set. Work is built in fresh storage and
/// state changes only between steps, so an object keeps the state of its last completed step.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "interrupted"; }
};

/// The stop flag of one call, shared by the thread that made it and the pool threads that work
/// for it. `check(ctx)` runs on the calling thread at most once per `period`; true sets the flag.
class CancelToken {
public:
    using Check = bool (*)(void *ctx);

    CancelToken(Check check, void *ctx, std::chrono::nanoseconds period);
    CancelToken(const CancelToken &) = delete;
    CancelToken &operator=(const CancelToken &) = delete;

    void cancel() noexcept { flag_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return flag_.load(std::memory_order_relaxed); }

    /// On the calling thread: runs the check when it is due; returns cancelled().
    bool check_due();

private:
    std::atomic<bool> flag_{false};
    Check check_;
    void *ctx_;
    std::chrono::nanoseconds period_;
    std::chrono::steady_clock::time_point due_{}; // unset until the first check_due()
};

namespace detail {
struct CancelState {
    CancelToken *token = nullptr;
    bool caller = false; // this thread made the call (and runs the token's check)
};
inline thread_local CancelState cancel_state;
} // namespace detail

/// Makes `token` this thread's token for the scope's life; `caller` marks the thread that made
/// the call (pool threads working for it pass false).
class CancelScope {
public:
    explicit CancelScope(CancelToken *token, bool caller = true) noexcept
        : saved_(detail::cancel_state) {
        detail::cancel_state = {token, caller};
    }
    ~CancelScope() { detail::cancel_state = saved_; }
    CancelScope(const CancelScope &) = delete;
    CancelScope &operator=(const CancelScope &) = delete;

private:
    detail::CancelState saved_;
};

/// This thread's token, or null.
inline CancelToken *current_token() noexcept {
    return detail::cancel_state.token;
}

/// Throws Cancelled when this thread works for a call whose token is set (the calling thread
/// first runs the token's check when due). One thread-local read when there is no token; still,
/// poll between pieces of work worth microseconds, never per term.
inline void poll_cancel() {
    const detail::CancelState s = detail::cancel_state;
    if (s.token != nullptr && (s.caller ? s.token->check_due() : s.token->cancelled())) {
        throw Cancelled();
    }
}

/// Work units (pair terms, matrix entries, states) between two polls of a loop whose steps vary
/// in cost: tens of microseconds of work.
inline constexpr std::size_t work_per_poll = 65536;

/// Polls once per `every` units of work counted with done(), for loops whose steps vary in
/// cost (a poll reads the clock on the calling thread: keep it off the cheapest steps).
class PollEvery {
public:
    explicit PollEvery(std::size_t every = work_per_poll) noexcept : every_(every) {}

    void done(std::size_t work) {
        left_ += work;
        if (left_ >= every_) {
            left_ = 0;
            poll_cancel();
        }
    }

private:
    std::size_t every_;
    std::size_t left_ = 0;
};

} // namespace vkt::parallel
