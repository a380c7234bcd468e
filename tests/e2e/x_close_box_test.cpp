// The running commentary's close box in a real window: SDL under an X server of the test's own
// (Xvfb), real X pointer events and keys (xdotool), X pictures of the window (import). A headless
// run plays into a battle and saves it; the X run opens it, finds the close box drawn at the right
// end of the commentary's caption (a raised grey square with a black X), clicks it: the commentary
// goes and the map shows where it stood; Ctrl+C brings it back, and Alt+F4 in it puts it away again.
#include "tests/e2e/x_session.h"

#include <string>
#include <unistd.h>

namespace e2e {
namespace {

class XCloseBox : public XProgramWindow {};

TEST_F(XCloseBox, TheCommentarysCloseBoxIsClickedInARealWindow) {
    Step("the headless battle, saved");
    WriteScript(std::string(kBothSidesOpen) + SaveGameAs("A") + "pause 1000\nwindows h-battle.txt\nscreenshot h-battle.png\nquit\n");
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
    ASSERT_TRUE(WaitFor("x-shown.png", 120, [&](const platform::ScreenImage& img) {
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

} // namespace
} // namespace e2e
