/*
 * Exercises a Win32-style window layer by calling it as a program would and comparing the results
 * with exact positions, colours and messages. Messages that the system sends straight to a window
 * procedure end up in the global log g_seen, while posted ones stay in the queue until Drain takes
 * them out; Drain does not dispatch them, so they are checked separately. The fixture renews the
 * window system and registers its classes before each test. Tests that look at one action clear
 * the log or drain the queue just before it, because creating windows already fills both.
 */
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "platform/wing.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One call of a window procedure, copied by value. A pointer carried in lParam, such as the one of
// WM_CREATE, may be stale by the time the log is read, so only plain numbers should be compared.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a window procedure is a plain function with no access to the fixture. It mixes
// the messages of all recorded windows in order of arrival, hence the filter in MessagesOf.
std::vector<Seen> g_seen;

// Logs before the default handling runs, so messages which that handling sends in turn appear
// after the one that caused them.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({hwnd, message, wParam, lParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Keeps the same log but ends in DefMDIChildProcA, which an MDI child needs for its activation and
// closing to work with the MDI client.
LRESULT MdiChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({hwnd, message, wParam, lParam});
    return DefMDIChildProcA(hwnd, message, wParam, lParam);
}

class WindowSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the registrations: every test registers the same names, and registering
        // a name that is already taken fails.
        wstest::FreshWindowSystem(1000);
        g_seen.clear();
        // Without CS_DBLCLKS a quick second press stays an ordinary WM_LBUTTONDOWN; the two
        // classes below get WM_LBUTTONDBLCLK instead.
        Register("Plain", 0, &RecordingProc);
        Register("Clicks", CS_DBLCLKS, &RecordingProc);
        Register("Doc", CS_DBLCLKS, &MdiChildProc);
    }
    void TearDown() override { wstest::ClearWindowSystem(); }
    static void Register(const char* name, UINT style, WNDPROC proc) {
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.cbWndExtra = sizeof(void*);
        wc.lpszClassName = name;
        // A failed assertion leaves only this helper, so SetUp still tries the remaining classes;
        // GoogleTest then skips the test body because SetUp had a fatal failure.
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // Picks one window's messages out of the log, keeping order and repeats, so a position in the
    // result is a position in that window's own history.
    static std::vector<UINT> MessagesOf(HWND h) {
        std::vector<UINT> out;
        for (const auto& s : g_seen)
            if (s.hwnd == h) out.push_back(s.message);
        return out;
    }
    // Empties the queue for all windows and returns what was posted, without calling any window
    // procedure. Messages that the system sends while the queue is being read still reach g_seen.
    static std::vector<MSG> Drain() {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Timer messages are removed but not returned, so that exact message counts do not
            // depend on how far the clock has moved.
            if (m.message == WM_TIMER) continue;
            out.push_back(m);
        }
        return out;
    }
};

TEST_F(WindowSystem, CreationSendsItsMessagesAndSizesTheClientArea) {
    // The class was registered as "Plain"; finding it as "plain" shows that class names are
    // matched without regard to case.
    HWND w = CreateWindowExA(0, "plain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 700, 500, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(IsWindow(w));
    const auto seen = MessagesOf(w);
    // Stops the test here if too few messages came, since the lines below index the vector
    // directly.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], WM_NCCREATE);
    EXPECT_EQ(seen[1], WM_CREATE);
    EXPECT_EQ(seen[2], WM_SIZE);
    RECT c;
    GetClientRect(w, &c);
    // The frame is taken off on both sides, the caption only once from the height. There is no
    // menu, so no bar is subtracted here.
    EXPECT_EQ(c.right, 700 - 2 * platform::kFrameWidth);
    EXPECT_EQ(c.bottom, 500 - 2 * platform::kFrameWidth - platform::kCaptionHeight);
    POINT p{0, 0};
    // The client origin lies one frame width in from the left, and one frame width plus the
    // caption down from the top, of the window placed at 50, 50.
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 50 + platform::kFrameWidth);
    EXPECT_EQ(p.y, 50 + platform::kFrameWidth + platform::kCaptionHeight);
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(w));
    // Destruction is complete when DestroyWindow returns; a window kept in the table would show up
    // in this count.
    EXPECT_EQ(platform::WindowCount(), 0u);
}

TEST_F(WindowSystem, ZOrderWalkAndPlacement) {
    HWND parent = CreateWindowExA(0, "Plain", "", WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND a = CreateWindowExA(0, "Plain", "a", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, "Plain", "b", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, parent, nullptr, nullptr, nullptr);
    // A new child goes in front of its older siblings, so the order from the front is b, then a,
    // with nothing behind a.
    EXPECT_EQ(GetTopWindow(parent), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    BringWindowToTop(a);
    EXPECT_EQ(GetTopWindow(parent), a);
    g_seen.clear();
    MoveWindow(a, 20, 30, 40, 50, TRUE);
    RECT r;
    // The rectangle is in screen coordinates. It equals the numbers given to MoveWindow only
    // because the parent sits at 0, 0 and has no frame or caption to shift its client area.
    GetWindowRect(a, &r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 40);
    const auto seen = MessagesOf(a);
    ASSERT_FALSE(seen.empty());
    // The window hears that its position is about to change before any other message of the move.
    EXPECT_EQ(seen.front(), WM_WINDOWPOSCHANGING);
    // After the move a covers 20 to 60 across and 30 to 80 down, so 25, 35 hits it. The point 7, 7
    // was inside a before, but now only b, at 5 to 15, covers it.
    EXPECT_EQ(WindowFromPoint(POINT{25, 35}), a);
    EXPECT_EQ(WindowFromPoint(POINT{7, 7}), b);
    // Destroying a parent takes its children with it, so a must be gone without a call of its own.
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(a));
}

// A dialog template may give a control no width and some height (a combo box, say); its surface
// then holds no pixels, and sizing it from there or to there must not touch a buffer that isn't.
TEST_F(WindowSystem, AWindowIsSizedThroughNoWidthOrNoHeight) {
    HWND parent = CreateWindowExA(0, "Plain", "", WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND a = CreateWindowExA(0, "Plain", "a", WS_CHILD | WS_VISIBLE, 0, 0, 0, 50, parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(IsWindow(a));
    // Each row starts from the size the row before left, so the order matters. The window begins
    // at 0 by 50, changes height while it has no width, gains and loses width, goes from no width
    // to no height, and passes through 0 by 0 before ending at an ordinary size.
    const struct {
        int width, height;
    } sizes[] = {{0, 60}, {30, 60}, {0, 60}, {30, 0}, {40, 70}, {0, 0}, {25, 25}};
    for (const auto& size : sizes) {
        MoveWindow(a, 5, 5, size.width, size.height, TRUE);
        RECT c;
        GetClientRect(a, &c);
        // The child has neither border nor caption, so its client area is exactly the size that
        // was asked for.
        EXPECT_EQ(c.right, size.width);
        EXPECT_EQ(c.bottom, size.height);
    }
    DestroyWindow(parent);
}

TEST_F(WindowSystem, OwnedWindowsStayInFrontOfTheirOwner) {
    // A frame disabled by its modal menu dialog: a click on the frame used to raise it over the
    // dialog, which a person could then never reach again.
    HWND frame = CreateWindowExA(0, "Plain", "frame", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // Without WS_CHILD the window passed as parent becomes the owner. This builds a chain in which
    // frame owns dialog and dialog owns box.
    HWND dialog = CreateWindowExA(0, "Plain", "dialog", WS_VISIBLE, 100, 100, 100, 80, frame, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExA(0, "Plain", "box", WS_VISIBLE, 120, 120, 50, 40, dialog, nullptr, nullptr, nullptr);
    SetActiveWindow(box);
    EnableWindow(frame, FALSE);
    // The point 10, 10 lies on the frame alone, since the dialog starts at 100, 100 and the box at
    // 120, 120.
    platform::InjectMouseButton(platform::MouseButton::Left, true, 10, 10);
    platform::InjectMouseButton(platform::MouseButton::Left, false, 10, 10);
    // Takes the click out of the queue, so that any effect of retrieving it has happened before
    // the order is checked.
    Drain();
    EXPECT_EQ(GetTopWindow(nullptr), box);
    EXPECT_EQ(GetActiveWindow(), box);
    // Activated by the program, the owner still comes behind what it owns, and they keep their order.
    EnableWindow(frame, TRUE);
    SetActiveWindow(frame);
    EXPECT_EQ(GetTopWindow(nullptr), box);
    EXPECT_EQ(GetWindow(box, GW_HWNDNEXT), dialog);
    EXPECT_EQ(GetWindow(dialog, GW_HWNDNEXT), frame);
    DestroyWindow(frame);
}

TEST_F(WindowSystem, AnActiveWindowThatGoesAwayHandsTheActivationOn) {
    // A modeless dialog closed over the frame left nothing active: the frame's caption stayed
    // grey until the person clicked it.
    HWND frame = CreateWindowExA(0, "Plain", "frame", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // Created after the frame and not owned by it, so it stands in front of it. Simply choosing
    // the front window would therefore pick the wrong heir below.
    HWND other = CreateWindowExA(0, "Plain", "other", WS_VISIBLE, 300, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND dialog = CreateWindowExA(0, "Plain", "dialog", WS_VISIBLE, 100, 100, 100, 80, frame, nullptr, nullptr, nullptr);
    SetActiveWindow(dialog);
    g_seen.clear();
    DestroyWindow(dialog);
    EXPECT_EQ(GetActiveWindow(), frame) << "the owner, though another window is in front of it";
    const auto seen = MessagesOf(frame);
    // Being the active window is not enough: the frame must also be told through WM_NCACTIVATE,
    // the message on which a caption is redrawn.
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_NCACTIVATE), seen.end());

    // An owner that cannot take it (disabled, or hidden) passes it to the front window that can.
    struct Case {
        bool disable, hide;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        // The pass before may have left the frame disabled or hidden, so both are undone before
        // the next box is created.
        ShowWindow(frame, SW_SHOW);
        EnableWindow(frame, TRUE);
        HWND box = CreateWindowExA(0, "Plain", "box", WS_VISIBLE, 120, 120, 50, 40, frame, nullptr, nullptr, nullptr);
        SetActiveWindow(box);
        // The frame is put out of reach only after the box is active, so the destruction of the
        // box is what has to look for another window.
        if (c.disable) EnableWindow(frame, FALSE);
        if (c.hide) ShowWindow(frame, SW_HIDE);
        DestroyWindow(box);
        EXPECT_EQ(GetActiveWindow(), other) << "disabled " << c.disable << ", hidden " << c.hide;
    }
    // A window that was not active changes nothing.
    ShowWindow(frame, SW_SHOW);
    EnableWindow(frame, TRUE);
    HWND idle = CreateWindowExA(0, "Plain", "idle", WS_VISIBLE, 0, 0, 50, 40, frame, nullptr, nullptr, nullptr);
    // Comes after idle is created, so that idle is certainly not the active window when it is
    // destroyed.
    SetActiveWindow(other);
    DestroyWindow(idle);
    EXPECT_EQ(GetActiveWindow(), other);
    DestroyWindow(frame);
    DestroyWindow(other);
    // With the last window gone there is nobody to hand the activation to, and the answer is null.
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WindowSystem, MinimisingShrinksToAnIconAndRestores) {
    HWND w = CreateWindowExA(0, "Plain", "", WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr, nullptr, nullptr);
    g_seen.clear();
    ShowWindow(w, SW_SHOWMINIMIZED);
    EXPECT_TRUE(IsIconic(w));
    // The result points into g_seen and holds only until the vector grows. The ShowWindow call
    // further down logs more messages, so wp must not be read after it.
    const auto* wp = [&]() -> const Seen* {
        for (const auto& s : g_seen)
            if (s.message == WM_WINDOWPOSCHANGING) return &s;
        return nullptr;
    }();
    ASSERT_NE(wp, nullptr);
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    RECT r;
    GetWindowRect(w, &r);
    // The size from before the minimising comes back, not that of the icon.
    EXPECT_EQ(r.right - r.left, 300);
}

TEST_F(WindowSystem, BlitsReachTheScreenThroughTheRealisedPalette) {
    platform::SetScreenSize(320, 240);
    HWND w = CreateWindowExA(0, "Plain", "", WS_VISIBLE, 10, 20, 100, 80, nullptr, nullptr, nullptr, nullptr);
    LOGPALETTE log{};
    log.palVersion = 0x300;
    log.palNumEntries = 256;
    // Entry i has red i and blue 255 - i, so a screen colour tells which palette index was drawn:
    // index 20 shows as RGB(20, 0, 235).
    for (int i = 0; i < 256; ++i) log.palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i), PC_NOCOLLAPSE};
    // Only this entry may be animated; 50, used further down, stays unreserved as the
    // counterexample.
    log.palPalEntry[40].peFlags = PC_RESERVED;
    HPALETTE pal = CreatePalette(&log);
    for (int orientation : {-1, 1}) {
        platform::SetRecommendedOrientation(orientation);
        BITMAPINFO info;
        WinGRecommendDIBFormat(&info);
        // The recommended height is just a sign, 1 or -1, for the row order. Multiplying the real
        // height of 2 by it keeps that order.
        EXPECT_EQ(info.bmiHeader.biHeight, orientation);
        info.bmiHeader.biWidth = 3;
        info.bmiHeader.biHeight = 2 * orientation;
        void* bits = nullptr;
        HDC mem = WinGCreateDC();
        HBITMAP bmp = WinGCreateBitmap(mem, &info, &bits);
        ASSERT_NE(bmp, nullptr);
        auto* px = static_cast<BYTE*>(bits);
        // Top row 20 30 40, bottom row 50 60 70, in the bitmap's own row order; stride 4.
        const BYTE top[3] = {20, 30, 40}, bottom[3] = {50, 60, 70};
        // A positive height stores the bottom row first, so the top row starts at byte 4; with a
        // negative height it starts at byte 0. Both layouts must look the same on the screen.
        std::memcpy(px + (orientation > 0 ? 4 : 0), top, 3);
        std::memcpy(px + (orientation > 0 ? 0 : 4), bottom, 3);
        SelectObject(mem, bmp);
        HDC dc = GetDC(w);
        // The palette has to be selected and realised before the blit, since the colours checked
        // below come from its entries.
        SelectPalette(dc, pal, FALSE);
        RealizePalette(dc);
        EXPECT_TRUE(WinGBitBlt(dc, 5, 6, 3, 2, mem, 0, 0));
        ReleaseDC(w, dc);
        POINT o{5, 6};
        ClientToScreen(w, &o);
        EXPECT_EQ(platform::ScreenPixel(o.x, o.y), RGB(20, 0, 235)) << orientation;
        // The last pixel of the bottom row has index 70, and 255 - 70 gives the blue of 185.
        EXPECT_EQ(platform::ScreenPixel(o.x + 2, o.y + 1), RGB(70, 0, 185)) << orientation;
        // Animating a reserved entry of the realised palette changes the screen at once.
        const PALETTEENTRY red{255, 0, 0, 0};
        // Index 40 is the third pixel of the top row, so the pixel at o.x + 2, o.y must turn red
        // without another blit.
        AnimatePalette(pal, 40, 1, &red);
        EXPECT_EQ(platform::ScreenPixel(o.x + 2, o.y), RGB(255, 0, 0));
        // Entry 40 gets its first colour back, 255 - 40 = 215 in blue, so the second pass starts
        // from the same palette.
        const PALETTEENTRY back{40, 0, 215, 0};
        AnimatePalette(pal, 40, 1, &back);
        // Entries not reserved do not animate.
        AnimatePalette(pal, 50, 1, &red);
        EXPECT_EQ(platform::ScreenPixel(o.x, o.y + 1), RGB(50, 0, 205));
        // The bitmap leaves the context before it is deleted, so the context does not go on
        // referring to it.
        SelectObject(mem, nullptr);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    // The loop ends with orientation 1 in force for the whole platform, so -1 is set again.
    platform::SetRecommendedOrientation(-1);
    // The process number keeps test processes that run side by side from writing the same file.
    const std::string file = ::testing::TempDir() + "/vh_screen_" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(platform::SaveScreenPNG(file));
    platform::ScreenImage back;
    ASSERT_TRUE(platform::LoadPNG(file, back));
    const platform::ScreenImage now = platform::ComposeScreen();
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.pixels, now.pixels);
    std::remove(file.c_str());
    DeleteObject(pal);
}

// An off-screen bitmap starts with its header's colour table; entries set later are kept in
// place, a range past the end is cut at 256, and a context without a bitmap has no table.
TEST_F(WindowSystem, AnOffscreenBitmapKeepsItsColourTable) {
    BITMAPINFO info;
    WinGRecommendDIBFormat(&info);
    info.bmiHeader.biWidth = 4;
    // Blue is i, green 255 - i and red 7, so every entry differs and swapped channels would show:
    // entry 10 reads as 10, 245, 7.
    for (int i = 0; i < 256; ++i) info.bmiColors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 0};
    HDC mem = WinGCreateDC();
    RGBQUAD q[4]{};
    EXPECT_EQ(WinGGetDIBColorTable(mem, 0, 1, q), 0u);
    EXPECT_EQ(WinGSetDIBColorTable(mem, 0, 1, q), 0u);
    void* bits = nullptr;
    HBITMAP bmp = WinGCreateBitmap(mem, &info, &bits);
    ASSERT_NE(bmp, nullptr);
    SelectObject(mem, bmp);
    ASSERT_EQ(WinGGetDIBColorTable(mem, 10, 1, q), 1u);
    EXPECT_EQ(std::vector<int>({q[0].rgbBlue, q[0].rgbGreen, q[0].rgbRed}), std::vector<int>({10, 245, 7}));
    const RGBQUAD set[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {8, 9, 10, 0}};
    // Entries 254, 255 and 256 are asked for, but the table ends at 255, so two are written and
    // the third colour is dropped.
    EXPECT_EQ(WinGSetDIBColorTable(mem, 254, 3, set), 2u);
    EXPECT_EQ(WinGSetDIBColorTable(mem, 256, 1, set), 0u);
    // Reading four entries from 253 yields 253, 254 and 255. The first still has its original blue
    // of 253; the next two hold the first two colours of set, with blue 1 and 4.
    ASSERT_EQ(WinGGetDIBColorTable(mem, 253, 4, q), 3u);
    EXPECT_EQ(std::vector<int>({q[0].rgbBlue, q[1].rgbBlue, q[1].rgbRed, q[2].rgbBlue}), std::vector<int>({253, 1, 3, 4}));
    SelectObject(mem, nullptr);
    DeleteObject(bmp);
    DeleteDC(mem);
}

TEST_F(WindowSystem, MouseGoesToTheWindowUnderItOrTheCapture) {
    HWND top = CreateWindowExA(0, "Plain", "", WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "Clicks", "", WS_CHILD | WS_VISIBLE, 50, 50, 50, 50, top, nullptr, nullptr, nullptr);
    // Creating the windows may have queued messages, which would spoil the exact counts below.
    Drain();
    g_seen.clear();
    platform::InjectMouseMove(60, 70);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].hwnd, child);
    EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);
    // The child starts at 50, 50, so the screen point 60, 70 becomes 10, 20 in its own client
    // coordinates.
    EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(msgs[0].lParam), 20);
    ASSERT_FALSE(g_seen.empty());
    // WM_SETCURSOR is sent to the procedure instead of being posted, so it turns up in g_seen and
    // not among the drained messages.
    EXPECT_EQ(g_seen.front().message, WM_SETCURSOR);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(g_seen.front().lParam)), HTCLIENT);

    SetCapture(top);
    platform::InjectMouseMove(60, 70);
    msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].hwnd, top);
    // The pointer is still over the child, but the capture sends the move to top, and the
    // coordinates now count from top's origin.
    EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), 60);
    platform::InjectMouseMove(-5, 300);  // outside: still the captor, negative coordinates kept
    msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), -5);
    // With the capture still held, the clicks below would all go to top and never reach the child.
    ReleaseCapture();

    // Double clicks only for classes that ask for them.
    for (HWND target : {child, top}) {
        // The child is clicked at 60, 70, and top at 10, 10, where the child does not cover it.
        const int x = target == child ? 60 : 10;
        platform::InjectMouseButton(platform::MouseButton::Left, true, x, 10 + (target == child ? 60 : 0));
        platform::InjectMouseButton(platform::MouseButton::Left, false, x, 10 + (target == child ? 60 : 0));
        // A short step, so that the second press still counts as part of a double click.
        platform::AdvanceClock(100);
        platform::InjectMouseButton(platform::MouseButton::Left, true, x, 10 + (target == child ? 60 : 0));
        msgs = Drain();
        std::vector<UINT> kinds;
        for (const auto& m : msgs) kinds.push_back(m.message);
        const UINT second = target == child ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        EXPECT_EQ(kinds, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, second}));
        platform::InjectMouseButton(platform::MouseButton::Left, false, x, 10);
        Drain();
        // A long pause, so that the first press on the next window cannot pair with the presses on
        // this one.
        platform::AdvanceClock(1000);
    }
}

TEST_F(WindowSystem, MdiClientCreatesActivatesAndDestroysChildren) {
    HWND frame = CreateWindowExA(0, "Plain", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
    // Children are numbered upwards from 3000 in the order of their creation. The frame's
    // WM_COMMAND uses the same number to select a child.
    CLIENTCREATESTRUCT ccs{nullptr, 3000};
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | MDIS_ALLCHILDSTYLES, 0, 0, 600, 400,
                                  frame, nullptr, nullptr, &ccs);
    ASSERT_TRUE(IsWindow(client));
    // Creates a child the way an MDI program does, by sending WM_MDICREATE to the client. The
    // structure may live on the stack because SendMessageA returns only after the child exists.
    auto make = [&](int x, int y) {
        MDICREATESTRUCTA m{"Doc", "doc", nullptr, x, y, 200, 150, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0};
        return reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&m)));
    };
    HWND first = make(CW_USEDEFAULT, CW_USEDEFAULT);
    HWND second = make(CW_USEDEFAULT, 50);
    ASSERT_TRUE(IsWindow(first));
    ASSERT_TRUE(IsWindow(second));
    EXPECT_EQ(GetWindowLongPtrA(first, GWLP_ID), 3000);
    EXPECT_EQ(GetWindowLongPtrA(second, GWLP_ID), 3001);
    RECT r;
    GetWindowRect(second, &r);
    POINT o{0, 0};
    ClientToScreen(client, &o);
    // Only x was left to the default, so the given y of 50 must be kept, measured from the
    // client's origin.
    EXPECT_EQ(r.top - o.y, 50);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)), second);
    EXPECT_EQ(GetTopWindow(client), second);

    // The frame's window menu command for the first child activates it.
    DefFrameProcA(frame, client, WM_COMMAND, 3000, 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)), first);

    // Destroying the active child hands activation on; the last one is told nobody follows.
    g_seen.clear();
    SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(first), 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)), second);
    g_seen.clear();
    // Takes the other way out: WM_CLOSE passes through MdiChildProc to the default MDI child
    // handling, which has to end in the same destruction as WM_MDIDESTROY.
    SendMessageA(second, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(second));
    // In WM_MDIACTIVATE lParam holds the window being activated, so 0 tells the last child that no
    // other takes over.
    bool toldNone = false;
    for (const auto& s : g_seen)
        if (s.hwnd == second && s.message == WM_MDIACTIVATE && s.lParam == 0) toldNone = true;
    EXPECT_TRUE(toldNone);
    EXPECT_EQ(SendMessageA(client, WM_MDIGETACTIVE, 0, 0), 0);
}

TEST_F(WindowSystem, MenuResourcesAcceleratorsAndPopups) {
    ASSERT_TRUE(platform::RegisterMenuResource("AppMenu", R"(
POPUP "&Game"
BEGIN
  MENUITEM "&Preferences...", 101
  MENUITEM SEPARATOR
  MENUITEM "&Hex Grid\tCtrl+H", 257, CHECKED
END
POPUP "&Window"
BEGIN
  MENUITEM "&Cascade", 104, GRAYED
END
POPUP "&Help"
BEGIN
  MENUITEM "&About", 150
END
)"));
    // The item has no command number, so the whole resource is refused.
    EXPECT_FALSE(platform::RegisterMenuResource("Broken", "POPUP \"x\" BEGIN MENUITEM \"a\" END"));
    HMENU bar = LoadMenuA(nullptr, "appmenu");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    HMENU game = GetSubMenu(bar, 0);
    ASSERT_NE(game, nullptr);
    // For an entry that opens a popup, the high byte of the state is the number of items in it.
    // The separator counts too, which makes three.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) >> 8, 3u);
    EXPECT_TRUE(GetMenuState(game, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(game, 2), 257u);
    char label[100];
    GetMenuStringA(game, 2, label, sizeof label, MF_BYPOSITION);
    EXPECT_STREQ(label, "&Hex Grid\tCtrl+H");
    // A search by command goes down into the popups, so item 257 is found starting from the bar.
    EXPECT_EQ(GetMenuState(bar, 257, MF_BYCOMMAND), MF_CHECKED);
    // The return value is the state before the change, which is why unchecking reports MF_CHECKED.
    EXPECT_EQ(CheckMenuItem(bar, 257, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 104, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(bar, 999, MF_CHECKED), 0xFFFFFFFFu);

    HWND w = CreateWindowExA(0, "Plain", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, bar, nullptr, nullptr);
    EXPECT_EQ(GetMenu(w), bar);
    RECT c;
    GetClientRect(w, &c);
    EXPECT_EQ(c.bottom, 200 - 2 * platform::kFrameWidth - platform::kCaptionHeight - platform::kMenuBarHeight);

    // A grayed command cannot be chosen; an enabled one arrives as WM_COMMAND.
    Drain();
    // Choices are used up in order, one for each TrackPopupMenu call: the Window popup gets 104,
    // which is grayed and posts nothing, and the Game popup gets 101.
    platform::QueuePopupMenuChoice(104);
    platform::QueuePopupMenuChoice(101);
    TrackPopupMenu(GetSubMenu(bar, 1), TPM_RIGHTBUTTON, 5, 5, 0, w, nullptr);
    TrackPopupMenu(game, TPM_RIGHTBUTTON, 5, 5, 0, w, nullptr);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_COMMAND);
    EXPECT_EQ(msgs[0].wParam, 101u);

    platform::RegisterAcceleratorResource("Main", {{FVIRTKEY | FCONTROL, 'H', 257}});
    HACCEL acc = LoadAcceleratorsA(nullptr, "Main");
    ASSERT_NE(acc, nullptr);
    // The key alone, without the character it types.
    platform::InjectKey('H', true, false);
    msgs = Drain();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(TranslateAcceleratorA(w, acc, &msgs[0]), 0) << "no Ctrl held";
    platform::InjectKey(VK_CONTROL, true);
    platform::InjectKey('H', true);
    // Ctrl was pressed first, so the H key is the last message drained and the one to translate.
    msgs = Drain();
    g_seen.clear();
    EXPECT_EQ(TranslateAcceleratorA(w, acc, &msgs.back()), 1);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().message, WM_COMMAND);
    // The high word of 1 marks a command that came from an accelerator rather than a menu. It is
    // sent at once, so it is found in g_seen.
    EXPECT_EQ(g_seen.back().wParam, MAKEWPARAM(257, 1));
    // Releases Ctrl again, so that the key state does not stay held after the check.
    platform::InjectKey(VK_CONTROL, false);
    DestroyWindow(w);
    DestroyMenu(bar);
}

} // namespace
