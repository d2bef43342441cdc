#pragma once

#include "geometry/fourier_block.hpp"

#include <map>
#include <optional>
#include <string>

namespace vkt {

/// A read-only resource table: name to file text, keys unique and in ascending byte order.
using ResourceTable = std::map<std::string, std::string>;

/// The knot .fseries texts compiled into the module, keyed by knot identifier (empty unless
/// the build embeds resources). Built once, on first use.
const ResourceTable &embedded_knot_table();

/// The ideal AB texts compiled into the module, keyed by relative name (empty unless the build
/// embeds resources). Built once, on first use.
const ResourceTable &embedded_ideal_table();

/// Text stored under `name` in `table`; failing an exact match, the text of the first key in
/// ascending order whose base name (after the last '/' or '\\') equals `name`.
/// Throws std::runtime_error "Embedded ideal text not found: " + name.
std::string lookup_ideal_text(const ResourceTable &table, const std::string &name);

/// The largest block (first with the most harmonics) of the .fseries text stored exactly under
/// `knot_id` in `table`; nothing when the identifier is absent or its text holds no block.
std::optional<FourierBlock> find_knot_block(const ResourceTable &table, const std::string &knot_id);

/// find_knot_block, failing loudly. Throws std::runtime_error "Embedded knot id not found: " +
/// knot_id, or "No Fourier block found in embedded knot: " + knot_id when the text holds no block.
FourierBlock lookup_knot_block(const ResourceTable &table, const std::string &knot_id);

/// lookup_ideal_text on the embedded ideal table.
std::string load_embedded_ideal_text(const std::string &name);

/// lookup_knot_block on the embedded knot table.
FourierBlock load_embedded_knot_block(const std::string &knot_id);

} // namespace vkt
