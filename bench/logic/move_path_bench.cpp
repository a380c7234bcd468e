// A unit's detour search on the largest demo map, beside the full listing of the fan's paths it
// replaced, at allowances from the usual to the largest a record holds. The listing is run only
// where it finishes: its paths double with every step the allowance buys.
#include "game/logic/vh_logical_landscape.h"
#include "game/units/move_path_search.h"
#include "tools/datagen/landscape_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

} // namespace

// Second argument: 0 the terrain's costs, 1 one point a step.
BENCHMARK(BM_DetourSearch)
    ->ArgsProduct({{8, 32, 100, 1000, 32767, 65535}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApproachSearch)
    ->ArgsProduct({{8, 32, 100, 1000, 32767, 65535}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetourByListing)->ArgsProduct({{8, 24, 32}, {0}})->Args({8, 1})->Args({16, 1})
    ->Unit(benchmark::kMicrosecond);
