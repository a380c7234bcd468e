// The computer player on the sample battle: its order cycle for one activation of a leader, and
// its built-ins as scripts call them.
#include "tests/ai/vh_ai_fixture.h"
#include "core/battle_progress.h"
#include "tests/shell/battle_closer.h"

#include <algorithm>

using namespace ai_test;

namespace {

TEST_F(VhAITest, RegistersEveryBuiltInInTableOrder) {
    Make(OneGroupScript("always FinishLeader();"));
    EXPECT_EQ(compiled, 1) << ai->GetCompiler().ErrorText();
    EXPECT_EQ(ai->GetInterpreter().BuiltInCount(), static_cast<int>(ScriptBuiltIns().size()));
    EXPECT_EQ(ai->GetInterpreter().BuiltInCount(), 59);
}

struct EndingCase {
    const char* name;
    const char* body;
    int maxSteps;
};

class ActivationEnds : public VhAITest, public ::testing::WithParamInterface<EndingCase> {};

// Every script ends the activation: one that finishes the leader, one that gives no order and
// never finishes it, and one that only asks a question.
TEST_P(ActivationEnds, EndOrdersPhaseIsPostedOnce) {
    Make(OneGroupScript(GetParam().body));
    ASSERT_EQ(compiled, 1) << ai->GetCompiler().ErrorText();
    Group* g = FindGroup("Stonewall Brigade");
    ASSERT_NE(g, nullptr);
    Activate(g);
    EXPECT_EQ(probe->ends, 1);
    EXPECT_TRUE(ai->LeaderFinished());
    EXPECT_LE(ai->OrdersStepsThisActivation(), GetParam().maxSteps);
    ASSERT_NE(ai->CurrentLeader(), nullptr);
    EXPECT_EQ(ai->CurrentLeader()->GetName(), "Gen. Vell");
}

INSTANTIATE_TEST_SUITE_P(Scripts, ActivationEnds,
                         ::testing::Values(EndingCase{"Finishes", "always FinishLeader();", 1},
                                           EndingCase{"GivesNoOrder", "always BreakPoint();", 1},
                                           EndingCase{"NegativeRandom", "always Random(0 - 1);", 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(VhAITest, MissingOrdersTableIsReportedOnceAndEndsTheActivation) {
    Make(OneGroupScript("always FinishLeader();"));
    Group* g = FindGroup("Texas Brigade");
    ASSERT_NE(g, nullptr);
    Activate(g);
    EXPECT_EQ(probe->ends, 1);
    Activate(g);
    EXPECT_EQ(probe->ends, 2);
    EXPECT_EQ(ai->ReportsShown(), 1);
    ASSERT_GE(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Orders block not found.");
}

TEST_F(VhAITest, MissingScriptFileDoesNotCompileAndStillEnds) {
    Attach();
    EXPECT_EQ(ai->CompileScript(dir.File("NONE.SCR")), 0);
    Activate(FindGroup("Stonewall Brigade"));
    Activate(FindGroup("Stonewall Brigade"));
    EXPECT_EQ(probe->ends, 2);
    EXPECT_LE(ai->ReportsShown(), 2);  // at most the Conditions and the Orders box, once each
}

}  // namespace

namespace {

// ---- built-ins as a script's Conditions table calls them during one activation ----

struct ListCase {
    const char* name;
    const char* assignments;
    std::vector<std::int32_t> expected;  // r0, r1, ... as far as given
};

class ScriptLists : public BuiltInTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ScriptLists, AnswerAsTheTableSays) {
    const std::vector<std::int32_t> r = Results(GetParam().assignments);
    for (std::size_t i = 0; i < GetParam().expected.size(); ++i) EXPECT_EQ(r[i], GetParam().expected[i]) << "r" << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ScriptLists,
    ::testing::Values(
        ListCase{"WalkWrapsAfterMinusOne",
                 "r0 = GetList(); r1 = AddToList(r0, 7); r1 = AddToList(r0, 8); r1 = AddToList(r0, 9);"
                 "r2 = GetNextInList(r0); r3 = GetNextInList(r0); r4 = GetNextInList(r0); r5 = GetNextInList(r0);"
                 "r6 = GetNextInList(r0);",
                 {0, 1, 7, 8, 9, -1, 7}},
        ListCase{"GetLastLeavesTheCursor",
                 "r0 = GetList(); r1 = GetLast(r0); r2 = AddToList(r0, 4); r2 = AddToList(r0, 5); r3 = GetLast(r0);"
                 "r4 = GetNextInList(r0);",
                 {0, -1, 1, 5, 4}},
        ListCase{"ReleasedHandleIsReused",
                 "r0 = GetList(); r1 = GetList(); r2 = ReleaseList(r0); r3 = GetList(); r4 = GetList();",
                 {0, 1, 1, 0, 2}},
        ListCase{"ReleasedHandleIsRefused",
                 "r0 = GetList(); r1 = ReleaseList(r0); r2 = AddToList(r0, 3); r3 = GetNextInList(r0);"
                 "r4 = SizeOfList(r0); r5 = GetLast(r0); r6 = ReleaseList(r0); r7 = ResetList(r0);",
                 {0, 1, 0, -1, 0, -1, 0, 0}},
        ListCase{"NeverGivenHandleIsRefused",
                 "r0 = AddToList(55, 1); r1 = IsMemberOf(55, 1); r2 = ClearList(0 - 1); r3 = RemoveFromList(7, 1);"
                 "r4 = AssignList(5, 6, 0);",
                 {0, 0, 0, 0, 0}},
        ListCase{"RemoveTakesTheFirstAndResetsTheCursor",
                 "r0 = GetList(); r1 = AddToList(r0, 1); r1 = AddToList(r0, 2); r1 = AddToList(r0, 1);"
                 "r1 = GetNextInList(r0); r1 = GetNextInList(r0); r1 = RemoveFromList(r0, 1); r2 = SizeOfList(r0);"
                 "r3 = GetNextInList(r0); r4 = RemoveFromList(r0, 9); r5 = IsMemberOf(r0, 1); r6 = IsMemberOf(r0, 3);",
                 {0, 1, 2, 2, 0, 1, 0}},
        ListCase{"ClearAndReset",
                 "r0 = GetList(); r1 = AddToList(r0, 6); r2 = GetNextInList(r0); r3 = ResetList(r0);"
                 "r4 = GetNextInList(r0); r5 = ClearList(r0); r6 = SizeOfList(r0); r7 = GetNextInList(r0);",
                 {0, 1, 6, 1, 6, 1, 0, -1}},
        ListCase{"AssignKindFourFailsAndKeepsTheList",
                 "r9 = GetLeader(); r0 = GetList(); r1 = AddToList(r0, 3); r2 = AssignList(r0, 4, r9);"
                 "r3 = SizeOfList(r0); r4 = AssignList(r0, 0, 9999);",
                 {0, 1, 0, 1, 0}},
        ListCase{"DoNothingBuiltIns", "r0 = DumpList(0); r1 = BreakPoint(); r2 = Random(0); r3 = Random(1);",
                 {0, 1, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BuiltInTest, GroupCursorWalksTheGroupAndEndsWithNoUnit) {
    const std::vector<std::int32_t> r =
        Results("r0 = GroupListGetSize(); r1 = GroupListGetNext(); r2 = GroupListGet(); r3 = GroupListGetNext();"
                "r4 = GroupListGetPrevious(); r5 = GroupListReset(); r6 = GroupListGetNext();"
                "r7 = GroupListGetNext(); r7 = GroupListGetNext(); r7 = GroupListGetNext(); r7 = GroupListGetNext();"
                "r7 = GroupListGetNext(); r7 = GroupListGetNext(); r8 = GroupListGet(); r9 = Query(TQ, 0 - 1);");
    Group* g = FindGroup("Stonewall Brigade");
    std::vector<std::int32_t> units;
    for (Item<VhUnit*>* i = g->GetUnits().Head(); i; i = i->next) units.push_back(i->value->GetUnitNum());
    ASSERT_GE(units.size(), 2u);
    ASSERT_LE(units.size(), 5u);
    EXPECT_EQ(r[0], static_cast<std::int32_t>(units.size()));
    EXPECT_EQ(r[1], units[0]);
    EXPECT_EQ(r[2], units[0]);
    EXPECT_EQ(r[3], units[1]);
    EXPECT_EQ(r[4], units[0]);
    EXPECT_EQ(r[5], 1);
    EXPECT_EQ(r[6], units[0]);
    EXPECT_EQ(r[7], -1);  // past the end
    EXPECT_EQ(r[8], -1);  // the group unit is none
    EXPECT_EQ(r[9], -1);  // and unit -1 then names nothing
}

// Takes a unit out of its group, as an elimination or a pursuit off the map does, when the first
// turn of the activation is ordered (the order is sent at once, while the script runs): the unit
// turned, or the one the test names. Hears each unit turned.
class GroupLeaver : public Component {
public:
    explicit GroupLeaver(VhLogicalLayer& layer_) : Component("Group Leaver"), layer(layer_) {}
    void Connect() override { RegisterNamedHandler("ChangeFacing", OnTurn); }
    int leaving = -1;  // -1: the unit turned
    int left = -1;
    std::vector<int> turned;

private:
    static ContainerBase* OnTurn(Component* c, BusMessage, ContainerBase* p) {
        auto* self = static_cast<GroupLeaver*>(c);
        const auto* turn = PayloadValue<ChangeFacingStruct>(p);
        if (!turn) return nullptr;
        self->turned.push_back(turn->unit);
        if (self->left != -1) return nullptr;
        self->left = self->leaving == -1 ? turn->unit : self->leaving;
        VhUnit* unit = self->layer.FindUnit(static_cast<std::uint16_t>(self->left));
        if (unit && unit->GetGroup()) unit->GetGroup()->RemoveUnit(unit);
        if (unit) unit->SetGroup(nullptr);
        return nullptr;
    }
    VhLogicalLayer& layer;
};

// The units of the Stonewall Brigade in group order, each facing north-east so that an order to
// face south-east turns it.
std::vector<int> BrigadeFacingNorthEast(Group* g) {
    std::vector<int> units;
    for (Item<VhUnit*>* i = g->GetUnits().Head(); i; i = i->next) {
        i->value->SetFacing(2);
        units.push_back(i->value->GetUnitNum());
    }
    return units;
}

// A script walks its group with the group cursor and orders each unit it reaches; an order may
// take a unit out of the group. The cursor goes on with the units still in it, in their order:
// the one after a unit that left is not passed over, and one that left is not reached. Rows: the
// unit ordered leaves; the next unit leaves before the cursor reaches it.
struct CursorLeaveCase {
    const char* name;
    int leavingIndex;  // -1: the unit ordered
};

class GroupCursorWhileUnitsLeave : public BuiltInTest, public ::testing::WithParamInterface<CursorLeaveCase> {};

TEST_P(GroupCursorWhileUnitsLeave, ReachesEachUnitStillInTheGroupOnce) {
    Make("Test {\n var always;\n"
         " procedure Walk() { var n; n = GroupListGetNext(); while n > 0 - 1 { Rotate(n, 4); n = GroupListGetNext(); }; return 0; };\n"
         " Conditions { always = TRUE; };\n Orders for Stonewall_Brigade {\n always Walk();\n always FinishLeader();\n };\n}\n");
    ASSERT_EQ(compiled, 1) << ai->GetCompiler().ErrorText() << " at line " << ai->GetCompiler().ErrorLine();
    Group* g = FindGroup("Stonewall Brigade");
    ASSERT_NE(g, nullptr);
    const std::vector<int> units = BrigadeFacingNorthEast(g);
    ASSERT_GE(units.size(), 3u);
    GroupLeaver leaver(shell->Layer());
    const int leavingIndex = GetParam().leavingIndex;
    if (leavingIndex != -1) leaver.leaving = units[static_cast<std::size_t>(leavingIndex)];
    leaver.AttachToBus(&shell->Layer());
    Activate(g);
    EXPECT_EQ(probe->ends, 1);
    ASSERT_EQ(leaver.left, leavingIndex == -1 ? units[0] : units[static_cast<std::size_t>(leavingIndex)]);
    std::vector<int> expected = units;
    if (leavingIndex != -1) expected.erase(expected.begin() + leavingIndex);
    EXPECT_EQ(leaver.turned, expected);
    leaver.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Leaves, GroupCursorWhileUnitsLeave,
                         ::testing::Values(CursorLeaveCase{"TheUnitOrdered", -1}, CursorLeaveCase{"TheNextUnit", 1}),
                         [](const auto& p) { return std::string(p.param.name); });

// The battle may be closed while a built-in waits on the bus (the first unit's turn is played
// out): the script's run stops after that built-in, no box tells of it, the player runs, orders
// and posts nothing more for the closed battle, and the battle's objects go at the top level.
// Rows: the built-in is called from the Orders table, or from the Conditions run before it.
struct ClosedScriptCase {
    const char* name;
    const char* conditions;
    const char* orders;
};

class ClosedInsideABuiltIn : public VhAITest, public ::testing::WithParamInterface<ClosedScriptCase> {};

TEST_P(ClosedInsideABuiltIn, StopsTheScriptThere) {
    const ClosedScriptCase& c = GetParam();
    Make(std::string("Test {\n var always, turned, walked;\n"
                     " procedure Walk() { var n; n = GroupListGetNext(); while n > 0 - 1 { Rotate(n, 4); turned = turned + 1;"
                     " n = GroupListGetNext(); }; return 0; };\n"
                     " procedure Mark() { turned = turned + 100; return 0; };\n"
                     " Conditions { always = TRUE; ") +
         c.conditions + " };\n Orders for Stonewall_Brigade {\n" + c.orders + "\n always FinishLeader();\n };\n}\n");
    ASSERT_EQ(compiled, 1) << ai->GetCompiler().ErrorText() << " at line " << ai->GetCompiler().ErrorLine();
    Group* g = FindGroup("Stonewall Brigade");
    ASSERT_NE(g, nullptr);
    ASSERT_GE(BrigadeFacingNorthEast(g).size(), 2u);
    shell::BattleCloser closer(*shell, "ChangeFacing");
    closer.Watch({"ChangeFacing", "FinishedGivingAIOrders", "EndOrdersPhase", "BeginOWSegment", "AddCombatants"});
    closer.AttachToBus(&shell->Layer());
    Activate(g);
    ASSERT_TRUE(closer.closed) << "no unit was turned";
    EXPECT_EQ(closer.keptAtClose, 1) << "the battle was deleted under the built-in";
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "posted for the closed battle";
    EXPECT_EQ(ai->GetInterpreter().LastFault(), ScriptFault::Stopped);
    EXPECT_EQ(ai->GetInterpreter().Data(1), 0) << "the script went on after the built-in";
    EXPECT_EQ(ai->ReportsShown(), 0);
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
    EXPECT_EQ(probe->ends, 0);
    EXPECT_EQ(probe->gives, 1) << "a further step was asked for the closed battle";
    EXPECT_EQ(shell->Layer().ClosedBattlesKept(), 0) << "the closed battle outlived the top level";
    // The step the close came in returned after it: the player tells the check that a battle goes
    // on neither a step nor a wait of the closed battle. The wait would stand among the next
    // battle's until the player's deletion, and a report of that battle would name it.
    EXPECT_EQ(progress::Where(), "") << "the closed battle's player still tells a wait";
    EXPECT_EQ(progress::LastStep().rfind("ai ", 0), std::string::npos)
        << "a step of the closed battle's player was told: " << progress::LastStep();
    closer.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Tables, ClosedInsideABuiltIn,
                         ::testing::Values(ClosedScriptCase{"InTheOrders", "", " always Walk();\n always Mark();"},
                                           ClosedScriptCase{"InTheConditions", "walked = Walk();", " always Mark();"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Stepping back passes over a unit that left the group, to the one before it.
TEST_F(BuiltInTest, GroupCursorStepsBackOverAUnitThatLeft) {
    Group* g = FindGroup("Stonewall Brigade");
    ASSERT_NE(g, nullptr);
    const std::vector<int> units = BrigadeFacingNorthEast(g);
    ASSERT_GE(units.size(), 3u);
    GroupLeaver leaver(shell->Layer());
    leaver.AttachToBus(&shell->Layer());
    const std::vector<std::int32_t> r =
        Results("r0 = GroupListGetNext(); r1 = GroupListGetNext(); r2 = GroupListGetNext(); r3 = Rotate(r1, 4);"
                "r4 = GroupListGetPrevious(); r5 = GroupListGetNext(); r6 = GroupListGetSize();");
    EXPECT_EQ(leaver.left, units[1]);
    EXPECT_EQ(r[4], units[0]);
    EXPECT_EQ(r[5], units[2]);
    EXPECT_EQ(r[6], static_cast<std::int32_t>(units.size() - 1));
    leaver.DetachFromBus();
}

TEST_F(BuiltInTest, UnitQuestionsOnTheSampleBattle) {
    const std::string va4 = Num("4th Virginia"), va27 = Num("27th Virginia"), in19 = Num("19th Indiana");
    const std::vector<std::int32_t> r = Results(
        "r0 = GetLeader(); r1 = IsLeader(r0); r2 = IsLeader(" + va4 + "); r3 = IsEnemy(" + va4 + ", " + in19 +
        "); r4 = IsEnemy(" + va4 + ", " + va27 + "); r5 = Query(TQ, " + va4 + "); r6 = HexOccupancy(0 - 1);" +
        "r7 = GetGroupLeader(12); r8 = GetGroupLeader(99); r9 = IsReinforcement(13);");
    Combat* c = AsCombat(Unit("4th Virginia"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(r[0], Unit("Gen. Vell")->GetUnitNum());
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 1);
    EXPECT_EQ(r[4], 0);
    EXPECT_EQ(r[5], static_cast<std::int16_t>(c->Query(1)));
    EXPECT_EQ(r[6], -1);
    EXPECT_EQ(r[7], Unit("Gen. Vell")->GetUnitNum());
    EXPECT_EQ(r[8], -1);
    EXPECT_EQ(r[9], 1);
}

// A group's leader by number: the first group's is the scenario's first unit, 0; the last group's
// the last leader; a number no group has gives -1, no unit, as GetLeader does.
TEST_F(BuiltInTest, GetGroupLeaderTellsTheFirstUnitFromNoLeader) {
    const std::vector<std::int32_t> r = Results("r0 = GetGroupLeader(1); r1 = GetGroupLeader(13); r2 = GetGroupLeader(99);");
    EXPECT_EQ(Unit("Gen. Ashcombe")->GetUnitNum(), 0);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], Unit("Gen. Brackley")->GetUnitNum());
    EXPECT_EQ(r[2], -1);
}

TEST_F(BuiltInTest, UnknownUnitsAreAnsweredNotUsed) {
    const std::vector<std::int32_t> r =
        Results("r0 = Query(TQ, 9999); r1 = CanMove(9999); r2 = InCommandRange(9999); r3 = FindClosestEnemyToFire(9999);"
                "r4 = CanBeOrdered(70000); r5 = IsEnemy(9999, 0); r6 = CanAttack(9999, 905); r7 = MoveTo(905, 9999);"
                "r8 = Recover(9999); r9 = TurnToAttack(9999);");
    EXPECT_EQ(r, (std::vector<std::int32_t>{-1, 0, -1, -1, 0, 0, 0, 0, 0, 0}));
}

// AssignList's rear hexes (kind 2) and its ring round the unit (kind 5: the hexes one step through
// its two front sides, then its flank hexes, then the hexes one step through its two rear sides,
// each once), for a unit turned to each facing. Rows: the facing, its front sides and its rear
// sides.
struct SidesCase {
    int facing;
    int front[2];
    int rear[2];
};

class AssignListSides : public BuiltInTest, public ::testing::WithParamInterface<SidesCase> {};

TEST_P(AssignListSides, GoOneStepThroughTheSidesOfTheFacing) {
    const SidesCase& c = GetParam();
    VhLogicalLandscape* map = shell->Layer().GetLandscape();
    Combat* unit = AsCombat(Unit("4th Virginia"));
    ASSERT_NE(unit, nullptr);
    const std::uint16_t at = unit->GetLocation();
    for (int side : {1, 2, 4, 5, 6, 8}) ASSERT_NE(map->GetNeighbour(at, side), 0xFFFF) << "the unit stands at the map's edge";
    unit->SetFacing(static_cast<std::uint32_t>(c.facing));
    unit->RecomputeAllZones();
    const std::string u = Num("4th Virginia");
    const std::vector<std::int32_t> r =
        Results("r0 = GetList(); r1 = AssignList(r0, 2, " + u + "); r1 = GetNextInList(r0); r2 = GetNextInList(r0);"
                "r3 = GetList(); r4 = AssignList(r3, 5, " + u + "); r4 = GetNextInList(r3); r5 = GetNextInList(r3);"
                "r6 = GetNextInList(r3); r7 = GetNextInList(r3); r8 = GetNextInList(r3); r9 = GetNextInList(r3);");
    const auto step = [&](int side) { return static_cast<std::int32_t>(static_cast<std::int16_t>(map->GetNeighbour(at, side))); };
    EXPECT_EQ((std::vector<std::int32_t>{r[1], r[2]}), (std::vector<std::int32_t>{step(c.rear[0]), step(c.rear[1])}));
    std::vector<std::int32_t> ring{step(c.front[0]), step(c.front[1])};
    const auto add = [&ring](std::int32_t hex) {
        if (std::find(ring.begin(), ring.end(), hex) == ring.end()) ring.push_back(hex);
    };
    for (const Item<short>* i = unit->GetFlankHexList().Head(); i; i = i->next) add(i->value);
    add(step(c.rear[0]));
    add(step(c.rear[1]));
    ASSERT_EQ(ring.size(), 6u) << "the front, flank and rear hexes of a unit are six";
    EXPECT_EQ((std::vector<std::int32_t>{r[4], r[5], r[6], r[7], r[8], r[9]}), ring);
}

INSTANTIATE_TEST_SUITE_P(Facings, AssignListSides,
                         ::testing::Values(SidesCase{2, {1, 2}, {5, 6}}, SidesCase{3, {2, 4}, {6, 8}}, SidesCase{4, {4, 5}, {8, 1}},
                                           SidesCase{6, {5, 6}, {1, 2}}, SidesCase{7, {6, 8}, {2, 4}}, SidesCase{8, {8, 1}, {4, 5}}),
                         [](const auto& p) { return "Facing" + std::to_string(p.param.facing); });

TEST_F(BuiltInTest, MapQuestionsFollowTheLandscape) {
    VhLogicalLandscape* map = shell->Layer().GetLandscape();
    ASSERT_NE(map, nullptr);
    const std::uint16_t from = Unit("4th Virginia")->GetLocation(), to = Unit("19th Indiana")->GetLocation();
    const std::string f = std::to_string(from), t = std::to_string(to);
    const std::vector<std::int32_t> r = Results("r0 = Distance(" + f + ", " + t + "); r1 = Direction(" + f + ", " + t +
                                                "); r2 = AdjacentHex(" + f + ", SOUTH); r3 = HexOccupancy(" + f +
                                                "); r4 = AdjacentHex(" + f + ", 0);");
    EXPECT_EQ(r[0], map->RegionDistance(from, to));
    EXPECT_EQ(r[1], static_cast<std::int32_t>(map->FacingTowards(from, to)));
    EXPECT_EQ(r[2], static_cast<std::int16_t>(map->GetNeighbour(from, 5)));
    EXPECT_EQ(r[3], Unit("4th Virginia")->GetUnitNum());
    EXPECT_EQ(r[4], -1);
}

}  // namespace

namespace {

// ---- orders and their command counting ----

struct OrderCase {
    const char* name;
    const char* assignments;  // {va4}, {va27}, {leader} stand for those units' numbers
    std::vector<std::int32_t> expected;
    int commandsSpent;
};

class Orders : public BuiltInTest, public ::testing::WithParamInterface<OrderCase> {
protected:
    std::string Expand(std::string text) {
        const std::pair<const char*, std::string> names[] = {
            {"{va4}", Num("4th Virginia")}, {"{va27}", Num("27th Virginia")}, {"{leader}", Num("Gen. Vell")}};
        for (const auto& [key, value] : names)
            for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, std::string(key).size(), value);
        return text;
    }
};

TEST_P(Orders, ResultsAndCommandsSpent) {
    const int start = shell->Layer().FindLeaderByName("Gen. Vell")->GetCommandsLeft();
    ASSERT_GE(start, 3);
    const std::vector<std::int32_t> r = Results(Expand(GetParam().assignments));
    for (std::size_t i = 0; i < GetParam().expected.size(); ++i) EXPECT_EQ(r[i], GetParam().expected[i]) << "r" << i;
    EXPECT_EQ(start - ai->CommandsLeft(), GetParam().commandsSpent);
}

INSTANTIATE_TEST_SUITE_P(
    Sample, Orders,
    ::testing::Values(
        // Region 0 is no legal destination: refused, and each unit still costs its command once.
        OrderCase{"MoveToOneUnitTwice", "r0 = MoveTo(0, {va4}); r1 = MoveTo(0, {va4});", {0, 0}, 1},
        OrderCase{"MoveToTwoUnits", "r0 = MoveTo(0, {va4}); r1 = MoveTo(0, {va27});", {0, 0}, 2},
        OrderCase{"MoveTowardUnknownUnitCountsNothing", "r0 = MoveToward(905, 9999); r1 = MoveTo(905, 9999);", {0, 0}, 0},
        OrderCase{"TurnToAttackLeader", "r0 = TurnToAttack({leader});", {-1}, 0},
        // A second restore of the same unit in a turn is refused and costs nothing.
        OrderCase{"RecoverCounts", "r0 = Recover({va4}); r1 = Recover({va4}); r2 = Recover({leader});", {1, 0, 0}, 1},
        OrderCase{"FireByANonMissileUnit", "r0 = Fire({va4}, 905); r1 = Fire(9999, 905);", {0, 0}, 0},
        OrderCase{"RotateBadFacing", "r0 = Rotate({va4}, 0); r1 = Rotate({va4}, 9); r2 = Rotate(9999, 3);", {0, 0, 0}, 0},
        OrderCase{"SubLeaderOfNoGroup", "r0 = DoChooseSubLeader(99);", {0}, 0},
        OrderCase{"FinishLeader", "r0 = FinishLeader();", {1}, 0},
        // A charge at a region with no enemy the unit can reach is no order: nothing is spent.
        OrderCase{"AttackOnNothingWithinReach", "r0 = Attack({va4}, 0); r1 = Attack(9999, 905);", {0, 0}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A charge is declared from where the unit stands. An enemy in a front hex is charged there and
// then, for one command; an enemy two hexes off, in the arc the unit faces, is no region to charge
// into: the order is refused and costs nothing, and the unit neither steps up to him nor keeps
// him as a target for a later move.
struct AttackCase {
    const char* name;
    int distance;  // of the enemy from the 4th Virginia: 1 in a front hex, 2 beyond one
    std::int32_t result;
    int commandsSpent;
};

class AttackFromWhereItStands : public BuiltInTest, public ::testing::WithParamInterface<AttackCase> {
protected:
    // Moves an enemy unit to an empty hex at the distance, in front of the 4th Virginia or
    // beyond one of its front hexes; the hex, or -1.
    std::int32_t EnemyAt(Combat* va4, int distance) {
        Combat* enemy = nullptr;
        for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next)
            if (i->value->GetSide() != va4->GetSide()) enemy = i->value;
        if (!enemy) return -1;
        VhLogicalLandscape* map = shell->Layer().GetLandscape();
        va4->ComputeFrontHexes();
        std::int32_t hex = -1;
        for (Item<short>* i = va4->GetFrontHexList().Head(); i && hex == -1; i = i->next) {
            const auto front = static_cast<std::uint16_t>(i->value);
            if (distance == 1 && !map->IsRegionOccupied(front)) hex = front;
            for (int d = 0; distance == 2 && d < LogicalRegion::NeighbourSlots && hex == -1; ++d) {
                const std::uint16_t h = map->GetNeighbour(front, d);
                if (h != 0xFFFF && map->RegionDistance(va4->GetLocation(), h) == 2 && !map->IsRegionOccupied(h)) hex = h;
            }
        }
        if (hex == -1) return -1;
        map->ShadowRegions(enemy, enemy->GetLocation());
        enemy->SetLocation(static_cast<std::uint16_t>(hex));
        map->DeshadowRegions(enemy, static_cast<std::uint16_t>(hex));
        return hex;
    }
};

TEST_P(AttackFromWhereItStands, DeclaresIntoAFrontHexOnly) {
    auto* va4 = AsCombat(Unit("4th Virginia"));
    ASSERT_NE(va4, nullptr);
    const std::int32_t hex = EnemyAt(va4, GetParam().distance);
    ASSERT_NE(hex, -1);
    const std::uint16_t from = va4->GetLocation();
    const int start = shell->Layer().FindLeaderByName("Gen. Vell")->GetCommandsLeft();
    const std::vector<std::int32_t> r = Results("r0 = Attack(" + Num("4th Virginia") + ", " + std::to_string(hex) + ");");
    EXPECT_EQ(r[0], GetParam().result);
    EXPECT_EQ(start - ai->CommandsLeft(), GetParam().commandsSpent);
    EXPECT_EQ(va4->GetLocation(), from);
    EXPECT_EQ(va4->GetAttackTarget(), -1);
    // A declared charge is registered at once against the enemy standing there.
    ASSERT_EQ(shell->Layer().GetCombatList().Count(), GetParam().result);
    if (GetParam().result) {
        EXPECT_EQ(shell->Layer().GetCombatList().Head()->value.target, static_cast<std::uint16_t>(hex));
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, AttackFromWhereItStands,
                         ::testing::Values(AttackCase{"EnemyInAFrontHex", 1, 1, 1}, AttackCase{"EnemyBeyondTheFront", 2, 0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// A unit's targets are those of the moment: an enemy who came into the arc of a brigade or an
// unlimbered battery since the unit's list was last made is its nearest target, and a volley at him
// is given (the unit's own list was made only when it was last asked for, and it had none).
class TargetsOfTheMomentTest : public BuiltInTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        platform::ClearShownMessageBoxes();
        shell = std::make_unique<shell::GameShell>();
        datagen::LandscapeDraft map(12, 10);
        map.name = "Crossing";
        ASSERT_TRUE(shell->WriteMap("CROSSING.MAP", map));
        datagen::ScenarioDraft scenario = datagen::MakeSampleScenario("CROSSING.MAP");
        for (auto& u : scenario.units)
            if (u.name == "Rockbridge Artillery") u.initialFormation = 1;
        ASSERT_TRUE(shell->WriteScenario("TEST.SCN", scenario));
        shell->LoadScenario("TEST.SCN");
    }
};

TEST_P(TargetsOfTheMomentTest, AnEnemyWhoCameIntoTheArcIsATargetAtOnce) {
    auto* firer = dynamic_cast<MissileCapable*>(Unit(GetParam()));
    ASSERT_NE(firer, nullptr);
    ASSERT_EQ(firer->IsInLine(), 1);
    Combat* enemy = nullptr;
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next)
        if (i->value->GetSide() != firer->GetSide() && !i->value->IsAwaitingArrival()) enemy = i->value;
    ASSERT_NE(enemy, nullptr);
    firer->UpdateMissileTargets();
    ASSERT_TRUE(firer->GetMissileTargets().IsEmpty());
    firer->ComputeFrontHexes();
    std::int32_t front = -1;
    for (Item<short>* i = firer->GetFrontHexList().Head(); i && front == -1; i = i->next)
        if (!shell->Layer().GetLandscape()->IsRegionOccupied(static_cast<std::uint16_t>(i->value))) front = i->value;
    ASSERT_NE(front, -1);
    VhLogicalLandscape* map = shell->Layer().GetLandscape();
    map->ShadowRegions(enemy, enemy->GetLocation());
    enemy->SetLocation(static_cast<std::uint16_t>(front));
    map->DeshadowRegions(enemy, static_cast<std::uint16_t>(front));
    ASSERT_TRUE(firer->CanFireNow());
    const std::string unit = Num(GetParam());
    const std::vector<std::int32_t> r =
        Results("r0 = FindClosestEnemyToFire(" + unit + "); r1 = Fire(" + unit + ", " + std::to_string(front) + ");");
    EXPECT_EQ(r[0], front);
    EXPECT_EQ(r[1], 1);
}

INSTANTIATE_TEST_SUITE_P(Sample, TargetsOfTheMomentTest, ::testing::Values("Rockbridge Artillery", "4th Virginia"),
                         [](const auto& p) { return std::string(p.param[0] == 'R' ? "Battery" : "Brigade"); });

// A unit ordered a second time in a turn may break from the morale hit before its volley: the
// order was given, but no volley reports back, and the activation must still end.
TEST_F(BuiltInTest, AVolleyLostToTheSecondOrderHitDoesNotHoldTheActivation) {
    auto* va4 = dynamic_cast<MissileCapable*>(Unit("4th Virginia"));
    ASSERT_NE(va4, nullptr);
    Combat* enemy = nullptr;
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next)
        if (i->value->GetSide() != va4->GetSide()) enemy = i->value;
    ASSERT_NE(enemy, nullptr);
    va4->ComputeFrontHexes();
    std::int32_t front = -1;
    for (Item<short>* i = va4->GetFrontHexList().Head(); i && front == -1; i = i->next)
        if (!shell->Layer().GetLandscape()->IsRegionOccupied(static_cast<std::uint16_t>(i->value))) front = i->value;
    ASSERT_NE(front, -1);
    VhLogicalLandscape* map = shell->Layer().GetLandscape();
    map->ShadowRegions(enemy, enemy->GetLocation());
    enemy->SetLocation(static_cast<std::uint16_t>(front));
    map->DeshadowRegions(enemy, static_cast<std::uint16_t>(front));
    va4->UpdateMissileTargets();
    ASSERT_TRUE(va4->CanFireNow());
    ASSERT_TRUE(va4->GetMissileTargets().Contains(static_cast<short>(front)));
    va4->SetUsedThisTurn(1);
    va4->ApplyCohesionHits(static_cast<std::uint16_t>(va4->GetTQ() - 1), 0);
    const std::vector<std::int32_t> r = Results("r0 = Fire(" + Num("4th Virginia") + ", " + std::to_string(front) + ");");
    EXPECT_EQ(r[0], 1);
    EXPECT_FALSE(va4->HasFiredThisPhase());
    EXPECT_EQ(ai->PendingCount(), 0);
}

TEST_F(BuiltInTest, DoChooseSubLeaderHandsTheActivationOverForOneCommand) {
    const int start = shell->Layer().FindLeaderByName("Gen. Vell")->GetCommandsLeft();
    const std::vector<std::int32_t> r = Results("r0 = GetGroupLeader(13);", "always DoChooseSubLeader(13);");
    ASSERT_EQ(probe->selected.size(), 1u);
    EXPECT_EQ(probe->selected[0], r[0]);
    EXPECT_EQ(start - ai->CommandsLeft(), 1);
    EXPECT_EQ(ai->OrdersStepsThisActivation(), 1);
}

TEST_F(VhAITest, LeaderWithoutCommandsEndsWithoutRunningTheScript) {
    Make(OneGroupScript("always FinishLeader();"));
    Leader* vell = shell->Layer().FindLeaderByName("Gen. Vell");
    ASSERT_NE(vell, nullptr);
    vell->SetCommandsLeft(0);
    Activate(FindGroup("Stonewall Brigade"));
    EXPECT_EQ(probe->ends, 1);
    EXPECT_EQ(ai->OrdersStepsThisActivation(), 0);
}

}  // namespace

namespace {

// When the closed battle's computer player goes: kept to the end of the test (its timer goes on
// ticking), or deleted (as the top level deletes it) once the next battle's player is counting.
struct ClosedWhileFinishingCase {
    const char* name;
    bool deleteWhileTheNextCounts;
};

class ClosedWhileFinishing : public BuiltInTest, public ::testing::WithParamInterface<ClosedWhileFinishingCase> {};

// A battle closed while its computer player counts the timer ticks before the end of an
// activation in which it moved a unit: the next battle's player ends its own activation all the
// same, and the closed one finishes nothing more. A count shared by both players left the next
// one's count to the closed player's timer, which then finished the closed activation (marking
// the next battle's unit of the same number as used) or went with the closed player, and the
// next battle stood still for good.
TEST_P(ClosedWhileFinishing, TheNextBattlesPlayerStillEndsItsActivation) {
    VhUnit* va4 = Unit("4th Virginia");
    List<short> legal;
    va4->FindLegalDestinations(legal, 0, 0);
    std::int32_t dest = -1;
    for (Item<short>* i = legal.Head(); i; i = i->next)
        if (i->value != static_cast<short>(va4->GetLocation())) dest = i->value;
    ASSERT_NE(dest, -1) << "no legal destination in the sample";
    Make(OneGroupScript("always MoveTo(" + std::to_string(dest) + ", " + Num("4th Virginia") + ");\n always FinishLeader();"));
    ASSERT_EQ(compiled, 1) << ai->GetCompiler().ErrorText();
    Container<Group*> first(FindGroup("Stonewall Brigade"));
    shell->Layer().PostNamed("InitAILeader", &first);
    shell->Run(1500);
    ASSERT_EQ(va4->GetLocation(), dest) << "the first battle's move was not played";
    ASSERT_EQ(probe->ends, 0) << "the activation ended before its ticks were counted";

    shell->CloseGame();
    // The close takes the battle's player off the bus; its deletion waits for the top level.
    std::unique_ptr<VhAI> closed = std::move(ai);
    closed->DetachFromBus();
    probe->DetachFromBus();
    probe.reset();

    shell->LoadScenario("TEST.SCN");
    Make(OneGroupScript("always FinishLeader();"));
    ASSERT_EQ(compiled, 1) << ai->GetCompiler().ErrorText();
    Container<Group*> next(FindGroup("Stonewall Brigade"));
    shell->Layer().PostNamed("InitAILeader", &next);
    shell->Run(500);
    if (GetParam().deleteWhileTheNextCounts) closed.reset();
    shell->Run(10000);
    EXPECT_EQ(probe->ends, 1) << "the next battle's activation never ended";
    EXPECT_TRUE(ai->LeaderFinished());
    EXPECT_FALSE(Unit("4th Virginia")->IsUsedThisTurn()) << "the closed battle's player marked the next battle's unit";
}

INSTANTIATE_TEST_SUITE_P(ClosedPlayer, ClosedWhileFinishing,
                         ::testing::Values(ClosedWhileFinishingCase{"Kept", false},
                                           ClosedWhileFinishingCase{"DeletedWhileTheNextCounts", true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
