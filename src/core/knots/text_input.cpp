#include "knots/text_input.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>

namespace vkt {

namespace {

/// Opens `path` for reading unless it holds a NUL or names something other than a regular
/// file (after symbolic links): a directory, which POSIX lets a stream open although nothing
/// can be read from it, a FIFO, whose open waits for a writer, or a device such as /dev/zero,
/// which never ends.
bool open_for_reading(const std::string &path, std::ifstream &in) {
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    in.open(path);
    return in.good();
}

} // namespace

std::optional<std::string> read_text_file(const std::string &path) {
    std::ifstream in;
    if (!open_for_reading(path, in)) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool can_open_for_reading(const std::string &path) {
    std::ifstream in;
    return open_for_reading(path, in);
}

ClassicNumberReader::ClassicNumberReader() {
    stream_.imbue(std::locale::classic());
}

void ClassicNumberReader::reset(std::string_view text) {
    stream_.clear();
    stream_.str(std::string(text));
}

bool ClassicNumberReader::next(double &value) {
    return static_cast<bool>(stream_ >> value);
}

} // namespace vkt
