/*
 * Builds the file name for a knot identifier and returns the first candidate that passes
 * can_open_for_reading. Candidates come from VKT_KNOT_DATA_DIR, then two subdirectories of
 * VKT_RESOURCE_DIR, then the fixed relative directories, which resolve against the working
 * directory. Directories, FIFOs and devices are rejected by that check.
 */
#include "knots/knot_files.hpp"

#include "knots/text_input.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

namespace vkt {

namespace {

/// Relative data directories, tried in this order after the environment's.
constexpr std::array<std::string_view, 10> relative_knot_dirs = {
    "src/knot_fseries",
    "src/Knots_FourierSeries",
    "../src/knot_fseries",
    "../src/Knots_FourierSeries",
    "../../src/knot_fseries",
    "../../src/Knots_FourierSeries",
    "knot_fseries",
    "../knot_fseries",
    "share/vkt_core/knot_fseries",
    "../../share/vkt_core/knot_fseries",
};

} // namespace

std::string find_knot_fseries_file(const std::string &knot_id) {
    // The explicit length 3 keeps the NUL in the search set. A plain literal would end at it.
    if (knot_id.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
        return {};
    }
    // Example: knot_id "3_1" gives "knot.3_1.fseries".
    const std::string file = "knot." + knot_id + ".fseries";
    auto accept = [](const std::string &candidate) { return can_open_for_reading(candidate); };

    // The environment is read at every call, so changes take effect at once.
    if (const char *data_dir = std::getenv("VKT_KNOT_DATA_DIR")) {
        if (std::string candidate = std::string(data_dir) + "/" + file; accept(candidate)) {
            return candidate;
        }
    }
    if (const char *resource_dir = std::getenv("VKT_RESOURCE_DIR")) {
        const std::string root(resource_dir);
        for (std::string_view sub : {"/resources/knot_fseries/", "/knot_fseries/"}) {
            if (std::string candidate = root + std::string(sub) + file; accept(candidate)) {
                return candidate;
            }
        }
    }
    // Relative entries depend on the current working directory at call time.
    for (std::string_view dir : relative_knot_dirs) {
        if (std::string candidate = std::string(dir) + "/" + file; accept(candidate)) {
            return candidate;
        }
    }
    return {};
}

} // namespace vkt
