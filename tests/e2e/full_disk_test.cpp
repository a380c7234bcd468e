// The real program with the player's home on a full disk (a 400 KB tmpfs filled to its last byte,
// in a private mount namespace of the test): a battle started and closed, and the program left by
// its Exit. The settings file is kept byte for byte, the player is told once, in the game's own box,
// that the settings were not saved, and the next start finds its data directory as before.
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/full_disk.h"

namespace e2e {
namespace {

class FullDisk : public RealProgram {};

// The top-level windows of a window list that are the game's own boxes.
int Boxes(const std::vector<ShownWindow>& windows) {
    int boxes = 0;
    for (const ShownWindow& w : windows) boxes += w.depth == 0 && w.cls == "QuorrenDialog" && w.text == "Varnhold";
    return boxes;
}

TEST_F(FullDisk, TheSettingsFileIsKeptWholeAndThePlayerIsToldOnce) {
    {
        // The preferences of an earlier start; no autosave, whose own box would come at a moment
        // the script does not know.
        std::ofstream registry(File("home/registry.txt"));
        registry << "[HKEY_CURRENT_USER\\SOFTWARE]\n[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane]\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo]\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences]\n";
        for (const char* on : {"Finish Leader", "Group Move Confirm", "Sound"}) registry << on << "=4:01000000\n";
        for (const char* off : {"Auto Save", "Movement Animation", "Combat Animation", "Overall Combat Results",
                                "Ambient Sound", "Last A/I Type", "Music", "Show Intro Video", "Sparse Trees"})
            registry << off << "=4:00000000\n";
        registry << "Music Volume=4:88130000\nVolume=4:88130000\n";
    }
    // A first start with room records the data directory, as an installation does.
    WriteScript("wait-control 106 \"Start &Battle\" 120000\nclick-control 2\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    const std::string before = Read("home/registry.txt");
    ASSERT_NE(before.find("Path="), std::string::npos) << before;

    std::string after, err;
    int status = -1;
    {
        testsupport::FullDisk disk(File("home"));
        if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
        ASSERT_TRUE(disk.Fill());
        // The battle opens its running commentary, whose place is new to the settings: the first
        // write that fails. Its box is answered; the battle is closed and the program left.
        WriteScript(std::string("wait-control 106 \"Start &Battle\" 120000\n") + kStartDefaultBattle +
                    R"(wait-window "Varnhold" 180000
screenshot 1-box.png
windows 1-box.txt
click-control 1
wait-gone "Varnhold"
wait-window "Brandy Station - Turn 1" 180000
pause 2000
windows 2-battle.txt
click-menu "Brandy Station - Turn 1" "&Game"
click-menu "Brandy Station - Turn 1" "Close Battle"
wait-window "Varnhold"
wait-control 1 "OK"
click-control 1
wait-control 106 "Start &Battle" 120000
pause 2000
windows 3-menu.txt
click-control 2
)");
        status = Run("--headless --script script.txt", "", 600);
        err = Read("err.txt");
        after = Read("home/registry.txt");
        EXPECT_FALSE(fs::exists(File("home/registry.txt.new"))) << "the file aside was left";
    }
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(after, before) << "the settings file changed on the full disk";
    // What the box says is in the error output too (what was not saved, the file and why), for
    // each write that failed; nothing else is there.
    const std::string told = "varnhold: The settings were not saved. " + File("home/registry.txt") + ": No space left on device";
    std::istringstream lines(err);
    int failures = 0;
    for (std::string line; std::getline(lines, line); ++failures) EXPECT_EQ(line, told);
    EXPECT_GE(failures, 1) << "nothing said";

    // The box: the game's own, over the battle being opened, with OK alone; none after it, in the
    // battle or back at the main menu.
    const std::vector<ShownWindow> box = ReadWindows(File("1-box.txt"));
    EXPECT_EQ(Boxes(box), 1);
    bool ok = false, cancel = false;
    for (const ShownWindow& w : box) {
        ok = ok || (w.depth == 1 && w.text == "OK");
        cancel = cancel || (w.depth == 1 && w.text == "Cancel");
    }
    EXPECT_TRUE(ok);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(Boxes(ReadWindows(File("2-battle.txt"))), 0);
    EXPECT_EQ(Boxes(ReadWindows(File("3-menu.txt"))), 0);
    // Its three lines are drawn in it: dark text on the light parchment, where the box has no
    // controls.
    const platform::ScreenImage shot = Screenshot("1-box.png");
    for (const ShownWindow& w : box)
        if (w.depth == 0 && w.cls == "QuorrenDialog") {
            int dark = 0;
            for (int y = w.top + 30; y < w.top + 90; ++y)
                for (int x = w.left + 10; x < w.right - 10; ++x) {
                    const std::uint32_t c = shot.At(x, y);
                    dark += ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 200;
                }
            EXPECT_GE(dark, 150) << "no lines in the box";
        }

    // The next start, with the file the full disk left, finds the data directory it recorded.
    WriteScript("wait-control 106 \"Start &Battle\" 120000\nwindows 4-next.txt\nclick-control 2\n");
    {
        std::ofstream kept(File("home/registry.txt"), std::ios::binary | std::ios::trunc);
        kept << after;
    }
    EXPECT_EQ(Run("--headless --script script.txt"), 0) << Read("err.txt");
    EXPECT_EQ(Read("out.txt").find("No data directory"), std::string::npos) << Read("out.txt");
    EXPECT_FALSE(ReadWindows(File("4-next.txt")).empty()) << "the main menu did not open";
}

} // namespace
} // namespace e2e
