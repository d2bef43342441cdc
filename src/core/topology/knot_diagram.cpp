#include "topology/knot_diagram.hpp"

#include "parallel/cancel.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace vkt {

namespace {

[[noreturn]] void fail(const char *caller, const std::string &what) {
    throw std::invalid_argument(std::string(caller) + ": " + what);
}

// Keeps the passages of the crossings not marked in `drop` and numbers the kept crossings
// 0 .. in order of their index.
GaussDiagram without(const GaussDiagram &g, const std::vector<char> &drop) {
    std::vector<int> new_id(g.sign.size(), -1);
    GaussDiagram out;
    for (std::size_t x = 0; x < g.sign.size(); ++x) {
        if (!drop[x]) {
            new_id[x] = static_cast<int>(out.sign.size());
            out.sign.push_back(g.sign[x]);
        }
    }
    for (std::size_t p = 0; p < g.crossing.size(); ++p) {
        const int id = new_id[static_cast<std::size_t>(g.crossing[p])];
        if (id >= 0) {
            out.crossing.push_back(id);
            out.over.push_back(g.over[p]);
        }
    }
    return out;
}

} // namespace

GaussDiagram gauss_from_pd(const PDCode &pd, const char *caller) {
    GaussDiagram g;
    const std::size_t k = pd.size();
    if (k == 0) {
        return g;
    }
    // Slot 4x+i is position i of crossing x; partner[s] is the slot at the arc's other end.
    std::vector<std::pair<int, int>> by_label;
    by_label.reserve(4 * k);
    for (std::size_t x = 0; x < k; ++x) {
        for (int i = 0; i < 4; ++i) {
            by_label.emplace_back(pd[x][static_cast<std::size_t>(i)], static_cast<int>(4 * x) + i);
        }
    }
    std::sort(by_label.begin(), by_label.end());
    std::vector<int> partner(4 * k);
    for (std::size_t i = 0; i < by_label.size(); i += 2) {
        const bool pair = by_label[i].first == by_label[i + 1].first;
        const bool single =
            !pair || (i + 2 < by_label.size() && by_label[i + 2].first == by_label[i].first);
        if (single) {
            fail(caller,
                 "pd label " + std::to_string(by_label[i].first) + " does not occur exactly twice");
        }
        partner[static_cast<std::size_t>(by_label[i].second)] = by_label[i + 1].second;
        partner[static_cast<std::size_t>(by_label[i + 1].second)] = by_label[i].second;
    }

    // Walk the knot from the under-strand arriving at crossing 0.
    std::vector<char> under_seen(k, 0);
    std::vector<int> over_entry(k, -1);
    int slot = 0;
    do {
        const int x = slot / 4;
        const int pos = slot % 4;
        const auto ux = static_cast<std::size_t>(x);
        if (pos == 2 || (pos == 0 && under_seen[ux]) || (pos % 2 == 1 && over_entry[ux] >= 0)) {
            fail(caller, "pd is not consistently oriented (crossing " + std::to_string(x) +
                             " is entered twice or through its outgoing under-strand)");
        }
        if (pos == 0) {
            under_seen[ux] = 1;
        } else {
            over_entry[ux] = pos;
        }
        g.crossing.push_back(x);
        g.over.push_back(pos == 0 ? 0 : 1);
        slot = partner[static_cast<std::size_t>(4 * x + (pos + 2) % 4)];
    } while (slot != 0);
    if (g.crossing.size() != 2 * k) {
        fail(caller, "pd has more than one component (a knot has one)");
    }
    g.sign.resize(k);
    for (std::size_t x = 0; x < k; ++x) {
        g.sign[x] = over_entry[x] == 3 ? 1 : -1;
    }

    // A connected 4-valent diagram on the sphere has K + 2 faces (Euler). A face is an orbit of
    // "cross the arc, then turn to the next position counter-clockwise".
    std::vector<char> seen(4 * k, 0);
    std::size_t faces = 0;
    for (std::size_t s = 0; s < 4 * k; ++s) {
        if (seen[s]) {
            continue;
        }
        ++faces;
        std::size_t t = s;
        while (!seen[t]) {
            seen[t] = 1;
            const int q = partner[t];
            t = static_cast<std::size_t>(q - q % 4 + (q % 4 + 1) % 4);
        }
    }
    if (faces != k + 2) {
        fail(caller, "pd is not planar (its counter-clockwise crossings do not fit on a sphere)");
    }
    return g;
}

PDCode pd_from_gauss(const GaussDiagram &g) {
    const int m = static_cast<int>(g.crossing.size());
    const std::size_t k = g.sign.size();
    std::vector<int> under(k, -1);
    std::vector<int> over(k, -1);
    for (int p = 0; p < m; ++p) {
        (g.over[static_cast<std::size_t>(p)]
             ? over
             : under)[static_cast<std::size_t>(g.crossing[static_cast<std::size_t>(p)])] = p;
    }
    const auto in = [m](int p) { return p == 0 ? m : p; };
    PDCode pd(k);
    for (std::size_t x = 0; x < k; ++x) {
        const int ui = in(under[x]);
        const int uo = under[x] + 1;
        const int oi = in(over[x]);
        const int oo = over[x] + 1;
        pd[x] = g.sign[x] > 0 ? PDCrossing{ui, oo, uo, oi} : PDCrossing{ui, oi, uo, oo};
    }
    return pd;
}

GaussDiagram simplify_diagram(GaussDiagram g) {
    parallel::PollEvery poll;
    for (;;) {
        const int m = static_cast<int>(g.crossing.size());
        const std::size_t k = g.sign.size();
        poll.done(static_cast<std::size_t>(m) * k / 4); // a pass looks for a move at each crossing
        if (m == 0) {
            return g;
        }
        std::vector<int> first(k, -1);
        std::vector<int> other(static_cast<std::size_t>(m));
        for (int p = 0; p < m; ++p) {
            int &f = first[static_cast<std::size_t>(g.crossing[static_cast<std::size_t>(p)])];
            if (f < 0) {
                f = p;
            } else {
                other[static_cast<std::size_t>(f)] = p;
                other[static_cast<std::size_t>(p)] = f;
            }
        }
        std::vector<char> drop(k, 0);
        bool found = false;
        // Nugatory crossing (a Reidemeister I kink is the case with nothing in between): the
        // passages strictly between its two passes meet no crossing outside that stretch.
        for (std::size_t x = 0; x < k && !found; ++x) {
            const int a = first[x];
            const int b = other[static_cast<std::size_t>(a)];
            bool closed = true;
            for (int p = a + 1; p < b && closed; ++p) {
                const int q = other[static_cast<std::size_t>(p)];
                closed = q > a && q < b;
            }
            if (closed) {
                drop[x] = 1;
                found = true;
            }
        }
        // Reidemeister II: two crossings met one after the other on both strands, with one
        // strand over at both. The two arcs between them bound a bigon on the sphere.
        for (int p = 0; p < m && !found; ++p) {
            const int q = (p + 1) % m;
            const auto up = static_cast<std::size_t>(p);
            const auto uq = static_cast<std::size_t>(q);
            if (g.crossing[up] == g.crossing[uq] || g.over[up] != g.over[uq]) {
                continue;
            }
            const int op = other[up];
            const int oq = other[uq];
            if (oq == (op + 1) % m || op == (oq + 1) % m) {
                drop[static_cast<std::size_t>(g.crossing[up])] = 1;
                drop[static_cast<std::size_t>(g.crossing[uq])] = 1;
                found = true;
            }
        }
        if (!found) {
            return g;
        }
        g = without(g, drop);
    }
}

PDCode simplify_pd(const PDCode &pd) {
    return pd_from_gauss(simplify_diagram(gauss_from_pd(pd, "simplify_pd")));
}

std::vector<int> crossing_signs(const PDCode &pd) {
    return gauss_from_pd(pd, "crossing_signs").sign;
}

int writhe(const PDCode &pd) {
    int w = 0;
    for (const int s : gauss_from_pd(pd, "writhe").sign) {
        w += s;
    }
    return w;
}

} // namespace vkt
