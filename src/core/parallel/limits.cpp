/*
 * Computes a per-call memory cap of three quarters of physical memory, formats byte counts in
 * powers of 1000, and throws std::length_error with a readable message when a planned byte or term
 * count exceeds its cap.
 */
#include "parallel/limits.hpp"

#include <cstdio>
#include <stdexcept>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace vkt::parallel {

namespace {

std::uint64_t physical_memory() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    // Pages times page size; a nonpositive result from either sysconf call falls through to the
    // fixed assumption.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) {
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    }
#endif
    return std::uint64_t{16} << 30; // unknown: assume a 16 GiB machine
}

std::string format_number(double x) {
    char text[32];
    // Three significant digits; large values switch to exponent form, so 1e18 prints as "1e+18".
    std::snprintf(text, sizeof text, "%.3g", x);
    return text;
}

} // namespace

std::uint64_t memory_limit() {
    // Dividing before multiplying keeps the product from overflowing; 16 GiB gives 12 GiB,
    // computed once per process.
    static const std::uint64_t limit = physical_memory() / 4 * 3;
    return limit;
}

std::string format_bytes(double bytes) {
    // 1.5e9 gives "1.5 GB", 999 gives "999 bytes".
    if (bytes >= 1e9) {
        return format_number(bytes / 1e9) + " GB";
    }
    if (bytes >= 1e6) {
        return format_number(bytes / 1e6) + " MB";
    }
    if (bytes >= 1e3) {
        return format_number(bytes / 1e3) + " kB";
    }
    return format_number(bytes) + " bytes";
}

void check_memory(const std::string &caller, const std::string &argument, const std::string &value,
                  double bytes) {
    const auto limit = static_cast<double>(memory_limit());
    // The negated comparison also rejects NaN, which compares false with everything.
    if (!(bytes <= limit)) {
        throw std::length_error((caller.empty() ? "" : caller + ": ") + argument + " = " + value +
                                " would need " + format_bytes(bytes) + ", more than the " +
                                format_bytes(limit) +
                                " a call may use (three quarters of this machine's memory)");
    }
}

void check_work(const std::string &caller, const std::string &argument, const std::string &value,
                double terms, const std::string &unit) {
    if (!(terms <= work_limit)) {
        throw std::length_error((caller.empty() ? "" : caller + ": ") + argument + " = " + value +
                                " would take about " + format_number(terms) + " " + unit +
                                ", more than the " + format_number(work_limit) +
                                " a call may plan (over thirty years of one core)");
    }
}

} // namespace vkt::parallel
