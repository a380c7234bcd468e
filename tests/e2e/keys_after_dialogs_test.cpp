// The arrow keys scroll the map after any dialog of a battle has closed, as before it opened: the
// keys go back to the map window. Five Forks from the custom list, headless: the arrows scroll,
// then Game Overview closed by Return and by a click on OK, and the Save Game dialog, each
// followed by the arrows again.
#include "tests/e2e/battle_fixture.h"

namespace e2e {
namespace {

// The list is sorted by title; Five Forks is twelve rows below Antietam. The view at its normal
// zoom, which the map fills.
std::string OpenFiveForks() {
    std::string steps = R"(wait-control 106 "Start &Battle" 180000
click-control 106
wait-window "Choose Scenario"
click-control 11
wait-window "Choose Custom Scenario"
click-list 101 "Antietam"
)";
    for (int row = 0; row < 12; ++row) steps += "key DOWN\n";
    return steps + R"(click-control 1
wait-window "Leader Control"
click-control 1
wait-window "Game Options"
wait-enabled 1
click-control 1
wait-gone "Game Options"
wait-window "Five Forks - Turn 1" 300000
wait-control 3000 "Landscape View"
menu 217
pause 1500
)";
}

// Pictures `n`-before.png and `n`-after.png around three arrow presses, right and down for an
// odd `n`, back left and up for an even one (the view never runs into an edge).
std::string ArrowsPhotographed(int n) {
    const std::string tag = std::to_string(n);
    const char* keys = n % 2 ? "key RIGHT\nkey RIGHT\nkey DOWN\n" : "key LEFT\nkey LEFT\nkey UP\n";
    return "pause 500\nscreenshot " + tag + "-before.png\n" + keys + "pause 1000\nscreenshot " + tag + "-after.png\n";
}

class KeysAfterDialogs : public RealProgram {
protected:
    // The arrows of step `n` scrolled the map: most of its blocks changed (the flags' animation
    // alone changes a few).
    void ExpectScrolled(int n, const char* after) {
        SCOPED_TRACE(after);
        const std::string tag = std::to_string(n);
        const platform::ScreenImage before = Screenshot(tag + "-before.png"), now = Screenshot(tag + "-after.png");
        ASSERT_GT(before.width, 0);
        ASSERT_EQ(now.width, before.width);
        std::size_t blocks = 0;
        const std::size_t changed = DifferingBlocksOf(before, now, blocks);
        EXPECT_GT(changed, blocks / 4) << changed << " of " << blocks << " blocks changed";
    }
};

TEST_F(KeysAfterDialogs, TheArrowsStillScrollTheMapAfterEachDialog) {
    WriteScript(OpenFiveForks() + ArrowsPhotographed(1) + R"(menu 229
wait-window "Game Overview"
pause 500
key RETURN
wait-gone "Game Overview"
)" + ArrowsPhotographed(2) + R"(menu 229
wait-window "Game Overview"
pause 500
click-control 1
wait-gone "Game Overview"
)" + ArrowsPhotographed(3) + SaveGameAs("KEYS") + ArrowsPhotographed(4) + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 420), 0) << Read("err.txt");
    ASSERT_TRUE(HasFile(File("home/saves"), "keys.Vh"));
    ExpectScrolled(1, "the battle opened");
    ExpectScrolled(2, "Game Overview closed by Return");
    ExpectScrolled(3, "Game Overview closed by a click on OK");
    ExpectScrolled(4, "the Save Game dialog");
}

} // namespace
} // namespace e2e
