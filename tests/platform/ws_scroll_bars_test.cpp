// The scroll bars of the standard controls as a person works them with the mouse: a list box
// (with its horizontal bar too), a multi-line edit and a read-only rich edit, each driven by
// presses, moves and releases at screen points on the virtual clock, and judged by what they
// show: the first row, line or paragraph in view and where the thumb is drawn.
#include "platform/common_dialog.h"
#include "platform/menu.h"
#include "platform/richedit.h"
#include "platform/screen.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kTemplates = R"(
DIALOG Scrolling 0 0 330 150 0x90C80080|0x800
  CAPTION "Scrolling"
  CONTROL "" 8 ListBox 0x50B10001 4 4 100 100
  CONTROL "" 9 Edit 0x50A00844 110 4 100 100
  CONTROL "" 21 ComboBox 0x50210003 220 110 80 100
END
)";

INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

constexpr int kRichId = 30;
constexpr BYTE kTrack = 247;

// One control with a vertical bar along its right edge, as the test sees it.
struct Scrolled {
    const char* name;
    int id;
    int frame;   // pixels between the client's edge and the bar
    int below;   // pixels under the bar (a horizontal bar)
};

class ScrollBars : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(0);
        ASSERT_TRUE(wstest::AddTemplates(kTemplates));
        ASSERT_TRUE(platform::RegisterRichEditClass());
        dialog = CreateDialogIndirectParamA(nullptr, wstest::Template("Scrolling"), nullptr, &QuietProc, 0);
        ASSERT_NE(dialog, nullptr);
        rich = CreateWindowExA(0, "RichEdit", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 360, 6,
                               150, 160, dialog, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kRichId)), nullptr,
                               nullptr);
        ASSERT_NE(rich, nullptr);
        for (int i = 0; i < 40; ++i) {
            const std::string row = "Row " + std::to_string(i) + " of the saved games, wider than the list";
            SendDlgItemMessageA(dialog, 8, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        }
        SendDlgItemMessageA(dialog, 8, LB_SETHORIZONTALEXTENT, 600, 0);
        for (int i = 0; i < 30; ++i) {
            const std::string player = "Player " + std::to_string(i);
            SendDlgItemMessageA(dialog, 21, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(player.c_str()));
        }
        std::string lines;
        for (int i = 0; i < 40; ++i) lines += "Line " + std::to_string(i) + "\r\n";
        SetDlgItemTextA(dialog, 9, lines.c_str());
        std::string paragraphs;
        for (int i = 0; i < 40; ++i) paragraphs += "Said " + std::to_string(i) + "\r\n";
        SendMessageA(rich, EM_SETREADONLY, 0, 0);
        SendMessageA(rich, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(paragraphs.c_str()));
        SendMessageA(rich, EM_SETREADONLY, 1, 0);
        SendMessageA(rich, EM_SETSEL, 0, 0);
        SendMessageA(rich, EM_SCROLLCARET, 0, 0);
        SendDlgItemMessageA(dialog, 9, WM_VSCROLL, SB_TOP, 0);
        Pump();
    }
    void TearDown() override {
        if (HMENU bar = IsWindow(dialog) ? GetMenu(dialog) : nullptr) {
            SetMenu(dialog, nullptr);
            DestroyMenu(bar);
        }
        if (IsWindow(dialog)) DestroyWindow(dialog);
        wstest::ClearWindowSystem();
    }
    void Pump() {
        wstest::PumpDialog(dialog);
        platform::PaintPendingWindows();
    }
    // Drops a combo box's list by a click on the box, as a person does: whether it dropped.
    bool DropTheList(HWND box) {
        wstest::PressAndRelease(wstest::Centre(box));
        Pump();
        return SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0) != 0;
    }
    // Time passes with the button as it is, the timers served as they fall due.
    void Hold(int ms) {
        for (int t = 0; t < ms; t += 10) {
            platform::AdvanceClock(10);
            Pump();
        }
    }
    HWND Window(const Scrolled& s) { return s.id == kRichId ? rich : GetDlgItem(dialog, s.id); }
    POINT Screen(const Scrolled& s, int x, int y) {
        POINT p{x, y};
        ClientToScreen(Window(s), &p);
        return p;
    }
    void Press(const Scrolled& s, int x, int y) {
        const POINT p = Screen(s, x, y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, p.x, p.y);
        Pump();
    }
    void MoveTo(const Scrolled& s, int x, int y) {
        const POINT p = Screen(s, x, y);
        platform::InjectMouseMove(p.x, p.y);
        Pump();
    }
    void Release(const Scrolled& s, int x, int y) {
        const POINT p = Screen(s, x, y);
        platform::InjectMouseButton(platform::MouseButton::Left, false, p.x, p.y);
        Pump();
    }
    void Click(const Scrolled& s, int x, int y) {
        Press(s, x, y);
        Release(s, x, y);
    }
    void Wheel(const Scrolled& s, int notches) {
        const POINT p = Screen(s, 20, 20);
        platform::InjectMouseWheel(notches * WHEEL_DELTA, p.x, p.y);
        Pump();
    }
    // What the control shows first: a list's row (found by clicking the top row, as a person
    // would look), an edit's line, a rich edit's paragraph.
    int First(const Scrolled& s) {
        if (s.id != 8) return static_cast<int>(SendMessageA(Window(s), EM_GETFIRSTVISIBLELINE, 0, 0));
        Click(s, 20, 2 + 4);
        return static_cast<int>(SendDlgItemMessageA(dialog, 8, LB_GETCURSEL, 0, 0));
    }
    RECT Client(const Scrolled& s) {
        RECT r;
        GetClientRect(Window(s), &r);
        return r;
    }
    int BarX(const Scrolled& s) { return Client(s).right - s.frame - 8; }
    int TrackTop(const Scrolled& s) { return s.frame + 16; }
    int TrackBottom(const Scrolled& s) { return Client(s).bottom - s.frame - s.below - 16; }
    // The thumb as drawn: the run of pixels along the bar's middle that are not the track's.
    std::pair<int, int> Thumb(const Scrolled& s) {
        Pump();
        const platform::WindowPixels p = platform::GetWindowPixels(Window(s));
        const int x = BarX(s);
        int from = -1, to = -1;
        for (int y = TrackTop(s); y < TrackBottom(s); ++y)
            if (p.pixels[static_cast<std::size_t>(y) * p.width + x] != kTrack) {
                if (from < 0) from = y;
                to = y;
            }
        return {from, to};
    }
    HWND dialog = nullptr;
    HWND rich = nullptr;
};

const Scrolled kControls[] = {
    {"list with both bars", 8, 2, 16},
    {"multi-line edit", 9, 2, 0},
    {"rich edit", kRichId, 0, 0},
};

// One click on an arrow moves the content by one row, line or paragraph, down and up again;
// the list's down arrow above its horizontal bar included.
TEST_F(ScrollBars, EachArrowStepsOneUnit) {
    for (const Scrolled& s : kControls) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(First(s), 0);
        Click(s, BarX(s), TrackBottom(s) + 8);
        EXPECT_EQ(First(s), 1);
        Click(s, BarX(s), TrackBottom(s) + 8);
        EXPECT_EQ(First(s), 2);
        Click(s, BarX(s), s.frame + 8);
        EXPECT_EQ(First(s), 1);
    }
}

// The thumb follows the pointer from the press to the release and stays under it; dragged past
// the track's end it shows the last page, not beyond; after the release a move drags nothing.
TEST_F(ScrollBars, TheThumbDragsUnderThePointer) {
    for (const Scrolled& s : kControls) {
        SCOPED_TRACE(s.name);
        const auto [from, to] = Thumb(s);
        ASSERT_GE(from, TrackTop(s));
        ASSERT_GT(to, from);
        const int grab = (from + to) / 2, x = BarX(s);
        Press(s, x, grab);
        for (int y : {grab + 10, grab + 25, grab + 12}) {
            MoveTo(s, x, y);
            const auto [a, b] = Thumb(s);
            EXPECT_LE(a, y) << "pointer at " << y;
            EXPECT_GE(b, y) << "pointer at " << y;
        }
        const int middle = s.id == 8 ? 0 : First(s);
        MoveTo(s, x, TrackBottom(s) + 200);
        const auto [a, b] = Thumb(s);
        EXPECT_EQ(b, TrackBottom(s) - 1) << "the thumb at the end of the track";
        Release(s, x, TrackBottom(s) + 200);
        const int last = First(s);
        EXPECT_GT(last, middle);
        // The last page is a whole one: one step down on the arrow moves nothing.
        Click(s, x, TrackBottom(s) + 8);
        EXPECT_EQ(First(s), last);
        MoveTo(s, x, grab);
        EXPECT_EQ(First(s), last) << "released: the thumb no longer follows";
        // Dragged back past the start, the content starts at its first unit.
        const auto [c, d] = Thumb(s);
        Press(s, x, (c + d) / 2);
        MoveTo(s, x, -100);
        Release(s, x, -100);
        EXPECT_EQ(First(s), 0);
    }
}

// Held on the track below the thumb: a page at once; nothing while the pointer is outside; the
// paging goes on when it comes back and stops where the thumb reaches it, never past the end.
TEST_F(ScrollBars, AHeldTrackPressPausesOffTheBarAndStopsAtThePointer) {
    for (const Scrolled& s : kControls) {
        SCOPED_TRACE(s.name);
        const int x = BarX(s), y = TrackBottom(s) - 2;
        Press(s, x, y);
        const int paged = s.id == 8 ? -1 : First(s);
        if (s.id != 8) {
            EXPECT_GT(paged, 0) << "a page at once";
        }
        MoveTo(s, -40, y);
        Hold(2000);
        if (s.id != 8) {
            EXPECT_EQ(First(s), paged) << "the pointer is off the bar";
        }
        MoveTo(s, x, y);
        Hold(2000);
        const auto [a, b] = Thumb(s);
        EXPECT_LE(a, y);
        EXPECT_GE(b, y) << "the thumb has reached the pointer";
        Release(s, x, y);
        const int reached = First(s);
        Click(s, x, TrackBottom(s) + 8);
        EXPECT_EQ(First(s), reached) << "the paging stopped at the last page";
        Click(s, x, s.frame + 8);
        Click(s, x, s.frame + 8);
        EXPECT_EQ(First(s), reached - 2);
    }
}

// A held arrow steps again and again after a pause, stops at the last page, and the view then
// still shows text down to its bottom: paging never leaves the view blank.
TEST_F(ScrollBars, AHeldArrowRepeatsToTheEndAndTheViewStaysFull) {
    for (const Scrolled& s : kControls) {
        SCOPED_TRACE(s.name);
        const int x = BarX(s), y = TrackBottom(s) + 8;
        Press(s, x, y);
        Hold(300);
        if (s.id != 8) {
            EXPECT_EQ(First(s), 1) << "one step, then a pause";
        }
        Hold(5000);
        Release(s, x, y);
        const int last = First(s);
        EXPECT_GT(last, 20);
        // The last unit shows at the bottom: ink in the lowest rows of the text.
        Pump();
        const platform::WindowPixels p = platform::GetWindowPixels(Window(s));
        const RECT c = Client(s);
        int ink = 0;
        for (int yy = c.bottom - s.below - 30; yy < c.bottom - s.below - 3; ++yy)
            for (int xx = 4; xx < 40; ++xx) ink += p.pixels[static_cast<std::size_t>(yy) * p.width + xx] == 0 ? 1 : 0;
        EXPECT_GT(ink, 5) << "text down to the bottom of the view";
    }
}

// A press and its release taken in together, the pointer gone off the control in between (a
// quick real drag): the release reaches the window under the pointer, not the control, which has
// not yet taken the mouse. The next move, with no button held, ends the press: no repeat runs on.
TEST_F(ScrollBars, AReleaseThatWentElsewhereEndsThePressAtTheNextMove) {
    for (const Scrolled& s : kControls) {
        SCOPED_TRACE(s.name);
        const POINT arrow = Screen(s, BarX(s), TrackBottom(s) + 8);
        const POINT away = Screen(s, -30, 10);
        platform::InjectMouseButton(platform::MouseButton::Left, true, arrow.x, arrow.y);
        platform::InjectMouseMove(away.x, away.y);
        platform::InjectMouseButton(platform::MouseButton::Left, false, away.x, away.y);
        Pump();
        MoveTo(s, -20, 12);
        Hold(2000);
        EXPECT_NE(GetCapture(), Window(s));
        if (s.id != 8) {
            EXPECT_EQ(First(s), 1) << "the arrow went on stepping after its release";
        }
        // Scrolled back, the list is looked at too: one step, no more.
        Click(s, BarX(s), s.frame + 8);
        EXPECT_EQ(First(s), 0);
    }
}

// The keyboard menu opened while an arrow is held (F10, Alt alone, Alt and a title's letter), or
// another window taking the mouse, ends the held press there, whatever the hand does next. No
// repeat runs on under the open menu, none after it closes, and the release goes nowhere; a held
// thumb follows no move.
TEST_F(ScrollBars, AHeldPressEndsWhenTheKeyboardMenuOrAnotherWindowTakesTheMouse) {
    HMENU bar = CreateMenu(), game = CreatePopupMenu();
    AppendMenuA(game, MF_STRING, 100, "&Close Battle");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(game), "&Game");
    SetMenu(dialog, bar);
    SetActiveWindow(dialog);
    static HWND other = nullptr;
    other = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 900, 700, 50, 50, nullptr, nullptr, nullptr, nullptr);
    Pump();
    struct Opening {
        const char* what;
        void (*open)();
        bool menu;
    } openings[] = {
        {"F10", [] { platform::PressKey(VK_F1 + 9); }, true},
        {"Alt alone", [] { platform::PressKey(VK_MENU); }, true},
        {"Alt+G",
         [] {
             platform::InjectKey(VK_MENU, true);
             platform::PressKey('G');
             platform::InjectKey(VK_MENU, false);
         },
         true},
        {"another window's SetCapture", [] { SetCapture(other); }, false},
    };
    for (const Opening& o : openings)
        for (const Scrolled& s : kControls) {
            SCOPED_TRACE(std::string(o.what) + ", " + s.name);
            Wheel(s, 20);  // back to the start
            // Where the content stands, as the thumb shows it (a list is not clicked to find out).
            const auto at = [&] { return Thumb(s).first; };
            const int top = at();
            const int x = BarX(s), y = TrackBottom(s) + 8;
            Press(s, x, y);
            Hold(1000);
            ASSERT_GT(at(), top + 2) << "the arrow did not repeat";
            o.open();
            Pump();
            ASSERT_EQ(platform::MenuTracking(), o.menu);
            EXPECT_NE(GetCapture(), Window(s));
            const int opened = at();
            Hold(2000);
            EXPECT_EQ(at(), opened) << "the arrow repeated under the open menu";
            platform::CloseMenus();
            if (GetCapture() == other) ReleaseCapture();
            Hold(1000);
            Release(s, x, y);
            Hold(1000);
            EXPECT_EQ(at(), opened) << "the arrow repeated after the menu closed";
            // A thumb held when the menu opens follows no move afterwards.
            const auto [from, to] = Thumb(s);
            Press(s, x, (from + to) / 2);
            o.open();
            Pump();
            platform::CloseMenus();
            if (GetCapture() == other) ReleaseCapture();
            MoveTo(s, x, TrackBottom(s) - 1);
            EXPECT_EQ(at(), opened) << "the thumb followed the pointer after the menu took the mouse";
            Release(s, x, TrackBottom(s) - 1);
        }
}

// A combo box's dropped list closes, unchosen, when the keyboard menu takes the mouse.
TEST_F(ScrollBars, ADroppedListClosesWhenTheKeyboardMenuOpens) {
    HMENU bar = CreateMenu(), game = CreatePopupMenu();
    AppendMenuA(game, MF_STRING, 100, "&Close Battle");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(game), "&Game");
    SetMenu(dialog, bar);
    SetActiveWindow(dialog);
    HWND box = GetDlgItem(dialog, 21);
    const int chosen = static_cast<int>(SendMessageA(box, CB_GETCURSEL, 0, 0));
    ASSERT_TRUE(DropTheList(box));
    platform::PressKey(VK_F1 + 9);
    Pump();
    EXPECT_FALSE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), chosen);
    EXPECT_EQ(GetCapture(), nullptr);
    platform::CloseMenus();
}

// The wheel scrolls each of them three units a notch, back to the start and no further.
TEST_F(ScrollBars, TheWheelScrollsListsEditsAndRichEdits) {
    for (const Scrolled& s : kControls) {
        SCOPED_TRACE(s.name);
        Wheel(s, -1);
        EXPECT_EQ(First(s), 3);
        Wheel(s, -2);
        EXPECT_EQ(First(s), 9);
        Wheel(s, 5);
        EXPECT_EQ(First(s), 0);
    }
}

// A click into the rich edit gives it the keys: the arrows, Page Up/Down, Home and End move its
// text, within its ends.
TEST_F(ScrollBars, TheRichEditTakesTheKeysWhenClicked) {
    const Scrolled& s = kControls[2];
    Click(s, 30, 30);
    EXPECT_EQ(GetFocus(), rich);
    const auto key = [&](int vk) {
        platform::InjectKey(vk, true);
        platform::InjectKey(vk, false);
        Pump();
        return First(s);
    };
    EXPECT_EQ(key(VK_DOWN), 1);
    const int page = key(VK_NEXT) - 1;
    EXPECT_GT(page, 3);
    EXPECT_EQ(key(VK_UP), page);
    const int last = key(VK_END);
    EXPECT_GT(last, page);
    EXPECT_EQ(key(VK_DOWN), last);
    EXPECT_EQ(key(VK_PRIOR), last - page);
    EXPECT_EQ(key(VK_HOME), 0);
    EXPECT_EQ(key(VK_UP), 0);
}

// A combo box's dropped list: its thumb drags under the pointer while the box keeps the mouse
// (the list stays dropped after the release), its arrow steps a row, the wheel three rows; a row
// is still taken by a click afterwards.
TEST_F(ScrollBars, ADroppedListsBarDragsStepsAndTakesTheWheel) {
    HWND box = GetDlgItem(dialog, 21);
    ASSERT_TRUE(DropTheList(box));
    // The list's window, and its first row as shown: found by the screen point of each row.
    HWND list = nullptr;
    POINT row0{};
    const auto first = [&] {
        for (int i = 0; i < 30; ++i) {
            POINT p{};
            if (platform::ListItemScreenPoint(box, "Player " + std::to_string(i), p)) return i;
        }
        return -1;
    };
    ASSERT_TRUE(platform::ListItemScreenPoint(box, "Player 0", row0));
    list = WindowFromPoint(row0);
    ASSERT_NE(list, nullptr);
    RECT lr;
    GetClientRect(list, &lr);
    const auto screen = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(list, &p);
        return p;
    };
    const int barX = lr.right - 2 - 8;
    const auto press = [&](int y, bool down) {
        const POINT p = screen(barX, y);
        platform::InjectMouseMove(p.x, p.y);
        if (y >= 0) platform::InjectMouseButton(platform::MouseButton::Left, down, p.x, p.y);
        Pump();
    };
    EXPECT_EQ(first(), 0);
    press(lr.bottom - 2 - 8, true);
    press(lr.bottom - 2 - 8, false);
    EXPECT_EQ(first(), 1) << "the down arrow steps one row";
    ASSERT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
    // The thumb, near the top of the track now, dragged to the bottom.
    press(2 + 16 + 3, true);
    press(lr.bottom - 2 - 16 - 1, true);
    const int dragged = first();
    press(lr.bottom - 2 - 16 - 1, false);
    EXPECT_GT(dragged, 10);
    EXPECT_EQ(first(), dragged);
    ASSERT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0)) << "the drag closed the list";
    const POINT middle = screen(lr.right / 3, lr.bottom / 2);
    platform::InjectMouseWheel(2 * WHEEL_DELTA, middle.x, middle.y);
    Pump();
    EXPECT_EQ(first(), dragged - 6);
    // A row is still taken by a click.
    POINT p{};
    ASSERT_TRUE(platform::ListItemScreenPoint(box, "Player " + std::to_string(dragged - 5), p));
    wstest::Click(p);
    Pump();
    EXPECT_FALSE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), dragged - 5);
}

} // namespace
