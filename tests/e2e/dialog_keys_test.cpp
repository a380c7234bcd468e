// A dialog's keys in the real program, headless with an input script: in Game Options, Alt+H with
// the focus on OK (as the dialog opens) checks "&Hard", not the "&Help" button placed beyond the
// dialog's width, and moves the focus frame to it; a letter alone, with the focus on a radio
// button, checks the radio that underlines it. In Save Game, Tab or Alt+F into the file name the
// description proposed selects it, so that the name typed replaces it: the save is written under
// exactly that name. In Save Game and Load Game with a saved game chosen, Alt+D, the letter of
// "&Description:" and of "&Delete", deletes nothing: it moves the focus between the two. What
// shows is read from the pictures and the saves.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

class DialogKeys : public RealProgram {
protected:
    // The pixels of a control's rectangle that differ between two pictures.
    static std::size_t Changed(const platform::ScreenImage& a, const platform::ScreenImage& b, const ShownWindow& w) {
        std::size_t n = 0;
        for (int y = std::max(0, w.top); y < std::min({a.height, b.height, w.bottom}); ++y)
            for (int x = std::max(0, w.left); x < std::min({a.width, b.width, w.right}); ++x) n += a.At(x, y) != b.At(x, y);
        return n;
    }
};

TEST_F(DialogKeys, AltHInGameOptionsChecksHardNotTheHelpButtonNobodySees) {
    WriteScript(BattleOpening()
                    .Options("pause 500\nscreenshot 1-options.png\nwindows 1-options.txt\n"
                             "key-down ALT\nkey H\nkey-up ALT\npause 500\nscreenshot 2-alt-h.png\n"
                             "key N\npause 500\nscreenshot 3-n.png\n"
                             "key H\npause 500\nscreenshot 4-h.png\n")
                    .Then("quit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    // The dialog's controls where they are on the screen; Help lies beyond the dialog's right edge.
    const std::vector<ShownWindow> windows = ReadWindows(File("1-options.txt"));
    const ShownWindow* dialog = Find(windows, "Game Options");
    ASSERT_NE(dialog, nullptr);
    std::map<int, ShownWindow> at;
    bool inDialog = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) inDialog = &w == dialog;
        if (inDialog && w.depth == 1) at[w.id] = w;
    }
    for (int id : {1, 9, 10, 11, 12, 13, 14}) ASSERT_EQ(at.count(id), 1u) << id;
    EXPECT_GE(at[9].left, dialog->right) << "the premise: Help is placed beyond the dialog's width";

    const platform::ScreenImage shots[] = {Screenshot("1-options.png"), Screenshot("2-alt-h.png"), Screenshot("3-n.png"),
                                           Screenshot("4-h.png")};
    for (const auto& s : shots) ASSERT_GT(s.width, 0);
    struct Step {
        const char* what;
        int from;             // the picture before the key (index into shots)
        std::vector<int> to;  // the controls whose picture changed: the radio checked, the one
                              // cleared, and where the focus frame went and came from
    } steps[] = {
        {"Alt+H from OK: Hard checked and framed, Average cleared, OK's frame gone", 0, {1, 12, 13}},
        {"N alone on Hard: Novice checked and framed, Hard cleared", 1, {10, 13}},
        {"H alone on Novice: Hard again", 2, {10, 13}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (int id : {1, 10, 11, 12, 13, 14}) {
            const bool expected = std::find(s.to.begin(), s.to.end(), id) != s.to.end();
            const std::size_t changed = Changed(shots[s.from], shots[s.from + 1], at[id]);
            if (expected) {
                EXPECT_GT(changed, 10u) << "control " << id << " looks as before";
            } else {
                EXPECT_EQ(changed, 0u) << "control " << id << " changed";
            }
        }
    }
}

// The pixels of a field's rectangle in the selection colour: an edit the keys moved into shows its
// whole text selected, and an edit without the focus shows no selection.
std::size_t SelectedPixels(const platform::ScreenImage& shot, const ShownWindow& field) {
    std::size_t n = 0;
    for (int y = std::max(0, field.top); y < std::min(shot.height, field.bottom); ++y)
        for (int x = std::max(0, field.left); x < std::min(shot.width, field.right); ++x)
            n += (shot.At(x, y) & 0xFFFFFF) == 0x000080 ? 1 : 0;
    return n;
}

// The controls of the dialog of that caption in a window list, by id.
std::map<int, ShownWindow> ControlsOf(const std::vector<ShownWindow>& windows, const std::string& caption) {
    std::map<int, ShownWindow> at;
    const ShownWindow* dialog = Find(windows, caption);
    bool inDialog = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) inDialog = &w == dialog;
        if (inDialog && w.depth == 1) at[w.id] = w;
    }
    return at;
}

// Alt+D pressed twice in the dialog of that caption with the saved game "mid" chosen, a picture
// and a window list after each (`tag`1, `tag`2); then the game looked for in the list again (the
// step fails when its row is gone) and the dialog cancelled.
std::string AltDTwice(const std::string& caption, const std::string& tag) {
    std::string s;
    for (const char* n : {"1", "2"})
        s += "key-down ALT\nkey D\nkey-up ALT\npause 500\nscreenshot " + tag + n + ".png\nwindows " + tag + n + ".txt\n";
    return s + "click-list 11 \"mid (Normal)\"\nclick-control 2\nwait-gone \"" + caption + "\"\n";
}

// Save As with the battle's own save chosen and its overwrite question answered No, and Load
// Game at the main menu with it clicked in the list: Delete is enabled in both, and D is the
// underlined letter of the description's label too. Alt+D, once and twice, presses nothing: the
// save stays in the folder and in the list, and the focus goes from the one to the other.
TEST_F(DialogKeys, AltDWithASavedGameChosenMovesTheFocusAndDeletesNothing) {
    WriteScript(std::string(kBothSidesOpen) + kSaveAsMid +
                "pause 2000\nmenu 227\nwait-window \"Save Game\"\nclick-list 11 \"mid (Normal)\"\nwait-enabled 1\n"
                "click-control 1\nwait-control 2 \"&No\"\nclick-control 2\nwait-gone \"Varnhold\"\npause 500\n" +
                AltDTwice("Save Game", "save") + CloseBattle() +
                "click-control 101\nwait-window \"Load Game\"\nclick-list 11 \"mid (Normal)\"\npause 500\n" +
                AltDTwice("Load Game", "load") + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 500), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");
    EXPECT_TRUE(HasFile(File("home/saves"), "mid.Vh")) << "the saved game was deleted";

    for (const std::string& tag : {"save", "load"}) {
        SCOPED_TRACE(tag);
        const std::string caption = tag == "save" ? "Save Game" : "Load Game";
        std::map<int, ShownWindow> at[2];
        platform::ScreenImage shot[2];
        for (int n = 0; n < 2; ++n) {
            at[n] = ControlsOf(ReadWindows(File(tag + std::to_string(n + 1) + ".txt")), caption);
            shot[n] = Screenshot(tag + std::to_string(n + 1) + ".png");
            ASSERT_GT(shot[n].width, 0);
            ASSERT_EQ(at[n].count(10), 1u);
            ASSERT_EQ(at[n].count(13), 1u);
            // Delete clears the description and, the list filled again with nothing chosen, is
            // disabled.
            EXPECT_EQ(at[n][10].text, "mid") << "after Alt+D " << n + 1;
            EXPECT_TRUE(at[n][13].enabled) << "after Alt+D " << n + 1;
        }
        // The focus in the description (its text selected) after one press and on Delete after the
        // other: Delete's picture changes with its focus frame.
        const bool firstInDescription = SelectedPixels(shot[0], at[0][10]) > 20;
        const bool secondInDescription = SelectedPixels(shot[1], at[1][10]) > 20;
        EXPECT_NE(firstInDescription, secondInDescription);
        EXPECT_GT(Changed(shot[0], shot[1], at[0][13]), 10u) << "the focus frame did not move to or from Delete";
        // From the list, where the click left the focus, the description comes first.
        if (tag == "load") EXPECT_TRUE(firstInDescription);
    }
}

// Save Game in a battle: a description typed, so that the dialog proposes a file name from it;
// the keys then move into the file name, where the name typed replaces the proposal. Tab the
// first time (Ctrl+S); Alt+D into the description and Alt+F, the labels' letters, the second
// (Save As).
TEST_F(DialogKeys, TheFileNameTheKeysMoveIntoIsReplacedByTheNameTyped) {
    WriteScript(BattleOpening()
                    .BothSidesThePersons()
                    .Then("wait-menu-enabled 209 240000\npause 2000\nwait-menu-enabled 226 240000\n"
                          "key-down CONTROL\nkey S\nkey-up CONTROL\nwait-window \"Save Game\"\n"
                          "click-control 10\ntype \"p10 b\"\nkey TAB\npause 500\nscreenshot 1-tabbed.png\nwindows 1-tabbed.txt\n"
                          "type \"tabbed.Vh\"\nwait-enabled 1\nclick-control 1\nwait-gone \"Save Game\"\n"
                          "wait-text 101 \"p10 b\" 120000\npause 2000\n"
                          "menu 227\nwait-window \"Save Game\"\n"
                          "key-down ALT\nkey D\nkey-up ALT\ntype \"second try\"\nkey-down ALT\nkey F\nkey-up ALT\npause 500\n"
                          "screenshot 2-letter.png\ntype \"by letter.Vh\"\nwait-enabled 1\nclick-control 1\n"
                          "wait-gone \"Save Game\"\nwait-text 101 \"second try\" 120000\nquit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 500), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    // The saves are under the names typed, and nothing else of these descriptions was written.
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(File("home/saves"), ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path().filename().string());
    EXPECT_TRUE(HasFile(File("home/saves"), "tabbed.Vh"));
    EXPECT_TRUE(HasFile(File("home/saves"), "by letter.Vh"));
    for (const std::string& f : files) {
        EXPECT_NE(Lower(f).rfind("p10", 0), 0u) << f;
        EXPECT_NE(Lower(f).rfind("second", 0), 0u) << f;
    }
    EXPECT_NE(Read("home/saves/tabbed.Vh").find("p10 b"), std::string::npos) << "the description typed is not saved";
    EXPECT_NE(Read("home/saves/by letter.Vh").find("second try"), std::string::npos) << "the description typed is not saved";

    // What the person saw after the Tab: the proposed name selected (the selection colour in the
    // field), ready to be typed over.
    const platform::ScreenImage shot = Screenshot("1-tabbed.png");
    ASSERT_GT(shot.width, 0);
    const std::vector<ShownWindow> windows = ReadWindows(File("1-tabbed.txt"));
    const ShownWindow* dialog = Find(windows, "Save Game");
    ASSERT_NE(dialog, nullptr);
    const ShownWindow* field = nullptr;
    bool inDialog = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) inDialog = &w == dialog;
        if (inDialog && w.depth == 1 && w.id == 12) field = &w;
    }
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text, "p10_b.Vh");
    std::size_t selected = 0;
    for (int y = std::max(0, field->top); y < std::min(shot.height, field->bottom); ++y)
        for (int x = std::max(0, field->left); x < std::min(shot.width, field->right); ++x)
            selected += (shot.At(x, y) & 0xFFFFFF) == 0x000080 ? 1 : 0;
    EXPECT_GT(selected, 100u) << "the proposed name is not shown selected";
}

} // namespace
} // namespace e2e
