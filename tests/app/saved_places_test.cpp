// A figure's places at the three zooms, a flag's stances, the figures hidden under a shown flag
// and the hexes beside the map, as a saved game holds them: a place the program never writes (a
// figure's full-size place past the reach of its hex and the hexes beside it, a half or quarter
// size place that strays from the full-size one, a flag part anywhere but lowered or raised at the
// unit's shift, every figure of a unit hidden while its flag shows, a hex in row 99 taken for a
// neighbour of row 0) refuses the save whole with its one box, before anything of it is applied or
// looked up; the places the program does write (at the bound, not yet placed, a flag raised, a
// unit not yet arrived with its flag hidden, a hex beside the map's last row or column) are taken
// and drawn where the save has them.
#include "tests/app/saved_pictures_fixture.h"

#include "game/pictures/hex_directions.h"
#include "game/pictures/saved_places.h"

#include <array>

namespace {

using namespace apptest;
using namespace savedpictures;

std::int16_t I16(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }
void Put16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
    b.at(at) = static_cast<std::uint8_t>(v & 0xFF);
    b.at(at + 1) = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Where a sprite record's fields lie from its start: its hex, its position (x, y, z), its hidden
// word, then each zoom's place and the start of its move, 4 bytes each.
constexpr std::size_t kHex = 2, kPosition = 4, kHidden = 28, kPlaces = 30;

// A sprite's places at the three zooms as a save holds them.
struct Places {
    Point at[3];
};

Places PlacesAt(const std::vector<std::uint8_t>& b, std::size_t sprite) {
    Places p;
    for (std::size_t z = 0; z < 3; ++z)
        p.at[z] = Point(I16(b, sprite + kPlaces + 8 * z), I16(b, sprite + kPlaces + 8 * z + 2));
    return p;
}

// Writes a sprite's places (and its position, which the program keeps at its full-size place).
void PutPlaces(std::vector<std::uint8_t>& b, std::size_t sprite, const Places& p) {
    Put16(b, sprite + kPosition, p.at[0].x);
    Put16(b, sprite + kPosition + 2, p.at[0].y);
    Put16(b, sprite + kPosition + 4, 0);
    for (std::size_t z = 0; z < 3; ++z) {
        Put16(b, sprite + kPlaces + 8 * z, p.at[z].x);
        Put16(b, sprite + kPlaces + 8 * z + 2, p.at[z].y);
    }
}

// A hex's place at a zoom on a view's map, as the figures are placed from it.
Point HexPlace(std::int16_t view, std::int16_t zoom, std::int16_t hex) {
    const Point3D o = VhSprite::GetViewLayer(view)->GetLandscape(zoom)->HexOrigin(hex);
    return Point(o.x, o.y);
}

// A full-size place on a view's map, with the smaller zooms' places as the program derives them
// for a figure of hex `hex`: its offset from the hex's place halved and quartered.
Places PlacedFrom(std::int16_t view, std::int16_t hex, Point full) {
    Places p;
    const Point o = HexPlace(view, 0, hex);
    for (std::int16_t z = 0; z < 3; ++z) {
        const int d = 1 << z;
        const Point h = HexPlace(view, z, hex);
        p.at[z] = Point(static_cast<std::int16_t>(h.x + (full.x - o.x) / d), static_cast<std::int16_t>(h.y + (full.y - o.y) / d));
    }
    return p;
}

// The box of the full-size places of a hex and of those of its six neighbours the map has.
Box NeighbourBox(std::int16_t view, std::int16_t hex) {
    ViewLandscape* land = VhSprite::GetViewLayer(view)->GetLandscape(0);
    int left = HexPlace(view, 0, hex).x, right = left, top = HexPlace(view, 0, hex).y, bottom = top;
    for (int d : {2, 3, 4, 6, 7, 8}) {
        const std::int16_t next = HexNeighbour(hex, d);
        if (next < 0 || !land->HexExists(next)) continue;
        const Point o = HexPlace(view, 0, next);
        left = std::min<int>(left, o.x);
        right = std::max<int>(right, o.x);
        top = std::min<int>(top, o.y);
        bottom = std::max<int>(bottom, o.y);
    }
    return Box(static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right - left),
               static_cast<std::int16_t>(bottom - top));
}

class SavedPlaces : public SavedPicturesTest {
protected:
    // A picture's figure as the save holds it: the picture, its view and where the figure's
    // sprite record starts.
    struct Figure {
        std::string what;
        VhPhysicalObject* picture = nullptr;
        std::int16_t view = 0;
        std::size_t index = 0;
        std::size_t sprite = 0;
        std::int16_t number = 0;
    };

    // One damaged save of a table: what it is, its bytes and whether it is taken; for a figure's
    // places, the figure and the places it is to be drawn at.
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        bool taken;
        Figure figure = {};
        Places places = {};
        bool check = true;
    };

    // The length of the sprite record at `at`: its fixed words, its frame's name and number, and
    // four words behind.
    std::size_t SpriteLength(std::size_t at) const { return kPlaces + 24 + 2 + U16(whole, at + kPlaces + 24) + 2 + 8; }
    // Where figure k of a figure's picture has its sprite record.
    std::size_t FigureRecordOf(const Figure& f, std::int16_t k) {
        std::size_t base = std::string::npos;
        for (const Placed& p : PlacedPictures())
            if (p.picture == f.picture) base = p.base;
        return base == std::string::npos ? base : FigureRecord(base, f.picture, k);
    }
    // Where the stem's record of a figure's picture's flag lies: the base record ends with it (the
    // stem's, the cloth's and the shadow's records).
    std::size_t FlagRecord(const Figure& f) {
        SuperString base, flag;
        f.picture->VhPhysicalObject::Save(base);
        f.picture->GetFlag()->Save(flag);
        std::size_t start = std::string::npos;
        for (const Placed& p : PlacedPictures())
            if (p.picture == f.picture) start = p.base;
        return start + static_cast<std::size_t>(base.Length() - flag.Length());
    }

    // Where a picture's figure k's sprite record starts, in the base record at `base`; npos for a
    // figure the record does not hold.
    std::size_t FigureRecord(std::size_t base, VhPhysicalObject* p, std::int16_t k) {
        std::size_t at = base + 12;
        for (std::int16_t i = 0; i <= k; ++i) {
            if (U16(whole, at) != 1) return std::string::npos;
            if (i == k) return at + 2;
            SuperString one;
            p->GetFigureSprite(i)->VhSprite::Save(one);
            at += 2 + static_cast<std::size_t>(one.Length()) + 2;
        }
        return std::string::npos;
    }

    // The first figure of the first regiment on each map, and a figure of the heavy infantry in
    // its flank hex.
    std::vector<Figure> Figures() {
        std::vector<Figure> out;
        bool regiment[2] = {false, false}, heavy = false;
        for (const Placed& p : PlacedPictures()) {
            const auto view = static_cast<std::int16_t>(p.picture->GetViewIndex());
            if (dynamic_cast<PMusket*>(p.picture) && !dynamic_cast<PMountedMusket*>(p.picture) && !regiment[view] &&
                p.picture->GetFigureSprite(0) && !p.picture->GetFigureSprite(0)->IsHidden()) {
                regiment[view] = true;
                out.push_back({view == 0 ? "a regiment's figure (main map)" : "a regiment's figure (close-up)", p.picture, view,
                               p.index, FigureRecord(p.base, p.picture, 0), 0});
            }
            if (auto* h = dynamic_cast<PHeavyInfantry*>(p.picture); h && view == 0 && !heavy)
                for (std::int16_t k = 0; k < static_cast<std::int16_t>(h->GetFigureCount()) && !heavy; ++k)
                    if (h->GetFigureSprite(k) && h->GetFigureSprite(k)->GetHex() == h->SecondRegion()) {
                        heavy = true;
                        out.push_back({"a heavy infantry's figure in its flank hex", p.picture, view, p.index,
                                       FigureRecord(p.base, p.picture, k), k});
                    }
        }
        EXPECT_EQ(out.size(), 3u);
        for (const Figure& f : out) EXPECT_NE(f.sprite, std::string::npos) << f.what;
        return out;
    }

    // Opens bytes written as `name`: refused whole with its one box, or taken with the figure at
    // `figure` of the picture at `index` of its view's list standing at the places written.
    void Expect(const std::vector<std::uint8_t>& bytes, bool taken, std::int16_t view = 0, std::size_t index = 0,
                std::int16_t figure = -1, const Places* places = nullptr) {
        WriteAll(data.File("placed.Vh"), bytes);
        if (!taken) {
            ExpectRefusedWhole("placed.Vh");
            return;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectTaken("placed.Vh"));
        if (figure < 0 || !places) return;
        std::size_t k = 0;
        for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(view)->Objects().Head(); i; i = i->next, ++k) {
            if (k != index) continue;
            auto* p = dynamic_cast<VhPhysicalObject*>(i->value);
            ASSERT_NE(p, nullptr);
            VhSprite* f = p->GetFigureSprite(figure);
            ASSERT_NE(f, nullptr);
            for (std::int16_t z = 0; z < 3; ++z) EXPECT_EQ(f->GetZoomPosition(z), places->at[z]) << "zoom " << z;
        }
    }
};

// A figure's full-size place may lie beyond the box of the places of its hex and the hexes beside
// it by the reach of its picture's figures (their formation's and walking points' farthest, and a
// fight's, a volley's or a march's step beside them), on each side: at the bound it is taken and
// drawn there, a pixel past it or far away the save is refused whole with its one box. The smaller
// zooms' places may stray from the full-size offset halved or quartered by a few pixels (each is
// truncated, and a zoomed hex is not exactly half or a quarter of a full one): at that slack the
// figure is taken, a pixel past it or far away refused. The issue's own damage, one byte of the
// full-size place (0xA8 to 0x25), and a position that is not the full-size place are refused; a
// figure not yet placed in its hex ((0,0) at every zoom) is taken.
TEST_F(SavedPlaces, AFiguresPlacesAtEachZoomAreHeldToItsHexAndItsReach) {
    SaveBattle();
    const std::vector<Figure> figures = Figures();
    ASSERT_FALSE(HasFailure());
    std::vector<Case> cases;
    for (const Figure& f : figures) {
        const std::size_t s = f.sprite;
        const auto hex = static_cast<std::int16_t>(U16(whole, s + kHex));
        const Places written = PlacesAt(whole, s);
        const Box box = NeighbourBox(f.view, hex);
        const saved_places::Reach reach = f.picture->FigureReach();
        ASSERT_GT(reach.left, 0);
        ASSERT_GT(reach.up, 0);
        const Point at = written.at[0];
        const auto moved = [&](const std::string& what, Point full, bool taken) {
            std::vector<std::uint8_t> b = whole;
            const Places p = PlacedFrom(f.view, hex, full);
            PutPlaces(b, s, p);
            cases.push_back({f.what + ": " + what, b, taken, f, p});
        };
        const auto x = [&](int v) { return Point(static_cast<std::int16_t>(v), at.y); };
        const auto y = [&](int v) { return Point(at.x, static_cast<std::int16_t>(v)); };
        const int right = box.x + box.width + reach.right, left = box.x - reach.left;
        const int bottom = box.y + box.height + reach.down, top = box.y - reach.up;
        moved("at the bound to the right", x(right), true);
        moved("a pixel past the bound to the right", x(right + 1), false);
        moved("at the bound to the left", x(left), true);
        moved("a pixel past the bound to the left", x(left - 1), false);
        moved("at the bound below", y(bottom), true);
        moved("a pixel past the bound below", y(bottom + 1), false);
        moved("at the bound above", y(top), true);
        moved("a pixel past the bound above", y(top - 1), false);
        moved("far away to the right", x(at.x + 10000), false);
        moved("far away above", y(at.y - 10000), false);
        for (std::int16_t z = 1; z < 3; ++z) {
            const std::string zoom = z == 1 ? "the half size place" : "the quarter size place";
            for (const auto& [by, taken, how] : {std::tuple{saved_places::kZoomSlack, true, " off by the slack"},
                                                 std::tuple{saved_places::kZoomSlack + 1, false, " off by a pixel past the slack"},
                                                 std::tuple{-saved_places::kZoomSlack - 1, false, " off by a pixel past the slack the other way"},
                                                 std::tuple{3000, false, " far away"}}) {
                for (int axis = 0; axis < 2; ++axis) {
                    std::vector<std::uint8_t> b = whole;
                    Places p = written;
                    (axis == 0 ? p.at[z].x : p.at[z].y) = static_cast<std::int16_t>((axis == 0 ? p.at[z].x : p.at[z].y) + by);
                    PutPlaces(b, s, p);
                    cases.push_back({f.what + ": " + zoom + (axis == 0 ? " across" : " down") + how, b, taken, f, p});
                }
            }
        }
        {
            // A byte of the full-size place changed as the damage did (0xA8 to 0x25).
            std::vector<std::uint8_t> b = whole;
            b[s + kPlaces] = static_cast<std::uint8_t>(b[s + kPlaces] - 0x83);
            cases.push_back({f.what + ": the full-size place's low byte changed", b, false, f, written, false});
            b = whole;
            b[s + kPlaces + 3] = static_cast<std::uint8_t>(b[s + kPlaces + 3] ^ 0x20);
            cases.push_back({f.what + ": the full-size place's high byte changed", b, false, f, written, false});
            b = whole;
            Put16(b, s + kPosition, at.x + 1);
            cases.push_back({f.what + ": its position a pixel from its full-size place", b, false, f, written, false});
            b = whole;
            Places none;
            PutPlaces(b, s, none);
            cases.push_back({f.what + ": not yet placed in its hex", b, true, f, none});
        }
    }
    EXPECT_EQ(cases.size(), figures.size() * 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.bytes, whole);
        Expect(c.bytes, c.taken, c.figure.view, c.figure.index, c.check ? c.figure.number : -1, &c.places);
    }
}

} // namespace

namespace {

// A flag's stem, cloth and shadow stand at the unit's shift in its hex plus the part's lowered or
// raised offset, at every zoom, or not yet placed after its unit moved: a flag raised is taken, a
// part moved by a pixel (at every zoom alike) or far away refuses the save whole with its one box.
TEST_F(SavedPlaces, AFlagsPartsStandLoweredOrRaisedAtTheUnitsShift) {
    SaveBattle();
    std::vector<Case> cases;
    const std::vector<Figure> figures = Figures();
    ASSERT_FALSE(HasFailure());
    for (const Figure& f : figures) {
        if (f.what.find("regiment") == std::string::npos) continue;
        const std::size_t stem = FlagRecord(f), cloth = stem + SpriteLength(stem), shadow = cloth + SpriteLength(cloth);
        ASSERT_EQ(std::string(whole.begin() + static_cast<std::ptrdiff_t>(stem + kPlaces + 24 + 2),
                              whole.begin() + static_cast<std::ptrdiff_t>(stem + kPlaces + 24 + 6)),
                  "Stem")
            << "the flag's record follows its present word";
        const auto hex = static_cast<std::int16_t>(U16(whole, stem + kHex));
        const int shift = f.picture->GetBasePoint().x;
        const auto part = [&](const Point3D& offset) {
            return PlacedFrom(f.view, hex, HexPlace(f.view, 0, hex) + Point(static_cast<std::int16_t>(shift + offset.x), offset.y));
        };
        {
            // Raised: the cloth and the shadow at their raised offsets.
            std::vector<std::uint8_t> b = whole;
            ASSERT_EQ(PlacesAt(whole, cloth).at[1], part(Flag::kClothLowered[0]).at[1]) << "the flag is saved lowered";
            PutPlaces(b, cloth, part(Flag::kClothRaised[0]));
            PutPlaces(b, shadow, part(Flag::kShadowRaised[0]));
            cases.push_back({f.what + ": its flag raised", b, true});
        }
        {
            std::vector<std::uint8_t> b = whole;
            PutPlaces(b, stem, Places());
            PutPlaces(b, cloth, Places());
            PutPlaces(b, shadow, Places());
            cases.push_back({f.what + ": its flag not yet placed in its hex", b, true});
        }
        for (const auto& [at, name] : {std::pair{stem, "stem"}, std::pair{cloth, "cloth"}, std::pair{shadow, "shadow"}}) {
            const Places written = PlacesAt(whole, at);
            for (const auto& [by, how] : {std::pair{Point(1, 0), " a pixel to the right"}, std::pair{Point(0, -1), " a pixel up"},
                                           std::pair{Point(0, 12), " as far as the next stance down"}, std::pair{Point(3000, 0), " far away"}}) {
                std::vector<std::uint8_t> b = whole;
                PutPlaces(b, at, PlacedFrom(f.view, hex, written.at[0] + by));
                cases.push_back({f.what + ": its flag's " + name + how, b, false});
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.bytes, whole);
        Expect(c.bytes, c.taken);
    }
}

// The program hides every figure of a unit only with its flag (a unit not yet arrived, one taken
// off the field): every figure of a regiment hidden under its flag shown would leave a bare flag
// on the map, and refuses the save whole with its one box; with its flag hidden too the save is
// taken, and so is one with all but one figure hidden under the flag. A leader carries no flag of
// his own and is taken with his figure hidden (as one not yet arrived is saved).
TEST_F(SavedPlaces, EveryFigureHiddenUnderAShownFlagIsRefused) {
    SaveBattle();
    const std::vector<Figure> figures = Figures();
    ASSERT_FALSE(HasFailure());
    std::vector<Case> cases;
    for (const Figure& f : figures) {
        if (f.what.find("regiment") == std::string::npos) continue;
        std::vector<std::uint8_t> hidden = whole;
        const std::int16_t n = static_cast<std::int16_t>(f.picture->GetFigureCount());
        for (std::int16_t k = 0; k < n; ++k) {
            const std::size_t at = FigureRecordOf(f, k);
            ASSERT_NE(at, std::string::npos);
            ASSERT_EQ(U16(whole, at + kHidden), 0u);
            Put16(hidden, at + kHidden, 1);
        }
        const std::size_t stem = FlagRecord(f);
        ASSERT_EQ(U16(whole, stem + kHidden), 0u) << "the flag shows";
        cases.push_back({f.what + ": every figure hidden under its flag", hidden, false});
        std::vector<std::uint8_t> flagHidden = hidden;
        for (std::size_t at = stem, k = 0; k < 3; ++k, at += SpriteLength(at)) Put16(flagHidden, at + kHidden, 1);
        cases.push_back({f.what + ": every figure hidden with its flag", flagHidden, true});
        std::vector<std::uint8_t> oneShown = hidden;
        Put16(oneShown, FigureRecordOf(f, n - 1) + kHidden, 0);
        cases.push_back({f.what + ": every figure but its last hidden under its flag", oneShown, true});
    }
    for (const Placed& p : PlacedPictures())
        if (dynamic_cast<PLeader*>(p.picture) && p.picture->GetFigureSprite(0) && !p.picture->GetFigureSprite(0)->IsHidden()) {
            std::vector<std::uint8_t> b = whole;
            const std::size_t at = p.base + 14;
            Put16(b, at + kHidden, 1);
            cases.push_back({"a leader's figure hidden", b, true});
            break;
        }
    ASSERT_EQ(cases.size(), 7u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Expect(c.bytes, c.taken);
    }
}

// A figure's hex may lie beside the map (where a figure that dropped out at the map's edge walked
// in earlier builds, standing at that hex's place, (0,0) for a hex without a block): next to the
// last row (below an even column: an odd column's last hex lies half off the map and is none of
// its hexes) or the last column it is taken; a hex whose number is 1, 99, 100 or 101 from one of the
// map's but that lies beside no hex of it refuses the save whole with its one box: row 99 of a
// column is not beside its row 0 (599 - 99 = 500), nor is row 99 of the column before (499 + 1 =
// 500), nor row 98; two columns or two rows past the map are not beside it either.
TEST_F(SavedPlaces, AFiguresHexBesideTheMapIsFoundByColumnAndRow) {
    SaveBattle();
    const std::vector<Figure> figures = Figures();
    ASSERT_FALSE(HasFailure());
    const Figure& f = figures.at(0);
    const VhLogicalLandscape* map = app->GetLogicalLayer()->GetLandscape();
    ASSERT_NE(map, nullptr);
    const int columns = map->GetSize().x, rows = map->GetSize().y;
    ASSERT_LT(rows, 99);
    // An even column: in an odd one the last row's hex lies half off the map and has no place.
    const int column = 4;
    const auto hex = static_cast<std::int16_t>(U16(whole, f.sprite + kHex));
    const Point offset = PlacesAt(whole, f.sprite).at[0] - HexPlace(0, 0, hex);
    const struct {
        std::string what;
        int hex;
        bool taken;
    } rowsAndColumns[] = {
        {"next to the last row", column * 100 + rows, true},
        {"next to the last column", columns * 100 + 3, true},
        {"next to the last column, in the last row", columns * 100 + rows - 1, true},
        {"in row 99 of a column, 99 from its row 0", column * 100 + 99, false},
        {"in row 99 of the column before, 1 from row 0", (column - 1) * 100 + 99, false},
        {"in row 99 of the first column", 99, false},
        {"in row 98 of a column", column * 100 + 98, false},
        {"two rows past the map", column * 100 + rows + 1, false},
        {"two columns past the map", (columns + 1) * 100 + 3, false},
    };
    // Every save is made while the battle that wrote it stands (each opening makes a new one).
    std::vector<Case> cases;
    for (const auto& r : rowsAndColumns) {
        ASSERT_FALSE(map->IsValidRegion(static_cast<std::uint16_t>(r.hex))) << r.what;
        std::vector<std::uint8_t> b = whole;
        Put16(b, f.sprite + kHex, r.hex);
        // Standing at that hex's place, as the program places a figure there.
        const Places p = PlacedFrom(f.view, static_cast<std::int16_t>(r.hex), HexPlace(f.view, 0, static_cast<std::int16_t>(r.hex)) + offset);
        PutPlaces(b, f.sprite, p);
        cases.push_back({r.what, b, r.taken, f, p});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Expect(c.bytes, c.taken, c.figure.view, c.figure.index, c.figure.number, &c.places);
    }
}

} // namespace

namespace {

// The close-up's heavy infantry makes its balls afresh to read them from the save: they stand
// where the save has them on the close-up's map, not moved onto it a second time as if they came
// from the main map's (a ball that rests at its figure's place would rest hundreds of pixels off).
TEST_F(SavedPlaces, TheCloseUpsBallsStandWhereTheSaveHasThem) {
    SaveBattle();
    std::vector<std::array<Point, 3>> saved;
    std::size_t index = 0;
    for (const Placed& p : PlacedPictures()) {
        auto* h = dynamic_cast<PHeavyInfantry*>(p.picture);
        if (!h || p.picture->GetViewIndex() != 1) continue;
        index = p.index;
        for (std::int16_t b = 0; b < h->GetBallCount(); ++b) {
            ASSERT_EQ(h->GetBall(b)->GetView(), 1);
            saved.push_back({h->GetBall(b)->GetZoomPosition(0), h->GetBall(b)->GetZoomPosition(1), h->GetBall(b)->GetZoomPosition(2)});
        }
    }
    ASSERT_EQ(saved.size(), 20u);
    ASSERT_NO_FATAL_FAILURE(ExpectTaken("whole.Vh"));
    std::size_t k = 0;
    for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(1)->Objects().Head(); i; i = i->next, ++k) {
        if (k != index) continue;
        auto* h = dynamic_cast<PHeavyInfantry*>(i->value);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->GetBallCount(), 20);
        for (std::int16_t b = 0; b < 20; ++b)
            for (std::int16_t z = 0; z < 3; ++z) EXPECT_EQ(h->GetBall(b)->GetZoomPosition(z), saved[static_cast<std::size_t>(b)][z]) << b << " " << z;
    }
}

} // namespace
