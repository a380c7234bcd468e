// What a combat unit's moves and turns cost: the step costs and prohibited steps, the cohesion
// hits of terrain and elevation, the legal destinations with the attack hexes found on the way,
// the movement points and re-order hits of facing changes, and the attack move that ends in
// "AddCombatants".
#include "game/units/combat.h"

#include "game/units/facing.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "game/units/missile_capable.h"

#include <cstdlib>

namespace {

// Cohesion hits by terrain code 0..11 and movement class 0..3.
constexpr std::int16_t TerrainHits[12][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 99}, {1, 99, 2, 99}, {1, 1, 2, 1}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0},  {0, 0, 0, 0},  {1, 1, 1, 99}, {1, 1, 1, 0},
};

// Takes the difference in levels and ignores its sign, so going down costs as much as going up.
// The class must be 0 to 3; MovementCohesionHits returns before this call for a class of -1.
std::int16_t ElevationHits(int d, int cls) {
    static constexpr std::int16_t one[4] = {1, 1, 1, 0}, two[4] = {1, 99, 2, 99}, three[4] = {1, 99, 99, 99};
    switch (std::abs(d)) {
    case 1: return one[cls];
    case 2: return two[cls];
    case 3: return three[cls];
    default: return 0;
    }
}

const char* TerrainText(int code) {
    switch (code) {
    case 1: return "in woods";
    case 2: return "in rocky terrain";
    case 3: return "in marsh";
    case 4: case 5: return "into a major river";
    case 6: return "across a minor river";
    case 10: return "across a berm and ditch";
    default: return "into some sort of terrain...";
    }
}

bool IsCavalryKind(int kind) { return kind >= 8 && kind <= 12; }

// Level 0 and a missing hex both count as level 1, so a step between levels 0 and 1 is no climb.
int Level(const LogicalRegion* r) { return r && r->Elevation() != 0 ? r->Elevation() : 1; }

// The unit whose legal destinations are being searched: the fill hands its callback the first
// unit of the start hex, which need not be this unit when units share a hex.
Combat* floodUnit = nullptr;

} // namespace

// Outside a search floodUnit is null and the unit handed in is used. One that is not a combat unit
// gets -1, so no step is open to it.
std::int16_t FloodStepCallback(std::uint16_t from, std::uint16_t to, VhLogicalLandscape*, VhUnit* unit) {
    Combat* self = floodUnit ? floodUnit : AsCombat(unit);
    return self ? self->CheckStep(from, to) : -1;
}

// Tests the hex being left, not the one entered: a fill can reach an occupied hex but not go on
// past it. IsOnFlank uses this to end a flank at the first unit in the way.
std::int16_t OccupiedStepCallback(std::uint16_t from, std::uint16_t, VhLogicalLandscape* landscape, VhUnit*) {
    return landscape && landscape->IsRegionOccupied(from) ? -1 : 1;
}

StepCostFunction Combat::GetStepCostCallback() { return FloodStepCallback; }

// The result is the column in the hit tables. A result of -1, for InfantryKind or CavalryKind out
// of line, means that moving costs no cohesion hits at all, and dismounted cavalry is charged like
// infantry.
int Combat::MovementClass() const {
    switch (unitKind) {
    case InfantryKind: return IsInLine() ? 0 : -1;
    case CavalryKind: return !IsInLine() ? -1 : IsMounted() ? 2 : 0;
    case ArtilleryKind: return 1;
    case SupplyWagonKind: return 3;
    default: return 0;
    }
}

// Adds up the hits of terrain, nearby elephants and elevation for one step. It only counts and, on
// request, posts the commentary; the hits are applied by StepHook, so a search can ask freely.
std::int16_t Combat::MovementCohesionHits(std::uint16_t from, std::uint16_t to, std::uint16_t commentary) {
    const int cls = MovementClass();
    if (cls < 0 || !landscape) return 0;
    // Search asks for the hits of every step it walks, without commentary: the line is built
    // only when it will be posted.
    std::string text;
    if (commentary) text = GetCommentaryName() + " moved ";
    // Feature 12 in the hex entered helps only a unit in line: it cancels the terrain hits
    // altogether and softens those for elevation.
    const bool roadInLine = landscape->RegionHasFeature(to, 12) && IsInLine();
    int terrain = 0;
    if (!roadInLine) {
        bool any = false;
        for (int code = 0; code <= 11; ++code) {
            bool counts = false;
            int h = TerrainHits[code][cls];
            // Codes 0 to 5 are looked up in the hex entered, the others on the edge crossed. All
            // that apply are added, so mounted cavalry entering a hex with features 2 and 3 takes
            // 1 + 2 = 3 hits.
            if (code <= 5) counts = landscape->RegionHasFeature(to, static_cast<std::uint16_t>(code));
            else if (code == 6 || code == 8 || code == 9 || code == 11) counts = landscape->HasEdgeBetween(from, to, static_cast<std::uint16_t>(code));
            else if (code == 10) {
                counts = landscape->HasEdgeBetween(from, to, 10);
                // Crossing this edge into a hex with feature 10 from one without it costs a hit
                // more: infantry in line takes 2 that way and 1 otherwise.
                if (counts && !landscape->RegionHasFeature(from, 10) && landscape->RegionHasFeature(to, 10)) ++h;
            }
            if (!counts || h <= 0) continue;
            if (commentary) {
                if (any) text += " and ";
                text += std::string(TerrainText(code)) + " for " + std::to_string(h) + " hit" + (h > 1 ? "s" : "");
            }
            any = true;
            terrain += h;
        }
        if (terrain > 0 && commentary) {
            Container<std::string> line(text + ".");
            PostNamed("AddCommentary", &line);
        }
    }
    int elephant = 0;
    if (IsCavalryKind(static_cast<int>(unitKind))) {
        // The elephants' side is not asked, so friendly ones count as well. The loop ends at the
        // first, so two of them still cost 2 hits and not 4.
        for (int d : {1, 2, 4, 5, 6, 8}) {
            const Combat* x = AsCombat(landscape->FirstUnitIn(landscape->GetNeighbour(to, d)));
            if (x && x->GetUnitKind() == ElephantKind) {
                elephant = 2;
                if (commentary) {
                    Container<std::string> line(GetCommentaryName() + " moved next to an elephant for 2 hits.");
                    PostNamed("AddCommentary", &line);
                }
                break;
            }
        }
    }
    int elevation = 0;
    // Negative when the step goes up, which the commentary below relies on.
    const int d = Level(landscape->GetRegion(from)) - Level(landscape->GetRegion(to));
    if (d != 0) {
        int h = ElevationHits(d, cls);
        // Feature 12 takes one hit off, and 99 becomes 3. Mounted cavalry changing two levels pays
        // 1 instead of 2, and infantry changing one level pays nothing. The test for h > 0 then
        // drops a result of 0 or -1.
        if (roadInLine && (std::abs(d) == 1 || std::abs(d) == 2)) h = h == 99 ? 3 : h - 1;
        if (h > 0) {
            elevation = h;
            if (commentary) {
                const int levels = std::abs(d);
                Container<std::string> line(GetCommentaryName() + " takes " + std::to_string(h) + " morale hit" + (h > 1 ? "s" : "") +
                                            " for moving " + (d < 0 ? "up " : "down ") + std::to_string(levels) + " level" +
                                            (levels > 1 ? "s" : "") + ".");
                PostNamed("AddCommentary", &line);
            }
        }
    }
    return static_cast<std::int16_t>(terrain + elephant + elevation);
}

// Gives the movement points for one step, or -1 if the unit may never make it. Other units matter
// here only through the elephant rule; occupied and threatened hexes are CheckStep's concern.
std::int16_t Combat::StepCost(std::uint16_t from, std::uint16_t to) {
    if (!landscape) return -1;
    const LogicalRegion* a = landscape->GetRegion(from);
    const LogicalRegion* b = landscape->GetRegion(to);
    if (!a || !b) return -1;
    int ea = a->Elevation(), eb = b->Elevation();
    // Level 0 counts as 1 next to a hex below level 2, so 0 to 1 is flat, but 0 to 2 remains a
    // difference of 2.
    if (ea == 0 && eb < 2) ea = 1;
    if (eb == 0 && ea < 2) eb = 1;
    int diff = std::abs(ea - eb);
    if (landscape->HasEdgeBetween(from, to, 14) || landscape->HasEdgeBetween(from, to, 11)) return -1;
    // Both hexes of the unit move the same way, so the second must have a hex to leave and one to
    // enter, and must not cross a barred edge either. The steeper of the two climbs is the one
    // judged below.
    if (isTwoHex) {
        const std::uint16_t rf = GetRightRegion(from, 0), rt = GetRightRegion(to, 0);
        if (rf == 0xFFFF || rt == 0xFFFF) return -1;
        const DIRECTION d = landscape->DirectionToRegion(from, to);
        if (landscape->HasEdgeType(rf, d, 14) || landscape->HasEdgeType(rf, d, 11)) return -1;
        const int second = std::abs(Level(landscape->GetRegion(rf)) - Level(landscape->GetRegion(rt)));
        if (second > diff) diff = second;
    }
    if (unitKind == SupplyWagonKind && landscape->RegionHasFeature(to, 2)) return -1;
    // Where the terrain alone would cost guns or a wagon 99 hits (marsh; a berm and ditch for a
    // wagon) the step would destroy them on the spot, with nobody near: it is no step for them.
    if ((unitKind == ArtilleryKind || unitKind == SupplyWagonKind) && landscape->RegionHasFeature(to, 3)) return -1;
    if (unitKind == SupplyWagonKind && landscape->HasEdgeBetween(from, to, 10)) return -1;
    // Cavalry may not enter a hex in an elephant's front. Other hexes beside an elephant stay open
    // and cost the 2 hits counted in MovementCohesionHits.
    if (IsCavalryKind(static_cast<int>(unitKind))) {
        for (int d : {1, 2, 4, 5, 6, 8}) {
            Combat* x = AsCombat(landscape->FirstUnitIn(landscape->GetNeighbour(to, d)));
            if (x && x->GetUnitKind() == ElephantKind && x->IsInFrontHexes(to)) return -1;
        }
    }
    // Guns and wagons manage a difference of one level, the other kinds two, and only InfantryKind
    // more. A difference of 3 is thus open to infantry alone.
    if (diff > 1 && (unitKind == ArtilleryKind || unitKind == SupplyWagonKind)) return -1;
    if (diff > 2 && unitKind != InfantryKind) return -1;
    return landscape->MovementCost(from, to);
}

void Combat::StepHook(std::uint16_t from, std::uint16_t to) {
    const std::int16_t hits = MovementCohesionHits(from, to, 1);
    if (hits > 0) TQHit(hits, 0);
}

namespace {

bool Defends(const CombatStruct& combat, const VhUnit* unit) {
    for (const Item<Combat*>* d = combat.defenders.Head(); d; d = d->next)
        if (d->value == unit) return true;
    return false;
}

bool StandsOn(const VhUnit* unit, std::uint16_t hex) {
    return unit->GetLocation() == hex || (unit->IsTwoHex() && unit->GetSecondRegion() == hex);
}

bool StandsIn(const VhUnit* unit, const List<short>& hexes) {
    return hexes.Contains(static_cast<short>(unit->GetLocation())) ||
           (unit->IsTwoHex() && hexes.Contains(static_cast<short>(unit->GetSecondRegion())));
}

} // namespace

// Tells whether an enemy in the given front is already defending in a combat that the unit could
// not join from there. If A and B defend together and only A is in the front, the answer is true,
// and CheckStep leaves A out of the attack hexes.
bool Combat::EngagedOutOfReach(const VhUnit* enemy, const List<short>& front) const {
    const List<CombatStruct>* combats = landscape ? landscape->GetCurrentCombats() : nullptr;
    if (!combats) return false;
    for (const Item<CombatStruct>* c = combats->Head(); c; c = c->next) {
        const CombatStruct& combat = c->value;
        if (!Defends(combat, enemy) || !StandsOn(enemy, combat.target)) continue;
        // The combat's other defenders must all stand before the unit.
        for (const Item<Combat*>* d = combat.defenders.Head(); d; d = d->next)
            if (d->value != enemy && !StandsIn(d->value, front)) return true;
        // And the next enemy before it must be under attack elsewhere too.
        for (const Item<short>* h = front.Head(); h; h = h->next) {
            const auto hex = static_cast<std::uint16_t>(h->value);
            // The hex under attack is passed over, and of the rest only the first that holds
            // another hostile unit is judged, hence the break at the end of the loop.
            if (hex == combat.target) continue;
            VhUnit* other = landscape->FirstUnitIn(hex);
            if (!other || other == enemy || !other->IsHostileTo(side)) continue;
            bool elsewhere = false;
            for (const Item<CombatStruct>* o = combats->Head(); o && !elsewhere; o = o->next)
                elsewhere = !(o->value == combat) && Defends(o->value, other);
            if (!elsewhere) return true;
            break;
        }
    }
    return false;
}

// The rule for one step of a destination search, giving its cost or -1. It also has a side effect:
// at each hex the search leaves from, the enemies in front are added to attackHexes. That is done
// before the threat and occupation tests, since those often refuse the step just where an enemy is
// near.
std::int16_t Combat::CheckStep(std::uint16_t from, std::uint16_t to) {
    if (!landscape) return -1;
    std::uint16_t rf = 0xFFFF, rt = 0xFFFF;
    if (isTwoHex) {
        rf = GetRightRegion(from, 0);
        rt = GetRightRegion(to, 0);
        if (rt == 0xFFFF) return -1;
    }
    // True for a skirmisher whose name does not contain "Ag". Such a unit gathers no attack hexes,
    // and neither does one that is evading.
    const bool agSkirmisher = unitKind == SkirmisherKind && GetName().find("Ag") == std::string::npos;
    if (!isEvading && !agSkirmisher) {
        List<short> front = GetFrontHexesAt(from);
        for (Item<short>* i = front.Head(); i; i = i->next) {
            VhUnit* u = landscape->FirstUnitIn(static_cast<std::uint16_t>(i->value));
            if (u && u->IsHostileTo(side) && !u->IsLeader() && !attackHexes.Contains(i->value) && !EngagedOutOfReach(u, front))
                attackHexes.AddTail(i->value);
        }
    }
    // A threatened hex may be entered but not left again, which ends the move there. The exception
    // is lastSelectedRegion, from which a unit may step away although threatened. For a two-hex
    // unit a threat to either hex is enough, and an evading unit ignores threats.
    if (!isEvading && static_cast<std::int16_t>(from) != lastSelectedRegion &&
        (landscape->IsRegionThreatened(from, side) || (rf != 0xFFFF && landscape->IsRegionThreatened(rf, side))))
        return -1;
    // A leader or a battery of the unit's own side may be passed through, but any other unit
    // blocks the way, and for an evading unit everyone does. FindLegalDestinations later removes
    // the places where the move would end on one.
    const auto barred = [&](std::uint16_t hex) {
        VhUnit* u = landscape->FirstUnitIn(hex);
        if (!u || u == this) return false;
        if (u->IsHostileTo(side) || isEvading) return true;
        const Combat* c = AsCombat(u);
        return !(u->IsLeader() || (c && c->GetUnitKind() == ArtilleryKind));
    };
    // When the unit shifts sideways, one of its hexes moves onto the hex the other has just held.
    // That one is not tested again.
    if (to != rf && barred(to)) return -1;
    if (rt != 0xFFFF && rt != from && barred(rt)) return -1;
    std::int16_t cost = StepCost(from, to);
    if (isTwoHex && cost != -1 && rf != 0xFFFF) {
        // With isTwoHex cleared, StepCost judges the second hex's step as that of a one-hex unit.
        // The flag must be set again at once. The dearer step is charged, so costs of 1 and 2 make
        // 2.
        isTwoHex = 0;
        const std::int16_t second = StepCost(rf, rt);
        isTwoHex = 1;
        if (second > cost) cost = second;
    }
    return cost;
}

// Fills the list with the hexes the unit can reach, and attackHexes with the enemies it could
// strike on the way. A zero for facing or points stands for the unit's present facing or the
// points it has left.
void Combat::FindLegalDestinations(List<short>& out, std::uint32_t forFacing, std::uint16_t points) {
    out.Clear();
    if (!landscape || GetLocation() == 0xFFFF) return;
    std::uint32_t f = forFacing ? forFacing : facing;
    std::uint16_t budget = points ? points : movementPoints;
    if (backwardMovement) {
        f = static_cast<std::uint32_t>(facing::Plain(static_cast<int>(f), 4));
        // Moving backwards uses the opposite facing and at most 2 points, however many are left.
        if (budget > 2) budget = 2;
    }
    List<DIRECTION> dirs;
    const bool three = isTwoHex && !IsInLine();
    switch (f) {
    case 2: dirs.AddTail(NorthEast), dirs.AddTail(North); if (three) dirs.AddTail(SouthEast); break;
    case 3: dirs.AddTail(NorthEast), dirs.AddTail(SouthEast); break;
    case 4: dirs.AddTail(SouthEast), dirs.AddTail(South); if (three) dirs.AddTail(NorthEast); break;
    case 6: dirs.AddTail(South), dirs.AddTail(SouthWest); if (three) dirs.AddTail(NorthWest); break;
    case 7: dirs.AddTail(SouthWest), dirs.AddTail(NorthWest); break;
    case 8: dirs.AddTail(NorthWest), dirs.AddTail(North); if (three) dirs.AddTail(SouthWest); break;
    default: break;
    }
    // CheckStep only adds to attackHexes and never removes, so targets of an earlier search would
    // otherwise stay in the list.
    attackHexes.Clear();
    excludedDestinations.Clear();
    // The former unit is put back after the fill, so a search started while another is running
    // does not leave the outer one with the wrong unit.
    Combat* outer = floodUnit;
    floodUnit = this;
    landscape->FindRegionsInRange(out, dirs, GetLocation(), static_cast<std::int16_t>(budget), 1, FloodStepCallback, nullptr,
                                  &excludedDestinations, 1);
    floodUnit = outer;
    // No move ends on another unit (one a move may pass, a leader or a battery of its own side).
    // Nor may a two-hex unit's other hex: the hex on the left of one stays only as the second hex
    // of a place whose first hex is reached and free, the hex on its right only as the first hex
    // of a place whose second hex is.
    const List<short> reached = out;
    const auto heldByOther = [&](std::uint16_t h) {
        VhUnit* there = landscape->FirstUnitIn(h);
        return there && there != this;
    };
    const auto freePlace = [&](std::uint16_t hex) {
        return hex != 0xFFFF && reached.Contains(static_cast<short>(hex)) && !heldByOther(hex);
    };
    // The loop walks the copy and removes from the result. That keeps the walk intact and lets
    // freePlace judge by what the search reached, whatever has been removed before.
    for (const Item<short>* i = reached.Head(); i; i = i->next) {
        const auto h = static_cast<std::uint16_t>(i->value);
        if (h == GetLocation() || !heldByOther(h)) continue;
        out.Remove(i->value);
        if (!isTwoHex || h == static_cast<std::uint16_t>(secondRegion)) continue;
        const std::uint16_t left = GetLeftRegion(h, 0), right = GetRightRegion(h, 0);
        if (left != 0xFFFF && !freePlace(GetLeftRegion(left, 0))) out.Remove(static_cast<short>(left));
        if (right != 0xFFFF && !freePlace(GetRightRegion(right, 0))) out.Remove(static_cast<short>(right));
    }
    // Only the selected unit sets the menu, so searches made for other units leave it alone.
    if (isSelected) {
        const auto item = [&](std::uint16_t menuId, bool on) { SendMenu(on ? ENABLE_MENU_ITEM : DISABLE_MENU_ITEM, menuId); };
        item(unit_menu::AboutFace, isTwoHex && movementPoints > 5);
        bool rotate = !isTwoHex && movementPoints >= 2;
        if (isTwoHex && movementPoints > 0) {
            // Tests the one hex that a wheel would swing into. As in CheckStep, isTwoHex is
            // cleared for the call so that StepCost looks at a single hex.
            const auto free = [&](std::uint16_t moved, std::uint16_t from) {
                if (moved == 0xFFFF || landscape->IsRegionOccupied(moved)) return false;
                isTwoHex = 0;
                const bool ok = StepCost(from, moved) >= 0;
                isTwoHex = 1;
                return ok;
            };
            const int ccw = facing::TurnFacing(static_cast<int>(facing), false), cw = facing::TurnFacing(static_cast<int>(facing), true);
            // The pivots are those of CanWheelTo: anticlockwise the second hex swings to the right
            // of the first, clockwise the first swings to the left of the second.
            item(unit_menu::RotateAnticlockwise, free(GetRightRegion(GetLocation(), static_cast<std::uint32_t>(ccw)), static_cast<std::uint16_t>(secondRegion)));
            item(unit_menu::RotateClockwise, free(GetLeftRegion(static_cast<std::uint16_t>(secondRegion), static_cast<std::uint32_t>(cw)), GetLocation()));
        } else {
            // A two-hex unit with no points left also comes here, with rotate still false, so both
            // items are switched off.
            item(unit_menu::RotateAnticlockwise, rotate);
            item(unit_menu::RotateClockwise, rotate);
        }
        const bool canReform = CanChangeFormation() && movementPoints >= 2;
        item(unit_menu::FormationClockwise, canReform);
        item(unit_menu::FormationAnticlockwise, canReform);
    }
}

// ---- order costs ----

namespace {
// Takes points from a count that must not wrap below 0.
std::uint16_t Spend(std::uint16_t points, int cost) { return cost >= points ? 0 : static_cast<std::uint16_t>(points - cost); }
} // namespace

std::int16_t Combat::Rotate(std::uint32_t sense, std::uint16_t sides) {
    const std::int16_t result = VhUnit::Rotate(sense, sides);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::RestoreMorale);
    // The zones depend on the facing, so they are computed after the base class has made the turn.
    RecomputeAllZones();
    SetFacing(facing);
    return result;
}

List<short> Combat::Move(List<short>& path, BusMessage reply, ContainerBase* replyPayload) {
    const BattleWatch watch(this);
    List<short> costs = VhUnit::Move(path, reply, replyPayload);
    // The battle may be closed while the base class moves the unit. After that no member may be
    // used, and only the local list of costs is returned.
    if (!watch.Closed()) SendMenu(DISABLE_MENU_ITEM, unit_menu::RestoreMorale);
    return costs;
}

namespace {
// The facing change's charge; false when the unit broke under it and the turn is dropped.
bool ChargeFacingChange(Combat& unit, std::uint16_t& points, std::uint16_t& facingChanged, std::uint16_t usedThisTurn,
                        int kind) {
    // The undo state is saved before anything is charged, so that undoing the turn also gives back
    // its points.
    unit.PushUndo();
    // Each change costs 2 points and the count stops at 0, so 5 points go to 3, 1 and 0. A
    // skirmisher pays only for the first change, until OnRegionClicked clears facingChanged.
    if (!(kind == SkirmisherKind && facingChanged)) points = Spend(points, 2);
    facingChanged = 1;
    Container<short> self(static_cast<short>(unit.GetUnitNum()));
    unit.PostNamed("GiveOrder", &self);
    // The hit for a second order is taken once. The flag is set before TQHit, and the other order
    // methods test the same flag, so a turn followed by a move is charged a single time.
    if (usedThisTurn && !unit.GetReorderHitTaken()) {
        unit.SetReorderHitTaken(1);
        Container<std::string> text(unit.GetCommentaryName() + " is taking a morale hit for being ordered again this turn.");
        unit.PostNamed("AddCommentary", &text);
        if (unit.TQHit(1, 0)) return false;
    }
    if (kind == 14) {
        Container<std::string> text(unit.GetCommentaryName() + " is taking 2 morale hits for changing facing.");
        unit.PostNamed("AddCommentary", &text);
        if (unit.TQHit(2, 0)) return false;
    }
    return true;
}
} // namespace

ContainerBase* Combat::RotateLeft() {
    // When the unit breaks under the charge the turn is not made, but the points stay spent. The
    // answer is then a container with 0, not null.
    if (!ChargeFacingChange(*this, movementPoints, facingChanged, usedThisTurn, static_cast<int>(unitKind))) return new Container<short>(0);
    return VhUnit::RotateLeft();
}

ContainerBase* Combat::RotateRight() {
    if (!ChargeFacingChange(*this, movementPoints, facingChanged, usedThisTurn, static_cast<int>(unitKind))) return new Container<short>(0);
    return VhUnit::RotateRight();
}

ContainerBase* Combat::OnAboutFace() {
    PushUndo();
    Container<short> self(static_cast<short>(GetUnitNum()));
    PostNamed("GiveOrder", &self);
    // The same hit for a second order as for the other turns, but no movement points are taken in
    // this method. If the unit breaks, the about face is dropped and the answer is null.
    if (usedThisTurn && !reorderHitTaken) {
        reorderHitTaken = 1;
        Container<std::string> text(GetCommentaryName() + " is taking a morale hit for being ordered again this turn.");
        PostNamed("AddCommentary", &text);
        if (TQHit(1, 0)) return nullptr;
    }
    return VhUnit::OnAboutFace();
}

// Finds a place from which the enemy hex would be in the unit's front, and returns its first hex.
// The sides are tried in fixed order, so the first that fits is taken, not the nearest. If none
// fits, the enemy hex itself comes back.
std::uint16_t Combat::HexToAttackFrom(std::uint16_t enemyHex) {
    if (!landscape) return enemyHex;
    FindLegalDestinations(legalDestinations, 0, 0);
    for (int d : {1, 2, 4, 5, 6, 8}) {
        const std::uint16_t n = landscape->GetNeighbour(enemyHex, d);
        if (n == 0xFFFF || !legalDestinations.Contains(static_cast<short>(n))) continue;
        if (!GetFrontHexesAt(n).Contains(static_cast<short>(enemyHex))) continue;
        if (!isTwoHex) return n;
        const std::uint16_t right = GetRightRegion(n, 0);
        // A legal hex may stand for either half of a two-hex unit. If the hex to its right is
        // legal too and this one is not excluded, it is the first half; otherwise it is taken as
        // the second, and the first lies to its left.
        if (legalDestinations.Contains(static_cast<short>(right)) && !excludedDestinations.Contains(static_cast<short>(n))) return n;
        return GetLeftRegion(n, 0);
    }
    return enemyHex;
}

// A click means a plain move or an attack. A move is charged for a second order before it starts.
// An attack from where the unit stands registers the combat at once; otherwise attackTarget is
// kept during the approach and OnMovementDone registers it on arrival.
ContainerBase* Combat::OnRegionClicked(std::int16_t hex) {
    const auto h = static_cast<std::uint16_t>(hex);
    const bool attack = attackHexes.Contains(hex);
    if (attack || IsLegalEnd(h)) attackTarget = -1;
    std::uint16_t goTo = h;
    if (!IsLegalEnd(h) || h == GetLocation()) {
        if (attack) {
            attackTarget = hex;
            goTo = HexToAttackFrom(h);
            if (goTo != GetLocation()) {
                Container<short> self(static_cast<short>(GetUnitNum()));
                PostNamed("GiveOrder", &self);
            }
        }
    } else {
        if (isSelected) PushUndo();
        Container<short> self(static_cast<short>(GetUnitNum()));
        PostNamed("GiveOrder", &self);
        if (usedThisTurn && !reorderHitTaken) {
            Container<std::string> text(GetCommentaryName() + " takes 1 morale hit for being ordered again this turn.");
            PostNamed("AddCommentary", &text);
            reorderHitTaken = 1;
            if (TQHit(1, 0)) return new Container<short>(0);
        }
    }
    facingChanged = 0;
    // For a two-hex unit, a goal on its second hex also counts as being there already.
    const bool inPlace = goTo == GetLocation() || (isTwoHex && static_cast<std::int16_t>(goTo) == secondRegion);
    if (attackTarget == -1 || !inPlace) return VhUnit::OnRegionClicked(static_cast<std::int16_t>(goTo));
    AddCombatants(static_cast<std::uint16_t>(attackTarget));
    return nullptr;
}

ContainerBase* Combat::OnMovementDone(const MoveReturnStruct& result) {
    ContainerBase* answer = VhUnit::OnMovementDone(result);
    if (result.unit != GetUnitNum()) return answer;
    // The target belongs to the move that carries it: spent when that move ends, charged or not,
    // so no later move can charge it.
    const std::int16_t target = attackTarget;
    attackTarget = -1;
    // A unit stopped short of its goal does not fight. The test for moveTarget >= 0 matters
    // because -1 would become 0xFFFF, which is also the location of a unit off the map.
    if (target != -1 && moveTarget >= 0 && GetLocation() == static_cast<std::uint16_t>(moveTarget))
        AddCombatants(static_cast<std::uint16_t>(target));
    return answer;
}

// Registers a combat against every hostile unit in the stored front, not just the one in the
// target hex, and ends the unit's action. The undo state goes first, as a charge cannot be taken
// back.
void Combat::AddCombatants(std::uint16_t target) {
    ClearUndo();
    SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    CombatNameStruct record;
    record.attacker = GetUnitNum();
    record.target = target;
    bool settled = false;
    if (landscape) {
        for (Item<short>* i = frontHexes.Head(); i; i = i->next) {
            ListIterator<VhUnit*> it(&landscape->GetUnitsInRegion(static_cast<std::uint16_t>(i->value)), 0);
            VhUnit* x = nullptr;
            while (it.Next(x)) {
                if (!x->IsHostileTo(side)) continue;
                if (x->IsLeader()) {
                    record.defendingLeaders.AddTail(x->GetUnitNum());
                    continue;
                }
                record.defenders.AddTail(x->GetUnitNum());
                // The target may be the second hex of a long enemy, while the combat is recorded
                // under its first. If the clicked hex is 512 and the enemy's first hex is 511, the
                // record gets 511. Once a defender has its first hex on the target, later ones
                // cannot change it.
                if (x->GetLocation() == target) record.target = target, settled = true;
                else if (!settled && x->IsTwoHex()) record.target = x->GetLocation();
            }
        }
    }
    record.moved = movementPoints < movementAllowance ? 1 : 0;
    // Without a defender no combat is sent and the unit is not marked as having acted, but the
    // menu items and highlights are still cleared below.
    if (!record.defenders.IsEmpty()) {
        // Whoever registers the combat may wait on the bus, where the battle may be closed: the
        // charge then goes no further.
        const BattleWatch watch(this);
        Container<CombatNameStruct> payload(record);
        delete SendNamed("AddCombatants", &payload);
        if (watch.Closed()) return;
        isLegal = 0;
        hasActed = 1;
    }
    for (std::uint16_t menuId : {unit_menu::RotateAnticlockwise, unit_menu::RotateClockwise, unit_menu::FormationClockwise,
                             unit_menu::FormationAnticlockwise})
        SendMenu(DISABLE_MENU_ITEM, menuId);
    if (isTwoHex) SendMenu(DISABLE_MENU_ITEM, unit_menu::AboutFace);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::RestoreMorale);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::BackwardMovement);
    attackHexes.Clear();
    // The view needs the old destinations to remove their highlights, so they are posted before
    // the list is cleared.
    Container<List<short>> old(legalDestinations);
    Post(DEHIGHLIGHT_REGION, &old);
    PostEvent(INVALIDATE_VIEW);
    legalDestinations.Clear();
}

// A sense of 0 asks for an about face, sent as three steps in sense 1; other senses turn one step
// that way. A unit out of line is ordered into line afterwards, when the turn has been made.
void Combat::AttemptRefaceFromCharge(int sense) {
    ClearUndo();
    SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    Container<ChangeFacingStruct> turn(sense == 0 ? ChangeFacingStruct(static_cast<TURN_DIRECTION>(1), 3, GetUnitNum())
                                                  : ChangeFacingStruct(static_cast<TURN_DIRECTION>(sense), 1, GetUnitNum()));
    delete SendNamed("ChangeFacing", &turn);
    if (!IsInLine()) SetFormationOrder(1);
}

void Combat::AttemptChangeFormation() {
    if (IsInLine()) return;
    ClearUndo();
    SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    SetFormationOrder(1);
}

std::int16_t Combat::MoveToHex(std::uint16_t hex) {
    const std::int16_t result = VhUnit::MoveToHex(hex);
    // Here the hit follows the move, and only a move that succeeded is charged. If the unit breaks
    // under it the answer is 0, as if it had not moved.
    if (result != 0 && usedThisTurn && !reorderHitTaken) {
        Container<std::string> text(GetCommentaryName() + " takes 1 morale hit for being ordered again this turn.");
        PostNamed("AddCommentary", &text);
        reorderHitTaken = 1;
        if (TQHit(1, 0)) return 0;
    }
    return result;
}
