/*
 * Exercises a map picture of a unit through its visible effects: the sprites it puts on a layer,
 * the record it saves, the commands it queues and the art it locks. A picture has no figures until
 * it is placed, so the cases that look at sprites place it first and then drive it. Saved state
 * travels as bytes from RecordOf into a SuperString and back through Load, and comparing records
 * before and after shows whether anything changed. The fixture's listener and sound lists keep
 * growing, so a case clears them just before the step it measures.
 */
#include "game/logic/combat_records.h"
#include "tests/pictures/pictures_fixture.h"

namespace pictest {
namespace {

using PictureTest = PictureLayerTest;

TEST_F(PictureTest, TheBasePictureGetsOneFigureAndAFlagWhenConnected) {
    auto* p = new TestPicture(TestPicture::Base, 12, 3);
    // Construction alone makes no figure; the count goes from 0 to 1 during placement.
    EXPECT_EQ(p->GetFigureCount(), 0);
    Place(p);
    ASSERT_EQ(p->GetFigureCount(), 1);
    VhSprite* figure = p->GetFigureSprite(0);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->GetCurrentFrame(), FrameInfo("Standing", 2));
    EXPECT_EQ(figure->GetZoomPosition(0), Point(120, 48 + 11));
    EXPECT_EQ(figure->GetArtAt(2), p->GetQuarterArt());
    ASSERT_NE(p->GetFlag(), nullptr);
    // The flag takes the picture's own sideways shift, so its x is worked out from GetBasePoint
    // rather than written as a fixed number.
    EXPECT_EQ(p->GetFlag()->GetZoomPosition(0), Point(static_cast<std::int16_t>(120 + p->GetBasePoint().x), 48));
    // The order matters here: the figure is created before the flag.
    EXPECT_EQ(listener.created, (std::vector<Sprite*>{figure, p->GetFlag()}));
    EXPECT_EQ(layer->Sprites().Count(), 2);
    // The walking data is made by the first picture that connects.
    ASSERT_NE(VhPhysicalObject::WalkingData(), nullptr);
    EXPECT_EQ(VhPhysicalObject::WalkingData()->SectionCount(), 2);
    // Connecting a second time must not add figures, so the count stays at 1.
    p->Connect();
    EXPECT_EQ(p->GetFigureCount(), 1);
}

TEST_F(PictureTest, KindsFourToSixCarryNoFlag) {
    // The values 3 and 4 straddle the lower edge of the flagless range; 6 and 8 lie at and beyond
    // its upper end.
    for (std::uint32_t kind : {0u, 3u, 4u, 5u, 6u, 8u}) {
        auto* p = new TestPicture(TestPicture::Foot, 12, 1);
        p->SetKind(kind);
        Place(p);
        EXPECT_EQ(p->GetFlag() == nullptr, kind >= 4 && kind <= 6) << kind;
        EXPECT_EQ(p->HasNoFlag(), (kind >= 4 && kind <= 6) ? 1 : 0);
    }
}

TEST_F(PictureTest, TheOwnShiftInTheHexIsWithinFivePixelsAndLeavesTheGamesRandomAlone) {
    srand(5);
    const int next = rand();
    // Seeding again with 5 rewinds the generator, so the next rand() should return the value kept
    // in next. A single rand() call inside the constructor would use that value up and fail the
    // last check.
    srand(5);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        VhPhysicalObject p(kArt, 12, 1);
        const Point3D b = p.GetBasePoint();
        EXPECT_GE(b.x, -5);
        EXPECT_LE(b.x, 5);
        EXPECT_EQ(b.y, 0);
        EXPECT_EQ(b.z, 0);
        seen.insert(b.x);
    }
    // From -5 to 5 there are eleven whole numbers. With 200 pictures each of them is practically
    // certain to turn up, so a smaller count means that part of the range is not reached.
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_EQ(rand(), next);
}

TEST_F(PictureTest, SectionBasesComeFromTheArt) {
    VhPhysicalObject p(kArt, 12, 1);
    EXPECT_EQ(p.GetStandSection(), 1);  // "CN"
    EXPECT_EQ(p.GetSequenceBase(), 2);  // "N"
    // Art missing from the index is reported (answered: carry on) and gives section 0.
    for (int k = 0; k < 3; ++k) platform::QueueMessageBoxAnswer(IDNO);
    VhPhysicalObject none("No Such Art", 12, 1);
    EXPECT_EQ(none.GetStandSection(), 0);
    EXPECT_EQ(none.GetSequenceBase(), 0);
}

TEST_F(PictureTest, TheRecordRoundTripsAndAFallenFigureStaysGone) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    // Three different changes go into the record: slot 2 loses its figure, slot 5 gets a new state
    // and a loose sprite, and the whole picture gets a loss of 40.
    p->Fall(2);
    p->SetState(5, 1);
    p->MakeLoose(5);
    p->SetLoss(40);
    const std::string record = RecordOf(*p);
    SuperString check;
    check.Write(record.data(), static_cast<std::int32_t>(record.size()));
    std::uint16_t hex = 0, count = 0, flag1 = 0, flag2 = 0, present0 = 0;
    std::uint32_t facing = 0;
    // The extractions must follow the record's layout, in both order and width. The last value
    // read belongs to slot 0, which still has its figure and so reads 1.
    check >> hex >> facing >> count >> flag1 >> flag2 >> present0;
    EXPECT_EQ(hex, 12);
    EXPECT_EQ(facing, 2u);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(present0, 1);

    // The target starts with another hex and facing and a full set of figures, so values that
    // match after loading must have come from the record.
    auto* q = Place(new TestPicture(TestPicture::Foot, 30, 5));
    VhSprite* two = q->GetFigureSprite(2);
    listener.destroyed.clear();
    SuperString in;
    in.Write(record.data(), static_cast<std::int32_t>(record.size()));
    q->Load(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Remaining(), 0);
    // Loading removes just the sprite of the fallen figure. The other figures and the flag keep
    // their sprites, since a rebuild would list more destroyed ones.
    EXPECT_EQ(listener.destroyed, (std::vector<Sprite*>{two}));
    EXPECT_EQ(q->GetFigureSprite(2), nullptr);
    // The slot keeps its state, 2, even though it no longer has a sprite.
    EXPECT_EQ(q->GetFigureState(2), 2);
    EXPECT_EQ(q->GetFigureState(5), 1);
    EXPECT_EQ(q->LooseSprites().Count(), 1);
    EXPECT_TRUE(q->LooseSprites().Contains(q->GetFigureSprite(5)));
    EXPECT_EQ(q->GetLossPercent(), 40);
    EXPECT_EQ(q->GetHex(), 12);
    // Saving the loaded picture must give the same bytes, which also covers fields not checked one
    // by one above.
    EXPECT_EQ(RecordOf(*q), record);
}

TEST_F(PictureTest, ADamagedOrForeignRecordIsRefusedWhole) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    p->Fall(3);
    const std::string record = RecordOf(*p);
    auto* q = Place(new TestPicture(TestPicture::Foot, 30, 5));
    const std::string before = RecordOf(*q);
    // The cuts run from a few leading bytes to a record short of just its last byte, so a Load
    // that applied values while still reading would be caught at some depth.
    for (std::size_t cut : {std::size_t(3), std::size_t(40), record.size() / 2, record.size() - 1}) {
        SuperString in;
        in.Write(record.data(), static_cast<std::int32_t>(cut));
        q->Load(in);
        EXPECT_TRUE(in.Failed()) << cut;
        EXPECT_EQ(RecordOf(*q), before) << cut;
        // Figure 3 is fallen in the record, so its sprite would be gone if a refused load had been
        // partly applied.
        EXPECT_NE(q->GetFigureSprite(3), nullptr);
    }
    // A record of a one-figure picture does not fit an eight-figure one.
    auto* single = Place(new TestPicture(TestPicture::Base, 12, 2));
    const std::string other = RecordOf(*single);
    SuperString in;
    in.Write(other.data(), static_cast<std::int32_t>(other.size()));
    q->Load(in);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(RecordOf(*q), before);
}

// A figure's frame whose section name is damaged in the record (the art has no
// such section) refuses the record whole, checked and loaded alike: nothing is drawn from a
// name the art lacks, and nothing is looked for by it.
TEST_F(PictureTest, ARecordNamingASectionTheArtLacksIsRefusedWhole) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    const std::string record = RecordOf(*p);
    auto* q = Place(new TestPicture(TestPicture::Foot, 30, 5));
    const std::string before = RecordOf(*q);
    std::vector<std::size_t> names;
    // Collects the offset of each "Standing" in the raw bytes; restarting at at + 1 moves the
    // search past the match just found.
    for (std::size_t at = record.find("Standing"); at != std::string::npos; at = record.find("Standing", at + 1))
        names.push_back(at);
    ASSERT_GE(names.size(), 2u) << "the figures' frames";
    for (const std::size_t at : {names.front(), names[names.size() / 2], names.back()}) {
        SCOPED_TRACE(at);
        std::string damaged = record;
        damaged[at] = 'v';
        // Flipping these bits turns 't' (0x74) into 'a' (0x61), so "Standing" becomes "vaanding".
        // The length stays at eight characters and the rest of the record still lines up, leaving
        // the unknown name as the reason for refusal.
        damaged[at + 1] ^= 0x15;
        SuperString check;
        check.Write(damaged.data(), static_cast<std::int32_t>(damaged.size()));
        EXPECT_FALSE(q->CheckSaved(check));
        SuperString in;
        in.Write(damaged.data(), static_cast<std::int32_t>(damaged.size()));
        q->Load(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(RecordOf(*q), before);
    }
    // The same check accepts the undamaged record, so the refusals above come from the changed
    // name and not from the differing hex or facing.
    SuperString intact;
    intact.Write(record.data(), static_cast<std::int32_t>(record.size()));
    EXPECT_TRUE(q->CheckSaved(intact));
}

TEST_F(PictureTest, ARecordWithoutTheFlagTakesTheFlagAway) {
    auto* noFlag = new TestPicture(TestPicture::Base, 12, 2);
    // Kind 5 lies in the flagless range, so this record is saved without a flag, while the picture
    // that loads it below starts with one.
    noFlag->SetKind(5);
    Place(noFlag);
    const std::string record = RecordOf(*noFlag);
    auto* p = Place(new TestPicture(TestPicture::Base, 12, 2));
    VhSprite* flag = p->GetFlag();
    ASSERT_NE(flag, nullptr);
    listener.destroyed.clear();
    SuperString in;
    in.Write(record.data(), static_cast<std::int32_t>(record.size()));
    p->Load(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(p->GetFlag(), nullptr);
    EXPECT_EQ(listener.destroyed, (std::vector<Sprite*>{flag}));
}

TEST_F(PictureTest, ThePictureLeavesNoSpriteOfItsOwnInTheLayer) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    p->SetFacing(4);
    p->RebuildFigures();
    // Placement gives eight figures and a flag, and the rebuild adds eight more while the earlier
    // eight are still in the layer: 17 in all. Destroying the picture must take out both sets.
    EXPECT_EQ(layer->Sprites().Count(), 8 + 1 + 8);
    pictures.clear();
    EXPECT_EQ(layer->Sprites().Count(), 0);
}

TEST_F(PictureTest, SelectedNeighsOnTheMainMapOnly) {
    auto* main = new TestPicture(TestPicture::Mounted, 12, 2);
    main->SetKind(8);
    Place(main);
    auto* close = new TestPicture(TestPicture::Mounted, 12, 2);
    close->SetKind(9);
    // View index 1 puts this picture outside the main map. Its kind, 9, would appear in the sound
    // text, so a wrong neigh can be told from the right one.
    close->SetViewIndex(1);
    Place(close);
    sounds.calls.clear();
    // SendNamedEvent hands back a container that the caller owns, so it is deleted even when the
    // answer is of no interest.
    delete layer->SendNamedEvent("Selected");
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"neigh 8"}));
}

TEST_F(PictureTest, RegionsAndDroppedFlag) {
    auto* p = Place(new TestPicture(TestPicture::Base, 17, 2));
    ContainerBase* regions = layer->SendNamedEvent("GetRegions");
    ASSERT_NE(PayloadValue<List<short>>(regions), nullptr);
    EXPECT_EQ(PayloadValue<List<short>>(regions)->Count(), 1);
    short first = 0;
    PayloadValue<List<short>>(regions)->PeekHead(first);
    EXPECT_EQ(first, 17);
    // The list belongs to the answer, so the answer is deleted only after the hex has been read
    // from it.
    delete regions;
    delete layer->SendNamedEvent("DropFlag");
    // The flag is hidden by the end of the ticks at 0, 100 and 200, and it still exists
    // afterwards: dropping hides it rather than deleting it.
    for (int t = 0; t < 3; ++t) p->GetFlag()->Tick(100 * t, nullptr);
    EXPECT_TRUE(p->GetFlag()->IsHidden());
    EXPECT_EQ(p->GetStepSpeed(), 83);
}

TEST_F(PictureTest, CreatePictureMakesAFreshPictureOfTheSameArt) {
    VhPhysicalObject prototype(kArt, 0, 1);
    std::unique_ptr<VhPhysicalObject> made(prototype.CreatePicture(static_cast<std::int16_t>(25), 6));
    EXPECT_EQ(made->GetHex(), 25);
    EXPECT_EQ(made->GetFacing(), 6u);
    EXPECT_EQ(made->GetArt()->GetName(), std::string(kArt));
    EXPECT_EQ(made->GetHalfArt()->GetName(), std::string(kArt) + " (Half size)");
}

TEST_F(PictureTest, AQueuedCohesionHitCarriesTheLossToCome) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    p->SetLoss(30);
    p->QueueCohesionHit(15);
    ASSERT_EQ(p->Commands().Count(), 1);
    LogicalCommandInfo c;
    p->Commands().Peek(c);
    EXPECT_EQ(c.command.Number(), RegisterMessage("CohesionHit"));
    EXPECT_EQ(c.reply.Number(), 0);
    const MethodOfDeathStruct* hit = PayloadValue<MethodOfDeathStruct>(c.data);
    ASSERT_NE(hit, nullptr);
    // The hit carries the total after the blow, 30 + 15 = 45, not the 15 passed in.
    EXPECT_EQ(*hit, MethodOfDeathStruct(45, 3, 0xFFFF));
}

TEST_F(PictureTest, HeldMovesReplayWithTheirTurnsBeforeTheLastOnlyOnce) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    List<short> first, second;
    first.AddTail(12);
    first.AddTail(13);
    second.AddTail(13);
    second.AddTail(14);
    p->HoldMove(first);
    p->HoldMove(second);
    p->HoldFacing(static_cast<DIRECTION>(3));
    p->HoldFacing(static_cast<DIRECTION>(4));
    p->SetPendingAboutFaces(1);
    // Release queues the held moves except the last, then the about-face, then the turns to 3 and
    // 4 in the order they were held, and finally the last move.
    p->ReleaseHeldMoves(5);
    std::vector<int> events;
    std::vector<int> facings;
    ListIterator<LogicalCommandInfo> walk(&p->Commands());
    LogicalCommandInfo c;
    while (walk.Next(c)) {
        events.push_back(c.command.Number());
        // PayloadValue gives null when the data is not a DIRECTION, so moves and about-faces add
        // nothing to the list of facings.
        if (const DIRECTION* d = PayloadValue<DIRECTION>(c.data)) facings.push_back(*d);
    }
    const int moved = LOGICAL_OBJECT_MOVED, turned = CHANGE_UNIT_FACING, about = RegisterMessage("AboutFace");
    EXPECT_EQ(events, (std::vector<int>{moved, about, turned, turned, moved}));
    EXPECT_EQ(facings, (std::vector<int>{3, 4}));
    // The five commands from the first release are still queued, so this one brings the total to 5
    // + 2 = 7. The facings were used up by the first release, while the about-face count was not.
    p->HoldMove(first);
    p->ReleaseHeldMoves(1);
    EXPECT_EQ(p->Commands().Count(), 7);  // an about-face and the move, no turn again
}

TEST_F(PictureTest, ShieldsFallBackToTheSharedDebrisArtAndShiftByFacingAndType) {
    struct Case {
        std::uint32_t facing;
        std::uint16_t typeCode;
        const char* image;
        Point at;  // slot 0's offset for the facing plus the shield shift
    };
    // In the first row slot 0 sits at (-32, -5) and the shield shift is (-21, -4), giving (67,
    // 39). The two rows for facing 5 differ in type code alone, which lifts the shield from y 60
    // to y 55.
    const Case cases[] = {
        {1, 0, "Shield U 0", Point(120 - 32 - 21, 48 - 5 - 4)},
        {5, 0, "Shield 0", Point(120 + 33 + 17, 48 + 16 - 4)},
        {5, 14, "Shield 0", Point(120 + 33 + 17, 48 + 16 - 9)},
        {8, 37, "Shield 0", Point(120 - 40 - 13, 48 + 27 - 11)},
    };
    for (const Case& c : cases) {
        auto* p = Place(new TestPicture(TestPicture::Foot, 12, c.facing));
        p->SetTypeCode(c.typeCode);
        // The caller owns the sprite that MakeShield returns, hence the unique_ptr.
        std::unique_ptr<VhSprite> shield(p->MakeShield(0));
        ASSERT_NE(shield, nullptr);
        EXPECT_EQ(ImageName(*shield), c.image) << c.facing;
        EXPECT_EQ(shield->GetZoomPosition(0), c.at) << c.facing << " type " << c.typeCode;
        EXPECT_EQ(shield->GetArtAt(1), VhPhysicalObject::RoutDebrisArt(1));
        // Neither the figures' art nor the debris has spears.
        EXPECT_EQ(p->MakeSpear(0), nullptr);
    }
    // A helmet comes from the figures' own art, shifted by the direction it flies.
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 1));
    std::unique_ptr<VhSprite> helmet(p->MakeHelmet(0, 3));
    ASSERT_NE(helmet, nullptr);
    // Comparing just the first seven characters accepts whichever helmet image is picked.
    EXPECT_EQ(ImageName(*helmet).substr(0, 7), "Helmet ");
    // Slot 0 has the same offset for facing 1 as in the shield table; flying in direction 3 adds
    // (141, -3), which gives (229, 40).
    EXPECT_EQ(helmet->GetZoomPosition(0), Point(120 - 32 + 141, 48 - 5 - 3));
    // This art has no helmet images, so the result is null and a caller must be ready for that.
    VhPhysicalObject plain("Activation Unit Flags", 12, 1);
    std::unique_ptr<VhSprite> none(plain.MakeHelmet(0, 3));
    EXPECT_EQ(none, nullptr);
    auto* mounted = new TestPicture(TestPicture::Mounted, 12, 1);
    mounted->SetKind(8);
    Place(mounted);
    EXPECT_EQ(mounted->MakeShield(0), nullptr);
}

TEST_F(PictureTest, ArtIsPreloadedOnlyFromTheSecondDataDirectory) {
    VhPhysicalObject p(kArt, 12, 1);
    QIF<Bitmap>* full = p.GetArt();
    const std::int16_t nw = full->SectionIndex("NW"), standing = full->SectionIndex("Standing");
    const std::int16_t halfN = p.GetHalfArt()->SectionIndex("N");
    // This is a reference into the application's own setting, so assigning to it changes what
    // PreloadArt sees. The old value is kept to be put back, both for the second half of the case
    // and for later ones.
    std::string& second = app->GetDataDirectory(4);
    const std::string kept = second;
    second = "/somewhere/else";
    p.PreloadArt();
    EXPECT_EQ(full->ItemAt(full->ImageIndex(3, nw))->LockCount(), 0);
    second = kept;
    p.PreloadArt();
    // One image is sampled from each of two full-size sections and one from the half-size art, to
    // show that preloading reaches both sizes.
    EXPECT_EQ(full->ItemAt(full->ImageIndex(3, nw))->LockCount(), 1);
    EXPECT_EQ(full->ItemAt(full->ImageIndex(7, standing))->LockCount(), 1);
    EXPECT_EQ(p.GetHalfArt()->ItemAt(p.GetHalfArt()->ImageIndex(0, halfN))->LockCount(), 1);
    // UnlockArt gives back the lock taken by PreloadArt, so the count returns to 0.
    p.UnlockArt();
    EXPECT_EQ(full->ItemAt(full->ImageIndex(3, nw))->LockCount(), 0);
}

} // namespace
} // namespace pictest
