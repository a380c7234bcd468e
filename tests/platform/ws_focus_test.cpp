// Where the keys go: back to the window that had them when a modal dialog or box over it ends,
// and to the map-like MDI child a click lands on, on a frame with an MDI client as the game has.
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

HWND g_client = nullptr;
std::vector<HWND> g_keysTo;  // the windows WM_KEYDOWN reached, in order

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) g_keysTo.push_back(hwnd);
    return DefFrameProcA(hwnd, g_client, message, wParam, lParam);
}

LRESULT ChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) g_keysTo.push_back(hwnd);
    return DefMDIChildProcA(hwnd, message, wParam, lParam);
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) g_keysTo.push_back(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

INT_PTR AskProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class Focus : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(1000);
        g_keysTo.clear();
        ASSERT_TRUE(wstest::AddTemplates(R"(
DIALOG Ask 0 0 120 60 0x90C80000|0x800
  CAPTION "Ask"
  CONTROL "OK" 1 Button 0x50010001 10 40 40 14
  CONTROL "Cancel" 2 Button 0x50010000 60 40 40 14
END
)"));
        Register("FocusFrame", &FrameProc);
        Register("FocusDoc", &ChildProc);
        Register("FocusPlain", &PlainProc);
        frame = CreateWindowExA(0, "FocusFrame", "Battle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                nullptr, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 3000};
        g_client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 780, 540, frame, nullptr,
                                   nullptr, &ccs);
        MDICREATESTRUCTA m{"FocusDoc", "Map", nullptr, 0, 0, 600, 400, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0};
        map = reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&m)));
        ASSERT_TRUE(IsWindow(map));
        ASSERT_EQ(GetFocus(), map);
    }
    void TearDown() override {
        wstest::ClearWindowSystem();
        g_client = nullptr;
    }
    static void Register(const char* name, WNDPROC proc) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    static void Drain() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_TIMER) DispatchMessage(&m);
    }
    // An arrow pressed now: the window it reached.
    static HWND ArrowGoesTo() {
        Drain();
        g_keysTo.clear();
        platform::InjectKey(VK_RIGHT, true);
        platform::InjectKey(VK_RIGHT, false);
        Drain();
        return g_keysTo.empty() ? nullptr : g_keysTo.back();
    }
    static void ClickAt(HWND w) {
        wstest::PressAndRelease(wstest::Centre(w));
        Drain();
    }
    HWND frame = nullptr;
    HWND map = nullptr;
};

const void* AskTemplate() { return wstest::Template("Ask"); }

TEST_F(Focus, TheKeysGoBackToTheMapWhenADialogOrBoxOverItEnds) {
    struct Case {
        const char* how;
        std::function<void(HWND dialog)> end;  // run once the dialog is up
    } cases[] = {
        {"Return", [](HWND) { platform::PressKey(VK_RETURN); }},
        {"Escape", [](HWND) { platform::PressKey(VK_ESCAPE); }},
        {"a click on OK", [](HWND d) { platform::ClickDlgItem(d, IDOK); }},
        {"the program", [](HWND d) { EndDialog(d, IDOK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        HWND focusInDialog = nullptr;
        platform::QueueDialogScript([&](HWND d) {
            focusInDialog = GetFocus();
            c.end(d);
        });
        DialogBoxIndirectParamA(nullptr, AskTemplate(), frame, &AskProc, 0);
        EXPECT_NE(focusInDialog, map);  // the dialog had the keys meanwhile
        EXPECT_EQ(GetActiveWindow(), frame);
        EXPECT_EQ(GetFocus(), map);
        EXPECT_EQ(ArrowGoesTo(), map);
    }
    // A message box, answered by a click on its button.
    platform::QueueMessageBoxAnswer(IDOK);
    MessageBox(frame, "Saved.", "Save", MB_OK);
    EXPECT_EQ(GetFocus(), map);
    EXPECT_EQ(ArrowGoesTo(), map);
}

// A plain top-level window with two children: the one that had the keys has them again, not the
// first one nor the window itself.
TEST_F(Focus, AWindowGetsBackTheFocusItHadInside) {
    HWND top = CreateWindowExA(0, "FocusPlain", "Tool", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    HWND first = CreateWindowExA(0, "FocusPlain", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, top, nullptr, nullptr,
                                 nullptr);
    HWND second = CreateWindowExA(0, "FocusPlain", "", WS_CHILD | WS_VISIBLE, 0, 60, 100, 50, top, nullptr, nullptr,
                                  nullptr);
    SetActiveWindow(top);
    SetFocus(second);
    platform::QueueDialogScript([](HWND) { platform::PressKey(VK_RETURN); });
    DialogBoxIndirectParamA(nullptr, AskTemplate(), top, &AskProc, 0);
    EXPECT_EQ(GetFocus(), second);
    // Activation moving between the two top-level windows carries each one's keys with it.
    SetActiveWindow(frame);
    EXPECT_EQ(GetFocus(), map);
    SetActiveWindow(top);
    EXPECT_EQ(GetFocus(), second);
    // A remembered window that went away leaves the keys with the window itself.
    SetActiveWindow(frame);
    DestroyWindow(second);
    SetActiveWindow(top);
    EXPECT_EQ(GetFocus(), top);
    (void)first;
}

// Wherever the keys went, a click on the map gives them to it.
TEST_F(Focus, AClickOnTheMapGivesItTheKeys) {
    HWND commentary = CreateWindowExA(0, "FocusPlain", "Commentary", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 400, 250,
                                      150, frame, nullptr, nullptr, nullptr);
    struct Case {
        const char* where;
        std::function<void()> lose;
    } cases[] = {
        {"nowhere", [] { SetFocus(nullptr); }},
        {"the frame", [&] {
             SetActiveWindow(frame);
             // A window procedure that keeps the focus for itself (the client would hand it on).
             SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PlainProc));
             SetFocus(frame);
             SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameProc));
         }},
        {"another window", [&] { SetActiveWindow(commentary); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.lose();
        ASSERT_NE(GetFocus(), map);
        ClickAt(map);
        EXPECT_EQ(GetActiveWindow(), frame);
        EXPECT_EQ(GetFocus(), map);
        EXPECT_EQ(ArrowGoesTo(), map);
    }
}

} // namespace
