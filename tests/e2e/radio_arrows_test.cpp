// The arrow keys in the radio groups of the real program's dialogs, headless with an input script:
// an arrow checks the radio button it reaches, and OK starts the battle with that choice. In Game
// Options, Alt+H (Hard) then Down then OK starts the battle at Difficult; in Leader Control, Tab
// lands on the first side's checked "Player" and Up checks "Computer" (which hands the second side
// to the person), or a second Tab lands on the second side's "Computer" and Down checks "Player".
// The choice is read back from the battle saved right after: the difficulty factors and the
// computer player's script that the save holds.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <cstring>

namespace e2e {
namespace {

class RadioArrows : public RealProgram {
protected:
    // The bytes of two little-endian 32-bit floats, one after the other.
    static std::string Floats(float a, float b) {
        std::string out(8, '\0');
        std::memcpy(out.data(), &a, 4);
        std::memcpy(out.data() + 4, &b, 4);
        return out;
    }
    // Whether the save holds the difficulty factors of a level for the two sides, in either
    // order (the person's side gets `own`).
    static bool HoldsFactors(const std::string& save, float own, float other) {
        return save.find(Floats(own, other)) != std::string::npos || save.find(Floats(other, own)) != std::string::npos;
    }
    // The battle saved under "ARR" once a leader of the person's is active and Save is offered,
    // and the program left once the commentary tells it was saved.
    static std::string SavedOnceOffered() {
        return "wait-menu-enabled 209 240000\npause 2000\nwait-menu-enabled 226 240000\n" + SaveGameAs("ARR") +
               "wait-text 101 \"successfully\" 120000\nquit\n";
    }
};

TEST_F(RadioArrows, DownFromHardInGameOptionsStartsTheBattleAtDifficult) {
    WriteScript(BattleOpening()
                    .BothSidesThePersons()
                    .Options("pause 500\nscreenshot 1-options.png\nkey-down ALT\nkey H\nkey-up ALT\nkey DOWN\npause 500\n"
                             "screenshot 2-down.png\nwindows 2-down.txt\n")
                    .Then(SavedOnceOffered())
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    const std::string save = Read("home/saves/arr.Vh");
    ASSERT_GT(save.size(), 1000u);
    EXPECT_TRUE(HoldsFactors(save, 1.2f, 0.8f)) << "not saved at Difficult";
    EXPECT_FALSE(HoldsFactors(save, 1.1f, 0.9f)) << "saved at Hard";

    // The picture: Difficult's radio changed from the first picture (checked, framed), and so did
    // Average's (cleared); Novice and Easy did not.
    const std::vector<ShownWindow> windows = ReadWindows(File("2-down.txt"));
    const platform::ScreenImage before = Screenshot("1-options.png"), after = Screenshot("2-down.png");
    ASSERT_GT(before.width, 0);
    ASSERT_EQ(after.width, before.width);
    const ShownWindow* dialog = Find(windows, "Game Options");
    ASSERT_NE(dialog, nullptr);
    bool inDialog = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) inDialog = &w == dialog;
        if (!inDialog || w.depth != 1 || w.id < 10 || w.id > 14) continue;
        const std::size_t changed = Differing(before, after, w.left, w.top, w.right, w.bottom);
        if (w.id == 12 || w.id == 14) {
            EXPECT_GT(changed, 10u) << "radio " << w.id << " looks as before";
        } else {
            EXPECT_EQ(changed, 0u) << "radio " << w.id << " changed";
        }
    }
}

TEST_F(RadioArrows, TheArrowsInEachGroupOfLeaderControlChooseWhoPlays) {
    struct Case {
        const char* what;
        const char* keys;
        bool unionComputer, confederateComputer;
    } cases[] = {
        {"Tab, Up: the computer plays the Union, the person the Confederates", "key TAB\nkey UP\n", true, false},
        {"Tab, Tab, Down: the person plays both", "key TAB\nkey TAB\nkey DOWN\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(File("home/saves/arr.Vh").c_str());
        WriteScript(BattleOpening().Leaders(std::string("pause 500\n") + c.keys + "pause 500\nscreenshot leaders.png\n")
                        .Then(SavedOnceOffered())
                        .Script());
        ASSERT_EQ(Run("--headless --data data --script script.txt", "", 500), 0) << Read("err.txt");
        EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");
        const std::string save = Read("home/saves/arr.Vh");
        ASSERT_GT(save.size(), 1000u);
        // The computer's side plays from its script, whose name the save keeps.
        EXPECT_EQ(save.find("BRANDYSU.SCR") != std::string::npos, c.unionComputer);
        EXPECT_EQ(save.find("BRANDYSC.SCR") != std::string::npos, c.confederateComputer);
    }
}

} // namespace
} // namespace e2e
