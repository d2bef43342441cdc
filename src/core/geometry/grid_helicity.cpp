/*
 * Samples the Fourier curve, evaluates its Biot–Savart velocity at every node of a cubic grid laid
 * out around the origin, and takes the grid vorticity of that field. It then trims both fields by
 * the margin and passes them, with each kept node's squared distance from the origin, to
 * compute_invariants. The grid, its GridShape and the squared distances must share one node order,
 * x slowest and z fastest, or velocities, vorticities and radii would be paired with the wrong
 * nodes.
 */
#include "geometry/grid_helicity.hpp"

#include "dynamics/biot_savart.hpp"
#include "geometry/fourier_curve.hpp"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace vkt {

std::array<double, 3> compute_helicity_from_fourier_block(const FourierBlock &block, int grid_size,
                                                          double spacing, int interior_margin,
                                                          int nsamples) {
    if (grid_size < 0) {
        throw std::invalid_argument(
            "compute_helicity_from_fourier_block: grid_size must be non-negative");
    }
    if (interior_margin < 0) {
        throw std::invalid_argument(
            "compute_helicity_from_fourier_block: interior_margin must be non-negative");
    }
    if (nsamples < 0) {
        throw std::invalid_argument(
            "compute_helicity_from_fourier_block: nsamples must be non-negative");
    }
    // Both ends of [0, 2π] are sampled, so the last point repeats the first.
    const Polyline points = sample_block_centred(block, nsamples);

    const int g = grid_size / -2; // truncates towards zero: −16 for both 32 and 33
    const auto n = static_cast<std::size_t>(grid_size);
    Polyline grid;
    grid.reserve(n * n * n);
    for (int ix = 0; ix < grid_size; ++ix) {
        for (int iy = 0; iy < grid_size; ++iy) {
            for (int iz = 0; iz < grid_size; ++iz) {
                // Node (ix, iy, iz) sits at index (ix·n + iy)·n + iz. Even sizes are off centre:
                // grid_size 4 gives g = −2 and coordinates −2, −1, 0, 1 times spacing, while
                // grid_size 5 gives −2 to 2.
                grid.push_back({(g + ix) * spacing, (g + iy) * spacing, (g + iz) * spacing});
            }
        }
    }
    const GridShape shape{grid_size, grid_size, grid_size};
    const Polyline velocity = BiotSavart::compute_velocity(points, grid);
    const Polyline vorticity = BiotSavart::compute_vorticity(velocity, shape, spacing);
    const Polyline v_sub = BiotSavart::extract_interior(velocity, shape, interior_margin);
    const Polyline w_sub = BiotSavart::extract_interior(vorticity, shape, interior_margin);

    // Squared distances of the interior cells, in the order extract_interior returns them.
    const long long m = static_cast<long long>(grid_size) - 2LL * interior_margin;
    std::vector<double> r_sq;
    if (m > 0) {
        r_sq.reserve(static_cast<std::size_t>(m * m * m));
        // Interior index 0 is grid index interior_margin. For grid_size 8 and margin 2, g = −4, m
        // = 4 and base = −2, so x runs over −2, −1, 0, 1 times spacing. Once the margin reaches
        // half the grid, m ≤ 0 and r_sq stays empty.
        const long long base = static_cast<long long>(interior_margin) + g;
        for (long long ix = 0; ix < m; ++ix) {
            const double x = static_cast<double>(base + ix) * spacing;
            for (long long iy = 0; iy < m; ++iy) {
                const double y = static_cast<double>(base + iy) * spacing;
                for (long long iz = 0; iz < m; ++iz) {
                    const double z = static_cast<double>(base + iz) * spacing;
                    r_sq.push_back(x * x + y * y + z * z);
                }
            }
        }
    }
    return BiotSavart::compute_invariants(v_sub, w_sub, r_sq);
}

} // namespace vkt
