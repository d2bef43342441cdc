#include "parallel/parallel_for.hpp"

#include <cerrno>
#include <cstdlib>

#if defined(__linux__)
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

} // namespace

std::size_t thread_count() {
    if (const char *text = std::getenv("VKT_NUM_THREADS")) {
        char *end = nullptr;
        errno = 0;
        const long long n = std::strtoll(text, &end, 10);
        if (errno == 0 && end != text && *end == '\0' && n > 0) {
            // More threads than targets or cores only adds start-up cost; 256 bounds a typo.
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

} // namespace vkt::parallel
