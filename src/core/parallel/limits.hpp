#pragma once
// Limits on the memory and the work one call may plan, checked before anything is allocated or
// computed: an absurd argument gets a clear error instead of an out-of-memory kill or a run
// that never ends.

#include <cstdint>
#include <string>

namespace vkt::parallel {

/// Bytes one call may plan to hold at its peak: three quarters of the physical memory.
std::uint64_t memory_limit();

/// Pair terms (or their equivalent) one call may plan: 1e18, over thirty years of one core at
/// a billion terms a second.
inline constexpr double work_limit = 1.0e18;

/// "1.5 GB", "820 MB", "64 kB", "12 bytes" (powers of 1000).
std::string format_bytes(double bytes);

/// Throws std::length_error "<caller>: <argument> = <value> would need <bytes>, more than the
/// <limit> a call may use (three quarters of this machine's memory)" when bytes exceed
/// memory_limit(); an empty caller gives no prefix.
void check_memory(const std::string &caller, const std::string &argument, const std::string &value,
                  double bytes);

/// Throws std::length_error "<caller>: <argument> = <value> would take about <terms> <unit>,
/// more than the 1e+18 a call may plan (over thirty years of one core)" when terms exceed
/// work_limit; an empty caller gives no prefix.
void check_work(const std::string &caller, const std::string &argument, const std::string &value,
                double terms, const std::string &unit = "pair terms");

} // namespace vkt::parallel
