#pragma once

#include <string>

namespace vkt {

/// Path of the file "knot." + knot_id + ".fseries", searched in $VKT_KNOT_DATA_DIR, then
/// $VKT_RESOURCE_DIR/resources/knot_fseries and $VKT_RESOURCE_DIR/knot_fseries, then ten
/// directories relative to the working directory; the first candidate that opens as a file
/// for reading is returned unchanged. Empty when none does, and for an identifier holding
/// '/', '\\' or NUL, which could otherwise name a file outside the data directories.
std::string find_knot_fseries_file(const std::string &knot_id);

} // namespace vkt
