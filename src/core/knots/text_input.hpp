#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace vkt {

/// The whole content of the file at `path`, or nothing when it cannot be opened as a file for
/// reading: a missing or unreadable file, a directory, or a path holding a NUL character (which
/// the operating system would cut short and so open a different file).
std::optional<std::string> read_text_file(const std::string &path);

/// True when `path` names a file that can be opened for reading (not a directory).
bool can_open_for_reading(const std::string &path);

/// Calls `on_line` for each line of `text`, split at LF; the last line counts without a
/// terminating LF. The line excludes the LF itself and nothing else.
template <class OnLine> void for_each_line(std::string_view text, OnLine &&on_line) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            on_line(text.substr(start));
            return;
        }
        on_line(text.substr(start, end - start));
        start = end + 1;
    }
}

/// Formatted extraction of doubles in the classic locale, exactly as `std::istream >> double`
/// reads them (leading whitespace skipped, reading stops at the first character that cannot
/// continue the number). One reader is reused for many short texts.
class ClassicNumberReader {
public:
    ClassicNumberReader();

    /// Starts reading `text` from its beginning.
    void reset(std::string_view text);

    /// Reads the next number; false (and `value` unspecified) when the extraction fails.
    bool next(double &value);

private:
    std::istringstream stream_;
};

} // namespace vkt
