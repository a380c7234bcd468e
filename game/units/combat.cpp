/*
 * Carries a fighting unit's state through construction, undo, save and load, selection and the
 * turn phases. PushUndo adds the fighting state to the base record and Undo puts it back, while
 * Save and Load write and read the same words in the same order. Overrides here hand over to the
 * VhUnit version for the shared part, and the four hex zones are derived data, recomputed after
 * construction, a load or an undo instead of being stored. Pictures, menus and announcements are
 * reached by posted messages, and the rout and rally hooks called by the cohesion rules end here
 * as such posts.
 */
#include "game/units/combat.h"

#include "core/application.h"
#include "game/logic/combat_records.h"
#include "game/logic/logical_command.h"
#include "game/logic/logical_layer.h"
#include "game/logic/stream_fields.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "game/units/resource_text.h"

using namespace stream_fields;

// Virtual calls made during construction reach Combat's own versions, so a derived type that
// overrides a zone function must recompute after its own part is built.
Combat::Combat(const CombatUnitData& data, const char* unitName)
    : VhUnit(data, unitName ? unitName : "Unnamed Combat"), troopQuality(data.troopQuality), size(data.size) {
    isTwoHex = data.twoHex ? 1 : 0;
    if (isTwoHex) RecomputeSecondRegion();
    ComputeFrontHexes();
    ComputeFrontZone();
    ComputeRearZone();
    ComputeFlankHexes();
    isLegal = 0;
    breaking = 0;
    pendingHits = 0;
    attackTarget = -1;
}

Combat::~Combat() = default;

void Combat::Connect() { VhUnit::Connect(); }

std::string Combat::StatusPane1Text() const { return GetName() + " (" + GetKindCode() + ")"; }

std::string Combat::StatusPane2Text() const {
    return ResourceText(115) + " " + std::to_string(troopQuality) + "  " + ResourceText(116) +
           std::to_string(cohesionHits) + "  " + ResourceText(117) + std::to_string(size);
}

// The base pushes its record first; this takes it off the tail, fills in further words and puts it
// back. With nothing on the list there is nothing to extend.
void Combat::PushUndo() {
    VhUnit::PushUndo();
    UndoStruct record;
    if (!UndoList().RemoveTail(record)) return;
    const Leader* leader = group ? group->GetLeader() : nullptr;
    record.state[4] = leader && leader->IsActive() ? 1 : 0;
    record.state[5] = cohesionHits;
    record.state[6] = reorderHitTaken;
    record.state[7] = formation;
    record.state[8] = mounted;
    // Tells Undo that the formation, mounted and facing words are filled in; with 0 it leaves all
    // three alone.
    record.state[9] = 1;
    record.longB = facingSide;
    UndoList().AddTail(record);
}

// The side becomes a single character, so it must stay within 0 to 9. The doubled backslashes put
// a real backslash and a letter into the text, not a line break.
std::string Combat::GetCommentaryName() const {
    return std::string("\\B\\N") + static_cast<char>('0' + side) + GetName() + " (" + GetKindCode() + ")\\n\\b";
}

void Combat::RemoveFromPlay() { Eliminate(StrengthValue(), 1); }

// One hostile unit in a front hex is enough; only the first unit of each hex is looked at.
int Combat::MaySelectOutOfCommands() {
    if (!isLegal || !landscape) return 0;
    for (Item<short>* i = frontHexes.Head(); i; i = i->next) {
        VhUnit* there = landscape->FirstUnitIn(static_cast<std::uint16_t>(i->value));
        if (there && there->IsHostileTo(side)) return 1;
    }
    return 0;
}

void Combat::OnRallied() {
    Container<UnitRoutData> payload(UnitRoutData(static_cast<NATION>(side), StrengthValue(), static_cast<std::int32_t>(unitKind)));
    PostNamed("UnitRallied", &payload);
}

// The rout is announced before BreakAndRout starts the flight. The strength sent is quality plus
// size, so hits do not lower it: quality 6 and size 4 give 10.
void Combat::OnRouted() {
    Container<UnitRoutData> payload(UnitRoutData(static_cast<NATION>(side), StrengthValue(), static_cast<std::int32_t>(unitKind)));
    PostNamed("UnitRouted", &payload);
    BreakAndRout();
}

// Load reads these fields in exactly this order and width, so a change here needs the same change
// there. The attack target and the two lists are written for a selected unit only.
void Combat::Save(SuperString& s) {
    VhUnit::Save(s);
    PutU16(s, cohesionHits);
    PutU16(s, routCounter);
    PutU16(s, reorderHitTaken);
    PutU16(s, modifier1);
    PutU16(s, modifier2);
    PutU16(s, formation);
    PutU16(s, mounted);
    PutU32(s, facingSide);
    if (isSelected) {
        PutI16(s, attackTarget);
        PutU16(s, static_cast<std::uint16_t>(attackHexes.Count()));
        for (Item<short>* i = attackHexes.Head(); i; i = i->next) PutI16(s, i->value);
        PutU16(s, static_cast<std::uint16_t>(firedAtBy.Count()));
        for (Item<short>* i = firedAtBy.Head(); i; i = i->next) PutI16(s, i->value);
    }
}

namespace {
bool ReadShortList(SuperString& s, List<short>& out) {
    std::uint16_t n = 0;
    // The count is checked against the bytes left, two per entry, before the old list is cleared:
    // a count of 300 needs 600 bytes. A refused count leaves the list as it was.
    if (!ReadU16(s, n) || !Fits(s, 2 * static_cast<std::int64_t>(n))) return false;
    out.Clear();
    for (int k = 0; k < n; ++k) {
        std::int16_t v = 0;
        if (!ReadI16(s, v)) return false;
        out.AddTail(v);
    }
    return true;
}
} // namespace

bool Combat::Load(SuperString& s) {
    if (!VhUnit::Load(s)) return false;
    if (!ReadU16(s, cohesionHits) || !ReadU16(s, routCounter) || !ReadU16(s, reorderHitTaken) || !ReadU16(s, modifier1) ||
        !ReadU16(s, modifier2) || !ReadU16(s, formation) || !ReadU16(s, mounted) || !ReadU32(s, facingSide))
        return false;
    // A damaged block must not leave more hits than the unit can take.
    if (cohesionHits > troopQuality) cohesionHits = troopQuality;
    // Uses isSelected as it stands after VhUnit::Load; it must match the flag at saving time, or
    // the reading position no longer fits the stream.
    if (isSelected && (!ReadI16(s, attackTarget) || !ReadShortList(s, attackHexes) || !ReadShortList(s, firedAtBy)))
        return false;
    if (IsOnMap()) {
        ComputeFrontHexes();
        ComputeRearZone();
        ComputeFlankHexes();
        ComputeFrontZone();
    }
    return true;
}

// With wait the call returns once PostAndWait does, otherwise the command is just sent. The answer
// belongs to this function and is deleted either way.
void Combat::SendPicture(const char* command, ContainerBase* payload, bool wait) {
    Container<LogicalCommandInfo> info(
        LogicalCommandInfo(GetUnitNum(), payload, static_cast<std::int16_t>(GetLocation()), RegisterMessage(command)));
    if (wait) delete PostAndWait(LOGICAL_COMMAND, &info);
    else delete Send(LOGICAL_COMMAND, &info);
}

void Combat::Undo(const UndoStruct& record) {
    // The battle may close while a waiting call runs, so the watch is asked after each one and the
    // function leaves without touching the unit again.
    const BattleWatch watch(this);
    VhUnit::Undo(record);
    if (watch.Closed()) return;
    reorderHitTaken = record.state[6];
    // Undo only lowers hits. With 3 hits now, 1 in the record and quality 6, hits become 1 and the
    // picture gets 100 / 6 = 16 percent.
    if (record.state[5] < cohesionHits) {
        cohesionHits = record.state[5];
        const short percent = troopQuality ? static_cast<short>(cohesionHits * 100 / troopQuality) : 0;
        SendPicture("RestoreCohesion", new Container<short>(percent), true);
        if (watch.Closed()) return;
    }
    if (!hasActed) {
        if (cohesionHits) {
            Container<BusMessage> item{BusMessage(unit_menu::RestoreMorale)};
            delete PostAndWait(ENABLE_MENU_ITEM, &item);
            if (watch.Closed()) return;
        }
        // An inactive leader in the record wins over the used flag; the gray flags show only under
        // an active one.
        const char* flags = record.state[4] == 0 ? "EndOfTurn" : usedThisTurn ? "RaiseGrayFlags" : "RaiseFlags";
        Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), nullptr, -1, RegisterMessage(flags)));
        delete PostAndWait(LOGICAL_COMMAND, &info);
        if (watch.Closed()) return;
    }
    if (record.state[9]) {
        if (record.state[7] != formation) {
            formation = record.state[7];
            if (!isTwoHex) {
                if (unitKind == ArtilleryKind) SendPicture(formation == 0 ? "LimberArtilleryNA" : "UnlimberArtilleryNA", nullptr, false);
                else SendPicture(formation == 0 ? "ColumnFormation" : "LineFormation", nullptr, false);
            } else if (formation == 0) {
                // A two-hex unit takes its facing side from the record in formation 0; in any
                // other formation the side is 0.
                facingSide = record.longB;
                SendPicture(facingSide == 1 ? "LeftFaceSprites" : "RightFaceSprites", nullptr, false);
            } else {
                facingSide = 0;
                SendPicture("CenterFaceSprites", nullptr, false);
            }
        }
        if (record.state[8] != mounted) {
            mounted = record.state[8];
            SendPicture(mounted == 0 ? "CavalryDismountNA" : "CavalryMountNA", nullptr, false);
        }
    }
    RecomputeAllZones();
    if (isSelected) {
        // The old highlight is taken off before FindLegalDestinations refills the list, since
        // afterwards the old hexes would be unknown.
        Container<List<short>> old(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &old);
        FindLegalDestinations(legalDestinations, 0, 0);
        Container<List<short>> fresh(legalDestinations);
        Post(HIGHLIGHT_REGION, &fresh);
        PostEvent(INVALIDATE_VIEW);
    }
}

// Only the first front zone hex that neighbours both of the unit's hexes counts as pivot. This
// function only disables the two items and does not enable them again.
void Combat::UpdateRotateMenu() {
    if (!isTwoHex || !landscape) return;
    const LogicalRegion* first = landscape->GetRegion(GetLocation());
    const LogicalRegion* second = secondRegion != -1 ? landscape->GetRegion(static_cast<std::uint16_t>(secondRegion)) : nullptr;
    std::uint16_t pivot = 0xFFFF;
    for (Item<short>* i = frontZone.Head(); i && pivot == 0xFFFF; i = i->next) {
        const auto hex = static_cast<std::uint16_t>(i->value);
        if (first && second && first->IsInNeighbourList(hex) && second->IsInNeighbourList(hex)) pivot = hex;
    }
    if (pivot == 0xFFFF || landscape->IsRegionOccupied(pivot)) {
        SendMenu(DISABLE_MENU_ITEM, unit_menu::RotateClockwise);
        SendMenu(DISABLE_MENU_ITEM, unit_menu::RotateAnticlockwise);
    }
}

ContainerBase* Combat::OnHoverSelected(std::int16_t hex) {
    Container<std::string> cursor{std::string(IsAttackHex(static_cast<std::uint16_t>(hex)) ? "charge.ani" : "ArrowCursor")};
    PostNamed("ChangeCursor", &cursor);
    return VhUnit::OnHoverSelected(hex);
}

ContainerBase* Combat::OnUnitSelected(std::int16_t hex) {
    ContainerBase* answer = VhUnit::OnUnitSelected(hex);
    short value = 0;
    // A nonzero answer from the base drops the declared attack; the list of firers is cleared
    // whatever the answer. The answer passes on to the caller and so is not deleted here.
    if (ExtractData(answer, value) && value != 0) attackTarget = -1;
    firedAtBy.Clear();
    return answer;
}

ContainerBase* Combat::OnBeginTurn(std::int16_t turn) {
    // Zero means not routed and must stay zero. A rout starts the counter at 1, so after two more
    // turn starts it stands at 3.
    if (routCounter) ++routCounter;
    return VhUnit::OnBeginTurn(turn);
}

ContainerBase* Combat::OnBeginLeaderOrdersPhase() {
    reorderHitTaken = 0;
    // A charge is made in the activation that ordered it or not at all.
    attackTarget = -1;
    return VhUnit::OnBeginLeaderOrdersPhase();
}

std::int32_t Combat::Query(int code) const {
    switch (code) {
    case 1: return troopQuality;
    case 2: return cohesionHits;
    case 3: return size;
    case 9: return static_cast<std::int32_t>(unitKind);
    case 21: return routCounter;
    default: return VhUnit::Query(code);
    }
}

void Combat::RecomputeAllZones() {
    ComputeFrontZone();
    ComputeFrontHexes();
    ComputeRearZone();
    ComputeFlankHexes();
}


// The combatants are gathered before the flags change. With isLegal at 0, MaySelectOutOfCommands
// answers 0 for this unit.
int Combat::Attack(std::uint16_t hex) {
    AddCombatants(hex);
    isLegal = 0;
    hasActed = 1;
    return 1;
}
