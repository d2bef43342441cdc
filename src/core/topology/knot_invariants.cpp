/*
 * Computes knot invariants from a PD code: the Alexander polynomial, the determinant, the Jones
 * polynomial and the signature. Each public function first converts the code with gauss_from_pd
 * and reduces it with simplify_diagram, so its crossing limit applies to the simplified diagram.
 * The Alexander polynomial is the determinant of a minor of a matrix of linear polynomials in t.
 * That determinant is evaluated modulo up to four primes at n+1 points, interpolated, and the
 * residues are combined with Garner's method. The Jones polynomial comes from a Kauffman bracket
 * state sum that adds one crossing at a time, with states keyed by how the open arc ends are
 * paired. The signature is the signature of a Goeritz matrix from a checkerboard colouring, minus
 * a correction term. Long loops report an estimate of their work to parallel::PollEvery.
 */
#include "topology/knot_invariants.hpp"

#include "parallel/cancel.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace vkt {

namespace {

// 128-bit integers are a GCC/Clang extension; __extension__ keeps pedantic builds from warning
// about them.
__extension__ typedef __int128 int128;
__extension__ typedef unsigned __int128 uint128;

// Four primes just below 2^31: their product exceeds 2^123, so residues of a value below
// 2^122 in magnitude fix it exactly.
constexpr std::uint64_t alexander_primes[4] = {2147483647u, 2147483629u, 2147483587u, 2147483579u};

// Square-and-multiply. Residues stay below p < 2^31, so each product is below 2^62 and fits in 64
// bits. Example: pow_mod(3, 5, 7) gives r = 3 and a = 2 at e = 5, then a = 4 at e = 2, then r = 12
// % 7 = 5 at e = 1, and 3^5 = 243 ≡ 5.
std::uint64_t pow_mod(std::uint64_t a, std::uint64_t e, std::uint64_t p) {
    std::uint64_t r = 1;
    a %= p;
    while (e > 0) {
        if (e & 1u) {
            r = r * a % p;
        }
        a = a * a % p;
        e >>= 1u;
    }
    return r;
}

// Inverse by Fermat's little theorem, a^(p-2) ≡ a^-1. This needs p prime and a not divisible by p;
// a ≡ 0 gives 0.
std::uint64_t inv_mod(std::uint64_t a, std::uint64_t p) {
    return pow_mod(a, p - 2, p);
}

// Determinant modulo p of the n x n row-major matrix `a` by Gaussian elimination.
std::uint64_t det_mod(std::vector<std::uint64_t> a, int n, std::uint64_t p) {
    // det collects the product of the pivots, negated once for each row swap.
    std::uint64_t det = 1;
    const auto at = [&a, n](int r, int c) -> std::uint64_t & {
        return a[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(c)];
    };
    parallel::PollEvery poll;
    for (int c = 0; c < n; ++c) {
        // Work estimate: eliminating below column c touches about (n-c)^2 entries.
        poll.done(static_cast<std::size_t>(n - c) * static_cast<std::size_t>(n - c));
        int pivot = c;
        while (pivot < n && at(pivot, c) == 0) {
            ++pivot;
        }
        // No non-zero entry at or below the diagonal in this column, so the matrix is singular
        // modulo p.
        if (pivot == n) {
            return 0;
        }
        if (pivot != c) {
            for (int j = 0; j < n; ++j) {
                std::swap(at(pivot, j), at(c, j));
            }
            // A row swap negates the determinant; the trailing % p keeps 0 at 0 instead of p.
            det = (p - det) % p;
        }
        det = det * at(c, c) % p;
        const std::uint64_t inv = inv_mod(at(c, c), p);
        for (int r = c + 1; r < n; ++r) {
            // f is the multiple of the pivot row that clears at(r, c).
            const std::uint64_t f = at(r, c) * inv % p;
            if (f == 0) {
                continue;
            }
            // Start at column c, since the entries left of it are already zero in both rows. (p -
            // f) * at(c, j) is below 2^62, so adding at(r, j) cannot overflow.
            for (int j = c; j < n; ++j) {
                at(r, j) = (at(r, j) + (p - f) * at(c, j)) % p;
            }
        }
    }
    return det;
}

// Coefficients (lowest first, degree <= n) mod p of the polynomial with values v[j] at xs[j].
std::vector<std::uint64_t> interpolate_mod(const std::vector<std::uint64_t> &xs,
                                           std::vector<std::uint64_t> c, std::uint64_t p) {
    // The first phase is Newton's divided differences in place. After pass j, c[i] holds the
    // difference over xs[i-j] .. xs[i]. The xs must be distinct modulo p, or inv_mod gets 0.
    const std::size_t m = c.size();
    for (std::size_t j = 1; j < m; ++j) {
        // i counts down so that c[i-1] still holds the previous pass's value. i stops at j ≥ 1, so
        // the unsigned counter never wraps.
        for (std::size_t i = m - 1; i >= j; --i) {
            const std::uint64_t num = (c[i] + p - c[i - 1]) % p;
            const std::uint64_t den = (xs[i] + p - xs[i - j]) % p;
            c[i] = num * inv_mod(den, p) % p;
        }
    }
    // The second phase expands the Newton form to monomials Horner-style, from the last
    // coefficient down. Example: xs = {2, 3}, values {5, 7}. Then c[1] = 2 and poly = 2, and the i
    // = 0 step gives 2t - 4 + 5 = 1 + 2t, which is 5 at 2 and 7 at 3.
    std::vector<std::uint64_t> poly(m, 0);
    poly[0] = c[m - 1];
    std::size_t deg = 0;
    for (std::size_t i = m - 1; i-- > 0;) {
        // poly = poly * (t - xs[i]) + c[i]
        ++deg;
        // d counts down so that poly[d-1] is read before it is overwritten. The top coefficient
        // poly[deg] is still 0 when it is first used.
        for (std::size_t d = deg; d > 0; --d) {
            poly[d] = (poly[d - 1] + (p - xs[i]) * poly[d] % p) % p;
        }
        poly[0] = ((p - xs[i]) * poly[0] % p + c[i]) % p;
    }
    return poly;
}

// ---- Laurent polynomials in A on a fixed exponent window, with checked arithmetic ----

std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    // __builtin_add_overflow reports whether the exact sum fits in int64.
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        throw std::overflow_error("jones_polynomial: coefficient overflow");
    }
    return r;
}

using Dense = std::vector<std::int64_t>; // coefficient of A^(i - offset) at index i

// target += shift_A(source, s) * (-(A^2 + A^-2))^loops
void accumulate(Dense &target, const Dense &source, int shift, int loops) {
    // Shift the source by `shift` exponents of A into a scratch vector. Any non-zero coefficient
    // pushed outside the window is an error rather than being lost.
    Dense cur(source.size(), 0);
    const int n = static_cast<int>(source.size());
    for (int i = 0; i < n; ++i) {
        if (source[static_cast<std::size_t>(i)] != 0) {
            const int j = i + shift;
            if (j < 0 || j >= n) {
                throw std::overflow_error("jones_polynomial: exponent outside the working range");
            }
            cur[static_cast<std::size_t>(j)] = source[static_cast<std::size_t>(i)];
        }
    }
    // Each loop multiplies by -(A^2 + A^-2): the coefficient at index i sends -v to i-2 and to
    // i+2.
    for (int l = 0; l < loops; ++l) {
        Dense next(cur.size(), 0);
        for (int i = 0; i < n; ++i) {
            const std::int64_t v = cur[static_cast<std::size_t>(i)];
            if (v == 0) {
                continue;
            }
            // Both neighbours i-2 and i+2 must lie inside the window.
            if (i < 2 || i + 2 >= n) {
                throw std::overflow_error("jones_polynomial: exponent outside the working range");
            }
            next[static_cast<std::size_t>(i - 2)] =
                checked_add(next[static_cast<std::size_t>(i - 2)], -v);
            next[static_cast<std::size_t>(i + 2)] =
                checked_add(next[static_cast<std::size_t>(i + 2)], -v);
        }
        cur.swap(next);
    }
    // Add into the target with overflow checks, so states that reach the same key sum their
    // polynomials.
    for (int i = 0; i < n; ++i) {
        target[static_cast<std::size_t>(i)] =
            checked_add(target[static_cast<std::size_t>(i)], cur[static_cast<std::size_t>(i)]);
    }
}

} // namespace

// Works on the simplified diagram. With at most one crossing left the polynomial is 1.
std::vector<std::int64_t> alexander_polynomial(const PDCode &pd) {
    const GaussDiagram g = simplify_diagram(gauss_from_pd(pd, "alexander_polynomial"));
    const int k = g.crossing_count();
    if (k <= 1) {
        return {1};
    }
    if (k > alexander_max_crossings) {
        throw std::length_error("alexander_polynomial: more than " +
                                std::to_string(alexander_max_crossings) +
                                " crossings after simplification");
    }
    // Arcs of the diagram run from one under-passage to the next; arc_after[p] is the arc that
    // leaves passage p.
    const int m = 2 * k;
    // Arcs are numbered from the first under-passage; one exists because every crossing has
    // exactly one under-passage.
    int start = 0;
    while (g.over[static_cast<std::size_t>(start)]) {
        ++start;
    }
    // The arc index increases at each under-passage only, so over-passages stay on the current
    // arc. The K under-passages give arcs 0 .. K-1.
    std::vector<int> arc_after(static_cast<std::size_t>(m));
    int arc = -1;
    for (int s = 0; s < m; ++s) {
        const int p = (start + s) % m;
        if (!g.over[static_cast<std::size_t>(p)]) {
            ++arc;
        }
        arc_after[static_cast<std::size_t>(p)] = arc;
    }
    // Row of crossing x (Fox derivatives of its Wirtinger relation): 1 - t on the over-arc and
    // t, -1 on the arriving and leaving under-arcs, the last two swapped at negative crossings.
    // Entries are c0 + c1 t; the last row and column are dropped.
    const int n = k - 1;
    // A k x k matrix with rows for crossings and columns for arcs, stored as t^0 and t^1
    // coefficient arrays.
    std::vector<std::int64_t> c0(static_cast<std::size_t>(k * k), 0);
    std::vector<std::int64_t> c1(static_cast<std::size_t>(k * k), 0);
    for (int p = 0; p < m; ++p) {
        const auto up = static_cast<std::size_t>(p);
        if (g.over[up]) {
            continue;
        }
        const int x = g.crossing[up];
        // Linear search for the over-passage of crossing x, giving O(k^2) over all crossings.
        int q = 0;
        while (g.crossing[static_cast<std::size_t>(q)] != x ||
               !g.over[static_cast<std::size_t>(q)]) {
            ++q;
        }
        const int over_arc = arc_after[static_cast<std::size_t>(q)];
        // The arc arriving at passage p is the one leaving the passage before it.
        const int in_arc = arc_after[static_cast<std::size_t>((p + m - 1) % m)];
        const int out_arc = arc_after[up];
        const auto cell = [k, x](int col) { return static_cast<std::size_t>(x * k + col); };
        // += rather than = because two roles at one crossing can fall on the same arc, and their
        // entries then add.
        c0[cell(over_arc)] += 1;
        c1[cell(over_arc)] -= 1;
        if (g.sign[static_cast<std::size_t>(x)] > 0) {
            c1[cell(in_arc)] += 1;
            c0[cell(out_arc)] -= 1;
        } else {
            c0[cell(in_arc)] -= 1;
            c1[cell(out_arc)] += 1;
        }
    }
    // The minor is a polynomial of degree <= n whose coefficients are below 4^n in magnitude
    // (each row's coefficients sum to at most 4 in absolute value): find it modulo enough
    // primes by evaluation and interpolation, then combine the residues.
    const int prime_count = (2 * n + 1) / 30 + 1;
    // The sample points 2 .. n+2 are n+1 distinct values, enough to fix a polynomial of degree ≤
    // n.
    std::vector<std::uint64_t> xs(static_cast<std::size_t>(n + 1));
    for (int j = 0; j <= n; ++j) {
        xs[static_cast<std::size_t>(j)] = static_cast<std::uint64_t>(j + 2);
    }
    std::vector<std::vector<std::uint64_t>> residues;
    for (int pi = 0; pi < prime_count; ++pi) {
        const std::uint64_t pr = alexander_primes[pi];
        std::vector<std::uint64_t> values(static_cast<std::size_t>(n + 1));
        std::vector<std::uint64_t> a(static_cast<std::size_t>(n * n));
        for (int j = 0; j <= n; ++j) {
            const std::uint64_t t = xs[static_cast<std::size_t>(j)];
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    const auto src = static_cast<std::size_t>(r * k + c);
                    // The entries are small integers and t ≤ n+2, so v fits in int64. The C++ %
                    // can be negative, so it is shifted into [0, pr).
                    const std::int64_t v = c0[src] + c1[src] * static_cast<std::int64_t>(t);
                    const std::int64_t mod = v % static_cast<std::int64_t>(pr);
                    a[static_cast<std::size_t>(r * n + c)] = static_cast<std::uint64_t>(
                        mod < 0 ? mod + static_cast<std::int64_t>(pr) : mod);
                }
            }
            // det_mod takes its matrix by value, so `a` is reused unchanged for the next sample
            // point.
            values[static_cast<std::size_t>(j)] = det_mod(a, n, pr);
        }
        residues.push_back(interpolate_mod(xs, values, pr));
    }
    std::vector<int128> coeff(static_cast<std::size_t>(n + 1));
    for (int d = 0; d <= n; ++d) {
        // Garner's mixed-radix reconstruction.
        uint128 x = residues[0][static_cast<std::size_t>(d)];
        uint128 modulus = alexander_primes[0];
        for (int pi = 1; pi < prime_count; ++pi) {
            const std::uint64_t pr = alexander_primes[pi];
            const auto xm = static_cast<std::uint64_t>(x % pr);
            const std::uint64_t diff =
                (residues[static_cast<std::size_t>(pi)][static_cast<std::size_t>(d)] + pr - xm) %
                pr;
            // digit is chosen so that x + digit * modulus ≡ residue mod pr.
            const std::uint64_t digit =
                diff * inv_mod(static_cast<std::uint64_t>(modulus % pr), pr) % pr;
            x += static_cast<uint128>(digit) * modulus;
            modulus *= pr;
        }
        // Map back to a signed value: residues above half the modulus are negative, so x = modulus
        // - 3 gives -3.
        coeff[static_cast<std::size_t>(d)] =
            x > modulus / 2 ? -static_cast<int128>(modulus - x) : static_cast<int128>(x);
    }
    // Strip the zero coefficients at both ends. Dropping leading zeros divides by a power of t,
    // and the Alexander polynomial is only defined up to ±t^j.
    std::size_t lo = 0;
    std::size_t hi = coeff.size();
    while (lo < hi && coeff[lo] == 0) {
        ++lo;
    }
    while (hi > lo && coeff[hi - 1] == 0) {
        --hi;
    }
    if (lo == hi) {
        throw std::runtime_error("alexander_polynomial: the Alexander matrix is singular");
    }
    // Normalise the sign so the highest coefficient is positive.
    const int128 sign = coeff[hi - 1] < 0 ? -1 : 1;
    std::vector<std::int64_t> result;
    for (std::size_t i = lo; i < hi; ++i) {
        const int128 v = coeff[i] * sign;
        // The bound -INT64_MAX also rejects INT64_MIN.
        if (v > INT64_MAX || v < -INT64_MAX) {
            throw std::overflow_error("alexander_polynomial: coefficient exceeds 64 bits");
        }
        result.push_back(static_cast<std::int64_t>(v));
    }
    // A genuine Alexander polynomial is a palindrome, so a non-symmetric result means the
    // computation went wrong.
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (result[i] != result[result.size() - 1 - i]) {
            throw std::runtime_error("alexander_polynomial: result is not symmetric");
        }
    }
    return result;
}

// The determinant is |Δ(-1)|, the alternating sum of the coefficients. Example: {1, -1, 1} gives 1
// + 1 + 1 = 3.
std::int64_t knot_determinant(const PDCode &pd) {
    const std::vector<std::int64_t> alex = alexander_polynomial(pd);
    int128 sum = 0;
    for (std::size_t i = 0; i < alex.size(); ++i) {
        sum += (i % 2 == 0 ? 1 : -1) * static_cast<int128>(alex[i]);
    }
    if (sum < 0) {
        sum = -sum;
    }
    if (sum > INT64_MAX) {
        throw std::overflow_error("knot_determinant: determinant exceeds 64 bits");
    }
    return static_cast<std::int64_t>(sum);
}

LaurentPolynomial jones_polynomial(const PDCode &input) {
    const GaussDiagram g = simplify_diagram(gauss_from_pd(input, "jones_polynomial"));
    const int k = g.crossing_count();
    LaurentPolynomial result;
    if (k == 0) {
        result.coefficients = {1};
        return result;
    }
    if (k > jones_max_crossings) {
        throw std::length_error("jones_polynomial: " + std::to_string(k) +
                                " crossings exceed the limit of " +
                                std::to_string(jones_max_crossings));
    }
    // Relabel the simplified diagram 1 .. 2K so that the labels index `status` directly.
    const PDCode pd = pd_from_gauss(g);
    const int edges = 2 * k;
    // Exponents of A stay within +-(k + 2 * loops) and there are at most k + 1 loops.
    const int offset = 3 * k + 6;
    const std::size_t width = static_cast<std::size_t>(2 * offset + 1);
    // Two generations of states are alive at once; each state holds `width` coefficients.
    const std::size_t max_states = jones_max_state_bytes / 2 / (width * sizeof(std::int64_t));
    const auto too_wide = [k] {
        return std::length_error("jones_polynomial: the state sum of " + std::to_string(k) +
                                 " crossings needs more than " +
                                 std::to_string(jones_max_state_bytes >> 20) + " MB");
    };

    // Crossings are added one at a time; a state is the pairing of the open arc ends (the
    // frontier) by the strands of the smoothed part, keyed by the partner index of each open
    // end. Each crossing is chosen to share as many arcs as possible with the frontier, which
    // keeps the frontier short.
    std::vector<int> status(static_cast<std::size_t>(edges), 0); // 0 unseen, 1 open, 2 closed
    // done marks the crossings already added to the smoothed part.
    std::vector<char> done(static_cast<std::size_t>(k), 0);
    std::vector<int> frontier;
    // The key's byte i is the frontier index of the end joined to frontier end i. The empty key
    // with the polynomial 1 (A^0 at index offset) is the state before any crossing.
    std::unordered_map<std::string, Dense> states;
    {
        Dense one(width, 0);
        one[static_cast<std::size_t>(offset)] = 1;
        states.emplace(std::string(), std::move(one));
    }
    parallel::PollEvery poll;
    for (int step = 0; step < k; ++step) {
        poll.done(4 * static_cast<std::size_t>(k));
        // The greedy choice maximises the arcs already open, with fewer newly met arcs breaking
        // ties. best_open starts at -1, so some unfinished crossing is always chosen.
        int best = -1;
        int best_open = -1;
        int best_new = 5;
        for (int x = 0; x < k; ++x) {
            if (done[static_cast<std::size_t>(x)]) {
                continue;
            }
            int open = 0;
            int fresh = 0;
            for (const int label : pd[static_cast<std::size_t>(x)]) {
                (status[static_cast<std::size_t>(label - 1)] == 1 ? open : fresh) += 1;
            }
            if (open > best_open || (open == best_open && fresh < best_new)) {
                best = x;
                best_open = open;
                best_new = fresh;
            }
        }
        done[static_cast<std::size_t>(best)] = 1;
        std::array<int, 4> lab{};
        for (int i = 0; i < 4; ++i) {
            lab[static_cast<std::size_t>(i)] =
                pd[static_cast<std::size_t>(best)][static_cast<std::size_t>(i)] - 1;
        }
        // Local nodes: the frontier's ends first, then arcs first met at this crossing.
        std::vector<int> nodes(frontier);
        std::unordered_map<int, int> node_of;
        for (std::size_t i = 0; i < frontier.size(); ++i) {
            node_of[frontier[i]] = static_cast<int>(i);
        }
        for (const int e : lab) {
            if (!node_of.count(e)) {
                node_of[e] = static_cast<int>(nodes.size());
                nodes.push_back(e);
            }
        }
        // A frontier end already has one end placed, so it counts 1. Each appearance at this
        // crossing adds 1. A node with 1 use still has a free end and stays open; a node with 2
        // uses is closed.
        std::vector<int> uses(nodes.size(), 0);
        for (std::size_t i = 0; i < frontier.size(); ++i) {
            uses[i] = 1;
        }
        for (const int e : lab) {
            ++uses[static_cast<std::size_t>(node_of[e])];
        }
        std::vector<int> next_frontier;
        std::vector<int> next_index(nodes.size(), -1);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (uses[i] == 1) {
                next_index[i] = static_cast<int>(next_frontier.size());
                next_frontier.push_back(nodes[i]);
                status[static_cast<std::size_t>(nodes[i])] = 1;
            } else {
                status[static_cast<std::size_t>(nodes[i])] = 2;
            }
        }
        if (next_frontier.size() > 255) {
            throw too_wide(); // a state's key stores partner indices in single bytes
        }
        // Smoothing A joins (0,1) and (2,3) with weight A; smoothing B joins (0,3) and (1,2)
        // with weight A^-1 (positions counter-clockwise from the arriving under-strand).
        constexpr int pairs[2][2][2] = {{{0, 1}, {2, 3}}, {{0, 3}, {1, 2}}};
        // These buffers are reused for every state and smoothing to avoid reallocating them.
        std::unordered_map<std::string, Dense> next_states;
        const std::size_t nn = nodes.size();
        std::vector<std::array<int, 2>> link_end(nn);
        std::vector<int> degree(nn);
        std::vector<std::array<int, 2>> links;
        std::vector<char> visited(nn);
        for (const auto &[key, poly] : states) {
            poll.done(nn + key.size() + poly.size());
            for (int s = 0; s < 2; ++s) {
                std::fill(degree.begin(), degree.end(), 0);
                std::fill(visited.begin(), visited.end(), 0);
                links.clear();
                int loops = 0;
                // link_end has two slots per node. Each node gets at most one link from the key
                // and the rest from this crossing's pairs, so its degree never exceeds 2.
                const auto link = [&](int a, int b) {
                    if (a == b) {
                        ++loops; // both ends of one arc joined at this crossing
                        return;
                    }
                    const int id = static_cast<int>(links.size());
                    links.push_back({a, b});
                    link_end[static_cast<std::size_t>(a)]
                            [static_cast<std::size_t>(degree[static_cast<std::size_t>(a)]++)] = id;
                    link_end[static_cast<std::size_t>(b)]
                            [static_cast<std::size_t>(degree[static_cast<std::size_t>(b)]++)] = id;
                };
                // Each pair appears twice in the key, so it is linked only from its smaller index.
                for (std::size_t i = 0; i < key.size(); ++i) {
                    const int partner = static_cast<unsigned char>(key[i]);
                    if (partner > static_cast<int>(i)) {
                        link(static_cast<int>(i), partner);
                    }
                }
                for (const auto &pr : pairs[s]) {
                    link(node_of[lab[static_cast<std::size_t>(pr[0])]],
                         node_of[lab[static_cast<std::size_t>(pr[1])]]);
                }
                // Walk from each unvisited node of degree 1 through closed nodes to the other free
                // end, and record the two ends as partners in the new key.
                std::string next_key(next_frontier.size(), '\0');
                for (std::size_t i = 0; i < nn; ++i) {
                    if (degree[i] != 1 || visited[i]) {
                        continue;
                    }
                    int cur = static_cast<int>(i);
                    int via = link_end[i][0];
                    visited[i] = 1;
                    for (;;) {
                        const auto &l = links[static_cast<std::size_t>(via)];
                        cur = l[0] == cur ? l[1] : l[0];
                        visited[static_cast<std::size_t>(cur)] = 1;
                        if (degree[static_cast<std::size_t>(cur)] == 1) {
                            break;
                        }
                        const auto &ends = link_end[static_cast<std::size_t>(cur)];
                        via = ends[0] == via ? ends[1] : ends[0];
                    }
                    next_key[static_cast<std::size_t>(next_index[i])] =
                        static_cast<char>(next_index[static_cast<std::size_t>(cur)]);
                    next_key[static_cast<std::size_t>(next_index[static_cast<std::size_t>(cur)])] =
                        static_cast<char>(next_index[i]);
                }
                // Any node that has links but was not reached is on a closed cycle; each such
                // cycle is one more loop.
                for (std::size_t i = 0; i < nn; ++i) {
                    if (visited[i] || degree[i] == 0) {
                        continue;
                    }
                    ++loops;
                    int cur = static_cast<int>(i);
                    int via = link_end[i][0];
                    while (!visited[static_cast<std::size_t>(cur)]) {
                        visited[static_cast<std::size_t>(cur)] = 1;
                        const auto &l = links[static_cast<std::size_t>(via)];
                        cur = l[0] == cur ? l[1] : l[0];
                        const auto &ends = link_end[static_cast<std::size_t>(cur)];
                        via = ends[0] == via ? ends[1] : ends[0];
                    }
                }
                // States with the same new pairing merge, which keeps the state count bounded by
                // the number of pairings rather than 2^k.
                auto it = next_states.find(next_key);
                if (it == next_states.end()) {
                    if (next_states.size() >= max_states) {
                        throw too_wide();
                    }
                    it = next_states.emplace(next_key, Dense(width, 0)).first;
                }
                // The A-smoothing shifts the exponent by +1 and the B-smoothing by -1.
                accumulate(it->second, poly, s == 0 ? 1 : -1, loops);
            }
        }
        // The new generation replaces the old one.
        states.swap(next_states);
        frontier.swap(next_frontier);
    }
    // Every loop, the last one included, carried the factor d = -(A^2 + A^-2); the bracket
    // normalised to 1 on the unknot is the sum divided by d once.
    const Dense &total = states.begin()->second;
    const int n = static_cast<int>(width);
    Dense q(width, 0);
    // Divide by d = -(A^2 + A^-2) from the top down. total[i] = -q[i-2] - q[i+2] gives q[i-2] =
    // -total[i] - q[i+2].
    for (int i = n - 1; i >= 2; --i) {
        const std::int64_t above = i + 2 < n ? q[static_cast<std::size_t>(i + 2)] : 0;
        q[static_cast<std::size_t>(i - 2)] =
            checked_add(-total[static_cast<std::size_t>(i)], -above);
    }
    // Multiply back and compare every coefficient, so a remainder is caught instead of being
    // dropped.
    for (int i = 0; i < n; ++i) {
        const std::int64_t below = i >= 2 ? q[static_cast<std::size_t>(i - 2)] : 0;
        const std::int64_t above = i + 2 < n ? q[static_cast<std::size_t>(i + 2)] : 0;
        if (checked_add(-below, -above) != total[static_cast<std::size_t>(i)]) {
            throw std::runtime_error("jones_polynomial: bracket not divisible by the loop value");
        }
    }
    // V(t) = (-A^3)^(-w) <D> at A = t^(-1/4).
    int w = 0;
    for (const int sgn : g.sign) {
        w += sgn;
    }
    // (-1)^(-w) equals (-1)^w.
    const std::int64_t flip = (w % 2 == 0) ? 1 : -1;
    std::vector<std::pair<int, std::int64_t>> terms;
    for (int i = 0; i < n; ++i) {
        const std::int64_t c = q[static_cast<std::size_t>(i)];
        if (c == 0) {
            continue;
        }
        // The exponent of A in (-A^3)^(-w) q is the index minus offset minus 3w. With A =
        // t^(-1/4), A^e is t^(-e/4), so e = -8 gives t^2.
        const int e = i - offset - 3 * w;
        if (e % 4 != 0) {
            throw std::runtime_error("jones_polynomial: exponent not a multiple of 4");
        }
        terms.emplace_back(-e / 4, c * flip);
    }
    // Each index gives a different exponent, so the sorted terms fill distinct coefficient slots.
    std::sort(terms.begin(), terms.end());
    result.min_exponent = terms.front().first;
    result.coefficients.assign(
        static_cast<std::size_t>(terms.back().first - terms.front().first + 1), 0);
    for (const auto &[e, c] : terms) {
        result.coefficients[static_cast<std::size_t>(e - result.min_exponent)] = c;
    }
    return result;
}

namespace {

// Exact product check for the fraction-free elimination in symmetric_signature.
int128 checked_mul(int128 a, int128 b) {
    int128 r = 0;
    if (__builtin_mul_overflow(a, b, &r)) {
        throw std::overflow_error("knot_signature: Goeritz matrix entries exceed 127 bits");
    }
    return r;
}

// Signature of a non-singular symmetric integer matrix (row-major, n x n): fraction-free
// symmetric elimination gives the leading principal minors d_1 .. d_n of a congruent matrix,
// and the negative eigenvalues are the sign changes along 1, d_1, .., d_n. A zero pivot is
// replaced by a non-zero diagonal entry further down, or made non-zero by adding a row and
// column that meet it off the diagonal (both are congruences).
int symmetric_signature(std::vector<int128> a, int n) {
    // Row-major access into the local copy.
    const auto at = [&a, n](int r, int c) -> int128 & {
        return a[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(c)];
    };
    // previous is the last pivot. Bareiss's update divides by it exactly, and the first step
    // divides by 1.
    int128 previous = 1;
    int changes = 0;
    parallel::PollEvery poll;
    for (int k = 0; k < n; ++k) {
        poll.done(static_cast<std::size_t>(n - k) * static_cast<std::size_t>(n - k));
        // Swapping row and column k with j together is a congruence, so the signature is
        // unchanged.
        if (at(k, k) == 0) {
            int j = k + 1;
            while (j < n && at(j, j) == 0) {
                ++j;
            }
            if (j < n) {
                for (int c = 0; c < n; ++c) {
                    std::swap(at(k, c), at(j, c));
                }
                for (int r = 0; r < n; ++r) {
                    std::swap(at(r, k), at(r, j));
                }
            } else {
                // When both diagonal entries are zero, adding row j to row k and then column j to
                // column k makes the new at(k, k) equal 2 * at(k, j), which is non-zero. Entries
                // left of column k are no longer read, so the loops start at k.
                j = k + 1;
                while (j < n && at(k, j) == 0) {
                    ++j;
                }
                if (j == n) {
                    throw std::runtime_error("knot_signature: the Goeritz matrix is singular");
                }
                for (int c = k; c < n; ++c) {
                    at(k, c) += at(j, c);
                }
                for (int r = k; r < n; ++r) {
                    at(r, k) += at(r, j);
                }
            }
        }
        const int128 pivot = at(k, k);
        // Count the sign changes between consecutive leading minors.
        if ((pivot < 0) != (previous < 0)) {
            ++changes;
        }
        for (int i = k + 1; i < n; ++i) {
            for (int j = k + 1; j < n; ++j) {
                // Bareiss step: the division by the previous pivot is exact for integer matrices.
                at(i, j) =
                    (checked_mul(pivot, at(i, j)) - checked_mul(at(i, k), at(k, j))) / previous;
            }
        }
        previous = pivot;
    }
    // n - 2 * changes is the positive eigenvalue count minus the negative count; n = 0 gives 0.
    return n - 2 * changes;
}

} // namespace

// The signature of the simplified diagram; no crossings gives 0.
int knot_signature(const PDCode &input) {
    const GaussDiagram g = simplify_diagram(gauss_from_pd(input, "knot_signature"));
    const std::size_t k = g.sign.size();
    if (k == 0) {
        return 0;
    }
    if (k > static_cast<std::size_t>(signature_max_crossings)) {
        throw std::length_error("knot_signature: " + std::to_string(k) +
                                " crossings exceed the limit of " +
                                std::to_string(signature_max_crossings));
    }
    const PDCode pd = pd_from_gauss(g);
    // Slot 4y+r is position r of crossing y; corner 4y+r is the sector from position r to r+1
    // counter-clockwise. A face is traced by crossing an arc and turning to the next position.
    std::vector<int> first(2 * k + 1, -1);
    std::vector<int> partner(4 * k);
    for (std::size_t s = 0; s < 4 * k; ++s) {
        const int label = pd[s / 4][s % 4];
        int &f = first[static_cast<std::size_t>(label)];
        if (f < 0) {
            f = static_cast<int>(s);
        } else {
            partner[s] = f;
            partner[static_cast<std::size_t>(f)] = static_cast<int>(s);
        }
    }
    // The face traversal is the same orbit as in gauss_from_pd. Corner q, the sector after
    // position q, is assigned to the face being traced.
    std::vector<int> corner_face(4 * k, -1);
    std::vector<char> seen(4 * k, 0);
    int faces = 0;
    for (std::size_t s = 0; s < 4 * k; ++s) {
        if (seen[s]) {
            continue;
        }
        for (std::size_t t = s; !seen[t];) {
            seen[t] = 1;
            const int q = partner[t];
            corner_face[static_cast<std::size_t>(q)] = faces;
            t = static_cast<std::size_t>(q - q % 4 + (q % 4 + 1) % 4);
        }
        ++faces;
    }
    // Checkerboard colouring: neighbouring corners of a crossing lie in faces of opposite colour.
    std::vector<int> colour(static_cast<std::size_t>(faces), -1);
    // Colour propagates from the face of corner 0 until no face changes. Each face is coloured at
    // most once, so the loop ends.
    colour[static_cast<std::size_t>(corner_face[0])] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t c = 0; c < 4 * k; ++c) {
            const std::size_t next = c - c % 4 + (c % 4 + 1) % 4;
            int &a = colour[static_cast<std::size_t>(corner_face[c])];
            int &b = colour[static_cast<std::size_t>(corner_face[next])];
            if (a >= 0 && b < 0) {
                b = 1 - a;
                changed = true;
            } else if (b >= 0 && a < 0) {
                a = 1 - b;
                changed = true;
            }
        }
    }
    // Goeritz matrix on the faces of colour 0 (the last one dropped). A crossing whose colour-0
    // corners are 0 and 2 has eta = +1, else -1; the correction term sums eta over the crossings
    // whose sign equals eta (there the oriented smoothing joins the colour-1 corners).
    std::vector<int> index(static_cast<std::size_t>(faces), -1);
    int white = 0;
    for (int f = 0; f < faces; ++f) {
        if (colour[static_cast<std::size_t>(f)] == 0) {
            index[static_cast<std::size_t>(f)] = white++;
        }
    }
    std::vector<int128> goeritz(static_cast<std::size_t>(white * white), 0);
    int mu = 0;
    for (std::size_t y = 0; y < k; ++y) {
        // eta tells whether the colour-0 corners of crossing y are 0 and 2 or 1 and 3.
        const int eta = colour[static_cast<std::size_t>(corner_face[4 * y])] == 0 ? 1 : -1;
        const std::size_t r = eta > 0 ? 0 : 1;
        const int a = index[static_cast<std::size_t>(corner_face[4 * y + r])];
        const int b = index[static_cast<std::size_t>(corner_face[4 * y + r + 2])];
        // When both colour-0 corners lie in the same face the crossing adds nothing to the matrix,
        // though it may still count in mu.
        if (a != b) {
            goeritz[static_cast<std::size_t>(a * white + b)] -= eta;
            goeritz[static_cast<std::size_t>(b * white + a)] -= eta;
            goeritz[static_cast<std::size_t>(a * white + a)] += eta;
            goeritz[static_cast<std::size_t>(b * white + b)] += eta;
        }
        if (g.sign[y] == eta) {
            mu += eta;
        }
    }
    // Dropping the last colour-0 face leaves a (white-1) x (white-1) minor.
    const int n = white - 1;
    std::vector<int128> minor(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            minor[static_cast<std::size_t>(i * n + j)] =
                goeritz[static_cast<std::size_t>(i * white + j)];
        }
    }
    return symmetric_signature(minor, n) - mu;
}

} // namespace vkt
