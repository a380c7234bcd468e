// The computer player's group orders and the saved code of its scripts.
#include "tests/ai/vh_ai_fixture.h"

using namespace ai_test;

namespace {

// A unit's paths are the fill's listing, one list each. Paths whose lists could not be named by a
// list value (16 bits) are not listed: before, their handles went into the list wrapped to
// negative numbers. A unit with a large allowance has more paths than that.
TEST_F(BuiltInTest, UnitPathsAreTheFillsListingUpToTheLastHandle) {
    VhUnit* u = Unit("4th Virginia");
    ASSERT_NE(u, nullptr);
    VhLogicalLandscape* map = shell->Layer().GetLandscape();
    const std::string va4 = Num("4th Virginia");
    u->SetFacing(3);
    u->SetMovementPoints(9);
    List<DIRECTION> dirs;
    dirs.AddTail(static_cast<DIRECTION>(2));
    dirs.AddTail(static_cast<DIRECTION>(4));
    List<short> reached;
    List<List<short>> paths;
    map->FindRegionsInRange(reached, dirs, u->GetLocation(), 9, 0, u->GetStepCostCallback(), &paths, nullptr,
                            static_cast<std::uint16_t>(u->IsTwoHex()));
    ASSERT_GT(paths.Count(), 3);
    // Lists taken before the call leave it `spare` handles.
    for (const int spare : {32767, 2}) {
        SCOPED_TRACE(spare);
        const std::string taken = std::to_string(32767 - spare);
        Make("Test {\n var r0, r1, r2, r3, r4, always;\n procedure Take(n) { var i; for i = 1 to n r4 = GetList(); return 0; };\n"
             " Conditions { always = TRUE; r0 = GetList(); r3 = Take(" + taken + "); r1 = GetUnitPaths(" + va4 +
             ", r0); r2 = SizeOfList(r0);\n };\n Orders for Stonewall_Brigade {\n always FinishLeader();\n };\n}\n");
        ASSERT_EQ(compiled, 1) << ai->GetCompiler().ErrorText() << " at line " << ai->GetCompiler().ErrorLine();
        Activate(FindGroup("Stonewall Brigade"));
        std::vector<std::int32_t> r;
        for (int v = 0; v < 3; ++v) r.push_back(ai->GetInterpreter().Data(v));
        const std::vector<short>* holder = ai->ListAt(r[0]);
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(r[1], std::min<std::int32_t>(spare, paths.Count()));
        ASSERT_EQ(r[2], r[1]);
        std::size_t i = 0;
        for (Item<List<short>>* p = paths.Head(); p && i < holder->size(); p = p->next, ++i) {
            const std::vector<short>* listed = ai->ListAt((*holder)[i]);
            ASSERT_NE(listed, nullptr) << "path " << i << " handle " << (*holder)[i];
            std::vector<short> want;
            for (Item<short>* h = p->value.Head(); h; h = h->next) want.push_back(h->value);
            EXPECT_EQ(*listed, want) << "path " << i;
        }
        EXPECT_EQ(ai->ListAt(32768), nullptr); // no list is left behind past the last handle
    }
}

TEST_F(VhAITest, SavedCodeLoadsIntoAnotherPlayerAndRuns) {
    Make(OneGroupScript("always FinishLeader();"));
    ASSERT_EQ(compiled, 1);
    const std::string file = dir.File("TEST.SCC");
    EXPECT_EQ(ai->SaveCode(file), 1);
    ai = std::make_unique<VhAI>(shell->Layer().GetLandscape());
    ai->AttachToBus(&shell->Layer());
    ai->SetLeaderList(&shell->Layer().GetLeaders());
    ai->SetUnitList(&shell->Layer().GetCombatUnits());
    EXPECT_NE(ai->LoadCode(file), 0u);
    EXPECT_EQ(ai->LoadCode(dir.File("MISSING.SCC")), 0u);
    EXPECT_EQ(ai->LoadCode(file), 1u);
    Activate(FindGroup("Stonewall Brigade"));
    EXPECT_EQ(probe->ends, 1);
    EXPECT_EQ(ai->ReportsShown(), 0);
}

}  // namespace

namespace {

// ---- the group orders: the current leader's group commands, and the cycle still ends ----

class GroupOrders : public BuiltInTest {
protected:
    void SetUp() override {
        BuiltInTest::SetUp();
        vell = shell->Layer().FindLeaderByName("Gen. Vell");
        ASSERT_NE(vell, nullptr);
        vell->SetAIControlled(1);
        // The group-command roll comes first; a low roll carries every command out.
        ScriptGameRandom({0, 0, 0, 0, 0, 0, 0, 0});
    }
    void TearDown() override {
        ClearGameRandomScript();
        BuiltInTest::TearDown();
    }
    void FaceWest() {
        vell->SetFacing(7);
        for (Item<VhUnit*>* i = vell->GetGroup()->GetUnits().Head(); i; i = i->next) {
            i->value->SetFacing(7);
            if (Combat* c = AsCombat(i->value)) c->RecomputeAllZones();
        }
    }
    Leader* vell = nullptr;
};

TEST_F(GroupOrders, GroupMoveTakesTheGroupTowardTheTargetAndTheCycleEnds) {
    VhUnit* va4 = Unit("4th Virginia");
    const std::uint16_t leaderFrom = vell->GetLocation(), unitFrom = va4->GetLocation();
    // The sample's brigade faces east, into its own corps leader; it turns toward the enemy.
    FaceWest();
    ASSERT_EQ(vell->FindGroupMoveRegions(0), 1);
    const std::vector<std::int32_t> r = Results("r0 = GroupMove(503, 0);");
    EXPECT_EQ(r[0], 1);
    EXPECT_LT(vell->GetLocation() / 100, leaderFrom / 100) << "the leader went west with its group";
    EXPECT_LT(va4->GetLocation() / 100, unitFrom / 100);
    EXPECT_EQ(vell->GetCommandsUsed(), vell->GetCommands());
    EXPECT_FALSE(ai->GroupCommandRunning()) << "the move reported its end";
    EXPECT_EQ(probe->ends, 1);
}

TEST_F(GroupOrders, GroupMoveWithTheEnemyAtHandIsRefused) {
    VhUnit* va4 = Unit("4th Virginia");
    VhUnit* indiana = Unit("19th Indiana");
    const std::uint16_t beside = shell->Layer().GetLandscape()->GetNeighbour(va4->GetLocation(), 8);
    ASSERT_NE(beside, 0xFFFF);
    shell->Layer().GetLandscape()->RemoveUnitFromRegion(indiana->GetUnitNum(), indiana->GetLocation());
    indiana->SetLocation(beside);
    shell->Layer().GetLandscape()->DeshadowRegions(indiana, beside);
    const std::uint16_t unitFrom = va4->GetLocation();
    FaceWest();
    const std::vector<std::int32_t> r = Results("r0 = GroupMove(503, 0);");
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(va4->GetLocation(), unitFrom);
    EXPECT_EQ(probe->ends, 1);
}

TEST_F(GroupOrders, GroupBerserkSendsTheGroupAtTheEnemyAndTheCycleEnds) {
    VhUnit* va4 = Unit("4th Virginia");
    const std::uint16_t from = va4->GetLocation();
    const std::vector<std::int32_t> r = Results("r0 = DoGroupBerserk();");
    EXPECT_EQ(r[0], 1);
    EXPECT_TRUE(vell->HasFinishedActivation() || vell->GetCommandsUsed() == vell->GetCommands());
    EXPECT_NE(va4->GetLocation(), from) << "the enemy is out of range: the unit closes in";
    EXPECT_FALSE(ai->GroupCommandRunning());
    EXPECT_EQ(probe->ends, 1);
}

TEST_F(GroupOrders, GroupRetreatOrdersTheGroupAwayAndTheCycleEnds) {
    VhUnit* va27 = Unit("27th Virginia");
    const std::uint16_t from = va27->GetLocation();
    const std::vector<std::int32_t> r = Results("r0 = DoGroupRetreat(1104);");
    EXPECT_EQ(r[0], 0);
    EXPECT_GT(va27->GetLocation() / 100, from / 100) << "the unit falls back toward the east edge";
    EXPECT_TRUE(vell->GetPendingUnits().IsEmpty());
    EXPECT_EQ(probe->ends, 1);
}

TEST_F(GroupOrders, GroupRestoreCohesionRestoresTheHurtUnits) {
    Combat* va4 = AsCombat(Unit("4th Virginia"));
    Combat* va27 = AsCombat(Unit("27th Virginia"));
    va4->ApplyCohesionHits(2, 0);
    ASSERT_GT(va4->GetCohesionHits(), 0);
    const std::vector<std::int32_t> r = Results("r0 = GroupRestoreCohesion();");
    EXPECT_EQ(r[0], 1);
    EXPECT_TRUE(va4->HasActed());
    EXPECT_FALSE(va27->HasActed());
    EXPECT_EQ(probe->ends, 1);
}

// A move toward the enemy that stops on contact waits for the OW segment only where the unit
// stands in contact. The 4th Virginia, at 601 facing east, is sent toward 1001 past a Union
// leader at 901, whose neighbours 801 and 802 are the only open way east (the 27th Virginia holds
// 800). When a friendly battery and leader stand in 801 and 802, every way stops a hex short of
// them, at 701, out of contact: no segment opens there, and waiting for one held the activation
// for ever. (In the open the leader evades in the segment, so contact is not looked at after it.)
struct ContactStopCase {
    const char* name;
    bool friendsInTheContactHexes;
    std::uint16_t stop;
    int segments;
};

class MoveStoppedByContact : public BuiltInTest, public ::testing::WithParamInterface<ContactStopCase> {
protected:
    void Place(const std::string& name, std::uint16_t hex) {
        VhUnit* u = Unit(name);
        ASSERT_NE(u, nullptr) << name;
        VhLogicalLandscape* map = shell->Layer().GetLandscape();
        map->ShadowRegions(u, u->GetLocation());
        u->SetLocation(hex);
        map->DeshadowRegions(u, hex);
    }
};

TEST_P(MoveStoppedByContact, WaitsForASegmentOnlyInContactAndTheActivationEnds) {
    VhUnit* va4 = Unit("4th Virginia");
    Place("4th Virginia", 601);
    va4->SetFacing(3);
    Place("Gen. Thorne", 901);
    Place("27th Virginia", 800);
    if (GetParam().friendsInTheContactHexes) {
        Place("Rockbridge Artillery", 801);
        Place("Gen. Harrowgate", 802);
    }
    // Results checks that the activation ended, once.
    const std::vector<std::int32_t> r = Results("r0 = MoveToward(1001, " + Num("4th Virginia") + ");");
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(va4->GetLocation(), GetParam().stop);
    EXPECT_EQ(probe->segments, GetParam().segments);
    EXPECT_EQ(ai->PendingCount(), 0);
    EXPECT_TRUE(va4->IsUsedThisTurn());
}

INSTANTIATE_TEST_SUITE_P(Layouts, MoveStoppedByContact,
                         ::testing::Values(ContactStopCase{"OpenContactHexes", false, 801, 1},
                                           ContactStopCase{"FriendsHoldTheContactHexes", true, 701, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// ---- an order step that arrives while the script is still running ----

// Asks for one more order step from inside the script's first run: when a built-in asks the turn,
// "GiveAIOrder" is posted, and it waits in the queue while the script goes on.
class StepAsker : public Component {
public:
    explicit StepAsker(VhAI& ai) : Component("StepAsker"), ai_(ai) {}
    void Connect() override { RegisterNamedHandler("GetTurnNum", OnTurnAsked); }
    int asked = 0;

private:
    static ContainerBase* OnTurnAsked(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<StepAsker*>(c);
        if (self->ai_.OrdersStepsThisActivation() == 1 && self->asked++ == 0) self->PostNamedEvent("GiveAIOrder");
        return nullptr;
    }
    VhAI& ai_;
};

// The group retreat waits on the bus for its orders to be shown, and the step queued before it
// was delivered there: a second run of the script started inside the first, was refused, and the
// player saw "Execution of Conditions block failed." and "... Orders block failed." while the
// leader's activation ended early. The running script now finishes its step, the queued step is
// the next one, and the activation goes on to the script's own end.
TEST_F(GroupOrders, AStepAskedForWhileTheScriptWaitsOnTheBusComesAfterTheRun) {
    const std::string va4 = Num("4th Virginia");
    Make("Test {\n var r0, r1, r2, r3, r4, always;\n"
         " procedure Step() {\n"
         "  r1 = r1 + 1;\n"
         "  if r1 == 1 { r2 = GetTurnNum(); r3 = Recover(" + va4 + "); r0 = DoGroupRetreat(1104); r4 = r4 + 1; }\n"
         "  else { FinishLeader(); };\n"
         "  return 0;\n"
         " };\n"
         " Conditions { always = TRUE; };\n"
         " Orders for Stonewall_Brigade {\n  always Step();\n };\n}\n");
    ASSERT_EQ(compiled, 1) << ai->GetCompiler().ErrorText() << " at line " << ai->GetCompiler().ErrorLine();
    StepAsker asker(*ai);
    asker.AttachToBus(&shell->Layer());
    Activate(FindGroup("Stonewall Brigade"));
    EXPECT_EQ(asker.asked, 1) << "the step was asked for during the first run";
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u) << platform::ShownMessageBox(0).text;
    EXPECT_EQ(ai->ReportsShown(), 0);
    EXPECT_EQ(ai->GetInterpreter().Data(4), 1) << "the first run went on past the retreat";
    EXPECT_EQ(ai->GetInterpreter().Data(1), 2) << "a second step ran, after the first";
    EXPECT_EQ(ai->OrdersStepsThisActivation(), 2);
    // The activation's own, the one asked for (it stands for the first step's next), the second
    // step's, and no second chain of steps beside the first.
    EXPECT_EQ(probe->gives, 4);
    EXPECT_EQ(probe->ends, 1);
    asker.DetachFromBus();
}

}  // namespace
