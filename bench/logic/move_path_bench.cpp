// A unit's detour search on the largest demo map, beside the full listing of the fan's paths it
// replaced, at allowances from the usual to the largest a record holds. The listing is run only
// where it finishes: its paths double with every step the allowance buys.
#include "game/logic/vh_logical_landscape.h"
#include "game/units/move_path_search.h"
#include "tools/datagen/landscape_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// VARNHOLD_DATA names the generated data (build/test/data by default); without the map there,
// a generated map of the same size stands in.
VhLogicalLandscape& Map() {
    static VhLogicalLandscape* map = [] {
        auto* m = new VhLogicalLandscape;
        const char* dir = std::getenv("VARNHOLD_DATA");
        const std::string path = std::string(dir ? dir : "build/test/data") + "/WILDERN.MAP";
        if (m->Load(path) != 1) {
            std::fprintf(stderr, "%s did not load; using a generated map\n", path.c_str());
            m->LoadFromBytes(datagen::WriteLandscape(datagen::MakeSampleLandscape(100, 99, 1861)));
        }
        return m;
    }();
    return *map;
}

std::int16_t MovementStep(std::uint16_t from, std::uint16_t to, VhLogicalLandscape* map, VhUnit*) {
    return map->MovementCost(from, to);
}
// The worst case for the listing: every open step costs one point, so every hex the points
// reach doubles the paths.
std::int16_t UnitStep(std::uint16_t from, std::uint16_t to, VhLogicalLandscape* map, VhUnit*) {
    return map->MovementCost(from, to) < 0 ? -1 : 1;
}
StepCostFunction CostOf(std::int64_t unitSteps) { return unitSteps ? UnitStep : MovementStep; }

// From near the south-west corner toward a hex far to the north-east, over open ground.
move_path::Query QueryFor(std::uint16_t points, StepCostFunction cost) {
    VhLogicalLandscape& map = Map();
    const Point size = map.GetSize();
    move_path::Query q;
    q.map = &map;
    q.directions = {NorthEast, North};
    q.home = static_cast<std::uint16_t>(2 * 100 + (size.y - 3));
    q.destination = static_cast<std::uint16_t>((size.x - 3) * 100 + size.y / 3);
    q.movementPoints = points;
    q.fresh = true;
    q.floodCost = [&map, cost](std::uint16_t a, std::uint16_t b) { return cost(a, b, &map, nullptr); };
    q.chargeCost = q.floodCost;
    q.hits = [](std::uint16_t, std::uint16_t) -> std::int16_t { return 0; };
    q.info = [](std::uint16_t) { return move_path::HexInfo{}; };
    return q;
}

void BM_DetourSearch(benchmark::State& state) {
    const move_path::Query q = QueryFor(static_cast<std::uint16_t>(state.range(0)), CostOf(state.range(1)));
    bool found = false;
    for (auto _ : state) {
        const auto best = move_path::BestDetours(q);
        found = best[0].has_value();
        benchmark::DoNotOptimize(best);
    }
    state.counters["reached"] = found ? 1 : 0;
}

// A leader's part when no detour reaches: the paths that miss the destination, cut where they
// turn away from it.
void BM_ApproachSearch(benchmark::State& state) {
    move_path::Query q = QueryFor(static_cast<std::uint16_t>(state.range(0)), CostOf(state.range(1)));
    q.destination = static_cast<std::uint16_t>(q.destination + 1); // off the fan's straight lines
    for (auto _ : state) benchmark::DoNotOptimize(move_path::BestApproaches(q));
}

// The obvious alternative: list every path of the fan and walk those holding the destination.
void BM_DetourByListing(benchmark::State& state) {
    const move_path::Query q = QueryFor(static_cast<std::uint16_t>(state.range(0)), CostOf(state.range(1)));
    List<DIRECTION> dirs;
    for (int d : q.directions) dirs.AddTail(static_cast<DIRECTION>(d));
    std::size_t count = 0;
    for (auto _ : state) {
        List<short> found;
        List<List<short>> paths;
        Map().FindRegionsInRange(found, dirs, q.home, static_cast<std::int16_t>(q.movementPoints), 1, CostOf(state.range(1)),
                                 &paths, nullptr, 0);
        count = static_cast<std::size_t>(paths.Count());
        for (Item<List<short>>* p = paths.Head(); p; p = p->next) {
            if (!p->value.Contains(static_cast<short>(q.destination))) continue;
            std::vector<std::uint16_t> hexes;
            for (Item<short>* h = p->value.Head(); h; h = h->next) hexes.push_back(static_cast<std::uint16_t>(h->value));
            benchmark::DoNotOptimize(move_path::Walk(q, hexes, true));
        }
    }
    state.counters["paths"] = static_cast<double>(count);
}

// A unit's way to a hex at the edge of its allowance: from the start of QueryFor, steps to the
// north-east and north by turns, as far as the points pay for over the terrain.
move_path::Query ReachableQuery(std::uint16_t points) {
    move_path::Query q = QueryFor(points, MovementStep);
    int left = static_cast<std::int16_t>(points);
    std::uint16_t at = q.home;
    for (int i = 0;; ++i) {
        const std::uint16_t n = Map().GetNeighbour(at, i % 2 ? North : NorthEast);
        if (n == 0xFFFF) break;
        const int cost = q.floodCost(at, n);
        if (cost < 0 || left - cost < 0) break;
        left -= cost;
        at = n;
    }
    q.destination = at;
    return q;
}

// The unit's choice of way, the detour search a move order makes when the straight line will not do.
void BM_UnitPath(benchmark::State& state) {
    const move_path::Query q = ReachableQuery(static_cast<std::uint16_t>(state.range(0)));
    std::size_t length = 0;
    for (auto _ : state) {
        const auto best = move_path::BestDetours(q);
        length = best[0] ? best[0]->hexes.size() : 0;
        benchmark::DoNotOptimize(best);
    }
    state.counters["hexes"] = static_cast<double>(length);
}

// The obvious alternative: a breadth-first search over the same fan and the same step costs,
// keeping the most points left per region, that stops when it reaches the destination; the
// neighbours and costs are plain arrays made before the clock starts.
void BM_UnitPathPlainBfs(benchmark::State& state) {
    const move_path::Query q = ReachableQuery(static_cast<std::uint16_t>(state.range(0)));
    VhLogicalLandscape& map = Map();
    const auto count = static_cast<std::size_t>(map.GetRegionCount());
    const std::size_t fan = q.directions.size();
    std::vector<std::int32_t> next(count * fan, -1);
    std::vector<std::int16_t> cost(count * fan, -1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t r = map.IndexToNumber(static_cast<int>(i));
        for (std::size_t k = 0; k < fan; ++k) {
            const std::uint16_t n = map.GetNeighbour(r, q.directions[k]);
            if (n == 0xFFFF) continue;
            next[i * fan + k] = map.NumberToIndex(n);
            cost[i * fan + k] = q.floodCost(r, n);
        }
    }
    const int home = map.NumberToIndex(q.home), goal = map.NumberToIndex(q.destination);
    std::vector<std::int16_t> best(count);
    std::vector<std::int32_t> parent(count), queue;
    queue.reserve(count);
    std::size_t length = 0;
    for (auto _ : state) {
        std::fill(best.begin(), best.end(), static_cast<std::int16_t>(-1));
        queue.assign(1, home);
        best[static_cast<std::size_t>(home)] = static_cast<std::int16_t>(q.movementPoints);
        parent[static_cast<std::size_t>(home)] = -1;
        bool reached = false;
        for (std::size_t head = 0; head < queue.size() && !reached; ++head) {
            const auto r = static_cast<std::size_t>(queue[head]);
            for (std::size_t k = 0; k < fan; ++k) {
                const std::int32_t n = next[r * fan + k];
                const std::int16_t c = cost[r * fan + k];
                if (n < 0 || c < 0) continue;
                const int left = best[r] - c;
                if (left < 0 || left <= best[static_cast<std::size_t>(n)]) continue;
                best[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(left);
                parent[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(r);
                queue.push_back(n);
                if (n == goal) reached = true;
            }
        }
        length = 0;
        if (reached)
            for (std::int32_t i = goal; i >= 0; i = parent[static_cast<std::size_t>(i)]) ++length;
        benchmark::DoNotOptimize(queue.data());
    }
    state.counters["hexes"] = static_cast<double>(length);
}

// A group's unit on its way to its shifted target: the first path of its front, as long as the
// target is far, that ends on it; one point a step, as the group move counts.
void BM_FirstPathToTarget(benchmark::State& state) {
    move_path::Query q = QueryFor(0, UnitStep);
    q.destination = static_cast<std::uint16_t>(q.destination + state.range(0)); // 0 on the fan's line, 1 off it
    q.movementPoints = static_cast<std::uint16_t>(Map().RegionDistance(q.home, q.destination));
    std::size_t length = 0;
    for (auto _ : state) {
        const auto path = move_path::FirstPathTo(q);
        length = path ? path->size() : 0;
        benchmark::DoNotOptimize(path);
    }
    state.counters["hexes"] = static_cast<double>(length);
}

// A script's request for a unit's paths at the largest allowance: every path handed out is
// copied into a list of its own, until the last handle a list value holds.
void BM_ScriptPathsToLastHandle(benchmark::State& state) {
    const move_path::Query q = QueryFor(static_cast<std::uint16_t>(state.range(0)), CostOf(state.range(1)));
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<std::vector<short>> lists;
        move_path::ListPaths(q, false, [&lists](const std::vector<std::uint16_t>& path) {
            lists.emplace_back(path.begin(), path.end());
            return lists.size() < 32767;
        });
        count = lists.size();
        benchmark::DoNotOptimize(lists.data());
    }
    state.counters["paths"] = static_cast<double>(count);
}

} // namespace

// Second argument: 0 the terrain's costs, 1 one point a step.
BENCHMARK(BM_DetourSearch)
    ->ArgsProduct({{8, 32, 100, 200, 400, 1000, 32767, 65535}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApproachSearch)
    ->ArgsProduct({{8, 32, 100, 200, 400, 1000, 32767, 65535}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetourByListing)->ArgsProduct({{8, 24, 32}, {0}})->Args({8, 1})->Args({16, 1})
    ->Unit(benchmark::kMicrosecond);
// Five repetitions each, with the fastest kept (see landscape_bench.cpp).
static benchmark::internal::Benchmark* Repeated(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_UnitPath)->Arg(12)->Arg(32)->Arg(32767)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_UnitPathPlainBfs)->Arg(12)->Arg(32)->Arg(32767)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_FirstPathToTarget)->Arg(0)->Arg(1)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_ScriptPathsToLastHandle)->ArgsProduct({{12, 32767}, {0, 1}})->Apply([](auto* b) { Repeated(b); });
