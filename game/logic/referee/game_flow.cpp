// The layer's answers to the game's flow: who plays which side, the game options, the set-up of
// a scenario's players, each leader's activation, the elite initiative, the pause after combat;
// the turn's and the battle's screens, deployment and the rout phase; and the relays that carry
// a unit's state changes to every machine, with the undo of a unit's last action.
#include "core/absent_payload.h"
#include "game/logic/referee/vh_logical_layer.h"

#include "core/application.h"
#include "game/logic/game_random.h"
#include "game/logic/referee/app_services.h"
#include "game/logic/referee/computer_player.h"
#include "game/logic/referee/flow_entries.h"
#include "game/logic/referee/game_control.h"
#include "game/logic/text_of.h"
#include "game/logic/vh_logical_landscape.h"
#include "game/units/group.h"
#include "game/units/unit_types.h"

#include <algorithm>
#include <cstdio>

namespace {

// A saved game may carry any finite factor; a target past the 16-bit range saturates instead of
// wrapping into a negative (or undefined) value.
std::int16_t ScaledTarget(std::int32_t target, float factor) {
    // The product is formed in double and clamped before the cast, which drops any fraction: 25 *
    // 1.5 gives 37.5 and returns 37, while 30000 * 2 gives 60000 and returns 32767.
    const double v = static_cast<double>(target) * static_cast<double>(factor);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

constexpr const char* FlowSource = "VHLOG3";
constexpr const char* ScreenSource = "VHLOG5";

template <class T> bool Args(Component* c, ContainerBase* p, VhLogicalLayer*& self, T*& value, const char* source, int line) {
    return BusArgs(c, p, self, value, source, line);
}

// Returns null when BusReceiver leaves self unset, so each caller must test the result before
// using it.
VhLogicalLayer* Receiver(Component* c, const char* source, int line) {
    VhLogicalLayer* self = nullptr;
    BusReceiver(c, self, source, line);
    return self;
}

// The receiver is resolved first, so the bad-data assertion is raised only when a layer was found
// but its payload gave no text. On false, self may still be set, so callers must go by the return
// value.
bool TextArgs(Component* c, ContainerBase* p, VhLogicalLayer*& self, std::string& text, int line) {
    self = Receiver(c, FlowSource, line);
    if (self && TextOf(p, text)) return true;
    if (self) Assert(0, kBadBusData, FlowSource, line);
    return false;
}

// Erases every occurrence of the mark, searching from the start again after each erase. The mark
// must not be empty: an empty string is found at position 0 each time, and erasing nothing would
// never end the loop.
std::string StripMark(std::string name) {
    const std::string mark = Leader::ReplacementMark;
    for (std::size_t at; (at = name.find(mark)) != std::string::npos;) name.erase(at, mark.size());
    return name;
}

// Takes over "RoutingDone" from flow_entries::ShockRoutingDone for the length of the rout phase.
// OnRoutPhase registers it, and the last awaited completion swaps the shock handler back in.
ContainerBase* RoutPhaseRoutingDoneEntry(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    short* unit = nullptr;
    if (!Args(c, p, self, unit, ScreenSource, __LINE__)) return nullptr;
    self->OnRoutPhaseRoutingDone(*unit);
    return nullptr;
}

// Registered only between the end of the deployment view and the first "ShowDeployments" that
// follows it; OnShowDeployments takes it off again.
ContainerBase* ShowDeploymentsEntry(Component* c, BusMessage, ContainerBase*) {
    if (VhLogicalLayer* self = Receiver(c, ScreenSource, __LINE__)) self->OnShowDeployments();
    return nullptr;
}

// The address of this function is also the timer's key: OnDoneViewingCombatResults,
// StopCombatResultsTick and FinishViewingCombatResults all remove the timer by naming it.
ContainerBase* FinisherTick(Component* c, BusMessage, ContainerBase*) {
    if (VhLogicalLayer* self = Receiver(c, FlowSource, __LINE__)) self->FinishViewingCombatResults();
    return nullptr;
}

} // namespace

// ---- entries ----

namespace flow_entries {

// Defines a handler that ignores its payload and makes one call on the layer. __LINE__ expands to
// the line where the macro is used, so an assertion points at the entry concerned and not at this
// definition.
#define VH_NO_PAYLOAD(name, source, call)                                                                                    \
    ContainerBase* name(Component* c, BusMessage, ContainerBase*) {                                                         \
        if (VhLogicalLayer* self = Receiver(c, source, __LINE__)) self->call;                                               \
        return nullptr;                                                                                                      \
    }
// Defines a handler that needs a payload of the given type; without one, call is not run. The call
// text may hold several statements split by semicolons, but a comma outside parentheses would
// split the macro argument.
#define VH_WITH(name, type, source, call)                                                                                    \
    ContainerBase* name(Component* c, BusMessage, ContainerBase* p) {                                                       \
        VhLogicalLayer* self = nullptr;                                                                                      \
        type* value = nullptr;                                                                                               \
        if (!Args(c, p, self, value, source, __LINE__)) return nullptr;                                                      \
        call;                                                                                                                \
        return nullptr;                                                                                                      \
    }

VH_NO_PAYLOAD(LeaderControl, FlowSource, OnLeaderControl())
ContainerBase* GameOptions(Component* c, BusMessage, ContainerBase* p) {
    // There are two kinds of answer: null means that the request itself failed, with no receiver
    // or a bad payload, while a short of 0 means that the dialog ran and was not accepted.
    VhLogicalLayer* self = Receiver(c, FlowSource, __LINE__);
    if (!self) return nullptr;
    // An event posted without a value means 1 (this copy chooses), never the 0 of the empty
    // payload (the other player chooses).
    short v = 1;
    // Absence is tested before extraction, so a missing payload keeps the default of 1 and only a
    // payload that is present but of the wrong type is asserted and refused.
    if (!PayloadAbsent(p) && !ExtractData(p, v)) {
        Assert(0, kBadBusData, FlowSource, __LINE__);
        return nullptr;
    }
    // The answer tells the asker whether the options were taken (the dialog ended with OK): a
    // network game's set-up ends when its player left the dialog instead.
    return new Container<short>(self->OnGameOptions(v) ? 1 : 0);
}
VH_WITH(InitializeScenario, TeamInfoStruct, FlowSource, self->OnInitializeScenario(*value))
VH_WITH(ReinitializeLeader, LeaderInfo, FlowSource, self->OnReinitializeLeader(*value))
VH_NO_PAYLOAD(RaiseActiveFlags, FlowSource, OnRaiseActiveFlags())
ContainerBase* LeaderActivated(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    std::string name;
    if (TextArgs(c, p, self, name, __LINE__)) self->OnLeaderActivated(name, false);
    return nullptr;
}
ContainerBase* LeaderResumed(Component* c, BusMessage, ContainerBase* p) {
    // Goes the same way as LeaderActivated except for the flag, which makes OnLeaderActivated
    // leave out the autosave for a human leader.
    VhLogicalLayer* self = nullptr;
    std::string name;
    if (TextArgs(c, p, self, name, __LINE__)) self->OnLeaderActivated(name, true);
    return nullptr;
}
ContainerBase* FirstEliteInitiative(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    short* number = nullptr;
    if (!Args(c, p, self, number, FlowSource, __LINE__)) return nullptr;
    return self->OnFirstEliteInitiative(*number);
}
VH_NO_PAYLOAD(CombatDone, FlowSource, OnCombatDone())
VH_NO_PAYLOAD(DoneViewingCombatResults, FlowSource, OnDoneViewingCombatResults())
VH_WITH(BeginTurn, short, ScreenSource, self->OnBeginTurn(*value))
VH_WITH(CombatResults, SingleCombatResult, ScreenSource, self->OnCombatResults(*value))
VH_NO_PAYLOAD(GameOverview, ScreenSource, OnGameOverview())
VH_NO_PAYLOAD(GameObjectives, ScreenSource, OnGameObjectives())
VH_WITH(EndOfTurn, EndOfGameResults, ScreenSource, self->OnEndOfTurn(*value))
VH_WITH(EndOfGame, EndOfGameResults, ScreenSource, self->OnEndOfGame(*value))
VH_NO_PAYLOAD(BeginDeploymentPhase, ScreenSource, OnBeginDeploymentPhase())
VH_NO_PAYLOAD(ActivateFreeUnits, ScreenSource, OnActivateFreeUnits())
VH_WITH(RoutPhase, short, ScreenSource, (void)*value; self->OnRoutPhase())
VH_WITH(DoRout, RoutInfo, ScreenSource, self->OnDoRout(*value))

// Relays: the unit of the record's number takes the state change; a number that names no unit of
// the kind the relay needs changes nothing.
VH_WITH(DoMissileFire, MissileFireStruct, ScreenSource,
        if (MissileCapable* m = AsMissileCapable(self->FindCombatUnit(value->unit))) m->DoMissileFire(value->fire))
VH_WITH(DoRestoreCohesion, RestoreCohesionInfo, ScreenSource,
        if (Combat* u = self->FindCombatUnit(value->unit)) u->RestoreCohesion(value->value))
VH_WITH(DoLineColumn, LineColumnInfo, ScreenSource,
        if (MissileCapable* m = AsMissileCapable(self->FindCombatUnit(value->unit))) m->SetFormation(value->first, value->order, value->second))
VH_WITH(DoMountDismount, MountDismountInfo, ScreenSource,
        if (auto* u = self->FindCombatUnit(value->unit); u && u->GetUnitKind() == CavalryKind) static_cast<LightCav*>(u)->SetMounted(value->order))
VH_WITH(DoLimberUnlimber, LimberUnlimberInfo, ScreenSource,
        if (auto* u = self->FindCombatUnit(value->unit); u && u->GetUnitKind() == ArtilleryKind) static_cast<Artillery*>(u)->SetLimbered(value->order))
VH_WITH(WoundedLeader, WoundedLeaderInfo, ScreenSource, if (Leader* l = self->FindLeader(value->leader)) l->Wound(value->word))
VH_WITH(FinishedLeader, short, ScreenSource, if (Leader* l = self->FindLeader(static_cast<std::uint16_t>(*value))) l->SetFinished())
VH_WITH(EliminateUnit, short, ScreenSource,
        if (VhUnit* u = self->FindUnit(static_cast<std::uint16_t>(*value)); u && !u->IsRemoved()) u->RemoveFromPlay())
VH_WITH(UsedThisTurn, short, ScreenSource, if (VhUnit* u = self->FindUnit(static_cast<std::uint16_t>(*value))) u->SetUsedThisTurn(1))
VH_WITH(ReplenishMissiles, ReplenishMissilesInfo, ScreenSource,
        if (MissileCapable* m = AsMissileCapable(self->FindUnit(value->unit))) m->ReplenishMissiles(value->value))
VH_WITH(PursuitOffMap, PursuitInfo, ScreenSource,
        if (VhUnit* u = self->FindUnit(value->unit)) {
            // The order matters: the unit is removed from the group's list while GetGroup still
            // leads to that group, and only then is its own pointer cleared. Clearing first would
            // leave the group listing a unit that no longer belongs to it.
            u->SetRetreatEdge(value->edge);
            if (Group* g = u->GetGroup()) g->RemoveUnit(u);
            u->SetGroup(nullptr);
        })
VH_WITH(DoColumnLine, short, ScreenSource, self->FindUnit(static_cast<std::uint16_t>(*value)))
ContainerBase* IsLeaderFriendly(Component* c, BusMessage, ContainerBase* p) {
    VhLogicalLayer* self = nullptr;
    // The payload itself holds a Leader pointer, so the argument arrives as a pointer to a
    // pointer. The inner one may be null, which IsLeaderFriendly answers with 0.
    Leader** leader = nullptr;
    if (!Args(c, p, self, leader, ScreenSource, __LINE__)) return nullptr;
    return new Container<short>(self->IsLeaderFriendly(*leader));
}
VH_NO_PAYLOAD(UnitUndo, ScreenSource, OnUnitUndo())
VH_WITH(Undo, UndoStruct, ScreenSource, self->OnUndo(*value))
VH_WITH(ResolveOW, OWStruct, ScreenSource, self->OnResolveOW(*value))

#undef VH_NO_PAYLOAD
#undef VH_WITH
} // namespace flow_entries

// ---- players, options, set-up ----

void VhLogicalLayer::OnLeaderControl() {
    // In mode 2 no dialog is shown and neither side is given to the computer. In other modes the
    // flags change only when the dialog returns true; otherwise the earlier choice stands.
    if (AppServices().GetGameMode() == 2) {
        computerControl[0] = computerControl[1] = 0;
        return;
    }
    std::uint16_t a = 0, b = 0;
    if (AppServices().RunLeaderControlDialog(a, b)) computerControl[0] = a, computerControl[1] = b;
}

bool VhLogicalLayer::OnGameOptions(std::int16_t deploymentChoice) {
    // Mode 1 forces the turn limit choice before the dialog is given it. The member keeps the
    // value 1 even if the dialog is then cancelled.
    if (AppServices().GetGameMode() == 1) turnLimitChoice = 1;
    GameAppServices::GameOptions options;
    // The dialog fills a local record, so a cancelled dialog leaves the difficulty, deployment,
    // turn limit and fog members as they were.
    if (!AppServices().RunGameOptionsDialog(computerControl[0] != 0, deploymentChoice, turnLimitChoice, options)) return false;
    difficulty[0] = options.difficulty0;
    difficulty[1] = options.difficulty1;
    difficultyDeployment = options.defaultDeployment;
    turnLimitsWord = options.turnLimits;
    fogOfWarWord = options.fogOfWar;
    return true;
}

void VhLogicalLayer::OnInitializeScenario(const TeamInfoStruct& teams) {
    // Expects the leader and unit lists, the computer flags and the options to be in place
    // already, since they are read here to hand out control, find the dividing line and fill the
    // game control.
    const std::int32_t home = scenario.homeNation, visiting = scenario.visitingNation;
    // The computer flags are indexed by nation. A nation outside 0 and 1 counts as played by a
    // human, which also keeps the index inside the array.
    const auto flag = [&](std::int32_t nation) { return nation >= 0 && nation < 2 ? computerControl[nation] : 0; };
    // A second initialisation replaces the computer side's leaders: kept, the list would hold
    // each of them twice, or the other side's once the computer changed sides.
    for (Item<Leader*>* i = computerLeaders.Head(); i; i = i->next) i->value->SetAIControlled(0);
    // Control is taken back from the listed leaders before the list is emptied, because afterwards
    // nothing here would tell which leaders had been handed to the computer.
    computerLeaders.Clear();
    if (flag(home) || flag(visiting)) {
        // Only one side is handed over. If both nations are flagged, the home side is the one that
        // becomes the computer's.
        const bool homeIsComputer = flag(home) != 0;
        const std::int32_t computerSide = homeIsComputer ? home : visiting;
        List<Leader*>& sideLeaders = computerSide == secondNation ? secondNationLeaders : firstNationLeaders;
        for (Item<Leader*>* i = sideLeaders.Head(); i; i = i->next) {
            i->value->SetAIControlled(1);
            computerLeaders.AddTail(i->value);
        }
        // A script name that is already set is kept. Otherwise one is drawn from the list of the
        // computer's side; the drawn number is used directly as an index, so it must lie between 0
        // and size - 1.
        if (scriptName.empty()) {
            const std::vector<std::string>& scripts = homeIsComputer ? scenario.homeScripts : scenario.visitingScripts;
            if (scripts.empty()) return;
            scriptName = scripts[static_cast<std::size_t>(DrawComputerScript(static_cast<int>(scripts.size())))];
        }
        CreateComputerPlayer(homeIsComputer);
    }
    // The dividing line between the armies, and which leaders this machine commands.
    const std::uint32_t homeEdge = GetRetreatEdge(static_cast<std::uint32_t>(home));
    const std::uint32_t visitingEdge = GetRetreatEdge(static_cast<std::uint32_t>(visiting));
    // Side A is the army whose regions are taken to lie at the low end of the axis: the home side
    // if its retreat edge is 1 or 7, otherwise the visiting side.
    const bool homeIsA = homeEdge == 1 || homeEdge == 7;
    const std::int32_t sideA = homeIsA ? home : visiting;
    // Decides which axis is measured. If side A's edge is 1, the last two digits of the region
    // number are compared with size.y; otherwise the leading digits are compared with size.x.
    const bool north = (homeIsA ? homeEdge : visitingEdge) == 1;
    int a = 0, b = 0;
    if (landscape) {
        const Point size = landscape->GetSize();
        // The other army's bound starts at the far end of the map and side A's at 0, so an army
        // with nothing on the map leaves its bound at the extreme and does not pull the line
        // towards the middle.
        b = north ? size.y : size.x;
    }
    // A region number packs two coordinates: 1234 gives 34 when north is set and 12 when it is
    // not.
    const auto axis = [&](std::uint16_t region) { return north ? region % 100 : region / 100; };
    const auto note = [&](std::int32_t unitSide, std::uint16_t region) {
        // 0xFFFF stands for no region and must be skipped, since the division would turn it into
        // an ordinary-looking coordinate, 35 or 655.
        if (region == 0xFFFF) return;
        // Moves the front of one army: a becomes the highest coordinate reached by side A, b the
        // lowest reached by the other side.
        const int v = axis(region);
        if (unitSide == sideA) a = v > a ? v : a;
        else b = v < b ? v : b;
    };
    const auto named = [&](const List<std::string>& names, const std::string& n) { return names.Contains(n); };
    for (Item<Leader*>* i = leaders.Head(); i; i = i->next) {
        Leader* l = i->value;
        // The replacement mark is stripped from the leader's name before the comparison, so a
        // marked leader is still matched by the plain name in the team lists.
        const std::string bare = StripMark(l->GetName());
        if (named(teams.homeLeaders, bare) || named(teams.visitingLeaders, bare)) {
            l->SubscribeActivation();
            // The check keeps a second set-up from listing a leader twice; localLeaders is not
            // cleared here.
            if (!localLeaders.Contains(l)) localLeaders.AddTail(l);
        } else {
            l->SubscribeActivationOnly();
        }
        if (l->IsOnMap()) note(static_cast<std::int32_t>(l->GetSide()), l->GetLocation());
    }
    for (Item<Combat*>* i = combatUnits.Head(); i; i = i->next) {
        Combat* u = i->value;
        if (!u->IsOnMap()) continue;
        note(static_cast<std::int32_t>(u->GetSide()), u->GetLocation());
        // A unit on two hexes counts with both, as its second region may be the one closest to the
        // enemy.
        if (u->IsTwoHex()) note(static_cast<std::int32_t>(u->GetSide()), u->GetSecondRegion());
    }
    // With a = 10 and b = 21 the line is 10 + 11 / 2 = 15. When the fronts touch or overlap, b - a
    // is 1 or less, no coordinate lies between them and the line is -1.
    dividingLine = static_cast<std::int16_t>(b - a > 1 ? a + (b - a) / 2 : -1);
    VhUnit::SetDeploymentLine(dividingLine);
    // Strength is summed per nation list, first nation at index 0 and second at 1, over every unit
    // in the list whether or not it is on the map.
    int points[2] = {0, 0};
    for (Item<Combat*>* i = firstNationCombat.Head(); i; i = i->next) points[0] += i->value->StrengthValue();
    for (Item<Combat*>* i = secondNationCombat.Head(); i; i = i->next) points[1] += i->value->StrengthValue();
    if (fogOfWarWord) {
        // Counts the sides that humans command on this machine, as 0, 1 or 2. Fog is announced
        // only for exactly one: with none there is no viewer to hide things from, and with two
        // players sharing the screen no single side's view would fit.
        int sides = 0;
        std::int32_t s = -1;
        for (Item<Leader*>* i = localLeaders.Head(); i; i = i->next) {
            if (i->value->IsAIControlled()) continue;
            const auto ls = static_cast<std::int32_t>(i->value->GetSide());
            if (s == -1) s = ls, sides = 1;
            else if (s != ls) sides = 2;
        }
        if (sides == 1) {
            // The battlefield and the map layers take the local side as a nation.
            Container<NATION> side(static_cast<NATION>(s));
            delete SendNamed("FogOfWar", &side);
        }
    }
    if (gameControl) {
        // A nation outside 0 and 1 has no difficulty entry and gets the neutral factor 1.0, which
        // leaves its target unscaled.
        const auto factor = [&](std::int32_t nation) { return nation >= 0 && nation < 2 ? difficulty[nation] : 1.0f; };
        gameControl->SetVictoryTarget(0, ScaledTarget(scenario.homeTarget, factor(home)));
        gameControl->SetVictoryTarget(1, ScaledTarget(scenario.visitingTarget, factor(visiting)));
        // The two settings are opposites: a default deployment of 0 switches the deployment phase
        // on, and any other value skips it.
        gameControl->SetDeploymentPhase(difficultyDeployment == 0 ? 1 : 0);
        gameControl->SetTotalPoints(0, static_cast<std::int16_t>(points[0]));
        gameControl->SetTotalPoints(1, static_cast<std::int16_t>(points[1]));
        gameControl->SetNations(home, visiting);
        gameControl->SetSideNames(scenario.homeName, scenario.visitingName);
        gameControl->SetUnitCount(0, static_cast<std::int16_t>(scenario.homeUnits));
        gameControl->SetUnitCount(1, static_cast<std::int16_t>(scenario.visitingUnits));
        gameControl->SetTurnLimitOn(turnLimitsWord);
        gameControl->SetLastTurn(scenario.turnLimit);
        gameControl->SetDefaultWinner(scenario.defaultWinner);
        gameControl->SetStartDate(scenario.startMonth, scenario.startDay, scenario.startYear, scenario.startHour);
        gameControl->SetLandscape(landscape);
    }
}

void VhLogicalLayer::OnReinitializeLeader(const LeaderInfo& info) {
    // Only the machine whose player is named in the record takes the leader over; the others
    // ignore it.
    if (info.first != playerName) return;
    Leader* l = FindLeaderByName(info.second);
    if (!l) return;
    // Earlier subscriptions are dropped first, because OnInitializeScenario may have given this
    // leader the activation-only kind, which must not stay beside the full one.
    l->UnsubscribeAllActivation();
    l->SubscribeActivation();
    if (!localLeaders.Contains(l)) localLeaders.AddTail(l);
}

void VhLogicalLayer::OnRaiseActiveFlags() {
    if (!activeGroup) return;
    Leader* boss = activeGroup->GetLeader();
    if (!boss) return;
    // The leaders are sorted into three lists that exclude each other, a subordinate of the active
    // leader going only into the first. That keeps subordinates from being added twice when the
    // whole side is added below.
    List<unsigned short> subordinates, side1, others, flags, used;
    for (Item<Leader*>* i = leaders.Head(); i; i = i->next) {
        if (i->value->GetSuperior() == boss) subordinates.AddTail(i->value->GetUnitNum());
        else if (i->value->GetSide() == 1) side1.AddTail(i->value->GetUnitNum());
        else others.AddTail(i->value->GetUnitNum());
    }
    ListIterator<VhUnit*> it(&activeGroup->GetUnits(), 0);
    VhUnit* u = nullptr;
    while (it.Next(u)) {
        // The leader is skipped here because he is added on his own further down. A unit that is
        // off the map, blocked from orders or has already acted gets no flag.
        if (u == boss || !u->IsOnMap() || u->IsOrderBlocked() || u->HasActed()) continue;
        flags.AddTail(u->GetUnitNum());
        // The used list is a subset of the flags list: such a unit is raised and also reported as
        // used.
        if (u->IsUsedThisTurn()) used.AddTail(u->GetUnitNum());
    }
    // Other leaders are flagged only while the active leader has commands left. At command level 1
    // these are his subordinates and also the rest of his side.
    if (boss->GetCommandsLeft() > 0) {
        for (Item<unsigned short>* i = subordinates.Head(); i; i = i->next) flags.AddTail(i->value);
        if (boss->GetCommandLevel() == 1) {
            List<unsigned short>& same = boss->GetSide() == 1 ? side1 : others;
            for (Item<unsigned short>* i = same.Head(); i; i = i->next) flags.AddTail(i->value);
        }
    }
    if (!boss->IsAwaitingArrival()) flags.AddTail(boss->GetUnitNum());
    Container<RaiseFlagsStruct> record(RaiseFlagsStruct(used, flags, static_cast<std::int32_t>(boss->GetSide())));
    PostNamed("RaiseFlags", &record);
}

void VhLogicalLayer::OnLeaderActivated(const std::string& name, bool resumed) {
    Leader* l = FindLeaderByName(name);
    if (!l) return;
    // The active group has to be set before "RaiseActiveFlags" is sent, since OnRaiseActiveFlags
    // reads it to find the leader and his units.
    activeGroup = l->GetGroup();
    delete SendNamedEvent("RaiseActiveFlags");
    // The flag is static, so it is shared by all units. It is only raised here, for a leader who
    // is not commanded on this machine, and not lowered when a local leader follows.
    if (!localLeaders.Contains(l)) VhUnit::foreignActivation = 1;
    if (l->IsAIControlled()) {
        // The order handlers are subscribed before "InitAILeader" is posted, so they are in place
        // when the computer starts to give orders. This branch returns before the autosave.
        l->SubscribeAIOrderHandlers();
        Container<std::string> text(l->GetCommentaryName() + "\\B is now giving commands.  Please wait...\\b");
        PostNamed("AddCommentary", &text);
        Container<Group*> group(activeGroup);
        PostNamed("InitAILeader", &group);
        return;
    }
    PostNamedEvent("InitLeader");
    if (resumed) return;
    char text[256];
    // currentTurn counts from 0, so the first turn is saved as "Turn #1; " and the leader's name.
    // A name too long for the buffer is cut off, not overrun.
    std::snprintf(text, sizeof text, "Turn #%i; %s", currentTurn + 1, name.c_str());
    Container<std::string> save{std::string(text)};
    delete SendNamed("AutoSaveGame", &save);
}

ContainerBase* VhLogicalLayer::OnFirstEliteInitiative(std::int16_t leaderNumber) {
    // Null is returned unless the leader is local and played by a human, so a machine that does
    // not command him opens no dialog and gives no choice.
    Leader* l = FindLeader(static_cast<std::uint16_t>(leaderNumber));
    if (!l || !localLeaders.Contains(l) || l->IsAIControlled()) return nullptr;
    // The choice is offered among all leaders of his own nation, whichever of the two lists holds
    // him.
    List<Leader*>& side = firstNationLeaders.Contains(l) ? firstNationLeaders : secondNationLeaders;
    std::vector<std::string> names;
    for (Item<Leader*>* i = side.Head(); i; i = i->next) names.push_back(i->value->GetName());
    const BattleWatch watch(this);
    const std::string chosen = AppServices().RunEliteInitiativeDialog(names);
    // A battle closed under the dialog has no leader to give the initiative to.
    if (watch.Closed()) return nullptr;
    Leader* picked = chosen.empty() ? nullptr : FindLeaderByName(chosen);
    // No leader chosen is no unit: 0 is the first side's army commander.
    return new Container<short>(static_cast<short>(picked ? picked->GetUnitNum() : NoUnit));
}

void VhLogicalLayer::OnCombatDone() {
    if (combatResults.IsEmpty()) {
        PostNamedEvent("DoneViewingCombatResults");
        return;
    }
    // Flattens both number lists of every combat result into one list, so the scars are posted in
    // a single message. The results themselves stay until FinishViewingCombatResults clears them.
    List<short> scars;
    for (Item<SingleCombatResult>* r = combatResults.Head(); r; r = r->next)
        for (int k = 0; k < 2; ++k)
            for (Item<short>* v = r->value.numbers[k].Head(); v; v = v->next) scars.AddTail(v->value);
    Container<List<short>> payload(scars);
    PostNamed("AddBattleScars", &payload);
    // The overall-results dialog belongs to the application; it reports back with
    // "DoneViewingCombatResults" when the player has seen it.
    if (!showOverallResults) PostNamedEvent("DoneViewingCombatResults");
    else PostNamedEvent("OverallCombatResults");
}

void VhLogicalLayer::StopCombatResultsTick() { RemoveTimer(FinisherTick); }

void VhLogicalLayer::OnDoneViewingCombatResults() {
    // Removing the timer before adding it keeps a single one running when the event arrives more
    // than once, and starts its delay afresh.
    RemoveTimer(FinisherTick);
    AddTimer(FinisherTick, 2);
}

void VhLogicalLayer::FinishViewingCombatResults() {
    // The timer would fire again if left in place, so it is removed first and the closing steps
    // run once per viewing.
    RemoveTimer(FinisherTick);
    // The text stays empty when there were no results to look at. "SynchronizeGame" is posted in
    // both cases.
    std::string what;
    if (!combatResults.IsEmpty()) {
        what = "viewing combat results";
        combatResults.Clear();
    }
    // Each waiting post below may let the battle be closed. The watch is tested after each one,
    // before the layer is used again.
    const BattleWatch watch(this);
    delete PostNamedEventAndWait("ZoomOutAfterCombat");
    if (watch.Closed()) return;
    delete PostNamedEventAndWait("FinishLeader");
    if (watch.Closed()) return;
    Container<std::string> text(what);
    PostNamed("SynchronizeGame", &text);
}

// ---- screens, deployment, the rout phase ----

void VhLogicalLayer::OnGameOverview() {
    const BattleWatch watch(this);
    ContainerBase* answer = PostNamedEventAndWait("GetGameResults");
    EndOfGameResults results;
    const bool got = ExtractData(answer, results);
    // The results were extracted into a local record, so the answer can be deleted here whether or
    // not the extraction worked and before the dialog opens.
    delete answer;
    if (got && !watch.Closed()) AppServices().RunEndTurnDialog(results, 0);
}

void VhLogicalLayer::OnGameObjectives() { AppServices().RunObjectivesDialog(); }

void VhLogicalLayer::OnEndOfTurn(const EndOfGameResults& results) {
    const BattleWatch watch(this);
    // The synchronisation is posted only if the dialog returned true and the battle is still open.
    if (!AppServices().RunEndTurnDialog(results, 2) || watch.Closed()) return;
    Container<std::string> text(std::string("viewing end of turn results"));
    PostNamed("SynchronizeGame", &text);
}

void VhLogicalLayer::OnEndOfGame(const EndOfGameResults& results) {
    int won = 0;
    std::int32_t side = -1;
    // A machine without local leaders takes the winner's side and counts as having won. Otherwise
    // the human-played local leaders are searched for one on the winning side.
    if (localLeaders.IsEmpty()) {
        won = 1;
        side = results.winner;
    } else {
        for (Item<Leader*>* i = localLeaders.Head(); i; i = i->next) {
            if (i->value->IsAIControlled()) continue;
            // If none of them is on the winning side, side keeps that of the last human-played
            // leader. It stays -1 when every local leader is run by the computer.
            side = static_cast<std::int32_t>(i->value->GetSide());
            if (side == results.winner) {
                won = 1;
                break;
            }
        }
    }
    Container<short> music(static_cast<short>(won));
    const BattleWatch watch(this);
    delete PostNamedAndWait("EndGameMusic", &music);
    if (watch.Closed()) return;
    // Lets the player go back and forth between the results and the battlefield. Asking for the
    // battlefield repeats the loop; only accepting the results without that request leads on to
    // the synchronisation.
    for (;;) {
        bool viewField = false;
        if (!AppServices().RunEndOfGameDialog(side, won, viewField) || watch.Closed()) return;
        if (!viewField) break;
        if (!AppServices().RunViewBattleFieldDialog(128)) return;
    }
    Container<std::string> text(std::string("viewing end of game results"));
    PostNamed("SynchronizeGame", &text);
}

void VhLogicalLayer::OnBeginDeploymentPhase() {
    List<unsigned short> mine;
    for (Item<Leader*>* i = localLeaders.Head(); i; i = i->next) mine.AddTail(i->value->GetUnitNum());
    Container<RaiseFlagsStruct> raise(RaiseFlagsStruct(List<unsigned short>(), mine, -1));
    PostNamed("RaiseFlags", &raise);
    // The hold is set before the deployment view opens and released after it, so it covers the
    // whole time in which the player places units.
    if (landscape) landscape->SetDeploymentHold(1);
    const BattleWatch watch(this);
    if (!AppServices().RunViewBattleFieldDialog(130) || watch.Closed()) return;
    Container<short> none(-1);
    // This post is waited for, so the drop with -1 in place of a unit number is dealt with while
    // the hold still applies.
    delete PostNamedAndWait("UnitDropped", &none);
    if (watch.Closed()) return;
    if (landscape) landscape->SetDeploymentHold(0);
    // The empty lists replace the flags raised at the start of the phase.
    Container<RaiseFlagsStruct> lower(RaiseFlagsStruct(List<unsigned short>(), List<unsigned short>(), -1));
    PostNamed("RaiseFlags", &lower);
    // Registered before "SynchronizeGame" is posted, so the handler is there whenever
    // "ShowDeployments" comes in answer.
    RegisterNamedHandler("ShowDeployments", ShowDeploymentsEntry);
    Container<std::string> text(std::string("deploying units"));
    PostNamed("SynchronizeGame", &text);
}

void VhLogicalLayer::OnShowDeployments() {
    // The handler removes itself first, so the deferred changes are replayed once per deployment
    // phase.
    UnregisterNamedHandler("ShowDeployments", ShowDeploymentsEntry);
    if (landscape) landscape->ReplayDeferredUnitChanges();
    Container<std::string> text{std::string()};
    PostNamed("SynchronizeGame", &text);
}

void VhLogicalLayer::OnActivateFreeUnits() {
    // The wait is ended before the menu items are disabled and "PerformShock" is posted.
    if (Application* app = GetApplication()) app->EndWait();
    for (std::uint16_t menuId : {220, 221, 235, 196, 195}) {
        Container<BusMessage> item{BusMessage(menuId)};
        Post(DISABLE_MENU_ITEM, &item);
    }
    PostNamedEvent("PerformShock");
}

void VhLogicalLayer::OnRoutPhase() {
    unitCursor.Restart();
    // The shock handler is taken off before the rout handler goes on, so a completion in this
    // phase reaches only OnRoutPhaseRoutingDone.
    UnregisterNamedHandler("RoutingDone", flow_entries::ShockRoutingDone);
    RegisterNamedHandler("RoutingDone", RoutPhaseRoutingDoneEntry);
    routPhase = true;
    routCount = 0;
    routingWait.Clear();
    // The units are collected in a separate list before any of them moves, so the loop that starts
    // the routs does not walk combatUnits while a rout may be changing it.
    List<Combat*> routed;
    for (Item<Combat*>* i = combatUnits.Head(); i; i = i->next)
        if (!i->value->IsRemoved() && i->value->GetRoutCounter() > 0) routed.AddTail(i->value);
    for (Item<Combat*>* i = routed.Head(); i; i = i->next) {
        // The wait list and the count are complete before the first rout starts. If units were
        // added one at a time, a first completion arriving early would bring the count to 0 and
        // end the phase with others still to move.
        routingWait.AddTail(static_cast<short>(i->value->GetUnitNum()));
        ++routCount;
    }
    // With nothing to rout no completion would ever arrive, so the handlers are swapped back and
    // the phase is ended here directly.
    if (routCount == 0) {
        UnregisterNamedHandler("RoutingDone", RoutPhaseRoutingDoneEntry);
        RegisterNamedHandler("RoutingDone", flow_entries::ShockRoutingDone);
        routPhase = false;
        PostNamedEvent("EndOfTurnRoutingDone");
        return;
    }
    // A rout moves its unit, and the move may run the queue (a close among it).
    const BattleWatch watch(this);
    for (Item<Combat*>* i = routed.Head(); i; i = i->next) {
        Combat* u = i->value;
        // A rout counter of 3 or more gives a distance of 99; at 1 or 2 the unit routs by its own
        // movement allowance.
        u->DoRout(u->GetRoutCounter() >= 3 ? 99 : u->GetMovementAllowance());
        if (watch.Closed()) return;
    }
    delete PostNamedEventAndWait("ZoomOutForRout");
}

void VhLogicalLayer::OnRoutPhaseRoutingDone(std::int16_t unit) {
    // Only the units this phase set routing count: a completion from any other rout (a unit
    // routed through and broken, say) must not end the phase early.
    if (!routPhase || !routingWait.Remove(unit)) return;
    // With three units routing, the first two completions bring the count to 2 and 1 and return;
    // the third brings it to 0 and closes the phase.
    if (--routCount > 0) return;
    // The shock handler is put back before the waiting zoom, so a completion that arrives during
    // the wait already goes to it.
    UnregisterNamedHandler("RoutingDone", RoutPhaseRoutingDoneEntry);
    RegisterNamedHandler("RoutingDone", flow_entries::ShockRoutingDone);
    routPhase = false;
    const BattleWatch watch(this);
    delete PostNamedEventAndWait("ZoomInAfterRout");
    if (watch.Closed()) return;
    PostNamedEvent("EndOfTurnRoutingDone");
}

void VhLogicalLayer::OnDoRout(const RoutInfo& record) {
    Combat* u = FindCombatUnit(record.unit);
    if (!u) return;
    List<short> route = record.regions;
    u->TerminalRout(route, static_cast<std::int16_t>(record.word));
}

// ---- undo ----

void VhLogicalLayer::OnUnitUndo() {
    // The record is taken off the undo stack here but applied only through the "Undo" message,
    // whose handler leads to OnUndo. Only the machine that asked pops its stack; those that
    // receive the message work from the record.
    UndoStruct record;
    VhUnit::PopUndo(record);
    Container<UndoStruct> payload(record);
    delete PostNamedAndWait("Undo", &payload);
}

void VhLogicalLayer::OnUndo(const UndoStruct& record) {
    // A record whose number finds no unit is ignored.
    if (VhUnit* u = FindUnit(record.unit)) u->Undo(record);
}

std::int16_t VhLogicalLayer::IsLeaderFriendly(const Leader* leader) const {
    // Friendly means sharing a side with at least one local leader, including one run by the
    // computer. A null leader, or a machine without local leaders, gives 0.
    if (!leader) return 0;
    for (Item<Leader*>* i = localLeaders.Head(); i; i = i->next)
        if (i->value->GetSide() == leader->GetSide()) return 1;
    return 0;
}
