// The map windows' frames in the real program, headless with an input script, as a person meets
// them:
// - a map window minimised and saved in Cedar Mountain comes back from Load Game minimised at the
//   same place, its bar in view with its buttons, and its restore button brings it back maximised
//   as it was before it was minimised;
// - a quick click (press and release together, as a tap gives them) on the minimise box of a map
//   window that is not active minimises it, and the next click acts: the windows are two maps of a
//   saved battle cascaded, the back one clicked;
//   a third map tiled then takes the client area above the bars;
// - the frame restored from maximised, smaller, with one or five maps minimised: every bar stays
//   inside its client area, its buttons in view;
// - the frame restored and maximised again with the battle's map maximised: the map fills the
//   client at each size, also once minimised and restored from its bar in the smaller frame; the
//   commentary comes into the smaller frame; the main menu after the battle stands over the
//   middle of the frame;
// - the Yes/No question of Save As keeps no close box, and Alt+F4 leaves it up until it is
//   answered.
// What shows is read from the window lists and the pictures.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace e2e {
namespace {

// Cedar Mountain on the scenario map.
constexpr const char* kPickCedarMountain = "click-client \"Choose Scenario\" 159 118\n";
// The toolbar's Open Map button: just before the overview and hex-grid toggles, which stand just
// before Reverse View (each button 24 pixels wide).
constexpr int kOpenMapX = kReverseViewX - 3 * 24;

// The battle saved under a name typed as these capital letters, by the Game menu's Save, and the
// file given time to be written whole before the script goes on.
std::string SavedByTheMenu(const std::string& letters) {
    return "wait-menu-enabled 226 120000\nmenu 226\nwait-window \"Save Game\"\nclick-control 10\n" + NamedAndOK("Save Game", letters) +
           "pause 2000\n";
}

// The windows of a list with that caption, front first.
std::vector<ShownWindow> AllCalled(const std::vector<ShownWindow>& windows, const std::string& text) {
    std::vector<ShownWindow> out;
    for (const ShownWindow& w : windows)
        if (w.text == text) out.push_back(w);
    return out;
}

const ShownWindow* Client(const std::vector<ShownWindow>& windows) {
    for (const ShownWindow& w : windows)
        if (w.cls == "SUPERMDI") return &w;
    return nullptr;
}

std::string Text(const ShownWindow& w) {
    return "(" + std::to_string(w.left) + "," + std::to_string(w.top) + "," + std::to_string(w.right) + "," +
           std::to_string(w.bottom) + ")";
}

// Whether a picture shows a close box with its top-left corner there: a grey face with the black
// strokes of an X crossing in its middle, a black bottom-right edge and a light top-left one.
bool ShowsCloseBox(const platform::ScreenImage& img, int left, int top) {
    const auto at = [&](int x, int y) { return img.At(left + x, top + y) & 0xFFFFFF; };
    return at(15, 13) == 0x000000 && at(1, 1) == 0xFFFFFF && at(2, 11) == 0xC0C0C0 && at(7, 6) == 0x000000 &&
           at(4, 3) == 0x000000 && at(11, 3) == 0x000000 && at(4, 9) == 0x000000 && at(11, 9) == 0x000000 &&
           at(7, 3) == 0xC0C0C0;
}

// A window's caption buttons, inside a sizing frame of 4 pixels (a dialog's frame is 1): the close
// box's top-left corner, and the middle of the minimise box.
int CloseBoxLeft(const ShownWindow& w, int frame = 4) { return w.right - frame - 2 - 16; }
int CloseBoxTop(const ShownWindow& w, int frame = 4) { return w.top + frame + 3; }
POINT MinimiseBoxMiddle(const ShownWindow& w) { return POINT{w.right - 4 - 2 - 16 - 2 - 16 - 8, w.top + 4 + 3 + 7}; }

class MapWindowChrome : public RealProgram {};

TEST_F(MapWindowChrome, AMapWindowSavedMinimisedComesBackMinimisedAtItsPlace) {
    WriteScript(BattleOpening()
                    .ScenarioOnMap(kPickCedarMountain)
                    .BothSidesThePersons()
                    .Caption("Cedar Mountain - Turn 1")
                    .Then("wait-menu-enabled 226 120000\npause 1000\nwindows 1-maximised.txt\n"
                          "click-caption \"Landscape View\" minimize\npause 1000\nwindows 2-minimised.txt\n"
                          "screenshot 2-minimised.png\n" +
                          SavedByTheMenu("MIN") + "quit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    WriteScript(BattleOpening()
                    .SavedAs("MIN")
                    .Caption("Cedar Mountain - Turn 1")
                    .Then("pause 1500\nwindows 3-loaded.txt\nscreenshot 3-loaded.png\n"
                          "click-caption \"Landscape View\" restore\npause 1000\nwindows 4-restored.txt\n"
                          "click-caption \"Landscape View\" restore\npause 1000\nwindows 5-normal.txt\nscreenshot 5-normal.png\nquit\n")
                    .Script());
    // A map loaded other than minimised has no restore button, and the script stops there: what
    // the window lists show says how it came back.
    EXPECT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    const std::vector<ShownWindow> maximised = ReadWindows(File("1-maximised.txt"));
    const ShownWindow* client = Client(maximised);
    const ShownWindow* map = Find(maximised, "Landscape View");
    ASSERT_NE(client, nullptr);
    ASSERT_NE(map, nullptr);
    const std::vector<ShownWindow> minimised = ReadWindows(File("2-minimised.txt"));
    const ShownWindow* bar = Find(minimised, "Landscape View");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->right - bar->left, 160);
    EXPECT_EQ(bar->bottom, client->bottom);

    // Loaded: minimised, at the same place, its close box drawn on its bar in view; the frame's
    // client area as before.
    const std::vector<ShownWindow> loaded = ReadWindows(File("3-loaded.txt"));
    const ShownWindow* loadedClient = Client(loaded);
    const ShownWindow* loadedBar = Find(loaded, "Landscape View");
    ASSERT_NE(loadedClient, nullptr);
    ASSERT_NE(loadedBar, nullptr) << "no map window after Load Game";
    EXPECT_EQ(Text(*loadedClient), Text(*client));
    EXPECT_EQ(Text(*loadedBar), Text(*bar)) << "not where it was saved";
    EXPECT_EQ(FrameCaption(loaded), "Cedar Mountain - Turn 1 (min)");
    const platform::ScreenImage before = Screenshot("2-minimised.png"), after = Screenshot("3-loaded.png");
    ASSERT_GT(after.width, 0);
    EXPECT_TRUE(ShowsCloseBox(before, CloseBoxLeft(*bar), CloseBoxTop(*bar)));
    EXPECT_TRUE(ShowsCloseBox(after, CloseBoxLeft(*loadedBar), CloseBoxTop(*loadedBar))) << "the bar's buttons are not in view";

    // Restored from its bar: maximised again, as it stood before it was minimised.
    const std::vector<ShownWindow> restoredWindows = ReadWindows(File("4-restored.txt"));
    const ShownWindow* restored = Find(restoredWindows, "Landscape View");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(Text(*restored), Text(*map));
    // Restored from maximised: the place the battle opened it at, inside the client area, its
    // caption and buttons in view.
    const std::vector<ShownWindow> normalWindows = ReadWindows(File("5-normal.txt"));
    const ShownWindow* normal = Find(normalWindows, "Landscape View");
    ASSERT_NE(normal, nullptr);
    EXPECT_GE(normal->left, client->left);
    EXPECT_GE(normal->top, client->top);
    EXPECT_LE(normal->right, client->right);
    EXPECT_LE(normal->bottom, client->bottom);
    EXPECT_LT(normal->right - normal->left, client->right - client->left);
    EXPECT_TRUE(ShowsCloseBox(Screenshot("5-normal.png"), CloseBoxLeft(*normal), CloseBoxTop(*normal)));
}

TEST_F(MapWindowChrome, AQuickClickOnAnInactiveMapWindowsMinimiseBoxMinimisesItAndTheNextClickActs) {
    const std::string openMap = "click " + std::to_string(kOpenMapX) + " " + std::to_string(kToolbarY) + "\n";
    WriteScript(BattleOpening()
                    .BothSidesThePersons()
                    .Then("wait-menu-enabled 226 120000\npause 1000\n" + openMap +
                          "pause 2000\nmenu 104\npause 1000\nwindows 1-cascaded.txt\n" + SavedByTheMenu("TAP") + "quit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");
    const std::vector<ShownWindow> cascaded = AllCalled(ReadWindows(File("1-cascaded.txt")), "Landscape View");
    ASSERT_EQ(cascaded.size(), 2u) << "Open Map opened no second map";
    // The back map is the one not active; the front one stands a step down and right of it.
    const ShownWindow back = cascaded[1], front = cascaded[0];
    ASSERT_GT(front.top, back.top);
    const POINT tap = MinimiseBoxMiddle(back), next = MinimiseBoxMiddle(front);
    ASSERT_LT(tap.y, front.top) << "the back map's minimise box is covered";

    WriteScript(BattleOpening()
                    .SavedAs("TAP")
                    .Then("pause 1500\nwindows 2-loaded.txt\ntap " + std::to_string(tap.x) + " " + std::to_string(tap.y) +
                          "\npause 1000\nwindows 3-tapped.txt\nscreenshot 3-tapped.png\nclick " + std::to_string(next.x) + " " +
                          std::to_string(next.y) + "\npause 1000\nwindows 4-next.txt\nscreenshot 4-next.png\n" + openMap +
                          "pause 2000\nclick-caption \"Landscape View\" restore\npause 1000\nmenu 107\npause 1000\n"
                          "windows 5-tiled.txt\nmenu 106\npause 1000\nwindows 6-tiled.txt\nquit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    // Loaded as they were saved: both restored at their cascade places, the front one active.
    const std::vector<ShownWindow> loadedWindows = ReadWindows(File("2-loaded.txt"));
    const std::vector<ShownWindow> loaded = AllCalled(loadedWindows, "Landscape View");
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(Text(loaded[0]), Text(front));
    EXPECT_EQ(Text(loaded[1]), Text(back));
    const ShownWindow* client = Client(loadedWindows);
    ASSERT_NE(client, nullptr);

    // The quick click minimised the back map: its bar at the bottom left of the client area, the
    // front map where it stood.
    const std::vector<ShownWindow> tapped = AllCalled(ReadWindows(File("3-tapped.txt")), "Landscape View");
    ASSERT_EQ(tapped.size(), 2u);
    const auto barAt = [&](const std::vector<ShownWindow>& maps, int left) {
        for (const ShownWindow& w : maps)
            if (w.right - w.left == 160 && w.bottom == client->bottom && w.left == left) return true;
        return false;
    };
    EXPECT_TRUE(barAt(tapped, client->left)) << "the quick click did not minimise the map";
    EXPECT_TRUE(Text(tapped[0]) == Text(front) || Text(tapped[1]) == Text(front)) << "the front map moved";
    // No button was left drawn pressed on the bar: its close box stands raised.
    const ShownWindow bar{0, 0, "", "", client->left, client->bottom - 28, client->left + 160, client->bottom, true};
    EXPECT_TRUE(ShowsCloseBox(Screenshot("3-tapped.png"), CloseBoxLeft(bar), CloseBoxTop(bar)));

    // The next click, on the front map's minimise box, minimised it too: its bar beside the first.
    const std::vector<ShownWindow> after = AllCalled(ReadWindows(File("4-next.txt")), "Landscape View");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(barAt(after, client->left));
    EXPECT_TRUE(barAt(after, client->left + 160)) << "the click after the quick click did nothing";

    // A third map, restored, tiled vertically and then horizontally: it takes the client area
    // above the row of bars, which stay where they are.
    for (const char* tiledFile : {"5-tiled.txt", "6-tiled.txt"}) {
        SCOPED_TRACE(tiledFile);
        const std::vector<ShownWindow> tiled = AllCalled(ReadWindows(File(tiledFile)), "Landscape View");
        ASSERT_EQ(tiled.size(), 3u);
        EXPECT_TRUE(barAt(tiled, client->left));
        EXPECT_TRUE(barAt(tiled, client->left + 160));
        const ShownWindow& third = tiled[0];
        EXPECT_EQ(third.top, client->top);
        EXPECT_EQ(third.left, client->left);
        EXPECT_EQ(third.right, client->right);
        EXPECT_EQ(third.bottom, client->bottom - 28) << "the tiled map covers the bars or leaves more free";
    }
}

// Cedar Mountain with one map window minimised, and with five (four more opened and minimised),
// then the frame restored from maximised by its own button: its client area shrinks, and every
// bar stays inside it, its buttons drawn there; in either frame no bar lies under the running
// commentary; the front bar's restore button, clicked where it shows, brings its map back.
TEST_F(MapWindowChrome, TheFrameRestoredSmallerKeepsEveryMinimisedMapsBarInsideIt) {
    const std::string openMap = "click " + std::to_string(kOpenMapX) + " " + std::to_string(kToolbarY) + "\n";
    const std::string minimise = "click-caption \"Landscape View\" minimize\npause 1000\n";
    // Five first: the commentary stands at its first place, over the bottom right of the
    // maximised frame, until the smaller frame brings it in (and it keeps that place).
    for (int maps : {5, 1}) {
        SCOPED_TRACE(std::to_string(maps) + " maps");
        const std::string tag = std::to_string(maps);
        std::string steps = "wait-menu-enabled 226 120000\npause 1000\n" + minimise;
        for (int i = 1; i < maps; ++i) steps += openMap + "pause 2000\n" + minimise;
        steps += "windows " + tag + "-minimised.txt\nscreenshot " + tag + "-minimised.png\nclick-caption \"Cedar Mountain - Turn 1\" restore\npause 1000\n"
                 "windows " + tag + "-smaller.txt\nscreenshot " + tag + "-smaller.png\n"
                 "click-caption \"Landscape View\" restore\npause 1000\nwindows " + tag + "-restored.txt\nquit\n";
        WriteScript(BattleOpening()
                        .ScenarioOnMap(kPickCedarMountain)
                        .BothSidesThePersons()
                        .Caption("Cedar Mountain - Turn 1")
                        .Then(steps)
                        .Script());
        ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
        EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

        const std::vector<ShownWindow> minimised = ReadWindows(File(tag + "-minimised.txt"));
        const ShownWindow* before = Client(minimised);
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(AllCalled(minimised, "Landscape View").size(), static_cast<std::size_t>(maps));
        const std::vector<ShownWindow> smallerWindows = ReadWindows(File(tag + "-smaller.txt"));
        const ShownWindow* client = Client(smallerWindows);
        ASSERT_NE(client, nullptr);
        ASSERT_LT(client->bottom - client->top, before->bottom - before->top) << "the premise: the client area shrank";
        ASSERT_LT(client->right - client->left, before->right - before->left);
        const std::vector<ShownWindow> bars = AllCalled(smallerWindows, "Landscape View");
        ASSERT_EQ(bars.size(), static_cast<std::size_t>(maps));
        const platform::ScreenImage picture = Screenshot(tag + "-smaller.png");
        ASSERT_GT(picture.width, 0);
        for (const ShownWindow& bar : bars) {
            SCOPED_TRACE(Text(bar));
            EXPECT_EQ(bar.right - bar.left, 160) << "not a bar";
            EXPECT_GE(bar.left, client->left);
            EXPECT_GE(bar.top, client->top);
            EXPECT_LE(bar.right, client->right) << "beyond the client's right edge";
            EXPECT_LE(bar.bottom, client->bottom) << "below the client's bottom";
            EXPECT_TRUE(ShowsCloseBox(picture, CloseBoxLeft(bar), CloseBoxTop(bar))) << "the bar's buttons are not in view";
            for (const ShownWindow& other : bars)
                if (&other != &bar)
                    EXPECT_TRUE(bar.right <= other.left || other.right <= bar.left || bar.bottom <= other.top ||
                                other.bottom <= bar.top)
                        << "over " << Text(other);
        }
        // In either frame no bar lies under the running commentary, and each bar's buttons show.
        for (const std::string& state : {"-minimised", "-smaller"}) {
            SCOPED_TRACE(state);
            const std::vector<ShownWindow> windows = ReadWindows(File(tag + state + ".txt"));
            const ShownWindow* running = Find(windows, "Running Commentary");
            ASSERT_NE(running, nullptr);
            const platform::ScreenImage shown = Screenshot(tag + state + ".png");
            ASSERT_GT(shown.width, 0);
            for (const ShownWindow& bar : AllCalled(windows, "Landscape View")) {
                SCOPED_TRACE(Text(bar));
                EXPECT_TRUE(bar.right <= running->left || running->right <= bar.left || bar.bottom <= running->top ||
                            running->bottom <= bar.top)
                    << "under the commentary " << Text(*running);
                EXPECT_TRUE(ShowsCloseBox(shown, CloseBoxLeft(bar), CloseBoxTop(bar))) << "the bar's buttons are not in view";
            }
        }
        // The restore button of the front bar, clicked where it is drawn, brought its map back.
        const std::vector<ShownWindow> restored = AllCalled(ReadWindows(File(tag + "-restored.txt")), "Landscape View");
        ASSERT_EQ(restored.size(), static_cast<std::size_t>(maps));
        EXPECT_GT(restored[0].right - restored[0].left, 160) << "the bar's restore button did not restore its map";
    }
}

// A maximised map window stands over its whole client area, its caption given up above it (the
// map's borders, 4 pixels, just past the client's edges).
void ExpectFillsTheClient(const ShownWindow& map, const ShownWindow& client) {
    SCOPED_TRACE("the map " + Text(map) + ", its client " + Text(client));
    EXPECT_EQ(map.left, client.left - 4);
    EXPECT_EQ(map.right, client.right + 4);
    EXPECT_EQ(map.bottom, client.bottom + 4);
    EXPECT_LT(map.top, client.top) << "its caption shows";
}

// A window wholly inside the frame's area on the screen (what the program's window shows).
void ExpectInside(const ShownWindow& w, const ShownWindow& frame) {
    SCOPED_TRACE(w.text + " " + Text(w) + " in the frame " + Text(frame));
    EXPECT_GE(w.left, std::max(frame.left, 0));
    EXPECT_GE(w.top, std::max(frame.top, 0));
    EXPECT_LE(w.right, std::min(frame.right, 1024));
    EXPECT_LE(w.bottom, std::min(frame.bottom, 768));
}

// Cedar Mountain opens its map maximised in the maximised frame, the commentary at the screen's
// bottom right. The frame restored by its own button: the map fills the smaller client, the
// commentary comes into the frame. The map minimised and restored from its bar in the smaller
// frame comes back maximised, filling it; the frame maximised again, the map fills the larger
// client. Restored once more and the battle closed (its menu's Close Battle; the toolbar stands
// elsewhere in the smaller frame): the main menu stands over the middle of the frame.
TEST_F(MapWindowChrome, TheMaximisedMapAndTheCommentaryFollowTheFramesSize) {
    const std::string frame = "\"Cedar Mountain - Turn 1\"";
    WriteScript(BattleOpening()
                    .ScenarioOnMap(kPickCedarMountain)
                    .BothSidesThePersons()
                    .Caption("Cedar Mountain - Turn 1")
                    .Then("wait-menu-enabled 226 120000\npause 1000\nwindows 1-large.txt\n"
                          "click-caption " + frame + " restore\npause 1000\nwindows 2-small.txt\nscreenshot 2-small.png\n"
                          "click-caption \"Landscape View\" minimize\npause 1000\nclick-caption \"Landscape View\" restore\n"
                          "pause 1000\nwindows 3-back.txt\n"
                          "click-caption " + frame + " maximize\npause 1000\nwindows 4-large.txt\nscreenshot 4-large.png\n"
                          "click-caption " + frame + " restore\npause 1000\nmenu 211\nwait-window \"Varnhold\"\nclick-control 1\n"
                          "wait-control 106 \"Start &Battle\" 180000\n" +
                          "pause 1000\nwindows 5-menu.txt\nscreenshot 5-menu.png\nquit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    // Each list: the map fills the client, the commentary stands inside the frame; the client's
    // size given back.
    const auto step = [&](const std::string& name, std::vector<int>& size) {
        SCOPED_TRACE(name);
        const std::vector<ShownWindow> windows = ReadWindows(File(name));
        const ShownWindow* client = Client(windows);
        const ShownWindow* map = Find(windows, "Landscape View");
        const ShownWindow* frameWindow = Find(windows, "Cedar Mountain - Turn 1");
        const ShownWindow* running = Find(windows, "Running Commentary");
        ASSERT_NE(client, nullptr);
        ASSERT_NE(map, nullptr);
        ASSERT_NE(frameWindow, nullptr);
        ASSERT_NE(running, nullptr);
        ExpectFillsTheClient(*map, *client);
        ExpectInside(*running, *frameWindow);
        size = {client->right - client->left, client->bottom - client->top};
    };
    std::vector<int> large, small, back, largeAgain;
    step("1-large.txt", large);
    step("2-small.txt", small);
    ASSERT_EQ(large.size(), 2u);
    ASSERT_EQ(small.size(), 2u);
    ASSERT_LT(small[0], large[0]) << "the premise: the frame restored is smaller";
    ASSERT_LT(small[1], large[1]);
    step("3-back.txt", back);
    EXPECT_EQ(back, small) << "restored from its bar in the smaller frame";
    step("4-large.txt", largeAgain);
    EXPECT_EQ(largeAgain, large) << "the frame maximised again";
    // The picture of the smaller frame shows the commentary's close box inside it.
    const std::vector<ShownWindow> smallWindows = ReadWindows(File("2-small.txt"));
    const ShownWindow* running = Find(smallWindows, "Running Commentary");
    ASSERT_NE(running, nullptr);
    const platform::ScreenImage picture = Screenshot("2-small.png");
    ASSERT_GT(picture.width, 0);
    EXPECT_TRUE(ShowsCloseBox(picture, CloseBoxLeft(*running), CloseBoxTop(*running))) << "the commentary's close box is not in view";

    // The main menu over the middle of the frame restored.
    const std::vector<ShownWindow> menu = ReadWindows(File("5-menu.txt"));
    ASSERT_FALSE(menu.empty());
    const ShownWindow* frameWindow = nullptr;
    for (const ShownWindow& w : menu)
        if (w.depth == 0) frameWindow = &w;  // the frame: the last at depth 0
    ASSERT_NE(frameWindow, nullptr);
    const ShownWindow& mainMenu = menu[0];
    ASSERT_EQ(mainMenu.depth, 0);
    EXPECT_NE(&mainMenu, frameWindow);
    EXPECT_LE(std::abs((mainMenu.left + mainMenu.right) - (frameWindow->left + frameWindow->right)), 1) << Text(mainMenu) << " over " << Text(*frameWindow);
    EXPECT_LE(std::abs((mainMenu.top + mainMenu.bottom) - (frameWindow->top + frameWindow->bottom)), 1) << Text(mainMenu) << " over " << Text(*frameWindow);
    ExpectInside(mainMenu, *frameWindow);
}

TEST_F(MapWindowChrome, TheOverwriteQuestionKeepsNoCloseBoxAndAltF4LeavesItUp) {
    WriteScript(std::string(kBothSidesOpen) + kSaveAsMid + R"S(pause 2000
menu 227
wait-window "Save Game"
click-list 11 "mid (Normal)"
wait-enabled 1
click-control 1
wait-control 2 "&No"
pause 500
screenshot 1-question.png
windows 1-question.txt
key-down ALT
key F4
key-up ALT
pause 1500
windows 2-alt-f4.txt
click-control 2
wait-gone "Varnhold"
pause 500
windows 3-no.txt
quit
)S");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    const std::vector<ShownWindow> asked = ReadWindows(File("1-question.txt"));
    ASSERT_FALSE(asked.empty());
    const ShownWindow question = asked[0];
    ASSERT_EQ(question.text, "Varnhold") << "the question is not in front";
    const ShownWindow* save = Find(asked, "Save Game");
    ASSERT_NE(save, nullptr);
    const platform::ScreenImage picture = Screenshot("1-question.png");
    ASSERT_GT(picture.width, 0);
    // The Save Game dialog beneath has its close box where its caption ends; the question none.
    EXPECT_TRUE(ShowsCloseBox(picture, CloseBoxLeft(*save, 1), CloseBoxTop(*save, 1)));
    EXPECT_FALSE(ShowsCloseBox(picture, CloseBoxLeft(question, 1), CloseBoxTop(question, 1))) << "the question has a close box";
    const std::uint32_t caption = picture.At(CloseBoxLeft(question, 1) + 8, CloseBoxTop(question, 1) + 7) & 0xFFFFFF;
    EXPECT_EQ(caption, 0x000080u) << std::hex << caption << ": the question's caption is not where it ends";

    // Alt+F4 left it up; No answered it, and the Save Game dialog is still there.
    const std::vector<ShownWindow> afterAltF4 = ReadWindows(File("2-alt-f4.txt"));
    ASSERT_FALSE(afterAltF4.empty());
    EXPECT_EQ(afterAltF4[0].text, "Varnhold") << "Alt+F4 closed the question";
    const std::vector<ShownWindow> answered = ReadWindows(File("3-no.txt"));
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered[0].text, "Save Game");
}

} // namespace
} // namespace e2e
