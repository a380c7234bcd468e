// The computer player's moves, hand-overs and their automatic orders, and its own charges.
#include "tests/ai/vh_ai_fixture.h"
#include "tests/shell/battle_closer.h"

using namespace ai_test;

namespace {

TEST_F(BuiltInTest, MoveToALegalDestinationWaitsForTheMoveAndEnds) {
    VhUnit* va4 = Unit("4th Virginia");
    List<short> legal;
    va4->FindLegalDestinations(legal, 0, 0);
    if (legal.IsEmpty()) GTEST_SKIP() << "no legal destination in the sample";
    const std::uint16_t from = va4->GetLocation();
    std::int32_t dest = -1;
    for (Item<short>* i = legal.Head(); i; i = i->next)
        if (i->value != static_cast<short>(from)) dest = i->value;
    ASSERT_NE(dest, -1);
    const std::vector<std::int32_t> r =
        Results("r0 = 0;", "always MoveTo(" + std::to_string(dest) + ", " + Num("4th Virginia") + ");");
    EXPECT_EQ(ai->PendingCount(), 0);
    EXPECT_EQ(va4->GetLocation(), dest);
    EXPECT_TRUE(va4->IsUsedThisTurn());
}

}  // namespace

namespace {

// The automatic orders of a hand-over order the units the leader may order, and never use the
// leader's last command.
TEST_F(BuiltInTest, AutomaticOrdersOfAHandOverKeepTheLastCommand) {
    Leader* vell = shell->Layer().FindLeaderByName("Gen. Vell");
    const int start = vell->GetCommandsLeft();
    ASSERT_GE(start, 3);
    // Three hurt units the leader may order: each would take a restore-cohesion order.
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next)
        if (!i->value->IsHostileTo(vell->GetSide())) {
            i->value->SetLegal(1);
            i->value->ApplyCohesionHits(1, 0);
        }
    int hurt = 0;
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next)
        if (i->value->IsLegal() && i->value->IsOnMap() && !i->value->IsRouted() && i->value->GetCohesionHits() > 0) ++hurt;
    ASSERT_GE(hurt, 3);
    Results("r0 = 0;", "always DoChooseSubLeader(13);");
    ASSERT_EQ(probe->selected.size(), 1u);
    // The orders stop at one command left; the hand-over then spends that one.
    EXPECT_EQ(ai->CommandsLeft(), 0);
    EXPECT_EQ(probe->ends, 1);
}

// Answers "GetTurnNum" with the turn the test sets.
class TurnClock : public Component {
public:
    TurnClock() : Component("Turn Clock") {}
    void Connect() override { RegisterNamedHandler("GetTurnNum", OnTurn); }
    short turn = 0;

private:
    static ContainerBase* OnTurn(Component* c, BusMessage, ContainerBase*) {
        return new Container<short>(static_cast<TurnClock*>(c)->turn);
    }
};

// Every hand-over of a turn gives the automatic orders, which restore the morale of every hurt
// unit the leader may order. A unit seen to by one hand-over is left to wait by the next ones of
// the same turn (their commands go to other units), and is restored again in a later turn.
TEST_F(BuiltInTest, AHandOversRestoreReachesAUnitOnceATurn) {
    TurnClock clock;
    clock.AttachToBus(&shell->Layer());
    Leader* vell = shell->Layer().FindLeaderByName("Gen. Vell");
    std::vector<Combat*> friends;
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next)
        if (!i->value->IsHostileTo(vell->GetSide()) && i->value->IsOnMap()) friends.push_back(i->value);
    ASSERT_GE(friends.size(), 2u);
    const auto handOver = [&] {
        for (Combat* c : friends) {
            c->SetLegal(1);
            c->SetActed(0);
            if (c->GetCohesionHits() < 2) c->ApplyCohesionHits(static_cast<std::uint16_t>(2 - c->GetCohesionHits()), 0);
        }
        vell->SetCommandsLeft(static_cast<std::int16_t>(friends.size() + 1));
        probe->restored.clear();
        Activate(FindGroup("Stonewall Brigade"));
        std::vector<int> seen = probe->restored;
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    Results("r0 = 0;", "always DoChooseSubLeader(13);");
    const std::vector<int> first = handOver();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(std::adjacent_find(first.begin(), first.end()) == first.end()) << "a unit restored twice";
    for (const int unit : handOver())
        EXPECT_TRUE(std::find(first.begin(), first.end(), unit) == first.end()) << "unit " << unit << " restored again in the turn";
    clock.turn = 1;
    EXPECT_EQ(handOver(), first);
    clock.DetachFromBus();
}

// A hand-over's automatic orders close a wagon on the nearest enemy as any other unit, with its
// allowance cut by two: keeping the train out of harm's way is left to the scripts.
TEST_F(BuiltInTest, AutomaticOrdersBringAWagonUpAsAnyOtherUnit) {
    VhUnit* train = Unit("Confederate Train");
    VhUnit* indiana = Unit("19th Indiana");
    ASSERT_NE(train, nullptr);
    VhLogicalLandscape* map = shell->Layer().GetLandscape();
    const std::uint16_t from = train->GetLocation(), near = 805;
    ASSERT_EQ(map->RegionDistance(near, from), 3);
    ASSERT_EQ(map->FirstUnitIn(near), nullptr);
    map->ShadowRegions(indiana, indiana->GetLocation());
    indiana->SetLocation(near);
    map->DeshadowRegions(indiana, near);
    // Turned toward the enemy, the hexes next to him are within the wagon's reach.
    train->SetFacing(7);
    const std::int16_t closer = train->BestDestinationToward(near, 0);
    ASSERT_NE(closer, -1);
    ASSERT_EQ(map->RegionDistance(static_cast<std::uint16_t>(closer), near), 1);
    Leader* vell = shell->Layer().FindLeaderByName("Gen. Vell");
    vell->SetCommandsLeft(4);
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next) i->value->SetLegal(0);
    train->SetLegal(1);
    Results("r0 = 0;", "always DoChooseSubLeader(13);");
    ASSERT_EQ(probe->selected.size(), 1u);
    EXPECT_NE(train->GetLocation(), from);
    EXPECT_LT(map->RegionDistance(train->GetLocation(), near), 3);
    EXPECT_TRUE(train->IsOnMap());
}

// A unit an earlier activation of the turn has ordered is left to that order by a hand-over's
// automatic orders: ordered again it would take a morale hit, which breaks a wagon far from any
// enemy. Rows: the train brought up, the hurt brigade restored, each when used and when not.
struct LeftAloneCase {
    const char* unit;
    bool hurt;
    bool used;
};

class AutomaticOrdersOfTheTurn : public BuiltInTest, public ::testing::WithParamInterface<LeftAloneCase> {};

TEST_P(AutomaticOrdersOfTheTurn, LeaveAUnitOrderedEarlierInTheTurn) {
    const LeftAloneCase& row = GetParam();
    auto* unit = AsCombat(Unit(row.unit));
    ASSERT_NE(unit, nullptr);
    VhLogicalLandscape* map = shell->Layer().GetLandscape();
    // An enemy three hexes from the train, so that it has somewhere to go.
    VhUnit* indiana = Unit("19th Indiana");
    const std::uint16_t near = 805;
    ASSERT_EQ(map->FirstUnitIn(near), nullptr);
    map->ShadowRegions(indiana, indiana->GetLocation());
    indiana->SetLocation(near);
    map->DeshadowRegions(indiana, near);
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next) i->value->SetLegal(0);
    unit->SetLegal(1);
    unit->SetFacing(7);
    if (row.hurt) unit->ApplyCohesionHits(1, 0);
    unit->SetUsedThisTurn(row.used ? 1 : 0);
    const std::uint16_t from = unit->GetLocation(), tq = unit->GetTQ();
    const int hits = unit->GetCohesionHits();
    shell->Layer().FindLeaderByName("Gen. Vell")->SetCommandsLeft(4);
    Results("r0 = 0;", "always DoChooseSubLeader(13);");
    ASSERT_EQ(probe->selected.size(), 1u);
    EXPECT_EQ(unit->GetTQ(), tq) << "a morale hit";
    EXPECT_TRUE(unit->IsOnMap());
    const bool restored = std::find(probe->restored.begin(), probe->restored.end(), unit->GetUnitNum()) != probe->restored.end();
    if (row.used) {
        EXPECT_EQ(unit->GetLocation(), from);
        EXPECT_FALSE(restored);
        EXPECT_EQ(unit->GetCohesionHits(), hits);
    } else if (row.hurt) {
        EXPECT_TRUE(restored);
    } else {
        EXPECT_NE(unit->GetLocation(), from);
    }
}

INSTANTIATE_TEST_SUITE_P(Units, AutomaticOrdersOfTheTurn,
                         ::testing::Values(LeftAloneCase{"Confederate Train", false, false},
                                           LeftAloneCase{"Confederate Train", false, true},
                                           LeftAloneCase{"4th Virginia", true, false},
                                           LeftAloneCase{"4th Virginia", true, true}),
                         [](const ::testing::TestParamInfo<LeftAloneCase>& info) {
                             return std::string(info.param.hurt ? "HurtBrigade" : "Train") + (info.param.used ? "Used" : "Fresh");
                         });

// The two charges the computer player orders on its own, the hand-over's automatic orders and
// the charge pass at the end of an activation: each declares its charge there and then, and the
// combat is registered at once against the enemy before the unit.
class OwnCharges : public BuiltInTest, public ::testing::WithParamInterface<bool> {
protected:
    // The 4th Virginia, the only unit its leader may order, with a worn enemy in a front hex;
    // the enemy's region.
    std::uint16_t EnemyBefore() {
        auto* va4 = AsCombat(Unit("4th Virginia"));
        auto* enemy = AsCombat(Unit("19th Indiana"));
        EXPECT_TRUE(va4 && enemy);
        if (!va4 || !enemy) return 0xFFFF;
        unit = va4->GetUnitNum();
        VhLogicalLandscape* map = shell->Layer().GetLandscape();
        va4->ComputeFrontHexes();
        std::uint16_t front = 0xFFFF;
        for (Item<short>* i = va4->GetFrontHexList().Head(); i && front == 0xFFFF; i = i->next)
            if (!map->IsRegionOccupied(static_cast<std::uint16_t>(i->value))) front = static_cast<std::uint16_t>(i->value);
        EXPECT_NE(front, 0xFFFF);
        map->ShadowRegions(enemy, enemy->GetLocation());
        enemy->SetLocation(front);
        map->DeshadowRegions(enemy, front);
        enemy->ComputeFrontHexes();
        // Worn down: the charge rule of the hand-over wants a margin of two in troop quality.
        enemy->ApplyCohesionHits(static_cast<std::uint16_t>(enemy->GetTQ() > 3 ? enemy->GetTQ() - 3 : 0), 0);
        for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next) i->value->SetLegal(0);
        va4->SetLegal(1);
        shell->Layer().FindLeaderByName("Gen. Vell")->SetCommandsLeft(4);
        return front;
    }
    int unit = -1;
};

TEST_P(OwnCharges, DeclareTheChargeAndAddItsCombatAtOnce) {
    const bool handOver = GetParam();
    const std::uint16_t front = EnemyBefore();
    ASSERT_NE(front, 0xFFFF);
    Results("r0 = 0;", handOver ? "always DoChooseSubLeader(13);" : "");
    ASSERT_FALSE(probe->charges.empty()) << "no charge declared";
    const Probe::Charge& charge = probe->charges.front();
    EXPECT_EQ(charge.attacker, unit);
    EXPECT_EQ(charge.target, front);
    EXPECT_FALSE(charge.afterEnd) << "declared before the activation ended";
    if (handOver) {
        EXPECT_FALSE(charge.afterHandOver) << "declared with the hand-over's orders";
    }
    EXPECT_FALSE(AsCombat(Unit("4th Virginia"))->IsLegal()) << "the charging unit is committed";
    bool registered = false;
    for (Item<CombatStruct>* i = shell->Layer().GetCombatList().Head(); i; i = i->next)
        for (Item<Combat*>* a = i->value.attackers.Head(); a; a = a->next) registered = registered || a->value->GetUnitNum() == unit;
    EXPECT_TRUE(registered) << "the combat is among the layer's current combats";
}

INSTANTIATE_TEST_SUITE_P(Rules, OwnCharges, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "HandOversAutomaticOrders" : "EndOfActivationPass"); });

// The battle closed while one of those charges is declared: the player goes no further. The
// hand-over is not made (no sub-leader selected, no command spent on it), the activation is not
// ended, and nothing more is told for the closed battle.
class ClosedAtAnOwnCharge : public OwnCharges {};

TEST_P(ClosedAtAnOwnCharge, EndsNothingAndHandsNothingOver) {
    const bool handOver = GetParam();
    ASSERT_NE(EnemyBefore(), 0xFFFF);
    Make(OneGroupScript(handOver ? "always DoChooseSubLeader(13);\n always FinishLeader();" : "always FinishLeader();"));
    ASSERT_EQ(compiled, 1) << ai->GetCompiler().ErrorText();
    shell::BattleCloser closer(*shell, "AddCombatants");
    closer.Watch({"DoSelectSubLeader", "FinishedGivingAIOrders", "EndOrdersPhase"});
    int commandsAtClose = -1;
    closer.beforeClose = [&] { commandsAtClose = ai->CommandsLeft(); };
    closer.AttachToBus(&shell->Layer());
    Activate(FindGroup("Stonewall Brigade"));
    ASSERT_TRUE(closer.closed) << "no charge was declared";
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "told for the closed battle";
    EXPECT_TRUE(probe->selected.empty()) << "the closed battle's hand-over was made";
    EXPECT_EQ(ai->CommandsLeft(), commandsAtClose) << "a command was spent for the closed battle";
    EXPECT_EQ(probe->ends, 0);
    closer.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Rules, ClosedAtAnOwnCharge, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "HandOversAutomaticOrders" : "EndOfActivationPass"); });

TEST_F(BuiltInTest, AutomaticOrdersNeedTwoCommands) {
    Leader* vell = shell->Layer().FindLeaderByName("Gen. Vell");
    vell->SetCommandsLeft(1);
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next) i->value->SetLegal(1);
    Results("r0 = 0;", "always DoChooseSubLeader(13);");
    ASSERT_EQ(probe->selected.size(), 1u);
    EXPECT_EQ(ai->CommandsLeft(), 0);
}

}  // namespace

namespace {

TEST_F(VhAITest, WrongPayloadOfInitAILeaderIsReportedAndIgnored) {
    Make(OneGroupScript("always FinishLeader();"));
    platform::QueueMessageBoxAnswer(7);  // No: carry on
    Container<short> wrong(12);
    shell->Layer().PostNamed("InitAILeader", &wrong);
    shell->Run(5000);
    platform::ClearMessageBoxAnswers();
    EXPECT_EQ(probe->ends, 0);
    EXPECT_EQ(ai->CurrentGroup(), nullptr);
    ASSERT_GE(platform::ShownMessageBoxCount(), 1u);
    EXPECT_NE(platform::ShownMessageBox(0).text.find("Bad data passed in bus message to function"), std::string::npos);
}

TEST_F(VhAITest, CompletionWithNothingPendingIsIgnored) {
    Make(OneGroupScript("always FinishLeader();"));
    Activate(FindGroup("Stonewall Brigade"));
    ai->UnitOrderDone(5);
    EXPECT_EQ(ai->DoneCount(), 0);
    EXPECT_EQ(probe->ends, 1);
}

// Two computer players hear every "FinishedGivingAIOrders" on their bus; only the one running an
// activation ends it.
TEST_F(VhAITest, SecondPlayerDoesNotEndAnotherPlayersActivation) {
    Make(OneGroupScript("always FinishLeader();"));
    VhLogicalLayer& layer = shell->Layer();
    VhAI other(layer.GetLandscape());
    other.AttachToBus(&layer);
    other.SetUnitList(&layer.GetCombatUnits());
    other.SetLeaderList(&layer.GetLeaders());
    other.SetGroupList(&layer.GetGroups());
    ai->InitAILeader(FindGroup("Stonewall Brigade"));
    shell->Run(10000);
    EXPECT_EQ(probe->ends, 1);
    EXPECT_EQ(other.OrdersStepsThisActivation(), 0);
    other.DetachFromBus();
}

}  // namespace

namespace {

// With many commands and every friendly unit orderable, the hand-over's automatic orders act on
// the sample battle and still leave the hand-over its command.
TEST_F(BuiltInTest, AutomaticOrdersWithManyCommandsStayWithinThem) {
    Leader* vell = shell->Layer().FindLeaderByName("Gen. Vell");
    vell->SetCommandsLeft(3);
    for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next)
        if (!i->value->IsHostileTo(vell->GetSide())) i->value->SetLegal(1);
    Results("r0 = 0;", "always DoChooseSubLeader(13);");
    ASSERT_EQ(probe->selected.size(), 1u);
    EXPECT_GE(ai->CommandsLeft(), 0);
    EXPECT_LE(ai->CommandsLeft(), 2);
    EXPECT_EQ(probe->ends, 1);
}

}  // namespace

namespace {

TEST_F(BuiltInTest, FurtherQuestionsOnTheSampleBattle) {
    const std::string va4 = Num("4th Virginia"), leader = Num("Gen. Vell");
    const std::vector<std::int32_t> r = Results(
        "r0 = AnyoneToCombat(" + leader + "); r1 = FindClosestEnemyToAttack(" + leader + "); r2 = GetValidMovement(" +
        va4 + "); r3 = GetList(); r4 = GetUnitPaths(" + va4 + ", r3); r5 = SizeOfList(r3); r6 = GetTurnNum();" +
        "r7 = InMomentumPhase(); r8 = GetUnitPaths(9999, r3); r9 = CanRotate(" + va4 + ", 0);");
    EXPECT_EQ(r[0], -1);
    EXPECT_EQ(r[1], -1);
    EXPECT_EQ(r[2], 1);
    EXPECT_GE(r[4], 0);
    EXPECT_EQ(r[5], r[4]);  // one handle per path found
    EXPECT_GE(r[6], -1);
    EXPECT_EQ(r[7], shell->Layer().FindLeaderByName("Gen. Vell")->HasFinishedActivation() ? 1 : 0);
    EXPECT_EQ(r[8], 0);
    EXPECT_EQ(r[9], 0);
}

}  // namespace
