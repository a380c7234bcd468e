// A window's placement read and set whole, as a saved game keeps a map window's: whether it is
// minimised, maximised or neither, where its minimised bar stands and the rectangle it restores
// to. What one window gives, another takes: it then stands as the first stood, and restores as it
// would have.
#include "platform/caption.h"
#include "platform/mdi.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

HWND g_client = nullptr;

LRESULT DocProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return DefMDIChildProcA(hwnd, message, wParam, lParam); }
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(hwnd, g_client, message, wParam, lParam);
}

bool Same(const RECT& a, const RECT& b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

// A window's rectangle in its parent's client coordinates.
RECT InParent(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    POINT origin{0, 0};
    ClientToScreen(GetParent(w), &origin);
    return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(1000);
        for (const auto& [name, proc] : {std::pair<const char*, WNDPROC>{"Doc", &DocProc}, {"Frame", &FrameProc}}) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = name;
            ASSERT_NE(RegisterClassA(&wc), 0);
        }
        frame = CreateWindowExA(0, "Frame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 3000};
        RECT c;
        GetClientRect(frame, &c);
        g_client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, c.right, c.bottom, frame, nullptr, nullptr, &ccs);
        GetClientRect(g_client, &client);
    }
    void TearDown() override { wstest::ClearWindowSystem(); }
    static HWND NewDoc(const char* title) {
        MDICREATESTRUCTA mcs{"Doc", title, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0};
        return reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    HWND frame = nullptr;
    RECT client{};
};

TEST_F(Placement, WhatOneWindowGivesAnotherTakesAndRestoresAsTheFirstWould) {
    const RECT normal{30, 40, 330, 240};
    struct Case {
        const char* what;
        std::function<void(HWND)> put;
        UINT showCmd, flags;
        bool barPlaced;  // the bar's place is given
    } cases[] = {
        {"normal", [](HWND) {}, SW_SHOWNORMAL, 0, false},
        {"minimised", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }, SW_SHOWMINIMIZED, 0, true},
        {"maximised", [](HWND w) { ShowWindow(w, SW_SHOWMAXIMIZED); }, SW_SHOWMAXIMIZED, 0, false},
        {"minimised from maximised",
         [](HWND w) {
             ShowWindow(w, SW_SHOWMAXIMIZED);
             ShowWindow(w, SW_MINIMIZE);
         },
         SW_SHOWMINIMIZED, WPF_RESTORETOMAXIMIZED, true},
        {"maximised, minimised and restored",
         [](HWND w) {
             ShowWindow(w, SW_SHOWMAXIMIZED);
             ShowWindow(w, SW_MINIMIZE);
             ShowWindow(w, SW_RESTORE);
         },
         SW_SHOWMAXIMIZED, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A bar of another window first, so that the bar is not at the first place.
        HWND before = NewDoc("Before");
        ShowWindow(before, SW_MINIMIZE);
        HWND first = NewDoc("First");
        MoveWindow(first, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top, TRUE);
        c.put(first);
        const RECT shown = InParent(first);
        WINDOWPLACEMENT got{};
        ASSERT_TRUE(GetWindowPlacement(first, &got));
        EXPECT_EQ(got.length, 44u);
        EXPECT_EQ(got.showCmd, c.showCmd);
        EXPECT_EQ(got.flags, c.flags);
        EXPECT_TRUE(Same(got.rcNormalPosition, normal)) << got.rcNormalPosition.left << "," << got.rcNormalPosition.top << ","
                                                        << got.rcNormalPosition.right << "," << got.rcNormalPosition.bottom;
        if (c.barPlaced) {
            EXPECT_EQ(got.ptMinPosition.x, shown.left);
            EXPECT_EQ(got.ptMinPosition.y, shown.top);
            EXPECT_EQ(shown.left, platform::kMinimizedWidth) << "beside the other bar";
        } else {
            EXPECT_EQ(got.ptMinPosition.x, -1);
            EXPECT_EQ(got.ptMinPosition.y, -1);
        }
        DestroyWindow(first);
        DestroyWindow(before);

        // Another window takes it, its bar at the place given.
        HWND second = NewDoc("Second");
        WINDOWPLACEMENT put = got;
        if (c.barPlaced) put.flags |= WPF_SETMINPOSITION;
        ASSERT_TRUE(SetWindowPlacement(second, &put));
        WINDOWPLACEMENT again{};
        ASSERT_TRUE(GetWindowPlacement(second, &again));
        EXPECT_EQ(again.showCmd, got.showCmd);
        EXPECT_EQ(again.flags, got.flags);
        EXPECT_TRUE(Same(again.rcNormalPosition, normal));
        EXPECT_EQ(again.ptMinPosition.x, got.ptMinPosition.x);
        EXPECT_EQ(again.ptMinPosition.y, got.ptMinPosition.y);
        EXPECT_TRUE(Same(InParent(second), shown));
        EXPECT_TRUE(IsWindowVisible(second));
        // Restored (from the bar) or set back to normal: where the first would have gone.
        ShowWindow(second, SW_RESTORE);
        if (c.flags & WPF_RESTORETOMAXIMIZED) {
            EXPECT_TRUE(IsZoomed(second));
        } else {
            EXPECT_FALSE(IsIconic(second) || IsZoomed(second));
            EXPECT_TRUE(Same(InParent(second), normal));
        }
        DestroyWindow(second);
    }
}

// A minimised window's bar goes where the placement says only when it says so; else to the first
// free place along the bottom.
TEST_F(Placement, ABarGoesToThePlaceGivenOrToTheFirstFreePlace) {
    struct Case {
        const char* what;
        UINT flags;
        LONG expectedLeft;
    } cases[] = {
        {"the place given", WPF_SETMINPOSITION, 2 * platform::kMinimizedWidth},
        {"no place given: the first free one", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = NewDoc("Map");
        const LONG barTop = client.bottom - platform::MinimizedSize(w).cy;
        const WINDOWPLACEMENT p{44, c.flags, SW_SHOWMINIMIZED, POINT{2 * platform::kMinimizedWidth, barTop}, POINT{-1, -1},
                                RECT{10, 10, 210, 160}};
        ASSERT_TRUE(SetWindowPlacement(w, &p));
        EXPECT_TRUE(IsIconic(w));
        EXPECT_EQ(InParent(w).left, c.expectedLeft);
        EXPECT_EQ(InParent(w).top, barTop);
        ShowWindow(w, SW_RESTORE);
        EXPECT_TRUE(Same(InParent(w), RECT{10, 10, 210, 160}));
        DestroyWindow(w);
    }
}

// The frame made smaller or larger: the minimised children's bars are lined up along the client's
// new bottom, rows from the bottom up in the order they stood, every bar inside the client area
// where its buttons can be reached, none over another. One bar, and five: three to a row in a
// smaller frame, one to a row in a narrow one, all in one row in a wide one.
TEST_F(Placement, TheBarsStayInsideTheClientAreaWhateverItsSize) {
    for (int bars : {1, 5}) {
        SCOPED_TRACE(std::to_string(bars) + " bars");
        std::vector<HWND> docs;
        for (int i = 0; i < bars; ++i) {
            docs.push_back(NewDoc("Map"));
            ShowWindow(docs.back(), SW_MINIMIZE);
        }
        const int barHeight = platform::MinimizedSize(docs.front()).cy;
        struct Size {
            int width, height;
            int rows;  // the rows the bars take
        } sizes[] = {{500, 300, bars > 3 ? 2 : 1}, {300, 240, bars}, {1000, 600, 1}, {640, 480, bars > 3 ? 2 : 1}};
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
            MoveWindow(frame, 0, 0, size.width, size.height, TRUE);
            RECT area;
            GetClientRect(g_client, &area);
            ASSERT_LT(area.right, size.width);
            POINT origin{0, 0};
            ClientToScreen(g_client, &origin);
            LONG lowest = 0, highest = area.bottom;
            for (std::size_t i = 0; i < docs.size(); ++i) {
                const RECT bar = platform::ShownWindowRect(docs[i]);
                EXPECT_TRUE(IsIconic(docs[i]));
                EXPECT_GE(bar.left, origin.x);
                EXPECT_GE(bar.top, origin.y);
                EXPECT_LE(bar.right, origin.x + area.right) << "bar " << i << " beyond the right edge";
                EXPECT_LE(bar.bottom, origin.y + area.bottom) << "bar " << i << " below the bottom";
                EXPECT_EQ(WindowFromPoint(POINT{bar.left + 8, bar.top + 8}), docs[i]) << "bar " << i << " is covered";
                lowest = std::max(lowest, bar.bottom - origin.y);
                highest = std::min(highest, bar.top - origin.y);
                for (std::size_t j = 0; j < i; ++j) {
                    const RECT other = platform::ShownWindowRect(docs[j]);
                    EXPECT_TRUE(bar.right <= other.left || other.right <= bar.left || bar.bottom <= other.top ||
                                other.bottom <= bar.top)
                        << "bars " << j << " and " << i << " overlap";
                }
            }
            EXPECT_EQ(lowest, area.bottom) << "the bars do not stand on the bottom";
            EXPECT_EQ(highest, area.bottom - size.rows * barHeight);
            // A bar's own button still works: restored and minimised again, it is back in the rows.
            ShowWindow(docs.front(), SW_RESTORE);
            EXPECT_FALSE(IsIconic(docs.front()));
            ShowWindow(docs.front(), SW_MINIMIZE);
        }
        for (HWND d : docs) DestroyWindow(d);
        MoveWindow(frame, 0, 0, 800, 600, TRUE);
    }
}

// A place or size at the far end of the numbers (a damaged saved placement, a damaged registry
// value) is kept where windows stand, -32768 to 32767 and sizes to 32767, whatever call asks it:
// no window's rectangle is ever a place plus a size beyond a 32-bit coordinate (the sanitizer
// build stops at such a sum). A bar so placed comes back into the client area when the client
// changes size, and its window restores into range.
TEST_F(Placement, APlaceAtTheFarEndOfTheNumbersIsKeptWhereWindowsStand) {
    const auto inRange = [](const RECT& r) {
        return r.left >= -32768 && r.top >= -32768 && r.right <= 2 * 32767 && r.bottom <= 2 * 32767 && r.left <= r.right &&
               r.top <= r.bottom;
    };
    struct Case {
        const char* what;
        std::function<void(HWND)> put;
        RECT expected;  // in the client's coordinates
    } cases[] = {
        {"moved far, its size kept", [](HWND w) { SetWindowPos(w, nullptr, 2147483637, 2147483637, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
         {32767, 32767, 32767 + 300, 32767 + 200}},
        {"moved to the far corner with the widest size",
         [](HWND w) { MoveWindow(w, INT_MIN, INT_MIN, INT_MAX, 60, TRUE); }, {-32768, -32768, -1, -32708}},
        {"a negative size: none", [](HWND w) { MoveWindow(w, 10, 10, INT_MIN, -5, TRUE); }, {10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = NewDoc("Map");
        c.put(w);
        const RECT r = InParent(w);
        EXPECT_TRUE(Same(r, c.expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        DestroyWindow(w);
    }

    // A top-level window made there.
    HWND top = CreateWindowExA(0, "Doc", "Far", WS_OVERLAPPEDWINDOW, INT_MAX, INT_MAX, INT_MAX, 60, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(top, nullptr);
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_TRUE(inRange(r));
    DestroyWindow(top);

    // A damaged saved placement: a minimised window whose bar lies far off and whose rectangle
    // spans the numbers across.
    HWND w = NewDoc("Map");
    const WINDOWPLACEMENT damaged{44, WPF_SETMINPOSITION, SW_SHOWMINIMIZED, {2147483637, 2147483637}, {-1, -1},
                                  {INT_MIN, 0, INT_MAX, 100}};
    ASSERT_TRUE(SetWindowPlacement(w, &damaged));
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(inRange(platform::ShownWindowRect(w)));
    WINDOWPLACEMENT back{};
    ASSERT_TRUE(GetWindowPlacement(w, &back));
    EXPECT_TRUE(inRange(back.rcNormalPosition));
    // The frame made smaller: the bar is lined up inside the client area.
    MoveWindow(frame, 0, 0, 640, 480, TRUE);
    RECT area;
    GetClientRect(g_client, &area);
    const RECT bar = InParent(w);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.top, area.bottom - platform::MinimizedSize(w).cy);
    // Restored, it keeps the size in range and comes into the client, its caption's start at the
    // client's corner.
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_TRUE(Same(InParent(w), RECT{0, 0, 32767, 100}));
    DestroyWindow(w);
}

// What a window's own procedure makes of a place asked in range (at WM_WINDOWPOSCHANGING) is kept
// where windows stand too: the procedure may put the window anywhere and give it any size.
std::function<void(WINDOWPOS&)> g_remake;
LRESULT RemakingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WINDOWPOSCHANGING && g_remake) g_remake(*reinterpret_cast<WINDOWPOS*>(lParam));
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(Placement, APlaceAWindowProcedureMakesOfTheAskedOneIsKeptWhereWindowsStand) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &RemakingProc;
    wc.lpszClassName = "Remaking";
    ASSERT_NE(RegisterClassA(&wc), 0);
    struct Case {
        const char* what;
        std::function<void(WINDOWPOS&)> remake;
        RECT expected;  // on the screen
    } cases[] = {
        {"moved beyond both ends",
         [](WINDOWPOS& p) {
             p.x = 100000;
             p.y = -100000;
         },
         {32767, -32768, 32767 + 100, -32768 + 50}},
        {"made wider than any window and of a negative height",
         [](WINDOWPOS& p) {
             p.cx = 1000000;
             p.cy = -7;
         },
         {10, 20, 10 + 32767, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_remake = nullptr;
        HWND w = CreateWindowExA(0, "Remaking", "", WS_VISIBLE, 0, 0, 30, 30, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        g_remake = c.remake;
        MoveWindow(w, 10, 20, 100, 50, TRUE);
        g_remake = nullptr;
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_TRUE(Same(r, c.expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        DestroyWindow(w);
    }
}

} // namespace
