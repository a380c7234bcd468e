// A battle chosen from the custom scenario list shows, in its map window's corner, the overview
// of the battlefield it is fought on, as a battle from the scenario map does, and so does the
// saved game of it opened again: the headless program on Five Forks from the custom list,
// photographed with the overview shown and hidden, and no "art:" line of a picture it did not
// find.
#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

// Once the map is up: the view with the overview, then with it hidden (menu 250), under `tag`.
std::string PhotographTheCorner(const std::string& tag) {
    return "wait-window \"Five Forks - Turn 1\" 300000\nwait-control 3000 \"Landscape View\"\npause 1000\n"
           "screenshot " + tag + "-shown.png\nwindows " + tag + "-shown.txt\nmenu 250\npause 1000\n"
           "screenshot " + tag + "-hidden.png\nmenu 251\npause 500\n";
}

class CustomOverview : public RealProgram {
protected:
    // The overview stands in the view's top right corner; hiding it lays the map bare there. What
    // changes is a picture at least the size of the smallest overview at the corner, drawn in the
    // colours of a map.
    void ExpectTheOverviewInTheCorner(const std::string& tag) {
        SCOPED_TRACE(tag);
        const ShownWindow* view = nullptr;
        const std::vector<ShownWindow> windows = ReadWindows(File(tag + "-shown.txt"));
        for (const ShownWindow& w : windows)
            if (w.text == "Landscape View") view = &w;
        ASSERT_NE(view, nullptr) << Read(tag + "-shown.txt");
        const platform::ScreenImage shown = Screenshot(tag + "-shown.png"), hidden = Screenshot(tag + "-hidden.png");
        ASSERT_GT(shown.width, 0);
        ASSERT_EQ(hidden.width, shown.width);
        const int l = view->right - 300, t = view->top, r = view->right, b = view->top + 300;
        int left = r, top = b, right = l, bottom = t;
        std::size_t changed = 0;
        for (int y = std::max(0, t); y < std::min(shown.height, b); ++y)
            for (int x = std::max(0, l); x < std::min(shown.width, r); ++x)
                if (shown.At(x, y) != hidden.At(x, y)) {
                    ++changed;
                    left = std::min(left, x), right = std::max(right, x + 1);
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                }
        ASSERT_GT(changed, 0u) << "no overview in the corner";
        EXPECT_GE(right - left, 100) << left << " " << top << " " << right << " " << bottom;
        EXPECT_GE(bottom - top, 80) << left << " " << top << " " << right << " " << bottom;
        EXPECT_GT(right, r - 40) << "at the right edge";
        EXPECT_LT(top, t + 60) << "at the top";
        // The figures on the map may move between the two pictures too; they change far fewer pixels.
        EXPECT_GE(changed, 100u * 80u);
        EXPECT_GT(ColoursIn(shown, left, top, right, bottom), 8u) << "a map, not a blank box";
    }
    void ExpectNoArtMissed() {
        const std::string err = Read("err.txt");
        EXPECT_EQ(err.find("art: no image"), std::string::npos) << err;
        EXPECT_EQ(err.find("art: no section"), std::string::npos) << err;
    }
};

// Save Game is grayed while the computer's leaders give their orders (its side may go first in
// the first turn), so the script waits for it before saving.
TEST_F(CustomOverview, ACustomBattleAndItsSavedGameShowTheirBattlefieldsOverview) {
    WriteScript(BattleOpening()
        .AtMenu(MenuUp(180000))
        .Start(CustomFiveForks())
        .Caption("")
        .Script() +
        PhotographTheCorner("1") + "wait-menu-enabled 227 180000\nmenu 227\nwait-window \"Save Game\"\nclick-control 12\n" + NamedAndOK("Save Game", "CUSTOM") + "pause 1000\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 420), 0) << Read("err.txt");
    ExpectNoArtMissed();
    ExpectTheOverviewInTheCorner("1");
    ASSERT_TRUE(HasFile(File("home/saves"), "custom.Vh"));

    WriteScript(MenuUp(180000) + "click-control 101\nwait-window \"Load Game\"\nclick-control 12\n" + NamedAndOK("Load Game", "CUSTOM") +
                PhotographTheCorner("2") + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 420), 0) << Read("err.txt");
    ExpectNoArtMissed();
    ExpectTheOverviewInTheCorner("2");
}

} // namespace
} // namespace e2e
