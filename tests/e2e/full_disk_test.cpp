// The real program with the player's files on a full or read-only disk (a tmpfs of the test's own,
// in a private mount namespace of the test): the settings file kept byte for byte and the player
// told once; a save cut off part of the way told with the system's reason; a saved game Load Game
// cannot delete told and kept; and the files the tests read (the input script's, the audio
// capture, the picture log) written whole or the run failed with the reason.
#include "tests/e2e/battle_script.h"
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
    EXPECT_EQ(Read("err.txt").find("No data directory"), std::string::npos) << Read("err.txt");
    EXPECT_FALSE(ReadWindows(File("4-next.txt")).empty()) << "the main menu did not open";
}

// The preferences of an earlier start, without the autosave (its box would come at a moment the
// script does not know) and without sounds.
void WriteQuietSettings(const std::string& file) {
    std::ofstream registry(file);
    registry << "[HKEY_CURRENT_USER\\SOFTWARE]\n[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane]\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo]\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences]\n";
    for (const char* on : {"Finish Leader", "Group Move Confirm"}) registry << on << "=4:01000000\n";
    for (const char* off : {"Auto Save", "Movement Animation", "Combat Animation", "Overall Combat Results", "Sound",
                            "Ambient Sound", "Last A/I Type", "Music", "Show Intro Video", "Sparse Trees"})
        registry << off << "=4:00000000\n";
    registry << "Music Volume=4:88130000\nVolume=4:88130000\n";
}

// Where the first top-level window of that class and caption lies in the window list's order (the
// front first); -1 for none.
int Place(const std::vector<ShownWindow>& windows, const std::string& cls, const std::string& caption) {
    int place = 0;
    for (const ShownWindow& w : windows) {
        if (w.depth != 0) continue;
        if (w.cls == cls && w.text == caption) return place;
        ++place;
    }
    return -1;
}

// Dark pixels (text) inside the box's rectangle, below its caption.
int DarkInBox(const platform::ScreenImage& shot, const std::vector<ShownWindow>& windows) {
    int dark = 0;
    for (const ShownWindow& w : windows)
        if (w.depth == 0 && w.cls == "QuorrenDialog" && w.text == "Varnhold")
            for (int y = w.top + 30; y < w.top + 90; ++y)
                for (int x = w.left + 10; x < w.right - 10; ++x) {
                    const std::uint32_t c = shot.At(x, y);
                    dark += ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 200;
                }
    return dark;
}

// A saved game, then the same battle saved again over it with the saves' disk filled part of the
// way (about half the save's room left, as 40 KB of an 89 KB save): the box gives the system's
// reason, not only that some part could not be written; the old save is kept byte for byte and
// nothing is left beside it. Then, the saves' disk read-only, Load Game's Delete of that save: the
// game's box over the chooser says why, the save stays listed and in place.
TEST_F(FullDisk, ASaveThatFailsAndADeleteThatFailsAreToldWithTheSystemsReason) {
    WriteQuietSettings(File("home/registry.txt"));
    WriteScript(kBothSidesOpen + kSaveAsMid + "pause 1000\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    const std::string save = File("home/saves/mid.Vh");
    const std::string before = Read("home/saves/mid.Vh");
    ASSERT_GT(before.size(), 16384u);

    std::string err, after;
    int status = -1;
    {
        testsupport::FullDisk disk(File("home/saves"), "1m");
        if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
        ASSERT_TRUE(disk.Fill(before.size() / 2));
        // Opened from Load Game, its save path is the file: Save writes over it.
        WriteScript(BattleOpening().SavedAs("MID").Script() + R"(wait-menu-enabled 226 120000
menu 226
wait-window "Varnhold"
screenshot 1-save-box.png
windows 1-save-box.txt
click-control 1
wait-gone "Varnhold"
pause 1000
quit
)");
        status = Run("--headless --script script.txt", "", 600);
        err = Read("err.txt");
        after = Read("home/saves/mid.Vh");
        EXPECT_FALSE(fs::exists(save + ".new")) << "the file aside was left";
    }
    EXPECT_EQ(status, 0) << err;
    EXPECT_TRUE(after == before) << "the old save changed";
    // The box says what its lines say on the error output: the file and the system's reason.
    EXPECT_EQ(Boxes(ReadWindows(File("1-save-box.txt"))), 1);
    EXPECT_NE(err.find("varnhold: The game could not be saved. " + save + ": No space left on device.\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("could not be written"), std::string::npos) << err;
    EXPECT_GE(DarkInBox(Screenshot("1-save-box.png"), ReadWindows(File("1-save-box.txt"))), 150) << "no lines in the box";

    {
        testsupport::FullDisk disk(File("home/saves"));
        if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
        ASSERT_TRUE(disk.ReadOnly(true));
        // The main frame's caption is the box's too: the box is waited for a while, and found in
        // the window list. The row chosen again after it: the list still shows it.
        WriteScript(MenuUp() + R"S(click-control 101
wait-window "Load Game"
click-list 11 "mid (Normal)"
click-control 13
pause 2000
screenshot 2-delete-box.png
windows 2-delete-box.txt
click-control 1
pause 1000
click-list 11 "mid (Normal)"
pause 500
screenshot 3-still-listed.png
windows 3-still-listed.txt
click-control 2
wait-gone "Load Game"
wait-control 106 "Start &Battle"
click-control 2
)S");
        status = Run("--headless --script script.txt", "", 300);
        err = Read("err.txt");
        EXPECT_TRUE(fs::exists(save)) << "the save was deleted from a read-only disk";
    }
    EXPECT_EQ(status, 0) << err;
    // The game's box in front of the chooser, which stays; none once it is answered.
    const std::vector<ShownWindow> box = ReadWindows(File("2-delete-box.txt"));
    EXPECT_EQ(Place(box, "QuorrenDialog", "Varnhold"), 0);
    EXPECT_EQ(Place(box, "QuorrenDialog", "Load Game"), 1);
    const std::vector<ShownWindow> later = ReadWindows(File("3-still-listed.txt"));
    EXPECT_EQ(Place(later, "QuorrenDialog", "Varnhold"), -1);
    EXPECT_EQ(Place(later, "QuorrenDialog", "Load Game"), 0);
    EXPECT_EQ(err, "varnhold: The saved game could not be deleted. " + save + ": Read-only file system.\n");
    EXPECT_GE(DarkInBox(Screenshot("2-delete-box.png"), box), 150) << "no lines in the box";
    EXPECT_EQ(Read("home/saves/mid.Vh"), before);
}

// The files the tests read, each on a full disk: a step of the input script that cannot write its
// file fails the script (status 3) with the system's reason; the audio capture and the picture log
// are told on the error output and end the run with status 1. /dev/full is written in place; a
// file on a full tmpfs is written beside its name first, and nothing of it is left there.
TEST_F(FullDisk, TheFilesTheTestsReadAreWrittenWholeOrTheRunFails) {
    WriteQuietSettings(File("home/registry.txt"));
    // A first start records the data directory, as an installation does.
    WriteScript(MenuUp() + "click-control 2\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    fs::create_directories(File("full"));
    testsupport::FullDisk disk(File("full"));
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    ASSERT_TRUE(disk.Fill());
    const std::string full = File("full");
    // /dev/full under a name of the test's own: a device is written in place, and were it not, the
    // file aside and its rename would stay in the test's directory.
    const std::string device = File("full-device");
    fs::create_symlink("/dev/full", device);
    const std::string noSpace = ": No space left on device";
    struct Case {
        const char* what;
        std::string steps;
        std::string environment;
        int status;
        std::vector<std::string> told;  // the lines of the error output
    } cases[] = {
        {"the menu bar's commands", "menus " + device + "\n", "", 3,
         {"input script: line 2 (menus): cannot write " + device + noSpace,
          "varnhold: the input script stopped: line 2 (menus): cannot write " + device + noSpace}},
        {"the window list", "windows " + full + "/w.txt\n", "", 3,
         {"input script: line 2 (windows): cannot write " + full + "/w.txt" + noSpace,
          "varnhold: the input script stopped: line 2 (windows): cannot write " + full + "/w.txt" + noSpace}},
        {"a screenshot", "screenshot " + full + "/s.png\n", "", 3,
         {"input script: line 2 (screenshot): cannot write " + full + "/s.png" + noSpace,
          "varnhold: the input script stopped: line 2 (screenshot): cannot write " + full + "/s.png" + noSpace}},
        {"the audio capture", "", "VARNHOLD_AUDIO_CAPTURE='" + device + "'", 1,
         {"varnhold: the audio capture " + device + " cannot be written" + noSpace}},
        {"the picture log", "", "VARNHOLD_PICTURE_LOG='" + device + "'", 1,
         {"varnhold: the picture log " + device + " cannot be written" + noSpace}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The main menu's frame has its menu bar; its Exit ends the program.
        WriteScript(MenuUp() + c.steps + "click-control 2\n");
        EXPECT_EQ(Run("--headless --script script.txt", c.environment), c.status) << Read("err.txt");
        std::vector<std::string> told;
        std::istringstream lines(Read("err.txt"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("libpng", 0) != 0) told.push_back(line);
        EXPECT_EQ(told, c.told);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(full))
            if (e.path().filename() != "filler") left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{}) << "something was left on the full disk";
    }
}

} // namespace
} // namespace e2e
