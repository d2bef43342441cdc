#pragma once
// Exact polynomial invariants of a knot diagram given as a PD code (see knot_diagram.hpp).
// Every function simplifies the diagram first; the results do not depend on the diagram.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "topology/knot_diagram.hpp"

namespace vkt {

/// A Laurent polynomial sum_i coefficients[i] * t^(min_exponent + i); the zero-free ends
/// make it unique (the zero polynomial has no coefficients).
struct LaurentPolynomial {
    int min_exponent = 0;
    std::vector<std::int64_t> coefficients;
};

/// Largest crossing count (after simplification) the Alexander polynomial is computed for:
/// its coefficients are then below 4^60 and are recovered exactly from four 31-bit primes.
inline constexpr int alexander_max_crossings = 60;

/// Alexander polynomial, symmetric and with positive leading coefficient, as its coefficients
/// from the lowest power to the highest (e.g. {1, -3, 1} for t^-1 - 3 + t).
std::vector<std::int64_t> alexander_polynomial(const PDCode &pd);

/// Determinant |Delta(-1)|.
std::int64_t knot_determinant(const PDCode &pd);

/// Largest crossing count (after simplification) the Jones polynomial is computed for.
inline constexpr int jones_max_crossings = 150;

/// Memory the Jones polynomial's state sum may hold at once (bytes): its partial brackets,
/// one per pairing of the open arc ends, grow with the width of the diagram.
inline constexpr std::size_t jones_max_state_bytes = std::size_t{64} << 20;

/// Jones polynomial V(t) with V(unknot) = 1 and V(t) = t + t^3 - t^4 for the trefoil whose
/// crossings are all positive; computed by the Kauffman bracket. Throws length_error when the
/// diagram has more than jones_max_crossings crossings after simplification or its state sum
/// would need more than jones_max_state_bytes.
LaurentPolynomial jones_polynomial(const PDCode &pd);

/// Largest crossing count (after simplification) the signature is computed for: the Goeritz
/// matrix then has at most about 500 rows (4 MB, well under a second of elimination).
inline constexpr int signature_max_crossings = 1000;

/// Signature of the knot, by the Gordon-Litherland formula from a Goeritz matrix, with the
/// convention that the trefoil whose crossings are all positive has signature -2. Throws
/// length_error above signature_max_crossings crossings after simplification, overflow_error
/// when the exact elimination outgrows 127 bits.
int knot_signature(const PDCode &pd);

} // namespace vkt
