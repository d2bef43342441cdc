#include "knots/ideal_markup.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>
#include <utility>

namespace vkt::ideal_markup {

namespace {

constexpr auto npos = std::string_view::npos;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_word(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::size_t skip_spaces(std::string_view t, std::size_t i) {
    while (i < t.size() && is_space(t[i])) {
        ++i;
    }
    return i;
}

/// Matches `"\s*([0-9]+)"` minus its opening quote at i (just after `I="`): the digits and the
/// position after the closing quote.
std::optional<std::pair<std::string_view, std::size_t>> match_index_value(std::string_view t,
                                                                          std::size_t i) {
    i = skip_spaces(t, i);
    const std::size_t first = i;
    while (i < t.size() && is_digit(t[i])) {
        ++i;
    }
    if (i == first || i >= t.size() || t[i] != '"') {
        return std::nullopt;
    }
    return std::pair{t.substr(first, i - first), i + 1};
}

/// Matches `([^"]+)"` (or `([^"]*)"`) at i: the value and the position after the quote.
std::optional<std::pair<std::string_view, std::size_t>>
match_quoted_value(std::string_view t, std::size_t i, bool allow_empty = false) {
    const std::size_t q = t.find('"', i);
    if (q == npos || (q == i && !allow_empty)) {
        return std::nullopt;
    }
    return std::pair{t.substr(i, q - i), q + 1};
}

std::string_view trim_attribute(std::string_view v) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!v.empty() && blank(v.front())) {
        v.remove_prefix(1);
    }
    while (!v.empty() && blank(v.back())) {
        v.remove_suffix(1);
    }
    return v;
}

/// Length of the longest prefix of `t` (from i) of the form [+-]?digits[.digits][e[+-]digits]
/// with at least one mantissa digit, or 0 when there is none.
std::size_t decimal_prefix_length(std::string_view t, std::size_t i) {
    const std::size_t start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) {
        ++i, ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) {
            ++i, ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) {
            ++j;
        }
        const std::size_t exponent_start = j;
        while (j < t.size() && is_digit(t[j])) {
            ++j;
        }
        if (j > exponent_start) {
            i = j;
        }
    }
    return i - start;
}

} // namespace

/// First match of `prefix([^"]+)"` (or `[^"]*`) in `text`: its captured value.
std::optional<std::string_view> find_attribute(std::string_view text, std::string_view prefix,
                                               bool allow_empty) {
    for (std::size_t p = text.find(prefix); p != npos; p = text.find(prefix, p + 1)) {
        if (auto m = match_quoted_value(text, p + prefix.size(), allow_empty)) {
            return m->first;
        }
    }
    return std::nullopt;
}

/// First match of `I="\s*([0-9]+)"` in `text`: its digits.
std::optional<std::string_view> find_index_attribute(std::string_view text) {
    constexpr std::string_view prefix = "I=\"";
    for (std::size_t p = text.find(prefix); p != npos; p = text.find(prefix, p + 1)) {
        if (auto m = match_index_value(text, p + prefix.size())) {
            return m->first;
        }
    }
    return std::nullopt;
}

/// Matches the Coeff pattern at p, where `t` holds "<Coeff".
std::optional<CoeffMatch> match_coeff(std::string_view t, std::size_t p) {
    CoeffMatch m{};
    // \s+ then a literal: the blank run must be non-empty and end at the literal.
    auto spaced_literal = [&](std::size_t i, std::string_view literal) -> std::size_t {
        const std::size_t j = skip_spaces(t, i);
        if (j == i || t.substr(j, literal.size()) != literal) {
            return npos;
        }
        return j + literal.size();
    };
    std::size_t i = spaced_literal(p + 6, "I=\"");
    if (i == npos) {
        return std::nullopt;
    }
    const auto index = match_index_value(t, i);
    if (!index) {
        return std::nullopt;
    }
    m.index = index->first;
    if (i = spaced_literal(index->second, "A=\""); i == npos) {
        return std::nullopt;
    }
    const auto a = match_quoted_value(t, i);
    if (!a) {
        return std::nullopt;
    }
    m.a = a->first;
    if (i = spaced_literal(a->second, "B=\""); i == npos) {
        return std::nullopt;
    }
    const auto b = match_quoted_value(t, i);
    if (!b) {
        return std::nullopt;
    }
    m.b = b->first;
    i = skip_spaces(t, b->second);
    if (i < t.size() && t[i] == '/') {
        ++i;
    }
    if (i >= t.size() || t[i] != '>') {
        return std::nullopt;
    }
    m.end = i + 1;
    return m;
}

/// The next match of the Component pattern in `body` at or after `from`.
std::optional<ComponentMatch> next_component(std::string_view body, std::size_t from) {
    constexpr std::string_view open = "<Component";
    constexpr std::string_view close = "</Component>";
    for (std::size_t p = body.find(open, from); p != npos; p = body.find(open, p + 1)) {
        const std::size_t after = p + open.size();
        if (after < body.size() && is_word(body[after])) {
            continue; // no word boundary after "<Component"
        }
        const std::size_t gt = body.find('>', after);
        const std::size_t end = gt == npos ? npos : body.find(close, gt + 1);
        if (end == npos) {
            // A later start would need a '>' and a closing tag further on still.
            return std::nullopt;
        }
        return ComponentMatch{body.substr(after, gt - after), body.substr(gt + 1, end - gt - 1),
                              end + close.size()};
    }
    return std::nullopt;
}

/// Digits captured by [0-9]+ as an int, as std::stoi converts them.
int index_from_digits(std::string_view digits) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        throw std::out_of_range("stoi argument out of range");
    }
    (void)ptr;
    return value;
}

/// An L or D attribute value: the longest decimal prefix of the trimmed text, as std::stod
/// reads it but in decimal notation only (no hexadecimal, infinity or NaN spellings).
double attribute_double(std::string_view value) {
    const std::string_view v = trim_attribute(value);
    const std::size_t start = skip_spaces(v, 0);
    const std::size_t length = decimal_prefix_length(v, start);
    if (length == 0) {
        throw std::invalid_argument("invalid stod argument");
    }
    std::string_view number = v.substr(start, length);
    if (number.front() == '+') {
        number.remove_prefix(1); // from_chars takes no plus sign
    }
    double result = 0.0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), result);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        throw std::out_of_range("stod argument out of range");
    }
    return result;
}

/// The n attribute: a base-10 integer prefix of the trimmed text, at least 1; 1 when unreadable.
int attribute_count(std::string_view value) {
    const std::string_view v = trim_attribute(value);
    std::size_t i = skip_spaces(v, 0);
    if (i < v.size() && v[i] == '+') {
        ++i; // from_chars takes a minus sign but no plus sign
        if (i < v.size() && v[i] == '-') {
            return 1;
        }
    }
    int result = 0;
    const auto [ptr, ec] = std::from_chars(v.data() + i, v.data() + v.size(), result);
    (void)ptr;
    if (ec != std::errc{}) {
        return 1;
    }
    return std::max(1, result);
}

/// Reads three numbers from an A or B attribute, commas counting as blanks.
bool read_triple(ClassicNumberReader &reader, std::string_view text, std::array<double, 3> &out) {
    std::string blanked(text);
    std::replace(blanked.begin(), blanked.end(), ',', ' ');
    reader.reset(blanked);
    return reader.next(out[0]) && reader.next(out[1]) && reader.next(out[2]);
}

} // namespace vkt::ideal_markup
