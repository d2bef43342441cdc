// Shapes by Newton's method, the Bloch-Wigner volume, and the rules that decide a volume.
#include "hypvol_internal.hpp"

#include "parallel/cancel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace vkt::hypvol {

namespace {

constexpr double residual_tol = 1e-10; // equations must hold to this for any answer
// a tetrahedron counts as positively oriented and not degenerate when each of its three
// dihedral angles (arg z, arg 1/(1 - z), arg (1 - 1/z)) exceeds this many radians; only a
// solution with every tetrahedron so is a hyperbolic structure (composite knots and satellites
// have solutions with flat or negatively oriented tetrahedra, whatever their volume)
constexpr double angle_tol = 1e-6;
// attempts made before the diagram itself is searched for a simpler form (Reidemeister III
// moves that let a crossing go or show a connected sum), and the moves tried per crossing
constexpr int attempts_before_moves = 8;
constexpr int triangle_moves_per_crossing = 4;
// solutions with flat tetrahedra (shape within angle_tol of the real axis) after which the
// search stops: composites and satellites give them again and again, hyperbolic knots seldom
constexpr int most_flat_solutions = 8;
// random 2-3 walks, each followed by simplification, made from every fresh triangulation; the
// search stops early after this many walks in a row found nothing smaller
constexpr int simplify_rounds = 40;
constexpr int simplify_patience = 8;
// ways of removing the finite vertices tried for every fresh triangulation
constexpr int collapse_choices = 6;
// diagrams up to this many crossings start from one choice and this many walks
constexpr int quick_crossings = 16;
constexpr int quick_rounds = 4;
// from this attempt on every second one starts from random shapes: on large triangulations the
// homotopy from the regular shapes often ends on other sheets of the logarithms, and a path
// from elsewhere reaches the complete structure in fewer attempts
constexpr int random_starts_from = 2;

// the homotopy is followed only on triangulations up to this size: on larger ones its path
// from the regular shapes ends on another sheet of some logarithm (none of 140 random
// diagrams of 20 to 200 crossings was ever solved by it, each failed path costing 10 to 30
// times a damped Newton solve), while a fresh triangulation or a random walk is cheap
constexpr int homotopy_max_tetrahedra = 40;

const cplx i_pi{0.0, std::numbers::pi};

// Branches of log z and log(1 - z) along a path of shapes: the principal logarithm plus
// 2 pi i times these sheet numbers, kept continuous as shapes cross the cuts.
struct Sheets {
    std::vector<int> of_z, of_one_minus_z;
    explicit Sheets(std::size_t n = 0) : of_z(n, 0), of_one_minus_z(n, 0) {}
    bool principal() const {
        for (std::size_t t = 0; t < of_z.size(); ++t)
            if (of_z[t] != 0 || of_one_minus_z[t] != 0)
                return false;
        return true;
    }
};

// Residuals of the equations `rows` (log form, on the given sheets) at z.
void residuals(const std::vector<Equation> &eqs, const std::vector<int> &rows,
               const std::vector<cplx> &z, const Sheets &sheets, std::vector<cplx> &out) {
    const std::size_t n = z.size();
    std::vector<cplx> lz(n), l1z(n);
    const double two_pi = 2.0 * std::numbers::pi;
    for (std::size_t t = 0; t < n; ++t) {
        lz[t] = std::log(z[t]) + cplx{0.0, two_pi * sheets.of_z[t]};
        l1z[t] = std::log(1.0 - z[t]) + cplx{0.0, two_pi * sheets.of_one_minus_z[t]};
    }
    out.assign(rows.size(), 0.0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Equation &e = eqs[rows[r]];
        cplx s = i_pi * static_cast<double>(e.c - e.target);
        for (const Term &term : e.terms)
            s += static_cast<double>(term.a) * lz[term.t] +
                 static_cast<double>(term.b) * l1z[term.t];
        out[r] = s;
    }
}

double max_abs(const std::vector<cplx> &v) {
    double m = 0.0;
    for (const cplx &x : v)
        m = std::max(m, std::abs(x));
    return m;
}

// Complex product written out: the library's operator* re-checks every NaN/infinity case,
// which costs more than the product in the elimination loop.
inline cplx mul(cplx a, cplx b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// LU factorisation of a sparse square complex matrix. The Jacobian of the gluing equations
// has a handful of nonzeros per row (one per tetrahedron at an edge), so the pivots are chosen
// for sparsity: the active column with fewest nonzeros, then in it the sparsest row among
// those within a factor 10 of the column's largest entry (threshold pivoting keeps the
// factorisation stable). The matrix is held densely for O(1) access, with the rows where each
// column may be nonzero and the columns where each row may be nonzero listed beside it, so
// only the nonzeros are ever visited; the storage is cleared entry by entry for the next
// factorisation.
class SparseLU {
public:
    /// Factors the n x n matrix given by its rows of (column, value); false when singular to
    /// working precision.
    bool factor(int n, const std::vector<std::vector<std::pair<int, cplx>>> &rows) {
        const auto un = static_cast<std::size_t>(n);
        if (n != n_ || dirty_)
            a_.assign(un * un, cplx{0.0, 0.0});
        n_ = n;
        dirty_ = true;
        steps_.resize(un);
        std::vector<int> rc(un, 0), cc(un, 0), stamp(un, -1);
        std::vector<char> row_done(un, 0), col_done(un, 0);
        // may hold an index twice or one whose entry has become zero: checked where read
        std::vector<std::vector<int>> in_col(un), in_row(un);
        double scale = 0.0;
        for (int r = 0; r < n; ++r)
            for (const auto &[c, v] : rows[static_cast<std::size_t>(r)]) {
                cplx &slot = at(r, c);
                if (slot == 0.0 && v != 0.0) {
                    ++rc[static_cast<std::size_t>(r)];
                    ++cc[static_cast<std::size_t>(c)];
                    in_col[static_cast<std::size_t>(c)].push_back(r);
                    in_row[static_cast<std::size_t>(r)].push_back(c);
                }
                slot += v;
                scale = std::max(scale, std::norm(v));
            }
        for (int k = 0; k < n; ++k) {
            int col = -1;
            for (int j = 0; j < n; ++j)
                if (!col_done[static_cast<std::size_t>(j)] &&
                    (col < 0 ||
                     cc[static_cast<std::size_t>(j)] < cc[static_cast<std::size_t>(col)]))
                    col = j;
            const std::vector<int> &rows_of_col = in_col[static_cast<std::size_t>(col)];
            // magnitudes compared as squares: no square root in the search
            double colmax = 0.0;
            for (const int i : rows_of_col)
                if (!row_done[static_cast<std::size_t>(i)])
                    colmax = std::max(colmax, std::norm(at(i, col)));
            if (!(colmax > 1e-28 * scale))
                return false; // storage stays dirty: cleared in full next time
            int piv = -1;
            double piv_abs = 0.0;
            for (const int i : rows_of_col) {
                if (row_done[static_cast<std::size_t>(i)])
                    continue;
                const double m = std::norm(at(i, col));
                if (m < 0.01 * colmax)
                    continue;
                const int ri = rc[static_cast<std::size_t>(i)];
                if (piv < 0 || ri < rc[static_cast<std::size_t>(piv)] ||
                    (ri == rc[static_cast<std::size_t>(piv)] &&
                     (m > piv_abs || (m == piv_abs && i < piv)))) {
                    piv = i;
                    piv_abs = m;
                }
            }
            Step &st = steps_[static_cast<std::size_t>(k)];
            st.row = piv;
            st.col = col;
            st.pivot = at(piv, col);
            st.u.clear();
            st.l.clear();
            row_done[static_cast<std::size_t>(piv)] = 1;
            col_done[static_cast<std::size_t>(col)] = 1;
            for (const int j : in_row[static_cast<std::size_t>(piv)])
                if (!col_done[static_cast<std::size_t>(j)] && at(piv, j) != 0.0 &&
                    stamp[static_cast<std::size_t>(j)] != k) {
                    stamp[static_cast<std::size_t>(j)] = k;
                    st.u.emplace_back(j, at(piv, j));
                    --cc[static_cast<std::size_t>(j)];
                }
            const cplx inv = 1.0 / st.pivot;
            for (const int i : rows_of_col) {
                if (row_done[static_cast<std::size_t>(i)])
                    continue;
                cplx &head = at(i, col);
                if (head == 0.0)
                    continue;
                const cplx f = mul(head, inv);
                head = 0.0;
                --rc[static_cast<std::size_t>(i)];
                st.l.emplace_back(i, f);
                cplx *row = &at(i, 0);
                for (const auto &[j, u] : st.u) {
                    if (row[j] == 0.0) {
                        ++rc[static_cast<std::size_t>(i)];
                        ++cc[static_cast<std::size_t>(j)];
                        in_col[static_cast<std::size_t>(j)].push_back(i);
                        in_row[static_cast<std::size_t>(i)].push_back(j);
                    }
                    row[j] -= mul(f, u);
                }
            }
        }
        // what is left in storage is the pivots and the pivot rows: clear them for the next call
        for (const Step &st : steps_) {
            at(st.row, st.col) = 0.0;
            for (const auto &[j, u] : st.u)
                at(st.row, j) = 0.0;
        }
        dirty_ = false;
        return true;
    }

    /// Overwrites b (indexed by row) with the solution x of A x = b (indexed by column).
    void solve(std::vector<cplx> &b) const {
        for (const Step &st : steps_) {
            const cplx y = b[static_cast<std::size_t>(st.row)];
            for (const auto &[i, f] : st.l)
                b[static_cast<std::size_t>(i)] -= mul(f, y);
        }
        std::vector<cplx> x(static_cast<std::size_t>(n_));
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            cplx s = b[static_cast<std::size_t>(it->row)];
            for (const auto &[j, u] : it->u)
                s -= mul(u, x[static_cast<std::size_t>(j)]);
            x[static_cast<std::size_t>(it->col)] = s / it->pivot;
        }
        b.swap(x);
    }

private:
    struct Step {
        int row = 0, col = 0;
        cplx pivot;
        std::vector<std::pair<int, cplx>> u; // pivot row right of the pivot: (column, value)
        std::vector<std::pair<int, cplx>> l; // multipliers below it: (row, factor)
    };
    cplx &at(int i, int j) {
        return a_[static_cast<std::size_t>(i) * static_cast<std::size_t>(n_) +
                  static_cast<std::size_t>(j)];
    }
    int n_ = -1;
    bool dirty_ = true;
    std::vector<cplx> a_;
    std::vector<Step> steps_;
};

// Solves J dz = rhs for the square Jacobian of `rows` at z; false when J is singular to
// working precision.
bool newton_step(const std::vector<Equation> &eqs, const std::vector<int> &rows,
                 const std::vector<cplx> &z, std::vector<cplx> rhs, std::vector<cplx> &dz,
                 SparseLU &lu) {
    const int n = static_cast<int>(z.size());
    std::vector<std::vector<std::pair<int, cplx>>> jac(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r)
        for (const Term &term :
             eqs[static_cast<std::size_t>(rows[static_cast<std::size_t>(r)])].terms) {
            const cplx w = z[static_cast<std::size_t>(term.t)];
            jac[static_cast<std::size_t>(r)].emplace_back(
                term.t, static_cast<double>(term.a) / w - static_cast<double>(term.b) / (1.0 - w));
        }
    if (!lu.factor(n, jac))
        return false;
    lu.solve(rhs);
    dz = std::move(rhs);
    return true;
}

// Moves the sheets along the straight step a -> b of every shape: crossing the real axis left
// of 0 changes the sheet of log z, right of 1 the sheet of log(1 - z). The equations then stay
// continuous along the path, so a path may pass where a negatively oriented tetrahedron lies.
void follow_sheets(const std::vector<cplx> &a, const std::vector<cplx> &b, Sheets &sheets) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool up_a = a[i].imag() >= 0, up_b = b[i].imag() >= 0;
        if (up_a == up_b)
            continue;
        const double den = a[i].imag() - b[i].imag();
        const double s = den != 0.0 ? a[i].imag() / den : 0.0;
        const double x = a[i].real() + s * (b[i].real() - a[i].real());
        // downwards across the negative axis, arg z jumps from pi to -pi: one sheet up
        if (x < 0.0)
            sheets.of_z[i] += up_a ? 1 : -1;
        else if (x > 1.0)
            sheets.of_one_minus_z[i] += up_a ? -1 : 1;
    }
}

// Li2(w) = sum_n B_n u^(n+1) / (n+1)! with u = -log(1 - w), for |w| <= 1, Re w <= 1/2
// (there |u| < 1.3, far inside the radius 2 pi).
struct Li2Series {
    std::array<double, 40> c{};
    Li2Series() {
        // b_m = B_m / m! from sum_{j <= m} b_j / (m + 1 - j)! = 0
        std::array<long double, 40> b{};
        b[0] = 1.0L;
        for (int m = 1; m < 40; ++m) {
            long double s = 0.0L, fact = 1.0L;
            for (int j = m - 1; j >= 0; --j) {
                fact *= static_cast<long double>(m + 1 - j);
                s += b[j] / fact;
            }
            b[m] = -s;
        }
        for (int m = 0; m < 40; ++m)
            c[m] = static_cast<double>(b[m] / static_cast<long double>(m + 1));
    }
    cplx operator()(cplx w) const {
        const cplx u = -std::log(1.0 - w);
        const cplx u2 = u * u;
        cplx s = c[0] * u + c[1] * u2;
        cplx p = u2 * u;
        for (int m = 2; m < 40; m += 2) {
            const cplx term = c[m] * p;
            s += term;
            if (std::abs(term) < 1e-18 * std::abs(s))
                break;
            p *= u2;
        }
        return s;
    }
};

double shape_volume_sum(const std::vector<cplx> &z) {
    double v = 0.0;
    for (const cplx &w : z)
        v += bloch_wigner(w.real(), w.imag());
    return v;
}

struct Attempt {
    bool solved = false;
    double volume = 0.0, residual = 0.0;
    int negative = 0, tetrahedra = 0; // negative: flat, degenerate or negatively oriented
    int flat = 0;
};

// True when the tetrahedron of shape z is flat: z within angle_tol of the real axis as seen
// from 0 and from 1.
bool flat(cplx z) {
    const double h = std::abs(z.imag());
    return h <= angle_tol * std::abs(z) && h <= angle_tol * std::abs(1.0 - z);
}

// True when the tetrahedron of shape z is positively oriented with every dihedral angle above
// angle_tol.
bool geometric(cplx z) {
    if (!(z.imag() > 0.0))
        return false;
    const double a = std::arg(z), b = std::arg(1.0 / (1.0 - z));
    return std::min({a, b, std::numbers::pi - a - b}) > angle_tol;
}

// Start shapes: the regular tetrahedron first, later random shapes in the upper half-plane
// (a homotopy from elsewhere follows another path to the same complete structure).
Attempt solve_triangulation(const Triangulation &tr, bool random_start, std::mt19937_64 &rng) {
    Attempt a;
    a.tetrahedra = tr.size();
    int edge_count = 0;
    std::vector<Equation> eqs;
    try {
        eqs = gluing_equations(tr, edge_count);
    } catch (const std::runtime_error &) {
        return a;
    }
    if (edge_count != tr.size())
        return a;
    std::vector<cplx> start(tr.size(), cplx{0.5, std::sqrt(3.0) / 2.0});
    if (random_start) {
        std::uniform_real_distribution<double> re(-0.5, 1.5), im(0.3, 1.5);
        for (cplx &x : start) {
            const double x_re = re(rng); // drawn first: a fixed order of draws
            x = cplx{x_re, im(rng)};
        }
    }
    const Solution s = solve_shapes(eqs, edge_count, std::move(start));
    a.residual = s.residual;
    if (!s.converged || !(s.residual < residual_tol))
        return a;
    a.solved = true;
    for (const cplx &w : s.z) {
        a.negative += !geometric(w);
        a.flat += flat(w);
    }
    a.volume = shape_volume_sum(s.z);
    return a;
}

std::uint64_t seed_of(const Diagram &d) {
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < d.crossing.size(); ++i) {
        h = (h ^ static_cast<std::uint64_t>(d.crossing[i] * 2 + d.over[i])) * 1099511628211ULL;
        h = (h ^ static_cast<std::uint64_t>(d.first_left[d.crossing[i]])) * 1099511628211ULL;
    }
    return h;
}

const char *const undecided = "no hyperbolic structure found";

// A non-trivial Alexander polynomial shows the knot is knotted (a trivial one shows nothing:
// Whitehead doubles share the unknot's).
bool alexander_trivial(const Diagram &d) {
    for (const double theta : {0.7130, 1.9270, 2.6410})
        if (std::abs(alexander_modulus(d, theta) - 1.0) > 1e-7)
            return false;
    return true;
}

// The torus knot a diagram is shown to be: a closed braid, all crossings of one sign, carried
// to (s_1 ... s_{p-1})^q by braid relations and conjugation. Only braids whose Alexander
// polynomial is a torus knot's are searched (the search is bounded, the polynomial cheap on
// the small diagrams of such braids).
std::optional<std::array<int, 2>> torus_diagram(const Diagram &d) {
    const auto word = closed_braid_word(d);
    if (!word)
        return std::nullopt;
    for (const int g : *word)
        if ((g > 0) != ((*word)[0] > 0))
            return std::nullopt;
    if (!torus_alexander_match(d))
        return std::nullopt;
    return torus_braid(*word);
}

// Volume of a diagram with no nugatory crossing and one summand, by the attempt schedule.
// `checkpoint` is called once when the first attempts found no structure; when it returns true
// the search stops there (kind `undecided`).
HyperbolicVolumeReport solve_prime(const Diagram &d, const std::function<bool()> &checkpoint) {
    HyperbolicVolumeReport rep;
    rep.crossings = d.crossings();
    rep.kind = undecided;
    rep.volume = std::numeric_limits<double>::quiet_NaN();
    if (const auto t = torus_diagram(d)) {
        rep.kind = (*t)[1] >= 2 ? "torus" : "unknot";
        rep.volume = 0.0;
        return rep;
    }
    // a diagram with a torus knot's Alexander polynomial that is not seen to be that torus
    // knot gets a short search (the few hyperbolic knots sharing such a polynomial, such as
    // 10_132 with 5_1's, are solved in it): the polynomial is looked at only when the first
    // attempts found nothing, since most knots never get there
    std::optional<bool> torus;
    int budget = 48;
    bool checked = false;
    int flat_solutions = 0;
    std::mt19937_64 rng(seed_of(d));
    const Triangulation base = octahedral_triangulation(d);
    std::optional<Triangulation> cur;
    // On a large triangulation a failed attempt costs little (no homotopy) against a fresh
    // triangulation, and whether Newton reaches a solution on the principal sheets depends
    // mostly on the triangulation (elsewhere it finds the same structure with a tetrahedron
    // wound once around 0 or 1). So every collapse choice of a fresh round is tried, the
    // smallest first, before the walks from the smallest; the budget counts fresh rounds.
    const int fresh_budget = (budget + 3) / 4;
    const int round_budget = (fresh_budget + 1) / 2; // rounds before the other schedule
    const int thorough_budget = 4 * budget;          // attempts of the other schedule
    int fresh = 0, walks = 0;
    std::vector<Triangulation> spare; // the round's other choices, the smallest at the back
    std::optional<Triangulation> round_best;
    // A few diagrams (1 of 200 random closures of 150 crossings) are solved only by the
    // schedule of small triangulations: a fresh triangulation every 4 attempts, random 2-3
    // walks between them, random start shapes on every other attempt. When half the rounds
    // above found no answer on large triangulations, that schedule runs with a budget of its
    // own before the solver gives up (on 260 random closures of 150 and 200 crossings the
    // slowest took 0.8 and 1.4 s of CPU on a loaded machine, against 1.6 and 1.5 s when all
    // rounds came first). Its attempts are cheap against a large diagram's worth, so the
    // budget is four times the usual: one random 300-crossing closure needed 178 attempts.
    bool thorough = false, used_rounds = false;
    int first = 0; // the attempt the current schedule started with
    for (int attempt = 0;; ++attempt) {
        parallel::poll_cancel();
        if (attempt == attempts_before_moves && !checked) {
            checked = true;
            if (checkpoint && checkpoint())
                return rep;
            torus = torus_alexander_match(d).has_value();
            if (*torus)
                budget = 24;
        }
        const bool large = !thorough && cur && cur->size() > homotopy_max_tetrahedra;
        const int k = attempt - first;
        const bool use_spare = large && !spare.empty();
        const bool make_fresh = !use_spare && (!cur || (large ? walks >= 3 : k % 4 == 0));
        if ((!large && k >= (thorough ? thorough_budget : budget)) ||
            (make_fresh && fresh == (thorough      ? thorough_budget / 4
                                     : used_rounds ? round_budget
                                                   : fresh_budget))) {
            if (thorough || torus.value_or(false) || !used_rounds)
                break;
            thorough = true;
            first = attempt--;
            fresh = walks = 0;
            spare.clear();
            round_best.reset();
            cur.reset();
            continue;
        }
        used_rounds = used_rounds || large;
        rep.attempts = attempt + 1;
        bool random_start = k >= random_starts_from && k % 2 == 1;
        if (use_spare) {
            cur = std::move(spare.back());
            spare.pop_back();
            random_start = false;
        } else if (make_fresh) {
            ++fresh;
            walks = 0;
            spare.clear();
            // a fresh ideal triangulation from other collapse choices, made as small as random
            // 2-3 walks followed by 2-0, 3-2 and 4-4 simplification can make it. The collapses
            // decide how far simplification gets (from 1.1 to 1.6 tetrahedra per crossing on
            // one 54-crossing diagram), so the smallest of a few is tried first; small
            // diagrams start with one quick try
            const bool quick = attempt == 0 && d.crossings() <= quick_crossings;
            std::vector<Triangulation> made;
            for (int c = 0; c < (quick ? 1 : collapse_choices); ++c) {
                auto ideal = remove_finite_vertices(base, attempt == 0 && c == 0, rng);
                if (!ideal)
                    continue;
                made.push_back(randomized_simplify(*ideal, quick ? quick_rounds : simplify_rounds,
                                                   quick ? quick_rounds : simplify_patience, rng));
            }
            if (made.empty())
                continue;
            std::size_t b = 0;
            for (std::size_t c = 1; c < made.size(); ++c)
                if (made[c].size() < made[b].size())
                    b = c;
            cur = made[b];
            round_best = std::move(made[b]);
            for (std::size_t c = made.size(); c-- > 0;)
                if (c != b)
                    spare.push_back(std::move(made[c]));
            // largest first, equals in reverse order made: the back, taken first, is the
            // smallest and the earliest made of equals
            std::stable_sort(
                spare.begin(), spare.end(),
                [](const Triangulation &x, const Triangulation &y) { return x.size() > y.size(); });
        } else {
            if (large && round_best) {
                cur = std::move(*round_best); // the walks start from the round's smallest
                round_best.reset();
            }
            ++walks;
            cur = random_walk(*cur, 1 + attempt % 3, rng);
            if (attempt % 2)
                cur = simplify(*cur);
        }
        const Attempt a = solve_triangulation(*cur, random_start, rng);
        if (a.solved && a.negative == 0) {
            rep.volume = std::abs(a.volume);
            rep.kind = "hyperbolic";
            rep.tetrahedra = a.tetrahedra;
            rep.residual = a.residual;
            return rep;
        }
        if (a.solved && a.flat > 0 && ++flat_solutions >= most_flat_solutions)
            break;
    }
    if (!checked && checkpoint)
        checkpoint(); // a short schedule that ended before the checkpoint
    return rep;
}

HyperbolicVolumeReport solve_summands(const std::vector<Diagram> &parts);

// One summand: the attempt schedule; when its first attempts find nothing, random
// Reidemeister III moves may show a smaller diagram or a connected sum, which is then decided
// in its place.
HyperbolicVolumeReport solve_summand(const Diagram &d) {
    std::optional<std::vector<Diagram>> simpler;
    auto look_for_simpler = [&](std::uint64_t stream, int per_crossing) {
        if (simpler)
            return true;
        std::mt19937_64 rng(seed_of(d) ^ stream);
        auto parts = reduce_by_triangle_moves(d, per_crossing * d.crossings(), rng);
        if (parts.size() == 1 && parts[0].crossings() == d.crossings())
            return false;
        simpler = std::move(parts);
        return true;
    };
    HyperbolicVolumeReport r = solve_prime(
        d, [&] { return look_for_simpler(0x9E3779B97F4A7C15ULL, triangle_moves_per_crossing); });
    // nothing decided: a longer walk of moves before giving up
    if (!simpler && r.kind == undecided &&
        !look_for_simpler(0xC2B2AE3D27D4EB4FULL, 4 * triangle_moves_per_crossing))
        return r;
    if (!simpler)
        return r;
    if (simpler->empty()) {
        HyperbolicVolumeReport u;
        u.kind = "unknot";
        return u;
    }
    return solve_summands(*simpler);
}

// The knot of several (or one) prime-looking summands: composite once two are shown to be
// knotted (a non-trivial Alexander polynomial, a hyperbolic structure or a torus knot);
// summands shown to be unknotted drop out; a summand left undecided leaves the sum undecided.
HyperbolicVolumeReport solve_summands(const std::vector<Diagram> &parts) {
    HyperbolicVolumeReport found, composite;
    found.kind = "unknot";
    composite.kind = "composite";
    if (parts.size() == 1)
        return solve_summand(parts[0]);
    std::vector<char> knotted(parts.size(), 0);
    int count = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
        count += knotted[i] = !alexander_trivial(parts[i]);
    if (count >= 2)
        return composite;
    // the summands not known to be knotted first: one of them knotted besides a known one
    // makes a composite
    bool open = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (knotted[i])
            continue;
        HyperbolicVolumeReport r = solve_summand(parts[i]);
        if (r.kind == undecided)
            open = true;
        else if (r.kind != "unknot") {
            found = r;
            if (++count >= 2)
                return composite;
        }
    }
    if (open) {
        HyperbolicVolumeReport u;
        u.kind = undecided;
        u.volume = std::numeric_limits<double>::quiet_NaN();
        return u;
    }
    // at most one knotted summand is left: the knot is that summand
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (knotted[i])
            return solve_summand(parts[i]);
    return found;
}

// Newton's method on the principal equations with a backtracking line search on the largest
// residual: from the regular shapes this reaches the complete structure of most triangulations
// directly. True when the residual fell below 1e-11 (z is then updated).
bool damped_newton(const std::vector<Equation> &eqs, const std::vector<int> &rows,
                   std::vector<cplx> &z, SparseLU &lu) {
    const std::size_t n = z.size();
    const Sheets principal(n);
    std::vector<cplx> w = z, res, dz, trial(n);
    residuals(eqs, rows, w, principal, res);
    double norm = max_abs(res);
    for (int it = 0; it < 60; ++it) {
        parallel::poll_cancel();
        if (norm < 1e-11) {
            z = std::move(w);
            return true;
        }
        for (cplx &x : res)
            x = -x;
        if (!newton_step(eqs, rows, w, res, dz, lu))
            return false;
        double lambda = 1.0;
        // no shape moves further than a fixed fraction of its distance to 0 and 1 per step
        for (std::size_t t = 0; t < n; ++t) {
            const double room = 0.6 * std::min(std::abs(w[t]), std::abs(1.0 - w[t])) + 0.2;
            const double len = std::abs(dz[t]);
            if (lambda * len > room)
                lambda = room / len;
        }
        bool moved = false;
        for (int half = 0; half < 12; ++half, lambda *= 0.5) {
            for (std::size_t t = 0; t < n; ++t)
                trial[t] = w[t] + lambda * dz[t];
            residuals(eqs, rows, trial, principal, res);
            const double r = max_abs(res);
            if (r < norm) {
                norm = r;
                w.swap(trial);
                moved = true;
                break;
            }
        }
        if (!moved) {
            return false;
        }
        residuals(eqs, rows, w, principal, res);
    }
    return false;
}

// Newton steps until the residual stops falling (the shapes to full double precision), then
// the residual of every equation on the principal sheets: the path may end on other sheets,
// and only the principal equations describe a structure.
Solution finish(const std::vector<Equation> &eqs, const std::vector<int> &rows,
                const std::vector<int> &all, std::vector<cplx> z, Sheets sheets, SparseLU &lu) {
    const int n = static_cast<int>(z.size());
    std::vector<cplx> res, dz, w_new;
    Sheets w_sheets;
    residuals(eqs, rows, z, sheets, res);
    double best = max_abs(res);
    for (int it = 0; it < 8 && best > 0.0; ++it) {
        for (cplx &x : res)
            x = -x;
        if (!newton_step(eqs, rows, z, res, dz, lu))
            break;
        w_new.resize(n);
        for (int t = 0; t < n; ++t)
            w_new[t] = z[t] + dz[t];
        w_sheets = sheets;
        follow_sheets(z, w_new, w_sheets);
        residuals(eqs, rows, w_new, w_sheets, res);
        const double r = max_abs(res);
        if (!(r < best)) {
            if (r <= best) {
                z.swap(w_new);
                sheets = w_sheets;
            }
            break;
        }
        z.swap(w_new);
        sheets = w_sheets;
        best = r;
    }
    Solution sol;
    residuals(eqs, all, z, Sheets(z.size()), res);
    sol.residual = max_abs(res);
    sol.z = std::move(z);
    sol.converged = true;
    return sol;
}

} // namespace

Solution solve_shapes(const std::vector<Equation> &eqs, int edge_count, std::vector<cplx> start) {
    const int n = static_cast<int>(start.size());
    std::vector<int> rows;
    for (int e = 0; e + 1 < edge_count; ++e)
        rows.push_back(e);
    rows.push_back(edge_count); // the first cusp curve
    if (static_cast<int>(rows.size()) != n)
        return {};
    std::vector<int> all(eqs.size());
    for (std::size_t e = 0; e < eqs.size(); ++e)
        all[e] = static_cast<int>(e);
    // where a homotopy path stands: shapes, sheets, parameter, step length, steps taken
    struct Path {
        std::vector<cplx> z;
        Sheets sheets;
        double s = 0.0, ds = 1.0;
        int step = 0;
    };
    Path p{start, Sheets(static_cast<std::size_t>(n))};
    std::vector<cplx> r0_start, r0, res, dz, w, w_new;
    Sheets w_sheets;
    SparseLU lu;
    residuals(eqs, rows, p.z, p.sheets, r0_start);
    r0 = r0_start;
    const Path origin = p;
    bool damped = false;
    if (damped_newton(eqs, rows, p.z, lu)) {
        damped = true;
        p.s = 1.0;
    } else if (n > homotopy_max_tetrahedra) {
        return {};
    }
    // Follows the homotopy from p to s = 1 (false when the step length runs out). Without
    // `cross` a step that carries a shape across the cut of a logarithm is refused, and the
    // first such refusal records where the path stood: a path allowed to cross resumes there,
    // since up to that point it is the same path.
    std::optional<Path> at_cut;
    auto follow = [&](bool cross) {
        for (; p.step < 200 && p.s < 1.0; ++p.step) {
            const double s_new = std::min(1.0, p.s + p.ds);
            const double shift = 1.0 - s_new;
            const double tol = s_new < 1.0 ? 1e-9 : 1e-11;
            w = p.z;
            w_sheets = p.sheets;
            bool ok = false;
            for (int it = 0; it < 8; ++it) {
                residuals(eqs, rows, w, w_sheets, res);
                for (int r = 0; r < n; ++r)
                    res[r] = shift * r0[r] - res[r];
                if (max_abs(res) < tol) {
                    ok = true;
                    break;
                }
                if (!newton_step(eqs, rows, w, res, dz, lu))
                    break;
                double reach = 1.0;
                for (const cplx &x : w)
                    reach = std::min({reach, std::abs(x), std::abs(1.0 - x)});
                if (max_abs(dz) > 0.5 * reach + 0.1)
                    break;
                w_new.resize(n);
                for (int t = 0; t < n; ++t)
                    w_new[t] = w[t] + dz[t];
                bool degenerate = false;
                for (const cplx &x : w_new)
                    degenerate = degenerate || x == 0.0 || x == 1.0;
                if (degenerate)
                    break;
                follow_sheets(w, w_new, w_sheets);
                if (!cross && !w_sheets.principal()) {
                    if (!at_cut)
                        at_cut = p;
                    break;
                }
                w.swap(w_new);
            }
            if (ok) {
                p.z = w;
                p.sheets = w_sheets;
                p.s = s_new;
                p.ds = std::min(p.ds * 1.5, 1.0);
            } else {
                p.ds *= 0.5;
                if (p.ds < 1e-4)
                    return false;
            }
        }
        return p.s >= 1.0;
    };
    Solution sol;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // the same path again, now across the cuts: from where it first met one, or from
            // the start when the damped Newton's solution was not accepted
            if (at_cut)
                p = *at_cut;
            else if (damped)
                p = origin;
            else
                break;
            r0 = r0_start;
        }
        if (!(pass == 0 && damped) && !follow(pass == 1))
            continue;
        sol = finish(eqs, rows, all, p.z, p.sheets, lu);
        if (sol.residual < residual_tol)
            break;
    }
    return sol;
}

} // namespace vkt::hypvol

namespace vkt {

double bloch_wigner(double re, double im) {
    static const hypvol::Li2Series li2;
    const hypvol::cplx z{re, im};
    if (im == 0.0)
        return 0.0;
    // D(z) = D(1 - 1/z) = D(1/(1 - z)) = -D(1/z) = -D(1 - z) = -D(z/(z - 1))
    const std::array<std::pair<hypvol::cplx, double>, 6> forms{{{z, 1.0},
                                                                {1.0 - 1.0 / z, 1.0},
                                                                {1.0 / (1.0 - z), 1.0},
                                                                {1.0 / z, -1.0},
                                                                {1.0 - z, -1.0},
                                                                {z / (z - 1.0), -1.0}}};
    for (const auto &[w, sign] : forms)
        if (std::abs(w) <= 1.0 && w.real() <= 0.5)
            return sign * (li2(w).imag() + std::arg(1.0 - w) * std::log(std::abs(w)));
    return 0.0; // unreachable: one of the six forms always lies in the region
}

HyperbolicVolumeReport hyperbolic_volume_report(const std::vector<PdCrossing> &pd) {
    using namespace hypvol;
    Diagram d = diagram_from_pd(pd);
    HyperbolicVolumeReport rep;
    remove_kinks(d);
    if (d.crossings() == 0) {
        rep.kind = "unknot";
        return rep;
    }
    embed(d);
    const std::vector<Diagram> parts = prime_summands(d);
    if (parts.empty()) {
        rep.kind = "unknot";
        return rep;
    }
    return solve_summands(parts);
}

double hyperbolic_volume_from_pd(const std::vector<PdCrossing> &pd) {
    const HyperbolicVolumeReport r = hyperbolic_volume_report(pd);
    if (r.kind == hypvol::undecided)
        throw std::runtime_error(
            "hyperbolic_volume_from_pd: no hyperbolic structure found (the knot may be a satellite "
            "or a composite in disguise; no rule decides it)");
    return r.volume;
}

} // namespace vkt
