// A unit's detour search on the largest demo map, beside the full listing of the fan's paths it
// replaced, at allowances from the usual to the largest a record holds. The listing is run only
// where it finishes: its paths double with every step the allowance buys.
#include "game/logic/vh_logical_landscape.h"
#include "game/units/move_path_search.h"
#include "tools/datagen/landscape_writer.h"

#include "bench/in_turn.h"
#include "bench/logic/in_turn_figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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
    q.floodStep = cost;
    // What the unit pays is a function of its own, as every caller in the game has one (a unit's
    // charge, a leader's), though here it gives the terrain's cost as the fan counts it.
    q.chargeCost = [&map, cost](std::uint16_t a, std::uint16_t b) { return cost(a, b, &map, nullptr); };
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
        const int cost = q.FloodCost(at, n);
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

// The obvious alternative: a breadth-first search over the states the search keeps (a region,
// points left, points paid, and whether the walk has stopped on contact or threat), by the same
// step rules, that stops when a walk first enters the destination within the points. The
// neighbours, step costs, hits and hex states are plain arrays made before the clock starts, and
// so are the arrays of states; a region's states are chained from it.
struct PlainUnitGrid {
    std::size_t fan = 0;
    std::vector<std::int32_t> next; // by region index and place in the fan; -1 none
    std::vector<std::int16_t> flood, charge, hits;
    std::vector<move_path::HexInfo> info;
    std::vector<std::uint16_t> number;
    explicit PlainUnitGrid(const move_path::Query& q) : fan(q.directions.size()) {
        const auto count = static_cast<std::size_t>(q.map->GetRegionCount());
        next.assign(count * fan, -1);
        flood.assign(count * fan, -1);
        charge.assign(count * fan, -1);
        hits.assign(count * fan, 0);
        info.resize(count);
        number.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint16_t r = q.map->IndexToNumber(static_cast<int>(i));
            number[i] = r;
            info[i] = q.info(r);
            for (std::size_t k = 0; k < fan; ++k) {
                const std::uint16_t n = q.map->GetNeighbour(r, q.directions[k]);
                if (n == 0xFFFF) continue;
                next[i * fan + k] = q.map->NumberToIndex(n);
                flood[i * fan + k] = q.FloodCost(r, n);
                charge[i * fan + k] = q.chargeCost(r, n);
                hits[i * fan + k] = q.hits(r, n);
            }
        }
    }
};

struct PlainUnitState {
    std::int32_t region;
    std::int16_t left, paid;
    std::int32_t phase; // 0 walking, 1 stopped by contact, 2 by threat
    std::int32_t parent;
    std::int32_t sibling; // the region's state reached before it
};

struct PlainUnitScratch {
    std::vector<PlainUnitState> states;
    std::vector<std::int32_t> head;   // by region index: its last state, when stamped this search
    std::vector<std::uint32_t> stamp; // by region index
    std::uint32_t search = 0;
};

// Where the plain search takes its answers from: the arrays made before the clock starts, or the
// unit's query, asked for each step it takes and each hex it enters (`Place` is what a step is
// asked by: the region's index, or its number for the query).
struct FromArrays {
    const PlainUnitGrid& g;
    std::int32_t Place(std::int32_t region) const { return region; }
    move_path::HexInfo Info(std::int32_t region) const { return g.info[static_cast<std::size_t>(region)]; }
    std::int16_t Flood(std::size_t step, std::int32_t, std::int32_t) const { return g.flood[step]; }
    std::int16_t Charge(std::size_t step, std::int32_t, std::int32_t) const { return g.charge[step]; }
};

// Asked as it goes, the plain search is what a user would write for the game: a unit's step costs
// and hex states follow its kind, formation and the enemy's places at the moment of the order, so
// no search can have them ready before it starts. A first arrival settles nothing by hits, so it
// asks none.
struct FromQuery {
    const PlainUnitGrid& g;
    const move_path::Query& q;
    std::uint16_t Place(std::int32_t region) const { return g.number[static_cast<std::size_t>(region)]; }
    move_path::HexInfo Info(std::uint16_t region) const { return q.info(region); }
    std::int16_t Flood(std::size_t, std::uint16_t from, std::uint16_t to) const { return q.FloodCost(from, to); }
    std::int16_t Charge(std::size_t, std::uint16_t from, std::uint16_t to) const { return q.chargeCost(from, to); }
};

template <class Answers>
std::vector<std::uint16_t> PlainUnitBfs(const PlainUnitGrid& g, const Answers& a, const move_path::Query& q, int home,
                                        int goal, PlainUnitScratch& s) {
    ++s.search;
    s.states.clear();
    const int points = q.movementPoints;
    // Adds a state unless the region holds it already.
    const auto add = [&s](std::int32_t n, int left, int paid, int phase, std::int32_t parent) {
        const auto at = static_cast<std::size_t>(n);
        if (s.stamp[at] != s.search) {
            s.stamp[at] = s.search;
            s.head[at] = -1;
        }
        for (std::int32_t i = s.head[at]; i >= 0; i = s.states[static_cast<std::size_t>(i)].sibling) {
            const PlainUnitState& o = s.states[static_cast<std::size_t>(i)];
            if (o.left == left && o.paid == paid && o.phase == phase) return;
        }
        s.states.push_back({n, static_cast<std::int16_t>(left), static_cast<std::int16_t>(paid), phase, parent, s.head[at]});
        s.head[at] = static_cast<std::int32_t>(s.states.size() - 1);
    };
    const auto pathTo = [&](std::int32_t last) {
        std::vector<std::uint16_t> path{g.number[static_cast<std::size_t>(goal)]};
        for (std::int32_t i = last; i >= 0; i = s.states[static_cast<std::size_t>(i)].parent)
            path.push_back(g.number[static_cast<std::size_t>(s.states[static_cast<std::size_t>(i)].region)]);
        std::reverse(path.begin(), path.end());
        return path;
    };
    int phase = 0;
    if (q.fresh) {
        const move_path::HexInfo x = a.Info(a.Place(home));
        if (x.blocked) return {};
        phase = x.threatened ? 2 : x.contact ? 1 : 0;
    }
    add(home, points, 0, phase, -1);
    for (std::size_t at = 0; at < s.states.size(); ++at) {
        const PlainUnitState e = s.states[at];
        const auto here = static_cast<std::int32_t>(at);
        const auto from = a.Place(e.region);
        for (std::size_t k = 0; k < g.fan; ++k) {
            const std::size_t step = static_cast<std::size_t>(e.region) * g.fan + k;
            const std::int32_t n = g.next[step];
            if (n < 0) continue;
            const auto to = a.Place(n);
            const std::int16_t flood = a.Flood(step, from, to);
            if (flood < 0) continue;
            const int rest = e.left - flood;
            const bool last = n == goal;
            if (!last && rest <= 0) continue;
            if (e.phase != 0) {
                if (!last) add(n, rest, 0, e.phase, here);
                continue;
            }
            const move_path::HexInfo x = a.Info(to);
            if (x.blocked) continue;
            if (x.threatened) {
                if (!last) add(n, rest, 0, 2, here);
                continue;
            }
            if (last) {
                const std::int16_t c = a.Charge(step, from, to);
                if (c >= 0 && e.paid + c <= points) return pathTo(here);
                continue;
            }
            if (x.contact) {
                add(n, rest, 0, 1, here);
                continue;
            }
            const std::int16_t c = a.Charge(step, from, to);
            if (c >= 0) add(n, rest, e.paid + c, 0, here);
        }
    }
    return {};
}

// The plain first-arrival search of a unit's way to the edge of `points`, with its arrays and its
// scratch made; `Same()` says whether it finds the path the unit's search finds.
template <class Answers> struct PlainUnitSearch {
    move_path::Query q;
    PlainUnitGrid grid;
    Answers answers;
    PlainUnitScratch scratch;
    int home, goal;
    explicit PlainUnitSearch(std::uint16_t points)
        : q(ReachableQuery(points)), grid(q), answers(MakeAnswers()), home(Map().NumberToIndex(q.home)),
          goal(Map().NumberToIndex(q.destination)) {
        const auto count = static_cast<std::size_t>(Map().GetRegionCount());
        scratch.head.resize(count);
        scratch.stamp.assign(count, 0);
        scratch.states.reserve(count * 64);
    }
    PlainUnitSearch(const PlainUnitSearch&) = delete;
    PlainUnitSearch& operator=(const PlainUnitSearch&) = delete;
    std::vector<std::uint16_t> operator()() { return PlainUnitBfs(grid, answers, q, home, goal, scratch); }
    // Both searches must find the same path, or the comparison means nothing.
    bool Same() {
        const auto best = move_path::BestDetours(q);
        return best[0] && (*this)() == best[0]->hexes;
    }

private:
    Answers MakeAnswers() const {
        if constexpr (std::is_same_v<Answers, FromQuery>) return FromQuery{grid, q};
        else return FromArrays{grid};
    }
};

template <class Answers>
void PlainUnitBfsBench(benchmark::State& state) {
    PlainUnitSearch<Answers> plain(static_cast<std::uint16_t>(state.range(0)));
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
    state.counters["hexes"] = static_cast<double>(length);
    state.counters["states"] = static_cast<double>(plain.scratch.states.size());
}

void BM_UnitPathPlainBfs(benchmark::State& state) { PlainUnitBfsBench<FromArrays>(state); }

// What the arrays the plain search reads cost to make for one order: every step of the fan from
// every region of the map asked once, as the game would have to before each search.
void BM_UnitPathPlainArrays(benchmark::State& state) {
    const move_path::Query q = ReachableQuery(static_cast<std::uint16_t>(state.range(0)));
    for (auto _ : state) {
        const PlainUnitGrid grid(q);
        benchmark::DoNotOptimize(grid.flood.data());
    }
}

// The same plain search asking the unit's query in place of reading the arrays: how much of the
// gap between the two is the query's answers.
void BM_UnitPathPlainBfsAsking(benchmark::State& state) { PlainUnitBfsBench<FromQuery>(state); }

// The plain search held to the listing's end condition: the walk picked is the one of fewest hits,
// then fewest hexes, among every walk that reaches the destination within the points, so no
// arrival ends the search; every state the points reach is walked. A state keeps the fewest hits
// of the walks that reached it (the first of them on a tie, which breadth first is one of the
// fewest hexes) and is walked again when a later walk brings fewer. Only walks still walking are
// filed, which is all the benchmark's map holds (no hits, no stops); ties fall to the first found,
// where the listing takes the path it lists first.
struct PlainArrival {
    std::int32_t hits = 0, hexes = 0;
    std::int32_t last = -1; // the state the destination was entered from; -1 none
};

struct PlainAllState {
    std::int32_t region;
    std::int16_t left, paid;
    std::int32_t phase;
    std::int32_t parent;
    std::int32_t sibling;
    std::int32_t hits, hexes;
};

struct PlainAllScratch {
    std::vector<PlainAllState> states;
    std::vector<std::int32_t> queue;
    std::vector<std::int32_t> head;
    std::vector<std::uint32_t> stamp;
    std::uint32_t search = 0;
};

std::vector<std::uint16_t> PlainUnitBfsAll(const PlainUnitGrid& g, const move_path::Query& q, int home, int goal,
                                           PlainAllScratch& s) {
    ++s.search;
    s.states.clear();
    s.queue.clear();
    const int points = q.movementPoints;
    const auto add = [&s](std::int32_t n, int left, int paid, int phase, std::int32_t parent, int hits, int hexes) {
        const auto at = static_cast<std::size_t>(n);
        if (s.stamp[at] != s.search) {
            s.stamp[at] = s.search;
            s.head[at] = -1;
        }
        for (std::int32_t i = s.head[at]; i >= 0; i = s.states[static_cast<std::size_t>(i)].sibling) {
            PlainAllState& o = s.states[static_cast<std::size_t>(i)];
            if (o.left != left || o.paid != paid || o.phase != phase) continue;
            if (hits < o.hits) {
                o.hits = hits;
                o.hexes = hexes;
                o.parent = parent;
                s.queue.push_back(i);
            }
            return;
        }
        s.states.push_back({n, static_cast<std::int16_t>(left), static_cast<std::int16_t>(paid), phase, parent, s.head[at], hits, hexes});
        s.head[at] = static_cast<std::int32_t>(s.states.size() - 1);
        s.queue.push_back(s.head[at]);
    };
    int phase = 0;
    if (q.fresh) {
        const move_path::HexInfo& x = g.info[static_cast<std::size_t>(home)];
        if (x.blocked) return {};
        phase = x.threatened ? 2 : x.contact ? 1 : 0;
    }
    PlainArrival best;
    add(home, points, 0, phase, -1, 0, 1);
    for (std::size_t at = 0; at < s.queue.size(); ++at) {
        const auto here = s.queue[at];
        const PlainAllState e = s.states[static_cast<std::size_t>(here)];
        for (std::size_t k = 0; k < g.fan; ++k) {
            const std::size_t step = static_cast<std::size_t>(e.region) * g.fan + k;
            const std::int32_t n = g.next[step];
            if (n < 0 || g.flood[step] < 0) continue;
            const int rest = e.left - g.flood[step];
            const bool last = n == goal;
            if (!last && rest <= 0) continue;
            if (e.phase != 0) {
                if (!last) add(n, rest, 0, e.phase, here, e.hits, e.hexes);
                continue;
            }
            const move_path::HexInfo& x = g.info[static_cast<std::size_t>(n)];
            if (x.blocked) continue;
            if (x.threatened) {
                if (!last) add(n, rest, 0, 2, here, e.hits, e.hexes);
                continue;
            }
            const int c = g.charge[step];
            if (last) {
                const int hits = e.hits + g.hits[step], hexes = e.hexes + 1;
                if (c >= 0 && e.paid + c <= points &&
                    (best.last < 0 || hits < best.hits || (hits == best.hits && hexes < best.hexes)))
                    best = {hits, hexes, here};
                continue;
            }
            if (x.contact) {
                add(n, rest, 0, 1, here, e.hits, e.hexes);
                continue;
            }
            if (c >= 0) add(n, rest, e.paid + c, 0, here, e.hits + g.hits[step], e.hexes + 1);
        }
    }
    if (best.last < 0) return {};
    std::vector<std::uint16_t> path{g.number[static_cast<std::size_t>(goal)]};
    for (std::int32_t i = best.last; i >= 0; i = s.states[static_cast<std::size_t>(i)].parent)
        path.push_back(g.number[static_cast<std::size_t>(s.states[static_cast<std::size_t>(i)].region)]);
    std::reverse(path.begin(), path.end());
    return path;
}

void BM_UnitPathPlainBfsEveryArrival(benchmark::State& state) {
    const move_path::Query q = ReachableQuery(static_cast<std::uint16_t>(state.range(0)));
    VhLogicalLandscape& map = Map();
    const PlainUnitGrid grid(q);
    const auto count = static_cast<std::size_t>(map.GetRegionCount());
    PlainAllScratch scratch;
    scratch.head.resize(count);
    scratch.stamp.assign(count, 0);
    scratch.states.reserve(count * 64);
    scratch.queue.reserve(count * 64);
    const int home = map.NumberToIndex(q.home), goal = map.NumberToIndex(q.destination);
    // The walk it picks must be as good as the search's: as many hits and hexes (on a tie the
    // two may take different ways).
    const auto best = move_path::BestDetours(q);
    const auto plain = PlainUnitBfsAll(grid, q, home, goal, scratch);
    if (!best[0] || best[0]->hits != 0 || plain.size() != best[0]->hexes.size()) {
        state.SkipWithError("the plain search finds a walk of other hexes");
        return;
    }
    std::size_t length = 0;
    for (auto _ : state) {
        const auto path = PlainUnitBfsAll(grid, q, home, goal, scratch);
        length = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["hexes"] = static_cast<double>(length);
    state.counters["states"] = static_cast<double>(scratch.states.size());
    state.counters["same"] = plain == best[0]->hexes ? 1 : 0;
}

// The arrays the search below is answered from, and the place of a step in them: the region's
// index and the step's place in the fan. The fan's step cost is a plain function, so it finds
// them here.
const PlainUnitGrid* answering = nullptr;
std::size_t SlotOf(std::uint16_t a, std::uint16_t b) {
    const PlainUnitGrid& g = *answering;
    const auto from = static_cast<std::size_t>(Map().NumberToIndex(a));
    const std::int32_t to = Map().NumberToIndex(b);
    std::size_t k = 0;
    while (k + 1 < g.fan && g.next[from * g.fan + k] != to) ++k;
    return from * g.fan + k;
}
std::int16_t FloodFromArrays(std::uint16_t a, std::uint16_t b, VhLogicalLandscape*, VhUnit*) {
    return answering->flood[SlotOf(a, b)];
}

// The same search asked for its step costs, hits and hex states from the plain search's arrays:
// what is left beside the plain search is the search's own work, not the map's look-ups.
void BM_UnitPathFromArrays(benchmark::State& state) {
    move_path::Query q = ReachableQuery(static_cast<std::uint16_t>(state.range(0)));
    VhLogicalLandscape& map = Map();
    const auto grid = std::make_shared<PlainUnitGrid>(q);
    answering = grid.get();
    q.floodStep = FloodFromArrays;
    q.chargeCost = [grid](std::uint16_t a, std::uint16_t b) { return grid->charge[SlotOf(a, b)]; };
    q.hits = [grid](std::uint16_t a, std::uint16_t b) { return grid->hits[SlotOf(a, b)]; };
    q.info = [grid, &map](std::uint16_t h) { return grid->info[static_cast<std::size_t>(map.NumberToIndex(h))]; };
    std::size_t length = 0;
    for (auto _ : state) {
        const auto best = move_path::BestDetours(q);
        length = best[0] ? best[0]->hexes.size() : 0;
        benchmark::DoNotOptimize(best);
    }
    answering = nullptr;
    state.counters["hexes"] = static_cast<double>(length);
}

// The map's cost of one step across a side, as read from the table made when the map loads (0)
// and as worked out from the two records (1), over every side step of the map in turn; the
// counter gives the time per step.
void BM_StepCost(benchmark::State& state) {
    VhLogicalLandscape& map = Map();
    std::vector<std::pair<std::uint16_t, std::uint16_t>> steps;
    for (int i = 0; i < map.GetRegionCount(); ++i) {
        const std::uint16_t r = map.IndexToNumber(i);
        for (int d : {North, NorthEast, SouthEast, South, SouthWest, NorthWest})
            if (const std::uint16_t n = map.GetNeighbour(r, d); n != 0xFFFF) steps.emplace_back(r, n);
    }
    const bool workedOut = state.range(0) != 0;
    for (auto _ : state) {
        int sum = 0;
        for (const auto& [a, b] : steps) sum += workedOut ? map.WorkedOutMovementCost(a, b) : map.MovementCost(a, b);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["step"] = benchmark::Counter(static_cast<double>(steps.size()),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

namespace logic_bench {

// Each side of a round runs its search for about a millisecond (bench::PassesInTurn), on the
// thread's CPU clock; a figure is picked by the run's filter as "BM_UnitPath/<points>/in_turn".
void UnitWayInTurn(const std::string& filter, int rounds) {
    for (const int points : {12, 32, 32767}) {
        if (!bench::FilterSelects(filter, "BM_UnitPath/" + std::to_string(points) + "/in_turn")) continue;
        PlainUnitSearch<FromQuery> plain(static_cast<std::uint16_t>(points));
        if (!plain.Same()) {
            std::printf("  unit's way, %5d points: the plain search finds another path\n", points);
            continue;
        }
        const move_path::Query& q = plain.q;
        const bench::RoundsInTurn r = bench::PassesInTurn(
            rounds, 1e-3, [&] { benchmark::DoNotOptimize(plain().data()); },
            [&] { benchmark::DoNotOptimize(move_path::BestDetours(q)); });
        std::printf("  unit's way, %5d points, over the plain search asking: %6.2fx in turn (median of %d rounds; a "
                    "tenth above %.2fx; plain %.2f us)%s\n",
                    points, r.Median(), rounds, r.Quantile(0.9), r.MedianA() / r.passes * 1e6,
                    points != 32767 ? " (goal: at most 2x)" : "");
    }
}

} // namespace logic_bench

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
BENCHMARK(BM_UnitPathFromArrays)->Arg(12)->Arg(32)->Arg(32767)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_UnitPathPlainBfs)->Arg(12)->Arg(32)->Arg(32767)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_UnitPathPlainBfsAsking)->Arg(12)->Arg(32)->Arg(32767)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_UnitPathPlainArrays)->Arg(12)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_UnitPathPlainBfsEveryArrival)->Arg(12)->Arg(32)->Arg(32767)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_StepCost)->Arg(0)->Arg(1)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_FirstPathToTarget)->Arg(0)->Arg(1)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_ScriptPathsToLastHandle)->ArgsProduct({{12, 32767}, {0, 1}})->Apply([](auto* b) { Repeated(b); });
