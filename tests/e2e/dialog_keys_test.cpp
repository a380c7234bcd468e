// A dialog's underlined letters in the real program, headless with an input script: in Game
// Options, Alt+H with the focus on OK (as the dialog opens) checks "&Hard", not the "&Help" button
// placed beyond the dialog's width, and moves the focus frame to it; a letter alone, with the focus
// on a radio button, checks the radio that underlines it. What shows is read from the pictures.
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

} // namespace
} // namespace e2e
