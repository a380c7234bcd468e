// The fan's other searches: the paths that miss the destination, the first listed path that ends
// on it, and the listing itself handed out path by path.
#include "game/units/move_path_search.h"

#include <algorithm>
#include <unordered_map>

namespace move_path {

namespace {

// The fan's paths that miss the destination, each cut where it starts to lead away from it.
class Approach {
public:
    explicit Approach(const Query& query) : q(query) {}

    Approaches Run() {
        Approaches out;
        const auto points = static_cast<std::int16_t>(q.movementPoints);
        const Best& start = Solve(q.home, points, true);
        for (int k = 0; k < 2; ++k)
            if (start[static_cast<std::size_t>(k)].valid) (k == 0 ? out.shortest : out.nearest) = CutOf(Follow(k, points));
        return out;
    }

    // The path up to its first step away from the destination.
    std::vector<std::uint16_t> CutOf(const std::vector<std::uint16_t>& path) const {
        std::vector<std::uint16_t> cut;
        int nearest = 999;
        for (const std::uint16_t h : path) {
            const int d = Distance(h);
            if (d > nearest) break;
            nearest = d;
            cut.push_back(h);
        }
        return cut;
    }

private:
    // Per kind (0 fewest hexes, 1 nearest end): hexes the rest adds, or the end's distance
    // while the path still closes in; the depth it is listed at; its first choice of step.
    struct Key {
        bool valid = false;
        int value = 0;
        int depth = 0;
        int choice = 0;
    };
    using Best = std::array<Key, 2>;

    static bool Less(const Key& a, const Key& b) {
        if (!b.valid) return a.valid;
        if (!a.valid) return false;
        if (a.value != b.value) return a.value < b.value;
        if (a.depth != b.depth) return a.depth < b.depth;
        return a.choice < b.choice;
    }

    int Distance(std::uint16_t r) const { return q.map->RegionDistance(r, q.destination); }
    std::uint16_t Neighbour(std::uint16_t r, int d) const {
        if (d < 0 || d >= LogicalRegion::NeighbourSlots) return 0xFFFF;
        return q.map->GetNeighbour(r, d);
    }

    void Offer(Best& best, int kind, const Key& k) {
        if (Less(k, best[static_cast<std::size_t>(kind)])) best[static_cast<std::size_t>(kind)] = k;
    }

    // A path listed here: the node's own path with one more hex, or (hex 0xFFFF) the node alone.
    void Ends(Best& best, std::uint16_t r, bool closing, std::uint16_t n, int choice) {
        const bool on = closing && n != 0xFFFF && Distance(n) <= Distance(r);
        Offer(best, 0, {true, on ? 1 : 0, 0, choice});
        Offer(best, 1, {true, !closing ? 0 : on ? Distance(n) : Distance(r), 0, choice});
    }

    const Best& Solve(std::uint16_t r, int left, bool closing) {
        // Above a large allowance, points no path on can spend lead to the same choices.
        const bool plenty = q.movementPoints > LargeAllowance && left > LargeAllowance && MostSpent(r) >= 0 &&
                            left > MostSpent(r);
        const std::uint64_t key = static_cast<std::uint64_t>(r) |
                                  (static_cast<std::uint64_t>(plenty ? 0 : static_cast<std::uint16_t>(left)) << 16) |
                                  (static_cast<std::uint64_t>(closing) << 32) | (static_cast<std::uint64_t>(plenty) << 33);
        return Solve(key, r, left, closing);
    }

    // The most a path of the fan from the region can spend; -1 when the fan turns back on itself.
    int MostSpent(std::uint16_t r) {
        const Point size = q.map->GetSize();
        if (most.empty()) most.assign(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y), Unknown);
        const int c = r / 100, row = r % 100;
        if (c >= size.x || row >= size.y) return -1;
        const auto at = static_cast<std::size_t>(c + row * size.x);
        if (most[at] == OnTheWay) return -1;
        if (most[at] != Unknown) return most[at];
        most[at] = OnTheWay;
        int spent = 0;
        for (const int d : q.directions) {
            const std::uint16_t n = Neighbour(r, d);
            if (n == 0xFFFF) continue;
            const std::int16_t cost = q.FloodCost(r, n);
            if (cost < 0) continue;
            const int rest = MostSpent(n);
            if (rest < 0) {
                most[at] = -1;
                return -1;
            }
            spent = std::max(spent, cost + rest);
        }
        most[at] = spent;
        return spent;
    }
    static constexpr int LargeAllowance = 64, Unknown = -3, OnTheWay = -2;
    std::vector<int> most;

    const Best& Solve(std::uint64_t key, std::uint16_t r, int left, bool closing) {
        if (auto it = memo.find(key); it != memo.end()) return it->second;
        Best best{};
        bool deadEnd = true;
        const int count = static_cast<int>(q.directions.size());
        for (int i = 0; i < count; ++i) {
            const std::uint16_t n = Neighbour(r, q.directions[static_cast<std::size_t>(i)]);
            if (n == 0xFFFF) continue;
            const std::int16_t cost = q.FloodCost(r, n);
            if (cost < 0) continue;
            const int rest = left - cost;
            if (rest >= 0) deadEnd = false;
            if (n == q.destination) continue;
            if (rest <= 0) {
                Ends(best, r, closing, n, i);
                continue;
            }
            const bool on = closing && Distance(n) <= Distance(r);
            const Best& child = Solve(n, rest, on);
            const Key& a = child[0];
            const Key& b = child[1];
            if (a.valid) Offer(best, 0, {true, (on ? 1 : 0) + a.value, 1 + a.depth, i});
            if (b.valid) Offer(best, 1, {true, on ? b.value : closing ? Distance(r) : 0, 1 + b.depth, i});
        }
        if (deadEnd) Ends(best, r, closing, 0xFFFF, count);
        return memo[key] = best;
    }

    std::vector<std::uint16_t> Follow(int kind, int left) {
        std::vector<std::uint16_t> path{q.home};
        std::uint16_t r = q.home;
        bool closing = true;
        for (;;) {
            const Key& k = Solve(r, left, closing)[static_cast<std::size_t>(kind)];
            if (k.choice >= static_cast<int>(q.directions.size())) return path;
            const std::uint16_t n = Neighbour(r, q.directions[static_cast<std::size_t>(k.choice)]);
            path.push_back(n);
            const int rest = left - q.FloodCost(r, n);
            if (rest <= 0) return path;
            closing = closing && Distance(n) <= Distance(r);
            r = n;
            left = rest;
        }
    }

    const Query& q;
    std::unordered_map<std::uint64_t, Best> memo;
};

// The first listed path ending on the destination. The fill lists the paths a region hands on in
// the order it reaches the region (depth, then the choices of step), each region's own paths in
// the order of its steps and its dead end last; so of two paths the one listed by the shallower
// region comes first, and at the same depth the one whose first different step comes first.
class FirstPath {
public:
    explicit FirstPath(const Query& query) : q(query) {}

    std::optional<std::vector<std::uint16_t>> Run() {
        if (q.home == 0xFFFF || q.map->NumberToIndex(q.home) < 0) return std::nullopt;
        const auto points = static_cast<std::int16_t>(q.movementPoints);
        if (!Solve(q.home, points).valid) return std::nullopt;
        std::vector<std::uint16_t> path{q.home};
        std::uint16_t r = q.home;
        int left = points;
        for (;;) {
            const Key k = Solve(r, left);
            if (k.choice >= static_cast<int>(q.directions.size())) return path;
            const std::uint16_t n = Neighbour(r, q.directions[static_cast<std::size_t>(k.choice)]);
            path.push_back(n);
            const int rest = left - q.FloodCost(r, n);
            if (rest <= 0) return path;
            r = n;
            left = rest;
        }
    }

private:
    // Of the paths below a region: the depth (below it) of the region that lists the first one
    // ending on the destination, and the step it takes first (the direction count for the
    // region's own dead end).
    struct Key {
        bool valid = false;
        int depth = 0;
        int choice = 0;
    };

    static bool Less(const Key& a, const Key& b) {
        if (!b.valid) return a.valid;
        if (!a.valid) return false;
        if (a.depth != b.depth) return a.depth < b.depth;
        return a.choice < b.choice;
    }

    std::uint16_t Neighbour(std::uint16_t r, int d) const {
        if (d < 0 || d >= LogicalRegion::NeighbourSlots) return 0xFFFF;
        return q.map->GetNeighbour(r, d);
    }

    Key Solve(std::uint16_t r, int left) {
        const std::uint32_t key = static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(left)) << 16);
        if (auto it = memo.find(key); it != memo.end()) return it->second;
        Key best;
        bool deadEnd = true;
        const int count = static_cast<int>(q.directions.size());
        for (int i = 0; i < count; ++i) {
            const std::uint16_t n = Neighbour(r, q.directions[static_cast<std::size_t>(i)]);
            if (n == 0xFFFF) continue;
            const std::int16_t cost = q.FloodCost(r, n);
            if (cost < 0) continue;
            const int rest = left - cost;
            if (rest >= 0) deadEnd = false;
            Key k;
            if (rest <= 0) {
                k = {n == q.destination, 0, i};
            } else {
                const Key child = Solve(n, rest);
                k = {child.valid, 1 + child.depth, i};
            }
            if (Less(k, best)) best = k;
        }
        if (deadEnd && r == q.destination && Less({true, 0, count}, best)) best = {true, 0, count};
        memo[key] = best;
        return best;
    }

    const Query& q;
    std::unordered_map<std::uint32_t, Key> memo;
};

} // namespace

std::optional<std::vector<std::uint16_t>> FirstPathTo(const Query& q) { return FirstPath(q).Run(); }

void ListPaths(const Query& q, bool within, const std::function<bool(const std::vector<std::uint16_t>&)>& take) {
    if (q.home == 0xFFFF || q.map->NumberToIndex(q.home) < 0) return;
    // Each path is its last region and the node it left from.
    struct Node {
        std::uint16_t region;
        std::int16_t left;
        std::int32_t parent;
    };
    std::vector<Node> nodes{{q.home, static_cast<std::int16_t>(q.movementPoints), -1}};
    std::vector<std::uint16_t> path;
    const auto hand = [&](std::int32_t last, std::uint16_t extra) {
        path.clear();
        if (extra != 0xFFFF) path.push_back(extra);
        for (std::int32_t i = last; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent)
            path.push_back(nodes[static_cast<std::size_t>(i)].region);
        std::reverse(path.begin(), path.end());
        return take(path);
    };
    for (std::size_t at = 0; at < nodes.size(); ++at) {
        const Node e = nodes[at];
        bool deadEnd = true;
        for (const int d : q.directions) {
            if (d < 0 || d >= LogicalRegion::NeighbourSlots) continue;
            const std::uint16_t n = q.map->GetNeighbour(e.region, d);
            if (n == 0xFFFF) continue;
            const std::int16_t cost = q.FloodCost(e.region, n);
            if (cost < 0) continue;
            const int left = e.left - cost;
            if (within ? left >= 0 : left == 0) deadEnd = false;
            if (left <= 0) {
                if (!hand(static_cast<std::int32_t>(at), n)) return;
            } else {
                nodes.push_back({n, static_cast<std::int16_t>(left), static_cast<std::int32_t>(at)});
            }
        }
        if (deadEnd && !hand(static_cast<std::int32_t>(at), 0xFFFF)) return;
    }
}

Approaches BestApproaches(const Query& q) { return Approach(q).Run(); }
} // namespace move_path
