// The focus moved into an edit by the dialog's keys, as the dialog manager takes real key presses:
// Tab, Shift+Tab, the underlined letter of the edit's label and the dialog's first focus select a
// one-line edit's whole text, so that what the person types replaces the text offered; a click
// into an edit places the caret and selects nothing; a multi-line edit keeps its caret.
#include "platform/common_dialog.h"
#include "platform/richedit.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const char* const kTemplates = R"(
DIALOG Fields 0 0 200 110 0x90C80000
  CAPTION "Fields"
  CONTROL "&Name:" -1 Static 0x50000000 4 6 40 8
  CONTROL "old" 21 Edit 0x50810080 50 4 140 12
  CONTROL "&Port:" -1 Static 0x50000000 4 22 40 8
  CONTROL "5000" 22 Edit 0x50810080 50 20 140 12
  CONTROL "&Log:" -1 Static 0x50000000 4 38 40 8
  CONTROL "log" 23 Edit 0x50A10044 50 36 140 40
  CONTROL "OK" 1 Button 0x50010001 50 86 40 14
  CONTROL "Cancel" 2 Button 0x50010000 100 86 40 14
END
)";

constexpr int kName = 21, kPort = 22, kLog = 23;

INT_PTR FirstFocusDlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

class EditFocus : public ::testing::Test {
public:
    void SetUp() override {
        wstest::FreshWindowSystem(0);
        ASSERT_TRUE(wstest::AddTemplates(kTemplates));
        dialog = CreateDialogIndirectParamA(nullptr, wstest::Template("Fields"), nullptr, &FirstFocusDlgProc, 0);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        if (IsWindow(dialog)) DestroyWindow(dialog);
        wstest::ClearWindowSystem();
    }
    // A key pressed and released, each handled before the next as a person types.
    void Key(int vk, int held = 0) {
        if (held) platform::InjectKey(held, true);
        platform::InjectKey(vk, true);
        wstest::PumpDialog(dialog);
        platform::InjectKey(vk, false);
        if (held) platform::InjectKey(held, false);
        wstest::PumpDialog(dialog);
    }
    void Type(const std::string& text) {
        platform::InjectText(text);
        wstest::PumpDialog(dialog);
    }
    std::string Text(int id) const {
        char buffer[128] = {};
        GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
        return buffer;
    }
    // The selection's ends.
    std::pair<DWORD, DWORD> Selection(int id) const {
        DWORD from = 0, to = 0;
        SendDlgItemMessageA(dialog, id, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return {from, to};
    }

    HWND dialog = nullptr;
};

TEST_F(EditFocus, TheDialogsKeysSelectAOneLineEditsTextAndAClickDoesNot) {
    struct Case {
        const char* what;
        int from;                                   // the focus before, put there by the program
        std::function<void(EditFocus&)> move;       // what the person does
        int field;                                  // where the focus goes
        const char* typed;                          // the field's text once "77" is typed
    } cases[] = {
        {"Tab from Name into Port", kName, [](EditFocus& t) { t.Key(VK_TAB); }, kPort, "77"},
        {"Shift+Tab from the log back into Port", kLog, [](EditFocus& t) { t.Key(VK_TAB, VK_SHIFT); }, kPort, "77"},
        {"Alt+P, the label's letter, from Name", kName, [](EditFocus& t) { t.Key('P', VK_MENU); }, kPort, "77"},
        {"Alt+N back into Name from OK", IDOK, [](EditFocus& t) { t.Key('N', VK_MENU); }, kName, "77"},
        {"a click into Port places the caret after the text", kName,
         [](EditFocus& t) {
             wstest::Click(wstest::Centre(GetDlgItem(t.dialog, kPort)));
             wstest::PumpDialog(t.dialog);
         },
         kPort, "500077"},
        {"Tab into the multi-line log keeps its caret", kPort, [](EditFocus& t) { t.Key(VK_TAB); }, kLog, "log77"},
        {"Alt+L into the multi-line log keeps its caret", kName, [](EditFocus& t) { t.Key('L', VK_MENU); }, kLog, "log77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDlgItemTextA(dialog, kName, "old");
        SetDlgItemTextA(dialog, kPort, "5000");
        SetDlgItemTextA(dialog, kLog, "log");
        SetFocus(GetDlgItem(dialog, c.from));
        c.move(*this);
        ASSERT_EQ(GetDlgCtrlID(GetFocus()), c.field);
        Type("77");
        EXPECT_EQ(Text(c.field), c.typed);
    }
}

// The dialog's first focus is the dialog manager's, as a Tab's: the name offered is selected.
TEST_F(EditFocus, TheFirstFocusOfADialogSelectsTheOneLineEditsText) {
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), kName);
    EXPECT_EQ(Selection(kName), (std::pair<DWORD, DWORD>{0, 3}));
    Type("new");
    EXPECT_EQ(Text(kName), "new");
}

// A focus the program moves itself (SetFocus) leaves the selection as it was: only the dialog's
// keys offer the text for replacing.
TEST_F(EditFocus, TheProgramsOwnFocusMoveSelectsNothing) {
    SetFocus(GetDlgItem(dialog, kPort));
    EXPECT_EQ(Selection(kPort), (std::pair<DWORD, DWORD>{4, 4}));
    Type("1");
    EXPECT_EQ(Text(kPort), "50001");
}

} // namespace
