// A dialog's underlined letters, as the dialog manager reads them from real key presses: Alt and
// the letter (or the letter alone where the focus takes no characters) presses the button it
// underlines, or gives the focus to the control after a labelled static; Tab into a group of
// radio buttons lands on the checked one, also when the dialog draws its radios itself. The keys
// reach only what a person sees: not a control placed beyond the dialog's width or height, a
// hidden one or a disabled one; a check box or radio button a letter presses takes the focus,
// also one the dialog draws itself. A letter two seen controls share presses nothing: it moves the
// focus among them.
#include "platform/common_dialog.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kTemplates = R"(
DIALOG Letters 0 0 200 120 0x90C80000
  CAPTION "Letters"
  CONTROL "&Name:" 20 Static 0x50000000 4 4 40 8
  CONTROL "" 21 Edit 0x50810080 50 4 60 12
  CONTROL "&Load Game" 10 Button 0x50010000 120 4 60 14
  CONTROL "&Delete" 11 Button 0x50010000 120 20 60 14
  CONTROL "D&iscard" 12 Button 0x58010000 120 36 60 14
  CONTROL "Tom && Jerry" 13 Button 0x50010000 120 52 60 14
  CONTROL "&Save" 19 Button 0x50010000 120 70 60 14
  CONTROL "&Fog of War" 14 Button 0x50010003 4 24 80 10
  CONTROL "N&ovice" 15 Button 0x50030009 4 40 60 10
  CONTROL "&Easy" 16 Button 0x50000009 4 52 60 10
  CONTROL "&Hard" 17 Button 0x50000009 4 64 60 10
  CONTROL "Turn limits" 18 Button 0x50030003 4 80 80 10
  CONTROL "Cancel" 2 Button 0x50010000 120 90 60 14
END
DIALOG Reach 0 0 200 120 0x90C80000
  CAPTION "Reach"
  CONTROL "&First" 1 Button 0x50010001 4 4 40 14
  CONTROL "&Help" 9 Button 0x50010000 210 4 40 14
  CONTROL "&Novice" 10 Button 0x50030009 4 24 60 10
  CONTROL "&Sneak" 11 Button 0x50000009 210 36 60 10
  CONTROL "&Hard" 12 Button 0x50000009 4 48 60 10
  CONTROL "&Below" 13 Button 0x50030000 4 130 40 14
  CONTROL "&Part" 14 Button 0x50010000 180 100 40 14
  CONTROL "H&idden" 15 Button 0x40010000 60 4 40 14
  CONTROL "&Dim" 16 Button 0x58010000 60 20 40 14
  CONTROL "&Wide:" 20 Static 0x50000000 210 64 30 8
  CONTROL "" 21 Edit 0x50810080 100 74 60 12
  CONTROL "&Label:" 22 Static 0x50000000 4 64 30 8
  CONTROL "" 23 Edit 0x50810080 4 74 60 12
  CONTROL "&Zulu" 30 Button 0x50030003 4 100 60 10
END
DIALOG Shared 0 0 200 130 0x90C80000
  CAPTION "Shared"
  CONTROL "&Description:" -1 Static 0x50000000 4 4 60 8
  CONTROL "" 31 Edit 0x50810080 4 14 80 12
  CONTROL "&File Name:" -1 Static 0x50000000 4 30 60 8
  CONTROL "" 33 Edit 0x50810080 4 40 80 12
  CONTROL "OK" 1 Button 0x50010001 120 4 50 14
  CONTROL "&Delete" 13 Button 0x50010000 120 22 50 14
  CONTROL "&Save" 20 Button 0x50010000 120 40 50 14
  CONTROL "&Go" 21 Button 0x50010000 120 58 50 14
  CONTROL "&Go on" 22 Button 0x50010000 120 76 50 14
  CONTROL "&Keep" 23 Button 0x50010003 4 60 60 10
  CONTROL "&Trees" 24 Button 0x50010003 4 74 60 10
  CONTROL "&Turns" 25 Button 0x50030009 4 88 60 10
  CONTROL "&Help" 9 Button 0x50010000 210 94 40 14
  CONTROL "&Hills" 26 Button 0x50030003 4 102 60 10
  CONTROL "" 27 ListBox 0x50B10101 90 96 60 30
END
DIALOG FirstUnseen 0 0 100 60 0x90C80000
  CAPTION "First unseen"
  CONTROL "&Help" 9 Button 0x50010000 110 4 40 14
  CONTROL "H&idden" 15 Button 0x40010000 4 4 40 14
  CONTROL "&Dim" 16 Button 0x58010000 4 20 40 14
  CONTROL "OK" 1 Button 0x50010001 4 40 40 14
END
)";

std::vector<int> g_commands;

INT_PTR LettersProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) g_commands.push_back(LOWORD(wParam));
    return FALSE;
}

class Mnemonics : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(1000);
        g_commands.clear();
        ASSERT_TRUE(wstest::AddTemplates(kTemplates));
        d = CreateDialogIndirectParamA(nullptr, wstest::Template("Letters"), nullptr, &LettersProc, 0);
        ASSERT_NE(d, nullptr);
        ShowWindow(d, SW_SHOW);
    }
    void TearDown() override {
        if (IsWindow(d)) DestroyWindow(d);
        wstest::ClearWindowSystem();
    }
    void Pump() { wstest::PumpDialog(d); }
    // A key pressed and released, with Alt (and Shift) held around it when asked.
    void Key(int vk, bool alt = false, bool shift = false) {
        if (alt) platform::InjectKey(VK_MENU, true);
        if (shift) platform::InjectKey(VK_SHIFT, true);
        platform::InjectKey(vk, true);
        Pump();
        platform::InjectKey(vk, false);
        if (shift) platform::InjectKey(VK_SHIFT, false);
        if (alt) platform::InjectKey(VK_MENU, false);
        Pump();
    }
    std::string Text(int id) {
        char text[64] = {};
        GetDlgItemTextA(d, id, text, sizeof text);
        return text;
    }
    HWND d = nullptr;
};

TEST_F(Mnemonics, AnUnderlinedLetterPressesItsButtonOrFocusesWhatItsLabelNames) {
    struct Case {
        const char* what;
        int focus;            // the control with the focus before the key
        int key;
        bool alt;
        std::vector<int> pressed;  // the buttons that told the dialog of a click
        int focusAfter;
        const char* nameText;      // what the edit after the label holds afterwards
    } cases[] = {
        {"Alt+L from the edit presses Load Game", 21, 'L', true, {10}, 21, ""},
        {"L alone from a button presses Load Game", 11, 'L', false, {10}, 11, ""},
        {"L alone in the edit is typed", 21, 'L', false, {}, 21, "l"},
        {"Alt+D presses Delete", 21, 'D', true, {11}, 21, ""},
        {"a disabled button's letter does nothing", 10, 'I', true, {}, 10, ""},
        {"a doubled ampersand underlines nothing", 10, 'J', true, {}, 10, ""},
        {"Alt+N gives the focus to the edit after the label", 10, 'N', true, {}, 21, ""},
        {"Alt+F presses the check box and focuses it", 10, 'F', true, {14}, 14, ""},
        {"Alt+H checks the radio button and focuses it", 10, 'H', true, {17}, 17, ""},
        {"a letter nothing underlines does nothing", 10, 'Q', true, {}, 10, ""},
        {"Alt+F4 is no letter (its key code is a lower-case letter's): it is the close command, Cancel", 10, VK_F1 + 3, true,
         {IDCANCEL}, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDlgItemTextA(d, 21, "");
        SetFocus(GetDlgItem(d, c.focus));
        g_commands.clear();
        Key(c.key, c.alt);
        EXPECT_EQ(g_commands, c.pressed);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusAfter);
        EXPECT_EQ(Text(21), c.nameText);
    }
    EXPECT_EQ(IsDlgButtonChecked(d, 14), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 17), BST_CHECKED);
}

TEST_F(Mnemonics, TabIntoARadioGroupLandsOnTheCheckedOne) {
    struct Case {
        const char* what;
        int checked;     // the radio checked beforehand, 0 for none
        bool ownerDrawn; // the dialog draws its radios itself (their style becomes owner-drawn)
        int from;
        bool back;
        int expected;
    } cases[] = {
        {"forward onto the checked one", 17, false, 14, false, 17},
        {"backward onto the checked one", 16, false, 18, true, 16},
        {"none checked: the group's tab stop", 0, false, 14, false, 15},
        {"drawn by the dialog, forward", 17, true, 14, false, 17},
        {"drawn by the dialog, backward", 16, true, 18, true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int id = 15; id <= 17; ++id) {
            HWND radio = GetDlgItem(d, id);
            if (c.ownerDrawn)
                SetWindowLongPtrA(radio, GWL_STYLE, (GetWindowLongPtrA(radio, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
            CheckDlgButton(d, id, id == c.checked ? BST_CHECKED : BST_UNCHECKED);
        }
        SetFocus(GetDlgItem(d, c.from));
        Key(VK_TAB, false, c.back);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
    }
}

// The Reach dialog: what each control is to the eye (seen, beyond the width or height, partly
// inside, hidden, disabled), first and last; its check box and radio buttons as made, or drawn by
// the dialog itself (their style made owner-drawn, as the framework's dialogs do).
class Reach : public Mnemonics, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Mnemonics::SetUp();
        if (HasFatalFailure()) return;
        DestroyWindow(d);
        d = CreateDialogIndirectParamA(nullptr, wstest::Template("Reach"), nullptr, &LettersProc, 0);
        ASSERT_NE(d, nullptr);
        ShowWindow(d, SW_SHOW);
        if (GetParam())
            for (int id : {10, 11, 12, 30}) {
                HWND c = GetDlgItem(d, id);
                SetWindowLongPtrA(c, GWL_STYLE, (GetWindowLongPtrA(c, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
            }
    }
};

TEST_P(Reach, AnUnderlinedLetterReachesOnlyWhatAPersonSees) {
    struct Case {
        const char* what;
        int focus;
        int key;
        bool alt;
        std::vector<int> pressed;
        int focusAfter;
    } cases[] = {
        {"Alt+H from the first control passes Help beyond the width and checks Hard", 1, 'H', true, {12}, 12},
        {"H alone from a button: the same", 1, 'H', false, {12}, 12},
        {"a radio button beyond the width is passed over", 1, 'S', true, {}, 1},
        {"a button below the height is passed over", 1, 'B', true, {}, 1},
        {"a button partly inside is seen, and pressed where the focus is", 1, 'P', true, {14}, 1},
        {"a hidden button is passed over", 1, 'I', true, {}, 1},
        {"a disabled button is passed over", 1, 'D', true, {}, 1},
        {"a label beyond the width names nothing", 1, 'W', true, {}, 1},
        {"a label in view names its field", 1, 'L', true, {}, 23},
        {"Alt+Z from the first: the last control, a check box, takes the focus", 1, 'Z', true, {30}, 30},
        {"Z alone from the first: the same", 1, 'Z', false, {30}, 30},
        {"Alt+F from the last: round to the first, pressed where the focus is", 30, 'F', true, {1}, 30},
        {"N alone from the check box: the radio takes the focus", 30, 'N', false, {10}, 10},
        {"Z alone in an edit is typed", 23, 'Z', false, {}, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocus(GetDlgItem(d, c.focus));
        g_commands.clear();
        Key(c.key, c.alt);
        EXPECT_EQ(g_commands, c.pressed);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusAfter);
    }
    EXPECT_EQ(Text(23), "z");
}

TEST_P(Reach, TabAndTheArrowsPassOverWhatAPersonCannotSee) {
    struct Case {
        const char* what;
        int from;
        int key;
        bool shift;
        int expected;
    } cases[] = {
        {"Tab from the first passes Help beyond the width", 1, VK_TAB, false, 10},
        {"Shift+Tab back to the first passes it again", 10, VK_TAB, true, 1},
        {"Tab from the radio group passes the button below the height", 10, VK_TAB, false, 14},
        {"Down in the group passes the radio beyond the width", 10, VK_DOWN, false, 12},
        {"Up from there passes it again", 12, VK_UP, false, 10},
        {"Tab from the last wraps to the first", 30, VK_TAB, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int id : {10, 11, 12}) CheckDlgButton(d, id, BST_UNCHECKED);
        SetFocus(GetDlgItem(d, c.from));
        Key(c.key, false, c.shift);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
    }
}

// In a group of automatic radio buttons the arrows check the button they reach, as a click would
// (its owner hears the click), passing over a hidden or disabled one and wrapping at the group's
// ends; also where the dialog draws its radios itself.
TEST_P(Reach, TheArrowsCheckTheAutomaticRadioTheyReach) {
    HWND letters = CreateDialogIndirectParamA(nullptr, wstest::Template("Letters"), nullptr, &LettersProc, 0);
    ASSERT_NE(letters, nullptr);
    DestroyWindow(d);
    d = letters;
    ShowWindow(d, SW_SHOW);
    if (GetParam())
        for (int id : {15, 16, 17}) {
            HWND c = GetDlgItem(d, id);
            SetWindowLongPtrA(c, GWL_STYLE, (GetWindowLongPtrA(c, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
        }
    struct Case {
        const char* what;
        int from;
        int key;
        int unusable;  // a radio of the group hidden (negative) or disabled (positive); 0 for none
        int expected;
    } cases[] = {
        {"Down checks the next", 15, VK_DOWN, 0, 16},
        {"Right does the same", 16, VK_RIGHT, 0, 17},
        {"Down from the last wraps to the first", 17, VK_DOWN, 0, 15},
        {"Up from the first wraps to the last", 15, VK_UP, 0, 17},
        {"a disabled radio is passed over", 15, VK_DOWN, 16, 17},
        {"a hidden radio is passed over", 17, VK_UP, -16, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int id : {15, 16, 17}) {
            HWND radio = GetDlgItem(d, id);
            EnableWindow(radio, id != c.unusable);
            ShowWindow(radio, id == -c.unusable ? SW_HIDE : SW_SHOWNA);
            CheckDlgButton(d, id, id == c.from ? BST_CHECKED : BST_UNCHECKED);
        }
        SetFocus(GetDlgItem(d, c.from));
        g_commands.clear();
        Key(c.key);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
        EXPECT_EQ(g_commands, std::vector<int>{c.expected}) << "the owner hears the click";
        // A radio as made is checked by the dialog manager; one the dialog draws is checked by
        // its owner on the click.
        if (!GetParam()) {
            for (int id : {15, 16, 17}) EXPECT_EQ(IsDlgButtonChecked(d, id), id == c.expected ? BST_CHECKED : BST_UNCHECKED) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AsMadeAndDrawnByTheDialog, Reach, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "OwnerDrawn" : "AsMade"; });

// A letter one seen control underlines presses it (a push button where the focus is; a check box
// taking the focus) or reaches the field its label names. A letter two or more seen controls share
// presses nothing, whatever they are: it moves the focus to the next of them after the focus,
// wrapping, as the desktop dialogs do, so that Alt+D meant for "&Description:" never presses
// "&Delete". A control nobody sees (Help beyond the width) shares nothing.
TEST_F(Mnemonics, ALetterTwoControlsShareMovesTheFocusAndPressesNothing) {
    DestroyWindow(d);
    d = CreateDialogIndirectParamA(nullptr, wstest::Template("Shared"), nullptr, &LettersProc, 0);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);
    struct Case {
        const char* what;
        int focus;
        int key;
        bool alt;
        std::vector<int> pressed;
        int focusAfter;
        const char* description;  // what the description's edit holds afterwards
    } cases[] = {
        {"shared by a label and a button: Alt+D from the list goes round to the description", 27, 'D', true, {}, 31, ""},
        {"Alt+D again: Delete takes the focus and is not pressed", 31, 'D', true, {}, 13, ""},
        {"Alt+D a third time: the description again", 13, 'D', true, {}, 31, ""},
        {"D alone from OK, which takes no typing: Delete, not pressed", 1, 'D', false, {}, 13, ""},
        {"D alone from Delete: the description", 13, 'D', false, {}, 31, ""},
        {"D alone in the description is typed", 31, 'D', false, {}, 31, "d"},
        {"shared by two push buttons: the first after the focus, not pressed", 1, 'G', true, {}, 21, ""},
        {"and from it the second", 21, 'G', true, {}, 22, ""},
        {"shared by a check box and a radio button: neither checked", 23, 'T', true, {}, 24, ""},
        {"Alt+T again: the radio button takes the focus unchecked", 24, 'T', true, {}, 25, ""},
        {"a unique letter on a push button presses it where the focus is", 31, 'S', true, {20}, 31, ""},
        {"a unique letter on a check box presses it and gives it the focus", 1, 'K', true, {23}, 23, ""},
        {"K alone from a button: the same", 13, 'K', false, {23}, 23, ""},
        {"a unique letter on a label before an edit: the edit", 1, 'F', true, {}, 33, ""},
        {"a button nobody sees shares nothing: Hills is pressed", 1, 'H', true, {26}, 26, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDlgItemTextA(d, 31, "");
        SetFocus(GetDlgItem(d, c.focus));
        g_commands.clear();
        Key(c.key, c.alt);
        EXPECT_EQ(g_commands, c.pressed);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focusAfter);
        EXPECT_EQ(Text(31), c.description);
    }
    for (int id : {24, 25}) EXPECT_EQ(IsDlgButtonChecked(d, id), BST_UNCHECKED) << id;
    EXPECT_EQ(IsDlgButtonChecked(d, 23), BST_UNCHECKED) << "Keep was pressed twice";
    EXPECT_EQ(IsDlgButtonChecked(d, 26), BST_CHECKED);
}

// The first focus goes to the first tab stop a person can see and use.
TEST_F(Mnemonics, TheFirstFocusPassesOverWhatAPersonCannotSee) {
    HWND other = CreateDialogIndirectParamA(nullptr, wstest::Template("FirstUnseen"), nullptr, &LettersProc, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDOK);
    DestroyWindow(other);
}

} // namespace
