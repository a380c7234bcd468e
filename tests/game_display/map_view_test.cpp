// The game's map view: the map tile (edge scrolling with its cursors, centring, zoomed redraw
// boxes, the figures drawn over the ground), the map windows a layer opens and hands to the other
// view, and the layer's blocks in a saved game.
#include "core/super_string.h"
#include "game/units/unit_types.h"
#include "landscape/game/overview_map.h"
#include "landscape/game/vh_landscape_tile.h"
#include "landscape/game/vh_viewport.h"
#include "platform/dialog.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "tests/game_display/game_display_fixture.h"
#include "tests/ui/control_fixture.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {

using namespace gdtest;

// The pictures are registered under this code and the units are created with it, so both calls
// must use the same value for a unit to get a RecordingPicture.
constexpr std::uint16_t kCode = 3;

// Reads row by row, so the pixel at (x, y) lands at index y * width + x. Two results can be
// compared index by index as long as both bitmaps have the same size.
std::vector<std::uint8_t> PixelsOf(const Bitmap& b) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) out.push_back(landtest::PixelAt(b, x, y));
    return out;
}

// Hears the cursor changes and the fly-bys a map tile sends.
class PointerRecorder : public Component {
public:
    // Records until the test clears a list, so a test that checks for an exact sequence of cursors
    // has to clear the earlier ones first. It hears nothing until it is attached to the bus on
    // which the tile's points are sent.
    PointerRecorder() : Component("Pointer Recorder") {}
    void Connect() override {
        RegisterNamedHandler("ChangeCursor", OnCursor);
        RegisterNamedHandler("VhPointFlyby", OnFlyby);
        RegisterNamedHandler("VhPointSelected", OnSelected);
    }
    std::vector<std::string> cursors;
    std::vector<PointInfo> flybys;
    std::vector<PointInfo> selected;

private:
    // The handlers are static, so the component they are given is cast back to the recorder. A
    // payload of another type yields null and is skipped, and the null return means the recorder
    // gives the sender no answer.
    static ContainerBase* OnCursor(Component* c, BusMessage, ContainerBase* p) {
        if (const std::string* s = PayloadValue<std::string>(p)) static_cast<PointerRecorder*>(c)->cursors.push_back(*s);
        return nullptr;
    }
    static ContainerBase* OnFlyby(Component* c, BusMessage, ContainerBase* p) {
        if (const PointInfo* i = PayloadValue<PointInfo>(p)) static_cast<PointerRecorder*>(c)->flybys.push_back(*i);
        return nullptr;
    }
    static ContainerBase* OnSelected(Component* c, BusMessage, ContainerBase* p) {
        if (const PointInfo* i = PayloadValue<PointInfo>(p)) static_cast<PointerRecorder*>(c)->selected.push_back(*i);
        return nullptr;
    }
};

class MapTileTest : public GameDisplayTest {
protected:
    // The base fixture comes first because the window is attached to the app it provides. The
    // window is created visible, and the queue is drained so that the messages of its creation are
    // out of the way before a tile is placed.
    void SetUp() override {
        GameDisplayTest::SetUp();
        window = std::make_unique<uitest::PlainWindow>(Point(0, 0), Dim(400, 300));
        window->AttachToBus(app.get());
        ASSERT_EQ(window->Create(Dim(400, 300), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr), 1);
        Drain();
    }
    // Goes from the inside out: the tile leaves the layer's bus and is destroyed, the recorder
    // leaves the same bus, then the window goes, and the base fixture with its layers comes last.
    // The bus checks are needed because some tests detach the tile or the recorder themselves.
    void TearDown() override {
        if (tile) {
            if (tile->GetBus()) tile->DetachFromBus();
            tile.reset();
        }
        if (pointer.GetBus()) pointer.DetachFromBus();
        window.reset();
        GameDisplayTest::TearDown();
    }
    // A tile of the zoom on the layer's landscapes and cells, sized to the window.
    VhLandscapeTile& PlaceTile(VhPhysicalLayer& layer, std::uint16_t mode, const Dim& size = Dim(400, 300)) {
        // A test that places a second tile detaches and resets the first one before it calls this
        // again, because the assignment here destroys the old tile without taking it off its bus.
        tile = std::make_unique<VhLandscapeTile>(layer.CellTable(), layer.GridSize(), layer.MapSize(), mode, Point(0, 0), 0,
                                                 kBattleTitle);
        tile->AttachToBus(&layer);
        // The layer keeps the tile's points to itself: they are heard on its bus.
        if (pointer.GetBus() != &layer) {
            if (pointer.GetBus()) pointer.DetachFromBus();
            pointer.AttachToBus(&layer);
        }
        // The tile is on the layer's bus before it gets its place in the window. The redraw and
        // the drain then give the test a tile whose kept ground is already drawn and whose
        // start-up messages are already handled.
        tile->Attach(window.get(), LayoutConstraints::Pixels(Box(Point(0, 0), size)));
        tile->Redraw();
        Drain();
        return *tile;
    }
    // Large enough that its content exceeds the full-size view in both directions. A 400 x 300
    // window shows 400 / 65 = 6 by 300 / 32 = 9 whole cells, so the scrolling tests have room to
    // move.
    static landtest::TestMap BigMap() {
        landtest::TestMap map;
        map.columns = 30;
        map.rows = 40;
        return map;
    }

    std::unique_ptr<uitest::PlainWindow> window;
    std::unique_ptr<VhLandscapeTile> tile;
    PointerRecorder pointer;
};

// The content is counted in cells, not pixels, and does not depend on the zoom: twice the map's
// width plus 2, and one and a half times its height plus 12. The half is cut off before the 12 is
// added, so a height of 5 gives 7 + 12 = 19.
TEST_F(MapTileTest, ATileTakesTheLandscapeOfItsZoomAndCountsItsContentInCells) {
    VhPhysicalLayer& layer = MakeLayer(0);
    for (std::uint16_t mode : {0, 1, 2}) {
        VhLandscapeTile& t = PlaceTile(layer, mode);
        EXPECT_EQ(t.GetLandscape(), layer.GetGameLandscape(mode)) << mode;
        EXPECT_EQ(t.GetContentSize(), Dim(static_cast<std::int16_t>(layer.MapSize().width * 2 + 2),
                                          static_cast<std::int16_t>(static_cast<int>(layer.MapSize().height * 1.5) + 12)));
        // Cell sizes by zoom mode. The view counts whole cells, so the 400 x 300 window shows 6 x
        // 9 of them in mode 0, 12 x 18 in mode 1 and 23 x 37 in mode 2.
        const Dim cells[3] = {Dim(65, 32), Dim(33, 16), Dim(17, 8)};
        EXPECT_EQ(t.GetCellSize(), cells[mode]);
        EXPECT_EQ(t.GetViewSize(), Dim(static_cast<std::int16_t>(400 / cells[mode].width),
                                       static_cast<std::int16_t>(300 / cells[mode].height)));
        // The next round assigns a new tile to the same pointer, so this one must leave the
        // layer's bus first.
        tile->DetachFromBus();
        tile.reset();
    }
}

// Mode 2 has the smallest cells and so the largest view, 23 cells across, which the assertion
// confirms is wider than this map. A pointer 5 pixels from the left edge would otherwise be in a
// scrolling band.
TEST_F(MapTileTest, OnAMapSmallerThanTheViewTheBandsDoNotScroll) {
    VhPhysicalLayer& layer = MakeLayer(0);
    VhLandscapeTile& t = PlaceTile(layer, 2);
    ASSERT_LT(t.GetContentSize().width, t.GetViewSize().width);
    t.OnMouseMove(Point(5, 150));
    Drain();
    EXPECT_TRUE(pointer.cursors.empty());
    EXPECT_FALSE(t.EdgeTimerRunning());
    ASSERT_EQ(pointer.flybys.size(), 1u) << "a pointer that does not scroll reports its point";
    // The fly-by carries the zoom mode of the tile and a point in the pixels of the whole
    // landscape: the tile's origin plus the pointer's place on the tile.
    EXPECT_EQ(pointer.flybys[0].word, 2);
    EXPECT_EQ(pointer.flybys[0].point, t.GetOrigin() + Point(5, 150));
}

// Drives the scroll by hand: OnMouseMove arms the timer and picks the cursor, and each direct call
// of EdgeScrollStep stands for one tick. The test therefore knows exactly how many steps have
// passed.
TEST_F(MapTileTest, EdgeScrollingWaitsInTheTopBandAndStopsAtTheMapEdge) {
    VhPhysicalLayer& layer = MakeLayer(0, BigMap());
    VhLandscapeTile& t = PlaceTile(layer, 0);
    ASSERT_GT(t.GetContentSize().width, t.GetViewSize().width);
    ASSERT_GT(t.GetContentSize().height, t.GetViewSize().height);

    // The right band scrolls on the first step.
    t.OnMouseMove(Point(395, 150));
    Drain();
    EXPECT_EQ(pointer.cursors, std::vector<std::string>{"E.ani"});
    EXPECT_TRUE(t.EdgeTimerRunning());
    EXPECT_EQ(t.StartDelay(), 0);
    // One step to the right moves the origin by one cell column, from (0, 0) to (1, 0), and leaves
    // the row alone.
    t.EdgeScrollStep(Point(395, 150));
    EXPECT_EQ(t.GetOriginCell(), Point(1, 0));

    // Back inside: the next step ends it with the arrow.
    t.OnMouseMove(Point(200, 150));
    // Moving back inside does not have to end the scroll by itself: it is the step, given a point
    // outside the bands, that stops the timer and sends the arrow.
    t.EdgeScrollStep(Point(200, 150));
    Drain();
    EXPECT_FALSE(t.EdgeTimerRunning());
    EXPECT_EQ(pointer.cursors.back(), "ArrowCursor");

    // The top band of a view below the top waits ten steps.
    t.ScrollTo(Point(1, 10));
    // The recorder still holds the east cursor and the arrow from the first part, and the next
    // check expects the north cursor alone.
    pointer.cursors.clear();
    t.OnMouseMove(Point(200, 5));
    Drain();
    EXPECT_EQ(pointer.cursors, std::vector<std::string>{"N.ani"});
    EXPECT_EQ(t.StartDelay(), VhLandscapeTile::kTopDelay);
    // These steps use up the delay and leave the origin at row 10. The one after them is the first
    // that scrolls.
    for (int step = 0; step < VhLandscapeTile::kTopDelay; ++step) t.EdgeScrollStep(Point(200, 5));
    EXPECT_EQ(t.GetOriginCell(), Point(1, 10));
    t.EdgeScrollStep(Point(200, 5));
    // A vertical step covers two rows, 10 to 8, where a horizontal one covers a single column.
    EXPECT_EQ(t.GetOriginCell(), Point(1, 8));

    // At the right edge the step is clamped away and the timer ends with the arrow.
    const Dim content = t.GetContentSize(), view = t.GetViewSize();
    // The content width less the view width is the last origin column that still fills the view.
    // The step below would go one further, so clamping brings it back to the same column, and a
    // step that moves nothing ends the scroll.
    t.ScrollTo(Point(static_cast<std::int16_t>(content.width - view.width), 8));
    t.OnMouseMove(Point(395, 150));
    t.EdgeScrollStep(Point(395, 150));
    Drain();
    EXPECT_FALSE(t.EdgeTimerRunning());
    EXPECT_EQ(pointer.cursors.back(), "ArrowCursor");
    EXPECT_EQ(t.GetOriginCell().x, content.width - view.width);
}

// Resting in the right band scrolls the map, by real pointer input on the map's window; once the
// window takes no input (a modal dialog over it disables it) the rest scrolls nothing, however
// long, and moves in the band change nothing; with the window enabled again the band scrolls.
TEST_F(MapTileTest, ARestInTheEdgeBandScrollsOnlyWhileItsWindowTakesInput) {
    VhPhysicalLayer& layer = MakeLayer(0, BigMap());
    VhLandscapeTile& t = PlaceTile(layer, 0);
    const HWND w = window->GetHandle();
    // Places the pointer at a point of the window's client area, which has to be turned into
    // screen coordinates first, and keeps it there for the given time. The clock moves 5 ms at a
    // time with the queue drained after each move, so timer messages are handled as they fall due
    // and not in one lump at the end.
    const auto restAt = [&](int x, int y, DWORD ms) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        platform::InjectMouseMove(p.x, p.y);
        Drain();
        for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < ms;) {
            platform::AdvanceClock(5);
            Drain();
        }
    };
    // Round 0 brings the pointer to the band after the window is disabled, so the scroll must not
    // start. Round 1 has the timer running already, so disabling the window must stop it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "the pointer there before the window was disabled" : "the pointer there after");
        // Both rounds start from column 0, which leaves room to scroll right. The rest in the
        // middle that follows makes sure no timer is running when the round begins.
        t.ScrollTo(Point(0, 5));
        restAt(200, 150, 300);
        ASSERT_FALSE(t.EdgeTimerRunning());
        if (round == 1) {
            restAt(395, 150, 300);
            ASSERT_TRUE(t.EdgeTimerRunning());
        }
        const Point before = t.GetOriginCell();
        EnableWindow(w, FALSE);
        restAt(395, 150, 2000);
        // One pixel further in both directions is a real pointer move that stays inside the right
        // band, so this covers moves in the band as well as a plain rest.
        restAt(396, 151, 2000);
        EXPECT_EQ(t.GetOriginCell(), before) << "the map scrolled under the dialog";
        EXPECT_FALSE(t.EdgeTimerRunning());
        EnableWindow(w, TRUE);
        // The point differs from the last one, so the enabled window gets a new move to start
        // from. A second in the band must then carry the origin to the right of where it stood
        // before the window was disabled.
        restAt(394, 150, 1000);
        EXPECT_GT(t.GetOriginCell().x, before.x) << "with no dialog the band does not scroll";
        // Takes the pointer out of the band, so that the next round does not inherit a running
        // scroll.
        restAt(200, 150, 300);
    }
}

// The scroll goes on while the pointer moves onto a display of the map's own (the overview in its
// corner) and stops at the next step once it has left the map.
TEST_F(MapTileTest, TheEdgeScrollGoesOnOverTheOverviewAndStopsWhenThePointerLeaves) {
    VhPhysicalLayer& layer = MakeLayer(0, BigMap());
    VhLandscapeTile& t = PlaceTile(layer, 0);
    t.ShowOverviewMap();
    Display* overview = t.GetOverviewMap();
    ASSERT_NE(overview, nullptr);
    // The overview being a child display of the tile is what the rest of the test builds on: a
    // pointer over it still counts as being on the map.
    ASSERT_EQ(overview->GetParentDisplay(), &t);
    t.OnMouseMove(Point(395, 150));
    ASSERT_TRUE(t.EdgeTimerRunning());
    // Tells the app which display the pointer is on, first the tile and then the overview, as
    // happens when the pointer crosses from one to the other.
    app->SetMouseTile(&t, Point(395, 150), 2);
    app->SetMouseTile(overview, Point(5, 5), 2);
    const Point before = t.GetOriginCell();
    t.EdgeScrollStep(Point(395, 150));
    EXPECT_EQ(t.GetOriginCell().x, before.x + 1) << "onto the overview the scroll stopped";
    app->SetMouseTile(&t, Point(395, 150), 2);
    // No display at all is how the app sees a pointer that has left the map. The step below still
    // gets a point inside the right band, so it is the missing display and not the point that ends
    // the scroll.
    app->SetMouseTile(nullptr, Point(0, 0), 0);
    t.EdgeScrollStep(Point(395, 150));
    EXPECT_EQ(t.GetOriginCell().x, before.x + 1);
    EXPECT_FALSE(t.EdgeTimerRunning());
    Drain();
}

// Uses one map larger than the view and one smaller, because the two follow different rules: the
// first is clamped to its edges, while the second is placed in the middle whatever point is asked
// for.
TEST_F(MapTileTest, CentringKeepsTheViewOnTheMapAndCentresASmallMap) {
    VhPhysicalLayer& big = MakeLayer(0, BigMap());
    VhLandscapeTile& t = PlaceTile(big, 0);
    // Far beyond the top left corner, the origin is held at cell (0, 0). Far beyond the opposite
    // corner, it is held at the content size less the view size, the last origin that shows no
    // empty cells.
    t.CenterOn(Point(-1000, -1000));
    EXPECT_EQ(t.GetOriginCell(), Point(0, 0));
    t.CenterOn(Point(30000, 30000));
    EXPECT_EQ(t.GetOriginCell(), Point(static_cast<std::int16_t>(t.GetContentSize().width - t.GetViewSize().width),
                                       static_cast<std::int16_t>(t.GetContentSize().height - t.GetViewSize().height)));
    // The tile and the recorder both sit on the bus of the layer in layers[0], so both must be off
    // it before that layer is destroyed and a new one is made for the small map.
    tile->DetachFromBus();
    tile.reset();
    pointer.DetachFromBus();
    layers[0].reset();

    VhPhysicalLayer& small = MakeLayer(0);
    VhLandscapeTile& s = PlaceTile(small, 2);
    s.CenterOn(Point(10, 10));
    const Dim content = s.GetContentSize(), view = s.GetViewSize();
    // A map smaller than the view gets a negative origin, half the spare cells on each side. The
    // minus applies before the division, which cuts towards zero: 16 cells of content in a view of
    // 23 give -7 / 2 = -3.
    EXPECT_EQ(s.GetOriginCell(), Point(static_cast<std::int16_t>(-(view.width - content.width) / 2),
                                       static_cast<std::int16_t>(-(view.height - content.height) / 2)));
}

// The boxes scale by cells and not by plain halves. 130 x 64 is two full-size cells of 65 x 32
// each way, so mode 1 gives two cells of 33 x 16, which is 66 x 32, where halving the width would
// give 65.
TEST_F(MapTileTest, FullSizeBoxesAreScaledToTheZoom) {
    VhPhysicalLayer& layer = MakeLayer(0);
    const struct {
        std::uint16_t mode;
        Box expected;
    } cases[] = {{0, Box(130, 64, 130, 64)}, {1, Box(66, 32, 66, 32)}, {2, Box(34, 16, 34, 16)}};
    for (const auto& c : cases) {
        VhLandscapeTile& t = PlaceTile(layer, c.mode);
        EXPECT_EQ(t.ZoomBox(Box(130, 64, 130, 64)), c.expected) << c.mode;
        tile->DetachFromBus();
        tile.reset();
    }
}

// The click is heard as a posted VhPointSelected, hence the drain before the check. Its point is
// in landscape pixels, the tile's origin plus the place clicked, and its word is the tile's mode,
// so a listener knows which zoom the point belongs to.
TEST_F(MapTileTest, AClickIsPostedWithTheZoomOfTheTile) {
    VhPhysicalLayer& layer = MakeLayer(0);
    VhLandscapeTile& t = PlaceTile(layer, 1);
    t.OnLButtonDown(Point(40, 30));
    Drain();
    ASSERT_EQ(pointer.selected.size(), 1u);
    EXPECT_EQ(pointer.selected[0].word, 1);
    EXPECT_EQ(pointer.selected[0].point, t.GetOrigin() + Point(40, 30));
}

TEST_F(MapTileTest, AUnitsFiguresAreDrawnOverTheGround) {
    VhPhysicalLayer& layer = MakeLayer(0);
    // The creator has to be registered before CreateUnit, which needs it to make a picture for
    // this code.
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhLandscapeTile& t = PlaceTile(layer, 0, Dim(400, 300));
    CreateUnit(0, kCode, 203, 3);
    auto* picture = dynamic_cast<VhPhysicalObject*>(layer.Objects().Head() ? layer.Objects().Head()->value : nullptr);
    ASSERT_NE(picture, nullptr);
    ASSERT_GT(picture->GetFigureCount(), 0);
    VhSprite* figure = picture->GetFigureSprite(0);
    ASSERT_NE(figure, nullptr);
    const Box at = figure->GetBoundsAtZoom(0);
    // The view is brought to the figure; the ground it keeps there has no figures in it.
    t.CenterOn(at.Origin());
    // Taken after the centring, because moving the view changes the ground the tile keeps. A copy
    // from before would differ from the drawn tile even without a figure.
    const std::vector<std::uint8_t> bare = PixelsOf(*t.GetKeptBitmap());
    t.InvalidateLandscapeRect(at);
    t.Redraw();
    // Draws the whole tile, figures included, into a bitmap of the tile's own size. The loop below
    // compares it with the kept ground index by index, so the two must match in size.
    Bitmap shown(t.GetSize(), Bitmap::Plain);
    shown.Draw(Point(0, 0), t, Box(Point(0, 0), t.GetSize()), 1);
    const std::vector<std::uint8_t> now = PixelsOf(shown);
    int changed = 0;
    for (std::size_t k = 0; k < now.size(); ++k) changed += now[k] != bare[k];
    EXPECT_GT(changed, 0) << "the figure at " << at.x << "," << at.y << " left the ground as it was";
}

// --- map windows ---

// A map window as the layer sees it, without a native window.
class StandInWindow : public Component, public MapWindowView {
public:
    // Takes the place of a real map window for the layer. It notes what the layer hands it and
    // answers with fixed values, so a test can tell which calls were made and whether saved data
    // came back unchanged.
    explicit StandInWindow(std::int16_t mode_ = 2) : Component("Stand-in Map Window"), mode(mode_) {}
    Component* WindowComponent() override { return this; }
    void SetViewport(Viewport* v) override { viewport = v; }
    Viewport* GetViewport() const override { return viewport; }
    void SetTileMap(List<Sprite*>** c, const Dim& size) override {
        cells = c;
        gridSize = size;
    }
    void CreateMaximized() override { ++maximized; }
    // Copies exactly kPlacementSize bytes, so the source must hold at least that many. The copy
    // stays valid after the caller's buffer is gone.
    void CreatePlaced(const std::uint8_t* p) override { placed.assign(p, p + kPlacementSize); }
    // Fills the placement with 1, 2, 3 and so on, a pattern in which a shifted or cut copy shows
    // at once when the block is read back.
    void GetPlacement(std::uint8_t* p) override {
        for (int k = 0; k < kPlacementSize; ++k) p[k] = static_cast<std::uint8_t>(k + 1);
    }
    // Writes four 16-bit values, 8 bytes in all: the mode, a 1, and the centre (77, 88). They are
    // read back in two parts, the first two by the window maker and the last two by LoadState, so
    // the order in all three places has to agree.
    void SaveState(SuperString& out) override { out << mode << std::int16_t{1} << std::int16_t{77} << std::int16_t{88}; }
    void LoadState(SuperString& in) override { in >> centre.x >> centre.y; }

    std::int16_t mode;
    Viewport* viewport = nullptr;
    List<Sprite*>** cells = nullptr;
    Dim gridSize;
    int maximized = 0;
    std::vector<std::uint8_t> placed;
    Point centre;
};

class MapWindowsTest : public GameDisplayTest {
protected:
    void SetUp() override {
        GameDisplayTest::SetUp();
        // The layers call this whenever they need a map window. With no saved block the window
        // gets mode 2. With one, the mode and the word after it are taken from the stream here,
        // which leaves the stream at the centre for LoadState to read.
        VhPhysicalLayer::SetMapWindowMaker([this](VhPhysicalLayer& layer, SuperString* saved) -> MapWindowView* {
            std::int16_t mode = 2, shown = 0;
            if (saved) *saved >> mode >> shown;
            auto* w = new StandInWindow(mode);
            // Keeps the window together with the layer that asked for it. The list holds plain
            // pointers and the fixture does not delete the windows, so a test that destroys a
            // layer clears the list before it goes on.
            made.push_back({&layer, w});
            return w;
        });
    }
    void TearDown() override {
        // The maker captures this fixture and is set on the class, not on one layer. It must be
        // taken out before the fixture goes, or a later call would reach a dead object.
        VhPhysicalLayer::SetMapWindowMaker(nullptr);
        GameDisplayTest::TearDown();
    }
    // Answers null when fewer windows were made, so a test can assert on the pointer before using
    // it.
    StandInWindow* Made(std::size_t k) const { return made.size() > k ? made[k].second : nullptr; }
    std::vector<std::pair<VhPhysicalLayer*, StandInWindow*>> made;
};

TEST_F(MapWindowsTest, MapOpenGivesTheMainMapAWindowAndShowsIt) {
    VhPhysicalLayer& main = MakeLayer(0);
    VhPhysicalLayer& combat = MakeLayer(4);
    // Starts with no view shown, so that the check for mode 0 at the end proves that opening the
    // window made the main map the active view.
    SetActiveViewMode(-1);
    // The caller owns whatever answer comes back from the event. Deleting a null answer does no
    // harm.
    delete logic->PostNamedEventAndWait("MapOpen");
    Drain();
    ASSERT_EQ(made.size(), 1u) << "only the main map opens a window by itself";
    EXPECT_EQ(made[0].first, &main);
    EXPECT_EQ(main.Viewports().Count(), 1);
    EXPECT_EQ(combat.Viewports().Count(), 0);
    EXPECT_EQ(Made(0)->maximized, 1);
    ASSERT_NE(Made(0)->viewport, nullptr);
    EXPECT_EQ(Made(0)->viewport->GetName(), "Varnhold Map Viewport");
    // The window sits on the bus of its viewport, and the viewport in turn sits on the bus of the
    // layer, so messages between window and layer pass through the viewport.
    EXPECT_EQ(Made(0)->GetBus(), Made(0)->viewport);
    EXPECT_EQ(Made(0)->viewport->GetOuterBus(), &main);
    EXPECT_EQ(GetActiveViewMode(), 0);
    EXPECT_TRUE(main.IsViewShown());
}

// The last two numbers given to Set are the old and the new mode. Going from 2 to 1 is a change of
// zoom within the main map, 1 to 5 crosses to the layer made for view 4, and 5 to 1 crosses back.
TEST_F(MapWindowsTest, AReversedViewMovesTheWindowToTheOtherLayerAndBack) {
    VhPhysicalLayer& main = MakeLayer(0);
    VhPhysicalLayer& combat = MakeLayer(4);
    ASSERT_TRUE(main.OpenMapWindow());
    StandInWindow* w = Made(0);
    ASSERT_NE(w, nullptr);

    ViewportInfo same;
    same.Set(w, nullptr, 2, 1);
    w->viewport->SendChangeViewport(same);
    Drain();
    EXPECT_EQ(main.Viewports().Count(), 1) << "a zoom change keeps the window where it is";
    EXPECT_EQ(combat.Viewports().Count(), 0);

    ViewportInfo reversed;
    reversed.Set(w, nullptr, 1, 5);
    w->viewport->SendChangeViewport(reversed);
    Drain();
    EXPECT_EQ(main.Viewports().Count(), 0);
    EXPECT_EQ(combat.Viewports().Count(), 1);
    EXPECT_EQ(w->viewport->GetOuterBus(), &combat);
    // The window that moved must draw from its new layer, so it has to be given that layer's cells
    // and grid size. With the old table it would go on showing the main map's sprites.
    EXPECT_EQ(w->cells, combat.CellTable());
    EXPECT_EQ(w->gridSize, combat.GridSize());
    EXPECT_EQ(GetActiveViewMode(), 4) << "with the main map closed the combat view is the one shown";

    ViewportInfo back;
    back.Set(w, nullptr, 5, 1);
    w->viewport->SendChangeViewport(back);
    Drain();
    EXPECT_EQ(main.Viewports().Count(), 1);
    EXPECT_EQ(combat.Viewports().Count(), 0);
    EXPECT_EQ(GetActiveViewMode(), 0);
}

TEST_F(MapWindowsTest, TheWindowsBlockReopensTheWindowsAndRefusesACountPastTheStream) {
    VhPhysicalLayer& main = MakeLayer(0);
    ASSERT_TRUE(main.OpenMapWindow());
    ASSERT_TRUE(main.OpenMapWindow());
    // Gives the second window another mode, so that the checks after loading show each window got
    // its own record and the order was kept.
    Made(1)->mode = 5;
    SuperString block(1024);
    main.SaveMapWindows(block);
    ASSERT_FALSE(block.Failed());
    // A two-byte count, then for each of the two windows its placement and the 8 bytes that
    // SaveState writes.
    EXPECT_EQ(block.Length(), 2 + 2 * (MapWindowView::kPlacementSize + 8));
    // Destroys the layer that wrote the block, so the windows found afterwards can come from
    // nowhere but the block. The pointers to the old windows are dropped with it.
    layers[0].reset();
    made.clear();

    VhPhysicalLayer& again = MakeLayer(0);
    ASSERT_TRUE(again.OpenMapWindows(block));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(again.Viewports().Count(), 2);
    EXPECT_EQ(Made(0)->mode, 2);
    EXPECT_EQ(Made(1)->mode, 5);
    std::vector<std::uint8_t> placement;
    for (int k = 0; k < MapWindowView::kPlacementSize; ++k) placement.push_back(static_cast<std::uint8_t>(k + 1));
    EXPECT_EQ(Made(1)->placed, placement);
    EXPECT_EQ(Made(1)->centre, Point(77, 88));
    EXPECT_EQ(GetActiveViewMode(), 0);

    // Claims three windows but has 4 bytes after the count, less than the 8 bytes of state that a
    // single window needs. The count must be refused before the first window is made, which is why
    // the list has to stay empty.
    SuperString damaged(64);
    damaged << std::uint16_t{3} << std::uint32_t{0};
    made.clear();
    EXPECT_FALSE(again.OpenMapWindows(damaged));
    EXPECT_TRUE(made.empty());
}

TEST(VhViewportName, AViewportWithoutANameIsAnUnnamedVarnholdViewport) {
    VhViewport unnamed(nullptr);
    EXPECT_EQ(unnamed.GetName(), "Unnamed Varnhold Viewport");
    VhViewport named(nullptr, "Varnhold Map Viewport");
    EXPECT_EQ(named.GetName(), "Varnhold Map Viewport");
}

// --- the saved block ---

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which the callers' size check turns into
    // a failed test.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes with the lowest first, so 20 00 00 00 in hexadecimal gives 32. The caller must
// make sure that at + 3 lies inside the vector. The last byte is cast before the shift, because
// shifting it by 24 as a signed int could overflow.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The parameter tells which layer saves first: true for the combat view, false for the main map.
class SavedBlockTest : public GameDisplayTest, public ::testing::WithParamInterface<bool> {};

// Both layers write into one table whatever their order, and each reads its own block back.
TEST_P(SavedBlockTest, TwoLayersShareOneTable) {
    const bool combatFirst = GetParam();
    VhPhysicalLayer& main = MakeLayer(0);
    VhPhysicalLayer& combat = MakeLayer(4);
    const std::string path = data.Data() + "/layers.sav";
    {
        // Starts the file with a 32-byte header of zeros. The offset of the layers' table is kept
        // at byte 4, so a zero there means that no table has been written yet and the first layer
        // to save has to add one.
        std::ofstream out(path, std::ios::binary);
        const std::vector<char> header(32, 0);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
    }
    // The grid is switched on for the main map alone. The two blocks then differ in their first
    // byte, and a mix-up of the blocks shows.
    main.ShowHexGrid(true);
    if (combatFirst) { ASSERT_TRUE(combat.SaveGame(path)); }
    ASSERT_TRUE(main.SaveGame(path));
    if (!combatFirst) { ASSERT_TRUE(combat.SaveGame(path)); }
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 32u + 8u);
    const std::uint32_t table = U32At(bytes, 4);
    EXPECT_EQ(table, 32u) << "the first layer to save puts the table at the end it found";
    // The table holds one 4-byte offset for each layer, the main map's first. With the table at 32
    // they are at bytes 32 and 36, inside the 40 bytes checked above.
    const std::uint32_t mainBlock = U32At(bytes, table), combatBlock = U32At(bytes, table + 4);
    EXPECT_NE(mainBlock, 0u);
    EXPECT_NE(combatBlock, 0u);
    EXPECT_NE(mainBlock, combatBlock);
    ASSERT_LT(mainBlock + 1, bytes.size());
    EXPECT_EQ(bytes[mainBlock], 1) << "the main map's hex grid was shown";
    EXPECT_EQ(bytes[combatBlock], 0);

    // Set to the opposite of what was saved, so the check after loading passes only if the value
    // really came from the file.
    main.ShowHexGrid(false);
    ASSERT_TRUE(main.LoadGame(path));
    EXPECT_EQ(main.HexGridShown(), 1);
    ASSERT_TRUE(combat.LoadGame(path));
    EXPECT_EQ(combat.HexGridShown(), 0);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Order, SavedBlockTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? std::string("CombatFirst") : std::string("MainFirst"); });

TEST_F(GameDisplayTest, ADamagedLayerBlockIsRefusedWithAMessage) {
    VhPhysicalLayer& main = MakeLayer(0);
    const std::string path = data.Data() + "/damaged.sav";
    {
        std::ofstream out(path, std::ios::binary);
        std::vector<char> bytes(40, 0);
        // The file has 40 bytes, so a table at offset 60 cannot be read. The load has to answer
        // false and show its message instead of reading on.
        bytes[4] = 60;  // a table past the end of the file
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Messages shown earlier would be counted too, and the test expects exactly one.
    platform::ClearShownMessageBoxes();
    EXPECT_FALSE(main.LoadGame(path));
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "The units' part of the saved game is damaged and was not loaded.");
    std::remove(path.c_str());
}

} // namespace

// --- command delivery ---

namespace delivery {

// The names of the commands a picture has queued, in order.
std::vector<std::string> Queued(const PhysicalObject& picture) {
    // Two commands are recognised by their numbers and given short names. For the others the top
    // four bits are masked off, because the name is looked up by the rest of the number.
    std::vector<std::string> out;
    for (Item<LogicalCommandInfo>* i = picture.Commands().Head(); i; i = i->next)
        out.push_back(i->value.command.Number() == LOGICAL_OBJECT_MOVED ? "MOVED"
                      : i->value.command.Number() == CHANGE_UNIT_FACING ? "FACING"
                                                                         : MessageName(i->value.command.Number() & 0x0FFFFFFF));
    return out;
}

const PhysicalObject& Picture(VhPhysicalLayer& layer, std::uint16_t unit) {
    auto* p = dynamic_cast<PhysicalObject*>(layer.GetComponent(layer.PictureIdOf(unit)));
    EXPECT_NE(p, nullptr) << unit;
    static RecordingPicture none(0, 1);
    return p ? *p : none;
}

} // namespace delivery

class DeliveryTest : public MapWindowsTest {
protected:
    void SetUp() override {
        MapWindowsTest::SetUp();
        // Comes after the base set-up and before any CreateUnit, so that every unit made with
        // kCode in these tests gets a picture whose queue can be read.
        PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    }
    // Sends a command that asks for no reply. The callers pass a newly made payload each time and
    // do not delete it afterwards.
    void Command(std::uint16_t unit, BusMessage command, ContainerBase* payload, short region = 0) {
        Container<LogicalCommandInfo> c(LogicalCommandInfo(unit, payload, region, command));
        Send(LOGICAL_COMMAND, &c);
    }
};

TEST_F(DeliveryTest, WithNoMapWindowTheCommandsArriveInTheirPlainForms) {
    VhPhysicalLayer& layer = MakeLayer(0);
    CreateUnit(0, kCode, 203, 3);
    List<short> path;
    path.AddTail(203);
    path.AddTail(303);
    Command(0, BusMessage(LOGICAL_OBJECT_MOVED), new Container<List<short>>(path));
    Command(0, BusMessage(RegisterMessage("TerminalRout")), new Container<short>(0), 303);
    // Nobody is watching, so nothing needs to be played out: the move along a path becomes a jump
    // to its end, and the rout becomes a plain removal.
    EXPECT_EQ(delivery::Queued(delivery::Picture(layer, 0)), (std::vector<std::string>{"UnitTeleport", "UnitEliminated"}));
}

TEST_F(DeliveryTest, WithAMapWindowMovesAnimateAndFacingsTurnToTheView) {
    VhPhysicalLayer& main = MakeLayer(0);
    VhPhysicalLayer& combat = MakeLayer(4);
    ASSERT_TRUE(main.OpenMapWindow());
    ASSERT_TRUE(combat.OpenMapWindow());
    CreateUnit(0, kCode, 203, 3);
    List<short> path;
    path.AddTail(203);
    path.AddTail(303);
    Command(0, BusMessage(LOGICAL_OBJECT_MOVED), new Container<List<short>>(path));
    Command(0, BusMessage(CHANGE_UNIT_FACING), new Container<DIRECTION>(static_cast<DIRECTION>(1)));
    const PhysicalObject& onMain = delivery::Picture(main, 0);
    EXPECT_EQ(delivery::Queued(onMain), (std::vector<std::string>{"MOVED", "FACING"}));
    const PhysicalObject& onCombat = delivery::Picture(combat, 0);
    ASSERT_EQ(onCombat.Commands().Count(), 2);
    // The facing is the second command in the queue, after the move. Each layer queues its own
    // turned copy, so the two pictures can hold different directions for one command.
    const DIRECTION* mainFacing = PayloadValue<DIRECTION>(onMain.Commands().Head()->next->value.data);
    const DIRECTION* combatFacing = PayloadValue<DIRECTION>(onCombat.Commands().Head()->next->value.data);
    ASSERT_NE(mainFacing, nullptr);
    ASSERT_NE(combatFacing, nullptr);
    // Directions run from 1 to 8 and wrap around. The command says 1, so the main map has 1 + 2 =
    // 3, and the combat view has 1 - 2 = -1, which wraps to 7.
    EXPECT_EQ(*mainFacing, static_cast<DIRECTION>(3)) << "north turned two eighths clockwise on the main map";
    EXPECT_EQ(*combatFacing, static_cast<DIRECTION>(7)) << "and two anticlockwise in the combat view";
}

// A unit put on the map hands its picture the facing to stand in, turned to the view; a two-hex
// column stands across its line of march, two eighths round from the unit's facing.
TEST_F(DeliveryTest, AnInsertedUnitArrivesWithItsFacingTurnedToTheView) {
    VhPhysicalLayer& main = MakeLayer(0);
    VhPhysicalLayer& combat = MakeLayer(4);
    CreateUnit(0, kCode, 203, 3);
    // The unit's facing gains 2 on the main map and loses 2 in the combat view, within 1 to 8:
    // facing 8 gives 10, so 2, and 6. A two-hex column is turned by 2 more before that: facing 3
    // becomes 5, then 7 and 3. A one-hex column gets no such extra turn.
    const struct {
        const char* what;
        const char* command;
        std::uint16_t twoHex, line;
        std::uint32_t facing;
        int onMain, onCombat;
    } cases[] = {
        {"one hex", "UnitInserted", 0, 1, 3, 5, 1},
        {"one-hex column", "ShowAllSprites", 0, 0, 3, 5, 1},
        {"two-hex line", "UnitInserted", 1, 1, 8, 2, 6},
        {"two-hex column", "UnitInserted", 1, 0, 3, 7, 3},
        {"two-hex column shown again", "ShowAllSprites", 1, 0, 6, 2, 6},
    };
    for (const auto& c : cases) {
        MissileCapableUnitData record;
        record.facing = c.facing;
        record.twoHex = c.twoHex;
        record.initialFormation = c.line;
        MediumInfantry unit(record, "Arriving Regiment");
        // Makes sure the record really produced the shape the case is about. Otherwise a wrong
        // facing below could come from the set-up and not from the layer.
        ASSERT_EQ(unit.IsTwoHex(), c.twoHex) << c.what;
        ASSERT_EQ(unit.IsInLine(), c.line) << c.what;
        // The payload is a pointer to a unit on this round's stack. The pictures must therefore be
        // given a plain facing, which stays valid after the unit is gone.
        Command(0, BusMessage(RegisterMessage(c.command)), new Container<VhUnit*>(&unit), 303);
        for (VhPhysicalLayer* layer : {&main, &combat}) {
            const PhysicalObject& picture = delivery::Picture(*layer, 0);
            // The commands of the earlier cases are still queued, so the one just sent is at the
            // tail of the list.
            const Item<LogicalCommandInfo>* last = picture.Commands().Head();
            ASSERT_NE(last, nullptr) << c.what;
            while (last->next) last = last->next;
            EXPECT_EQ(MessageName(last->value.command.Number() & 0x0FFFFFFF), c.command);
            const DIRECTION* d = PayloadValue<DIRECTION>(last->value.data);
            ASSERT_NE(d, nullptr) << c.what << ": the picture is told a facing, not the unit";
            EXPECT_EQ(static_cast<int>(*d), layer == &main ? c.onMain : c.onCombat) << c.what;
        }
    }
}

TEST_F(DeliveryTest, AShotIsShownOnlyOnAShownViewWithAHeadingThatNamesADirection) {
    VhPhysicalLayer& main = MakeLayer(0);
    CreateUnit(0, kCode, 203, 3);
    Command(0, BusMessage(RegisterMessage("MissileFire")), new Container<short>(5));
    EXPECT_TRUE(delivery::Queued(delivery::Picture(main, 0)).empty()) << "no map window shows the main map";
    ASSERT_TRUE(main.OpenMapWindow());
    // Headings run from 0 to 23. These two lie just outside either end and must be dropped, not
    // wrapped round to a neighbour.
    for (short bad : {-1, 24}) Command(0, BusMessage(RegisterMessage("MissileFire")), new Container<short>(bad));
    EXPECT_TRUE(delivery::Queued(delivery::Picture(main, 0)).empty());
    const struct {
        short heading;
        int direction;
    } cases[] = {{0, 3}, {23, 3}, {1, 4}, {7, 5}, {8, 6}, {13, 7}, {16, 8}, {17, 1}, {22, 2}};
    for (const auto& c : cases) Command(0, BusMessage(RegisterMessage("MissileFire")), new Container<short>(c.heading));
    const PhysicalObject& picture = delivery::Picture(main, 0);
    // An assertion and not an expectation, because the loop below uses the position in the queue
    // as an index into the cases. Equal counts keep that index in range.
    ASSERT_EQ(picture.Commands().Count(), static_cast<int>(std::size(cases)));
    int k = 0;
    for (Item<LogicalCommandInfo>* i = picture.Commands().Head(); i; i = i->next, ++k) {
        const DIRECTION* d = PayloadValue<DIRECTION>(i->value.data);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(static_cast<int>(*d), cases[k].direction) << cases[k].heading;
    }
}

// While a rampage is pending the cohesion hits wait; the rampage itself counts every blow on the
// trampled units' pictures and tells the rampaging unit's picture, record by record, whom it
// tramples and where, before the rampage command itself; then hits are delivered again.
TEST_F(DeliveryTest, ARampageHoldsTheHitsBackAndHandsEachVictimToTheRampagingPicture) {
    VhPhysicalLayer& main = MakeLayer(0);
    CreateUnit(0, kCode, 203, 3);
    CreateUnit(1, kCode, 303, 3);
    CreateUnit(2, kCode, 302, 7);
    // Sends one cohesion hit to the unit. It is used before and after the rampage, so the same
    // command is seen first held back and then delivered.
    const auto hit = [&](std::uint16_t unit) {
        Command(unit, BusMessage(RegisterMessage("CohesionHit")), new Container<MethodOfDeathStruct>(MethodOfDeathStruct(20, 3, 0xFFFF)));
    };
    SendNamed("BeginElephantRampage", nullptr);
    EXPECT_EQ(main.RampagePending(), 1);
    hit(1);
    EXPECT_TRUE(delivery::Queued(delivery::Picture(main, 1)).empty());
    EXPECT_EQ(main.HeldBackCommands().Count(), 1);

    List<RampageStruct> actions;
    RampageStruct a, b, missing;
    // The last two arguments are the flags for blows: unit 1 has both set and unit 2 has one,
    // which gives the counters 2 and 1 checked below. Unit 9 does not exist, so its record shows
    // what happens to a victim without a picture.
    a.Set(1, 0, 0, 1, 1);
    b.Set(2, 0, 0, 0, 1);
    missing.Set(9, 0, 0, 1, 1);
    actions.AddTail(a);
    actions.AddTail(b);
    actions.AddTail(missing);
    Container<List<RampageStruct>> list(actions);
    // The list of victims has to arrive before the rampage command, since the command is what
    // turns the stored records into events for the picture.
    SendNamed("RampagingActions", &list);
    Command(0, BusMessage(RegisterMessage("ElephantRampage")), new Container<short>(0), 203);

    const PhysicalObject& rampager = delivery::Picture(main, 0);
    EXPECT_EQ(delivery::Queued(rampager), (std::vector<std::string>{"RampageEvent", "RampageEvent", "RampageEvent", "ElephantRampage"}));
    // The victims are expected in the order of the records. Unit 9 is still reported, but with no
    // regions, as it has no place on the map.
    const struct {
        std::uint16_t unit;
        std::vector<short> regions;
    } told[] = {{1, {303}}, {2, {302}}, {9, {}}};
    const Item<LogicalCommandInfo>* c = rampager.Commands().Head();
    for (const auto& t : told) {
        ASSERT_NE(c, nullptr);
        // The rampage is the layer's own command: it names no unit, unit 0 included.
        EXPECT_EQ(c->value.object, LogicalCommandInfo::kNoObject);
        const DoRampageStruct* d = PayloadValue<DoRampageStruct>(c->value.data);
        ASSERT_NE(d, nullptr) << t.unit;
        EXPECT_EQ(d->word, t.unit);
        std::vector<short> regions;
        for (Item<short>* r = d->regions.Head(); r; r = r->next) regions.push_back(r->value);
        EXPECT_EQ(regions, t.regions) << t.unit;
        c = c->next;
    }
    // The -1 for a missing picture cannot be confused with the 0 of a unit that took no blows.
    const auto counter = [&](std::uint16_t unit) {
        auto* p = dynamic_cast<VhPhysicalObject*>(main.GetComponent(main.PictureIdOf(unit)));
        return p ? p->RampageCounter() : -1;
    };
    EXPECT_EQ(counter(1), 2) << "one blow for each flag set";
    EXPECT_EQ(counter(2), 1);
    EXPECT_EQ(counter(0), 0);
    EXPECT_EQ(main.RampagePending(), 0);
    // The rampage command has cleared the pending state, so this hit goes straight to its picture.
    // The queue holds this hit alone, and the earlier one for unit 1 stays in the held list.
    hit(2);
    EXPECT_EQ(delivery::Queued(delivery::Picture(main, 2)), std::vector<std::string>{"CohesionHit"});
    EXPECT_EQ(main.HeldBackCommands().Count(), 1) << "the held hits are not delivered later";
}

// Hears the reply a combat's sender waits for.
class ReplyRecorder : public Component {
public:
    ReplyRecorder() : Component("Reply Recorder") {}
    void Connect() override { RegisterNamedHandler("CombatDone", OnReply); }
    int replies = 0;

private:
    static ContainerBase* OnReply(Component* c, BusMessage, ContainerBase*) {
        ++static_cast<ReplyRecorder*>(c)->replies;
        return nullptr;
    }
};

// Counts the replies of the commands the tests send ("UnitDone" with the command's tag).
class TaggedReplies : public Component {
public:
    TaggedReplies() : Component("Tagged Replies") {}
    void Connect() override { RegisterNamedHandler("UnitDone", OnReply); }
    // Counts by tag. A reply whose payload is not a short is counted under -1, so it cannot pass
    // for the answer to one of the commands.
    std::map<int, int> count;

private:
    static ContainerBase* OnReply(Component* c, BusMessage, ContainerBase* p) {
        const short* tag = PayloadValue<short>(p);
        ++static_cast<TaggedReplies*>(c)->count[tag ? *tag : -1];
        return nullptr;
    }
};

// Both layers hear every command and only the pictures of one view answer theirs (the shown
// view's, the main map's while neither is shown). A command that no picture of a layer plays (a
// unit without pictures, a shot on a hidden view or with a heading that names no direction) is
// answered by the layer of that view alone: whatever view is shown, its sender hears it once.
TEST_F(DeliveryTest, EachCommandIsAnsweredOnceWhateverViewIsShown) {
    struct Case {
        const char* shown;
        std::function<void(VhPhysicalLayer& main, VhPhysicalLayer& combat)> show;
    };
    const Case cases[] = {
        {"neither view", [](VhPhysicalLayer&, VhPhysicalLayer&) {}},
        {"the main map", [](VhPhysicalLayer& main, VhPhysicalLayer&) { ASSERT_TRUE(main.OpenMapWindow()); }},
        {"the combat view", [](VhPhysicalLayer&, VhPhysicalLayer& combat) { ASSERT_TRUE(combat.OpenMapWindow()); }},
    };
    // The payloads are made by functions because every command is sent once in each of the three
    // rounds and needs a fresh one each time. Unit 7 is never created, heading 5 is valid and
    // heading 24 is one past the last.
    const struct {
        std::uint16_t unit;
        const char* command;
        std::function<ContainerBase*()> data;
    } commands[] = {
        {7, "ChangeFacingNA", [] { return new Container<DIRECTION>(static_cast<DIRECTION>(1)); }},  // no pictures
        {0, "MissileFire", [] { return new Container<short>(5); }},
        {0, "MissileFire", [] { return new Container<short>(24); }},
        {0, "ChangeFacingNA", [] { return new Container<DIRECTION>(static_cast<DIRECTION>(1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        VhPhysicalLayer& main = MakeLayer(0);
        VhPhysicalLayer& combat = MakeLayer(4);
        c.show(main, combat);
        CreateUnit(0, kCode, 203, 3);
        TaggedReplies replies;
        replies.AttachToBus(app.get());
        for (short tag = 0; tag < static_cast<short>(std::size(commands)); ++tag) {
            // The tag goes out as the payload of the reply, so each answer can be traced to its
            // command even though all four ask for the same message.
            Container<LogicalCommandInfo> sent(LogicalCommandInfo(commands[tag].unit, commands[tag].data(), 203,
                                                                  BusMessage(RegisterMessage(commands[tag].command)),
                                                                  BusMessage(RegisterMessage("UnitDone")), new Container<short>(tag)));
            Send(LOGICAL_COMMAND, &sent);
        }
        // The pictures play what they were given, on the program's clock.
        for (int second = 0; second < 120 && !(main.AnimatingObjects().IsEmpty() && combat.AnimatingObjects().IsEmpty()); ++second)
            uitest::RunProgramLoop(*app, 1000);
        // One more pass without moving the clock, for replies posted at the very end of the last
        // round.
        uitest::RunProgramLoop(*app, 0);
        for (short tag = 0; tag < static_cast<short>(std::size(commands)); ++tag)
            EXPECT_EQ(replies.count[tag], 1) << commands[tag].command << " of unit " << commands[tag].unit << " (tag " << tag << ")";
        // The recorder lives in this round alone, so it must leave the app's bus before it is
        // destroyed.
        replies.DetachFromBus();
    }
}

// Pictures are filed by unit number from 0, the scenario's first unit, up: each unit's command
// reaches its own picture. A creation that names no unit (kNoObject) makes no picture and files
// nothing, and a command of no unit reaches no picture.
TEST_F(DeliveryTest, PicturesAreFiledFromUnitZeroAndNoneIsMadeForNoUnit) {
    VhPhysicalLayer& layer = MakeLayer(0);
    // Uses a valid code and region, so the missing unit number is the one reason for making no
    // picture.
    CreateUnit(LogicalCommandInfo::kNoObject, kCode, 303, 3);
    EXPECT_EQ(layer.Objects().Count(), 0);
    EXPECT_EQ(layer.PictureIdOf(LogicalCommandInfo::kNoObject), Component::kNoId);
    CreateUnit(0, kCode, 203, 3);
    CreateUnit(2, kCode, 302, 3);
    ASSERT_EQ(layer.Objects().Count(), 2);
    // Unit 1 lies between two units that have pictures. It must come back as having none and not
    // be given a neighbour's.
    EXPECT_EQ(layer.PictureIdOf(1), Component::kNoId);
    // The two units get different commands, so a picture filed one place off would show the wrong
    // name. The removal that follows names no unit and must leave both queues as they are.
    Command(0, BusMessage(RegisterMessage("HideAllSprites")), nullptr);
    Command(2, BusMessage(RegisterMessage("ShowAllSprites")), nullptr);
    Command(LogicalCommandInfo::kNoObject, BusMessage(RegisterMessage("UnitRemoved")), nullptr);
    EXPECT_EQ(delivery::Queued(delivery::Picture(layer, 0)), std::vector<std::string>{"HideAllSprites"});
    EXPECT_EQ(delivery::Queued(delivery::Picture(layer, 2)), std::vector<std::string>{"ShowAllSprites"});
}

// A combat's losses are (percentage, method, unit number) records: each reaches the picture of
// its own unit, the scenario's first (0) and its last alike, whatever its percentage; one that
// names no unit reaches none. The percentages here are the numbers of the other units.
TEST_F(DeliveryTest, ACombatsLossesReachThePicturesOfTheirOwnUnits) {
    VhPhysicalLayer& main = MakeLayer(0);
    CreateUnit(0, kCode, 203, 3);
    CreateUnit(1, kCode, 303, 3);
    CreateUnit(2, kCode, 302, 7);
    List<short> attackers, defenders;
    attackers.AddTail(0);
    defenders.AddTail(2);
    List<MethodOfDeathStruct> deaths;
    // Unit 0 loses 2 percent and unit 2 loses 1 percent. If the percentage were taken for the unit
    // number, the first record would go to unit 2 and the second to unit 1, whose queue has to
    // stay empty.
    deaths.AddTail(MethodOfDeathStruct(2, 1, 0));
    deaths.AddTail(MethodOfDeathStruct(1, 1, 2));
    deaths.AddTail(MethodOfDeathStruct(0, 1, NoUnit));
    Container<LogicalCommandInfo> combat(LogicalCommandInfo(LogicalCommandInfo::kNoObject,
                                                            new Container<CombatInfo>(CombatInfo(attackers, defenders, deaths)), 0,
                                                            BusMessage(RegisterMessage("UnitCombat"))));
    delete logic->SendNamed("UnitCombat", &combat);
    Drain();
    // Collects the percentages from those commands that carry a loss. Commands with another
    // payload, such as the combat itself, give null and are skipped.
    const auto lossOf = [](const PhysicalObject& p) {
        std::vector<int> percents;
        for (Item<LogicalCommandInfo>* i = p.Commands().Head(); i; i = i->next)
            if (const MethodOfDeathStruct* d = PayloadValue<MethodOfDeathStruct>(i->value.data)) percents.push_back(d->first);
        return percents;
    };
    EXPECT_EQ(lossOf(delivery::Picture(main, 0)), std::vector<int>{2}) << "the first unit";
    EXPECT_EQ(lossOf(delivery::Picture(main, 2)), std::vector<int>{1}) << "the last unit";
    EXPECT_TRUE(delivery::Queued(delivery::Picture(main, 1)).empty()) << "a unit the combat does not concern";
}

TEST_F(DeliveryTest, ACombatFansOutAndOnlyTheShownViewsFirstAttackerCarriesTheReply) {
    VhPhysicalLayer& main = MakeLayer(0);
    CreateUnit(0, kCode, 203, 3);
    CreateUnit(1, kCode, 303, 3);
    CreateUnit(2, kCode, 302, 7);
    ReplyRecorder replies;
    replies.AttachToBus(app.get());
    List<short> attackers, defenders;
    attackers.AddTail(0);
    attackers.AddTail(1);
    defenders.AddTail(2);
    List<MethodOfDeathStruct> deaths;
    deaths.AddTail(MethodOfDeathStruct(35, 1, 2));
    // Builds the whole command anew on each call, so both fights send the same combat with the
    // same reply asked for. It drains the queue but does not run the clock, so no picture gets to
    // play its combat.
    const auto fight = [&]() {
        Container<LogicalCommandInfo> combat(LogicalCommandInfo(0, new Container<CombatInfo>(CombatInfo(attackers, defenders, deaths)),
                                                                0, BusMessage(RegisterMessage("UnitCombat")),
                                                                BusMessage(RegisterMessage("CombatDone"))));
        delete logic->SendNamed("UnitCombat", &combat);
        Drain();
    };
    // Neither view shown: the layer answers for the pictures, once.
    SetActiveViewMode(-1);
    fight();
    EXPECT_EQ(replies.replies, 1);
    // Counts the queued commands that carry a reply. It looks at the whole queue, the first
    // fight's commands included, so the count of 1 after the second fight relies on the 0 found
    // after the first.
    const auto replyOf = [](const PhysicalObject& p) {
        int n = 0;
        for (Item<LogicalCommandInfo>* i = p.Commands().Head(); i; i = i->next) n += i->value.reply.Number() != 0;
        return n;
    };
    EXPECT_EQ(delivery::Queued(delivery::Picture(main, 0)), std::vector<std::string>{"CombatDontAnimate"});
    // The defender's loss is queued before the combat command. The attacker has no loss record and
    // gets the combat command alone.
    EXPECT_EQ(delivery::Queued(delivery::Picture(main, 2)), (std::vector<std::string>{"CohesionHit", "CombatDontAnimate"}));
    EXPECT_EQ(replyOf(delivery::Picture(main, 0)), 0);

    // The main map shown: its first attacker carries the reply, nobody else.
    ASSERT_TRUE(main.OpenMapWindow());
    fight();
    // Still the one reply from the first fight. The second is waiting in the first attacker's
    // queue, which shows that the layer did not answer for it this time.
    EXPECT_EQ(replies.replies, 1) << "the picture posts the reply when it has played the combat";
    EXPECT_EQ(replyOf(delivery::Picture(main, 0)), 1);
    EXPECT_EQ(replyOf(delivery::Picture(main, 1)), 0);
    EXPECT_EQ(replyOf(delivery::Picture(main, 2)), 0);
    // The recorder is a local of this test and must be off the app's bus before it goes out of
    // scope.
    replies.DetachFromBus();
}
