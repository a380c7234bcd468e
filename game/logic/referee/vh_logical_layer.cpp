/*
 * Ties the battle's referee to the message bus and takes its battles apart again. Connect
 * registers one table of message names; the entry functions here turn a message's component and
 * payload into typed arguments and pass them to the layer's methods, while the other rows lead to
 * the flow and combat entries. Replies are newly made containers that the asker deletes. The
 * look-ups walk the nation, leader and group lists that unit creation and loading fill. Closing
 * has two stages: DeleteBattle moves the owned objects into a ClosedBattle and takes them off the
 * bus, and their deletion waits for the application's top level. CloseGame then empties the lists
 * and values that still described that battle.
 */
#include "game/logic/referee/vh_logical_layer.h"

#include "core/application.h"
#include "core/battle_progress.h"
#include "core/message_registry.h"
#include "game/logic/text_of.h"
#include "game/logic/referee/app_services.h"
#include "game/logic/referee/combat_entries.h"
#include "game/logic/referee/flow_entries.h"
#include "game/logic/referee/game_control.h"
#include "game/logic/vh_logical_landscape.h"
#include "game/units/group.h"
#include "game/units/missile_capable.h"

namespace {

// Source name given to the bus checks and assertions here, except in the scenario load, game save
// and game load entries, which pass their own.
constexpr const char* Source = "VHLOGI";

// For entries that take no payload or unpack it themselves. The result stays null unless
// BusReceiver fills it in, so callers test it before use; line is the calling entry's own line.
VhLogicalLayer* Layer(Component* c, int line) {
    VhLogicalLayer* self = nullptr;
    BusReceiver(c, self, Source, line);
    return self;
}

// The answer is 1 whether or not a battle is running; the layer is not consulted.
ContainerBase* CanTerminateEntry(Component*, BusMessage, ContainerBase*) { return new Container<short>(1); }

// The name is unpacked with TextOf instead of BusArgs, so the payload error is raised by hand, and
// only when the layer itself was found. Either failure leaves the stored name as it was.
ContainerBase* PlayerNameEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = Layer(c, __LINE__);
    std::string name;
    if (!self || !TextOf(p, name)) {
        if (self) Assert(0, kBadBusData, Source, __LINE__);
        return nullptr;
    }
    self->SetPlayerName(name);
    return nullptr;
}

ContainerBase* CloseGameEntry(Component* c, BusMessage, ContainerBase*) {
    if (VhLogicalLayer* self = Layer(c, __LINE__)) self->CloseGame();
    return nullptr;
}

ContainerBase* LoadScenarioEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    ScenarioInfoStruct* request = nullptr;
    if (!BusArgs(c, p, self, request, "VHLOG3", __LINE__)) return nullptr;
    // Loading tells each unit's creation on the bus and waits there, so the layer works from its
    // own copy of the request and does not depend on the sender's payload during those waits.
    const ScenarioInfoStruct copy = *request;
    self->OnLoadScenario(copy);
    return nullptr;
}

// A container comes back in every case. It holds null both when the layer is not found and when no
// group is active, so the asker must test the pointer inside it.
ContainerBase* ActiveGroupEntry(Component* c, BusMessage, ContainerBase*) {
    VhLogicalLayer* self = Layer(c, __LINE__);
    return new Container<Group*>(self ? self->GetActiveGroup() : nullptr);
}

ContainerBase* FindLeaderEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    short* group = nullptr;
    if (!BusArgs(c, p, self, group, Source, __LINE__)) return nullptr;
    // The region travels as a short: 0xFFFF, the answer for a group without a leader, arrives as
    // -1.
    return new Container<short>(static_cast<short>(self->FindLeaderRegion(*group)));
}

ContainerBase* ChangeFacingEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    ChangeFacingStruct* record = nullptr;
    if (!BusArgs(c, p, self, record, Source, __LINE__)) return nullptr;
    return self->OnChangeFacing(*record);
}

ContainerBase* TQHitEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    TQHitInfo* record = nullptr;
    if (!BusArgs(c, p, self, record, Source, __LINE__)) return nullptr;
    self->OnTQHit(*record);
    return nullptr;
}

ContainerBase* ShowOCREntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    short* value = nullptr;
    if (!BusArgs(c, p, self, value, Source, __LINE__)) return nullptr;
    self->SetShowOverallResults(static_cast<std::uint16_t>(*value));
    return nullptr;
}

// Does the layer's own bookkeeping for a unit that is gone; the similarly named "EliminateUnit"
// has a separate entry among the flow entries.
ContainerBase* UnitEliminatedEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    EliminateUnitData* record = nullptr;
    if (!BusArgs(c, p, self, record, Source, __LINE__)) return nullptr;
    self->OnUnitEliminated(*record);
    return nullptr;
}

// The payload carries a dialog pointer, so the unpacked argument is a pointer to that pointer.
ContainerBase* ArmyDetailsEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    EndTurnDlg** dialog = nullptr;
    if (!BusArgs(c, p, self, dialog, Source, __LINE__)) return nullptr;
    self->OnArmyDetails(*dialog);
    return nullptr;
}

ContainerBase* GetUnitByNumEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    short* number = nullptr;
    if (!BusArgs(c, p, self, number, Source, __LINE__)) return nullptr;
    // A short of -1 becomes 0xFFFF here. Unit numbers end at 32766, so it matches nothing and the
    // reply is a container holding null, not a missing reply.
    return new Container<VhUnit*>(self->FindUnit(static_cast<std::uint16_t>(*number)));
}

// Leaders and combat units share one number sequence, so a leader's number is a valid unit number
// but gives null here.
ContainerBase* GetCombatUnitByNumEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    short* number = nullptr;
    if (!BusArgs(c, p, self, number, Source, __LINE__)) return nullptr;
    return new Container<Combat*>(self->FindCombatUnit(static_cast<std::uint16_t>(*number)));
}

ContainerBase* GetLeaderByNumEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    short* number = nullptr;
    if (!BusArgs(c, p, self, number, Source, __LINE__)) return nullptr;
    return new Container<Leader*>(self->FindLeader(static_cast<std::uint16_t>(*number)));
}

ContainerBase* SaveGameEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    std::string* file = nullptr;
    if (!BusArgs(c, p, self, file, "VHLOG3", __LINE__)) return nullptr;
    std::string error;
    // A reply from this entry means that the save failed, and it carries the reason. The stock
    // sentence stands in for an empty reason, so the asker always has a text to show.
    if (!self->OnSaveGame(*file, error))
        return new Container<std::string>(error.empty() ? "The battle's part could not be written." : error);
    return nullptr;
}

ContainerBase* LoadGameEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    std::string* file = nullptr;
    if (!BusArgs(c, p, self, file, "VHLOG3", __LINE__)) return nullptr;
    self->OnLoadGame(*file);
    return nullptr;
}

// One row of the registration table. A non-zero fixedId ties the name to that message number; with
// 0 no number is requested for it.
struct HandlerRow {
    const char* name;
    BusHandler entry;
    std::uint16_t fixedId;
};

// Every game message the layer answers, in the order it registers them.
const HandlerRow Handlers[] = {
    {"FirstEliteInitiative", flow_entries::FirstEliteInitiative, 0},
    {"PlayerName", PlayerNameEntry, 0},
    {"ResolveOW", flow_entries::ResolveOW, 0},
    {"SaveGame", SaveGameEntry, 0},
    {"LoadGame", LoadGameEntry, 0},
    {"CloseGame", CloseGameEntry, 0},
    {"RaiseActiveFlags", flow_entries::RaiseActiveFlags, 0},
    {"LeaderActivated", flow_entries::LeaderActivated, 0},
    {"ActivateFreeUnits", flow_entries::ActivateFreeUnits, 0},
    {"BeginDeploymentPhase", flow_entries::BeginDeploymentPhase, 0},
    {"LeaderControl", flow_entries::LeaderControl, 0},
    {"InitializeScenario", flow_entries::InitializeScenario, 0},
    {"ReinitializeLeader", flow_entries::ReinitializeLeader, 0},
    {"GameOptions", flow_entries::GameOptions, 0},
    {"LoadScenario", LoadScenarioEntry, 0},
    {"ActiveGroup", ActiveGroupEntry, 0},
    {"AddCombatants", combat_entries::AddCombatants, 0},
    {"PerformShock", flow_entries::PerformShock, 0},
    {"CombatResults", flow_entries::CombatResults, 0},
    {"CombatDone", flow_entries::CombatDone, 0},
    {"GameOverview", flow_entries::GameOverview, 229},
    {"GameObjectives", flow_entries::GameObjectives, 197},
    {"UnitUndo", flow_entries::UnitUndo, 255},
    {"Undo", flow_entries::Undo, 0},
    {"BeginTurn", flow_entries::BeginTurn, 0},
    {"EndOfTurn", flow_entries::EndOfTurn, 0},
    {"EndOfGame", flow_entries::EndOfGame, 0},
    {"RoutingDone", flow_entries::ShockRoutingDone, 0},
    {"RoutPhase", flow_entries::RoutPhase, 0},
    {"FindLeader", FindLeaderEntry, 0},
    {"RemoveFromCombat", combat_entries::RemoveFromCombat, 0},
    {"ChangeFacing", ChangeFacingEntry, 0},
    {"EntryReactionFire", combat_entries::EntryReactionFire, 0},
    {"AttemptRefaceFromCharge", combat_entries::AttemptRefaceFromCharge, 0},
    {"AttemptChangeFormation", combat_entries::AttemptChangeFormation, 0},
    {"DoMissileFire", flow_entries::DoMissileFire, 0},
    {"ReplenishMissiles", flow_entries::ReplenishMissiles, 0},
    {"DoRestoreCohesion", flow_entries::DoRestoreCohesion, 0},
    {"DoLineColumn", flow_entries::DoLineColumn, 0},
    {"DoMountDismount", flow_entries::DoMountDismount, 0},
    {"DoLimberUnlimber", flow_entries::DoLimberUnlimber, 0},
    {"DoRout", flow_entries::DoRout, 0},
    {"DoColumnLine", flow_entries::DoColumnLine, 0},
    {"WoundedLeader", flow_entries::WoundedLeader, 0},
    {"FinishedLeader", flow_entries::FinishedLeader, 0},
    {"TQHit", TQHitEntry, 0},
    {"ShowOCR", ShowOCREntry, 0},
    {"EliminateUnit", flow_entries::EliminateUnit, 0},
    {"UsedThisTurn", flow_entries::UsedThisTurn, 0},
    {"UnitEliminated", UnitEliminatedEntry, 0},
    {"PursuitOffMap", flow_entries::PursuitOffMap, 0},
    {"ArmyDetails", ArmyDetailsEntry, 0},
    {"GetUnitByNum", GetUnitByNumEntry, 0},
    {"GetCombatUnitByNum", GetCombatUnitByNumEntry, 0},
    {"GetLeaderByNum", GetLeaderByNumEntry, 0},
    {"SomeCombatDone", flow_entries::SomeCombatDone, 0},
    {"LeaderResumed", flow_entries::LeaderResumed, 0},
    {"DoneViewingCombatResults", flow_entries::DoneViewingCombatResults, 0},
    {"IsLeaderFriendly", flow_entries::IsLeaderFriendly, 0},
};

// Messages that stay on the machine that raises them: never relayed to the network peer.
const char* const LocalMessages[] = {"CreateLeader", "LegalUnits", "LegalToShock", "DesignateShock", "EndOrdersPhase",
                                     "MovementDone", "UnitSelected", "UnitDeselected"};
// Kept apart from the first list because BEGIN_GAME, which is blocked by number and not by name,
// comes between the two in Connect.
const char* const LocalMessagesAfterBeginGame[] = {"BeginOWSegment", "EndOWSegment", "ResolveOW", "UnitOW",
                                                   "OWResolved", "Rally", "FinishLeader", "InitLeader",
                                                   "FindLeader", "ActiveGroup", "GetUnitByNum", "GetCombatUnitByNum"};

// Serves combat units and leaders alike. An empty list gives null.
template <class T> T* FirstByNumber(const List<T*>& list, std::uint16_t number) {
    for (Item<T*>* i = list.Head(); i; i = i->next)
        if (i->value->GetUnitNum() == number) return i->value;
    return nullptr;
}

// The comparison is exact, including case. Unit creation does not refuse duplicate names, so with
// two units of the same name the one earlier in the list is found.
template <class T> T* FirstByName(const List<T*>& list, const std::string& name) {
    for (Item<T*>* i = list.Head(); i; i = i->next)
        if (i->value->GetName() == name) return i->value;
    return nullptr;
}

} // namespace

VhLogicalLayer::VhLogicalLayer(const char* layerName) : LogicalLayer(layerName ? layerName : "Varnhold LogicalLayer Bus") {}

// With an application running, DeleteBattle only sets the battle aside, so the second call is
// needed to delete it, together with battles closed earlier, before the layer itself is gone.
VhLogicalLayer::~VhLogicalLayer() {
    DeleteBattle();
    DeleteClosedBattles();
}

void VhLogicalLayer::Connect() {
    LogicalLayer::Connect();
    RegisterHandler(CAN_TERMINATE, CanTerminateEntry);
    for (const HandlerRow& row : Handlers) {
        // The number is tied to the name before the handler is registered under that name, so that
        // the handler belongs to the fixed number: "UnitUndo", for example, is bound to 255 first.
        if (row.fixedId) RegisterMessageId(row.fixedId, row.name);
        RegisterNamedHandler(row.name, row.entry);
    }
    for (const char* name : LocalMessages) BlockRelayedNamedEvent(name, 2);
    BlockRelayedEvent(BEGIN_GAME, 2);
    for (const char* name : LocalMessagesAfterBeginGame) BlockRelayedNamedEvent(name, 2);
}

// The order of the two searches does not change the result: numbers come from one sequence, so at
// most one unit or leader carries a given number.
VhUnit* VhLogicalLayer::FindUnit(std::uint16_t number) const {
    if (Combat* c = FindCombatUnit(number)) return c;
    return FirstByNumber(leaders, number);
}

// Searches the two nation lists instead of the list of all combat units. Creation files each
// combat unit in exactly one of them, so together they cover the same units.
Combat* VhLogicalLayer::FindCombatUnit(std::uint16_t number) const {
    if (Combat* c = FirstByNumber(secondNationCombat, number)) return c;
    return FirstByNumber(firstNationCombat, number);
}

Leader* VhLogicalLayer::FindLeader(std::uint16_t number) const { return FirstByNumber(leaders, number); }

// The second nation is searched first: when both sides have a unit of this name, the second
// nation's is returned.
Combat* VhLogicalLayer::FindCombatUnitByName(const std::string& name) const {
    if (Combat* c = FirstByName(secondNationCombat, name)) return c;
    return FirstByName(firstNationCombat, name);
}

Leader* VhLogicalLayer::FindLeaderByName(const std::string& name) const { return FirstByName(leaders, name); }

Group* VhLogicalLayer::FindGroup(std::int16_t number) const {
    for (Item<Group*>* i = groups.Head(); i; i = i->next)
        if (i->value->GetNumber() == number) return i->value;
    return nullptr;
}

// A leader still waiting to arrive has the location 0xFFFF, so that answer can mean either that no
// leader has this group or that its leader is not on the map yet.
std::uint16_t VhLogicalLayer::FindLeaderRegion(std::int16_t groupNumber) const {
    for (Item<Leader*>* i = leaders.Head(); i; i = i->next)
        if (i->value->GetGroupNumber() == groupNumber) return i->value->GetLocation();
    return 0xFFFF;
}

// The asker gets a number even when nothing was turned: Rotate's result for a known unit,
// otherwise 0.
ContainerBase* VhLogicalLayer::OnChangeFacing(const ChangeFacingStruct& record) {
    VhUnit* unit = FindUnit(record.unit);
    // A number no unit has (a damaged or stale relay) turns nothing.
    const short answer = unit ? unit->Rotate(static_cast<std::uint32_t>(record.turn), record.mode) : 0;
    return new Container<short>(answer);
}

// Only combat units take these hits; a leader's number or an unknown one is ignored.
void VhLogicalLayer::OnTQHit(const TQHitInfo& record) {
    if (Combat* unit = FindCombatUnit(record.unit)) unit->ApplyCohesionHits(record.hits, record.value);
}

// Cuts both ends of the link between a combat unit and its group. The unit stays in the layer's
// own lists, so look-ups by number still find it and it is deleted only with the battle.
void VhLogicalLayer::OnUnitEliminated(const EliminateUnitData& record) {
    VhUnit* unit = FindUnit(record.unit);
    if (!unit || !unit->IsCombatUnit()) return;
    Group* group = FindGroup(unit->GetGroupNumber());
    if (!group) return;
    group->RemoveUnit(unit);
    unit->SetGroup(nullptr);
}

// Side 1 of the dialog shows the first nation; every other value shows the second.
void VhLogicalLayer::OnArmyDetails(EndTurnDlg* dialog) {
    GameAppServices& services = AppServices();
    if (services.PressedArmySide(dialog) == 1) services.RunArmyDetails(dialog, firstNationCombat, firstNationLeaders);
    else services.RunArmyDetails(dialog, secondNationCombat, secondNationLeaders);
}

// Ownership passes from the layer to a ClosedBattle before anything is detached or deleted, so
// code that runs meanwhile finds the layer without a battle instead of half of one.
void VhLogicalLayer::DeleteBattle() {
    ClosedBattle battle;
    for (Component* player : {computerPlayerB, computerPlayerA})
        if (player) battle.computerPlayers.push_back(player);
    computerPlayerA = computerPlayerB = nullptr;
    // Only the close of a battle ends the watches of battle code: one heard with no battle (at the
    // main menu) would end those of the next battle's code begun before it. A load holds its map
    // before its first wait.
    const bool closesABattle = !battle.computerPlayers.empty() || !groups.IsEmpty() || !leaders.IsEmpty() ||
                               !combatUnits.IsEmpty() || landscape || gameControl;
    // Objects are gathered only from the owning lists. The nation lists hold the same pointers,
    // and gathering from them as well would delete each unit twice.
    for (Item<Group*>* i = groups.Head(); i; i = i->next) battle.groups.push_back(i->value);
    for (Item<Leader*>* i = leaders.Head(); i; i = i->next) battle.leaders.push_back(i->value);
    for (Item<Combat*>* i = combatUnits.Head(); i; i = i->next) battle.units.push_back(i->value);
    groups.Clear();
    leaders.Clear();
    combatUnits.Clear();
    battle.landscape = landscape;
    battle.control = gameControl;
    landscape = nullptr;
    gameControl = nullptr;
    // Counted after the lists and pointers are emptied, so code whose watch reports the close
    // finds no battle left in the layer.
    if (closesABattle) CountBattleClosed();
    // Whatever the closed battle's code waited for, nobody waits for it now.
    progress::Reset();
    battle.TakeOffTheBus();
    Application* app = GetApplication();
    if (!app) {
        battle.Delete();
        return;
    }
    // Several battles can gather here before the top level is reached. If two are closed in a row,
    // the first callback deletes both and the second finds an empty list.
    closedBattles.push_back(std::move(battle));
    app->LeaveForTopLevel(Callback(this, DeleteClosedBattlesEntry));
}

// A static function, because the callback takes a handler's signature; the cast finds the layer
// again from the component passed in.
ContainerBase* VhLogicalLayer::DeleteClosedBattlesEntry(Component* c, BusMessage, ContainerBase*) {
    if (auto* self = dynamic_cast<VhLogicalLayer*>(c)) self->DeleteClosedBattles();
    return nullptr;
}

void VhLogicalLayer::DeleteClosedBattles() {
    // Taken out first: a battle's deletion may not add to the list it is deleted from.
    std::vector<ClosedBattle> closed = std::move(closedBattles);
    closedBattles.clear();
    for (ClosedBattle& battle : closed) battle.Delete();
}

// Gathers the battle's components while they all still exist. Groups are not among them; they are
// handled only in Delete. Without an application there are no posted tasks to forget, and
// detaching is all that happens.
void VhLogicalLayer::ClosedBattle::TakeOffTheBus() {
    std::vector<Component*> components(computerPlayers.begin(), computerPlayers.end());
    components.insert(components.end(), leaders.begin(), leaders.end());
    components.insert(components.end(), units.begin(), units.end());
    if (landscape) components.push_back(landscape);
    if (control) components.push_back(control);
    Application* app = GetApplication();
    // Off the bus a component hears nothing more; what it posted and was not yet delivered was
    // said for this battle and goes with it.
    for (Component* c : components) {
        c->DetachFromBus();
        if (app) app->ForgetTasksFrom(c);
    }
}

// The order matters: the computer players hold the unit lists and the map, so they go while those
// still exist. The map and the control may be null, which delete accepts. The pointers are not
// reset, so this may run only once for each record.
void VhLogicalLayer::ClosedBattle::Delete() {
    for (Component* player : computerPlayers) delete player;
    for (Group* g : groups) delete g;
    for (Leader* l : leaders) delete l;
    for (Combat* u : units) delete u;
    delete landscape;
    delete control;
}

// Returns the layer to its state between battles. DeleteBattle comes first because it needs the
// owning lists to find the objects. The player's name, the computer-control values and the
// overall-results choice are not touched and carry over to the next battle.
void VhLogicalLayer::CloseGame() {
    DeleteBattle();
    // What the layer posted for the battle and was not yet delivered (a combat's results and
    // animation, the end of an activation) goes with it, but the close itself, if the layer
    // passed it on, still reaches everyone. The combat results' tick goes too: it would end the
    // closed battle's activation, or the next battle's.
    if (Application* app = GetApplication()) app->ForgetTasksFrom(this, BusMessage(RegisterMessage("CloseGame")));
    StopCombatResultsTick();
    // These lists only refer to units and leaders owned through the lists of all combat units and
    // all leaders. Clearing them deletes nothing, but it keeps look-ups from returning units of
    // the closed battle.
    secondNationCombat.Clear();
    firstNationCombat.Clear();
    firstNationLeaders.Clear();
    secondNationLeaders.Clear();
    furtherLeaders.Clear();
    localLeaders.Clear();
    // Its leaders went with the battle: kept, the list would name freed leaders, whose places the
    // next battle's leaders may take.
    computerLeaders.Clear();
    // The cursor walks the list of all combat units, which DeleteBattle has just emptied, so it
    // must not stay on an item of the old list.
    unitCursor.Restart();
    currentCombats.Clear();
    ResetShockPhase();
    missileUnits.Clear();
    bookkeepingD.Clear();
    combatResults.Clear();
    // The undo record belongs to the unit class, not to one unit, so deleting the units would not
    // clear it.
    VhUnit::ClearUndo();
    // The next battle's units are numbered from 0 again, in the order of its file.
    nextUnitNumber = 0;
    regionOffset = 0xFFFF;
    // With -1 no side matches: sides are 0 or 1 after translation, so until the next battle sets
    // its nations neither is taken for the first or the second.
    firstNation = secondNation = -1;
    firstRetreatEdge = otherRetreatEdge = 0;
    scriptName.clear();
    reserved = nullptr;
    // Only the reference is dropped; the group itself belongs to the closed battle and is deleted
    // with it.
    activeGroup = nullptr;
    // An empty table makes TranslateNation fall back to the nation's low byte, where only 0 and 1
    // are accepted. Pairs left here would go on rewriting nations until a new table replaced them.
    translation.clear();
    // Creation compares arrival turns with this value. If turn 9 were left over, a combat unit due
    // on turn 4 would count as already arrived and be placed at once; from turn 0 it is held back,
    // since 4 is greater than 0.
    currentTurn = 0;
    scenario = ScenarioSettings();
    // Like the undo record, the option words are kept by the unit class and would outlast the
    // battle's units.
    VhUnit::ClearOptionWords();
}
