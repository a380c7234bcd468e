// The running commentary's close box in a real window: SDL under an X server of the test's own
// (Xvfb), real X pointer events and keys (xdotool), X pictures of the window (import). A headless
// run plays into a battle and saves it; the X run opens it, finds the close box drawn at the right
// end of the commentary's caption (a raised grey square with a black X), clicks it: the commentary
// goes and the map shows where it stood; Ctrl+C brings it back, and Alt+F4 in it puts it away again.
// And a quick click on a caption box of a map window that is not active.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/x_session.h"

#include <string>
#include <unistd.h>

namespace e2e {
namespace {

class XCloseBox : public XProgramWindow {};

TEST_F(XCloseBox, TheCommentarysCloseBoxIsClickedInARealWindow) {
    Step("the headless battle, saved");
    WriteScript(std::string(kBothSidesOpen) + SaveGameAs("A") + "wait-text 101 \"successfully\" 120000\nwindows h-battle.txt\nscreenshot h-battle.png\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    const std::vector<ShownWindow> battle = ReadWindows(File("h-battle.txt"));
    const ShownWindow* commentary = Find(battle, "Running Commentary");
    ASSERT_NE(commentary, nullptr) << "no commentary in the headless battle";
    // The close box: at the right end of the caption, inside the sizing frame (4 pixels), 16 by 14.
    const int boxLeft = commentary->right - 4 - 2 - 16, boxTop = commentary->top + 4 + 3;
    const auto closeBox = [&](const platform::ScreenImage& img) {
        const auto at = [&](int x, int y) { return img.At(boxLeft + x, boxTop + y) & 0xFFFFFF; };
        return at(15, 13) == 0x000000 && at(1, 1) == 0xFFFFFF && at(2, 11) == 0xC0C0C0 && at(7, 6) == 0x000000 &&
               at(4, 3) == 0x000000 && at(11, 9) == 0x000000 && at(7, 3) == 0xC0C0C0;
    };
    const platform::ScreenImage headless = Screenshot("h-battle.png");
    ASSERT_GT(headless.width, 0);
    ASSERT_TRUE(closeBox(headless)) << "no close box in the headless picture";

    ASSERT_TRUE(OpenSavedGame("a"));
    platform::ScreenImage shown;
    ASSERT_TRUE(WaitFor("x-shown.png", kSavedBattleShowsSeconds, [&](const platform::ScreenImage& img) {
        shown = img;
        return closeBox(img);
    })) << "the saved battle's commentary showed no close box";
    ::usleep(1500000);  // the battle's own start (the view, the active leader) settles
    // The close box as the real window shows it is the headless one, pixel for pixel.
    ASSERT_TRUE(WaitFor("x-shown.png", 20, [&](const platform::ScreenImage& img) {
        shown = img;
        return closeBox(img);
    }));
    EXPECT_EQ(Differing(headless, shown, boxLeft, boxTop, boxLeft + 16, boxTop + 14), 0u);
    Step("a click on the close box");

    Do(At(boxLeft + 8, boxTop + 7) + " sleep 0.2 click 1");
    // Gone: the map (or the desktop) where its text stood, and no close box there.
    const int textX = (commentary->left + commentary->right) / 2, textY = (commentary->top + commentary->bottom) / 2;
    EXPECT_TRUE(WaitFor("x-closed.png", 30, [&](const platform::ScreenImage& img) {
        return !closeBox(img) && (img.At(textX, textY) & 0xFFFFFF) != 0xFFFFFF;
    })) << "the close box did not put the commentary away";
    Step("Ctrl+C");

    Do("key --window " + window + " ctrl+c");
    EXPECT_TRUE(WaitFor("x-back.png", 30, [&](const platform::ScreenImage& img) { return closeBox(img); }))
        << "Ctrl+C did not bring the commentary back";
    Step("a click into it, Alt+F4");

    Do(At(textX, textY) + " click 1");
    ::usleep(500000);
    Do("key --window " + window + " alt+F4");
    EXPECT_TRUE(WaitFor("x-alt-f4.png", 30, [&](const platform::ScreenImage& img) { return !closeBox(img); }))
        << "Alt+F4 did not put the commentary away";
    // The program runs on: its window is still there.
    EXPECT_FALSE(X(std::string(VH_E2E_XDOTOOL) + " search --name '^Varnhold$' 2>/dev/null | head -1").empty());
    Step("done");
}

// The toolbar's Open Map button: just before the overview and hex-grid toggles, which stand just
// before Reverse View (each button 24 pixels wide).
constexpr int kOpenMapX = kReverseViewX - 3 * 24;

// A quick click (xdotool's click: press and release together) on the minimise box of a map window
// that is not active minimises it, and the next click acts. A headless run opens a second map,
// cascades the two and saves the battle; the X run opens it, the back map not active.
TEST_F(XCloseBox, AQuickClickOnAnInactiveMapWindowsMinimiseBoxMinimisesItAndTheNextClickActs) {
    Step("the headless battle with two maps cascaded, saved");
    // The second map (the client's second child, id 3001) waited for before the two are cascaded,
    // and the save's line in the commentary before the program is left.
    WriteScript(BattleOpening()
                    .BothSidesThePersons()
                    .Then("wait-menu-enabled 226 120000\npause 1000\nclick " + std::to_string(kOpenMapX) + " " +
                          std::to_string(kToolbarY) + "\nwait-control 3001 \"Landscape View\" 120000\nmenu 104\npause 1000\n" +
                          "windows h-cascaded.txt\nmenu 226\nwait-window \"Save Game\"\nclick-control 10\n" + NamedAndOK("Save Game", "A") +
                          "wait-text 101 \"successfully\" 120000\nquit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    const std::vector<ShownWindow> windows = ReadWindows(File("h-cascaded.txt"));
    std::vector<ShownWindow> maps;
    const ShownWindow* client = nullptr;
    for (const ShownWindow& w : windows) {
        if (w.text == "Landscape View") maps.push_back(w);
        if (w.cls == "SUPERMDI") client = &w;
    }
    ASSERT_EQ(maps.size(), 2u) << "Open Map opened no second map";
    ASSERT_NE(client, nullptr);
    // Front first: the back map is the one not active. A caption's buttons lie inside its sizing
    // frame (4 pixels); the close box's corner, and the middle of the minimise box.
    const ShownWindow back = maps[1], front = maps[0];
    const auto closeBoxAt = [](const platform::ScreenImage& img, int left, int top) {
        const auto at = [&](int x, int y) { return img.At(left + x, top + y) & 0xFFFFFF; };
        return at(15, 13) == 0x000000 && at(1, 1) == 0xFFFFFF && at(2, 11) == 0xC0C0C0 && at(7, 6) == 0x000000 &&
               at(4, 3) == 0x000000 && at(11, 9) == 0x000000 && at(7, 3) == 0xC0C0C0;
    };
    const int backCloseLeft = back.right - 4 - 2 - 16, backCloseTop = back.top + 4 + 3;
    // The minimised bars along the bottom of the client area, 160 by 28, the first at its left.
    const int barTop = client->bottom - 28, barCloseLeft = client->left + 160 - 4 - 2 - 16;
    ASSERT_LT(back.top + 4 + 10, front.top) << "the back map's buttons are covered";

    ASSERT_TRUE(OpenSavedGame("a"));
    ASSERT_TRUE(WaitFor("x-maps.png", kSavedBattleShowsSeconds,
                        [&](const platform::ScreenImage& img) { return closeBoxAt(img, backCloseLeft, backCloseTop); }))
        << "the saved battle's back map showed no close box where it stood";
    ::usleep(1500000);  // the battle's own start settles
    Step("a quick click on the back map's minimise box");

    Do(At(back.right - 4 - 2 - 16 - 2 - 16 - 8, back.top + 4 + 10) + " click 1");
    EXPECT_TRUE(WaitFor("x-tapped.png", 30, [&](const platform::ScreenImage& img) {
        return closeBoxAt(img, barCloseLeft, barTop + 4 + 3) && !closeBoxAt(img, backCloseLeft, backCloseTop);
    })) << "the quick click did not minimise the map";
    Step("the next click, on the front map's minimise box");

    Do(At(front.right - 4 - 2 - 16 - 2 - 16 - 8, front.top + 4 + 10) + " click 1");
    EXPECT_TRUE(WaitFor("x-next.png", 30, [&](const platform::ScreenImage& img) {
        return closeBoxAt(img, barCloseLeft + 160, barTop + 4 + 3);
    })) << "the click after the quick click did nothing";
    Step("done");
}

} // namespace
} // namespace e2e
