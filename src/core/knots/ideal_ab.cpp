/*
 * Parses the ideal text format into IdealABBlocks by plain string scanning. The top-level loop
 * cuts out each AB element; parse_ab_element reads its start-tag attributes and splits the body
 * into Component elements, and parse_component turns each component's Coeff rows into a dense
 * FourierBlock plus the constant terms A0 and B0. One ClassicNumberReader and one row buffer serve
 * every call of a parse. Number errors are rethrown with context naming the attribute and, for
 * files, the path.
 */
#include "knots/ideal_ab.hpp"

#include "geometry/fourier_curve.hpp"
#include "knots/ideal_markup.hpp"
#include "knots/resource_tables.hpp"
#include "knots/text_input.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>

namespace vkt {

namespace {

using namespace ideal_markup;

constexpr auto npos = std::string_view::npos;

// One parsed Coeff: its harmonic index and the x, y, z values of its A and B attributes.
struct CoeffRow {
    int k;
    std::array<double, 3> a, b;
};

/// f() with `context` appended to the message of a number it cannot read, the exception type
/// kept (the number readers throw std::invalid_argument and std::out_of_range, as stod does).
template <class F> auto in_context(F &&f, const std::string &context) {
    try {
        return f();
    } catch (const std::invalid_argument &e) {
        throw std::invalid_argument(std::string(e.what()) + ": " + context);
    } catch (const std::out_of_range &e) {
        throw std::out_of_range(std::string(e.what()) + ": " + context);
    }
}

IdealABComponent parse_component(std::string_view start_tag, std::string_view content,
                                 ClassicNumberReader &reader, std::vector<CoeffRow> &rows) {
    IdealABComponent component;
    if (const auto digits = find_index_attribute(start_tag)) {
        component.component_index =
            in_context([&] { return index_from_digits(*digits); },
                       "attribute I=\"" + std::string(*digits) + "\" of a <Component>");
    }
    rows.clear();
    int K = 0;
    constexpr std::string_view open = "<Coeff";
    // When a "<Coeff" does not match the whole pattern, the search resumes one character later, so
    // a malformed Coeff is skipped without ending the loop.
    for (std::size_t p = content.find(open); p != npos;) {
        const auto m = match_coeff(content, p);
        if (!m) {
            p = content.find(open, p + 1);
            continue;
        }
        CoeffRow row{in_context([&] { return index_from_digits(m->index); },
                                "attribute I=\"" + std::string(m->index) + "\" of a <Coeff>"),
                     {},
                     {}};
        // A row whose A or B does not yield three numbers is dropped, but its index was read
        // first, so an index beyond int throws even then.
        if (read_triple(reader, m->a, row.a) && read_triple(reader, m->b, row.b)) {
            // The arrays are sized by the largest index, so one stray index near INT_MAX
            // would ask for tens of gigabytes; an index that no real series reaches is
            // rejected before anything is allocated.
            if (row.k > max_ideal_harmonic) {
                throw std::length_error(
                    "parse_ideal_txt_from_string: Coeff I=" + std::string(m->index) +
                    " exceeds the largest harmonic index " + std::to_string(max_ideal_harmonic));
            }
            // K starts at 0, so a component with no rows, or only I=0 rows, gets empty arrays.
            K = std::max(K, row.k);
            rows.push_back(row);
        }
        p = content.find(open, m->end);
    }
    FourierBlock &f = component.fourier;
    f.header = "% ideal component";
    // Harmonic k goes to slot k-1: rows with I=0, 1 and 3 give K = 3, slots 0 and 2 filled, slot 1
    // left at 0, and I=0 fills A0 and B0 instead.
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

std::string attribute_context(const IdealABBlock &ab, const char *name, std::string_view value) {
    const std::string element =
        ab.id.empty() ? "an <AB> element with no Id" : "<AB Id=\"" + ab.id + "\">";
    return "attribute " + std::string(name) + "=\"" + std::string(value) + "\" of " + element;
}

IdealABBlock parse_ab_element(std::string_view start_tag, std::string_view body,
                              ClassicNumberReader &reader, std::vector<CoeffRow> &rows) {
    IdealABBlock ab;
    // Id is read before L and D so that their error context can name the element.
    if (const auto v = find_attribute(start_tag, "Id=\"")) {
        ab.id.assign(*v);
    }
    // Only Conway accepts an empty value; an empty Id, L, D or n occurrence does not match, and
    // the field keeps its default unless a later occurrence matches.
    if (const auto v = find_attribute(start_tag, "Conway=\"", true)) {
        ab.conway.assign(*v);
    }
    if (const auto v = find_attribute(start_tag, "L=\"")) {
        ab.L = in_context([&] { return attribute_double(*v); }, attribute_context(ab, "L", *v));
    }
    if (const auto v = find_attribute(start_tag, "D=\"")) {
        ab.D = in_context([&] { return attribute_double(*v); }, attribute_context(ab, "D", *v));
    }
    // n never throws: an unreadable value becomes 1 and smaller values are raised to 1.
    if (const auto v = find_attribute(start_tag, "n=\"")) {
        ab.n = attribute_count(*v);
    }
    // Each search resumes after the previous closing tag, so components come in document order.
    for (auto m = next_component(body, 0); m; m = next_component(body, m->end)) {
        const std::string tag = "<Component" + std::string(m->attributes) + ">";
        ab.components.push_back(parse_component(tag, m->content, reader, rows));
    }
    // A body with no Component elements becomes one component with index 1, so every block has at
    // least one component and front() below is valid.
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
        // An element needs "<AB", a later '>' and a later "</AB>"; once any is missing, scanning
        // stops and the blocks found so far are returned.
        const std::size_t open = content.find("<AB", pos);
        const std::size_t gt = open == npos ? npos : content.find('>', open);
        const std::size_t close = gt == npos ? npos : content.find("</AB>", gt);
        if (close == npos) {
            return blocks;
        }
        // The start tag runs from '<' to '>' inclusive; the body lies strictly between '>' and
        // "</AB>", and 5 below is the length of "</AB>".
        blocks.push_back(parse_ab_element(content.substr(open, gt + 1 - open),
                                          content.substr(gt + 1, close - gt - 1), reader, rows));
        pos = close + 5;
    }
}

std::vector<IdealABBlock> parse_ideal_txt_multi(const std::string &path) {
    const auto content = read_text_file(path);
    if (!content) {
        std::error_code ec;
        // The path is inspected only to word the message: one that exists but is not a regular
        // file, such as a directory, gets a note. Paths holding a NUL byte skip the filesystem
        // calls, and ec keeps those calls from throwing.
        const bool other = path.find('\0') == std::string::npos &&
                           std::filesystem::exists(path, ec) &&
                           !std::filesystem::is_regular_file(path, ec);
        throw std::runtime_error("parse_ideal_txt_multi: cannot open file: " + path +
                                 (other ? " (not a regular file)" : ""));
    }
    // Name the file in the message of anything it holds that cannot be read.
    try {
        return parse_ideal_txt_from_string(*content);
    } catch (const std::invalid_argument &e) {
        throw std::invalid_argument(std::string(e.what()) + " in " + path);
    } catch (const std::out_of_range &e) {
        throw std::out_of_range(std::string(e.what()) + " in " + path);
    } catch (const std::length_error &e) {
        throw std::length_error(std::string(e.what()) + " in " + path);
    }
}

IdealABBlock parse_ideal_ab_by_id_from_string(std::string_view content, const std::string &ab_id) {
    auto not_found = [&] {
        return std::runtime_error("parse_ideal_ab_by_id_from_string: AB Id not found: " + ab_id);
    };
    // The needle ends with the closing quote, so Id "3" does not match Id="31".
    const std::string needle = "Id=\"" + ab_id + "\"";
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = content.find("<AB", pos);
        const std::size_t gt = open == npos ? npos : content.find('>', open);
        if (gt == npos) {
            throw not_found();
        }
        // Only the start tag is searched; a start tag without the id moves the scan just past its
        // '>'.
        if (content.substr(open, gt + 1 - open).find(needle) != npos) {
            const std::size_t close = content.find("</AB>", gt);
            if (close == npos) {
                throw not_found();
            }
            // Reparsing just this element reads its attributes and components exactly as the full
            // reader does.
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
        // Fixed notation with precision 6 always writes six decimals: 1.5 becomes "1.500000".
        const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        return std::string(buf, result.ptr);
    };
    return "AB Id=\"" + ab.id + "\" Conway=\"" + ab.conway + "\" L=\"" + fixed6(ab.L) + "\" D=\"" +
           fixed6(ab.D) + "\" n=\"" + std::to_string(ab.n) + "\"";
}

std::vector<Polyline> evaluate_ideal_ab_components(const IdealABBlock &ab,
                                                   std::span<const double> s) {
    std::vector<Polyline> out;
    // One polyline per component, each sampled at the same parameters s.
    out.reserve(ab.components.size());
    for (const IdealABComponent &component : ab.components) {
        out.push_back(evaluate_ideal_component(component, s));
    }
    return out;
}

} // namespace vkt
