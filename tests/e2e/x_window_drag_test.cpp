// Windows moved by their captions and sized by their borders in a real window: SDL under an X
// server of the test's own (Xvfb), real X pointer events (xdotool: the button pressed, the pointer
// moved at a hand's pace, released), X pictures of the window (import). A headless run plays into
// a battle, restores its map window and saves it, and shows where the windows stand; the X run
// opens the saved game and drags the running commentary by its caption, sizes it by its corner,
// drags the restored map window by its caption within the frame, and the Save Game dialog by
// its caption (Escape during that drag puts it back and leaves the dialog up); then takes the map
// window to each edge of the client, in the maximised and in the restored frame, and back by what
// shows of its caption.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/x_session.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <unistd.h>

namespace e2e {
namespace {

class XWindowDrag : public XProgramWindow {
protected:
    // The button pressed at one point and released at another, the pointer taken there in
    // steps with the button held.
    void Drag(int fromX, int fromY, int dx, int dy) const {
        std::string steps = At(fromX, fromY) + " sleep 0.2 mousedown 1 sleep 0.2";
        for (int i = 1; i <= 4; ++i) steps += " " + At(fromX + dx * i / 4, fromY + dy * i / 4) + " sleep 0.15";
        Do(steps + " sleep 0.2 mouseup 1");
    }
    // X pictures of the window, whatever its size (the frame restored is smaller than the
    // screen), until `met` holds for one (up to `seconds`); the last is kept as `name`.
    bool WaitShown(const std::string& name, int seconds, const std::function<bool(const platform::ScreenImage&)>& met) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + File(name) + "' 2>/dev/null");
            platform::ScreenImage shot;
            if (platform::LoadPNG(File(name), shot) && shot.width > 0 && met(shot)) return true;
            ::usleep(200000);
        }
        return false;
    }
};

constexpr std::uint32_t kNavy = 0x000080;

// The active caption's navy in a strip of a picture.
std::size_t NavyIn(const platform::ScreenImage& img, int left, int top, int right, int bottom) {
    std::size_t n = 0;
    for (int y = std::max(top, 0); y < bottom && y < img.height; ++y)
        for (int x = std::max(left, 0); x < right && x < img.width; ++x) n += (img.At(x, y) & 0xFFFFFF) == kNavy ? 1 : 0;
    return n;
}

// The longest run of the active caption's navy along a row of a picture, and its middle: a
// caption that shows, where a press takes its window. Rows of the frame's own caption (the top
// 30) are passed over.
int NavyRun(const platform::ScreenImage& img, POINT* middle) {
    int best = 0;
    for (int y = 30; y < img.height; ++y) {
        int run = 0;
        for (int x = 0; x < img.width; ++x) {
            run = (img.At(x, y) & 0xFFFFFF) == kNavy ? run + 1 : 0;
            if (run > best) {
                best = run;
                *middle = POINT{x - run / 2, y};
            }
        }
    }
    return best;
}

// The white paper of a text in a rectangle of a picture.
std::size_t WhiteIn(const platform::ScreenImage& img, int left, int top, int right, int bottom) {
    std::size_t n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += (img.At(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
    return n;
}

TEST_F(XWindowDrag, TheCommentaryTheMapWindowAndADialogMoveByTheirCaptionsInARealWindow) {
    Step("the headless battle, its map window restored, saved");
    // Save Game from the menu.
    WriteScript(std::string(kBothSidesOpen) + "click-caption \"Landscape View\" restore\npause 500\n" +
                "menu 227\nwait-window \"Save Game\"\nclick-control 10\n" + NamedAndOK("Save Game", "A") +
                "pause 1000\nwindows h-battle.txt\nmenu 227\nwait-window \"Save Game\"\n"
                "pause 500\nwindows h-dialog.txt\nclick-control 2\nwait-gone \"Save Game\"\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    const std::vector<ShownWindow> battle = ReadWindows(File("h-battle.txt"));
    const ShownWindow* commentaryAt = Find(battle, "Running Commentary");
    ASSERT_NE(commentaryAt, nullptr) << "no commentary in the headless battle";
    const ShownWindow commentary = *commentaryAt;
    const ShownWindow* mapAt = nullptr;
    for (const ShownWindow& w : battle)
        if (w.text == "Landscape View" && !mapAt) mapAt = &w;
    ASSERT_NE(mapAt, nullptr) << "no map window in the headless battle";
    const ShownWindow map = *mapAt;
    ASSERT_LT(map.right - map.left, 900) << "the map window was not restored";
    const std::vector<ShownWindow> dialogs = ReadWindows(File("h-dialog.txt"));
    const ShownWindow* dialogAt = Find(dialogs, "Save Game");
    ASSERT_NE(dialogAt, nullptr) << "no Save Game dialog in the headless run";
    const ShownWindow dialog = *dialogAt;

    ASSERT_TRUE(OpenSavedGame("a"));
    // The commentary is up once its text's paper shows.
    const auto paper = [](const platform::ScreenImage& img, int l, int t, int r, int b) {
        return WhiteIn(img, l + 10, t + 30, r - 30, b - 10) * 2 > static_cast<std::size_t>((r - l - 40) * (b - t - 40));
    };
    ASSERT_TRUE(WaitFor("x-opened.png", 120, [&](const platform::ScreenImage& img) {
        return paper(img, commentary.left, commentary.top, commentary.right, commentary.bottom);
    })) << "the saved battle's commentary was not shown";
    ::usleep(1500000);  // the battle's own start (the view, the active leader) settles

    Step("the commentary dragged by its caption");
    const int dx = -300, dy = -200;
    const int l = commentary.left + dx, t = commentary.top + dy, r = commentary.right + dx, b = commentary.bottom + dy;
    Drag(commentary.left + 40, commentary.top + 4 + 10, dx, dy);
    EXPECT_TRUE(WaitFor("x-commentary-moved.png", 30, [&](const platform::ScreenImage& img) {
        return NavyIn(img, l + 30, t + 6, r - 60, t + 20) > 1000 && paper(img, l, t, r, b) &&
               // Where it stood, beyond its new place: no paper.
               WhiteIn(img, r + 10, b + 10, commentary.right - 30, commentary.bottom - 10) * 4 <
                   static_cast<std::size_t>((commentary.right - 40 - r) * (commentary.bottom - 20 - b));
    })) << "the commentary did not follow its caption";

    Step("the commentary sized by its corner");
    const int grow = 120, taller = 80;
    Drag(r - 2, b - 2, grow, taller);
    EXPECT_TRUE(WaitFor("x-commentary-sized.png", 30, [&](const platform::ScreenImage& img) {
        // The text's paper reaches into what the corner added.
        return WhiteIn(img, r, b - 20, r + grow - 40, b + taller - 20) * 2 > static_cast<std::size_t>((grow - 40) * taller);
    })) << "the commentary's text did not grow with its corner";

    Step("the restored map window dragged by its caption");
    const int mx = 60, my = 40;
    Drag(map.left + 40, map.top + 4 + 10, mx, my);
    EXPECT_TRUE(WaitFor("x-map-moved.png", 30, [&](const platform::ScreenImage& img) {
        // Its caption, active now, at the new place; none in the rows above it where it stood.
        return NavyIn(img, map.left + mx + 30, map.top + my + 6, map.left + mx + 200, map.top + my + 20) > 1000 &&
               NavyIn(img, map.left + 30, map.top + 6, map.left + 200, map.top + 20) == 0;
    })) << "the map window did not follow its caption";

    Step("the Save Game dialog dragged by its caption");
    // Game, Save As, by their underlined letters.
    Do("key --window " + window + " alt+g");
    ::usleep(500000);
    Do("key --window " + window + " a");
    ASSERT_TRUE(WaitFor("x-dialog.png", 30, [&](const platform::ScreenImage& img) {
        return NavyIn(img, dialog.left + 30, dialog.top + 6, dialog.right - 40, dialog.top + 18) > 500;
    })) << "no Save Game dialog where the headless run showed it";
    const int ddx = 120, ddy = 90;
    Drag(dialog.left + 40, dialog.top + 1 + 10, ddx, ddy);
    EXPECT_TRUE(WaitFor("x-dialog-moved.png", 30, [&](const platform::ScreenImage& img) {
        return NavyIn(img, dialog.left + ddx + 30, dialog.top + ddy + 6, dialog.right + ddx - 40, dialog.top + ddy + 18) > 500 &&
               NavyIn(img, dialog.left + 30, dialog.top + 6, dialog.right - 40, dialog.top + 18) == 0;
    })) << "the dialog did not follow its caption";

    Step("Escape during the dialog's drag: the drag's, not the dialog's");
    Do(At(dialog.left + ddx + 40, dialog.top + ddy + 1 + 10) + " sleep 0.2 mousedown 1 sleep 0.2 " +
       At(dialog.left + ddx + 100, dialog.top + ddy + 60) + " sleep 0.3 key --window " + window + " Escape sleep 0.3 " +
       At(dialog.left + ddx + 140, dialog.top + ddy + 90) + " sleep 0.2 mouseup 1");
    ::usleep(800000);
    EXPECT_TRUE(WaitFor("x-dialog-escaped.png", 30, [&](const platform::ScreenImage& img) {
        return NavyIn(img, dialog.left + ddx + 30, dialog.top + ddy + 6, dialog.right + ddx - 40, dialog.top + ddy + 18) > 500;
    })) << "the dialog was cancelled, or not put back where the drag took it from";
    Do("key --window " + window + " Escape");

    // The map window taken to each edge of the client, in the maximised frame and in the restored
    // one (where the commentary stands over part of it): each time some of its caption, active
    // navy, shows where nothing covers it, and a drag from there brings it back.
    const ShownWindow* frameAt = nullptr;
    for (const ShownWindow& w : battle)
        if (w.depth == 0) frameAt = &w;
    ASSERT_NE(frameAt, nullptr);
    const ShownWindow frame = *frameAt;
    int edges = 0;
    for (const char* size : {"maximised", "restored"}) {
        if (std::string(size) == "restored") {
            Step("the frame restored by its caption's box");
            Do(At(frame.right - 4 - 2 - 16 - 2 - 16 + 8, frame.top + 4 + 3 + 7) + " sleep 0.2 click 1");
            ASSERT_TRUE(WaitShown("x-restored.png", 30, [&](const platform::ScreenImage& img) { return img.width < 1000; }))
                << "the frame was not restored";
            ::usleep(1000000);
        }
        for (const auto& [edge, fx, fy] : {std::tuple<const char*, int, int>{"the right", 1000, 1}, {"the bottom", 1, 1000},
                                            {"the lower right", 1000, 1000}, {"the left", -1000, 1}, {"the top", 1, -1000}}) {
            SCOPED_TRACE(std::string(size) + ", " + edge);
            Step(std::string("the map window to ") + edge + " (" + size + ")");
            const std::string shotName = std::string("x-map-") + size + "-" + std::to_string(++edges) + ".png";
            platform::ScreenImage img;
            POINT take{};
            ASSERT_TRUE(WaitShown("x-map-before.png", 30, [&](const platform::ScreenImage& shot) {
                img = shot;
                return NavyRun(shot, &take) >= 24;
            })) << "the map window's caption cannot be found to take";
            // The pointer taken as far toward the edge as the window reaches.
            const int toX = fx > 0 ? img.width - 3 : fx < 0 ? 2 : take.x;
            const int toY = fy > 0 ? img.height - 3 : fy < 0 ? 2 : take.y;
            Drag(take.x, take.y, toX - take.x, toY - take.y);
            POINT there{};
            EXPECT_TRUE(WaitShown(shotName, 30, [&](const platform::ScreenImage& shot) {
                return NavyRun(shot, &there) >= 24 && (there.x != take.x || there.y != take.y);
            })) << "no caption left to take the map window by";
            // And back toward the middle by what shows of it.
            Drag(there.x, there.y, img.width / 2 - there.x, img.height / 3 - there.y);
            EXPECT_TRUE(WaitShown("x-map-back.png", 30, [&](const platform::ScreenImage& shot) {
                POINT back{};
                return NavyRun(shot, &back) >= 24 && std::abs(back.y - img.height / 3) < 12;
            })) << "the map window did not come back by its caption";
        }
    }
    Step("done");
}

} // namespace
} // namespace e2e
