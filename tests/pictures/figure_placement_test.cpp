/*
 * Pins down where a unit picture stands its figures on a hex, which value and frame they carry,
 * and what hiding, falling, rebuilding and loading do to them. A picture is constructed, given its
 * record flag or kind where the test needs one, and then placed, after which its figures can be
 * examined. Positions come from slot offsets indexed by the layout direction, which the record
 * flag can turn a quarter away from the unit's facing. The listener collects sprites as they are
 * announced, so tests that count the announcements of a later step clear it first.
 */
#include "tests/pictures/pictures_fixture.h"

namespace pictest {
namespace {

using PlacementTest = PictureLayerTest;

// Hex 12 stands at (120, 48).
Point At(int x, int y) { return Point(static_cast<std::int16_t>(120 + x), static_cast<std::int16_t>(48 + y)); }

TEST_F(PlacementTest, FootFiguresStandByFacingAndFormation) {
    struct Case {
        std::uint32_t facing;
        std::uint16_t line;  // recordFlag: 1 in line, 0 in column (a quarter turn)
        std::uint32_t usedFacing;
        Point first, last;  // slots 0 and 7 in the used facing
        std::int16_t firstValue, lastValue;
    };
    // Rows 1 and 3 reach layout direction 1 from facings 1 and 7, so their figures stand alike
    // although their frames are 0 and 6. Facing 5 is facing 1 seen from the other end: the first
    // and last positions change places, and the values 4 and 5 with them.
    const Case cases[] = {
        {1, 1, 1, At(-32, -5), At(33, 16), 4, 5},
        {1, 0, 3, At(15, -11), At(-15, 31), 1, 8},
        {7, 0, 1, At(-32, -5), At(33, 16), 4, 5},
        {8, 0, 2, At(-22, -6), At(8, 32), 1, 8},
        {5, 1, 5, At(33, 16), At(-32, -5), 5, 4},
        {8, 1, 8, At(-40, 27), At(44, 5), 7, 2},
    };
    for (const Case& c : cases) {
        auto* p = new TestPicture(TestPicture::Foot, 12, c.facing);
        // Set before Place, so that the figures are stood by the turned direction: facing 8 in
        // column gives 8 + 2 = 10, which wraps to 2.
        p->SetRecordFlag(c.line);
        Place(p);
        ASSERT_EQ(p->GetFigureCount(), 8);
        EXPECT_EQ(p->GetLayoutDirection(), c.usedFacing);
        EXPECT_EQ(p->GetFigureSprite(0)->GetZoomPosition(0), c.first) << "facing " << c.facing << " line " << c.line;
        EXPECT_EQ(p->GetFigureSprite(7)->GetZoomPosition(0), c.last) << "facing " << c.facing << " line " << c.line;
        EXPECT_EQ(p->GetFigureSprite(0)->GetValue(), c.firstValue);
        EXPECT_EQ(p->GetFigureSprite(7)->GetValue(), c.lastValue);
        // The frame follows the unit's own facing, not the quarter turn.
        EXPECT_EQ(p->GetFigureSprite(3)->GetCurrentFrame(), FrameInfo("Standing", static_cast<std::int16_t>(c.facing - 1)));
    }
}

TEST_F(PlacementTest, FootFiguresKeepTheirSlotsStatesAndStepUps) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p->GetFigureSlot(static_cast<std::int16_t>(i)), i);
        EXPECT_EQ(p->GetFigureState(static_cast<std::int16_t>(i)), 0);
        EXPECT_EQ(p->GetSlotOffsets(static_cast<std::int16_t>(i))[0], Point3D());
    }
    // The first index is the slot and the second the layout direction, so this is slot 2 in
    // direction 6, as an offset from the hex's own point.
    EXPECT_EQ(p->GetSlotOffsets(2)[6], Point3D(-30, 12, 0));
    EXPECT_EQ(p->GetSlotFrames(2)[6], 4);
    // Entry i names the figure that closes the gap when figure i falls, and -1 means nobody does.
    // Figure 4 stands behind 0 and 5 behind 1, while 4 to 7 have no one behind them.
    const std::int16_t* ups = p->StepUps();
    EXPECT_EQ(std::vector<std::int16_t>(ups, ups + 8), (std::vector<std::int16_t>{4, 5, 6, 7, -1, -1, -1, -1}));
    EXPECT_EQ(p->GetFigureSprite(0)->AllSoundsEnabled(), 1);
    EXPECT_EQ(p->GetFigureSprite(1)->AllSoundsEnabled(), 0);
    // Each figure was announced, then the flag.
    EXPECT_EQ(listener.created.size(), 9u);
    EXPECT_EQ(listener.created.back(), p->GetFlag());
}

TEST_F(PlacementTest, MountedFiguresStandBySixSlotsWithoutValues) {
    auto* p = Place(new TestPicture(TestPicture::Mounted, 12, 4));
    ASSERT_EQ(p->GetFigureCount(), 6);
    EXPECT_EQ(p->GetFigureSprite(0)->GetZoomPosition(0), At(44, 9));
    EXPECT_EQ(p->GetFigureSprite(5)->GetZoomPosition(0), At(-33, 13));
    // At zoom 1 the hex's point halves from (120, 48) to (60, 24), and the slot's offset at that
    // zoom is added to it.
    EXPECT_EQ(p->GetFigureSprite(2)->GetZoomPosition(1), Point(60 + 4, 24 + 14));
    // Mounted slots have no frame table, as the null below shows, and their sprites carry -1 where
    // foot figures carry a slot value.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p->GetFigureSprite(static_cast<std::int16_t>(i))->GetValue(), -1);
    EXPECT_EQ(p->GetSlotFrames(0), nullptr);
    const std::int16_t* ups = p->StepUps();
    // Six figures in two ranks of three, so the step is 3 here instead of the 4 used on foot.
    EXPECT_EQ(std::vector<std::int16_t>(ups, ups + 6), (std::vector<std::int16_t>{3, 4, 5, -1, -1, -1}));
}

TEST_F(PlacementTest, TheLeaderStandsAloneAndMaySoundEverything) {
    auto* p = new TestPicture(TestPicture::Leader, 12, 6);
    // The kind is set before placing; with kind 4 the picture ends up without a flag, so callers
    // must expect GetFlag to return null.
    p->SetKind(4);
    Place(p);
    ASSERT_EQ(p->GetFigureCount(), 1);
    VhSprite* s = p->GetFigureSprite(0);
    EXPECT_EQ(s->GetZoomPosition(0), At(0, 11));
    EXPECT_EQ(s->GetValue(), 1);
    EXPECT_EQ(s->AllSoundsEnabled(), 1);
    EXPECT_EQ(s->GetCurrentFrame(), FrameInfo("Standing", 5));
    EXPECT_EQ(p->GetFlag(), nullptr);
}

TEST_F(PlacementTest, TurningAQuarterWraps) {
    VhPhysicalObject p(kArt, 12, 1);
    p.SetRecordFlag(0);
    // Indexed by facing, 0 to 8. The turn adds 2 and takes off 8 once the sum passes 8: 6 gives 8,
    // 7 gives 1 and 8 gives 2. Facing 0 is turned like the others and gives 2.
    const std::uint32_t expected[9] = {2, 3, 4, 5, 6, 7, 8, 1, 2};
    for (std::uint32_t f = 0; f <= 8; ++f) EXPECT_EQ(p.LayoutDirectionFor(f), expected[f]) << f;
    p.SetRecordFlag(1);
    EXPECT_EQ(p.LayoutDirectionFor(7), 7u);
    EXPECT_EQ(p.SpriteFacingFor(3), 3u);
}

TEST_F(PlacementTest, RebuildingPlacesNewFiguresForTheNewFacingAndKeepsThemHidden) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 1));
    // Kept to compare after the rebuild. The old sprite is replaced and hidden but can still be
    // read then, so rebuilding must not destroy it at once.
    VhSprite* oldZero = p->GetFigureSprite(0);
    p->GetFigureSprite(1)->Hide();
    p->Fall(4);
    // Drops the announcements made while placing, so the count below covers the rebuild alone: 8
    // figures less the fallen one.
    listener.created.clear();
    p->SetFacing(3);
    p->RebuildFigures();
    // Sent at once, one per standing figure; the fallen one is left alone.
    EXPECT_EQ(listener.created.size(), 7u);
    EXPECT_EQ(p->GetFigureSprite(4), nullptr);
    EXPECT_NE(p->GetFigureSprite(0), oldZero);
    EXPECT_TRUE(oldZero->IsHidden());
    EXPECT_EQ(p->GetFigureSprite(0)->GetZoomPosition(0), At(15, -11));
    // A rebuilt figure carries -1, whereas one first placed in layout direction 3 gets the slot's
    // value 1.
    EXPECT_EQ(p->GetFigureSprite(0)->GetValue(), -1);
    EXPECT_EQ(p->GetFigureSprite(0)->GetCurrentFrame(), FrameInfo("Standing", 2));
    // Figure 1 was hidden before the rebuild, and its replacement takes that over; figure 2 was
    // visible and stays so.
    EXPECT_TRUE(p->GetFigureSprite(1)->IsHidden());
    EXPECT_FALSE(p->GetFigureSprite(2)->IsHidden());
}

TEST_F(PlacementTest, HidingSpritesTouchesTheFlagUnlessTheKindHasNone) {
    auto* flagged = Place(new TestPicture(TestPicture::Foot, 12, 1));
    // State 1 marks figure 6 as falling, which exempts it from the hiding that follows.
    flagged->SetState(6, 1);
    flagged->HideSprites(1);
    EXPECT_TRUE(flagged->GetFlag()->IsHidden());
    EXPECT_TRUE(flagged->GetFigureSprite(0)->IsHidden());
    EXPECT_FALSE(flagged->GetFigureSprite(6)->IsHidden());  // a falling figure plays on
    flagged->HideSprites(0);
    EXPECT_FALSE(flagged->GetFlag()->IsHidden());
    EXPECT_FALSE(flagged->GetFigureSprite(0)->IsHidden());

    auto* leader = new TestPicture(TestPicture::Leader, 12, 1);
    leader->SetKind(5);
    Place(leader);
    EXPECT_EQ(leader->HasNoFlag(), 1);
    // For a kind without a flag, hiding has to pass over the flag and still reach the figures.
    leader->HideSprites(1);
    EXPECT_TRUE(leader->GetFigureSprite(0)->IsHidden());
}

TEST_F(PlacementTest, AFacingOutsideTheCompassStandsAsNorth) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 0));
    ASSERT_EQ(p->GetFigureCount(), 8);
    // This is the position slot 0 has for facing 1 in the foot table above. Both 0 and 11 lie
    // outside the range 1 to 8, one on each side.
    EXPECT_EQ(p->GetFigureSprite(0)->GetZoomPosition(0), At(-32, -5));
    auto* q = Place(new TestPicture(TestPicture::Mounted, 12, 11));
    EXPECT_EQ(q->GetFigureSprite(0)->GetZoomPosition(0), At(-30, -1));
}

TEST_F(PlacementTest, ARecordThatHoldsAFigureThePictureLostStandsItAgain) {
    auto* full = Place(new TestPicture(TestPicture::Foot, 12, 2));
    const std::string record = RecordOf(*full);
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    p->Fall(2);
    listener.created.clear();
    SuperString in;
    // The length is passed along, so the record is copied whole even if it contains zero bytes.
    in.Write(record.data(), static_cast<std::int32_t>(record.size()));
    p->Load(in);
    EXPECT_FALSE(in.Failed());
    ASSERT_NE(p->GetFigureSprite(2), nullptr);
    // Loading announces the restored figure alone; the seven that were still standing are not sent
    // again.
    EXPECT_EQ(listener.created, (std::vector<Sprite*>{p->GetFigureSprite(2)}));
    EXPECT_EQ(p->GetFigureState(2), 0);
    EXPECT_EQ(RecordOf(*p), record);
}

// A figure that closed the rank over a fallen comrade is saved in that comrade's place; the
// picture rebuilt after a load stands it there, not in the place it started in, and leaves its
// starting place empty.
TEST_F(PlacementTest, AFigureThatSteppedUpStandsInItsNewPlaceAfterALoad) {
    struct Case {
        TestPicture::Layout layout;
        std::uint32_t facing;
        int fallen, steppedUp;
    };
    // The pairs follow StepUps: on foot 5 steps in for 1 and 4 for 0, mounted 5 steps in for 2.
    const Case cases[] = {{TestPicture::Foot, 3, 1, 5}, {TestPicture::Foot, 8, 0, 4}, {TestPicture::Mounted, 2, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + " facing " + std::to_string(c.facing));
        auto* saved = Place(new TestPicture(c.layout, 12, c.facing));
        saved->Fall(c.fallen);
        saved->StepInto(c.steppedUp, c.fallen);
        const std::string record = RecordOf(*saved);

        // A fresh picture has its figures in their starting slots, so the new place found below
        // can only have come from the record.
        auto* p = Place(new TestPicture(c.layout, 12, c.facing));
        SuperString in;
        in.Write(record.data(), static_cast<std::int32_t>(record.size()));
        p->Load(in);
        ASSERT_FALSE(in.Failed());
        p->RebuildFigures();

        ASSERT_EQ(p->GetFigureSprite(static_cast<std::int16_t>(c.fallen)), nullptr);
        EXPECT_EQ(p->GetFigureSlot(static_cast<std::int16_t>(c.steppedUp)), c.fallen);
        // Offsets are indexed by the layout direction, which need not equal the facing in the
        // table.
        const std::uint32_t F = p->GetLayoutDirection();
        const Point3D taken = p->GetSlotOffsets(static_cast<std::int16_t>(c.fallen))[F];
        const Point3D left = p->GetSlotOffsets(static_cast<std::int16_t>(c.steppedUp))[F];
        // If the two slots shared a position, the checks below could not tell the new place from
        // the old one.
        ASSERT_FALSE(taken.x == left.x && taken.y == left.y);
        EXPECT_EQ(p->GetFigureSprite(static_cast<std::int16_t>(c.steppedUp))->GetZoomPosition(0), At(taken.x, taken.y));
        // The fallen figure has no sprite and is skipped; none of the others may stand on the
        // place left empty.
        for (std::int16_t i = 0; i < p->GetFigureCount(); ++i)
            if (VhSprite* s = p->GetFigureSprite(i)) { EXPECT_NE(s->GetZoomPosition(0), At(left.x, left.y)) << "figure " << i; }
    }
}

} // namespace
} // namespace pictest
