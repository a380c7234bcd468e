/*
 * Keeps the state that every battlefield piece shares and answers the messages that concern it.
 * Connect binds message names to small entry functions, which check the receiver and payload and
 * then call the matching virtual body, so a derived class's rules run. Position, facing and the
 * second hex of a wide unit must change together, and the landscape is told separately by the
 * operations that move, remove or load a unit. PushUndo, PopUndo and Undo work on one list shared
 * by all units and keep menu and leader in step with it. Save and Load are a mirrored pair whose
 * field order is the saved format.
 */
#include "game/units/vh_unit.h"

#include "core/assertion.h"
#include "game/logic/logical_command.h"
#include "game/logic/logical_layer.h"
#include "game/logic/stream_fields.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "game/units/missile_capable.h"
#include "game/units/unit_records.h"

#include <cstdio>

using namespace stream_fields;

namespace {

constexpr const char* Source = "VHUNIT";

// The list is a function-local static, so it exists from its first use whichever unit asks first,
// and all units share the same one.
List<UndoStruct>& SharedUndoList() {
    static List<UndoStruct> list;
    return list;
}

// This entry and its siblings turn an untyped bus call into a typed one. When the receiver or the
// payload does not fit, they answer null and the unit's body is not run.
ContainerBase* UnitSelectedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    short* hex = nullptr;
    if (!BusArgs(c, p, self, hex, Source, __LINE__)) return nullptr;
    return self->OnUnitSelected(*hex);
}

ContainerBase* UnitLiftedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    short* hex = nullptr;
    if (!BusArgs(c, p, self, hex, Source, __LINE__)) return nullptr;
    return self->OnUnitLifted(*hex);
}

ContainerBase* BeginTurnEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    short* turn = nullptr;
    if (!BusArgs(c, p, self, turn, Source, __LINE__)) return nullptr;
    return self->OnBeginTurn(*turn);
}

// Reads the record through the const view, so that every unit reads the one record the bus's
// copies share.
ContainerBase* LegalUnitsEntry(Component* c, BusMessage, ContainerBase* p) {
    auto* self = dynamic_cast<VhUnit*>(c);
    const LegalUnitsInfo* legal = PayloadValue<LegalUnitsInfo>(static_cast<const ContainerBase*>(p));
    if (!self || !legal) {
        Assert(0, kBadBusData, Source, __LINE__);
        return nullptr;
    }
    return self->OnLegalUnits(*legal);
}

ContainerBase* UnitOWEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    OWStruct* threat = nullptr;
    if (!BusArgs(c, p, self, threat, Source, __LINE__)) return nullptr;
    return self->OnUnitOW(*threat);
}

// This message's payload is ignored, so only the receiver is checked.
ContainerBase* BeginLeaderOrdersPhaseEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->OnBeginLeaderOrdersPhase();
}

} // namespace

// These words belong to the class, not to a unit: setting one changes the rule for all units at
// once.
std::uint16_t VhUnit::leaderOutOfCommands = 0;
std::uint16_t VhUnit::backwardMovement = 0;
std::int16_t VhUnit::deploymentLine = -1;
std::uint16_t VhUnit::undoMenuSuppressed = 0;
std::uint16_t VhUnit::foreignActivation = 0;

// A new unit starts with its full allowance as points, so HasMoved answers 0. entryRegion keeps
// the record's region even after the unit's location changes.
VhUnit::VhUnit(const VhUnitData& data, const char* unitName)
    : Unit(data, unitName ? unitName : "Unnamed VhUnit"), facing(data.facing), movementAllowance(data.movementAllowance),
      movementPoints(data.movementAllowance), side(data.side), groupNumber(data.groupNumber), arrivalTurn(data.arrivalTurn),
      entryRegion(static_cast<std::int16_t>(data.region)), landscape(data.landscape) {
    CountUnitObject(1);
}

// Balances the count made in the constructor.
VhUnit::~VhUnit() { CountUnitObject(-1); }

void VhUnit::Connect() {
    RegisterNamedHandler("UnitSelected", UnitSelectedEntry);
    RegisterNamedHandler("UnitLifted", UnitLiftedEntry);
    RegisterNamedHandler("BeginTurn", BeginTurnEntry);
    RegisterNamedHandler("LegalUnits", LegalUnitsEntry);
    RegisterNamedHandler("UnitOW", UnitOWEntry);
    RegisterNamedHandler("BeginLeaderOrdersPhase", BeginLeaderOrdersPhaseEntry);
}

void VhUnit::UnsubscribeClassMessages() {
    UnregisterNamedHandler("UnitSelected", UnitSelectedEntry);
    UnregisterNamedHandler("BeginTurn", BeginTurnEntry);
    UnregisterNamedHandler("LegalUnits", LegalUnitsEntry);
    // "UnitOW" stays: a segment that gathered this unit before it left play waits for its answer.
    UnregisterNamedHandler("BeginLeaderOrdersPhase", BeginLeaderOrdersPhaseEntry);
}

// The payload is signed and the location unsigned, so the cast is needed for a match: -1 becomes
// 0xFFFF and matches a unit whose location is 0xFFFF.
std::int16_t VhUnit::MatchesQuery(ContainerBase* query) {
    const short* hex = PayloadValue<short>(query);
    return hex && static_cast<std::uint16_t>(*hex) == GetLocation();
}

void VhUnit::SetGroup(Group* g) {
    group = g;
    // Only the null case touches the number. When a group is given, groupNumber stays as it was
    // and the caller must set it if it differs.
    if (!g) groupNumber = -1, isLegal = 0;
}

// Reads the location and facing as they stand, so both must already hold their new values. A
// right-hand neighbour off the map comes back as 0xFFFF and is stored as -1.
void VhUnit::RecomputeSecondRegion() {
    if (GetLocation() == 0xFFFF) {
        secondRegion = -1;
        return;
    }
    switch (facing) {
    case 2: case 3: case 4: case 6: case 7: case 8:
        secondRegion = static_cast<std::int16_t>(GetRightRegion(GetLocation(), facing));
        break;
    default: break;
    }
}

void VhUnit::SetLocation(std::uint16_t newRegion) {
    // The base stores the hex first, because the second hex is worked out from GetLocation.
    Unit::SetLocation(newRegion);
    if (isTwoHex) RecomputeSecondRegion();
}

List<UndoStruct>& VhUnit::UndoList() { return SharedUndoList(); }

// Undo expects its record to have been taken off here already, since it tests whether anything is
// left on the list.
bool VhUnit::PopUndo(UndoStruct& out) { return SharedUndoList().RemoveTail(out); }

void VhUnit::ClearUndo() { SharedUndoList().Clear(); }

int VhUnit::GetUndoCount() { return SharedUndoList().Count(); }

void VhUnit::ClearOptionWords() {
    backwardMovement = 0;
    MissileCapable::missileFiringMode = 0;
}

// Builds the wedge by recursion: each hex adds a right and a left neighbour, each with a wedge one
// hex shallower. For direction 3 and depth 3 the steps go to 4 and 2 and the direction stays 3,
// giving rows of 1, 2 and 3 hexes, 6 in all on open ground.
List<short> VhUnit::WedgeAhead(std::uint16_t hex, int depth, int direction) {
    List<short> out;
    // The starting hex is in the result even when depth is 0 or there is no landscape.
    out.AddTail(static_cast<short>(hex));
    if (depth <= 1 || !landscape) return out;
    auto add = [&out](List<short>& branch) {
        // The two branches overlap, as right then left reaches the same hex as left then right, so
        // repeats are dropped here.
        for (Item<short>* i = branch.Head(); i; i = i->next)
            if (!out.Contains(i->value)) out.AddTail(i->value);
    };
    // Right branch: a step clockwise for the vertex-ish directions 3, 4, 7, 8.
    int right = direction;
    // Codes run from 1 to 8 and wrap: 8 % 8 + 1 gives 1. Directions 1, 2, 5 and 6 keep their own
    // code on this side.
    if (direction == 3 || direction == 4 || direction == 7 || direction == 8) right = direction % 8 + 1;
    const std::uint16_t r = landscape->GetNeighbour(hex, right);
    if (r != 0xFFFF) {
        // For 3 and 7 the branch keeps the original direction, so it goes on spreading both ways.
        // For the others it takes the direction just stepped: from 2 the left branch goes on as 1,
        // which no longer spreads and runs straight.
        List<short> branch = WedgeAhead(r, depth - 1, direction == 3 || direction == 7 ? direction : right);
        add(branch);
    }
    // Left branch: a step anticlockwise for 2, 3, 6, 7.
    int left = direction;
    if (direction == 2 || direction == 3 || direction == 6 || direction == 7) left = direction == 1 ? 8 : direction - 1;
    const std::uint16_t l = landscape->GetNeighbour(hex, left);
    if (l != 0xFFFF) {
        List<short> branch = WedgeAhead(l, depth - 1, direction == 3 || direction == 7 ? direction : left);
        add(branch);
    }
    return out;
}

// Must be called before the order changes anything, because it records the unit as it stands now.
void VhUnit::PushUndo() {
    List<UndoStruct>& list = SharedUndoList();
    UndoStruct last;
    // Checking the last record is enough, since a push by another unit empties the list first and
    // so the list holds one unit's records at a time.
    if (list.PeekTail(last) && last.unit != GetUnitNum()) list.Clear();
    std::uint16_t commandsLeft = 0;
    ContainerBase* answer = SendNamedEvent("ActiveGroup");
    Group* active = nullptr;
    // Without an active group or a leader in it, the record keeps 0 commands.
    if (ExtractData(answer, active) && active && active->GetLeader())
        commandsLeft = static_cast<std::uint16_t>(active->GetLeader()->GetCommandsLeft());
    // The answer to a sent event belongs to the caller, who deletes it.
    delete answer;
    UndoStruct record;
    record.unit = GetUnitNum();
    record.wordA = isSelected;
    record.wordB = GetLocation();
    record.wordC = static_cast<std::uint16_t>(secondRegion);
    record.wordD = movementPoints;
    record.longA = facing;
    record.state[0] = isLegal;
    record.state[1] = usedThisTurn;
    record.state[2] = hasActed;
    record.state[3] = commandsLeft;
    list.AddTail(record);
    if (!undoMenuSuppressed) SendMenu(ENABLE_MENU_ITEM, unit_menu::UndoLastAction);
}

// Puts the unit back as the record describes, plays the change on its picture, then corrects the
// leader. The second hex is not read from the record: SetFacing and SetLocation work it out again.
void VhUnit::Undo(const UndoStruct& record) {
    // The record was popped before this call, so an empty list means that this was the last action
    // that could be undone.
    if (SharedUndoList().IsEmpty()) SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    movementPoints = record.wordD;
    isLegal = record.state[0];
    usedThisTurn = record.state[1];
    hasActed = record.state[2];
    const bool turned = record.longA != facing;
    // The formula gives the opposite code: facing 2 gives 5 % 8 + 1 = 6, and facing 7 gives 10 % 8
    // + 1 = 3.
    const bool reversed = turned && record.longA == static_cast<std::uint32_t>((facing + 3) % 8 + 1);
    // The facing goes back before the location, so that SetLocation lays the second hex for the
    // restored facing.
    if (turned) SetFacing(record.longA);
    // The pictures play the undo out on the bus, where the battle may be closed.
    const BattleWatch watch(this);
    const auto postTurn = [&] {
        Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), reversed ? nullptr : new Container<DIRECTION>(static_cast<DIRECTION>(facing)),
                                                              static_cast<std::int16_t>(GetLocation()),
                                                              RegisterMessage(reversed ? "AboutFaceNA" : "ChangeFacingNA")));
        delete PostAndWait(LOGICAL_COMMAND, &info);
    };
    // A two-hex unit faced about stands in its old hexes swapped: its picture turns back about in
    // them first, so that the move back lays its second hex on the side of the facing it takes.
    const bool turnFirst = turned && reversed && isTwoHex;
    if (turnFirst) postTurn();
    // Waiting lets other handlers run, so the watch is asked after each wait, before the unit is
    // used again.
    if (watch.Closed()) return;
    // An undone turn leaves the hex unchanged and skips the whole move.
    if (record.wordB != GetLocation() && landscape) {
        const std::uint16_t from = GetLocation();
        if (GetLocation() != 0xFFFF) landscape->ShadowRegions(this, GetLocation());
        if (isTwoHex && secondRegion != -1) landscape->ShadowRegions(this, static_cast<std::uint16_t>(secondRegion));
        SetLocation(record.wordB);
        if (GetLocation() != 0xFFFF) landscape->DeshadowRegions(this, GetLocation());
        if (isTwoHex && secondRegion != -1) landscape->DeshadowRegions(this, static_cast<std::uint16_t>(secondRegion));
        List<short> hexes;
        hexes.AddTail(static_cast<short>(from));
        hexes.AddTail(static_cast<short>(GetLocation()));
        Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), new Container<List<short>>(hexes),
                                                              static_cast<std::int16_t>(GetLocation()), RegisterMessage("UnitTeleport")));
        delete PostAndWait(LOGICAL_COMMAND, &info);
        if (watch.Closed()) return;
    }
    if (turned && !turnFirst) postTurn();
    if (watch.Closed()) return;
    // The active leader takes back the command the undone order cost.
    ContainerBase* answer = SendNamedEvent("ActiveGroup");
    Group* active = nullptr;
    if (ExtractData(answer, active) && active && active->GetLeader()) {
        Leader* leader = active->GetLeader();
        // The recorded count is set outright, not raised by one, so it is right whatever the order
        // cost.
        leader->SetCommandsLeft(static_cast<std::int16_t>(record.state[3]));
        leader->SetLastOrderedUnit(UndoList().IsEmpty() ? 0x7FFF : static_cast<std::int16_t>(GetUnitNum()));
    }
    delete answer;
}

// The side is written as a single character, a digit only for sides 0 to 9: side 1 puts a 1
// directly before the name.
std::string VhUnit::GetCommentaryName() const {
    return std::string("\\B\\N") + static_cast<char>('0' + side) + GetName() + "\\n\\b";
}

List<short> VhUnit::GetHexLine(std::uint16_t to) const {
    if (!landscape) return List<short>();
    return landscape->GetHexLine(GetLocation(), to);
}

// Only the unit's own state changes here. The landscape is not told of a new second hex, so that
// is left to the caller.
std::int16_t VhUnit::SetFacing(std::uint32_t newFacing) {
    facing = newFacing;
    if (isTwoHex) RecomputeSecondRegion();
    return 2;
}

// The location is not cleared, so IsOnMap depends on isRemoved to tell that the unit is gone. The
// undo list is emptied because its records could otherwise be played back on a unit out of play.
void VhUnit::RemoveFromPlay() {
    ClearUndo();
    SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    if (landscape) {
        if (GetLocation() != 0xFFFF) landscape->ShadowRegions(this, GetLocation());
        if (isTwoHex && secondRegion != -1) landscape->ShadowRegions(this, static_cast<std::uint16_t>(secondRegion));
    }
    isLegal = 0;
    hasActed = 1;
    isRemoved = 1;
    UnsubscribeClassMessages();
}

// Load reads these fields in exactly this order and width, so a change here needs the same change
// there.
void VhUnit::Save(SuperString& s) {
    PutU16(s, arrivalTurn);
    PutI16(s, groupNumber);
    PutU32(s, retreatEdge);
    PutU16(s, movementPoints);
    PutU16(s, hasActed);
    PutU16(s, usedThisTurn);
    PutU16(s, rallyOrResupplyThisTurn);
    PutU16(s, GetLocation());
    PutI16(s, secondRegion);
    PutU32(s, facing);
    PutU16(s, isRemoved);
    PutU16(s, isSelected);
    // The two extra words exist only for a selected unit, so Load must read isSelected before it
    // knows whether to expect them. backwardMovement is shared by the class and travels with the
    // selected unit.
    if (isSelected) {
        PutU16(s, selectedOutOfCommands);
        PutU16(s, backwardMovement);
    }
}

// Location, second hex, group and removal are read into locals, so the map and group are touched
// only after the whole block has been read. Other fields are read straight into the unit, so after
// a false answer some may already hold new values.
bool VhUnit::Load(SuperString& s) {
    std::uint16_t where = 0xFFFF, removed = 0;
    std::int16_t second = -1, groupRead = -1;
    if (!ReadU16(s, arrivalTurn) || !ReadI16(s, groupRead) || !ReadU32(s, retreatEdge) || !ReadU16(s, movementPoints) ||
        !ReadU16(s, hasActed) || !ReadU16(s, usedThisTurn) || !ReadU16(s, rallyOrResupplyThisTurn) ||
        !ReadU16(s, where) || !ReadI16(s, second) || !ReadU32(s, facing) || !ReadU16(s, removed) ||
        !ReadU16(s, isSelected))
        return false;
    if (isSelected && (!ReadU16(s, selectedOutOfCommands) || !ReadU16(s, backwardMovement))) return false;
    // Points past the largest allowance a scenario may give are a damaged record.
    if (movementPoints > 2 * MAX_STORED_ALLOWANCE) {
        movementPoints = 0;
        // Failing the stream as well lets code that checks only the stream notice the damage.
        s.SetFailed();
        return false;
    }

    groupNumber = groupRead;
    // A unit saved without a group may still sit in the one its scenario gave it, so it is taken
    // out there before the pointer is dropped.
    if (groupRead == -1 && group) {
        group->RemoveUnit(this);
        group = nullptr;
    }
    if (removed) {
        // The saved game already counted this unit out of play: it leaves quietly, without the
        // announcements a fresh elimination would make.
        VhUnit::RemoveFromPlay();
        // Off the map now, so the landscape is not told; the place it left from is kept so the
        // game saves back the same block.
        Unit::SetLocation(where);
        secondRegion = second;
        return true;
    }
    isRemoved = 0;
    if (where != GetLocation()) {
        if (landscape && GetLocation() != 0xFFFF) landscape->ShadowRegions(this, GetLocation());
        // The base version leaves secondRegion alone. The unit's own SetLocation would recompute
        // it for a wide unit, and the comparison with the saved second hex below would no longer
        // see the old one.
        Unit::SetLocation(where);
        if (landscape && where != 0xFFFF) landscape->DeshadowRegions(this, where);
    }
    if (second != secondRegion) {
        if (landscape && secondRegion != -1) landscape->ShadowRegions(this, static_cast<std::uint16_t>(secondRegion));
        secondRegion = second;
        if (landscape && second != -1) landscape->DeshadowRegions(this, static_cast<std::uint16_t>(second));
    }
    return true;
}

VhUnit* VhUnit::FirstUnitIn(std::uint16_t where) { return landscape ? landscape->FirstUnitIn(where) : nullptr; }

int VhUnit::DistanceTo(std::uint16_t where) const {
    return landscape ? landscape->RegionDistance(GetLocation(), where) : -1;
}

// Answers -1 both when there is no leader to measure to and when there is no landscape, so callers
// must test for it before comparing distances.
int VhUnit::DistanceToLeader() const {
    const Leader* leader = group ? group->GetLeader() : nullptr;
    return leader ? DistanceTo(leader->GetLocation()) : -1;
}

// A -1 can also be a real answer: codes 10 and 11 give it for a location of 0xFFFF or a missing
// second hex, and code 13 for a side that was never set.
std::int32_t VhUnit::Query(int code) const {
    switch (code) {
    case 4: return movementAllowance;
    case 5: return movementPoints;
    case 10: return static_cast<std::int16_t>(GetLocation());
    case 11: return secondRegion;
    case 12: return static_cast<std::int32_t>(facing);
    case 13: return static_cast<std::int32_t>(side);
    case 20: return IsMissileCapable();
    default: return -1;
    }
}

// The event says what to do with the menu item and the payload names the item. The answer is of no
// use here and is deleted at once.
void VhUnit::SendMenu(int event, std::uint16_t command) {
    Container<BusMessage> payload{BusMessage(command)};
    delete Send(BusMessage(event), &payload);
}

void VhUnit::PostMenu(int event, std::uint16_t command) {
    Container<BusMessage> payload{BusMessage(command)};
    Post(BusMessage(event), &payload);
}
