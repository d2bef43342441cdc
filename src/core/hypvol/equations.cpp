// Gluing equations of an ideal triangulation: one per edge class, and the completeness
// equations of two essential curves on the cusp torus (found by a tree-cotree split).
#include "hypvol_internal.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace vkt::hypvol {

namespace {

constexpr int edge_index(int a, int b) {
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return lo == 0 ? hi - 1 : (lo == 1 ? hi + 1 : 5);
}
// which of z, z' = 1/(1-z), z'' = 1 - 1/z sits on each local edge (01 02 03 12 13 23)
constexpr std::array<int, 6> edge_shape{0, 1, 2, 2, 1, 0};
// log z = (1, 0, 0); log z' = -log(1 - z); log z'' = log(1 - z) - log z + i pi
constexpr std::array<std::array<int, 3>, 3> shape_terms{{{1, 0, 0}, {0, -1, 0}, {-1, 1, 1}}};

struct Builder {
    std::map<int, std::array<int, 2>> coef;
    int c = 0;
    void add(int t, int shape, int sign) {
        auto &ab = coef[t];
        ab[0] += sign * shape_terms[shape][0];
        ab[1] += sign * shape_terms[shape][1];
        c += sign * shape_terms[shape][2];
    }
    Equation done(int target) const {
        Equation e;
        for (const auto &[t, ab] : coef)
            if (ab[0] != 0 || ab[1] != 0)
                e.terms.push_back({t, ab[0], ab[1]});
        e.c = c;
        e.target = target;
        return e;
    }
};

} // namespace

std::vector<Equation> gluing_equations(const Triangulation &tr, int &edge_count) {
    const int n = tr.size();
    // edge classes
    UnionFind euf(6 * n);
    for (int t = 0; t < n; ++t)
        for (int f = 0; f < 4; ++f)
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    if (a != f && b != f)
                        euf.unite(6 * t + edge_index(a, b),
                                  6 * tr.nb[t][f] + edge_index(tr.gl[t][f][a], tr.gl[t][f][b]));
    std::vector<int> slot(6 * n, -1);
    std::vector<Builder> edges;
    for (int t = 0; t < n; ++t)
        for (int j = 0; j < 6; ++j) {
            const int r = euf.find(6 * t + j);
            if (slot[r] < 0) {
                slot[r] = static_cast<int>(edges.size());
                edges.emplace_back();
            }
            edges[slot[r]].add(t, edge_shape[j], 1);
        }
    std::vector<Equation> eqs;
    for (const auto &b : edges)
        eqs.push_back(b.done(2));
    edge_count = static_cast<int>(eqs.size());

    // cusp triangles (t, v) = 4t + v; side w of (t, v) is its part of face w of t
    auto tri = [](int t, int v) { return 4 * t + v; };
    auto side_key = [](int t, int v, int w, int u, int pv, int pw) {
        return std::min(16 * t + 4 * v + w, 16 * u + 4 * pv + pw);
    };
    struct Parent {
        int tri = -2, side = -1, own = -1; // parent triangle, its side, own side towards it
    };
    std::vector<Parent> parent(4 * n);
    std::set<int> tree;
    std::vector<int> order{tri(0, 0)};
    parent[0].tri = -1;
    for (std::size_t h = 0; h < order.size(); ++h) {
        const int t = order[h] / 4, v = order[h] % 4;
        for (int w = 0; w < 4; ++w) {
            if (w == v)
                continue;
            const int u = tr.nb[t][w], pv = tr.gl[t][w][v], pw = tr.gl[t][w][w];
            if (parent[tri(u, pv)].tri != -2)
                continue;
            parent[tri(u, pv)] = {order[h], w, pw};
            tree.insert(side_key(t, v, w, u, pv, pw));
            order.push_back(tri(u, pv));
        }
    }
    if (static_cast<int>(order.size()) != 4 * n)
        throw std::runtime_error("hyperbolic_volume_from_pd: the cusp is not connected");
    // corners (t, v, c) = 16t + 4v + c, identified across sides
    UnionFind corner(16 * n);
    for (int t = 0; t < n; ++t)
        for (int v = 0; v < 4; ++v)
            for (int w = 0; w < 4; ++w) {
                if (w == v)
                    continue;
                const int u = tr.nb[t][w], pv = tr.gl[t][w][v];
                for (int c = 0; c < 4; ++c)
                    if (c != v && c != w)
                        corner.unite(16 * t + 4 * v + c, 16 * u + 4 * pv + tr.gl[t][w][c]);
            }
    UnionFind primal(16 * n);
    std::set<int> seen;
    std::vector<std::array<int, 6>> leftover;
    for (int t = 0; t < n; ++t)
        for (int v = 0; v < 4; ++v)
            for (int w = 0; w < 4; ++w) {
                if (w == v)
                    continue;
                const int u = tr.nb[t][w], pv = tr.gl[t][w][v], pw = tr.gl[t][w][w];
                const int key = side_key(t, v, w, u, pv, pw);
                if (tree.count(key) || !seen.insert(key).second)
                    continue;
                int cs[2], m = 0;
                for (int c = 0; c < 4; ++c)
                    if (c != v && c != w)
                        cs[m++] = c;
                if (!primal.unite(corner.find(16 * t + 4 * v + cs[0]),
                                  corner.find(16 * t + 4 * v + cs[1])))
                    leftover.push_back({t, v, w, u, pv, pw});
            }
    if (leftover.size() != 2)
        throw std::runtime_error("hyperbolic_volume_from_pd: the cusp is not a torus");

    // path to the root: (triangle, own side towards the parent, parent's side towards it)
    auto path = [&](int x) {
        std::vector<std::array<int, 3>> out;
        for (;;) {
            const Parent &p = parent[x];
            if (p.tri < 0) {
                out.push_back({x, -1, -1});
                return out;
            }
            out.push_back({x, p.own, p.side});
            x = p.tri;
        }
    };
    for (const auto &[t, v, w, u2, pv, pw] : leftover) {
        // the curve leaves (t, v) by side w into (u2, pv), entering by pw, and returns along
        // the tree: up to the lowest common ancestor, then down to (t, v)
        const auto path_b = path(tri(u2, pv));
        const auto path_a = path(tri(t, v));
        std::set<int> on_a;
        for (const auto &s : path_a)
            on_a.insert(s[0]);
        std::vector<std::array<int, 3>> steps; // (triangle, side in, side out)
        std::size_t nb = 0;
        while (!on_a.count(path_b[nb][0]))
            ++nb;
        const int lca = path_b[nb][0];
        int entry = pw;
        for (std::size_t i = 0; i < nb; ++i) {
            steps.push_back({path_b[i][0], entry, path_b[i][1]});
            entry = path_b[i][2];
        }
        std::size_t na = 0;
        while (path_a[na][0] != lca)
            ++na;
        if (na > 0) {
            steps.push_back({lca, entry, path_a[na - 1][2]});
            for (std::size_t i = na - 1; i > 0; --i)
                steps.push_back({path_a[i][0], path_a[i][1], path_a[i - 1][2]});
            steps.push_back({tri(t, v), path_a[0][1], w});
        } else {
            steps.push_back({tri(t, v), entry, w});
        }
        Builder b;
        for (const auto &[x, s_in, s_out] : steps) {
            const int tt = x / 4, vv = x % 4;
            int c = 0;
            while (c == vv || c == s_in || c == s_out)
                ++c;
            const bool left = permutation_parity({vv, c, s_out, s_in}) == 0;
            b.add(tt, edge_shape[edge_index(vv, c)], left ? 1 : -1);
        }
        eqs.push_back(b.done(0));
    }
    return eqs;
}

} // namespace vkt::hypvol
