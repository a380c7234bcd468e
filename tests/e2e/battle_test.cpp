// The real program, headless, driven by its input script into a battle on the map and back: a
// battle started from the main menu with one side played by the person, the map and the armies
// drawn, the view zoomed with the toolbar, the game saved mid-battle, the battle closed, the saved
// game opened again from the main menu onto the same map with the commentary read as before, and
// the program left from the menu.
#include "tests/e2e/battle_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace e2e {
namespace {

class BattleOnTheMap : public FirstActivation {};

TEST_F(BattleOnTheMap, BattleFromTheMenuIsDrawnZoomedSavedClosedAndReopenedAsItWas) {
    const std::string open = BattleOpening()
        .Leaders("screenshot 0-leaders.png\nwindows 0-leaders.txt\n")
        .Then("pause 3000\nscreenshot 1-map.png\nwindows 1-map.txt\n")
        .Script();
    const std::string zoom = "click " + std::to_string(kZoomInX) + " " + std::to_string(kToolbarY) + "\n" +
                             "pause 3000\nscreenshot 2-zoomed.png\nwindows 2-zoomed.txt\n";
    const std::string close = CloseBattle();
    // Saved once the computer's leaders are done and the person's first leader may act: saved in
    // the middle of a computer leader's orders, the reopened battle would go on with them at once,
    // and the view would follow his next leader before the picture is taken.
    const std::string personToAct = std::string(kAnimationsOff) + "wait-menu-enabled 224 600000\npause 2000\n";
    WriteScript(open + zoom + personToAct + kSaveAsMid + R"(pause 3000
screenshot 3-saved.png
windows 3-saved.txt
)" + close + R"S(screenshot 4-menu.png
windows 4-menu.txt
)S" + kLoadMid + R"S(pause 3000
screenshot 5-reopened.png
windows 5-reopened.txt
)S" + close + R"(windows 6-menu.txt
click-control 2
)");
    const int status = Run("--headless --data data --script script.txt", "", 600);
    const std::string err = Read("err.txt");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");  // no box, no failed step

    // One side the person's, the other the computer's: the default choice.
    const std::vector<ShownWindow> leaders = ReadWindows(File("0-leaders.txt"));
    ASSERT_FALSE(leaders.empty());
    EXPECT_EQ(leaders[0].text, "Leader Control");
    EXPECT_NE(Find(leaders, "Player"), nullptr);
    EXPECT_NE(Find(leaders, "Computer"), nullptr);

    // The battle is on the map: the frame carries the battle's caption, the map window fills the
    // client area, and the map shows the ground and the figures (many colours, not one flat fill).
    const std::vector<ShownWindow> map = ReadWindows(File("1-map.txt"));
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(FrameCaption(map), "Brandy Station - Turn 1");
    ASSERT_NE(Find(map, "Landscape View"), nullptr);
    const platform::ScreenImage first = Screenshot("1-map.png");
    ASSERT_GT(first.width, 0);
    // The map area below the toolbar and above the status bar.
    const int top = kMapTop, bottom = kMapBottom;
    EXPECT_GE(ColoursIn(first, 0, top, first.width, bottom), 40u);

    // Zoomed in, the same window shows a different, still detailed picture.
    const platform::ScreenImage zoomed = Screenshot("2-zoomed.png");
    ASSERT_EQ(zoomed.width, first.width);
    EXPECT_TRUE(Shows(ReadWindows(File("2-zoomed.txt")), "Landscape View"));
    EXPECT_GT(Differing(first, zoomed, 0, top, first.width, bottom), static_cast<std::size_t>(first.width) * 100);
    EXPECT_GE(ColoursIn(zoomed, 0, top, zoomed.width, bottom), 40u);

    // Closing the battle leads back to the main menu, with no map window left.
    const std::vector<ShownWindow> menu = ReadWindows(File("4-menu.txt"));
    EXPECT_EQ(Find(menu, "Landscape View"), nullptr);
    // The save is the player's own, in his directory; the data directory is left as installed.
    EXPECT_TRUE(HasFile(File("home/saves"), "mid.Vh"));
    EXPECT_FALSE(HasFile(File("data"), "mid.Vh"));

    // The saved game reopens on the same map, zoomed as it was, with the armies where they stood:
    // the map area is, block by block, the picture taken right after saving.
    const std::vector<ShownWindow> reopened = ReadWindows(File("5-reopened.txt"));
    EXPECT_EQ(FrameCaption(reopened), "Brandy Station - Turn 1 (mid)");
    EXPECT_NE(Find(reopened, "Landscape View"), nullptr);
    const platform::ScreenImage saved = Screenshot("3-saved.png");
    const platform::ScreenImage again = Screenshot("5-reopened.png");
    ASSERT_EQ(saved.width, again.width);
    ASSERT_EQ(saved.height, again.height);
    std::size_t blocks = 0;
    const std::size_t moved = DifferingBlocks(saved, again, 0, top, saved.width, bottom, blocks);
    EXPECT_LT(moved, blocks / 10) << moved << " of " << blocks;
    // The check itself tells a different view apart: the map before zooming differs widely.
    EXPECT_GT(DifferingBlocks(first, again, 0, top, saved.width, bottom, blocks), blocks / 4);
    EXPECT_FALSE(Shows(ReadWindows(File("6-menu.txt")), "Landscape View"));

    // The running commentary of the saved battle is read again in the reopened one: its last
    // lines, among them some the reopened battle, where nobody has acted yet, could not have said
    // itself: the battle's opening date, or, when the save came after many lines (the computer's
    // side moved first), the computer's leaders giving their commands.
    const auto trimmed = [](std::string t) {
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    std::string told = trimmed(CommentaryText(ReadWindows(File("3-saved.txt"))));
    const std::string retold = trimmed(CommentaryText(reopened));
    // The save told the player it worked, after its lines were written into the file.
    const std::string savedLine = "Saved \"mid\" successfully.";
    ASSERT_GE(told.size(), savedLine.size()) << told;
    EXPECT_EQ(told.substr(told.size() - savedLine.size()), savedLine) << told;
    if (told.size() >= savedLine.size() && told.compare(told.size() - savedLine.size(), savedLine.size(), savedLine) == 0)
        told = trimmed(told.substr(0, told.size() - savedLine.size()));
    EXPECT_TRUE(retold.find("June 9, 1863") != std::string::npos || retold.find("is now giving commands.") != std::string::npos)
        << retold;
    EXPECT_TRUE(!retold.empty() && told.size() >= retold.size() &&
                told.compare(told.size() - retold.size(), retold.size(), retold) == 0)
        << "saved: " << told << "\nreopened: " << retold;
}


// Which leader acts first is the battle's own random draw. A first run saves the battle at that
// moment and, with a group move, shows where the leader stands (his hex outlined) and the hexes
// his group may reach (lit). The second run opens the saved game, where the same view shows the
// same leader, and plays him with the mouse alone: a click on him, a click on a hex he may reach,
// then Finish Leader from the menu.
TEST_F(BattleOnTheMap, ALeaderIsSelectedAndMovedByClicksAndFinishedFromTheMenu) {
    int leaderX = 0, leaderY = 0, targetX = 0, targetY = 0;
    SaveFirstActivation(leaderX, leaderY, targetX, targetY);
    if (HasFatalFailure()) return;

    WriteScript(BattleOpening()
        .SavedAs("MID")
        .Then(LeaderMovedByClicks(leaderX, leaderY, targetX, targetY))
        .Script() + R"(menu 224
pause 2000
windows 4-finished.txt
quit
)");
    const int status = Run("--headless --data data --script script.txt", "", 300);
    const std::string err = Read("err.txt");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");  // every step done: the move ended and Finish Leader could be chosen

    // The leader's hex and the one he is sent to (for the hex he leaves, its face inside the
    // outline's edges, which the next hex's outline shares).
    const int leaderHex[4] = {leaderX - 70, leaderY - 35, leaderX + 70, leaderY + 35};
    const int leader[4] = {leaderX - 50, leaderY - 20, leaderX + 50, leaderY + 20};
    const int target[4] = {targetX - 40, targetY - 20, targetX + 40, targetY + 20};
    const auto outline = [](const platform::ScreenImage& img, const int* box) {
        return OutlinePixels(img, box[0], box[1], box[2], box[3]);
    };
    // The reopened battle shows the view that was saved; the click on the leader outlined his
    // hex, and the click on a lit hex moved him there: the outline went with him.
    ExpectSavedViewAndLeaderMoved(leaderX, leaderY, targetX, targetY);
    if (HasFatalFailure()) return;
    const platform::ScreenImage before = Screenshot("1-leader.png");
    const platform::ScreenImage selected = Screenshot("2-selected.png");
    const platform::ScreenImage moved = Screenshot("3-moved.png");
    // His hex was not outlined before the click, and his reach is lit after it (the hex he is
    // sent to is drawn brighter than before); the middle of his old hex no longer shows him.
    EXPECT_LT(outline(before, leaderHex), 20u);  // a stray pixel of a flag or a road may match
    EXPECT_GT(Differing(before, selected, target[0], target[1], target[2], target[3]), 1000u);
    EXPECT_LT(outline(moved, leader), 20u);
    EXPECT_GT(Differing(selected, moved, leaderX - 30, leaderY - 30, leaderX + 30, leaderY + 10), 100u);

    // Finishing the leader from the menu kept the battle on its map.
    EXPECT_TRUE(Shows(ReadWindows(File("4-finished.txt")), "Landscape View"));
}

// The arrow keys scroll the map as soon as the battle opens, before anything on it is clicked, and
// again once the map has been clicked: the keys go to the map window, not to the frame's client
// area behind it.
TEST_F(BattleOnTheMap, TheArrowKeysScrollTheMap) {
    WriteScript(std::string(kBothSidesOpen) + R"(screenshot 1-opened.png
key RIGHT
key RIGHT
key DOWN
pause 1000
screenshot 2-keys.png
click 60 700
pause 500
screenshot 3-clicked.png
key LEFT
key LEFT
key UP
pause 1000
screenshot 4-keys.png
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");
    const char* const pairs[2][2] = {{"1-opened.png", "2-keys.png"}, {"3-clicked.png", "4-keys.png"}};
    for (const auto& pair : pairs) {
        const platform::ScreenImage before = Screenshot(pair[0]), after = Screenshot(pair[1]);
        ASSERT_GT(before.width, 0);
        ASSERT_EQ(after.width, before.width);
        std::size_t blocks = 0;
        const std::size_t changed = DifferingBlocksOf(before, after, blocks);
        EXPECT_GT(changed, blocks / 4) << pair[1] << ": " << changed << " of " << blocks << " blocks changed";
    }
}

// A click on a map window's overview centres that window's view there, also when the windows
// are tiled: clicks in the overview's top left and bottom right corners show different parts of
// the battlefield, the same click again shows the same part, and the other window stays as it was.
// The tiled windows tell the active one by its caption.
TEST_F(BattleOnTheMap, AClickOnTheOverviewCentresItsOwnTiledWindow) {
    WriteScript(std::string(kBothSidesOpen) + R"(menu 254
pause 1500
menu 107
pause 2000
screenshot 1-tiled.png
windows 1-tiled.txt
click 395 110
pause 1500
screenshot 2-top-left.png
click 490 200
pause 1500
screenshot 3-bottom-right.png
click 395 110
pause 1500
screenshot 4-top-left-again.png
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");
    // Two map windows side by side; the left one (the first) is active.
    std::vector<const ShownWindow*> maps;
    const std::vector<ShownWindow> tiledWindows = ReadWindows(File("1-tiled.txt"));
    for (const ShownWindow& w : tiledWindows)
        if (w.text == "Landscape View") maps.push_back(&w);
    ASSERT_EQ(maps.size(), 2u);
    const ShownWindow* left = maps[0]->left < maps[1]->left ? maps[0] : maps[1];
    const ShownWindow* right = left == maps[0] ? maps[1] : maps[0];
    ASSERT_LE(left->right, 512);
    const platform::ScreenImage tiled = Screenshot("1-tiled.png"), topLeft = Screenshot("2-top-left.png"),
                                bottomRight = Screenshot("3-bottom-right.png"), again = Screenshot("4-top-left-again.png");
    ASSERT_GT(tiled.width, 0);
    // The captions: white on navy for the active window, grey for the other.
    auto captionNavy = [&](const ShownWindow* w) {
        std::size_t n = 0;
        for (int y = w->top + 4; y < w->top + 14; ++y)
            for (int x = w->left + 4; x < w->right - 4; ++x) n += (tiled.At(x, y) & 0xFFFFFF) == 0x000080;
        return n;
    };
    EXPECT_GT(captionNavy(left), 500u);
    EXPECT_LT(captionNavy(right), 50u);
    // The left window's map below its overview (its top right corner).
    const int l = left->left + 8, t = left->top + 180, r = left->right - 8, b = left->bottom - 8;
    std::size_t blocks = 0;
    EXPECT_GT(DifferingBlocks(topLeft, bottomRight, l, t, r, b, blocks), blocks / 3);
    EXPECT_GT(DifferingBlocks(tiled, bottomRight, l, t, r, b, blocks), blocks / 3);
    EXPECT_LT(DifferingBlocks(topLeft, again, l, t, r, b, blocks), blocks / 10);
    // The other window never moved.
    EXPECT_LT(DifferingBlocks(tiled, bottomRight, right->left + 8, right->top + 180, right->right - 8, right->bottom - 8, blocks),
              blocks / 10);
}

// The status bar shows both its lines whole: the battle's news above (at the first activation the
// turn's autosave), the active leader's commands below, each a band of text rows of its own, and
// the lower one ends above the bar's bottom rim.
TEST_F(BattleOnTheMap, TheStatusBarShowsBothItsLinesWhole) {
    WriteScript(std::string(kBothSidesOpen) + R"(screenshot 1-leader.png
windows 1-leader.txt
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");
    const platform::ScreenImage shot = Screenshot("1-leader.png");
    ASSERT_GT(shot.width, 0);
    // The status bar: the frame's child window at the bottom of the screen.
    const std::vector<ShownWindow> windows = ReadWindows(File("1-leader.txt"));
    const ShownWindow* bar = nullptr;
    for (const ShownWindow& w : windows)
        if (w.depth == 1 && w.cls == "GenericWindow" && w.bottom >= shot.height - 4 && w.top > shot.height / 2) bar = &w;
    ASSERT_NE(bar, nullptr);
    ASSERT_LE(bar->bottom, shot.height);
    // The rows of the main text area that hold ink, as bands of consecutive rows.
    std::vector<std::pair<int, int>> bands;
    for (int y = bar->top; y < bar->bottom; ++y) {
        bool ink = false;
        for (int x = bar->left + 16; x < bar->left + 400 && !ink; ++x) ink = (shot.At(x, y) & 0xFFFFFF) == 0;
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    ASSERT_EQ(bands.size(), 2u) << "the status bar shows " << bands.size() << " lines";
    // The commands line holds capitals and digits, eight rows of the status font from top to base
    // line; the line above may reach lower (its descenders), so it is no yardstick.
    EXPECT_GE(bands[1].second - bands[1].first + 1, 8) << "the second line is cut";
    EXPECT_LT(bands[1].second, bar->bottom - 2) << "the second line reaches the bar's bottom rim";
}

// A toolbar button's help shows in the status bar's first line while the pointer rests on the
// button; once the pointer has left the toolbar the line shows the active leader again, not the
// help and not a blank.
TEST_F(BattleOnTheMap, TheStatusLineShowsTheLeaderAgainAfterAToolbarHelp) {
    const std::string button = std::to_string(kZoomInX) + " " + std::to_string(kToolbarY);
    // The pointer rests on the status bar left of the running commentary, which stands over the
    // bar's right end.
    WriteScript(std::string(kBothSidesOpen) + "move 600 745\npause 1000\nscreenshot 1-leader.png\nwindows 1-leader.txt\nmove " +
                button + "\npause 1500\nscreenshot 2-help.png\nmove 600 745\npause 1500\nscreenshot 3-left.png\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");
    const platform::ScreenImage leader = Screenshot("1-leader.png"), help = Screenshot("2-help.png"), left = Screenshot("3-left.png");
    ASSERT_GT(leader.width, 0);
    const ShownWindow* bar = nullptr;
    const std::vector<ShownWindow> leaderWindows = ReadWindows(File("1-leader.txt"));
    for (const ShownWindow& w : leaderWindows)
        if (w.depth == 1 && w.cls == "GenericWindow" && w.bottom >= leader.height - 4 && w.top > leader.height / 2) bar = &w;
    ASSERT_NE(bar, nullptr);
    // The first line: the upper half of the main text area.
    const int l = bar->left + 16, t = bar->top + 4, r = bar->left + 400, b = (bar->top + bar->bottom) / 2;
    std::size_t ink = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) ink += (leader.At(x, y) & 0xFFFFFF) == 0;
    EXPECT_GT(ink, 30u) << "the leader's name";
    EXPECT_GT(Differing(leader, help, l, t, r, b), 30u) << "the button's help";
    EXPECT_EQ(Differing(leader, left, l, t, r, b), 0u) << "the leader's name again";
}

// A pointer that crosses a toolbar button on its way to the running commentary, resting on
// neither, finds no tip over the commentary once the rest's time has passed: the rest is timed
// from the last move the toolbar saw, and the commentary is a window of its own that the toolbar
// hears nothing from. A rest on the same button first shows that its tip does come.
TEST_F(BattleOnTheMap, NoToolbarTipFollowsThePointerOntoTheCommentary) {
    const std::string button = std::to_string(kCloseBattleX) + " " + std::to_string(kToolbarY);
    constexpr int kX = 840, kY = 650;
    const std::string there = std::to_string(kX) + " " + std::to_string(kY);
    WriteScript(std::string(kBothSidesOpen) + "move " + there + "\npause 1000\nscreenshot 1-before.png\nwindows 1-before.txt\n" +
                "move " + button + "\npause 2500\nwindows 2-rest.txt\nmove 500 300\npause 500\n" +
                "move " + button + "\npause 100\nmove " + there + "\npause 2500\nscreenshot 3-after.png\nwindows 3-after.txt\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");
    const ShownWindow* commentary = nullptr;
    const std::vector<ShownWindow> before = ReadWindows(File("1-before.txt"));
    for (const ShownWindow& w : before)
        if (w.depth == 0 && w.text == "Running Commentary") commentary = &w;
    ASSERT_NE(commentary, nullptr);
    ASSERT_TRUE(commentary->left <= kX && kX < commentary->right && commentary->top <= kY && kY < commentary->bottom)
        << "the point is not on the commentary";
    const auto tips = [](const std::vector<ShownWindow>& windows) {
        return std::count_if(windows.begin(), windows.end(), [](const ShownWindow& w) { return w.cls == "ToolTipWin"; });
    };
    ASSERT_EQ(tips(ReadWindows(File("2-rest.txt"))), 1) << "no tip after a rest on the button";
    EXPECT_EQ(tips(ReadWindows(File("3-after.txt"))), 0) << "a tip shows over the commentary";
    // Below the pointer, where a tip would stand, the commentary looks as it did.
    const platform::ScreenImage a = Screenshot("1-before.png"), b = Screenshot("3-after.png");
    ASSERT_GT(a.width, 0);
    EXPECT_EQ(Differing(a, b, kX - 4, kY + 18, kX + 100, kY + 40), 0u);
}

// The overview map's unit marks in the real program: the person's side is marked wherever it
// stands; under fog of war the other side's units out of sight are not, so there are fewer of its
// marks than in the same opening without fog.
TEST_F(BattleOnTheMap, TheOverviewMarksBothArmiesAndTheFogHidesTheEnemyOutOfSight) {
    const auto script = [](bool fog, const char* shot) {
        return BattleOpening()
            .Options(fog ? "" : "click-control 16\n")
            .Then("pause 3000\nscreenshot " + std::string(shot) + "\nquit\n")
            .Script();
    };
    // The overview's place on the 1024 x 768 screen: right of the map, below the toolbar.
    const auto marks = [](const platform::ScreenImage& img, std::size_t& blue, std::size_t& red) {
        blue = red = 0;
        for (int y = kMapTop; y < 180; ++y)
            for (int x = kMapRight + 4; x < img.width; ++x) {
                const std::uint32_t c = img.At(x, y);
                const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF),
                          b = static_cast<int>(c & 0xFF);
                if (b > 200 && r < 60 && g < 60) ++blue;
                if (r > 200 && g < 60 && b < 60) ++red;
            }
    };
    std::size_t blue[2] = {}, red[2] = {};
    const char* const shots[2] = {"fog.png", "clear.png"};
    for (int k = 0; k < 2; ++k) {
        WriteScript(script(k == 0, shots[k]));
        ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
        ASSERT_EQ(Read("err.txt"), "");
        const platform::ScreenImage img = Screenshot(shots[k]);
        ASSERT_GT(img.width, 0);
        marks(img, blue[k], red[k]);
    }
    // Without fog both armies are marked.
    EXPECT_GT(blue[1], 20u);
    EXPECT_GT(red[1], 20u);
    // With it one side (the person's) keeps every mark and the other loses some.
    const bool blueOwn = blue[0] == blue[1];
    EXPECT_TRUE(blueOwn || red[0] == red[1]) << blue[0] << "/" << blue[1] << " " << red[0] << "/" << red[1];
    EXPECT_LT(blueOwn ? red[0] : blue[0], blueOwn ? red[1] : blue[1]);
}

// A unit's details are titled with its name as the data has it, the apostrophe too: Five Forks'
// "Pellow's 2nd Brigade" (within the army commander's reach, who is the person's first active
// leader), chosen on the map by a click once the person's leader is active
// (Finish Leader enabled; the computer's side may go first) and the map brought to the same place
// whoever went first (a click on the overview map), its details opened from the Unit menu.
// The title's ink, column by column: the apostrophe is the one mark that has ink only in the
// upper half of the line, and the words stand apart by two gaps (a space put for it would make
// three).
TEST_F(BattleOnTheMap, TheUnitDetailsTitleDrawsTheApostropheOfTheName) {
    std::string script = BattleOpening()
        .AtMenu(MenuUp(180000))
        .Start(CustomFiveForks())
        .Caption("Five Forks - Turn 1", 300000)
        .Script() +
                         R"(wait-control 3000 "Landscape View"
menu 217
pause 1500
wait-menu-enabled 224 180000
click 930 165
pause 2000
screenshot 0-union.png
click 380 390
pause 1000
screenshot 1-chosen.png
menu 225
wait-window "Unit Details"
screenshot 2-details.png
windows 2-details.txt
click-control 1
wait-gone "Unit Details"
quit
)";
    WriteScript(script);
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");
    const std::vector<ShownWindow> shown = ReadWindows(File("2-details.txt"));
    const ShownWindow* dialog = Find(shown, "Unit Details");
    ASSERT_NE(dialog, nullptr);
    const platform::ScreenImage shot = Screenshot("2-details.png");
    ASSERT_GE(shot.width, dialog->right);
    // The title's letters are gold with dark edges on the pale parchment.
    const auto ink = [&](int x, int y) {
        const std::uint32_t c = shot.At(x, y);
        const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
        return r + g + b < 3 * 90 || (r + g) / 2 - b > 70;
    };
    // The title: the first band of rows with ink below the caption.
    const int left = dialog->left + 8, right = dialog->right - 8;
    int top = -1, bottom = -1;
    for (int y = dialog->top + 24; y < dialog->top + 120; ++y) {
        bool any = false;
        for (int x = left; x < right && !any; ++x) any = ink(x, y);
        if (any && top < 0) top = y;
        if (!any && top >= 0) {
            bottom = y;
            break;
        }
    }
    ASSERT_GT(bottom, top) << "no title";
    ASSERT_GE(bottom - top, 8) << "the title is too thin to be the name";
    const int middle = (top + bottom) / 2;
    // Runs of columns with ink; of each, whether it has ink in the lower half.
    struct Run {
        int from, to;
        bool low;
    };
    std::vector<Run> runs;
    for (int x = left; x < right; ++x) {
        bool high = false, low = false;
        for (int y = top; y < bottom; ++y)
            if (ink(x, y)) (y < middle ? high : low) = true;
        if (!high && !low) continue;
        if (!runs.empty() && runs.back().to == x - 1) {
            runs.back().to = x;
            runs.back().low = runs.back().low || low;
        } else {
            runs.push_back(Run{x, x, low});
        }
    }
    ASSERT_GE(runs.size(), 10u);
    int marks = 0;
    for (const Run& r : runs) marks += r.low ? 0 : 1;
    EXPECT_EQ(marks, 1) << "the apostrophe is not drawn (or more than one mark stands high)";
    // Word gaps: at least twice the usual gap between the letters of a word, and two more.
    std::vector<int> gaps;
    for (std::size_t i = 1; i < runs.size(); ++i) gaps.push_back(runs[i].from - runs[i - 1].to - 1);
    std::vector<int> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const int letterGap = sorted[sorted.size() / 2];
    int words = 0;
    for (int g : gaps) words += g >= 2 * letterGap + 2 ? 1 : 0;
    std::string widths;
    for (int g : gaps) widths += " " + std::to_string(g);
    EXPECT_EQ(words, 2) << "the title's words stand apart by " << words << " gaps; the gaps:" << widths;
}

} // namespace
} // namespace e2e
