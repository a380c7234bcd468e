// The frame restored and maximised by real clicks on its caption's boxes in a real window: SDL
// under an X server of the test's own (Xvfb), real X pointer events (xdotool), X pictures of the
// window (import), which shows the frame's area alone. A headless run opens Cedar Mountain (its map
// maximised), saves it, and takes the same steps with window lists and screenshots: where each
// window stands at each size. The X run opens the saved battle and clicks the frame's restore box
// (the commentary hidden meanwhile and shown again after), its maximise box, and the restore box
// again: at each size the window is the frame's size, the running commentary's close box is drawn
// inside it, and the maximised map's top-right corner (its overview map) stands at the client's,
// as the headless picture shows it.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/x_session.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace e2e {
namespace {

constexpr const char* kPickCedarMountain = "click-client \"Choose Scenario\" 159 118\n";
constexpr const char* kCaption = "Cedar Mountain - Turn 1";

const ShownWindow* Client(const std::vector<ShownWindow>& windows) {
    for (const ShownWindow& w : windows)
        if (w.cls == "SUPERMDI") return &w;
    return nullptr;
}

// The frame: the last window at depth 0.
const ShownWindow* Frame(const std::vector<ShownWindow>& windows) {
    const ShownWindow* frame = nullptr;
    for (const ShownWindow& w : windows)
        if (w.depth == 0) frame = &w;
    return frame;
}

// What the program's window shows of the screen: the frame's area.
struct Area {
    int left, top, right, bottom;
};
Area Shown(const ShownWindow& frame) {
    return Area{std::max(frame.left, 0), std::max(frame.top, 0), std::min(frame.right, 1024), std::min(frame.bottom, 768)};
}

// Whether a picture shows a close box with its top-left corner there (see map_window_chrome_test).
bool ShowsCloseBox(const platform::ScreenImage& img, int left, int top) {
    if (left < 0 || top < 0 || left + 16 > img.width || top + 14 > img.height) return false;
    const auto at = [&](int x, int y) { return img.At(left + x, top + y) & 0xFFFFFF; };
    return at(15, 13) == 0x000000 && at(1, 1) == 0xFFFFFF && at(2, 11) == 0xC0C0C0 && at(7, 6) == 0x000000 &&
           at(4, 3) == 0x000000 && at(11, 3) == 0x000000 && at(4, 9) == 0x000000 && at(11, 9) == 0x000000 &&
           at(7, 3) == 0xC0C0C0;
}

// The middle of the frame's second caption box (maximise, or restore when maximised), in the
// window's own pixels: inside the sizing frame (4 pixels), 2 apart, each 16 by 14.
POINT SecondBox(const ShownWindow& frame) {
    const Area a = Shown(frame);
    return POINT{frame.right - 4 - 2 - 16 - 2 - 16 + 8 - a.left, frame.top + 4 + 3 + 7 - a.top};
}

class XFrameSizes : public XProgramWindow {
protected:
    // X pictures of the window until one is `w` by `h` and `met` holds (up to `seconds`).
    bool WaitSized(const std::string& name, int w, int h, int seconds, const std::function<bool(const platform::ScreenImage&)>& met,
                   platform::ScreenImage& shot) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + File(name) + "' 2>/dev/null");
            if (platform::LoadPNG(File(name), shot) && shot.width == w && shot.height == h && met(shot)) return true;
            ::usleep(200000);
        }
        return false;
    }
};

// Pixels of the headless screenshot (screen pixels) and of the X picture (the frame's area from
// its corner) that differ in a box of screen pixels.
std::size_t DifferingShown(const platform::ScreenImage& screen, const platform::ScreenImage& shown, const Area& area, int l, int t,
                           int r, int b) {
    std::size_t n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) n += (screen.At(x, y) & 0xFFFFFF) != (shown.At(x - area.left, y - area.top) & 0xFFFFFF) ? 1 : 0;
    return n;
}

TEST_F(XFrameSizes, EveryWindowStaysInViewAsTheFrameIsRestoredAndMaximisedByRealClicks) {
    Step("the headless battle, saved, and the frame's sizes");
    // Saved, the frame's caption names the saved game.
    const std::string frame = std::string("\"") + kCaption + " (a)\"";
    WriteScript(BattleOpening()
                    .ScenarioOnMap(kPickCedarMountain)
                    .BothSidesThePersons()
                    .Caption(kCaption)
                    .Then("wait-menu-enabled 226 120000\nmenu 226\nwait-window \"Save Game\"\nclick-control 10\n" +
                          NamedAndOK("Save Game", "A") + "pause 2000\nwindows h1.txt\n" +
                          // The commentary hidden while the frame is restored, and shown again.
                          "menu 239\npause 500\nclick-caption " + frame + " restore\npause 1000\nmenu 239\n" +
                          "pause 1500\nwindows h2.txt\nscreenshot h2.png\n" +
                          "click-caption " + frame + " maximize\npause 1500\nwindows h3.txt\nscreenshot h3.png\n" +
                          "click-caption " + frame + " restore\npause 1500\nwindows h4.txt\nscreenshot h4.png\nquit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    ASSERT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");
    std::vector<ShownWindow> lists[5];
    for (int i = 1; i <= 4; ++i) {
        lists[i] = ReadWindows(File("h" + std::to_string(i) + ".txt"));
        ASSERT_NE(Frame(lists[i]), nullptr);
        ASSERT_NE(Client(lists[i]), nullptr);
        ASSERT_NE(Find(lists[i], "Running Commentary"), nullptr);
        ASSERT_NE(Find(lists[i], "Landscape View"), nullptr);
    }
    ASSERT_LT(Frame(lists[2])->right - Frame(lists[2])->left, 1024) << "the premise: restored, the frame is smaller";

    ASSERT_TRUE(OpenSavedGame("a"));
    // The battle is up once the commentary's close box shows in the maximised frame (where the
    // headless run left it, or where the smaller frame brought it, which it keeps).
    const auto commentaryBox = [&](const std::vector<ShownWindow>& list, const platform::ScreenImage& img) {
        const ShownWindow& c = *Find(list, "Running Commentary");
        const Area a = Shown(*Frame(list));
        return ShowsCloseBox(img, c.right - 4 - 2 - 16 - a.left, c.top + 4 + 3 - a.top);
    };
    platform::ScreenImage shot;
    ASSERT_TRUE(WaitSized("x-1.png", 1024, 768, 120, [&](const platform::ScreenImage& img) {
        return commentaryBox(lists[1], img) || commentaryBox(lists[3], img);
    }, shot)) << "the saved battle did not show";
    ::usleep(1500000);  // the battle's own start (the view, the active leader) settles

    // Each click on the frame's second caption box, then the picture at the size the headless run
    // gives: the commentary's close box drawn where the headless list has it, inside the window,
    // and the map's top-right corner (its overview) as the headless picture shows it.
    for (int i = 2; i <= 4; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        Step("a click on the frame's caption box, step " + std::to_string(i));
        const POINT box = SecondBox(*Frame(lists[i - 1]));
        // The first time, the commentary hidden meanwhile (Ctrl+C: Show Commentary) and shown
        // again: it comes into the smaller frame, as one that stayed up does.
        const std::string hideOrShow = " sleep 0.5 key --window " + window + " ctrl+c sleep 1";
        Do((i == 2 ? hideOrShow.substr(1) + " " : std::string()) + At(box.x, box.y) + " sleep 0.2 click 1" + (i == 2 ? hideOrShow : ""));
        const Area area = Shown(*Frame(lists[i]));
        const ShownWindow& client = *Client(lists[i]);
        const platform::ScreenImage headless = Screenshot("h" + std::to_string(i) + ".png");
        ASSERT_GT(headless.width, 0);
        // The overview: the client's top-right corner.
        const int l = client.right - 120, t = client.top + 4, r = client.right - 4, b = client.top + 90;
        const bool shown = WaitSized("x-" + std::to_string(i) + ".png", area.right - area.left, area.bottom - area.top, 60,
                                     [&](const platform::ScreenImage& img) {
                                         return commentaryBox(lists[i], img) &&
                                                DifferingShown(headless, img, area, l, t, r, b) < static_cast<std::size_t>((r - l) * (b - t) / 10);
                                     },
                                     shot);
        EXPECT_TRUE(shown) << "the window is not the frame's size, or its commentary or the map's corner is not where it stands";
        if (!shown) return;
        // Every window of the list inside the frame's area.
        for (const ShownWindow& w : lists[i]) {
            if (w.depth != 0 || &w == Frame(lists[i])) continue;
            SCOPED_TRACE(w.text);
            EXPECT_GE(w.left, area.left);
            EXPECT_GE(w.top, area.top);
            EXPECT_LE(w.right, area.right);
            EXPECT_LE(w.bottom, area.bottom);
        }
        const ShownWindow& map = *Find(lists[i], "Landscape View");
        EXPECT_EQ(map.right, client.right + 4) << "the maximised map does not fill its client";
        EXPECT_EQ(map.bottom, client.bottom + 4);
    }
    Step("done");
}

} // namespace
} // namespace e2e
