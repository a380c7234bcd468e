// The real program with a modal dialog standing over a battle: every window of the program beneath
// it is held, the running commentary beside the main window included, so a click on the
// commentary leaves the keys with the dialog (Escape cancels it); and the pointer resting in the
// map's edge band under a dialog scrolls nothing, while with no dialog it scrolls. Headless, with
// an input script; the same by real X events in x_modal_holds_test.cpp.
#include "tests/e2e/battle_fixture.h"
#include "tests/e2e/battle_script.h"

#include <string>
#include <vector>

namespace e2e {
namespace {

class ModalHolds : public RealProgram {
protected:
    // The top-level window of a "windows" dump with that caption (the battle's names the game it
    // was saved as); null when none is listed.
    static const ShownWindow* Top(const std::vector<ShownWindow>& windows, const std::string& caption) {
        for (const ShownWindow& w : windows)
            if (w.depth == 0 && w.text == caption) return &w;
        return nullptr;
    }
};

// A click in the commentary, then Escape, with each dialog of a battle standing: the question of
// Close Battle, Preferences, Objectives, and the question whether to overwrite a saved game over
// the Save Game dialog (Escape cancels the question, then, after a second click in the commentary,
// the Save Game dialog). Each dialog holds the commentary and the main window (shown disabled);
// once the dialogs are gone both are enabled and the battle goes on.
TEST_F(ModalHolds, TheCommentaryClickedUnderEachDialogLeavesEscapeToTheDialog) {
    struct Dialog {
        const char* tag;
        const char* open;     // the steps that bring it up
        const char* caption;  // its caption, waited for to go
    } dialogs[] = {
        {"close", "key-down CONTROL\nkey Q\nkey-up CONTROL\n", "Varnhold"},
        {"preferences", "menu 230\n", "Preferences"},
        {"objectives", "menu 197\n", "Battle Objectives"},
    };
    std::string script = kBothSidesOpen + kSaveAsMid + "pause 1000\n";
    const std::string clickAndEscape = "click-client \"Running Commentary\" 60 40\nkey ESCAPE\n";
    for (const Dialog& d : dialogs)
        script += std::string(d.open) + "wait-window \"" + d.caption + "\"\nwindows " + d.tag + ".txt\n" + clickAndEscape +
                  "wait-gone \"" + d.caption + "\" 20000\n";
    // The nested pair: the question over the Save Game dialog, each cancelled in turn.
    script += R"S(menu 227
wait-window "Save Game"
click-list 11 "mid (Normal)"
wait-enabled 1
click-control 1
wait-control 2 "&No"
windows overwrite.txt
)S" + clickAndEscape + R"S(wait-gone "Varnhold" 20000
windows save.txt
)S" + clickAndEscape + R"S(wait-gone "Save Game" 20000
pause 500
windows after.txt
quit
)S";
    WriteScript(script);
    const int status = Run("--headless --data data --script script.txt", "", 600);
    ASSERT_EQ(status, 0) << Read("err.txt");
    for (const char* tag : {"close", "preferences", "objectives", "overwrite", "save"}) {
        SCOPED_TRACE(tag);
        const std::vector<ShownWindow> during = ReadWindows(File(std::string(tag) + ".txt"));
        const ShownWindow* commentary = Top(during, "Running Commentary");
        const ShownWindow* battle = Top(during, "Brandy Station - Turn 1 (mid)");
        ASSERT_NE(commentary, nullptr);
        ASSERT_NE(battle, nullptr);
        EXPECT_FALSE(commentary->enabled) << "the commentary took input under the dialog";
        EXPECT_FALSE(battle->enabled);
    }
    // Under the question the Save Game dialog is held too, and stands again once it is cancelled.
    const std::vector<ShownWindow> asked = ReadWindows(File("overwrite.txt")), cancelled = ReadWindows(File("save.txt"));
    const ShownWindow* save = Top(asked, "Save Game");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->enabled);
    save = Top(cancelled, "Save Game");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->enabled);
    const std::vector<ShownWindow> after = ReadWindows(File("after.txt"));
    const ShownWindow* commentary = Top(after, "Running Commentary");
    const ShownWindow* battle = Top(after, "Brandy Station - Turn 1 (mid)");
    ASSERT_NE(commentary, nullptr);
    ASSERT_NE(battle, nullptr) << "the battle was closed";
    EXPECT_TRUE(commentary->enabled) << "the commentary was not given back";
    EXPECT_TRUE(battle->enabled);
}

// The map's right edge band, below the overview and above the commentary, and its left one, in
// screen pixels.
constexpr int kBandX = 1010, kLeftBandX = 10, kBandY = 300;

// Pictures `tag`-before.png and `tag`-after.png around a rest of two seconds in the map's edge
// band at `x`, the pointer coming from the map's middle.
std::string RestInTheBand(const std::string& tag, int x = kBandX) {
    return "screenshot " + tag + "-before.png\nmove " + std::to_string(x) + " " + std::to_string(kBandY) +
           "\npause 2000\nscreenshot " + tag + "-after.png\n";
}

// The rest in the band scrolls the map with no dialog (the left band, then the right one); with
// the question of Close Battle standing it scrolls nothing, whether the pointer came into the band
// under the question, over the map on its way, or was resting there, scrolling, when the question
// came. The moves over the map under the question change nothing of the status bar's hex line.
TEST_F(ModalHolds, ARestInTheMapsEdgeBandScrollsOnlyWithNoDialog) {
    const std::string middle = "move 500 400\npause 500\n";
    const std::string question = "key-down CONTROL\nkey Q\nkey-up CONTROL\nwait-window \"Varnhold\"\npause 500\n";
    const std::string cancel = "key ESCAPE\nwait-gone \"Varnhold\" 20000\n";
    const std::string band = std::to_string(kBandX) + " " + std::to_string(kBandY);
    WriteScript(kBothSidesOpen + "pause 1000\n" + middle + RestInTheBand("1-none", kLeftBandX) + middle + question +
                "screenshot 2-question-before.png\nmove 200 200\npause 300\nmove 250 450\npause 300\nmove " + band +
                "\npause 2000\nscreenshot 2-question-after.png\n" + cancel + middle + "move " + band + "\npause 500\n" +
                question + "screenshot 3-resting-before.png\npause 2000\nscreenshot 3-resting-after.png\n" + cancel + middle +
                RestInTheBand("4-none-again") + "quit\n");
    const int status = Run("--headless --data data --script script.txt", "", 600);
    ASSERT_EQ(status, 0) << Read("err.txt");
    struct Rest {
        const char* tag;
        bool scrolls;
    } rests[] = {{"1-none", true}, {"2-question", false}, {"3-resting", false}, {"4-none-again", true}};
    for (const Rest& r : rests) {
        SCOPED_TRACE(r.tag);
        const platform::ScreenImage before = Screenshot(std::string(r.tag) + "-before.png");
        const platform::ScreenImage after = Screenshot(std::string(r.tag) + "-after.png");
        ASSERT_GT(before.width, 0);
        ASSERT_EQ(after.width, before.width);
        std::size_t blocks = 0;
        const std::size_t changed = DifferingBlocksOf(before, after, blocks);
        // A scrolled map changes most of its blocks; the flags' animation alone a few.
        if (r.scrolls)
            EXPECT_GT(changed, blocks / 4) << changed << " of " << blocks << " blocks changed";
        else
            EXPECT_LT(changed, blocks / 20) << changed << " of " << blocks << " blocks changed";
    }
    // The status bar's line below the map, left of the commentary: the hex under the pointer.
    const platform::ScreenImage before = Screenshot("2-question-before.png");
    const platform::ScreenImage after = Screenshot("2-question-after.png");
    std::size_t differing = 0;
    for (int y = 732; y < 768; ++y)
        for (int x = 0; x < 660; ++x) differing += before.At(x, y) != after.At(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the status bar's line changed under the question";
}

} // namespace
} // namespace e2e
