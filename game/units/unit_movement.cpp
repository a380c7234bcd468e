// The unit base's orders: selection by the active leader, the move order with its path choice,
// the turn by hex sides, the start of a turn and of an orders phase, the moving unit's side of
// the OW segment and an evader's move to a chosen hex, and the computer player's move, turn and
// query operations.
#include "game/units/vh_unit.h"

#include "game/logic/logical_command.h"
#include "game/logic/logical_layer.h"
#include "game/units/facing.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "game/units/missile_capable.h"
#include "game/units/move_path_search.h"
#include "game/units/resource_text.h"

namespace {

constexpr const char* Source = "VHUNIT";

// The entries in this namespace are free functions because the bus identifies a subscription by
// message and function pointer: the pointer given to Subscribe has to be given again to unregister
// it. Each one recovers the unit and, where it needs one, the payload, and answers nullptr when
// either cannot be had.
ContainerBase* SelectionConfirmedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    LogicalCommandInfo* info = nullptr;
    if (!BusArgs(c, p, self, info, Source, __LINE__)) return nullptr;
    // Only the confirmation of this unit's own selection counts.
    if (info->object != self->GetUnitNum()) return nullptr;
    return self->OnSelectionConfirmed();
}

ContainerBase* RegionSelectedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    short* hex = nullptr;
    if (!BusArgs(c, p, self, hex, Source, __LINE__)) return nullptr;
    return self->OnRegionClicked(*hex);
}

ContainerBase* RegionFlybyEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    short* hex = nullptr;
    if (!BusArgs(c, p, self, hex, Source, __LINE__)) return nullptr;
    return self->OnHoverSelected(*hex);
}

ContainerBase* UnitDeselectedEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->OnUnitDeselected();
}

ContainerBase* UnitRemovedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    UnitLocationStruct* where = nullptr;
    if (!BusArgs(c, p, self, where, Source, __LINE__)) return nullptr;
    return self->OnUnitRemoved(*where);
}

ContainerBase* RotateLeftEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->RotateLeft();
}

ContainerBase* RotateRightEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->RotateRight();
}

ContainerBase* AboutFaceEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->OnAboutFace();
}

ContainerBase* ViewDetailsEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->OnViewDetails();
}

ContainerBase* BackwardMovementEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->OnBackwardMovement();
}

ContainerBase* MovementDoneEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    MoveReturnStruct* result = nullptr;
    if (!BusArgs(c, p, self, result, Source, __LINE__)) return nullptr;
    return self->OnMovementDone(*result);
}

ContainerBase* BeginOWSegmentEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    self->BeginOWSegment();
    return nullptr;
}

ContainerBase* OWResolvedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    ResolveOWStruct* result = nullptr;
    if (!BusArgs(c, p, self, result, Source, __LINE__)) return nullptr;
    return self->OnOWResolved(*result);
}

ContainerBase* EndOWSegmentEntry(Component* c, BusMessage, ContainerBase* p) {
    VhUnit* self = nullptr;
    EndOWStruct* flag = nullptr;
    if (!BusArgs(c, p, self, flag, Source, __LINE__)) return nullptr;
    // The segment of another mover is not this unit's to end.
    if (flag->value != self->GetUnitNum()) return nullptr;
    return self->OnEndOWSegment(*flag);
}

// Serves both "RoutingDone" and "UnitEliminated" and ignores whose event it was: a unit that has
// left its hex or stopped threatening others can open or close destinations for the selected unit,
// so the whole search is repeated.
ContainerBase* RoutingOrEliminatedEntry(Component* c, BusMessage, ContainerBase*) {
    VhUnit* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    if (self->IsSelected()) self->RefreshHighlight();
    return nullptr;
}

// Each direction covers four bearing steps, and the remainder wraps a full circle to the start:
// bearing 9 gives 9 / 4 = 2 and so direction 4, bearing 24 gives 6 % 6 = 0 and so direction 2.
// Directions 1 and 5 are never returned. The bearing must not be negative, or the index would fall
// before the table.
int DirectionOfBearing(int bearing) {
    static const int directions[6] = {2, 3, 4, 6, 7, 8};
    return directions[(bearing / 4) % 6];
}

} // namespace

// Registers only when this pair of message and handler is not yet there, so callers may subscribe
// again without tracking what they already did. OnEndOWSegment relies on this when it asks for the
// region clicks of a unit that may still have them.
void VhUnit::Subscribe(std::string_view name, BusHandler handler) {
    if (!IsHandlerRegistered(RegisterMessage(std::string(name).c_str()), handler)) RegisterNamedHandler(name, handler);
}

void VhUnit::Subscribe(BusMessage event, BusHandler handler) {
    if (!IsHandlerRegistered(event, handler)) RegisterHandler(event, handler);
}

// The old hexes must be sent before the search, which refills legalDestinations; afterwards nobody
// would know which hexes to clear.
void VhUnit::RefreshHighlight() {
    Container<List<short>> old(legalDestinations);
    Post(DEHIGHLIGHT_REGION, &old);
    FindLegalDestinations(legalDestinations, 0, 0);
    Container<List<short>> fresh(legalDestinations);
    Post(HIGHLIGHT_REGION, &fresh);
    PostEvent(INVALIDATE_VIEW);
}

// A value of -1 means that no marker is shown. Both fields are reset at the end, so a second call
// posts nothing.
void VhUnit::HideMarkers() {
    if (hexToMoveTo >= 0) {
        Container<short> hex(hexToMoveTo);
        PostNamed("HideHexToMoveTo", &hex);
    }
    if (isTwoHex && secondHexToMoveTo >= 0) {
        Container<short> hex(secondHexToMoveTo);
        PostNamed("HideHexToMoveTo", &hex);
    }
    hexToMoveTo = secondHexToMoveTo = -1;
}

// ---- selection ----

ContainerBase* VhUnit::OnLegalUnits(const LegalUnitsInfo& legal) {
    // The flag is cleared before any test, so each early return leaves the unit illegal and
    // nothing survives from the previous leader's list.
    isLegal = 0;
    if (hasActed || !IsOnMap() || groupNumber == -1 || legal.side != side || rallyOrResupplyThisTurn) return nullptr;
    const bool inRange = legal.regions.Contains(static_cast<short>(GetLocation())) ||
                         (isTwoHex && legal.regions.Contains(secondRegion));
    const Leader* leader = group ? group->GetLeader() : nullptr;
    // A unit outside the listed regions is still legal when the leader giving orders leads its own
    // group, unless that leader has command level 3. A two-hex unit needs only one of its hexes in
    // range.
    const bool ownLeader = leader && leader->GetUnitNum() == legal.leader && leader->GetCommandLevel() != 3;
    if (inRange || ownLeader) isLegal = 1;
    return nullptr;
}

// Answers 1 when the unit takes the selection and 0 when it refuses. Taking it is done in two
// steps: this method announces the selection on the bus, and OnSelectionConfirmed sets isSelected
// and subscribes to the orders when the announcement comes back.
ContainerBase* VhUnit::OnUnitSelected(std::int16_t hex) {
    if (isSelected) return new Container<short>(0);
    if (!isLegal) {
        if (rallyOrResupplyThisTurn) {
            Container<std::string> text(ResourceText(172));
            PostNamed("AddCommentaryLocal", &text);
        }
        return new Container<short>(0);
    }
    if (leaderOutOfCommands && !MaySelectOutOfCommands()) return new Container<short>(0);
    // Remembered for this selection because OnSelectionConfirmed runs later from the bus and must
    // know whether to offer real destinations or only the hexes the unit stands on.
    selectedOutOfCommands = leaderOutOfCommands;
    isDisplayOnly = 0;
    clickedFirstHex = static_cast<std::uint16_t>(hex) == GetLocation() ? 1 : 0;
    Subscribe(LOGICAL_OBJECT_SELECTED, SelectionConfirmedEntry);
    const BattleWatch watch(this);
    // The previously selected unit has to let go before this one is announced, hence the wait.
    // This unit is not selected yet and so ignores the event itself. Handlers run during the wait
    // and may close the battle, in which case nothing more is posted.
    delete PostNamedEventAndWait("UnitDeselected");
    if (watch.Closed()) return new Container<short>(0);
    Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), nullptr, static_cast<std::int16_t>(GetLocation())));
    Post(LOGICAL_OBJECT_SELECTED, &info);
    lastSelectedRegion = static_cast<std::int16_t>(GetLocation());
    return new Container<short>(1);
}

ContainerBase* VhUnit::OnSelectionConfirmed() {
    // A repeated confirmation must not reset the markers or search again, so it ends here.
    if (isSelected) return nullptr;
    isSelected = 1;
    Subscribe(REGION_SELECTED, RegionSelectedEntry);
    Subscribe("UnitDeselected", UnitDeselectedEntry);
    Subscribe("UnitViewDetails", ViewDetailsEntry);
    Subscribe("RoutingDone", RoutingOrEliminatedEntry);
    Subscribe("UnitEliminated", RoutingOrEliminatedEntry);
    SendMenu(ENABLE_MENU_ITEM, unit_menu::CenterOnUnit);
    if (!IsLeader()) {
        Subscribe("UnitRemoved", UnitRemovedEntry);
        SendMenu(ENABLE_MENU_ITEM, unit_menu::ViewDetails);
    }
    // A unit selected for display gets the details, centring and deselection handlers above but no
    // orders, no highlight and no fly-by handler. OnUnitDeselected tests the same flag to decide
    // what it has to take back.
    if (isDisplayOnly) return nullptr;
    if (!selectedOutOfCommands) {
        if (!IsLeader()) {
            Subscribe("RotateLeft", RotateLeftEntry);
            Subscribe("RotateRight", RotateRightEntry);
            Subscribe("UnitAboutFace", AboutFaceEntry);
            Subscribe("UnitBackwardMovement", BackwardMovementEntry);
            SendMenu(ENABLE_MENU_ITEM, unit_menu::BackwardMovement);
            if (backwardMovement) PostMenu(CHECK_MENU_ITEM, unit_menu::BackwardMovement);
        }
        FindLegalDestinations(legalDestinations, 0, 0);
    } else {
        // Without commands left the unit is highlighted where it stands and gets no turning or
        // backward movement handlers. Filling the list with its own hexes keeps the highlight and
        // hover code below the same for both cases.
        legalDestinations.Clear();
        legalDestinations.AddTail(static_cast<short>(GetLocation()));
        if (isTwoHex && secondRegion != -1) legalDestinations.AddTail(secondRegion);
    }
    Container<List<short>> highlight(legalDestinations);
    Post(HIGHLIGHT_REGION, &highlight);
    PostEvent(INVALIDATE_VIEW);
    Subscribe(REGION_FLYBY, RegionFlybyEntry);
    // The marker starts on the unit's own hex. OnHoverSelected compares with this field, so a
    // pointer resting there causes no further posts until it reaches another hex.
    hexToMoveTo = static_cast<std::int16_t>(GetLocation());
    Container<short> marker(hexToMoveTo);
    PostNamed("ShowHexToMoveTo", &marker);
    if (isTwoHex && secondRegion != -1) {
        secondHexToMoveTo = secondRegion;
        Container<short> second(secondRegion);
        PostNamed("ShowHexToMoveTo", &second);
    }
    return nullptr;
}

// Moves the destination marker with the pointer. An illegal hex removes the marker, an unchanged
// hex does nothing, and a new legal hex replaces it, so at most one destination is shown at a
// time.
ContainerBase* VhUnit::OnHoverSelected(std::int16_t hex) {
    const auto h = static_cast<std::uint16_t>(hex);
    if (!legalDestinations.Contains(hex)) {
        HideMarkers();
        return nullptr;
    }
    if (hexToMoveTo == hex) return nullptr;
    HideMarkers();
    if (!isTwoHex) {
        Container<short> marker(hex);
        PostNamed("ShowHexToMoveTo", &marker);
        hexToMoveTo = hex;
        return nullptr;
    }
    // The second hex of a two-hex destination is the right-hand neighbour of the first. When that
    // neighbour is not legal or the first hex is excluded, the old markers stay hidden and no new
    // ones appear, matching the test with which MoveTo refuses such a hex.
    const auto companion = static_cast<std::int16_t>(GetRightRegion(h, 0));
    if (legalDestinations.Contains(companion) && !excludedDestinations.Contains(hex)) {
        Container<short> a(companion), b(hex);
        PostNamed("ShowHexToMoveTo", &a);
        PostNamed("ShowHexToMoveTo", &b);
        hexToMoveTo = hex;
        secondHexToMoveTo = companion;
    }
    return nullptr;
}

// A click on the unit's own first hex is tested before legality and means deselect, even though
// that hex may be in the legal list. Elsewhere an illegal hex is ignored and the selection stays
// as it is.
ContainerBase* VhUnit::OnRegionClicked(std::int16_t hex) {
    const auto h = static_cast<std::uint16_t>(hex);
    if (h == GetLocation()) {
        PostNamedEvent("UnitDeselected");
        return nullptr;
    }
    if (IsLegalEnd(h)) MoveTo(h, 1);
    return nullptr;
}

ContainerBase* VhUnit::OnUnitDeselected() {
    if (!isSelected) return nullptr;
    // Letting go of a unit that has moved, turned or otherwise acted ends its turn: its remaining
    // points are lost and usedThisTurn stays set until OnBeginTurn. A unit that was only looked at
    // keeps its points and can be selected again.
    if (HasMoved() || hasActed) {
        if (!UndoList().IsEmpty()) PushUndo();
        usedThisTurn = 1;
        movementPoints = 0;
    }
    isSelected = 0;
    UnregisterHandler(LOGICAL_OBJECT_SELECTED, SelectionConfirmedEntry);
    UnregisterHandler(REGION_SELECTED, RegionSelectedEntry);
    // Only what an orders selection set up is undone here. Backward movement is switched off as
    // well, so the next selection starts with forward movement and an unchecked menu item.
    if (!isDisplayOnly) {
        HideMarkers();
        StopFollowingPointer();
        if (!IsLeader()) {
            SendMenu(DISABLE_MENU_ITEM, unit_menu::BackwardMovement);
            PostMenu(UNCHECK_MENU_ITEM, unit_menu::BackwardMovement);
            UnregisterNamedHandler("UnitBackwardMovement", BackwardMovementEntry);
            backwardMovement = 0;
        }
    }
    UnregisterNamedHandler("UnitDeselected", UnitDeselectedEntry);
    UnregisterNamedHandler("UnitViewDetails", ViewDetailsEntry);
    UnregisterNamedHandler("RotateLeft", RotateLeftEntry);
    UnregisterNamedHandler("RotateRight", RotateRightEntry);
    UnregisterNamedHandler("UnitAboutFace", AboutFaceEntry);
    UnregisterNamedHandler("RoutingDone", RoutingOrEliminatedEntry);
    UnregisterNamedHandler("UnitEliminated", RoutingOrEliminatedEntry);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::AboutFace);
    Container<List<short>> old(legalDestinations);
    Post(DEHIGHLIGHT_REGION, &old);
    PostEvent(INVALIDATE_VIEW);
    Container<short> self(static_cast<short>(GetUnitNum()));
    Post(LOGICAL_OBJECT_DESELECTED, &self);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::CenterOnUnit);
    if (!IsLeader()) {
        UnregisterNamedHandler("UnitRemoved", UnitRemovedEntry);
        SendMenu(DISABLE_MENU_ITEM, unit_menu::ViewDetails);
    }
    // Sent last, when the unit no longer counts as selected. The flag may also come from an
    // earlier selection in the same turn, in which case the message is repeated.
    if (usedThisTurn) PostNamed("UsedThisTurn", &self);
    return nullptr;
}

// The message goes to all subscribers, so the unit number decides whether it concerns this one.
// The undo list is dropped before the deselection because OnUnitDeselected would push a list that
// still has entries, and a removed unit must not be brought back by an undo.
ContainerBase* VhUnit::OnUnitRemoved(const UnitLocationStruct& where) {
    if (where.unit != GetUnitNum()) return nullptr;
    ClearUndo();
    SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    delete SendNamedEvent("UnitDeselected");
    if (IsLeader()) PostNamedEvent("EndOrdersPhase");
    return nullptr;
}

ContainerBase* VhUnit::OnAboutFace() {
    // Points are a count: an about face with fewer than 6 left spends what there is.
    movementPoints = movementPoints > 6 ? static_cast<std::uint16_t>(movementPoints - 6) : 0;
    // Three of the six hex sides make a half turn. In Rotate's terms sense 2 is clockwise, and for
    // a two-hex unit a count of 3 selects the exchange of its two hexes instead of a swing side by
    // side.
    Container<ChangeFacingStruct> turn(ChangeFacingStruct(static_cast<TURN_DIRECTION>(2), 3, GetUnitNum()));
    delete SendNamed("ChangeFacing", &turn);
    return nullptr;
}

// Switching the mode changes which hexes can be reached, so the highlight is rebuilt at once.
// During a move that is left out, since OnMovementDone searches and highlights again when the move
// is over.
ContainerBase* VhUnit::OnBackwardMovement() {
    backwardMovement = backwardMovement ? 0 : 1;
    if (!isMoving) RefreshHighlight();
    return nullptr;
}

// ---- turn start ----

ContainerBase* VhUnit::OnBeginTurn(std::int16_t turn) {
    usedThisTurn = 0;
    rallyOrResupplyThisTurn = 0;
    // An arrivalTurn of 0 means there is no arrival to wait for. A unit whose entry is blocked
    // keeps its value and tries again: with arrivalTurn 4 and an occupied hex in turn 4, the test
    // lets it through again in turn 5.
    if (arrivalTurn == 0 || isRemoved || arrivalTurn > turn || !landscape) return nullptr;
    const auto entry = static_cast<std::uint16_t>(entryRegion);
    // The hex must exist, be empty of units of either side and not lie next to an enemy. The value
    // 0xFFFF stands for no hex, as GetRightRegion may give at the map edge, and is ruled out
    // before the landscape is asked about it.
    const auto freeOfEnemies = [&](std::uint16_t h) {
        return h != 0xFFFF && landscape->IsValidRegion(h) && !landscape->IsRegionOccupied(h) &&
               !landscape->IsAdjacentToEnemy(h, side, 0);
    };
    if (!freeOfEnemies(entry)) return nullptr;
    std::uint16_t second = 0xFFFF;
    if (isTwoHex) {
        second = GetRightRegion(entry, 0);
        if (!freeOfEnemies(second)) return nullptr;
    }
    // Cleared only after both hexes have passed, and before the insertion is announced, so the
    // unit enters once and a handler of that message already sees it as arrived.
    arrivalTurn = 0;
    Container<UnitLocationStruct> where(UnitLocationStruct(GetUnitNum(), entry, second, 0));
    delete SendNamed("UnitInsertedLocal", &where);
    // The battlefield places units it is told of; a unit it has not placed takes its hexes here.
    if (GetLocation() != entry) {
        Unit::SetLocation(entry);
        if (isTwoHex) secondRegion = static_cast<std::int16_t>(second);
    }
    if (IsLeader()) {
        Container<std::string> text(GetCommentaryName() + "\\B has entered the battle.\\b");
        delete SendNamed("AddCommentaryLocal", &text);
    }
    return nullptr;
}

// Every orders phase starts with full points and no action taken. The unit is not selectable yet:
// isLegal stays 0 until OnLegalUnits has compared it with the list of the leader whose phase it
// is.
ContainerBase* VhUnit::OnBeginLeaderOrdersPhase() {
    leaderOutOfCommands = 0;
    movementPoints = movementAllowance;
    hasActed = 0;
    isLegal = 0;
    return nullptr;
}

// ---- facing ----

std::int16_t VhUnit::Rotate(std::uint32_t sense, std::uint16_t sides) {
    // The answer is 2 for a completed turn, 1 when a two-hex unit swung into enemy contact and
    // stopped, and 0 when a routed or breaking unit was turned. Callers open an OW segment on 1.
    std::int16_t result = 2;
    if (!IsLeader()) {
        isLegal = 0;
        hasActed = 1;
    }
    // Sense 1 turns anticlockwise and every other value clockwise.
    const bool clockwise = sense != 1;
    const int target = facing::Turned(static_cast<int>(facing), clockwise, sides);
    // The old highlight goes now because the search at the end of this method overwrites the list
    // it was drawn from.
    if (isSelected && !isDisplayOnly) {
        Container<List<short>> old(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &old);
    }
    const BusMessage done = RegisterMessage("ChangeFacingDone");
    if (isTwoHex && sides == 3) {
        Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), new Container<char>(0), 0,
                                                              RegisterMessage("AboutFace"), RegisterMessage("AboutFaceDone"),
                                                              new Container<short>(0)));
        Post(LOGICAL_COMMAND, &info);
        const std::uint16_t first = GetLocation();
        const auto second = static_cast<std::uint16_t>(secondRegion);
        facing = static_cast<std::uint32_t>(target);
        // The two hexes swap roles: the old second hex is the new first, and the old first hex is
        // its right-hand neighbour under the reversed facing.
        Unit::SetLocation(second);
        secondRegion = static_cast<std::int16_t>(first);
        SetFacing(static_cast<std::uint32_t>(target));
    } else if (isTwoHex) {
        int steps = 0;
        // A two-hex unit turns one side at a time, since each side moves one of its hexes and may
        // bring it into contact. The step count ends the loop after eight passes even if the
        // facing never equals the target.
        while (static_cast<int>(facing) != target && steps++ < 8) {
            const int next = facing::TurnFacing(static_cast<int>(facing), clockwise);
            // Clockwise the unit swings about its second hex, and the first one moves;
            // anticlockwise it swings about its first hex, and the second one moves. The command
            // is posted before the position changes, so it names the hex that stays fixed.
            const std::uint16_t pivot = clockwise ? static_cast<std::uint16_t>(secondRegion) : GetLocation();
            Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), new Container<DIRECTION>(static_cast<DIRECTION>(next)),
                                                                  static_cast<std::int16_t>(pivot), BusMessage(CHANGE_UNIT_FACING),
                                                                  done, new Container<short>(0)));
            Post(LOGICAL_COMMAND, &info);
            std::uint16_t moved;
            if (!clockwise) {
                moved = GetRightRegion(GetLocation(), static_cast<std::uint32_t>(next));
                // The hex being left is handed over while the unit still holds it, and the new hex
                // only after facing and position are updated. Both calls take the unit itself, so
                // the order decides which position they find. The clockwise branch keeps the same
                // order.
                if (landscape && secondRegion != -1) landscape->ShadowRegions(this, static_cast<std::uint16_t>(secondRegion));
                facing = static_cast<std::uint32_t>(next);
                secondRegion = static_cast<std::int16_t>(moved);
                if (landscape && moved != 0xFFFF) landscape->DeshadowRegions(this, moved);
            } else {
                moved = GetLeftRegion(static_cast<std::uint16_t>(secondRegion), static_cast<std::uint32_t>(next));
                if (landscape && GetLocation() != 0xFFFF) landscape->ShadowRegions(this, GetLocation());
                facing = static_cast<std::uint32_t>(next);
                Unit::SetLocation(moved);
                if (landscape && moved != 0xFFFF) landscape->DeshadowRegions(this, moved);
                // A routed or breaking unit makes a single clockwise step and leaves without a
                // contact test, menu update or new search. It reports the turn as done itself,
                // because the common ending below is skipped.
                if (IsRouted() || IsBreaking()) {
                    PostNamedEvent("ChangeFacingDone");
                    return 0;
                }
            }
            // Only the hex that moved can have made new contact. With two sides ordered and an
            // enemy met after the first, the unit keeps the facing it has reached and the second
            // side is not turned.
            if (!IsRouted() && landscape && moved != 0xFFFF && landscape->IsInEnemyContact(moved, side, this)) {
                result = 1;
                break;
            }
        }
    } else {
        // A one-hex unit keeps its place whatever its facing, so it goes to the target facing in
        // one command and without a contact test; its answer stays 2.
        facing = static_cast<std::uint32_t>(target);
        Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), new Container<DIRECTION>(static_cast<DIRECTION>(facing)),
                                                              static_cast<std::int16_t>(GetLocation()),
                                                              BusMessage(CHANGE_UNIT_FACING), done, new Container<short>(0)));
        Post(LOGICAL_COMMAND, &info);
    }
    SetFacing(facing);
    if (isSelected && !isDisplayOnly) {
        if (movementPoints == 0) {
            PostMenu(DISABLE_MENU_ITEM, unit_menu::RotateClockwise);
            PostMenu(DISABLE_MENU_ITEM, unit_menu::RotateAnticlockwise);
            PostMenu(DISABLE_MENU_ITEM, unit_menu::FormationAnticlockwise);
            PostMenu(DISABLE_MENU_ITEM, unit_menu::FormationClockwise);
        }
        if (isTwoHex) UpdateRotateMenu();
        FindLegalDestinations(legalDestinations, 0, 0);
        // While the unit is moving the legal list is renewed but not drawn; OnMovementDone draws
        // it when the unit has come to rest.
        if (!isMoving) {
            Container<List<short>> fresh(legalDestinations);
            Post(HIGHLIGHT_REGION, &fresh);
            PostEvent(INVALIDATE_VIEW);
        }
    }
    return result;
}

namespace {
// Sends the turn as a message and unpacks the number that comes back. The answer object belongs to
// this function and is deleted here; the result starts at 0, which callers treat as no contact.
short SendChangeFacing(VhUnit& unit, int sense, std::uint16_t sides) {
    Container<ChangeFacingStruct> turn(ChangeFacingStruct(static_cast<TURN_DIRECTION>(sense), sides, unit.GetUnitNum()));
    ContainerBase* answer = unit.SendNamed("ChangeFacing", &turn);
    short result = 0;
    ExtractData(answer, result);
    delete answer;
    return result;
}
} // namespace

ContainerBase* VhUnit::RotateLeft() {
    // The turn is played out on the bus, where the battle may be closed.
    const BattleWatch watch(this);
    // The closed test comes second but before the segment: once the battle has gone, no new
    // segment may be announced. The first hex is the pivot of an anticlockwise swing, so there is
    // no step to report as in RotateRight.
    if (SendChangeFacing(*this, 1, 1) == 1 && !watch.Closed()) StartOWSegment();
    return new Container<short>(0);
}

ContainerBase* VhUnit::RotateRight() {
    // Kept because a clockwise swing moves the first hex of a two-hex unit. If it did move,
    // StepHook is told of it just as Move tells it of each step of a path, and this happens before
    // a segment is opened.
    const std::uint16_t before = GetLocation();
    const BattleWatch watch(this);
    const short result = SendChangeFacing(*this, 2, 1);
    if (watch.Closed()) return new Container<short>(0);
    if (isTwoHex && before != GetLocation()) StepHook(before, GetLocation());
    if (result == 1) StartOWSegment();
    return new Container<short>(0);
}

// ---- moving ----

std::uint16_t VhUnit::MoveTo(std::uint16_t hex, std::uint16_t freshOrder) {
    // The answers are 0 for a refused order or nothing to walk, 1 for a move ending in contact, 2
    // for a reached destination or a unit that routed or is breaking, and 3 for a move that
    // stopped short. A two-hex unit needs both hexes of its destination to be legal.
    if (isTwoHex && (!legalDestinations.Contains(static_cast<short>(GetRightRegion(hex, 0))) ||
                     excludedDestinations.Contains(static_cast<short>(hex))))
        return 0;
    if (!legalDestinations.Contains(static_cast<short>(hex))) return 0;
    if (isSelected) {
        Container<List<short>> old(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &old);
    }
    // Remembered beyond this call: when an OW segment interrupts the move, OnEndOWSegment takes
    // the destination from here and calls again with freshOrder 0.
    moveTarget = static_cast<std::int16_t>(hex);
    const MovePathResult chosen = ComputeMovePath(hex, routeHexes, freshOrder);
    // The reply knows only contact, 1, and everything else, 2. It is built before the walk, so it
    // carries what the path search foresaw and not what happened on the way.
    const std::uint32_t outcome = chosen.outcome == 1 ? 1 : 2;
    if (!isMoving) Subscribe("MovementDone", MovementDoneEntry);
    if (routeHexes.Count() < 2) {
        // Nothing to walk: the order still ends as a move that stopped where it stood. A move
        // resumed after an OW segment that cannot go on is over: kept pending, it would be
        // resumed after the next segment, which its own end in contact opens, for ever.
        if (!freshOrder) moveTarget = -1;
        if (!isMoving) {
            Container<MoveReturnStruct> done(MoveReturnStruct(1, GetUnitNum()));
            PostNamed("MovementDone", &done);
        }
        return 0;
    }
    // Promised before the move starts: a move can end before Move returns.
    segmentPromised = chosen.outcome == 1;
    Move(routeHexes, RegisterMessage("MovementDone"), new Container<MoveReturnStruct>(MoveReturnStruct(outcome, GetUnitNum())));
    if (chosen.outcome == 1) {
        // A unit that breaks or routs during the move fights no segment, so the promise is
        // withdrawn and the caller is not told to wait for one.
        if (!IsRouted() && !IsBreaking()) return 1;
        segmentPromised = false;
        return 2;
    }
    // A path that ends short of the destination did not reach it, whatever the search called it.
    short last = -1;
    routeHexes.PeekTail(last);
    // If the search reports 2 for hex 120 but the last hex of the route is 118, the caller gets 3
    // and knows that the order was not fully carried out.
    if (chosen.outcome == 2 && static_cast<std::uint16_t>(last) != hex) return 3;
    return static_cast<std::uint16_t>(chosen.outcome);
}

// Returns every path that shares the lowest number of hits, in the order given. With hits 3, 1, 1
// the first is kept, then thrown out by the second, and the third joins the second. An empty list
// gives an empty list, and the limit of 999 means that paths with more hits are never picked.
List<List<short>> VhUnit::PickBestPath(List<PathWeight>& weights) {
    List<List<short>> best;
    int least = 999;
    for (Item<PathWeight>* i = weights.Head(); i; i = i->next) {
        if (i->value.hits < least) {
            best.Clear();
            least = i->value.hits;
            best.AddTail(i->value.hexes);
        } else if (i->value.hits == least) {
            best.AddTail(i->value.hexes);
        }
    }
    return best;
}

// A path's hits are the sum over its neighbouring pairs of hexes, so three hexes give two terms
// and a single hex gives none. The sums are then left to PickBestPath.
List<List<short>> VhUnit::RankPathsByHits(List<List<short>>& paths) {
    List<PathWeight> weights;
    for (Item<List<short>>* p = paths.Head(); p; p = p->next) {
        PathWeight w;
        w.hexes = p->value;
        for (Item<short>* h = p->value.Head(); h && h->next; h = h->next)
            w.hits = static_cast<std::int16_t>(
                w.hits + MovementCohesionHits(static_cast<std::uint16_t>(h->value), static_cast<std::uint16_t>(h->next->value), 0));
        weights.AddTail(w);
    }
    return PickBestPath(weights);
}

// Fills path with the hexes to walk and reports how the walk will end: 2 reached, 1 contact, 3
// threatened. The straight line is tried first and detours are searched only if it will not do.
// Without a landscape or a position the path comes back empty and the result keeps its defaults.
MovePathResult VhUnit::ComputeMovePath(std::uint16_t destination, List<short>& path, std::uint16_t freshOrder) {
    MovePathResult result;
    path.Clear();
    if (!landscape || GetLocation() == 0xFFFF) return result;
    const std::uint16_t home = GetLocation();
    const int bearing = landscape->BearingToRegion(home, destination);
    int direction = DirectionOfBearing(bearing);
    // A bearing divisible by four lies on the border between two directions, so the unit's facing
    // decides. Bearing 8 gives direction 4; if the unit faces one or two turns anticlockwise of
    // that, the direction one turn anticlockwise is taken, and otherwise 4 stays. Bearing 9 is
    // inside its sector and is not adjusted.
    if (bearing % 4 == 0) {
        const int a = facing::TurnFacing(direction, false), b = facing::TurnFacing(a, false);
        if (static_cast<int>(facing) == a || static_cast<int>(facing) == b) direction = a;
    }
    result.direction = static_cast<std::uint32_t>(direction);

    move_path::Query q;
    q.map = landscape;
    q.home = home;
    q.destination = destination;
    q.movementPoints = movementPoints;
    q.fresh = freshOrder != 0;
    // A unit without a cost callback of its own is searched with the landscape's StepCostOne. The
    // callback is fetched separately from chargeCost below, which always asks this unit's
    // StepCost.
    const StepCostFunction fanCost = GetStepCostCallback() ? GetStepCostCallback() : VhLogicalLandscape::StepCostOne;
    VhUnit* const first = landscape->FirstUnitIn(home);
    q.floodStep = fanCost;
    q.floodUnit = first;
    // These functions refer to this unit and to locals of the method, so the query must not be
    // kept after the method returns.
    q.chargeCost = [this](std::uint16_t a, std::uint16_t b) { return StepCost(a, b); };
    q.hits = [this](std::uint16_t a, std::uint16_t b) { return MovementCohesionHits(a, b, 0); };
    q.info = [this, home](std::uint16_t h) {
        move_path::HexInfo x;
        const std::uint16_t h2 = isTwoHex ? GetRightRegion(h, 0) : 0xFFFF;
        // The hexes the unit already stands on never block it, otherwise a two-hex unit could not
        // move into the place of its own other half.
        if (h != home && static_cast<std::int16_t>(h) != secondRegion) {
            // Leaders and units of ArtilleryKind can be shared or passed, and any other unit
            // blocks. Just the first unit in the hex is examined. For a two-hex unit either half
            // being blocked blocks the pair.
            const auto blocks = [&](std::uint16_t r) {
                VhUnit* there = landscape->FirstUnitIn(r);
                if (!there || there == this) return false;
                if (there->IsLeader()) return false;
                const Combat* c = AsCombat(there);
                return !(c && c->GetUnitKind() == ArtilleryKind);
            };
            x.blocked = blocks(h) || (isTwoHex && h2 != 0xFFFF && blocks(h2));
            VhUnit* there = landscape->FirstUnitIn(h);
            x.passable = there && there != this;
        }
        // The hex where the unit was selected is exempt, so a unit that starts under threat is not
        // stopped before its first step. For a two-hex unit a threat to either half counts.
        x.threatened = static_cast<std::int16_t>(h) != lastSelectedRegion &&
                       (landscape->IsRegionThreatened(h, side) ||
                        (isTwoHex && h2 != 0xFFFF && landscape->IsRegionThreatened(h2, side)));
        x.contact = landscape->IsInEnemyContact(h, side, this);
        return x;
    };

    std::vector<std::uint16_t> line;
    const List<short> hexLine = landscape->GetHexLine(home, destination);
    // Hexes are held as signed shorts in the lists and as unsigned values in the search. The cast
    // keeps numbers above 32767 intact, which the list stores as negative.
    for (const Item<short>* i = hexLine.Head(); i; i = i->next) line.push_back(static_cast<std::uint16_t>(i->value));
    const move_path::Walked straight = move_path::Walk(q, line, false);
    // The kind the straight walk is filed as (0 reached, 1 contact, 2 threatened, -1 none), and
    // the best detour of each kind: the fan's paths are weighed as they are found rather than
    // listed, so each kind keeps only the one its list would have picked.
    int straightKind = -1;
    std::array<std::optional<move_path::Walked>, 3> detours;
    // The straight line wins without any search only if it runs to the end, can be paid for and
    // costs no hits. One that arrives with two hits is not filed at all: its kind stays -1 and the
    // detours have to provide the route.
    if (straight.end == move_path::End::Ran && straight.cost <= static_cast<int>(movementPoints) && straight.hits == 0) {
        straightKind = 0;
    } else {
        straightKind = straight.end == move_path::End::Contact ? 1 : straight.end == move_path::End::Threatened ? 2 : -1;
        const bool wide = isTwoHex && IsCombatUnit() && !AsCombat(this)->IsInLine();
        // The fan spreads over the two directions that enclose the bearing. A two-hex unit that is
        // not in line gets a third one on the side, except for 3 and 7, which already lie between
        // their two neighbours.
        switch (direction) {
        case 2: q.directions = {NorthEast, North}; if (wide) q.directions.push_back(SouthEast); break;
        case 3: q.directions = {NorthEast, SouthEast}; break;
        case 4: q.directions = {SouthEast, South}; if (wide) q.directions.push_back(NorthEast); break;
        case 6: q.directions = {South, SouthWest}; if (wide) q.directions.push_back(NorthWest); break;
        case 7: q.directions = {SouthWest, NorthWest}; break;
        default: q.directions = {NorthWest, North}; if (wide) q.directions.push_back(SouthWest); break;
        }
        detours = move_path::BestDetours(q);
    }
    // The first kind with a candidate gives the outcome; its candidates, in the order they are
    // filed (the straight walk first), go to PickBestPath, which keeps those of fewest hits.
    int kind = -1;
    for (int k = 0; k < 3 && kind < 0; ++k)
        if (straightKind == k || detours[static_cast<std::size_t>(k)]) kind = k;
    if (kind < 0) return result;
    // Kinds are ordered by preference, which differs from the outcome numbers, hence the
    // translation: reached 0 becomes 2, contact 1 stays 1, threatened 2 becomes 3. If no route
    // arrives and there are both a contact and a threatened one, kind 1 is chosen and the outcome
    // is 1.
    result.outcome = kind == 0 ? 2 : kind == 1 ? 1 : 3;
    List<PathWeight> candidates;
    const auto file = [&candidates](const move_path::Walked& w) {
        PathWeight weight;
        weight.cost = w.cost;
        weight.hits = w.hits;
        for (const std::uint16_t h : w.hexes) weight.hexes.AddTail(static_cast<short>(h));
        candidates.AddTail(weight);
    };
    if (straightKind == kind) file(straight);
    if (const auto& detour = detours[static_cast<std::size_t>(kind)]) file(*detour);
    List<List<short>> best = PickBestPath(candidates);
    // Of those, the first with the fewest hexes when the destination is reached, else the first
    // with the most: a stopped move goes as far as it can.
    const List<short>* chosen = nullptr;
    // Strict comparison keeps the earliest of equal lengths, so the straight walk wins a tie with
    // the detour. For a reached destination, lengths 5 and 4 pick the 4; for a stopped move, 3 and
    // 5 pick the 5.
    for (Item<List<short>>* p = best.Head(); p; p = p->next)
        if (!chosen || (kind == 0 ? p->value.Count() < chosen->Count() : p->value.Count() > chosen->Count())) chosen = &p->value;
    if (chosen) path = *chosen;
    short last = -1;
    path.PeekTail(last);
    result.finalHex = static_cast<std::uint16_t>(last);
    return result;
}

// Carries out a prepared path and returns the cost of each step, one fewer than the hexes in the
// path. If the battle closes during the move the list is empty. It neither checks legality nor
// chooses a route, so callers must have done both.
List<short> VhUnit::Move(List<short>& path, BusMessage reply, ContainerBase* replyPayload) {
    List<short> costs;
    // Backward movement replaces the allowance with two points. This is done before the first move
    // only, or a unit could refill its points by moving again.
    if (backwardMovement && !HasMoved()) movementPoints = 2;
    isLegal = 0;
    hasActed = 1;
    short first = -1;
    // The path must begin at the unit's present hex because the costs below are worked out between
    // neighbouring entries. The list is the caller's own, so a hex added in front is visible to
    // the caller as well.
    if (!path.PeekHead(first) || static_cast<std::uint16_t>(first) != GetLocation()) path.AddHead(static_cast<short>(GetLocation()));
    const std::uint16_t start = GetLocation();
    Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), new Container<List<short>>(path),
                                                          static_cast<std::int16_t>(start), BusMessage(LOGICAL_OBJECT_MOVED),
                                                          reply, replyPayload));
    // The move is played out on the bus, where the battle may be closed: the unit then goes no
    // further, and nothing of the move is told for the closed battle.
    const BattleWatch watch(this);
    delete SendNamed("UnitMovement", &info);
    if (watch.Closed()) return costs;
    Container<UnitLocationStruct> where(UnitLocationStruct(GetUnitNum(), GetLocation(), GetSecondRegion(), 0));
    delete SendNamed("UnitMovementDone", &where);
    // Costs are charged after the walk has been played out, and in path order. Without a landscape
    // each step counts as 0, and a cost of 0 or below leaves the points unchanged but is still
    // recorded.
    for (Item<short>* i = path.Head(); i && i->next; i = i->next) {
        const auto from = static_cast<std::uint16_t>(i->value), to = static_cast<std::uint16_t>(i->next->value);
        const std::int16_t cost = landscape ? landscape->MovementCost(from, to) : 0;
        StepHook(from, to);
        // Points are a count: a step dearer than what is left spends it all, never wraps.
        if (cost > 0) movementPoints = cost >= movementPoints ? 0 : static_cast<std::uint16_t>(movementPoints - cost);
        costs.AddTail(cost);
    }
    const Leader* leader = group ? group->GetLeader() : nullptr;
    // While the group's leader has made a group command the search is left out and
    // legalDestinations keeps its former content; code that needs fresh destinations then has to
    // search again.
    if (!(leader && leader->HasGroupCommandMade())) FindLegalDestinations(legalDestinations, 0, 0);
    if (isTwoHex) UpdateRotateMenu();
    if (isSelected) isMoving = 1;
    return costs;
}

ContainerBase* VhUnit::OnMovementDone(const MoveReturnStruct& result) {
    // Every moving unit's report arrives here, so the unit number is checked before any state is
    // touched.
    if (result.unit != GetUnitNum()) return nullptr;
    isMoving = 0;
    UnregisterNamedHandler("MovementDone", MovementDoneEntry);
    // A move that promised a segment and opens none (its enemy routed or fell back, fire stopped
    // it short, the unit itself was removed) still ends the segment it promised: the computer
    // player waits for that end before it gives its next order.
    const bool promised = segmentPromised;
    segmentPromised = false;
    // Sends the end with 0, meaning that nobody gave way, and does nothing if no segment was
    // promised. It is called on the paths that open none; after StartOWSegment the real segment
    // reports its own end.
    const auto endPromised = [&] {
        if (!promised) return;
        Container<EndOWStruct> end(EndOWStruct(0, GetUnitNum()));
        PostNamed("EndOWSegment", &end);
    };
    if (isRemoved) {
        endPromised();
        return nullptr;
    }
    if (IsOnMap()) {
        // The number passed is the movement already spent: an allowance of 8 with 3 points left
        // gives 5. The comparison keeps the unsigned subtraction from wrapping should the points
        // exceed the allowance.
        Container<RefaceFromChargeStruct> reface(RefaceFromChargeStruct(
            GetLocation(), static_cast<std::uint16_t>(movementAllowance > movementPoints ? movementAllowance - movementPoints : 0)));
        delete SendNamed("AttemptRefaceFromCharge", &reface);
        Container<short> here(static_cast<short>(GetLocation()));
        delete SendNamed("EntryReactionFire", &here);
        // Contact is tested after the refacing and the entry fire, since these can change the
        // situation, and before the formation change, which is attempted only by a unit that is
        // not in contact.
        if (landscape && landscape->IsInEnemyContact(GetLocation(), side, this)) {
            StartOWSegment();
            return nullptr;
        }
        delete SendNamed("AttemptChangeFormation", &here);
    }
    endPromised();
    if (isSelected) {
        const MissileCapable* m = AsMissileCapable(this);
        // In missile firing mode the unit keeps its present list, and the movement highlight is
        // not drawn.
        if (m && m->IsMissileFiringMode()) return nullptr;
        FindLegalDestinations(legalDestinations, 0, 0);
        Container<List<short>> fresh(legalDestinations);
        Post(HIGHLIGHT_REGION, &fresh);
        PostEvent(INVALIDATE_VIEW);
    }
    return nullptr;
}

// ---- the moving unit's side of the OW segment ----

void VhUnit::StartOWSegment() {
    // The unit subscribes before it posts, because it must receive its own event:
    // BeginOWSegmentEntry does the work, and this method only sets it going.
    Subscribe("BeginOWSegment", BeginOWSegmentEntry);
    PostNamedEvent("BeginOWSegment");
}

// Matches an answer to the hex it was asked about. A unit asked on hex 40 may have gone to 41 and
// answer with 41, which is not pending; since the asked unit now stands on 41 or has been removed,
// the answer is counted for 40. Otherwise it is returned unchanged.
ResolveOWStruct VhUnit::OwnOWAnswer(const ResolveOWStruct& answer) const {
    ResolveOWStruct own = answer;
    if (owAsked.unit && !pendingOWResolutions.Contains(static_cast<short>(answer.second)) &&
        pendingOWResolutions.Contains(static_cast<short>(owAsked.hex)) &&
        (owAsked.unit->IsRemoved() || owAsked.unit->GetLocation() == answer.second))
        own.second = owAsked.hex;
    return own;
}

ContainerBase* VhUnit::OnOWResolved(const ResolveOWStruct& answer) {
    const ResolveOWStruct result = OwnOWAnswer(answer);
    // Answers for hexes that are not pending are dropped, so an answer meant for another mover
    // cannot end this segment.
    if (!pendingOWResolutions.Contains(static_cast<short>(result.second))) return nullptr;
    if (result.second == owAsked.hex) owAsked = OWCandidate{OWStruct(), nullptr, 0xFFFF};
    // Once set, the mark stays for the rest of the segment. With hexes 40 and 52 pending, answer 0
    // for 40 and 1 for 52 still end it with 1, and the end is posted once, after the last hex has
    // been removed.
    if (result.first) owStopped = 1;
    pendingOWResolutions.Remove(static_cast<short>(result.second));
    if (pendingOWResolutions.IsEmpty()) {
        UnregisterNamedHandler("OWResolved", OWResolvedEntry);
        Container<EndOWStruct> end(EndOWStruct(owStopped, GetUnitNum()));
        PostNamed("EndOWSegment", &end);
    }
    return nullptr;
}

ContainerBase* VhUnit::OnEndOWSegment(const EndOWStruct& flag) {
    UnregisterNamedHandler("EndOWSegment", EndOWSegmentEntry);
    // Clicks may have been switched off for the segment. Only a selected unit gets them back,
    // since any other would take clicks meant for someone else as orders.
    if (isSelected) Subscribe(REGION_SELECTED, RegionSelectedEntry);
    const bool onTarget = moveTarget >= 0 && static_cast<std::uint16_t>(moveTarget) == GetLocation();
    const auto hold = [&] {
        const MissileCapable* m = AsMissileCapable(this);
        return m && m->IsMissileFiringMode();
    };
    // Someone gave way before a selected unit: the player decides what comes next, so the old move
    // is not resumed. The undo list goes because it would lead back to before the enemy's
    // reaction.
    if (flag.word && isSelected) {
        ClearUndo();
        SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
        if (legalDestinations.IsEmpty()) {
            FindLegalDestinations(legalDestinations, 0, 0);
            if (!hold()) {
                Container<List<short>> fresh(legalDestinations);
                Post(HIGHLIGHT_REGION, &fresh);
                PostEvent(INVALIDATE_VIEW);
            }
        }
    } else if (flag.word && onTarget) {
        // An unselected unit that stands on its destination has nothing left to do and reports the
        // move as finished with 2, the code for anything but contact.
        Container<MoveReturnStruct> done(MoveReturnStruct(2, GetUnitNum()));
        PostNamed("MovementDone", &done);
    } else if (onTarget || moveTarget < 0) {
        // Here the unit has no destination left, or stands on it and nobody gave way. A list that
        // still has entries is reused, and only an empty one is searched again.
        if (legalDestinations.IsEmpty()) FindLegalDestinations(legalDestinations, 0, 0);
        if (isSelected && !hold()) {
            Container<List<short>> fresh(legalDestinations);
            Post(HIGHLIGHT_REGION, &fresh);
            PostEvent(INVALIDATE_VIEW);
        }
    } else {
        // The destination is still ahead, so the move goes on. The list must be renewed first,
        // because MoveTo refuses a hex that is not in it. The argument 0 marks the call as a
        // continuation, which lets MoveTo give up the destination if no further step is possible.
        FindLegalDestinations(legalDestinations, 0, 0);
        MoveTo(static_cast<std::uint16_t>(moveTarget), 0);
    }
    return nullptr;
}

// The entry functions are local to this source file, so code elsewhere can reach these
// subscriptions only through such small methods.
void VhUnit::SubscribeOWResolved() { Subscribe("OWResolved", OWResolvedEntry); }
void VhUnit::SubscribeEndOWSegment() { Subscribe("EndOWSegment", EndOWSegmentEntry); }
void VhUnit::UnsubscribeBeginOWSegment() { UnregisterNamedHandler("BeginOWSegment", BeginOWSegmentEntry); }
// Switches off clicks and pointer together and restores the arrow cursor. UnsubscribeRegionClicks
// below stops the clicks alone and leaves the fly-by handler in place.
void VhUnit::UnsubscribeSelectionClicks() {
    UnregisterHandler(REGION_SELECTED, RegionSelectedEntry);
    StopFollowingPointer();
}
void VhUnit::StopFollowingPointer() {
    UnregisterHandler(REGION_FLYBY, RegionFlybyEntry);
    // The cursor the unit chose for the hex under the pointer (the sabres of a charge, a volley's
    // weapon) would otherwise stay over the whole map: nobody else follows the pointer now.
    Container<std::string> arrow{std::string("ArrowCursor")};
    PostNamed("ChangeCursor", &arrow);
}
void VhUnit::SubscribeFlyby() { Subscribe(REGION_FLYBY, RegionFlybyEntry); }
void VhUnit::SubscribeRegionClicks() { Subscribe(REGION_SELECTED, RegionSelectedEntry); }
void VhUnit::UnsubscribeRegionClicks() { UnregisterHandler(REGION_SELECTED, RegionSelectedEntry); }
void VhUnit::UnsubscribeEliminated() { UnregisterNamedHandler("UnitEliminated", RoutingOrEliminatedEntry); }

ContainerBase* VhUnit::OnUnitOW(const OWStruct& threat) {
    List<short> route;
    // A unit that is removed or chooses to stay must still answer, with 0 and its hex, because the
    // mover waits until no hex is pending. An evading unit is not answered for here; EvadeTo posts
    // 1 when it has moved.
    if (isRemoved || !ChooseEvasion(threat.leader, threat.side, route)) {
        Container<ResolveOWStruct> stood(ResolveOWStruct(0, GetLocation()));
        PostNamed("OWResolved", &stood);
        return nullptr;
    }
    Container<short> self(static_cast<short>(GetUnitNum()));
    delete SendNamed("RemoveFromCombat", &self);
    EvadeReaction();
    return nullptr;
}

void VhUnit::EvadeTo(std::uint16_t hex) {
    // The starting hex is saved before the move since the mover's pending list names the hex where
    // the unit was asked, not where it ends up.
    const std::uint16_t from = GetLocation();
    // The evader takes the straight line of hexes without ComputeMovePath, so no detour is
    // weighed. Its own reply message keeps this move apart from an ordered one, which ends with
    // "MovementDone".
    routeHexes = GetHexLine(hex);
    Move(routeHexes, RegisterMessage("OWMovementDone"), new Container<short>(static_cast<short>(GetUnitNum())));
    Container<ResolveOWStruct> evaded(ResolveOWStruct(1, from));
    PostNamed("OWResolved", &evaded);
}

ContainerBase* VhUnit::OnEvasionHexChosen(std::int16_t hex) {
    const auto h = static_cast<std::uint16_t>(hex);
    // An illegal hex is ignored with all handlers still in place, so the player can choose again.
    if (!IsLegalEnd(h)) return nullptr;
    Container<List<short>> old(legalDestinations);
    Post(DEHIGHLIGHT_REGION, &old);
    PostEvent(INVALIDATE_VIEW);
    // The clicks and the pointer no longer choose anything for this unit: the evasion is under way.
    UnregisterHandler(REGION_SELECTED, RegionSelectedEntry);
    UnregisterHandler(REGION_FLYBY, RegionFlybyEntry);
    EvadeTo(h);
    isEvading = 0;
    return nullptr;
}

// ---- the computer player's operations ----

std::int16_t VhUnit::MoveToHex(std::uint16_t hex) {
    // The list may be left from an earlier position or phase, and both IsLegalEnd and MoveTo judge
    // by it, so it is renewed first. The answer is MoveTo's code, or 0 for an illegal hex.
    FindLegalDestinations(legalDestinations, 0, 0);
    if (!IsLegalEnd(hex)) return 0;
    return static_cast<std::int16_t>(MoveTo(hex, 1));
}

// Turns by the given number of sides and passes on Rotate's kind of answer, where 1 also opens an
// OW segment. It gives 0 if there is nothing to turn or the battle was closed meanwhile. The
// search comes before the segment so that the segment starts with destinations for the new facing.
std::int16_t VhUnit::ChangeFacingBy(std::uint32_t rotation, std::uint16_t steps) {
    if (steps == 0) return 0;
    const BattleWatch watch(this);
    const short answer = SendChangeFacing(*this, static_cast<int>(rotation), steps);
    if (watch.Closed()) return 0;
    if (IsCombatUnit()) FindLegalDestinations(legalDestinations, 0, 0);
    if (answer == 1) StartOWSegment();
    return answer;
}

std::int16_t VhUnit::TurnTowards(std::uint32_t direction) {
    const bool wide = isTwoHex && IsCombatUnit() && !AsCombat(this)->IsInLine();
    // Which two directions a unit cannot face depends on its shape: 3 and 7 for a two-hex unit out
    // of line, 1 and 5 for the rest. A target on one of them is first moved by facing::Plain, and
    // the same pair is left out when the sides are counted.
    const int skipA = wide ? 3 : 1, skipB = wide ? 7 : 5;
    int target = static_cast<int>(direction);
    if (target == skipA || target == skipB) target = facing::Plain(target, 1);
    const facing::Turn turn = facing::ShorterTurn(static_cast<int>(facing), target, skipA, skipB);
    return ChangeFacingBy(static_cast<std::uint32_t>(turn.sense), static_cast<std::uint16_t>(turn.steps));
}

// Searches ring by ring outwards, so the first hostile hex found is among the nearest, and the
// order within the ring settles ties. The answer is -1 if there is none or the unit is off the
// map.
std::int16_t VhUnit::NearestEnemyRegion() {
    if (!landscape || GetLocation() == 0xFFFF) return -1;
    // A bounded search: with no enemy on the map the rings would otherwise never end.
    for (int r = 1; r <= 99; ++r) {
        List<short> ring;
        landscape->FindRegionsAtRange(ring, GetLocation(), static_cast<std::int16_t>(r), nullptr, 0);
        bool any = false;
        for (Item<short>* i = ring.Head(); i; i = i->next) {
            if (static_cast<std::uint16_t>(i->value) == GetLocation()) continue;
            any = true;
            if (landscape->IsRegionHostile(static_cast<std::uint16_t>(i->value), side)) return i->value;
        }
        // A ring with no hex besides the unit's own is taken to lie beyond the map, so larger
        // rings are not tried.
        if (!any) break;
    }
    return -1;
}

std::int16_t VhUnit::EnemyWithin(int range) {
    if (!landscape || GetLocation() == 0xFFFF || range < 1) return 0;
    List<short> area;
    landscape->FindRegionsWithinRange(area, GetLocation(), static_cast<std::int16_t>(range), nullptr, 0);
    for (Item<short>* i = area.Head(); i; i = i->next)
        if (landscape->IsRegionHostile(static_cast<std::uint16_t>(i->value), side)) return 1;
    return 0;
}

// Not a pure question: it renews legalDestinations, so whatever the list held for an earlier order
// is replaced.
std::int16_t VhUnit::CanMoveTo(std::uint16_t hex) {
    FindLegalDestinations(legalDestinations, 0, 0);
    return IsLegalEnd(hex) ? 1 : 0;
}

// Finds the reachable hex whose distance from the target comes closest to the one wanted. It works
// on a list of its own and leaves legalDestinations alone. The present hex is added as a
// candidate, so staying put can be the answer.
std::int16_t VhUnit::BestDestinationToward(std::uint16_t target, int distance) {
    List<short> candidates;
    FindLegalDestinations(candidates, 0, 0);
    if (!candidates.Contains(static_cast<short>(GetLocation()))) candidates.AddTail(static_cast<short>(GetLocation()));
    if (!landscape) return -1;
    // A target that can be entered is returned at once, whatever distance was asked for.
    if (candidates.Contains(static_cast<short>(target)) &&
        (!isTwoHex || candidates.Contains(static_cast<short>(GetRightRegion(target, 0)))))
        return static_cast<std::int16_t>(target);
    int best = 999;
    std::int16_t answer = -1;
    for (Item<short>* i = candidates.Head(); i; i = i->next) {
        const auto h = static_cast<std::uint16_t>(i->value);
        // With a wanted distance of 2, hexes 5, 3 and 2 away score 3, 1 and 0, and the last one
        // wins. Of equal scores the earlier candidate stays, because a later one must be strictly
        // better.
        const int d = std::abs(distance - landscape->RegionDistance(h, target));
        if (d >= best) continue;
        // The score is recorded only after this test, so a hex whose right-hand neighbour is
        // unreachable or held by another unit cannot shut out a worse but usable one.
        if (isTwoHex) {
            const std::uint16_t r = GetRightRegion(h, 0);
            if (!candidates.Contains(static_cast<short>(r)) || (landscape->IsRegionOccupied(r) && landscape->FirstUnitIn(r) != this)) continue;
        }
        best = d;
        answer = i->value;
    }
    return answer;
}
