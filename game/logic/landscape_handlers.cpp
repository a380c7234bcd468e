// The battlefield's answers to the map's events and to the unit bookkeeping messages of the
// logical layer's bus.
#include "core/application.h"
#include "core/component.h"
#include "game/logic/game_record_streams.h"
#include "game/logic/region_payload.h"
#include "game/logic/logical_command.h"
#include "game/logic/logical_layer.h"
#include "game/logic/vh_logical_landscape.h"
#include "game/units/group.h"
#include "game/units/missile_capable.h"

#include <string>

namespace {

// Connects the battlefield to the bus and applies what arrives there. Connect pairs each message
// with a small entry function, which unpacks the payload and calls a member of VhLogicalLandscape.
// The members change unit lists, sight counts and locks, then tell others by further messages.
// While deploymentHold is set, removals and insertions of units whose leader is not friendly are
// parked in two lists, to be run again by ReplayDeferredUnitChanges. Selecting a region or flying
// over it moves no unit here: the one sends a message for the unit found, the other fills two
// status panes.
constexpr const char* Source = "VHLGLND";

// Texts of the application's string table.
enum : std::uint32_t {
    // These values go unchanged to LoadResourceString, so they must keep matching the
    // application's resources.
    NotEnoughCommandsText = 112,
    TroopQualityText = 115,
    HitsText = 116,
    StrengthText = 117,
    RangeText = 118,
    InitiativeText = 119,
    ControlRangeText = 120,
    HexText = 122,
    ElevationText = 160,
};

// Without an application object the result is empty, so callers can still build their lines, only
// with gaps.
std::string Text(std::uint32_t id) {
    Application* app = GetApplication();
    return app ? app->LoadResourceString(id) : std::string();
}

void SetStatus(const std::string& text, std::int16_t pane) {
    if (Application* app = GetApplication()) app->SetStatusText(text.c_str(), pane);
}

// The region events share one entry: the region number read from the payload, then the handler.
template <void (VhLogicalLandscape::*Handle)(std::uint16_t)>
ContainerBase* RegionEntry(Component* c, BusMessage, ContainerBase* p) {
    // The handler is a template argument because the bus takes plain functions; each region event
    // thus gets its own function from this one body.
    VhLogicalLandscape* self = nullptr;
    std::uint16_t region = 0;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    if (!RegionOf(p, region)) {
        Assert(0, kBadBusData, Source, __LINE__);
        return nullptr;
    }
    (self->*Handle)(region);
    return nullptr;
}

ContainerBase* UnitMovementEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLandscape* self = nullptr;
    LogicalCommandInfo* command = nullptr;
    // BusArgs fills both pointers or fails; the early return keeps a mismatched component or
    // payload from being dereferenced. The other entries rely on the same test.
    if (!BusArgs(c, p, self, command, Source, __LINE__)) return nullptr;
    self->OnUnitMovement(*command);
    return nullptr;
}

ContainerBase* UnitRemovedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLandscape* self = nullptr;
    UnitLocationStruct* where = nullptr;
    if (!BusArgs(c, p, self, where, Source, __LINE__)) return nullptr;
    self->OnUnitRemoved(*where);
    return nullptr;
}

ContainerBase* UnitInsertedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLandscape* self = nullptr;
    UnitLocationStruct* where = nullptr;
    if (!BusArgs(c, p, self, where, Source, __LINE__)) return nullptr;
    self->OnUnitInserted(*where);
    return nullptr;
}

ContainerBase* LockLocationEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLandscape* self = nullptr;
    UnitLocationStruct* where = nullptr;
    if (!BusArgs(c, p, self, where, Source, __LINE__)) return nullptr;
    // Silence means the lock was granted, and a container holding 0 means it was refused.
    // SendLockLocation looks only at whether an answer exists, so returning anything on success
    // would read as a refusal.
    return self->OnLockLocation(*where) ? nullptr : new Container<short>(0);
}

ContainerBase* UnlockLocationEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLandscape* self = nullptr;
    UnitLocationStruct* where = nullptr;
    if (!BusArgs(c, p, self, where, Source, __LINE__)) return nullptr;
    self->OnUnlockLocation(*where);
    return nullptr;
}

ContainerBase* FogOfWarEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLandscape* self = nullptr;
    NATION* side = nullptr;
    if (!BusArgs(c, p, self, side, Source, __LINE__)) return nullptr;
    self->SetFogOfWar(*side);
    return nullptr;
}

// "Column ", "Mounted-Line " and the like: the formation of a missile unit, by its kind.
std::string FormationWord(const Combat& unit) {
    // The one flag reads differently by kind: for artillery, in line gives "Unlimbered ". Each
    // word ends in a blank because the flyby line continues behind it.
    const bool line = unit.IsInLine() != 0;
    switch (unit.GetUnitKind()) {
    case InfantryKind: return line ? "Line " : "Column ";
    case CavalryKind:
        if (unit.IsMounted()) return line ? "Mounted-Line " : "Mounted-Column ";
        return line ? "Unmounted-Line " : "Unmounted-Column ";
    case ArtilleryKind: return line ? "Unlimbered " : "Limbered ";
    default: return "";
    }
}

} // namespace

// The two region events have fixed ids, the rest are registered by name. The "Local" names share
// the entry of their plain counterparts, so a change to either handler affects both.
void VhLogicalLandscape::Connect() {
    RegisterHandler(REGION_SELECTED, RegionEntry<&VhLogicalLandscape::OnRegionSelected>);
    RegisterHandler(REGION_FLYBY, RegionEntry<&VhLogicalLandscape::OnRegionFlyby>);
    RegisterNamedHandler("UnitMovement", UnitMovementEntry);
    RegisterNamedHandler("UnitRemoved", UnitRemovedEntry);
    RegisterNamedHandler("UnitRemovedLocal", UnitRemovedEntry);
    RegisterNamedHandler("UnitInserted", UnitInsertedEntry);
    RegisterNamedHandler("UnitInsertedLocal", UnitInsertedEntry);
    RegisterNamedHandler("LockLocation", LockLocationEntry);
    RegisterNamedHandler("UnlockLocation", UnlockLocationEntry);
    RegisterNamedHandler("TowerRegion", RegionEntry<&VhLogicalLandscape::OnTowerRegion>);
    RegisterNamedHandler("FogOfWar", FogOfWarEntry);
}

// The payload holds only the address of the caller's list, which stays the caller's and must
// outlive the send. The answer is not read, but it has to be deleted here.
void VhLogicalLandscape::AnnounceShadow(const char* message, List<short>& changed) {
    Container<List<short>*> payload(&changed);
    delete SendNamed(message, &payload);
}

// Returns true if nobody objects. After a refusal it gives back what the request may have gained
// elsewhere, but not what the unit already held. Say unit 7 holds 203 and asks for 203 and 204:
// OnLockLocation refuses, as 203 has an owner, and the release sent names only 204, so the old
// lock on 203 survives.
bool VhLogicalLandscape::SendLockLocation(const UnitLocationStruct& request) {
    // What the unit held before asking stays its own whatever the answer.
    const bool heldFirst = GetLockOwner(request.region) == request.unit;
    const bool heldSecond = request.secondRegion != 0xFFFF && GetLockOwner(request.secondRegion) == request.unit;
    Container<UnitLocationStruct> payload(request);
    ContainerBase* answer = SendNamed("LockLocation", &payload);
    if (!answer) return true;
    delete answer;
    UnitLocationStruct release = request;
    if (heldFirst) release.region = 0xFFFF;
    if (heldSecond) release.secondRegion = 0xFFFF;
    if (release.region != 0xFFFF || release.secondRegion != 0xFFFF) SendUnlockLocation(release);
    return false;
}

void VhLogicalLandscape::SendUnlockLocation(const UnitLocationStruct& request) {
    Container<UnitLocationStruct> payload(request);
    delete SendNamed("UnlockLocation", &payload);
}

// Locks are dropped whether the hold is being set or lifted. Parked changes are not run here:
// ReplayDeferredUnitChanges is a separate call, and has an effect on them only once the hold is
// off.
void VhLogicalLandscape::SetDeploymentHold(std::uint16_t hold) {
    deploymentHold = hold;
    FreeAllLocks();
}

void VhLogicalLandscape::ReplayDeferredUnitChanges() {
    // Taken out first: a change replayed while the hold is still set is deferred again rather
    // than added to the list being walked.
    std::vector<UnitLocationStruct> removals, insertions;
    removals.swap(deferredRemovals);
    insertions.swap(deferredInsertions);
    // Removals go first. OnUnitRemoved sets the unit's location to 0xFFFF, so in the other order a
    // unit both removed and inserted would stand in a region's list while believing itself off the
    // map.
    for (const auto& r : removals) OnUnitRemoved(r);
    for (const auto& i : insertions) OnUnitInserted(i);
}

bool VhLogicalLandscape::IsLeaderOfUnitFriendly(VhUnit* unit) {
    Group* group = unit->GetGroup();
    // A unit without a group still asks, with a null leader; the decision lies with whoever
    // answers.
    Container<Leader*> payload(group ? group->GetLeader() : nullptr);
    ContainerBase* answer = SendNamed("IsLeaderFriendly", &payload);
    // Friendly is the presumption, which an answer of 0 overturns; only then are the unit's
    // changes deferred.
    short friendly = 1;
    ExtractData(answer, friendly);
    delete answer;
    return friendly != 0;
}

// Works on the first unit of the region only. During the deployment hold the unit is lifted;
// otherwise it must pass the tests of its own leader, or of the active group's leader if its own
// is not active, before "UnitSelected" is sent.
void VhLogicalLandscape::OnRegionSelected(std::uint16_t region) {
    VhUnit* u = FirstUnitIn(region);
    if (!u || u->HasActed() || u->IsOrderBlocked() || !u->GetGroup()) return;
    Leader* leader = u->GetGroup()->GetLeader();
    if (!leader) return;

    if (deploymentHold) {
        Container<short> payload(static_cast<short>(region));
        List<VectorBusResponse> answers = CollectNamedFrom(u->GetId(), "UnitLifted", &payload);
        // The answers are not read, but the list owns responses that must be released.
        DeleteResponses(answers);
        return;
    }
    if (!leader->IsActive()) {
        // The watch is set up before the wait, so that afterwards it can tell whether the battle
        // closed meanwhile. Closed() is tested first, before the unit or any leader is touched
        // again.
        const BattleWatch watch(this);
        ContainerBase* answer = PostNamedEventAndWait("ActiveGroup");
        Group* active = nullptr;
        const bool found = ExtractData(answer, active);
        delete answer;
        if (watch.Closed() || !found || !active || !active->GetLeader()) return;
        Leader* a = active->GetLeader();
        if (u->IsHostileTo(a->GetSide())) return;
        if (u->IsLeader()) {
            Leader* s = leader;
            // The active leader may hand over to another leader who is under his command or of
            // command level 1, provided he has a command left. Whatever the outcome, a click on a
            // leader ends here and does not reach "UnitSelected".
            if (s != a && (s->IsUnderCommandOf(a) || s->GetCommandLevel() == 1) && a->GetCommandsLeft() > 0) {
                Container<unsigned short> sub(s->GetUnitNum());
                delete SendNamed("DoSelectSubLeader", &sub);
                delete PostNamedEventAndWait("LeaderFinishLeader");
            }
            return;
        }
        // A unit outside the active leader's command needs two commands left: with 1 the
        // commentary line appears, with 2 the selection goes on. His own units pass this test even
        // at 0.
        if (!a->CommandsUnit(u->GetUnitNum()) && a->GetCommandsLeft() < 2) {
            // The line is posted: its payload carries its own copy of the text.
            Container<std::string> text(Text(NotEnoughCommandsText));
            PostNamed("AddCommentaryLocal", &text);
            return;
        }
        if (!a->GetOrderFlag()) return;
    } else {
        // While the group moves as one, its leader alone can be picked, not the units moving with
        // him.
        if (leader->IsGroupMoving() && u != leader) return;
        if (!leader->GetOrderFlag()) return;
    }
    Container<short> payload(static_cast<short>(region));
    List<VectorBusResponse> answers = CollectNamedFrom(u->GetId(), "UnitSelected", &payload);
    DeleteResponses(answers);
}

void VhLogicalLandscape::OnRegionFlyby(std::uint16_t region) {
    std::string line1, line2;
    VhUnit* u = FirstUnitIn(region);
    // With fog on, only units of the local side are described; the viewer counts are not
    // consulted.
    const bool shown = u && (!fogOfWar || static_cast<std::int32_t>(u->GetSide()) == localSide);
    if (shown) {
        line1 = u->GetName() + " ";
        if (const auto* combat = AsCombat(u)) {
            line1 += "(" + combat->GetKindCode() + ") " + Text(TroopQualityText) + " " + std::to_string(combat->GetTQ()) +
                     "  " + Text(HitsText) + " " + std::to_string(combat->GetCohesionHits()) + "  " +
                     Text(StrengthText) + " " + std::to_string(combat->GetSize()) + "    ";
            if (combat->IsMissileCapable()) line1 += FormationWord(*combat);
            Group* group = u->GetGroup();
            if (group && group->GetLeader()) line1 += "   (" + group->GetLeader()->GetName() + ") ";
        } else if (const auto* leader = AsLeader(u)) {
            line1 += Text(InitiativeText) + " " + std::to_string(leader->GetCommands()) + "   " + Text(ControlRangeText) +
                     " " + std::to_string(leader->GetCommandRange()) + "    ";
            const Leader* superior = leader->GetSuperior();
            line1 += superior ? "Commanded By: " + superior->GetName() + " " : std::string("Commanded By: NONE ");
        }
        const auto* missile = AsMissileCapable(u);
        // The cast alone is not enough, since the unit can still report itself not missile capable
        // or have missile type 0.
        if (missile && missile->IsMissileCapable() && missile->GetMissileType() != 0) {
            const int rating = missile->GetRating();
            // Only the sign of the rating is shown: 2 gives "+", -1 gives "-", 0 nothing. The
            // missiles follow as left over maximum, such as "(3/10)".
            line2 = missile->GetWeaponName() + (rating > 0 ? "+" : rating < 0 ? "-" : "") + " (" +
                    std::to_string(missile->GetMissiles()) + "/" + std::to_string(missile->GetMaxMissiles()) + "); " +
                    Text(RangeText) + " " + std::to_string(missile->GetMaxRange()) + "  ";
        }
    }
    const LogicalRegion* r = GetRegion(region);
    // The map's header value is added for display only; handlers and locks use the bare region
    // number. A region without a record shows elevation 0.
    line2 += Text(HexText) + " " + std::to_string(region + firstMapHeaderValue) + "  " + Text(ElevationText) + " " +
             std::to_string(r ? r->point.z : 0);
    // Both panes are written even when a line is empty, which clears the text of the region
    // visited before.
    SetStatus(line1, 1);
    SetStatus(line2, 2);
}

// Only the ends of the path count: 203, 204, 205 moves the unit from 203 straight to 205, and no
// sight is taken from 204.
void VhLogicalLandscape::OnUnitMovement(const LogicalCommandInfo& command) {
    List<short> path;
    if (!ExtractData(command.data, path) || path.IsEmpty()) return;
    short first = 0, last = 0;
    path.PeekHead(first);
    path.PeekTail(last);
    const auto from = static_cast<std::uint16_t>(first), to = static_cast<std::uint16_t>(last);

    VhUnit* unit = nullptr;
    {
        // Searching the starting region's own list means a command for a unit that does not stand
        // there is dropped. The block ends the iterator before the lists change.
        ListIterator<VhUnit*> it(&GetUnitsInRegion(from), 0);
        VhUnit* x = nullptr;
        while (!unit && it.Next(x))
            if (x->GetUnitNum() == command.object) unit = x;
    }
    if (!unit) return;
    // A two-hex unit must stand in both of its regions; otherwise the move is not applied at all,
    // rather than half of it.
    const bool twoHex = unit->IsTwoHex() != 0;
    const std::uint16_t from2 = twoHex ? unit->GetRightRegion(from, 0) : 0xFFFF;
    if (twoHex && !GetUnitsInRegion(from2).Contains(unit)) return;

    // The old place is given up before the new one is taken. With fog on, a region that this local
    // unit alone sees from both places is announced as hidden and then as seen, so receivers must
    // keep the order.
    ShadowRegions(unit, from);
    DeshadowRegions(unit, to);
    unit->SetLocation(to);
    if (twoHex) {
        const std::uint16_t to2 = unit->GetRightRegion(to, 0);
        ShadowRegions(unit, from2);
        DeshadowRegions(unit, to2);
    }
    Container<LogicalCommandInfo> relay(command);
    // Sent after lists and location are updated, so that the command follows a finished move.
    Post(LOGICAL_COMMAND, &relay);
    if (auto* combat = AsCombat(unit)) combat->AfterMove();
}

void VhLogicalLandscape::OnUnitRemoved(const UnitLocationStruct& where) {
    VhUnit* unit = nullptr;
    {
        ListIterator<VhUnit*> it(&GetUnitsInRegion(where.region), 0);
        VhUnit* x = nullptr;
        while (!unit && it.Next(x))
            if (x->GetUnitNum() == where.unit) unit = x;
    }
    if (!unit) return;
    if (deploymentHold && !IsLeaderOfUnitFriendly(unit)) {
        // Repeats do no harm here: on replay the first takes the unit out and the next finds
        // nobody and returns.
        deferredRemovals.push_back(where);
        return;
    }
    unit->SetLocation(0xFFFF);
    RemoveUnitFromRegion(where.unit, where.region);
    // The second region comes from the message, not from the unit, whose location has already been
    // wiped.
    if (where.secondRegion != 0xFFFF) RemoveUnitFromRegion(where.unit, where.secondRegion);
    Container<LogicalCommandInfo> relay(
        LogicalCommandInfo(where.unit, nullptr, static_cast<std::int16_t>(where.region), RegisterMessage("UnitRemoved")));
    Post(LOGICAL_COMMAND, &relay);
}

void VhLogicalLandscape::OnUnitInserted(const UnitLocationStruct& where) {
    Container<short> number(static_cast<short>(where.unit));
    // The unit is not yet in any region's list for this insertion, so it is looked up by number
    // over the bus.
    ContainerBase* answer = SendNamed("GetUnitByNum", &number);
    VhUnit* unit = nullptr;
    ExtractData(answer, unit);
    delete answer;
    if (!unit) return;
    if (deploymentHold && !IsLeaderOfUnitFriendly(unit)) {
        // An equal entry is replaced, not added to. DeshadowRegions does not check for duplicates,
        // so replaying the same insertion twice would list the unit twice and count its sight
        // twice.
        std::erase_if(deferredInsertions, [&](const UnitLocationStruct& d) { return d == where; });
        deferredInsertions.push_back(where);
        return;
    }
    // A value of 0 leaves the facing as it is.
    if (where.value != 0) unit->SetFacing(where.value);
    unit->SetLocation(where.region);
    DeshadowRegions(unit, where.region);
    if (where.secondRegion != 0xFFFF) DeshadowRegions(unit, where.secondRegion);
    Container<LogicalCommandInfo> relay(LogicalCommandInfo(where.unit, new Container<VhUnit*>(unit),
                                                           static_cast<std::int16_t>(where.region),
                                                           RegisterMessage("UnitInserted")));
    Post(LOGICAL_COMMAND, &relay);
}

void VhLogicalLandscape::OnTowerRegion(std::uint16_t region) {
    if (LogicalRegion* r = GetRegion(region)) {
        r->AddFeature(TowerCode);
        // Has to follow AddFeature, so that the refreshed costs take the tower into account.
        RefreshStepCosts(region);
    }
}
