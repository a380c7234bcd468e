// The group move engine: when a group command is offered, the enemy-proximity test, the roll,
// and the group move itself across country and along a road.
#include "tests/units/group_fixture.h"

namespace {

using units_testing::GroupTest;

// One table row: commands and earlier failures go in, roll is the scripted random number, and
// expected is 3 for full, 2 for partial or 1 for failed.
struct RollCase {
    const char* name;
    std::uint16_t commands;
    std::uint16_t failures;
    int roll;
    int expected;
};

class GroupRoll : public GroupTest, public ::testing::WithParamInterface<RollCase> {};

TEST_P(GroupRoll, ResultFollowsTheCommandsAndEarlierFailures) {
    const RollCase& c = GetParam();
    MakeLeader(404, 3, c.commands);
    leader->SetFailedGroupCommands(c.failures);
    // Fixes the random number so that the result depends on the row alone; TearDown clears the
    // script.
    ScriptGameRandom({c.roll});
    EXPECT_EQ(leader->RollGroupCommand(), c.expected);
}

// With 3 commands, 49 is full, 50 partial and 70 failed. One earlier failure takes 30 off the
// roll, so 75 becomes 45, below 50 and therefore full. With 1 command, 20 would become -10 and
// counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupRoll,
    ::testing::Values(RollCase{"ThreeBelowA", 3, 0, 49, 3}, RollCase{"ThreeAtA", 3, 0, 50, 2}, RollCase{"ThreeAtB", 3, 0, 70, 1},
                      RollCase{"OneFailureLowersBy30", 3, 1, 75, 3}, RollCase{"OneFailureNotBelowZero", 1, 1, 20, 3},
                      RollCase{"TwoFailuresAlwaysZero", 3, 2, 99, 3}, RollCase{"OneCommandPartial", 1, 0, 29, 2},
                      RollCase{"OneCommandFailed", 1, 0, 30, 1}, RollCase{"NoCommandsNeverFull", 0, 0, 0, 2},
                      RollCase{"NoCommandsFailed", 0, 0, 10, 1}, RollCase{"SixCommandsAlwaysFull", 6, 0, 99, 3}),
    [](const auto& p) { return std::string(p.param.name); });

class GroupMoveTest : public GroupTest {
protected:
    // The expected end of a unit: its hex moved by the leader's displacement.
    std::uint16_t Moved(std::uint16_t unit, std::uint16_t from, std::uint16_t to) const {
        // Adds the leader's displacement, b - a, to the unit's position. The sum is made in map
        // points and turned back into a hex at the end, because hex numbers are not coordinates to
        // add.
        const Point p = map->RegionToPoint(unit), a = map->RegionToPoint(from), b = map->RegionToPoint(to);
        return map->PointToRegion(Point(p.x + b.x - a.x, p.y + b.y - a.y));
    }
};

// Argument 0 asks about a move across country, 1 about a road move. The steps build on each other:
// no unit, an able unit, then a noted order, which withdraws the offer although the unit has not
// changed.
TEST_F(GroupMoveTest, OfferedOnlyBeforeAnyOrderAndWithAnAbleUnit) {
    MakeLeader(203, 3);
    EXPECT_EQ(leader->FindGroupMoveRegions(0), 0) << "a leader without units has nothing to move";
    EXPECT_EQ(leader->GroupHasActiveUnit(), 0);
    Member(1, 303);
    EXPECT_EQ(leader->FindGroupMoveRegions(0), 1);
    EXPECT_EQ(leader->GroupHasActiveUnit(), 1);
    EXPECT_EQ(leader->FindGroupMoveRegions(1), 0) << "a unit off the road offers no group road move";
    leader->NoteOrder(1);
    EXPECT_EQ(leader->FindGroupMoveRegions(0), 0);
    EXPECT_EQ(leader->GroupHasActiveUnit(), 0);
}

TEST_F(GroupMoveTest, AnEnemyNextToAnyUnitForbidsTheAttempt) {
    MakeLeader(203, 3);
    Member(1, 303);
    EXPECT_EQ(leader->CanAttemptGroupMove(), 3);
    EXPECT_TRUE(Commentary().empty());
    Enemy(9, N(303, 4));
    EXPECT_EQ(leader->CanAttemptGroupMove(), 0);
    Run();
    // One line in total: the refused attempt wrote it, and the permitted one before it added none.
    ASSERT_EQ(Commentary().size(), 1u);
    EXPECT_EQ(Commentary()[0], "Col. Harrowgate cannot attempt group move: enemy is within one hex of group.");
}

TEST_F(GroupMoveTest, EveryUnitMovesByTheLeadersDisplacement) {
    MakeLeader(203, 3);
    auto* a = Member(1, 303);
    auto* b = Member(2, 305);
    // The caller owns the pointer a command returns, hence the delete, which is harmless on null.
    delete leader->GroupMove();
    ASSERT_TRUE(leader->IsGroupMoving());
    EXPECT_EQ(leader->GetMovementPoints(), 8) << "a full group move goes as far as the slowest unit";
    const List<short>& legal = leader->GetLegalDestinations();
    ASSERT_GT(legal.Count(), 1);
    // The farthest offered hex, so that the move takes more than one step.
    std::uint16_t destination = 203;
    // Starts from the leader's own hex at distance 0 and accepts strictly greater distances, so
    // among equally far hexes the first listed is kept.
    for (Item<short>* i = legal.Head(); i; i = i->next)
        if (map->RegionDistance(203, static_cast<std::uint16_t>(i->value)) > map->RegionDistance(203, destination))
            destination = static_cast<std::uint16_t>(i->value);
    ASSERT_GE(map->RegionDistance(203, destination), 2);
    const std::uint16_t expectA = Moved(303, 203, destination), expectB = Moved(305, 203, destination);
    // The click moves leader and units at once, so their locations already hold before Run.
    delete leader->OnRegionClicked(static_cast<std::int16_t>(destination));
    EXPECT_EQ(leader->GetLocation(), destination);
    EXPECT_EQ(a->GetLocation(), expectA);
    EXPECT_EQ(b->GetLocation(), expectB);
    EXPECT_LT(leader->GetMovementPoints(), 8) << "the leader pays for the steps of the group";
    Run();
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
    EXPECT_EQ(probe->aiDone, 0) << "a player's leader tells the computer player nothing";
}

// A battery in line limbers and dismounted cavalry mounts before the group moves, each by the
// formation order the referee carries out, and both then move with the group.
TEST_F(GroupMoveTest, ABatteryInLineLimbersAndDismountedCavalryMountsBeforeMoving) {
    MakeLeader(203, 3);
    auto* guns = Member<Artillery>(1, 303, 3, 19, 1);
    auto* horse = Member<LightCav>(2, 305, 3, 16, 1);
    horse->SetMounted(0);
    // Pins both starting states; otherwise the checks at the end could pass with nothing changed.
    ASSERT_EQ(guns->IsInLine(), 1);
    ASSERT_EQ(horse->IsMounted(), 0);
    delete leader->GroupMove();
    ASSERT_TRUE(leader->IsGroupMoving());
    const std::uint16_t destination = N(203, 2);
    ASSERT_TRUE(leader->GetLegalDestinations().Contains(static_cast<short>(destination)));
    delete leader->OnRegionClicked(static_cast<std::int16_t>(destination));
    Run();
    // Sequence and number both count. The cavalry is in formation 1 too, yet it mounts without a
    // DoLineColumn order.
    EXPECT_EQ(probe->formations, (std::vector<units_testing::FormationOrder>{{"DoLimberUnlimber", 1, 1}, {"DoMountDismount", 2, 1}}));
    EXPECT_EQ(guns->IsInLine(), 0) << "the battery was not limbered";
    EXPECT_EQ(horse->IsMounted(), 1) << "the cavalry was not mounted";
    EXPECT_EQ(guns->GetLocation(), Moved(303, 203, destination));
    EXPECT_EQ(horse->GetLocation(), Moved(305, 203, destination));
}

// While the person steers a group move, the map menu's rotations reach the selected leader as
// their messages and turn the leader and its units one facing step each, for two points. Rows:
// the message and the facing it turns the group from 3 to.
struct SteeringTurn {
    const char* message;
    std::uint32_t facing;
};

void PrintTo(const SteeringTurn& t, std::ostream* os) { *os << t.message; }

class SteeringTurns : public GroupMoveTest, public ::testing::WithParamInterface<SteeringTurn> {};

TEST_P(SteeringTurns, TheMapMenusRotationTurnsTheGroupBeingSteered) {
    MakeLeader(203, 3);
    auto* a = Member(1, 303);
    delete leader->GroupMove();
    ASSERT_TRUE(leader->IsGroupMoving());
    leader->ResumeSelection();
    ASSERT_TRUE(leader->IsSelected());
    // Read after GroupMove, which sets the leader's points anew, so the difference at the end is
    // the cost of the turn alone.
    const std::uint16_t points = leader->GetMovementPoints();
    leader->PostNamedEvent(GetParam().message);
    Run();
    EXPECT_EQ(leader->GetFacing(), GetParam().facing);
    EXPECT_EQ(a->GetFacing(), GetParam().facing);
    EXPECT_EQ(leader->GetMovementPoints(), points - 2);
}

// RotateRight takes facing 3 to 4, RotateLeft takes it to 2. The message also names the test, so
// it may hold letters, digits and underscores alone.
INSTANTIATE_TEST_SUITE_P(Menu, SteeringTurns, ::testing::Values(SteeringTurn{"RotateRight", 4}, SteeringTurn{"RotateLeft", 2}),
                         [](const auto& p) { return std::string(p.param.message); });

TEST_F(GroupMoveTest, ClickingTheLeadersOwnHexEndsTheSteeringWithoutAMove) {
    MakeLeader(203, 3);
    auto* a = Member(1, 303);
    delete leader->GroupMove();
    // The leader stands on 203. Choosing it gives up the points that are left, and both pieces
    // stay where they are.
    delete leader->OnRegionClicked(203);
    EXPECT_EQ(leader->GetMovementPoints(), 0);
    EXPECT_EQ(a->GetLocation(), 303);
    EXPECT_EQ(leader->GetLocation(), 203);
}

TEST_F(GroupMoveTest, AHexOutsideTheOfferIsIgnored) {
    MakeLeader(203, 3);
    auto* a = Member(1, 303);
    delete leader->GroupMove();
    const std::uint16_t behind = N(203, 7);
    // Makes sure the hex really is outside the offer; otherwise units that stay put would prove
    // nothing.
    ASSERT_FALSE(leader->GetLegalDestinations().Contains(static_cast<short>(behind)));
    delete leader->OnRegionClicked(static_cast<std::int16_t>(behind));
    EXPECT_EQ(a->GetLocation(), 303);
    EXPECT_EQ(leader->GetLocation(), 203);
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
}

class RoadMoveTest : public GroupMoveTest {
protected:
    void Shape(datagen::LandscapeDraft& d) override {
        // Lays road on row 3 of columns 0 to 9: hexes 3, 103, 203 and so on up to 903.
        for (std::uint16_t c = 0; c < 10; ++c) d.AddTerrain(static_cast<std::uint16_t>(c * 100 + 3), VhLogicalLandscape::RoadCode);
    }
};

TEST_F(RoadMoveTest, UnitsFollowTheRoadBehindTheLeaderAndStopAtTheLastFreeHex) {
    MakeLeader(303, 3);
    auto* first = Member(1, 203);
    auto* second = Member(2, 103);
    ASSERT_EQ(leader->FindGroupMoveRegions(1), 1);
    delete leader->GroupRoadMove();
    ASSERT_TRUE(leader->IsRoadMove());
    ASSERT_TRUE(leader->GetLegalDestinations().Contains(603));
    // The leader takes 603, the first unit the hex behind it, 503, and the second 403: all three
    // advance three hexes and keep their order.
    delete leader->OnRegionClicked(603);
    EXPECT_EQ(leader->GetLocation(), 603);
    EXPECT_EQ(first->GetLocation(), 503);
    EXPECT_EQ(second->GetLocation(), 403);
    Run();
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
}

TEST_F(RoadMoveTest, TheHexTheLeaderLeavesCountsAsFreeAndTheNearerUnitGoesFirst) {
    MakeLeader(303, 3);
    // Listed farther unit first: the road order takes the shorter road first all the same.
    auto* far = Member(2, 103);
    auto* near = Member(1, 203);
    delete leader->GroupRoadMove();
    ASSERT_TRUE(leader->GetLegalDestinations().Contains(403));
    // The leader frees 303 for the unit from 203, which in turn frees 203 for the one from 103.
    // Moved in listed order, the farther unit would find 203 still taken.
    delete leader->OnRegionClicked(403);
    EXPECT_EQ(leader->GetLocation(), 403);
    EXPECT_EQ(near->GetLocation(), 303);
    EXPECT_EQ(far->GetLocation(), 203);
}

// The menu's Group Road Move reaches the active leader of a group on a road as its message.
TEST_F(RoadMoveTest, TheMenusRoadMoveReachesTheLeader) {
    MakeLeader(303, 3);
    Member(1, 203);
    // The menu state reaches the probe by message, so Run must come before the probe is asked. The
    // second Run delivers the posted choice.
    delete leader->OnInitLeader();
    Run();
    ASSERT_TRUE(probe->Enabled(261)) << "Group Road Move is offered";
    leader->PostNamedEvent("LeaderGroupRoadMove");
    Run();
    EXPECT_TRUE(leader->IsGroupMoving());
    EXPECT_TRUE(leader->IsRoadMove());
}

TEST_F(RoadMoveTest, AGroupWithAUnitOffTheRoadGetsNoRoadMove) {
    MakeLeader(303, 3);
    Member(1, 203);
    // Hex 204 is in row 4, off the road in row 3. This one unit costs the whole group its road
    // move, while the move across country stays on offer.
    Member(2, 204);
    EXPECT_EQ(leader->FindGroupMoveRegions(1), 0);
    EXPECT_EQ(leader->FindGroupMoveRegions(0), 1);
}

} // namespace
