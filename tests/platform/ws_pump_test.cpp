// The message pump's idle work: painting windows that wait for it, presenting the screen before
// waiting, polling a live input source while waiting, and refusing a filter that names no window.
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::vector<std::pair<HWND, UINT>> g_log;

LRESULT LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT || message == WM_MOUSEMOVE || message == WM_ERASEBKGND) g_log.emplace_back(hwnd, message);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A live backend whose input arrives on the n-th poll; it counts presents.
class ScriptedBackend final : public platform::Backend {
public:
    ScriptedBackend(int* polls, int* presents, int moveOnPoll) : polls_(polls), presents_(presents), moveOn_(moveOnPoll) {}
    const char* Name() const override { return "scripted"; }
    bool Live() const override { return true; }
    bool PollInput() override {
        if (++*polls_ == moveOn_) {
            platform::InjectMouseMove(100, 100);
            return true;
        }
        return false;
    }
    void Present() override { ++*presents_; }

private:
    int* polls_;
    int* presents_;
    int moveOn_;
};

// A live display that can be waited for, as the SDL one on X: its waits sleep on the pump's
// wake-up until the time given; it counts its polls and waits.
class WaitableBackend final : public platform::Backend {
public:
    const char* Name() const override { return "waitable"; }
    bool Live() const override { return true; }
    bool PollInput() override {
        ++polls;
        return false;
    }
    bool WaitForInput(int wakeFd, unsigned timeoutMs) override {
        ++waits;
        longest = std::max(longest.load(), timeoutMs);
        pollfd p{wakeFd, POLLIN, 0};
        // Woken: the descriptor the pump handed over had something before the wait's time ran out.
        if (::poll(&p, wakeFd >= 0 ? 1 : 0, static_cast<int>(timeoutMs)) > 0) ++woken;
        return true;
    }
    std::atomic<int> polls{0}, waits{0}, woken{0};
    std::atomic<unsigned> longest{0};
};

class MessagePump : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(0);
        g_log.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &LoggingProc;
        wc.lpszClassName = "Logged";
        RegisterClassA(&wc);
    }
    void TearDown() override {
        platform::SetBackend(platform::MakeHeadlessBackend());
        wstest::ClearWindowSystem();
    }
    static HWND Make(HWND parent, int x, int y, int w, int h) {
        const DWORD style = (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW) | WS_VISIBLE;
        return CreateWindowExA(0, "Logged", "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    }
};

TEST_F(MessagePump, WindowsWaitingForPaintGetItWhenNothingIsPosted) {
    HWND frame = Make(nullptr, 0, 0, 300, 200);
    HWND child = Make(frame, 10, 10, 50, 50);
    MSG m;
    // Whatever was made visible asks to be painted; posted messages come first.
    PostMessage(frame, WM_USER, 0, 0);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    std::vector<HWND> painted;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        ASSERT_EQ(m.message, static_cast<UINT>(WM_PAINT));
        painted.push_back(m.hwnd);
        DispatchMessage(&m);
    }
    // Parents before children; each once; the erase reached the procedure through BeginPaint.
    EXPECT_EQ(painted, (std::vector<HWND>{frame, child}));
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), std::make_pair(frame, WM_ERASEBKGND)), 1);
    // A filter limits the paint to a window and its children; taking without dispatching spends it.
    InvalidateRect(child, nullptr, TRUE);
    EXPECT_FALSE(PeekMessage(&m, frame, WM_USER, WM_USER, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&m, frame, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, child);
    ASSERT_TRUE(PeekMessage(&m, frame, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, frame, 0, 0, PM_REMOVE));
}

TEST_F(MessagePump, GetMessageRefusesAFilterThatNamesNoWindow) {
    HWND w = Make(nullptr, 0, 0, 100, 100);
    DestroyWindow(w);
    MSG m;
    EXPECT_EQ(GetMessage(&m, w, 0, 0), -1);
}

TEST_F(MessagePump, AWaitingGetMessagePresentsAndPollsALiveSource) {
    int polls = 0, presents = 0;
    platform::SetBackend(std::make_unique<ScriptedBackend>(&polls, &presents, 5));
    HWND w = Make(nullptr, 0, 0, 300, 300);
    MSG m;
    // Paint what is waiting, then wait: the mouse comes from the fifth poll.
    for (;;) {
        ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
        DispatchMessage(&m);
        if (m.message == WM_MOUSEMOVE) break;
    }
    EXPECT_EQ(m.hwnd, w);
    EXPECT_GE(polls, 5);
    EXPECT_GE(presents, 1);
}

TEST_F(MessagePump, TimersStillFireBetweenPolls) {
    int polls = 0, presents = 0;
    platform::SetBackend(std::make_unique<ScriptedBackend>(&polls, &presents, -1));
    const UINT_PTR id = SetTimer(nullptr, 0, 250, nullptr);
    MSG m;
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(GetTickCount(), 250u);
    KillTimer(nullptr, id);
}

// An idle pump on a display it can wait for sleeps until the next timer instead of looking at
// the display every few milliseconds, and a message posted from another thread wakes it at once.
TEST_F(MessagePump, AnIdlePumpSleepsOnTheDisplayUntilATimerOrAPost) {
    platform::UseRealClock();
    auto owned = std::make_unique<WaitableBackend>();
    WaitableBackend* display = owned.get();
    platform::SetBackend(std::move(owned));
    platform::SetUiThread(GetCurrentThreadId());
    // A window, painted: the window system is the one that hands the pump the display's wait.
    Make(nullptr, 0, 0, 100, 100);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    // A timer 300 ms away: one wait or two, not thirty polls.
    const UINT_PTR id = SetTimer(nullptr, 0, 300, nullptr);
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_LE(display->polls.load(), 5);
    EXPECT_GE(display->waits.load(), 1);
    EXPECT_GE(display->longest.load(), 250u);
    KillTimer(nullptr, id);
    // No timer: a post from another thread while the pump sleeps ends the wait then, before its
    // time (half a second) has run out.
    const DWORD ui = GetCurrentThreadId();
    const int waitsBefore = display->waits.load(), wokenBefore = display->woken.load();
    std::thread poster([ui, display, waitsBefore] {
        // Only a pump that never sleeps again is given up on, after a minute.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (display->waits.load() == waitsBefore && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
        PostThreadMessage(ui, WM_USER + 7, 0, 0);
    });
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
    poster.join();
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 7));
    EXPECT_GT(display->woken.load(), wokenBefore) << "the post did not wake the pump";
    // WaitMessage, as the nested loops call it, sleeps the same way.
    const int waitsThen = display->waits.load();
    const UINT_PTR again = SetTimer(nullptr, 0, 150, nullptr);
    WaitMessage();
    EXPECT_EQ(display->waits.load(), waitsThen + 1);
    KillTimer(nullptr, again);
    platform::UseVirtualClock(0);
}

} // namespace
