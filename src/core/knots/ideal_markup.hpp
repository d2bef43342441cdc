#pragma once
// A scanner for the ideal AB markup (AB, Component and Coeff elements).
//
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

#include "knots/text_input.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vkt::ideal_markup {

/// First match of `prefix([^"]+)"` (or `[^"]*`) in `text`: its captured value.
std::optional<std::string_view> find_attribute(std::string_view text, std::string_view prefix,
                                               bool allow_empty = false);

/// First match of `I="\s*([0-9]+)"` in `text`: its digits.
std::optional<std::string_view> find_index_attribute(std::string_view text);

/// A Coeff element: its I digits, A and B values, and the position after its '>'.
struct CoeffMatch {
    std::string_view index, a, b;
    std::size_t end;
};

/// Matches the Coeff pattern at p, where `t` holds "<Coeff".
std::optional<CoeffMatch> match_coeff(std::string_view t, std::size_t p);

/// A Component element: the text between "<Component" and '>', its content, and the
/// position after "</Component>".
struct ComponentMatch {
    std::string_view attributes, content;
    std::size_t end;
};

/// The next match of the Component pattern in `body` at or after `from`.
std::optional<ComponentMatch> next_component(std::string_view body, std::size_t from);

/// Digits captured by [0-9]+ as an int, as std::stoi converts them.
int index_from_digits(std::string_view digits);

/// An L or D attribute value: the longest decimal prefix of the trimmed text, as std::stod
/// reads it but in decimal notation only (no hexadecimal, infinity or NaN spellings).
double attribute_double(std::string_view value);

/// The n attribute: a base-10 integer prefix of the trimmed text, at least 1; 1 when unreadable.
int attribute_count(std::string_view value);

/// Reads three numbers from an A or B attribute, commas counting as blanks.
bool read_triple(ClassicNumberReader &reader, std::string_view text, std::array<double, 3> &out);

} // namespace vkt::ideal_markup
