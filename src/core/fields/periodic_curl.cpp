#include "fields/periodic_curl.hpp"

#include "parallel/parallel_for.hpp"

namespace vkt {

void curl3d_central(std::span<const double> vel, const std::array<std::size_t, 3> &extents,
                    double spacing, std::span<double> curl) {
    const auto [nx, ny, nz] = extents;
    if (nx == 0 || ny == 0 || nz == 0) {
        return;
    }
    const double w = spacing + spacing;
    // Strides of one step along x, y and z, counted in doubles.
    const std::size_t sk = 3, sj = nz * 3, si = ny * nz * 3;
    // Planes of constant i go to threads in fixed chunks; each cell is written once.
    parallel::for_chunks(nx, static_cast<double>(ny * nz), 1, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) {
            // Neighbour offsets wrap periodically; an extent of 1 makes both neighbours the cell
            // itself, so the derivative along that axis is zero.
            const std::size_t ip = (i + 1 == nx ? 0 : i + 1) * si;
            const std::size_t im = (i == 0 ? nx - 1 : i - 1) * si;
            for (std::size_t j = 0; j < ny; ++j) {
                const std::size_t jp = (j + 1 == ny ? 0 : j + 1) * sj;
                const std::size_t jm = (j == 0 ? ny - 1 : j - 1) * sj;
                const std::size_t row = i * si + j * sj;
                const double *xp = vel.data() + ip + j * sj;
                const double *xm = vel.data() + im + j * sj;
                const double *yp = vel.data() + i * si + jp;
                const double *ym = vel.data() + i * si + jm;
                const double *c = vel.data() + row;
                double *out = curl.data() + row;
                for (std::size_t k = 0; k < nz; ++k) {
                    const std::size_t kp = (k + 1 == nz ? 0 : k + 1) * sk;
                    const std::size_t km = (k == 0 ? nz - 1 : k - 1) * sk;
                    const std::size_t o = k * sk;
                    // Each difference is divided by 2h on its own before the two are combined.
                    out[o + 0] = (yp[o + 2] - ym[o + 2]) / w - (c[kp + 1] - c[km + 1]) / w;
                    out[o + 1] = (c[kp + 0] - c[km + 0]) / w - (xp[o + 2] - xm[o + 2]) / w;
                    out[o + 2] = (xp[o + 1] - xm[o + 1]) / w - (yp[o + 0] - ym[o + 0]) / w;
                }
            }
        }
    });
}

} // namespace vkt
