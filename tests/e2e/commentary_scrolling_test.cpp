// The running commentary of a battle worked as a person works it, in the real program: its
// scroll bar held on the track (with the pointer taken off the bar and out of the window
// meanwhile), its thumb dragged, the keys it takes once clicked (with its caption then the
// active one) and the wheel; whatever is done, it never shows less than a full page of text.
#include "tests/e2e/battle_fixture.h"

#include <string>

namespace e2e {
namespace {

class CommentaryScrolling : public RealProgram {};

// The battle saved under 26 names, "a" to "z": each save tells the commentary, so that it holds
// more lines (each its own) than it shows, the newest at its bottom; and the Save Game list then
// holds more saves than it shows.
std::string ManyLines() {
    std::string s;
    for (char c = 'A'; c <= 'Z'; ++c)
        s += "menu 227\nwait-window \"Save Game\"\nclick-control 10\n" + NamedAndOK("Save Game", std::string(1, c));
    return s + "pause 1500\n";
}

constexpr std::uint32_t kNavy = 0x000080;

// How many pixels of a caption strip are the active caption's navy.
std::size_t NavyIn(const platform::ScreenImage& img, const ShownWindow& w) {
    std::size_t n = 0;
    for (int y = w.top + 4; y < w.top + 18; ++y)
        for (int x = w.left + 4; x < w.right - 4; ++x) n += (img.At(x, y) & 0xFFFFFF) == kNavy ? 1 : 0;
    return n;
}

TEST_F(CommentaryScrolling, TheBarTheKeysAndTheWheelMoveItAndItNeverRunsPastItsEnd) {
    const std::string held = "pause 100\n";
    WriteScript(std::string(kBothSidesOpen) + ManyLines() +
                "windows 1-end.txt\nscreenshot 1-end.png\n"
                // Held on the track near its top: a page at once; nothing while the pointer is off
                // the bar; on to the top once it is back.
                "press-control 101 -8 24\n" + held + "move-control 101 -200 24\npause 2000\nscreenshot 2-paused.png\n"
                "move-control 101 -8 24\npause 4000\nrelease-control 101 -8 24\npause 300\nscreenshot 3-top.png\n"
                // Held near its bottom with the pointer out of the window for a while: it stops at
                // the last page.
                "press-control 101 -8 -24\n" + held + "move 300 400\npause 2000\nmove-control 101 -8 -24\npause 5000\n"
                "release-control 101 -8 -24\npause 300\nscreenshot 4-end.png\n"
                // The thumb, at the bottom now, dragged to the top.
                "press-control 101 -8 -20\nmove-control 101 -8 80\nmove-control 101 -8 1\npause 300\n"
                "screenshot 5-dragged.png\nrelease-control 101 -8 1\n"
                // Clicked: the keys scroll it.
                "click-control 101\npause 500\nscreenshot 6-active.png\nkey END\npause 300\nscreenshot 7-end.png\n"
                "key HOME\npause 300\nscreenshot 8-home.png\n"
                "wheel-control 101 -1\npause 300\nscreenshot 9-wheel.png\n"
                // A click on the map takes the keys back to it.
                "click 300 400\npause 500\nscreenshot 10-map.png\n"
                // The Save Game list: one click on its down arrow, above its horizontal bar (Save As
                // chosen once the click's march, if it ordered one, is over, as a person would).
                "wait-menu-enabled 227 60000\nmenu 227\nwait-window \"Save Game\"\npause 500\nwindows 11-list.txt\nscreenshot 11-list.png\n"
                "press-control 11 -10 -26\nrelease-control 11 -10 -26\npause 500\nscreenshot 12-down.png\n"
                "click-control 2\nwait-gone \"Save Game\"\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");

    const std::vector<ShownWindow> windows = ReadWindows(File("1-end.txt"));
    const ShownWindow* frame = nullptr;
    const ShownWindow* text = nullptr;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) frame = w.text == "Running Commentary" ? &w : nullptr;
        else if (frame && w.cls == "RichEdit") text = &w;
        if (text) break;
    }
    ASSERT_NE(text, nullptr) << "no commentary shown";
    const ShownWindow commentary = *frame;
    const std::string said = CommentaryText(windows);
    ASSERT_NE(said.find("Saved \"z\" successfully."), std::string::npos) << said;
    // The text area, left of the bar.
    const int l = text->left + 2, t = text->top + 2, r = text->right - 20, b = text->bottom - 2;
    const auto shot = [&](const char* name) { return Screenshot(name); };
    const platform::ScreenImage end = shot("1-end.png"), paused = shot("2-paused.png"), top = shot("3-top.png"),
                                endAgain = shot("4-end.png"), dragged = shot("5-dragged.png"),
                                active = shot("6-active.png"), endKey = shot("7-end.png"), home = shot("8-home.png"),
                                wheel = shot("9-wheel.png"), map = shot("10-map.png");
    ASSERT_GT(end.width, 0);
    // Text in every view: a few colours in its lower half, not a blank page.
    for (const platform::ScreenImage* img : {&end, &paused, &top, &endAgain, &dragged, &endKey, &home, &wheel})
        EXPECT_GT(ColoursIn(*img, l, (t + b) / 2, r, b), 1u) << "a blank page";
    EXPECT_GT(Differing(end, paused, l, t, r, b), 0u) << "the first page";
    EXPECT_GT(Differing(paused, top, l, t, r, b), 0u) << "the paging went on with the pointer back";
    EXPECT_EQ(Differing(end, endAgain, l, t, r, b), 0u) << "paged past the last page";
    EXPECT_EQ(Differing(top, dragged, l, t, r, b), 0u) << "the thumb dragged to the top";
    EXPECT_EQ(Differing(end, endKey, l, t, r, b), 0u) << "End";
    EXPECT_EQ(Differing(top, home, l, t, r, b), 0u) << "Home";
    EXPECT_GT(Differing(home, wheel, l, t, r, b), 0u) << "the wheel";
    // The caption: active once the commentary is clicked, not before nor after the map's click.
    EXPECT_EQ(NavyIn(end, commentary), 0u);
    EXPECT_GT(NavyIn(active, commentary), 100u) << "the commentary's caption is not the active one";
    EXPECT_EQ(NavyIn(map, commentary), 0u);

    // The list's rows moved up by one row: what showed in its second row shows in its first.
    const std::vector<ShownWindow> dialog = ReadWindows(File("11-list.txt"));
    const ShownWindow* list = nullptr;
    for (const ShownWindow& w : dialog)
        if (w.depth > 0 && w.id == 11) list = &w;
    ASSERT_NE(list, nullptr);
    const platform::ScreenImage before = shot("11-list.png"), after = shot("12-down.png");
    constexpr int kRow = 13;
    const int x0 = list->left + 4, x1 = list->right - 22, y0 = list->top + 3;
    ASSERT_GT(ColoursIn(before, x0, y0 + kRow, x1, y0 + 4 * kRow), 1u) << "no rows shown";
    EXPECT_GT(Differing(before, after, x0, y0, x1, y0 + 3 * kRow), 0u) << "the list did not move";
    std::size_t shifted = 0;
    for (int y = y0; y < y0 + 3 * kRow; ++y)
        for (int x = x0; x < x1; ++x) shifted += before.At(x, y + kRow) != after.At(x, y) ? 1 : 0;
    EXPECT_EQ(shifted, 0u) << "the down arrow moved the list by more or less than one row";
}

} // namespace
} // namespace e2e
