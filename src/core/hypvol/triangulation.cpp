// Ideal triangulations: the octahedral decomposition of a diagram, removal of its finite
// vertices, and the 2-3, 3-2 and 2-0 moves.
#include "hypvol_internal.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace vkt::hypvol {

namespace {

constexpr std::array<std::array<int, 2>, 6> edge_ends{
    {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
constexpr int edge_id(int a, int b) {
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return lo == 0 ? hi - 1 : (lo == 1 ? hi + 1 : 5);
}

Perm inverse(const Perm &p) {
    Perm q{};
    for (int i = 0; i < 4; ++i)
        q[p[i]] = i;
    return q;
}

// Union-find on 4t + v.
UnionFind vertex_classes(const Triangulation &tr) {
    UnionFind uf(4 * tr.size());
    for (int t = 0; t < tr.size(); ++t)
        for (int f = 0; f < 4; ++f)
            for (int v = 0; v < 4; ++v)
                if (v != f)
                    uf.unite(4 * t + v, 4 * tr.nb[t][f] + tr.gl[t][f][v]);
    return uf;
}

// Union-find on 6t + local edge.
UnionFind edge_classes(const Triangulation &tr) {
    UnionFind uf(6 * tr.size());
    for (int t = 0; t < tr.size(); ++t)
        for (int f = 0; f < 4; ++f) {
            const int u = tr.nb[t][f];
            const Perm &p = tr.gl[t][f];
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    if (a != f && b != f)
                        uf.unite(6 * t + edge_id(a, b), 6 * u + edge_id(p[a], p[b]));
        }
    return uf;
}

// Edge classes as lists of (tetrahedron, local edge), in order of first appearance.
std::vector<std::vector<std::array<int, 2>>> edge_members(const Triangulation &tr) {
    UnionFind uf = edge_classes(tr);
    std::vector<int> slot(6 * tr.size(), -1);
    std::vector<std::vector<std::array<int, 2>>> out;
    for (int t = 0; t < tr.size(); ++t)
        for (int j = 0; j < 6; ++j) {
            const int r = uf.find(6 * t + j);
            if (slot[r] < 0) {
                slot[r] = static_cast<int>(out.size());
                out.emplace_back();
            }
            out[slot[r]].push_back({t, j});
        }
    return out;
}

int face_key(const Triangulation &tr, int t, int f) {
    const int other = 4 * tr.nb[t][f] + tr.gl[t][f][f];
    return std::min(4 * t + f, other);
}

// Keeps the tetrahedra not in `gone`; neighbours in `gone` become -1 (to be rewritten).
Triangulation keep_others(const Triangulation &tr, const std::vector<char> &gone,
                          std::vector<int> &index) {
    index.assign(tr.size(), -1);
    Triangulation out;
    for (int t = 0; t < tr.size(); ++t)
        if (!gone[t]) {
            index[t] = out.size();
            out.nb.push_back(tr.nb[t]);
            out.gl.push_back(tr.gl[t]);
        }
    for (auto &row : out.nb)
        for (auto &u : row)
            u = index[u];
    return out;
}

bool all_odd(const Triangulation &tr) {
    for (int t = 0; t < tr.size(); ++t)
        for (int f = 0; f < 4; ++f)
            if (tr.nb[t][f] < 0 || permutation_parity(tr.gl[t][f]) != 1)
                return false;
    return true;
}

// Collapses the edge class `members`; nullopt when that would pinch the manifold.
std::optional<Triangulation> collapse_edge(const Triangulation &tr,
                                           const std::vector<std::array<int, 2>> &members) {
    std::vector<std::array<int, 2>> ends(tr.size(), {-1, -1});
    std::vector<char> in(tr.size(), 0);
    std::vector<int> order;
    for (const auto &[t, j] : members) {
        if (in[t])
            return std::nullopt; // the edge meets a tetrahedron twice
        in[t] = 1;
        ends[t] = edge_ends[j];
        order.push_back(t);
    }
    // triangles around the edge: their two other edges become one; tetrahedra: their two faces
    // away from the edge become one. A cycle in either would pinch the manifold.
    UnionFind euf = edge_classes(tr);
    UnionFind edge_uf(6 * tr.size()), face_uf(4 * tr.size());
    std::unordered_set<int> triangles;
    for (const int t : order) {
        const auto [a, b] = ends[t];
        int cd[2], m = 0;
        for (int v = 0; v < 4; ++v)
            if (v != a && v != b)
                cd[m++] = v;
        for (int s = 0; s < 2; ++s) {
            const int w = cd[s], opposite = cd[1 - s];
            if (!triangles.insert(face_key(tr, t, opposite)).second)
                continue;
            if (!edge_uf.unite(euf.find(6 * t + edge_id(a, w)), euf.find(6 * t + edge_id(b, w))))
                return std::nullopt;
        }
        if (!face_uf.unite(face_key(tr, t, a), face_key(tr, t, b)))
            return std::nullopt;
    }
    std::vector<int> index;
    Triangulation out = keep_others(tr, in, index);
    std::unordered_set<int> done;
    for (const int t : order) {
        for (const int f : {ends[t][0], ends[t][1]}) {
            const int u = tr.nb[t][f];
            if (in[u])
                continue;
            const Perm &p = tr.gl[t][f];
            const int start_face = p[f];
            if (done.count(4 * u + start_face))
                continue;
            // walk through the collapsing tetrahedra; sigma maps vertices of u to the current one
            Perm sigma = inverse(p);
            int cur = t, cur_face = f;
            int end_t = -1, end_face = -1;
            for (int guard = 0; guard <= tr.size(); ++guard) {
                const auto [ca, cb] = ends[cur];
                const int other = cur_face == ca ? cb : ca;
                Perm tau{0, 1, 2, 3};
                std::swap(tau[ca], tau[cb]);
                const Perm &q = tr.gl[cur][other];
                Perm next{};
                for (int v = 0; v < 4; ++v)
                    next[v] = q[tau[sigma[v]]];
                sigma = next;
                const int nxt = tr.nb[cur][other];
                const int arrive = q[other];
                if (!in[nxt]) {
                    end_t = nxt;
                    end_face = arrive;
                    break;
                }
                cur = nxt;
                cur_face = arrive;
            }
            if (end_t < 0)
                return std::nullopt;
            out.nb[index[u]][start_face] = index[end_t];
            out.gl[index[u]][start_face] = sigma;
            out.nb[index[end_t]][end_face] = index[u];
            out.gl[index[end_t]][end_face] = inverse(sigma);
            done.insert(4 * u + start_face);
            done.insert(4 * end_t + end_face);
        }
    }
    if (out.size() == 0 || !all_odd(out))
        return std::nullopt;
    return out;
}

// Vertex names of a set of tetrahedra, identified across the faces they share; each
// tetrahedron must see four distinct names.
bool region_names(const Triangulation &tr, const std::vector<int> &tets,
                  std::map<int, std::array<int, 4>> &names) {
    std::vector<char> in(tr.size(), 0);
    for (const int t : tets)
        in[t] = 1;
    std::unordered_map<int, int> local;
    std::vector<int> key;
    for (const int t : tets)
        for (int v = 0; v < 4; ++v) {
            local[4 * t + v] = static_cast<int>(key.size());
            key.push_back(4 * t + v);
        }
    UnionFind uf(static_cast<int>(key.size()));
    for (const int t : tets)
        for (int f = 0; f < 4; ++f) {
            const int u = tr.nb[t][f];
            if (!in[u])
                continue;
            for (int v = 0; v < 4; ++v)
                if (v != f)
                    uf.unite(local[4 * t + v], local[4 * u + tr.gl[t][f][v]]);
        }
    names.clear();
    for (const int t : tets) {
        std::array<int, 4> row{};
        for (int v = 0; v < 4; ++v)
            row[v] = uf.find(local[4 * t + v]);
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                if (row[a] == row[b])
                    return false;
        names[t] = row;
    }
    return true;
}

using Key = std::array<int, 3>;
Key face_names(const std::array<int, 4> &tet, int f) {
    Key k{};
    int m = 0;
    for (int v = 0; v < 4; ++v)
        if (v != f)
            k[m++] = tet[v];
    std::sort(k.begin(), k.end());
    return k;
}

// Replaces the tetrahedra `old` (vertex names `names`) by `fresh` (4-tuples of names): faces
// shared by two new tetrahedra are glued name to name, the others take over the gluing of the
// old face with the same names. Each new tetrahedron is reordered to be positively oriented.
std::optional<Triangulation> replace(const Triangulation &tr, const std::vector<int> &old,
                                     const std::map<int, std::array<int, 4>> &names,
                                     std::vector<std::array<int, 4>> fresh) {
    std::vector<char> gone(tr.size(), 0);
    for (const int t : old)
        gone[t] = 1;
    std::map<Key, std::array<int, 2>> outer;
    for (const int t : old)
        for (int f = 0; f < 4; ++f) {
            if (gone[tr.nb[t][f]])
                continue;
            if (!outer.emplace(face_names(names.at(t), f), std::array<int, 2>{t, f}).second)
                return std::nullopt;
        }
    std::map<Key, std::vector<int>> users;
    for (int i = 0; i < static_cast<int>(fresh.size()); ++i)
        for (int f = 0; f < 4; ++f)
            users[face_names(fresh[i], f)].push_back(i);
    std::size_t single = 0;
    for (const auto &[key, who] : users) {
        const bool is_outer = outer.count(key) > 0;
        if (who.size() > 2 || (who.size() == 1 && !is_outer) || (who.size() == 2 && is_outer))
            return std::nullopt;
        single += who.size() == 1;
    }
    if (single != outer.size())
        return std::nullopt;
    std::vector<int> index;
    Triangulation out = keep_others(tr, gone, index);
    const int base = out.size();
    out.nb.resize(base + fresh.size());
    out.gl.resize(base + fresh.size());

    auto outer_perm = [&](int i, int f, int &u) {
        const auto &tet = fresh[i];
        const auto [t, g] = outer.at(face_names(tet, f));
        const auto &nm = names.at(t);
        u = tr.nb[t][g];
        const Perm &p = tr.gl[t][g];
        Perm perm{};
        for (int v = 0; v < 4; ++v) {
            if (v == f) {
                perm[v] = p[g];
                continue;
            }
            const int slot = static_cast<int>(std::find(nm.begin(), nm.end(), tet[v]) - nm.begin());
            perm[v] = p[slot];
        }
        return perm;
    };
    for (int i = 0; i < static_cast<int>(fresh.size()); ++i) {
        int f = 0;
        while (users[face_names(fresh[i], f)].size() != 1)
            ++f;
        int u = 0;
        if (permutation_parity(outer_perm(i, f, u)) == 0)
            std::swap(fresh[i][2], fresh[i][3]);
    }
    for (int i = 0; i < static_cast<int>(fresh.size()); ++i)
        for (int f = 0; f < 4; ++f) {
            const auto &who = users[face_names(fresh[i], f)];
            if (who.size() == 2) {
                const int j = who[0] == i ? who[1] : who[0];
                const auto &other = fresh[j];
                const Key key = face_names(fresh[i], f);
                int far = 0;
                while (std::find(key.begin(), key.end(), other[far]) != key.end())
                    ++far;
                Perm perm{};
                for (int v = 0; v < 4; ++v)
                    perm[v] =
                        v == f
                            ? far
                            : static_cast<int>(std::find(other.begin(), other.end(), fresh[i][v]) -
                                               other.begin());
                out.nb[base + i][f] = base + j;
                out.gl[base + i][f] = perm;
            } else {
                int u = 0;
                const Perm perm = outer_perm(i, f, u);
                const int target = index[u];
                out.nb[base + i][f] = target;
                out.gl[base + i][f] = perm;
                out.nb[target][perm[f]] = base + i;
                out.gl[target][perm[f]] = inverse(perm);
            }
        }
    if (!all_odd(out))
        return std::nullopt;
    return out;
}

std::optional<Triangulation> two_three(const Triangulation &tr, int t, int f) {
    const int u = tr.nb[t][f];
    if (u == t)
        return std::nullopt;
    std::map<int, std::array<int, 4>> names;
    if (!region_names(tr, {t, u}, names))
        return std::nullopt;
    const int a = names[t][f];
    const int b = names[u][tr.gl[t][f][f]];
    if (a == b)
        return std::nullopt;
    int xyz[3], m = 0;
    for (int v = 0; v < 4; ++v)
        if (v != f)
            xyz[m++] = names[t][v];
    return replace(tr, {t, u}, names,
                   {{a, b, xyz[0], xyz[1]}, {a, b, xyz[1], xyz[2]}, {a, b, xyz[2], xyz[0]}});
}

bool edge_region(const Triangulation &tr, const std::vector<std::array<int, 2>> &members,
                 std::size_t degree, std::vector<int> &tets,
                 std::map<int, std::array<int, 4>> &names) {
    if (members.size() != degree)
        return false;
    tets.clear();
    for (const auto &m : members) {
        if (std::find(tets.begin(), tets.end(), m[0]) != tets.end())
            return false;
        tets.push_back(m[0]);
    }
    return region_names(tr, tets, names);
}

std::optional<Triangulation> three_two(const Triangulation &tr,
                                       const std::vector<std::array<int, 2>> &members) {
    std::vector<int> tets;
    std::map<int, std::array<int, 4>> names;
    if (!edge_region(tr, members, 3, tets, names))
        return std::nullopt;
    const auto [t, j] = members[0];
    const int a = names[t][edge_ends[j][0]], b = names[t][edge_ends[j][1]];
    std::set<int> rest;
    for (const int tt : tets)
        for (const int nm : names[tt])
            if (nm != a && nm != b)
                rest.insert(nm);
    if (rest.size() != 3)
        return std::nullopt;
    auto it = rest.begin();
    const int x = *it++, y = *it++, z = *it;
    return replace(tr, tets, names, {{a, x, y, z}, {b, x, y, z}});
}

// The four tetrahedra around an edge of degree 4 replaced by the four around the diagonal
// `which` (0 or 1) of its link square: the size stays, the neighbourhood changes.
std::optional<Triangulation> four_four(const Triangulation &tr,
                                       const std::vector<std::array<int, 2>> &members, int which) {
    std::vector<int> tets;
    std::map<int, std::array<int, 4>> names;
    if (!edge_region(tr, members, 4, tets, names))
        return std::nullopt;
    const auto [t0, j0] = members[0];
    const int a = names[t0][edge_ends[j0][0]], b = names[t0][edge_ends[j0][1]];
    // the link square: each tetrahedron holds one of its sides
    std::map<int, std::vector<int>> side;
    for (const int t : tets) {
        int xy[2], m = 0;
        for (const int nm : names[t])
            if (nm != a && nm != b) {
                if (m == 2)
                    return std::nullopt;
                xy[m++] = nm;
            }
        if (m != 2)
            return std::nullopt;
        side[xy[0]].push_back(xy[1]);
        side[xy[1]].push_back(xy[0]);
    }
    if (side.size() != 4)
        return std::nullopt;
    for (const auto &[v, ends] : side)
        if (ends.size() != 2)
            return std::nullopt;
    std::array<int, 4> ring{};
    ring[0] = side.begin()->first;
    ring[1] = side.begin()->second[0];
    for (int i = 2; i < 4; ++i) {
        const auto &nx = side[ring[i - 1]];
        ring[i] = nx[0] == ring[i - 2] ? nx[1] : nx[0];
    }
    if (std::find(side[ring[3]].begin(), side[ring[3]].end(), ring[0]) == side[ring[3]].end())
        return std::nullopt;
    const int p = ring[which], q = ring[which + 2], r = ring[which + 1], s = ring[(which + 3) % 4];
    return replace(tr, tets, names, {{p, q, a, r}, {p, q, r, b}, {p, q, b, s}, {p, q, s, a}});
}

std::optional<Triangulation> two_zero(const Triangulation &tr,
                                      const std::vector<std::array<int, 2>> &members) {
    std::vector<int> tets;
    std::map<int, std::array<int, 4>> names;
    if (!edge_region(tr, members, 2, tets, names))
        return std::nullopt;
    const int t1 = std::min(tets[0], tets[1]), t2 = std::max(tets[0], tets[1]);
    // outer faces by (tetrahedron, name of the opposite vertex)
    std::map<std::array<int, 2>, std::array<int, 2>> outer; // -> (tetrahedron, face)
    for (const int t : {t1, t2})
        for (int f = 0; f < 4; ++f) {
            const int u = tr.nb[t][f];
            if (u == t1 || u == t2)
                continue;
            outer[{t, names[t][f]}] = {t, f};
        }
    if (outer.size() != 4)
        return std::nullopt;
    int j1 = -1;
    for (const auto &m : members)
        if (m[0] == t1)
            j1 = m[1];
    const int a = names[t1][edge_ends[j1][0]], b = names[t1][edge_ends[j1][1]];
    std::vector<char> gone(tr.size(), 0);
    gone[t1] = gone[t2] = 1;
    std::vector<int> index;
    Triangulation out = keep_others(tr, gone, index);
    for (const int apex : {a, b}) {
        // the faces opposite `apex` of both tetrahedra get glued through the squashed pillow
        const auto i1 = outer.find({t1, apex});
        const auto i2 = outer.find({t2, apex});
        if (i1 == outer.end() || i2 == outer.end())
            return std::nullopt;
        const auto [s1, f1] = i1->second;
        const auto [s2, f2] = i2->second;
        const int u1 = tr.nb[s1][f1], u2 = tr.nb[s2][f2];
        const Perm &p1 = tr.gl[s1][f1], &p2 = tr.gl[s2][f2];
        if (u1 == u2 && p1[f1] == p2[f2])
            return std::nullopt;
        const Perm inv1 = inverse(p1);
        const auto &n1 = names[t1], &n2 = names[t2];
        Perm perm{};
        for (int w = 0; w < 4; ++w) {
            const int nm = n1[inv1[w]];
            const int slot2 = static_cast<int>(std::find(n2.begin(), n2.end(), nm) - n2.begin());
            perm[w] = p2[slot2];
        }
        out.nb[index[u1]][p1[f1]] = index[u2];
        out.gl[index[u1]][p1[f1]] = perm;
        out.nb[index[u2]][p2[f2]] = index[u1];
        out.gl[index[u2]][p2[f2]] = inverse(perm);
    }
    if (!all_odd(out))
        return std::nullopt;
    return out;
}

} // namespace

bool is_valid(const Triangulation &tr) {
    if (tr.size() == 0)
        return false;
    UnionFind v = vertex_classes(tr);
    const int r = v.find(0);
    for (int i = 1; i < 4 * tr.size(); ++i)
        if (v.find(i) != r)
            return false;
    UnionFind e = edge_classes(tr);
    int edges = 0;
    for (int i = 0; i < 6 * tr.size(); ++i)
        edges += e.find(i) == i;
    return edges == tr.size();
}

Triangulation octahedral_triangulation(const Diagram &d) {
    // Slots: 0 north pole, 1 south pole; the over (O) and under (U) strand points in slots
    // (2, 3) for even corners and (3, 2) for odd ones, which keeps all four positively oriented.
    // Corner c of a crossing lies between rays c and c + 1 counter-clockwise (rays 0, 2 under).
    enum Name { N = 0, S = 1, O = 2, U = 3 };
    const auto rot = rotation(d);
    const int k = d.crossings();
    Triangulation tr;
    tr.nb.assign(4 * k, {-1, -1, -1, -1});
    tr.gl.assign(4 * k, {});
    auto slot = [](int t, int name) {
        if (name < 2)
            return name;
        return ((t % 4) % 2 == 0) == (name == O) ? 2 : 3;
    };
    auto glue = [&](int t1, int f1, int t2, int f2, std::array<std::array<int, 2>, 3> map) {
        Perm p{};
        for (const auto &[a, b] : map)
            p[slot(t1, a)] = slot(t2, b);
        p[slot(t1, f1)] = slot(t2, f2);
        const int s1 = slot(t1, f1), s2 = slot(t2, f2);
        if (tr.nb[t1][s1] >= 0 || tr.nb[t2][s2] >= 0)
            throw std::runtime_error("hyperbolic_volume_from_pd: inconsistent octahedral gluing");
        tr.nb[t1][s1] = t2;
        tr.gl[t1][s1] = p;
        tr.nb[t2][s2] = t1;
        tr.gl[t2][s2] = inverse(p);
    };
    for (int x = 0; x < k; ++x) {
        const int t = 4 * x;
        // above the diagram, corners separated by an under ray meet; below, by an over ray
        glue(t + 3, S, t + 0, S, {{{N, N}, {O, O}, {U, U}}});
        glue(t + 1, S, t + 2, S, {{{N, N}, {O, O}, {U, U}}});
        glue(t + 0, N, t + 1, N, {{{S, S}, {O, O}, {U, U}}});
        glue(t + 2, N, t + 3, N, {{{S, S}, {O, O}, {U, U}}});
    }
    std::vector<std::array<int, 2>> pos(8 * k);
    for (int x = 0; x < k; ++x)
        for (int j = 0; j < 4; ++j)
            pos[rot[x][j]] = {x, j};
    for (int arc = 0; arc < 2 * k; ++arc) {
        const auto [x1, j] = pos[2 * arc];
        const auto [x2, m] = pos[2 * arc + 1];
        const int name1 = j % 2 ? O : U, name2 = m % 2 ? O : U;
        const int other1 = name1 == O ? U : O, other2 = name2 == O ? U : O;
        const int c1s[2] = {j, (j + 3) % 4}, c2s[2] = {(m + 3) % 4, m};
        for (int s = 0; s < 2; ++s)
            glue(4 * x1 + c1s[s], other1, 4 * x2 + c2s[s], other2,
                 {{{N, N}, {S, S}, {name1, name2}}});
    }
    if (!all_odd(tr))
        throw std::runtime_error("hyperbolic_volume_from_pd: inconsistent octahedral gluing");
    return tr;
}

std::optional<Triangulation> remove_finite_vertices(const Triangulation &start,
                                                    std::mt19937_64 &rng) {
    Triangulation tr = start;
    for (int round = 0; round < 3; ++round) {
        UnionFind vuf = vertex_classes(tr);
        std::vector<int> count(4 * tr.size(), 0);
        int classes = 0;
        for (int i = 0; i < 4 * tr.size(); ++i)
            classes += vuf.find(i) == i;
        if (classes == 1)
            return tr;
        for (int i = 0; i < 4 * tr.size(); ++i)
            ++count[vuf.find(i)];
        // the cusp: the class with most corners (a torus link beats the two sphere links)
        const int cusp =
            static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
        auto members = edge_members(tr);
        std::vector<std::vector<std::array<int, 2>>> candidates;
        for (auto &m : members) {
            const auto [t, j] = m[0];
            const bool ca = vuf.find(4 * t + edge_ends[j][0]) == cusp;
            const bool cb = vuf.find(4 * t + edge_ends[j][1]) == cusp;
            if (ca != cb)
                candidates.push_back(std::move(m));
        }
        std::shuffle(candidates.begin(), candidates.end(), rng);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto &a, const auto &b) { return a.size() > b.size(); });
        bool collapsed = false;
        for (const auto &m : candidates) {
            if (auto next = collapse_edge(tr, m)) {
                tr = std::move(*next);
                collapsed = true;
                break;
            }
        }
        if (!collapsed)
            return std::nullopt;
    }
    UnionFind vuf = vertex_classes(tr);
    for (int i = 1; i < 4 * tr.size(); ++i)
        if (vuf.find(i) != vuf.find(0))
            return std::nullopt;
    return tr;
}

namespace {

// Greedy 2-0 and 3-2 moves until none applies.
Triangulation greedy(Triangulation tr) {
    for (bool changed = true; changed;) {
        changed = false;
        auto members = edge_members(tr);
        std::stable_sort(members.begin(), members.end(),
                         [](const auto &a, const auto &b) { return a.size() < b.size(); });
        for (const auto &m : members) {
            if (m.size() > 3)
                break;
            std::optional<Triangulation> next;
            if (m.size() == 2)
                next = two_zero(tr, m);
            else if (m.size() == 3)
                next = three_two(tr, m);
            if (next && is_valid(*next)) {
                tr = std::move(*next);
                changed = true;
                break;
            }
        }
    }
    return tr;
}

} // namespace

Triangulation simplify(Triangulation tr) {
    tr = greedy(std::move(tr));
    // a 4-4 move that opens the way to a 2-0 or 3-2 move leaves the local minimum
    for (bool changed = true; changed;) {
        changed = false;
        const auto members = edge_members(tr);
        for (const auto &m : members) {
            if (m.size() != 4)
                continue;
            for (int which = 0; which < 2 && !changed; ++which) {
                auto next = four_four(tr, m, which);
                if (!next || !is_valid(*next))
                    continue;
                Triangulation smaller = greedy(std::move(*next));
                if (smaller.size() < tr.size()) {
                    tr = std::move(smaller);
                    changed = true;
                }
            }
            if (changed)
                break;
        }
    }
    return tr;
}

Triangulation random_two_three(const Triangulation &tr, std::mt19937_64 &rng) {
    for (int i = 0; i < 10; ++i) {
        const int t = static_cast<int>(rng() % static_cast<std::uint64_t>(tr.size()));
        const int f = static_cast<int>(rng() % 4);
        auto next = two_three(tr, t, f);
        if (next && is_valid(*next))
            return *next;
    }
    return tr;
}

} // namespace vkt::hypvol
