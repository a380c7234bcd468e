/*
 * Gives wagons, infantry, artillery and cavalry the behaviour that differs from their combat base
 * classes, and ends with a table that builds a unit of a named type from a blank record. Most
 * overrides run the base method and then trim its result, or adjust the unit's state first and
 * hand on to the base. Artillery and cavalry carry a two-state switch, limbered or mounted, and
 * player menu, evasion and computed moves all reach it through one toggling order per class. That
 * order changes the unit's own state first and then announces it on the message bus, so handlers
 * see the new state.
 */
#include "game/units/unit_types.h"

#include "game/logic/logical_command.h"

namespace {

constexpr const char* Source = "VHUNI3";

// Facings run 1..8 in a ring, so two steps back are taken as six forward to keep the remainder
// positive: 7 clockwise gives 1, and 1 the other way gives 7. A value outside 1..8 comes back
// unchanged.
std::uint32_t TurnedTwo(std::uint32_t facing, bool clockwise) {
    if (facing < 1 || facing > 8) return facing;
    const int f = static_cast<int>(facing) - 1;
    return static_cast<std::uint32_t>((clockwise ? f + 2 : f + 6) % 8 + 1);
}

// Bus handlers are plain functions, so BusReceiver has to turn the component into an Artillery
// before the member can be called; when it refuses, the message goes unanswered.
ContainerBase* LimberEntry(Component* c, BusMessage, ContainerBase*) {
    Artillery* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->LimberOrder();
}

ContainerBase* MountEntry(Component* c, BusMessage, ContainerBase*) {
    LightCav* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->MountOrder();
}

// Wraps a named command with the unit's number and hex. A sent message returns an answer that the
// caller owns, hence the delete; a posted one returns nothing to free here.
void SendCommand(VhUnit& unit, const char* command, bool post) {
    Container<LogicalCommandInfo> info(LogicalCommandInfo(unit.GetUnitNum(), nullptr,
                                                          static_cast<std::int16_t>(unit.GetLocation()),
                                                          RegisterMessage(command)));
    if (post) unit.Post(LOGICAL_COMMAND, &info);
    else delete unit.Send(LOGICAL_COMMAND, &info);
}

} // namespace

// ---- supply wagon ----

SupplyWagon::SupplyWagon(const CombatUnitData& data, const char* unitName)
    : Combat(data, unitName ? unitName : "Unnamed Supply Wagon") {
    unitKind = SupplyWagonKind;
}

// Accepts any record derived from CombatUnitData, a missile record included; a leader's record
// yields nullptr. The caller owns the new unit.
VhUnit* SupplyWagon::CreateFromRecord(VhUnitData& record, const char* unitName) {
    auto* data = dynamic_cast<CombatUnitData*>(&record);
    return data ? new SupplyWagon(*data, unitName) : nullptr;
}

// A wagon never attacks, so the attack hexes found by the base search are dropped while the
// destinations stay.
void SupplyWagon::FindLegalDestinations(List<short>& out, std::uint32_t forFacing, std::uint16_t mode) {
    Combat::FindLegalDestinations(out, forFacing, mode);
    attackHexes.Clear();
}

// A wagon leaving the map refills hostile missile units at ranges 1 to 5, looking only at the
// first unit in each hex. This has to come before the base removal, because the search starts from
// the wagon's own location; 0xFFFF means it has none and nothing is refilled.
void SupplyWagon::RemoveFromPlay() {
    if (landscape && GetLocation() != 0xFFFF) {
        for (int d = 1; d <= 5; ++d) {
            List<short> ring;
            landscape->FindRegionsAtRange(ring, GetLocation(), static_cast<std::int16_t>(d), VhLogicalLandscape::StepCostOne, 0);
            for (Item<short>* i = ring.Head(); i; i = i->next) {
                const auto hex = static_cast<std::uint16_t>(i->value);
                if (hex == GetLocation()) continue;
                VhUnit* there = landscape->FirstUnitIn(hex);
                if (there && there->IsHostileTo(side) && there->IsMissileCapable())
                    static_cast<MissileCapable*>(there)->ResupplyFull();
            }
        }
    }
    Combat::RemoveFromPlay();
}

// Despite the name, the answer is a hex at least 4 away from the target, or -1. The enemy nearest
// to that hex must be 4 away as well: a hex 4 from the target but 3 from another enemy is refused.
// When the nearest enemy stands in the target hex, the first distance test has already covered it.
std::int16_t SupplyWagon::BestDestinationAdjacent(std::uint16_t target) {
    constexpr int KeepOff = 4;
    const std::int16_t best = BestDestinationToward(target, KeepOff);
    if (best == -1 || !landscape) return -1;
    const auto here = static_cast<std::uint16_t>(best);
    if (landscape->RegionDistance(here, target) < KeepOff) return -1;
    const std::int16_t enemy = FindNearestEnemy(best);
    if (enemy != -1 && enemy != static_cast<std::int16_t>(target) &&
        landscape->RegionDistance(here, static_cast<std::uint16_t>(enemy)) < KeepOff)
        return -1;
    return best;
}

// ---- infantry ----

MediumInfantry::MediumInfantry(const MissileCapableUnitData& data, const char* unitName)
    : MissileCapable(data, unitName ? unitName : "Unnamed Medium Infantry") {
    unitKind = InfantryKind;
}

VhUnit* MediumInfantry::CreateFromRecord(VhUnitData& record, const char* unitName) {
    auto* data = dynamic_cast<MissileCapableUnitData*>(&record);
    return data ? new MediumInfantry(*data, unitName) : nullptr;
}

// Formation 0 is the column. A two-hex column reports a facing two steps from the stored one,
// which itself stays as it was: stored 3 with facingSide 1 reads as 5.
std::uint32_t MediumInfantry::GetFacing() const {
    if (isTwoHex && formation == 0) return TurnedTwo(facing, facingSide == 1);
    return facing;
}

void MediumInfantry::FindLegalDestinations(List<short>& out, std::uint32_t forFacing, std::uint16_t mode) {
    if (!isTwoHex || formation) {
        MissileCapable::FindLegalDestinations(out, forFacing, mode);
        return;
    }
    // A two-hex column moves along its files, not toward its front.
    const bool clockwise = facingSide == 1;
    // Starts from the stored facing, not GetFacing, which would apply the turn twice. A forFacing
    // of 0 means the unit's own.
    std::uint32_t f = TurnedTwo(forFacing ? forFacing : facing, clockwise);
    // Directions 3 and 7 are not used for the search; they move one step further the same way
    // round. Clockwise, 3 becomes 4 and 7 becomes 8; the other way, 3 becomes 2 and 7 becomes 6.
    if (f == 3 || f == 7) f = clockwise ? f % 8 + 1 : (f + 6) % 8 + 1;
    MissileCapable::FindLegalDestinations(out, f, mode);
}

void MediumInfantry::SetFormationOrder(std::uint16_t newFormation) {
    Container<LineColumnInfo> order(LineColumnInfo(1, GetUnitNum(), newFormation, facingSide));
    delete SendNamed("DoLineColumn", &order);
}

// ---- artillery ----

Artillery::Artillery(const MissileCapableUnitData& data, const char* unitName)
    : MissileCapable(data, unitName ? unitName : "Unnamed Artillery") {
    unitKind = ArtilleryKind;
}

VhUnit* Artillery::CreateFromRecord(VhUnitData& record, const char* unitName) {
    auto* data = dynamic_cast<MissileCapableUnitData*>(&record);
    return data ? new Artillery(*data, unitName) : nullptr;
}

// LimberOrder is a toggle, so it may run only when the wanted state differs from the present one;
// any nonzero request counts as 1, unlimbered.
void Artillery::SetFormationOrder(std::uint16_t newFormation) {
    if ((newFormation ? 1 : 0) != formation) LimberOrder();
}

// Sets the state outright, without the points, undo step or DoLimberUnlimber message of
// LimberOrder. Limbering is sent at once, unlimbering is posted.
void Artillery::SetLimbered(std::uint16_t limbered) {
    formation = limbered ? 0 : 1;
    SendCommand(*this, limbered ? "LimberArtilleryNA" : "UnlimberArtilleryNA", limbered == 0);
}

// Switches between limbered (formation 0) and unlimbered (1) for 2 movement points. The undo step
// must be pushed before anything changes. The facing is saved and put back after the messages, so
// whatever their handlers do to it, the battery ends up facing as before.
ContainerBase* Artillery::LimberOrder() {
    if (isSelected) {
        PushUndo();
        Container<short> self(static_cast<short>(GetUnitNum()));
        PostNamed("GiveOrder", &self);
    }
    const std::uint32_t kept = facing;
    // An evasion may limber a battery with fewer than 2 points left: it keeps 0.
    movementPoints = movementPoints > 2 ? static_cast<std::uint16_t>(movementPoints - 2) : 0;
    hasActed = 1;
    formation = formation ? 0 : 1;
    Container<LimberUnlimberInfo> order(LimberUnlimberInfo(GetUnitNum(), formation == 0 ? 1 : 0));
    delete SendNamed("DoLimberUnlimber", &order);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::RestoreMorale);
    facing = kept;
    if (isSelected) {
        // The old hexes must be taken off the display before the search overwrites the list, or
        // their highlights could no longer be named.
        Container<List<short>> old(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &old);
        FindLegalDestinations(legalDestinations, 0, 0);
        Container<List<short>> fresh(legalDestinations);
        Post(HIGHLIGHT_REGION, &fresh);
        PostEvent(INVALIDATE_VIEW);
    }
    return nullptr;
}

// The limber menu item follows the points left, so each search refreshes it. An unlimbered battery
// cannot move: its list is emptied after the base search has run.
void Artillery::FindLegalDestinations(List<short>& out, std::uint32_t forFacing, std::uint16_t mode) {
    MissileCapable::FindLegalDestinations(out, forFacing, mode);
    SendMenu(isSelected && movementPoints >= 2 ? ENABLE_MENU_ITEM : DISABLE_MENU_ITEM, unit_menu::LimberUnlimber);
    attackHexes.Clear();
    if (formation) out.Clear();
}

// The menu command is bound to this battery only while it is selected; OnUnitDeselected must
// unregister the same pair.
ContainerBase* Artillery::OnSelectionConfirmed() {
    ContainerBase* answer = MissileCapable::OnSelectionConfirmed();
    RegisterNamedHandler("UnitLimberUnlimber", LimberEntry);
    return answer;
}

ContainerBase* Artillery::OnUnitDeselected() {
    SendMenu(DISABLE_MENU_ITEM, unit_menu::LimberUnlimber);
    UnregisterNamedHandler("UnitLimberUnlimber", LimberEntry);
    return MissileCapable::OnUnitDeselected();
}

// Answers where an unlimbered battery could go if it limbered first, by pretending to be limbered
// during one search. With 3 points, 1 is left for the move; with 2 or fewer, or when already
// limbered, the list is empty. No points are spent.
List<short> Artillery::DestinationsOnceLimbered() {
    List<short> ends;
    const std::uint16_t left = movementPoints > 2 ? static_cast<std::uint16_t>(movementPoints - 2) : 0;
    if (left == 0 || !formation) return ends;
    formation = 0;
    FindLegalDestinations(ends, 0, left);
    for (Item<short>* i = ends.Head(); i;) {
        // The successor is read first, since Remove may take the current item out of the list.
        Item<short>* next = i->next;
        if (excludedDestinations.Contains(i->value) || static_cast<std::uint16_t>(i->value) == GetLocation()) ends.Remove(i->value);
        i = next;
    }
    // The real state must be back before the second search, which then leaves legalDestinations
    // empty, as befits an unlimbered battery.
    formation = 1;
    // The search above rewrote the battery's lists and menus for the limbered state.
    FindLegalDestinations(legalDestinations, 0, 0);
    return ends;
}

// Reach is checked before limbering, so a hex out of range returns 0 without costing points or
// changing the formation.
std::int16_t Artillery::MoveToHex(std::uint16_t hex) {
    if (formation) {
        if (!DestinationsOnceLimbered().Contains(static_cast<short>(hex))) return 0;
        LimberOrder();
    }
    return MissileCapable::MoveToHex(hex);
}

// An unlimbered battery goes straight to the target if it can, otherwise to the reachable hex
// nearest to it. Only a strictly smaller distance wins: from 5 away, with ends at 5, 4 and 4, the
// first 4 is taken.
std::int16_t Artillery::MoveTowards(std::uint16_t target) {
    if (!formation || !landscape) return MissileCapable::MoveTowards(target);
    const List<short> ends = DestinationsOnceLimbered();
    if (ends.Contains(static_cast<short>(target))) return MoveToHex(target);
    // Staying put is a candidate too, so a battery that cannot come nearer keeps its guns served.
    int best = landscape->RegionDistance(GetLocation(), target);
    std::int16_t step = -1;
    for (const Item<short>* i = ends.Head(); i; i = i->next) {
        const int d = landscape->RegionDistance(static_cast<std::uint16_t>(i->value), target);
        if (d < best) {
            best = d;
            step = i->value;
        }
    }
    return step == -1 ? 0 : MoveToHex(static_cast<std::uint16_t>(step));
}

// May fire at another hex than the one asked for. If that hex holds a combat unit, the shot goes
// to the missile target with the most cohesion hits: against 2 hits in the chosen hex, a target
// with 3 draws the fire, while a tie keeps the earlier choice. A hex without a combat unit is
// passed on unchanged.
std::int16_t Artillery::FireAtHex(std::uint16_t hex) {
    if (!formation) SetFormationOrder(1);
    // A piece that could not unlimber (the order refused) still stands limbered and cannot fire.
    if (!formation) return 0;
    if (landscape)
        if (const Combat* choice = AsCombat(landscape->FirstUnitIn(hex))) {
            UpdateMissileTargets();
            for (Item<short>* i = missileTargets.Head(); i; i = i->next) {
                const Combat* there = AsCombat(landscape->FirstUnitIn(static_cast<std::uint16_t>(i->value)));
                if (there && there->GetCohesionHits() > choice->GetCohesionHits()) choice = there;
            }
            hex = choice->GetLocation();
        }
    return MissileCapable::FireAtHex(hex);
}

// Guns must be limbered before the base reaction can move them, even when too few points are left
// to pay in full.
void Artillery::EvadeReaction() {
    if (formation) LimberOrder();
    MissileCapable::EvadeReaction();
}

// ---- cavalry ----

LightCav::LightCav(const MissileCapableUnitData& data, const char* unitName)
    : MissileCapable(data, unitName ? unitName : "Unnamed Greek Light Cavalry") {
    unitKind = CavalryKind;
    mounted = 1;
}

VhUnit* LightCav::CreateFromRecord(VhUnitData& record, const char* unitName) {
    auto* data = dynamic_cast<MissileCapableUnitData*>(&record);
    return data ? new LightCav(*data, unitName) : nullptr;
}

// Mounts first when column (0) is asked for or the unit is not in column now. Only a dismounted
// column going into line stays on foot. The mount message is sent directly, so MountOrder's point
// changes do not apply here.
void LightCav::SetFormationOrder(std::uint16_t newFormation) {
    if (newFormation == 0 || formation) {
        if (!mounted) {
            Container<MountDismountInfo> mount(MountDismountInfo(GetUnitNum(), 1));
            delete SendNamed("DoMountDismount", &mount);
        }
    }
    Container<LineColumnInfo> order(LineColumnInfo(1, GetUnitNum(), newFormation, facingSide));
    delete SendNamed("DoLineColumn", &order);
}

// Sets the state without touching movement points. Mounting takes two commands, in this order,
// where dismounting takes one.
void LightCav::SetMounted(std::uint16_t nowMounted) {
    mounted = nowMounted ? 1 : 0;
    if (!mounted) {
        SendCommand(*this, "CavalryDismount", false);
        return;
    }
    SendCommand(*this, "InfantryToCavalry", false);
    SendCommand(*this, "CavalryMount", false);
}

void LightCav::EvadeReaction() {
    if (!mounted) MountOrder();
    MissileCapable::EvadeReaction();
}

// Toggles the state before the points are worked out and the message built, as both read the new
// value. With 8 points, dismounting leaves 2 and mounting again gives 4; with 5, they go to 0 and
// then 2.
ContainerBase* LightCav::MountOrder() {
    if (isSelected) {
        PushUndo();
        Container<short> self(static_cast<short>(GetUnitNum()));
        PostNamed("GiveOrder", &self);
    }
    mounted = mounted ? 0 : 1;
    hasActed = 1;
    // The order costs 2 points; dismounting costs 4 more (never below 0), mounting gives 4 back.
    if (!mounted) movementPoints = movementPoints > 6 ? static_cast<std::uint16_t>(movementPoints - 6) : 0;
    else movementPoints = static_cast<std::uint16_t>(movementPoints + 2);
    Container<MountDismountInfo> order(MountDismountInfo(GetUnitNum(), mounted));
    delete SendNamed("DoMountDismount", &order);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::RestoreMorale);
    if (isSelected) {
        Container<List<short>> old(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &old);
        FindLegalDestinations(legalDestinations, 0, 0);
        Container<List<short>> fresh(legalDestinations);
        Post(HIGHLIGHT_REGION, &fresh);
        PostEvent(INVALIDATE_VIEW);
    }
    return nullptr;
}

void LightCav::FindLegalDestinations(List<short>& out, std::uint32_t forFacing, std::uint16_t mode) {
    MissileCapable::FindLegalDestinations(out, forFacing, mode);
    SendMenu(isSelected && movementPoints >= 2 ? ENABLE_MENU_ITEM : DISABLE_MENU_ITEM, unit_menu::MountDismount);
}

ContainerBase* LightCav::OnSelectionConfirmed() {
    // A unit selected on foot gives up the same 4 points that dismounting costs, before the base
    // handler sees the figure: 10 becomes 6, and 4 or less becomes 0.
    if (!mounted) movementPoints = movementPoints > 4 ? static_cast<std::uint16_t>(movementPoints - 4) : 0;
    ContainerBase* answer = MissileCapable::OnSelectionConfirmed();
    RegisterNamedHandler("UnitMountDismount", MountEntry);
    return answer;
}

ContainerBase* LightCav::OnUnitDeselected() {
    SendMenu(DISABLE_MENU_ITEM, unit_menu::MountDismount);
    UnregisterNamedHandler("UnitMountDismount", MountEntry);
    return MissileCapable::OnUnitDeselected();
}

// ---- the table of unit types ----

namespace {

// The blank record lives only for this call, so a unit's constructor must copy what it needs from
// it and keep no reference.
template <class T, class Record> std::unique_ptr<VhUnit> Make(const char* name) {
    Record empty;
    return std::make_unique<T>(empty, name);
}

// Each row pairs a class with the record type its constructor takes. Heavy infantry shares the
// medium class and differs by name and figures. The third field may name another row, as it does
// there, or a name with no row of its own, as for the batteries.
const UnitTypeEntry Table[] = {
    {"Union Corp Commander", 0, nullptr, Make<Leader, LeaderUnitData>},
    {"Union Div Commander", 0, nullptr, Make<Leader, LeaderUnitData>},
    {"Confederate Corp Commander", 0, nullptr, Make<Leader, LeaderUnitData>},
    {"Confederate Div Commander", 0, nullptr, Make<Leader, LeaderUnitData>},
    {"Union Medium Infantry", 8, nullptr, Make<MediumInfantry, MissileCapableUnitData>},
    {"Union Heavy Infantry", 2, "Union Medium Infantry", Make<MediumInfantry, MissileCapableUnitData>},
    {"Confederate Medium Infantry", 8, nullptr, Make<MediumInfantry, MissileCapableUnitData>},
    {"Confederate Heavy Infantry", 2, "Confederate Medium Infantry", Make<MediumInfantry, MissileCapableUnitData>},
    {"Confederate Supply Wagon", 17, nullptr, Make<SupplyWagon, CombatUnitData>},
    {"Union Supply Wagon", 17, nullptr, Make<SupplyWagon, CombatUnitData>},
    {"Union Cavalry", 13, nullptr, Make<LightCav, MissileCapableUnitData>},
    {"Confederate Cavalry", 13, nullptr, Make<LightCav, MissileCapableUnitData>},
    {"Union Iron Battery", 17, "Union Iron Limbered Battery", Make<Artillery, MissileCapableUnitData>},
    {"Confederate Iron Battery", 17, "Confederate Iron Limbered Battery", Make<Artillery, MissileCapableUnitData>},
};

} // namespace

const UnitTypeEntry* UnitTypeTable() { return Table; }
// The table has no end marker, so callers of UnitTypeTable need this count as their bound.
int UnitTypeCount() { return static_cast<int>(sizeof Table / sizeof Table[0]); }
