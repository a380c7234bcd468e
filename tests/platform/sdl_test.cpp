// The SDL backend under a virtual X server started by the test itself.
#include "platform/caption.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/cursor_file.h"
#include "platform/dialog.h"
#include "platform/dialog_paint.h"
#include "platform/msgbox.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/screen.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/window.h"
#include "platform/wing.h"

#include "tests/support/xvfb.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include <cstdlib>

#include <gtest/gtest.h>

#include <SDL.h>

namespace {

testsupport::Xvfb* g_xvfb = nullptr;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd, message, wParam, lParam); }

// Each case shows its windows through the SDL backend on the suite's X server, and leaves the
// headless backend running behind it.
class SdlBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_xvfb = new testsupport::Xvfb; }
    static void TearDownTestSuite() {
        delete g_xvfb;
        g_xvfb = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(g_xvfb && g_xvfb->Running()) << "Xvfb could not be started";
        platform::sdl::Register();
        ASSERT_TRUE(platform::StartBackend("sdl"));
    }
    void TearDown() override { platform::StartBackend("headless"); }

    // A top-level window of a class of its own, shown.
    static HWND Shown(const char* className, WNDPROC proc, const char* title, DWORD style, int x, int y, int width, int height,
                      HWND owner = nullptr) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = className;
        RegisterClassA(&wc);
        return CreateWindowExA(0, className, title, style | WS_VISIBLE, x, y, width, height, owner, nullptr, nullptr, nullptr);
    }

    // About a second of the program at work: the picture sent, the display's input taken in, the
    // messages read and dispatched.
    static void Pump() {
        for (int i = 0; i < 50; ++i) {
            platform::CurrentBackend().Present();
            platform::CurrentBackend().PollInput();
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    static bool HaveXdotool() { return std::system("command -v xdotool > /dev/null 2>&1") == 0; }
};

TEST_F(SdlBackend, TheFrameOpensAndPresents) {
    EXPECT_STREQ(platform::CurrentBackend().Name(), "sdl");
    HWND w = Shown("SdlFrame", &Proc, "Varnhold", WS_OVERLAPPEDWINDOW, 50, 50, 700, 500);
    ASSERT_TRUE(IsWindow(w));
    BITMAPINFO info;
    WinGRecommendDIBFormat(&info);
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16 * info.bmiHeader.biHeight;
    void* bits = nullptr;
    HDC mem = WinGCreateDC();
    HBITMAP bmp = WinGCreateBitmap(mem, &info, &bits);
    std::memset(bits, 249, 16 * 16);  // the static red
    SelectObject(mem, bmp);
    HDC dc = GetDC(w);
    EXPECT_TRUE(WinGBitBlt(dc, 0, 0, 16, 16, mem, 0, 0));
    ReleaseDC(w, dc);
    platform::CurrentBackend().Present();
    platform::CurrentBackend().PollInput();
    POINT o{3, 3};
    ClientToScreen(w, &o);
    EXPECT_EQ(platform::ScreenPixel(o.x, o.y), RGB(255, 0, 0));
    DestroyWindow(w);
    SelectObject(mem, nullptr);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// The map's order cursors are the program's own drawings: the window's pointer shows the frame
// the cursor file holds, hot spot and all, and goes back to the system's arrow after it.
TEST_F(SdlBackend, TheProgramsOwnCursorIsShownAsDrawn) {
    HCURSOR charge = LoadCursorFromFileA(VH_DATA_DIR "/charge.ani");
    ASSERT_NE(charge, nullptr);
    const platform::CursorImage* image = platform::CursorImageOf(charge);
    ASSERT_NE(image, nullptr);
    const std::size_t first = image->sequence.empty() ? 0 : image->sequence.front();
    ASSERT_LT(first, image->frames.size());
    const platform::CursorFrame& drawn = image->frames[first];

    SetCursor(charge);
    const platform::CursorFrame* shown = platform::sdl::ShownCursorFrame();
    ASSERT_NE(shown, nullptr) << "the pointer is not the program's cursor";
    EXPECT_EQ(shown->width, drawn.width);
    EXPECT_EQ(shown->height, drawn.height);
    EXPECT_EQ(shown->hotX, drawn.hotX);
    EXPECT_EQ(shown->hotY, drawn.hotY);
    EXPECT_EQ(shown->argb, drawn.argb);

    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(platform::sdl::ShownCursorFrame(), nullptr);
}

// The wait cursor is animated: the pointer steps through the file's frames in its sequence, each
// step no sooner than its rate says, while the program looks at its input; it keeps going when
// the program destroys the cursor it shows, and stops at once for the arrow.
TEST_F(SdlBackend, AnAnimatedCursorStepsThroughItsFramesAtItsRates) {
    HCURSOR watch = LoadCursorFromFileA(VH_DATA_DIR "/watch.ani");
    ASSERT_NE(watch, nullptr);
    const platform::CursorImage image = *platform::CursorImageOf(watch);
    ASSERT_GE(image.sequence.size(), 3u);
    ASSERT_EQ(image.rates.size(), image.sequence.size());
    auto frameOf = [&](std::size_t step) { return image.frames.at(image.sequence[step % image.sequence.size()]).argb; };
    ASSERT_NE(frameOf(0), frameOf(1));
    ASSERT_NE(frameOf(1), frameOf(2));

    // Taken before the cursor is set: the animation's clock starts inside SetCursor, so a time
    // taken after it makes a step that comes exactly on its rate look early.
    const auto shownAt = std::chrono::steady_clock::now();
    SetCursor(watch);
    ASSERT_NE(platform::sdl::ShownCursorFrame(), nullptr);
    EXPECT_EQ(platform::sdl::ShownCursorFrame()->argb, frameOf(0));
    // Polled every few milliseconds, as an idle program does, until the next frame shows.
    auto waitFor = [&](std::size_t step) {
        for (int i = 0; i < 3000; ++i) {
            platform::CurrentBackend().PollInput();
            const platform::CursorFrame* shown = platform::sdl::ShownCursorFrame();
            if (shown && shown->argb == frameOf(step)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(waitFor(1)) << "the cursor never left its first frame";
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shownAt);
    EXPECT_GE(elapsed.count() + 1, static_cast<long>(image.rates[0] * 1000 / 60)) << "stepped before its time";
    // The program may destroy the cursor it shows: the pointer goes on with its own copy.
    DestroyCursor(watch);
    EXPECT_TRUE(waitFor(2)) << "the animation stopped with the cursor destroyed";

    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    for (int i = 0; i < 40; ++i) {
        platform::CurrentBackend().PollInput();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(platform::sdl::ShownCursorFrame(), nullptr);
}

// The wheel of a real X pointer (xdotool's buttons 4 and 5) reaches the window under the pointer
// as WM_MOUSEWHEEL, a notch of WHEEL_DELTA each, away from the user positive.
std::vector<int> g_wheel;
LRESULT WheelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEWHEEL) g_wheel.push_back(static_cast<std::int16_t>(HIWORD(wParam)));
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(SdlBackend, TheWheelReachesTheWindowUnderThePointer) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool";
    HWND w = Shown("SdlWheelFrame", &WheelProc, "Varnhold", WS_OVERLAPPEDWINDOW, 50, 50, 400, 300);
    ASSERT_TRUE(IsWindow(w));
    Pump();
    g_wheel.clear();
    // Into the window's client area (the SDL window shows the frame from its top-left corner).
    ASSERT_EQ(std::system("xdotool search --sync --onlyvisible --name '^Varnhold$' mousemove --window %1 150 150 click 4 click 5 click 5"
                          " > /dev/null 2>&1"),
              0);
    Pump();
    EXPECT_EQ(g_wheel, (std::vector<int>{WHEEL_DELTA, -WHEEL_DELTA, -WHEEL_DELTA}));
    DestroyWindow(w);
}

// What the window shows follows the activation and the captions' texts, not only the pixels the
// windows write: a click on the frame beside a tool window greys the tool window's caption on the
// display at once, and a new title is shown.
TEST_F(SdlBackend, TheDisplayShowsWhichWindowIsActiveAndItsNewTitle) {
    HWND frame = Shown("SdlCaptionFrame", &Proc, "Varnhold", WS_OVERLAPPEDWINDOW, 50, 50, 700, 500);
    HWND tool = Shown("SdlCaptionFrame", &Proc, "Running Commentary", WS_POPUP | WS_CAPTION, 400, 350, 300, 150, frame);
    ASSERT_TRUE(IsWindow(frame) && IsWindow(tool));
    const auto show = [] {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        platform::CurrentBackend().Present();
    };
    // The right ends of the two caption bars, clear of their titles (and of the frame's buttons).
    const auto frameCaption = [] { return platform::sdl::ShownPixel(680, 50 + platform::kFrameWidth + 5); };
    const auto toolCaption = [] { return platform::sdl::ShownPixel(690, 351 + 5); };
    constexpr std::uint32_t kActive = 0x000080, kInactive = 0x808080;

    SetActiveWindow(tool);
    show();
    ASSERT_EQ(toolCaption(), kActive);
    ASSERT_EQ(frameCaption(), kInactive);

    struct Click {
        const char* what;
        int x, y;
        std::uint32_t frame, tool;
    };
    for (const Click& c : {Click{"the frame's client area", 150, 250, kActive, kInactive},
                           Click{"the tool window's client area", 550, 450, kInactive, kActive},
                           Click{"the frame's caption", 300, 60, kActive, kInactive}}) {
        platform::InjectMouseButton(platform::MouseButton::Left, true, c.x, c.y);
        platform::InjectMouseButton(platform::MouseButton::Left, false, c.x, c.y);
        show();
        EXPECT_EQ(frameCaption(), c.frame) << "after a click on " << c.what;
        EXPECT_EQ(toolCaption(), c.tool) << "after a click on " << c.what;
    }

    const auto title = [] {
        std::vector<std::uint32_t> shown;
        for (int y = 54; y < 74; ++y)
            for (int x = 56; x < 300; ++x) shown.push_back(platform::sdl::ShownPixel(x, y));
        return shown;
    };
    const std::vector<std::uint32_t> before = title();
    SetWindowTextA(frame, "Varnhold - Turn 2");
    show();
    EXPECT_NE(title(), before) << "the new title is not shown";
    DestroyWindow(frame);
}

// The frame's caption buttons show in the SDL window as drawn; minimised by its button the frame
// shows as its caption's bar at the bottom of the screen, and its restore button there brings it
// back as it was.
TEST_F(SdlBackend, TheCaptionButtonsShowAndAMinimisedFrameShowsAsItsBar) {
    HWND frame = Shown("SdlButtonsFrame", &Proc, "Varnhold", WS_OVERLAPPEDWINDOW, 50, 50, 700, 500);
    ASSERT_TRUE(IsWindow(frame));
    SetActiveWindow(frame);
    Pump();
    const RECT close = platform::CaptionButtonRect(frame, platform::CaptionButton::Close);
    EXPECT_EQ(platform::sdl::ShownPixel(close.left + 7, close.top + 6), 0x000000u) << "the X of the close box";
    EXPECT_EQ(platform::sdl::ShownPixel(close.left + 2, close.top + 11), 0xC0C0C0u) << "the close box's face";
    EXPECT_EQ(platform::sdl::ShownPixel(close.right - 1, close.bottom - 1), 0x000000u) << "its dark edge";
    const auto click = [&](platform::CaptionButton b) {
        const RECT r = platform::CaptionButtonRect(frame, b);
        platform::InjectMouseButton(platform::MouseButton::Left, true, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        platform::InjectMouseButton(platform::MouseButton::Left, false, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Pump();
    };
    click(platform::CaptionButton::Minimize);
    ASSERT_TRUE(IsIconic(frame));
    const RECT bar = platform::ShownWindowRect(frame);
    EXPECT_EQ(bar.bottom, platform::GetScreenSize().cy);
    EXPECT_EQ(platform::sdl::ShownPixel(bar.left + 100, bar.top + 6), 0x000080u) << "the bar's active caption";
    const RECT barClose = platform::CaptionButtonRect(frame, platform::CaptionButton::Close);
    EXPECT_EQ(barClose.right, bar.right - platform::kFrameWidth - 2);
    EXPECT_EQ(platform::sdl::ShownPixel(barClose.left + 7, barClose.top + 6), 0x000000u) << "the bar's close box";
    EXPECT_EQ(platform::sdl::ShownPixel(400, 300), 0u) << "the frame's old place is no longer shown";
    click(platform::CaptionButton::Minimize);  // the bar's restore button
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_EQ(platform::sdl::ShownPixel(close.left + 7, close.top + 6), 0x000000u);
    DestroyWindow(frame);
}

// Input is taken in order: a click that follows typed keys finds the window as those keys left
// it. The text typed enables OK; a click on OK right after the typing (the program not having
// looked at its input in between) presses it.
HWND g_edit = nullptr, g_ok = nullptr;
int g_okPressed = 0;
LRESULT TypedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && g_ok) EnableWindow(g_ok, GetWindowTextLengthA(g_edit) > 0);
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) ++g_okPressed;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(SdlBackend, AClickTypedRightAfterTheKeysFindsWhatTheKeysDid) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool";
    platform::detail::EnsureControlClasses();
    HWND frame = Shown("SdlTypedFrame", &TypedProc, "Varnhold", WS_OVERLAPPEDWINDOW, 50, 50, 400, 300);
    g_ok = nullptr;
    g_edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 200, 24, frame,
                             reinterpret_cast<HMENU>(10), nullptr, nullptr);
    g_ok = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_DEFPUSHBUTTON, 20, 80, 90, 28, frame,
                           reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    ASSERT_TRUE(IsWindow(g_edit) && IsWindow(g_ok));
    g_okPressed = 0;
    Pump();
    SetActiveWindow(frame);
    SetFocus(g_edit);
    // OK's middle, in the SDL window's own pixels (the window shows the frame from its corner).
    POINT ok{45, 14};
    ClientToScreen(g_ok, &ok);
    RECT shown;
    GetWindowRect(frame, &shown);
    const std::string at = std::to_string(ok.x - shown.left) + " " + std::to_string(ok.y - shown.top);
    ASSERT_EQ(std::system(("w=$(xdotool search --sync --onlyvisible --name '^Varnhold$' | head -n 1) && xdotool windowfocus --sync $w &&"
                           " xdotool type --window $w mid && xdotool mousemove --window $w " + at + " click 1 > /dev/null 2>&1")
                              .c_str()),
              0);
    Pump();
    char typed[16] = {};
    GetWindowTextA(g_edit, typed, sizeof typed);
    EXPECT_STREQ(typed, "mid");
    EXPECT_TRUE(IsWindowEnabled(g_ok));
    EXPECT_EQ(g_okPressed, 1) << "the click reached OK before the typing had enabled it";
    DestroyWindow(frame);
    g_edit = g_ok = nullptr;
}

// The pointer's moves are its position: thousands of them waiting on the display's queue (a hand
// shaking the mouse while the battle draws) are read as one move to the last place, and the click
// behind them is read right after it; each new event is taken only once the messages of those
// before it were read, so the click's press still comes before its release.
LRESULT BurstProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd, message, wParam, lParam); }

TEST_F(SdlBackend, ABurstOfMovesIsReadAsOneMoveBeforeTheClickBehindIt) {
    HWND w = Shown("SdlBurstFrame", &BurstProc, "Varnhold", WS_OVERLAPPEDWINDOW, 50, 50, 400, 300);
    ASSERT_TRUE(IsWindow(w));
    Pump();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
    // In the SDL window's own pixels, which show the frame from its top-left corner.
    for (int i = 0; i < 3000; ++i) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = 60 + i % 200;
        e.motion.y = 60 + (i / 200) * 10;
        push(e);
    }
    SDL_Event last{};
    last.type = SDL_MOUSEMOTION;
    last.motion.x = 150;
    last.motion.y = 140;
    push(last);
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = 150;
        e.button.y = 140;
        push(e);
    }
    // Read as the program reads: one message at a time, the display's input taken when nothing
    // waits.
    std::vector<MSG> read;
    MSG m;
    for (int i = 0; i < 10000 && read.size() < 4000; ++i) {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) continue;
        DispatchMessage(&m);
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) read.push_back(m);
        if (m.message == WM_LBUTTONUP) break;
    }
    ASSERT_EQ(read.size(), 3u) << "moves read before the click: " << read.size() - 2;
    EXPECT_EQ(read[0].message, WM_MOUSEMOVE);
    RECT r;
    GetWindowRect(w, &r);
    POINT client{r.left + 150, r.top + 140};
    ScreenToClient(w, &client);
    EXPECT_EQ(GET_X_LPARAM(read[0].lParam), client.x);
    EXPECT_EQ(GET_Y_LPARAM(read[0].lParam), client.y);
    EXPECT_EQ(read[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(read[2].message, WM_LBUTTONUP);
    DestroyWindow(w);
}

} // namespace
