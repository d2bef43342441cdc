// Knot diagrams: checking the PD code, the planar embedding, simplification, connected
// summands and the Alexander polynomial on the unit circle.
#include "hypvol_internal.hpp"

#include "parallel/cancel.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>

namespace vkt::hypvol {

namespace {

[[noreturn]] void bad(const std::string &what) {
    throw std::invalid_argument("hyperbolic_volume_from_pd: " + what);
}

int mod(int a, int n) {
    return ((a % n) + n) % n;
}

// Keeps the passages whose crossing is not in `drop`, renumbering crossings by first passage.
Diagram without(const Diagram &d, const std::vector<char> &drop) {
    Diagram out;
    std::vector<int> id(d.crossings(), -1);
    for (std::size_t i = 0; i < d.crossing.size(); ++i) {
        const int x = d.crossing[i];
        if (drop[x])
            continue;
        if (id[x] < 0) {
            id[x] = static_cast<int>(out.first_left.size());
            out.first_left.push_back(d.first_left.empty() ? 0 : d.first_left[x]);
        }
        out.crossing.push_back(id[x]);
        out.over.push_back(d.over[i]);
    }
    if (d.first_left.empty())
        out.first_left.clear();
    return out;
}

// First and second passage of every crossing.
void passages_of(const Diagram &d, std::vector<int> &first, std::vector<int> &second) {
    const int k = d.crossings();
    first.assign(k, -1);
    second.assign(k, -1);
    for (int i = 0; i < static_cast<int>(d.crossing.size()); ++i) {
        const int x = d.crossing[i];
        (first[x] < 0 ? first[x] : second[x]) = i;
    }
}

// Face of every dart (face on the left: after dart h comes the dart just clockwise of its twin
// at the node where h ends); returns the number of faces.
int trace_faces(const std::vector<std::array<int, 4>> &rot, std::vector<int> &face) {
    const int darts = static_cast<int>(rot.size()) * 4;
    std::vector<int> node(darts), slot(darts);
    for (int x = 0; x < static_cast<int>(rot.size()); ++x)
        for (int j = 0; j < 4; ++j) {
            node[rot[x][j]] = x;
            slot[rot[x][j]] = j;
        }
    face.assign(darts, -1);
    int faces = 0;
    for (int start = 0; start < darts; ++start) {
        if (face[start] >= 0)
            continue;
        for (int h = start; face[h] < 0;) {
            face[h] = faces;
            const int tw = h ^ 1;
            h = rot[node[tw]][(slot[tw] + 3) % 4];
        }
        ++faces;
    }
    return faces;
}

// Interlacement bitsets: bit y of row x is set when y is passed exactly once between the two
// passages of x.
using Bits = std::vector<std::uint64_t>;
std::vector<Bits> interlacement(const Diagram &d) {
    const int k = d.crossings();
    const int words = (k + 63) / 64;
    std::vector<int> first, second;
    passages_of(d, first, second);
    std::vector<Bits> rows(k, Bits(words, 0));
    for (int x = 0; x < k; ++x)
        for (int i = first[x] + 1; i < second[x]; ++i) {
            const int y = d.crossing[i];
            rows[x][y / 64] ^= std::uint64_t{1} << (y % 64);
        }
    return rows;
}

bool test_bit(const Bits &b, int y) {
    return (b[y / 64] >> (y % 64)) & 1U;
}

int common_parity(const Bits &a, const Bits &b) {
    int p = 0;
    for (std::size_t w = 0; w < a.size(); ++w)
        p ^= std::popcount(a[w] & b[w]) & 1;
    return p;
}

} // namespace

Diagram diagram_from_pd(const std::vector<PdCrossing> &pd) {
    const std::int64_t k = static_cast<std::int64_t>(pd.size());
    const std::int64_t n = 2 * k;
    std::vector<int> count(static_cast<std::size_t>(n + 1), 0);
    for (const auto &c : pd)
        for (const auto v : c) {
            if (v < 1 || v > n)
                bad("label " + std::to_string(v) + " outside 1.." + std::to_string(n) +
                    " (2 x crossings)");
            ++count[static_cast<std::size_t>(v)];
        }
    for (std::int64_t v = 1; v <= n; ++v)
        if (count[static_cast<std::size_t>(v)] != 2)
            bad("label " + std::to_string(v) + " does not occur exactly twice");
    // arc label - 1 -> (crossing, over) where the arc ends
    std::vector<int> end_x(static_cast<std::size_t>(n), -1);
    std::vector<char> end_over(static_cast<std::size_t>(n), 0);
    for (std::int64_t x = 0; x < k; ++x) {
        const auto &c = pd[static_cast<std::size_t>(x)];
        if (c[2] != c[0] % n + 1 || c[3] != c[1] % n + 1)
            bad("crossing " + std::to_string(x) + " (" + std::to_string(c[0]) + ", " +
                std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " + std::to_string(c[3]) +
                ") does not run along the knot (out labels must follow the in labels)");
        for (int s = 0; s < 2; ++s) {
            const auto label = static_cast<std::size_t>(c[s] - 1);
            if (end_x[label] >= 0)
                bad("arc " + std::to_string(c[s]) + " enters two crossings");
            end_x[label] = static_cast<int>(x);
            end_over[label] = static_cast<char>(s == 1);
        }
    }
    Diagram d;
    std::vector<int> id(static_cast<std::size_t>(k), -1);
    int next = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        // passage i is where arc label i (0-based i - 1) ends
        const auto arc = static_cast<std::size_t>((i - 1 + n) % n);
        int &x = id[static_cast<std::size_t>(end_x[arc])];
        if (x < 0)
            x = next++;
        d.crossing.push_back(x);
        d.over.push_back(end_over[arc]);
    }
    return d;
}

void remove_kinks(Diagram &d) {
    for (bool changed = true; changed && !d.crossing.empty();) {
        changed = false;
        const int n = static_cast<int>(d.crossing.size());
        for (int i = 0; i < n; ++i)
            if (d.crossing[i] == d.crossing[(i + 1) % n]) {
                std::vector<char> drop(d.crossings(), 0);
                drop[d.crossing[i]] = 1;
                d = without(d, drop);
                changed = true;
                break;
            }
    }
}

std::vector<std::array<int, 4>> rotation(const Diagram &d) {
    const int n = static_cast<int>(d.crossing.size());
    std::vector<int> first, second;
    passages_of(d, first, second);
    std::vector<std::array<int, 4>> rot(d.crossings());
    for (int x = 0; x < d.crossings(); ++x) {
        const int p = first[x], q = second[x];
        const int in1 = 2 * mod(p - 1, n) + 1, out1 = 2 * p;
        const int in2 = 2 * mod(q - 1, n) + 1, out2 = 2 * q;
        std::array<int, 4> r = d.first_left[x] ? std::array<int, 4>{in1, in2, out1, out2}
                                               : std::array<int, 4>{in1, out2, out1, in2};
        // start at the incoming under dart
        const int under_in = d.over[p] ? in2 : in1;
        const int s = static_cast<int>(std::find(r.begin(), r.end(), under_in) - r.begin());
        for (int j = 0; j < 4; ++j)
            rot[x][j] = r[(s + j) % 4];
    }
    return rot;
}

std::vector<int> crossing_signs(const Diagram &d) {
    const int n = static_cast<int>(d.crossing.size());
    const auto rot = rotation(d);
    std::vector<int> over_pass(d.crossings());
    for (int i = 0; i < n; ++i)
        if (d.over[i])
            over_pass[d.crossing[i]] = i;
    std::vector<int> sign(d.crossings());
    for (int x = 0; x < d.crossings(); ++x) {
        const int over_in = 2 * mod(over_pass[x] - 1, n) + 1;
        sign[x] = rot[x][1] == over_in ? -1 : 1;
    }
    return sign;
}

void embed(Diagram &d) {
    // On a planar curve, g(x) = first_left(x) xor (parity of x's first passage) satisfies, for
    // every interlaced pair (x, y),  g(x) xor g(y) = 1 xor parity(|I(x) & I(y)|)  (I: the
    // crossings interlaced with one): the pairs sharing an even number form a cut of the
    // interlacement graph. Each component is fixed by one choice (a mirror image of that
    // summand), so one breadth-first pass over interlaced pairs decides every crossing. The
    // result is checked by Euler's formula (faces = crossings + 2); the other constant is
    // tried as well, so no convention slip can pass a non-planar answer.
    const int k = d.crossings();
    const auto rows = interlacement(d);
    for (int c = 1; c >= 0; --c) {
        std::vector<int> left(k, -1);
        bool ok = true;
        std::vector<int> queue;
        for (int root = 0; root < k && ok; ++root) {
            if (left[root] >= 0)
                continue;
            left[root] = 0;
            queue.assign(1, root);
            for (std::size_t h = 0; h < queue.size() && ok; ++h) {
                const int x = queue[h];
                for (int y = 0; y < k; ++y) {
                    if (!test_bit(rows[x], y))
                        continue;
                    const int want = left[x] ^ common_parity(rows[x], rows[y]) ^ c;
                    if (left[y] < 0) {
                        left[y] = want;
                        queue.push_back(y);
                    } else if (left[y] != want) {
                        ok = false;
                        break;
                    }
                }
            }
        }
        if (!ok)
            continue;
        std::vector<int> first, second;
        passages_of(d, first, second);
        d.first_left.assign(k, 0);
        for (int x = 0; x < k; ++x)
            d.first_left[x] = static_cast<char>(left[x] ^ (first[x] & 1));
        std::vector<int> face;
        if (trace_faces(rotation(d), face) == k + 2)
            return;
    }
    d.first_left.clear();
    bad("the PD code has no planar diagram");
}

std::vector<Diagram> prime_summands(Diagram d) {
    // nugatory crossings (and kinks) are interlaced with nothing; a bigon whose one arc is over
    // at both ends is a Reidemeister II pair
    parallel::PollEvery poll;
    for (;;) {
        const int k = d.crossings();
        if (k == 0)
            return {};
        poll.done(static_cast<std::size_t>(k) * static_cast<std::size_t>(k));
        const auto rows = interlacement(d);
        std::vector<char> drop(k, 0);
        bool any = false;
        for (int x = 0; x < k; ++x) {
            bool lonely = true;
            for (const auto w : rows[x])
                lonely = lonely && w == 0;
            if (lonely) {
                drop[x] = 1;
                any = true;
                break;
            }
        }
        if (!any) {
            std::vector<int> face;
            const auto rot = rotation(d);
            const int faces = trace_faces(rot, face);
            std::vector<int> size(faces, 0), some(faces, -1);
            for (int h = 0; h < 4 * k; ++h) {
                ++size[face[h]];
                some[face[h]] = h;
            }
            const int n = 2 * k;
            for (int f = 0; f < faces && !any; ++f) {
                if (size[f] != 2)
                    continue;
                const int arc = some[f] / 2;
                const int a = d.crossing[arc], b = d.crossing[(arc + 1) % n];
                if (a != b && d.over[arc] == d.over[(arc + 1) % n]) {
                    drop[a] = drop[b] = 1;
                    any = true;
                }
            }
        }
        if (!any)
            break;
        d = without(d, drop);
    }
    // connected summands: components of the interlacement graph
    const int k = d.crossings();
    const auto rows = interlacement(d);
    std::vector<int> comp(k, -1);
    int comps = 0;
    for (int root = 0; root < k; ++root) {
        if (comp[root] >= 0)
            continue;
        std::vector<int> queue{root};
        comp[root] = comps;
        for (std::size_t h = 0; h < queue.size(); ++h)
            for (int y = 0; y < k; ++y)
                if (comp[y] < 0 && test_bit(rows[queue[h]], y)) {
                    comp[y] = comps;
                    queue.push_back(y);
                }
        ++comps;
    }
    if (comps == 1)
        return {d};
    std::vector<Diagram> out;
    for (int c = 0; c < comps; ++c) {
        std::vector<char> drop(k);
        for (int x = 0; x < k; ++x)
            drop[x] = static_cast<char>(comp[x] != c);
        for (auto &s : prime_summands(without(d, drop)))
            out.push_back(std::move(s));
    }
    return out;
}

std::vector<Diagram> reduce_by_triangle_moves(const Diagram &d, int moves, std::mt19937_64 &rng) {
    Diagram cur = d;
    const int k0 = d.crossings();
    for (int m = 0; m < moves; ++m) {
        const int k = cur.crossings();
        const int n = 2 * k;
        std::vector<int> face;
        const int faces = trace_faces(rotation(cur), face);
        std::vector<std::vector<int>> arcs(faces);
        for (int h = 0; h < 4 * k; ++h)
            arcs[face[h]].push_back(h / 2);
        // triangles one of whose sides runs over (or under) both others: Reidemeister III
        std::vector<int> triangles;
        for (int f = 0; f < faces; ++f) {
            if (arcs[f].size() != 3)
                continue;
            bool movable = false, distinct = true;
            for (const int a : arcs[f]) {
                const int b = (a + 1) % n;
                distinct = distinct && cur.crossing[a] != cur.crossing[b];
                movable = movable || cur.over[a] == cur.over[b];
            }
            if (movable && distinct)
                triangles.push_back(f);
        }
        if (triangles.empty())
            break;
        const int f =
            triangles[std::uniform_int_distribution<std::size_t>(0, triangles.size() - 1)(rng)];
        // the move reverses the order of the two crossings along each side of the triangle
        Diagram next = cur;
        for (const int a : arcs[f]) {
            const int b = (a + 1) % n;
            std::swap(next.crossing[a], next.crossing[b]);
            std::swap(next.over[a], next.over[b]);
        }
        next = without(next, std::vector<char>(k, 0)); // crossings renumbered by first passage
        try {
            embed(next);
        } catch (const std::invalid_argument &) {
            continue; // not expected: the move keeps the diagram planar
        }
        std::vector<Diagram> parts = prime_summands(next);
        if (parts.size() != 1 || parts[0].crossings() < k0)
            return parts;
        cur = std::move(parts[0]);
    }
    return {cur};
}

double alexander_modulus(const Diagram &d, double theta) {
    const int k = d.crossings();
    if (k == 0)
        return 1.0;
    const int n = 2 * k;
    const auto sign = crossing_signs(d);
    // Wirtinger arcs run from one under passage to the next; arc j starts after the j-th
    // under passage (counted from the first under passage)
    int start = 0;
    while (!(d.over[start] == 0))
        ++start;
    std::vector<int> arc_of(n);
    int arc = 0;
    for (int s = 1; s <= n; ++s) {
        const int i = (start + s) % n;
        arc_of[i] = arc; // the arc through passage i (for an under passage: the incoming one)
        if (!d.over[i])
            arc = (arc + 1) % k;
    }
    const cplx t = std::polar(1.0, theta);
    std::vector<cplx> m(static_cast<std::size_t>(k) * k, 0.0);
    for (int i = 0; i < n; ++i) {
        if (d.over[i])
            continue;
        const int x = d.crossing[i];
        const int in = arc_of[i];
        const int out = (in + 1) % k;
        int over = -1;
        for (int j = 0; j < n; ++j)
            if (d.over[j] && d.crossing[j] == x)
                over = arc_of[j];
        cplx *row = &m[static_cast<std::size_t>(x) * k];
        if (sign[x] > 0) {
            row[over] += 1.0 - t;
            row[in] += t;
            row[out] -= 1.0;
        } else {
            row[over] += t - 1.0;
            row[in] += 1.0;
            row[out] -= t;
        }
    }
    // |det| of the minor without the last row and column, by LU with partial pivoting
    const int r = k - 1;
    double log_det = 0.0;
    parallel::PollEvery poll;
    for (int col = 0; col < r; ++col) {
        poll.done(static_cast<std::size_t>(r - col) * static_cast<std::size_t>(r - col));
        int piv = col;
        for (int i = col + 1; i < r; ++i)
            if (std::abs(m[i * k + col]) > std::abs(m[piv * k + col]))
                piv = i;
        if (std::abs(m[piv * k + col]) == 0.0)
            return 0.0;
        if (piv != col)
            for (int j = 0; j < r; ++j)
                std::swap(m[piv * k + j], m[col * k + j]);
        const cplx p = m[col * k + col];
        log_det += std::log(std::abs(p));
        for (int i = col + 1; i < r; ++i) {
            const cplx f = m[i * k + col] / p;
            if (f == 0.0)
                continue;
            for (int j = col; j < r; ++j)
                m[i * k + j] -= f * m[col * k + j];
        }
    }
    return std::exp(log_det);
}

std::optional<std::array<int, 2>> torus_alexander_match(const Diagram &d) {
    // |Delta_T(p,q)(e^{i theta})| = |sin(pq theta/2) sin(theta/2) / (sin(p theta/2) sin(q
    // theta/2))|; a torus knot T(p, q), p < q, has crossing number q (p - 1), which no diagram
    // undercuts
    const std::array<double, 3> thetas{0.7130, 1.9270, 2.6410};
    std::array<double, 3> got{};
    for (int i = 0; i < 3; ++i)
        got[i] = alexander_modulus(d, thetas[i]);
    const int k = d.crossings();
    for (int p = 2; (p - 1) * (p + 1) <= k; ++p)
        for (int q = p + 1; q * (p - 1) <= k; ++q) {
            if (std::gcd(p, q) != 1)
                continue;
            bool match = true;
            for (int i = 0; i < 3 && match; ++i) {
                const double h = thetas[i] / 2;
                const double want = std::abs(std::sin(p * q * h) * std::sin(h) /
                                             (std::sin(p * h) * std::sin(q * h)));
                match = std::abs(got[i] - want) <= 1e-7 * std::max(1.0, want);
            }
            if (match)
                return std::array<int, 2>{p, q};
        }
    return std::nullopt;
}

} // namespace vkt::hypvol
