// A frame maximised and restored, in every order, with its MDI children maximised, minimised,
// restored and saved and loaded, and with windows of its own standing over it (the running
// commentary, the combat results, a dialog): every window stays where a person can reach it. A
// maximised child fills its client at each size, its caption given up; a restored child the
// client's edge would cut is brought back inside; the windows over the frame come into its area
// (all the program's window shows), and the minimised bars are lined up inside the client and
// clear of those windows.
#include "platform/caption.h"
#include "platform/mdi.h"
#include "platform/window_drag.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

HWND g_client = nullptr;

LRESULT DocProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return DefMDIChildProcA(hwnd, message, wParam, lParam); }
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(hwnd, g_client, message, wParam, lParam);
}

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A window's client area on the screen.
RECT ClientOnScreen(HWND w) {
    RECT c;
    GetClientRect(w, &c);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    return RECT{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom};
}

// The program's frame: 708 x 548 at (128, 128) restored, the whole 1024 x 768 screen maximised.
constexpr RECT kRestoredFrame{128, 128, 836, 676};

class FrameSizes : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(1000);
        for (const auto& [name, proc] : {std::pair<const char*, WNDPROC>{"Doc", &DocProc}, {"Frame", &FrameProc},
                                         {"Over", &DefWindowProcA}}) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = name;
            ASSERT_NE(RegisterClassA(&wc), 0);
        }
        frame = CreateWindowExA(0, "Frame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, kRestoredFrame.left, kRestoredFrame.top,
                                kRestoredFrame.right - kRestoredFrame.left, kRestoredFrame.bottom - kRestoredFrame.top, nullptr,
                                nullptr, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 3000};
        RECT c;
        GetClientRect(frame, &c);
        g_client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, c.right, c.bottom, frame, nullptr, nullptr, &ccs);
        ShowWindow(frame, SW_SHOWMAXIMIZED);
    }
    void TearDown() override { wstest::ClearWindowSystem(); }
    static HWND NewDoc(const char* title, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int w = 300, int h = 200) {
        MDICREATESTRUCTA mcs{"Doc", title, nullptr, x, y, w, h, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0};
        return reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    // A window of the frame's own standing over it (a caption, owned by the frame), at screen
    // pixels.
    HWND Over(const char* title, RECT at, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU) const {
        return CreateWindowExA(0, "Over", title, style | WS_VISIBLE, at.left, at.top, at.right - at.left, at.bottom - at.top,
                               frame, nullptr, nullptr, nullptr);
    }
    // What the program's window shows: the frame's area on the screen.
    RECT FrameArea() const {
        RECT r;
        GetWindowRect(frame, &r);
        return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, 1024), std::min<LONG>(r.bottom, 768)};
    }
    // Every child and every window over the frame where a person can reach it, no bar under one
    // of `clearOf`.
    void ExpectAllInView(const std::vector<HWND>& docs, const std::vector<HWND>& over, const std::vector<HWND>& clearOf = {}) const {
        const RECT client = ClientOnScreen(g_client);
        const RECT area = FrameArea();
        for (HWND over1 : over) {
            RECT r;
            GetWindowRect(over1, &r);
            SCOPED_TRACE("window over the frame " + Text(r) + " in " + Text(area));
            const bool fitsWide = r.right - r.left <= area.right - area.left, fitsHigh = r.bottom - r.top <= area.bottom - area.top;
            EXPECT_GE(r.left, area.left);
            EXPECT_GE(r.top, area.top);
            if (fitsWide) EXPECT_LE(r.right, area.right) << "beyond the frame's right edge";
            if (!fitsWide) EXPECT_EQ(r.left, area.left) << "too wide, yet its caption's start not at the frame's";
            if (fitsHigh) EXPECT_LE(r.bottom, area.bottom) << "below the frame";
            // The frame's caption and menu bar stay uncovered, to be reached.
            if (!fitsHigh) EXPECT_EQ(r.top, ClientOnScreen(frame).top) << "too high, yet its caption not at the foot of the frame's menu";
        }
        for (HWND doc : docs) {
            const RECT shown = platform::ShownWindowRect(doc);
            SCOPED_TRACE("child " + Text(shown) + " in the client " + Text(client));
            if (IsZoomed(doc)) {
                EXPECT_EQ(Text(ClientOnScreen(doc)), Text(client)) << "the maximised child does not fill its client";
                EXPECT_LT(shown.top, client.top) << "its caption shows";
            } else {
                const bool fitsWide = shown.right - shown.left <= client.right - client.left;
                const bool fitsHigh = shown.bottom - shown.top <= client.bottom - client.top;
                EXPECT_GE(shown.left, client.left);
                EXPECT_GE(shown.top, client.top);
                if (fitsWide) EXPECT_LE(shown.right, client.right) << "cut by the client's right edge";
                if (fitsHigh) EXPECT_LE(shown.bottom, client.bottom) << "cut by the client's bottom";
            }
            if (IsIconic(doc))
                for (HWND over1 : clearOf) {
                    RECT r;
                    GetWindowRect(over1, &r);
                    EXPECT_FALSE(Overlap(shown, r)) << "the bar lies under " << Text(r);
                }
        }
    }
    HWND frame = nullptr;
};

// The map maximised in the maximised frame, as a battle opens it, and then, step by step: M the
// frame maximised, R the frame restored, x the map maximised, n minimised, r restored (from its bar
// to what it was before), s saved and loaded (its placement read and given to a new window).
TEST_F(FrameSizes, AMaximisedChildFillsItsClientInEveryFrameSizeAndOrder) {
    const char* orders[] = {
        "R",       "RM",     "RnrM",   "nRrM", "nRMr", "RrxM", "RrMx", "RMRM",  "RsM",  "sRsMs",
        "nsRrsM",  "RnsMr",  "RxnMr",  "RrM",  "RrnMrR", "MsRnr", "nRsMr", "RnMsRr",
    };
    for (const char* order : orders) {
        SCOPED_TRACE(std::string("steps ") + order);
        ShowWindow(frame, SW_SHOWMAXIMIZED);
        HWND map = NewDoc("Landscape View");
        ShowWindow(map, SW_SHOWMAXIMIZED);
        ExpectAllInView({map}, {});
        for (const char* step = order; *step; ++step) {
            SCOPED_TRACE(std::string("after step ") + *step + " of " + order);
            switch (*step) {
            case 'M': ShowWindow(frame, SW_SHOWMAXIMIZED); break;
            case 'R': ShowWindow(frame, SW_RESTORE); break;
            case 'x': ShowWindow(map, SW_SHOWMAXIMIZED); break;
            case 'n': ShowWindow(map, SW_MINIMIZE); break;
            case 'r': SendMessageA(map, WM_SYSCOMMAND, SC_RESTORE, 0); break;
            case 's': {
                WINDOWPLACEMENT saved{};
                ASSERT_TRUE(GetWindowPlacement(map, &saved));
                SendMessageA(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(map), 0);
                map = NewDoc("Landscape View");
                ASSERT_TRUE(SetWindowPlacement(map, &saved));
                break;
            }
            default: FAIL() << "no such step";
            }
            ASSERT_TRUE(IsWindow(map));
            ExpectAllInView({map}, {});
        }
        SendMessageA(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(map), 0);
    }
}

// Restored maps tiled side by side in the maximised frame stand cut by the smaller client once the
// frame is restored: each is brought back inside, wholly where it fits, its caption at the
// client's top where it is higher than the client. Maximised again, the client is larger and none
// is moved.
TEST_F(FrameSizes, RestoredChildrenTheSmallerClientWouldCutAreBroughtInside) {
    std::vector<HWND> maps;
    for (const char* title : {"Landscape View", "Overhead View", "Overview"}) maps.push_back(NewDoc(title));
    SendMessageA(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
    const HWND small = NewDoc("Small", 800, 400, 200, 150);
    maps.push_back(small);
    ExpectAllInView(maps, {});
    ShowWindow(frame, SW_RESTORE);
    ExpectAllInView(maps, {});
    // Where each stands in the smaller client, which the larger one holds as well.
    const auto inClient = [](HWND w) {
        const RECT r = platform::ShownWindowRect(w), client = ClientOnScreen(g_client);
        return RECT{r.left - client.left, r.top - client.top, r.right - client.left, r.bottom - client.top};
    };
    std::vector<RECT> before;
    for (HWND w : maps) before.push_back(inClient(w));
    ShowWindow(frame, SW_SHOWMAXIMIZED);
    ExpectAllInView(maps, {});
    for (std::size_t i = 0; i < maps.size(); ++i) EXPECT_EQ(Text(inClient(maps[i])), Text(before[i])) << "moved in the larger client";
}

// The windows over the frame where the program leaves them on the whole screen: the commentary in
// the bottom-right corner, the combat results in the bottom-left, the leader's finish near the
// right edge, and a dialog larger than the restored frame. Restored, the frame takes each into its
// area, wholly where it fits and its caption's start at the frame's corner where it does not.
// Maximised again, none moves. And six maps minimised in the maximised frame: no bar lies under
// the commentary, the results or the finish, whatever the frame's size (once the dialog, which
// leaves no place free, is answered).
TEST_F(FrameSizes, TheWindowsOverTheFrameComeIntoItsAreaAndNoBarLiesUnderThem) {
    std::vector<HWND> over = {Over("Running Commentary", RECT{666, 525, 1024, 748}),
                              Over("Overall Combat Results", RECT{0, 540, 260, 768}),
                              Over("Leader Finish", RECT{774, 600, 1024, 684})};
    const std::vector<HWND> clearOf = over;
    std::vector<HWND> maps;
    for (int i = 0; i < 6; ++i) {
        maps.push_back(NewDoc("Landscape View"));
        ShowWindow(maps.back(), SW_MINIMIZE);
    }
    ExpectAllInView(maps, over, clearOf);
    over.push_back(Over("Big", RECT{100, 100, 900, 700}));
    for (const char* order : {"R", "M", "R", "M", "R"}) {
        SCOPED_TRACE(std::string("the frame ") + (*order == 'R' ? "restored" : "maximised"));
        std::vector<RECT> before(over.size());
        for (std::size_t i = 0; i < over.size(); ++i) GetWindowRect(over[i], &before[i]);
        ShowWindow(frame, *order == 'R' ? SW_RESTORE : SW_SHOWMAXIMIZED);
        ExpectAllInView(maps, over, over.size() > clearOf.size() ? std::vector<HWND>{} : clearOf);
        if (*order == 'M')
            for (std::size_t i = 0; i < over.size(); ++i) {
                RECT now;
                GetWindowRect(over[i], &now);
                EXPECT_EQ(Text(now), Text(before[i])) << "moved, although the larger frame holds it";
            }
        if (over.size() > clearOf.size()) {
            DestroyWindow(over.back());
            over.pop_back();
        }
    }
}

// A window opened at a place stored on the larger screen is brought into the frame as it stands;
// with the frame hidden or minimised it stays at its place.
TEST_F(FrameSizes, AWindowOpenedAtAStoredPlaceIsBroughtIntoTheFrame) {
    ShowWindow(frame, SW_RESTORE);
    const HWND commentary = Over("Running Commentary", RECT{666, 525, 1024, 748});
    platform::BringIntoFrameView(commentary);
    RECT r;
    GetWindowRect(commentary, &r);
    EXPECT_EQ(Text(r), Text(RECT{kRestoredFrame.right - 358, kRestoredFrame.bottom - 223, kRestoredFrame.right, kRestoredFrame.bottom}));
    for (int show : {SW_MINIMIZE, SW_HIDE}) {
        SCOPED_TRACE(show == SW_HIDE ? "hidden" : "minimised");
        ShowWindow(frame, SW_RESTORE);
        ShowWindow(frame, show);
        MoveWindow(commentary, 666, 525, 358, 223, FALSE);
        platform::BringIntoFrameView(commentary);
        GetWindowRect(commentary, &r);
        EXPECT_EQ(Text(r), Text(RECT{666, 525, 1024, 748}));
    }
}

// A window shown again (or restored from its bar) after the frame changed its size comes within
// reach of the frame as it now stands: a window over the frame into its area, a child into its
// client. One larger than the frame leaves the frame's caption and menu bar uncovered: a window
// with a sizing border is made to fit below them, any other stands with its caption at their
// foot. A window without a caption (a drop-down list) stands where it was put.
TEST_F(FrameSizes, AWindowShownAgainComesWithinReachOfTheFrameAsItNowStands) {
    constexpr DWORD kSizing = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    constexpr DWORD kFixed = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    struct Case {
        const char* what;
        bool child;
        DWORD style;
        RECT at;      // made there while the frame is maximised: screen, or the client's for a child
        bool minimise;  // minimised instead of hidden, and restored from its bar
        int fits;     // 1: wholly inside; 0: larger, kept below the menu; -1: not moved
    };
    const Case cases[] = {
        {"the commentary hidden at its place in the larger frame", false, kSizing, {666, 525, 1024, 748}, false, 1},
        {"a dialog hidden at the screen's lower right", false, kFixed, {800, 600, 1000, 760}, false, 1},
        {"a commentary sized larger than the smaller frame", false, kSizing, {10, 10, 1010, 700}, false, 0},
        {"a dialog larger than the smaller frame", false, kFixed, {10, 10, 1010, 700}, false, 0},
        {"a map hidden at the larger client's lower right", true, WS_OVERLAPPEDWINDOW, {700, 500, 1000, 700}, false, 1},
        {"a map minimised there, restored from its bar", true, WS_OVERLAPPEDWINDOW, {700, 500, 1000, 700}, true, 1},
        {"a window without a caption", false, WS_POPUP, {800, 600, 1000, 760}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowWindow(frame, SW_SHOWMAXIMIZED);
        HWND w = c.child ? NewDoc("Landscape View", c.at.left, c.at.top, c.at.right - c.at.left, c.at.bottom - c.at.top)
                         : Over(c.what, c.at, c.style);
        ASSERT_NE(w, nullptr);
        const RECT made = platform::ShownWindowRect(w);
        ShowWindow(w, c.minimise ? SW_MINIMIZE : SW_HIDE);
        ShowWindow(frame, SW_RESTORE);
        ShowWindow(w, c.minimise ? SW_RESTORE : SW_SHOW);
        RECT r;
        GetWindowRect(w, &r);
        const RECT area = c.child ? ClientOnScreen(g_client) : FrameArea();
        SCOPED_TRACE(Text(r) + " in " + Text(area));
        if (c.fits < 0) {
            EXPECT_EQ(Text(r), Text(made));
        } else if (c.fits > 0) {
            EXPECT_EQ(r.right - r.left, made.right - made.left);
            EXPECT_GE(r.left, area.left);
            EXPECT_GE(r.top, area.top);
            EXPECT_LE(r.right, area.right);
            EXPECT_LE(r.bottom, area.bottom);
        } else {
            const RECT below{area.left, ClientOnScreen(frame).top, area.right, area.bottom};
            EXPECT_EQ(r.left, below.left);
            EXPECT_EQ(r.top, below.top) << "not at the foot of the frame's menu";
            if (c.style & WS_THICKFRAME) {
                EXPECT_EQ(Text(r), Text(below)) << "not made to fit below the menu";
            } else {
                EXPECT_EQ(r.right - r.left, made.right - made.left) << "a window without a sizing border sized";
            }
        }
        DestroyWindow(w);
    }
}

// The widest stretch of a window's caption clear of its buttons and of a window standing over it,
// inside an area: found a pixel at a time along its middle row.
int CaptionClearOf(HWND w, HWND over, const RECT& area) {
    const RECT bar = platform::detail::CaptionBarRect(w);
    RECT o;
    GetWindowRect(over, &o);
    const auto in = [](const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    const int y = (bar.top + bar.bottom) / 2;
    int best = 0, run = 0;
    for (int x = bar.left; x < bar.right; ++x) {
        bool free = in(area, x, y) && !in(o, x, y);
        for (platform::CaptionButton b : {platform::CaptionButton::Close, platform::CaptionButton::Maximize,
                                          platform::CaptionButton::Minimize})
            free = free && !in(platform::CaptionButtonRect(w, b), x, y);
        run = free ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// A restored map window that the smaller frame would put with its caption under the running
// commentary (which stays in front of the frame, so nothing could bring the caption out) is raised
// until enough of its caption shows, whether it stood through the change or is shown after it.
TEST_F(FrameSizes, AMapsCaptionIsNotLeftUnderTheCommentaryWhenTheFrameShrinks) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "shown again after" : "standing through the change");
        ShowWindow(frame, SW_SHOWMAXIMIZED);
        const HWND commentary = Over("Running Commentary", RECT{666, 525, 1024, 748}, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        const HWND map = NewDoc("Landscape View", 600, 600, 300, 100);
        if (hidden) ShowWindow(map, SW_HIDE);
        ShowWindow(frame, SW_RESTORE);
        if (hidden) ShowWindow(map, SW_SHOW);
        const RECT client = ClientOnScreen(g_client);
        RECT r, c;
        GetWindowRect(map, &r);
        GetWindowRect(commentary, &c);
        SCOPED_TRACE("the map " + Text(r) + ", the commentary " + Text(c) + ", the client " + Text(client));
        EXPECT_GE(CaptionClearOf(map, commentary, client), platform::kCaptionReachable);
        EXPECT_GE(r.left, client.left);
        EXPECT_GE(r.top, client.top);
        EXPECT_LE(r.right, client.right);
        EXPECT_LE(r.bottom, client.bottom);
        DestroyWindow(map);
        DestroyWindow(commentary);
    }
}

} // namespace
