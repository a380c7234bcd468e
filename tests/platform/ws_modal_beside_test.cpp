// A window marked to stand beside the dialogs opened directly under the mark (the network game's
// chat beside its set-up's dialogs) takes clicks and keys under them, as a window of theirs would;
// a box raised over such a dialog, a dialog opened over it, a box with no dialog, and any dialog
// once the mark is gone hold it as every other window, and it is usable again when they end.
// Windows not marked are held throughout. All by real pointer and key input at screen points.
#include "platform/dialog_paint.h"
#include "platform/modal.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kTemplates = R"(
DIALOG SetUp 0 0 120 60 0x90C80000|0x800
  CAPTION "Set-up"
  CONTROL "" 70 Edit 0x50810080 4 4 60 12
  CONTROL "Cancel" 2 Button 0x50010000 60 40 40 14
END
)";

// Presses each window heard.
std::map<HWND, int> g_presses;

LRESULT HeardProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) ++g_presses[h];
    return DefWindowProcA(h, m, w, l);
}

WNDPROC g_editProc = nullptr;

// An edit that counts the presses it hears, and types as any edit does.
LRESULT CountingEditProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) ++g_presses[h];
    return CallWindowProcA(g_editProc, h, m, w, l);
}

INT_PTR SetUpProc(HWND d, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) return TRUE;
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// What is waiting reaches its windows, as a modal loop or the program's loop hands it on.
void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

std::string TextOf(HWND w) {
    char text[64] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

class ModalBeside : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(1000);
        g_presses.clear();
        ASSERT_TRUE(wstest::AddTemplates(kTemplates));
        platform::detail::EnsureControlClasses();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &HeardProc;
        wc.lpszClassName = "Heard";
        RegisterClassA(&wc);
        main = CreateWindowExA(0, "Heard", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
        // The chat is owned by nobody, the commentary by the main window; both clear of the dialogs.
        chat = MakeBeside("Chat", nullptr, 520, 20, chatEdit);
        commentary = MakeBeside("Commentary", main, 520, 300, commentaryEdit);
        SetActiveWindow(main);
        wstest::PumpDialog(main);
    }
    void TearDown() override {
        platform::SetMessageBoxShownHook(nullptr);
        wstest::ClearWindowSystem();
    }
    HWND MakeBeside(const char* title, HWND owner, int x, int y, HWND& edit) {
        HWND w = CreateWindowExA(0, "Heard", title, WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y, 200, 120, owner, nullptr,
                                 nullptr, nullptr);
        edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 150, 24, w, nullptr, nullptr,
                               nullptr);
        g_editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit, GWLP_WNDPROC));
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingEditProc));
        return w;
    }

    // A click on the window's edit and a letter typed: whether the edit heard the press, the
    // window became active and the letter landed in the edit.
    struct Took {
        bool press = false, active = false, key = false;
        bool All() const { return press && active && key; }
        bool None() const { return !press && !active && !key; }
    };
    Took Try(HWND window, HWND edit, char letter) {
        g_presses[edit] = 0;
        const std::string before = TextOf(edit);
        wstest::Click(wstest::Centre(edit));
        Pump();
        platform::PressKey(letter);
        Pump();
        Took t;
        t.press = g_presses[edit] > 0;
        t.active = GetActiveWindow() == window;
        t.key = TextOf(edit) != before;
        return t;
    }

    // Looks at the chat and the commentary at one moment, by input.
    void Look(const std::string& what) {
        looked.push_back(what);
        chatTook[what] = Try(chat, chatEdit, 'C');
        commentaryTook[what] = Try(commentary, commentaryEdit, 'K');
    }

    static const void* Template() { return wstest::Template("SetUp"); }

    HWND main = nullptr, chat = nullptr, chatEdit = nullptr, commentary = nullptr, commentaryEdit = nullptr;
    std::vector<std::string> looked;
    std::map<std::string, Took> chatTook, commentaryTook;
};

TEST_F(ModalBeside, AMarkedWindowTakesInputUnderTheDialogsUnderTheMarkOnly) {
    const char* const underDialog = "under a dialog opened under the mark";
    const char* const underBox = "under a box over that dialog";
    const char* const afterBox = "under the dialog once the box has gone";
    const char* const underInner = "under a dialog opened over that dialog";
    const char* const afterInner = "under the dialog once that one has gone";
    const char* const underSecond = "under a second dialog opened under the mark";
    const char* const boxAlone = "under a box raised under the mark with no dialog";
    const char* const markGone = "under a dialog opened once the mark is gone";
    const char* const nothing = "with no modal window";
    struct Row {
        const char* moment;
        bool chatTakes;
        bool commentaryTakes;
    } rows[] = {
        {underDialog, true, false}, {underBox, false, false},   {afterBox, true, false},
        {underInner, false, false}, {afterInner, true, false},  {underSecond, true, false},
        {boxAlone, false, false},   {markGone, false, false},   {nothing, true, true},
    };
    HWND setUp = nullptr;
    bool keysBackToTheDialog = false;
    {
        platform::StandBeside beside(chat);
        platform::QueueDialogScript([&](HWND d) {
            setUp = d;
            Look(underDialog);
            // The chat has the keys; a click on the dialog takes them back, as any click does.
            HWND field = GetDlgItem(d, 70);
            const std::string before = TextOf(field);  // what the keys meant for the commentary typed
            wstest::Click(wstest::Centre(field));
            Pump();
            platform::PressKey('D');
            Pump();
            keysBackToTheDialog = GetActiveWindow() == d && TextOf(field) == before + "d";
            platform::SetMessageBoxShownHook([&](HWND) { Look(underBox); });
            MessageBox(d, "A question", "Box", MB_OK);
            platform::SetMessageBoxShownHook(nullptr);
            Look(afterBox);
            platform::QueueDialogScript([&](HWND inner) {
                Look(underInner);
                EndDialog(inner, IDCANCEL);
            });
            DialogBoxIndirectParamA(nullptr, Template(), d, &SetUpProc, 0);
            Look(afterInner);
            EndDialog(d, IDOK);
        });
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template(), main, &SetUpProc, 0), IDOK);
        // The set-up's next dialog, again directly under the mark.
        platform::QueueDialogScript([&](HWND d) {
            Look(underSecond);
            EndDialog(d, IDOK);
        });
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template(), main, &SetUpProc, 0), IDOK);
        platform::SetMessageBoxShownHook([&](HWND) { Look(boxAlone); });
        MessageBox(main, "A question", "Box", MB_OK);
        platform::SetMessageBoxShownHook(nullptr);
    }
    platform::QueueDialogScript([&](HWND d) {
        Look(markGone);
        EndDialog(d, IDOK);
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template(), main, &SetUpProc, 0), IDOK);
    Look(nothing);

    ASSERT_NE(setUp, nullptr);
    EXPECT_TRUE(keysBackToTheDialog) << "a click on the dialog did not give it the keys back";
    ASSERT_EQ(looked.size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.moment);
        const Took& c = chatTook[r.moment];
        const Took& k = commentaryTook[r.moment];
        if (r.chatTakes) {
            EXPECT_TRUE(c.All()) << "chat: press " << c.press << " active " << c.active << " key " << c.key;
        } else {
            EXPECT_TRUE(c.None()) << "chat: press " << c.press << " active " << c.active << " key " << c.key;
        }
        if (r.commentaryTakes) {
            EXPECT_TRUE(k.All());
        } else {
            EXPECT_TRUE(k.None()) << "commentary: press " << k.press << " active " << k.active << " key " << k.key;
        }
    }
    // Everything held was given back.
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_TRUE(IsWindowEnabled(chat));
    EXPECT_TRUE(IsWindowEnabled(commentary));
}

// A marked window that is destroyed leaves nothing beside the dialogs: a window made afterwards
// (which may be given the same handle) is held as every other window, whether the marked one went
// before the dialog opened or while it stood.
TEST_F(ModalBeside, AWindowMadeAfterTheMarkedOneWentIsHeld) {
    for (const bool whileTheDialogStands : {false, true}) {
        SCOPED_TRACE(whileTheDialogStands ? "the marked window goes while the dialog stands" : "it goes before the dialog");
        platform::StandBeside beside(chat);
        const HWND gone = chat;
        auto replace = [&] {
            DestroyWindow(chat);
            chat = MakeBeside("Chat again", nullptr, 520, 20, chatEdit);
        };
        if (!whileTheDialogStands) replace();
        platform::QueueDialogScript([&](HWND d) {
            if (whileTheDialogStands) replace();
            SCOPED_TRACE(chat == gone ? "made with the handle of the one that went" : "made with a handle of its own");
            Look("under a dialog");
            EndDialog(d, IDOK);
        });
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template(), main, &SetUpProc, 0), IDOK);
        EXPECT_TRUE(chatTook["under a dialog"].None());
    }
}

} // namespace
