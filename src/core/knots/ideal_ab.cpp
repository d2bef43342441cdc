#include "knots/ideal_ab.hpp"

#include "geometry/fourier_curve.hpp"
#include "knots/resource_tables.hpp"
#include "knots/text_input.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

// The markup is matched by a scanner rather than a regular-expression engine: a backtracking
// engine recurses once per character of a lazily matched Component body and exhausts the
// stack on large components. Each matcher below accepts exactly what its ECMAScript pattern
// matches under a leftmost search (\s is the classic-locale blank set, \b an ASCII word
// boundary):
//   Id="([^"]+)"   Conway="([^"]*)"   L="([^"]+)"   D="([^"]+)"   n="([^"]+)"
//   <Component\b([^>]*)>([\s\S]*?)</Component>
//   I="\s*([0-9]+)"
//   <Coeff\s+I="\s*([0-9]+)"\s+A="([^"]+)"\s+B="([^"]+)"\s*/?>
// None of the patterns can backtrack into a different match at the same start: every
// repetition is followed by a character it cannot consume, so a greedy scan decides.

namespace vkt {

namespace {

using IdealABBlock = FourierKnot::IdealABBlock;
using IdealABComponent = FourierKnot::IdealABComponent;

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

/// First match of `prefix([^"]+)"` (or `[^"]*`) in `text`: its captured value.
std::optional<std::string_view> find_attribute(std::string_view text, std::string_view prefix,
                                               bool allow_empty = false) {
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

struct CoeffMatch {
    std::string_view index, a, b;
    std::size_t end;
};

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

struct ComponentMatch {
    std::string_view attributes, content;
    std::size_t end;
};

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

struct CoeffRow {
    int k;
    std::array<double, 3> a, b;
};

IdealABComponent parse_component(std::string_view start_tag, std::string_view content,
                                 ClassicNumberReader &reader, std::vector<CoeffRow> &rows) {
    IdealABComponent component;
    if (const auto digits = find_index_attribute(start_tag)) {
        component.component_index = index_from_digits(*digits);
    }
    rows.clear();
    int K = 0;
    constexpr std::string_view open = "<Coeff";
    for (std::size_t p = content.find(open); p != npos;) {
        const auto m = match_coeff(content, p);
        if (!m) {
            p = content.find(open, p + 1);
            continue;
        }
        CoeffRow row{index_from_digits(m->index), {}, {}};
        if (read_triple(reader, m->a, row.a) && read_triple(reader, m->b, row.b)) {
            // The arrays are sized by the largest index, so one stray index near INT_MAX
            // would ask for tens of gigabytes; an index that no real series reaches is
            // rejected before anything is allocated.
            if (row.k > max_ideal_harmonic) {
                throw std::length_error(
                    "parse_ideal_txt_from_string: Coeff I=" + std::string(m->index) +
                    " exceeds the largest harmonic index " + std::to_string(max_ideal_harmonic));
            }
            K = std::max(K, row.k);
            rows.push_back(row);
        }
        p = content.find(open, m->end);
    }
    FourierBlock &f = component.fourier;
    f.header = "% ideal component";
    const auto n = static_cast<std::size_t>(K);
    for (auto *v : {&f.a_x, &f.b_x, &f.a_y, &f.b_y, &f.a_z, &f.b_z}) {
        v->assign(n, 0.0);
    }
    // Rows are applied in document order, so a later Coeff with the same index wins.
    for (const CoeffRow &r : rows) {
        if (r.k == 0) {
            component.A0 = r.a;
            component.B0 = r.b;
            continue;
        }
        const auto j = static_cast<std::size_t>(r.k - 1);
        f.a_x[j] = r.a[0];
        f.a_y[j] = r.a[1];
        f.a_z[j] = r.a[2];
        f.b_x[j] = r.b[0];
        f.b_y[j] = r.b[1];
        f.b_z[j] = r.b[2];
    }
    return component;
}

IdealABBlock parse_ab_element(std::string_view start_tag, std::string_view body,
                              ClassicNumberReader &reader, std::vector<CoeffRow> &rows) {
    IdealABBlock ab;
    if (const auto v = find_attribute(start_tag, "Id=\"")) {
        ab.id.assign(*v);
    }
    if (const auto v = find_attribute(start_tag, "Conway=\"", true)) {
        ab.conway.assign(*v);
    }
    if (const auto v = find_attribute(start_tag, "L=\"")) {
        ab.L = attribute_double(*v);
    }
    if (const auto v = find_attribute(start_tag, "D=\"")) {
        ab.D = attribute_double(*v);
    }
    if (const auto v = find_attribute(start_tag, "n=\"")) {
        ab.n = attribute_count(*v);
    }
    for (auto m = next_component(body, 0); m; m = next_component(body, m->end)) {
        const std::string tag = "<Component" + std::string(m->attributes) + ">";
        ab.components.push_back(parse_component(tag, m->content, reader, rows));
    }
    if (ab.components.empty()) {
        ab.components.push_back(parse_component("<Component I=\"1\">", body, reader, rows));
    }
    ab.fourier = ab.components.front().fourier;
    return ab;
}

} // namespace

std::vector<IdealABBlock> parse_ideal_txt_from_string(std::string_view content) {
    std::vector<IdealABBlock> blocks;
    ClassicNumberReader reader;
    std::vector<CoeffRow> rows;
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = content.find("<AB", pos);
        const std::size_t gt = open == npos ? npos : content.find('>', open);
        const std::size_t close = gt == npos ? npos : content.find("</AB>", gt);
        if (close == npos) {
            return blocks;
        }
        blocks.push_back(parse_ab_element(content.substr(open, gt + 1 - open),
                                          content.substr(gt + 1, close - gt - 1), reader, rows));
        pos = close + 5;
    }
}

std::vector<IdealABBlock> parse_ideal_txt_multi(const std::string &path) {
    const auto content = read_text_file(path);
    if (!content) {
        throw std::runtime_error("parse_ideal_txt_multi: cannot open file: " + path);
    }
    return parse_ideal_txt_from_string(*content);
}

IdealABBlock parse_ideal_ab_by_id_from_string(std::string_view content, const std::string &ab_id) {
    auto not_found = [&] {
        return std::runtime_error("parse_ideal_ab_by_id_from_string: AB Id not found: " + ab_id);
    };
    const std::string needle = "Id=\"" + ab_id + "\"";
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = content.find("<AB", pos);
        const std::size_t gt = open == npos ? npos : content.find('>', open);
        if (gt == npos) {
            throw not_found();
        }
        if (content.substr(open, gt + 1 - open).find(needle) != npos) {
            const std::size_t close = content.find("</AB>", gt);
            if (close == npos) {
                throw not_found();
            }
            auto blocks = parse_ideal_txt_from_string(content.substr(open, close + 5 - open));
            if (blocks.empty()) {
                throw not_found();
            }
            return std::move(blocks.front());
        }
        pos = gt + 1;
    }
}

std::vector<IdealABBlock> parse_embedded_ideal_txt(const std::string &name) {
    return parse_ideal_txt_from_string(load_embedded_ideal_text(name));
}

IdealABBlock parse_embedded_ideal_ab_by_id(const std::string &ab_id, const std::string &name) {
    return parse_ideal_ab_by_id_from_string(load_embedded_ideal_text(name), ab_id);
}

std::ptrdiff_t index_of_ideal_id(std::span<const IdealABBlock> blocks, const std::string &id) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].id == id) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

std::string format_ideal_ab_header(const IdealABBlock &ab) {
    // to_chars ignores the global locale, so the decimal point is always '.'.
    auto fixed6 = [](double v) {
        char buf[400]; // the largest finite double has 309 integer digits
        const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        return std::string(buf, result.ptr);
    };
    return "AB Id=\"" + ab.id + "\" Conway=\"" + ab.conway + "\" L=\"" + fixed6(ab.L) + "\" D=\"" +
           fixed6(ab.D) + "\" n=\"" + std::to_string(ab.n) + "\"";
}

Polyline evaluate_ideal_component(const IdealABComponent &component, std::span<const double> s) {
    Polyline points = evaluate_fourier_block(component.fourier, s);
    // The constant term is A0 + B0, formed before it is added to each point.
    const Vec3 offset{component.A0[0] + component.B0[0], component.A0[1] + component.B0[1],
                      component.A0[2] + component.B0[2]};
    for (Vec3 &p : points) {
        p[0] += offset[0];
        p[1] += offset[1];
        p[2] += offset[2];
    }
    return points;
}

std::vector<Polyline> evaluate_ideal_ab_components(const IdealABBlock &ab,
                                                   std::span<const double> s) {
    std::vector<Polyline> out;
    out.reserve(ab.components.size());
    for (const IdealABComponent &component : ab.components) {
        out.push_back(evaluate_ideal_component(component, s));
    }
    return out;
}

} // namespace vkt
