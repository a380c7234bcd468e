// A rout through the routing unit's own lines: every friend it passes through takes a morale hit,
// and a friend already routed is eliminated, each told in the commentary.
#include "tests/units/group_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The referee's relays carry out the hits ("TQHit") and the eliminations ("EliminateUnit") that
// the rout posts; the display answers the route's picture command.
class RoutThroughTest : public units_testing::GroupTest {
protected:
    MediumInfantry* Friend(std::uint16_t number, std::uint16_t region, const char* name) {
        auto* u = Make<MediumInfantry>(MissileRecord(number, 0, region), name);
        Register(u);
        u->SetRetreatEdge(1);
        return u;
    }
    // Whether the commentary holds the line, and where.
    std::ptrdiff_t Said(const std::string& line) {
        const auto at = std::find(Commentary().begin(), Commentary().end(), line);
        return at == Commentary().end() ? -1 : at - Commentary().begin();
    }
};

// A regiment routs north, two hexes, from the middle of its brigade: every hex before it holds a
// friend, so it runs through the nearest one, then through a regiment routed earlier, and stops on
// the first free hex beyond. The friends beside its way are not touched.
TEST_F(RoutThroughTest, FriendsRunThroughTakeAHitAndARoutedOneIsEliminated) {
    const std::uint16_t start = 506, first = N(start, 1), second = N(first, 1), free = N(second, 1);
    ASSERT_NE(free, 0xFFFF);
    auto* router = Friend(1, start, "5th Ohio");
    auto* steady = Friend(2, first, "7th Ohio");
    auto* broken = Friend(3, second, "66th Ohio");
    std::vector<Combat*> beside;
    std::uint16_t number = 10;
    for (std::uint16_t from : {start, first})
        for (int side : {8, 2}) beside.push_back(Friend(number++, N(from, side), "Flank Guard"));
    ASSERT_EQ(map->FirstUnitIn(free), nullptr);

    broken->ApplyCohesionHits(broken->GetTQ(), 0);
    router->ApplyCohesionHits(router->GetTQ(), 0);
    ASSERT_TRUE(broken->IsRouted());
    ASSERT_TRUE(router->IsRouted());
    shell->Application().commentary.clear();

    router->DoRout(2);
    Run();

    List<short> route;
    for (std::uint16_t hex : {start, first, second, free}) route.AddTail(static_cast<short>(hex));
    EXPECT_EQ(router->GetRouteHexes(), route);
    EXPECT_EQ(router->GetLocation(), free);

    // The friend run through: one hit, and the line that tells it.
    EXPECT_EQ(steady->GetCohesionHits(), 1);
    EXPECT_FALSE(steady->IsRouted());
    const std::ptrdiff_t hit = Said(steady->GetCommentaryName() + " taking a morale hit for having " + router->GetCommentaryName() +
                                    " rout through him");
    EXPECT_NE(hit, -1);
    // The routed friend run through: out of play, its figures gone from the map, and told so.
    EXPECT_TRUE(broken->IsRemoved());
    EXPECT_EQ(map->FirstUnitIn(second), nullptr);
    const std::vector<std::string> pictures = Commands(3);
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), "UnitEliminated"), pictures.end());
    const std::ptrdiff_t lost = Said(broken->GetCommentaryName() + " is eliminated for having " + router->GetCommentaryName() +
                                     " rout through him");
    EXPECT_NE(lost, -1);
    EXPECT_LT(hit, lost) << "the hexes are told in the route's order";
    // Nobody beside the way, and not the routing regiment itself.
    for (Combat* u : beside) EXPECT_EQ(u->GetCohesionHits(), 0) << u->GetLocation();
    EXPECT_FALSE(router->IsRemoved());
    EXPECT_EQ(router->GetCohesionHits(), router->GetTQ());
}

// A regiment in line on two hexes routs north a hex with its second hex to the north-east: its way
// and its second hex's way are both run through, and each friend under either takes its hit.
TEST_F(RoutThroughTest, AWideRegimentHitsTheFriendsUnderItsSecondHexToo) {
    const std::uint16_t start = 506;
    auto record = MissileRecord(1, 0, start);
    record.facing = 2;
    record.twoHex = 1;
    auto* router = Make<MediumInfantry>(record, "5th Ohio");
    Register(router);
    router->SetRetreatEdge(1);
    ASSERT_TRUE(router->IsTwoHex());
    ASSERT_EQ(router->GetSecondRegion(), N(start, 4));
    map->DeshadowRegions(router, router->GetSecondRegion());
    // The first hex's way north and the second hex's, beside it.
    const std::uint16_t ahead = N(start, 1), aheadOfSecond = N(router->GetSecondRegion(), 1);
    ASSERT_EQ(aheadOfSecond, N(start, 2));
    auto* front = Friend(2, ahead, "7th Ohio");
    auto* wing = Friend(3, aheadOfSecond, "66th Ohio");
    router->ApplyCohesionHits(router->GetTQ(), 0);
    shell->Application().commentary.clear();

    router->DoRout(1);
    Run();

    EXPECT_EQ(router->GetLocation(), N(ahead, 1));
    EXPECT_FALSE(router->GetRouteHexes().Contains(static_cast<short>(aheadOfSecond))) << "the second hex's way is its own";
    for (Combat* u : {static_cast<Combat*>(front), static_cast<Combat*>(wing)}) {
        EXPECT_EQ(u->GetCohesionHits(), 1) << u->GetLocation();
        EXPECT_NE(Said(u->GetCommentaryName() + " taking a morale hit for having " + router->GetCommentaryName() + " rout through him"), -1);
    }
}

} // namespace
