#include "parallel/parallel_for.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace vkt::parallel {

namespace {

std::size_t usable_processors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<std::size_t>(count);
        }
    }
#endif
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

/// Upper bound on the pool's threads: thread_count() stays below it, and a caller asking for
/// more chunks than this gets them run by the threads there are.
constexpr std::size_t max_pool_threads = 255;

/// How long an idle pool thread keeps polling for the next job before it sleeps, and how long
/// a caller polls for the other chunks to finish before it sleeps: waking a sleeping thread
/// costs several microseconds on a virtual machine, polling for this long costs little.
constexpr auto idle_poll = std::chrono::microseconds(50);
constexpr auto finish_poll = std::chrono::microseconds(200);

/// How often a caller with a cancellation token wakes while it waits for the pool.
constexpr auto check_wait = std::chrono::milliseconds(2);

/// Polls until ready() holds or `budget` has passed; returns ready().
template <class Ready> bool poll(Ready ready, std::chrono::microseconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (ready()) {
                return true;
            }
            relax();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return ready();
        }
    }
}

struct Job {
    Job(void (*t)(void *, std::size_t), void *c, std::size_t n, CancelToken *k)
        : task(t), ctx(c), chunks(n), token(k) {}

    void (*task)(void *, std::size_t);
    void *ctx;
    std::size_t chunks;
    CancelToken *token;                   // the caller's, or null
    std::atomic<std::size_t> next{0};     // the next chunk to take
    std::atomic<std::size_t> finished{0}; // chunks done
    std::size_t inside = 0;               // pool threads working on the job (under Pool::m)
    std::exception_ptr failure;           // the first exception (under Pool::m)
};

/// Set on pool threads and on a caller while it runs a job: a call from inside a chunk runs
/// its chunks serially instead of waiting for threads that are busy with the outer job.
thread_local bool inside_job = false;

class Pool {
public:
    /// Claimed by the one caller whose job the pool runs; other callers run serially.
    std::atomic<bool> busy{false};

    void run(Job &job) {
        start_threads(job.chunks - 1);
        std::size_t wake = 0;
        {
            const std::lock_guard<std::mutex> lock(m_);
            job_ = &job;
            ++generation_;
            published_.store(generation_, std::memory_order_release);
            wake = started_ < job.chunks - 1 ? started_ : job.chunks - 1;
        }
        for (std::size_t k = 0; k < wake; ++k) {
            wake_.notify_one();
        }
        work(job, true);
        poll([&] { return job.finished.load(std::memory_order_acquire) == job.chunks; },
             finish_poll);
        std::unique_lock<std::mutex> lock(m_);
        job_ = nullptr; // no thread joins the job from here on
        auto over = [&] {
            return job.inside == 0 && job.finished.load(std::memory_order_acquire) == job.chunks;
        };
        if (job.token == nullptr) {
            done_.wait(lock, over);
            return;
        }
        // The caller keeps running its token's check while the pool threads finish.
        while (!done_.wait_for(lock, check_wait, over)) {
            lock.unlock();
            job.token->check_due();
            lock.lock();
        }
    }

    std::size_t started() {
        const std::lock_guard<std::mutex> lock(m_);
        return started_;
    }

private:
    std::mutex m_;
    std::condition_variable wake_; // pool threads wait here for a job
    std::condition_variable done_; // the caller waits here for the last chunk
    Job *job_ = nullptr;
    std::uint64_t generation_ = 0;
    std::atomic<std::uint64_t> published_{0}; // generation_, read by polling threads
    std::size_t started_ = 0;

    /// Takes chunks of `job` until none is left; once the job's token is set, the chunks left
    /// are taken without being run. `caller`: this is the thread that made the call.
    void work(Job &job, bool caller) {
        const CancelScope scope(job.token, caller);
        for (;;) {
            const std::size_t c = job.next.fetch_add(1, std::memory_order_relaxed);
            if (c >= job.chunks) {
                return;
            }
            try {
                if (job.token != nullptr && job.token->cancelled()) {
                    throw Cancelled();
                }
                job.task(job.ctx, c);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(m_);
                if (!job.failure) {
                    job.failure = std::current_exception();
                }
            }
            job.finished.fetch_add(1, std::memory_order_acq_rel);
        }
    }

    /// Starts pool threads until there are `wanted` (at most max_pool_threads). Called by the
    /// busy holder only, so generation_ cannot change meanwhile.
    void start_threads(std::size_t wanted) {
        if (wanted > max_pool_threads) {
            wanted = max_pool_threads;
        }
        const std::lock_guard<std::mutex> lock(m_);
        while (started_ < wanted) {
            try {
                std::thread(&Pool::loop, this, generation_).detach();
            } catch (const std::system_error &) {
                return; // no more threads: the caller and the ones there are do the chunks
            }
            ++started_;
        }
    }

    void loop(std::uint64_t seen) {
        inside_job = true;
        for (;;) {
            poll([&] { return published_.load(std::memory_order_acquire) != seen; }, idle_poll);
            std::unique_lock<std::mutex> lock(m_);
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            Job *job = job_;
            if (job == nullptr) {
                continue; // that job has already finished
            }
            ++job->inside;
            lock.unlock();
            work(*job, false);
            lock.lock();
            --job->inside;
            lock.unlock();
            done_.notify_all();
        }
    }
};

/// The pool of this process. A child made by fork has none of its parent's threads: the
/// handler below drops the parent's pool there (it is left allocated, as its mutexes may be
/// held by threads that no longer exist) and the child's first parallel call starts a new one.
std::atomic<Pool *> current_pool{nullptr};

void forget_pool_in_child() {
    current_pool.store(nullptr, std::memory_order_relaxed);
    inside_job = false;
}

Pool &pool() {
    Pool *p = current_pool.load(std::memory_order_acquire);
    if (p != nullptr) {
        return *p;
    }
#if defined(__linux__)
    static const int registered = pthread_atfork(nullptr, nullptr, &forget_pool_in_child);
    (void)registered;
#endif
    auto *fresh = new Pool; // lives as long as the process: its threads never exit
    if (current_pool.compare_exchange_strong(p, fresh, std::memory_order_acq_rel)) {
        return *fresh;
    }
    delete fresh;
    return *p;
}

void run_serially(std::size_t chunks, void (*task)(void *, std::size_t), void *ctx) {
    std::exception_ptr failure;
    for (std::size_t c = 0; c < chunks; ++c) {
        try {
            task(ctx, c);
        } catch (const Cancelled &) {
            throw; // the chunks left would stop at their first poll
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

std::size_t thread_count() {
    if (const char *text = std::getenv("VKT_NUM_THREADS")) {
        char *end = nullptr;
        errno = 0;
        const long long n = std::strtoll(text, &end, 10);
        if (errno == 0 && end != text && *end == '\0' && n > 0) {
            // More threads than targets or cores only adds cost; 256 bounds a typo.
            return static_cast<std::size_t>(n < 256 ? n : 256);
        }
    }
    static const std::size_t processors = usable_processors();
    return processors;
}

std::size_t threads_for(std::size_t items, double terms_per_item, double min_terms) {
    const double total = static_cast<double>(items) * terms_per_item;
    const double by_work = total / min_terms; // compared as a double: it may exceed any count
    std::size_t threads = thread_count();
    if (by_work < static_cast<double>(threads)) {
        threads = static_cast<std::size_t>(by_work);
    }
    if (items < threads) {
        threads = items;
    }
    return threads > 0 ? threads : 1;
}

void run_tasks(std::size_t chunks, void (*task)(void *ctx, std::size_t chunk), void *ctx) {
    if (chunks <= 1 || inside_job) {
        run_serially(chunks, task, ctx);
        return;
    }
    Pool &p = pool();
    if (p.busy.exchange(true, std::memory_order_acquire)) {
        run_serially(chunks, task, ctx); // another caller's job holds the pool
        return;
    }
    Job job(task, ctx, chunks, current_token());
    inside_job = true;
    p.run(job);
    inside_job = false;
    p.busy.store(false, std::memory_order_release);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

std::size_t pool_threads() {
    Pool *p = current_pool.load(std::memory_order_acquire);
    return p == nullptr ? 0 : p->started();
}

} // namespace vkt::parallel
