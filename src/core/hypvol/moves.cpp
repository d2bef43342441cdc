// Local moves on ideal triangulations, made in place: 2-3, 3-2, 2-0 and 4-4, greedy
// simplification to a fixed point, and random 2-3 walks followed by simplification.
//
// A move touches only the tetrahedra it replaces and their neighbours; an edge's degree is
// found by walking around the edge, so nothing global is rebuilt after a move and a whole
// simplification costs about linear time in the size of the triangulation.
#include "hypvol_internal.hpp"

#include <algorithm>

namespace vkt::hypvol {

namespace {

constexpr std::array<std::array<int, 2>, 6> edge_ends{
    {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

Perm inverse(const Perm &p) {
    Perm q{};
    for (int i = 0; i < 4; ++i)
        q[p[i]] = i;
    return q;
}

using Names = std::array<int, 4>;
using Key = std::array<int, 3>;

Key face_names(const Names &tet, int f) {
    Key k{};
    int m = 0;
    for (int v = 0; v < 4; ++v)
        if (v != f)
            k[m++] = tet[v];
    std::sort(k.begin(), k.end());
    return k;
}

int position(const Names &tet, int name) {
    return static_cast<int>(std::find(tet.begin(), tet.end(), name) - tet.begin());
}

// One tetrahedron around an edge, with the edge's two ends as its local vertices and the
// vertex it shares with the next tetrahedron around the edge.
struct Corner {
    int t, a, b, in;
};

// A triangulation edited in place. Removed tetrahedra leave free slots that later moves reuse.
// Between mark() and keep() every write is journaled, so undo() takes back a trial move (and
// all that followed it) in time proportional to what changed.
class Editor {
public:
    explicit Editor(const Triangulation &tr)
        : nb_(tr.nb), gl_(tr.gl), alive_(tr.nb.size(), 1), live_(tr.size()) {}

    int live() const { return live_; }
    int slots() const { return static_cast<int>(nb_.size()); }
    bool alive(int t) const { return alive_[t] != 0; }

    Triangulation compact() const {
        std::vector<int> index(nb_.size(), -1);
        Triangulation out;
        for (int t = 0; t < slots(); ++t)
            if (alive_[t]) {
                index[t] = out.size();
                out.nb.push_back(nb_[t]);
                out.gl.push_back(gl_[t]);
            }
        for (auto &row : out.nb)
            for (auto &u : row)
                u = index[u];
        return out;
    }

    /// The tetrahedra around the edge (a, b) of t, in cyclic order; false (out unfinished) when
    /// the edge has more than `most` of them.
    bool walk(int t, int a, int b, std::size_t most, std::vector<Corner> &out) const {
        out.clear();
        int in = -1, ex = -1;
        for (int v = 0; v < 4; ++v)
            if (v != a && v != b)
                (ex < 0 ? ex : in) = v;
        const int t0 = t, a0 = a, b0 = b, in0 = in;
        for (;;) {
            out.push_back({t, a, b, in});
            if (out.size() > most)
                return false;
            // leave through the face opposite `ex`; the vertex `in` stays on that face
            const Perm &p = gl_[t][ex];
            const int u = nb_[t][ex];
            const int na = p[a], nbv = p[b], nin = p[ex], nex = p[in];
            t = u;
            a = na;
            b = nbv;
            in = nin;
            ex = nex;
            if (t == t0 && a == a0 && b == b0 && in == in0)
                return true;
        }
    }

    /// Starts a trial: writes from here on are journaled until the matching keep() or undo().
    /// Trials nest; the position returned marks where this one began.
    std::size_t mark() {
        ++depth_;
        return journal_.size();
    }
    /// Keeps what the trial begun at `from` wrote.
    void keep(std::size_t from) {
        (void)from;
        if (--depth_ == 0)
            journal_.clear();
    }
    /// Undoes every write since `from`, the last first.
    void undo(std::size_t from) {
        while (journal_.size() > from) {
            const Entry &it = journal_.back();
            switch (it.kind) {
            case Entry::face:
                nb_[it.t][it.f] = it.old_nb;
                gl_[it.t][it.f] = it.old_gl;
                break;
            case Entry::reuse:
                alive_[it.t] = 0;
                --live_;
                free_.push_back(it.t);
                break;
            case Entry::grow:
                nb_.pop_back();
                gl_.pop_back();
                alive_.pop_back();
                --live_;
                break;
            case Entry::release:
                free_.pop_back();
                alive_[it.t] = 1;
                ++live_;
                break;
            }
            journal_.pop_back();
        }
        if (--depth_ == 0)
            journal_.clear();
    }

    /// Tetrahedra made and neighbours touched by the last successful move.
    const std::vector<int> &touched() const { return touched_; }

    /// The 2-3 move across face f of t.
    bool two_three(int t, int f) {
        const int u = nb_[t][f];
        if (u == t)
            return false;
        const std::vector<int> tets{t, u};
        std::vector<Names> names;
        if (!names_of(tets, names))
            return false;
        const int a = names[0][f];
        const int b = names[1][gl_[t][f][f]];
        if (a == b)
            return false;
        int xyz[3], m = 0;
        for (int v = 0; v < 4; ++v)
            if (v != f)
                xyz[m++] = names[0][v];
        return replace(tets, names,
                       {{a, b, xyz[0], xyz[1]}, {a, b, xyz[1], xyz[2]}, {a, b, xyz[2], xyz[0]}});
    }

    /// The 3-2 move on an edge of degree 3 (its corners from walk).
    bool three_two(const std::vector<Corner> &around) {
        std::vector<int> tets;
        std::vector<Names> names;
        if (!region(around, 3, tets, names))
            return false;
        const int a = names[0][around[0].a], b = names[0][around[0].b];
        std::array<int, 3> rest{};
        int m = 0;
        for (const Names &nm : names)
            for (const int x : nm)
                if (x != a && x != b &&
                    std::find(rest.begin(), rest.begin() + m, x) == rest.begin() + m) {
                    if (m == 3)
                        return false;
                    rest[m++] = x;
                }
        if (m != 3)
            return false;
        return replace(tets, names,
                       {{a, rest[0], rest[1], rest[2]}, {b, rest[0], rest[1], rest[2]}});
    }

    /// The 4-4 move on an edge of degree 4: the four tetrahedra around the diagonal `which`
    /// (0 or 1) of its link square.
    bool four_four(const std::vector<Corner> &around, int which) {
        std::vector<int> tets;
        std::vector<Names> names;
        if (!region(around, 4, tets, names))
            return false;
        const int a = names[0][around[0].a], b = names[0][around[0].b];
        // consecutive tetrahedra around the edge share a side of the link square: the square's
        // corners in order are the names each tetrahedron shares with the next
        std::array<int, 4> ring{};
        for (int i = 0; i < 4; ++i) {
            const Names &p = names[i], &q = names[(i + 1) % 4];
            int shared = -1;
            for (const int x : p)
                if (x != a && x != b && position(q, x) < 4) {
                    if (shared >= 0)
                        return false;
                    shared = x;
                }
            if (shared < 0)
                return false;
            ring[i] = shared;
        }
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (ring[i] == ring[j])
                    return false;
        const int p = ring[which], q = ring[which + 2], r = ring[which + 1],
                  s = ring[(which + 3) % 4];
        return replace(tets, names, {{p, q, a, r}, {p, q, r, b}, {p, q, b, s}, {p, q, s, a}});
    }

    /// The 2-0 move on an edge of degree 2: the two tetrahedra go, the faces across from each
    /// end of the edge are glued to each other.
    bool two_zero(const std::vector<Corner> &around) {
        std::vector<int> tets;
        std::vector<Names> names;
        if (!region(around, 2, tets, names))
            return false;
        const int t1 = tets[0], t2 = tets[1];
        const int a = names[0][around[0].a], b = names[0][around[0].b];
        // the two edges opposite the flattened one become one: they must be different edges
        int cd[2], m = 0;
        for (int v = 0; v < 4; ++v)
            if (names[0][v] != a && names[0][v] != b)
                cd[m++] = v;
        const int c2 = position(names[1], names[0][cd[0]]),
                  d2 = position(names[1], names[0][cd[1]]);
        if (c2 > 3 || d2 > 3)
            return false;
        std::vector<Corner> other;
        walk(t1, cd[0], cd[1], static_cast<std::size_t>(4 * slots()), other);
        for (const Corner &c : other)
            if (c.t == t2 && ((c.a == c2 && c.b == d2) || (c.a == d2 && c.b == c2)))
                return false;
        struct Glue {
            int u1, f1, u2, f2;
            Perm perm;
        };
        std::array<Glue, 2> glue{};
        for (int k = 0; k < 2; ++k) {
            const int apex = k == 0 ? a : b;
            const int f1 = position(names[0], apex), f2 = position(names[1], apex);
            const int u1 = nb_[t1][f1], u2 = nb_[t2][f2];
            if (u1 == t1 || u1 == t2 || u2 == t1 || u2 == t2)
                return false;
            const Perm &p1 = gl_[t1][f1], &p2 = gl_[t2][f2];
            if (u1 == u2 && p1[f1] == p2[f2])
                return false;
            const Perm inv1 = inverse(p1);
            Perm perm{};
            for (int w = 0; w < 4; ++w)
                perm[w] = p2[position(names[1], names[0][inv1[w]])];
            if (permutation_parity(perm) != 1)
                return false;
            glue[k] = {u1, p1[f1], u2, p2[f2], perm};
        }
        touched_.clear();
        release(t1);
        release(t2);
        for (const Glue &g : glue) {
            set(g.u1, g.f1, g.u2, g.perm);
            set(g.u2, g.f2, g.u1, inverse(g.perm));
            touched_.push_back(g.u1);
            touched_.push_back(g.u2);
        }
        return true;
    }

    /// An edge of degree 1 lies in a tetrahedron folded onto itself; when its two other faces
    /// are glued to one neighbour, the two make a ball bounded by two triangles that share
    /// their three edges. The ball is squashed: both tetrahedra go and the neighbours across
    /// the two triangles are glued to each other. With `perform` false only tells whether it can.
    bool fold(const Corner &c, bool perform = true) {
        const int t = c.t;
        const int u = nb_[t][c.a];
        if (u == t || nb_[t][c.b] != u)
            return false;
        int g[2], k = 0;
        for (int f = 0; f < 4; ++f)
            if (nb_[u][f] != t) {
                if (k == 2)
                    return false;
                g[k++] = f;
            }
        if (k != 2)
            return false;
        std::vector<Names> names;
        names_of({t, u}, names);
        // through t, the vertices of u opposite the two triangles become one; no other two
        const Names &nu = names[1];
        for (int v = 0; v < 4; ++v)
            for (int x = v + 1; x < 4; ++x)
                if ((nu[v] == nu[x]) != (v == std::min(g[0], g[1]) && x == std::max(g[0], g[1])))
                    return false;
        const int u1 = nb_[u][g[0]], u2 = nb_[u][g[1]];
        if (u1 == t || u1 == u || u2 == t || u2 == u)
            return false;
        const Perm &p1 = gl_[u][g[0]], &p2 = gl_[u][g[1]];
        if (u1 == u2 && p1[g[0]] == p2[g[1]])
            return false;
        const Perm inv1 = inverse(p1);
        Perm perm{};
        for (int w = 0; w < 4; ++w) {
            const int v = inv1[w];
            perm[w] = p2[v == g[0] ? g[1] : (v == g[1] ? g[0] : v)];
        }
        if (permutation_parity(perm) != 1)
            return false;
        if (!perform)
            return true;
        touched_.clear();
        release(t);
        release(u);
        set(u1, p1[g[0]], u2, perm);
        set(u2, p2[g[1]], u1, inverse(perm));
        touched_.push_back(u1);
        touched_.push_back(u2);
        return true;
    }

    /// Whether an edge of degree 1 that no fold squash removes lies in one of the tetrahedra
    /// `tets`. No shapes fit around such an edge, and no move here ever takes it away.
    bool stuck_fold(const std::vector<int> &tets) {
        std::vector<Corner> &around = scratch_;
        for (const int t : tets) {
            if (!alive(t))
                continue;
            for (const auto &[a, b] : edge_ends)
                if (walk(t, a, b, 1, around) && !fold(around[0], false))
                    return true;
        }
        return false;
    }

private:
    struct Entry {
        enum Kind { face, reuse, grow, release } kind;
        int t, f, old_nb;
        Perm old_gl;
    };

    void set(int t, int f, int u, const Perm &p) {
        if (depth_ > 0)
            journal_.push_back({Entry::face, t, f, nb_[t][f], gl_[t][f]});
        nb_[t][f] = u;
        gl_[t][f] = p;
    }
    int allocate() {
        int t;
        if (!free_.empty()) {
            t = free_.back();
            free_.pop_back();
            if (depth_ > 0)
                journal_.push_back({Entry::reuse, t, 0, 0, {}});
        } else {
            t = slots();
            nb_.push_back({-1, -1, -1, -1});
            gl_.push_back({});
            alive_.push_back(0);
            if (depth_ > 0)
                journal_.push_back({Entry::grow, t, 0, 0, {}});
        }
        alive_[t] = 1;
        ++live_;
        return t;
    }
    void release(int t) {
        alive_[t] = 0;
        free_.push_back(t);
        --live_;
        if (depth_ > 0)
            journal_.push_back({Entry::release, t, 0, 0, {}});
    }

    // Vertex names of the distinct tetrahedra `tets`, identified across the faces they share
    // (all filled in); false when a tetrahedron would see one name twice.
    bool names_of(const std::vector<int> &tets, std::vector<Names> &names) const {
        const int m = static_cast<int>(tets.size());
        std::array<int, 16> up{};
        for (int i = 0; i < 4 * m; ++i)
            up[i] = i;
        auto find = [&](int x) {
            while (up[x] != x)
                x = up[x] = up[up[x]];
            return x;
        };
        for (int i = 0; i < m; ++i)
            for (int f = 0; f < 4; ++f) {
                const int u = nb_[tets[i]][f];
                const int j =
                    static_cast<int>(std::find(tets.begin(), tets.end(), u) - tets.begin());
                if (j == m)
                    continue;
                for (int v = 0; v < 4; ++v)
                    if (v != f) {
                        const int x = find(4 * i + v), y = find(4 * j + gl_[tets[i]][f][v]);
                        if (x != y)
                            up[x] = y;
                    }
            }
        names.assign(m, {});
        for (int i = 0; i < m; ++i)
            for (int v = 0; v < 4; ++v)
                names[i][v] = find(4 * i + v);
        for (int i = 0; i < m; ++i) {
            for (int v = 0; v < 4; ++v)
                for (int w = v + 1; w < 4; ++w)
                    if (names[i][v] == names[i][w])
                        return false;
        }
        return true;
    }

    // The distinct tetrahedra around an edge of the given degree, named; tets[i] is around[i].t
    // and names[i] its names.
    bool region(const std::vector<Corner> &around, std::size_t degree, std::vector<int> &tets,
                std::vector<Names> &names) const {
        if (around.size() != degree)
            return false;
        tets.clear();
        for (const Corner &c : around) {
            if (std::find(tets.begin(), tets.end(), c.t) != tets.end())
                return false;
            tets.push_back(c.t);
        }
        return names_of(tets, names);
    }

    // Replaces the tetrahedra `old` (vertex names `names`) by `fresh` (4-tuples of names): faces
    // shared by two new tetrahedra are glued name to name, the others take over the gluing of
    // the old face with the same names. Each new tetrahedron is reordered to be positively
    // oriented. Nothing is written unless the whole replacement is consistent.
    bool replace(const std::vector<int> &old, const std::vector<Names> &names,
                 std::vector<Names> fresh) {
        struct Outer {
            Key key;
            int i, g, u; // old tetrahedron (index into old), its face, the neighbour across
        };
        std::array<Outer, 16> outer{};
        int outers = 0;
        for (int i = 0; i < static_cast<int>(old.size()); ++i)
            for (int g = 0; g < 4; ++g) {
                const int u = nb_[old[i]][g];
                if (std::find(old.begin(), old.end(), u) != old.end())
                    continue;
                const Key key = face_names(names[i], g);
                for (int o = 0; o < outers; ++o)
                    if (outer[o].key == key)
                        return false;
                outer[outers++] = {key, i, g, u};
            }
        auto outer_of = [&](const Key &key) {
            for (int o = 0; o < outers; ++o)
                if (outer[o].key == key)
                    return o;
            return -1;
        };
        auto outer_perm = [&](const Names &tet, int f, const Outer &o) {
            const Perm &p = gl_[old[o.i]][o.g];
            Perm perm{};
            for (int v = 0; v < 4; ++v)
                perm[v] = v == f ? p[o.g] : p[position(names[o.i], tet[v])];
            return perm;
        };
        const int m = static_cast<int>(fresh.size());
        // orientation first: it permutes local vertices, not the faces' names
        for (Names &tet : fresh) {
            int f = 0;
            while (f < 4 && outer_of(face_names(tet, f)) < 0)
                ++f;
            if (f == 4)
                return false;
            if (permutation_parity(outer_perm(tet, f, outer[outer_of(face_names(tet, f))])) == 0)
                std::swap(tet[2], tet[3]);
        }
        // every face: its partner among the new tetrahedra, or the old face it takes over
        std::array<std::array<int, 4>, 4> partner{}; // 4 j + g of a new face, or -1 - outer
        std::array<std::array<Perm, 4>, 4> perm{};
        std::array<std::array<Key, 4>, 4> keys{};
        for (int i = 0; i < m; ++i)
            for (int f = 0; f < 4; ++f)
                keys[i][f] = face_names(fresh[i], f);
        int singles = 0;
        for (int i = 0; i < m; ++i)
            for (int f = 0; f < 4; ++f) {
                const Key &key = keys[i][f];
                int found = -1, count = 0;
                for (int j = 0; j < m; ++j)
                    for (int g = 0; g < 4; ++g)
                        if ((j != i || g != f) && keys[j][g] == key) {
                            found = 4 * j + g;
                            ++count;
                        }
                const int o = outer_of(key);
                if (count > 1 || (count == 1 && o >= 0) || (count == 0 && o < 0))
                    return false;
                if (count == 1) {
                    const Names &other = fresh[found / 4];
                    Perm p{};
                    for (int v = 0; v < 4; ++v)
                        p[v] = v == f ? found % 4 : position(other, fresh[i][v]);
                    partner[i][f] = found;
                    perm[i][f] = p;
                } else {
                    ++singles;
                    partner[i][f] = -1 - o;
                    perm[i][f] = outer_perm(fresh[i], f, outer[o]);
                }
                if (permutation_parity(perm[i][f]) != 1)
                    return false;
            }
        if (singles != outers)
            return false;
        touched_.clear();
        for (const int t : old)
            release(t);
        std::array<int, 4> id{};
        for (int i = 0; i < m; ++i) {
            id[i] = allocate();
            touched_.push_back(id[i]);
        }
        for (int i = 0; i < m; ++i)
            for (int f = 0; f < 4; ++f) {
                const Perm &p = perm[i][f];
                if (partner[i][f] >= 0) {
                    set(id[i], f, id[partner[i][f] / 4], p);
                } else {
                    const int u = outer[-1 - partner[i][f]].u;
                    set(id[i], f, u, p);
                    set(u, p[f], id[i], inverse(p));
                    touched_.push_back(u);
                }
            }
        return true;
    }

    std::vector<std::array<int, 4>> nb_;
    std::vector<std::array<Perm, 4>> gl_;
    std::vector<char> alive_;
    std::vector<int> free_;
    int live_ = 0;
    int depth_ = 0;
    std::vector<Entry> journal_;
    std::vector<int> touched_;
    std::vector<Corner> scratch_;
};

// Folds, 2-0 and 3-2 moves until none applies to the tetrahedra in `work` or to any
// tetrahedron a move makes or touches; the moves that remove two tetrahedra first. A move that
// would leave an edge of degree 1 no fold squash removes is taken back: no shapes fit around
// such an edge, so the smaller triangulation would be of no use.
void reduce(Editor &e, std::vector<int> work) {
    std::vector<char> queued;
    auto push = [&](int t) {
        if (static_cast<int>(queued.size()) <= t)
            queued.resize(static_cast<std::size_t>(t) + 1, 0);
        if (!queued[t]) {
            queued[t] = 1;
            work.push_back(t);
        }
    };
    {
        std::vector<int> start;
        start.swap(work);
        // the stack is popped from the back: push in reverse to take the lowest index first
        for (auto it = start.rbegin(); it != start.rend(); ++it)
            push(*it);
    }
    // each edge of the tetrahedron is walked once; degree 0 stands for "more than 3"
    std::array<std::vector<Corner>, 6> around;
    std::array<std::size_t, 6> degree{};
    while (!work.empty()) {
        const int t = work.back();
        work.pop_back();
        queued[t] = 0;
        if (!e.alive(t))
            continue;
        for (std::size_t k = 0; k < 6; ++k)
            degree[k] =
                e.walk(t, edge_ends[k][0], edge_ends[k][1], 3, around[k]) ? around[k].size() : 0;
        bool moved = false;
        for (std::size_t d = 1; d <= 3 && !moved; ++d)
            for (std::size_t k = 0; k < 6; ++k) {
                if (degree[k] != d)
                    continue;
                const std::size_t from = e.mark();
                const bool done = d == 1   ? e.fold(around[k][0])
                                  : d == 2 ? e.two_zero(around[k])
                                           : e.three_two(around[k]);
                if (done && (d == 1 || !e.stuck_fold(e.touched()))) {
                    e.keep(from);
                    moved = true;
                    break;
                }
                e.undo(from);
            }
        if (moved)
            for (const int u : e.touched())
                push(u);
    }
}

// Greedy reduction, then 4-4 moves kept when the reduction after them removes tetrahedra
// (a way out of the local minimum), until the size stops falling.
void simplify_in_place(Editor &e) {
    std::vector<int> all;
    for (int t = 0; t < e.slots(); ++t)
        if (e.alive(t))
            all.push_back(t);
    reduce(e, all);
    std::vector<Corner> around, probe;
    for (bool changed = true; changed;) {
        changed = false;
        for (int t = 0; t < e.slots(); ++t)
            for (const auto &[a, b] : edge_ends) {
                if (!e.alive(t))
                    break;
                if (!e.walk(t, a, b, 4, around) || around.size() != 4)
                    continue;
                // the move on the diagonal `which` lowers by one the degrees of the edges from
                // the axis ends to the other diagonal's corners and changes no other degree, so
                // only a corner with such an edge of degree 4 or less can lead to a reduction
                std::array<bool, 4> low{};
                for (int j = 0; j < 4; ++j) {
                    const Corner &c = around[j];
                    low[j] = e.walk(c.t, c.a, c.in, 4, probe) || e.walk(c.t, c.b, c.in, 4, probe);
                }
                for (int which = 0; which < 2; ++which) {
                    if (!low[which + 1] && !low[(which + 3) % 4])
                        continue;
                    const int before = e.live();
                    const std::size_t from = e.mark();
                    if (e.four_four(around, which) && !e.stuck_fold(e.touched())) {
                        reduce(e, e.touched());
                        if (e.live() < before) {
                            e.keep(from);
                            changed = true;
                            break;
                        }
                    }
                    e.undo(from);
                }
            }
    }
}

bool random_move(Editor &e, std::mt19937_64 &rng) {
    for (int i = 0; i < 10; ++i) {
        const int t = static_cast<int>(rng() % static_cast<std::uint64_t>(e.slots()));
        const int f = static_cast<int>(rng() % 4);
        if (e.alive(t) && e.two_three(t, f))
            return true;
    }
    return false;
}

} // namespace

Triangulation simplify(Triangulation tr) {
    Editor e(tr);
    simplify_in_place(e);
    return e.compact();
}

Triangulation random_walk(const Triangulation &tr, int moves, std::mt19937_64 &rng) {
    Editor e(tr);
    for (int j = 0; j < moves; ++j)
        random_move(e, rng);
    return e.compact();
}

Triangulation randomized_simplify(const Triangulation &tr, int rounds, int patience,
                                  std::mt19937_64 &rng) {
    Editor best(tr);
    simplify_in_place(best);
    for (int round = 0, idle = 0; round < rounds && idle < patience; ++round) {
        Editor e = best;
        const int moves = std::max(4, best.live() / 4);
        for (int j = 0; j < moves; ++j)
            random_move(e, rng);
        simplify_in_place(e);
        if (e.live() < best.live()) {
            best = std::move(e);
            idle = 0;
        } else {
            ++idle;
        }
    }
    return best.compact();
}

} // namespace vkt::hypvol
