// Saved games in the real program: a battle saved from its map lands in the player's own
// directory (a name typed without ".Vh" gets it), and a damaged saved game typed by name in Load
// Game is refused with one box that names the file and the fault, after which the player is back
// at the main menu with no battle.
#include "tests/e2e/battle_fixture.h"

#include <cctype>
#include <fstream>
#include <random>

namespace e2e {
namespace {

class SavedGames : public RealProgram {};

std::string Type(const std::string& word) {
    std::string steps;
    for (char c : word) steps += std::string("key ") + static_cast<char>(std::toupper(static_cast<unsigned char>(c))) + "\n";
    return steps;
}

// From the main menu: Load Game, the name typed into the file name field, OK; the box that
// follows is recorded and dismissed, and the main menu is waited for.
std::string OpenByName(const std::string& name, const std::string& tag) {
    return "click-control 101\nwait-window \"Load Game\"\nclick-control 12\n" + Type(name) +
           "wait-enabled 1\nclick-control 1\n"
           "wait-gone \"Load Game\"\npause 3000\n"
           "screenshot " + tag + "-box.png\nwindows " + tag + "-box.txt\nclick-control 1\n"
           "wait-control 106 \"Start &Battle\" 120000\nwindows " + tag + "-menu.txt\n";
}

TEST_F(SavedGames, ADamagedSaveTypedByNameIsRefusedWithOneBoxAndThePlayerStaysAtTheMainMenu) {
    // Saved as "mid", then Save As with a file name typed without its extension.
    WriteScript(std::string(kBothSidesOpen) + kSaveAsMid +
                "menu 227\nwait-window \"Save Game\"\nclick-control 12\n" + Type("PlayT2") +
                "wait-enabled 1\nclick-control 1\nwait-gone \"Save Game\"\npause 2000\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    ASSERT_TRUE(HasFile(File("home/saves"), "mid.Vh")) << "the save is in the player's own directory";
    EXPECT_FALSE(HasFile(File("data"), "mid.Vh"));
    EXPECT_TRUE(HasFile(File("home/saves"), "PlayT2.Vh")) << "the typed name gets the extension Load Game lists";

    // The first half of the save, and as many random bytes.
    std::string whole;
    for (const auto& entry : fs::directory_iterator(File("home/saves")))
        if (Lower(entry.path().filename().string()) == "mid.vh") {
            std::ifstream in(entry.path(), std::ios::binary);
            whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    ASSERT_GT(whole.size(), 1000u);
    std::ofstream(File("home/saves/cut.Vh"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::mt19937 random(7);
    std::string noise(whole.size(), '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::ofstream(File("home/saves/noise.Vh"), std::ios::binary) << noise;

    WriteScript("wait-control 106 \"Start &Battle\" 120000\n" + OpenByName("cut", "1") + OpenByName("noise", "2") +
                "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    const std::string err = Read("err.txt");
    EXPECT_EQ(err.find("[message box]"), std::string::npos) << "no other box besides the one: " << err;
    const std::string home = File("home/saves/");
    const std::pair<const char*, const char*> runs[] = {{"1", "cut.Vh"}, {"2", "noise.Vh"}};
    for (const auto& [tag, file] : runs) {
        SCOPED_TRACE(file);
        int boxes = 0;
        for (const ShownWindow& w : ReadWindows(File(std::string(tag) + "-box.txt")))
            if (w.depth == 0 && w.cls == "QuorrenDialog") ++boxes;
        EXPECT_EQ(boxes, 1) << "one box";
        // The box shows the file's name and the fault; the error output the whole path.
        const std::string line = "varnhold: The saved game could not be opened. " + home + file + ": ";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        // Back at the main menu: its buttons, no box, and no battle's map.
        const std::vector<ShownWindow> menu = ReadWindows(File(std::string(tag) + "-menu.txt"));
        bool startBattle = false, box = false;
        for (const ShownWindow& w : menu) {
            EXPECT_NE(w.text, "Landscape View");
            startBattle = startBattle || (w.id == 106 && w.text == "Start &Battle");
            box = box || w.text.find("could not be opened") != std::string::npos;
        }
        EXPECT_TRUE(startBattle);
        EXPECT_FALSE(box);
    }
}

} // namespace
} // namespace e2e
