// The computer player's move order given to a battery: an unlimbered battery limbers for a move
// it can then make with the points the limbering leaves, and is left as it stood by one it cannot.
#include "tests/units/units_fixture.h"

#include <cstdlib>

namespace {

using units_testing::UnitsTest;

class BatteryMoveTest : public UnitsTest {
protected:
    Artillery* Battery(std::uint16_t number, std::uint16_t region, std::uint16_t formation, std::uint16_t points) {
        auto* guns = Make<Artillery>(MissileRecord(number, 0, region, 19, formation));
        guns->SetMovementPoints(points);
        return guns;
    }
    int Distance(std::uint16_t a, std::uint16_t b) { return map->RegionDistance(a, b); }
};

// Open ground costs a limbered battery 2 points a hex, and the limbering 2 more.
TEST_F(BatteryMoveTest, MoveTowardsLimbersOnlyForAStepTheLimberedBatteryCanTake) {
    struct Case {
        const char* what;
        std::uint16_t formation;  // 1 unlimbered
        std::uint16_t points;
        std::uint16_t target;  // a column; the row is the case's own
        int hexes;             // how far it goes; 0: the order is refused
    };
    const std::vector<Case> cases = {
        {"unlimbered, far target: limbers and goes as far as the points left allow", 1, 8, 9, 3},
        {"unlimbered, points left for one hex", 1, 4, 9, 1},
        {"unlimbered, points left for no hex", 1, 3, 9, 0},
        {"unlimbered, target is its own hex", 1, 8, 2, 0},
        {"unlimbered, target behind it", 1, 8, 0, 0},
        {"limbered, far target", 0, 8, 9, 4},
    };
    std::uint16_t row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = static_cast<std::uint16_t>(200 + row);
        const auto target = static_cast<std::uint16_t>(c.target * 100 + row);
        auto* guns = Battery(row, start, c.formation, c.points);
        ++row;
        const std::int16_t answer = guns->MoveTowards(target);
        if (c.hexes == 0) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(guns->IsLimbered(), c.formation == 0) << "a refused order leaves the battery as it stood";
            EXPECT_EQ(guns->GetMovementPoints(), c.points);
            continue;
        }
        EXPECT_NE(answer, 0);
        EXPECT_TRUE(guns->IsLimbered());
        // The walk itself is the picture's; the order names where it ends.
        EXPECT_EQ(Distance(start, guns->GetMoveTarget()), c.hexes);
        EXPECT_EQ(Distance(guns->GetMoveTarget(), target), Distance(start, target) - c.hexes);
    }
}

TEST_F(BatteryMoveTest, MoveToHexBeyondTheLimberedReachLeavesTheBatteryUnlimbered) {
    auto* guns = Battery(1, 204, 1, 5);
    EXPECT_EQ(guns->MoveToHex(804), 0) << "six hexes with the three points left after limbering";
    EXPECT_FALSE(guns->IsLimbered());
    EXPECT_EQ(guns->GetMovementPoints(), 5);
    List<short> legal;
    guns->FindLegalDestinations(legal, 0, 0);
    EXPECT_TRUE(legal.IsEmpty()) << "still no moves while unlimbered";

    EXPECT_NE(guns->MoveToHex(304), 0);
    EXPECT_TRUE(guns->IsLimbered());
    EXPECT_EQ(guns->GetMoveTarget(), 304);
}

} // namespace
