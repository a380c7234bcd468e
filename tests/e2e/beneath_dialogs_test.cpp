// The real program with a dialog standing over others: clicks at screen points on the windows
// beneath (a dialog, the battle's toolbar) reach nothing, then or once the dialog has gone, and
// the main menu's underlined letters open what they name.
#include "tests/e2e/battle_fixture.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2e {
namespace {

class BeneathDialogs : public RealProgram {};

// The toolbar's zoom buttons stand side by side: Zoom In (the view the battle opens with zoomed in
// a step), the middle view, Zoom Out.
constexpr int kZoomOutX = kZoomInX + 48;

// A top-level window of a "windows" dump (by its caption, the last of that caption: the front
// one is listed first) and its controls.
std::vector<ShownWindow> TopWithControls(const std::vector<ShownWindow>& windows, const std::string& caption,
                                         const std::string& withControlText = "") {
    std::vector<ShownWindow> out, current;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) {
            if (!current.empty() && out.empty()) {
                bool has = withControlText.empty();
                for (const ShownWindow& c : current)
                    if (c.text == withControlText) has = true;
                if (has) out = current;
            }
            current.clear();
            if (w.text == caption) current.push_back(w);
        } else if (!current.empty()) {
            current.push_back(w);
        }
    }
    if (!current.empty() && out.empty()) {
        bool has = withControlText.empty();
        for (const ShownWindow& c : current)
            if (c.text == withControlText) has = true;
        if (has) out = current;
    }
    return out;
}

const ShownWindow* Control(const std::vector<ShownWindow>& top, int id) {
    for (std::size_t i = 1; i < top.size(); ++i)
        if (top[i].id == id) return &top[i];
    return nullptr;
}

bool Inside(const ShownWindow& w, int x, int y) { return x >= w.left && x < w.right && y >= w.top && y < w.bottom; }

std::string Lines(const std::string& path, const std::vector<std::string>& starts) {
    std::ifstream in(path);
    std::string line, out;
    while (std::getline(in, line))
        for (const std::string& s : starts)
            if (line.rfind(s, 0) == 0) out += line + "\n";
    return out;
}

// Save As over a saved game asks whether to overwrite it; clicks on the parts of the Save Game
// dialog beside the question (its Delete, its list, its OK, its Description, then a letter typed)
// change nothing there, and once the question is answered No the game is still listed and its
// file whole. Then the Close Battle question stands over the toolbar: a click on Zoom Out beneath
// it zooms nothing, then or after the question is cancelled and the pointer has moved away.
TEST_F(BeneathDialogs, ClicksBesideAQuestionReachNothingBeneathIt) {
    const std::string toolbar = std::to_string(kToolbarY);
    WriteScript(std::string(kBothSidesOpen) + kSaveAsMid + R"S(pause 2000
menu 227
wait-window "Save Game"
click-list 11 "mid (Normal)"
wait-enabled 1
click-control 1
wait-control 2 "&No"
screenshot 1-question.png
windows 1-question.txt
click 677 347
click 350 378
click 649 285
click 400 300
type "x"
pause 1500
screenshot 2-delete-clicked.png
windows 2-delete-clicked.txt
click-control 2
wait-gone "Varnhold"
pause 1000
click-list 11 "mid (Normal)"
windows 3-still-listed.txt
click-control 2
wait-gone "Save Game"
pause 1000
menus 4-before.txt
click )S" + std::to_string(kCloseBattleX) + " " + toolbar + R"S(
wait-window "Varnhold"
click )S" + std::to_string(kZoomOutX) + " " + toolbar + R"S(
pause 500
move 500 400
pause 500
windows 5-zoom-clicked.txt
click-control 2
wait-gone "Varnhold"
pause 2000
menus 6-after.txt
)S" + CloseBattleAndExit());
    const int status = Run("--headless --data data --script script.txt", "", 600);
    const std::string err = Read("err.txt");
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err.find("could not be deleted"), std::string::npos) << err;

    // The question stood over the Save Game dialog, which it disabled, and each point clicked lay
    // on a control of that dialog beside the question, not under it.
    const std::vector<ShownWindow> asked = ReadWindows(File("1-question.txt"));
    const std::vector<ShownWindow> question = TopWithControls(asked, "Varnhold", "&No");
    const std::vector<ShownWindow> save = TopWithControls(asked, "Save Game");
    ASSERT_FALSE(question.empty()) << "no question in 1-question.txt";
    ASSERT_FALSE(save.empty()) << "no Save Game dialog in 1-question.txt";
    EXPECT_FALSE(save[0].enabled);
    const ShownWindow* del = Control(save, 13);
    ASSERT_NE(del, nullptr);
    EXPECT_TRUE(del->enabled) << "Delete is enabled for the chosen game";
    const struct {
        int id, x, y;
    } clicks[] = {{13, 677, 347}, {11, 350, 378}, {1, 649, 285}, {10, 400, 300}};
    for (const auto& c : clicks) {
        const ShownWindow* control = Control(save, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_TRUE(Inside(*control, c.x, c.y)) << "the click at " << c.x << "," << c.y << " misses control " << c.id;
        EXPECT_FALSE(Inside(question[0], c.x, c.y)) << "the click at " << c.x << "," << c.y << " lands on the question";
    }

    // Both still stood after the click; the question was answered and the game is still listed
    // (the script's second click on its row found it), its file whole.
    const std::vector<ShownWindow> clicked = ReadWindows(File("2-delete-clicked.txt"));
    EXPECT_FALSE(TopWithControls(clicked, "Varnhold", "&No").empty()) << "the question went";
    const std::vector<ShownWindow> saveAfter = TopWithControls(clicked, "Save Game");
    ASSERT_FALSE(saveAfter.empty());
    // Neither the list's other row nor the letter reached the fields.
    ASSERT_NE(Control(saveAfter, 10), nullptr);
    EXPECT_EQ(Control(saveAfter, 10)->text, "mid");
    EXPECT_EQ(Control(saveAfter, 12)->text, "mid.Vh");
    ASSERT_TRUE(HasFile(File("home/saves"), "mid.Vh")) << "the saved game was deleted";
    std::ifstream saved(File("home/saves/mid.Vh"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("mid"), std::string::npos) << "the save's description is gone";

    // Under the Close Battle question the toolbar's Zoom Out did nothing: the zoom commands stand
    // as they did before (Zoom In ticked).
    EXPECT_FALSE(TopWithControls(ReadWindows(File("5-zoom-clicked.txt")), "Varnhold").empty());
    const std::string before = Lines(File("4-before.txt"), {"216\t", "218\t"});
    EXPECT_FALSE(before.empty()) << "no zoom commands in 4-before.txt";
    EXPECT_EQ(Lines(File("6-after.txt"), {"216\t", "218\t"}), before);
}

// Alt and an underlined letter at the main menu opens what the letter names: Alt+L, Load Game.
// In its Description, Alt and a letter types nothing.
TEST_F(BeneathDialogs, AltAndTheUnderlinedLetterOpensLoadGameFromTheMainMenu) {
    WriteScript(MenuUp() + R"(key-down ALT
key L
key-up ALT
wait-window "Load Game" 20000
click-control 10
key-down ALT
key G
key-up ALT
pause 500
windows 1-load.txt
key ESCAPE
wait-gone "Load Game"
wait-control 106 "Start &Battle"
click-control 2
)");
    const int status = Run("--headless --data data --script script.txt", "", 300);
    ASSERT_EQ(status, 0) << Read("err.txt");
    const std::vector<ShownWindow> load = TopWithControls(ReadWindows(File("1-load.txt")), "Load Game");
    ASSERT_FALSE(load.empty());
    const ShownWindow* description = Control(load, 10);
    const ShownWindow* fileName = Control(load, 12);
    ASSERT_NE(description, nullptr);
    ASSERT_NE(fileName, nullptr);
    EXPECT_EQ(description->text, "");
    EXPECT_EQ(fileName->text, "");
}

} // namespace
} // namespace e2e
