// The map part's pictures and arrows as a saved game holds them: a picture names three libraries,
// a section and a frame, an arrow a direction that picks its frame. The map reads its part whole
// and refuses it (one box, nothing taken) when a picture's frame is missing from any zoom's art, a
// field is out of its range or an arrow's direction is past the eight, before anything is looked up; no art is looked for in vain then, nor
// later at another zoom.
#include "landscape/landscape_sprite.h"
#include "landscape/vh_landscape.h"
#include "tests/landscape/view_fixture.h"
#include "ui/art_misses.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace landtest;

class SavedMapPictures : public ViewTest {
protected:
    void TearDown() override {
        game.reset();
        ViewTest::TearDown();
    }
    VhLandscape& Make() {
        TestMap map;
        map.columns = 6;
        map.rows = 5;
        game.reset(VhLandscape::CreateLandscape(0));
        game->AttachToBus(app.get());
        logic->SendMap(map);
        return *game;
    }
    std::string SavedGame(const std::vector<std::uint8_t>& bytes) {
        const std::string path = data.Data() + "/saved.sav";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::unique_ptr<VhLandscape> game;
};

// A sprite's saved form: its three art names, then its record.
std::vector<std::uint8_t> SavedSprite(const SpriteFrame& frame, const char* half) {
    SuperString s;
    s << std::string("Battle Arrows") << std::string(half) << std::string("Battle Arrows (Quarter size)");
    LandscapeSprite sprite(302, Point3D(1, 2, 0), frame, Sprite::kNoLayer, nullptr, 1, nullptr, nullptr, nullptr, 0);
    sprite.Save(s);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.Length()));
    s.Read(bytes.data(), s.Length());
    return bytes;
}

// The part with its picture's draw mode (the u32 after its place and layer) changed.
std::vector<std::uint8_t> WithDrawMode(std::vector<std::uint8_t> part, std::uint8_t mode) {
    // Thirty bytes of table, scars, the arrow and the picture count; then the picture's three art
    // names, its object id, its three coordinates and its layer.
    std::size_t at = 30;
    for (int z = 0; z < 3; ++z) at += 2 + (part.at(at) | (part.at(at + 1) << 8));
    at += 2 + 6 + 2;
    part.at(at) = mode;
    return part;
}

// A map part: the table at 8, no scars, the upright map's block at 18 with one arrow of the
// direction and the one sprite.
std::vector<std::uint8_t> MapPart(std::uint8_t direction, const std::vector<std::uint8_t>& sprite) {
    std::vector<std::uint8_t> part = {8, 0, 0, 0, 0, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      1, 0, 102, 0, 103, 0, direction, 0, 0, 0, 1, 0};
    part.insert(part.end(), sprite.begin(), sprite.end());
    return part;
}

TEST_F(SavedMapPictures, APictureWhoseFrameAZoomsArtLacksOrAnArrowWithoutDirectionIsRefusedWholeUnlookedFor) {
    const char* const half = "Battle Arrows (Half size)";
    {
        // The whole part is taken, and every zoom draws its picture.
        VhLandscape& l = Make();
        const std::size_t before = ArtLookUpMissCount();
        ASSERT_TRUE(l.LoadGame(SavedGame(MapPart(4, SavedSprite({"Arrows", 3}, half)))));
        EXPECT_EQ(l.Arrows().size(), 1u);
        EXPECT_EQ(l.Sprites().Count(), 2);
        EXPECT_EQ(ArtLookUpMissCount(), before);
    }
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"a frame past the section", MapPart(4, SavedSprite({"Arrows", 256 + 3}, half))},
        {"a section the art lacks", MapPart(4, SavedSprite({"Arrowx", 3}, half))},
        {"a frame the half size's art lacks", MapPart(4, SavedSprite({"Arrows", 3}, "Missile Debris (Half size)"))},
        {"an arrow past the eight directions", MapPart(9, SavedSprite({"Arrows", 3}, half))},
        {"a draw mode past the blitters'", WithDrawMode(MapPart(4, SavedSprite({"Arrows", 3}, half)), 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VhLandscape& l = Make();
        platform::ClearShownMessageBoxes();
        const std::size_t before = ArtLookUpMissCount();
        EXPECT_FALSE(l.LoadGame(SavedGame(c.bytes)));
        EXPECT_EQ(ArtLookUpMissCount(), before) << "nothing was looked up";
        EXPECT_TRUE(l.Arrows().empty());
        EXPECT_TRUE(l.Sprites().IsEmpty());
        EXPECT_EQ(platform::ShownMessageBoxCount(), 1u);
    }
}

// An arrow of no direction, which earlier builds kept and saved between units that do not touch,
// is left out of a part that is otherwise taken whole; the map keeps no such arrow when it is
// handed one either.
TEST_F(SavedMapPictures, AnArrowWithoutADirectionIsLeftOutAndNeverKept) {
    VhLandscape& l = Make();
    platform::ClearShownMessageBoxes();
    const std::size_t misses = ArtLookUpMissCount();
    ASSERT_TRUE(l.LoadGame(SavedGame(MapPart(0, SavedSprite({"Arrows", 3}, "Battle Arrows (Half size)")))));
    EXPECT_TRUE(l.Arrows().empty());
    EXPECT_EQ(l.Sprites().Count(), 1) << "the picture is taken";
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);

    for (int direction : {0, 9}) {
        l.AddBattleArrow(BattleArrowStruct(102, 103, static_cast<DIRECTION>(direction)));
        EXPECT_TRUE(l.Arrows().empty()) << direction;
    }
    l.AddBattleArrow(BattleArrowStruct(102, 103, static_cast<DIRECTION>(4)));
    EXPECT_EQ(l.Arrows().size(), 1u);
    EXPECT_EQ(ArtLookUpMissCount(), misses) << "every arrow kept is drawn from its art";
}

// A sprite's own record read back into it: a frame its art of any zoom lacks refuses the record
// (a later change of zoom would look for it), and nothing is looked up.
TEST_F(SavedMapPictures, ARecordWhoseFrameOneZoomsArtLacksIsRefused) {
    QIF<Bitmap> full("Battle Arrows"), half("Missile Debris (Half size)"), quarter("Battle Arrows (Quarter size)");
    SuperString s;
    LandscapeSprite(302, Point3D(1, 2, 0), SpriteFrame{"Arrows", 3}, Sprite::kNoLayer, nullptr, 1, nullptr, nullptr,
                    nullptr, 0)
        .Save(s);
    LandscapeSprite sprite(1, Point3D(), SpriteFrame{"Arrows", 0}, Sprite::kNoLayer, nullptr, 1, &full, &half, &quarter, 0);
    const std::size_t before = ArtLookUpMissCount();
    sprite.Load(s);
    EXPECT_TRUE(sprite.Failed());
    EXPECT_EQ(sprite.GetFrame(), nullptr);
    EXPECT_EQ(ArtLookUpMissCount(), before);
}

} // namespace
