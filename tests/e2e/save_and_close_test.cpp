// The real program, headless, driven by its input script: what a player sees of saving and
// closing a battle. Units that marched are drawn after the saved game is opened again exactly
// as it stood when saved; a save that worked says so; a file name the save refuses is told in the
// game's own box; a map opened later offers the commentary as the first one does; and Close
// Battle can be cancelled.
#include "tests/e2e/battle_fixture.h"

#include <algorithm>
#include <fstream>

namespace e2e {
namespace {

class SaveAndClose : public FirstActivation {};

// The top-level window of a caption and its children, from a window list.
std::vector<ShownWindow> WindowAndChildren(const std::vector<ShownWindow>& windows, const std::string& caption) {
    std::vector<ShownWindow> out;
    bool inside = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) inside = w.text == caption;
        if (inside) out.push_back(w);
    }
    return out;
}

// From the main menu, Load Game of the battle saved under a description, up to its map.
std::string LoadFromTheMenu(const std::string& letters, const std::string& shown, const std::string& battle) {
    std::string s = "click-control 101\nwait-window \"Load Game\"\nclick-control 10\n";
    for (char c : letters) s += std::string("key ") + c + "\n";
    return s + "wait-enabled 1\nclick-control 1\nwait-gone \"Load Game\"\nwait-window \"" + battle + " (" + shown +
           ")\" 180000\n";
}

// The first turn of the default battle is played (the person's leaders finished at once, the
// computer's marching with their walks shown), and the battle is saved with the whole map in view
// as the second turn starts; the saved game is opened in a program started afresh (which draws the
// ground as the first one did). Every pixel of the map is as it was after the save: the figures of
// the units that marched stand as their walks left them, not in their places of the formation.
TEST_F(SaveAndClose, UnitsThatMarchedAreDrawnAfterALoadAsTheyStoodWhenSaved) {
    {
        // Walks shown; no combat results box (it would wait for the person).
        std::ofstream registry(File("home/registry.txt"));
        registry << "[HKEY_CURRENT_USER\\SOFTWARE]\n[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane]\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo]\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences]\n";
        for (const char* on : {"Movement Animation", "Combat Animation", "Auto Save", "Finish Leader", "Group Move Confirm"})
            registry << on << "=4:01000000\n";
        for (const char* off : {"Overall Combat Results", "Sound", "Ambient Sound", "Last A/I Type", "Music",
                                "Show Intro Video", "Sparse Trees"})
            registry << off << "=4:00000000\n";
        registry << "Music Volume=4:88130000\nVolume=4:88130000\n";
    }
    WriteScript(R"(wait-control 106 "Start &Battle" 120000
)" + std::string(kStartDefaultBattle) + R"(wait-window "Brandy Station - Turn 1" 180000
menu-until 224 101 "&Army Details" 600000 )" + std::string(kFinishAgainMs) + R"(
click-control 1
wait-gone "Game Overview"
wait-menu-enabled 224 600000
pause 3000
menu 216
pause 3000
)" + SaveGameAs("MARCH") + R"(pause 3000
move 900 740
pause 1000
screenshot 2-saved.png
windows 2-saved.txt
quit
)");
    int status = Run("--headless --data data --script script.txt", "", 900);
    ASSERT_EQ(status, 0) << Read("err.txt");
    ASSERT_EQ(Read("err.txt"), "");

    WriteScript(R"S(wait-control 106 "Start &Battle" 120000
)S" + LoadFromTheMenu("MARCH", "march", "Brandy Station - Turn 2") + R"(pause 4000
move 900 740
pause 1000
screenshot 3-loaded.png
windows 3-loaded.txt
quit
)");
    status = Run("--headless --data data --script script.txt", "", 300);
    ASSERT_EQ(status, 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");

    const platform::ScreenImage saved = Screenshot("2-saved.png");
    const platform::ScreenImage loaded = Screenshot("3-loaded.png");
    ASSERT_GT(saved.width, 0);
    ASSERT_EQ(loaded.width, saved.width);
    ASSERT_EQ(loaded.height, saved.height);
    EXPECT_EQ(FrameCaption(ReadWindows(File("3-loaded.txt"))), "Brandy Station - Turn 2 (march)");
    // The map, less the overview (top right) and the running commentary (bottom right), whose
    // lines differ by the save's own.
    std::size_t changed = 0, area = 0;
    for (int y = kMapTop; y < kMapBottom; ++y)
        for (int x = 0; x < saved.width; ++x) {
            if ((x >= 860 && y < 200) || (x >= 660 && y >= 520)) continue;
            ++area;
            if (saved.At(x, y) != loaded.At(x, y)) ++changed;
        }
    // The figures show many colours over the ground: the view holds the armies.
    EXPECT_GE(ColoursIn(saved, 0, kMapTop, 660, kMapBottom), 40u);
    EXPECT_LT(changed, 200u) << changed << " of " << area << " pixels of the map differ";
}

// In one battle: a file name the save refuses, told in the game's own box (and nowhere else);
// a save that worked, told in the running commentary; a second map window whose Window menu
// offers Show Commentary; Close Battle cancelled, the battle going on, then closed.
TEST_F(SaveAndClose, SavingAndClosingTellThePlayerAndCloseCanBeCancelled) {
    const std::string close = "click " + std::to_string(kCloseBattleX) + " " + std::to_string(kToolbarY) + "\n";
    WriteScript(std::string(kBothSidesOpen) + R"(key-down CONTROL
key S
key-up CONTROL
wait-window "Save Game"
click-control 12
key-down CONTROL
key A
key-up CONTROL
type "up/there"
click-control 1
wait-window "Varnhold"
screenshot 1-refused.png
windows 1-refused.txt
click-control 1
wait-gone "Varnhold"
windows 2-chooser.txt
click-control 2
wait-gone "Save Game"
)" + SaveGameAs("MID") + R"(pause 2000
screenshot 3-saved.png
windows 3-saved.txt
menu 254
pause 2000
wait-menu-enabled 239 20000
windows 4-second-map.txt
)" + close + R"(wait-window "Varnhold"
screenshot 5-close-asked.png
windows 5-close-asked.txt
click-control 2
wait-gone "Varnhold"
pause 2000
screenshot 6-cancelled.png
windows 6-cancelled.txt
)" + close + R"(wait-window "Varnhold"
click-control 1
wait-control 106 "Start &Battle" 180000
windows 7-menu.txt
click-control 2
)");
    const int status = Run("--headless --data data --script script.txt", "", 600);
    const std::string err = Read("err.txt");
    EXPECT_EQ(status, 0) << err;
    // Nothing on the error output: the refusal is the player's to read, in the box.
    EXPECT_EQ(err, "");

    // The refusal: the game's own box over the chooser, its three lines, OK alone.
    const std::vector<ShownWindow> refused = WindowAndChildren(ReadWindows(File("1-refused.txt")), "Varnhold");
    ASSERT_FALSE(refused.empty());
    // (Its lines are drawn texts of the dialog, no windows: the screenshot shows them.)
    EXPECT_EQ(refused[0].cls, "QuorrenDialog");
    EXPECT_NE(Find(refused, "OK"), nullptr);
    EXPECT_EQ(Find(refused, "Cancel"), nullptr);
    EXPECT_TRUE(Shows(ReadWindows(File("2-chooser.txt")), "Save Game")) << "the chooser stays for another name";

    // The save that worked says so in the running commentary.
    const std::string told = CommentaryText(ReadWindows(File("3-saved.txt")));
    EXPECT_NE(told.find("Saved \"mid\" successfully."), std::string::npos) << told;

    // Two map windows, the second opened with the commentary offered (the script waited for it).
    int maps = 0;
    for (const ShownWindow& w : ReadWindows(File("4-second-map.txt"))) maps += w.text == "Landscape View";
    EXPECT_EQ(maps, 2);

    // Close Battle asks with OK and Cancel; Cancel leaves the battle as it was.
    const std::vector<ShownWindow> asked = WindowAndChildren(ReadWindows(File("5-close-asked.txt")), "Varnhold");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].cls, "QuorrenDialog");
    const ShownWindow* cancel = Find(asked, "Cancel");
    ASSERT_NE(cancel, nullptr) << "the question cannot be cancelled";
    EXPECT_TRUE(cancel->enabled);
    const std::vector<ShownWindow> cancelled = ReadWindows(File("6-cancelled.txt"));
    EXPECT_EQ(FrameCaption(cancelled), "Brandy Station - Turn 1 (mid)");
    EXPECT_NE(Find(cancelled, "Landscape View"), nullptr);
    EXPECT_EQ(Find(cancelled, "Varnhold"), nullptr) << "the question is gone";
    // Closed for good the second time: back at the main menu.
    EXPECT_FALSE(Shows(ReadWindows(File("7-menu.txt")), "Landscape View"));
}

} // namespace
} // namespace e2e
