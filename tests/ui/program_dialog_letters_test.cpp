// Every dialog template of the program, run as the program runs it (the framework's art-drawn
// dialog for the game's class, the dialog manager alone for the others), with every underlined
// letter a button shares with another control a person sees: the letter, with Alt or alone, from
// wherever the focus is, never presses that button. Load Game's "&Description:" and "&Delete"
// share D: a person who means the description by Alt+D must not lose a saved game to it.
#include "platform/common_dialog.h"
#include "tests/ui/program_dialog_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace uitest;

std::vector<int> g_clicked;

// Hears which buttons were pressed and does nothing of what they would do.
class HearingDialog : public Dialog {
public:
    HearingDialog() : Window(Point(0, 0), Dim(0, 0), "", "Any"), Dialog("Backdrop", "Stone", "") {}
    void Command(std::int16_t itemId, std::int16_t notification) override {
        if (notification == BN_CLICKED) g_clicked.push_back(itemId);
    }
};

INT_PTR HearingDlgProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        g_clicked.push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

std::string TextOf(HWND c) {
    char text[256] = {};
    GetWindowTextA(c, text, sizeof text);
    return text;
}

std::string ClassOf(HWND c) {
    char name[32] = {};
    GetClassNameA(c, name, sizeof name);
    return name;
}

using ProgramDialogLetters = ProgramDialogTest;

TEST_F(ProgramDialogLetters, NoLetterAButtonSharesWithAnotherSeenControlPressesIt) {
    std::vector<std::string> shared, pressed;
    for (const ProgramTemplate& t : ProgramTemplates()) {
        SCOPED_TRACE(t.name);
        std::unique_ptr<HearingDialog> framework;
        if (t.framework) framework = std::make_unique<HearingDialog>();
        HWND d = Open(t, framework.get(), &HearingDlgProc);
        ASSERT_NE(d, nullptr);
        // What underlines each letter where a person sees it: the controls, and the labels the
        // dialog draws itself (each counted by the field it names).
        std::vector<HWND> seen;
        std::map<int, std::vector<std::string>> sharers;
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!platform::ControlSeen(d, c)) continue;
            seen.push_back(c);
            if (const int letter = platform::UnderlinedLetter(TextOf(c))) sharers[letter].push_back(TextOf(c));
        }
        for (int letter : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
            for (LPARAM k = 0; k < 8; ++k) {
                const LRESULT field = SendMessageA(d, DialogLabelMnemonicMessage(), static_cast<WPARAM>(letter), k);
                if (!field) break;
                if (platform::ControlSeen(d, GetDlgItem(d, static_cast<int>(field))))
                    sharers[letter].push_back("the label of " + std::to_string(field));
            }
        for (HWND button : seen) {
            const int letter = platform::UnderlinedLetter(TextOf(button));
            if (!letter || ClassOf(button) != "Button" || sharers[letter].size() < 2) continue;
            const std::string what = t.name + " " + static_cast<char>(letter);
            shared.push_back(what);
            const int id = GetDlgCtrlID(button);
            // From every control a person can put the focus on; the letter alone where the focus
            // takes no typing (a button).
            for (HWND from : seen)
                for (bool alt : {true, false}) {
                    if (!alt && ClassOf(from) != "Button") continue;
                    SetFocus(from);
                    g_clicked.clear();
                    Press(d, letter, alt);
                    if (std::find(g_clicked.begin(), g_clicked.end(), id) != g_clicked.end())
                        pressed.push_back(what + ": \"" + TextOf(button) + "\" pressed by " + (alt ? "Alt+" : "") +
                                          static_cast<char>(letter) + " from \"" + TextOf(from) + "\" (" +
                                          std::to_string(GetDlgCtrlID(from)) + ")");
                }
        }
        if (framework) framework->Close(0);
        else DestroyWindow(d);
        Pump(d);
    }
    EXPECT_EQ(pressed, std::vector<std::string>{});
    // The walk met the letters shared in the program: Load Game's label and Delete, Start Server's
    // name label and Next.
    for (const char* known : {"LoadSaveDlg D", "StartServer N"})
        EXPECT_NE(std::find(shared.begin(), shared.end(), known), shared.end()) << known;
}

} // namespace
