// Every dialog template of the program, made by the dialog manager: each control has an id of its
// own (a label's -1 aside), since an id finds only one control and what is meant for the other
// goes astray; and the dialog manager tells of a dialog whose initialisation gives a control it
// makes in code an id the template's controls already use.
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern const char vhDialogTemplatesText[];

namespace {

LRESULT ProgramDialogClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcA(hwnd, message, wParam, lParam);
}

INT_PTR PlainDlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// Adds a control in code once the template's are made, as the chat adds its message pane.
int g_addedId = 0;
INT_PTR AddingDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 40, 40, dialog,
                    reinterpret_cast<HMENU>(static_cast<std::intptr_t>(g_addedId)), nullptr, nullptr);
    return TRUE;
}

class ProgramDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(0);
        platform::ResetRepeatedControlIds();
        // The game's dialogs name the framework's window class; a plain dialog class stands in.
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ProgramDialogClassProc;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = "QuorrenDialog";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        platform::ResetRepeatedControlIds();
        wstest::ClearWindowSystem();
    }
    // The names of the program's templates, from its resource text.
    static std::vector<std::string> TemplateNames() {
        std::vector<std::string> names;
        std::istringstream lines(vhDialogTemplatesText);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string word, name;
            if (words >> word >> name && word == "DIALOG") names.push_back(name);
        }
        return names;
    }
};

TEST_F(ProgramDialogs, EveryControlOfEveryDialogHasAnIdOfItsOwn) {
    const std::vector<std::string> names = TemplateNames();
    // The walk reaches the program's dialogs of every kind: the game's, the network's, the chat,
    // the front end's and the boxes of a few lines.
    for (const char* known : {"GameOverviewDlg", "StartServer", "ConnectNetDlg", "NetChat", "ArmyRoutDlg", "IntroDlg",
                              "LoadSaveDlg", "MessageBox", "YesNoDlg", "AddNumberDlg", "NetChooseLeaders"})
        EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const void* tmpl = wstest::Template(name.c_str());
        ASSERT_NE(tmpl, nullptr);
        HWND d = CreateDialogIndirectParamA(nullptr, tmpl, nullptr, &PlainDlgProc, 0);
        ASSERT_NE(d, nullptr);
        std::map<WORD, std::string> seen;
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            const WORD id = static_cast<WORD>(GetDlgCtrlID(c));
            char text[64] = {};
            GetWindowTextA(c, text, sizeof text);
            if (id == 0xFFFF) continue;
            const auto [at, fresh] = seen.emplace(id, text);
            EXPECT_TRUE(fresh) << "id " << id << " of \"" << text << "\" is \"" << at->second << "\"'s too";
        }
        DestroyWindow(d);
    }
    EXPECT_TRUE(platform::RepeatedControlIds().empty());
}

// A dialog whose code gives a control an id the template uses is told on stderr and counted;
// one with an id of its own, or a label's "no id", is not.
TEST_F(ProgramDialogs, AControlMadeInCodeUnderATakenIdIsTold) {
    struct Case {
        int id;
        bool told;
    } cases[] = {{101, true}, {100, false}, {0xFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        platform::ResetRepeatedControlIds();
        g_addedId = c.id;
        HWND d = CreateDialogIndirectParamA(nullptr, wstest::Template("NetChat"), nullptr, &AddingDlgProc, 0);
        ASSERT_NE(d, nullptr);
        const std::vector<std::string> told = platform::RepeatedControlIds();
        if (c.told) {
            EXPECT_EQ(told, (std::vector<std::string>{"Player Chat: 101"}));
        } else {
            EXPECT_TRUE(told.empty());
        }
        DestroyWindow(d);
    }
}

} // namespace
