// Searches of the battlefield on a 100 × 99 map with varied terrain and roads, each beside a
// plain breadth-first flood fill of the whole map in the same run; the ratios are printed last.
#include "game/logic/hex_geometry.h"
#include "game/logic/vh_logical_landscape.h"
#include "game/units/group.h"
#include "game/units/missile_capable.h"
#include "tools/datagen/landscape_writer.h"

#include "bench/in_turn.h"
#include "bench/logic/in_turn_figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

VhLogicalLandscape& Map() {
    static VhLogicalLandscape* map = [] {
        auto* m = new VhLogicalLandscape;
        const auto bytes = datagen::WriteLandscape(datagen::MakeSampleLandscape(100, 99, 1861));
        if (!m->LoadFromBytes(bytes)) std::fprintf(stderr, "map did not load: %s\n", m->GetLoadError().c_str());
        return m;
    }();
    return *map;
}

std::int16_t MovementStep(std::uint16_t from, std::uint16_t to, VhLogicalLandscape* map, VhUnit*) {
    return map->MovementCost(from, to);
}

// The obvious alternative: every region of the map by breadth-first search over the six sides.
void BM_PlainFloodFill(benchmark::State& state) {
    VhLogicalLandscape& map = Map();
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(map.GetRegionCount()));
    std::vector<std::uint16_t> queue;
    queue.reserve(seen.size());
    for (auto _ : state) {
        std::fill(seen.begin(), seen.end(), 0);
        queue.clear();
        queue.push_back(4949);
        seen[static_cast<std::size_t>(map.NumberToIndex(4949))] = 1;
        for (std::size_t head = 0; head < queue.size(); ++head)
            for (int d : hex::Sides) {
                const std::uint16_t n = map.GetNeighbour(queue[head], d);
                if (n == 0xFFFF) continue;
                auto& s = seen[static_cast<std::size_t>(map.NumberToIndex(n))];
                if (!s) {
                    s = 1;
                    queue.push_back(n);
                }
            }
        benchmark::DoNotOptimize(queue.data());
    }
    state.counters["regions"] = static_cast<double>(queue.size());
}

// The regions a unit with 12 movement points can reach over the terrain.
void BM_ReachableSet(benchmark::State& state) {
    VhLogicalLandscape& map = Map();
    List<DIRECTION> six;
    for (DIRECTION d : {NorthWest, North, NorthEast, SouthEast, South, SouthWest}) six.AddTail(d);
    std::size_t found = 0;
    for (auto _ : state) {
        List<short> out;
        map.FindRegionsInRange(out, six, 4949, static_cast<std::int16_t>(state.range(0)), 1, MovementStep, nullptr,
                               nullptr, 0);
        found = static_cast<std::size_t>(out.Count());
    }
    state.counters["regions"] = static_cast<double>(found);
}

// The paths a unit explores towards its front (two directions), as a move order asks.
void BM_UnitPaths(benchmark::State& state) {
    VhLogicalLandscape& map = Map();
    List<DIRECTION> front;
    front.AddTail(SouthEast);
    front.AddTail(South);
    std::size_t found = 0;
    for (auto _ : state) {
        List<short> out;
        List<List<short>> paths;
        map.FindRegionsInRange(out, front, 4949, static_cast<std::int16_t>(state.range(0)), 1, MovementStep, &paths,
                               nullptr, 0);
        found = static_cast<std::size_t>(paths.Count());
    }
    state.counters["paths"] = static_cast<double>(found);
}

// A road path over the net of roads, as long as the road budget allows.
void BM_RoadPath(benchmark::State& state) {
    VhLogicalLandscape& map = Map();
    Group group;
    std::size_t length = 0;
    // From the north end of the road down column 3 to a junction near the end of what the road
    // budget allows.
    for (auto _ : state) {
        List<short> out;
        map.FindRoadPath(out, 300, 1440, &group);
        length = static_cast<std::size_t>(out.Count());
    }
    state.counters["steps"] = static_cast<double>(length);
}

VhLogicalLandscape& AllRoadMap() {
    static VhLogicalLandscape* map = [] {
        datagen::LandscapeDraft d(100, 99);
        for (int c = 0; c < 100; ++c)
            for (int r = 0; r < 99; ++r) d.AddTerrain(static_cast<unsigned short>(c * 100 + r), 12);
        auto* m = new VhLogicalLandscape;
        m->LoadFromBytes(datagen::WriteLandscape(d));
        return m;
    }();
    return *map;
}

constexpr std::uint16_t AllRoadFrom = 0, AllRoadTo = 3030;

// The same road search on a map that is all road, where every region has three ways on.
void BM_RoadPathAllRoad(benchmark::State& state) {
    VhLogicalLandscape& map = AllRoadMap();
    Group group;
    std::size_t length = 0;
    for (auto _ : state) {
        List<short> out;
        map.FindRoadPath(out, AllRoadFrom, AllRoadTo, &group);
        length = static_cast<std::size_t>(out.Count());
    }
    state.counters["steps"] = static_cast<double>(length);
}

// The obvious alternative to the road search: the same breadth-first search over regions entered
// with a heading, the same fan of three ways on, the same points and the same stop on the
// destination, over plain arrays made before the clock starts (neighbours by index, road or not).
struct PlainRoadGrid {
    std::vector<std::array<std::int32_t, 9>> next; // by region index and direction; -1 none
    std::vector<std::uint8_t> road;
    std::vector<std::uint16_t> number;
    explicit PlainRoadGrid(VhLogicalLandscape& map) {
        const auto n = static_cast<std::size_t>(map.GetRegionCount());
        next.resize(n);
        road.resize(n);
        number.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t r = map.IndexToNumber(static_cast<int>(i));
            number[i] = r;
            road[i] = map.RegionHasFeature(r, VhLogicalLandscape::RoadCode) ? 1 : 0;
            for (int d = 0; d < 9; ++d) {
                const std::uint16_t x = d >= 1 && d <= 8 ? map.GetNeighbour(r, d) : 0xFFFF;
                next[i][static_cast<std::size_t>(d)] = x == 0xFFFF ? -1 : map.NumberToIndex(x);
            }
        }
    }
};

std::vector<std::uint16_t> PlainRoadBfs(const PlainRoadGrid& g, int from, int to, std::vector<std::uint8_t>& seen,
                                        std::vector<std::array<std::int32_t, 4>>& steps) {
    static constexpr int Fan[9][3] = {
        {0, 0, 0}, {8, 1, 2}, {1, 2, 4}, {0, 0, 0}, {2, 4, 5}, {4, 5, 6}, {5, 6, 8}, {0, 0, 0}, {6, 8, 1},
    };
    std::fill(seen.begin(), seen.end(), 0);
    steps.clear();
    // A step: region index, points left, parent step, heading.
    const auto push = [&](std::int32_t n, std::int32_t points, std::int32_t parent, int heading) {
        if (n < 0 || !g.road[static_cast<std::size_t>(n)]) return;
        const auto bit = static_cast<std::uint8_t>(1u << (heading - 1));
        if (seen[static_cast<std::size_t>(n)] & bit) return;
        seen[static_cast<std::size_t>(n)] |= bit;
        steps.push_back({n, points, parent, heading});
    };
    for (int d = 1; d <= 8; ++d) push(g.next[static_cast<std::size_t>(from)][static_cast<std::size_t>(d)], 99, -1, d);
    std::vector<std::uint16_t> path;
    for (std::size_t head = 0; head < steps.size(); ++head) {
        const auto s = steps[head];
        if (s[0] == to) {
            for (std::int32_t i = static_cast<std::int32_t>(head); i >= 0; i = steps[static_cast<std::size_t>(i)][2])
                path.push_back(g.number[static_cast<std::size_t>(steps[static_cast<std::size_t>(i)][0])]);
            path.push_back(g.number[static_cast<std::size_t>(from)]);
            std::reverse(path.begin(), path.end());
            return path;
        }
        if (s[1] > 0)
            for (int d : Fan[s[3]])
                push(g.next[static_cast<std::size_t>(s[0])][static_cast<std::size_t>(d)], s[1] - 2, static_cast<std::int32_t>(head), d);
    }
    return path;
}

// The plain road search on the all-road map, its arrays made; `Same()` says whether it finds the
// path the map's road search finds.
struct PlainRoadSearch {
    VhLogicalLandscape& map = AllRoadMap();
    const PlainRoadGrid grid{map};
    std::vector<std::uint8_t> seen = std::vector<std::uint8_t>(grid.road.size());
    std::vector<std::array<std::int32_t, 4>> steps;
    const int from = map.NumberToIndex(AllRoadFrom), to = map.NumberToIndex(AllRoadTo);
    std::vector<std::uint16_t> operator()() { return PlainRoadBfs(grid, from, to, seen, steps); }
    // Both searches must find the same path, or the comparison means nothing.
    bool Same() {
        Group group;
        List<short> road;
        map.FindRoadPath(road, AllRoadFrom, AllRoadTo, &group);
        std::vector<std::uint16_t> want;
        for (Item<short>* h = road.Head(); h; h = h->next) want.push_back(static_cast<std::uint16_t>(h->value));
        return (*this)() == want;
    }
};

void BM_RoadPathAllRoadPlainBfs(benchmark::State& state) {
    PlainRoadSearch plain;
    if (!plain.Same()) {
        state.SkipWithError("the plain search finds another path");
        return;
    }
    std::size_t length = 0;
    for (auto _ : state) {
        const auto path = plain();
        length = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["steps"] = static_cast<double>(length);
}

// The searches with a goal beside their plain search, the two sides in turn round by round on the
// thread's CPU clock (bench::PassesInTurn, about a millisecond a side): the figures the goals are
// held to. The all-road path is picked by the run's filter as "BM_RoadPathAllRoad/in_turn".
void RunInTurn(const std::string& filter, int rounds) {
    std::printf("\nThe searches over their plain searches timed in turn, round by round on the thread's CPU\n"
                "clock (the median of the rounds, and the ratio a tenth of the rounds lay above):\n");
    if (bench::FilterSelects(filter, "BM_RoadPathAllRoad/in_turn")) {
        PlainRoadSearch plain;
        if (!plain.Same()) {
            std::printf("  all-road path: the plain search finds another path\n");
        } else {
            Group group;
            const bench::RoundsInTurn r = bench::PassesInTurn(
                rounds, 1e-3, [&] { benchmark::DoNotOptimize(plain().data()); },
                [&] {
                    List<short> out;
                    plain.map.FindRoadPath(out, AllRoadFrom, AllRoadTo, &group);
                    benchmark::DoNotOptimize(out.Count());
                });
            std::printf("  all-road path over the plain search: %6.2fx in turn (median of %d rounds; a tenth above "
                        "%.2fx; plain %.1f us) (goal: at most 3x)\n",
                        r.Median(), rounds, r.Quantile(0.9), r.MedianA() / r.passes * 1e6);
        }
    }
    logic_bench::UnitWayInTurn(filter, rounds);
}

// Several repetitions of each, so that a run gives a median and its spread, not one sample; the
// fastest repetition is kept as a statistic of its own, since only the statistics reach the
// reporter.
benchmark::internal::Benchmark* Repeated(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_PlainFloodFill)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_ReachableSet)->Arg(12)->Arg(30)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_UnitPaths)->Arg(8)->Arg(12)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_RoadPath)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_RoadPathAllRoad)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_RoadPathAllRoadPlainBfs)->Apply([](auto* b) { Repeated(b); });

// The median and the fastest repetition of each benchmark, by wall and by CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double median = 0, best = 0, cpuMedian = 0, cpuBest = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate) continue;
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            Figures& f = figures[name];
            if (run.aggregate_name == "median") f.median = run.GetAdjustedRealTime(), f.cpuMedian = run.GetAdjustedCPUTime();
            if (run.aggregate_name == "min") f.best = run.GetAdjustedRealTime(), f.cpuBest = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, Figures> figures;
};

// Each search beside the plain breadth-first search doing the same work in the same run, by CPU
// time: the names of the pair differ only by "PlainBfs" (and the plain search's variant after it).
void PrintPlainPairs(const RatioReporter& reporter) {
    bool any = false;
    for (const auto& [name, plain] : reporter.figures) {
        const auto at = name.find("PlainBfs");
        if (at == std::string::npos) continue;
        // A plain search of another end condition carries its name after "PlainBfs".
        const auto variant = name.find('/', at) == std::string::npos ? name.size() - at : name.find('/', at) - at;
        const auto search = reporter.figures.find(std::string(name).erase(at, variant));
        if (search == reporter.figures.end() || plain.cpuBest <= 0 || plain.cpuMedian <= 0) continue;
        if (!any)
            std::printf("\nCPU microseconds per search (median) beside a plain breadth-first search doing the same\n"
                        "search, and their ratio of the best and of the median repetitions:\n");
        any = true;
        const RatioReporter::Figures& f = search->second;
        const std::string label = name.substr(at + 8, variant - 8);
        // The unit's way is set beside the search a user would write, the one that stops at its
        // first arrival asking the unit's answers as it goes; the same search reading them from
        // arrays made before its clock starts is shown beside it.
        const bool unitWay = search->first.rfind("BM_UnitPath/", 0) == 0 && search->first != "BM_UnitPath/32767";
        const char* note = !unitWay ? ""
                           : label == "Asking" ? "  (goal: at most 2x)"
                           : label.empty()     ? "  (answers made before the clock)"
                                               : "";
        std::printf("  %-34s %10.2f us  plain%-13s %8.2f us  %8.2f x %8.2f x%s\n", search->first.c_str(), f.cpuMedian,
                    label.empty() ? "" : (" " + label).c_str(), plain.cpuMedian, f.cpuBest / plain.cpuBest,
                    f.cpuMedian / plain.cpuMedian, note);
    }
}


// The repetitions' tables: each search beside its plain search, and beside a flood fill.
void PrintTimedApart(const RatioReporter& reporter) {
    PrintPlainPairs(reporter);
    const auto plain = reporter.figures.find("BM_PlainFloodFill");
    if (plain == reporter.figures.end() || plain->second.best <= 0) return;
    const RatioReporter::Figures& p = plain->second;
    std::printf("\nMicroseconds per search (median), and the ratio to a plain flood fill of the whole map (%.1f us),\n"
                "of the best and of the median repetitions:\n",
                p.median);
    for (const auto& [name, f] : reporter.figures)
        if (name != plain->first)
            std::printf("  %-28s %10.1f us  %8.3f x %8.3f x\n", name.c_str(), f.median, f.best / p.best, f.median / p.median);
}

} // namespace

// --rounds=N sets the rounds of the figures in turn (201 unless given); --in-turn-only runs them
// alone.
int main(int argc, char** argv) {
    return bench::RunApartThenInTurn<RatioReporter>(
        argc, argv, [](const RatioReporter& reporter) { PrintTimedApart(reporter); }, RunInTurn);
}

