#include "knots/resource_tables.hpp"

#include <cstddef>
#include <span>

namespace vkt {

namespace {

/// One compiled-in file: its table key and its bytes.
struct EmbeddedFile {
    const unsigned char *key;
    std::size_t key_size;
    const unsigned char *data;
    std::size_t data_size;
};

} // namespace

} // namespace vkt

#ifdef VKT_EMBED_RESOURCES
// Generated at configure time: defines embedded_knot_files() and embedded_ideal_files().
#include "embedded_resources.inc"
#else
namespace vkt {
namespace {
std::span<const EmbeddedFile> embedded_knot_files() {
    return {};
}
std::span<const EmbeddedFile> embedded_ideal_files() {
    return {};
}
} // namespace
} // namespace vkt
#endif

namespace vkt {

namespace {

ResourceTable build_table(std::span<const EmbeddedFile> files) {
    ResourceTable table;
    for (const EmbeddedFile &f : files) {
        table.emplace(std::string(reinterpret_cast<const char *>(f.key), f.key_size),
                      std::string(reinterpret_cast<const char *>(f.data), f.data_size));
    }
    return table;
}

} // namespace

const ResourceTable &embedded_knot_table() {
    static const ResourceTable table = build_table(embedded_knot_files());
    return table;
}

const ResourceTable &embedded_ideal_table() {
    static const ResourceTable table = build_table(embedded_ideal_files());
    return table;
}

} // namespace vkt
