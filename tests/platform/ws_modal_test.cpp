// Modal windows over modal windows: a dialog or box opened from a dialog stands over that dialog
// (not over the main window beneath it), the windows below stay disabled until the outer one
// ends, the input goes back to the dialog it came from, and an outer one ending first leaves
// the windows beneath the inner one disabled.
#include "platform/clock.h"
#include "platform/common_dialog.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/modal.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

namespace {

const char* const kTemplates = R"(
DIALOG Outer 0 0 120 60 0x90C80000
  CAPTION "Outer"
  CONTROL "Inner" 7 Button 0x50010000 4 4 40 12
  CONTROL "Box" 8 Button 0x50010000 4 20 40 12
  CONTROL "Cancel" 2 Button 0x50010000 60 4 40 12
END
DIALOG Inner 0 0 80 40 0x90C80000
  CAPTION "Inner"
  CONTROL "Cancel" 2 Button 0x50010000 4 4 40 12
END
)";

// What a window's state was at one moment.
struct Seen {
    BOOL mainEnabled = -1;
    BOOL outerEnabled = -1;
    HWND active = nullptr;
    HWND owner = nullptr;  // the inner window's owner
};

struct Outcome {
    HWND main = nullptr;
    HWND outer = nullptr;
    HWND inner = nullptr;
    HWND innerAsked = nullptr;  // the owner the outer's procedure names for what it opens
    Seen during, afterInner;
};
Outcome g_run;

Seen Look(HWND inner) {
    Seen s;
    s.mainEnabled = IsWindowEnabled(g_run.main);
    s.outerEnabled = IsWindowEnabled(g_run.outer);
    s.active = GetActiveWindow();
    s.owner = inner ? GetWindow(inner, GW_OWNER) : nullptr;
    return s;
}

INT_PTR InnerProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

using wstest::Template;

INT_PTR OuterProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case 7:
        platform::QueueDialogScript([](HWND inner) {
            g_run.inner = inner;
            g_run.during = Look(inner);
            platform::ClickDlgItem(inner, IDCANCEL);
        });
        DialogBoxIndirectParamA(nullptr, Template("Inner"), g_run.innerAsked, &InnerProc, 0);
        g_run.afterInner = Look(nullptr);
        platform::ClickDlgItem(d, IDCANCEL);
        return TRUE;
    case 8:
        MessageBox(g_run.innerAsked, "From the dialog", "Box", MB_OK);
        g_run.afterInner = Look(nullptr);
        platform::ClickDlgItem(d, IDCANCEL);
        return TRUE;
    case IDCANCEL: EndDialog(d, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class ModalWindows : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(0);
        ASSERT_TRUE(wstest::AddTemplates(kTemplates));
        WNDCLASSA wc{};
        wc.lpfnWndProc = &PlainProc;
        wc.lpszClassName = "Frame";
        RegisterClassA(&wc);
        main = Make("Main", nullptr);
        g_run = Outcome{};
        g_run.main = main;
    }
    void TearDown() override {
        platform::SetMessageBoxShownHook(nullptr);
        wstest::ClearWindowSystem();
    }
    static HWND Make(const char* title, HWND owner, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
        return CreateWindowExA(0, "Frame", title, style, 10, 10, 300, 200, owner, nullptr, nullptr, nullptr);
    }
    HWND main = nullptr;
};

// A modal dialog or a box opened from a dialog's procedure (the dialog modal or modeless), asked
// to stand over the main window (as a dialog given no parent is) or over nothing: it stands over
// the outer dialog.
TEST_F(ModalWindows, WhatADialogsProcedureOpensStandsOverThatDialog) {
    struct Case {
        const char* what;
        bool modelessOuter;
        int button;   // the outer dialog's button that opens the inner one
        bool askMain; // the inner one asks for the main window, else for none
    } cases[] = {
        {"dialog over the main window", false, 7, true},
        {"dialog over none", false, 7, false},
        {"box over the main window", false, 8, true},
        {"box over none", false, 8, false},
        {"dialog from a modeless dialog", true, 7, true},
        {"box from a modeless dialog", true, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_run = Outcome{};
        g_run.main = main;
        g_run.innerAsked = c.askMain ? main : nullptr;
        platform::SetMessageBoxShownHook([](HWND box) {
            g_run.inner = box;
            g_run.during = Look(box);
        });
        platform::QueueDialogScript([&](HWND outer) {
            g_run.outer = outer;
            platform::ClickDlgItem(outer, c.button);
        });
        if (c.modelessOuter) {
            HWND outer = CreateDialogIndirectParamA(nullptr, Template("Outer"), main, &OuterProc, 0);
            ASSERT_NE(outer, nullptr);
            MSG m;
            for (int turn = 0; turn < 100 && IsWindowVisible(outer); ++turn)
                while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
                    if (!IsDialogMessageA(outer, &m)) DispatchMessage(&m);
            DestroyWindow(outer);
        } else {
            EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template("Outer"), main, &OuterProc, 0), IDCANCEL);
        }
        ASSERT_NE(g_run.inner, nullptr);
        // While the inner one stands: it belongs to the outer dialog, which is disabled with
        // everything below it.
        EXPECT_EQ(g_run.during.owner, g_run.outer);
        EXPECT_EQ(g_run.during.outerEnabled, FALSE);
        EXPECT_EQ(g_run.during.mainEnabled, FALSE);
        EXPECT_EQ(g_run.during.active, g_run.inner);
        // Once it ended: the outer dialog has the input again; under a modal outer dialog the
        // main window stays disabled.
        EXPECT_EQ(g_run.afterInner.outerEnabled, TRUE);
        EXPECT_EQ(g_run.afterInner.active, g_run.outer);
        EXPECT_EQ(g_run.afterInner.mainEnabled, c.modelessOuter ? TRUE : FALSE);
        // Once the outer one ended: the main window.
        EXPECT_TRUE(IsWindowEnabled(main));
        EXPECT_EQ(GetActiveWindow(), main);
        EXPECT_TRUE(platform::StandingModalWindows().empty());
    }
}

// A box shown as a modal dialog opens (before its loop runs, outside its procedure) stands over
// that dialog.
TEST_F(ModalWindows, ABoxShownAsAModalDialogOpensStandsOverIt) {
    HWND dialog = nullptr, owner = nullptr;
    BOOL dialogEnabled = -1;
    platform::SetMessageBoxShownHook([&](HWND box) {
        owner = GetWindow(box, GW_OWNER);
        dialogEnabled = IsWindowEnabled(dialog);
    });
    platform::QueueDialogScript([&](HWND d) {
        dialog = d;
        MessageBox(nullptr, "As it opens", "Box", MB_OK);
        platform::ClickDlgItem(d, IDCANCEL);
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template("Inner"), main, &InnerProc, 0), IDCANCEL);
    EXPECT_EQ(owner, dialog);
    EXPECT_EQ(dialogEnabled, FALSE);
    EXPECT_TRUE(IsWindowEnabled(main));
}

// A modal dialog holds every top-level window of the program that does not stand above it: the
// window it stands over and its owner, and beside them a window the main window owns (the running
// commentary), one no window owns (the chat), one another of them owns (a list opened from the
// commentary), a hidden one (which may show meanwhile), and one made while it stands (a window a
// message from the network opens); not one it owns (its own combo list), nor one its own handler
// opens. When it ends it gives back exactly what it took: a window disabled before stays so, and
// one destroyed meanwhile is forgotten.
TEST_F(ModalWindows, AModalDialogHoldsEveryWindowOfTheProgramBeneathIt) {
    HWND commentary = Make("Running Commentary", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND chat = Make("Chat", nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND results = Make("Overall Combat Results", commentary, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND hidden = Make("Hidden", main, WS_POPUP | WS_CAPTION);
    HWND disabledBefore = Make("Disabled before", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND goes = Make("Goes", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    EnableWindow(disabledBefore, FALSE);
    struct During {
        std::map<std::string, BOOL> enabled;
        HWND active = nullptr, inFront = nullptr;
    } during;
    HWND madeMeanwhile = nullptr, ownedByDialog = nullptr, openedByHandler = nullptr, dialog = nullptr;
    platform::QueueDialogScript([&](HWND d) {
        dialog = d;
        // A held window shown, or the main window maximised, meanwhile: the dialog keeps the
        // activation and stays in front of the window it stands over.
        ShowWindow(hidden, SW_SHOW);
        ShowWindow(main, SW_SHOWMAXIMIZED);
        during.active = GetActiveWindow();
        RECT r;
        GetWindowRect(d, &r);
        during.inFront = platform::TopOf(WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        madeMeanwhile = Make("Made meanwhile", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
        ownedByDialog = Make("Its own list", d, WS_POPUP);
        {
            // As the dialog's own handler would open it.
            platform::DialogHandling handling(d);
            openedByHandler = Make("Opened by it", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
        }
        DestroyWindow(goes);
        const std::pair<const char*, HWND> windows[] = {
            {"main", main}, {"commentary", commentary}, {"chat", chat}, {"results", results}, {"hidden", hidden},
            {"made meanwhile", madeMeanwhile}, {"owned by the dialog", ownedByDialog},
            {"opened by its handler", openedByHandler}, {"the dialog", d}};
        for (const auto& [name, w] : windows) during.enabled[name] = IsWindowEnabled(w);
        PostMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template("Inner"), main, &InnerProc, 0), IDCANCEL);
    for (const char* held : {"main", "commentary", "chat", "results", "hidden", "made meanwhile"})
        EXPECT_EQ(during.enabled[held], FALSE) << held << " was not held";
    for (const char* above : {"owned by the dialog", "opened by its handler", "the dialog"})
        EXPECT_EQ(during.enabled[above], TRUE) << above << " was held";
    EXPECT_EQ(during.active, dialog) << "a held window shown took the activation";
    char shown[64] = {};
    GetWindowTextA(during.inFront, shown, sizeof shown);
    EXPECT_EQ(during.inFront, dialog) << "in front of the dialog: " << shown;
    for (HWND w : {main, commentary, chat, results, hidden, madeMeanwhile, openedByHandler})
        EXPECT_TRUE(IsWindowEnabled(w)) << "not given back";
    EXPECT_FALSE(IsWindowEnabled(disabledBefore)) << "enabled though it was disabled before";
    EXPECT_FALSE(IsWindow(goes));
}

// Two dialogs, one over the other: each window of the program comes back only when the last
// dialog that holds it ends, whichever ends first.
TEST_F(ModalWindows, NestedDialogsGiveBackEveryWindowOnlyWhenTheLastEnds) {
    HWND commentary = Make("Running Commentary", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND chat = Make("Chat", nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND outerWindow = Make("Outer", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND innerWindow = Make("Inner", outerWindow, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    for (bool outerFirst : {false, true}) {
        SCOPED_TRACE(outerFirst ? "the outer one ends first" : "the inner one ends first");
        platform::ModalHold outer, inner;
        outer.Take(main, outerWindow);
        EXPECT_TRUE(IsWindowEnabled(innerWindow)) << "a window the outer dialog owns stands above it";
        inner.Take(outerWindow, innerWindow);
        for (HWND w : {main, commentary, chat, outerWindow}) EXPECT_FALSE(IsWindowEnabled(w));
        EXPECT_TRUE(IsWindowEnabled(innerWindow));
        if (outerFirst) {
            outer.Release();
            for (HWND w : {main, commentary, chat, outerWindow}) EXPECT_FALSE(IsWindowEnabled(w)) << "woken under the inner one";
            inner.Release();
        } else {
            inner.Release();
            EXPECT_TRUE(IsWindowEnabled(outerWindow));
            for (HWND w : {main, commentary, chat}) EXPECT_FALSE(IsWindowEnabled(w)) << "woken under the outer one";
            outer.Release();
        }
        for (HWND w : {main, commentary, chat, outerWindow, innerWindow}) EXPECT_TRUE(IsWindowEnabled(w));
    }
}

// A box raised while a dialog is being made (its initialisation finds damaged art), before the
// dialog shows: the box is made while the dialog's hold stands, owned by none, and yet it takes
// the input as a modal window; the dialog gets it once the box has gone.
INT_PTR RaisesABoxProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        MessageBox(nullptr, "The art file is damaged.", "Damaged art", MB_OK);
        return TRUE;
    }
    return InnerProc(d, message, wParam, 0);
}

TEST_F(ModalWindows, ABoxRaisedWhileADialogIsMadeTakesTheInput) {
    BOOL boxEnabled = -1;
    HWND box = nullptr;
    platform::SetMessageBoxShownHook([&](HWND b) {
        box = b;
        boxEnabled = IsWindowEnabled(b);
    });
    BOOL dialogEnabled = -1;
    platform::QueueDialogScript([&](HWND d) {
        dialogEnabled = IsWindowEnabled(d);
        PostMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template("Inner"), main, &RaisesABoxProc, 0), IDCANCEL);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxEnabled, TRUE) << "the box was held by the dialog being made";
    EXPECT_EQ(dialogEnabled, TRUE);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_TRUE(platform::StandingModalWindows().empty());
}

// The owner a modal window is given, for the window it asks for.
TEST_F(ModalWindows, TheOwnerIsTheDialogItComesFromOrTheModalWindowInFront) {
    HWND dialog = Make("Dialog", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND hidden = Make("Hidden", dialog, WS_POPUP | WS_CAPTION);
    HWND other = Make("Other", nullptr);
    HWND control = CreateWindowExA(0, "Frame", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog, nullptr, nullptr, nullptr);
    HWND mainChild = CreateWindowExA(0, "Frame", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    struct Case {
        const char* what;
        HWND handling;  // the dialog whose procedure runs, or none
        HWND asked;
        HWND expected;
    } cases[] = {
        {"no dialog handling: the window asked for", nullptr, main, main},
        {"no dialog handling, none asked for: none", nullptr, nullptr, nullptr},
        {"none asked for: the handling dialog", dialog, nullptr, dialog},
        {"the main window beneath it: the handling dialog", dialog, main, dialog},
        {"a window inside the main window: the handling dialog", dialog, mainChild, dialog},
        {"one of its own controls: the dialog", dialog, control, dialog},
        {"a window not beneath it: that window", dialog, other, other},
        {"a hidden dialog handling: passed over", hidden, main, main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.handling) {
            platform::DialogHandling handling(c.handling);
            EXPECT_EQ(platform::ModalOwner(c.asked), c.expected);
        } else {
            EXPECT_EQ(platform::ModalOwner(c.asked), c.expected);
        }
    }
    // A window a modal window disabled: the new one goes over that modal window, the front one
    // that can take it.
    platform::ModalHold outer, inner;
    outer.Take(main, dialog);
    EXPECT_EQ(platform::ModalOwner(main), dialog);
    EXPECT_EQ(platform::ModalOwner(nullptr), dialog);
    EXPECT_EQ(platform::ModalOwner(other), dialog) << "a window of the program's own beside the main window is held too";
    inner.Take(dialog, hidden);  // not shown: it cannot take the input
    EXPECT_EQ(platform::ModalOwner(main), main) << "no modal window in front can take it";
    ShowWindow(hidden, SW_SHOW);
    EXPECT_EQ(platform::ModalOwner(main), hidden);
    EXPECT_EQ(platform::ModalOwner(dialog), hidden);
    EXPECT_EQ(platform::ModalOwner(other), hidden);
}

// A hold disables the window and its owners that were enabled, and enables exactly those; an
// outer hold ending first hands what the inner one holds to it.
TEST_F(ModalWindows, AHoldEnablesExactlyWhatItDisabledWhateverEndsFirst) {
    HWND dialog = Make("Dialog", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    HWND control = CreateWindowExA(0, "Frame", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog, nullptr, nullptr, nullptr);
    {
        platform::ModalHold hold;
        hold.Take(control);
        EXPECT_FALSE(IsWindowEnabled(dialog));
        EXPECT_FALSE(IsWindowEnabled(main));
        EXPECT_TRUE(IsWindowEnabled(control)) << "a child stays as it is: its window is what is disabled";
        EXPECT_TRUE(hold.Release());
        EXPECT_TRUE(IsWindowEnabled(dialog));
        EXPECT_TRUE(IsWindowEnabled(main));
        EXPECT_FALSE(hold.Release()) << "released once";
    }
    // A window disabled before stays disabled after.
    {
        EnableWindow(main, FALSE);
        platform::ModalHold hold;
        hold.Take(dialog);
        EXPECT_FALSE(IsWindowEnabled(dialog));
        EXPECT_TRUE(hold.Release());
        EXPECT_TRUE(IsWindowEnabled(dialog));
        EXPECT_FALSE(IsWindowEnabled(main));
        EnableWindow(main, TRUE);
    }
    // In order and out of order: the main window comes back only when the last hold standing
    // over it ends.
    for (bool outerFirst : {false, true}) {
        SCOPED_TRACE(outerFirst ? "the outer one ends first" : "the inner one ends first");
        platform::ModalHold outer, inner;
        outer.Take(main, dialog);
        inner.Take(dialog);
        EXPECT_FALSE(IsWindowEnabled(main));
        EXPECT_FALSE(IsWindowEnabled(dialog));
        if (outerFirst) {
            EXPECT_FALSE(outer.Release()) << "the main window stays with the inner hold";
            EXPECT_FALSE(IsWindowEnabled(main));
            EXPECT_TRUE(inner.Release());
        } else {
            EXPECT_TRUE(inner.Release());
            EXPECT_TRUE(IsWindowEnabled(dialog));
            EXPECT_FALSE(IsWindowEnabled(main));
            EXPECT_TRUE(outer.Release());
        }
        EXPECT_TRUE(IsWindowEnabled(main));
        EXPECT_TRUE(IsWindowEnabled(dialog));
    }
    // A window gone meanwhile is left alone; a hold ends as its object goes.
    {
        HWND gone = Make("Gone", main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
        platform::ModalHold hold;
        hold.Take(gone);
        ASSERT_NE(std::find(hold.Disabled().begin(), hold.Disabled().end(), gone), hold.Disabled().end());
        DestroyWindow(gone);
        // Forgotten at once: its handle may come again for a window the hold never disabled.
        EXPECT_EQ(std::find(hold.Disabled().begin(), hold.Disabled().end(), gone), hold.Disabled().end());
        EXPECT_FALSE(hold.Release());
        EXPECT_TRUE(IsWindowEnabled(main));
    }
    {
        platform::ModalHold hold;
        hold.Take(main);
        EXPECT_FALSE(IsWindowEnabled(dialog)) << "a hold without its window holds every window there is";
        hold.SetWindow(dialog);
        EXPECT_EQ(platform::StandingModalWindows(), std::vector<HWND>{dialog});
        EXPECT_TRUE(IsWindowEnabled(dialog)) << "the window named the modal window is still held";
    }
    EXPECT_TRUE(platform::StandingModalWindows().empty());
    EXPECT_TRUE(IsWindowEnabled(main));
}

} // namespace
