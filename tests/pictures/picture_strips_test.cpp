// Strips of pictures, one per unit type and command, written into the build tree.
#include "tests/pictures/unit_pictures_fixture.h"

namespace pictest {
namespace {

// --- strips of pictures, one per unit type and command, in the build tree ---

class PictureStripTest : public PhalanxTest {
protected:
    // Draws every sprite of the picture (figures, balls, flag) at a zoom around the hex.
    static void DrawPicture(VhPhysicalObject& p, const List<Sprite*>& layerSprites, Bitmap& surface, const Point& origin, int zoom) {
        ListIterator<Sprite*> it(const_cast<List<Sprite*>*>(&layerSprites));
        Sprite* s = nullptr;
        std::vector<VhSprite*> mine;
        while (it.Next(s))
            if (auto* v = dynamic_cast<VhSprite*>(s); v && !v->IsHidden() && v->GetView() == p.GetViewIndex()) mine.push_back(v);
        std::sort(mine.begin(), mine.end(), [](VhSprite* a, VhSprite* b) { return b->SortsAfter(*a); });
        for (VhSprite* v : mine) v->DrawAtZoom(surface, origin, static_cast<std::int16_t>(zoom));
    }
    static std::uint32_t Rgb(std::uint8_t index) {
        if (index == 0) return 0x00F0F0E0u;
        const std::uint32_t r = (index * 53u) & 0xFF, g = (index * 97u) & 0xFF, b = (index * 151u) & 0xFF;
        return (r << 16) | (g << 8) | b;
    }
};

TEST_F(PictureStripTest, EveryUnitTypeAndCommandLeavesAStripWithTheFiguresWhereTheCommandPutsThem) {
    const std::string dir = std::string(VH_PICTURE_STRIPS_DIR);
    std::filesystem::create_directories(dir);
    // Every command that changes what a unit looks like; a kind that has no part in one (a leader
    // in a formation change, a wagon unlimbering) stands where it stood. After an elimination no
    // figure stands, but a leader's, who survives it.
    struct Strip {
        const char* command;
        std::function<LogicalCommandInfo()> make;
        std::int16_t endHex;
        bool stands = true;
    };
    const std::vector<Strip> strips = {
        {"march", [] { return Command(LOGICAL_OBJECT_MOVED, Route({1005, 1006}), 1, 1006); }, 1006},
        {"turn", [] { return Command(CHANGE_UNIT_FACING, new Container<DIRECTION>(SouthEast), 1); }, 1005},
        {"about face", [] { return Named("AboutFace", nullptr, 1); }, 1005},
        {"column", [] { return Named("ColumnFormation", nullptr, 1); }, 1005},
        {"dismount", [] { return Named("CavalryDismount", nullptr, 1); }, 1005},
        {"limber", [] { return Named("LimberArtillery", nullptr, 1); }, 1005},
        {"fire", [] { return Named("MissileFire", new Container<DIRECTION>(North), 1, 1003); }, 1005},
        {"combat", [] { return Named("CombatAnimate", Route({1004}), 1, 1005); }, 1005},
        {"rally", [] { return Named("RestoreCohesion", new Container<short>(0), 1); }, 1005},
        {"rout", [] { return Named("TerminalRout", Route({1005, 1006}), 1); }, 1006},
        {"eliminated", [] { return Named("UnitEliminated", new Container<short>(1), 1); }, 1005, false},
    };
    int written = 0;
    for (int i = 0; i < UnitTypeCount(); ++i) {
        const char* type = UnitTypeTable()[i].name;
        for (const Strip& strip : strips) {
            SCOPED_TRACE(std::string(type) + " " + strip.command);
            VhPhysicalObject* p = Unit(type);
            ASSERT_NE(p, nullptr);
            // A leader's rout passes it by: it stays where it stands.
            const bool leader = p->GetKind() == 4 || p->GetKind() == 5;
            const std::int16_t endHex = (leader && std::string(strip.command) == "rout") ? std::int16_t(1005) : strip.endHex;
            p->QueueMessage(strip.make());
            DrainTasks();
            for (int zoom = 0; zoom < 3; ++zoom) {
                const int cellW = 160 >> zoom, cellH = 200 >> zoom, cells = 6;
                platform::ScreenImage image;
                image.width = cellW * cells;
                image.height = cellH;
                image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
                std::vector<Bitmap*> shots;
                int cell = 0;
                const Point hexAt = Origin(1005, zoom);
                const Point origin(static_cast<std::int16_t>(hexAt.x - cellW / 2), static_cast<std::int16_t>(hexAt.y - cellH / 2));
                auto shoot = [&]() {
                    Bitmap surface(Dim(static_cast<std::int16_t>(cellW), static_cast<std::int16_t>(cellH)), static_cast<long>(Bitmap::Plain));
                    DrawPicture(*p, layer->Sprites(), surface, origin, zoom);
                    for (int y = 0; y < cellH; ++y)
                        for (int x = 0; x < cellW; ++x)
                            image.pixels[static_cast<std::size_t>(y) * image.width + cell * cellW + x] =
                                Rgb(surface.GetPixels()[y * surface.Stride() + x]);
                    ++cell;
                };
                if (zoom == 0) {
                    shoot();
                    int k = 0;
                    Run(*p, nullptr, nullptr, [&](int tick) {
                        if (cell < cells - 1 && tick % 8 == 7) shoot();
                        k = tick;
                    });
                    while (cell < cells) shoot();
                } else {
                    // The other zooms show the end of the command.
                    while (cell < cells) shoot();
                }
                const std::string name = dir + "/" + std::string(type) + " - " + strip.command + " - zoom " + std::to_string(zoom) + ".png";
                EXPECT_TRUE(platform::SavePNG(name, image));
                ++written;
                // Each standing figure stands at the command's end hex, and its picture is drawn there.
                Bitmap surface(Dim(static_cast<std::int16_t>(cellW), static_cast<std::int16_t>(cellH)), static_cast<long>(Bitmap::Plain));
                const Point endAt = Origin(endHex, zoom);
                const Point endOrigin(static_cast<std::int16_t>(endAt.x - cellW / 2), static_cast<std::int16_t>(endAt.y - cellH / 2));
                DrawPicture(*p, layer->Sprites(), surface, endOrigin, zoom);
                int drawnFigures = 0;
                for (std::int16_t f = 0; f < p->GetFigureCount(); ++f) {
                    VhSprite* s = p->IsFigurePresent(f) ? p->GetFigureSprite(f) : nullptr;
                    if (!s || s->IsHidden()) continue;
                    // A two-hex unit's figures stand in its first hex or in the flank hex beside it.
                    auto* two = dynamic_cast<PPhalanx*>(p);
                    if (two) {
                        // A half turn puts the first hex where the flank hex was.
                        if (std::string(strip.command) == "about face") EXPECT_EQ(two->SecondRegion(), endHex);
                        else EXPECT_EQ(two->FirstRegion(), endHex);
                        EXPECT_EQ(s->GetHex(), PPhalanx::InFirstRegion(two->GetPlace(f)) ? two->FirstRegion() : two->SecondRegion());
                    } else {
                        EXPECT_EQ(s->GetHex(), endHex);
                    }
                    const Point at = s->GetZoomPosition(static_cast<std::int16_t>(zoom)) - endOrigin;
                    ASSERT_GE(at.x, 0);
                    ASSERT_LT(at.x, cellW);
                    // Just above the hot spot (bottom centre) the figure's own colour shows.
                    const int y = at.y - 1;
                    ASSERT_GE(y, 0);
                    ASSERT_LT(y, cellH);
                    EXPECT_NE(surface.GetPixels()[y * surface.Stride() + at.x], 0) << "figure " << f;
                    ++drawnFigures;
                }
                if (strip.stands || leader) EXPECT_GT(drawnFigures, 0);
                else EXPECT_EQ(drawnFigures, 0);
            }
            // The next strip shows its own picture alone.
            owned.erase(std::find_if(owned.begin(), owned.end(), [&](const auto& u) { return u.get() == p; }));
            DrainTasks();
        }
    }
    EXPECT_EQ(written, UnitTypeCount() * static_cast<int>(strips.size()) * 3);
}

} // namespace
} // namespace pictest
