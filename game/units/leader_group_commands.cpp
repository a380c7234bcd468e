// The leader's group commands as the menu gives them: group move and group road move, group
// retreat, group restore morale, the confirmation and almost-finished dialogs, the commentary,
// and the bookkeeping of the units whose part in a group command has not reported back yet.
//
// Invariant: groupMovedUnits and pendingKinds have the same length; entry k of pendingKinds is
// the report (a Report value) that entry k of groupMovedUnits still owes. A unit pending twice
// owes two reports, and only both of them end its part.
#include "game/units/leader.h"

#include "core/application.h"
#include "core/battle_progress.h"
#include "game/logic/combat_records.h"
#include "game/logic/logical_layer.h"
#include "game/units/combat.h"
#include "game/units/group.h"
#include "game/units/missile_capable.h"
#include "game/units/resource_text.h"
#include "game/units/unit_dialogs.h"

#include <algorithm>

namespace {

// Bus messages reach the leader through the small entry functions, which turn a component and
// payload into a call on the Leader. Move, retreat and restore morale then confirm, deselect and
// test whether the command succeeds before the commands are spent. A retreat enters one debt for
// each accepted order in two parallel lists, and the reports coming back strike those debts off.
// The command ends when the lists are empty and issuingOrders is clear, either in the last
// report's handler or in SettlePending. The move engine uses the same lists and SettlePending for
// its own reports.
constexpr const char* Source = "LEADER";

// Runs body on the Leader behind the component, or returns null when BusReceiver finds none;
// source and line are handed to BusReceiver with the call.
template <class F> ContainerBase* Receive(Component* c, int line, F body) {
    Leader* self = nullptr;
    if (!BusReceiver(c, self, Source, line)) return nullptr;
    return body(*self);
}

ContainerBase* GroupMoveEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.GroupMove(); });
}
ContainerBase* GroupRoadMoveEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.GroupRoadMove(); });
}
ContainerBase* GroupRetreatEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.GroupRetreat(); });
}
ContainerBase* GroupAttackEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.GroupAttack(); });
}
ContainerBase* GroupRestoreMoraleEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.DoGroupRestoreMorale(); });
}
ContainerBase* LineFormationEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.GroupLineFormation(); });
}
ContainerBase* ColumnFormationEntry(Component* c, BusMessage, ContainerBase*) {
    return Receive(c, __LINE__, [](Leader& l) { return l.GroupColumnFormation(); });
}

ContainerBase* GroupMovementDoneEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    short* number = nullptr;
    if (!BusArgs(c, p, self, number, Source, __LINE__)) return nullptr;
    return self->GroupMovementDone(*number);
}

// The reports of a group retreat or attack: the payload tells which report it is and whose.
ContainerBase* GroupActionUnitDoneEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    // The four report messages share this handler, so the payload's type alone tells them apart.
    // Each payload keeps the unit number in a different field.
    if (const auto* m = PayloadValue<MoveReturnStruct>(p)) return self->GroupActionUnitDone(Leader::Report::Move, static_cast<std::int16_t>(m->unit));
    if (const auto* d = PayloadValue<MissileDebrisStruct>(p))
        return self->GroupActionUnitDone(Leader::Report::Fire, static_cast<std::int16_t>(d->wordB));
    if (const auto* e = PayloadValue<EndOWStruct>(p))
        return self->GroupActionUnitDone(Leader::Report::Segment, static_cast<std::int16_t>(e->value));
    if (const auto* x = PayloadValue<EliminateUnitData>(p))
        return self->GroupActionUnitDone(Leader::Report::Eliminated, static_cast<std::int16_t>(x->unit));
    // A payload of none of these types carries no unit number; -1 makes GroupActionUnitDone ignore
    // the call.
    return self->GroupActionUnitDone(Leader::Report::Eliminated, -1);
}

// Subscribing and unsubscribing both loop over this table, so a name added here is covered on both
// sides.
constexpr const char* ActionReports[] = {"MovementDone", "ReturnFromMissileFire", "EndOWSegment", "UnitEliminated"};

void Menu(Leader& l, int event, std::uint16_t id) {
    Container<BusMessage> item{BusMessage(id)};
    delete l.Send(BusMessage(event), &item);
}

} // namespace

// ---- subscriptions ----

void Leader::SubscribeGroupCommands() {
    // The offer depends on a real search: FindGroupMoveRegions answers 1 only when the group has
    // more than one region to go to. The handler and the menu item are switched together.
    if (FindGroupMoveRegions(0)) {
        Subscribe("LeaderGroupMove", GroupMoveEntry);
        Menu(*this, ENABLE_MENU_ITEM, 212);
    } else {
        Menu(*this, DISABLE_MENU_ITEM, 212);
    }
    if (FindGroupMoveRegions(1)) {
        Subscribe("LeaderGroupRoadMove", GroupRoadMoveEntry);
        Menu(*this, ENABLE_MENU_ITEM, 261);
    } else {
        Menu(*this, DISABLE_MENU_ITEM, 261);
    }
    // Once commands are used GroupHasActiveUnit gives 0, so this branch serves a leader that has
    // not yet spent anything.
    if (GroupHasActiveUnit()) {
        Subscribe("LeaderGroupRetreat", GroupRetreatEntry);
        Subscribe("LeaderGroupAttack", GroupAttackEntry);
        Subscribe("LeaderGroupRestoreMorale", GroupRestoreMoraleEntry);
        for (std::uint16_t item : {248, 259, 260}) Menu(*this, ENABLE_MENU_ITEM, item);
        Subscribe("LeaderGroupLineFormation", LineFormationEntry);
        Subscribe("LeaderGroupColumnFormation", ColumnFormationEntry);
    } else {
        for (std::uint16_t item : {248, 259, 260}) Menu(*this, DISABLE_MENU_ITEM, item);
        // GroupMove spends the commands and sets both of these flags. That lands a leader in the
        // middle of a group move here, where retreat is the one group command still offered.
        if (commandsExhausted && groupMoveMode) {
            Subscribe("LeaderGroupRetreat", GroupRetreatEntry);
            Menu(*this, ENABLE_MENU_ITEM, 248);
        }
    }
}

void Leader::UnsubscribeGroupCommands() {
    UnregisterNamedHandler("LeaderGroupMove", GroupMoveEntry);
    UnregisterNamedHandler("LeaderGroupRoadMove", GroupRoadMoveEntry);
    UnregisterNamedHandler("LeaderGroupRetreat", GroupRetreatEntry);
    UnregisterNamedHandler("LeaderGroupAttack", GroupAttackEntry);
    UnregisterNamedHandler("LeaderGroupRestoreMorale", GroupRestoreMoraleEntry);
    UnregisterNamedHandler("LeaderGroupLineFormation", LineFormationEntry);
    UnregisterNamedHandler("LeaderGroupColumnFormation", ColumnFormationEntry);
}

void Leader::SubscribeGroupMoveReports() { Subscribe("GroupMovementDone", GroupMovementDoneEntry); }

void Leader::SubscribeGroupActionReports() {
    for (const char* name : ActionReports) Subscribe(name, GroupActionUnitDoneEntry);
}

void Leader::UnsubscribeGroupActionReports() {
    for (const char* name : ActionReports) UnregisterNamedHandler(name, GroupActionUnitDoneEntry);
}

// ---- pieces shared by the commands ----

bool Leader::ConfirmGroupCommand(std::uint32_t title) {
    // The computer's leaders never see the dialog, and a player may have switched it off; both
    // count as a yes.
    if (!confirmGroupCommands || computerPlayed) return true;
    return GetUnitDialogs().ConfirmGroupCommand(ResourceText(title), *this) != 0;
}

void Leader::ShowAlmostFinished() {
    Container<std::string> name(GetName());
    PostNamed("LeaderAlmostDone", &name);
}

// The failure is counted before the computer's leader returns, because RollGroupCommand makes the
// next attempt easier by this count. Commentary, the dimmed command range and the end of the
// orders phase follow only for a human player.
void Leader::FailGroupCommand(const char* what) {
    ++failedGroupCommands;
    if (computerPlayed) return;
    Container<std::string> text(GetCommentaryName() + " failed to make a group " + what + ".");
    PostNamed("AddCommentary", &text);
    Container<List<short>> range(commandRangeRegions);
    Post(HALF_DEHIGHLIGHT_REGION, &range);
    PostEvent(INVALIDATE_VIEW);
    PostNamedEvent("EndOrdersPhase");
}

// Marks the leader's commands as spent and starts the application's wait state. The caller must
// call EndWait once its orders are out.
void Leader::BeginGroupCommand() {
    failedGroupCommands = 0;
    // With commandsUsed no longer 0, FindGroupMoveRegions and GroupHasActiveUnit both refuse a
    // second group command.
    commandsUsed = commands;
    commandsExhausted = 1;
    leaderOutOfCommands = 1;
    groupCommandMade = 1;
    ShowStatus(true);
    for (std::uint16_t item : {212, 261, 248, 259, 260}) Menu(*this, DISABLE_MENU_ITEM, item);
    if (Application* app = GetApplication()) app->BeginWait();
}

// Both lists grow at the tail in the same call, which keeps entry k of one matched with entry k of
// the other.
void Leader::AddPending(std::uint16_t unitNumber, Report kind) {
    groupMovedUnits.AddTail(static_cast<short>(unitNumber));
    pendingKinds.AddTail(static_cast<short>(kind));
}

// Walks both lists in step. With units 12, 12, 15 owing Move, Fire, Move, asking for 12 and Move
// gives 1.
int Leader::CountPending(std::uint16_t unitNumber, Report kind) const {
    int n = 0;
    for (Item<short>*e = groupMovedUnits.Head(), *k = pendingKinds.Head(); e && k; e = e->next, k = k->next)
        if (e->value == static_cast<short>(unitNumber) && k->value == static_cast<short>(kind)) ++n;
    return n;
}

// Takes back the newest matching debts until `before` of them remain: with 2 pending and before at
// 1, one goes. The value of before must not be negative, since with no match left there would be
// no item to remove.
void Leader::DropPending(std::uint16_t unitNumber, Report kind, int before) {
    while (CountPending(unitNumber, kind) > before) {
        Item<short>*hit = nullptr, *hitKind = nullptr;
        for (Item<short>*e = groupMovedUnits.Head(), *k = pendingKinds.Head(); e && k; e = e->next, k = k->next)
            if (e->value == static_cast<short>(unitNumber) && k->value == static_cast<short>(kind)) hit = e, hitKind = k;
        // The two items come from the same position, so removing both keeps the lists aligned.
        groupMovedUnits.RemoveItem(hit);
        pendingKinds.RemoveItem(hitKind);
    }
}

// Tells the progress log what the leader waits for, each debt written as unit/kind. An empty text
// goes out when nothing is pending.
void Leader::TellGroupWait() const {
    std::string units;
    for (Item<short>*e = groupMovedUnits.Head(), *k = pendingKinds.Head(); e && k; e = e->next, k = k->next)
        units += " " + std::to_string(e->value) + "/" + std::to_string(k->value);
    progress::Waits("leader " + GetName() + " #" + std::to_string(GetSerial()), units.empty() ? std::string() : "the group's reports of units" + units +
                                                                           (issuingOrders ? " (still ordering)" : ""));
}

// Called once the orders are out. Reports that arrived while orders were still being given could
// not end the command, so an empty list has to be noticed here. If debts remain, the handler of
// the last report ends it instead.
void Leader::SettlePending(bool moves) {
    issuingOrders = 0;
    TellGroupWait();
    if (!groupMovedUnits.IsEmpty()) return;
    if (moves) FinishGroupMove();
    else FinishGroupAction();
}

// The listener goes first, then a computer leader is told with its own unit number that the move
// is over. A group action ends with the same AIGroupMoveDone message.
void Leader::FinishGroupMove() {
    UnregisterNamedHandler("GroupMovementDone", GroupMovementDoneEntry);
    if (computerPlayed) {
        Container<short> self(static_cast<short>(GetUnitNum()));
        PostNamed("AIGroupMoveDone", &self);
    }
}

void Leader::FinishGroupAction() {
    UnsubscribeGroupActionReports();
    if (computerPlayed) {
        Container<short> self(static_cast<short>(GetUnitNum()));
        PostNamed("AIGroupMoveDone", &self);
    }
}

// A region number is column * 100 + row. From 1234 on a map of size 30 by 40, edge 1 gives 1200,
// edge 3 gives 3034, edge 5 gives 1240 and edge 7 gives 34. Another edge value gives the leader's
// own region.
std::uint16_t Leader::RetreatTarget() const {
    const std::uint16_t r = GetLocation();
    const Point size = landscape ? landscape->GetSize() : Point();
    switch (retreatEdge) {
    case 1: return static_cast<std::uint16_t>(r / 100 * 100);
    case 3: return static_cast<std::uint16_t>(size.x * 100 + r % 100);
    // The row past the map's last; a map of 100 rows has none that a number can name (row 100 of
    // a column is row 0 of the next), so its last row stands for it.
    case 5: return static_cast<std::uint16_t>(r / 100 * 100 + std::min<int>(size.y, 99));
    case 7: return static_cast<std::uint16_t>(r % 100);
    default: return r;
    }
}

// ---- group move ----

ContainerBase* Leader::GroupMove() {
    if (!ConfirmGroupCommand(168)) return nullptr;
    // The next call waits on the bus, and the battle may close meanwhile. The watch has to be
    // asked before the leader is used again.
    const BattleWatch watch(this);
    delete PostNamedEventAndWait("UnitDeselected");
    if (watch.Closed()) return nullptr;
    const int result = CanAttemptGroupMove();
    // An enemy next to the group stops the attempt here. No command is spent, and only the group
    // move item is switched off.
    if (result == 0) {
        Menu(*this, DISABLE_MENU_ITEM, 212);
        return nullptr;
    }
    for (std::uint16_t item : {212, 261, 259, 260}) Menu(*this, DISABLE_MENU_ITEM, item);
    const char* outcome = result == 3 ? " can do a full group move." : result == 2 ? " can do a one hex group move." : " failed to make a group move.";
    Container<std::string> text(GetCommentaryName() + outcome);
    PostNamed("AddCommentary", &text);
    if (result == 1) {
        Container<List<short>> range(commandRangeRegions);
        Post(HALF_DEHIGHLIGHT_REGION, &range);
        PostEvent(INVALIDATE_VIEW);
        ++failedGroupCommands;
        PostNamedEvent("EndOrdersPhase");
        return nullptr;
    }
    groupCommandMade = 1;
    // The mode must be on before OnSelectionConfirmed runs, because that method uses it to choose
    // between steering the group and an ordinary selection. Item 248, the retreat, was left
    // enabled above.
    groupMoveMode = 1;
    attackStep = 0;
    fullGroupMove = result == 3 ? 1 : 0;
    commandsUsed = commands;
    commandsExhausted = 1;
    leaderOutOfCommands = 1;
    ShowStatus(true);
    delete OnSelectionConfirmed();
    if (almostFinishedDialog) ShowAlmostFinished();
    return nullptr;
}

ContainerBase* Leader::GroupRoadMove() {
    // Set before the call because the destination search started from GroupMove reads it. It is
    // taken back below if group move mode is not on afterwards.
    roadMove = 1;
    delete GroupMove();
    if (!groupMoveMode) roadMove = 0;
    return nullptr;
}

// Settles one Move debt of the unit, then lets the arrived unit react: refacing, entry reaction
// fire, and after that either close combat or a formation change and fire.
ContainerBase* Leader::GroupMovementDone(std::int16_t unitNumber) {
    Item<short>* kind = pendingKinds.Head();
    Item<short>* entry = groupMovedUnits.Head();
    for (; entry && kind; entry = entry->next, kind = kind->next)
        if (entry->value == unitNumber && kind->value == static_cast<short>(Report::Move)) break;
    // A report that matches no Move debt is dropped whole, including the reactions below.
    if (!entry || !kind) return nullptr;
    groupMovedUnits.RemoveItem(entry);
    pendingKinds.RemoveItem(kind);
    progress::Step("leader " + GetName() + " heard GroupMovementDone " + std::to_string(unitNumber));
    TellGroupWait();
    // While orders are still going out an empty list proves nothing, since the next unit may add a
    // debt; SettlePending makes this check afterwards.
    if (groupMovedUnits.IsEmpty() && !issuingOrders) FinishGroupMove();

    VhUnit* unit = group ? group->FindUnit(static_cast<std::uint16_t>(unitNumber)) : nullptr;
    if (!unit || !unit->IsOnMap()) return nullptr;
    const std::uint16_t here = unit->GetLocation();
    const std::uint16_t allowance = unit->GetMovementAllowance(), left = unit->GetMovementPoints();
    // The payload gives the arrival region and the points spent: allowance 8 with 3 left gives 5.
    // If more is left than the allowance, 0 is sent instead of a wrapped unsigned number.
    Container<RefaceFromChargeStruct> reface(RefaceFromChargeStruct(here, static_cast<std::uint16_t>(allowance > left ? allowance - left : 0)));
    delete SendNamed("AttemptRefaceFromCharge", &reface);
    Container<short> region(static_cast<short>(here));
    delete SendNamed("EntryReactionFire", &region);
    // The map test is repeated because the reaction fire just sent may have taken the unit off. A
    // unit in enemy contact starts its segment and skips the formation change and fire below.
    if (landscape && unit->IsOnMap() && landscape->IsInEnemyContact(unit->GetLocation(), side, unit)) {
        unit->StartOWSegment();
        return nullptr;
    }
    delete SendNamed("AttemptChangeFormation", &region);
    MissileCapable* m = AsMissileCapable(unit);
    if (m && m->IsOnMap() && m->MayFireInFormation()) m->FireAtFrontEnemy();
    return nullptr;
}

// ---- group retreat ----

ContainerBase* Leader::GroupRetreat() {
    if (!ConfirmGroupCommand(170)) return nullptr;
    const BattleWatch watch(this);
    delete PostNamedEventAndWait("UnitDeselected");
    if (watch.Closed()) return nullptr;
    // Only a roll of 1 fails; 2 and 3 have the same effect for a retreat.
    if (RollGroupCommand() == 1) {
        FailGroupCommand("retreat");
        return nullptr;
    }
    BeginGroupCommand();
    DoGroupRetreat(RetreatTarget());
    // Ends the wait begun in BeginGroupCommand. It comes before the test of the watch so that the
    // application also leaves the wait state when the battle has closed.
    if (Application* app = GetApplication()) app->EndWait();
    if (watch.Closed()) return nullptr;
    if (!computerPlayed && almostFinishedDialog) {
        // In group move mode the same dialog may already be open from GroupMove, so closing it is
        // waited for before a new one is posted.
        if (groupMoveMode) delete PostNamedEventAndWait("CloseLeaderAlmostDoneDlg");
        ShowAlmostFinished();
    }
    return nullptr;
}

// Orders each able unit back on its own line, then moves the leader. Debts of an earlier command
// are dropped first, as they would keep this one from ending.
int Leader::DoGroupRetreat(std::uint16_t target) {
    groupMovedUnits.Clear();
    pendingKinds.Clear();
    // Listening before the orders go out: no report can slip past.
    SubscribeGroupActionReports();
    // Holds back the finish while orders go out: a first unit that reports at once would otherwise
    // empty the list and unsubscribe before the second is ordered.
    issuingOrders = 1;
    const BattleWatch watch(this);
    if (group && landscape) {
        // Each order waits on the bus, where a unit may leave the group (or the battle close).
        for (VhUnit* u : group->UnitsNow()) {
            if (watch.Closed()) return 0;
            if (!group->Holds(u) || u == this || !u->IsOnMap() || u->IsRouted() || u->IsRallyOrResupplyThisTurn()) continue;
            const auto toward = static_cast<std::uint32_t>(landscape->FacingTowards(u->GetLocation(), target));
            if (u->GetFacing() != toward) {
                Combat* c = AsCombat(u);
                // A unit facing elsewhere has to be able to wheel towards the target. If it
                // cannot, it gets no order and owes no report.
                if (!c || !c->CanWheelTo(toward)) continue;
                u->TurnTowards(toward);
            }
            const std::uint16_t at = u->GetLocation();
            // Each unit keeps its own lane. For edge 1 with target 1200, a unit at 1520 goes to
            // 1500, its column with the target's row. For edge 7 with target 34 it goes to 20, the
            // target's column with its own row.
            const std::uint16_t destination = retreatEdge == 1 || retreatEdge == 5 ? static_cast<std::uint16_t>(at / 100 * 100 + target % 100)
                                                                                   : static_cast<std::uint16_t>(target / 100 * 100 + at % 100);
            u->SaveLastSelectedRegion();
            // A unit whose move was refused owes no report: waiting for one would never end.
            Pend(u->GetUnitNum(), Report::Move, [&] { return u->MoveTowards(destination) != 0; });
            // Caps the leader at the slowest ordered unit before its own move below: 10 points
            // with units of 8 and 6 become 6.
            if (u->GetMovementAllowance() < movementPoints) movementPoints = u->GetMovementAllowance();
        }
    }
    if (watch.Closed()) return 0;
    Container<List<short>> range(commandRangeRegions);
    delete PostAndWait(HALF_DEHIGHLIGHT_REGION, &range);
    if (watch.Closed()) return 0;
    FaceGroup();
    MoveTowards(target);
    // With no unit under way (or all back already) nothing else would end the command.
    SettlePending(false);
    return 0;
}

// If unit 12 owes Move and Fire, a Fire report strikes off only the Fire debt, while its
// elimination strikes off both.
ContainerBase* Leader::GroupActionUnitDone(Report kind, std::int16_t unitNumber) {
    if (unitNumber == -1 || groupMovedUnits.IsEmpty()) return nullptr;
    bool removed = false;
    Item<short>* entry = groupMovedUnits.Head();
    Item<short>* owed = pendingKinds.Head();
    while (entry && owed) {
        // Both successors are read before a removal, so the walk does not lean on an item already
        // taken out.
        Item<short>* nextEntry = entry->next;
        Item<short>* nextOwed = owed->next;
        // An eliminated unit reports nothing more; any other report settles one debt of its kind.
        if (entry->value == unitNumber && (kind == Report::Eliminated || (!removed && owed->value == static_cast<short>(kind)))) {
            groupMovedUnits.RemoveItem(entry);
            pendingKinds.RemoveItem(owed);
            removed = true;
        }
        entry = nextEntry;
        owed = nextOwed;
    }
    if (removed) TellGroupWait();
    // Requiring a removal keeps a stray report from ending the action.
    if (removed && groupMovedUnits.IsEmpty() && !issuingOrders) FinishGroupAction();
    return nullptr;
}

// ---- group attack and group restore morale ----

ContainerBase* Leader::GroupAttack() {
    if (!ConfirmGroupCommand(169)) return nullptr;
    DoGroupAttack();
    return nullptr;
}

ContainerBase* Leader::DoGroupRestoreMorale() {
    if (!ConfirmGroupCommand(171)) return nullptr;
    const BattleWatch watch(this);
    delete PostNamedEventAndWait("UnitDeselected");
    if (watch.Closed()) return nullptr;
    if (RollGroupCommand() == 1) {
        FailGroupCommand("restore morale");
        return nullptr;
    }
    // Unlike a retreat, this command enters no debts and waits for no reports; it is over when the
    // loop ends.
    BeginGroupCommand();
    if (group) {
        ListIterator<VhUnit*> it(&group->GetUnits(), 0);
        VhUnit* u = nullptr;
        while (it.Next(u)) {
            Combat* c = AsCombat(u);
            // Units without cohesion hits have nothing to restore, and routed, rallying or
            // resupplying ones are passed over.
            if (!c || !c->IsOnMap() || c->IsRouted() || c->IsRallyOrResupplyThisTurn() || c->GetCohesionHits() == 0) continue;
            c->DoRestoreCohesion();
        }
    }
    if (Application* app = GetApplication()) app->EndWait();
    if (!computerPlayed && almostFinishedDialog) ShowAlmostFinished();
    return nullptr;
}
