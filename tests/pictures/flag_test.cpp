/*
 * Drives a Flag, a stem sprite that carries a cloth and a shadow, by raising, lowering, hiding or
 * moving it and then ticking it by hand with made-up times. What a command changes is checked
 * after the ticks that follow it, so the number of ticks matters as much as the command. Positions
 * are compared with the flag's own offset tables added to a known hex origin. The shadow frames
 * are one static cycle shared by all flags, so a raise in one place shifts what the next flag
 * sees.
 */
#include "tests/pictures/pictures_fixture.h"

namespace pictest {
namespace {

class FlagTest : public PicturesTest {
protected:
    void SetUp() override {
        PicturesTest::SetUp();
        // Runs before each test, so the art is back even after a test that frees it.
        Flag::InitFlagArt();
    }
    // Hex 12 stands at (120, 48) at full size.
    static Point At(const Point3D& offset) { return Point(static_cast<std::int16_t>(120 + offset.x), static_cast<std::int16_t>(48 + offset.y)); }
    // Ticks fall at from, from + 100, and so on; a later batch or single tick in the same test
    // passes a time beyond the last one used.
    static void TickAll(Flag& f, int ticks, int from = 0) {
        for (int t = 0; t < ticks; ++t) f.Tick(from + 100 * t, nullptr);
    }
};

TEST_F(FlagTest, ANewFlagStandsLoweredAndIgnoresThePointer) {
    Flag flag(12, Point3D(), 0, 0, 0);
    EXPECT_EQ(flag.GetZoomPosition(0), At(Point3D()));
    EXPECT_EQ(flag.GetCloth()->GetZoomPosition(0), At(Flag::kClothLowered[0]));
    EXPECT_EQ(flag.GetShadow()->GetZoomPosition(0), At(Flag::kShadowLowered[0]));
    EXPECT_EQ(ImageName(flag), "Stem 0");
    EXPECT_EQ(ImageName(*flag.GetCloth()), "union 0");
    EXPECT_EQ(ImageName(*flag.GetShadow()), "Shadow 0");
    EXPECT_EQ(flag.IgnoresPointer(), 1);
    EXPECT_EQ(flag.GetCloth()->IgnoresPointer(), 1);
    EXPECT_EQ(flag.GetShadow()->IgnoresPointer(), 1);
    EXPECT_EQ(Flag::ShadowFrames().Count(), 4);
}

TEST_F(FlagTest, ARaisedFlagWavesItsSidesClothAtTheRaisedOffsets) {
    struct Case {
        std::int32_t side;
        std::int16_t grey;
        const char* cloth;
    };
    const Case cases[] = {{0, 0, "union"}, {1, 0, "confederate"}, {0, 1, "union dis"}, {1, 1, "confederate dis"}};
    for (const Case& c : cases) {
        Flag flag(12, Point3D(), c.side, 0, 0);
        flag.LowerFlag(Point3D());
        flag.RaiseFlag(Point3D(), c.grey);
        // The zero-time lower, the show, then the hold.
        TickAll(flag, 3);
        EXPECT_EQ(flag.GetCloth()->GetZoomPosition(0), At(Flag::kClothRaised[0]));
        EXPECT_EQ(flag.GetShadow()->GetZoomPosition(0), At(Flag::kShadowRaised[0]));
        std::set<std::string> shown;
        // The cloth starts at a random phase, so names are gathered in a set instead of compared
        // in order: eight ticks must show exactly four different frames.
        for (int t = 0; t < 8; ++t) {
            EXPECT_EQ(flag.Tick(1000 + t, nullptr), 1);
            const std::string name = ImageName(*flag.GetCloth());
            // Cuts the space and the one-digit frame number: "union dis 3" leaves "union dis".
            EXPECT_EQ(name.substr(0, name.size() - 2), c.cloth);
            shown.insert(name);
        }
        EXPECT_EQ(shown.size(), 4u) << c.cloth;
        EXPECT_FALSE(flag.IsHidden());
    }
}

TEST_F(FlagTest, EachRaiseStartsAtARandomPhaseAndTurnsTheSharedShadowCycle) {
    for (std::uint32_t seed : {1u, 2u, 3u, 11u, 12u}) {
        // The rule: draw r in 0..3 for i = 0, 1, ...; turn once for every draw above i.
        SeedPictureRandom(seed);
        int turns = 0;
        // Draws of 2, 3, 1 give two turns: 2 > 0 and 3 > 1 turn, 1 <= 2 stops. At i = 3 no draw
        // can be higher, so there are at most three turns.
        for (int i = 0;; ++i) {
            if (PictureRandom() % 4 <= i) break;
            ++turns;
        }
        // The shared cycle keeps its position from one seed to the next, so the expected head is
        // relative to this one: frame 3 with two turns ends at 1.
        FrameInfo shadowHead;
        Flag::ShadowFrames().PeekHead(shadowHead);
        // Seeding again lets the raise meet the same draws that were just counted; a draw made
        // while constructing the flag would upset the match.
        SeedPictureRandom(seed);
        Flag flag(12, Point3D(), 0, 0, 0);
        flag.RaiseFlag(Point3D(), 0);
        TickAll(flag, 2);
        EXPECT_EQ(flag.GetCloth()->GetCurrentFrame(), FrameInfo("union", static_cast<std::int16_t>(turns))) << seed;
        FrameInfo after;
        Flag::ShadowFrames().PeekHead(after);
        EXPECT_EQ(after.GetFrame(), (shadowHead.GetFrame() + turns) % 4) << seed;
    }
}

TEST_F(FlagTest, LoweringARaisedFlagDropsTheHoldOnTheNextTick) {
    Flag flag(12, Point3D(2, 0, 0), 0, 0, 0);
    flag.RaiseFlag(Point3D(2, 0, 0), 0);
    TickAll(flag, 5);
    flag.LowerFlag(Point3D(2, 0, 0));
    flag.Tick(2000, nullptr);
    EXPECT_EQ(flag.GetCloth()->GetZoomPosition(0), At(Flag::kClothLowered[0] + Point3D(2, 0, 0)));
    EXPECT_EQ(flag.GetShadow()->GetZoomPosition(0), At(Flag::kShadowLowered[0] + Point3D(2, 0, 0)));
    EXPECT_EQ(ImageName(*flag.GetCloth()), "union 0");
    // A tick answers 0 once nothing is left to play, where a waving flag keeps answering 1.
    EXPECT_EQ(flag.Tick(2100, nullptr), 0);
}

TEST_F(FlagTest, HidingReachesAllThreePartsAndDrawsNothing) {
    Flag flag(12, Point3D(), 0, 0, 0);
    Bitmap surface(Dim(300, 200), static_cast<long>(Bitmap::Plain));
    // The origin of -100 brings the flag onto the surface: its top at y = -49 lands on row 51.
    EXPECT_FALSE(flag.DrawAtZoom(surface, Point(0, -100), 0).IsEmpty());
    flag.LowerFlag(Point3D(), 1);
    TickAll(flag, 2);
    EXPECT_TRUE(flag.IsHidden());
    EXPECT_TRUE(flag.GetCloth()->IsHidden());
    EXPECT_TRUE(flag.GetShadow()->IsHidden());
    EXPECT_TRUE(flag.DrawAtZoom(surface, Point(0, -100), 0).IsEmpty());
    EXPECT_TRUE(flag.GetBounds().IsEmpty());
    flag.ShowFlag();
    TickAll(flag, 1, 500);
    EXPECT_FALSE(flag.GetShadow()->IsHidden());
    // The box holds the stem, the cloth above it and the shadow to its right.
    const Box all = flag.GetBoundsAtZoom(0);
    // Left, top, width and height: x runs from 116 to 155 and y from -49 to 68.
    EXPECT_EQ(all, Box(116, 48 - 82 - 15, 31 + 8, 82 + 19 + 16));
}

TEST_F(FlagTest, LiftRegionAndViewReachThePartsToo) {
    Flag flag(12, Point3D(), 0, 0, 0);
    flag.SetLift(8);
    // Lift is halved at the next zoom, so 8 reads as 4.
    EXPECT_EQ(flag.GetCloth()->GetLift(1), 4);
    EXPECT_EQ(flag.GetShadow()->GetLift(0), 8);
    flag.MoveToCombatView();
    EXPECT_EQ(flag.GetShadow()->GetView(), 1);
    EXPECT_EQ(flag.GetCloth()->GetZoomPosition(0), Point(1120, 48 - 82));
    flag.ChangeRegion(30);
    flag.Tick(0, nullptr);
    EXPECT_EQ(flag.GetCloth()->GetHex(), 30);
    EXPECT_EQ(flag.GetHex(), 30);
}

TEST_F(FlagTest, SavedRecordHoldsTheThreePartsAndRoundTrips) {
    Flag flag(12, Point3D(1, 0, 0), 1, 0, 0);
    flag.RaiseFlag(Point3D(1, 0, 0), 1);
    TickAll(flag, 4);
    SuperString first;
    flag.Save(first);
    SuperString stem;
    // The qualified call saves the base sprite alone, which gives the size of one part to measure
    // the whole record against.
    flag.VhSprite::Save(stem);
    EXPECT_GT(first.Length(), 3 * (stem.Length() - 8));
    // Raised, the cloth and the shadow hold their places with the start of their last move kept
    // from the lowered flag; a load takes each part's place as where its next move starts.
    std::string reloaded = first.Contents();
    std::size_t at = 0;
    // Each call rewrites one part's record and returns where the next begins; ending at the full
    // size shows that nothing follows the three parts.
    for (int part = 0; part < 3; ++part) at = AsReloaded(reloaded, at);
    EXPECT_EQ(at, reloaded.size());
    // Starts in another hex and without the offset, so the matching position below must come from
    // the record.
    Flag loaded(40, Point3D(), 1, 0, 0);
    loaded.Load(first);
    EXPECT_FALSE(first.Failed());
    SuperString second;
    loaded.Save(second);
    EXPECT_EQ(second.Contents(), reloaded);
    EXPECT_EQ(loaded.GetCloth()->GetZoomPosition(0), flag.GetCloth()->GetZoomPosition(0));
}

TEST_F(FlagTest, ASideOrStandOutsideTheTablesIsTakenAsTheFirst) {
    Flag flag(12, Point3D(), -1, 0, 7);
    EXPECT_EQ(flag.GetSide(), 0);
    EXPECT_EQ(flag.GetStand(), 0);
    EXPECT_EQ(ImageName(*flag.GetCloth()), "union 0");
    flag.RaiseFlag(Point3D(), 0);
    TickAll(flag, 3);
    EXPECT_EQ(flag.GetCloth()->GetZoomPosition(0), At(Flag::kClothRaised[0]));
}

TEST_F(FlagTest, WithoutFlagArtTheFlagStillWorksButShowsNothing) {
    Flag::FreeFlagArt();
    Flag flag(12, Point3D(), 0, 0, 0);
    EXPECT_EQ(flag.GetImage(0), nullptr);
    // The raise reports 0 here, yet the ticks after it must still run without art.
    EXPECT_EQ(flag.RaiseFlag(Point3D(), 0), 0);
    TickAll(flag, 4);
    EXPECT_TRUE(flag.GetBounds().IsEmpty());
}

} // namespace
} // namespace pictest
