/*
 * Looks up resource tables mapping names to file text. Ideal texts are found by exact name or else
 * by a key's base name. Knot blocks are found only by exact identifier and parsed from the stored
 * .fseries text at each call. The load_embedded_* functions apply these lookups to the embedded
 * tables.
 */
#include "knots/resource_tables.hpp"

#include "knots/fseries_parser.hpp"

#include <stdexcept>
#include <string_view>

namespace vkt {

std::string lookup_ideal_text(const ResourceTable &table, const std::string &name) {
    if (const auto it = table.find(name); it != table.end()) {
        return it->second;
    }
    // The request itself is compared whole: only keys are reduced to their base names.
    for (const auto &[key, text] : table) {
        const std::string_view k(key);
        const std::size_t slash = k.find_last_of("/\\");
        const std::string_view base = slash == std::string_view::npos ? k : k.substr(slash + 1);
        if (base == name) {
            return text;
        }
    }
    throw std::runtime_error("Embedded ideal text not found: " + name);
}

std::optional<FourierBlock> find_knot_block(const ResourceTable &table,
                                            const std::string &knot_id) {
    const auto it = table.find(knot_id);
    if (it == table.end()) {
        return std::nullopt;
    }
    // Parsed anew on every call; nothing is cached.
    auto blocks = parse_fseries_from_string(it->second);
    const std::ptrdiff_t best = index_of_largest_block(blocks);
    if (best < 0) {
        return std::nullopt;
    }
    return std::move(blocks[static_cast<std::size_t>(best)]);
}

FourierBlock lookup_knot_block(const ResourceTable &table, const std::string &knot_id) {
    if (auto block = find_knot_block(table, knot_id)) {
        return std::move(*block);
    }
    // find_knot_block gives nothing in both failure cases, so the key is tested again to choose
    // the message.
    if (!table.contains(knot_id)) {
        throw std::runtime_error("Embedded knot id not found: " + knot_id);
    }
    throw std::runtime_error("No Fourier block found in embedded knot: " + knot_id);
}

std::string load_embedded_ideal_text(const std::string &name) {
    return lookup_ideal_text(embedded_ideal_table(), name);
}

FourierBlock load_embedded_knot_block(const std::string &knot_id) {
    return lookup_knot_block(embedded_knot_table(), knot_id);
}

} // namespace vkt
