// The map part's pictures and arrows as a saved game holds them: a picture names three libraries,
// a section and a frame, an arrow a direction that picks its frame. The map reads its part whole
// and refuses it (one box, nothing taken) when a picture's frame is missing from any zoom's art or
// an arrow has no direction, before anything is looked up; no art is looked for in vain then, nor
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
        {"an arrow without a direction", MapPart(0, SavedSprite({"Arrows", 3}, half))},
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
