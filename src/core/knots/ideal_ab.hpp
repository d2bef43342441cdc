#pragma once

#include "geometry/fourier_block.hpp"
#include "types.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vkt {

/// Largest Coeff index the ideal reader accepts. A component holds every harmonic up to its
/// largest index, so this bounds its storage (six arrays of doubles, 48 MiB at the limit).
inline constexpr int max_ideal_harmonic = 1 << 20;

/// One AB element of an ideal text: its metadata and its components in document order.
struct IdealABBlock {
    std::string id;
    std::string conway;
    double L = 0.0;
    double D = 0.0;
    int n = 1; ///< never below 1 when parsed
    std::vector<IdealABComponent> components;
    FourierBlock fourier; ///< copy of the first component's block
};

/// The AB elements of an ideal text, in document order. Attributes Id, Conway, L, D and n are
/// read from the start tag; each Component element (or, when there is none, the whole body as
/// component 1) yields Coeff rows I, A, B. Throws std::invalid_argument "invalid stod argument"
/// or std::out_of_range "stod argument out of range" for an unreadable L or D, and
/// std::out_of_range "stoi argument out of range" for a Component or Coeff index beyond int,
/// and std::length_error when a Coeff index exceeds max_ideal_harmonic.
std::vector<IdealABBlock> parse_ideal_txt_from_string(std::string_view content);

/// parse_ideal_txt_from_string on the file at `path`. Throws std::runtime_error
/// "parse_ideal_txt_multi: cannot open file: " + path when it cannot be opened.
std::vector<IdealABBlock> parse_ideal_txt_multi(const std::string &path);

/// The first AB element whose start tag contains the text Id="ab_id" (a substring match).
/// Throws std::runtime_error "parse_ideal_ab_by_id_from_string: AB Id not found: " + ab_id.
IdealABBlock parse_ideal_ab_by_id_from_string(std::string_view content, const std::string &ab_id);

/// parse_ideal_txt_from_string on the embedded ideal text `name`.
std::vector<IdealABBlock> parse_embedded_ideal_txt(const std::string &name);

/// parse_ideal_ab_by_id_from_string on the embedded ideal text `name`.
IdealABBlock parse_embedded_ideal_ab_by_id(const std::string &ab_id, const std::string &name);

/// Index of the first block whose id equals `id` byte for byte, or -1.
std::ptrdiff_t index_of_ideal_id(std::span<const IdealABBlock> blocks, const std::string &id);

/// AB Id="…" Conway="…" L="…" D="…" n="…", with L and D in fixed notation with 6 decimals.
std::string format_ideal_ab_header(const IdealABBlock &ab);

/// evaluate_ideal_component for every component of `ab`, in order.
std::vector<Polyline> evaluate_ideal_ab_components(const IdealABBlock &ab,
                                                   std::span<const double> s);

} // namespace vkt
