// What idle loops, the program's menus and the input script add to the window system: WaitMessage
// presents and sleeps instead of spinning, writes into a window's pixels reach the screen, the
// compiled-in menus and accelerators load, and a script's steps are read strictly.
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/idle.h"
#include "platform/input_script.h"
#include "platform/menu.h"
#include "platform/message_queue.h"
#include "platform/program_menus.h"
#include "platform/screen.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

class CountingBackend final : public platform::Backend {
public:
    explicit CountingBackend(bool live) : live_(live) {}
    const char* Name() const override { return "counting"; }
    bool Live() const override { return live_; }
    bool PollInput() override {
        ++polls;
        return false;
    }
    void ScreenChanged() override { ++changes; }
    void Present() override { ++presents; }
    int polls = 0, changes = 0, presents = 0;

private:
    bool live_;
};

class Idle : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetWindowSystem();
        platform::ResetMessageQueues();
        platform::UseVirtualClock(0);
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // this thread is the user-interface thread
        platform::SetUiThread(GetCurrentThreadId());
    }
    void TearDown() override {
        platform::SetBackend(platform::MakeHeadlessBackend());
        platform::UseVirtualClock(0);
        platform::ResetWindowSystem();
        platform::ResetMessageQueues();
    }
    CountingBackend* Use(bool live) {
        auto b = std::make_unique<CountingBackend>(live);
        CountingBackend* raw = b.get();
        platform::SetBackend(std::move(b));
        return raw;
    }
};

TEST_F(Idle, WaitPresentsTheScreenAndReturnsAtOnceOnTheVirtualClock) {
    CountingBackend* b = Use(true);
    // The window system hands the queue its idle work once it has a window.
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "IdleShown";
    RegisterClassA(&wc);
    ASSERT_NE(CreateWindowExA(0, "IdleShown", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    const DWORD before = GetTickCount();
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(b->presents, 1);
    EXPECT_GE(b->polls, 1);
    EXPECT_EQ(GetTickCount(), before);  // the virtual clock is the test's, not the wait's
}

TEST_F(Idle, WaitOnTheRealClockSleepsUntilAMessageIsPostedFromAnotherThread) {
    Use(true);
    platform::UseRealClock();
    const DWORD ui = GetCurrentThreadId();
    std::thread poster([ui] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostThreadMessage(ui, WM_USER + 5, 0, 0);
    });
    // A live display is looked at every few milliseconds, so the wait returns well before a
    // second, and as soon as the message is there the next peek takes it.
    MSG m{};
    const auto start = std::chrono::steady_clock::now();
    while (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        WaitMessage();
        // Only a wait that never ends is stopped by this.
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
    poster.join();
    EXPECT_EQ(m.message, WM_USER + 5);
}

TEST_F(Idle, WaitWithoutLiveInputLeavesTheLoopToCountItsTurns) {
    Use(false);
    platform::UseRealClock();
    // A wait that returns at once never gives the processor up: this thread's voluntary switches
    // (each sleep is one) are counted, not the machine's time.
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    for (int i = 0; i < 100; ++i) WaitMessage();
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 10) << "the waits slept";
}

TEST_F(Idle, WritingAWindowsPixelsMarksTheScreenChanged) {
    CountingBackend* b = Use(false);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "IdlePlain";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "IdlePlain", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    const int before = b->changes;
    int width = 0, height = 0;
    BYTE* pixels = platform::WindowPixelsForWrite(w, &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GT(b->changes, before);
}

TEST(ProgramMenus, TheFramesAndMapWindowsMenusAndTheAcceleratorsLoad) {
    std::string error;
    ASSERT_TRUE(platform::RegisterProgramMenus(error)) << error;
    HMENU app = LoadMenuA(nullptr, "AppMenu");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(GetMenuItemCount(app), 2);
    HMENU child = LoadMenuA(nullptr, "ChildMenu");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetMenuItemCount(child), 6);
    EXPECT_EQ(GetMenuState(child, 226, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(child, 217, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    char text[64];
    GetMenuStringA(child, 219, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Missile &Firing\tCtrl+M");
    EXPECT_NE(LoadAcceleratorsA(nullptr, "Main"), nullptr);
    DestroyMenu(app);
    DestroyMenu(child);
}

TEST(ProgramMenus, DamagedTextRegistersNothingAndATestsOwnMenuStays) {
    std::string error;
    EXPECT_FALSE(platform::RegisterMenuText("MENU Broken\nPOPUP \"&X\"\nBEGIN\n  MENUITEM \"A\", 1\n", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(LoadMenuA(nullptr, "Broken"), nullptr);
    error.clear();
    EXPECT_FALSE(platform::RegisterMenuText("ACCELERATORS Keys\nCtrl+Hyper+Q 5\n", error));
    EXPECT_FALSE(platform::RegisterMenuText("ACCELERATORS Keys\nCtrl+Q 5 always\n", error)); // no such mark
    EXPECT_FALSE(platform::RegisterMenuText("ACCELERATORS Keys\nCtrl+Q 5 while-held more\n", error));
    EXPECT_FALSE(platform::RegisterMenuText("ACCELERATORS Keys\nCtrl+Q\n", error)); // no command
    EXPECT_FALSE(platform::RegisterMenuText("ACCELERATORS Keys\nCtrl+Q Quit\n", error)); // a command that is no number
    EXPECT_FALSE(platform::RegisterMenuText("ACCELERATORS Keys\nCtrl+Q while-held\n", error));
    EXPECT_EQ(LoadAcceleratorsA(nullptr, "Keys"), nullptr);
    EXPECT_FALSE(platform::RegisterMenuText("MENUITEM \"stray\", 1\n", error));

    ASSERT_TRUE(platform::RegisterMenuResource("OwnMenu", "POPUP \"&Own\"\nBEGIN\n  MENUITEM \"One\", 1\nEND\n"));
    ASSERT_TRUE(platform::RegisterMenuText("MENU OwnMenu\nPOPUP \"&A\"\nBEGIN\nMENUITEM \"x\", 2\nEND\nPOPUP \"&B\"\nBEGIN\nMENUITEM \"y\", 3\nEND\n"
                                           "ACCELERATORS OwnKeys\nCtrl+Shift+F5 77\nAlt+Enter 78\n",
                                           error))
        << error;
    HMENU own = LoadMenuA(nullptr, "OwnMenu");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetMenuItemCount(own), 1);
    DestroyMenu(own);
    EXPECT_NE(LoadAcceleratorsA(nullptr, "OwnKeys"), nullptr);
}

std::string WriteTemp(const std::string& text) {
    const std::string path = ::testing::TempDir() + "/vh_script_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path) << text;
    return path;
}

TEST(InputScript, EveryStepIsCheckedBeforeTheRunStarts) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"# nothing but a comment\n", true},
        {"wait-window \"Choose Scenario\" 500\nclick-control 1\nkey RETURN\nanswer 6\nend\n", true},
        {"click 10\n", false},                          // a point needs two numbers
        {"wait-window \"unclosed\n", false},            // a text must be closed
        {"teleport 1 2\n", false},                      // not a step
        {"menu-until 224 1\n", false},                  // the control that ends it needs its text
        {"menu-until 224 1 \"&Close\" 60000 3000\n", true},  // a shorter wait for an item still enabled
        {"menu-until 224 1 \"&Close\" 60000 3000 9\n", false},
        // ... and the controls it closes windows with, each an id and its text
        {"menu-until 224 102 \"&View Field\" 60000 3000 1 \"OK\"\n", true},
        {"menu-until 224 102 \"&View Field\" 60000 3000 1 \"OK\" 1 \"&Close\"\n", true},
        {"menu-until 224 102 \"&View Field\" 60000 3000 1 \"OK\" 1\n", false},
        {"screenshot a.png b.png\n", false},            // one path only
        // The person's next turn to act, its whiles, what it closes and where its stops go on
        {"wait-menu-anew 224\n", true},
        {"wait-menu-anew 224 60000 3000 500 close 1 \"OK\" stop 102 \"&View Field\" over stop-caption \"- Turn 9\" over\n"
         "menu 224\nlabel over\nend\n", true},
        {"wait-menu-anew 224 60000 stop 102 \"&View Field\" over\n", false},             // no such label
        {"label over\nwait-menu-anew 224 60000 stop 102 \"&View Field\" over\n", false}, // only a label before it
        {"wait-menu-anew 224 60000 close 1\n", false},                                // a control to close needs its text
        {"wait-menu-anew 224 60000 stop-caption \"- Turn 9\"\nlabel x\n", false},     // a stop needs its label
        {"wait-menu-anew 224 60000 leave 1 \"OK\"\n", false},                          // no such clause
        {"wait-menu-anew \"Finish\"\n", false},                                        // the item is a number
        {"label\n", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(platform::StartInputScript(WriteTemp(c.text), error), c.ok) << c.text << error;
        EXPECT_EQ(error.empty(), c.ok) << c.text;
        platform::StopInputScript();
    }
    std::string error;
    EXPECT_FALSE(platform::StartInputScript("/no/such/script", error));
}

TEST(InputScript, AWaitThatIsNeverMetFailsTheScriptAfterItsTimeOut) {
    platform::UseVirtualClock(0);
    std::string error;
    ASSERT_TRUE(platform::StartInputScript(WriteTemp("wait-window \"Nobody\" 100\n"), error));
    EXPECT_TRUE(platform::InputScriptRunning());
    platform::StepInputScript();
    EXPECT_TRUE(platform::InputScriptRunning());
    platform::AdvanceClock(150);
    platform::StepInputScript();
    EXPECT_FALSE(platform::InputScriptRunning());
    EXPECT_FALSE(platform::InputScriptSucceeded());
    EXPECT_NE(platform::InputScriptError().find("line 1"), std::string::npos) << platform::InputScriptError();
    platform::StopInputScript();
}

// The step now running waits for what never comes, its time-out under 300 ms: past it the run
// fails and its error names the step's line.
void ExpectTheWaitFailsTheRunAt(const std::string& line) {
    for (int k = 0; k < 2; ++k) {
        platform::AdvanceClock(150);
        platform::StepInputScript();
    }
    EXPECT_FALSE(platform::InputScriptRunning());
    EXPECT_FALSE(platform::InputScriptSucceeded());
    EXPECT_NE(platform::InputScriptError().find(line), std::string::npos) << platform::InputScriptError();
    platform::StopInputScript();
}

// A battle's window with one menu item, Finish (224), enabled or grayed, as the script's menu
// steps find it; gone with the test, whatever it ended by.
struct MenuBattle {
    explicit MenuBattle(bool enabled) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "MenuPlayer";
        RegisterClassA(&wc);
        bar = CreateMenu();
        AppendMenuA(bar, MF_STRING | (enabled ? 0u : MF_GRAYED), 224, "&Finish");
        window = CreateWindowExA(0, "MenuPlayer", "Battle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, bar,
                                 nullptr, nullptr);
    }
    ~MenuBattle() {
        SetMenu(window, nullptr);
        DestroyMenu(bar);
        DestroyWindow(window);
    }
    MenuBattle(const MenuBattle&) = delete;
    MenuBattle& operator=(const MenuBattle&) = delete;
    HMENU bar = nullptr;
    HWND window = nullptr;
};

TEST_F(Idle, AScriptWaitsForAMenuItemToBeEnabled) {
    MenuBattle battle(false);
    HWND w = battle.window;
    ASSERT_NE(w, nullptr);
    std::string error;
    ASSERT_TRUE(platform::StartInputScript(WriteTemp("wait-menu-enabled 224 1000\nwait-menu-enabled 999 100\n"), error))
        << error;
    platform::StepInputScript();
    platform::AdvanceClock(500);
    platform::StepInputScript();
    EXPECT_TRUE(platform::InputScriptRunning()) << "a grayed item is waited for";
    EnableMenuItem(GetMenu(w), 224, MF_BYCOMMAND | MF_ENABLED);
    platform::StepInputScript();
    // The second step names an item no menu holds: it times out and names its line.
    ExpectTheWaitFailsTheRunAt("line 2");
}

// wait-text waits for a control whose text holds the words (a chat pane showing a line among
// others), where wait-control wants the whole text; a hidden control does not count.
TEST_F(Idle, AScriptWaitsForAControlToHoldAText) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TextWaiter";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "TextWaiter", "Waiter", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
    HWND pane = CreateWindowExA(0, "TextWaiter", " h: hello\r\n", WS_CHILD, 0, 0, 100, 50, w, reinterpret_cast<HMENU>(101),
                                nullptr, nullptr);
    ASSERT_NE(pane, nullptr);
    std::string error;
    ASSERT_TRUE(platform::StartInputScript(WriteTemp("wait-text 101 \"j: ready\" 1000\nwait-text 101 \"j: gone\" 100\n"), error))
        << error;
    platform::StepInputScript();
    SetWindowTextA(pane, " h: hello\r\n j: ready\r\n");
    platform::AdvanceClock(100);
    platform::StepInputScript();
    EXPECT_TRUE(platform::InputScriptRunning()) << "a hidden control is not waited for";
    ShowWindow(pane, SW_SHOW);
    platform::StepInputScript();
    // The second step's words never come: it times out and names its line.
    ExpectTheWaitFailsTheRunAt("line 2");
    DestroyWindow(w);
}

// wait-no-window waits until no window of the caption shows, a child window (a map window in
// the frame) as well as a top-level one; wait-gone, which looks at top-level windows only, is met
// while the child still shows.
TEST_F(Idle, AScriptWaitsForAChildWindowToGo) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ChildGoer";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "ChildGoer", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND map = CreateWindowExA(0, "ChildGoer", "Landscape View", WS_CHILD | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 80, frame,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(map, nullptr);
    std::string error;
    ASSERT_TRUE(platform::StartInputScript(
                    WriteTemp("wait-gone \"Landscape View\" 100\nwait-no-window \"Landscape View\" 1000\n"
                              "wait-no-window \"Frame\" 100\n"),
                    error))
        << error;
    platform::StepInputScript();
    platform::AdvanceClock(500);
    platform::StepInputScript();
    EXPECT_TRUE(platform::InputScriptRunning()) << "the map window still shows";
    ShowWindow(map, SW_HIDE);
    platform::StepInputScript();
    // The third step's window never goes: it times out and names its line.
    ExpectTheWaitFailsTheRunAt("line 3");
    DestroyWindow(frame);
}

// The commands a script posted to a window and nobody has taken yet, taken now.
int TakeCommands(HWND w, UINT id) {
    int n = 0;
    MSG m;
    while (PeekMessage(&m, w, 0, 0, PM_REMOVE))
        if (m.message == WM_COMMAND && m.wParam == id) ++n;
    return n;
}

// A battle played on by one menu item: the item is chosen each time the program enables it again
// and never twice for one enabling the program has not taken yet; the run ends when the control
// it waits for shows, and fails after its time-out when that never comes.
TEST_F(Idle, AScriptChoosesAMenuItemWhenEverItIsEnabledUntilAControlShows) {
    MenuBattle battle(false);
    HWND w = battle.window;
    HMENU bar = battle.bar;
    ASSERT_NE(w, nullptr);
    std::string error;
    ASSERT_TRUE(platform::StartInputScript(WriteTemp("menu-until 224 7 \"&Close\" 60000\nmenu-until 224 7 \"Never\" 500\n"),
                                           error))
        << error;
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0) << "a grayed item is not chosen";
    EnableMenuItem(bar, 224, MF_BYCOMMAND | MF_ENABLED);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1);
    platform::AdvanceClock(20000);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0) << "chosen twice before the program took the first";
    // The program took it (grayed) and enabled the item again for the next leader.
    EnableMenuItem(bar, 224, MF_BYCOMMAND | MF_GRAYED);
    platform::StepInputScript();
    EnableMenuItem(bar, 224, MF_BYCOMMAND | MF_ENABLED);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1);
    // Enabled again before the script looked: after a while it is chosen once more.
    platform::AdvanceClock(30500);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1);
    EXPECT_TRUE(platform::InputScriptRunning());
    // The control that ends the run shows: the next step starts, and it waits for one that never does.
    HWND close = CreateWindowExA(0, "MenuPlayer", "&Close", WS_CHILD | WS_VISIBLE, 0, 0, 50, 14, w,
                                 reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(close, nullptr);
    platform::StepInputScript();
    DestroyWindow(close);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1) << "the second run chooses its item anew";
    platform::AdvanceClock(600);
    platform::StepInputScript();
    EXPECT_FALSE(platform::InputScriptRunning());
    EXPECT_FALSE(platform::InputScriptSucceeded());
    EXPECT_NE(platform::InputScriptError().find("line 2"), std::string::npos) << platform::InputScriptError();
    platform::StopInputScript();
}

// A script may choose an item that stayed enabled again sooner than the usual half minute: the
// while it gives holds, neither shorter nor the default.
TEST_F(Idle, AScriptGivesItsOwnWhileBeforeChoosingAnItemThatStayedEnabled) {
    MenuBattle battle(true);
    HWND w = battle.window;
    ASSERT_NE(w, nullptr);
    std::string error;
    ASSERT_TRUE(platform::StartInputScript(WriteTemp("menu-until 224 7 \"&Close\" 60000 3000\n"), error)) << error;
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1);
    platform::AdvanceClock(2500);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0) << "chosen again before its while";
    platform::AdvanceClock(600);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1) << "not chosen again after its while";
    platform::AdvanceClock(3100);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1);
    EXPECT_TRUE(platform::InputScriptRunning());
    platform::StopInputScript();
}

// Left-button releases that reached a window and nobody has taken yet, taken now.
int TakeClicks(HWND w) {
    int n = 0;
    MSG m;
    while (PeekMessage(&m, w, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) ++n;
    return n;
}

// A whole battle played on by one menu item, the person closing what the program shows him on the
// way (a turn's overview with its OK, a combat's results with their Close): each control named is
// clicked as soon as its window shows, the one that stays clicked again only after the while, and
// the control that ends the run wins over a control to close in the same window (the end of the
// battle has a Close of its own, which is the script's to click, not the step's).
TEST_F(Idle, AScriptClosesTheWindowsItNamesWhilePlayingOnByAMenuItem) {
    MenuBattle battle(true);
    HWND w = battle.window;
    ASSERT_NE(w, nullptr);
    // A window of its own, apart from the battle's, holding one control to press.
    auto shown = [](const char* caption, int id, const char* text, HWND& control) {
        HWND top = CreateWindowExA(0, "MenuPlayer", caption, WS_POPUP | WS_VISIBLE, 300, 300, 200, 100, nullptr, nullptr,
                                   nullptr, nullptr);
        control = CreateWindowExA(0, "MenuPlayer", text, WS_CHILD | WS_VISIBLE, 10, 10, 50, 14, top,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
        return top;
    };
    std::string error;
    ASSERT_TRUE(platform::StartInputScript(
                    WriteTemp("menu-until 224 102 \"&View Field\" 60000 3000 1 \"OK\" 1 \"&Close\"\nend\n"), error))
        << error;
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1) << "nothing to close: the item is chosen";

    // A modal window holds the battle's window, and it is none the step closes: its item, enabled,
    // is not chosen beneath it however long it stands, and is chosen once it went.
    EnableWindow(w, FALSE);
    platform::AdvanceClock(3100);
    platform::StepInputScript();
    platform::AdvanceClock(3100);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0) << "chosen in a window a modal dialog holds";
    EnableWindow(w, TRUE);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1) << "not chosen once the window takes input again";

    // The first control named: the turn's overview.
    HWND ok = nullptr;
    HWND overview = shown("Game Overview", 1, "OK", ok);
    ASSERT_NE(ok, nullptr);
    platform::StepInputScript();
    EXPECT_EQ(TakeClicks(ok), 1);
    EXPECT_TRUE(platform::InputScriptRunning());
    platform::AdvanceClock(2500);
    platform::StepInputScript();
    EXPECT_EQ(TakeClicks(ok), 0) << "clicked again before its while";
    platform::AdvanceClock(600);
    platform::StepInputScript();
    EXPECT_EQ(TakeClicks(ok), 1) << "a window that stayed is not clicked again after the while";
    DestroyWindow(overview);

    // The last control named, in a window that shows within the while of the first click.
    HWND close = nullptr;
    HWND results = shown("Overall Combat Results", 1, "&Close", close);
    ASSERT_NE(close, nullptr);
    platform::StepInputScript();
    EXPECT_EQ(TakeClicks(close), 1);
    DestroyWindow(results);
    EXPECT_TRUE(platform::InputScriptRunning());
    // The next combat's results, soon after (the script saw the last ones go): clicked at once,
    // whatever handle they were given.
    platform::StepInputScript();
    results = shown("Overall Combat Results", 1, "&Close", close);
    platform::AdvanceClock(100);
    platform::StepInputScript();
    EXPECT_EQ(TakeClicks(close), 1);
    DestroyWindow(results);

    // A control of that id with another text is left alone.
    HWND other = nullptr;
    HWND elsewhere = shown("Something Else", 1, "Cancel", other);
    platform::AdvanceClock(3100);
    platform::StepInputScript();
    EXPECT_EQ(TakeClicks(other), 0);
    DestroyWindow(elsewhere);

    // The end of the battle: its Close is not the step's to click, and the run goes on to its end.
    HWND endClose = nullptr;
    HWND end = shown("", 1, "&Close", endClose);
    CreateWindowExA(0, "MenuPlayer", "&View Field", WS_CHILD | WS_VISIBLE, 70, 10, 50, 14, end,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(102)), nullptr, nullptr);
    platform::AdvanceClock(3100);
    platform::StepInputScript();
    EXPECT_EQ(TakeClicks(endClose), 0);
    EXPECT_FALSE(platform::InputScriptRunning());
    EXPECT_TRUE(platform::InputScriptSucceeded()) << platform::InputScriptError();
    platform::StopInputScript();
    DestroyWindow(end);
}

// The person's next turn to act, waited for by the menu item it enables: an enabling counts once
// it held for the settling while, after the item was seen grayed (the program took the last
// choice), or for the longer while when the script never saw it grayed; a flicker to gray or a
// modal window starts the while again; the windows named are closed meanwhile; and what shows of
// the stops (the end of the battle, or the turn it is not to play) takes the script on after the
// stops' label, past the steps between.
TEST_F(Idle, AScriptWaitsForAMenuItemEnabledAnewAndGoesOnAfterALabelWhenAStopShows) {
    MenuBattle battle(true);
    HWND w = battle.window;
    HMENU bar = battle.bar;
    ASSERT_NE(w, nullptr);
    const std::string wait =
        "wait-menu-anew 224 60000 3000 500 close 1 \"OK\" stop 102 \"&View Field\" over stop-caption \"- Turn 9\" over\n";
    std::string error;
    ASSERT_TRUE(platform::StartInputScript(
                    WriteTemp(wait + "menu 224\n" + wait + "menu 224\n" + wait + "menu 224\n" + wait + "menu 999\nlabel over\nend\n"), error))
        << error;
    // Enabled from the start, never seen grayed: only after the longer while.
    platform::StepInputScript();
    platform::AdvanceClock(2900);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0) << "an enabling the script never saw begin counted before the longer while";
    // Grayed, then enabled and flickering to gray once: the settling while runs from the last enabling.
    EnableMenuItem(bar, 224, MF_BYCOMMAND | MF_GRAYED);
    platform::StepInputScript();
    EnableMenuItem(bar, 224, MF_BYCOMMAND | MF_ENABLED);
    platform::StepInputScript();
    platform::AdvanceClock(400);
    platform::StepInputScript();
    EnableMenuItem(bar, 224, MF_BYCOMMAND | MF_GRAYED);
    platform::StepInputScript();
    EnableMenuItem(bar, 224, MF_BYCOMMAND | MF_ENABLED);
    platform::StepInputScript();
    platform::AdvanceClock(400);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0) << "counted before it held for the settling while";
    // A window to close shows meanwhile: clicked, and the while begins again once it is gone.
    HWND box = CreateWindowExA(0, "MenuPlayer", "Box", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND ok = CreateWindowExA(0, "MenuPlayer", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 50, 14, box, reinterpret_cast<HMENU>(1),
                              nullptr, nullptr);
    platform::StepInputScript();
    EXPECT_EQ(TakeClicks(ok), 1);
    DestroyWindow(box);
    platform::StepInputScript();
    platform::AdvanceClock(400);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0);
    platform::AdvanceClock(200);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1) << "the next step runs once the enabling held";

    // The next wait: still enabled (the program took the choice between two looks); a modal
    // window holds the battle's window for a while, after which the longer while starts again.
    platform::StepInputScript();
    platform::AdvanceClock(2000);
    platform::StepInputScript();
    EnableWindow(w, FALSE);
    platform::AdvanceClock(1500);
    platform::StepInputScript();
    EnableWindow(w, TRUE);
    platform::StepInputScript();
    platform::AdvanceClock(2900);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0) << "the while held through a modal window";
    platform::AdvanceClock(200);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1);

    // The third: no menu holds the item for a while (the battle closed and opened again), which
    // counts as grayed: the settling while.
    platform::StepInputScript();
    SetMenu(w, nullptr);
    platform::StepInputScript();
    SetMenu(w, bar);
    platform::StepInputScript();
    platform::AdvanceClock(400);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 0);
    platform::AdvanceClock(200);
    platform::StepInputScript();
    EXPECT_EQ(TakeCommands(w, 224), 1) << "an item no menu held for a while is not enabled anew";

    // The fourth: the turn not to play shows in the caption; the script goes on after the label,
    // past the step between (which would fail: no menu holds its item).
    SetWindowTextA(w, "Battle - Turn 9");
    platform::StepInputScript();
    EXPECT_FALSE(platform::InputScriptRunning());
    EXPECT_TRUE(platform::InputScriptSucceeded()) << platform::InputScriptError();
    platform::StopInputScript();

    // The end of the battle's control, the first of the stops, the same way.
    SetWindowTextA(w, "Battle - Turn 1");
    ASSERT_TRUE(platform::StartInputScript(WriteTemp(wait + "menu 999\nlabel over\nend\n"), error)) << error;
    platform::StepInputScript();
    EXPECT_TRUE(platform::InputScriptRunning());
    HWND end = CreateWindowExA(0, "MenuPlayer", "", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExA(0, "MenuPlayer", "&View Field", WS_CHILD | WS_VISIBLE, 70, 10, 50, 14, end,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(102)), nullptr, nullptr);
    platform::StepInputScript();
    EXPECT_FALSE(platform::InputScriptRunning());
    EXPECT_TRUE(platform::InputScriptSucceeded()) << platform::InputScriptError();
    platform::StopInputScript();
    DestroyWindow(end);
}

} // namespace
