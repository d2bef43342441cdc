// Torus knots recognised from their diagrams: a diagram whose Seifert circles form a chain is a
// closed braid; its word, carried by braid relations and conjugation to (s_1 ... s_{p-1})^q,
// shows the knot is the torus knot T(p, q) (the unknot when q = 1).
#include "hypvol_internal.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace vkt::hypvol {

namespace {

// words reached by the search before it gives up (a few hundred suffice for every torus knot
// braid of up to 20 crossings tried; the cap bounds the work on other braids)
constexpr std::size_t most_words = 20000;

using Word = std::vector<std::int8_t>;

std::string key_of(const Word &w) {
    return std::string(w.begin(), w.end());
}

// (s_1 ... s_{p-1})^q up to the order of the generators inside a block: every product of the
// generators each once (a Coxeter element) is conjugate to s_1 ... s_{p-1}, and a cyclic shift
// of the whole word carries c^q to c'^q with c' another such product.
int coxeter_power(const Word &w, int strands) {
    const int g = strands - 1;
    if (g < 1 || w.size() % static_cast<std::size_t>(g) != 0)
        return 0;
    std::vector<char> seen(static_cast<std::size_t>(g) + 1, 0);
    for (int j = 0; j < g; ++j) {
        if (seen[static_cast<std::size_t>(w[static_cast<std::size_t>(j)])])
            return 0;
        seen[static_cast<std::size_t>(w[static_cast<std::size_t>(j)])] = 1;
    }
    for (std::size_t j = static_cast<std::size_t>(g); j < w.size(); ++j)
        if (w[j] != w[j - static_cast<std::size_t>(g)])
            return 0;
    return static_cast<int>(w.size()) / g;
}

} // namespace

std::optional<std::vector<int>> closed_braid_word(const Diagram &d) {
    const int n = static_cast<int>(d.crossing.size());
    const int k = d.crossings();
    if (k == 0)
        return std::nullopt;
    std::vector<int> first(k, -1), second(k, -1);
    for (int i = 0; i < n; ++i)
        (first[d.crossing[i]] < 0 ? first[d.crossing[i]] : second[d.crossing[i]]) = i;
    // the oriented smoothing: the arc ending at one passage of a crossing goes on along the
    // arc leaving its other passage
    std::vector<int> next(n);
    for (int x = 0; x < k; ++x) {
        next[(first[x] - 1 + n) % n] = second[x];
        next[(second[x] - 1 + n) % n] = first[x];
    }
    std::vector<int> circle(n, -1);
    std::vector<std::vector<int>> along; // crossings met along each Seifert circle, in order
    for (int a = 0; a < n; ++a) {
        if (circle[a] >= 0)
            continue;
        const int c = static_cast<int>(along.size());
        along.emplace_back();
        for (int b = a; circle[b] < 0; b = next[b]) {
            circle[b] = c;
            along[c].push_back(d.crossing[(b + 1) % n]);
        }
    }
    const int s = static_cast<int>(along.size());
    // the circles on both sides of each crossing; the Seifert graph must be a path
    std::vector<std::array<int, 2>> sides(k);
    std::vector<std::vector<int>> adjacent(s);
    for (int x = 0; x < k; ++x) {
        const int u = circle[(first[x] - 1 + n) % n], v = circle[(second[x] - 1 + n) % n];
        if (u == v)
            return std::nullopt;
        sides[x] = {u, v};
        for (const auto &[a, b] : {std::pair{u, v}, std::pair{v, u}})
            if (std::find(adjacent[a].begin(), adjacent[a].end(), b) == adjacent[a].end())
                adjacent[a].push_back(b);
    }
    int end = -1;
    for (int c = 0; c < s; ++c) {
        if (adjacent[c].size() > 2 || adjacent[c].empty())
            return std::nullopt;
        if (adjacent[c].size() == 1)
            end = c;
    }
    if (end < 0)
        return std::nullopt; // a cycle of circles
    std::vector<int> level(s, -1), order;
    for (int c = end, prev = -1; c >= 0;) {
        level[c] = static_cast<int>(order.size());
        order.push_back(c);
        int nxt = -1;
        for (const int a : adjacent[c])
            if (a != prev)
                nxt = a;
        prev = c;
        c = nxt;
    }
    if (static_cast<int>(order.size()) != s)
        return std::nullopt;
    // A cut from the axis outwards: circle 0 is cut before its first crossing, and each next
    // circle before the first crossing with its outer neighbour met on the inner one from the
    // cut on. Between two circles the crossings come in the same order along both, so the
    // word is then read by taking a crossing whenever it is next on both of its circles.
    std::vector<int> start(s, 0);
    for (int l = 0; l + 1 < s; ++l) {
        const std::vector<int> &inner = along[order[l]];
        const int m = static_cast<int>(inner.size());
        int x = -1;
        for (int j = 0; j < m && x < 0; ++j) {
            const int y = inner[(start[l] + j) % m];
            if (std::min(level[sides[y][0]], level[sides[y][1]]) == l)
                x = y;
        }
        if (x < 0)
            return std::nullopt;
        const std::vector<int> &outer = along[order[l + 1]];
        start[l + 1] = static_cast<int>(std::find(outer.begin(), outer.end(), x) - outer.begin());
    }
    const auto sign = crossing_signs(d);
    std::vector<int> taken(s, 0), word;
    while (static_cast<int>(word.size()) < k) {
        bool moved = false;
        for (int l = 0; l + 1 < s; ++l) {
            const std::vector<int> &a = along[order[l]], &b = along[order[l + 1]];
            if (taken[l] == static_cast<int>(a.size()) ||
                taken[l + 1] == static_cast<int>(b.size()))
                continue;
            const int x = a[(start[l] + taken[l]) % static_cast<int>(a.size())];
            if (x != b[(start[l + 1] + taken[l + 1]) % static_cast<int>(b.size())])
                continue;
            word.push_back((l + 1) * sign[x]);
            ++taken[l];
            ++taken[l + 1];
            moved = true;
        }
        if (!moved)
            return std::nullopt;
    }
    return word;
}

std::optional<std::array<int, 2>> torus_braid(const std::vector<int> &word) {
    if (word.empty())
        return std::nullopt;
    int strands = 1;
    const int sign = word[0] > 0 ? 1 : -1;
    Word w;
    for (const int g : word) {
        if ((g > 0 ? 1 : -1) != sign)
            return std::nullopt; // the search runs on positive words only
        strands = std::max(strands, std::abs(g) + 1);
        w.push_back(static_cast<std::int8_t>(std::abs(g)));
    }
    // breadth-first over the positive words reached by s_i s_j = s_j s_i (|i - j| > 1),
    // s_i s_j s_i = s_j s_i s_j (|i - j| = 1) and cyclic shifts (conjugation): each step keeps
    // the closure's knot type
    std::unordered_set<std::string> seen{key_of(w)};
    std::vector<Word> queue{w};
    const std::size_t len = w.size();
    for (std::size_t h = 0; h < queue.size() && queue.size() < most_words; ++h) {
        const Word cur = queue[h];
        if (const int q = coxeter_power(cur, strands); q > 0)
            return std::array<int, 2>{strands, q};
        auto push = [&](Word v) {
            if (seen.insert(key_of(v)).second)
                queue.push_back(std::move(v));
        };
        Word rot(cur.begin() + 1, cur.end());
        rot.push_back(cur[0]);
        push(std::move(rot));
        for (std::size_t j = 0; j + 1 < len; ++j) {
            const int a = cur[j], b = cur[j + 1];
            if (std::abs(a - b) > 1) {
                Word v = cur;
                std::swap(v[j], v[j + 1]);
                push(std::move(v));
            } else if (std::abs(a - b) == 1 && j + 2 < len && cur[j + 2] == a) {
                Word v = cur;
                v[j] = v[j + 2] = static_cast<std::int8_t>(b);
                v[j + 1] = static_cast<std::int8_t>(a);
                push(std::move(v));
            }
        }
    }
    return std::nullopt;
}

} // namespace vkt::hypvol
