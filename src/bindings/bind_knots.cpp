/*
 * Registers the knot and geometry layer in one pass. It covers Fourier coefficient blocks with
 * their evaluation and geometric measures, ideal AB records and parsers, curve invariants, PD
 * codes, Biot–Savart grid kernels and the helicity pipeline, embedded resources, loaded knots and
 * VortexKnotSystem. Each bind_ helper checks or converts Python input (arrays, lists, curve-like
 * objects) into Polyline, FourierBlock or plain vectors, calls the native routine and turns the
 * result back into NumPy arrays or tuples. Argument checks throw std::invalid_argument, which
 * Python receives as ValueError.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include "dynamics/biot_savart.hpp"
#include "geometry/curve_invariants.hpp"
#include "geometry/fourier_curve.hpp"
#include "geometry/grid_helicity.hpp"
#include "geometry/pd_code.hpp"
#include "knots/fourier_block.hpp"
#include "knots/fourier_knot.hpp"
#include "knots/fseries_parser.hpp"
#include "knots/ideal_ab.hpp"
#include "knots/knot_loader.hpp"
#include "knots/resource_tables.hpp"
#include "knots/vortex_knot_system.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace vkt::bindings {

namespace {

using IdealABComponent = FourierKnot::IdealABComponent;
using IdealABBlock = FourierKnot::IdealABBlock;
using LoadedKnot = FourierKnot::LoadedKnot;

/// Curve parameters from a one-dimensional array.
std::vector<double> curve_parameters(const CArray &s) {
    // Only the rank is checked: a 2D array is rejected even with one column, and a zero-length 1D
    // array passes.
    if (s.ndim() != 1) {
        throw std::invalid_argument("s must be 1D");
    }
    // size() values are copied from the start of the buffer, so shape (4,) gives four parameters.
    return std::vector<double>(s.data(), s.data() + s.size());
}

void bind_fourier_block_class(py::module_ &m) {
    // Reading a coefficient field such as a_x returns a new Python list, so appending to it leaves
    // the block unchanged. Assign the whole list to change the block, for example block.a_x =
    // [1.0, 0.5].
    py::class_<FourierBlock>(m, "FourierBlock")
        .def(py::init<>())
        .def_readwrite("header", &FourierBlock::header)
        .def_readwrite("a_x", &FourierBlock::a_x)
        .def_readwrite("b_x", &FourierBlock::b_x)
        .def_readwrite("a_y", &FourierBlock::a_y)
        .def_readwrite("b_y", &FourierBlock::b_y)
        .def_readwrite("a_z", &FourierBlock::a_z)
        .def_readwrite("b_z", &FourierBlock::b_z);
}

void bind_ideal_records_and_loader(py::module_ &m) {
    // Both record classes use the nested FourierKnot types aliased above. Their default
    // constructors let Python assemble records for format_ideal_ab_header and the ideal evaluators
    // registered later.
    py::class_<IdealABComponent>(m, "IdealABComponent")
        .def(py::init<>())
        .def_readwrite("component_index", &IdealABComponent::component_index)
        .def_readwrite("A0", &IdealABComponent::A0)
        .def_readwrite("B0", &IdealABComponent::B0)
        .def_readwrite("fourier", &IdealABComponent::fourier);

    py::class_<IdealABBlock>(m, "IdealABBlock")
        .def(py::init<>())
        .def_readwrite("id", &IdealABBlock::id)
        .def_readwrite("conway", &IdealABBlock::conway)
        .def_readwrite("L", &IdealABBlock::L)
        .def_readwrite("D", &IdealABBlock::D)
        .def_readwrite("n", &IdealABBlock::n)
        .def_readwrite("components", &IdealABBlock::components)
        .def_readwrite("fourier", &IdealABBlock::fourier);

    // The methods take their arguments positionally (no keyword names).
    py::class_<FourierKnot>(m, "fourier_knot")
        .def(py::init<>())
        .def("loadBlocks", &FourierKnot::loadBlocks)
        .def("selectMaxHarmonics", &FourierKnot::selectMaxHarmonics)
        .def("reconstruct", &FourierKnot::reconstruct)
        .def_readwrite("points", &FourierKnot::points)
        .def_readwrite("blocks", &FourierKnot::blocks)
        .def_readwrite("activeBlock", &FourierKnot::activeBlock);
}

void bind_knot_parsers(py::module_ &m) {
    // Paths here are plain strings: pybind11 converts str or bytes to std::string, but not
    // pathlib.Path.
    m.def(
        "parse_fseries_multi", [](const std::string &path) { return parse_fseries_multi(path); },
        py::arg("path"), "Parse a .fseries file into Fourier blocks.");
    m.def(
        "parse_ideal_txt_multi",
        [](const std::string &path) { return parse_ideal_txt_multi(path); }, py::arg("path"),
        "Parse an ideal.txt-style file into IdealABBlock entries.");
    // This parser takes the ideal.txt text itself rather than a path.
    m.def(
        "parse_ideal_txt_from_string",
        [](const std::string &content) { return parse_ideal_txt_from_string(content); },
        py::arg("content"), "Parse ideal.txt-style content string into IdealABBlock entries.");
    // The list of blocks is converted to a std::vector on each call, which copies every block
    // before the search runs.
    m.def(
        "index_of_ideal_id",
        [](const std::vector<IdealABBlock> &blocks, const std::string &id) {
            return index_of_ideal_id(blocks, id);
        },
        py::arg("blocks"), py::arg("id"),
        "Return index of IdealABBlock with given id, or -1 if not found.");
    // The block list is copied the same way, and the returned index refers to positions in the
    // list as passed.
    m.def(
        "index_of_largest_block",
        [](const std::vector<FourierBlock> &blocks) { return index_of_largest_block(blocks); },
        py::arg("blocks"), "Return index of block with most harmonics.");
}

/// evaluate_fourier_block .. describe_fourier_block, with GeometricDescriptors in its slot.
void bind_fourier_curve(py::module_ &m) {
    // s is a std::vector<double>, so a list of floats or a 1D array both convert;
    // fourier_knot_eval below takes a float64 array for s instead.
    m.def(
        "evaluate_fourier_block",
        [](const FourierBlock &block, const std::vector<double> &s) {
            return evaluate_fourier_block(block, s);
        },
        py::arg("block"), py::arg("s"), "Evaluate r(s) for the given Fourier block.");
    m.def(
        "evaluate_with_derivatives",
        [](const FourierBlock &block, double s) {
            // d holds four vectors which, per the docstring, are the position and its first three
            // derivatives at s; they come back as a 4-tuple in that order.
            const auto d = evaluate_with_derivatives(block, s);
            return py::make_tuple(d[0], d[1], d[2], d[3]);
        },
        py::arg("block"), py::arg("s"),
        "Evaluate Fourier block and its first three derivatives at parameter s.");
    m.def(
        "curvature_exact",
        [](const FourierBlock &block, const std::vector<double> &s, double eps) {
            // eps defaults to 1e-12 and is forwarded unchanged.
            return curvature_exact(block, s, eps);
        },
        py::arg("block"), py::arg("s"), py::arg("eps") = 1e-12,
        "Compute exact curvature from Fourier coefficients at sample parameters.");
    // length_exact, bending_energy_exact, mode_energies, min_self_distance_exactish and
    // describe_fourier_block are bound by function pointer. The py::arg names and defaults given
    // for each must follow its parameter order, and pybind11 rejects a wrong annotation count at
    // compile time.
    m.def("length_exact", &length_exact, py::arg("block"), py::arg("nsamples") = 4096,
          "Compute exact length of Fourier curve by sampling.");
    m.def("bending_energy_exact", &bending_energy_exact, py::arg("block"),
          py::arg("nsamples") = 4096, py::arg("eps") = 1e-12,
          "Compute bending energy integral of Fourier curve.");
    m.def("mode_energies", &mode_energies, py::arg("block"),
          "Compute per-mode energy from Fourier coefficients.");
    // exclude_window defaults to 4 in each of the three self-distance entry points (this one,
    // min_self_distance_exactish and describe_fourier_block).
    m.def(
        "min_self_distance_sampled",
        [](const Polyline &points, int exclude_window) {
            return min_self_distance_sampled(points, exclude_window);
        },
        py::arg("points"), py::arg("exclude_window") = 4,
        "Compute minimum self-distance of a closed polygonal curve.");
    // This one samples the block itself, 2048 points by default, while min_self_distance_sampled
    // works on points the caller has already sampled.
    m.def("min_self_distance_exactish", &min_self_distance_exactish, py::arg("block"),
          py::arg("nsamples") = 2048, py::arg("exclude_window") = 4,
          "Estimate minimum self-distance of Fourier curve via sampling.");

    // Produced only by describe_fourier_block: no constructor, read-only fields.
    py::class_<GeometricDescriptors>(m, "GeometricDescriptors")
        .def_readonly("L", &GeometricDescriptors::L)
        .def_readonly("bending_energy", &GeometricDescriptors::bending_energy)
        .def_readonly("min_self_distance", &GeometricDescriptors::min_self_distance)
        .def_readonly("writhe", &GeometricDescriptors::writhe)
        .def_readonly("mode_energy", &GeometricDescriptors::mode_energy);

    // nsamples defaults to 2048 here but to 4096 in length_exact and bending_energy_exact, so pass
    // the same value when comparing their results.
    m.def("describe_fourier_block", &describe_fourier_block, py::arg("block"),
          py::arg("nsamples") = 2048, py::arg("exclude_window") = 4,
          "Compute geometric descriptors (length, bending energy, self-distance, writhe, mode "
          "energies) for a Fourier block.");
}

/// The six coefficient arrays as a block of n = len(a_x) harmonics, each pair checked on its own.
FourierBlock block_from_arrays(const std::array<const F64Array *, 6> &coeffs) {
    // Error messages name the failing pair, for example "fourier_knot_eval: a_y/b_y must be 1D and
    // same length".
    static constexpr std::array<const char *, 3> pair_names{"a_x/b_x", "a_y/b_y", "a_z/b_z"};
    for (std::size_t p = 0; p < 3; ++p) {
        // coeffs is ordered a_x, b_x, a_y, b_y, a_z, b_z, so pair p sits at indices 2p and 2p+1.
        const F64Array &a = *coeffs[2 * p];
        const F64Array &b = *coeffs[2 * p + 1];
        if (a.ndim() != 1 || b.ndim() != 1 || a.shape(0) != b.shape(0)) {
            throw std::invalid_argument(std::string("fourier_knot_eval: ") + pair_names[p] +
                                        " must be 1D and same length");
        }
    }
    // The x pair sets the harmonic count n, and the y and z pairs may be longer but are cut to n.
    // Example: pair lengths 3, 5 and 4 give n = 3, and only the first three entries of every array
    // are copied. A y pair of length 2 fails with "shorter than a_x/b_x".
    const py::ssize_t n = coeffs[0]->shape(0);
    for (std::size_t p = 1; p < 3; ++p) {
        if (coeffs[2 * p]->shape(0) < n) {
            throw std::invalid_argument(std::string("fourier_knot_eval: ") + pair_names[p] +
                                        " shorter than a_x/b_x");
        }
    }
    // The block starts default-constructed, so the resize calls below set every list from empty to
    // exactly n entries.
    FourierBlock block;
    std::array<std::vector<double> *, 6> lists{&block.a_x, &block.b_x, &block.a_y,
                                               &block.b_y, &block.a_z, &block.b_z};
    for (std::size_t c = 0; c < 6; ++c) {
        // The checks above guarantee every array has at least n entries, so unchecked access with
        // k < n stays in range.
        const auto view = coeffs[c]->unchecked<1>();
        lists[c]->resize(static_cast<std::size_t>(n));
        for (py::ssize_t k = 0; k < n; ++k) {
            (*lists[c])[static_cast<std::size_t>(k)] = view(k);
        }
    }
    return block;
}

void bind_fourier_knot_eval(py::module_ &m) {
    // Every argument is a float64 array. The coefficient checks in block_from_arrays run before s
    // is checked, so a bad coefficient pair is reported even when s is also malformed.
    m.def(
        "fourier_knot_eval",
        [](const F64Array &a_x, const F64Array &b_x, const F64Array &a_y, const F64Array &b_y,
           const F64Array &a_z, const F64Array &b_z, const F64Array &s) {
            const FourierBlock block = block_from_arrays({&a_x, &b_x, &a_y, &b_y, &a_z, &b_z});
            if (s.ndim() != 1) {
                throw std::invalid_argument("fourier_knot_eval: s must be 1D");
            }
            // s is copied into a vector with values_as_vector before evaluation.
            const Polyline points = evaluate_fourier_block(block, values_as_vector(s));
            // The Polyline is split column by column into three separate 1D arrays of length
            // points.size(), instead of one (N,3) array.
            std::array<py::array_t<double>, 3> xyz;
            for (int c = 0; c < 3; ++c) {
                xyz[c] = py::array_t<double>(static_cast<py::ssize_t>(points.size()));
                auto view = xyz[c].mutable_unchecked<1>();
                for (std::size_t i = 0; i < points.size(); ++i) {
                    // points[i][c] is coordinate c of sample i: 0 fills x, 1 fills y and 2 fills
                    // z, matching the order of the returned tuple.
                    view(static_cast<py::ssize_t>(i)) = points[i][c];
                }
            }
            return py::make_tuple(xyz[0], xyz[1], xyz[2]);
        },
        py::arg("a_x"), py::arg("b_x"), py::arg("a_y"), py::arg("b_y"), py::arg("a_z"),
        py::arg("b_z"), py::arg("s"), "NumPy-friendly Fourier evaluation returning (x,y,z)");
}

/// FourierResult .. estimate_crossing_number. The first seven functions take their
/// arguments positionally (no names).
void bind_curve_invariants(py::module_ &m) {
    using FourierResult = KnotDynamics::FourierResult;
    // No constructor is bound, so Python only gets FourierResult objects returned by native calls,
    // and their fields are read-only.
    py::class_<FourierResult>(m, "FourierResult")
        .def_readonly("positions", &FourierResult::positions)
        .def_readonly("tangents", &FourierResult::tangents);

    // Each Polyline argument is converted from its Python object on every call, so a curve passed
    // to several of these functions is converted once per call.
    m.def(
        "compute_writhe", [](const Polyline &curve) { return compute_writhe(curve); },
        "\n        Compute the writhe of a closed filament (topological self-linking).\n    ");
    m.def(
        "compute_linking_number",
        [](const Polyline &a, const Polyline &b) { return compute_linking_number(a, b); },
        "\n        Compute the Gauss linking number between two closed loops.\n    ");
    m.def(
        "compute_twist", [](const Polyline &a, const Polyline &b) { return compute_twist(a, b); },
        "\n        Compute twist from Frenet frames along a filament.\n    ");
    m.def(
        "compute_centerline_helicity",
        [](const Polyline &a, const Polyline &b) { return compute_centerline_helicity(a, b); },
        "\n        Compute the centerline helicity as the sum of writhe and twist.\n    ");
    // threshold is forwarded unchanged; the returned candidate pairs come from
    // detect_reconnection_candidates as it builds them.
    m.def(
        "detect_reconnection_candidates",
        [](const Polyline &curve, double threshold) {
            return detect_reconnection_candidates(curve, threshold);
        },
        "\n        Detect pairs of points on the filament that approach closely enough to be "
        "candidates for reconnection.\n    ");
    // Each row is a fixed array of six doubles, so Python must pass a sequence of six-element
    // rows; any other row length fails conversion with TypeError.
    m.def(
        "evaluate_fourier_series",
        [](const std::vector<std::array<double, 6>> &rows, const std::vector<double> &s) {
            return evaluate_fourier_series(rows, s);
        },
        "Evaluate a Fourier series for positions and tangents");
    m.def(
        "writhe_gauss_curve",
        [](const Polyline &points, const Polyline &tangents) {
            return writhe_gauss_curve(points, tangents);
        },
        "Compute writhe via Gauss integral");
    // directions and seed have defaults; because the default seed is fixed at 12345, every call
    // that omits it passes the same seed.
    m.def(
        "estimate_crossing_number",
        [](const Polyline &r, int directions, int seed) {
            return estimate_crossing_number(r, directions, seed);
        },
        py::arg("r"), py::arg("directions") = 24, py::arg("seed") = 12345,
        "Estimate crossing number from projections");
}

/// pd_from_curve, the grid wrappers of the Biot–Savart kernels and the helicity pipeline.
void bind_pd_and_grid_helicity(py::module_ &m) {
    m.def(
        "pd_from_curve",
        [](const py::object &P3, int tries, int seed, double min_angle_deg, double depth_tol) {
            // P3 may be any object that curve_object_points accepts, and the function and
            // parameter names are passed along with it. tries, seed, min_angle_deg and depth_tol
            // go through unchanged, and seed again defaults to 12345.
            return pd_from_curve(curve_object_points(P3, "pd_from_curve", "P3"), tries, seed,
                                 min_angle_deg, depth_tol);
        },
        py::arg("P3"), py::arg("tries") = 40, py::arg("seed") = 12345,
        py::arg("min_angle_deg") = 1.0, py::arg("depth_tol") = 1e-06,
        "\nCompute a PD code from a closed 3D polygonal curve.\n");
    m.def(
        "compute_biot_savart_velocity_grid",
        [](const py::object &curve, const py::object &grid_points) {
            // Both inputs are converted while the GIL is held, because reading Python objects
            // needs it.
            const Polyline p =
                curve_object_points(curve, "compute_biot_savart_velocity_grid", "curve");
            const Polyline g = curve_object_points(grid_points, "compute_biot_savart_velocity_grid",
                                                   "grid_points");
            Polyline velocity;
            {
                // The GIL is released only around the native computation, so other Python threads
                // can run meanwhile. Nothing inside the scope touches a Python object, since p and
                // g are already C++ vectors.
                const py::gil_scoped_release release;
                velocity = BiotSavart::compute_velocity(p, g);
            }
            // The conversion back to a NumPy array happens after the scope has ended and the GIL
            // is held again.
            return polyline_as_array(velocity);
        },
        py::arg("curve"), py::arg("grid_points"),
        "Compute Biot-Savart velocity field from a closed curve at grid points.");
    m.def(
        "compute_vorticity_grid",
        [](const F64Array &velocity, const GridShape &shape, double spacing) {
            const Polyline v = curve_array_points(velocity);
            // The velocity rows must cover the grid. Example: shape (4,4,4) needs nx*ny*nz = 64
            // rows, and 63 rows raise ValueError.
            if (!grid_field_fits(shape, v.size())) {
                throw std::invalid_argument(
                    "compute_vorticity_grid: velocity has fewer than nx*ny*nz rows");
            }
            return polyline_as_array(BiotSavart::compute_vorticity(v, shape, spacing));
        },
        py::arg("velocity"), py::arg("shape"), py::arg("spacing"),
        "Compute vorticity from velocity field on a regular grid.");
    m.def(
        "extract_interior_field",
        [](const F64Array &field, const GridShape &shape, int margin) {
            const Polyline f = curve_array_points(field);
            if (!grid_field_fits(shape, f.size())) {
                throw std::invalid_argument(
                    "extract_interior_field: field has fewer than nx*ny*nz rows");
            }
            // margin is checked after the field size, so an undersized field reports its size
            // first. A negative margin never reaches extract_interior.
            if (margin < 0) {
                throw std::invalid_argument("extract_interior_field: margin must be non-negative");
            }
            return polyline_as_array(BiotSavart::extract_interior(f, shape, margin));
        },
        py::arg("field"), py::arg("shape"), py::arg("margin"),
        "Extract cubic interior field subset.");
    m.def(
        "compute_helicity_invariants",
        [](const F64Array &v_sub, const F64Array &w_sub, const F64Array &r_sq) {
            const Polyline v = curve_array_points(v_sub);
            const Polyline w = curve_array_points(w_sub);
            // r_sq must be 1D with exactly one value per row of both fields; for example, 100-row
            // v_sub and w_sub need r_sq of shape (100,). If v_sub and w_sub differ in length, this
            // check always fails.
            if (r_sq.ndim() != 1 || static_cast<std::size_t>(r_sq.shape(0)) != v.size() ||
                static_cast<std::size_t>(r_sq.shape(0)) != w.size()) {
                throw std::invalid_argument("r_sq must be 1D with same length as v_sub/w_sub");
            }
            const auto h = BiotSavart::compute_invariants(v, w, values_as_vector(r_sq));
            // h holds three values that are returned in order; the docstring names them H_charge,
            // H_mass and a_mu.
            return py::make_tuple(h[0], h[1], h[2]);
        },
        py::arg("v_sub"), py::arg("w_sub"), py::arg("r_sq"),
        "Compute helicity invariants (H_charge, H_mass, a_mu).");
    m.def(
        "compute_helicity_from_fourier_block",
        [](const FourierBlock &block, int grid_size, double spacing, int interior_margin,
           int nsamples) {
            // grid_size, spacing, interior_margin and nsamples go unchanged to the native
            // pipeline; unlike extract_interior_field, no margin check is made here.
            const auto h = compute_helicity_from_fourier_block(block, grid_size, spacing,
                                                               interior_margin, nsamples);
            return py::make_tuple(h[0], h[1], h[2]);
        },
        py::arg("block"), py::arg("grid_size") = 32, py::arg("spacing") = 0.1,
        py::arg("interior_margin") = 8, py::arg("nsamples") = 1000,
        "Compute helicity invariants from a Fourier block.");
}

void bind_vortex_knot_system(py::module_ &m) {
    // circulation defaults to 1.0. Resolution defaults differ: 400 for the built-in trefoil and
    // figure-eight, 1000 for a knot initialized by id.
    py::class_<VortexKnotSystem>(m, "VortexKnotSystem")
        .def(py::init<double>(), py::arg("circulation") = 1.0,
             "Initialize a VortexKnotSystem with optional circulation parameter.")
        .def("initialize_trefoil_knot", &VortexKnotSystem::initialize_trefoil_knot,
             py::arg("resolution") = 400, "Initialize a trefoil knot with given resolution.")
        .def("initialize_figure8_knot", &VortexKnotSystem::initialize_figure8_knot,
             py::arg("resolution") = 400, "Initialize a figure-eight knot with given resolution.")
        .def("initialize_knot_from_name", &VortexKnotSystem::initialize_knot_from_name,
             py::arg("knot_id"), py::arg("resolution") = 1000,
             "Initialize any knot from bundled .fseries file by identifier.")
        .def("evolve", &VortexKnotSystem::evolve, py::arg("dt"), py::arg("steps"),
             "Evolve vortex knot using Biot–Savart dynamics.")
        .def("get_positions", &VortexKnotSystem::get_positions,
             "Get current 3D positions of the knot.")
        .def("get_tangents", &VortexKnotSystem::get_tangents,
             "Get current tangent vectors of the knot.");
}

void bind_compute_curvature(py::module_ &m) {
    m.def(
        "compute_curvature",
        [](const CArray &points, double eps) {
            // Points go through curve_array_points and the curvature values come back as one 1D
            // array. eps defaults to 1e-08, not the 1e-12 used by curvature_exact.
            return values_as_array(compute_curvature(curve_array_points(points), eps));
        },
        py::arg("points"), py::arg("eps") = 1e-08, "Compute discrete curvature from points.");
}

void bind_embedded_resources(py::module_ &m) {
    m.def(
        "get_embedded_ideal_files", [] { return embedded_ideal_table(); },
        "Return embedded ideal*.txt resources as {relative_name: content}.");
    // Each loader and parser that takes a resource name defaults it to "ideal.txt".
    m.def(
        "load_embedded_ideal_text",
        [](const std::string &name) { return load_embedded_ideal_text(name); },
        py::arg("name") = "ideal.txt",
        "Load embedded ideal text resource from library (basename fallback supported).");
    m.def(
        "parse_embedded_ideal_txt",
        [](const std::string &name) { return parse_embedded_ideal_txt(name); },
        py::arg("name") = "ideal.txt", "Parse embedded ideal*.txt resource into AB blocks.");
    m.def(
        "parse_embedded_ideal_ab_by_id",
        [](const std::string &ab_id, const std::string &name) {
            return parse_embedded_ideal_ab_by_id(ab_id, name);
        },
        py::arg("ab_id"), py::arg("name") = "ideal.txt",
        "Parse a single AB block by Id from an embedded ideal*.txt resource.");
    // The IdealABBlock argument uses the class bound in bind_ideal_records_and_loader, which
    // register_knots runs before this helper.
    m.def(
        "format_ideal_ab_header", [](const IdealABBlock &ab) { return format_ideal_ab_header(ab); },
        py::arg("ab"),
        "Format AB metadata as: AB Id=\"...\" Conway=\"...\" L=\"...\" D=\"...\" n=\"...\"");
    m.def(
        "get_embedded_knot_files", [] { return embedded_knot_table(); },
        "Return embedded .fseries resources as {knot_id: file_content}.");
    m.def(
        "parse_fseries_from_string",
        [](const std::string &content) { return parse_fseries_from_string(content); },
        py::arg("content"), "Parse .fseries content string into Fourier blocks.");
    m.def(
        "load_embedded_knot_block",
        [](const std::string &knot_id) { return load_embedded_knot_block(knot_id); },
        py::arg("knot_id"), "Load embedded knot by id and return its largest Fourier block.");
    m.def(
        "evaluate_ideal_component",
        [](const IdealABComponent &component, const CArray &s) {
            // s must pass the rank check in curve_parameters before the component is evaluated,
            // and the result comes back as one array.
            return polyline_as_array(evaluate_ideal_component(component, curve_parameters(s)));
        },
        py::arg("component"), py::arg("s"),
        "Evaluate a single ideal AB component (includes I=0 offset).");
    m.def(
        "evaluate_ideal_ab_components",
        [](const IdealABBlock &ab, const CArray &s) {
            py::list out;
            // The list holds one array per component, in the order the native call returns them.
            for (const Polyline &points : evaluate_ideal_ab_components(ab, curve_parameters(s))) {
                out.append(polyline_as_array(points));
            }
            return out;
        },
        py::arg("ab"), py::arg("s"), "Evaluate all components of an ideal AB block.");
}

void bind_loaded_knots(py::module_ &m) {
    // Produced only by load_all_knots: no constructor, read-only fields.
    py::class_<LoadedKnot>(m, "LoadedKnot")
        .def_readonly("name", &LoadedKnot::name)
        .def_readonly("points", &LoadedKnot::points)
        .def_readonly("curvature", &LoadedKnot::curvature)
        .def(
            "get_points_array", [](const LoadedKnot &k) { return polyline_as_array(k.points); },
            "Get points as NumPy array (N,3)")
        .def(
            "get_curvature_array", [](const LoadedKnot &k) { return values_as_array(k.curvature); },
            "Get curvature as NumPy array (N,)");

    // paths must be a list or other sequence of strings. pybind11 refuses a single str here rather
    // than splitting it into characters, and pathlib.Path items do not convert.
    m.def(
        "load_all_knots",
        [](const std::vector<std::string> &paths, int nsamples) {
            return load_all_knots(paths, nsamples);
        },
        py::arg("paths"), py::arg("nsamples") = 1000,
        "Load all knots from a list of .fseries file paths.");
}

} // namespace

void register_knots(py::module_ &m) {
    // FourierBlock is bound first because most later helpers take or return it, and a type bound
    // earlier shows under its Python name in later signatures.
    bind_fourier_block_class(m);
    bind_ideal_records_and_loader(m);
    bind_knot_parsers(m);
    bind_fourier_curve(m);
    bind_fourier_knot_eval(m);
    bind_curve_invariants(m);
    bind_pd_and_grid_helicity(m);
    bind_compute_curvature(m);
    // This runs after bind_ideal_records_and_loader, so the IdealABComponent and IdealABBlock
    // arguments already have their Python names.
    bind_embedded_resources(m);
    bind_loaded_knots(m);
    bind_vortex_knot_system(m);
}

} // namespace vkt::bindings
