// The group move engine: whether a group command is offered, the enemy-proximity test, the
// group-command roll, the leader's steering of a group move, and the move itself, which shifts
// every unit of the group by the leader's displacement (across country, or each along its road).
#include "game/units/leader.h"
#include "game/units/move_path_search.h"

#include "core/application.h"
#include "game/logic/game_random.h"
#include "game/units/combat.h"
#include "game/units/facing.h"
#include "game/units/group.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The offer test, the destination search and the move share the same idea: the group keeps its
// shape, and each unit travels the leader's displacement, or follows its road. Searches run under
// SearchScope so that the step callbacks know which leader is moving, and the cross-country search
// also records which enemies each unit could attack. MoveGroupTo needs those legal destinations
// and attack options from the latest search. It orders the units first, settles the pending
// reports and moves the leader last. AIGroupMoveTowards drives the same path for the computer,
// choosing the destination itself.
constexpr const char* Source = "LEADER";

// The leader whose group is being searched: the battlefield's callbacks name only the unit they
// are asked about.
Leader* moving = nullptr;

// Restores the previous leader on leaving the scope, early returns included, so searches may nest.
struct SearchScope {
    Leader* outer;
    explicit SearchScope(Leader* l) : outer(moving) { moving = l; }
    ~SearchScope() { moving = outer; }
};

// Ground at elevation 0 and a null region both count as level 1, so there is no climb between 0
// and 1.
int Level(const LogicalRegion* r) { return r && r->Elevation() != 0 ? r->Elevation() : 1; }

// The leader's terrain step cost without the road rate.
std::int16_t TerrainStep(VhLogicalLandscape* map, std::uint16_t a, std::uint16_t b) {
    // An edge with code 14 cannot be crossed. Otherwise a level step costs 2, a difference of one
    // level 4, and two levels or more are closed (-1).
    if (map->HasEdgeBetween(a, b, 14)) return -1;
    const int diff = std::abs(Level(map->GetRegion(a)) - Level(map->GetRegion(b)));
    return diff >= 2 ? -1 : static_cast<std::int16_t>(2 * (1 + diff));
}

// Step cost for a group search, with -1 for a closed step. It needs `moving` to be set; without a
// SearchScope each step would be refused.
std::int16_t GroupStep(std::uint16_t a, std::uint16_t b, VhLogicalLandscape* map, VhUnit* unit) {
    if (!map || !moving) return -1;
    const std::uint32_t side = moving->GetSide();
    VhUnit* there = map->FirstUnitIn(b);
    if (there && there->IsHostileTo(side)) return -1;
    // The leader, and a call without a unit, skip these tests. Other units may not step next to an
    // enemy, and wagons may not enter regions with feature 2 or 10.
    if (unit && !unit->IsLeader()) {
        const Combat* c = AsCombat(unit);
        if (c && c->GetUnitKind() == SupplyWagonKind && (map->RegionHasFeature(b, 2) || map->RegionHasFeature(b, 10))) return -1;
        if (map->IsAdjacentToEnemy(b, side, 0)) return -1;
    }
    return TerrainStep(map, a, b);
}

// Costs 1 per hex whatever the slope, so a budget counted in hexes limits the length of the path.
// GroupStep has already weighed the terrain during the destination search.
std::int16_t UnitPathStep(std::uint16_t a, std::uint16_t b, VhLogicalLandscape* map, VhUnit*) {
    return map && map->HasEdgeBetween(a, b, 14) ? -1 : 1;
}

// Search callback that looks at the two hexes ahead of a region, going by the leader's facing, and
// records an option when an enemy stands there. Skirmishers and units that are not Combat get
// none.
void NoteAttackOptions(std::uint16_t region, VhUnit* unit) {
    const Combat* c = AsCombat(unit);
    VhLogicalLandscape* map = unit ? unit->GetLandscape() : nullptr;
    if (!moving || !c || !map || c->GetUnitKind() == SkirmisherKind) return;
    const int f = static_cast<int>(moving->GetFacing());
    for (bool clockwise : {false, true}) {
        const std::uint16_t ahead = map->GetNeighbour(region, facing::TurnSide(f, clockwise));
        if (ahead == 0xFFFF) continue;
        VhUnit* there = map->FirstUnitIn(ahead);
        if (!there || !there->IsHostileTo(moving->GetSide())) continue;
        AttackInfo option;
        option.moveTo = region;
        // attackFrom holds the enemy's region, not the attacker's; MoveGroupTo and
        // AIGroupMoveTowards compare it with the region picked as the target.
        option.attackFrom = ahead;
        List<AttackInfo>& options = moving->AttackOptionsOf(unit->GetUnitNum());
        // A region can be noted more than once, so duplicates are kept out.
        if (!options.Contains(option)) options.AddTail(option);
    }
}

// The two directions a group facing that way advances into.
List<DIRECTION> FrontDirections(std::uint32_t f) {
    List<DIRECTION> out;
    int a = 0, b = 0;
    switch (f) {
    case 2: a = 2, b = 1; break;
    case 3: a = 2, b = 4; break;
    case 4: a = 4, b = 5; break;
    case 6: a = 5, b = 6; break;
    case 7: a = 6, b = 8; break;
    case 8: a = 8, b = 1; break;
    // Facings 1 and 5 have no front here, and the empty list gives a search no direction to
    // advance into.
    default: return out;
    }
    out.AddTail(static_cast<DIRECTION>(a));
    out.AddTail(static_cast<DIRECTION>(b));
    return out;
}

// The region `from` moved by the map-point difference between two regions; 0xFFFF off the map.
std::uint16_t Shifted(const VhLogicalLandscape& map, std::uint16_t from, std::uint16_t base, std::uint16_t to) {
    // The offset is taken in map points: with base (10,10) and goal (14,12), a unit at (20,6)
    // lands on (24,8).
    const Point p = map.RegionToPoint(from), a = map.RegionToPoint(base), b = map.RegionToPoint(to);
    const int x = p.x + (b.x - a.x), y = p.y + (b.y - a.y);
    // Points below 2 are turned away before PointToRegion sees them, so a negative result is never
    // converted.
    if (x < 2 || y < 2) return 0xFFFF;
    const std::uint16_t r = map.PointToRegion(Point(x, y));
    return map.IsValidRegion(r) ? r : 0xFFFF;
}

// The larger cost position by position, as long as the shorter list.
void MergeCosts(List<short>& into, const List<short>& costs) {
    // The first unit's costs are taken over whole. After that {2,4,4} merged with {3,3} gives
    // {3,4}, the dearest step at each position.
    if (into.IsEmpty()) {
        into = costs;
        return;
    }
    List<short> merged;
    for (Item<short>*i = into.Head(), *j = costs.Head(); i && j; i = i->next, j = j->next)
        merged.AddTail(std::max(i->value, j->value));
    into = merged;
}

// The group goes at the pace of its slowest member. This reads full allowances, not points left,
// and routed units on the map count too.
std::uint16_t SmallestAllowance(Leader& leader, Group* group) {
    std::uint16_t least = leader.GetMovementAllowance();
    if (!group) return least;
    for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next)
        if (i->value != &leader && i->value->IsOnMap()) least = std::min(least, i->value->GetMovementAllowance());
    return least;
}

// The message name selects the payload type; a name other than DoLimberUnlimber is sent with mount
// data. MoveGroupTo sends flag 1 before a march and 0 before an attack.
void SendFormation(VhUnit& unit, const char* message, std::uint16_t flag) {
    if (std::string(message) == "DoLimberUnlimber") {
        Container<LimberUnlimberInfo> info(LimberUnlimberInfo(unit.GetUnitNum(), flag));
        delete unit.SendNamed(message, &info);
    } else {
        Container<MountDismountInfo> info(MountDismountInfo(unit.GetUnitNum(), flag));
        delete unit.SendNamed(message, &info);
    }
}

ContainerBase* RotateLeftEntry(Component* c, BusMessage, ContainerBase*) {
    Leader* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->RotateCounterClockwise();
}

ContainerBase* RotateRightEntry(Component* c, BusMessage, ContainerBase*) {
    Leader* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->RotateClockwise();
}

void Menu(Leader& l, int event, std::uint16_t id) {
    Container<BusMessage> item{BusMessage(id)};
    delete l.Send(BusMessage(event), &item);
}

} // namespace

StepCostFunction Leader::GetGroupStepCallback() { return GroupStep; }

// A quick test without a terrain search: some unit besides the leader must be on the map and not
// routed, and no command may have been used yet.
int Leader::GroupHasActiveUnit() {
    if (!groupCommandsAllowed || commandsUsed != 0 || !group) return 0;
    for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next)
        if (i->value != this && i->value->IsOnMap() && !i->value->IsRouted()) return 1;
    return 0;
}

int Leader::FindGroupMoveRegions(std::uint16_t road) {
    if (!groupCommandsAllowed || commandsUsed != 0 || !group || !landscape || !IsOnMap()) return 0;
    // Starts at the leader's full allowance and sinks to the fewest points left among the units:
    // 10 with units at 8 and 5 gives 5.
    std::uint16_t budget = movementAllowance;
    int counted = 0;
    for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next) {
        VhUnit* u = i->value;
        if (u == this || !u->IsOnMap() || u->IsRouted()) continue;
        if (road) {
            // One unit off the road rules out the road move for the whole group, and a unit with a
            // second region needs road under both.
            if (!landscape->RegionHasFeature(u->GetLocation(), VhLogicalLandscape::RoadCode)) return 0;
            if (u->GetSecondRegion() != 0xFFFF && !landscape->RegionHasFeature(u->GetSecondRegion(), VhLogicalLandscape::RoadCode))
                return 0;
        }
        budget = std::min(budget, u->GetMovementPoints());
        ++counted;
    }
    if (!counted) return 0;
    List<short> reach;
    SearchScope scope(this);
    if (road) {
        landscape->FindGroupRoadRegions(reach, group, static_cast<std::int16_t>(budget));
    } else {
        List<DIRECTION> dirs = FrontDirections(facing);
        // No attack callback is passed, so testing whether to offer the command leaves the
        // recorded attack options alone.
        landscape->FindGroupRegionsInRange(reach, dirs, group, static_cast<std::int16_t>(budget), GroupStep, nullptr, 0);
    }
    // A single region is not enough for the command to be offered.
    return reach.Count() > 1 ? 1 : 0;
}

// Gives 0 when a hostile unit stands within one hex of a group unit on the map, otherwise 3. No
// dice are rolled, and the leader's own surroundings are not tested.
int Leader::CanAttemptGroupMove() {
    Application* app = GetApplication();
    if (app) app->BeginWait();
    int result = 3;
    if (group && landscape) {
        // Testing result in the loop stops at the first enemy, so the commentary is posted once at
        // most.
        for (Item<VhUnit*>* i = group->GetUnits().Head(); i && result; i = i->next) {
            VhUnit* u = i->value;
            if (u == this || !u->IsOnMap()) continue;
            List<short> near;
            landscape->FindRegionsWithinRange(near, u->GetLocation(), 1, nullptr, 0);
            for (Item<short>* r = near.Head(); r; r = r->next) {
                VhUnit* there = landscape->FirstUnitIn(static_cast<std::uint16_t>(r->value));
                if (!there || !there->IsHostileTo(side)) continue;
                if (!computerPlayed) {
                    Container<std::string> text(GetName() + " cannot attempt group move: enemy is within " + "one hex" + " of group.");
                    PostNamed("AddCommentary", &text);
                }
                result = 0;
                break;
            }
        }
    }
    if (app) app->EndWait();
    return result;
}

// Returns 3 for full success, 2 for partial success and 1 for failure. With 3 commands a is 50 and
// b is 70, so 0 to 49 gives 3, 50 to 69 gives 2 and the rest 1. From 5 commands up b is 100 and
// the roll cannot fail.
int Leader::RollGroupCommand() {
    const int a = std::min(20 * (static_cast<int>(commands) - 2) + 30, 100);
    const int b = std::min(a + 20, 100);
    int r = static_cast<int>(GameRandom() % 100);
    // One earlier failure takes 30 off the roll, so 75 becomes 45. After two or more the roll
    // counts as 0, which no longer fails even with 0 commands, where a is -10 and b is 10.
    if (failedGroupCommands == 1) r = std::max(r - 30, 0);
    else if (failedGroupCommands >= 2) r = 0;
    if (r < a) return 3;
    if (r < b) return 2;
    return 1;
}

// ---- steering ----

ContainerBase* Leader::OnSelectionConfirmed() {
    if (!groupMoveMode) return VhUnit::OnSelectionConfirmed();
    bool wide = false;
    if (group)
        for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next)
            if (i->value != this && i->value->IsOnMap() && i->value->IsTwoHex()) wide = true;
    // Turning costs the leader 2 points, and a two-hex unit on the map rules out rotating the
    // group by these commands.
    if (movementPoints > 1 && !wide) {
        Subscribe("RotateLeft", RotateLeftEntry);
        Subscribe("RotateRight", RotateRightEntry);
        Menu(*this, ENABLE_MENU_ITEM, unit_menu::RotateAnticlockwise);
        Menu(*this, ENABLE_MENU_ITEM, unit_menu::RotateClockwise);
    }
    // Points equal to the allowance mean the leader has not moved yet, so the budget is set now:
    // the slowest member's allowance, or 2, the price of one level step. A partly spent budget is
    // not refilled on a later selection.
    if (movementPoints == movementAllowance) movementPoints = fullGroupMove ? SmallestAllowance(*this, group) : 2;
    // The group command has spent the commands; the leader still steers its group.
    selectedOutOfCommands = 0;
    return VhUnit::OnSelectionConfirmed();
}

ContainerBase* Leader::OnUnitDeselected() {
    UnregisterNamedHandler("RotateLeft", RotateLeftEntry);
    UnregisterNamedHandler("RotateRight", RotateRightEntry);
    return VhUnit::OnUnitDeselected();
}

void Leader::FindGroupLegalDestinations(List<short>& out) {
    out.Clear();
    // After a move that ended in an attack the group is done, and the list stays empty.
    if (attackStep || !landscape || !group || !IsOnMap()) return;
    SearchScope scope(this);
    if (roadMove) {
        // With no points left the leader's own region is the one choice; picking it makes
        // MoveGroupTo end the selection.
        if (movementPoints == 0) out.AddTail(static_cast<short>(GetLocation()));
        else landscape->FindGroupRoadRegions(out, group, static_cast<std::int16_t>(movementPoints));
        return;
    }
    // Options of an earlier search would name regions the group no longer reaches.
    for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next) attackOptions[i->value->GetUnitNum()].Clear();
    List<DIRECTION> dirs = FrontDirections(facing);
    // Besides filling out, this search records the attack options that MoveGroupTo later matches
    // against the chosen region.
    landscape->FindGroupRegionsInRange(out, dirs, group, static_cast<std::int16_t>(movementPoints), GroupStep, NoteAttackOptions, 0);
}

// ---- the move ----

List<short> Leader::RoadPathFor(VhUnit& unit, std::uint16_t destination, int leaderLength) {
    // Finds where along the road a unit can stop: its path is cut to the leader's length, then
    // shortened until it ends on a free hex. A result of one entry or none means the unit stays.
    // The caller must make sure landscape is set.
    List<short> path;
    landscape->FindRoadPath(path, unit.GetLocation(), destination, group);
    while (path.Count() > leaderLength && leaderLength > 0) path.RemoveTail();
    const auto isFree = [&](std::uint16_t h) {
        // The destination is kept for the leader. A hex that holds nobody but the leader counts as
        // free, since the leader moves off it last.
        if (h == destination) return false;
        List<VhUnit*>& there = landscape->GetUnitsInRegion(h);
        return there.IsEmpty() || (there.Count() == 1 && there.Head()->value == this);
    };
    while (path.Count() > 1) {
        short last = -1;
        path.PeekTail(last);
        if (isFree(static_cast<std::uint16_t>(last))) break;
        path.RemoveTail();
    }
    return path;
}

// Takes either a legal destination for the leader or an enemy region that a unit can attack.
// groupMoveIssued tells the caller afterwards whether orders went out.
void Leader::MoveGroupTo(std::uint16_t destination) {
    attackStep = 0;
    groupMoveIssued = 0;
    if (!landscape || !IsOnMap()) return;
    const std::uint16_t here = GetLocation();
    if (group) {
        bool found = false;
        for (Item<VhUnit*>* i = group->GetUnits().Head(); i && !found; i = i->next) {
            VhUnit* u = i->value;
            if (u == this || !u->IsOnMap()) continue;
            for (Item<AttackInfo>* o = attackOptions[u->GetUnitNum()].Head(); o; o = o->next) {
                if (o->value.attackFrom != destination) continue;
                // The pick was an enemy, so it is replaced by the place the leader must reach for
                // this unit to stand on moveTo. The first matching unit in group order decides.
                destination = Shifted(*landscape, here, u->GetLocation(), o->value.moveTo);
                attackStep = 1;
                found = true;
                break;
            }
        }
    }
    if (!legalDestinations.Contains(static_cast<short>(destination))) return;
    bool prepare = true;
    if (destination == here) {
        // Picking the leader's own region without an attack gives up the remaining points and ends
        // the selection.
        if (!attackStep) {
            movementPoints = 0;
            PostNamedEvent("UnitDeselected");
            return;
        }
        // The attack starts from where the group stands: no marching formation is taken and no
        // movement reports are awaited.
        prepare = false;
    }
    groupMoveIssued = 1;
    groupMovedUnits.Clear();
    pendingKinds.Clear();
    // Listening starts before the first order, because a unit may report while others are still
    // being ordered.
    if (prepare) SubscribeGroupMoveReports();
    issuingOrders = 1;

    Application* app = GetApplication();
    if (app) app->BeginWait();
    groupMoveCosts.Clear();

    std::vector<VhUnit*> order;
    int leaderLength = 0;
    if (group) {
        if (roadMove) {
            List<short> leaderPath;
            landscape->FindRoadPath(leaderPath, here, destination, group);
            leaderLength = leaderPath.Count();
            std::vector<std::pair<int, VhUnit*>> ranked;
            for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next) {
                VhUnit* u = i->value;
                if (u == this || !u->IsOnMap()) continue;
                List<short> own;
                landscape->FindRoadPath(own, u->GetLocation(), destination, group);
                int shared = 0;
                for (Item<short>* h = own.Head(); h; h = h->next)
                    if (leaderPath.Contains(h->value)) ++shared;
                // A unit joins the march only if its road shares at least two hexes with the
                // leader's path; a single common hex may be just the destination.
                if (shared > 1) ranked.emplace_back(own.Count(), u);
            }
            // Units nearest the destination go first and clear the road for those behind, as
            // RoadPathFor needs a free hex to stop on. Path lengths 6, 3, 3 become 3, 3, 6, and
            // equal ones keep group order.
            std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            for (const auto& r : ranked) order.push_back(r.second);
        } else {
            for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next)
                if (i->value != this) order.push_back(i->value);
        }
    }

    for (VhUnit* u : order) {
        // Tested at each unit's turn, since orders given to earlier units may have changed its
        // state.
        if (!u->IsOnMap() || u->IsRouted()) continue;
        Combat* c = AsCombat(u);
        const int kind = c ? c->GetUnitKind() : -1;
        const std::uint16_t unitNumber = u->GetUnitNum();
        if (prepare && c) {
            if (kind == ArtilleryKind && c->IsInLine()) SendFormation(*u, "DoLimberUnlimber", 1);
            else if (kind == CavalryKind && !c->IsMounted()) SendFormation(*u, "DoMountDismount", 1);
        }
        List<short> path;
        if (!roadMove) {
            // The unit is brought to the leader's facing first, because the path below is searched
            // in that facing's front directions.
            if (u->GetFacing() != facing) {
                const bool wide = u->IsTwoHex() && c && !c->IsInLine();
                const facing::Turn turn =
                    facing::ShorterTurn(static_cast<int>(u->GetFacing()), static_cast<int>(facing), wide ? 3 : 1, wide ? 7 : 5);
                if (turn.steps > 0) {
                    ChangeFacingStruct change(static_cast<TURN_DIRECTION>(turn.sense), static_cast<std::uint16_t>(turn.steps), unitNumber);
                    change.facing = static_cast<DIRECTION>(facing);
                    Container<ChangeFacingStruct> payload(change);
                    delete SendNamed("ChangeFacing", &payload);
                }
            }
            // The same displacement as the leader's, so the group keeps its shape. A target off
            // the map leaves the path empty and the unit in place.
            const std::uint16_t target = Shifted(*landscape, u->GetLocation(), here, destination);
            if (target != 0xFFFF && target != u->GetLocation()) {
                // The first of the front's paths, as far as the target is, that ends on it.
                move_path::Query q;
                q.map = landscape;
                List<DIRECTION> front = FrontDirections(facing);
                for (Item<DIRECTION>* d = front.Head(); d; d = d->next) q.directions.push_back(d->value);
                q.home = u->GetLocation();
                q.destination = target;
                // With a cost of 1 per hex, a budget equal to the distance admits no detour: a
                // target 3 hexes away must be reached in 3 steps.
                q.movementPoints = static_cast<std::uint16_t>(landscape->RegionDistance(u->GetLocation(), target));
                q.floodStep = UnitPathStep;
                if (const auto first = move_path::FirstPathTo(q))
                    for (const std::uint16_t h : *first) path.AddTail(static_cast<short>(h));
            }
        } else {
            path = RoadPathFor(*u, destination, leaderLength);
            if (path.Count() > 1) {
                short last = -1, before = -1;
                path.PeekTail(last);
                // Leaves `before` on the last hex but one, so that d is the direction of the final
                // step and the unit faces along the road.
                for (Item<short>* h = path.Head(); h && h->next; h = h->next) before = h->value;
                const int d = static_cast<int>(landscape->DirectionToRegion(static_cast<std::uint16_t>(before), static_cast<std::uint16_t>(last)));
                const std::uint16_t at = u->GetLocation();
                if (d) u->TurnTowards(static_cast<std::uint32_t>(d));
                // Turning can shift the unit to another region; the path must then start from its
                // new place.
                if (u->GetLocation() != at) path = RoadPathFor(*u, destination, leaderLength);
            }
        }
        if (path.Count() > 1) {
            // The debt is entered before Move is called, so a report sent during the call finds
            // it.
            if (prepare) AddPending(unitNumber, Report::Move);
            List<short> costs = u->Move(path, RegisterMessage("GroupMovementDone"), new Container<short>(static_cast<short>(unitNumber)));
            MergeCosts(groupMoveCosts, costs);
        }
        if (attackStep && c) {
            if (kind == ArtilleryKind && !c->IsInLine()) SendFormation(*u, "DoLimberUnlimber", 0);
            else if (kind == CavalryKind && c->IsMounted()) SendFormation(*u, "DoMountDismount", 0);
            const List<AttackInfo>& options = attackOptions[unitNumber];
            for (Item<short>* h = c->GetFrontHexList().Head(); h; h = h->next) {
                AttackInfo wanted;
                // An option counts only if the unit now stands on the region it was noted for; a
                // unit that has not got there does not attack.
                wanted.moveTo = u->GetLocation();
                wanted.attackFrom = static_cast<std::uint16_t>(h->value);
                if (!options.Contains(wanted)) continue;
                // An attack needs at least 2 points of TQ left after cohesion hits: 5 less 3 is
                // enough, 5 less 4 is not. The retreat item is switched off in both cases.
                if (static_cast<int>(c->GetTQ()) - static_cast<int>(c->GetCohesionHits()) >= 2 && kind != SkirmisherKind)
                    c->Attack(static_cast<std::uint16_t>(h->value));
                Menu(*this, DISABLE_MENU_ITEM, 248);
                break;
            }
        }
        // The options belong to the position before the move and must not be matched by a later
        // one.
        attackOptions[unitNumber].Clear();
    }
    if (app) app->EndWait();
    // With no unit under way (or all back already) nothing else would end the wait.
    if (prepare) SettlePending(true);
    else issuingOrders = 0;
    // The leader goes after its units have their orders, because their displacement is measured
    // from the region it leaves.
    MoveTo(destination, 1);
    if (attackStep) {
        // The regions are copied into the message before the list is emptied.
        Container<List<short>> old(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &old);
        PostEvent(INVALIDATE_VIEW);
        legalDestinations.Clear();
    }
}

// Moves the group to target, or as near as it can get, and returns 1 if orders went out. On 0
// nothing was ordered, so the caller should not wait for AIGroupMoveDone.
int Leader::AIGroupMoveTowards(std::uint16_t target, std::uint16_t attack) {
    commandsUsed = commands;
    commandsExhausted = 1;
    groupCommandMade = 1;
    // The mode is on just for the destination search and switched off right after it.
    groupMoveMode = 1;
    attackStep = 0;
    movementPoints = SmallestAllowance(*this, group);
    FindLegalDestinations(legalDestinations, 0, 0);
    groupMoveMode = 0;
    if (!landscape) return 0;
    std::int32_t destination = -1;
    if (legalDestinations.Contains(static_cast<short>(target))) {
        destination = target;
    } else {
        int best = 999;
        for (Item<short>* i = legalDestinations.Head(); i; i = i->next) {
            const int d = landscape->RegionDistance(static_cast<std::uint16_t>(i->value), target);
            // A tie keeps the earlier region; with no legal destination at all, destination stays
            // -1.
            if (d < best) best = d, destination = i->value;
        }
        if (destination != -1 && best >= 1 && group) {
            for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next)
                for (Item<AttackInfo>* o = attackOptions[i->value->GetUnitNum()].Head(); o; o = o->next)
                    if (o->value.attackFrom == target) destination = target;
        }
    }
    if (destination == -1 || static_cast<std::uint16_t>(destination) == GetLocation()) return 0;
    MoveGroupTo(static_cast<std::uint16_t>(destination));
    if (!groupMoveIssued) return 0;
    if (attack && group) {
        for (Item<VhUnit*>* i = group->GetUnits().Head(); i; i = i->next) {
            Combat* c = AsCombat(i->value);
            if (!c || !c->IsOnMap()) continue;
            // Wagons, and batteries limbered for the move, cannot fight hand to hand.
            if (c->GetUnitKind() == SupplyWagonKind || (c->GetUnitKind() == ArtilleryKind && !c->IsInLine())) continue;
            // Each unit attacks at most once, at the first hex of its front that holds an enemy.
            for (Item<short>* h = c->GetFrontHexList().Head(); h; h = h->next) {
                VhUnit* there = landscape->FirstUnitIn(static_cast<std::uint16_t>(h->value));
                if (there && there->IsHostileTo(side)) {
                    c->Attack(static_cast<std::uint16_t>(h->value));
                    break;
                }
            }
        }
    }
    return 1;
}
