// Input under a modal window: real pointer events at screen points (the road the display's
// events and the input script take) onto the windows a modal dialog holds, moves included, reach
// none of them, move no focus and are not carried out once the dialog has gone; keys go to the
// dialog on top; a press beneath, or on a window of the program's own beside the main window,
// brings the dialog forward and leaves it the keys.
#include "platform/cursor.h"
#include "platform/dialog_paint.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kTemplates = R"(
DIALOG Over 0 0 120 60 0x90C80000|0x800
  CAPTION "Over"
  CONTROL "" 70 Edit 0x50810080 4 4 60 12
  CONTROL "" 60 Beneath 0x58000000 70 4 40 12
  CONTROL "Cancel" 2 Button 0x50010000 60 40 40 14
END
)";

// What each window heard of the mouse, the keys and activation.
std::map<HWND, std::vector<UINT>> g_heard;
std::vector<WORD> g_commands;  // WM_COMMAND ids that reached the main window

// Everything of the mouse and the keys a window beneath could hear.
bool Counts(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL) || (m >= WM_NCMOUSEMOVE && m <= 0x00A9) || m == WM_MOUSEACTIVATE ||
           m == WM_SETCURSOR || m == WM_CANCELMODE || m == WM_KEYDOWN || m == WM_CHAR;
}

LRESULT BeneathProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (Counts(m)) g_heard[h].push_back(m);
    if (m == WM_COMMAND) g_commands.push_back(LOWORD(w));
    return DefWindowProcA(h, m, w, l);
}

constexpr UINT kLook = WM_USER + 40;         // note what the moment shows, then end the dialog
constexpr UINT kOpenInner = WM_USER + 41;    // open another dialog over this one
constexpr UINT kDestroyOwner = WM_USER + 42; // destroy the window this dialog stands over
INT_PTR g_innerResult = 99;

using wstest::Centre;
using wstest::Template;

struct During {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    bool looked = false;
};
During g_during;

INT_PTR OverProc(HWND d, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) return TRUE;
    if (m == kLook) {
        g_during.focus = GetFocus();
        g_during.active = GetActiveWindow();
        g_during.capture = GetCapture();
        g_during.looked = true;
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    if (m == kOpenInner) {
        platform::QueueDialogScript([](HWND inner) { PostMessage(inner, kDestroyOwner, 0, 0); });
        g_innerResult = DialogBoxIndirectParamA(nullptr, Template("Over"), d, &OverProc, 0);
        return TRUE;
    }
    if (m == kDestroyOwner) {
        DestroyWindow(GetWindow(d, GW_OWNER));
        return TRUE;
    }
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Everything the pointer can do at a point: move, click, double click, right click, wheel.
void EveryMouseEvent(POINT p) {
    platform::InjectMouseMove(p.x + 1, p.y);
    wstest::Click(p);
    wstest::Click(p);  // within the double-click time: a double click
    platform::InjectMouseButton(platform::MouseButton::Right, true, p.x, p.y);
    platform::InjectMouseButton(platform::MouseButton::Right, false, p.x, p.y);
    platform::InjectMouseWheel(-120, p.x, p.y);
}

void Pump() {
    MSG msg;
    for (int turn = 0; turn < 50; ++turn)
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
}

class ModalInput : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(1000);
        g_heard.clear();
        g_commands.clear();
        g_during = During{};
        ASSERT_TRUE(wstest::AddTemplates(kTemplates));
        platform::detail::EnsureControlClasses();
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &BeneathProc;
        wc.lpszClassName = "Beneath";
        RegisterClassA(&wc);
        main = CreateWindowExA(0, "Beneath", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 500, 400, nullptr, nullptr,
                               nullptr, nullptr);
        auto child = [&](const char* cls, int id, int x, int y, int w, int h, DWORD style) {
            return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, main,
                                   reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
        };
        button = child("Button", 50, 5, 5, 80, 24, BS_PUSHBUTTON);
        SetWindowTextA(button, "Delete");
        edit = child("Edit", 51, 100, 5, 120, 20, 0);
        list = child("ListBox", 52, 240, 5, 120, 80, LBS_NOTIFY);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Saved one"));
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Saved two"));
        map = child("Beneath", 53, 5, 300, 480, 60, 0);
        ASSERT_TRUE(IsWindow(button) && IsWindow(edit) && IsWindow(list) && IsWindow(map));
        SetActiveWindow(main);
        Pump();
        g_heard.clear();
    }
    void TearDown() override { wstest::ClearWindowSystem(); }
    HWND main = nullptr, button = nullptr, edit = nullptr, list = nullptr, map = nullptr;
};

// Every kind of window beneath a modal dialog, each clicked, double clicked, right clicked and
// wheeled at its screen point: none hears of it, the focus stays in the dialog, and nothing of it
// is carried out after the dialog has gone.
TEST_F(ModalInput, NothingBeneathAModalDialogTakesTheMouseThenOrAfter) {
    struct Case {
        const char* what;
        HWND* window;  // the window under the point
        bool caption;  // the point is on its caption, not in its client area
    } cases[] = {
        {"a push button", &button, false}, {"an edit", &edit, false},       {"a list box's first row", &list, false},
        {"a map-like window", &map, false}, {"the main window's client area", &main, false},
        {"the main window's caption", &main, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_heard.clear();
        g_commands.clear();
        g_during = During{};
        HWND dialogFocus = nullptr, over = nullptr;
        POINT p = Centre(*c.window);
        if (*c.window == list) {
            RECT r;
            GetWindowRect(list, &r);
            p.y = r.top + 8;
        }
        if (*c.window == main) {
            RECT r;
            GetWindowRect(main, &r);
            p = c.caption ? POINT{r.left + 200, r.top + 8} : POINT{r.left + 450, r.top + 200};
        }
        platform::QueueDialogScript([&](HWND d) {
            over = d;
            dialogFocus = GetFocus();
            ASSERT_EQ(WindowFromPoint(p), *c.window) << "the point lies on the window beneath, not on the dialog";
            EveryMouseEvent(p);
            PostMessage(d, kLook, 0, 0);
        });
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template("Over"), main, &OverProc, 0), IDCANCEL);
        ASSERT_TRUE(g_during.looked);
        EXPECT_EQ(g_during.active, over);
        EXPECT_EQ(g_during.focus, dialogFocus) << "the focus stays in the dialog";
        // Once the dialog has gone: nothing kept for later.
        Pump();
        platform::AdvanceClock(1000);
        Pump();
        EXPECT_TRUE(g_heard[*c.window].empty()) << g_heard[*c.window].size() << " messages, the first "
                                                 << (g_heard[*c.window].empty() ? 0 : g_heard[*c.window][0]);
        EXPECT_TRUE(g_heard[main].empty());
        EXPECT_TRUE(g_commands.empty()) << "the button or the list told the main window of the click";
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
        EXPECT_EQ(GetFocus(), main) << "the keys went back where they were before the dialog";
        EXPECT_TRUE(IsWindowEnabled(main));
    }
}

// A press beneath the dialog while another window is active brings the dialog forward; a window
// beneath that took the mouse again loses it at the next event; keys meant for a window beneath
// go to the dialog; a disabled control of the dialog itself hears nothing either.
TEST_F(ModalInput, APressBeneathBringsTheDialogForwardAndKeysGoToIt) {
    HWND other = CreateWindowExA(0, "Beneath", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 10, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND over = nullptr, disabledInside = nullptr;
    HWND activeAfterPress = nullptr, captureAfterMove = nullptr;
    char typedBeneath[32] = {};
    platform::QueueDialogScript([&](HWND d) {
        over = d;
        disabledInside = GetDlgItem(d, 60);
        SetActiveWindow(other);
        const POINT p = Centre(map);
        wstest::PressAndRelease(p);
        activeAfterPress = GetActiveWindow();
        // A window beneath holding the mouse (a toolbar taking it for its tips) loses it at the
        // next press.
        SetCapture(map);
        wstest::PressAndRelease(p);
        captureAfterMove = GetCapture();
        // The keys left in an edit beneath go to the dialog on top.
        SetFocus(edit);
        platform::PressKey('X');
        const POINT q = Centre(disabledInside);
        EveryMouseEvent(q);
        PostMessage(d, kLook, 0, 0);
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template("Over"), main, &OverProc, 0), IDCANCEL);
    Pump();
    GetWindowTextA(edit, typedBeneath, sizeof typedBeneath);
    EXPECT_EQ(activeAfterPress, over) << "the press beneath brought the dialog forward";
    EXPECT_EQ(captureAfterMove, nullptr);
    EXPECT_EQ(g_heard[map], std::vector<UINT>{WM_CANCELMODE}) << "told of the lost hold, and nothing else";
    EXPECT_STREQ(typedBeneath, "");
    EXPECT_TRUE(g_heard[disabledInside].empty());
    EXPECT_TRUE(g_heard[other].empty() || std::find(g_heard[other].begin(), g_heard[other].end(), WM_LBUTTONDOWN) ==
                                             g_heard[other].end());
}

// A window of the program's own beside the main window (the running commentary, owned by it) or
// owned by none (the chat), clicked while a modal dialog stands (one dialog, or the inner of two):
// it takes neither the click nor the activation, and Escape right after it cancels the dialog on
// top, not the dialog giving up for want of input.
HWND g_clicked = nullptr;
std::vector<INT_PTR> g_results;

// As a person does it: the pointer onto the window, a click, then Escape.
void ClickThenEscape(HWND) {
    wstest::Click(Centre(g_clicked));
    platform::PressKey(VK_ESCAPE);
}

INT_PTR EscapedProc(HWND d, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) return TRUE;
    if (m == kOpenInner) {
        platform::QueueDialogScript(&ClickThenEscape);
        g_results.push_back(DialogBoxIndirectParamA(nullptr, Template("Over"), d, &EscapedProc, 0));
        // The outer one stands again: the same once more for it.
        ClickThenEscape(d);
        return TRUE;
    }
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

TEST_F(ModalInput, AWindowBesideTheMainWindowClickedUnderADialogLeavesItTheKeys) {
    HWND commentary = CreateWindowExA(0, "Beneath", "Running Commentary", WS_POPUP | WS_CAPTION | WS_VISIBLE, 520, 300,
                                      300, 150, main, nullptr, nullptr, nullptr);
    HWND chat = CreateWindowExA(0, "Beneath", "Chat", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 20, 200, 150, nullptr,
                                nullptr, nullptr, nullptr);
    struct Case {
        const char* what;
        HWND window;
        bool nested;
    } cases[] = {
        {"the commentary under a dialog", commentary, false},
        {"the chat under a dialog", chat, false},
        {"the commentary under two dialogs", commentary, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetActiveWindow(main);
        Pump();
        g_heard.clear();
        g_results.clear();
        g_clicked = c.window;
        platform::ResetAbandonedDialogs();
        if (c.nested)
            platform::QueueDialogScript([](HWND d) { PostMessage(d, kOpenInner, 0, 0); });
        else
            platform::QueueDialogScript(&ClickThenEscape);
        g_results.push_back(DialogBoxIndirectParamA(nullptr, Template("Over"), main, &EscapedProc, 0));
        EXPECT_EQ(g_results, std::vector<INT_PTR>(c.nested ? 2 : 1, IDCANCEL));
        EXPECT_EQ(platform::AbandonedDialogCount(), 0u) << "Escape did not reach the dialog: it gave up for want of input";
        Pump();
        EXPECT_TRUE(g_heard[c.window].empty()) << g_heard[c.window].size() << " messages, the first "
                                                << (g_heard[c.window].empty() ? 0 : g_heard[c.window][0]);
        EXPECT_TRUE(IsWindowEnabled(c.window)) << "not given back";
        EXPECT_TRUE(IsWindowEnabled(main));
        EXPECT_EQ(GetActiveWindow(), main);
    }
}

// A press read after the window it was for has been disabled (its handler opened a modal
// dialog, and the release was already waiting) is dropped, not handed to that window in the
// dialog's loop or after it.
LRESULT OpensOnPressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (Counts(m)) g_heard[h].push_back(m);
    if (m == WM_LBUTTONDOWN) {
        platform::QueueDialogScript([](HWND d) { PostMessage(d, kLook, 0, 0); });
        DialogBoxIndirectParamA(nullptr, Template("Over"), GetParent(h), &OverProc, 0);
    }
    return DefWindowProcA(h, m, w, l);
}

TEST_F(ModalInput, AReleaseOrAMoveWaitingWhenADialogOpensIsDropped) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &OpensOnPressProc;
    wc.lpszClassName = "OpensOnPress";
    RegisterClassA(&wc);
    HWND opener = CreateWindowExA(0, "OpensOnPress", "", WS_CHILD | WS_VISIBLE, 5, 100, 100, 40, main, nullptr, nullptr,
                                  nullptr);
    const POINT p = Centre(opener);
    // The press and its release are taken in before either is read, as a quick click is, and the
    // hand moves on before the program reads them.
    wstest::PressAndRelease(p);
    platform::InjectMouseMove(p.x + 2, p.y);
    Pump();
    ASSERT_TRUE(g_during.looked);
    const std::vector<UINT>& heard = g_heard[opener];
    EXPECT_NE(std::find(heard.begin(), heard.end(), WM_LBUTTONDOWN), heard.end());
    EXPECT_EQ(std::find(heard.begin(), heard.end(), WM_LBUTTONUP), heard.end())
        << "the release reached the window the dialog stood over";
    EXPECT_EQ(std::find(heard.begin(), heard.end(), WM_MOUSEMOVE), heard.end())
        << "the move reached the window the dialog stood over";
}

// Over a window the dialog holds the pointer shows the arrow, not the cursor that window shows
// (the map's scrolling arrows, a hand), and the window is not asked for one.
TEST_F(ModalInput, ThePointerOverAWindowBeneathShowsTheArrow) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &BeneathProc;
    wc.lpszClassName = "Crossed";
    wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
    RegisterClassA(&wc);
    HWND crossed = CreateWindowExA(0, "Crossed", "", WS_CHILD | WS_VISIBLE, 5, 100, 100, 40, main, nullptr, nullptr, nullptr);
    const POINT p = Centre(crossed);
    platform::InjectMouseMove(p.x, p.y);
    Pump();
    ASSERT_EQ(platform::CursorId(GetCursor()), 32515u) << "the window's own cursor, with no dialog";
    HCURSOR during = nullptr;
    platform::QueueDialogScript([&](HWND d) {
        g_heard.clear();
        platform::InjectMouseMove(p.x + 1, p.y);
        during = GetCursor();
        PostMessage(d, kLook, 0, 0);
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template("Over"), main, &OverProc, 0), IDCANCEL);
    EXPECT_EQ(platform::CursorId(during), 32512u) << "not the arrow over the window beneath";
    EXPECT_TRUE(g_heard[crossed].empty()) << "asked for its cursor, or told of the move";
}

// Alt with a letter is a system key: nothing is typed into an edit, whether the display sends
// the character itself or the key press makes it.
TEST_F(ModalInput, AltWithALetterTypesNothing) {
    struct Case {
        const char* what;
        bool displayText;  // the display reports the typed text itself (SDL), else the key makes it
        bool control;      // Control held too (AltGr)
        const char* expected;
    } cases[] = {
        {"Alt+G from a display's text", true, false, ""},
        {"Alt+G as a key press", false, false, ""},
        {"Control+Alt (AltGr) still types", true, true, "g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextA(edit, "");
        SetActiveWindow(main);
        SetFocus(edit);
        if (c.control) platform::InjectKey(VK_CONTROL, true, false);
        platform::InjectKey(VK_MENU, true, !c.displayText);
        platform::InjectKey('G', true, !c.displayText);
        if (c.displayText) platform::InjectText("g");
        platform::InjectKey('G', false, !c.displayText);
        platform::InjectKey(VK_MENU, false, !c.displayText);
        if (c.control) platform::InjectKey(VK_CONTROL, false, false);
        Pump();
        char text[32] = {};
        GetWindowTextA(edit, text, sizeof text);
        EXPECT_STREQ(text, c.expected);
    }
}

// An inner modal dialog whose owner went first ends with 0, as cancelled; -1 stays the answer of
// a dialog that could not be made.
TEST_F(ModalInput, AnInnerDialogWhoseOwnerWentFirstEndsWithZero) {
    g_innerResult = 99;
    platform::QueueDialogScript([](HWND outer) { PostMessage(outer, kOpenInner, 0, 0); });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, Template("Over"), main, &OverProc, 0), 0);
    EXPECT_EQ(g_innerResult, 0);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, main, &OverProc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(main));
}

} // namespace
