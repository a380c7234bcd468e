// The framework's dialogs opened from dialogs: whatever the outer one's mode (modal,
// application-modal, modeless) and whatever the inner one (a modal or application-modal dialog
// given no parent, a box over the main window), the inner one stands over the outer one, the
// windows below stay disabled until the outer one closes, and the input goes back to the outer
// one; an inner dialog whose outer one closes first (a closed game ends both) ends with it.
#include "platform/dialog.h"
#include "platform/modal.h"
#include "platform/msgbox.h"
#include "tests/ui/dialog_art.h"
#include "ui/windows/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace uitest;

const char* const kTemplates = R"(
DIALOG Nest 0 0 120 60 0x90C80000
  CLASS "QuorrenDialog"
  CAPTION "Outer"
  CONTROL "OK" 1 Button 0x50010001 4 40 30 12
  CONTROL "Inner" 7 Button 0x50010000 4 4 40 12
  CONTROL "Cancel" 2 Button 0x50010000 60 40 30 12
END
DIALOG Plain 0 0 60 30 0x90C80000
  CLASS "QuorrenDialog"
  CAPTION "Inner"
  CONTROL "OK" 1 Button 0x50010001 4 4 30 12
END
)";

// Opens what the test gives it from its button 7, as a game dialog's handler does.
class NestingDlg : public Dialog {
public:
    NestingDlg() : Window(Point(0, 0), Dim(0, 0), "", "Nesting"), Dialog("Backdrop", "Stone", "") {}
    void Command(std::int16_t itemId, std::int16_t notification) override {
        if (itemId == 7 && open) {
            open();
            return;
        }
        Dialog::Command(itemId, notification);
    }
    void Close(std::int16_t result) override {
        Dialog::Close(result);
        if (closed) closed();
    }
    std::function<void()> open;
    std::function<void()> closed;
};

class PlainDlg : public Dialog {
public:
    PlainDlg() : Window(Point(0, 0), Dim(0, 0), "", "Plain"), Dialog("Backdrop", "Stone", "") {}
};

// The windows' states at one moment.
struct Moment {
    BOOL mainEnabled = -1;
    BOOL outerEnabled = -1;
    HWND active = nullptr;
    HWND innerOwner = nullptr;
};

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class DialogNesting : public WinAppTest {
protected:
    void SetUp() override {
        WinAppTest::SetUp();
        InstallDialogArt(data);
        std::string error;
        ASSERT_TRUE(platform::AddDialogResources(kTemplates, &error)) << error;
        platform::ClearDialogScripts();
        platform::ResetAbandonedDialogs();
        MakeApp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &FrameProc;
        wc.lpszClassName = "TestFrame";
        RegisterClassA(&wc);
        // The program's main window: what a dialog given no parent would stand over.
        MainWindowHandle = CreateWindowExA(0, "TestFrame", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                                           nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(MainWindowHandle, nullptr);
    }
    void TearDown() override {
        MainWindowHandle = nullptr;
        platform::SetMessageBoxShownHook(nullptr);
        platform::ClearDialogScripts();
        platform::ResetDialogResources();
        WinAppTest::TearDown();
    }
    static Moment Look(HWND outer, HWND inner) {
        Moment m;
        m.mainEnabled = IsWindowEnabled(MainWindowHandle);
        m.outerEnabled = IsWindowEnabled(outer);
        m.active = GetActiveWindow();
        m.innerOwner = inner ? GetWindow(inner, GW_OWNER) : nullptr;
        return m;
    }
};

constexpr int kBox = -1;

TEST_F(DialogNesting, ADialogOpenedFromADialogGivesTheInputBackToIt) {
    struct Case {
        const char* what;
        std::int32_t outerMode;
        int inner;  // a dialog mode, or kBox
    } cases[] = {
        {"application-modal in application-modal (the lobby's scenario choice)", Dialog::kApplicationModal, Dialog::kApplicationModal},
        {"modal in application-modal", Dialog::kApplicationModal, Dialog::kModal},
        {"box in application-modal", Dialog::kApplicationModal, kBox},
        {"application-modal in modal", Dialog::kModal, Dialog::kApplicationModal},
        {"modal in modal", Dialog::kModal, Dialog::kModal},
        {"box in modal", Dialog::kModal, kBox},
        {"application-modal in modeless", Dialog::kModeless, Dialog::kApplicationModal},
        {"modal in modeless (a combat's details)", Dialog::kModeless, Dialog::kModal},
        {"box in modeless", Dialog::kModeless, kBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NestingDlg outer;
        Moment during, after;
        HWND inner = nullptr, outerWindow = nullptr;
        std::int16_t innerResult = -2;
        outer.open = [&] {
            const HWND self = outerWindow = outer.GetHandle();
            if (c.inner == kBox) {
                platform::SetMessageBoxShownHook([&](HWND box) {
                    inner = box;
                    during = Look(self, box);
                });
                innerResult = static_cast<std::int16_t>(MessageBox(MainWindowHandle, "From the dialog", "Box", MB_OK));
                platform::SetMessageBoxShownHook(nullptr);
            } else {
                platform::QueueDialogScript([&](HWND d) {
                    inner = d;
                    during = Look(self, d);
                    platform::ClickDlgItem(d, IDOK);
                });
                PlainDlg dialog;
                innerResult = dialog.Execute("Plain", c.inner);
            }
            after = Look(self, nullptr);
            if (c.outerMode != Dialog::kModeless) platform::ClickDlgItem(self, IDOK);
        };
        platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 7); });
        if (c.outerMode == Dialog::kModeless) {
            EXPECT_EQ(outer.Execute("Nest", Dialog::kModeless), 0);
            Drain();
            EXPECT_EQ(outer.IsRunning(), 1);
            outer.Close(1);
        } else {
            EXPECT_EQ(outer.Execute("Nest", c.outerMode), 1);
        }
        EXPECT_EQ(innerResult, 1);
        ASSERT_NE(inner, nullptr);
        // While the inner one stands it belongs to the outer one, which is disabled with every
        // window below it.
        EXPECT_EQ(during.innerOwner, outerWindow);
        EXPECT_EQ(during.outerEnabled, FALSE);
        EXPECT_EQ(during.mainEnabled, FALSE);
        EXPECT_EQ(during.active, inner);
        // Once it closed the outer one has the input again; under a modal outer one the main
        // window stays disabled.
        EXPECT_EQ(after.outerEnabled, TRUE);
        EXPECT_EQ(after.active, outerWindow);
        EXPECT_EQ(after.mainEnabled, c.outerMode == Dialog::kModeless ? TRUE : FALSE);
        // Once the outer one closed: the main window.
        EXPECT_TRUE(IsWindowEnabled(MainWindowHandle));
        EXPECT_EQ(GetActiveWindow(), MainWindowHandle);
        EXPECT_TRUE(platform::StandingModalWindows().empty());
        EXPECT_EQ(platform::AbandonedDialogCount(), 0u);
    }
}

// The outer dialog closes while the inner one stands (a closed game closes both, the outer one
// first): the main window stays disabled as long as the inner one stands, and the inner one,
// whose window went with its owner's, ends with 0.
TEST_F(DialogNesting, AnInnerDialogEndsWhenItsOuterOneClosesFirst) {
    NestingDlg outer;
    PlainDlg dialog;
    BOOL mainEnabledMeanwhile = -1;
    std::int16_t innerResult = -2;
    outer.open = [&] {
        // The outer one hears that it is to close while the inner one stands.
        const HWND self = outer.GetHandle();
        platform::QueueDialogScript([self](HWND) { PostMessage(self, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); });
        innerResult = dialog.Execute("Plain", Dialog::kApplicationModal);
    };
    outer.closed = [&] { mainEnabledMeanwhile = IsWindowEnabled(MainWindowHandle); };
    platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 7); });
    EXPECT_EQ(outer.Execute("Nest", Dialog::kApplicationModal), 0);
    EXPECT_EQ(mainEnabledMeanwhile, FALSE);
    EXPECT_EQ(innerResult, 0);
    EXPECT_EQ(dialog.IsRunning(), 0);
    EXPECT_TRUE(IsWindowEnabled(MainWindowHandle));
    EXPECT_TRUE(platform::StandingModalWindows().empty());
    EXPECT_TRUE(app->ModelessDialogs().IsEmpty());
}

// What blocks nothing (a modeless dialog, a bar that leaves its parent working) stays with the
// parent it was given even when a dialog's handler opens it: the modeless one outlives the
// dialog that opened it, the bar disables nothing.
TEST_F(DialogNesting, WhatBlocksNothingStaysWithTheParentItWasGiven) {
    for (bool bar : {false, true}) {
        SCOPED_TRACE(bar ? "a bar that keeps its parent enabled" : "a modeless dialog");
        NestingDlg outer;
        PlainDlg inner;
        HWND owner = nullptr, window = nullptr;
        BOOL outerEnabled = -1;
        outer.open = [&] {
            if (bar) {
                platform::QueueDialogScript([&](HWND d) {
                    owner = GetWindow(d, GW_OWNER);
                    outerEnabled = IsWindowEnabled(outer.GetHandle());
                    platform::ClickDlgItem(d, IDOK);
                });
                EXPECT_EQ(inner.Execute("Plain", Dialog::kApplicationModal, 0, nullptr, 1), 1);
            } else {
                EXPECT_EQ(inner.Execute("Plain", Dialog::kModeless), 0);
                window = inner.GetHandle();
                owner = GetWindow(window, GW_OWNER);
                outerEnabled = IsWindowEnabled(outer.GetHandle());
            }
            // Posted: the modeless one may lie over the outer one's button.
            PostMessage(outer.GetHandle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        };
        platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 7); });
        EXPECT_EQ(outer.Execute("Nest", Dialog::kModal), 1);
        EXPECT_EQ(owner, MainWindowHandle);
        EXPECT_EQ(outerEnabled, TRUE);
        if (!bar) {
            EXPECT_TRUE(IsWindow(window) && inner.IsRunning()) << "the modeless dialog went with the one that opened it";
            inner.Close(0);
        }
        EXPECT_TRUE(IsWindowEnabled(MainWindowHandle));
    }
}

} // namespace
