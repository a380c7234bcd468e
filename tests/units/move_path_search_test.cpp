// The path choice of a moving unit, against the listing of every path of the fan that it
// replaces: on random small maps both must pick the same walk of every kind.
#include "game/units/move_path_search.h"
#include "tools/datagen/landscape_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

namespace {

// Step costs of the current random map, by (from, to); the flood takes a plain function.
std::map<std::pair<int, int>, std::int16_t>& Costs() {
    static std::map<std::pair<int, int>, std::int16_t> costs;
    return costs;
}
std::int16_t TableCost(std::uint16_t from, std::uint16_t to, VhLogicalLandscape*, VhUnit*) {
    const auto it = Costs().find({from, to});
    return it == Costs().end() ? 1 : it->second;
}

// What a unit's path choice did with the full listing: each path holding the destination is
// walked and filed, and each kind keeps the first walk with the fewest hits, then the fewest
// (reached) or most (others) hexes; with `fewest`, as a leader asks, the fewest of every kind.
std::array<std::optional<move_path::Walked>, 3> ByListing(VhLogicalLandscape& map, const move_path::Query& q,
                                                          bool fewest = false) {
    List<DIRECTION> dirs;
    for (int d : q.directions) dirs.AddTail(static_cast<DIRECTION>(d));
    List<short> found;
    List<List<short>> paths;
    map.FindRegionsInRange(found, dirs, q.home, static_cast<std::int16_t>(q.movementPoints), 1, TableCost, &paths,
                           nullptr, 0);
    std::array<std::optional<move_path::Walked>, 3> best;
    for (Item<List<short>>* p = paths.Head(); p; p = p->next) {
        if (!p->value.Contains(static_cast<short>(q.destination))) continue;
        std::vector<std::uint16_t> hexes;
        for (Item<short>* h = p->value.Head(); h; h = h->next) hexes.push_back(static_cast<std::uint16_t>(h->value));
        move_path::Walked w = move_path::Walk(q, hexes, true);
        int kind = -1;
        if (w.end == move_path::End::Reached && w.cost <= static_cast<int>(q.movementPoints)) kind = 0;
        else if (w.end == move_path::End::Contact) kind = 1;
        else if (w.end == move_path::End::Threatened) kind = 2;
        if (kind < 0) continue;
        auto& b = best[static_cast<std::size_t>(kind)];
        const auto n = w.hexes.size();
        if (!b || w.hits < b->hits ||
            (w.hits == b->hits && (kind == 0 || fewest ? n < b->hexes.size() : n > b->hexes.size())))
            b = std::move(w);
    }
    return best;
}

std::string Show(const std::optional<move_path::Walked>& w) {
    if (!w) return "none";
    std::ostringstream s;
    s << "end " << static_cast<int>(w->end) << " cost " << w->cost << " hits " << w->hits << ":";
    for (auto h : w->hexes) s << ' ' << h;
    return s.str();
}

// One random case: a small map's step costs and hex states, a fan, a start, a destination and
// the points.
struct Case {
    std::map<std::uint16_t, move_path::HexInfo> hexes;
    move_path::Query q;
};

const std::vector<std::vector<int>>& Fans() {
    static const std::vector<std::vector<int>> fans = {
        {NorthEast, North}, {NorthEast, SouthEast}, {SouthEast, South}, {South, SouthWest},
        {SouthWest, NorthWest}, {NorthWest, North}, {NorthEast, North, SouthEast}, {SouthEast, South, NorthEast},
        {South, SouthWest, NorthWest}, {NorthWest, North, SouthWest},
    };
    return fans;
}

void Randomize(Case& c, VhLogicalLandscape& map, std::mt19937& rng, int round, std::size_t fanCount) {
    std::uniform_int_distribution<int> col(0, 8), row(0, 7), pct(0, 99), pts(0, 30);
    const std::int16_t costChoices[] = {-1, 0, 1, 1, 1, 2, 2, 3, 4, 6};
    Costs().clear();
    const int impossible = pct(rng) % 30;
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 8; ++y)
            for (int d = 1; d <= 8; ++d) {
                const auto from = static_cast<std::uint16_t>(x * 100 + y);
                const std::uint16_t to = map.GetNeighbour(from, d);
                if (to == 0xFFFF) continue;
                std::int16_t cost = costChoices[2 + pct(rng) % 8];
                if (pct(rng) < 4) cost = 0;
                if (pct(rng) < impossible) cost = -1;
                Costs()[{from, to}] = cost;
            }
    c.hexes.clear();
    const int busy = pct(rng) % 25;
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 8; ++y) {
            move_path::HexInfo h;
            h.blocked = pct(rng) < busy / 2;
            h.threatened = pct(rng) < busy / 2;
            h.contact = pct(rng) < busy;
            h.passable = pct(rng) < 30;
            c.hexes[static_cast<std::uint16_t>(x * 100 + y)] = h;
        }
    move_path::Query& q = c.q;
    q.map = &map;
    q.directions = Fans()[static_cast<std::size_t>(round) % fanCount];
    q.home = static_cast<std::uint16_t>(col(rng) * 100 + row(rng));
    // Mostly a destination the fan can reach, a few steps along it; now and then any hex or
    // the unit's own.
    q.destination = static_cast<std::uint16_t>(col(rng) * 100 + row(rng));
    if (pct(rng) < 75) {
        std::uint16_t at = q.home;
        for (int steps = 1 + pct(rng) % 6; steps > 0; --steps) {
            const std::uint16_t n = map.GetNeighbour(at, q.directions[static_cast<std::size_t>(pct(rng)) % q.directions.size()]);
            if (n != 0xFFFF) at = n;
        }
        q.destination = at;
    }
    if (pct(rng) < 3) q.destination = q.home;
    q.movementPoints = static_cast<std::uint16_t>(pts(rng));
    q.fresh = pct(rng) < 50;
    c.hexes[q.home].blocked = c.hexes[q.home].passable = false;
    q.floodStep = TableCost;
    // Every other round the walk pays a cost of its own, as a unit's own step cost may differ.
    const bool ownCharge = round % 2 == 1;
    q.chargeCost = [ownCharge](std::uint16_t a, std::uint16_t b) -> std::int16_t {
        const std::int16_t cost = TableCost(a, b, nullptr, nullptr);
        return ownCharge && cost >= 0 ? static_cast<std::int16_t>((cost * 7 + a + b) % 4) : cost;
    };
    q.hits = [](std::uint16_t a, std::uint16_t b) -> std::int16_t { return static_cast<std::int16_t>((a * 3 + b) % 3 == 0); };
    q.info = [&c](std::uint16_t h) { return c.hexes[h]; };
}

List<List<short>> Listing(VhLogicalLandscape& map, const move_path::Query& q, bool within = true) {
    List<DIRECTION> dirs;
    for (int d : q.directions) dirs.AddTail(static_cast<DIRECTION>(d));
    List<short> found;
    List<List<short>> paths;
    map.FindRegionsInRange(found, dirs, q.home, static_cast<std::int16_t>(q.movementPoints), within ? 1 : 0, TableCost,
                           &paths, nullptr, 0);
    return paths;
}

std::vector<std::uint16_t> HexesOf(const List<short>& path) {
    std::vector<std::uint16_t> hexes;
    for (const Item<short>* h = path.Head(); h; h = h->next) hexes.push_back(static_cast<std::uint16_t>(h->value));
    return hexes;
}

std::string ShowHexes(const std::optional<std::vector<std::uint16_t>>& v) {
    if (!v) return "none";
    std::ostringstream s;
    for (auto h : *v) s << h << ' ';
    return s.str();
}

TEST(MovePathSearch, PicksWhatTheFullListingPicks) {
    VhLogicalLandscape map;
    ASSERT_EQ(map.LoadFromBytes(datagen::WriteLandscape(datagen::LandscapeDraft(9, 8))), 1);
    std::mt19937 rng(20261212);
    int compared = 0, found = 0;
    Case c;
    for (int round = 0; round < 1500; ++round) {
        Randomize(c, map, rng, round, Fans().size());
        // Now and then more points than any path across the map can spend.
        if (round % 8 == 7) c.q.movementPoints = static_cast<std::uint16_t>(60 + round % 250);
        const move_path::Query& q = c.q;
        const auto want = ByListing(map, q);
        const auto got = move_path::BestDetours(q);
        for (std::size_t k = 0; k < 3; ++k) {
            ++compared;
            if (want[k]) ++found;
            ASSERT_EQ(Show(got[k]), Show(want[k]))
                << "round " << round << " kind " << k << " home " << q.home << " to " << q.destination << " points "
                << q.movementPoints << (q.fresh ? " fresh" : " continued");
        }
    }
    // The cases must reach each kind often enough to mean something.
    EXPECT_GT(found, compared / 5);
}

// The same over many seeded maps and queries, each row pressing on one thing the choice must get
// right: wide fans with free steps (a region reached after more or fewer steps), hits of any size
// and sign (a later walk with fewer hits), crowded hexes (walks stopped on contact or threat and
// followed on), a leader's preference for the fewest hexes, and continued walks from the
// destination itself.
TEST(MovePathSearch, PicksWhatTheFullListingPicksOnManySeededMaps) {
    struct Row {
        const char* what;
        unsigned seed;
        int columns, rows;
        std::size_t fans;  // how many of Fans() take turns (the first six have two directions)
        int freeSteps;     // percent of steps that cost nothing
        int lowHit, highHit;
        bool fewestHexes;
        bool atHome;       // continued walks whose destination is their own hex
    };
    const Row rows[] = {
        {"two directions, plain", 11, 9, 8, 6, 4, 0, 1, false, false},
        {"wide fans, many free steps", 12, 9, 8, 10, 35, 0, 2, false, false},
        {"hits of any sign and size", 13, 9, 8, 10, 10, -3, 5, false, false},
        {"fewest hexes for a stopped walk", 14, 9, 8, 10, 10, 0, 3, true, false},
        {"a larger map", 15, 12, 10, 10, 5, 0, 2, false, false},
        {"continued walks from the destination", 16, 9, 8, 10, 10, 0, 2, false, true},
    };
    for (const Row& row : rows) {
        VhLogicalLandscape map;
        ASSERT_EQ(map.LoadFromBytes(datagen::WriteLandscape(datagen::LandscapeDraft(row.columns, row.rows))), 1);
        std::mt19937 rng(row.seed);
        std::uniform_int_distribution<int> pct(0, 99), hit(row.lowHit, row.highHit);
        std::map<std::pair<int, int>, std::int16_t> hits;
        int found = 0, stopped = 0;
        Case c;
        for (int round = 0; round < 3000; ++round) {
            Randomize(c, map, rng, round, row.fans);
            move_path::Query& q = c.q;
            for (auto& [step, cost] : Costs())
                if (cost > 0 && pct(rng) < row.freeSteps) cost = 0;
            hits.clear();
            for (const auto& [step, cost] : Costs()) hits[step] = static_cast<std::int16_t>(hit(rng));
            q.hits = [&hits](std::uint16_t a, std::uint16_t b) -> std::int16_t {
                const auto it = hits.find({a, b});
                return it == hits.end() ? 0 : it->second;
            };
            q.fewestHexes = row.fewestHexes;
            if (row.atHome && round % 2 == 0) {
                q.destination = q.home;
                q.fresh = false;
            }
            // Fewer points on the larger map and on wide fans of free steps, where the listing
            // itself grows fast.
            q.movementPoints = static_cast<std::uint16_t>(q.movementPoints % (row.columns > 9 || row.freeSteps > 20 ? 13 : 25));
            const auto want = ByListing(map, q, q.fewestHexes);
            const auto got = move_path::BestDetours(q);
            for (std::size_t k = 0; k < 3; ++k) {
                found += want[k] ? 1 : 0;
                stopped += k > 0 && want[k] ? 1 : 0;
                ASSERT_EQ(Show(got[k]), Show(want[k]))
                    << row.what << ": round " << round << " kind " << k << " home " << q.home << " to " << q.destination
                    << " points " << q.movementPoints << (q.fresh ? " fresh" : " continued");
            }
        }
        EXPECT_GT(found, 900) << row.what;
        EXPECT_GT(stopped, 120) << row.what;
    }
}

// Whether the destination lies farther than the points go at a point a step changes only how the
// search goes about it: free steps reach a far destination, a wall keeps out a near one.
TEST(MovePathSearch, FarAndNearDestinationsPickWhatTheListingPicks) {
    VhLogicalLandscape map;
    ASSERT_EQ(map.LoadFromBytes(datagen::WriteLandscape(datagen::LandscapeDraft(9, 8))), 1);
    struct Row {
        const char* what;
        std::int16_t stepCost;  // every step's cost
        std::uint16_t points;
        bool wall;              // the steps into the destination's column cannot be taken
        bool reached;
    };
    const Row rows[] = {
        {"free steps to a destination six hexes away on one point", 0, 1, false, true},
        {"one point a step, two points short", 1, 4, false, false},
        {"one point a step, as many as the hexes", 1, 6, false, true},
        {"plenty of points, a wall before the destination", 1, 20, true, false},
        {"free steps, a wall before the destination", 0, 1, true, false},
    };
    for (const Row& row : rows) {
        Costs().clear();
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 8; ++y)
                for (int d = 1; d <= 8; ++d) {
                    const auto from = static_cast<std::uint16_t>(x * 100 + y);
                    const std::uint16_t to = map.GetNeighbour(from, d);
                    if (to == 0xFFFF) continue;
                    Costs()[{from, to}] = row.wall && to / 100 == 6 ? std::int16_t{-1} : row.stepCost;
                }
        move_path::Query q;
        q.map = &map;
        q.directions = {NorthEast, SouthEast};
        q.home = 3;     // column 0, row 3
        q.destination = 603; // six steps east along the fan
        q.movementPoints = row.points;
        q.floodStep = TableCost;
        q.chargeCost = [](std::uint16_t a, std::uint16_t b) { return TableCost(a, b, nullptr, nullptr); };
        q.hits = [](std::uint16_t, std::uint16_t) -> std::int16_t { return 0; };
        q.info = [](std::uint16_t) { return move_path::HexInfo{}; };
        const auto want = ByListing(map, q);
        const auto got = move_path::BestDetours(q);
        ASSERT_EQ(want[0].has_value(), row.reached) << row.what;
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(Show(got[k]), Show(want[k])) << row.what << ", kind " << k;
    }
}

// The search keeps its working records from one search to the next: searches on maps of other
// sizes in turn, and a search asked for from within another's hex look-ups, must each still pick
// what the listing picks.
TEST(MovePathSearch, SearchesInTurnAndWithinOneAnotherPickWhatTheListingPicks) {
    VhLogicalLandscape small, large;
    ASSERT_EQ(small.LoadFromBytes(datagen::WriteLandscape(datagen::LandscapeDraft(9, 8))), 1);
    ASSERT_EQ(large.LoadFromBytes(datagen::WriteLandscape(datagen::LandscapeDraft(12, 10))), 1);
    std::mt19937 rng(1864);
    const auto showAll = [](const std::array<std::optional<move_path::Walked>, 3>& kinds) {
        return Show(kinds[0]) + " | " + Show(kinds[1]) + " | " + Show(kinds[2]);
    };
    Case outer, inner;
    int nestings = 0;
    for (int round = 0; round < 400; ++round) {
        VhLogicalLandscape& outerMap = round % 2 ? large : small;
        VhLogicalLandscape& innerMap = round % 2 ? small : large;
        // Both take their step costs from the table the later of the two fills.
        Randomize(inner, innerMap, rng, round + 1, Fans().size());
        Randomize(outer, outerMap, rng, round, Fans().size());
        // Few enough points that the listing stays small on the larger map.
        for (Case* c : {&inner, &outer}) c->q.movementPoints = std::min<std::uint16_t>(c->q.movementPoints, 14);
        const std::string innerWant = showAll(ByListing(innerMap, inner.q));
        const std::string outerWant = showAll(ByListing(outerMap, outer.q));
        std::optional<std::string> innerGot;
        move_path::Query q = outer.q;
        q.info = [&](std::uint16_t h) {
            if (!innerGot) innerGot = showAll(move_path::BestDetours(inner.q));
            return outer.hexes[h];
        };
        const std::string outerGot = showAll(move_path::BestDetours(q));
        ASSERT_EQ(outerGot, outerWant) << "round " << round;
        if (innerGot) {
            ++nestings;
            ASSERT_EQ(*innerGot, innerWant) << "round " << round << ", asked for within the other";
        }
        // And the other on its own, after the two.
        ASSERT_EQ(showAll(move_path::BestDetours(inner.q)), innerWant) << "round " << round;
    }
    EXPECT_GT(nestings, 60);
}

// A leader's walk: its own region is passed over wherever it stands, a threat stops it on the
// hex, an enemy or a step it cannot take fails it; it pays nothing against its points. Of the
// paths that miss the destination, each is cut before its first step away from it.
TEST(MovePathSearch, LeaderChoicesMatchTheFullListing) {
    VhLogicalLandscape map;
    ASSERT_EQ(map.LoadFromBytes(datagen::WriteLandscape(datagen::LandscapeDraft(9, 8))), 1);
    std::mt19937 rng(1863);
    int good = 0, threatened = 0, approaches = 0;
    Case c;
    for (int round = 0; round < 1500; ++round) {
        Randomize(c, map, rng, round, 6); // a leader's fan has two directions
        move_path::Query& q = c.q;
        if (round % 8 == 7) q.movementPoints = static_cast<std::uint16_t>(60 + round % 250);
        if (q.destination == q.home) continue;
        q.fresh = false;
        q.fewestHexes = true;
        q.hits = [](std::uint16_t, std::uint16_t) -> std::int16_t { return 0; };
        q.chargeCost = [](std::uint16_t a, std::uint16_t b) -> std::int16_t {
            return TableCost(a, b, nullptr, nullptr) < 0 ? -1 : 0;
        };
        q.info = [&c](std::uint16_t h) {
            move_path::HexInfo x = c.hexes[h];
            x.blocked = x.blocked && !x.threatened; // x.blocked stands for an enemy
            x.contact = x.passable = false;
            return x;
        };
        const auto enemy = [&c](std::uint16_t h) { return c.hexes[h].blocked; };
        std::optional<std::vector<std::uint16_t>> wantGood, wantThreat, wantShortest, wantNearest;
        int nearestDistance = 999;
        List<List<short>> listed = Listing(map, q);
        for (Item<List<short>>* p = listed.Head(); p; p = p->next) {
            const auto hexes = HexesOf(p->value);
            if (!p->value.Contains(static_cast<short>(q.destination))) {
                std::vector<std::uint16_t> cut;
                int nearest = 999;
                for (auto h : hexes) {
                    const int d = map.RegionDistance(h, q.destination);
                    if (d > nearest) break;
                    nearest = d;
                    cut.push_back(h);
                }
                if (!wantShortest || cut.size() < wantShortest->size()) wantShortest = cut;
                const int d = map.RegionDistance(cut.back(), q.destination);
                if (d < nearestDistance) nearestDistance = d, wantNearest = cut;
                continue;
            }
            std::vector<std::uint16_t> walked;
            std::uint16_t prev = q.home;
            int end = 0; // 0 good, 1 threatened, 2 failed
            for (auto h : hexes) {
                walked.push_back(h);
                if (h == q.home) continue;
                if (c.hexes[h].threatened) { end = 1; break; }
                if (enemy(h) || TableCost(prev, h, nullptr, nullptr) < 0) { end = 2; break; }
                prev = h;
                if (h == q.destination) break;
            }
            if (end == 0 && !wantGood) wantGood = walked;
            if (end == 1 && (!wantThreat || walked.size() < wantThreat->size())) wantThreat = walked;
        }
        const auto kinds = move_path::BestDetours(q);
        const auto cuts = move_path::BestApproaches(q);
        const auto hexesOf = [](const std::optional<move_path::Walked>& w) {
            return w ? std::optional<std::vector<std::uint16_t>>(w->hexes) : std::nullopt;
        };
        const std::string where = "round " + std::to_string(round) + " home " + std::to_string(q.home) + " to " +
                                  std::to_string(q.destination) + " points " + std::to_string(q.movementPoints);
        ASSERT_EQ(ShowHexes(hexesOf(kinds[0])), ShowHexes(wantGood)) << where;
        ASSERT_EQ(ShowHexes(hexesOf(kinds[2])), ShowHexes(wantThreat)) << where;
        ASSERT_FALSE(kinds[1]) << where;
        ASSERT_EQ(ShowHexes(cuts.shortest), ShowHexes(wantShortest)) << where;
        ASSERT_EQ(ShowHexes(cuts.nearest), ShowHexes(wantNearest)) << where;
        good += wantGood ? 1 : 0;
        threatened += wantThreat ? 1 : 0;
        approaches += wantShortest ? 1 : 0;
    }
    EXPECT_GT(good, 100);
    EXPECT_GT(threatened, 50);
    EXPECT_GT(approaches, 100);
}

// A group's unit takes the first listed path that ends on its target; the paths are listed breadth
// first, so a longer path may come first in the listing when a shorter one is listed deeper.
TEST(MovePathSearch, FirstPathToTheTargetIsTheFirstListed) {
    VhLogicalLandscape map;
    ASSERT_EQ(map.LoadFromBytes(datagen::WriteLandscape(datagen::LandscapeDraft(9, 8))), 1);
    std::mt19937 rng(1862);
    int found = 0, missed = 0;
    Case c;
    for (int round = 0; round < 800; ++round) {
        Randomize(c, map, rng, round, Fans().size());
        move_path::Query& q = c.q;
        // A group's own search gives the target's distance as its points, now and then more or none.
        if (round % 3 == 0) q.movementPoints = static_cast<std::uint16_t>(map.RegionDistance(q.home, q.destination));
        std::optional<std::vector<std::uint16_t>> want;
        List<List<short>> listed = Listing(map, q);
        for (Item<List<short>>* p = listed.Head(); p && !want; p = p->next) {
            short last = -1;
            if (p->value.PeekTail(last) && static_cast<std::uint16_t>(last) == q.destination) want = HexesOf(p->value);
        }
        ASSERT_EQ(ShowHexes(move_path::FirstPathTo(q)), ShowHexes(want))
            << "round " << round << " home " << q.home << " to " << q.destination << " points " << q.movementPoints;
        (want ? found : missed) += 1;
    }
    EXPECT_GT(found, 200) << missed;
    EXPECT_GT(missed, 100) << found;
}

// The listing handed out path by path is the fill's, in both of its modes, and stops where it is told.
TEST(MovePathSearch, ListedPathsComeInTheFillsOrder) {
    VhLogicalLandscape map;
    ASSERT_EQ(map.LoadFromBytes(datagen::WriteLandscape(datagen::LandscapeDraft(9, 8))), 1);
    std::mt19937 rng(1864);
    Case c;
    for (int round = 0; round < 300; ++round) {
        Randomize(c, map, rng, round, Fans().size());
        const move_path::Query& q = c.q;
        const bool within = round % 2 == 0;
        std::vector<std::vector<std::uint16_t>> want;
        List<List<short>> listed = Listing(map, q, within);
        for (Item<List<short>>* p = listed.Head(); p; p = p->next) want.push_back(HexesOf(p->value));
        std::vector<std::vector<std::uint16_t>> got;
        move_path::ListPaths(q, within, [&got](const std::vector<std::uint16_t>& path) {
            got.push_back(path);
            return true;
        });
        ASSERT_EQ(got, want) << "round " << round << " home " << q.home << " points " << q.movementPoints;
        const std::size_t stop = want.size() / 2;
        got.clear();
        move_path::ListPaths(q, within, [&got, stop](const std::vector<std::uint16_t>& path) {
            got.push_back(path);
            return got.size() < stop;
        });
        want.resize(std::max<std::size_t>(stop, std::min<std::size_t>(1, want.size())));
        ASSERT_EQ(got, want) << "round " << round << " stopped after " << stop;
    }
}

} // namespace
