// The best walk of each kind over the fan's paths to a destination, without listing the paths:
// the number of paths grows with the points, the entries kept here only with the map.
#include "game/units/move_path_search.h"

#include "game/logic/hex_geometry.h"

#include <algorithm>

namespace move_path {

namespace {

// A walk along the hexes, asking `info` of each hex and `charge` and `hit` of the i-th step (from,
// to); the search walks its own choices with the answers it has already had.
template <class Hexes, class InfoOf, class ChargeOf, class HitsOf>
Walked WalkWith(const Query& q, const Hexes& hexes, bool detour, InfoOf&& infoOf,
                ChargeOf&& chargeOf, HitsOf&& hitsOf) {
    Walked w;
    w.hexes.reserve(hexes.size());
    std::size_t step = 0; // the place in `hexes` of the hex walked into
    std::uint16_t prev = q.home;
    bool first = true;
    const auto charge = [&](std::uint16_t from, std::uint16_t h) {
        if (h == from) return true;
        const std::int16_t cost = chargeOf(step, from, h);
        if (cost < 0) return false;
        w.cost = static_cast<std::int16_t>(w.cost + cost);
        w.hits = static_cast<std::int16_t>(w.hits + hitsOf(step, from, h));
        return true;
    };
    for (; step < hexes.size(); ++step) {
        const std::uint16_t h = hexes[step];
        if (first && !q.fresh && h == q.home) {
            first = false;
            w.hexes.push_back(h);
            continue;
        }
        first = false;
        w.hexes.push_back(h);
        const HexInfo x = infoOf(step, h);
        if (x.blocked) {
            w.end = End::Blocked;
            return w;
        }
        if (x.threatened) {
            if (x.passable) w.hexes.pop_back();
            w.end = End::Threatened;
            return w;
        }
        if (detour && h == q.destination) {
            w.end = charge(prev, h) ? End::Reached : End::Blocked;
            return w;
        }
        if (x.contact) {
            if (x.passable) w.hexes.pop_back();
            w.end = End::Contact;
            return w;
        }
        if (!charge(prev, h)) {
            w.end = End::Blocked;
            return w;
        }
        prev = h;
    }
    w.end = End::Ran;
    return w;
}

} // namespace

Walked Walk(const Query& q, const std::vector<std::uint16_t>& hexes, bool detour) {
    return WalkWith(
        q, hexes, detour, [&q](std::size_t, std::uint16_t h) { return q.info(h); },
        [&q](std::size_t, std::uint16_t a, std::uint16_t b) { return q.chargeCost(a, b); },
        [&q](std::size_t, std::uint16_t a, std::uint16_t b) { return q.hits(a, b); });
}

namespace {

constexpr int Kinds = 3;

// The rest of a path from one entry: what it adds to the hits, the hexes and the depth at which
// the fan first lists a path through it, and the first direction it takes.
struct Rest {
    std::int32_t hits = 0;
    std::int16_t count = 0, depth = 0; // both bounded by the longest path of the fan across a map
    std::int8_t dir = 0;
    bool valid = false;
    std::int32_t next = -1; // the entry the first step leads to; -1 when it ends the walk
};

Rest RestOf(int hits, int count, int depth, std::size_t dir, std::int32_t next) {
    return {hits, static_cast<std::int16_t>(count), static_cast<std::int16_t>(depth), static_cast<std::int8_t>(dir), true, next};
}

[[gnu::always_inline]] inline bool Better(int kind, bool fewest, const Rest& a, const Rest& b) {
    if (!b.valid) return a.valid;
    if (!a.valid) return false;
    if (a.hits != b.hits) return a.hits < b.hits;
    if (a.count != b.count) return kind == 0 || fewest ? a.count < b.count : a.count > b.count;
    if (a.depth != b.depth) return a.depth < b.depth;
    return a.dir < b.dir;
}

// Phases of a walk along a path: still walking, or stopped by contact or threat and only
// following the path on to the destination.
enum Phase { Walking = 0, StoppedContact = 1, StoppedThreat = 2 };

// A search's working records, kept from one search to the next on the thread, so that a search
// pays for the regions it meets and not for the whole map: a region's record counts only while it
// carries the search's own stamp.
struct Scratch {
    // One step of the fan from a region: each part is asked of the query once a search.
    struct Link {
        std::uint16_t next;
        std::int16_t flood, charge, hits;
        std::int32_t nextAt; // the next region's index
    };
    struct Cell {
        std::uint32_t stamp = 0;
        std::int32_t cheapest = -1; // the fewest points to reach it, -1 not reached
        std::int32_t into = -1;     // the last step recorded into it
        std::int32_t memo = -1;     // its last kept entry
        std::int32_t later = -1;    // its last kept listing depth
        std::int32_t level = -1;    // the level its chain of states belongs to
        std::int32_t head = -1;     // its last state of that level
        std::int32_t mostSpent = 0, mostCharged = 0;
        bool reaches = false, infoAsked = false, linked = false;
        std::int8_t leads = 0; // whether the fan may lead from it to the destination: 0 not yet known, 1, -1
        HexInfo info;
    };
    struct Entry {
        std::int32_t left, paid, phase, sibling;
        std::array<Rest, Kinds> best;
    };
    struct LaterEntry {
        std::int32_t left, sibling, depth;
    };
    struct Into {
        std::int32_t from; // the index of the region stepped from
        std::int32_t sibling;
    };
    // A region met by the flood toward the destination, with the offset from its map point to
    // the destination's.
    struct Visit {
        std::uint16_t region;
        std::int32_t at;
        int dx, dy;
    };

    std::uint32_t search = 0;
    bool busy = false;
    std::vector<Cell> cells;  // by region index
    std::vector<Link> links;  // by region index and place in the fan
    std::vector<Entry> entries;
    // A state of the walk over the fan, walked level by level: a region entered after so many
    // steps with points left, points paid and a phase, and of the walks that reach it the one
    // the listing would keep (fewest hits; for a stopped walk then its kind's count of hexes;
    // then the first listed).
    struct State {
        std::int32_t at;
        std::uint16_t region;
        std::uint8_t phase, step; // step: the place in the fan of the step from the parent
        std::int32_t left, paid;
        std::int32_t hits, count; // of the walk kept: its hits and hexes
        std::int32_t parent;      // -1 for the unit's own region
        std::int32_t sibling;     // the region's state of the same level made before it
    };
    std::vector<State> states;
    std::vector<LaterEntry> laters;
    std::vector<Into> steps;
    std::vector<Visit> visits;
    std::vector<std::int32_t> marks;
    // The walk a kind picks: its hexes, each with its index and the place in the fan of the
    // step into it, so that walking it asks the query nothing new.
    struct Place {
        std::uint16_t hex;
        std::uint8_t step;
        std::int32_t at;
    };
    struct Chosen {
        std::vector<Place> places;
        std::size_t size() const { return places.size(); }
        std::uint16_t operator[](std::size_t i) const { return places[i].hex; }
    } chosen;
};

class Search {
public:
    Search(const Query& query, Scratch& scratch) : q(query), s(scratch) {
        const Point size = q.map->GetSize();
        columns = size.x;
        rows = size.y;
        fan = q.directions.size();
        dirs = q.directions.data();
        const std::size_t count = static_cast<std::size_t>(std::max(columns, 0)) * static_cast<std::size_t>(std::max(rows, 0));
        if (++s.search == 0) { // the stamps wrapped: no record may pass for this search's
            for (Scratch::Cell& c : s.cells) c.stamp = 0;
            s.search = 1;
        }
        if (s.cells.size() < count) s.cells.resize(count);
        geometric = fan <= offsets.size();
        for (std::size_t k = 0; k < fan && geometric; ++k) {
            switch (q.directions[k]) {
            case North: offsets[k] = {0, -4}; break;
            case NorthEast: offsets[k] = {2, -2}; break;
            case SouthEast: offsets[k] = {2, 2}; break;
            case South: offsets[k] = {0, 4}; break;
            case SouthWest: offsets[k] = {-2, 2}; break;
            case NorthWest: offsets[k] = {-2, -2}; break;
            default: geometric = false; break;
            }
        }
        // Two sides that are not in line: the offsets the fan can lead along are those between them.
        if (geometric && fan == 2) {
            const int uv = offsets[0].x * offsets[1].y - offsets[0].y * offsets[1].x;
            cone = uv > 0 ? 1 : uv < 0 ? -1 : 0;
        }
        if (s.links.size() < count * fan) s.links.resize(count * fan);
        s.entries.clear();
        s.states.clear();
        s.laters.clear();
        s.steps.clear();
    }

    // The early ends return no walk; only the walks that file one make the kinds' records.
    std::array<std::optional<Walked>, 3> Run() {
        const auto points = static_cast<std::int16_t>(q.movementPoints);
        // A continued walk never stops on its own region: with the destination there every
        // path is walked to its end, and only a stop on the way files it.
        anyEnd = q.destination == q.home && !q.fresh;
        if (q.destination == q.home && q.fresh) {
            // Every path holds the unit's own region, and a fresh walk stops on it.
            std::array<std::optional<Walked>, 3> out;
            const Walked w = Walk(q, {q.home}, true);
            if (w.end == End::Reached && w.cost <= static_cast<int>(q.movementPoints)) out[0] = w;
            else if (w.end == End::Contact) out[1] = w;
            else if (w.end == End::Threatened) out[2] = w;
            return out;
        }
        if (IndexOf(q.home) < 0) return {};
        if (!anyEnd) {
            if (IndexOf(q.destination) < 0) return {};
            const hex::MapPoint to = hex::PointOf(q.destination);
            goalX = to.x;
            goalY = to.y;
            // A destination farther than the points go at a point a step is most likely out of
            // reach: the flood over regions tells so before any walk asks of a hex. Nearer, the
            // walk of the states leaves out only the regions the fan cannot lead from to the
            // destination, as the flood's would, and the flood would only add its own pass.
            flooded = points < hex::Distance(q.home, q.destination);
            if (flooded) {
                MarkReaching(points);
                if (!Reaches(IndexOf(q.home))) return {};
            }
        }
        // The unit's own region opens every walk.
        int phase = Walking;
        if (q.fresh) {
            const HexInfo x = Info(q.home, CellAt(IndexOf(q.home)));
            if (x.blocked) return {};
            if (x.threatened) phase = StoppedThreat;
            else if (x.contact) phase = StoppedContact;
        }
        if (q.movementPoints <= LargeAllowance) return ByLevels(points, phase);
        std::array<std::optional<Walked>, 3> out;
        const std::int32_t first = Solve(q.home, IndexOf(q.home), points, 0, phase);
        Chosen& chosen = s.chosen;
        for (int k = 0; k < Kinds; ++k) {
            if (!s.entries[static_cast<std::size_t>(first)].best[static_cast<std::size_t>(k)].valid) continue;
            Follow(k, first, chosen);
            out[static_cast<std::size_t>(k)] = WalkChosen(chosen);
        }
        return out;
    }

private:
    using Best = std::array<Rest, Kinds>;

    // Plenty of points left, or plenty of room under the allowance: more than any path on from the
    // region can spend, so that every value above it leads to the same choices.
    static constexpr int Plenty = 1 << 20;

    // Allowances a record usually holds are searched as they are; above this many points the
    // entries of a region that differ only in points no path on can spend are made one. Finding
    // what the paths on can spend walks the fan to the map's edge, which pays only for points
    // that reach far.
    static constexpr int LargeAllowance = 64;
    static constexpr int Unknown = -3, OnTheWay = -2;
    static constexpr std::int16_t Unasked = -32768;

    int IndexOf(std::uint16_t r) const {
        const int c = r / 100, row = r % 100;
        return c < columns && row < rows ? c + row * columns : -1;
    }

    // The region's record, made ready the first time the search meets it; its steps are looked
    // up only once a walk stands on it (CellAt).
    [[gnu::always_inline]] Scratch::Cell& Stamped(int at) {
        Scratch::Cell& c = s.cells[static_cast<std::size_t>(at)];
        if (c.stamp != s.search) {
            c.stamp = s.search;
            c.cheapest = c.into = c.memo = c.later = c.level = c.head = -1;
            c.mostSpent = c.mostCharged = Unknown;
            c.reaches = c.infoAsked = c.linked = false;
            c.leads = 0;
        }
        return c;
    }
    [[gnu::always_inline]] Scratch::Cell& CellAt(int at) {
        Scratch::Cell& c = Stamped(at);
        if (!c.linked) Link(c, at);
        return c;
    }
    // Every step's neighbour from one look-up of the record: the same entries GetNeighbour reads.
    [[gnu::always_inline]] void Link(Scratch::Cell& c, int at) {
        c.linked = true;
        const LogicalRegion* record = q.map->GetRegionByIndex(at);
        Scratch::Link* l = &s.links[static_cast<std::size_t>(at) * fan];
        for (std::size_t k = 0; k < fan; ++k) {
            const int d = dirs[k];
            const std::uint16_t n = !record || d < 0 || d >= LogicalRegion::NeighbourSlots ? 0xFFFF : record->neighbours[d];
            const int nat = n == 0xFFFF ? -1 : IndexOf(n);
            l[k] = {nat < 0 ? std::uint16_t{0xFFFF} : n, Unasked, Unasked, Unasked, nat};
        }
    }
    // The step from a region (of index `at`, its record ready) along the fan's k-th direction.
    Scratch::Link& LinkAt(int at, std::size_t k) { return s.links[static_cast<std::size_t>(at) * fan + k]; }

    // The region's record must be ready (CellAt), which looks its neighbours up.
    [[gnu::always_inline]] std::uint16_t Neighbour(std::uint16_t /*region*/, int at, std::size_t k) { return LinkAt(at, k).next; }
    // The index of the region Neighbour gave last for the step.
    int NeighbourAt(int at, std::size_t k) { return LinkAt(at, k).nextAt; }
    std::int16_t Flood(std::uint16_t r, int at, std::size_t k, std::uint16_t n) {
        Scratch::Link& l = LinkAt(at, k);
        if (l.flood == Unasked) l.flood = q.FloodCost(r, n);
        return l.flood;
    }
    std::int16_t Charge(std::uint16_t r, int at, std::size_t k, std::uint16_t /*n*/) { return Charge(LinkAt(at, k), r); }
    std::int16_t Hits(std::uint16_t r, int at, std::size_t k, std::uint16_t n) {
        Scratch::Link& l = LinkAt(at, k);
        if (l.hits == Unasked) l.hits = q.hits(r, n);
        return l.hits;
    }
    // The same of a step already found.
    [[gnu::always_inline]] std::int16_t Flood(Scratch::Link& l, std::uint16_t r) {
        if (l.flood == Unasked) l.flood = q.FloodCost(r, l.next);
        return l.flood;
    }
    [[gnu::always_inline]] std::int16_t Charge(Scratch::Link& l, std::uint16_t r) {
        if (l.charge == Unasked) l.charge = q.chargeCost(r, l.next);
        return l.charge;
    }
    [[gnu::always_inline]] std::int16_t Hits(Scratch::Link& l, std::uint16_t r) {
        if (l.hits == Unasked) l.hits = q.hits(r, l.next);
        return l.hits;
    }
    [[gnu::always_inline]] const HexInfo& Info(std::uint16_t r, Scratch::Cell& c) {
        if (!c.infoAsked) {
            c.info = q.info(r);
            c.infoAsked = true;
        }
        return c.info;
    }

    // The most a path of the fan from the region can add up of the flood's (charged = false) or
    // the walk's step costs, steps that cannot be taken left out; -1 when the fan turns back on
    // itself, and nothing may be merged.
    int MostAlong(std::uint16_t r, int at, bool charged) {
        std::int32_t* most = &(charged ? CellAt(at).mostCharged : CellAt(at).mostSpent);
        if (*most == OnTheWay) return -1;
        if (*most != Unknown) return *most;
        *most = OnTheWay; // met again before it is known: the fan has a cycle
        int spent = 0;
        for (std::size_t k = 0; k < fan; ++k) {
            const std::uint16_t n = Neighbour(r, at, k);
            if (n == 0xFFFF) continue;
            const std::int16_t flood = Flood(r, at, k, n);
            if (flood < 0) continue;
            const std::int16_t step = charged ? Charge(r, at, k, n) : flood;
            if (step < 0) continue;
            const int rest = MostAlong(n, NeighbourAt(at, k), charged);
            if (rest < 0) return *most = -1;
            spent = std::max(spent, step + rest);
        }
        return *most = spent;
    }
    int Canonical(std::uint16_t r, int at, int left) {
        if (q.movementPoints <= LargeAllowance || left <= LargeAllowance) return left;
        const int most = MostAlong(r, at, false);
        return most >= 0 && left > most ? Plenty : left;
    }
    int CanonicalPaid(std::uint16_t r, int at, int paid) {
        if (q.movementPoints <= LargeAllowance) return paid;
        const int most = MostAlong(r, at, true);
        return most >= 0 && paid + most <= static_cast<int>(q.movementPoints) ? Plenty : paid;
    }

    // Whether the fan's steps can lead from one region to another at all, given the offset
    // between their map points: on the map's hex grid each side step moves a region's map point
    // by a fixed offset, so the offset must be a sum of the fan's offsets (false only when it cannot be). Any two offsets of
    // different sides that are not opposite span the grid, so a sum of real multiples that are not
    // negative is a sum of whole ones.
    [[gnu::always_inline]] bool MayLeadTo(int dx, int dy) const {
        if (cone != 0) { // two sides not in line: the offsets between them, the sides' own lines among them
            const Offset& u = offsets[0];
            const Offset& v = offsets[1];
            return cone * (u.x * dy - u.y * dx) >= 0 && cone * (dx * v.y - dy * v.x) >= 0;
        }
        return MayLeadToAny(dx, dy);
    }
    bool MayLeadToAny(int dx, int dy) const {
        if (!geometric || (dx == 0 && dy == 0)) return true;
        const auto cross = [](int ax, int ay, int bx, int by) { return ax * by - ay * bx; };
        for (std::size_t i = 0; i < fan; ++i) {
            const Offset& u = offsets[i];
            const int ud = cross(u.x, u.y, dx, dy);
            if (ud == 0 && u.x * dx + u.y * dy > 0) return true;
            for (std::size_t j = i + 1; j < fan; ++j) {
                const Offset& v = offsets[j];
                const int uv = cross(u.x, u.y, v.x, v.y);
                if (uv == 0) continue;
                const int dv = cross(dx, dy, v.x, v.y);
                if ((uv > 0 ? dv >= 0 && ud >= 0 : dv <= 0 && ud <= 0)) return true;
            }
        }
        return false;
    }

    // The regions from which the fan can step on to the destination, among those a path can
    // pass through with points left: the cheapest way to each bounds the work by the points too.
    void MarkReaching(int points) {
        const int home = IndexOf(q.home), goal = IndexOf(q.destination);
        if (home < 0 || goal < 0) return;
        const hex::MapPoint from = hex::PointOf(q.home), to = hex::PointOf(q.destination);
        std::vector<Scratch::Visit>& queue = s.visits;
        CellAt(home).cheapest = 0;
        queue.assign(1, {q.home, home, to.x - from.x, to.y - from.y});
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const Scratch::Visit v = queue[i];
            const int here = s.cells[static_cast<std::size_t>(v.at)].cheapest;
            if (v.at == goal || (v.at != home && points - here <= 0)) continue;
            for (std::size_t k = 0; k < fan; ++k) {
                const std::uint16_t n = Neighbour(v.region, v.at, k);
                if (n == 0xFFFF) continue;
                const int dx = v.dx - offsets[k].x, dy = v.dy - offsets[k].y;
                if (!MayLeadTo(dx, dy)) continue;
                const std::int16_t cost = Flood(v.region, v.at, k, n);
                if (cost < 0) continue;
                const int nat = NeighbourAt(v.at, k);
                Scratch::Cell& next = CellAt(nat);
                s.steps.push_back({v.at, next.into});
                next.into = static_cast<std::int32_t>(s.steps.size() - 1);
                if (next.cheapest < 0 || here + cost < next.cheapest) {
                    next.cheapest = here + cost;
                    queue.push_back({n, nat, dx, dy});
                }
            }
        }
        if (CellAt(goal).cheapest < 0) return;
        // Back from the destination along the steps taken.
        std::vector<std::int32_t>& back = s.marks;
        back.assign(1, goal);
        CellAt(goal).reaches = true;
        for (std::size_t i = 0; i < back.size(); ++i) {
            const Scratch::Cell& c = s.cells[static_cast<std::size_t>(back[i])];
            for (std::int32_t k = c.into; k >= 0; k = s.steps[static_cast<std::size_t>(k)].sibling) {
                const std::int32_t p = s.steps[static_cast<std::size_t>(k)].from;
                Scratch::Cell& prior = s.cells[static_cast<std::size_t>(p)]; // met on the way out: ready
                if (!prior.reaches) {
                    prior.reaches = true;
                    back.push_back(p);
                }
            }
        }
    }

    bool Reaches(int at) { return at >= 0 && CellAt(at).reaches; }
    [[gnu::always_inline]] bool Leads(Scratch::Cell& c, std::uint16_t r) {
        if (c.leads == 0) {
            const hex::MapPoint p = hex::PointOf(r);
            c.leads = MayLeadTo(goalX - p.x, goalY - p.y) ? 1 : -1;
        }
        return c.leads > 0;
    }

    // How many levels below a listed path with these points left the fan first lists a path
    // through it: none when a step would end a path here or no step is open.
    int Later(std::uint16_t r, int at, int left) {
        const int key = Canonical(r, at, left);
        for (std::int32_t i = CellAt(at).later; i >= 0; i = s.laters[static_cast<std::size_t>(i)].sibling)
            if (s.laters[static_cast<std::size_t>(i)].left == key) return s.laters[static_cast<std::size_t>(i)].depth;
        int best = -1;
        bool open = false, ends = false;
        for (std::size_t k = 0; k < fan; ++k) {
            const std::uint16_t n = Neighbour(r, at, k);
            if (n == 0xFFFF) continue;
            const std::int16_t cost = Flood(r, at, k, n);
            if (cost < 0) continue;
            open = true;
            if (left - cost <= 0) ends = true;
        }
        if (!open || ends) best = 0;
        else {
            for (std::size_t k = 0; k < fan; ++k) {
                const std::uint16_t n = Neighbour(r, at, k);
                if (n == 0xFFFF) continue;
                const std::int16_t cost = Flood(r, at, k, n);
                if (cost < 0) continue;
                const int e = 1 + Later(n, NeighbourAt(at, k), left - cost);
                if (best < 0 || e < best) best = e;
            }
        }
        Scratch::Cell& c = s.cells[static_cast<std::size_t>(at)];
        s.laters.push_back({key, c.later, best});
        c.later = static_cast<std::int32_t>(s.laters.size() - 1);
        return best;
    }

    // One step of the fan from an entry: the next entry, or the end on the destination.
    struct Step {
        bool open = false;
        bool last = false;  // the step enters the destination
        int kind = 0;       // the kind a finished walk files under
        int hits = 0, count = 0;
        std::uint16_t region = 0xFFFF;
        int regionAt = -1; // its index
        int left = 0, paid = 0, phase = 0;
    };
    [[gnu::always_inline]] Step Take(std::uint16_t r, int at, int left, int paid, int phase, std::size_t k) {
        Step st;
        const std::uint16_t n = Neighbour(r, at, k);
        if (n == 0xFFFF) return st;
        const int nat = NeighbourAt(at, k);
        Scratch::Cell& next = CellAt(nat);
        if (!anyEnd && !(flooded ? next.reaches : Leads(next, n))) return st;
        const std::int16_t cost = Flood(r, at, k, n);
        if (cost < 0) return st;
        const int rest = left - cost;
        const bool last = n == q.destination;
        // A step that ends a path goes on only onto the destination, or onto a stop when any
        // path's end will do.
        if (!last && rest <= 0 && !(anyEnd && phase == Walking)) return st;
        st.region = n;
        st.regionAt = nat;
        st.left = rest;
        st.last = last;
        st.phase = phase;
        if (phase != Walking) {
            st.kind = phase;
            st.open = true;
            return st;
        }
        const HexInfo& x = Info(n, next);
        if (x.blocked) return st;
        if (x.threatened) {
            st.count = x.passable ? 0 : 1;
            st.phase = st.kind = StoppedThreat;
            st.last = st.last || anyEnd;
            st.open = true;
            return st;
        }
        if (last) {
            const std::int16_t c = Charge(r, at, k, n);
            if (c < 0) return st;
            const auto total = static_cast<std::int16_t>(paid + c);
            if (total > static_cast<int>(q.movementPoints)) return st;
            st.hits = Hits(r, at, k, n);
            st.count = 1;
            st.kind = 0;
            st.open = true;
            return st;
        }
        if (x.contact) {
            st.count = x.passable ? 0 : 1;
            st.phase = st.kind = StoppedContact;
            st.last = anyEnd;
            st.open = true;
            return st;
        }
        if (rest <= 0) return st; // the path ends here unstopped: a walk that ran out files nothing
        const std::int16_t c = Charge(r, at, k, n);
        if (c < 0) return st;
        st.paid = static_cast<std::int16_t>(paid + c);
        st.hits = Hits(r, at, k, n);
        st.count = 1;
        st.open = true;
        return st;
    }

    // The index of the entry kept for the state.
    std::int32_t Solve(std::uint16_t r, int at, int left, int paid, int phase) {
        const int keyLeft = Canonical(r, at, left), keyPaid = phase == Walking ? CanonicalPaid(r, at, paid) : 0;
        for (std::int32_t i = CellAt(at).memo; i >= 0; i = s.entries[static_cast<std::size_t>(i)].sibling) {
            const Scratch::Entry& e = s.entries[static_cast<std::size_t>(i)];
            if (e.left == keyLeft && e.paid == keyPaid && e.phase == phase) return i;
        }
        Best best{};
        for (std::size_t i = 0; i < fan; ++i) {
            const Step st = Take(r, at, left, paid, phase, i);
            if (!st.open) continue;
            if (st.last) {
                const Rest x = RestOf(st.hits, st.count, st.left <= 0 ? 0 : 1 + Later(st.region, st.regionAt, st.left), i, -1);
                if (Better(st.kind, q.fewestHexes, x, best[static_cast<std::size_t>(st.kind)])) best[static_cast<std::size_t>(st.kind)] = x;
                continue;
            }
            const std::int32_t next = Solve(st.region, st.regionAt, st.left, st.paid, st.phase);
            const Best& child = s.entries[static_cast<std::size_t>(next)].best;
            for (int k = 0; k < Kinds; ++k) {
                const Rest& c = child[static_cast<std::size_t>(k)];
                if (!c.valid) continue;
                const Rest x = RestOf(st.hits + c.hits, st.count + c.count, 1 + c.depth, i, next);
                if (Better(k, q.fewestHexes, x, best[static_cast<std::size_t>(k)])) best[static_cast<std::size_t>(k)] = x;
            }
        }
        Scratch::Cell& c = s.cells[static_cast<std::size_t>(at)];
        s.entries.push_back({keyLeft, keyPaid, phase, c.memo, best});
        c.memo = static_cast<std::int32_t>(s.entries.size() - 1);
        return c.memo;
    }

    // The walk of the states level by level, in the order the fan lists its paths, for the
    // allowances a record usually holds. A path is listed at the depth of the region that hands it
    // on, and among paths of one depth by its steps in the fan's order; a level's states are kept
    // in that order, so that the first of two walks the listing would meet is the one whose state
    // comes first where they part. Of the walks that reach one state only the one the listing
    // would keep goes on: every walk on from it is the same for each.
    struct Filed {
        std::int32_t hits, count;
        std::int32_t listed; // the depth of the first listed path holding it; -1 until asked
        std::int32_t rest;   // the points left on its last hex
        std::int32_t from;   // the state its last step leaves
        std::int32_t step;   // that step's place in the fan
        std::int32_t level;  // the level of `from`
        std::int32_t cost;   // what a walk reaching the destination paid
    };

    // Where a filed walk stands at a level no deeper than its last hex: the state it passed there
    // and the step that led into it, or the step it took last.
    std::pair<std::int32_t, std::int32_t> PlaceAt(const Filed& f, int level) const {
        if (level == f.level + 1) return {f.from, f.step};
        std::int32_t i = f.from;
        for (int l = f.level; l > level; --l) i = s.states[static_cast<std::size_t>(i)].parent;
        const Scratch::State& x = s.states[static_cast<std::size_t>(i)];
        return {x.parent, x.step};
    }

    // Of two walks of one kind, whether `a` is the one the listing keeps. Two walks of as many
    // hexes that are not the same part at a hex within both, so the first listed of them is the
    // one that passes the earlier state (or takes the earlier step) at their last hex.
    bool Keeps(int kind, Filed& a, Filed& b) {
        if (a.hits != b.hits) return a.hits < b.hits;
        if (a.count != b.count) return kind == 0 || q.fewestHexes ? a.count < b.count : a.count > b.count;
        if (Listed(a) != Listed(b)) return Listed(a) < Listed(b);
        const int level = a.count - 1;
        if (level <= 0) return false; // both the unit's own hex alone: the same walk
        return PlaceAt(a, level) < PlaceAt(b, level);
    }

    struct Files {
        std::array<Filed, Kinds> best;
        std::array<bool, Kinds> valid;
    };

    // The depth it is listed at, worked out only when hits and hexes leave two walks level: past
    // the destination the listing's paths are walked as far as the first one it hands on.
    int Listed(Filed& f) {
        if (f.listed < 0) {
            const Scratch::Link& l = LinkAt(s.states[static_cast<std::size_t>(f.from)].at, static_cast<std::size_t>(f.step));
            f.listed = f.level + 1 + Later(l.next, l.nextAt, f.rest);
        }
        return f.listed;
    }

    void File(Files& files, int kind, int hits, int count, std::int32_t from, std::size_t k, int level, int rest,
              int cost = 0) {
        Filed f{hits, count, rest <= 0 ? level : -1, rest, from, static_cast<std::int32_t>(k), level, cost};
        const auto at = static_cast<std::size_t>(kind);
        if (!files.valid[at] || Keeps(kind, f, files.best[at])) {
            files.best[at] = f;
            files.valid[at] = true;
        }
    }

    // A walk reaching a state of the next level: a new state, or a better walk to one already met.
    [[gnu::always_inline]] void Arrive(std::uint16_t n, int nat, Scratch::Cell& c, int level, int left, int paid,
                                       int phase, int hits, int count, std::int32_t parent, std::size_t k) {
        if (c.level != level) {
            c.level = level;
            c.head = -1;
        } else {
            for (std::int32_t j = c.head; j >= 0; j = s.states[static_cast<std::size_t>(j)].sibling) {
                Scratch::State& o = s.states[static_cast<std::size_t>(j)];
                if (o.left != left || o.paid != paid || o.phase != phase) continue;
                // A walk still walking has as many hexes as any other here; a stopped one keeps its own.
                const bool better = hits != o.hits     ? hits < o.hits
                                    : count != o.count ? (q.fewestHexes ? count < o.count : count > o.count)
                                    : parent != o.parent ? parent < o.parent
                                                         : static_cast<int>(k) < o.step;
                if (better) {
                    o.hits = hits;
                    o.count = count;
                    o.parent = parent;
                    o.step = static_cast<std::uint8_t>(k);
                }
                return;
            }
        }
        if (!c.linked) Link(c, nat);
        Scratch::State& x = s.states.emplace_back();
        x.at = nat;
        x.region = n;
        x.phase = static_cast<std::uint8_t>(phase);
        x.step = static_cast<std::uint8_t>(k);
        x.left = left;
        x.paid = paid;
        x.hits = hits;
        x.count = count;
        x.parent = parent;
        x.sibling = c.head;
        c.head = static_cast<std::int32_t>(s.states.size() - 1);
    }

    // The steps of the fan from a state, by the rules of Take.
    void StepsFrom(std::int32_t i, int level, Files& files) {
        const Scratch::State& here = s.states[static_cast<std::size_t>(i)];
        const std::uint16_t r = here.region;
        const int at = here.at, left = here.left, paid = here.paid, phase = here.phase, hits = here.hits,
                  count = here.count;
        Scratch::Link* const links = &LinkAt(at, 0);
        for (std::size_t k = 0; k < fan; ++k) {
            Scratch::Link& l = links[k];
            const std::uint16_t n = l.next;
            if (n == 0xFFFF) continue;
            const int nat = l.nextAt;
            Scratch::Cell& next = Stamped(nat);
            if (!anyEnd && !(flooded ? next.reaches : Leads(next, n))) continue;
            const std::int16_t cost = Flood(l, r);
            if (cost < 0) continue;
            const int rest = left - cost;
            const bool last = n == q.destination;
            if (!last && rest <= 0 && !(anyEnd && phase == Walking)) continue;
            if (phase != Walking) {
                if (last) File(files, phase, hits, count, i, k, level, rest);
                else Arrive(n, nat, next, level + 1, rest, 0, phase, hits, count, i, k);
                continue;
            }
            const HexInfo& x = Info(n, next);
            if (x.blocked) continue;
            const int stopped = count + (x.passable ? 0 : 1);
            if (x.threatened) {
                if (last || anyEnd) File(files, StoppedThreat, hits, stopped, i, k, level, rest);
                else Arrive(n, nat, next, level + 1, rest, 0, StoppedThreat, hits, stopped, i, k);
                continue;
            }
            if (last) {
                const std::int16_t c = Charge(l, r);
                if (c < 0) continue;
                const auto total = static_cast<std::int16_t>(paid + c);
                if (total > static_cast<int>(q.movementPoints)) continue;
                File(files, 0, hits + Hits(l, r), count + 1, i, k, level, rest, total);
                continue;
            }
            if (x.contact) {
                if (anyEnd) File(files, StoppedContact, hits, stopped, i, k, level, rest);
                else Arrive(n, nat, next, level + 1, rest, 0, StoppedContact, hits, stopped, i, k);
                continue;
            }
            if (rest <= 0) continue; // the path ends here unstopped: a walk that ran out files nothing
            const std::int16_t c = Charge(l, r);
            if (c < 0) continue;
            Arrive(n, nat, next, level + 1, rest, static_cast<std::int16_t>(paid + c), Walking, hits + Hits(l, r), count + 1,
                   i, k);
        }
    }

    std::array<std::optional<Walked>, 3> ByLevels(int points, int phase) {
        std::vector<Scratch::State>& states = s.states;
        const int home = IndexOf(q.home);
        CellAt(home); // its steps looked up
        Scratch::State& root = states.emplace_back();
        root = {home, q.home, static_cast<std::uint8_t>(phase), 0, points, 0, 0, 1, -1, -1};
        Files files;
        files.valid = {false, false, false};
        std::size_t begin = 0, end = 1;
        for (int level = 0; begin < end; ++level) {
            for (std::size_t i = begin; i < end; ++i) StepsFrom(static_cast<std::int32_t>(i), level, files);
            // The new level in the listing's order: a state's walk is its parent's and one step.
            const std::size_t next = states.size();
            const auto before = [](const Scratch::State& a, const Scratch::State& b) {
                return a.parent != b.parent ? a.parent < b.parent : a.step < b.step;
            };
            const auto first = states.begin() + static_cast<std::ptrdiff_t>(end), stop = states.begin() + static_cast<std::ptrdiff_t>(next);
            if (!std::is_sorted(first, stop, before)) std::sort(first, stop, before);
            begin = end;
            end = next;
        }
        std::array<std::optional<Walked>, 3> out;
        for (std::size_t kind = 0; kind < Kinds; ++kind) {
            if (!files.valid[kind]) continue;
            const Filed& f = files.best[kind];
            if (kind == 0 && phase == Walking) {
                // Reached while walking all the way: its hexes are the states', its cost and hits filed.
                Walked& w = out[0].emplace();
                w.end = End::Reached;
                w.cost = static_cast<std::int16_t>(f.cost);
                w.hits = static_cast<std::int16_t>(f.hits);
                // One hex a level and the destination, taken from the end and turned round.
                w.hexes.reserve(static_cast<std::size_t>(f.level) + 2);
                const Scratch::State& last = states[static_cast<std::size_t>(f.from)];
                w.hexes.push_back(LinkAt(last.at, static_cast<std::size_t>(f.step)).next);
                for (std::int32_t j = f.from; j >= 0; j = states[static_cast<std::size_t>(j)].parent)
                    w.hexes.push_back(states[static_cast<std::size_t>(j)].region);
                std::reverse(w.hexes.begin(), w.hexes.end());
                continue;
            }
            std::vector<Scratch::Place>& places = s.chosen.places;
            places.clear();
            const Scratch::State& last = states[static_cast<std::size_t>(f.from)];
            const auto k = static_cast<std::size_t>(f.step);
            places.push_back({LinkAt(last.at, k).next, static_cast<std::uint8_t>(k), LinkAt(last.at, k).nextAt});
            for (std::int32_t j = f.from; j >= 0; j = states[static_cast<std::size_t>(j)].parent) {
                const Scratch::State& x = states[static_cast<std::size_t>(j)];
                places.push_back({x.region, x.step, x.at});
            }
            std::reverse(places.begin(), places.end());
            out[kind] = WalkChosen(s.chosen);
        }
        return out;
    }

    using Chosen = Scratch::Chosen;
    // The walk a kind picks, from the entries each choice leads to: every step on it was taken,
    // and so looked up, when its entry was made.
    void Follow(int kind, std::int32_t entry, Chosen& out) {
        int at = IndexOf(q.home);
        out.places.assign(1, {q.home, 0, at});
        for (;;) {
            const Rest& here = s.entries[static_cast<std::size_t>(entry)].best[static_cast<std::size_t>(kind)];
            const auto k = static_cast<std::size_t>(here.dir);
            const Scratch::Link& l = LinkAt(at, k);
            out.places.push_back({l.next, static_cast<std::uint8_t>(k), l.nextAt});
            if (here.next < 0) return;
            entry = here.next;
            at = l.nextAt;
        }
    }
    Walked WalkChosen(const Chosen& c) {
        return WalkWith(
            q, c, true, [&](std::size_t i, std::uint16_t h) { return Info(h, CellAt(c.places[i].at)); },
            [&](std::size_t i, std::uint16_t a, std::uint16_t b) { return Charge(a, c.places[i - 1].at, c.places[i].step, b); },
            [&](std::size_t i, std::uint16_t a, std::uint16_t b) { return Hits(a, c.places[i - 1].at, c.places[i].step, b); });
    }

    const Query& q;
    Scratch& s;
    bool anyEnd = false;
    bool flooded = false;     // the flood marked the regions that reach the destination
    int goalX = 0, goalY = 0; // the destination's map point
    int columns = 0, rows = 0;
    std::size_t fan = 0;
    // The map-point offset of each of the fan's steps, when every one is a hex side.
    struct Offset {
        int x, y;
    };
    std::array<Offset, 8> offsets{};
    bool geometric = false;
    int cone = 0; // a fan of two sides not in line: the sign of the turn from the first to the second
    const int* dirs = nullptr; // the fan's directions
};

} // namespace

std::array<std::optional<Walked>, 3> BestDetours(const Query& q) {
    thread_local Scratch shared;
    if (shared.busy) { // a search asked for from within a search's own query
        Scratch own;
        return Search(q, own).Run();
    }
    shared.busy = true;
    struct Release {
        Scratch& s;
        ~Release() { s.busy = false; }
    } release{shared};
    return Search(q, shared).Run();
}

} // namespace move_path
