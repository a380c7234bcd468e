// A leader's activation and orders: the command range, the order handlers it holds from
// "InitLeader" to "EndOrdersPhase", the counting of commands, its own moves, its casualties and
// its evasion in an enemy's OW segment, and the queries the rest of the game asks of it.
#include "game/units/leader.h"
#include "game/units/move_path_search.h"

#include "core/application.h"
#include "game/logic/game_random.h"
#include "game/logic/logical_layer.h"
#include "game/units/facing.h"
#include "game/units/group.h"
#include "game/units/missile_capable.h"
#include "game/units/resource_text.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Carries a leader from activation to finish as a chain of bus messages. Activating or resuming
// subscribes a small set of entry functions; InitLeader adds the order handlers, each counted
// order spends commands in NoteOrder, and the later finishing messages take the handlers off
// again. The entries check who receives the message and pass it to a Leader method. Range and move
// searches run through plain callbacks, so the file-wide `searching` pointer must name the leader
// before a search and be put back afterwards. The stored command range feeds the highlighting, the
// LegalUnits message and the range queries, and is recomputed when the leader moves or an enemy
// segment ends.
constexpr const char* Source = "LEADER";

// A missing region and an elevation of 0 both count as level 1, so a step between elevations 0 and
// 1 has no level difference.
int Level(const LogicalRegion* r) { return r && r->Elevation() != 0 ? r->Elevation() : 1; }

// The leader whose range or moves are being searched: the fill hands its callback the first unit
// of the start hex, which need not be the leader when it shares its hex.
Leader* searching = nullptr;

// Whether the range may leave a hex (not threatened, or held by our own unit) and whether it may
// enter one (no enemy in it) cannot change while one range search runs, yet the fill asks about a
// hex once for each of its six sides and again each time it reaches the hex with more points: the
// threat test alone was a tenth of a battle's time. The answers are kept per region number for
// the one search that is running; a stamp per entry makes starting a search cost nothing.
class RangeStepMemo {
public:
    // One byte holds both questions for a region, each with a bit for "asked" and a bit for the
    // answer. A byte of 3 means leaving was asked and is blocked; asking then whether it may be
    // entered, and finding it free, makes it 7.
    static constexpr std::uint8_t LeaveKnown = 1, LeaveBlocked = 2, EnterKnown = 4, EnterBlocked = 8;

    // Starts a fresh set of answers; returns the set that was running, to be given back to End.
    std::uint32_t Begin() {
        const std::uint32_t outer = running;
        // When the counter wraps to 0, stamps left from the earlier round could match new
        // searches, so they are wiped and counting starts again at 1. The value 0 stays reserved
        // for "no search".
        if (++generation == 0) {
            std::fill(stamps.begin(), stamps.end(), 0u);
            generation = 1;
        }
        running = generation;
        return outer;
    }
    // A search that ran inside another leaves the outer one with answers of its own again.
    void End(std::uint32_t outer) { running = outer ? Begin() : 0; }
    bool Active() const { return running != 0; }

    // The answer for a region, asking `blocked` only the first time.
    template <class F> bool Blocked(std::uint16_t region, std::uint8_t known, std::uint8_t blockedBit, F blocked) {
        if (region >= stamps.size()) [[unlikely]] Grow(region);
        // This reference points into the vector while `blocked` runs, so the test passed in must
        // not come back into the memo: a Grow there would move the storage under it.
        std::uint8_t& a = answers[region];
        // A stamp from another search means the byte is stale; it is emptied here, on first touch,
        // instead of clearing the whole table at the start.
        if (stamps[region] != running) {
            stamps[region] = running;
            a = 0;
        }
        if (!(a & known)) a = static_cast<std::uint8_t>(a | known | (blocked() ? blockedBit : 0));
        return (a & blockedBit) != 0;
    }

private:
    // Room for the regions searched so far, where one entry for every region number there could
    // be cleared a third of a megabyte for maps of a few thousand regions. A new entry's stamp
    // of 0 belongs to no search.
    void Grow(std::uint16_t region) {
        // Sizes at least double, start at 1024 and stop at 65536, which covers every 16-bit region
        // number. A first region of 1500 gives 1501 entries; region 1600 after that gives 3002.
        const std::size_t size = std::min<std::size_t>(0x10000, std::max<std::size_t>({region + std::size_t{1}, 2 * stamps.size(), 1024}));
        stamps.resize(size, 0);
        answers.resize(size, 0);
    }
    std::vector<std::uint32_t> stamps;
    std::vector<std::uint8_t> answers;
    std::uint32_t generation = 0;
    std::uint32_t running = 0;
};

RangeStepMemo rangeMemo;

// The price of stretching the command range from hex `a` to its neighbour `b`, or -1 when it may
// not go there. Level ground costs 1 and one level of difference 2, while two levels or more stop
// it.
std::int16_t CommandRangeStep(std::uint16_t a, std::uint16_t b, VhLogicalLandscape* map, VhUnit* unit) {
    VhUnit* leader = searching ? searching : unit;
    if (!map || !leader) return -1;
    const std::uint32_t side = leader->GetSide();
    const auto leaveBlocked = [&] {
        VhUnit* inA = map->FirstUnitIn(a);
        // A threatened hex can be reached but not passed through, unless the first unit in it is
        // not hostile to the leader's side. The range therefore ends on the edge of an enemy's
        // threat.
        return map->IsRegionThreatened(a, side) && (!inA || inA->IsHostileTo(side));
    };
    const auto enterBlocked = [&] { return map->IsRegionHostile(b, side); };
    // With no range search running, the same two tests are asked directly, so the answer does not
    // depend on the memo, only the speed does.
    if (rangeMemo.Active()) {
        if (rangeMemo.Blocked(a, RangeStepMemo::LeaveKnown, RangeStepMemo::LeaveBlocked, leaveBlocked)) return -1;
        if (rangeMemo.Blocked(b, RangeStepMemo::EnterKnown, RangeStepMemo::EnterBlocked, enterBlocked)) return -1;
    } else {
        if (leaveBlocked()) return -1;
        if (enterBlocked()) return -1;
    }
    if (map->HasEdgeBetween(a, b, 14)) return -1;
    const int diff = std::abs(Level(map->GetRegion(a)) - Level(map->GetRegion(b)));
    return diff >= 2 ? -1 : static_cast<std::int16_t>(1 + diff);
}

// Prefers the leader named in `searching` over the unit the search hands in, and lets its StepCost
// decide.
std::int16_t LeaderMoveStep(std::uint16_t a, std::uint16_t b, VhLogicalLandscape* map, VhUnit* unit) {
    VhUnit* leader = searching ? searching : unit;
    return leader ? leader->StepCost(a, b) : -1;
}

// Shared front of the entries that need no payload: the component must turn out to be a Leader
// before `body` runs, otherwise the message is dropped with a null answer. The line number passed
// on is that of the calling entry.
template <class F> ContainerBase* Receive(Component* c, int line, F body) {
    Leader* self = nullptr;
    if (!BusReceiver(c, self, Source, line)) return nullptr;
    return body(*self);
}

ContainerBase* InitLeaderEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.OnInitLeader(); });
}
ContainerBase* EndOrdersPhaseEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.OnEndOrdersPhase(); });
}
ContainerBase* LeaderFinishLeaderEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.OnLeaderFinishLeader(); });
}
ContainerBase* FinishLeaderEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.OnFinishLeader(); });
}
ContainerBase* ShortFinishLeaderEntry(Component* c, BusMessage, ContainerBase*);
ContainerBase* CenterOnLeaderEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) -> ContainerBase* {
        const VhLogicalLandscape* map = l.GetLandscape();
        // An unseen leader does not pull the view to itself, which would give its place away.
        // Without a landscape there is nothing to ask, and the view is centred anyway.
        if (l.IsOnMap() && (!map || map->IsRegionVisible(l.GetLocation()))) {
            Container<short> here(static_cast<short>(l.GetLocation()));
            l.PostNamed("Center On Region", &here);
        }
        return nullptr;
    });
}
// Counterpart of the short branch in OnResumeActiveLeader: it takes off just the two handlers
// subscribed there and greys the menu item enabled there.
ContainerBase* ShortFinishLeaderEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) -> ContainerBase* {
        l.UnregisterNamedHandler("LeaderCenterOnLeader", CenterOnLeaderEntry);
        l.UnregisterNamedHandler("FinishLeader", ShortFinishLeaderEntry);
        Container<BusMessage> item{BusMessage(209)};
        delete l.Send(DISABLE_MENU_ITEM, &item);
        return nullptr;
    });
}
ContainerBase* RallyUnitEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.OnRallyUnit(); });
}

ContainerBase* OrderEntry(Component* c, BusMessage, ContainerBase* p) {
    // The computer player names the unit as an unsigned number, the units as a signed one.
    if (auto* number = PayloadValue<unsigned short>(p)) {
        Leader* self = nullptr;
        if (BusReceiver(c, self, Source, __LINE__)) self->NoteOrder(*number);
        return nullptr;
    }
    Leader* self = nullptr;
    short* unit = nullptr;
    if (!BusArgs(c, p, self, unit, Source, __LINE__)) return nullptr;
    self->NoteOrder(static_cast<std::uint16_t>(*unit));
    return nullptr;
}

ContainerBase* RefreshRangeEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    EndOWStruct* flag = nullptr;
    if (!BusArgs(c, p, self, flag, Source, __LINE__)) return nullptr;
    return self->RefreshCommandRange(*flag);
}

ContainerBase* UnitRemovedOrderEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    UnitLocationStruct* where = nullptr;
    if (!BusArgs(c, p, self, where, Source, __LINE__)) return nullptr;
    return self->OnUnitRemoved(*where);
}

// Sends one enable or disable message for a menu item. The answer belongs to the caller, so it is
// deleted here.
void Menu(Leader& l, int event, std::uint16_t id) {
    Container<BusMessage> item{BusMessage(id)};
    delete l.Send(BusMessage(event), &item);
}

} // namespace

StepCostFunction Leader::GetStepCostCallback() { return LeaderMoveStep; }

// The price of one step of the leader's own ride, or -1 when it cannot be taken. The order of the
// tests matters: enemies are checked first and close even a road, while a road is checked before
// edges and slopes and so overrides both.
std::int16_t Leader::StepCost(std::uint16_t a, std::uint16_t b) {
    if (!landscape) return -1;
    if (landscape->IsAdjacentToEnemy(b, side, 0) || landscape->IsRegionHostile(b, side)) return -1;
    // Either feature makes a hex a road hex, and the two may differ between `a` and `b`.
    const auto road = [&](std::uint16_t h) { return landscape->RegionHasFeature(h, 12) || landscape->RegionHasFeature(h, 16); };
    if (road(a) && road(b)) return 1;
    if (landscape->HasEdgeBetween(a, b, 14)) return -1;
    const int diff = std::abs(Level(landscape->GetRegion(a)) - Level(landscape->GetRegion(b)));
    // Off the road a level step costs 2 and a step of one level costs 4; two levels or more cannot
    // be climbed. Road steps cost 1, so a road doubles the reach on flat ground.
    return diff >= 2 ? -1 : static_cast<std::int16_t>(2 * (1 + diff));
}

// Fills `out` with the hexes the leader may end a move on. A `points` of 0 means its present
// movement points, and in group mode the whole question goes to the group's search.
void Leader::FindLegalDestinations(List<short>& out, std::uint32_t, std::uint16_t points) {
    if (groupMoveMode) {
        FindGroupLegalDestinations(out);
        return;
    }
    out.Clear();
    if (!landscape || !IsOnMap()) return;
    List<DIRECTION> dirs;
    for (int d : {1, 2, 4, 5, 6, 8}) dirs.AddTail(static_cast<DIRECTION>(d));
    List<short> reach;
    // The previous value is kept and restored rather than cleared, so a search begun inside
    // another does not leave the outer one without its leader.
    Leader* outer = searching;
    searching = this;
    landscape->FindRegionsInRange(reach, dirs, GetLocation(), static_cast<std::int16_t>(points ? points : movementPoints), 1,
                                  LeaderMoveStep, nullptr, nullptr, 0);
    searching = outer;
    // The leader's own hex is added by hand, because the loop below drops occupied hexes and the
    // leader occupies this one. Friends may be ridden through by the search but are not offered as
    // places to stop.
    out.AddTail(static_cast<short>(GetLocation()));
    for (Item<short>* i = reach.Head(); i; i = i->next)
        if (static_cast<std::uint16_t>(i->value) != GetLocation() && !landscape->IsRegionOccupied(static_cast<std::uint16_t>(i->value)))
            out.AddTail(i->value);
}

ContainerBase* Leader::OnRegionClicked(std::int16_t hex) {
    const auto h = static_cast<std::uint16_t>(hex);
    if (groupMoveMode) {
        MoveGroupTo(h);
        return nullptr;
    }
    // A click on the leader's own hex ends the selection and spends nothing, even though that hex
    // is in the legal list.
    if (h == GetLocation()) {
        PostNamedEvent("UnitDeselected");
        return nullptr;
    }
    if (!legalDestinations.Contains(hex)) return nullptr;
    // The undo entry is made before the order is counted and the leader moves, so it precedes both
    // changes. After a group command the move is not counted as a separate order.
    if (isSelected && !groupCommandMade) {
        PushUndo();
        NoteOrder(GetUnitNum());
    }
    MoveTo(h, 1);
    return nullptr;
}

// Plans a ride in stages: the straight hex line first, then a search for detours, then partial
// approaches. The result keeps its default outcome when nothing usable is found or the leader is
// off the map.
MovePathResult Leader::ComputeMovePath(std::uint16_t destination, List<short>& path, std::uint16_t freshOrder) {
    MovePathResult result;
    path.Clear();
    if (!landscape || !IsOnMap()) return result;
    const std::uint16_t home = GetLocation();
    const int bearing = landscape->BearingToRegion(home, destination);
    static const int sectorDirections[6] = {2, 3, 4, 6, 7, 8};
    // Four bearing steps make one sector, so a bearing of 9 gives sector 2 and direction 4.
    int direction = sectorDirections[(bearing / 4) % 6];
    // A multiple of 4 lies on the border between two sectors, where either direction would fit.
    // The present facing settles it: if the leader already faces one or two turns to that side,
    // the neighbouring direction is taken.
    if (bearing % 4 == 0) {
        const int a = facing::TurnFacing(direction, false), b = facing::TurnFacing(a, false);
        if (static_cast<int>(facing) == a || static_cast<int>(facing) == b) direction = a;
    }
    result.direction = static_cast<std::uint32_t>(direction);

    enum class End { Good, Threatened, Failed };
    // Walks the hexes in order; the hexes walked go into `walked`.
    const auto walk = [&](const List<short>& hexes, List<short>& walked) {
        std::uint16_t prev = home;
        for (Item<short>* i = hexes.Head(); i; i = i->next) {
            const auto h = static_cast<std::uint16_t>(i->value);
            walked.AddTail(i->value);
            if (h == home) continue;
            // Threat is tested before enemies and step costs. StepCost alone would turn a hex next
            // to an enemy into a plain failure and the threatened path would be lost; here the
            // walk stops on that hex and keeps it as the path's last.
            if (landscape->IsRegionThreatened(h, side)) return End::Threatened;
            VhUnit* there = landscape->FirstUnitIn(h);
            if (there && there->IsHostileTo(side)) return End::Failed;
            if (StepCost(prev, h) < 0) return End::Failed;
            prev = h;
        }
        return End::Good;
    };

    List<List<short>> good, threatened;
    List<short> line = landscape->GetHexLine(home, destination);
    // Unless the order is fresh, home is made the first hex exactly once, wherever the line had
    // it. The walk passes over home, so this changes the path and not its verdict.
    if (!freshOrder) {
        line.Remove(static_cast<short>(home));
        line.AddHead(static_cast<short>(home));
    }
    List<short> straight;
    const End end = walk(line, straight);
    if (end == End::Good) good.AddTail(straight);
    else if (end == End::Threatened) threatened.AddTail(straight);
    const auto asList = [](const std::vector<std::uint16_t>& hexes) {
        List<short> out;
        for (const std::uint16_t h : hexes) out.AddTail(static_cast<short>(h));
        return out;
    };
    // Of the fan's paths that miss the destination, cut where they turn away from it.
    std::optional<List<short>> shortestApproach, nearestApproach;
    if (good.IsEmpty() && destination == home) {
        // Every path holds the leader's own region, which a walk passes over.
        good.AddTail(asList({home}));
    } else if (good.IsEmpty()) {
        // Each sector is searched with the two hex directions that bound it, so the detours fan
        // out toward the destination and not all round.
        static const int sectors[6][2] = {{2, 1}, {2, 4}, {4, 5}, {6, 5}, {6, 8}, {8, 1}};
        const int sector = (bearing / 4) % 6;
        move_path::Query q;
        q.map = landscape;
        q.directions = {sectors[sector][0], sectors[sector][1]};
        q.home = home;
        q.destination = destination;
        q.movementPoints = movementPoints;
        q.fresh = false;
        q.fewestHexes = true;
        q.floodStep = LeaderMoveStep;
        // A leader's walk pays nothing against its points: only a step it cannot take stops it.
        q.chargeCost = [this](std::uint16_t a, std::uint16_t b) -> std::int16_t { return StepCost(a, b) < 0 ? -1 : 0; };
        q.hits = [](std::uint16_t, std::uint16_t) -> std::int16_t { return 0; };
        q.info = [this](std::uint16_t h) {
            move_path::HexInfo x;
            x.threatened = landscape->IsRegionThreatened(h, side);
            VhUnit* there = landscape->FirstUnitIn(h);
            // A threat stops the walk on the hex before an enemy there fails it.
            x.blocked = !x.threatened && there && there->IsHostileTo(side);
            return x;
        };
        Leader* outer = searching;
        // The flood uses LeaderMoveStep, which reads this pointer; without it the step would be
        // judged for whatever unit the search passes.
        searching = this;
        const auto kinds = move_path::BestDetours(q);
        move_path::Approaches cuts;
        // Partial approaches are worked out only when no clean detour exists, since a clean path
        // wins over them in the choice below.
        if (!kinds[0]) cuts = move_path::BestApproaches(q);
        searching = outer;
        if (kinds[0]) good.AddTail(asList(kinds[0]->hexes));
        if (kinds[2]) threatened.AddTail(asList(kinds[2]->hexes));
        if (cuts.shortest) shortestApproach = asList(*cuts.shortest);
        if (cuts.nearest) nearestApproach = asList(*cuts.nearest);
    }
    const auto shortest = [](List<List<short>>& from) -> const List<short>* {
        const List<short>* pick = nullptr;
        // The strict comparison keeps the earliest of equally short paths, so a threatened
        // straight line beats a threatened detour of the same length.
        for (Item<List<short>>* p = from.Head(); p; p = p->next)
            if (!pick || p->value.Count() < pick->Count()) pick = &p->value;
        return pick;
    };
    // Order of preference: a clean path, then, if some path ended in a threat, the shortest
    // approach or failing that the threatened path itself, and last the nearest approach. `chosen`
    // points into local lists, so it is copied to `path` before anything else changes.
    const List<short>* chosen = shortest(good);
    if (!chosen && !threatened.IsEmpty())
        chosen = shortestApproach ? &*shortestApproach : shortest(threatened);
    if (!chosen && nearestApproach) chosen = &*nearestApproach;
    if (!chosen) return result;
    path = *chosen;
    // A leader may pass through its friends but never stops on one.
    for (short last = -1; path.PeekTail(last) && static_cast<std::uint16_t>(last) != home;) {
        // Walks back from the end until a hex is empty or holds the leader itself as first unit.
        // With friends in the last two hexes the ride stops three from the end; home is never
        // removed.
        VhUnit* there = landscape->FirstUnitIn(static_cast<std::uint16_t>(last));
        if (!there || there == this) break;
        path.RemoveTail();
    }
    // Anything after the first arrival at the destination is cut off, so a path that touches it
    // and goes on does not carry the leader past it.
    for (Item<short>* h = path.Head(); h; h = h->next)
        if (static_cast<std::uint16_t>(h->value) == destination) {
            while (path.Tail() != h) path.RemoveTail();
            break;
        }
    // `finalHex` is the hex asked for, also when `path` now ends short of it; the true stopping
    // place is the tail of `path`.
    result.outcome = 2;
    result.finalHex = destination;
    return result;
}

// Wraps the common unit move with the leader's extras: the old range is taken off the screen
// before the ride and a new one is computed after it. It returns the leader's own step costs, also
// in group mode.
List<short> Leader::Move(List<short>& path, BusMessage reply, ContainerBase* replyPayload) {
    Container<List<short>> old(commandRangeRegions);
    // The wait and the move can both run the bus, and the battle may be closed meanwhile. The
    // watch is asked after each, before any member is touched again.
    const BattleWatch watch(this);
    delete PostAndWait(HALF_DEHIGHLIGHT_REGION, &old);
    if (watch.Closed()) return List<short>();
    // Kept because group mode charges the points afresh from this value, replacing what the base
    // move left.
    const std::uint16_t before = movementPoints;
    List<short> costs = VhUnit::Move(path, reply, replyPayload);
    if (watch.Closed()) return costs;
    if (groupMoveMode) {
        // The group moves as its slowest step: the leader pays the dearest cost of each step.
        if (groupMoveCosts.IsEmpty()) {
            groupMoveCosts = costs;
        } else {
            List<short> merged;
            // Steps are compared pair by pair up to the shorter list. Costs of 2, 4, 2 for the
            // group so far and 2, 2, 6 for the leader merge to 2, 4, 6.
            for (Item<short>*i = groupMoveCosts.Head(), *j = costs.Head(); i && j; i = i->next, j = j->next)
                merged.AddTail(i->value > j->value ? i->value : j->value);
            groupMoveCosts = merged;
        }
        movementPoints = before;
        for (Item<short>* i = groupMoveCosts.Head(); i; i = i->next) {
            if (i->value <= 0) continue;
            // A step dearer than what remains uses up the rest instead of wrapping the unsigned
            // count. With 10 points and costs 2, 4, 6 the count goes 8, 4, then 0.
            if (i->value > movementPoints) {
                movementPoints = 0;
                break;
            }
            movementPoints = static_cast<std::uint16_t>(movementPoints - i->value);
        }
    }
    // An evading leader is moving in an enemy's segment and has no orders to give, so its range is
    // neither recomputed nor announced.
    if (IsOnMap() && !isEvading) {
        ComputeCommandRange(commandRangeRegions);
        // The highlight is for a person at the screen; the LegalUnits message below goes out for
        // either kind of player.
        if (!computerPlayed) {
            Container<List<short>> fresh(commandRangeRegions);
            Post(HALF_HIGHLIGHT_REGION, &fresh);
        }
        LegalUnitsInfo legal;
        legal.leader = GetUnitNum();
        legal.side = side;
        legal.regions = commandRangeRegions;
        Container<LegalUnitsInfo> payload(std::move(legal));
        PostNamed("LegalUnits", &payload);
    }
    return costs;
}

ContainerBase* Leader::OnMovementDone(const MoveReturnStruct& result) {
    if (result.unit != GetUnitNum()) return nullptr;
    return VhUnit::OnMovementDone(result);
}

// Shows the charge cursor when an on-map unit of the group has an attack option starting from the
// hovered hex. Both loops stop at the first match, then the common hover handling follows.
ContainerBase* Leader::OnHoverSelected(std::int16_t hex) {
    bool charge = false;
    if (group) {
        ListIterator<VhUnit*> it(&group->GetUnits(), 0);
        VhUnit* u = nullptr;
        while (!charge && it.Next(u)) {
            if (!u->IsOnMap()) continue;
            const List<AttackInfo>& options = attackOptions[u->GetUnitNum()];
            for (Item<AttackInfo>* i = options.Head(); i && !charge; i = i->next)
                charge = i->value.attackFrom == static_cast<std::uint16_t>(hex);
        }
    }
    Container<std::string> cursor{std::string(charge ? "charge.ani" : "ArrowCursor")};
    PostNamed("ChangeCursor", &cursor);
    return VhUnit::OnHoverSelected(hex);
}

// ---- command range ----

void Leader::ComputeCommandRange(List<short>& out) {
    out.Clear();
    if (!landscape || !IsOnMap()) return;
    List<DIRECTION> dirs;
    for (int d : {1, 2, 4, 5, 6, 8}) dirs.AddTail(static_cast<DIRECTION>(d));
    Leader* outer = searching;
    searching = this;
    // The search takes its points as a signed word: a range past it (a record may hold any word)
    // reaches every hex it can, rather than wrapping to no range at all.
    const auto range = static_cast<std::int16_t>(std::min<std::uint16_t>(commandRange, 0x7FFF));
    // Memo entries are keyed by region number alone, while their answers depend on the leader's
    // side and the units' present places. Each search therefore needs its own Begin and End around
    // it.
    const std::uint32_t outerMemo = rangeMemo.Begin();
    landscape->FindRegionsInRange(out, dirs, GetLocation(), range, 1, CommandRangeStep, nullptr, nullptr, 0);
    rangeMemo.End(outerMemo);
    searching = outer;
}

// An empty list is read as "not computed yet" and filled on demand. A leader off the map stays
// empty and answers no. A filled list is trusted as it is, so whatever changes the range must
// recompute it.
int Leader::IsInCommandRange(std::uint16_t region) {
    if (commandRangeRegions.IsEmpty()) ComputeCommandRange(commandRangeRegions);
    return commandRangeRegions.Contains(static_cast<short>(region));
}

ContainerBase* Leader::RefreshCommandRange(const EndOWStruct& flag) {
    if (!flag.word) return nullptr;
    // The old range is copied before the new one overwrites it, and only the differences are
    // redrawn. Going from hexes 5, 6, 7 to 6, 7, 8 clears 5 and lights 8, leaving the shared hexes
    // untouched.
    List<short> old = commandRangeRegions;
    ComputeCommandRange(commandRangeRegions);
    List<short> gone, added;
    for (Item<short>* i = old.Head(); i; i = i->next)
        if (!commandRangeRegions.Contains(i->value)) gone.AddTail(i->value);
    for (Item<short>* i = commandRangeRegions.Head(); i; i = i->next)
        if (!old.Contains(i->value)) added.AddTail(i->value);
    Container<List<short>> a(gone), b(added);
    delete PostAndWait(HALF_DEHIGHLIGHT_REGION, &a);
    delete PostAndWait(HALF_HIGHLIGHT_REGION, &b);
    return nullptr;
}

// ---- activation ----

ContainerBase* Leader::OnActivateLeader(const ActivateNextLeaderStruct& record) {
    if (record.leader != static_cast<std::int16_t>(GetUnitNum())) return nullptr;
    if (!fullSubscription) return OnResumeActiveLeader(record);
    // Only a fresh activation gives the commands back; otherwise the count already spent carries
    // over.
    if (record.fresh) commandsUsed = 0;
    groupCommandsAllowed = static_cast<std::uint16_t>(record.furtherA);
    ordersAllowed = static_cast<std::uint16_t>(record.furtherB);
    activationUnits = record.subLeaders;
    // A number meant to match no unit, so the first order of the activation is counted whoever
    // receives it.
    lastOrderedUnit = 32767;
    groupCommandMade = groupMoveMode = roadMove = 0;
    commandsExhausted = commandsUsed >= commands ? 1 : 0;
    if (IsOnMap()) {
        ComputeCommandRange(commandRangeRegions);
        LegalUnitsInfo legal;
        legal.leader = GetUnitNum();
        legal.side = side;
        legal.regions = commandRangeRegions;
        Container<LegalUnitsInfo> payload(std::move(legal));
        PostNamed("LegalUnits", &payload);
        if (!landscape || landscape->IsRegionVisible(GetLocation())) {
            Container<short> here(static_cast<short>(GetLocation()));
            PostNamed("Center On Region", &here);
        }
        Menu(*this, ENABLE_MENU_ITEM, 209);
    }
    ShowStatus(false);
    Subscribe("InitLeader", InitLeaderEntry);
    Subscribe("EndOrdersPhase", EndOrdersPhaseEntry);
    Subscribe("LeaderCenterOnLeader", CenterOnLeaderEntry);
    Subscribe("FinishLeader", FinishLeaderEntry);
    Container<std::string> name(GetName());
    PostNamed("LeaderActivated", &name);
    return nullptr;
}

// Takes up an activation already under way, so the spent commands and group flags are left alone.
// Unlike a new activation it highlights the range at once.
ContainerBase* Leader::OnResumeActiveLeader(const ActivateNextLeaderStruct& record) {
    if (record.leader != static_cast<std::int16_t>(GetUnitNum())) return nullptr;
    if (!fullSubscription) {
        if (IsOnMap()) {
            Container<short> here(static_cast<short>(GetLocation()));
            PostNamed("Center On Region", &here);
            Menu(*this, ENABLE_MENU_ITEM, 209);
        }
        Subscribe("LeaderCenterOnLeader", CenterOnLeaderEntry);
        Subscribe("FinishLeader", ShortFinishLeaderEntry);
        return nullptr;
    }
    commandsExhausted = commandsUsed == commands ? 1 : 0;
    if (IsOnMap()) {
        ComputeCommandRange(commandRangeRegions);
        LegalUnitsInfo legal;
        legal.leader = GetUnitNum();
        legal.side = side;
        legal.regions = commandRangeRegions;
        Container<LegalUnitsInfo> payload(std::move(legal));
        PostNamed("LegalUnits", &payload);
        Container<List<short>> range(commandRangeRegions);
        Post(HALF_HIGHLIGHT_REGION, &range);
        PostEvent(INVALIDATE_VIEW);
        Menu(*this, ENABLE_MENU_ITEM, 209);
    }
    ShowStatus(false);
    Subscribe("InitLeader", InitLeaderEntry);
    Subscribe("EndOrdersPhase", EndOrdersPhaseEntry);
    Subscribe("LeaderCenterOnLeader", CenterOnLeaderEntry);
    Subscribe("FinishLeader", FinishLeaderEntry);
    Container<std::string> name(GetName());
    PostNamed("LeaderResumed", &name);
    return nullptr;
}

namespace {
// Refills the missiles of group members that have run out, passing over the leader, routed units
// and those off the map. `commandsUsed` is the leader's own counter, changed through the
// reference.
void Resupply(Leader& leader, Group* group, std::uint16_t& commandsUsed, std::uint16_t commands) {
    if (!group) return;
    int refilled = 0;
    // Each refill is announced and waited for on the bus, where a unit may leave the group.
    for (VhUnit* u : group->UnitsNow()) {
        MissileCapable* m = AsMissileCapable(u);
        // Membership is checked again for each unit because the list is a snapshot and an earlier
        // refill may have removed it from the group.
        if (!group->Holds(u) || u == &leader || !m || !u->IsOnMap() || u->IsRouted() || m->GetUnitKind() == 16 || m->GetMaxMissiles() == 0 ||
            m->GetMissiles() != 0)
            continue;
        m->Resupply();
        ++refilled;
    }
    // One or two refills are free; three or more cost a single command, if one is left.
    if (refilled > 2 && commandsUsed < commands) ++commandsUsed;
}
} // namespace

// Opens the orders phase: from here orders are heard and counted. The status is shown last so that
// a command spent on resupply is already in the figures.
ContainerBase* Leader::OnInitLeader() {
    if (Application* app = GetApplication()) app->EndWait();
    active = 1;
    Subscribe("GiveOrder", OrderEntry);
    Subscribe("MissileVolley", OrderEntry);
    Subscribe("CohesionRestored", OrderEntry);
    Subscribe("RallyUnit", RallyUnitEntry);
    Subscribe("EndOWSegment", RefreshRangeEntry);
    Subscribe("LeaderFinishLeader", LeaderFinishLeaderEntry);
    Subscribe("UnitRemoved", UnitRemovedOrderEntry);
    PostNamedEvent("UnblockLeaderMenu");
    SubscribeGroupCommands();
    Container<List<short>> range(commandRangeRegions);
    Post(HALF_HIGHLIGHT_REGION, &range);
    PostEvent(INVALIDATE_VIEW);
    Resupply(*this, group, commandsUsed, commands);
    ShowStatus(false);
    return nullptr;
}

// The computer player's counterpart of OnInitLeader: it hears the same orders and resupplies the
// same way, but sets up no group commands, highlight or range refresh and leaves `active` as it
// was.
void Leader::SubscribeAIOrderHandlers() {
    Subscribe("GiveOrder", OrderEntry);
    Subscribe("MissileVolley", OrderEntry);
    Subscribe("CohesionRestored", OrderEntry);
    Subscribe("RallyUnit", RallyUnitEntry);
    PostEvent(INVALIDATE_VIEW);
    Resupply(*this, group, commandsUsed, commands);
    ShowStatus(false);
}

void Leader::NoteOrder(std::uint16_t unitNumber) {
    // Orders in a row to one unit count once, and nothing is counted after a group command. Only
    // the last unit is remembered, so orders to A, B and A again are counted three times.
    if (groupCommandMade || static_cast<std::int16_t>(unitNumber) == lastOrderedUnit) return;
    lastOrderedUnit = static_cast<std::int16_t>(unitNumber);
    // These choices are open only while no command has been spent; SetCommandsLeft turns the same
    // five items back on when the count returns to zero.
    for (std::uint16_t menuId : {212, 261, 248, 259, 260}) Menu(*this, DISABLE_MENU_ITEM, menuId);
    // The leader itself and units it commands cost 1, others 2. The total is capped: with 5
    // commands and 4 used, a cost of 2 ends at 5, so the equality tests for "all spent" hold.
    const int cost = CommandsUnit(unitNumber) || unitNumber == GetUnitNum() ? 1 : 2;
    commandsUsed = static_cast<std::uint16_t>(commandsUsed + cost > commands ? commands : commandsUsed + cost);
    ShowStatus(commandsUsed == commands);
    if (commandsUsed == commands) {
        if (!computerPlayed && almostFinishedDialog) {
            Container<std::string> name(GetName());
            PostNamed("LeaderAlmostDone", &name);
        }
        commandsExhausted = 1;
        leaderOutOfCommands = 1;
    }
    FaceGroup();
}

// Turns the leader to the facing most common in its group on the map, leaving out itself and
// routed combat units. With no unit to count it keeps its facing.
void Leader::FaceGroup() {
    if (!group || !IsOnMap()) return;
    int counts[9] = {};
    int counted = 0;
    ListIterator<VhUnit*> it(&group->GetUnits(), 0);
    VhUnit* u = nullptr;
    while (it.Next(u)) {
        if (u == this || !u->IsOnMap() || (u->IsCombatUnit() && u->IsRouted())) continue;
        const std::uint32_t f = u->GetFacing();
        if (f >= 1 && f <= 8) ++counts[f], ++counted;
    }
    if (!counted) return;
    int best = 1;
    // Ties go to the lower number: two units facing 3 and two facing 6 give 3.
    for (int f = 2; f <= 8; ++f)
        if (counts[f] > counts[best]) best = f;
    // Facings 1 and 5 are not used as they stand for the leader; facing::Plain replaces them
    // before the turn is worked out.
    if (best == 1 || best == 5) best = facing::Plain(best, 1);
    if (static_cast<int>(facing) == best) return;
    const facing::Turn turn = facing::ShorterTurn(static_cast<int>(facing), best);
    if (turn.steps == 0) return;
    ChangeFacingStruct change(static_cast<TURN_DIRECTION>(turn.sense), static_cast<std::uint16_t>(turn.steps), GetUnitNum());
    change.facing = static_cast<DIRECTION>(best);
    Container<ChangeFacingStruct> payload(change);
    delete SendNamed("ChangeFacing", &payload);
}

ContainerBase* Leader::OnRallyUnit() {
    if (computerPlayed) ++commands;
    Container<short> left(static_cast<short>(commands));
    PostNamed("Rally", &left);
    return nullptr;
}

void Leader::ShowStatus(bool raise) {
    if (Application* app = GetApplication()) {
        app->SetStatusText(GetName().c_str(), 1);
        // The last figures are commands left over total: with 5 commands and 2 used the text ends
        // in 3/5.
        const std::string text = ResourceText(143) + " " + std::to_string(commands) + "  " + ResourceText(144) + " " +
                                 std::to_string(commands - commandsUsed) + "/" + std::to_string(commands);
        app->SetStatusText(text.c_str(), 2);
    }
    if (raise) delete SendNamedEvent("RaiseActiveFlags");
}

// Sets the count from the number of commands remaining, undoing or renewing the exhausted state to
// match.
void Leader::SetCommandsLeft(std::int16_t n) {
    if (commandsExhausted && n > 0) {
        // The dialog's close waits on the bus, where the battle may be closed: its leader then
        // has no commands to be given, and nothing of it goes to the menus or the status bar.
        const BattleWatch watch(this);
        delete PostNamedEventAndWait("CloseLeaderAlmostDoneDlg");
        if (watch.Closed()) return;
    }
    // Remembered before it is overwritten, so the flags are raised again both when commands run
    // out and when they come back.
    const bool was = commandsExhausted;
    // A record from before a wound may name more commands than the leader has now.
    commandsUsed = n < 0 ? commands : n > commands ? 0 : static_cast<std::uint16_t>(commands - n);
    commandsExhausted = commandsUsed == commands ? 1 : 0;
    // Forgetting the last unit lets the next order be counted even if it goes to the same one.
    lastOrderedUnit = 32767;
    if (active) {
        // The group choices return only for an active leader with nothing spent and its activation
        // unfinished; two of them also need regions the group could move to.
        if (commandsUsed == 0 && !finishedActivation) {
            if (FindGroupMoveRegions(0)) Menu(*this, ENABLE_MENU_ITEM, 212);
            if (FindGroupMoveRegions(1)) Menu(*this, ENABLE_MENU_ITEM, 261);
            for (std::uint16_t menuId : {248, 259, 260}) Menu(*this, ENABLE_MENU_ITEM, menuId);
        }
        ShowStatus(was || commandsExhausted);
    }
    if (n > 0) commandsExhausted = 0;
    if (commandsUsed < commands) leaderOutOfCommands = 0;
}

// Closes the orders phase. The order handlers go first, so nothing that happens during the
// messages and the wait below is counted as an order.
ContainerBase* Leader::OnEndOrdersPhase() {
    UnregisterNamedHandler("EndOrdersPhase", EndOrdersPhaseEntry);
    UnregisterNamedHandler("GiveOrder", OrderEntry);
    UnregisterNamedHandler("MissileVolley", OrderEntry);
    UnregisterNamedHandler("CohesionRestored", OrderEntry);
    UnregisterNamedHandler("RallyUnit", RallyUnitEntry);
    UnregisterNamedHandler("EndOWSegment", RefreshRangeEntry);
    UnregisterNamedHandler("UnitRemoved", UnitRemovedOrderEntry);
    UnsubscribeGroupCommands();
    // After a group command, members that acted and are still on the map unrouted are reported as
    // used this turn.
    if (groupCommandMade && group) {
        ListIterator<VhUnit*> it(&group->GetUnits(), 0);
        VhUnit* u = nullptr;
        while (it.Next(u)) {
            if (!u->IsOnMap() || u->IsRouted() || !u->HasActed()) continue;
            Container<short> used(static_cast<short>(u->GetUnitNum()));
            PostNamed("UsedThisTurn", &used);
        }
    }
    commandsExhausted = 1;
    // Momentum is offered only to a leader on the map that spent commands on separate orders, not
    // on a group command. It must be worked out before `groupCommandMade` is cleared below.
    Container<short> momentum(static_cast<short>(!groupCommandMade && commandsUsed != 0 && IsOnMap() ? 1 : 0));
    const BattleWatch watch(this);
    delete PostNamedAndWait("CanAttemptMomentum", &momentum);
    // The undo list is the program's: a closed battle's leader leaves the next battle's alone.
    if (watch.Closed()) return nullptr;
    groupCommandMade = 0;
    active = 0;
    ClearUndo();
    Menu(*this, DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    PostNamedEvent("PerformShock");
    return nullptr;
}

ContainerBase* Leader::OnLeaderFinishLeader() {
    UnregisterNamedHandler("LeaderFinishLeader", LeaderFinishLeaderEntry);
    PostNamedEvent("UnitDeselected");
    Container<List<short>> range(commandRangeRegions);
    Post(HALF_DEHIGHLIGHT_REGION, &range);
    PostEvent(INVALIDATE_VIEW);
    failedGroupCommands = 0;
    // This event brings the leader to OnEndOrdersPhase, which does the rest of the closing, so the
    // highlight is already off by then.
    PostNamedEvent("EndOrdersPhase");
    return nullptr;
}

// Ends the activation altogether. It takes off the order handlers as well, so a leader that
// finishes without passing through OnEndOrdersPhase does not go on hearing orders.
ContainerBase* Leader::OnFinishLeader() {
    UnregisterNamedHandler("FinishLeader", FinishLeaderEntry);
    UnsubscribeGroupCommands();
    for (std::uint16_t menuId : {220, 221, 195, 196, 235, 213, 214, 212, 261, 259}) Menu(*this, DISABLE_MENU_ITEM, menuId);
    UnregisterNamedHandler("InitLeader", InitLeaderEntry);
    Menu(*this, DISABLE_MENU_ITEM, 209);
    UnregisterNamedHandler("LeaderCenterOnLeader", CenterOnLeaderEntry);
    UnregisterNamedHandler("LeaderFinishLeader", LeaderFinishLeaderEntry);
    UnregisterNamedHandler("EndOrdersPhase", EndOrdersPhaseEntry);
    UnregisterNamedHandler("GiveOrder", OrderEntry);
    UnregisterNamedHandler("MissileVolley", OrderEntry);
    UnregisterNamedHandler("CohesionRestored", OrderEntry);
    UnregisterNamedHandler("RallyUnit", RallyUnitEntry);
    delete PostNamedEventAndWait("BlockLeaderMenu");
    PostNamedEvent("LeaderFinished");
    // Keeps SetCommandsLeft from enabling the group menu items again once the leader is done.
    finishedActivation = 1;
    groupMoveMode = 0;
    return nullptr;
}

// ---- casualties ----

void Leader::CheckCasualty() {
    int r1 = static_cast<std::int16_t>(GameRandom() % 100);
    if (casualtyTestA || casualtyTestB) r1 = 0;
    std::string text = GetCommentaryName();
    if (r1 < 16) {
        switch (RollCasualty()) {
        case 2: text += " was hit and is \\Bwounded\\b!"; break;
        case 3: text += " was hit and was \\Bkilled\\b! A soldier from the ranks will replace him in command."; break;
        default: text += " was not harmed."; break;
        }
    } else {
        text += " was not harmed.";
    }
    Container<std::string> line(text);
    PostNamed("AddCommentary", &line);
}

// Returns 0 for unharmed, 2 for wounded and 3 for killed, and posts the matching messages; the
// commentary is left to the caller.
int Leader::RollCasualty() {
    int r2 = GameRandom() % 100;
    if (casualtyTestA) r2 = 45;
    if (casualtyTestB) r2 = 99;
    // Standing, rolls of 0 to 49 do no harm, 50 to 84 wound and 85 to 99 kill. While evading the
    // harmless band is gone, so every roll wounds or kills.
    const int low = isEvading ? 0 : 50;
    Container<short> self(static_cast<short>(GetUnitNum()));
    if (r2 >= low && r2 < 85) {
        if (!wounded) {
            PostNamed("FinishedLeader", &self);
            Container<WoundedLeaderInfo> wound(WoundedLeaderInfo(1, GetUnitNum()));
            PostNamed("WoundedLeader", &wound);
            return 2;
        }
        // A second wound is fatal: the roll is lifted into the killing band tested next.
        r2 = 99;
    }
    if (r2 >= 85) {
        PostNamed("FinishedLeader", &self);
        PostNamed("EliminateUnit", &self);
        return 3;
    }
    return 0;
}

// Lets the leader ride out of an enemy's reach, at some risk on the way. It returns 1 if it rode
// and 0 if it stood, and each way out posts OWResolved with that answer and the leader's hex.
int Leader::CheckCasualtyEvading(std::uint16_t threat, std::uint16_t threatSecond) {
    Container<ResolveOWStruct> stood(ResolveOWStruct(0, GetLocation()));
    if (!landscape || !IsOnMap()) {
        PostNamed("OWResolved", &stood);
        return 0;
    }
    // Set before the ride and cleared after it, because both RollCasualty and Move behave
    // differently while it holds.
    isEvading = 1;
    // The direction leading from the threat to the leader. If none comes of the first hex the
    // second is tried, where 0xFFFF means there is no second.
    int away = landscape->DirectionToRegion(threat, GetLocation());
    if (!away && threatSecond != 0xFFFF) away = landscape->DirectionToRegion(threatSecond, GetLocation());
    List<short> candidates;
    // The ranges run from 2 to the allowance less 2, and never past 99 whatever the allowance.
    const int highest = movementAllowance > 2 ? movementAllowance - 2 : 0;
    Leader* outer = searching;
    searching = this;
    // The loop stops at the first range that offers a hex, so the leader rides no further than it
    // must. An allowance of 8 tries 2 to 6; an allowance of 2 or less tries nothing and the leader
    // stands.
    for (int r = 2; r <= highest && r <= 99 && candidates.IsEmpty(); ++r) {
        List<short> ring;
        landscape->FindRegionsAtRange(ring, GetLocation(), static_cast<std::int16_t>(r), LeaderMoveStep, 0);
        for (Item<short>* i = ring.Head(); i; i = i->next) {
            const auto h = static_cast<std::uint16_t>(i->value);
            if (h == GetLocation() || landscape->IsRegionOccupied(h) || landscape->IsAdjacentToEnemy(h, side, 0)) continue;
            candidates.AddTail(i->value);
        }
    }
    searching = outer;
    if (candidates.IsEmpty()) {
        // A leader that could not ride away is no longer evading: its later casualty rolls keep
        // their unharmed band.
        isEvading = 0;
        PostNamed("OWResolved", &stood);
        return 0;
    }
    std::uint16_t destination = 0xFFFF;
    int far = -1;
    for (Item<short>* i = candidates.Head(); i; i = i->next) {
        const auto h = static_cast<std::uint16_t>(i->value);
        const int d = landscape->RegionDistance(threat, h);
        const bool inArc = away && landscape->IsInFrontArc(GetLocation(), h, away);
        const bool chosenInArc = destination != 0xFFFF && away && landscape->IsInFrontArc(GetLocation(), destination, away);
        // The hex farthest from the threat wins. At equal distance one in the arc leading away
        // replaces one outside it, and otherwise the first found stays.
        if (d > far || (d == far && !chosenInArc && inArc)) far = d, destination = h;
    }
    List<short> path = landscape->GetHexLine(GetLocation(), destination);
    // The worst hex of the line sets the risk; the chances are not added. A threatened empty hex
    // (20) and an enemy of kind 10 (90) give 90, so rolls of 0 to 89 hurt the leader.
    int danger = 0;
    for (Item<short>* i = path.Head(); i; i = i->next) {
        const auto h = static_cast<std::uint16_t>(i->value);
        if (h == GetLocation()) continue;
        int chance = 0;
        VhUnit* x = landscape->FirstUnitIn(h);
        if (x) {
            const auto* c = AsCombat(x);
            if (x->IsHostileTo(side) && c) {
                const int k = c->GetUnitKind();
                chance = k >= 8 && k <= 12 ? 90 : k == ArtilleryKind ? 0 : 60;
            }
        } else if (landscape->IsRegionThreatened(h, side)) {
            // Threat counts only in a hex without units, so a friend standing there covers the
            // leader.
            chance = 20;
        }
        if (chance > danger) danger = chance;
    }
    if (GameRandom() % 100 < danger) {
        const int result = RollCasualty();
        // Only two texts are needed, since a roll made while evading cannot come out unharmed.
        Container<std::string> text(GetCommentaryName() +
                                    (result == 3 ? " was \\Bkilled\\b while evading! A soldier from the ranks will replace him in command."
                                                 : " was \\Bwounded\\b while evading!"));
        PostNamed("AddCommentary", &text);
    }
    Move(path, RegisterMessage("OWMovementDone"), new Container<short>(static_cast<short>(GetUnitNum())));
    Container<ResolveOWStruct> evaded(ResolveOWStruct(1, GetLocation()));
    PostNamed("OWResolved", &evaded);
    isEvading = 0;
    return 1;
}

// ---- queries ----

int Leader::HasUnitsOnMap() {
    if (!IsOnMap()) return 0;
    if (group) {
        ListIterator<VhUnit*> it(&group->GetUnits(), 0);
        VhUnit* u = nullptr;
        while (it.Next(u))
            if (u != this && u->IsOnMap()) return 1;
    }
    // Only a leader of command level 2 looks beyond its own group, asking the same question of
    // each leader in its activation list.
    if (commandLevel != 2) return 0;
    for (Item<unsigned short>* i = activationUnits.Head(); i; i = i->next) {
        Container<short> asked(static_cast<short>(i->value));
        ContainerBase* answer = SendNamed("GetLeaderByNum", &asked);
        Leader* other = nullptr;
        ExtractData(answer, other);
        delete answer;
        if (other && other != this && other->HasUnitsOnMap()) return 1;
    }
    return 0;
}

// Picks at random among the listed leaders that still have units to command, each equally likely.
// When none has, it returns 0 and leaves `chosen` as it was, which also keeps the remainder below
// from dividing by zero.
int Leader::ChooseSubLeader(std::uint16_t& chosen) {
    List<unsigned short> kept;
    for (Item<unsigned short>* i = activationUnits.Head(); i; i = i->next) {
        Container<short> asked(static_cast<short>(i->value));
        ContainerBase* answer = SendNamed("GetLeaderByNum", &asked);
        Leader* other = nullptr;
        ExtractData(answer, other);
        delete answer;
        if (other && other->HasUnitsOnMap()) kept.AddTail(i->value);
    }
    if (kept.IsEmpty()) return 0;
    int index = GameRandom() % kept.Count();
    for (Item<unsigned short>* i = kept.Head(); i; i = i->next, --index)
        if (index == 0) {
            chosen = i->value;
            return 1;
        }
    return 0;
}

// Charges a morale hit to a combat unit ordered again after being used this turn, and returns what
// TQHit gives, or 0 when no hit applies.
int Leader::ReorderHit(VhUnit* unit) {
    Combat* c = AsCombat(unit);
    if (!c || !c->IsUsedThisTurn() || c->GetReorderHitTaken()) return 0;
    Container<std::string> text(c->GetCommentaryName() + " takes 1 morale hit for being ordered again this turn.");
    PostNamed("AddCommentary", &text);
    // Marked before the hit is dealt, so a further order, or one arising from the hit itself, does
    // not charge it again.
    c->SetReorderHitTaken(1);
    return c->TQHit(1, 0);
}
