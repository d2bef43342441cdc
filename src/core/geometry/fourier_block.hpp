#pragma once

#include <array>
#include <string>
#include <vector>

namespace vkt {

/// One truncated Fourier series of a closed curve centred on the origin:
/// x(s) = Σ_{k=1..N} a_x[k-1]·cos(k s) + b_x[k-1]·sin(k s), likewise y and z, s in [0, 2π).
/// The harmonic count N is the length of a_x; parsed blocks have six arrays of length N >= 1.
struct FourierBlock {
    std::string
        header; ///< text of the '%' line that opened the block, without '%' and leading blanks
    std::vector<double> a_x;
    std::vector<double> b_x;
    std::vector<double> a_y;
    std::vector<double> b_y;
    std::vector<double> a_z;
    std::vector<double> b_z;
};

/// One component of an ideal AB block: r(s) = A0 + B0 + Σ_k A_k cos(k s) + B_k sin(k s).
struct IdealABComponent {
    int component_index = 0;    ///< I attribute of the Component tag (1 when implicit)
    std::array<double, 3> A0{}; ///< A triple of the Coeff with I=0
    std::array<double, 3> B0{}; ///< B triple of the Coeff with I=0
    FourierBlock fourier;       ///< harmonics 1..K, header "% ideal component"
};

} // namespace vkt
