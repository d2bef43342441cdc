#pragma once
// Serialises the calls on one C++ object whose long methods run with the GIL released.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vkt::bindings {

/// A lock for the object at `p`, taken from a fixed set of stripes: calls on the same object
/// always share one (so a step that runs without the GIL never overlaps another call on its
/// object), calls on different objects share one only by chance. A thread that holds a stripe
/// may take the GIL for a moment to check for Ctrl-C (interrupt.hpp), so wait for a stripe only
/// with the GIL released.
inline std::mutex &object_lock(const void *p) {
    static std::array<std::mutex, 256> stripes;
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return stripes[std::hash<std::uintptr_t>{}(address >> 4) % stripes.size()];
}

} // namespace vkt::bindings
