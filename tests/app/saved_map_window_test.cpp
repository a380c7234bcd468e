// A map window comes back from a saved game as it stood: minimised at its bar's place, maximised,
// or where it was, and restores to the rectangle it had before; a placement that would put it out
// of view (a save of the previous release, which kept a minimised window's bar place with the
// whole window's size, or the maximised window's own rectangle as the one to restore to; a
// damaged byte) is brought into the frame's client area.
#include "tests/app/battle_app_fixture.h"

#include "game/app/map_window_placement.h"
#include "game/app/saved_game_check.h"
#include "platform/caption.h"

#include <functional>

namespace {

using namespace apptest;

// A window's rectangle in its parent's client coordinates.
RECT InParent(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    POINT origin{0, 0};
    ClientToScreen(GetParent(w), &origin);
    return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class SavedMapWindowTest : public BattleOnTheMapTest {
protected:
    void SetUp() override {
        BattleOnTheMapTest::SetUp();
        MakeFrame();
    }
    void TearDown() override {
        DropFrame();
        BattleOnTheMapTest::TearDown();
    }
    void MakeFrame() {
        frame = new VhMainWindow(Point(50, 50), Dim(700, 500), "Varnhold", nullptr, SW_SHOWNORMAL);
        frame->AttachToBus(app.get());
        app->SetMainWindow(frame);
        app->SetMainDisplay(frame);
    }
    void DropFrame() {
        if (!frame) return;
        if (app) {
            app->EndBattle();
            app->DrainTasks();
            app->SetMainWindow(nullptr);
            app->SetMainDisplay(nullptr);
        }
        frame->DetachFromBus();
        delete frame;
        frame = nullptr;
    }
    // The program started again, at its main menu.
    void Restart() {
        DropFrame();
        DropApp();
        MakeApp();
        MakeFrame();
    }
    // The program started again on the saved game.
    void Reopen(const std::string& path) {
        Restart();
        ASSERT_TRUE(app->OpenSavedGame(path, ""));
        app->DrainTasks();
        ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    }
    HWND MapHandle() {
        VhMapWindow* w = FirstWindow(0);
        return w ? w->GetHandle() : nullptr;
    }
    RECT ClientArea() {
        RECT c{};
        GetClientRect(GetParent(MapHandle()), &c);
        return c;
    }
    VhMainWindow* frame = nullptr;
};

TEST_F(SavedMapWindowTest, TheMapWindowComesBackAsItStoodAndRestoresWhereItWas) {
    const RECT normal{30, 20, 430, 320};
    struct Case {
        const char* what;
        std::function<void(HWND)> put;
        bool minimised, maximised, restoresMaximised;
    } cases[] = {
        {"minimised", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }, true, false, false},
        {"maximised", [](HWND w) { ShowWindow(w, SW_SHOWMAXIMIZED); }, false, true, false},
        {"where it was moved", [](HWND) {}, false, false, false},
        {"minimised from maximised",
         [](HWND w) {
             ShowWindow(w, SW_SHOWMAXIMIZED);
             ShowWindow(w, SW_MINIMIZE);
         },
         true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        StartCustomBattle();
        HWND map = MapHandle();
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(IsZoomed(map)) << "a battle opens its map maximised";
        ShowWindow(map, SW_RESTORE);
        MoveWindow(map, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top, TRUE);
        c.put(map);
        const RECT before = InParent(map);
        const std::string path = SavedGame(std::string("placed") + std::to_string(&c - cases) + ".Vh");
        app->SetSavePath(path);
        app->SetSaveName("Placed");
        ASSERT_TRUE(app->SaveGame());
        app->DrainTasks();

        Reopen(path);
        map = MapHandle();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(IsIconic(map) != 0, c.minimised);
        EXPECT_EQ(IsZoomed(map) != 0, c.maximised);
        EXPECT_EQ(Text(InParent(map)), Text(before)) << "not where it stood";
        SendMessageA(map, WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_FALSE(IsIconic(map));
        EXPECT_EQ(IsZoomed(map) != 0, c.restoresMaximised);
        if (!c.restoresMaximised) {
            EXPECT_EQ(Text(InParent(map)), Text(normal)) << "restored elsewhere";
        }
    }
}

// Placements no window of this release leaves, written over a save's first map window: each is
// taken as far as it fits, the window's caption and buttons in view.
TEST_F(SavedMapWindowTest, APlacementOutOfViewIsBroughtIntoTheClientArea) {
    StartCustomBattle();
    ASSERT_NE(MapHandle(), nullptr);
    const RECT client = ClientArea();
    const SIZE bar = platform::MinimizedSize(MapHandle());
    const std::string path = SavedGame("outside.Vh");
    app->SetSavePath(path);
    app->SetSaveName("Outside");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    const std::vector<std::uint8_t> whole = ReadAll(data.File("outside.Vh"));
    saved_game_check::Layout layout;
    std::string error;
    ASSERT_TRUE(saved_game_check::CheckFile(whole, app->SavedGameHash(), layout, error)) << error;
    ASSERT_GE(whole.at(layout.headerEnd), 1);
    const std::size_t at = layout.headerEnd + 2;

    const LONG w = client.right, h = client.bottom;
    const RECT cascade = map_window_placement::CascadePlace(SIZE{w, h}, 0);
    struct Case {
        const char* what;
        WINDOWPLACEMENT saved;
        bool minimised, maximised;
        RECT restored;  // where it stands once restored
    } cases[] = {
        {"the previous release's minimised window: normal, at its bar's place with the whole size",
         {44, 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {0, h - bar.cy, w, 2 * h - bar.cy}}, false, false, cascade},
        {"the previous release's maximised window: the maximised rectangle to restore to",
         {44, 0, SW_SHOWMAXIMIZED, {-1, -1}, {-1, -1}, {-4, -24, w + 4, h + 4}}, false, true, cascade},
        {"a window below the client area", {44, 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {100, h + 50, 400, h + 250}}, false, false,
         {100, h - 200, 400, h}},
        {"a bar out of view", {44, 0, SW_SHOWMINIMIZED, {5000, -300}, {-1, -1}, {10, 10, 310, 210}}, true, false, {10, 10, 310, 210}},
        {"an unknown show command", {44, 0, 77, {-1, -1}, {-1, -1}, {10, 10, 310, 210}}, false, false, {10, 10, 310, 210}},
        {"a reversed rectangle", {44, 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {300, 300, 100, 100}}, false, false, cascade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = whole;
        map_window_placement::Write(c.saved, &bytes.at(at));
        const std::string name = std::string("outside") + std::to_string(&c - cases) + ".Vh";
        std::ofstream(data.File(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        Reopen(SavedGame(name));
        const HWND map = MapHandle();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(IsIconic(map) != 0, c.minimised);
        EXPECT_EQ(IsZoomed(map) != 0, c.maximised);
        if (c.minimised) {
            // The bar along the bottom, in view.
            const RECT shown = InParent(map);
            EXPECT_EQ(shown.left, 0);
            EXPECT_EQ(shown.top, h - bar.cy);
        }
        SendMessageA(map, WM_SYSCOMMAND, SC_RESTORE, 0);
        const RECT shown = InParent(map);
        EXPECT_EQ(Text(shown), Text(c.restored));
        EXPECT_GE(shown.left, 0);
        EXPECT_GE(shown.top, 0);
        EXPECT_LE(shown.right, w);
        EXPECT_LE(shown.bottom, h);
    }
}

// A bar place damaged to the far end of the numbers, loaded while the frame is minimised, or while
// it is too small to leave its client area any size: the window system is asked no place beyond
// where windows stand (it would add the bar's width to it), and once the frame is restored the bar
// is in view along the bottom of the client area, its restore button bringing the map back.
TEST_F(SavedMapWindowTest, ADamagedBarPlaceLoadedUnderAMinimisedFrameComesBackInView) {
    StartCustomBattle();
    ASSERT_NE(MapHandle(), nullptr);
    const SIZE bar = platform::MinimizedSize(MapHandle());
    const std::string path = SavedGame("far.Vh");
    app->SetSavePath(path);
    app->SetSaveName("Far");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    std::vector<std::uint8_t> bytes = ReadAll(data.File("far.Vh"));
    saved_game_check::Layout layout;
    std::string error;
    ASSERT_TRUE(saved_game_check::CheckFile(bytes, app->SavedGameHash(), layout, error)) << error;
    const WINDOWPLACEMENT damaged{44, WPF_SETMINPOSITION, SW_SHOWMINIMIZED, {2147483637, 2147483637}, {-1, -1}, {10, 10, 310, 210}};
    map_window_placement::Write(damaged, &bytes.at(layout.headerEnd + 2));
    std::ofstream(data.File("far.Vh"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    struct Case {
        const char* what;
        std::function<void(HWND)> away, back;
    } cases[] = {
        {"the frame minimised", [](HWND f) { ShowWindow(f, SW_MINIMIZE); }, [](HWND f) { ShowWindow(f, SW_RESTORE); }},
        {"the frame too small for a client area", [](HWND f) { MoveWindow(f, 50, 50, 120, 20, TRUE); },
         [](HWND f) { MoveWindow(f, 50, 50, 708, 546, TRUE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const HWND f = frame->GetHandle();
        c.away(f);
        ASSERT_TRUE(app->OpenSavedGame(path, ""));
        app->DrainTasks();
        const HWND map = MapHandle();
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(IsIconic(map));
        c.back(f);
        ASSERT_FALSE(IsIconic(f));
        const RECT client = ClientArea();
        ASSERT_GT(client.bottom, bar.cy);
        const RECT shown = InParent(map);
        EXPECT_TRUE(IsIconic(map));
        EXPECT_EQ(shown.left, 0) << Text(shown);
        EXPECT_EQ(shown.top, client.bottom - bar.cy) << Text(shown);
        SendMessageA(map, WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_EQ(Text(InParent(map)), Text(RECT{10, 10, 310, 210}));
    }
}

// The battle's map maximised, minimised from maximised, or restored where it stood, saved with the
// frame maximised or restored and loaded into a frame of the same size or of the other, which is
// then switched to the other and back: at every step a maximised map fills the client area, its
// caption given up, a restored one stands wholly inside it, and a bar lies inside it; the map
// minimised comes back from its bar as it was.
TEST_F(SavedMapWindowTest, TheMapFollowsTheFramesSizeBeforeAndAfterASaveAndALoad) {
    const auto expectInView = [this](const char* when) {
        SCOPED_TRACE(when);
        const HWND map = MapHandle();
        ASSERT_NE(map, nullptr);
        const RECT client = ClientArea();
        RECT shown = InParent(map);
        if (IsIconic(map)) {
            // Its bar, where it shows.
            const RECT bar = platform::ShownWindowRect(map);
            POINT origin{0, 0};
            ClientToScreen(GetParent(map), &origin);
            shown = RECT{bar.left - origin.x, bar.top - origin.y, bar.right - origin.x, bar.bottom - origin.y};
        }
        if (IsZoomed(map)) {
            RECT inner;
            GetClientRect(map, &inner);
            POINT origin{0, 0};
            ClientToScreen(map, &origin);
            POINT clientOrigin{0, 0};
            ClientToScreen(GetParent(map), &clientOrigin);
            EXPECT_EQ(Text(RECT{origin.x - clientOrigin.x, origin.y - clientOrigin.y, origin.x - clientOrigin.x + inner.right,
                                origin.y - clientOrigin.y + inner.bottom}),
                      Text(client))
                << "the maximised map does not fill its client";
            EXPECT_LT(shown.top, 0) << "its caption shows";
        } else {
            EXPECT_GE(shown.left, 0) << Text(shown) << " in " << Text(client);
            EXPECT_GE(shown.top, 0) << Text(shown) << " in " << Text(client);
            EXPECT_LE(shown.right, client.right) << Text(shown) << " in " << Text(client);
            EXPECT_LE(shown.bottom, client.bottom) << Text(shown) << " in " << Text(client);
        }
    };
    const auto size = [this](bool maximised) { ShowWindow(frame->GetHandle(), maximised ? SW_SHOWMAXIMIZED : SW_RESTORE); };
    struct Case {
        const char* what;
        std::function<void(HWND)> put;
        bool savedMaximised, loadedMaximised;
    } cases[] = {
        {"maximised, saved large, loaded small", [](HWND) {}, true, false},
        {"maximised, saved small, loaded large", [](HWND) {}, false, true},
        {"maximised, saved and loaded large", [](HWND) {}, true, true},
        {"maximised, saved and loaded small", [](HWND) {}, false, false},
        {"minimised from maximised, saved large, loaded small", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }, true, false},
        {"minimised from maximised, saved small, loaded large", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }, false, true},
        {"restored at the large client's corner, saved large, loaded small",
         [this](HWND w) {
             ShowWindow(w, SW_RESTORE);
             const RECT c = ClientArea();
             MoveWindow(w, c.right - 400, c.bottom - 300, 400, 300, TRUE);
         },
         true, false},
        {"restored, saved small, loaded large", [](HWND w) { ShowWindow(w, SW_RESTORE); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        size(c.savedMaximised);
        StartCustomBattle();
        HWND map = MapHandle();
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(IsZoomed(map)) << "a battle opens its map maximised";
        expectInView("opened");
        size(!c.savedMaximised);
        expectInView("the frame switched before the save");
        size(c.savedMaximised);
        expectInView("the frame switched back");
        c.put(map);
        expectInView("put");
        const bool minimised = IsIconic(map) != 0, maximised = IsZoomed(map) != 0;
        const std::string path = SavedGame(std::string("sized") + std::to_string(&c - cases) + ".Vh");
        app->SetSavePath(path);
        app->SetSaveName("Sized");
        ASSERT_TRUE(app->SaveGame());
        app->DrainTasks();

        Restart();
        size(c.loadedMaximised);
        ASSERT_TRUE(app->OpenSavedGame(path, ""));
        app->DrainTasks();
        map = MapHandle();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(IsIconic(map) != 0, minimised);
        EXPECT_EQ(IsZoomed(map) != 0, maximised);
        expectInView("loaded");
        size(!c.loadedMaximised);
        expectInView("the frame switched after the load");
        if (minimised) {
            SendMessageA(map, WM_SYSCOMMAND, SC_RESTORE, 0);
            EXPECT_TRUE(IsZoomed(map)) << "minimised from maximised, it comes back maximised";
            expectInView("restored from its bar");
        }
        size(c.loadedMaximised);
        expectInView("the frame switched back after the load");
    }
}

} // namespace
