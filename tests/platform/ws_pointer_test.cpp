// The pointer as a person works it, through the one road of the display's events and the input
// script (InjectMouseMove, InjectMouseButton, InjectKey): the window that held the mouse hears
// that it lost it however it was taken; the window the moves went to hears that the pointer left
// it, or that it stopped taking input; and moves waiting to be read are one move to the latest
// place, whatever their number, while buttons and keys keep their order.
#include "platform/dialog_paint.h"
#include "platform/menu.h"
#include "platform/modal.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// What each window heard of the pointer's notices.
std::map<HWND, std::vector<UINT>> g_heard;

bool Notice(UINT m) { return m == WM_CAPTURECHANGED || m == WM_MOUSELEAVE || m == WM_CANCELMODE || m == WM_DESTROY; }

LRESULT NoticeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (Notice(m)) g_heard[h].push_back(m);
    return DefWindowProcA(h, m, w, l);
}

INT_PTR QuietDialog(HWND d, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) return TRUE;
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

const char* const kTemplates = R"(
DIALOG Over 0 0 120 60 0x90C80000|0x800
  CAPTION "Over"
  CONTROL "Cancel" 2 Button 0x50010000 60 40 40 14
END
)";

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

class Pointer : public ::testing::Test {
public:
    // Each case of a table starts afresh: SetUp again, after the last case's TearDown or not.
    void SetUp() override {
        ReleaseMenu();
        wstest::FreshWindowSystem(1000);
        g_heard.clear();
        ASSERT_TRUE(wstest::AddTemplates(kTemplates));
        WNDCLASSA wc{};
        wc.lpfnWndProc = &NoticeProc;
        wc.lpszClassName = "Noticing";
        RegisterClassA(&wc);
        main = CreateWindowExA(0, "Noticing", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 500, 400, nullptr, nullptr,
                               nullptr, nullptr);
        HMENU bar = CreateMenu(), game = CreatePopupMenu();
        AppendMenuA(game, MF_STRING, 100, "&Close Battle");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(game), "&Game");
        SetMenu(main, bar);
        map = CreateWindowExA(0, "Noticing", "", WS_CHILD | WS_VISIBLE, 5, 5, 300, 200, main, nullptr, nullptr, nullptr);
        toolbar = CreateWindowExA(0, "Noticing", "", WS_CHILD | WS_VISIBLE, 5, 250, 300, 40, main, nullptr, nullptr, nullptr);
        commentary = CreateWindowExA(0, "Noticing", "Running Commentary", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 100,
                                     300, 200, main, nullptr, nullptr, nullptr);
        ASSERT_TRUE(IsWindow(main) && IsWindow(map) && IsWindow(toolbar) && IsWindow(commentary));
        SetActiveWindow(main);
        Pump();
        g_heard.clear();
    }
    void TearDown() override {
        ReleaseMenu();
        wstest::ClearWindowSystem();
    }
    void ReleaseMenu() {
        if (HMENU bar = IsWindow(main) ? GetMenu(main) : nullptr) {
            SetMenu(main, nullptr);
            DestroyMenu(bar);
        }
    }
    void MoveTo(HWND w) {
        const POINT p = wstest::Centre(w);
        platform::InjectMouseMove(p.x, p.y);
        Pump();
    }
    HWND main = nullptr, map = nullptr, toolbar = nullptr, commentary = nullptr;
};

// However the mouse is taken from the window that holds it, that window hears it once
// (WM_CAPTURECHANGED): a press it was holding ends there. Taken by a menu, a modal loop or its
// window's end, it hears WM_CANCELMODE first, as every modal loop's start tells it.
TEST_F(Pointer, TheWindowHoldingTheMouseHearsItLostItHoweverItWasTaken) {
    struct Case {
        const char* what;
        std::function<void(Pointer&)> take;
        std::vector<UINT> heard;
        HWND Pointer::*after;  // who holds the mouse afterwards (null member: nobody)
    } cases[] = {
        {"ReleaseCapture", [](Pointer&) { ReleaseCapture(); }, {WM_CAPTURECHANGED}, nullptr},
        {"another window's SetCapture", [](Pointer& t) { SetCapture(t.toolbar); }, {WM_CAPTURECHANGED}, &Pointer::toolbar},
        {"the keyboard menu by F10",
         [](Pointer&) { platform::PressKey(VK_F1 + 9); },
         {WM_CANCELMODE, WM_CAPTURECHANGED},
         nullptr},
        {"the keyboard menu by Alt alone",
         [](Pointer&) { platform::PressKey(VK_MENU); },
         {WM_CANCELMODE, WM_CAPTURECHANGED},
         nullptr},
        {"a menu by Alt and its letter",
         [](Pointer&) {
             platform::InjectKey(VK_MENU, true);
             platform::PressKey('G');
             platform::InjectKey(VK_MENU, false);
         },
         {WM_CANCELMODE, WM_CAPTURECHANGED},
         nullptr},
        {"its window disabled", [](Pointer& t) { EnableWindow(t.map, FALSE); }, {WM_CANCELMODE, WM_CAPTURECHANGED}, nullptr},
        {"the window it lies in disabled",
         [](Pointer& t) { EnableWindow(t.main, FALSE); },
         {WM_CANCELMODE, WM_CAPTURECHANGED},
         nullptr},
        {"its window hidden", [](Pointer& t) { ShowWindow(t.map, SW_HIDE); }, {WM_CANCELMODE, WM_CAPTURECHANGED}, nullptr},
        {"its window destroyed",
         [](Pointer& t) { DestroyWindow(t.map); },
         {WM_CANCELMODE, WM_CAPTURECHANGED, WM_DESTROY},
         nullptr},
        {"a modal dialog over its window",
         [](Pointer& t) {
             platform::QueueDialogScript([](HWND d) { PostMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); });
             DialogBoxIndirectParamA(nullptr, wstest::Template("Over"), t.main, &QuietDialog, 0);
         },
         {WM_CANCELMODE, WM_CAPTURECHANGED},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const HWND held = map;
        SetCapture(held);
        SetCapture(held);  // taken again by the window that holds it: nothing to hear
        EXPECT_TRUE(g_heard[held].empty());
        c.take(*this);
        Pump();
        EXPECT_EQ(g_heard[held], c.heard);
        EXPECT_EQ(GetCapture(), c.after ? this->*c.after : nullptr);
        platform::CloseMenus();
        TearDown();
    }
}

// The window the pointer's moves went to hears once that the pointer left it: when the moves go
// to another window, onto a window that takes no input, or when it stops taking input itself
// (a modal dialog over it, disabled, hidden, destroyed). A window the pointer is not over hears
// nothing of any of these.
TEST_F(Pointer, TheWindowUnderThePointerHearsItLeftOrStoppedTakingInput) {
    struct Case {
        const char* what;
        std::function<void(Pointer&)> act;
        bool leaves;
    } cases[] = {
        {"the pointer moves to another window", [](Pointer& t) { t.MoveTo(t.toolbar); }, true},
        {"the pointer moves within the window",
         [](Pointer& t) {
             const POINT p = wstest::Centre(t.map);
             platform::InjectMouseMove(p.x + 3, p.y + 3);
         },
         false},
        {"the pointer moves onto a disabled window, and on",
         [](Pointer& t) {
             EnableWindow(t.commentary, FALSE);
             t.MoveTo(t.commentary);
             t.MoveTo(t.toolbar);
         },
         true},
        {"the window is disabled", [](Pointer& t) { EnableWindow(t.map, FALSE); }, true},
        {"the window it lies in is disabled", [](Pointer& t) { EnableWindow(t.main, FALSE); }, true},
        {"another window is disabled", [](Pointer& t) { EnableWindow(t.toolbar, FALSE); }, false},
        {"the window is hidden", [](Pointer& t) { ShowWindow(t.map, SW_HIDE); }, true},
        {"a modal dialog opens over its window",
         [](Pointer& t) {
             platform::QueueDialogScript([](HWND d) { PostMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); });
             DialogBoxIndirectParamA(nullptr, wstest::Template("Over"), t.main, &QuietDialog, 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        MoveTo(map);
        ASSERT_TRUE(g_heard[map].empty());
        c.act(*this);
        Pump();
        EXPECT_EQ(g_heard[map], c.leaves ? std::vector<UINT>{WM_MOUSELEAVE} : std::vector<UINT>{});
        EXPECT_TRUE(g_heard[toolbar].empty());
        EXPECT_TRUE(g_heard[commentary].empty()) << "a window the pointer's moves never reached heard it left";
        TearDown();
    }
}

// A push button held down when the mouse is taken from it (the keyboard menu, another window's
// capture, a plain ReleaseCapture) comes up unclicked: its release, when the hand lets go over it,
// clicks nothing; the next whole click does.
int g_clicks = 0;
LRESULT ClickCountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) ++g_clicks;
    return NoticeProc(h, m, w, l);
}

TEST_F(Pointer, AHeldButtonIsNotClickedOnceTheMouseIsTakenFromIt) {
    platform::detail::EnsureControlClasses();
    SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ClickCountingProc));
    HWND button = CreateWindowExA(0, "Button", "Delete", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 320, 5, 80, 24, main,
                                  reinterpret_cast<HMENU>(50), nullptr, nullptr);
    const POINT p = wstest::Centre(button);
    struct Case {
        const char* what;
        std::function<void(Pointer&)> take;
    } cases[] = {
        {"the keyboard menu", [](Pointer&) { platform::PressKey(VK_F1 + 9); }},
        {"another window's SetCapture", [](Pointer& t) { SetCapture(t.toolbar); }},
        {"ReleaseCapture", [](Pointer&) { ReleaseCapture(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_clicks = 0;
        platform::InjectMouseMove(p.x, p.y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, p.x, p.y);
        Pump();
        ASSERT_EQ(GetCapture(), button);
        c.take(*this);
        Pump();
        platform::CloseMenus();
        if (GetCapture()) ReleaseCapture();
        EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "still shown pressed";
        platform::InjectMouseButton(platform::MouseButton::Left, false, p.x, p.y);
        Pump();
        EXPECT_EQ(g_clicks, 0) << "the release clicked the button";
        wstest::Click(p);
        Pump();
        EXPECT_EQ(g_clicks, 1);
    }
}

// The messages read, in order, until the queue is empty.
std::vector<MSG> ReadAll() {
    std::vector<MSG> read;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        read.push_back(msg);
        DispatchMessage(&msg);
    }
    return read;
}

// Thousands of moves taken in before the program reads any (a hand shaking the mouse while the
// battle draws) are read as one move to where the pointer came to rest, across the windows it
// passed over; the click after them is read right after that one move.
TEST_F(Pointer, ABurstOfMovesIsReadAsOneMoveBeforeTheClickBehindIt) {
    RECT r;
    GetWindowRect(map, &r);
    for (int i = 0; i < 3000; ++i) {
        // Back and forth over the map and the toolbar below it, ending on the map.
        const int x = r.left + 10 + i % 200;
        const int y = (i / 200) % 2 ? r.bottom + 60 : r.top + 10 + i % 150;
        platform::InjectMouseMove(x, y);
    }
    const POINT end{r.left + 40, r.top + 30};
    platform::InjectMouseMove(end.x, end.y);
    wstest::PressAndRelease(end);
    const std::vector<MSG> read = ReadAll();
    ASSERT_EQ(read.size(), 3u) << "each of the moves waited to be read on its own";
    EXPECT_EQ(read[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(read[0].hwnd, map);
    POINT client = end;
    ScreenToClient(map, &client);
    EXPECT_EQ(GET_X_LPARAM(read[0].lParam), client.x);
    EXPECT_EQ(GET_Y_LPARAM(read[0].lParam), client.y);
    EXPECT_EQ(read[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(read[2].message, WM_LBUTTONUP);
}

// Only moves that follow each other are one: a press, a release, the wheel or a key between two
// moves keeps each on its side, in order, as a drag needs them; a message that is no input
// (a window's own post) does not part them.
TEST_F(Pointer, MovesPartedByAButtonOrAKeyKeepTheirOrder) {
    const POINT a = wstest::Centre(map);
    const auto move = [&](int dx) { platform::InjectMouseMove(a.x + dx, a.y); };
    move(1);
    move(2);
    platform::InjectMouseButton(platform::MouseButton::Left, true, a.x + 2, a.y);
    move(3);
    PostMessage(map, WM_USER + 5, 0, 0);
    move(4);
    move(5);
    platform::InjectMouseWheel(-WHEEL_DELTA, a.x + 5, a.y);
    move(6);
    platform::InjectKey(VK_SHIFT, true, false);
    move(7);
    platform::InjectMouseButton(platform::MouseButton::Left, false, a.x + 7, a.y);
    platform::InjectKey(VK_SHIFT, false, false);
    std::vector<std::pair<UINT, int>> read;
    for (const MSG& m : ReadAll()) {
        POINT c = a;
        ScreenToClient(map, &c);
        const int dx = m.message == WM_MOUSEMOVE ? GET_X_LPARAM(m.lParam) - c.x : 0;
        read.emplace_back(m.message, dx);
    }
    const std::vector<std::pair<UINT, int>> expected{
        {WM_MOUSEMOVE, 2}, {WM_LBUTTONDOWN, 0}, {WM_USER + 5, 0},   {WM_MOUSEMOVE, 5}, {WM_MOUSEWHEEL, 0},
        {WM_MOUSEMOVE, 6}, {WM_KEYDOWN, 0},     {WM_MOUSEMOVE, 7},  {WM_LBUTTONUP, 0}, {WM_KEYUP, 0},
    };
    EXPECT_EQ(read, expected);
}

} // namespace
