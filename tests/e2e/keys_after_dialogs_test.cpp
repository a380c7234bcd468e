// The arrow keys scroll the map after any dialog of a battle has closed, as before it opened: the
// keys go back to the map window. Five Forks from the custom list: the arrows scroll, then Game
// Overview closed by Return and by a click on OK, and the Save Game dialog, each followed by the
// arrows again; headless with a script, and in a real window (SDL under an Xvfb of the test's
// own) with real X keys and clicks (xdotool) on the battle saved by a headless run.
#include "tests/e2e/battle_fixture.h"
#ifdef VH_E2E_XVFB
#include "tests/e2e/x_session.h"

#include <chrono>
#include <functional>
#include <unistd.h>
#endif

namespace e2e {
namespace {

// Five Forks from the custom list, the view at its normal zoom, which the map fills.
std::string OpenFiveForks() {
    return BattleOpening()
        .AtMenu(MenuUp(180000))
        .Start(CustomFiveForks())
        .Caption("Five Forks - Turn 1", 300000)
        .Then("wait-control 3000 \"Landscape View\"\nmenu 217\npause 1500\n")
        .Script();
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
)" + ArrowsPhotographed(3) + "wait-menu-enabled 226 120000\n" + SaveGameAs("KEYS") + ArrowsPhotographed(4) + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 420), 0) << Read("err.txt");
    ASSERT_TRUE(HasFile(File("home/saves"), "keys.Vh"));
    ExpectScrolled(1, "the battle opened");
    ExpectScrolled(2, "Game Overview closed by Return");
    ExpectScrolled(3, "Game Overview closed by a click on OK");
    ExpectScrolled(4, "the Save Game dialog");
}

#ifdef VH_E2E_XVFB
class XKeysAfterDialogs : public XSession<KeysAfterDialogs> {
protected:
    // Takes X pictures of the window until `met` holds for one (up to `seconds`); the last is kept
    // as `name`.
    bool WaitFor(const std::string& name, int seconds, const std::function<bool(const platform::ScreenImage&)>& met) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + File(name) + "' 2>/dev/null");
            platform::ScreenImage shot;
            if (platform::LoadPNG(File(name), shot) && shot.width >= 1024 && shot.height >= 768 && met(shot)) return true;
            ::usleep(200000);
        }
        return false;
    }
    platform::ScreenImage Picture(const std::string& name) const {
        platform::ScreenImage shot;
        WaitFor(name, 10, [](const platform::ScreenImage&) { return true; });
        platform::LoadPNG(File(name), shot);
        return shot;
    }
    // The centre of control `id` of a headless "windows" dump (the frame stands at the screen's
    // corner in both runs).
    void Click(const std::string& dump, int id) const {
        for (const ShownWindow& w : ReadWindows(File(dump)))
            if (w.depth == 1 && w.id == id) {
                X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " " + std::to_string((w.left + w.right) / 2) +
                  " " + std::to_string((w.top + w.bottom) / 2) + " click 1");
                return;
            }
        ADD_FAILURE() << "no control " << id << " in " << dump;
    }
    // The dialog of a headless "windows" dump (its top-level window `caption`) comes up over the
    // map: most blocks of its rectangle change from `previous`, the map's picture before it.
    bool DialogShown(const std::string& dump, const std::string& caption, const std::string& name,
                     const std::string& previous, int seconds) {
        platform::ScreenImage before;
        EXPECT_TRUE(platform::LoadPNG(File(previous), before)) << previous;
        const ShownWindow* box = nullptr;
        const std::vector<ShownWindow> windows = ReadWindows(File(dump));
        for (const ShownWindow& w : windows)
            if (w.depth == 0 && w.text == caption) box = &w;
        EXPECT_NE(box, nullptr) << caption;
        if (!box || before.width == 0) return false;
        const int l = box->left, t = box->top, r = box->right, b = box->bottom;
        return WaitFor(name + ".png", seconds, [&](const platform::ScreenImage& img) {
            std::size_t blocks = 0;
            const std::size_t changed = DifferingBlocks(before, img, l, t, r, b, blocks);
            return blocks > 0 && changed > blocks / 2;
        });
    }
    void ExpectDialogShown(const std::string& dump, const std::string& caption, const std::string& name,
                           const std::string& previous) {
        EXPECT_TRUE(DialogShown(dump, caption, name, previous, 30)) << caption << " did not show";
    }
    void Keys(const std::string& keys) const { X(std::string(VH_E2E_XDOTOOL) + " key --window " + window + " " + keys); }
    // Three arrows pressed: the map scrolls (most of its blocks change) within half a minute.
    void ExpectArrowsScroll(int n, const char* after) {
        SCOPED_TRACE(after);
        Step(std::string("the arrows after ") + after);
        ::sleep(1);
        const platform::ScreenImage before = Picture("x" + std::to_string(n) + "-before.png");
        ASSERT_GT(before.width, 0);
        Keys(n % 2 ? "Right Right Down" : "Left Left Up");
        EXPECT_TRUE(WaitFor("x" + std::to_string(n) + "-after.png", 30, [&](const platform::ScreenImage& img) {
            std::size_t blocks = 0;
            return DifferingBlocksOf(before, img, blocks) > blocks / 4;
        })) << "the arrows did not scroll the map";
    }
    std::string window;
};

TEST_F(XKeysAfterDialogs, RealArrowKeysStillScrollTheMapAfterEachDialog) {
    Step("the headless run saves the battle and notes where the controls are");
    WriteScript(R"(wait-control 106 "Start &Battle" 180000
windows h-menu.txt
click-control 101
wait-window "Load Game"
windows h-load.txt
click-control 2
wait-gone "Load Game"
)" + OpenFiveForks() + "wait-menu-enabled 226 120000\n" + SaveGameAs("KEYS") + R"(pause 1000
screenshot h-saved.png
menu 229
wait-window "Game Overview"
windows h-overview.txt
click-control 1
wait-gone "Game Overview"
menu 227
wait-window "Save Game"
windows h-save.txt
click-control 2
wait-gone "Save Game"
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 420), 0) << Read("err.txt");
    const platform::ScreenImage saved = Screenshot("h-saved.png");
    ASSERT_GT(saved.width, 0);

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    StartProgram();
    window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    Step("the window is up; Load Game");
    const std::vector<ShownWindow> load = ReadWindows(File("h-load.txt"));
    int nameX = 0, nameY = 0;
    for (const ShownWindow& w : load)
        if (w.depth == 1 && w.id == 10) nameX = (w.left + w.right) / 2, nameY = (w.top + w.bottom) / 2;
    ASSERT_TRUE(OpenLoadGame(window, [&] { Click("h-menu.txt", 101); }, nameX, nameY)) << "no Load Game dialog";
    Click("h-load.txt", 10);
    X(std::string(VH_E2E_XDOTOOL) + " type --window " + window + " keys");
    Click("h-load.txt", 1);
    ASSERT_TRUE(WaitFor("x-opened.png", 120, [&](const platform::ScreenImage& img) {
        std::size_t blocks = 0;
        return DifferingBlocksOf(saved, img, blocks) < blocks / 10;
    })) << "the saved battle was not shown";
    // The pointer rests on the status bar, where no tip comes up over the map.
    X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " 300 750");

    ExpectArrowsScroll(1, "the battle opened");
    Step("Game Overview by Alt+G, G; Return closes it");
    Keys("alt+g g");
    ExpectDialogShown("h-overview.txt", "Game Overview", "x-overview1", "x1-after.png");
    Keys("Return");
    ExpectArrowsScroll(2, "Game Overview closed by Return");
    Step("Game Overview again; a click on its OK closes it");
    Keys("alt+g g");
    ExpectDialogShown("h-overview.txt", "Game Overview", "x-overview2", "x2-after.png");
    Click("h-overview.txt", 1);
    X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " 300 750");
    ExpectArrowsScroll(3, "Game Overview closed by a click on OK");
    // Save As (Alt+G, A): the battle just opened has nothing new for Ctrl+S to save.
    Step("the Save Game dialog, cancelled by a click");
    // Saving is grey while the computer's side gives its orders and while units move (the battle
    // was saved in the computer's impulse): the key then only marks the item, as it does any grey
    // one. The menu is closed (Escape twice: the item's list, then the bar) and opened again.
    bool saveShown = false;
    for (int attempt = 0; attempt < 12 && !saveShown; ++attempt) {
        Keys("alt+g a");
        saveShown = DialogShown("h-save.txt", "Save Game", "x-save", "x3-after.png", 10);
        if (!saveShown) Keys("Escape Escape");
    }
    EXPECT_TRUE(saveShown) << "Save Game did not show";
    Click("h-save.txt", 2);
    X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " 300 750");
    ExpectArrowsScroll(4, "the Save Game dialog");
}
#endif

} // namespace
} // namespace e2e
