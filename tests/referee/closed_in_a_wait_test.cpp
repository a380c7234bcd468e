// A battle closed while its code waits on the bus: the turn's start, the activation, each wait of
// the shock phase and the referee's own screens. The close empties the layer at once; the battle's
// objects stay until the top level (the shell's run stands for the message loop) and only then
// go; the code that waited goes on no further and posts nothing more for the closed battle; and
// the next battle runs.
#include "tests/referee/shock_fixture.h"
#include "tests/shell/battle_closer.h"

#include "game/logic/game_random.h"
#include "game/units/group.h"
#include "game/units/leader.h"

#include <ostream>

namespace {

using referee_testing::ScenarioTest;
using shell::BattleCloser;

struct WaitCase {
    const char* name;
    const char* trigger;  // the message the waiting code posts and awaits
    int occurrence;
    const char* text;  // a piece of the trigger's text, or empty
    bool deployment = false;  // the battle begins with its deployment
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; }

// ---- the turn's start and the activation ----

// What the turn sequence posts for its battle, from the caption to the activation.
const std::vector<std::string> TurnMessages = {"ChangeMainCaption", "UnblockSaveMenu", "BeginTurn",
                                               "AddCommentary",     "BeginLeaderOrdersPhase", "ActivateLeader",
                                               "RoutPhase",         "SynchronizeGame"};

// What the turn sequence has set going, as its controller and the game's random numbers show it.
struct TurnState {
    std::int16_t leader, commands0, commands1, runLength, turn;
    std::int32_t lastSide;
    int activations0, activations1;
    bool waiting;
    std::uint64_t draws;
    bool operator==(const TurnState&) const = default;
};

void PrintTo(const TurnState& t, std::ostream* os) {
    *os << "leader " << t.leader << ", commands " << t.commands0 << "/" << t.commands1 << ", run " << t.runLength
        << ", turn " << t.turn << ", last side " << t.lastSide << ", activations " << t.activations0 << "/"
        << t.activations1 << (t.waiting ? ", waiting" : "") << ", draws " << t.draws;
}

TurnState StateOf(const GameControl& control) {
    return {control.GetCurrentLeader(), control.GetCommandsLeft(0), control.GetCommandsLeft(1), control.GetRunLength(),
            control.GetTurn(), control.GetLastSide(), control.GetSideActivations(0), control.GetSideActivations(1),
            control.IsWaitingForSynchronized(), GameRandomDraws()};
}

class ClosedInATurnWait : public ScenarioTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    void TearDown() override {
        ClearGameRandomScript();
        ScenarioTest::TearDown();
    }
    // Loads the battle with every leader this machine's, ready to begin its first turn.
    void Prepare() {
        Load(10, 7);
        ASSERT_NE(Control(), nullptr);
        ASSERT_FALSE(shell->Application().teams.empty());
        Container<TeamInfoStruct> teams(shell->Application().teams.back());
        delete Layer().SendNamed("InitializeScenario", &teams);
        shell->Run(0);
        Control()->SetDeploymentPhase(GetParam().deployment ? 1 : 0);
        Control()->SetTurnLimitOn(0);
    }
    // The game's start as the application posts it: everything it sets going runs before the
    // post returns, and nothing of the top level has run yet.
    void BeginGame() {
        Container<short> fresh(0);
        shell->App().Post(&shell->App(), BEGIN_GAME, &fresh);
    }
};

TEST_P(ClosedInATurnWait, GoesOnNoFurtherAndTheNextBattleRuns) {
    const WaitCase& c = GetParam();
    Prepare();
    BattleCloser closer(*shell, c.trigger, c.occurrence, c.text);
    closer.Watch(TurnMessages);
    GameControl* closing = nullptr;
    TurnState atClose{};
    closer.beforeClose = [&] {
        closing = Control();
        if (closing) atClose = StateOf(*closing);
    };
    closer.AttachToBus(&Layer());
    ScriptGameRandom({0, 0, 0});
    BeginGame();
    ASSERT_TRUE(closer.closed) << "the wait was never reached";
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closer.keptAtClose, 1) << "the battle was deleted under the code that waited";
    // Still kept, the closed battle's controller shows that its turn went on no further.
    ASSERT_EQ(Layer().ClosedBattlesKept(), 1);
    EXPECT_EQ(StateOf(*closing), atClose) << "the closed battle's turn went on";
    EXPECT_EQ(closing->GetBus(), nullptr);
    EXPECT_EQ(Control(), nullptr);
    EXPECT_TRUE(Layer().GetLeaders().IsEmpty());
    shell->Run(200);
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "posted for the closed battle";
    EXPECT_EQ(Layer().ClosedBattlesKept(), 0) << "the closed battle outlived the top level";
    closer.DetachFromBus();

    // The next battle begins and activates its first leader.
    Prepare();
    ScriptGameRandom({0, 0, 0});
    BeginGame();
    shell->Run(200);
    ASSERT_NE(Layer().GetActiveGroup(), nullptr) << "the next battle activated nobody";
    EXPECT_NE(Layer().GetActiveGroup()->GetLeader(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ClosedInATurnWait,
    ::testing::Values(WaitCase{"TheGamesCaption", "ChangeMainCaption", 1, ""},
                      WaitCase{"TheSaveMenu", "UnblockSaveMenu", 1, ""},
                      WaitCase{"TheSaveMenuAfterTheDeployment", "UnblockSaveMenu", 1, "", true},
                      WaitCase{"TheTurnsCaption", "ChangeMainCaption", 2, ""},
                      WaitCase{"TheTurnsStart", "BeginTurn", 1, ""},
                      WaitCase{"TheActivationsAnnouncement", "AddCommentary", 1, "now active"},
                      WaitCase{"TheOrdersPhase", "BeginLeaderOrdersPhase", 1, ""}),
    CaseName);

// ---- the load ----

// A battle closed while its load tells the game of a unit it made: the load stops there, nothing
// wrong with the file. No box says the scenario is damaged, the game is not ended, no battle is
// announced as loaded, no picture is made in the emptied display, and the next load builds the
// battle whole. Rows: the first leader's creation, a later one's, the art read ahead once every
// unit is made.
class ClosedWhileLoading : public ScenarioTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ClosedWhileLoading, StopsTheLoadWithNothingReported) {
    const WaitCase& c = GetParam();
    BattleCloser closer(*shell, c.trigger, c.occurrence, c.text);
    closer.Watch({"CreateLeader", "ScenarioLoaded", "GameEnded"});
    std::size_t picturesAtClose = 0;
    closer.beforeClose = [&] { picturesAtClose = shell->Display().created.size(); };
    closer.AttachToBus(&Layer());
    Load(10, 7);
    shell->Run(0);
    ASSERT_TRUE(closer.closed) << "the wait was never reached";
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "the load went on after the close";
    EXPECT_EQ(shell->Display().created.size(), picturesAtClose) << "a picture was made for the closed battle";
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(shell->Application().gameEnded, 0);
    EXPECT_TRUE(shell->Application().teams.empty());
    EXPECT_TRUE(Layer().GetLeaders().IsEmpty());
    EXPECT_TRUE(Layer().GetCombatUnits().IsEmpty());
    EXPECT_EQ(Layer().ClosedBattlesKept(), 0);
    closer.DetachFromBus();

    Load(10, 7);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(shell->Application().teams.size(), 1u);
    EXPECT_EQ(Layer().GetCombatUnits().Count() + Layer().GetLeaders().Count(), static_cast<int>(draft.units.size()));
}

INSTANTIATE_TEST_SUITE_P(Waits, ClosedWhileLoading,
                         ::testing::Values(WaitCase{"ALeadersCreation", "CreateLeader", 1, ""},
                                           WaitCase{"ALaterLeadersCreation", "CreateLeader", 3, ""},
                                           WaitCase{"TheArtsReadingAhead", "PreloadArt", 1, ""}),
                         CaseName);

// Battle code's watch belongs to a battle: only the close of a battle (or of its load) ends it. A
// close heard with no battle open (the main menu's, a second one for a battle already closed)
// would end the watches of the next battle's code begun before it, which then stops for good.
TEST_F(ScenarioTest, OnlyTheCloseOfABattleEndsAWatch) {
    Load(10, 7);
    shell->CloseGame();
    const BattleWatch between(&Layer());
    shell->CloseGame();
    EXPECT_FALSE(between.Closed()) << "a close with no battle open ended a watch";
    Load(10, 7);
    const BattleWatch during(&Layer());
    EXPECT_FALSE(between.Closed());
    EXPECT_FALSE(during.Closed());
    shell->CloseGame();
    EXPECT_TRUE(during.Closed());
    EXPECT_TRUE(between.Closed()) << "the battle opened after the watch was taken closed unseen";
}

// ---- the shock phase ----

// What the phase posts for its battle. (The pictures' answers to its commands, posted before the
// close, may still arrive after it; they are not the phase's.)
const std::vector<std::string> ShockMessages = {"WillCombatFit?", "Combat Center On Region", "RemoveAllBattleArrows",
                                                "UnitCombat",     "CombatResults",           "EliminateUnit",
                                                "AddCommentary",  "SomeCombatDone",          "CombatDone",
                                                "RoutingDone",    "TQHit"};

struct ShockWaitCase {
    WaitCase wait;
    bool grouped;  // the view fits one combat at a time
    // The phase started where no task runs (inside a post-and-wait's loop, as a message handler
    // would): every post it makes is delivered before the post returns.
    bool direct = false;
    // The first combat's sides are two attackers against a defender and one routed earlier, who
    // is eliminated before the fight.
    bool crowded = false;
};

void PrintTo(const ShockWaitCase& c, std::ostream* os) { *os << c.wait.name; }

class ClosedInAShockWait : public shock_testing::ShockTest, public ::testing::WithParamInterface<ShockWaitCase> {
protected:
    void TearDown() override {
        ClearGameRandomScript();
        ShockTest::TearDown();
    }
    void Battle(bool crowded = false) {
        Place({{"3rd Ohio", 0, 304}, {"5th Carolina", 1, 404}, {"11th Ohio", 0, 901}, {"12th Carolina", 1, 1001},
               {"9th Ohio", 0, 305}, {"7th Carolina", 1, 405}});
        if (crowded) Rout("7th Carolina");
    }
    void DesignateBoth(bool crowded = false) {
        if (crowded)
            Designate({Fight({"3rd Ohio", "9th Ohio"}, {"5th Carolina", "7th Carolina"}), Fight({"11th Ohio"}, {"12th Carolina"})});
        else
            Designate({Fight({"3rd Ohio"}, {"5th Carolina"}), Fight({"11th Ohio"}, {"12th Carolina"})});
    }
};

TEST_P(ClosedInAShockWait, EndsThePhaseThereAndTheNextBattleFights) {
    const ShockWaitCase& c = GetParam();
    Battle(c.crowded);
    if (c.grouped) shell->SetCombatView(3, 10);
    DesignateBoth(c.crowded);
    ClearGameRandomScript();
    ScriptGameRandom({0, 6, 0, 6, 0, 6, 6, 6, 6, 6, 6, 6});
    BattleCloser closer(*shell, c.wait.trigger, c.wait.occurrence, c.wait.text);
    closer.Watch(ShockMessages);
    closer.AttachToBus(&Layer());
    if (c.direct) Layer().OnPerformShock();
    else RunShock();
    shell->Run(1000);
    ASSERT_TRUE(closer.closed) << "the wait was never reached";
    EXPECT_EQ(closer.keptAtClose, 1) << "the battle was deleted under the phase";
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "posted for the closed battle";
    // The layer is left as the close left it, ready for the next battle's phase.
    EXPECT_FALSE(Layer().IsShockPhaseRunning());
    EXPECT_EQ(Layer().GetGroupedMode(), 0);
    EXPECT_TRUE(Layer().GetCombatGroups().IsEmpty());
    EXPECT_TRUE(Layer().GetSideHitQueue(0).IsEmpty());
    EXPECT_TRUE(Layer().GetSideHitQueue(1).IsEmpty());
    EXPECT_TRUE(Layer().GetCombatUnits().IsEmpty());
    EXPECT_EQ(Layer().ClosedBattlesKept(), 0) << "the closed battle outlived the top level";
    closer.DetachFromBus();

    // The next battle fights its combats to the end of the phase.
    Battle();
    DesignateBoth();
    ClearGameRandomScript();
    ScriptGameRandom({0, 6, 0, 6, 0, 6, 6, 6, 6, 6, 6, 6});
    RunShock();
    shell->Run(1000);
    EXPECT_EQ(recorder->Count("CombatDone"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ClosedInAShockWait,
    ::testing::Values(ShockWaitCase{{"TheFirstFitQuestion", "WillCombatFit?", 1, ""}, false},
                      ShockWaitCase{{"TheFirstFitQuestionOfAGroupedPhase", "WillCombatFit?", 1, ""}, true},
                      ShockWaitCase{{"TheCentreOnAllCombats", "Combat Center On Region", 1, ""}, false},
                      ShockWaitCase{{"AGroupingFitQuestion", "WillCombatFit?", 2, ""}, true},
                      ShockWaitCase{{"TheCentreOnTheFirstGroup", "Combat Center On Region", 1, ""}, true},
                      ShockWaitCase{{"TheCentreOnTheNextGroup", "Combat Center On Region", 2, ""}, true},
                      ShockWaitCase{{"TheFirstCombatsAnimation", "UnitCombat", 1, ""}, false, true},
                      // The results and the hits are told by posts, which run at once outside a
                      // drain and wait in the queue inside one.
                      ShockWaitCase{{"TheFirstCombatsHits", "TQHit", 1, ""}, false, true},
                      ShockWaitCase{{"TheFirstCombatsResults", "CombatResults", 1, ""}, false, true},
                      ShockWaitCase{{"TheFirstCombatsResultsQueued", "CombatResults", 1, ""}, false, false},
                      ShockWaitCase{{"TheRoutedDefendersElimination", "EliminateUnit", 1, ""}, false, true, true},
                      ShockWaitCase{{"TheEliminationsAnnouncement", "AddCommentary", 1, "was eliminated"}, false, true, true},
                      ShockWaitCase{{"TheFirstOfTwoAttackersHits", "TQHit", 1, ""}, false, true, true},
                      ShockWaitCase{{"TheDefendersHits", "TQHit", 3, ""}, false, true, true}),
    [](const ::testing::TestParamInfo<ShockWaitCase>& p) { return std::string(p.param.wait.name); });

// ---- the referee's own screens and the end of the combat results ----

class ClosedInAScreensWait;

struct ScreenCase {
    const char* name;
    const char* closeOn;  // a message the screen's code awaits, or the resource name of its dialog
    bool dialog;
    void (*run)(ClosedInAScreensWait&);
    std::vector<std::string> watched;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ClosedInAScreensWait : public ScenarioTest, public ::testing::WithParamInterface<ScreenCase> {
public:
    using ScenarioTest::Layer;
    using ScenarioTest::shell;
    void Prepare() {
        Load(10, 7);
        ASSERT_NE(Control(), nullptr);
        Container<TeamInfoStruct> teams(shell->Application().teams.back());
        delete Layer().SendNamed("InitializeScenario", &teams);
        shell->Run(0);
    }
    EndOfGameResults Results() { return Control()->Results(NoNation); }
    // Units routed earlier in the turn, for its rout phase.
    void Rout(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            Combat* unit = Layer().FindCombatUnitByName(name);
            ASSERT_NE(unit, nullptr) << name;
            unit->ApplyCohesionHits(unit->GetTQ(), 0);
            ASSERT_TRUE(unit->IsRouted()) << name;
        }
    }
    // What a handler the test called answered.
    std::unique_ptr<ContainerBase> answer;
    // Whether a screen of the closed battle was shown.
    bool screenShown = false;
};

const ScreenCase ScreenCases[] = {
    {"TheZoomOutAfterTheCombatResults", "ZoomOutAfterCombat", false,
     [](ClosedInAScreensWait& t) { t.Layer().FinishViewingCombatResults(); }, {"FinishLeader", "SynchronizeGame"}},
    {"TheLeadersFinishAfterTheCombatResults", "FinishLeader", false,
     [](ClosedInAScreensWait& t) { t.Layer().FinishViewingCombatResults(); }, {"SynchronizeGame"}},
    {"TheEndOfGameMusic", "EndGameMusic", false,
     [](ClosedInAScreensWait& t) {
         t.shell->WhileDialogIsUp("EndOfGameDlg", [&t] { t.screenShown = true; });
         t.Layer().OnEndOfGame(t.Results());
     },
     {"SynchronizeGame"}},
    {"TheEndOfGameScreen", "EndOfGameDlg", true, [](ClosedInAScreensWait& t) { t.Layer().OnEndOfGame(t.Results()); },
     {"SynchronizeGame"}},
    {"TheEndOfTurnScreen", "GameOverviewDlg", true,
     [](ClosedInAScreensWait& t) {
         t.shell->GrantTurns(1);
         t.Layer().OnEndOfTurn(t.Results());
     },
     {"SynchronizeGame"}},
    {"TheOverviewsResults", "GetGameResults", false,
     [](ClosedInAScreensWait& t) {
         t.shell->WhileDialogIsUp("GameOverviewDlg", [&t] { t.screenShown = true; });
         t.Layer().OnGameOverview();
     },
     {}},
    {"TheDeploymentView", "ViewBattleFieldDlg", true, [](ClosedInAScreensWait& t) { t.Layer().OnBeginDeploymentPhase(); },
     {"UnitDropped", "RaiseFlags", "SynchronizeGame"}},
    {"TheDeploymentsLastDrop", "UnitDropped", false, [](ClosedInAScreensWait& t) { t.Layer().OnBeginDeploymentPhase(); },
     {"RaiseFlags", "SynchronizeGame"}},
    {"TheRoutPhasesFirstRout", "DoRout", false,
     [](ClosedInAScreensWait& t) {
         t.Rout({"27th Virginia", "4th Virginia"});
         t.Layer().OnRoutPhase();
     },
     {"ZoomOutForRout", "EndOfTurnRoutingDone"}},
    {"TheRoutPhasesEnd", "ZoomInAfterRout", false,
     [](ClosedInAScreensWait& t) {
         t.Rout({"27th Virginia"});
         Container<short> turn(0);
         t.Layer().PostNamed("RoutPhase", &turn);
         t.shell->Run(100);
     },
     {"EndOfTurnRoutingDone"}},
    {"TheEliteInitiative", "EliteInitDlg", true,
     [](ClosedInAScreensWait& t) {
         Leader* commander = t.Layer().GetLocalLeaders().IsEmpty() ? nullptr : t.Layer().GetLocalLeaders().Head()->value;
         ASSERT_NE(commander, nullptr);
         t.answer.reset(t.Layer().OnFirstEliteInitiative(static_cast<std::int16_t>(commander->GetUnitNum())));
     },
     {}},
};

// The screen's code goes on no further once the battle closed under its wait: it tells nothing
// more, shows nothing more and answers nothing for the closed battle.
TEST_P(ClosedInAScreensWait, GoesOnNoFurther) {
    const ScreenCase& c = GetParam();
    Prepare();
    BattleCloser closer(*shell, c.dialog ? "Never Sent" : c.closeOn);
    closer.Watch(c.watched);
    closer.AttachToBus(&Layer());
    if (c.dialog) {
        shell->WhileDialogIsUp(c.closeOn, [&] {
            closer.CloseNow();
        });
    }
    c.run(*this);
    ASSERT_TRUE(closer.closed) << "the wait was never reached";
    EXPECT_EQ(closer.keptAtClose, 1) << "the battle was deleted under the code that waited";
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "posted for the closed battle";
    EXPECT_FALSE(screenShown) << "a screen of the closed battle was shown";
    EXPECT_EQ(answer, nullptr) << "the closed battle's initiative was given";
    shell->Run(0);
    EXPECT_EQ(Layer().ClosedBattlesKept(), 0) << "the closed battle outlived the top level";
    closer.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Screens, ClosedInAScreensWait, ::testing::ValuesIn(ScreenCases),
                         [](const ::testing::TestParamInfo<ScreenCase>& p) { return std::string(p.param.name); });

// ---- the combat results' tick ----

// The results seen, the layer's half-second tick ends the activation ("ZoomOutAfterCombat",
// "FinishLeader", "SynchronizeGame"). A battle closed before the tick comes takes the tick with
// it: nothing is told for the closed battle, nor for the next one, which knows of no results.
class CombatResultsTick : public ClosedInAScreensWait {};

TEST_F(CombatResultsTick, GoesWithItsBattle) {
    Prepare();
    BattleCloser closer(*shell, "Never Sent");
    closer.Watch({"ZoomOutAfterCombat", "FinishLeader", "SynchronizeGame"});
    closer.AttachToBus(&Layer());
    delete Layer().SendNamedEvent("DoneViewingCombatResults");
    closer.CloseNow();
    shell->Run(2000);
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "the closed battle's tick told its end";
    Prepare();
    shell->Run(2000);
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "the closed battle's tick ended the next one's";
    closer.DetachFromBus();
}

} // namespace
