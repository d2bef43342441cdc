#include "fields/periodic_curl.hpp"

#include "parallel/parallel_for.hpp"
#include "simd/kernels.hpp"

namespace vkt {

void curl3d_central(std::span<const double> vel, const std::array<std::size_t, 3> &extents,
                    double spacing, std::span<double> curl) {
    const auto [nx, ny, nz] = extents;
    if (nx == 0 || ny == 0 || nz == 0) {
        return;
    }
    const double w = spacing + spacing;
    // Strides of one step along y and x, counted in doubles.
    const std::size_t sj = nz * 3, si = ny * nz * 3;
    const simd::KernelTable &kern = simd::kernels();
    // Rows (i, j) go to threads in fixed chunks; each cell is written once, from its own row.
    // A cell costs about 3 ns of one core (its 48 bytes of memory traffic, more than its six
    // divisions): the thread threshold.
    const double min_cells = parallel::min_terms_at(3.0);
    parallel::for_chunks(
        nx * ny, static_cast<double>(nz), 1,
        [&](std::size_t r0, std::size_t r1) {
            for (std::size_t r = r0; r < r1; ++r) {
                const std::size_t i = r / ny, j = r % ny;
                // Neighbour rows wrap periodically; an extent of 1 makes both neighbours the row
                // itself, so the derivative along that axis is zero.
                const std::size_t ip = (i + 1 == nx ? 0 : i + 1) * si;
                const std::size_t im = (i == 0 ? nx - 1 : i - 1) * si;
                const std::size_t jp = (j + 1 == ny ? 0 : j + 1) * sj;
                const std::size_t jm = (j == 0 ? ny - 1 : j - 1) * sj;
                const double *v = vel.data();
                const simd::CurlRow row{v + i * si + j * sj, v + ip + j * sj, v + im + j * sj,
                                        v + i * si + jp, v + i * si + jm};
                kern.curl_row(row, nz, w, curl.data() + i * si + j * sj);
            }
        },
        min_cells);
}

} // namespace vkt
