// The real program, headless, hosting a network game: the lobby's Messages pane as a chat window.
// More lines are said than the pane shows; it shows the newest, and is read back with the keys
// and the wheel, its scroll bar showing where the view stands.
#include "tests/e2e/network_fixture.h"

#include <algorithm>

namespace e2e {
namespace {

class LobbyChat : public NetworkProgram {};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Pixels of a rectangle that differ between two pictures.
std::size_t DifferingIn(const platform::ScreenImage& a, const platform::ScreenImage& b, const Rect& r) {
    std::size_t n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (a.At(x, y) != b.At(x, y)) ++n;
    return n;
}

// Dark pixels (the arrows and frame of a scroll bar) in a rectangle.
std::size_t DarkIn(const platform::ScreenImage& img, const Rect& r) {
    std::size_t n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += (img.At(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
    return n;
}

TEST_F(LobbyChat, TheMessagesPaneShowsTheNewestLineAndScrollsBack) {
    std::string script = HostToLobby();
    for (int i = 1; i <= 8; ++i) script += SayInChat("L" + std::to_string(i), false) + "pause 200\n";
    script += R"(pause 1000
screenshot 1-newest.png
windows 1-newest.txt
click-control 106
key-down CONTROL
key HOME
key-up CONTROL
pause 500
screenshot 2-top.png
wheel-control 106 -1
pause 500
screenshot 3-wheel.png
wheel-control 106 1
pause 500
screenshot 4-wheel-back.png
key NEXT
pause 500
screenshot 5-page.png
key-down CONTROL
key END
key-up CONTROL
pause 500
screenshot 6-end.png
quit
)";
    Write(host, script);
    host.Start(HostEnvironment(), 300);
    host.Join();
    ASSERT_EQ(host.status, 0) << ReadAll(host.File("err.txt"));
    EXPECT_EQ(ReadAll(host.File("err.txt")), "");

    // The pane and the lines it holds.
    Rect pane;
    std::string said;
    bool inLobby = false, found = false;
    for (const ShownWindow& w : ReadWindows(host.File("1-newest.txt"))) {
        if (w.depth == 0) inLobby = w.text == "Connecting Other Players";
        else if (inLobby && w.id == 106) {
            pane = Rect{w.left, w.top, w.right, w.bottom};
            said = w.text;
            found = true;
        }
    }
    ASSERT_TRUE(found) << "no Messages pane in the lobby";
    for (int i = 1; i <= 8; ++i) EXPECT_NE(said.find("l" + std::to_string(i)), std::string::npos) << said;
    // The text beside the scroll bar, and the bar.
    const Rect text{pane.left + 2, pane.top + 2, pane.right - 2 - 16, pane.bottom - 2};
    const Rect bar{pane.right - 2 - 16, pane.top + 2, pane.right - 2, pane.bottom - 2};

    const platform::ScreenImage newest = Screenshot("1-newest.png");
    const platform::ScreenImage top = Screenshot("2-top.png");
    const platform::ScreenImage wheel = Screenshot("3-wheel.png");
    const platform::ScreenImage back = Screenshot("4-wheel-back.png");
    const platform::ScreenImage page = Screenshot("5-page.png");
    const platform::ScreenImage end = Screenshot("6-end.png");
    for (const platform::ScreenImage* img : {&newest, &top, &wheel, &back, &page, &end}) ASSERT_GT(img->width, pane.right);

    // A scroll bar with its two arrows.
    EXPECT_GT(DarkIn(newest, bar), 20u) << "no scroll bar";
    // The newest lines show, not the first ones: going to the top changes what the pane shows.
    EXPECT_GT(DifferingIn(newest, top, text), 100u) << "the pane did not show its newest line";
    // The wheel turns the view down and back up to the top.
    EXPECT_GT(DifferingIn(top, wheel, text), 100u) << "the wheel did not scroll";
    EXPECT_LT(DifferingIn(top, back, text), 20u) << "the wheel did not scroll back";
    // Page Down from the top, and Ctrl+End back to the newest line (the caret, now in the pane,
    // is the only difference).
    EXPECT_GT(DifferingIn(top, page, text), 100u) << "Page Down did not scroll";
    EXPECT_LT(DifferingIn(newest, end, text), 20u) << "Ctrl+End did not bring the newest line back";
    // The thumb shows where the view stands: at the top it is elsewhere than at the end.
    EXPECT_GT(DifferingIn(top, newest, bar), 20u);
}

} // namespace
} // namespace e2e
