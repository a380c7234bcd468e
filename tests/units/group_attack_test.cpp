// The group attack: which unit closes in, fires, holds or charges, what it costs to get going,
// and when the command counts as complete.
#include "tests/units/group_fixture.h"

#include "core/application.h"
#include "game/logic/combat_records.h"
#include "game/logic/game_records.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using units_testing::GroupTest;

class GroupAttackTest : public GroupTest {
protected:
    // A hex two steps east of `hex`, in the front arc of a unit facing 3.
    std::uint16_t TwoEast(std::uint16_t hex) const { return N(N(hex, 2), 4); }
};

TEST_F(GroupAttackTest, WithNoAbleUnitNothingActsButTheCommandIsSpent) {
    MakeLeader(203, 3);
    Member(1, 0xFFFF);
    Enemy(9, 706);
    ScriptGameRandom({0});
    EXPECT_EQ(leader->DoGroupAttack(), 0);
    Run();
    EXPECT_EQ(leader->GetCommandsUsed(), leader->GetCommands());
    EXPECT_TRUE(leader->HasGroupCommandMade());
    EXPECT_TRUE(GetApplication()->IsIdle()) << "the wait state is cleared";
    EXPECT_EQ(leader->GetLocation(), 203) << "the leader stays";
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
    // The spent activation shows nothing on the map, so the commentary says why.
    ASSERT_EQ(Commentary().size(), 1u);
    EXPECT_EQ(Commentary()[0], leader->GetCommentaryName() + " ordered a group attack, but no unit of the group could take part.");
}

// An attack no unit took part in listens for no reports: the leader's next group command keeps
// its own list of units on the way (a group move's come back only by "GroupMovementDone"), and a
// unit's move, volley, segment or loss reported on the bus must not settle it early.
TEST_F(GroupAttackTest, AnEmptyAttackStopsListeningForItsUnitsReports) {
    struct Case {
        const char* report;
        Leader::Report owed;
        std::function<ContainerBase*()> payload;
    };
    const std::vector<Case> cases = {
        {"MovementDone", Leader::Report::Move, [] { return new Container<MoveReturnStruct>(MoveReturnStruct(0, 7)); }},
        {"ReturnFromMissileFire", Leader::Report::Fire,
         [] { return new Container<MissileDebrisStruct>(MissileDebrisStruct(0, 0, 7, 0)); }},
        {"EndOWSegment", Leader::Report::Segment, [] { return new Container<EndOWStruct>(EndOWStruct(0, 7)); }},
        {"UnitEliminated", Leader::Report::Move,
         [] { return new Container<EliminateUnitData>(EliminateUnitData(NoNation, 0, -1, 7)); }},
    };
    MakeLeader(203, 3);
    leader->SetAIControlled(1);
    Member(1, 0xFFFF);
    Enemy(9, 706);
    ScriptGameRandom({0});
    ASSERT_EQ(leader->DoGroupAttack(), 0);
    Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        leader->AddPending(7, c.owed);
        std::unique_ptr<ContainerBase> payload(c.payload());
        probe->PostNamed(c.report, payload.get());
        Run();
        EXPECT_EQ(leader->GetPendingUnits().Count(), 1) << "the report was taken for the attack's";
        EXPECT_EQ(probe->aiDone, 0);
        // What the later command owes is settled by its own report alone.
        if (c.owed == Leader::Report::Move) {
            delete leader->GroupMovementDone(7);
        } else {
            delete leader->GroupActionUnitDone(c.owed, 7);
        }
        Run();
        EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
        probe->aiDone = 0;
    }
}

TEST_F(GroupAttackTest, TheComputerPlayersEmptyAttackSaysNothing) {
    MakeLeader(203, 3);
    Member(1, 0xFFFF);
    Enemy(9, 706);
    leader->SetAIControlled(1);
    ScriptGameRandom({0});
    EXPECT_EQ(leader->DoGroupAttack(), 0);
    Run();
    EXPECT_TRUE(Commentary().empty());
}

struct SetUpCase {
    const char* name;
    int kind;
    bool moved;
    int lost;
};

class SetUpCosts : public GroupAttackTest, public ::testing::WithParamInterface<SetUpCase> {};

// A unit that breaks goes no further than its set-up, so its points show the charge alone.
TEST_P(SetUpCosts, AnUnmovedUnitPaysForGettingUnderWay) {
    const SetUpCase& c = GetParam();
    MakeLeader(203, 3);
    Combat* u = nullptr;
    switch (c.kind) {
    case CavalryKind: u = Member<LightCav>(1, 303, 3, 12, 1); break;
    case ArtilleryKind: u = Member<Artillery>(1, 303, 3, 14, 0); break;
    case SupplyWagonKind: {
        CombatUnitData d;
        d.unitNumber = 1;
        d.side = 0;
        d.region = 303;
        d.facing = 3;
        d.movementAllowance = 8;
        d.troopQuality = 5;
        d.size = 6;
        d.landscape = map.get();
        auto* w = Make<SupplyWagon>(d);
        Register(w);
        group.AddUnit(w);
        w->SetGroup(&group);
        u = w;
        break;
    }
    default: u = Member(1, 303); break;
    }
    ASSERT_EQ(u->GetUnitKind(), c.kind);
    Enemy(9, TwoEast(TwoEast(303)));
    const std::uint16_t start = c.moved ? 7 : 8;
    u->SetMovementPoints(start);
    u->SetBreaking();
    ScriptGameRandom({0});
    leader->DoGroupAttack();
    EXPECT_EQ(u->GetMovementPoints(), start - c.lost);
    EXPECT_EQ(u->GetLocation(), 303);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetUpCosts,
                         ::testing::Values(SetUpCase{"Cavalry", CavalryKind, false, 4}, SetUpCase{"Artillery", ArtilleryKind, false, 8},
                                           SetUpCase{"Wagon", SupplyWagonKind, false, 2}, SetUpCase{"Infantry", InfantryKind, false, 0},
                                           SetUpCase{"MovedCavalry", CavalryKind, true, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(GroupAttackTest, InfantryOnlySlightlyBetterFiresAndHoldsItsGround) {
    MakeLeader(203, 3);
    auto* u = Member(1, 303);
    const std::uint16_t target = TwoEast(303);
    ASSERT_LE(map->RegionDistance(303, target), u->GetMaxRange());
    Enemy(9, target, 7, 4);
    ScriptGameRandom({0});
    leader->DoGroupAttack();
    Run();
    EXPECT_EQ(u->GetLocation(), 303) << "a margin of 1 does not close in";
    EXPECT_TRUE(u->HasFiredThisPhase());
    EXPECT_TRUE(probe->charges.empty());
}

TEST_F(GroupAttackTest, InfantryTwoBetterChargesTheEnemyInItsFront) {
    MakeLeader(203, 3);
    // In column it cannot fire first, so no return fire can change the odds before the charge.
    auto* u = Member(1, 303, 3, 16, 0);
    u->RecomputeAllZones();
    std::uint16_t target = 0xFFFF;
    for (Item<short>* h = u->GetFrontHexList().Head(); h && target == 0xFFFF; h = h->next) target = static_cast<std::uint16_t>(h->value);
    ASSERT_NE(target, 0xFFFF);
    auto* enemy = Enemy(9, target, 7, 3);
    enemy->RecomputeAllZones();
    u->RecomputeAllZones();
    ScriptGameRandom({0});
    EXPECT_EQ(leader->DoGroupAttack(), 1);
    Run();
    ASSERT_FALSE(probe->charges.empty());
    EXPECT_EQ(probe->charges.back().first, 1);
    EXPECT_EQ(probe->charges.back().second, target);
}

TEST_F(GroupAttackTest, TheComputerPlayersAttackIsCompleteWhenAllReportsAreIn) {
    MakeLeader(203, 3);
    leader->SetAIControlled(1);
    Member(1, 303);
    Member(2, 305);
    Enemy(9, 706, 7, 2);
    ScriptGameRandom({0});
    const int took = leader->DoGroupAttack();
    Run();
    EXPECT_EQ(took, 1);
    EXPECT_NE(leader->GetLocation(), 203) << "the leader follows its units";
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
    EXPECT_EQ(probe->aiDone, 1) << "exactly one completion, however the reports arrived";
}

// A unit that breaks under its reorder hit instead of firing leaves the command; the command
// completes once the unit that moved is back.
TEST_F(GroupAttackTest, AUnitBrokenBeforeItsVolleyDoesNotHoldUpTheCommand) {
    MakeLeader(203, 3);
    leader->SetAIControlled(1);
    auto record = MissileRecord(1, 0, 303);
    record.troopQuality = 1;
    auto* shaky = Make<MediumInfantry>(record);
    Register(shaky);
    group.AddUnit(shaky);
    shaky->SetGroup(&group);
    shaky->SetUsedThisTurn(1);
    auto* mover = Member(2, 106);
    const std::uint16_t target = TwoEast(303);
    Enemy(9, target);
    ScriptGameRandom({0});
    EXPECT_EQ(leader->DoGroupAttack(), 1);
    Run();
    EXPECT_FALSE(shaky->HasFiredThisPhase());
    EXPECT_NE(mover->GetLocation(), 106);
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
    EXPECT_EQ(probe->aiDone, 1);
}

TEST_F(GroupAttackTest, AFailedRollAttacksWithNobody) {
    MakeLeader(203, 3, 1);
    auto* u = Member(1, 303);
    Enemy(9, TwoEast(303));
    ScriptGameRandom({99});
    EXPECT_EQ(leader->DoGroupAttack(), 0);
    Run();
    EXPECT_EQ(u->GetLocation(), 303);
    EXPECT_FALSE(u->HasFiredThisPhase());
    EXPECT_EQ(leader->GetFailedGroupCommands(), 1);
}

// The formation steps of a mixed brigade's attack: a battery limbers to close in and unlimbers
// in reach, cavalry mounts to cover ground and dismounts beside the enemy. Each unit attacks alone
// from the west end of the map, its enemy due east facing it, with as much equal quality as a
// volley leaves (no charge); the moves and formation changes are carried out by the referee.
struct FormationCase {
    const char* name;
    int kind;
    // Weapon code, formation (1 line or unlimbered), mounted, movement allowance.
    std::uint32_t weapon;
    std::uint16_t formation;
    bool mounted;
    std::uint16_t allowance;
    std::uint16_t enemy;
    std::vector<units_testing::FormationOrder> orders;
    // Where the unit ends: its distance from the enemy (0 for any nearer than it began).
    int distance;
    bool deployed;
    bool mountedAtEnd;
};
void PrintTo(const FormationCase& c, std::ostream* out) { *out << c.name; }

class FormationSteps : public GroupAttackTest, public ::testing::WithParamInterface<FormationCase> {};

TEST_P(FormationSteps, EachKindChangesFormationToCloseInAndAgainInReach) {
    const FormationCase& c = GetParam();
    SeedGameRandom(1);
    MakeLeader(101, 3);
    auto record = MissileRecord(1, 0, 103, c.weapon, c.formation);
    record.movementAllowance = c.allowance;
    Combat* u = nullptr;
    if (c.kind == ArtilleryKind) {
        u = Make<Artillery>(record);
    } else {
        auto* horse = Make<LightCav>(record);
        horse->SetMounted(c.mounted ? 1 : 0);
        u = horse;
    }
    Register(u);
    group.AddUnit(u);
    u->SetGroup(&group);
    Enemy(9, c.enemy, 7);
    const int before = map->RegionDistance(103, c.enemy);
    ASSERT_GT(before, AsMissileCapable(u)->GetMaxRange()) << "the enemy starts out of range";
    ScriptGameRandom({0});
    EXPECT_EQ(leader->DoGroupAttack(), 1);
    Run();
    EXPECT_EQ(probe->formations, c.orders);
    const int after = map->RegionDistance(u->GetLocation(), c.enemy);
    if (c.distance) {
        EXPECT_EQ(after, c.distance);
    } else {
        EXPECT_LT(after, before);
    }
    EXPECT_EQ(u->IsInLine() != 0, c.deployed);
    if (c.kind == CavalryKind) {
        EXPECT_EQ(u->IsMounted() != 0, c.mountedAtEnd);
    }
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FormationSteps,
    ::testing::Values(
        // A howitzer (4 hexes) seven hexes off limbers, closes to 4 hexes (where batteries stand)
        // in the last pass, and unlimbers there.
        FormationCase{"BatteryOutOfRange", ArtilleryKind, 19, 1, false, 16, 803,
                      {{"DoLimberUnlimber", 1, 1}, {"DoLimberUnlimber", 1, 0}}, 4, true, false},
        // Mounted horse with a rifle (2 hexes) four hexes off rides up beside the enemy, nearer
        // than its weapon's range as foot would stop, and dismounts there.
        FormationCase{"MountedCavalry", CavalryKind, 16, 1, true, 12, 503, {{"DoMountDismount", 1, 0}}, 1, true, false},
        // Dismounted horse eight hexes off, with 4 points left after getting under way, mounts
        // to ride nearer and, mounted and still short of the way, forms column (the next pass).
        FormationCase{"DismountedCavalryFarOff", CavalryKind, 16, 1, false, 8, 903,
                      {{"DoMountDismount", 1, 1}, {"DoLineColumn", 1, 0}}, 0, false, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Every hex a road: a step costs one point, so a unit whose best hex is as far in hexes as it has
// points does not wait for a later pass.
class RoadAttackTest : public GroupAttackTest {
protected:
    void Shape(datagen::LandscapeDraft& d) override {
        for (std::uint16_t c = 0; c < 10; ++c)
            for (std::uint16_t r = 0; r < 8; ++r) d.AddTerrain(static_cast<std::uint16_t>(c * 100 + r), VhLogicalLandscape::RoadCode);
    }
};

// A limbered battery with the enemy two hexes off, within its guns' range but nearer than the 4
// hexes batteries keep: the hex it would choose lies farther from the enemy, so it stays, unlimbers
// and fires where it stands instead of drawing back along the road.
TEST_F(RoadAttackTest, ABatteryInRangeDoesNotDrawBackToItsDistance) {
    SeedGameRandom(1);
    MakeLeader(909, 3);
    auto record = MissileRecord(1, 0, 204, 19, 0);
    // 3 points once under way.
    record.movementAllowance = 11;
    auto* gun = Make<Artillery>(record);
    Register(gun);
    group.AddUnit(gun);
    gun->SetGroup(&group);
    Enemy(9, 403, 7);
    ASSERT_EQ(map->RegionDistance(204, 403), 2);
    gun->SetMovementPoints(3);
    const std::int16_t back = gun->BestDestinationAdjacent(403);
    ASSERT_NE(back, -1);
    ASSERT_GT(map->RegionDistance(static_cast<std::uint16_t>(back), 403), 2) << "the battery's best hex is not farther off";
    ASSERT_GE(map->RegionDistance(204, static_cast<std::uint16_t>(back)), 3) << "the battery would wait for a later pass";
    gun->SetMovementPoints(11);
    ScriptGameRandom({0});
    EXPECT_EQ(leader->DoGroupAttack(), 1);
    Run();
    EXPECT_EQ(gun->GetLocation(), 204);
    EXPECT_TRUE(gun->IsInLine());
    EXPECT_EQ(probe->formations, (std::vector<units_testing::FormationOrder>{{"DoLimberUnlimber", 1, 0}}));
    EXPECT_TRUE(gun->HasFiredThisPhase());
}

} // namespace
