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
// Inverse of edge_ends: for example, edge_id(2, 1) gives lo = 1 and hi = 2, so 3, which is
// edge_ends[3] = {1, 2}; edge_id(0, 3) gives 2, and any pair with lo = 2 gives 5.
constexpr int edge_id(int a, int b) {
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return lo == 0 ? hi - 1 : (lo == 1 ? hi + 1 : 5);
}

// Inverts by writing each image back to its source: for p = {1, 2, 3, 0} this sets q[1] = 0, q[2]
// = 1, q[3] = 2 and q[0] = 3.
Perm inverse(const Perm &p) {
    Perm q{};
    for (int i = 0; i < 4; ++i)
        q[p[i]] = i;
    return q;
}

// Union-find on 4t + v.
UnionFind vertex_classes(const Triangulation &tr) {
    // Face f of tetrahedron t is glued to nb[t][f], with gl[t][f] carrying its vertices; every
    // vertex on that face, meaning every v other than f, is identified with its image.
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
    // An edge lies on face f only when neither of its ends is f; the glued copy has ends p[a] and
    // p[b], renumbered through edge_id.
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
    // slot is indexed by a class root and holds that class's position in out, so classes are
    // numbered in order of their first (t, j).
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

// Face f of t is the same triangle as face gl[t][f][f] of its neighbour, so the smaller of the two
// 4t + f codes gives one key from either side; it needs nb[t][f] >= 0.
int face_key(const Triangulation &tr, int t, int f) {
    const int other = 4 * tr.nb[t][f] + tr.gl[t][f][f];
    return std::min(4 * t + f, other);
}

// Keeps the tetrahedra not in `gone`; neighbours in `gone` become -1 (to be rewritten).
Triangulation keep_others(const Triangulation &tr, const std::vector<char> &gone,
                          std::vector<int> &index) {
    // index maps each old tetrahedron to its new number, and to -1 when it is in gone.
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

// Holds only when every face is glued and each gluing permutation has parity 1.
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
    // ends[t] holds the two local vertices of the collapsing edge in t, and in marks the
    // tetrahedra that disappear.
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
    // Both structures detect cycles: unite returns false when the two items are already joined,
    // which would close a loop during the collapse.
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
            // The triangle opposite `opposite` contains a, b and w; neighbours around the edge
            // share such triangles, so each is handled only once.
            if (!triangles.insert(face_key(tr, t, opposite)).second)
                continue;
            if (!edge_uf.unite(euf.find(6 * t + edge_id(a, w)), euf.find(6 * t + edge_id(b, w))))
                return std::nullopt;
        }
        // The faces opposite a and opposite b become one face of the result.
        if (!face_uf.unite(face_key(tr, t, a), face_key(tr, t, b)))
            return std::nullopt;
    }
    std::vector<int> index;
    Triangulation out = keep_others(tr, in, index);
    std::unordered_set<int> done;
    for (const int t : order) {
        // Only the faces opposite the edge ends can lead out of the collapsing set; the faces
        // containing the whole edge are glued among the collapsing tetrahedra themselves.
        for (const int f : {ends[t][0], ends[t][1]}) {
            const int u = tr.nb[t][f];
            if (in[u])
                continue;
            const Perm &p = tr.gl[t][f];
            const int start_face = p[f];
            // A pair glued from its far end is already recorded in done, so it is not rewritten a
            // second time.
            if (done.count(4 * u + start_face))
                continue;
            // walk through the collapsing tetrahedra; sigma maps vertices of u to the current one
            Perm sigma = inverse(p);
            int cur = t, cur_face = f;
            int end_t = -1, end_face = -1;
            // Each step passes through one collapsing tetrahedron, so tr.size() + 1 steps bound
            // the walk; if no outside tetrahedron is reached, end_t stays -1 and the collapse
            // fails.
            for (int guard = 0; guard <= tr.size(); ++guard) {
                const auto [ca, cb] = ends[cur];
                const int other = cur_face == ca ? cb : ca;
                // Entering through the face opposite one end and leaving through the face opposite
                // the other end swaps a and b; q then carries the vertices on into the next
                // tetrahedron.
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
            // u and end_t are now glued to each other directly, using the composed map and its
            // inverse.
            out.nb[index[u]][start_face] = index[end_t];
            out.gl[index[u]][start_face] = sigma;
            out.nb[index[end_t]][end_face] = index[u];
            out.gl[index[end_t]][end_face] = inverse(sigma);
            done.insert(4 * u + start_face);
            done.insert(4 * end_t + end_face);
        }
    }
    // An empty result or any face left unglued or even makes the collapse unusable.
    if (out.size() == 0 || !all_odd(out))
        return std::nullopt;
    return out;
}

} // namespace

bool is_valid(const Triangulation &tr) {
    // Requires at least one tetrahedron, a single vertex class and exactly as many edge classes as
    // tetrahedra.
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
    // Each crossing x has four tetrahedra, numbered 4x + c for corner c.
    const auto rot = rotation(d);
    const int k = d.crossings();
    Triangulation tr;
    tr.nb.assign(4 * k, {-1, -1, -1, -1});
    tr.gl.assign(4 * k, {});
    // For example, with t = 5 (corner 1, odd), O is not an even-corner name, so it maps to slot 3
    // and U maps to slot 2.
    auto slot = [](int t, int name) {
        if (name < 2)
            return name;
        return ((t % 4) % 2 == 0) == (name == O) ? 2 : 3;
    };
    // map gives three vertex correspondences by name; the fourth pairs the two names of the glued
    // faces. Each face may be glued only once, otherwise it throws.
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
    // pos inverts rot: entry rot[x][j] records crossing x and ray j; the two ends of an arc are
    // entries 2 * arc and 2 * arc + 1.
    for (int x = 0; x < k; ++x)
        for (int j = 0; j < 4; ++j)
            pos[rot[x][j]] = {x, j};
    for (int arc = 0; arc < 2 * k; ++arc) {
        const auto [x1, j] = pos[2 * arc];
        const auto [x2, m] = pos[2 * arc + 1];
        // An odd ray is on the over strand and an even ray on the under strand, consistent with
        // rays 0 and 2 being under.
        const int name1 = j % 2 ? O : U, name2 = m % 2 ? O : U;
        const int other1 = name1 == O ? U : O, other2 = name2 == O ? U : O;
        // The corners on either side of ray j are j and j - 1 mod 4, written as (j + 3) % 4. At
        // the far end they are listed in reverse order, so the same side of the arc is matched.
        const int c1s[2] = {j, (j + 3) % 4}, c2s[2] = {(m + 3) % 4, m};
        for (int s = 0; s < 2; ++s)
            glue(4 * x1 + c1s[s], other1, 4 * x2 + c2s[s], other2,
                 {{{N, N}, {S, S}, {name1, name2}}});
    }
    if (!all_odd(tr))
        throw std::runtime_error("hyperbolic_volume_from_pd: inconsistent octahedral gluing");
    return tr;
}

std::optional<Triangulation> remove_finite_vertices(const Triangulation &start, bool largest_first,
                                                    std::mt19937_64 &rng) {
    Triangulation tr = start;
    // At most three collapses are tried; a round that already finds a single vertex class returns
    // at once.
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
            // A candidate is an edge class joining the cusp to some other vertex class.
            if (ca != cb)
                candidates.push_back(std::move(m));
        }
        // Shuffling before the stable sort keeps the order random among edge classes of equal
        // size.
        std::shuffle(candidates.begin(), candidates.end(), rng);
        if (largest_first)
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
        // If no candidate collapses, the whole removal fails.
        if (!collapsed)
            return std::nullopt;
    }
    // After three rounds, the result is accepted only if one vertex class remains.
    UnionFind vuf = vertex_classes(tr);
    for (int i = 1; i < 4 * tr.size(); ++i)
        if (vuf.find(i) != vuf.find(0))
            return std::nullopt;
    return tr;
}

} // namespace vkt::hypvol
