// The game's physical layer: clicks become region selections in both views at every zoom, a
// picture per unit through the registered creators, the cell grid the sprites are filed in,
// the menu, movement and timer rules.
#include "platform/input.h"
#include "platform/msgbox.h"
#include "ui/viewport.h"
#include "tests/ui/map_child.h"
#include "ui/main_window.h"
#include "landscape/physical_block.h"
#include "tests/game_display/game_display_fixture.h"

namespace {

using namespace gdtest;

// Units are created with this type code and the picture creator is registered under it, so the two
// must match for the layer to build a RecordingPicture.
constexpr std::uint16_t kCode = 3;

// The middle of a hex's top face at a zoom: its block's origin, half the art's width across and
// a quarter down (the face is half as high as wide).
Point Inside(VhPhysicalLayer& layer, short hex, std::int16_t zoom) {
    // The landscape depends on the zoom, so the same hex gives a different point at each one; a
    // message built from this point has to carry the same zoom.
    VhLandscape* land = layer.GetGameLandscape(zoom);
    const PhysicalBlock* block = land->GetBlock(land->HexNumberToIndex(hex));
    // A hex without a block falls back to a default origin instead of a null dereference, so a
    // caller that needs a real point should check HasBlock first.
    const Point3D origin = block ? block->GetPosition() : Point3D();
    const int width = land->GetBlockSize().width;
    // Integer division: a block 130 wide gives an offset of 65 across and 32 down.
    return Point(static_cast<std::int16_t>(origin.x + width / 2), static_cast<std::int16_t>(origin.y + width / 4));
}

// A figure's walk asks the map whether the side it crosses carries a minor river (its splash);
// the layer answers from its landscape of that zoom.
TEST_F(GameDisplayTest, TheWalkLearnsFromTheMapWhichSidesCarryARiver) {
    landtest::TestMap map = Map();
    // The map is written with logical sides 1 and 2 of hex 201, but view 0 answers for 3 and 4:
    // directions are turned two eighths, as TurnDirection(1, 2) = 3 shows below.
    map.sides[201] = {{1, 1}, {2, 1}};
    VhPhysicalLayer& layer = MakeLayer(0, map);
    for (std::int16_t zoom = 0; zoom < 3; ++zoom) {
        ViewLandscape* land = layer.GetLandscape(zoom);
        ASSERT_NE(land, nullptr);
        EXPECT_EQ(land->HasFlaggedSide(201, 3), 1) << zoom;
        EXPECT_EQ(land->HasFlaggedSide(201, 4), 1) << zoom;
        // Side 7 of the same hex and side 3 of hex 202 are the negative cases: a flag belongs to
        // one side of one hex.
        EXPECT_EQ(land->HasFlaggedSide(201, 7), 0) << zoom;
        EXPECT_EQ(land->HasFlaggedSide(202, 3), 0) << zoom;
    }
}

TEST_F(GameDisplayTest, AClickOnAHexSelectsThatHexInBothViewsAtEveryZoom) {
    // View numbers 0 and 4 are the two orientations; the fixture keeps their layers in slots 0 and
    // 1.
    for (std::uint16_t view : {0, 4}) {
        VhPhysicalLayer& layer = MakeLayer(view);
        for (std::int16_t zoom = 0; zoom < 3; ++zoom) {
            for (short hex : {0, 101, 203, 303, 402, 503}) {
                SCOPED_TRACE("view " + std::to_string(view) + " zoom " + std::to_string(zoom) + " hex " + std::to_string(hex));
                VhLandscape* land = layer.GetGameLandscape(zoom);
                ASSERT_NE(land, nullptr);
                ASSERT_TRUE(land->HasBlock(hex));
                // The zoom travels with the point, because the layer needs it to choose the
                // landscape in which the pixel is looked up.
                Container<PointInfo> click(PointInfo(Inside(layer, hex, zoom), static_cast<std::uint16_t>(zoom)));
                SendNamed("VhPointSelected", &click);
                // Comparing the whole list also proves that nothing else was posted. Take empties
                // the recorder, so each click starts from a clean one.
                EXPECT_EQ(recorder.Take(), std::vector<std::string>{"REGION_SELECTED " + std::to_string(hex)});
            }
        }
        // The layer goes before the next view's is made, so the single expected message can come
        // from the view under test alone.
        layers[view ? 1 : 0].reset();
    }
}

TEST_F(GameDisplayTest, AClickOffTheMapOrWithAModifierPostsNothing) {
    MakeLayer(0);
    Container<PointInfo> off(PointInfo(Point(-500, -500), 0));
    SendNamed("VhPointSelected", &off);
    EXPECT_TRUE(recorder.Take().empty());

    // The same click is sent three times, twice with a key held and once without, so the key is
    // the one difference between silence and a selection.
    Container<PointInfo> click(PointInfo(Inside(*layers[0], 203, 0), 0));
    for (int key : {VK_CONTROL, VK_SHIFT}) {
        platform::InjectKey(key, true);
        SendNamed("VhPointSelected", &click);
        // The key is released before the check, so it cannot stay down for the next round or for
        // the plain click at the end.
        platform::InjectKey(key, false);
        EXPECT_TRUE(recorder.Take().empty()) << key;
    }
    SendNamed("VhPointSelected", &click);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"REGION_SELECTED 203"});
}

// The engine's point messages carry no zoom: on the game's layer they select and hover nothing,
// whatever hex lies under the point at some zoom; only the tiles' own messages do.
TEST_F(GameDisplayTest, TheEnginesPointMessagesSelectAndHoverNothing) {
    VhPhysicalLayer& layer = MakeLayer(0);
    Component tile("Engine Tile");
    // Attached to the layer as its bus, the component speaks from where a map tile would, so its
    // messages reach the layer directly.
    tile.AttachToBus(&layer);
    for (std::int16_t zoom = 0; zoom < 3; ++zoom)
        for (BusMessage e : {BusMessage(POINT_SELECTED), BusMessage(POINT_FLYBY)}) {
            Container<Point> at(Inside(layer, 203, zoom));
            // Send hands back a reply that the caller must free; deleting a null reply is
            // harmless.
            delete tile.Send(e, &at);
            Drain();
            EXPECT_TRUE(recorder.Take().empty()) << MessageName(e.Number()) << " zoom " << zoom;
        }
    // The tile is a local and dies before the fixture's layer, so it has to leave the bus first.
    tile.DetachFromBus();
    // The same hex sent through the tiles' own message does select, which shows that the silence
    // above came from the message type and not from the point.
    Container<PointInfo> click(PointInfo(Inside(layer, 203, 0), 0));
    SendNamed("VhPointSelected", &click);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"REGION_SELECTED 203"});
}

TEST_F(GameDisplayTest, AFlybyIsPostedOnlyWhenTheHexChanges) {
    VhPhysicalLayer& layer = MakeLayer(0);
    // Four moves give three messages: the second 203 repeats the last hex and is dropped. The
    // final 203 is told again, because the layer compares with the previous hex and not with all
    // hexes visited.
    for (short hex : {203, 203, 303, 203}) {
        Container<PointInfo> move(PointInfo(Inside(layer, hex, 1), 1));
        SendNamed("VhPointFlyby", &move);
    }
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"REGION_FLYBY 203", "REGION_FLYBY 303", "REGION_FLYBY 203"}));
}

// The next battle's first hover is told, even over the hex the closed battle's last hover was.
TEST_F(GameDisplayTest, AClosedBattlesLastHoverIsForgotten) {
    VhPhysicalLayer& layer = MakeLayer(0);
    Container<PointInfo> move(PointInfo(Inside(layer, 203, 1), 1));
    SendNamed("VhPointFlyby", &move);
    // Without the close, the second move over 203 would count as a repeat and be dropped. A new
    // map has to follow, since the layer needs landscapes again to find the hex.
    SendNamed("CloseGame", nullptr);
    logic->SendMap(Map());
    Drain();
    SendNamed("VhPointFlyby", &move);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"REGION_FLYBY 203", "REGION_FLYBY 203"}));
}

TEST_F(GameDisplayTest, HexNumbersAndCellsTurnOppositeWaysInTheTwoViews) {
    // The logical map is 6 columns by 5 rows: the views show 5 columns by 6 rows.
    struct Case {
        std::uint16_t view;
        short region;
        Point cell;
    };
    // A region number is column * 100 + row. View 0 puts it at cell (4 - row, column), so 203
    // lands on (1, 2); view 4 puts it at (row, 5 - column), so 203 lands on (3, 3). The two are
    // half a turn apart.
    const Case cases[] = {
        {0, 0, Point(4, 0)}, {0, 203, Point(1, 2)}, {0, 504, Point(0, 5)},
        {4, 0, Point(0, 5)}, {4, 203, Point(3, 3)}, {4, 504, Point(4, 0)},
    };
    for (const Case& c : cases) {
        VhPhysicalLayer& layer = MakeLayer(c.view);
        ASSERT_EQ(layer.MapSize(), Dim(5, 6));
        EXPECT_EQ(layer.RegionToCell(c.region), c.cell) << c.view << " " << c.region;
        EXPECT_EQ(layer.CellToRegion(c.cell.x, c.cell.y), c.region);
        // The index runs row by row over the turned map, 5 cells to a row: region 203 in view 0 is
        // 2 * 5 + 1 = 11.
        EXPECT_EQ(layer.RegionToIndex(c.region), c.cell.y * 5 + c.cell.x);
    }
    // Directions run from 1 to 8 and wrap at both ends: 7 + 2 = 9 becomes 1, and 2 - 2 = 0 becomes
    // 8. Zero is not a direction.
    EXPECT_EQ(VhPhysicalLayer::TurnDirection(1, 2), 3u);
    EXPECT_EQ(VhPhysicalLayer::TurnDirection(7, 2), 1u);
    EXPECT_EQ(VhPhysicalLayer::TurnDirection(2, -2), 8u);
}

// The expected grid is 12 x 6: 650 / 65 = 10 columns plus 2, and 336 / 160 = 2 rows, rounded down,
// plus 4.
TEST_F(GameDisplayTest, TheGridIsSizedFromTheMapAndFreedOnClose) {
    VhPhysicalLayer& layer = MakeLayer(0);
    // 5 x 130 = 650 pixels wide, 7 x 48 = 336 high.
    EXPECT_EQ(layer.GridSize(), Dim(650 / 65 + 2, 336 / 160 + 4));
    EXPECT_NE(layer.Cell(0, 0), nullptr);
    delete logic->SendNamedEvent("CloseGame");
    Drain();
    // After the close a cell lookup answers null, so code that runs between battles has to check
    // for it.
    EXPECT_EQ(layer.Cell(0, 0), nullptr);
    // A second battle gets a grid again.
    logic->SendMap(Map());
    Drain();
    EXPECT_NE(layer.Cell(0, 0), nullptr);
}

// A sprite of a fixed rectangle that is hit everywhere inside it.
class BoxSprite : public Sprite {
public:
    // The id given here is what CellHitTest returns for the sprite and what a click on it posts as
    // the region.
    BoxSprite(Box b, std::uint16_t id) : Sprite(id, Point3D(b.x, b.y, 0), nullptr, 1, nullptr), box(b) {}
    Box GetRect() const override { return box; }
    std::int16_t HitTest(const Point& p) const override { return box.Contains(p) ? 1 : 0; }
    Box box;
};

TEST_F(GameDisplayTest, SpritesAreFiledInTheCellsTheyCoverClippedToTheGrid) {
    VhPhysicalLayer& layer = MakeLayer(0);
    const Dim grid = layer.GridSize();
    struct Case {
        Box rect;
        int firstColumn, firstRow, lastColumn, lastRow;
    };
    // A column is x / 65 and a row is y / 160 + 1, so row 0 holds what reaches above the map. In
    // the first case x runs from 70 to 130, and the far edge counts: 130 / 65 = 2 is the last
    // column. In the last case the far corner is cut back to the grid's last cell.
    const Case cases[] = {
        {Box(70, 10, 60, 100), 1, 1, 2, 1},
        {Box(-10, -10, 20, 20), 0, 0, 0, 1},
        {Box(600, 300, 5000, 5000), 9, 2, grid.width - 1, grid.height - 1},
    };
    for (const Case& c : cases) {
        BoxSprite sprite(c.rect, 7);
        layer.AddSprite(&sprite);
        for (int row = 0; row < grid.height; ++row)
            for (int column = 0; column < grid.width; ++column) {
                const bool inside = row >= c.firstRow && row <= c.lastRow && column >= c.firstColumn && column <= c.lastColumn;
                // Every cell is checked, not just the expected ones, so a sprite filed too widely
                // fails as well.
                EXPECT_EQ(layer.Cell(column, row)->Contains(&sprite), inside)
                    << c.rect.x << "," << c.rect.y << " cell " << column << "," << row;
            }
        // Filing it again (an enabled sprite never taken out) keeps one entry per cell.
        layer.AddSprite(&sprite);
        EXPECT_TRUE(layer.CheckCells());
        // The cells hold the sprite's address, so it must be taken out before the local goes at
        // the end of the round.
        layer.ForgetSprite(&sprite);
    }
}

TEST_F(GameDisplayTest, TheHitOfTheLowestRowThenRightmostCellThenLatestSpriteWins) {
    VhPhysicalLayer& layer = MakeLayer(0);
    // Both cover the point (100, 150); the second reaches into a lower row of cells.
    BoxSprite upper(Box(90, 140, 20, 15), 101);
    // Both sprites are in column 1 and row 1, but this one ends at y = 175 and so is filed in row
    // 2 too. The clicked point, y = 150, lies in row 1, yet the sprite is found first through the
    // lower row.
    BoxSprite lower(Box(95, 145, 20, 30), 202);
    layer.AddSprite(&upper);
    layer.AddSprite(&lower);
    EXPECT_EQ(layer.CellHitTest(PointInfo(Point(100, 150), 0)), 202);
    // Here x = 92 is left of the second box, which starts at 95, so being filed lower does not
    // help a sprite that the point misses.
    EXPECT_EQ(layer.CellHitTest(PointInfo(Point(92, 142), 0)), 101);
    // -1 means that no sprite was hit; 0 could not serve, as it is a valid region number.
    EXPECT_EQ(layer.CellHitTest(PointInfo(Point(5, 5), 0)), -1);
    // A sprite's click selects the region it stands on, whatever lies under the point.
    Container<PointInfo> click(PointInfo(Point(100, 150), 0));
    SendNamed("VhPointSelected", &click);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"REGION_SELECTED 202"});
    layer.ForgetSprite(&upper);
    layer.ForgetSprite(&lower);
}

TEST_F(GameDisplayTest, EachUnitGetsAPictureInEachViewThroughItsCreator) {
    // The creator is itself a picture, registered before the units are made so that the layers
    // find it when each unit appears.
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& main = MakeLayer(0);
    VhPhysicalLayer& combat = MakeLayer(4);
    // The unit facings 1 and 8 become 1 + 2 = 3 and 8 + 2 = 10, wrapped to 2, in the main view.
    // Four more eighths make them 7 and 6 in the combat view.
    CreateUnit(2, kCode, 203, 1);
    CreateUnit(5, kCode, 303, 8, 1);
    struct Case {
        VhPhysicalLayer* layer;
        std::uint32_t facings[2];
        std::uint16_t viewIndex;
    };
    // Turned two eighths clockwise, four more in the combat view.
    const Case cases[] = {{&main, {3, 2}, 0}, {&combat, {7, 6}, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.layer->Objects().Count(), 2);
        // The list keeps the order of creation, so k = 0 is unit 2 and k = 1 is unit 5.
        int k = 0;
        for (Item<PhysicalObject*>* i = c.layer->Objects().Head(); i; i = i->next, ++k) {
            auto* picture = dynamic_cast<RecordingPicture*>(i->value);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->madeFacing, c.facings[k]);
            EXPECT_EQ(picture->GetViewIndex(), c.viewIndex);
            EXPECT_EQ(picture->GetLayer(), c.layer);
            EXPECT_EQ(picture->GetTypeCode(), kCode);
            EXPECT_EQ(picture->GetRecordFlag(), 11);
            EXPECT_EQ(picture->GetRecordFlag2(), 22);
            // A picture's id is separate from its unit's number; the layer maps one to the other.
            EXPECT_EQ(c.layer->PictureIdOf(k == 0 ? 2 : 5), picture->GetId());
        }
        EXPECT_TRUE(c.layer->CheckCells());
    }
    // The unit's regions come from its picture of that view.
    Container<short> unit(2);
    ContainerBase* reply = main.GetUnitRegions(2);
    const List<short>* regions = PayloadValue<List<short>>(reply);
    ASSERT_NE(regions, nullptr);
    EXPECT_TRUE(regions->Contains(203));
    delete reply;
    // Unit 9 has no picture, and the reply still carries a list, an empty one, so callers need not
    // handle a missing payload.
    reply = main.GetUnitRegions(9);
    ASSERT_NE(PayloadValue<List<short>>(reply), nullptr);
    EXPECT_TRUE(PayloadValue<List<short>>(reply)->IsEmpty());
    delete reply;
}

TEST_F(GameDisplayTest, PicturesMadeElsewhereAreAdoptedAndTheLayerAnswersItsLandscape) {
    VhPhysicalLayer& layer = MakeLayer(4);
    // This picture is made without a creator and announced twice; the layer must list it once and
    // give it its own layer, view index and bus.
    auto* stray = new RecordingPicture(203, 1);
    Container<VhPhysicalObject*> made(stray);
    SendNamed("PhysicalObjectCreated", &made);
    SendNamed("PhysicalObjectCreated", &made);
    ASSERT_EQ(layer.Objects().Count(), 1);
    EXPECT_EQ(stray->GetLayer(), &layer);
    EXPECT_EQ(stray->GetViewIndex(), 1);
    EXPECT_EQ(stray->GetBus(), &layer);

    ContainerBase* reply = logic->SendNamedEvent("GetPrimaryLandscape");
    // The payload is a pointer held inside the reply, so it is read before the reply is deleted.
    Landscape** primary = PayloadValue<Landscape*>(reply);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(*primary, layer.GetGameLandscape(0));
    delete reply;

    // The first selection marks the layer; a unit without a picture changes nothing else.
    Container<LogicalCommandInfo> selected(LogicalCommandInfo(7));
    Send(LOGICAL_OBJECT_SELECTED, &selected);
    EXPECT_EQ(layer.UnitSelected(), 1);
}

TEST_F(GameDisplayTest, AFigureClickedSelectsTheHexItStandsOn) {
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& layer = MakeLayer(0);
    CreateUnit(1, kCode, 303, 3);
    auto* picture = dynamic_cast<VhPhysicalObject*>(layer.Objects().Head()->value);
    ASSERT_NE(picture, nullptr);
    VhSprite* figure = picture->GetFigureSprite(0);
    ASSERT_NE(figure, nullptr);
    // Find a drawn pixel of the figure and click it.
    const Box b = figure->GetBoundsAtZoom(0);
    bool clicked = false;
    for (int y = b.y; y < b.y + b.height && !clicked; ++y)
        for (int x = b.x; x < b.x + b.width && !clicked; ++x) {
            if (!figure->HitTestAtZoom(Point(x, y), 0)) continue;
            EXPECT_EQ(layer.CellHitTest(PointInfo(Point(x, y), 0)), 303);
            figure->SetIgnoresPointer(1);
            // With the flag set the search passes the figure by. The check is for a different
            // result and not for null, since another sprite may lie under the same pixel.
            EXPECT_NE(layer.CellSpriteAt(PointInfo(Point(x, y), 0)), figure);
            figure->SetIgnoresPointer(0);
            clicked = true;
        }
    // Without this the test would pass unnoticed if no pixel were hit, because the checks inside
    // the loop would not have run.
    EXPECT_TRUE(clicked);
}

TEST_F(GameDisplayTest, TheHexGridMenuIsUpdatedOnlyOnAChange) {
    VhPhysicalLayer& layer = MakeLayer(0);
    // The second message finds the grid already shown and must leave the menu alone, so two sends
    // record one enable and disable pair.
    for (int i = 0; i < 2; ++i) Send(BusMessage(VhPhysicalLayer::kHexGridOnId), nullptr);
    EXPECT_EQ(layer.HexGridShown(), 1);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"ENABLE 258", "DISABLE 257"}));
    for (int i = 0; i < 2; ++i) Send(BusMessage(VhPhysicalLayer::kHexGridOffId), nullptr);
    EXPECT_EQ(layer.HexGridShown(), 0);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"ENABLE 257", "DISABLE 258"}));
}

TEST_F(GameDisplayTest, MovementIsAnnouncedForTheFirstMoverAndEndsWithTheLast) {
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& layer = MakeLayer(0);
    CreateUnit(1, kCode, 303, 3);
    CreateUnit(2, kCode, 304, 3);
    ASSERT_EQ(layer.Objects().Count(), 2);
    // The pictures name themselves by their bus id, an unsigned short; a short is taken as well.
    const auto first = static_cast<short>(layer.Objects().Head()->value->GetId());
    const auto second = static_cast<short>(layer.Objects().Head()->next->value->GetId());
    auto moving = [&](const char* name, short id) {
        Container<short> p(id);
        SendNamed(name, &p);
    };
    // The third message repeats a picture already listed. It must not be counted twice, or one
    // stop message would leave it behind and the movement would not end.
    moving("PhysicalObjectMoving", first);
    moving("PhysicalObjectMoving", second);
    moving("PhysicalObjectMoving", first);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"Movement"});
    EXPECT_EQ(layer.MovingPictures().Count(), 2);
    moving("PhysicalObjectNotMoving", first);
    EXPECT_TRUE(recorder.Take().empty());
    moving("PhysicalObjectNotMoving", second);
    // Stopping a picture that is no longer listed posts no second "NoMovement".
    moving("PhysicalObjectNotMoving", second);
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"NoMovement"});
    // With the list empty again, a single mover brings a fresh pair of messages, this time with
    // the id as an unsigned short.
    Container<unsigned short> picture(static_cast<unsigned short>(second));
    SendNamed("PhysicalObjectMoving", &picture);
    EXPECT_TRUE(layer.MovingPictures().Contains(second));
    SendNamed("PhysicalObjectNotMoving", &picture);
    EXPECT_TRUE(layer.MovingPictures().IsEmpty());
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"Movement", "NoMovement"}));

    // An id that names no picture of the layer moves nothing: nobody would ever stop it.
    moving("PhysicalObjectMoving", 999);
    EXPECT_TRUE(layer.MovingPictures().IsEmpty());
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(GameDisplayTest, APictureDeletedWhileItMovesEndsTheMovement) {
    // An eliminated unit's picture goes while it is still listed as moving: "NoMovement" must
    // still come once the last mover is gone, or the computer player waits for it for ever.
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& layer = MakeLayer(0);
    CreateUnit(1, kCode, 303, 3);
    CreateUnit(2, kCode, 304, 3);
    ASSERT_EQ(layer.Objects().Count(), 2);
    // Both pointers are taken before anything is deleted, because the layer's list changes as the
    // pictures go.
    PhysicalObject* first = layer.Objects().Head()->value;
    PhysicalObject* second = layer.Objects().Head()->next->value;
    for (PhysicalObject* o : {first, second}) {
        Container<unsigned short> id(o->GetId());
        SendNamed("PhysicalObjectMoving", &id);
    }
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"Movement"});
    // No "PhysicalObjectNotMoving" is sent: the deletion alone has to take the picture off the
    // moving list. One mover is left, so nothing is posted yet.
    delete first;
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(layer.MovingPictures().Count(), 1);
    delete second;
    EXPECT_EQ(recorder.Take(), std::vector<std::string>{"NoMovement"});
    EXPECT_TRUE(layer.MovingPictures().IsEmpty());
}

TEST_F(GameDisplayTest, CentringSendsTheRegionsLocationAtEachZoom) {
    VhPhysicalLayer& layer = MakeLayer(0);
    // The map windows' tiles hear it on the layer's own bus.
    Recorder tiles;
    tiles.AttachToBus(&layer);
    for (const char* name : {"Center On Region", "Combat Center On Region"}) {
        Container<short> region(303);
        SendNamed(name, &region);
        const std::vector<std::string> heard = tiles.Take();
        ASSERT_EQ(heard.size(), 1u) << name;
        // Both requests centre on the region but go out under different names, so the combat one
        // can also tell the windows to zoom in.
        EXPECT_EQ(heard[0], std::string(name) == "Center On Region" ? "Center On Point" : "ZoomInForCombat");
        for (int z = 0; z < 3; ++z) {
            // One message carries a location for every zoom, so a tile can pick its own without
            // asking the layer.
            const Point3D expected = layer.GetGameLandscape(z)->GetRegionLocation(303);
            EXPECT_EQ(tiles.centred[z].x, expected.x);
            EXPECT_EQ(tiles.centred[z].y, expected.y);
        }
    }
    // The fixture's recorder is not on the layer's bus and must hear nothing of the centring.
    EXPECT_TRUE(recorder.Take().empty());
    tiles.DetachFromBus();
}

TEST_F(GameDisplayTest, TheAnimationTimerTicksSlowlyWithoutAMapWindow) {
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& layer = MakeLayer(0);
    CreateUnit(1, kCode, 303, 3);
    const short id = static_cast<short>(layer.Objects().Head()->value->GetId());
    Container<short> p(id);
    // The first animating picture starts the timer and the last one to be deactivated stops it;
    // the rate depends on whether a map window is open.
    Send(PHYSICAL_OBJECT_ACTIVATED, &p);
    EXPECT_TRUE(layer.TimerRunning());
    EXPECT_EQ(layer.TimerRate(), 1);
    Send(PHYSICAL_OBJECT_DEACTIVATED, &p);
    EXPECT_FALSE(layer.TimerRunning());
    EXPECT_TRUE(layer.CheckCells());
}

TEST_F(GameDisplayTest, TheTimerChangesRateAsTheFirstMapWindowOpensAndTheLastCloses) {
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& layer = MakeLayer(0);
    CreateUnit(1, kCode, 303, 3);
    Container<short> p(static_cast<short>(layer.Objects().Head()->value->GetId()));
    Send(PHYSICAL_OBJECT_ACTIVATED, &p);
    ASSERT_EQ(layer.TimerRate(), 1);
    // The window's pointer is kept because RemoveViewport finds the viewport by its window.
    auto* window = new MapChild;
    layer.AddMapViewport(new Viewport(window));
    EXPECT_TRUE(layer.TimerRunning());
    EXPECT_EQ(layer.TimerRate(), 10);
    layer.RemoveViewport(window);
    EXPECT_TRUE(layer.TimerRunning());
    EXPECT_EQ(layer.TimerRate(), 1);
    // Without animating pictures a new window starts no timer.
    Send(PHYSICAL_OBJECT_DEACTIVATED, &p);
    // The order matters here: the picture is deactivated first, so opening the window must not
    // start a timer with nothing to animate.
    layer.AddMapViewport(new Viewport(new MapChild));
    EXPECT_FALSE(layer.TimerRunning());
    EXPECT_TRUE(layer.CheckCells());
}

TEST_F(GameDisplayTest, WrongPayloadsAreRefusedWithoutChange) {
    VhPhysicalLayer& layer = MakeLayer(0);
    struct Case {
        const char* name;
        const char* where;
    };
    const Case cases[] = {{"VhPointSelected", "VHPHYS at line 1427"},
                          {"ToggleWalkingAnimation", "VHPHYS at line 626"},
                          {"PhysicalObjectMoving", "VHPHYS at line 1727"},
                          {"Center On Region", "VHPHYS at line 822"}};
    for (const Case& c : cases) {
        // The answer has to be queued before the message is sent, because the box is raised while
        // the message is handled.
        platform::QueueMessageBoxAnswer(IDNO);
        Container<std::string> wrong("x");
        SendNamed(c.name, &wrong);
        const std::size_t n = platform::ShownMessageBoxCount();
        ASSERT_GT(n, 0u);
        // The count covers all boxes shown so far, so the newest one is at n - 1.
        const platform::ShownBox box = platform::ShownMessageBox(n - 1);
        // Caption and text are joined so that the place is found whichever of the two holds it.
        EXPECT_NE((box.caption + "|" + box.text).find(c.where), std::string::npos) << c.name;
    }
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(layer.WalkingAnimationOff(), 0);
    EXPECT_TRUE(layer.MovingPictures().IsEmpty());
    // The payload says whether walking is animated, while the layer keeps the opposite: sending 0
    // sets WalkingAnimationOff to 1. It also shows that the refused payload left the message
    // working.
    Container<short> off(0);
    SendNamed("ToggleWalkingAnimation", &off);
    EXPECT_EQ(layer.WalkingAnimationOff(), 1);
}

} // namespace
