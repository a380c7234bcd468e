/*
 * Counts what each side does in a battle by listening to the game's messages. Connect ties message
 * names to static handlers, which find the watch again from the component, read the payload by its
 * type and add to the tally in slot 0 (home) or 1 (visiting). The handlers also keep a note of
 * when each unit's attack target was set, so that a charge can be matched with the activation that
 * declared it. Notable events go to the story callback as text. StartFrom must run before changes
 * of objectives can be counted, and ListSilentLeaders before the silent leaders are read.
 */
#include "tools/runner/battle_watch.h"

#include "core/application.h"
#include "core/container.h"
#include "game/logic/game_records.h"
#include "game/logic/referee/game_control.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/units/combat.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "platform/clock.h"

#include <algorithm>

#include <utility>

namespace runner {

namespace {

// The layout of the combat results screen's number lists: each comes as a pair, the attackers'
// list and then the defenders'.
constexpr int HitsTakenList = 2;
// So the attackers' marks are list 8 and the defenders' list 9, just as hits are lists 2 and 3.
constexpr int BrokeList = 8;

// Gives null for a null component or one of another type, which is why the handlers test the
// result before using it.
BattleWatch* Self(Component* c) { return dynamic_cast<BattleWatch*>(c); }

constexpr int InfantryKind = 3, CavalryKind = 12, ArtilleryKind = 15, WagonKind = 17;
// Landscape codes: a major river's hex, a minor river along a hex side.
constexpr std::uint16_t MajorRiverCodes[2] = {4, 5};
constexpr std::uint16_t MinorRiverCode = 6;

// Gives the index into SideTally::charges: 0 for infantry and any kind not named here, 1 cavalry,
// 2 artillery, 3 wagons. The reports print the counts in this order.
int ChargeKindOf(int unitKind) {
    switch (unitKind) {
    case CavalryKind: return 1;
    case ArtilleryKind: return 2;
    case WagonKind: return 3;
    default: return 0;
    }
}

std::string Joined(const List<std::string>& names) {
    std::string out;
    for (const Item<std::string>* i = names.Head(); i; i = i->next) out += (out.empty() ? "" : ", ") + i->value;
    return out;
}

// Added up in an int, so that many short values cannot overflow.
int Sum(const List<short>& values) {
    int sum = 0;
    for (const Item<short>* i = values.Head(); i; i = i->next) sum += i->value;
    return sum;
}

// The names whose "broke" mark is set.
std::string Broken(const List<std::string>& names, const List<short>& broke) {
    std::string out;
    const Item<short>* b = broke.Head();
    // The two lists are walked in step and the shorter one ends the walk. Names A, B, C with marks
    // 0, 1, 1 give "B, C".
    for (const Item<std::string>* i = names.Head(); i && b; i = i->next, b = b->next)
        if (b->value) out += (out.empty() ? "" : ", ") + i->value;
    return out;
}

} // namespace

BattleWatch::BattleWatch(VhLogicalLayer& layer_, std::function<void(const std::string&)> story_)
    : Component("Battle Watch"), layer(layer_), story(std::move(story_)) {}

// The handlers return null, so the watch observes without answering a message. Three messages
// share OnOrder because each stands for one order to a unit, though their payloads differ in type.
void BattleWatch::Connect() {
    RegisterNamedHandler("DoMissileFire", OnVolley);
    RegisterNamedHandler("CombatResults", OnCombatResults);
    RegisterNamedHandler("UnitEliminated", OnEliminated);
    RegisterNamedHandler("UnitRouted", OnRouted);
    RegisterNamedHandler("GiveOrder", OnOrder);
    RegisterNamedHandler("MissileVolley", OnOrder);
    RegisterNamedHandler("CohesionRestored", OnRestore);
    RegisterNamedHandler("MovementDone", OnOrder);
    RegisterNamedHandler("AddCombatants", OnAttack);
    RegisterNamedHandler("AutomaticWin", OnAutomaticWin);
    RegisterNamedHandler("EndOfTurn", OnScoreTaken);
    RegisterNamedHandler("EndOfGame", OnScoreTaken);
    RegisterNamedHandler("BeginTurn", OnBeginTurn);
    RegisterNamedHandler("BeginLeaderOrdersPhase", OnActivation);
    // These three only refresh the notes on attack targets; the more often the watch looks, the
    // closer a note comes to the activation in which the target was really set.
    RegisterNamedHandler("ActivateLeader", OnLook);
    RegisterNamedHandler("EndOrdersPhase", OnLook);
    RegisterNamedHandler("UnitMovement", OnLook);
}

// Remembers for each unit its attack target and the activation in which that target was first
// seen.
void BattleWatch::NoteTargets() {
    for (const Item<Combat*>* i = layer.GetCombatUnits().Head(); i; i = i->next) {
        const Combat* c = i->value;
        if (!c) continue;
        const short target = c->GetAttackTarget();
        // No target any more: the note goes, so that choosing the same hex again later counts as a
        // new declaration.
        if (target == -1) {
            targets.erase(c->GetUnitNum());
            continue;
        }
        // try_emplace leaves an existing note alone. A target of 120 first seen in activation 4 is
        // still noted under 4 in activation 9; if it has changed to 121 by then, the note becomes
        // 121 under 9.
        auto [at, fresh] = targets.try_emplace(c->GetUnitNum(), TargetNote{target, activation});
        if (!fresh && at->second.target != target) at->second = TargetNote{target, activation};
    }
}

// Finds the activation a charge was declared in. A unit without a note, or one charging something
// other than its noted target, counts as declared now, and the caller then sees no difference.
int BattleWatch::DeclaringActivation(const CombatNameStruct& record) {
    const auto at = targets.find(record.attacker);
    if (at == targets.end()) return activation;
    // The charge of a stored target names its hex, or the hex of the two-hex defender standing
    // partly on it.
    const short target = at->second.target;
    // The note holds a signed short and the record an unsigned number; without the cast a hex
    // above 32767 would not compare equal.
    bool stored = record.target == static_cast<std::uint16_t>(target);
    for (const Item<unsigned short>* d = record.defenders.Head(); d && !stored; d = d->next)
        if (const VhUnit* u = layer.FindUnit(d->value))
            stored = u->GetLocation() == static_cast<std::uint16_t>(target) ||
                     (u->IsTwoHex() && u->GetSecondRegion() == static_cast<std::uint16_t>(target));
    if (!stored) return activation;
    // Copied before the erase, which makes the iterator invalid. The note is used up, so a later
    // charge is not judged by it.
    const int declared = at->second.activation;
    targets.erase(at);
    return declared;
}

ContainerBase* BattleWatch::OnActivation(Component* c, BusMessage, ContainerBase*) {
    if (BattleWatch* self = Self(c)) {
        // Before the counter moves on, so that targets set during the activation just finished are
        // booked under that one.
        self->NoteTargets();
        ++self->activation;
        // Before the first BeginTurn there is no turn to count for, and the activation is left out
        // of the counts per turn.
        if (!self->turnActivations.empty()) ++self->turnActivations.back();
    }
    return nullptr;
}

ContainerBase* BattleWatch::OnLook(Component* c, BusMessage, ContainerBase*) {
    if (BattleWatch* self = Self(c)) self->NoteTargets();
    return nullptr;
}

// Gives -1 for a nation that is neither side. Callers have to test for it before using the slot as
// an index into tally.
int BattleWatch::SlotOfNation(std::int32_t nation) const {
    const VhLogicalLayer::ScenarioSettings& s = layer.GetScenario();
    if (nation == s.homeNation) return 0;
    if (nation == s.visitingNation) return 1;
    return -1;
}

int BattleWatch::SlotOfUnit(std::uint16_t unit) const {
    const VhUnit* u = layer.FindUnit(unit);
    return u ? SlotOfNation(static_cast<std::int32_t>(u->GetSide())) : -1;
}

// Combat results carry names instead of unit numbers. If two units share a name, the first in the
// list decides the side.
int BattleWatch::SlotOfName(const std::string& name) const {
    for (const Item<Combat*>* i = layer.GetCombatUnits().Head(); i; i = i->next)
        if (i->value && i->value->GetName() == name) return SlotOfNation(static_cast<std::int32_t>(i->value->GetSide()));
    return -1;
}

std::string BattleWatch::SideName(int slot) const {
    const VhLogicalLayer::ScenarioSettings& s = layer.GetScenario();
    return slot == 0 ? s.homeName : slot == 1 ? s.visitingName : std::string("?");
}

std::string BattleWatch::TurnText() const { return "Turn " + std::to_string(TurnsBegun()) + ": "; }

void BattleWatch::Say(const std::string& line) {
    // Calling an empty std::function would throw, and the story callback is optional.
    if (story) story(TurnText() + line);
}

// Credits the leader of the active group, whoever commands the unit that got the order. Each
// leader is entered once.
void BattleWatch::NoteOrderGiver() {
    const Group* g = layer.GetActiveGroup();
    const Leader* l = g ? g->GetLeader() : nullptr;
    if (!l) return;
    const std::uint16_t n = l->GetUnitNum();
    if (std::find(orderGivers.begin(), orderGivers.end(), n) == orderGivers.end()) orderGivers.push_back(n);
}

void BattleWatch::ListSilentLeaders() {
    // Emptied first, so that calling this again does not list a leader twice.
    for (SideTally& t : tally) t.silentLeaders.clear();
    for (const Item<Group*>* i = layer.GetGroups().Head(); i; i = i->next) {
        const Group* g = i->value;
        const Leader* l = g ? g->GetLeader() : nullptr;
        // Leaders who are removed or have yet to arrive had no chance to give an order and are not
        // listed.
        if (!l || l->IsRemoved() || l->IsAwaitingArrival()) continue;
        if (std::find(orderGivers.begin(), orderGivers.end(), l->GetUnitNum()) != orderGivers.end()) continue;
        // One unit on the field that is not a leader is enough. A leader whose group has none is
        // passed over, as there was nobody to order.
        bool fighting = false;
        for (const Item<VhUnit*>* u = g->GetUnits().Head(); u && !fighting; u = u->next)
            fighting = u->value && !u->value->IsLeader() && !u->value->IsRemoved() && !u->value->IsAwaitingArrival();
        if (!fighting) continue;
        if (const int slot = SlotOfNation(static_cast<std::int32_t>(l->GetSide())); slot >= 0)
            tally[slot].silentLeaders.push_back(l->GetName());
    }
}

void BattleWatch::Heard(const std::string& line) {
    if (line.find("for being ordered again this turn") == std::string::npos) return;
    // The line names the unit; its side is found by the longest unit name it starts with.
    int slot = -1;
    // A shorter unit name may be part of a longer one, so the longest name found anywhere in the
    // line wins: for a line about "2 Bde Art" a unit called "2 Bde" matches as well, but is
    // beaten. Of equally long names the first stays.
    std::size_t best = 0;
    for (const Item<Combat*>* i = layer.GetCombatUnits().Head(); i; i = i->next) {
        if (!i->value) continue;
        const std::string& name = i->value->GetName();
        if (name.size() > best && line.find(name) != std::string::npos) {
            best = name.size();
            slot = SlotOfNation(static_cast<std::int32_t>(i->value->GetSide()));
        }
    }
    if (slot >= 0) ++tally[slot].reorderHits;
}

// Until this has run, holders is empty and LookAtObjectives has nothing to compare. startHolders
// keeps the first state while holders follows the battle.
void BattleWatch::StartFrom() {
    holders.clear();
    if (const GameControl* control = layer.GetGameControl())
        for (int k = 0; k < control->GetObjectiveCount(); ++k) holders.push_back(control->GetObjective(k).holder);
    startHolders = holders;
}

void BattleWatch::LookAtObjectives() {
    const GameControl* control = layer.GetGameControl();
    if (!control) return;
    // Bounded by both counts, since holders was sized when StartFrom ran.
    for (int k = 0; k < control->GetObjectiveCount() && k < static_cast<int>(holders.size()); ++k) {
        const Objective& o = control->GetObjective(k);
        if (o.holder == holders[k]) continue;
        // Updated even when the new holder is neither side. An objective that goes from home to
        // disputed and back, each seen at the end of a turn, therefore counts as taken once more;
        // a change undone within a turn is not noticed.
        holders[k] = o.holder;
        const int slot = SlotOfNation(o.holder);
        if (slot < 0) continue;
        ++tally[slot].objectivesTaken;
        std::string name;
        if (Application* app = GetApplication()) name = app->LoadResourceString(static_cast<std::uint32_t>(o.nameId));
        // Without an application or a text for the name, the objective is called by its number
        // counted from 1.
        if (name.empty()) name = "objective " + std::to_string(k + 1);
        Say(SideName(slot) + " took " + name + " (" + std::to_string(o.points) + " points)");
    }
}

ContainerBase* BattleWatch::OnVolley(Component* c, BusMessage, ContainerBase* p) {
    BattleWatch* self = Self(c);
    const MissileFireStruct* fire = PayloadValue<MissileFireStruct>(p);
    if (!self || !fire) return nullptr;
    self->NoteTargets();
    const VhUnit* u = self->layer.FindUnit(fire->unit);
    const int slot = u ? self->SlotOfNation(static_cast<std::int32_t>(u->GetSide())) : -1;
    if (slot < 0) return nullptr;
    ++self->tally[slot].volleys;
    // AsCombat takes a pointer that is not const, hence the cast; the unit is only read. A
    // battery's volley is counted in both volleys and batteryVolleys.
    if (const Combat* firer = AsCombat(const_cast<VhUnit*>(u)); firer && firer->GetUnitKind() == ArtilleryKind) ++self->tally[slot].batteryVolleys;
    return nullptr;
}

ContainerBase* BattleWatch::OnCombatResults(Component* c, BusMessage, ContainerBase* p) {
    BattleWatch* self = Self(c);
    const SingleCombatResult* r = PayloadValue<SingleCombatResult>(p);
    if (!self || !r) return nullptr;
    // The first attacker's name decides the side. If there is none or it is unknown, no side gets
    // the combat, but the story still tells it with "?" for the side.
    const int attacker = r->firstNames.Head() ? self->SlotOfName(r->firstNames.Head()->value) : -1;
    if (attacker >= 0) ++self->tally[attacker].shockCombats;
    std::string line = "shock: " + Joined(r->firstNames) + " (" + self->SideName(attacker) + ") against " +
                       Joined(r->secondNames) + "; hits " + std::to_string(Sum(r->numbers[HitsTakenList])) + " taken, " +
                       std::to_string(Sum(r->numbers[HitsTakenList + 1])) + " given";
    const std::string brokeA = Broken(r->firstNames, r->numbers[BrokeList]);
    const std::string brokeD = Broken(r->secondNames, r->numbers[BrokeList + 1]);
    if (!brokeD.empty()) line += "; broken: " + brokeD;
    if (!brokeA.empty()) line += "; attackers broken: " + brokeA;
    if (brokeA.empty() && brokeD.empty()) line += "; nobody broke";
    self->Say(line);
    return nullptr;
}

ContainerBase* BattleWatch::OnEliminated(Component* c, BusMessage, ContainerBase* p) {
    BattleWatch* self = Self(c);
    const EliminateUnitData* record = PayloadValue<EliminateUnitData>(p);
    if (!self || !record) return nullptr;
    const int slot = self->SlotOfNation(record->nation);
    if (slot < 0) return nullptr;
    const VhUnit* u = self->layer.FindUnit(record->unit);
    // The unit may no longer be found in the layer; its number then stands in for the name.
    const std::string name = u ? u->GetName() : "unit " + std::to_string(record->unit);
    // A state of -1 marks a fallen leader, who is counted apart from the lost units.
    if (record->state == -1) {
        ++self->tally[slot].leadersLost;
        self->Say(self->SideName(slot) + " leader fell: " + name);
    } else {
        ++self->tally[slot].unitsLost;
        self->Say(self->SideName(slot) + " lost " + name + " (" + std::to_string(record->points) + " points)");
    }
    return nullptr;
}

ContainerBase* BattleWatch::OnRouted(Component* c, BusMessage, ContainerBase* p) {
    BattleWatch* self = Self(c);
    const UnitRoutData* record = PayloadValue<UnitRoutData>(p);
    if (!self || !record) return nullptr;
    if (const int slot = self->SlotOfNation(record->nation); slot >= 0) ++self->tally[slot].routs;
    return nullptr;
}

ContainerBase* BattleWatch::OnOrder(Component* c, BusMessage, ContainerBase* p) {
    BattleWatch* self = Self(c);
    if (!self) return nullptr;
    self->NoteTargets();
    int unit = -1;
    // The messages sharing this handler carry the unit as an unsigned short, a short or a
    // MoveReturnStruct, so each type is tried in turn. Going through unsigned short keeps high
    // unit numbers from turning negative, which leaves -1 to mean that no type matched.
    if (const auto* u = PayloadValue<unsigned short>(p)) unit = *u;
    else if (const auto* s = PayloadValue<short>(p)) unit = static_cast<unsigned short>(*s);
    else if (const auto* m = PayloadValue<MoveReturnStruct>(p)) unit = m->unit;
    if (unit < 0) return nullptr;
    // A leader's own moves are no unit orders.
    if (const VhUnit* u = self->layer.FindUnit(static_cast<std::uint16_t>(unit)); !u || u->IsLeader()) return nullptr;
    if (const int slot = self->SlotOfUnit(static_cast<std::uint16_t>(unit)); slot >= 0) ++self->tally[slot].orders;
    // Noted even if the unit belongs to neither side and no tally was raised.
    self->NoteOrderGiver();
    return nullptr;
}

ContainerBase* BattleWatch::OnRestore(Component* c, BusMessage m, ContainerBase* p) {
    BattleWatch* self = Self(c);
    if (!self) return nullptr;
    // OnOrder may turn the message down, for a leader or an unknown unit. Comparing the order
    // counts before and after shows whether it was accepted, so a restore is counted only together
    // with its order.
    const SideTally before[2] = {self->tally[0], self->tally[1]};
    OnOrder(c, m, p);
    for (int s = 0; s < 2; ++s)
        if (self->tally[s].orders != before[s].orders) ++self->tally[s].restores;
    return nullptr;
}

ContainerBase* BattleWatch::OnAttack(Component* c, BusMessage, ContainerBase* p) {
    BattleWatch* self = Self(c);
    const CombatNameStruct* record = PayloadValue<CombatNameStruct>(p);
    if (!self || !record) return nullptr;
    VhUnit* u = self->layer.FindUnit(record->attacker);
    const int slot = u ? self->SlotOfNation(static_cast<std::int32_t>(u->GetSide())) : -1;
    if (slot < 0) return nullptr;
    SideTally& t = self->tally[slot];
    // A charge is an order too, and is counted here because its message does not go through
    // OnOrder.
    ++t.orders;
    self->NoteOrderGiver();
    const Combat* charger = AsCombat(u);
    // An attacker that is no Combat is put down as infantry, index 0.
    ++t.charges[ChargeKindOf(charger ? static_cast<int>(charger->GetUnitKind()) : InfantryKind)];
    // The targets are not looked at again first: if the unit's target were already cleared, that
    // would erase the note needed here. A target noted in activation 4 and charged in activation 9
    // counts as undeclared and is reported with both numbers.
    if (const int declared = self->DeclaringActivation(*record); declared != self->activation) {
        ++t.chargesUndeclared;
        const std::string line = "fault: " + u->GetName() + " charged hex " + std::to_string(record->target) +
                                 " in activation " + std::to_string(self->activation) + " on a charge declared in activation " +
                                 std::to_string(declared);
        t.undeclaredCharges.push_back(self->TurnText() + line);
        self->Say(line);
    }
    if (const VhLogicalLandscape* map = self->layer.GetLandscape()) {
        const std::uint16_t from = u->GetLocation();
        const bool inRiver = map->RegionHasFeature(from, MajorRiverCodes[0]) || map->RegionHasFeature(from, MajorRiverCodes[1]);
        // 0xFFFF is taken as no target hex, and then there is no hex side to test for a minor
        // river.
        const bool acrossRiver = record->target != 0xFFFF && map->HasEdgeBetween(from, record->target, MinorRiverCode);
        // Raised once for a charge, even if the unit both stands in a major river and crosses a
        // minor one.
        if (inRiver || acrossRiver) ++t.chargesFromWater;
    }
    return nullptr;
}

ContainerBase* BattleWatch::OnAutomaticWin(Component* c, BusMessage, ContainerBase*) {
    if (BattleWatch* self = Self(c)) self->automaticWin = true;
    return nullptr;
}

ContainerBase* BattleWatch::OnBeginTurn(Component* c, BusMessage, ContainerBase* p) {
    BattleWatch* self = Self(c);
    const short* turn = PayloadValue<short>(p);
    if (self && turn) self->turnBegun = *turn;
    // The start time and a fresh counter are added even without a turn number, so the two lists
    // stay equally long and the last entry of each belongs to the running turn.
    if (self) {
        self->turnStarts.push_back(GetTickCount());
        self->turnActivations.push_back(0);
    }
    return nullptr;
}

int BattleWatch::MostActivationsInATurn() const {
    // The empty case is tested first, because max_element would return the end of the list, which
    // must not be read.
    return turnActivations.empty() ? 0 : *std::max_element(turnActivations.begin(), turnActivations.end());
}

int BattleWatch::MostSecondsInATurn(std::uint32_t now) const {
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < turnStarts.size(); ++i) {
        // A turn lasts until the next one starts, and the last one until now. The unsigned
        // subtraction gives the right length even if the tick count wraps around in between.
        const std::uint32_t end = i + 1 < turnStarts.size() ? turnStarts[i + 1] : now;
        most = std::max(most, end - turnStarts[i]);
    }
    // Milliseconds are cut down to whole seconds, so 7999 becomes 7.
    return static_cast<int>(most / 1000);
}

ContainerBase* BattleWatch::OnScoreTaken(Component* c, BusMessage, ContainerBase*) {
    // Holders are compared only when a turn or the game ends, not with each move.
    if (BattleWatch* self = Self(c)) self->LookAtObjectives();
    return nullptr;
}

} // namespace runner
