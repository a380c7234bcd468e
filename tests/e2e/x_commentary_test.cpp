// The running commentary in a real window: SDL under an X server of the test's own (Xvfb), real X
// pointer events and keys (xdotool), X pictures of the window (import). A headless run first
// plays into a battle and saves it under one name after another, so that the commentary says more
// than it shows; the X run opens that saved game, drags the commentary's thumb to the top with
// the button held at a hand's pace, clicks into the text (its caption is the active one) and
// scrolls it back down with End.
#include "tests/e2e/battle_fixture.h"
#include "tests/e2e/x_session.h"

#include <functional>
#include <string>
#include <unistd.h>

namespace e2e {
namespace {

class XCommentary : public XProgramWindow {};

TEST_F(XCommentary, TheThumbDragsAndTheTextTakesTheKeysInARealWindow) {
    Step("the headless battle, saved under many names");
    std::string saves;
    for (char c = 'A'; c <= 'P'; ++c)
        saves += "menu 227\nwait-window \"Save Game\"\nclick-control 10\n" + NamedAndOK("Save Game", std::string(1, c));
    WriteScript(std::string(kBothSidesOpen) + saves + "pause 1000\nwindows h-battle.txt\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    const std::vector<ShownWindow> battle = ReadWindows(File("h-battle.txt"));
    const ShownWindow* frame = nullptr;
    ShownWindow commentary, rich;
    bool found = false;
    for (const ShownWindow& w : battle) {
        if (w.depth == 0) frame = w.text == "Running Commentary" ? &w : nullptr;
        else if (frame && w.cls == "RichEdit" && !found) {
            commentary = *frame;
            rich = w;
            found = true;
        }
    }
    ASSERT_TRUE(found) << "no commentary in the headless battle";

    ASSERT_TRUE(OpenSavedGame("p"));

    // The text area left of the bar; the bar's middle; the caption strip.
    const int l = rich.left + 4, t = rich.top + 4, r = rich.right - 22, b = rich.bottom - 4;
    const int barX = rich.right - 10;
    const auto navy = [&](const platform::ScreenImage& img) {
        std::size_t n = 0;
        for (int y = commentary.top + 4; y < commentary.top + 18; ++y)
            for (int x = commentary.left + 4; x < commentary.right - 4; ++x) n += (img.At(x, y) & 0xFFFFFF) == 0x000080 ? 1 : 0;
        return n;
    };
    platform::ScreenImage atEnd;
    // The commentary is up once its text area is mostly white paper with some text on it.
    const auto shown = [&](const platform::ScreenImage& img) {
        std::size_t white = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) white += (img.At(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        return white * 2 > static_cast<std::size_t>((r - l) * (b - t)) && ColoursIn(img, l, (t + b) / 2, r, b) > 1;
    };
    ASSERT_TRUE(WaitFor("x-opened.png", 120, [&](const platform::ScreenImage& img) {
        atEnd = img;
        return shown(img) && navy(img) == 0;
    })) << "the saved battle's commentary was not shown";
    ::usleep(1500000);  // the battle's own start (the view, the active leader) settles
    ASSERT_TRUE(WaitFor("x-opened.png", 20, [&](const platform::ScreenImage& img) {
        atEnd = img;
        return shown(img);
    }));
    Step("the battle is open; dragging the commentary's thumb to the top");

    // The thumb stands at the bottom of the track: pressed there, moved to the top, released, at
    // a hand's pace.
    Do(At(barX, rich.bottom - 22) + " mousedown 1 sleep 0.3 " + At(barX, rich.top + 60) + " sleep 0.3 " + At(barX, rich.top + 2) +
       " sleep 0.3 mouseup 1");
    platform::ScreenImage atTop;
    EXPECT_TRUE(WaitFor("x-dragged.png", 20, [&](const platform::ScreenImage& img) {
        atTop = img;
        return Differing(atEnd, img, l, t, r, b) > 0 && shown(img);
    })) << "the drag did not scroll the commentary";
    Step("a click into the text; End");

    Do(At((l + r) / 2, (t + b) / 2) + " click 1");
    EXPECT_TRUE(WaitFor("x-active.png", 20, [&](const platform::ScreenImage& img) { return navy(img) > 100; }))
        << "the commentary's caption is not the active one";
    Do("key --window " + window + " End");
    EXPECT_TRUE(WaitFor("x-end.png", 20, [&](const platform::ScreenImage& img) {
        return Differing(atEnd, img, l, t, r, b) == 0;
    })) << "End did not bring the last lines back";
    Step("a click on the map; Home and the arrows");

    // The map takes the keys back: the commentary's caption goes grey, Home scrolls nothing of it,
    // and an arrow scrolls the map.
    platform::ScreenImage mapBefore;
    const int mapX = 200, mapY = 300;
    Do(At(mapX, mapY) + " click 1");
    EXPECT_TRUE(WaitFor("x-map.png", 20, [&](const platform::ScreenImage& img) {
        mapBefore = img;
        return navy(img) == 0;
    })) << "the commentary's caption stayed active after a click on the map";
    Do("key --window " + window + " Home Right Right Right");
    EXPECT_TRUE(WaitFor("x-map-keys.png", 20, [&](const platform::ScreenImage& img) {
        // A scrolled map moves nearly every pixel; a flag or a figure at play moves a few.
        return Differing(mapBefore, img, 20, 120, 600, 500) > 580u * 380u / 3;
    })) << "the arrows did not scroll the map";
    platform::ScreenImage last;
    ASSERT_TRUE(WaitFor("x-map-keys.png", 5, [&](const platform::ScreenImage& img) {
        last = img;
        return true;
    }));
    EXPECT_EQ(Differing(atEnd, last, l, t, r, b), 0u) << "Home reached the commentary";
    Step("done");
}

} // namespace
} // namespace e2e
