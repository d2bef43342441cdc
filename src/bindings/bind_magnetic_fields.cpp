/*
 * Exposes three magnetic field calculations to Python: an analytical point dipole, the field of a
 * wire polyline or of a set of dipoles on meshgrid-style X, Y, Z arrays, and the vector potential
 * of a wire at listed points. Each grid binding first checks shapes, then converts the coordinates
 * to C-contiguous float64 arrays and the point tables to Polylines. It then allocates zero-filled
 * result arrays and runs the kernel with the GIL released through Interruptible, writing into
 * those results. The three component arrays are returned as a tuple only after the kernel returns.
 */
#include "conversions.hpp"
#include "interrupt.hpp"
#include "registration.hpp"

#include "fields/magnetic_fields.hpp"

namespace vkt::bindings {

namespace {

/// Grid coordinates as C-contiguous float64 arrays, kept alive while the kernel reads them.
struct GridCoordinates {
    // These arrays own the float64 data that the grid bindings' c_data spans point into, so a
    // GridCoordinates value must outlive the kernel call that reads those spans.
    CArray x, y, z;
};

// Each coordinate is converted on its own and named in any error. One that already is C-contiguous
// float64 comes back as itself; any other numeric array comes back as a new copy.
GridCoordinates grid_coordinates(const NDArray &X, const NDArray &Y, const NDArray &Z) {
    return {as_c_float64(X, "X"), as_c_float64(Y, "Y"), as_c_float64(Z, "Z")};
}

} // namespace

void register_magnetic_fields(py::module_ &m) {
    m.def(
        "dipole_field_at_point",
        [](const Vec3 &r, const Vec3 &moment) { return dipole_field_at_point(r, moment); },
        py::arg("r"), py::arg("m"), "Analytical point dipole field (mu0=1).");

    m.def(
        "biot_savart_wire_grid",
        [](const NDArray &X, const NDArray &Y, const NDArray &Z, const NDArray &wire_points,
           double current) {
            // Every shape check runs before any conversion, so a mismatched grid, or a wire table
            // without three columns or without rows, raises ValueError before anything is copied.
            require_same_grid(X, Y, Z);
            require_point_table(wire_points, "wire_points");
            const GridCoordinates g = grid_coordinates(X, Y, Z);
            const Polyline wire = rows_as_polyline(as_c_float64(wire_points, "wire_points"));
            // The outputs share X's shape, which require_same_grid has made equal to Y's and Z's.
            // For example, X of shape (10, 20, 30) gives three (10, 20, 30) arrays whose 6000
            // elements match the coordinate elements one for one in C order.
            auto bx = zeros_shaped_like(X), by = zeros_shaped_like(X), bz = zeros_shaped_like(X);
            // The spans are taken while the GIL is still held, because reading a data pointer and
            // size goes through the Python array objects. Inside the released block only these
            // spans and the Polyline are used.
            const std::span<const double> x = c_data(g.x), y = c_data(g.y), z = c_data(g.z);
            const std::span<double> ox = c_mutable_data(bx), oy = c_mutable_data(by),
                                    oz = c_mutable_data(bz);
            {
                const Interruptible release; // the kernel touches raw memory only
                wire_field_grid(x, y, z, wire, current, ox, oy, oz);
            }
            return py::make_tuple(bx, by, bz);
        },
        py::arg("X"), py::arg("Y"), py::arg("Z"), py::arg("wire_points"), py::arg("current") = 1.0,
        "Biot–Savart of polyline on a 3D grid (midpoint per segment).");

    m.def(
        "dipole_ring_field_grid",
        [](const NDArray &X, const NDArray &Y, const NDArray &Z, const NDArray &positions,
           const NDArray &moments) {
            require_same_grid(X, Y, Z);
            require_point_table(positions, "positions");
            require_point_table(moments, "moments");
            // Row i of positions pairs with row i of moments, so the two tables must have equal
            // row counts.
            if (positions.shape(0) != moments.shape(0)) {
                throw std::invalid_argument(
                    "positions and moments must have the same number of rows");
            }
            const GridCoordinates g = grid_coordinates(X, Y, Z);
            const Polyline p = rows_as_polyline(as_c_float64(positions, "positions"));
            const Polyline mo = rows_as_polyline(as_c_float64(moments, "moments"));
            auto bx = zeros_shaped_like(X), by = zeros_shaped_like(X), bz = zeros_shaped_like(X);
            const std::span<const double> x = c_data(g.x), y = c_data(g.y), z = c_data(g.z);
            const std::span<double> ox = c_mutable_data(bx), oy = c_mutable_data(by),
                                    oz = c_mutable_data(bz);
            {
                const Interruptible release;
                dipole_field_grid(x, y, z, p, mo, ox, oy, oz);
            }
            return py::make_tuple(bx, by, bz);
        },
        py::arg("X"), py::arg("Y"), py::arg("Z"), py::arg("positions"), py::arg("moments"),
        "Superposition of point dipoles on a 3D grid.");

    m.def(
        "biot_savart_vector_potential_grid",
        [](const F64Array &polyline, const F64Array &grid, double current) {
            // Unlike the grid bindings, these F64Array parameters convert at the boundary and are
            // read row by row into Polylines. The grid here is a flat (M, 3) list of points, and
            // n3_rows accepts zero rows for either table.
            const Polyline wire = n3_rows(polyline, "polyline must have shape [N,3]");
            const Polyline points = n3_rows(grid, "grid must have shape [M,3]");
            // The outputs are one-dimensional with one entry per point; for example, a (500, 3)
            // grid gives three arrays of length 500.
            const auto rows = static_cast<py::ssize_t>(points.size());
            auto ax = zeros_with_shape({rows}), ay = zeros_with_shape({rows}),
                 az = zeros_with_shape({rows});
            const std::span<double> ox = c_mutable_data(ax), oy = c_mutable_data(ay),
                                    oz = c_mutable_data(az);
            {
                const Interruptible release;
                vector_potential_grid(points, wire, current, ox, oy, oz);
            }
            return py::make_tuple(ax, ay, az);
        },
        py::arg("polyline"), py::arg("grid"), py::arg("current") = 1.0,
        "Computes Magnetic Vector Potential A on a grid.");
}

} // namespace vkt::bindings
