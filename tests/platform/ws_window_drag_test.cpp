// Windows moved by their captions and sized by their borders, as a person does it: the left button
// pressed on the caption (or the border), the pointer moved with it held, released. Dialogs and
// other owned windows move on the screen within their frame, MDI children within their client;
// the frame itself, a maximised window and the caption's buttons are not dragged; a window is
// never taken out of reach; a sizing border's edges and corners size the window through
// WM_SIZING, whose answer is the rectangle set.
#include "platform/caption.h"
#include "platform/clock.h"
#include "platform/mdi.h"
#include "platform/window_drag.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Sizing {
    HWND hwnd;
    WPARAM edge;
    RECT rect;
};
std::vector<Sizing> g_sizing;
std::vector<RECT> g_moves;  // the window rectangles WM_WINDOWPOSCHANGED told, in order
int g_clientMoves = 0;      // client pointer moves heard by any window
int g_keys = 0;             // key messages (down, up, character) heard by any window
// While set, a window sized keeps its width a multiple of 50 (what WM_SIZING lets it ask).
bool g_snap = false;
HWND g_client = nullptr;

void Heard(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZING) {
        auto* r = reinterpret_cast<RECT*>(lParam);
        g_sizing.push_back({hwnd, wParam, *r});
        if (g_snap) r->right = r->left + (r->right - r->left) / 50 * 50;
    }
    if (message == WM_WINDOWPOSCHANGED) {
        RECT r;
        GetWindowRect(hwnd, &r);
        g_moves.push_back(r);
    }
    if (message == WM_MOUSEMOVE) ++g_clientMoves;
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) ++g_keys;
}

LRESULT TopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Heard(hwnd, message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
LRESULT DocProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Heard(hwnd, message, wParam, lParam);
    return DefMDIChildProcA(hwnd, message, wParam, lParam);
}
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Heard(hwnd, message, wParam, lParam);
    return DefFrameProcA(hwnd, g_client, message, wParam, lParam);
}

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kSizingStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;

class WindowDrag : public ::testing::Test {
public:  // the tables' cases make their windows through the fixture
    void SetUp() override {
        wstest::FreshWindowSystem(1000);
        platform::SetScreenSize(1024, 768);
        g_sizing.clear();
        g_moves.clear();
        g_clientMoves = 0;
        g_keys = 0;
        g_snap = false;
        g_client = nullptr;
        Register("Top", CS_DBLCLKS, &TopProc);
        Register("Doc", CS_DBLCLKS, &DocProc);
        Register("Frame", 0, &FrameProc);
        // The frame restored, smaller than the screen, with its MDI client.
        frame = CreateWindowExA(0, "Frame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 708, 548, nullptr, nullptr,
                                nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 3000};
        RECT c;
        GetClientRect(frame, &c);
        g_client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, c.right, c.bottom, frame, nullptr, nullptr, &ccs);
        Drain();
    }
    void TearDown() override { wstest::ClearWindowSystem(); }
    static void Register(const char* name, UINT style, WNDPROC proc) {
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // A window the frame owns (a dialog, the commentary).
    HWND Owned(DWORD style, int x = 300, int y = 200, int w = 300, int h = 200) {
        HWND o = CreateWindowExA(0, "Top", "Owned", style | WS_VISIBLE, x, y, w, h, frame, nullptr, nullptr, nullptr);
        Drain();
        return o;
    }
    HWND Doc(int x = 20, int y = 20) {
        MDICREATESTRUCTA mcs{"Doc", "Map", nullptr, x, y, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0};
        HWND d = reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        Drain();
        return d;
    }
    static void Drain() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    static RECT Rect(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        return r;
    }
    // A point on the caption, clear of its buttons: a little right of the title's start.
    static POINT OnCaption(HWND w) {
        const RECT bar = platform::detail::CaptionBarRect(w);
        return POINT{bar.left + 30, (bar.top + bar.bottom) / 2};
    }
    // The hand's drag: the pointer there, pressed, moved in two steps by (dx, dy), released.
    static void DragBy(POINT from, int dx, int dy) {
        platform::InjectMouseMove(from.x, from.y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, from.x, from.y);
        Drain();
        platform::InjectMouseMove(from.x + dx / 2, from.y + dy / 2);
        Drain();
        platform::InjectMouseMove(from.x + dx, from.y + dy);
        Drain();
        platform::InjectMouseButton(platform::MouseButton::Left, false, from.x + dx, from.y + dy);
        Drain();
    }
    static RECT Shifted(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
    // The left button pressed at a point and the pointer taken on by (dx, dy), the button held.
    static void PressAndMove(POINT from, int dx, int dy) {
        platform::InjectMouseMove(from.x, from.y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, from.x, from.y);
        Drain();
        platform::InjectMouseMove(from.x + dx, from.y + dy);
        Drain();
    }
    static RECT ClientOnScreen(HWND w) {
        RECT c;
        GetClientRect(w, &c);
        POINT o{0, 0};
        ClientToScreen(w, &o);
        return Shifted(c, o.x, o.y);
    }

    HWND frame = nullptr;
};

#define EXPECT_RECT(a, b)                                                                                            \
    do {                                                                                                             \
        const RECT ra = (a), rb = (b);                                                                               \
        EXPECT_TRUE(ra.left == rb.left && ra.top == rb.top && ra.right == rb.right && ra.bottom == rb.bottom)        \
            << "is " << ra.left << "," << ra.top << "," << ra.right << "," << ra.bottom << " want " << rb.left << "," \
            << rb.top << "," << rb.right << "," << rb.bottom;                                                        \
    } while (0)

// Each kind of window with a caption follows a drag of it, step by step, and is told of each
// step (WM_WINDOWPOSCHANGED), so a window that keeps its place keeps where the drag left it.
TEST_F(WindowDrag, EveryCaptionMovesItsWindow) {
    struct Case {
        const char* what;
        std::function<HWND(WindowDrag&)> make;
        int dx, dy;
    };
    const Case cases[] = {
        {"a dialog", [](WindowDrag& t) { return t.Owned(kDialogStyle); }, -120, 90},
        {"a window with a sizing border (the commentary)", [](WindowDrag& t) { return t.Owned(kSizingStyle); }, 150, -80},
        {"a restored MDI child, within its client", [](WindowDrag& t) { return t.Doc(); }, 70, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = c.make(*this);
        ASSERT_NE(w, nullptr);
        const RECT before = Rect(w);
        const POINT from = OnCaption(w);
        g_moves.clear();
        platform::InjectMouseMove(from.x, from.y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, from.x, from.y);
        Drain();
        EXPECT_EQ(platform::DraggedWindow(), w);
        platform::InjectMouseMove(from.x + c.dx / 2, from.y + c.dy / 2);
        Drain();
        // It follows while the button is held, not only at the release.
        EXPECT_RECT(Rect(w), Shifted(before, c.dx / 2, c.dy / 2));
        platform::InjectMouseMove(from.x + c.dx, from.y + c.dy);
        platform::InjectMouseButton(platform::MouseButton::Left, false, from.x + c.dx, from.y + c.dy);
        Drain();
        EXPECT_RECT(Rect(w), Shifted(before, c.dx, c.dy));
        EXPECT_EQ(platform::DraggedWindow(), nullptr);
        ASSERT_FALSE(g_moves.empty());
        EXPECT_RECT(g_moves.back(), Shifted(before, c.dx, c.dy));
        // The pointer moved afterwards takes it nowhere.
        platform::InjectMouseMove(from.x, from.y);
        Drain();
        EXPECT_RECT(Rect(w), Shifted(before, c.dx, c.dy));
        DestroyWindow(w);
        Drain();
    }
}

// What a drag leaves where it is: the frame (the desktop moves the program's own window), a
// maximised MDI child, a press on a caption's button (which still does its work) and a press in
// the client area.
TEST_F(WindowDrag, WhatIsNotDragged) {
    struct Case {
        const char* what;
        std::function<HWND(WindowDrag&)> make;
        std::function<POINT(HWND)> at;
    };
    const auto onMaximize = [](HWND w) {
        const RECT r = platform::CaptionButtonRect(w, platform::CaptionButton::Maximize);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const Case cases[] = {
        {"the frame", [](WindowDrag& t) { return t.frame; }, &OnCaption},
        {"a maximised window",
         [](WindowDrag& t) {
             HWND d = t.Owned(kDialogStyle | WS_MAXIMIZEBOX);
             ShowWindow(d, SW_SHOWMAXIMIZED);
             Drain();
             return d;
         },
         &OnCaption},
        {"a caption button, released off it", [](WindowDrag& t) { return t.Doc(); }, onMaximize},
        {"the client area", [](WindowDrag& t) { return t.Owned(kDialogStyle); }, [](HWND w) { return wstest::Centre(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = c.make(*this);
        const RECT before = Rect(w);
        DragBy(c.at(w), 60, 50);
        EXPECT_RECT(Rect(w), before);
        EXPECT_EQ(platform::DraggedWindow(), nullptr);
        if (w != frame) DestroyWindow(w);
        Drain();
    }
}

// The caption's maximise button, pressed and released in place, still maximises; the window is
// not moved by it.
TEST_F(WindowDrag, TheCaptionsButtonsStillWork) {
    HWND d = Doc();
    const RECT r = platform::CaptionButtonRect(d, platform::CaptionButton::Maximize);
    wstest::Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Drain();
    EXPECT_TRUE(IsZoomed(d));
}

// However far the pointer goes, the caption's top stays in the area and enough of its width to
// take it again: the frame's part of the screen for an owned window, the client for a child.
TEST_F(WindowDrag, AWindowIsNeverDraggedOutOfReach) {
    struct Case {
        const char* what;
        bool child;
        int dx, dy;
    };
    const Case cases[] = {
        {"a dialog far up and left", false, -3000, -3000},
        {"a dialog far down and right", false, 3000, 3000},
        {"an MDI child far up and left", true, -3000, -3000},
        {"an MDI child far down and right", true, 3000, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = c.child ? Doc() : Owned(kDialogStyle);
        RECT area;
        if (c.child) {
            GetClientRect(g_client, &area);
            POINT o{0, 0};
            ClientToScreen(g_client, &o);
            area = Shifted(area, o.x, o.y);
        } else {
            area = Rect(frame);
        }
        const POINT from = OnCaption(w);
        // The pointer pressed, then sent beyond the area in one move.
        platform::InjectMouseMove(from.x, from.y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, from.x, from.y);
        platform::InjectMouseMove(from.x + c.dx, from.y + c.dy);
        platform::InjectMouseButton(platform::MouseButton::Left, false, from.x + c.dx, from.y + c.dy);
        Drain();
        const RECT bar = platform::detail::CaptionBarRect(w);
        EXPECT_GE(bar.top, area.top);
        EXPECT_LE(bar.bottom, area.bottom);
        EXPECT_GE(std::min(bar.right, area.right) - std::max(bar.left, area.left), platform::kCaptionKeptInside - platform::kFrameWidth);
        // It went as far as it may, not nowhere.
        if (c.dx < 0) EXPECT_LT(bar.left, area.left);
        else EXPECT_GT(bar.right, area.right);
        DestroyWindow(w);
        Drain();
        // The next case's press is no double click on the same spot.
        platform::AdvanceClock(1000);
    }
}

// Each edge and corner of a sizing border takes its edges along; the window hears WM_SIZING with
// the edge and the rectangle, and what it answers is the rectangle set.
TEST_F(WindowDrag, ASizingBorderSizesByEachEdgeAndCorner) {
    const RECT start{300, 200, 600, 400};
    struct Case {
        const char* what;
        POINT at;  // from the window's top-left corner; negative: from its right or bottom edge
        WPARAM edge;
        RECT want;  // after a drag of (+30, +20)
    };
    const Case cases[] = {
        {"left", {1, 100}, WMSZ_LEFT, {330, 200, 600, 400}},
        {"right", {-2, 100}, WMSZ_RIGHT, {300, 200, 630, 400}},
        {"top", {150, 1}, WMSZ_TOP, {300, 220, 600, 400}},
        {"bottom", {150, -2}, WMSZ_BOTTOM, {300, 200, 600, 420}},
        {"top-left", {1, 1}, WMSZ_TOPLEFT, {330, 220, 600, 400}},
        {"top-right, along the top edge", {-10, 1}, WMSZ_TOPRIGHT, {300, 220, 630, 400}},
        {"bottom-left, along the left edge", {1, -10}, WMSZ_BOTTOMLEFT, {330, 200, 600, 420}},
        {"bottom-right", {-1, -1}, WMSZ_BOTTOMRIGHT, {300, 200, 630, 420}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Owned(kSizingStyle, start.left, start.top, start.right - start.left, start.bottom - start.top);
        const POINT from{c.at.x >= 0 ? start.left + c.at.x : start.right + c.at.x, c.at.y >= 0 ? start.top + c.at.y : start.bottom + c.at.y};
        EXPECT_EQ(platform::DragKindAt(w, from), static_cast<int>(c.edge));
        g_sizing.clear();
        DragBy(from, 30, 20);
        EXPECT_RECT(Rect(w), c.want);
        ASSERT_FALSE(g_sizing.empty());
        EXPECT_EQ(g_sizing.back().hwnd, w);
        EXPECT_EQ(g_sizing.back().edge, c.edge);
        EXPECT_RECT(g_sizing.back().rect, c.want);
        DestroyWindow(w);
        Drain();
    }
}

// A window without a sizing border is not sized by its edge; the rectangle a window answers
// WM_SIZING with is the one it gets; a window is never sized smaller than its caption needs, nor
// an edge taken beyond the area.
TEST_F(WindowDrag, SizingKeepsToWhatTheWindowAndTheAreaAllow) {
    HWND fixed = Owned(kDialogStyle, 300, 200, 300, 200);
    DragBy(POINT{599, 399}, 40, 40);
    EXPECT_RECT(Rect(fixed), (RECT{300, 200, 600, 400}));
    EXPECT_TRUE(g_sizing.empty());
    DestroyWindow(fixed);

    HWND w = Owned(kSizingStyle, 300, 200, 300, 200);
    g_snap = true;
    DragBy(POINT{599, 399}, 73, 10);
    EXPECT_RECT(Rect(w), (RECT{300, 200, 650, 410}));
    g_snap = false;

    DragBy(POINT{649, 300}, -1000, 0);
    const RECT small = Rect(w);
    EXPECT_GT(small.right - small.left, 3 * platform::kCaptionButtonWidth);
    EXPECT_LT(small.right - small.left, 350);

    // The frame ends at 808, 598: the corner stops there.
    DragBy(POINT{small.right - 1, small.bottom - 1}, 2000, 2000);
    EXPECT_RECT(Rect(w), (RECT{300, 200, 808, 598}));
}

// Nothing beneath hears the pointer while a window is dragged; a drag whose window stops taking
// input (a modal window came) ends where it stands; a press whose release never came is
// forgotten at the next press.
TEST_F(WindowDrag, ADragHoldsThePointerUntilItEnds) {
    HWND w = Owned(kDialogStyle);
    const RECT before = Rect(w);
    const POINT from = OnCaption(w);
    platform::InjectMouseMove(from.x, from.y);
    platform::InjectMouseButton(platform::MouseButton::Left, true, from.x, from.y);
    Drain();
    g_clientMoves = 0;
    platform::InjectMouseMove(from.x + 10, from.y + 100);
    Drain();
    EXPECT_EQ(g_clientMoves, 0);
    EXPECT_RECT(Rect(w), Shifted(before, 10, 100));
    EnableWindow(w, FALSE);
    platform::InjectMouseMove(from.x + 50, from.y + 120);
    Drain();
    EXPECT_RECT(Rect(w), Shifted(before, 10, 100));
    EXPECT_EQ(platform::DraggedWindow(), nullptr);
    EnableWindow(w, TRUE);
    Drain();

    const RECT here = Rect(w);
    const POINT again = OnCaption(w);
    platform::InjectMouseMove(again.x, again.y);
    platform::InjectMouseButton(platform::MouseButton::Left, true, again.x, again.y);
    Drain();
    // The release went elsewhere; the next press is in the client area.
    const POINT inside = wstest::Centre(w);
    platform::InjectMouseButton(platform::MouseButton::Left, true, inside.x, inside.y);
    platform::InjectMouseMove(inside.x + 40, inside.y + 40);
    platform::InjectMouseButton(platform::MouseButton::Left, false, inside.x + 40, inside.y + 40);
    Drain();
    EXPECT_RECT(Rect(w), here);
}

// Escape while a window is moved or sized ends the drag with the window back where it was taken
// from; neither its press nor its release reaches any window (a dialog dragged would hear a
// cancel), and the pointer and the button's release afterwards take the window nowhere. Escape
// with no drag held still reaches the window the keys go to.
TEST_F(WindowDrag, EscapeEndsADragAndPutsTheWindowBack) {
    struct Case {
        const char* what;
        std::function<HWND(WindowDrag&)> make;
        std::function<POINT(HWND)> at;
        int dx, dy;
    };
    const auto corner = [](HWND w) {
        const RECT r = Rect(w);
        return POINT{r.right - 1, r.bottom - 1};
    };
    const Case cases[] = {
        {"a dialog moved", [](WindowDrag& t) { return t.Owned(kDialogStyle); }, &OnCaption, -120, 90},
        {"a window sized by its corner", [](WindowDrag& t) { return t.Owned(kSizingStyle); }, corner, 60, 40},
        {"an MDI child moved", [](WindowDrag& t) { return t.Doc(); }, &OnCaption, 70, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = c.make(*this);
        const RECT before = Rect(w);
        const POINT from = c.at(w);
        PressAndMove(from, c.dx, c.dy);
        ASSERT_EQ(platform::DraggedWindow(), w);
        ASSERT_NE(Rect(w).right - before.right + Rect(w).bottom - before.bottom, 0) << "the drag took it nowhere";
        g_keys = 0;
        platform::InjectKey(VK_ESCAPE, true);
        Drain();
        EXPECT_RECT(Rect(w), before);
        EXPECT_EQ(platform::DraggedWindow(), nullptr);
        platform::InjectMouseMove(from.x + c.dx + 30, from.y + c.dy + 30);
        platform::InjectKey(VK_ESCAPE, false);
        platform::InjectMouseButton(platform::MouseButton::Left, false, from.x + c.dx + 30, from.y + c.dy + 30);
        Drain();
        EXPECT_RECT(Rect(w), before);
        EXPECT_EQ(g_keys, 0) << "the drag's Escape reached a window";
        // Without a drag, Escape is the window's again.
        platform::InjectKey(VK_ESCAPE, true);
        platform::InjectKey(VK_ESCAPE, false);
        Drain();
        EXPECT_EQ(g_keys, 2);
        DestroyWindow(w);
        Drain();
        platform::AdvanceClock(1000);
    }
}

// A drag ends, its window left where it stands, at whatever takes the window from it midway: a
// right press (the left's release was let go elsewhere), the window no longer taking input
// (disabled, hidden, destroyed: at once, not at the next move) or maximised or minimised (the
// second press of a double click on the caption).
TEST_F(WindowDrag, WhatEndsADragMidway) {
    struct Case {
        const char* what;
        std::function<void(HWND, POINT)> act;
        bool endsAtOnce;  // the drag is over before the pointer moves again
        bool gone;
    };
    const Case cases[] = {
        {"a right press",
         [](HWND, POINT p) {
             platform::InjectMouseButton(platform::MouseButton::Right, true, p.x, p.y);
             platform::InjectMouseButton(platform::MouseButton::Right, false, p.x, p.y);
         },
         true, false},
        {"disabled", [](HWND w, POINT) { EnableWindow(w, FALSE); }, true, false},
        {"hidden", [](HWND w, POINT) { ShowWindow(w, SW_HIDE); }, true, false},
        {"destroyed", [](HWND w, POINT) { DestroyWindow(w); }, true, true},
        {"maximised", [](HWND w, POINT) { ShowWindow(w, SW_SHOWMAXIMIZED); }, false, false},
        {"minimised", [](HWND w, POINT) { ShowWindow(w, SW_MINIMIZE); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Doc();
        const POINT from = OnCaption(w);
        PressAndMove(from, 40, 30);
        ASSERT_EQ(platform::DraggedWindow(), w);
        c.act(w, POINT{from.x + 40, from.y + 30});
        Drain();
        if (c.endsAtOnce) EXPECT_EQ(platform::DraggedWindow(), nullptr);
        const RECT there = c.gone ? RECT{} : platform::ShownWindowRect(w);
        platform::InjectMouseMove(from.x + 90, from.y + 70);
        Drain();
        EXPECT_EQ(platform::DraggedWindow(), nullptr);
        if (!c.gone) EXPECT_RECT(platform::ShownWindowRect(w), there);
        platform::InjectMouseButton(platform::MouseButton::Left, false, from.x + 90, from.y + 70);
        Drain();
        if (!c.gone) {
            EXPECT_RECT(platform::ShownWindowRect(w), there);
            DestroyWindow(w);
        }
        Drain();
        platform::AdvanceClock(1000);
    }
}

// While another window holds the mouse (a button of it pressed), a press on a caption is that
// window's, not the start of a drag; once it lets the mouse go, the same press drags.
TEST_F(WindowDrag, APressOnACaptionWhileAnotherWindowHoldsTheMouseDragsNothing) {
    HWND holder = Owned(kDialogStyle, 120, 80, 200, 120);
    HWND w = Doc(300, 250);
    const RECT before = Rect(w);
    SetCapture(holder);
    DragBy(OnCaption(w), 50, 40);
    EXPECT_RECT(Rect(w), before);
    EXPECT_EQ(platform::DraggedWindow(), nullptr);
    ReleaseCapture();
    platform::AdvanceClock(1000);
    DragBy(OnCaption(w), 50, 40);
    EXPECT_RECT(Rect(w), Shifted(before, 50, 40));
}

// The widest stretch of a window's caption a person can take it by: clear of its buttons, inside
// the area and under none of the windows given; found a pixel at a time along its middle row.
bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
int CaptionToTakeBy(HWND w, const RECT& area, const std::vector<HWND>& inFront, POINT* middle) {
    const RECT bar = platform::detail::CaptionBarRect(w);
    const int y = (bar.top + bar.bottom) / 2;
    int best = 0, run = 0;
    for (int x = bar.left; x < bar.right; ++x) {
        const POINT p{x, y};
        bool free = In(area, p);
        for (platform::CaptionButton b : {platform::CaptionButton::Close, platform::CaptionButton::Maximize,
                                          platform::CaptionButton::Minimize}) {
            const RECT r = platform::CaptionButtonRect(w, b);
            free = free && !In(r, p);
        }
        for (HWND o : inFront) {
            RECT r;
            GetWindowRect(o, &r);
            free = free && !In(r, p);
        }
        run = free ? run + 1 : 0;
        if (run > best) {
            best = run;
            *middle = POINT{x - run / 2, y};
        }
    }
    return best;
}

// A map window dragged toward where the running commentary stands over the frame (its lower
// right) keeps enough of its caption clear of the commentary to be taken again, as it does at
// the client's other edges, where its buttons alone would not do.
TEST_F(WindowDrag, AMovedChildsCaptionIsNeverLeftUnderAWindowInFrontOfIt) {
    const RECT client = ClientOnScreen(g_client);
    HWND commentary = Owned(kSizingStyle, 808 - 358, 598 - 223, 358, 223);
    struct Case {
        const char* what;
        POINT start;  // in the client
        int dx, dy;
    };
    const Case cases[] = {
        {"far down and right", {20, 20}, 3000, 3000},
        {"straight down beside the commentary's left edge", {200, 20}, 0, 3000},
        {"straight down into the commentary", {380, 20}, 0, 3000},
        {"to the right under the commentary", {20, 330}, 3000, 0},
        {"far left, its buttons alone left", {200, 100}, -3000, 0},
        {"far right, above the commentary", {200, 20}, 3000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Doc(c.start.x, c.start.y);
        DragBy(OnCaption(w), c.dx, c.dy);
        POINT take{};
        EXPECT_GE(CaptionToTakeBy(w, client, {commentary}, &take), platform::kCaptionReachable);
        const RECT bar = platform::detail::CaptionBarRect(w);
        EXPECT_GE(bar.top, client.top);
        EXPECT_LE(bar.bottom, client.bottom);
        // And it is taken there.
        platform::AdvanceClock(1000);
        platform::InjectMouseMove(take.x, take.y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, take.x, take.y);
        Drain();
        EXPECT_EQ(platform::DraggedWindow(), w);
        platform::InjectMouseButton(platform::MouseButton::Left, false, take.x, take.y);
        Drain();
        DestroyWindow(w);
        Drain();
        platform::AdvanceClock(1000);
    }
}

} // namespace
