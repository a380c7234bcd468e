// Every picture record a saved game holds names its art: a unit's figures, a leader's standing
// sequence, a flag's stem, cloth and shadow, a heavy infantry's balls (each a section and a frame,
// on both views), the map's pictures (three libraries, a section and a frame) and the map's
// arrows (a direction that picks the arrow's frame). A save damaged in any of them is refused
// whole with its box before anything of it is applied or looked up: no art is looked for in vain.
// Saves of randomly flipped bytes are never both taken and drawn from art they lack.
#include "tests/app/saved_pictures_fixture.h"

namespace {

using namespace apptest;
using namespace savedpictures;

TEST_F(SavedPicturesTest, EveryPictureRecordDamagedInItsNameOrItsFrameIsRefusedWholeWithNothingLookedUp) {
    SaveBattle();
    const std::vector<Record> records = Records();
    ASSERT_FALSE(HasFailure());

    // The intact save opens, and draws every picture from its art.
    ASSERT_NO_FATAL_FAILURE(ExpectTaken("whole.Vh"));

    for (const Record& r : records)
        for (Damage d : {Damage::Name, Damage::Frame}) {
            if (!Applies(r, d)) continue;
            SCOPED_TRACE(r.what + (d == Damage::Name ? ": its name" : ": its frame"));
            std::vector<std::uint8_t> bytes = whole;
            Apply(bytes, r, d);
            ASSERT_NE(bytes, whole);
            WriteAll(data.File("damaged.Vh"), bytes);
            ExpectRefusedWhole("damaged.Vh");
        }
}

// A unit picture's facing picks its figures' standing frame: set to 0 in any one picture's
// record (on either view) the save is refused whole with its one box; every picture turned to one
// of the eight facings is taken and shows every figure from its art at every zoom.
TEST_F(SavedPicturesTest, APictureFacingOf0IsRefusedAndEachOfTheEightFacingsIsTakenAndPlays) {
    SaveBattle();
    // Where each picture record's facing lies: after the hex its base record starts with.
    std::vector<std::size_t> facings;
    for (const Placed& p : PlacedPictures()) facings.push_back(p.base + 2);
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(facings.size(), 4u);
    for (std::size_t at : facings) {
        SCOPED_TRACE("the facing at byte " + std::to_string(at));
        ASSERT_GE(whole.at(at), 1);
        ASSERT_LE(whole.at(at), 8);
        std::vector<std::uint8_t> bytes = whole;
        bytes[at] = 0;
        WriteAll(data.File("facing0.Vh"), bytes);
        ExpectRefusedWhole("facing0.Vh");
    }
    for (std::uint8_t f = 1; f <= 8; ++f) {
        SCOPED_TRACE("every picture facing " + std::to_string(f));
        std::vector<std::uint8_t> bytes = whole;
        for (std::size_t at : facings) bytes[at] = f;
        WriteAll(data.File("turned.Vh"), bytes);
        ASSERT_NO_FATAL_FAILURE(ExpectTaken("turned.Vh"));
        // Every figure of both views has its picture at every zoom.
        for (int view = 0; view < 2; ++view)
            for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(view)->Objects().Head(); i; i = i->next) {
                auto* picture = dynamic_cast<VhPhysicalObject*>(i->value);
                ASSERT_NE(picture, nullptr);
                EXPECT_EQ(picture->GetFacing(), f);
                for (std::int16_t k = 0; k < static_cast<std::int16_t>(picture->GetFigureCount()); ++k)
                    if (VhSprite* figure = picture->GetFigureSprite(k))
                        for (std::int16_t zoom = 0; zoom < 3; ++zoom) EXPECT_NE(figure->GetImage(zoom), nullptr);
            }
    }
}

// A unit picture's hex places its figures and its flag. The battle's reinforcements (on each side
// a division leader and the cavalry of his group, arriving on turns 3 and 4) are saved before they
// arrive: their
// pictures keep their scenario hexes with every figure hidden, and the save opens with them so.
// Any picture's hex set off the map (a column past its last) refuses the save whole with its one
// box; a reinforcement's hex set to none (0xFFFF, as a unit sent back to where it had no hex is
// saved) is taken.
TEST_F(SavedPicturesTest, AUnitsHexOffTheMapIsRefusedAndAReinforcementNotYetArrivedIsTaken) {
    SaveBattle();
    const VhLogicalLandscape* map = app->GetLogicalLayer()->GetLandscape();
    ASSERT_NE(map, nullptr);
    std::uint16_t past = 0;
    while (map->IsValidRegion(past)) past = static_cast<std::uint16_t>(past + 100);
    const std::uint16_t offMap = static_cast<std::uint16_t>(past + 1);
    // The pictures stand in the order of the units they show.
    std::vector<std::size_t> hexes, awaitingHexes;
    std::vector<std::uint16_t> written;
    std::vector<bool> late;
    const std::vector<Placed> placed = PlacedPictures();
    ASSERT_FALSE(HasFailure());
    for (const Placed& p : placed) {
        const std::size_t hex = p.base, index = p.index;
        ASSERT_EQ(U16(whole, hex), static_cast<std::uint16_t>(p.picture->GetHex()));
        EXPECT_TRUE(map->IsValidRegion(U16(whole, hex))) << "picture " << index;
        hexes.push_back(hex);
        written.push_back(U16(whole, hex));
        const VhUnit* unit = app->GetLogicalLayer()->FindUnit(static_cast<std::uint16_t>(index));
        ASSERT_NE(unit, nullptr);
        late.push_back(unit->IsAwaitingArrival() != 0);
        if (!late.back()) continue;
        EXPECT_EQ(unit->GetLocation(), 0xFFFF) << "picture " << index;
        awaitingHexes.push_back(hex);
        for (std::int16_t k = 0; k < static_cast<std::int16_t>(p.picture->GetFigureCount()); ++k)
            if (VhSprite* figure = p.picture->GetFigureSprite(k)) EXPECT_TRUE(figure->IsHidden()) << "picture " << index;
    }
    // The two division leaders and the cavalry of their groups, on both views.
    ASSERT_EQ(awaitingHexes.size(), 8u);

    // Saved with its reinforcements not yet arrived, the battle opens with their pictures as they
    // were: in their hexes, hidden.
    {
        ASSERT_NO_FATAL_FAILURE(ExpectTaken("whole.Vh"));
        std::size_t n = 0;
        for (int view = 0; view < 2; ++view) {
            for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(view)->Objects().Head(); i; i = i->next, ++n) {
                auto* picture = dynamic_cast<VhPhysicalObject*>(i->value);
                ASSERT_NE(picture, nullptr);
                ASSERT_LT(n, written.size());
                EXPECT_EQ(static_cast<std::uint16_t>(picture->GetHex()), written[n]);
                if (!late[n]) continue;
                for (std::int16_t k = 0; k < static_cast<std::int16_t>(picture->GetFigureCount()); ++k)
                    if (VhSprite* figure = picture->GetFigureSprite(k)) EXPECT_TRUE(figure->IsHidden());
            }
        }
        EXPECT_EQ(n, written.size());
    }

    for (std::size_t at : hexes) {
        SCOPED_TRACE("the hex at byte " + std::to_string(at) + " set to " + std::to_string(offMap));
        std::vector<std::uint8_t> bytes = whole;
        bytes[at] = static_cast<std::uint8_t>(offMap & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(offMap >> 8);
        WriteAll(data.File("offmap.Vh"), bytes);
        ExpectRefusedWhole("offmap.Vh");
    }

    std::vector<std::uint8_t> bytes = whole;
    for (std::size_t at : awaitingHexes) bytes[at] = bytes[at + 1] = 0xFF;
    WriteAll(data.File("away.Vh"), bytes);
    ExpectTaken("away.Vh");
}

// A map picture's hex is the hex a click on it selects: set past the map on either map, the save
// is refused whole with its one box.
TEST_F(SavedPicturesTest, AMapPictureInAHexOffTheMapIsRefusedWhole) {
    SaveBattle();
    const std::vector<Record> records = Records();
    ASSERT_FALSE(HasFailure());
    const VhLogicalLandscape* map = app->GetLogicalLayer()->GetLandscape();
    ASSERT_NE(map, nullptr);
    std::uint16_t past = 0;
    while (map->IsValidRegion(past)) past = static_cast<std::uint16_t>(past + 100);
    int pictures = 0;
    for (const Record& r : records) {
        if (r.field != Field::Section || r.what.find("map picture") == std::string::npos) continue;
        ++pictures;
        SCOPED_TRACE(r.what);
        // The record's hex leads its 14 bytes of place and kind.
        const std::size_t hex = r.at - 14;
        ASSERT_EQ(U16(whole, hex), 404u);
        std::vector<std::uint8_t> bytes = whole;
        bytes[hex] = static_cast<std::uint8_t>(past & 0xFF);
        bytes[hex + 1] = static_cast<std::uint8_t>(past >> 8);
        WriteAll(data.File("offmap.Vh"), bytes);
        ExpectRefusedWhole("offmap.Vh");
    }
    EXPECT_EQ(pictures, 2);
}

// An arrow of no direction, which earlier builds kept and saved, is left out: the save opens, its
// other arrow and every figure drawn from their art.
TEST_F(SavedPicturesTest, AnArrowWithoutADirectionFromAnEarlierBuildIsLeftOutAndTheSaveOpens) {
    SaveBattle();
    const std::vector<Record> records = Records();
    ASSERT_FALSE(HasFailure());
    std::vector<std::uint8_t> bytes = whole;
    int cleared = 0;
    for (const Record& r : records)
        if (r.field == Field::Direction && r.what.find("upright") != std::string::npos) {
            for (int k = 0; k < 4; ++k) bytes.at(r.at + k) = 0;
            ++cleared;
        }
    ASSERT_EQ(cleared, 1);
    WriteAll(data.File("earlier.Vh"), bytes);
    ASSERT_NO_FATAL_FAILURE(ExpectTaken("earlier.Vh"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "no box of a component";
    for (const std::string& box : boxesShown) EXPECT_EQ(box.find("could not be opened"), std::string::npos) << box;
    int upright = 0, turned = 0;
    for (int view = 0; view < 2; ++view)
        for (int zoom = 0; zoom < 3; ++zoom)
            if (VhLandscape* map = app->GetPhysicalLayer(view)->GetGameLandscape(zoom); map && map->IsFullSize())
                (map->IsFlipped() ? turned : upright) += static_cast<int>(map->Arrows().size());
    EXPECT_EQ(upright, 0) << "the arrow of no direction is left out";
    EXPECT_EQ(turned, 1) << "the turned map's arrow is taken";
}

// The battle's pictures saved at several points of a battle played on from its own saves: after
// losses (figures falling), a turn, a recovery (figures standing again) and a unit destroyed, each
// save reopens in a fresh
// application with every picture as the battle that wrote it had it (hex, facing, loss, walking
// sequence, flag, each figure present and its state), every figure drawn from its art, and the
// next point is played in the reopened battle.
TEST_F(SavedPicturesTest, SavesAtEveryPointOfAPlayedBattleReopenAsTheyWereAndPlayOn) {
    SaveBattle();
    struct PictureState {
        std::int16_t hex = 0, loss = 0;
        std::uint32_t facing = 0;
        std::uint16_t sequence = 0;
        bool flag = false;
        std::string flagFrame;     // the flag's stem: raised or lowered
        std::vector<int> figures;  // -1 absent, else the figure's state
        bool operator==(const PictureState& o) const {
            return hex == o.hex && loss == o.loss && facing == o.facing && sequence == o.sequence && flag == o.flag &&
                   flagFrame == o.flagFrame && figures == o.figures;
        }
    };
    const auto states = [&] {
        std::vector<PictureState> out;
        for (int view = 0; view < 2; ++view)
            for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(view)->Objects().Head(); i; i = i->next) {
                auto* p = dynamic_cast<VhPhysicalObject*>(i->value);
                // A leader (kinds 4 to 6) carries no flag of its own: figure 0 stands in for one
                // while it waves, which the record does not keep.
                const bool leader = p->GetKind() >= 4 && p->GetKind() <= 6;
                PictureState st{p->GetHex(), p->GetLossPercent(), p->GetFacing(), p->GetSequenceBase(),
                                !leader && p->GetFlag() != nullptr, {}, {}};
                if (st.flag) {
                    const FrameInfo f = p->GetFlag()->GetCurrentFrame();
                    st.flagFrame = std::string(f.GetName() ? f.GetName() : "") + "#" + std::to_string(f.GetFrame());
                }
                for (std::int16_t k = 0; k < static_cast<std::int16_t>(p->GetFigureCount()); ++k)
                    st.figures.push_back(p->GetFigureSprite(k) ? p->GetFigureState(k) : -1);
                out.push_back(st);
            }
        return out;
    };
    // The pictures of the unit at `index` of the main map's list, on both views.
    const auto pictures = [&](int index) {
        std::vector<VhPhysicalObject*> both;
        for (int view = 0; view < 2; ++view) {
            int k = 0;
            for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(view)->Objects().Head(); i; i = i->next, ++k)
                if (k == index) both.push_back(dynamic_cast<VhPhysicalObject*>(i->value));
        }
        return both;
    };
    long now = 100000;
    const auto play = [&] {
        for (int step = 0; step < 400; ++step, now += 50) {
            for (int view = 0; view < 2; ++view) delete app->GetPhysicalLayer(view)->AnimationTick(now);
            app->DrainTasks();
        }
    };
    // The regiments (no leaders) of the main map, by their place in its list.
    std::vector<int> regiments;
    {
        int k = 0;
        for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(0)->Objects().Head(); i; i = i->next, ++k)
            if (auto* p = dynamic_cast<VhPhysicalObject*>(i->value); p && p->GetFigureCount() > 1) regiments.push_back(k);
    }
    ASSERT_GE(regiments.size(), 4u);
    const struct {
        const char* what;
        int unit;
        std::function<LogicalCommandInfo()> command;
    } points[] = {
        {"losses", 0, [] { return LogicalCommandInfo(0, new Container<MethodOfDeathStruct>(MethodOfDeathStruct(45, 2, 0xFFFF)), 0, RegisterMessage("CohesionHit"), 0); }},
        {"a turn", 1, [] { return LogicalCommandInfo(0, new Container<DIRECTION>(static_cast<DIRECTION>(6)), 0, CHANGE_UNIT_FACING, 0); }},
        {"a recovery", 0, [] { return LogicalCommandInfo(0, new Container<short>(10), 0, RegisterMessage("RestoreCohesion"), 0); }},
        {"a unit destroyed", 3, [] { return LogicalCommandInfo(0, new Container<MethodOfDeathStruct>(MethodOfDeathStruct(100, 2, 0xFFFF)), 0, RegisterMessage("CohesionHit"), 0); }},
    };
    int saved = 0;
    for (const auto& point : points) {
        SCOPED_TRACE(point.what);
        const std::size_t misses = ArtLookUpMissCount(), skipped = VhSprite::SkippedFigureCount();
        const std::vector<PictureState> unplayed = states();
        for (VhPhysicalObject* p : pictures(regiments[static_cast<std::size_t>(point.unit)])) p->QueueMessage(point.command());
        play();
        EXPECT_FALSE(states() == unplayed) << "the point changed the unit's pictures";
        EXPECT_EQ(ArtLookUpMissCount(), misses) << "the battle played from its art";
        EXPECT_EQ(VhSprite::SkippedFigureCount(), skipped);
        const std::vector<PictureState> before = states();
        const std::string name = "point" + std::to_string(++saved) + ".Vh";
        app->SetSavePath(SavedGame(name));
        app->SetSaveName("Point");
        ASSERT_TRUE(app->SaveGame());
        app->DrainTasks();
        ASSERT_NO_FATAL_FAILURE(ExpectTaken(name));
        const std::vector<PictureState> after = states();
        ASSERT_EQ(after.size(), before.size());
        const auto told = [](const PictureState& st) {
            std::string t = "hex " + std::to_string(st.hex) + " facing " + std::to_string(st.facing) + " loss " +
                            std::to_string(st.loss) + " sequence " + std::to_string(st.sequence) + (st.flag ? " flag " + st.flagFrame : "") +
                            " figures";
            for (int f : st.figures) t += " " + std::to_string(f);
            return t;
        };
        for (std::size_t k = 0; k < after.size(); ++k)
            EXPECT_TRUE(after[k] == before[k]) << "picture " << k << ": " << told(after[k]) << " written as " << told(before[k]);
        for (int view = 0; view < 2; ++view)
            for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(view)->Objects().Head(); i; i = i->next) {
                auto* p = dynamic_cast<VhPhysicalObject*>(i->value);
                for (std::int16_t k = 0; k < static_cast<std::int16_t>(p->GetFigureCount()); ++k)
                    if (VhSprite* figure = p->GetFigureSprite(k); figure && !figure->IsHidden())
                        EXPECT_NE(figure->GetImage(0), nullptr);
            }
    }
    EXPECT_EQ(saved, 4);
}

// Bytes of the units' and the map's parts flipped at random (one byte a save, seeded): a save that
// is taken draws every picture from its art.
TEST_F(SavedPicturesTest, NoSaveOfFlippedBytesIsTakenAndLooksForArtItLacks) {
    SaveBattle();
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    for (const Layout::Extent* e : {&layout.physicalBlocks[0], &layout.physicalBlocks[1], &layout.landscapeBlocks[0],
                                    &layout.landscapeBlocks[1]})
        if (e->start) parts.emplace_back(e->start, e->end);
    ASSERT_EQ(parts.size(), 4u);
    std::size_t span = 0;
    for (const auto& [from, to] : parts) span += to - from;
    std::mt19937 random(67);
    int taken = 0, refused = 0;
    for (int k = 0; k < 60; ++k) {
        std::size_t at = random() % span;
        for (const auto& [from, to] : parts) {
            if (at < to - from) {
                at += from;
                break;
            }
            at -= to - from;
        }
        std::vector<std::uint8_t> bytes = whole;
        bytes[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
        WriteAll(data.File("flipped.Vh"), bytes);
        const Opened opened = Open("flipped.Vh");
        EXPECT_FALSE(opened.taken && (opened.misses > 0 || opened.skipped > 0))
            << "byte " << at << " (save " << k << "): " << opened.said;
        (opened.taken ? taken : refused) += 1;
    }
    // Both outcomes are met, so the sweep tells something.
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
