// The Close Battle question over a battle in a real window: SDL under an X server of the test's
// own (Xvfb), real X pointer events and keys (xdotool), X pictures of the window (import). A
// headless run saves the battle and notes where the commentary and the question stand; the X run
// opens the saved battle, asks to close it, and then: thousands of moves over the map and through
// its edge band, a rest in the band, a click in the commentary and Escape. The map scrolls nothing
// under the question, the question takes the Escape after the burst and the click (it goes), and
// once it has gone a rest in the band scrolls the map.
#include "tests/e2e/battle_fixture.h"
#include "tests/e2e/battle_script.h"
#include "tests/e2e/x_session.h"

#include <functional>
#include <string>
#include <unistd.h>

namespace e2e {
namespace {

class XModalHolds : public XProgramWindow {
protected:
    static const ShownWindow* Top(const std::vector<ShownWindow>& windows, const std::string& caption) {
        for (const ShownWindow& w : windows)
            if (w.depth == 0 && w.text == caption) return &w;
        return nullptr;
    }
};

TEST_F(XModalHolds, UnderTheCloseBattleQuestionTheCommentaryAndTheMapTakeNothing) {
    Step("the headless battle, saved, and the question asked");
    WriteScript(kBothSidesOpen + SaveGameAs("HOLD") +
                "pause 1000\nkey-down CONTROL\nkey Q\nkey-up CONTROL\nwait-window \"Varnhold\"\nwindows h-question.txt\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    const std::vector<ShownWindow> asked = ReadWindows(File("h-question.txt"));
    const ShownWindow* found = Top(asked, "Varnhold");
    ASSERT_NE(found, nullptr) << "no question in the headless run";
    const ShownWindow question = *found;
    found = Top(asked, "Running Commentary");
    ASSERT_NE(found, nullptr) << "no commentary in the headless run";
    const ShownWindow commentary = *found;

    ASSERT_TRUE(OpenSavedGame("hold"));

    // The question's caption: navy while it is the active window.
    const auto asking = [&](const platform::ScreenImage& img) {
        std::size_t n = 0;
        for (int y = question.top + 4; y < question.top + 18; ++y)
            for (int x = question.left + 4; x < question.right - 4; ++x) n += (img.At(x, y) & 0xFFFFFF) == 0x000080 ? 1 : 0;
        return n > static_cast<std::size_t>((question.right - question.left) * 4);
    };
    // The commentary is up once its text area is mostly white paper.
    const int l = commentary.left + 12, t = commentary.top + 32, r = commentary.right - 30, b = commentary.bottom - 12;
    const auto shown = [&](const platform::ScreenImage& img) {
        std::size_t white = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) white += (img.At(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        return white * 2 > static_cast<std::size_t>((r - l) * (b - t));
    };
    ASSERT_TRUE(WaitFor("x-opened.png", 120, shown)) << "the saved battle and its commentary were not shown";
    ::usleep(2000000);  // the battle's own start (the view, the active leader) settles

    Step("Ctrl+Q: the question");
    Do("key --window " + window + " ctrl+q");
    platform::ScreenImage before;
    ASSERT_TRUE(WaitFor("x-question.png", 30, [&](const platform::ScreenImage& img) {
        before = img;
        return asking(img);
    })) << "the question did not show";
    ::usleep(500000);
    ASSERT_TRUE(WaitFor("x-question.png", 5, [&](const platform::ScreenImage& img) {
        before = img;
        return true;
    }));

    Step("three thousand moves over the map and its edge band, a rest in the band");
    std::string moves;
    for (int i = 0; i < 3000; ++i) {
        const int x = i % 2 ? 1015 : 100 + (i * 7) % 800;
        const int y = 100 + (i * 13) % 400;
        moves += At(x, y) + " ";
    }
    Do(moves + At(1010, 300) + " sleep 2");
    platform::ScreenImage rested;
    ASSERT_TRUE(WaitFor("x-rested.png", 5, [&](const platform::ScreenImage& img) {
        rested = img;
        return true;
    }));
    std::size_t blocks = 0;
    const std::size_t underQuestion = DifferingBlocksOf(before, rested, blocks);
    EXPECT_LT(underQuestion, blocks / 20) << "the map scrolled under the question: " << underQuestion << " of " << blocks;
    EXPECT_TRUE(asking(rested)) << "the question lost the activation to the moves";

    Step("a click in the commentary, then Escape");
    Do(At((l + r) / 2, (t + b) / 2) + " click 1");
    Do("key --window " + window + " Escape");
    platform::ScreenImage gone;
    EXPECT_TRUE(WaitFor("x-escaped.png", 20, [&](const platform::ScreenImage& img) {
        gone = img;
        return !asking(img);
    })) << "Escape after the click on the commentary did not cancel the question";

    Step("a rest in the band with no dialog");
    Do(At(500, 400) + " sleep 0.5");
    platform::ScreenImage middle;
    ASSERT_TRUE(WaitFor("x-middle.png", 5, [&](const platform::ScreenImage& img) {
        middle = img;
        return true;
    }));
    Do(At(1010, 300) + " sleep 2");
    platform::ScreenImage scrolled;
    ASSERT_TRUE(WaitFor("x-scrolled.png", 5, [&](const platform::ScreenImage& img) {
        scrolled = img;
        return true;
    }));
    const std::size_t withNone = DifferingBlocksOf(middle, scrolled, blocks);
    EXPECT_GT(withNone, blocks / 4) << "the band did not scroll the map with no dialog: " << withNone << " of " << blocks;
    Step("done");
}

} // namespace
} // namespace e2e
