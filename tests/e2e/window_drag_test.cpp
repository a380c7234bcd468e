// The running commentary moved by its caption and sized by its corner in the real program,
// headless with an input script that presses, moves and releases the mouse where a person would:
// it follows the drag (its caption and text show at the new place, the map where it stood), its
// text follows its size, Escape during a drag puts it back, and the next start opens it where and
// as large as it was left.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <fstream>
#include <string>

namespace e2e {
namespace {

class WindowDrag : public RealProgram {
protected:
    void KeepCommentaryAt(int x, int y, int w, int h) const { WriteKeptCommentaryPlacement(root + "/home", x, y, w, h); }
    static std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
};

// Where a window of the list and its text control (the first RichEdit inside it) stand.
struct Placed {
    ShownWindow window, text;
    bool found = false;
};
Placed CommentaryIn(const std::vector<ShownWindow>& windows) {
    Placed p;
    bool in = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) {
            in = w.text == "Running Commentary";
            if (in) p.window = w;
        } else if (in && w.cls == "RichEdit" && !p.found) {
            p.text = w;
            p.found = true;
        }
    }
    return p;
}

constexpr std::uint32_t kNavy = 0x000080;

// Bare black in the band between the bottom of the window's text and its frame.
std::size_t BareBelowText(const platform::ScreenImage& img, const Placed& p) {
    std::size_t bare = 0;
    for (int y = p.text.bottom + 1; y < p.window.bottom - 5; ++y)
        for (int x = p.window.left + 6; x < p.window.right - 6; ++x) bare += (img.At(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
    return bare;
}

// The active caption's navy in a strip of a picture (screen pixels).
std::size_t NavyIn(const platform::ScreenImage& img, int left, int top, int right, int bottom) {
    std::size_t n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += (img.At(x, y) & 0xFFFFFF) == kNavy ? 1 : 0;
    return n;
}

TEST_F(WindowDrag, TheCommentaryMovesByItsCaptionAndSizesByItsCornerAndOpensThereNextTime) {
    // Where it stood: its caption from 4 pixels in (the sizing border) and 20 high.
    const int x = 560, y = 380, w = 400, h = 260;
    const int dx = -300, dy = -200, grow = 80, taller = 60;
    KeepCommentaryAt(x, y, w, h);
    const int cx = x + 60, cy = y + 4 + 10;
    const int right = x + dx + w, bottom = y + dy + h;
    WriteScript(std::string(kBothSidesOpen) + "pause 500\nwindows 1-open.txt\nscreenshot 1-open.png\n"
                // By the caption, at a hand's pace.
                "press " + At(cx, cy) + "\npause 100\nmove " + At(cx + dx / 2, cy + dy / 2) + "\npause 100\n"
                "move " + At(cx + dx, cy + dy) + "\npause 100\nrelease " + At(cx + dx, cy + dy) + "\n"
                "pause 300\nwindows 2-moved.txt\nscreenshot 2-moved.png\n"
                // By the bottom-right corner of its sizing border.
                "press " + At(right - 2, bottom - 2) + "\npause 100\nmove " + At(right - 2 + grow / 2, bottom - 2 + taller / 2) +
                "\npause 100\nmove " + At(right - 2 + grow, bottom - 2 + taller) + "\npause 100\nrelease " +
                At(right - 2 + grow, bottom - 2 + taller) + "\npause 300\nwindows 3-sized.txt\nscreenshot 3-sized.png\n"
                // Taken by its caption again, and Escape pressed before the release.
                "press " + At(cx + dx, cy + dy) + "\npause 100\nmove " + At(cx + dx + 150, cy + dy + 100) + "\npause 100\n"
                "windows 3-held.txt\nkey escape\npause 100\nmove " + At(cx + dx + 200, cy + dy + 150) + "\npause 100\nrelease " +
                At(cx + dx + 200, cy + dy + 150) + "\npause 300\nwindows 3-escaped.txt\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");

    const Placed open = CommentaryIn(ReadWindows(File("1-open.txt")));
    ASSERT_TRUE(open.found) << "no commentary in the battle";
    ASSERT_EQ(open.window.left, x);
    ASSERT_EQ(open.window.top, y);
    ASSERT_EQ(open.window.right - open.window.left, w);
    ASSERT_EQ(open.window.bottom - open.window.top, h);

    const Placed moved = CommentaryIn(ReadWindows(File("2-moved.txt")));
    ASSERT_TRUE(moved.found);
    EXPECT_EQ(moved.window.left, x + dx);
    EXPECT_EQ(moved.window.top, y + dy);
    EXPECT_EQ(moved.window.right - moved.window.left, w);
    EXPECT_EQ(moved.window.bottom - moved.window.top, h);
    EXPECT_EQ(moved.text.left - moved.window.left, open.text.left - open.window.left);

    // What a person sees: the caption, active since the press on it, and the text's white paper at
    // the new place; where the commentary stood (clear of its new place), no caption and no paper.
    const platform::ScreenImage before = Screenshot("1-open.png"), after = Screenshot("2-moved.png");
    ASSERT_GT(after.width, 0);
    EXPECT_GT(NavyIn(after, x + dx + 30, y + dy + 6, x + dx + w - 60, y + dy + 20), 1000u) << "no caption at the new place";
    const auto white = [](const platform::ScreenImage& img, int l, int t, int r, int b) {
        std::size_t n = 0;
        for (int yy = t; yy < b; ++yy)
            for (int xx = l; xx < r; ++xx) n += (img.At(xx, yy) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        return n;
    };
    const int area = (moved.text.right - moved.text.left - 30) * (moved.text.bottom - moved.text.top - 10);
    EXPECT_GT(white(after, moved.text.left + 5, moved.text.top + 5, moved.text.right - 25, moved.text.bottom - 5) * 3,
              static_cast<std::size_t>(area)) << "no text paper at the new place";
    // The old place's lower right part lies beyond the new window.
    const int oldL = x + dx + w + 4, oldT = y + dy + h + 4;
    EXPECT_LT(white(after, oldL, oldT, x + w - 25, y + h - 5) * 4, white(before, oldL, oldT, x + w - 25, y + h - 5))
        << "the commentary still shows where it stood";

    const Placed sized = CommentaryIn(ReadWindows(File("3-sized.txt")));
    ASSERT_TRUE(sized.found);
    EXPECT_EQ(sized.window.left, x + dx);
    EXPECT_EQ(sized.window.top, y + dy);
    EXPECT_EQ(sized.window.right - sized.window.left, w + grow);
    EXPECT_EQ(sized.window.bottom - sized.window.top, h + taller);
    // The text follows the window's size.
    EXPECT_EQ(sized.text.right - sized.text.left, moved.text.right - moved.text.left + grow);
    EXPECT_EQ(sized.text.bottom - sized.text.top, moved.text.bottom - moved.text.top + taller);
    const platform::ScreenImage bigger = Screenshot("3-sized.png");
    EXPECT_GT(white(bigger, sized.text.right - 25 - grow / 2, sized.text.bottom - 5 - taller / 2, sized.text.right - 25,
                    sized.text.bottom - 5) * 2,
              static_cast<std::size_t>(grow / 2 * taller / 2)) << "the text's paper did not grow with the window";
    // The window's own art reaches its new edges: no bare black below the text.
    EXPECT_EQ(BareBelowText(bigger, sized), 0u) << "the sized window shows bare edges";
    EXPECT_EQ(BareBelowText(before, open), 0u) << "the window opened at its kept size shows bare edges";

    // Escape during a drag ends it with the window back where it was taken from, and the pointer
    // and the release afterwards take it nowhere.
    const Placed held = CommentaryIn(ReadWindows(File("3-held.txt")));
    ASSERT_TRUE(held.found);
    EXPECT_EQ(held.window.left, x + dx + 150) << "the premise: the commentary follows the second drag";
    const Placed escaped = CommentaryIn(ReadWindows(File("3-escaped.txt")));
    ASSERT_TRUE(escaped.found) << "the commentary went with the Escape";
    EXPECT_EQ(escaped.window.left, x + dx);
    EXPECT_EQ(escaped.window.top, y + dy);
    EXPECT_EQ(escaped.window.right - escaped.window.left, w + grow);
    EXPECT_EQ(escaped.window.bottom - escaped.window.top, h + taller);

    // The next start opens it where, and as large as, it was left.
    WriteScript(std::string(kBothSidesOpen) + "pause 500\nwindows 4-again.txt\nscreenshot 4-again.png\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    const Placed again = CommentaryIn(ReadWindows(File("4-again.txt")));
    ASSERT_TRUE(again.found);
    EXPECT_EQ(again.window.left, x + dx);
    EXPECT_EQ(again.window.top, y + dy);
    EXPECT_EQ(again.window.right - again.window.left, w + grow);
    EXPECT_EQ(again.window.bottom - again.window.top, h + taller);
    EXPECT_EQ(BareBelowText(Screenshot("4-again.png"), again), 0u) << "the window opened at its kept size shows bare edges";
}

} // namespace
} // namespace e2e
