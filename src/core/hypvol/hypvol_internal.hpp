#pragma once
// Internal steps of the volume pipeline: diagram -> triangulation -> simplification ->
// equations -> Newton -> volume. Shared between the files of this folder only.

#include "hypvol.hpp"

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace vkt::hypvol {

/// 0 for an even permutation of {0, 1, 2, 3}, 1 for an odd one.
inline int permutation_parity(std::array<int, 4> p) {
    int s = 0;
    for (int i = 0; i < 4; ++i)
        while (p[i] != i) {
            std::swap(p[i], p[p[i]]);
            s ^= 1;
        }
    return s;
}

/// Disjoint sets of 0 .. n-1 with path halving: the classes of glued vertices, edges and
/// corners of a triangulation.
struct UnionFind {
    std::vector<int> up;
    explicit UnionFind(int n) : up(n) {
        for (int i = 0; i < n; ++i)
            up[i] = i;
    }
    int find(int a) {
        while (up[a] != a)
            a = up[a] = up[up[a]];
        return a;
    }
    bool unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b)
            return false;
        up[a] = b;
        return true;
    }
};

using cplx = std::complex<double>;

// ---------------------------------------------------------------------------------------
// Diagrams
//
// A diagram is its passage sequence: passage i is the i-th pass through a crossing along the
// knot, and arc i runs from passage i to passage i + 1 (cyclically). Arc i has dart 2i leaving
// passage i and dart 2i + 1 leaving passage i + 1 backwards. `first_left[x]` records how the
// plane sees crossing x: true when, at the crossing, the counter-clockwise order of its darts is
// (first in, second in, first out, second out), "first" and "second" being its passages in
// sequence order. That one bit per crossing, with the over/under flags, is the whole diagram.
// ---------------------------------------------------------------------------------------

struct Diagram {
    std::vector<int> crossing; // passage -> crossing id (0 .. k-1, in order of first passage)
    std::vector<char> over;    // passage -> passes over?
    std::vector<char> first_left;
    int crossings() const { return static_cast<int>(crossing.size() / 2); }
};

/// Checks the code and returns its passages (first_left left empty). Throws invalid_argument.
Diagram diagram_from_pd(const std::vector<PdCrossing> &pd);
/// Removes crossings passed twice in a row, until none is left (needs no embedding).
void remove_kinks(Diagram &d);
/// Fills first_left from planarity (up to a mirror image of each summand); throws
/// invalid_argument when the passages have no planar diagram.
void embed(Diagram &d);
/// Counter-clockwise darts at every crossing, starting with the incoming under dart.
std::vector<std::array<int, 4>> rotation(const Diagram &d);
/// Writhe sign of every crossing (+1/-1), consistent over the whole diagram.
std::vector<int> crossing_signs(const Diagram &d);
/// Reidemeister I and II moves and nugatory crossings, then the split into connected
/// summands; returns the summands that keep at least one crossing.
std::vector<Diagram> prime_summands(Diagram d);
/// Up to `moves` random Reidemeister III moves on an embedded diagram with one summand, each
/// followed by the reductions of prime_summands; returns the summands as soon as the diagram
/// loses a crossing or falls apart into summands (with no crossing left: none), else the
/// diagram reached.
std::vector<Diagram> reduce_by_triangle_moves(const Diagram &d, int moves, std::mt19937_64 &rng);
/// |Alexander polynomial| at exp(i theta), from the Wirtinger presentation.
double alexander_modulus(const Diagram &d, double theta);
/// Torus knot (p, q) whose Alexander polynomial the diagram has, if any (p, q) fits.
std::optional<std::array<int, 2>> torus_alexander_match(const Diagram &d);
/// The braid word (generator i > 0 or its inverse -i) of a diagram whose Seifert circles form
/// a chain, read around the braid axis; nullopt for any other diagram.
std::optional<std::vector<int>> closed_braid_word(const Diagram &d);
/// (p, q) when braid relations and cyclic shifts carry the word, every letter of one sign, to
/// (s_1 ... s_{p-1})^q: its closure is then the torus knot T(p, q) (the unknot for q = 1).
/// nullopt when a bounded search does not show it.
std::optional<std::array<int, 2>> torus_braid(const std::vector<int> &word);

// ---------------------------------------------------------------------------------------
// Triangulations
//
// Tetrahedron t has, for its face f (opposite vertex f), the neighbour nb[t][f] and the gluing
// gl[t][f]: vertex v of t goes to vertex gl[t][f][v] of the neighbour. Every tetrahedron is
// positively oriented, so every gluing is an odd permutation.
// ---------------------------------------------------------------------------------------

using Perm = std::array<int, 4>;

struct Triangulation {
    std::vector<std::array<int, 4>> nb;
    std::vector<std::array<Perm, 4>> gl;
    int size() const { return static_cast<int>(nb.size()); }
};

/// Four tetrahedra per crossing around the crossing arc (two finite vertices at the poles).
Triangulation octahedral_triangulation(const Diagram &d);
/// Collapses pole-to-knot edges until one (ideal) vertex is left, the edge of highest degree
/// first or in random order; nullopt when stuck.
std::optional<Triangulation> remove_finite_vertices(const Triangulation &t, bool largest_first,
                                                    std::mt19937_64 &rng);
/// Greedy 2-0 and 3-2 moves until none applies, then 4-4 moves that open the way to another
/// 2-0 or 3-2 move, until the size stops falling.
Triangulation simplify(Triangulation t);
/// `moves` random valid 2-3 moves in a row (each skipped when none is found in a few tries).
Triangulation random_walk(const Triangulation &t, int moves, std::mt19937_64 &rng);
/// Simplifies, then repeats from the smallest triangulation so far: a walk of random 2-3 moves
/// (a quarter of its size long) and simplification; stops after `rounds` walks or `patience`
/// walks in a row that found nothing smaller.
Triangulation randomized_simplify(const Triangulation &t, int rounds, int patience,
                                  std::mt19937_64 &rng);
/// One vertex and as many edges as tetrahedra.
bool is_valid(const Triangulation &t);

// ---------------------------------------------------------------------------------------
// Equations: sum over terms of a log z_t + b log(1 - z_t), plus i pi (c - target), is zero.
// ---------------------------------------------------------------------------------------

struct Term {
    int t, a, b;
};
struct Equation {
    std::vector<Term> terms;
    int c = 0;
    int target = 0;
};

/// Edge equations (one per edge class, in a fixed order) and the completeness equations of two
/// essential curves on the cusp torus; throws runtime_error when the cusp is not a torus.
std::vector<Equation> gluing_equations(const Triangulation &t, int &edge_count);

struct Solution {
    std::vector<cplx> z;
    double residual = 0.0; // largest residual of every equation
    bool converged = false;
};

/// Damped Newton from the shapes `start` on the square system (all edge equations but the
/// last, and the first cusp equation), else (up to 40 tetrahedra) a Newton homotopy from them,
/// each linear step solved by a sparse LU of the Jacobian, then Newton steps until round-off.
/// The homotopy path first may not carry a shape across the cut of a logarithm; when that gives
/// no solution whose equations hold to 1e-10, the path is followed again across the cuts (their
/// sheets tracked) from where it first met one.
Solution solve_shapes(const std::vector<Equation> &eqs, int edge_count, std::vector<cplx> start);

} // namespace vkt::hypvol
