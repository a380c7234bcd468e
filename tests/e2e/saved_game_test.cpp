// Saved games in the real program: a battle saved from its map lands in the player's own
// directory (a name typed without ".Vh" gets it), and a damaged saved game typed by name in Load
// Game is refused with one box that names the file and the fault, after which the player is back
// at the main menu with no battle.
#include "tests/e2e/battle_fixture.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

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

class DamagedSaves : public RealProgram {
protected:
    // Saves the battle as "mid" and answers its bytes.
    std::string MakeMid() {
        WriteScript(std::string(kBothSidesOpen) + kSaveAsMid + "pause 2000\nquit\n");
        EXPECT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
        std::string whole;
        for (const auto& entry : fs::directory_iterator(File("home/saves")))
            if (Lower(entry.path().filename().string()) == "mid.vh") {
                std::ifstream in(entry.path(), std::ios::binary);
                whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        return whole;
    }
    void WriteSave(const std::string& name, const std::string& bytes) const {
        std::ofstream(File("home/saves/" + name), std::ios::binary) << bytes;
    }
};

// A unit picture's frame names a section of its art. Four bits flipped in such a name (seed 7 of a
// random choice, in several of the names a save holds) give a save that is refused whole with one
// box, as other damaged pictures are: the battle is not played on with figures drawn from nothing.
TEST_F(DamagedSaves, ASaveWhosePictureNamesASectionItsArtLacksIsRefusedWhole) {
    const std::string whole = MakeMid();
    ASSERT_GT(whole.size(), 1000u);
    // The units' part: its table's offset is the file's second word.
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(whole[at + k])) << (8 * k);
        return v;
    };
    const std::size_t units = u32(4);
    ASSERT_GT(units, 0u);
    std::vector<std::size_t> names;
    const std::string pattern("\x08\x00Standing", 10);
    for (std::size_t at = whole.find(pattern, units); at != std::string::npos; at = whole.find(pattern, at + 1))
        names.push_back(at + 2);
    ASSERT_GE(names.size(), 4u);
    const std::size_t chosen[] = {names[1], names[2], names[names.size() / 2], names.back()};
    std::mt19937 random(7);
    std::string script = "wait-control 106 \"Start &Battle\" 120000\n";
    for (std::size_t k = 0; k < std::size(chosen); ++k) {
        std::string damaged = whole;
        std::set<int> bits;
        while (bits.size() < 4) bits.insert(static_cast<int>(random() % 64));
        for (int bit : bits) damaged[chosen[k] + static_cast<std::size_t>(bit / 8)] ^= static_cast<char>(1 << (bit % 8));
        const std::string name = "bad" + std::to_string(k);
        WriteSave(name + ".Vh", damaged);
        script += OpenByName(name, std::to_string(k));
    }
    WriteScript(script + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    const std::string err = Read("err.txt");
    EXPECT_EQ(err.find("art: "), std::string::npos) << "a damaged name was looked for: " << err;
    EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
    for (std::size_t k = 0; k < std::size(chosen); ++k) {
        SCOPED_TRACE(k);
        const std::string line = "varnhold: The saved game could not be opened. " + File("home/saves/bad" + std::to_string(k)) + ".Vh: ";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        int boxes = 0;
        for (const ShownWindow& w : ReadWindows(File(std::to_string(k) + "-box.txt")))
            if (w.depth == 0 && w.cls == "QuorrenDialog") ++boxes;
        EXPECT_EQ(boxes, 1);
        for (const ShownWindow& w : ReadWindows(File(std::to_string(k) + "-menu.txt"))) EXPECT_NE(w.text, "Landscape View");
    }
}

// A save of this version whose header is damaged after its version mark is listed in Load Game
// under its file's name, marked damaged; chosen there, it is refused with the box that says why.
TEST_F(DamagedSaves, ASaveWithADamagedHeaderIsListedAsDamagedAndRefusedWhenChosen) {
    const std::string whole = MakeMid();
    ASSERT_GT(whole.size(), 1000u);
    // After the five words and the mark: the name's length and the name, the scenario's index, its
    // name's length and name, the game mode.
    const auto i16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(whole[at]) | (static_cast<unsigned char>(whole[at + 1]) << 8));
    };
    const std::size_t nameLength = i16(24), index = 26 + nameLength, mode = index + 4 + 2 + i16(index + 4);
    const struct {
        const char* file;
        std::size_t at;
        std::string bytes;
        const char* reason;
        std::size_t keep; // bytes of the file kept; 0 keeps it whole
    } cases[] = {
        {"mode.Vh", mode, std::string("\x07", 1), "The saved game has an unknown game mode.", 0},
        {"scenario.Vh", index, std::string("\x63", 1), "The saved game names an unknown scenario.", 0},
        // The name then runs past the end of the file. Kept whole, it would swallow what follows
        // it, and what is read next depends on the battle's bytes there, which may by chance read
        // as a header.
        {"length.Vh", 24, std::string("\xFF\x7F", 2), "", 24 + 2 + 64},
    };
    // The intact save is listed as before, and can be chosen.
    std::string script = "wait-control 106 \"Start &Battle\" 120000\nclick-control 101\nwait-window \"Load Game\"\n"
                         "click-list 11 \"mid (Normal)\"\nwait-enabled 1\nclick-control 2\nwait-gone \"Load Game\"\n";
    for (const auto& c : cases) {
        std::string damaged = whole;
        damaged.replace(c.at, c.bytes.size(), c.bytes);
        if (c.keep != 0) damaged.resize(c.keep);
        WriteSave(c.file, damaged);
        script += std::string("wait-control 106 \"Start &Battle\" 120000\nclick-control 101\nwait-window \"Load Game\"\n") +
                  "click-list 11 \"" + c.file + " (Damaged)\"\nwait-enabled 1\nclick-control 1\nwait-gone \"Load Game\"\n"
                  "pause 3000\nwindows " + c.file + "-box.txt\nclick-control 1\n";
    }
    WriteScript(script + "wait-control 106 \"Start &Battle\" 120000\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    const std::string err = Read("err.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_NE(err.find("varnhold: The saved game could not be opened. " + File("home/saves/") + c.file + ": " + c.reason),
                  std::string::npos)
            << err;
        int boxes = 0;
        for (const ShownWindow& w : ReadWindows(File(std::string(c.file) + "-box.txt")))
            boxes += w.depth == 0 && w.cls == "QuorrenDialog";
        EXPECT_EQ(boxes, 1) << Read(std::string(c.file) + "-box.txt");
    }
}

} // namespace
} // namespace e2e
