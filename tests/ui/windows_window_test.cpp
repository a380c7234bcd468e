// Windows with back buffers, the MDI frame and its children: sizes, painting, palette messages,
// commands to bus events, context menus, the cursor, the close sequence, the client's layout
// between the bars.
#include "core/events.h"
#include "core/message_registry.h"
#include "platform/caption.h"
#include "platform/cursor.h"
#include "platform/mdi.h"
#include "tests/ui/ui_fixture.h"
#include "ui/tile.h"
#include "platform/dialog.h"
#include "ui/windows/mdi_windows.h"
#include "ui/windows/windows_menu.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;

// Records bus events it is registered for, with the short they carry.
class Listener : public Component {
public:
    Listener() : Component("Listener") {}
    std::vector<std::pair<int, int>> heard;
    // May be called with several event ids: they share one handler, so the number stored in each
    // entry is what tells them apart. The fixture attaches the listener in SetUp and the tests
    // call this afterwards.
    void Listen(int event) { RegisterHandler(event, &OnEvent); }
    static ContainerBase* OnEvent(Component* c, BusMessage e, ContainerBase* p) {
        // The payload pointer is null when no short can be had from the event. Such an event is
        // stored as -1, which keeps it apart from a real notification code of 0.
        const short* v = PayloadValue<short>(p);
        static_cast<Listener*>(c)->heard.emplace_back(e.Number(), v ? *v : -1);
        return nullptr;
    }
};

// A plain window of the family, counting its back buffers and blits.
class Counted : public WindowsWindow {
public:
    // Window is a virtual base, so the most derived class constructs it. The Window arguments have
    // to be repeated here, because those given inside WindowsWindow's own constructor are ignored
    // for a Counted object.
    Counted(const Point& at, const Dim& size, const char* menu = nullptr)
        : Window(at, size, "Counted"), WindowsWindow(at, size, "Counted", menu, nullptr) {}
    // Counts calls that arrive through virtual dispatch. A call made while the WindowsWindow
    // constructor runs would reach the base version and go uncounted, so tests compare against a
    // count taken after Create instead of expecting an absolute number.
    void CreateBackBuffer(const Dim& size) override {
        ++buffers;
        WindowsWindow::CreateBackBuffer(size);
    }
    void Blit(HWND target) override {
        ++blits;
        WindowsWindow::Blit(target);
    }
    int buffers = 0;
    int blits = 0;
};

// A tile that hears every kind of mouse event once it is attached.
struct HearingTile : Tile {
    HearingTile(const Box& box, const char* name) : Tile(box, name) {}
    // Subscribing happens on attachment, so a derived tile only overrides the handlers it cares
    // about. A tile that overrides Attached again loses these subscriptions unless it calls this
    // version.
    void Attached() override {
        for (int k = 0; k < kMouseKinds; ++k) EnableMouseEvent(k);
    }
};

// Fixture for single windows: an application with a bus, and a listener already attached to it.
// The Mdi fixture builds on it, so its own SetUp runs after this one and its TearDown before it.
class Windows : public WinAppTest {
protected:
    void SetUp() override {
        WinAppTest::SetUp();
        MakeApp();
        listener.AttachToBus(app.get());
    }
    void TearDown() override {
        // The listener is a member and outlives this call, so it leaves the bus while the
        // application it was attached to is still there.
        listener.DetachFromBus();
        WinAppTest::TearDown();
    }
    Listener listener;
};

TEST_F(Windows, CreationSizesTheBackBufferToTheClientArea) {
    Counted w(Point(20, 30), Dim(200, 100));
    // The native window comes into being in Create, not in the constructor, so the handle is null
    // until then.
    EXPECT_EQ(w.GetHandle(), nullptr);
    ASSERT_EQ(w.Create(Dim(200, 100), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr), 1);
    RECT client;
    GetClientRect(w.GetHandle(), &client);
    EXPECT_EQ(w.GetSize(), Dim(client.right, client.bottom));
    EXPECT_EQ(w.GetSize(), Dim(200, 100));  // the window rectangle was grown around the client
    EXPECT_EQ(w.GetFrameWidth(), 2 * platform::kFrameWidth);
    EXPECT_EQ(WindowsWindow::FromHandle(w.GetHandle()), &w);
    // An empty size still makes a back buffer.
    Counted empty(Point(0, 0), Dim(0, 0));
    // This window is never created natively, yet the constructor alone gives it pixels. Code that
    // draws before Create, or into a window of size 0 by 0, therefore has a buffer to point at.
    EXPECT_NE(empty.GetPixels(), nullptr);
    EXPECT_EQ(empty.GetSize(), Dim());
}

TEST_F(Windows, PositionChangesFollowTheSizeRules) {
    Counted w(Point(0, 0), Dim(100, 80));
    ASSERT_EQ(w.Create(Dim(100, 80), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr), 1);
    // Taken after Create, because creation may itself build buffers. The checks below look at the
    // difference from this count.
    const int before = w.buffers;
    // A move without a size change keeps the back buffer and stores the position.
    SetWindowPos(w.GetHandle(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(w.buffers, before);
    EXPECT_EQ(w.GetPosition(), Point(40, 50));
    RECT r;
    GetWindowRect(w.GetHandle(), &r);
    // SetWindowPos takes the outer size, borders and caption included. Passing back the outer size
    // just read gives the same client area of 100 by 80, so a size message alone must not rebuild
    // the buffer.
    SetWindowPos(w.GetHandle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(w.buffers, before);  // the same client size
    // The borders stay as they are, so 30 more on the outside is 30 more inside: 100 + 30 = 130
    // wide, 80 high, and exactly one new buffer.
    SetWindowPos(w.GetHandle(), nullptr, 0, 0, r.right - r.left + 30, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(w.buffers, before + 1);
    EXPECT_EQ(w.GetSize(), Dim(130, 80));
    // Minimising shrinks the window to an icon and keeps the back buffer.
    w.Minimize();
    EXPECT_TRUE(IsIconic(w.GetHandle()));
    GetWindowRect(w.GetHandle(), &r);
    EXPECT_EQ(r.right - r.left, 32);
    // The window's size stays that of the back buffer, not of the 32 pixel icon. Taking over the
    // icon's size would throw the picture away on minimising.
    EXPECT_EQ(w.GetSize(), Dim(130, 80));
    EXPECT_EQ(w.buffers, before + 1);
}

TEST_F(Windows, PaletteMessagesRepaintUnlessTheWindowCausedThem) {
    Counted w(Point(0, 0), Dim(50, 50));
    ASSERT_EQ(w.Create(Dim(50, 50), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr), 1);
    // Delivers the paints left over from creation. Left in the queue, they could add to the blit
    // count taken next.
    Drain();
    const int before = w.blits;
    // For this message wParam is the window that realized its palette. A window that repainted in
    // answer to its own change could realize again and set off the same message without end, so it
    // must ignore this one.
    SendMessageA(w.GetHandle(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(w.GetHandle()), 0);
    EXPECT_EQ(w.blits, before);
    SendMessageA(w.GetHandle(), WM_PALETTECHANGED, 0, 0);
    EXPECT_EQ(w.blits, before + 1);
    SendMessageA(w.GetHandle(), WM_QUERYNEWPALETTE, 0, 0);
    EXPECT_EQ(w.blits, before + 2);
    // The palette repaint covers the whole window, so no dirty rectangle may be left behind to be
    // copied a second time.
    EXPECT_TRUE(w.DirtyRects().IsEmpty());
}

TEST_F(Windows, CommandsBecomeBusEventsAndMiceBecomeDisplayEvents) {
    Counted w(Point(0, 0), Dim(50, 50));
    w.AttachToBus(app.get());
    ASSERT_EQ(w.Create(Dim(50, 50), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr), 1);
    listener.Listen(500);
    // The low word is the command id and the high word the notification code. They come out as
    // event 500 with a short payload of 7, and the result 1 tells this apart from the 0 that the
    // default procedure gives.
    EXPECT_EQ(SendMessageA(w.GetHandle(), WM_COMMAND, MAKEWPARAM(500, 7), 0), 1);
    EXPECT_EQ(listener.heard, (std::vector<std::pair<int, int>>{{500, 7}}));
    // The class asks for no double clicks: two quick clicks are down, up, down, up.
    struct Clicks : HearingTile {
        Clicks() : HearingTile(Box(0, 0, 50, 50), "Clicks") {}
        void OnLButtonDown(const Point&) override { kinds.push_back(1); }
        void OnLButtonUp(const Point&) override { kinds.push_back(2); }
        void OnLButtonDblClk(const Point&) override { kinds.push_back(3); }
        std::vector<int> kinds;
    } clicks;
    clicks.Attach(&w, LayoutConstraints::Pixels(Box(0, 0, 50, 50)));
    POINT at{10, 10};
    // Injected input is in screen coordinates while the tile works in client ones, so the point
    // (10, 10) has to be converted first.
    ClientToScreen(w.GetHandle(), &at);
    for (int i = 0; i < 2; ++i) {
        platform::InjectMouseButton(platform::MouseButton::Left, true, at.x, at.y);
        platform::InjectMouseButton(platform::MouseButton::Left, false, at.x, at.y);
    }
    Drain();
    EXPECT_EQ(clicks.kinds, (std::vector<int>{1, 2, 1, 2}));
    // The cursor position in client coordinates.
    SetCursorPos(at.x + 3, at.y + 4);
    // The pointer was set 3 right and 4 down of client point (10, 10), which gives (13, 14). The
    // tile starts at the window's origin, so its own coordinates come out the same.
    EXPECT_EQ(w.GetMousePosition(), Point(13, 14));
    EXPECT_EQ(clicks.GetMousePosition(), Point(13, 14));
    w.DetachFromBus();
}

TEST_F(Windows, TheCursorIsTheWindowsWhileIdleAndTheWaitCursorWhileBusy) {
    Counted w(Point(0, 0), Dim(50, 50));
    ASSERT_EQ(w.Create(Dim(50, 50), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr), 1);
    w.SetCursor(IDC_CROSS);
    ::SetCursor(nullptr);
    EXPECT_EQ(SendMessageA(w.GetHandle(), WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(GetCursor(), w.GetCursor());
    // The wait cursor has to appear at once, before the window is asked for a cursor again.
    app->BeginWait();
    EXPECT_EQ(platform::CursorId(GetCursor()), 32514u);
    // The same message that set the window's own cross a moment ago must now leave the wait cursor
    // alone. Otherwise the first mouse move during a long job would bring the cross back.
    EXPECT_EQ(SendMessageA(w.GetHandle(), WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(platform::CursorId(GetCursor()), 32514u);
    app->EndWait();
}

TEST_F(Windows, TheRightButtonShowsTheContextMenuOfTheDisplayUnderIt) {
    platform::RegisterMenuResource("Popups", R"(POPUP "&Map"
BEGIN
  MENUITEM "&Center On Unit", 222
END
)");
    Counted w(Point(0, 0), Dim(100, 50));
    ASSERT_EQ(w.Create(Dim(100, 50), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr), 1);
    // The empty Attached leaves these tiles without mouse subscriptions of their own. The menu
    // must still be found, since it depends on which display lies under the pointer and not on who
    // listens for mouse events.
    struct Plain : Tile {
        explicit Plain(const Box& b) : Tile(b, "Plain") {}
        void Attached() override {}
    } left(Box(0, 0, 50, 50)), right(Box(50, 0, 50, 50));
    left.Attach(&w, LayoutConstraints::Pixels(left.GetRect()));
    right.Attach(&w, LayoutConstraints::Pixels(right.GetRect()));
    // No menu anywhere: nothing is shown.
    SendMessageA(w.GetHandle(), WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(platform::LastPopupMenu(), nullptr);
    auto* menu = new WindowsMenu("Popups", 0);
    right.SetMenu(menu);
    // The tiles meet at x = 50, so a press at x = 60 falls on the right one, which has the menu.
    // The earlier press at x = 10 fell on the left one, which has none.
    SendMessageA(w.GetHandle(), WM_RBUTTONDOWN, 0, MAKELPARAM(60, 20));
    EXPECT_EQ(platform::LastPopupMenu(), menu->GetHandle());
    // Popup menus are placed in screen coordinates, so the client point of the press has to be
    // converted before it is compared.
    POINT screen{60, 20};
    ClientToScreen(w.GetHandle(), &screen);
    EXPECT_EQ(platform::LastPopupPoint().x, screen.x);
    EXPECT_EQ(platform::LastPopupPoint().y, screen.y);
}

TEST_F(Windows, ADestroyedObjectLeavesItsWindowToTheDefaultProcedure) {
    // On the heap so that the object can go while its native window stays. The handle is copied
    // out first, as there is nobody to ask for it after the delete.
    auto* w = new Counted(Point(0, 0), Dim(50, 50));
    ASSERT_EQ(w->Create(Dim(50, 50), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr), 1);
    HWND h = w->GetHandle();
    delete w;
    // The link from handle to object must be cut when the object goes. A stale link would send the
    // next message for this window into freed memory.
    EXPECT_EQ(WindowsWindow::FromHandle(h), nullptr);
    EXPECT_EQ(SendMessageA(h, WM_COMMAND, 1, 0), 0);
    // Deleting the object did not destroy the native window, so the test does that itself.
    DestroyWindow(h);
}

// --- the MDI frame ---

class Bar : public Toolbar, public StatusBar {
public:
    // One object plays either role, so GetBarWindow and GetBarHeight answer for both interfaces.
    // StatusBar is given one pane. Two bars in a test register the same class name with the same
    // procedure, and the result of registering is not checked.
    Bar(HWND frame, std::int16_t height) : Toolbar(nullptr), StatusBar(1), height_(height) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = "TestBar";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "TestBar", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
    }
    void NotifyCommand(BusMessage command) override { notified.push_back(command.Number()); }
    // Stored as pane first and text second, the reverse of the parameter order; expected values
    // have to be written that way round.
    void SetText(const char* text, std::int16_t pane) override { texts.emplace_back(pane, text); }
    std::int16_t EnableToolTip(std::int16_t) override { return 0; }
    void Refresh() override {}
    HWND GetBarWindow() const override { return window_; }
    // The height a layout should reserve, which need not match the native window: that one is
    // created 10 by 10 whatever height is given. A height of 0 makes a bar that takes no room.
    std::int16_t GetBarHeight() const override { return height_; }
    std::vector<int> notified;
    std::vector<std::pair<int, std::string>> texts;

private:
    HWND window_;
    std::int16_t height_;
};

class Refusing : public WindowsChildWindow {
public:
    Refusing(const Point& at, const Dim& size, const char* menu = nullptr)
        : Window(at, size, "Doc"), WindowsChildWindow(at, size, "Doc", menu, nullptr) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // This message is the question put to a child when the frame wants to close: 0 refuses and
        // 1 agrees. Answering here, ahead of the base class, lets a test decide the vote through
        // the agree flag.
        if (message == WM_QUERYENDSESSION) return agree ? 1 : 0;
        return WindowsChildWindow::WindowProc(message, wParam, lParam);
    }
    bool agree = true;
};

class Mdi : public Windows {
protected:
    void SetUp() override {
        Windows::SetUp();
        // The menu resources are registered before the windows that name them are built. The two
        // menus differ in their first popup and share the Help command, so a test can tell which
        // one the frame shows.
        platform::RegisterMenuResource("AppMenu", R"(POPUP "&Game"
BEGIN
  MENUITEM "E&xit", 101
END
POPUP "&Window"
BEGIN
  MENUITEM "&Cascade", 104
END
POPUP "&Help"
BEGIN
  MENUITEM "&About", 250
END
)");
        platform::RegisterMenuResource("DocMenu", R"(POPUP "&Map"
BEGIN
  MENUITEM "&Zoom", 300
END
POPUP "&Window"
BEGIN
  MENUITEM "&Tile", 107
END
POPUP "&Help"
BEGIN
  MENUITEM "&About", 250
END
)");
        frame = new WindowsMainWindow(Point(50, 50), Dim(700, 500), "Varnhold", "AppMenu", nullptr, nullptr);
        app->SetMainDisplay(frame);
        frame->AttachToBus(app.get());
        // Delivers what creating the frame has queued, so that each test starts from a settled
        // window.
        Drain();
    }
    void TearDown() override {
        // Children go before their frame, and the frame before the application that the base class
        // takes down. A child whose native window a test has already closed is still in the list,
        // because closing the window does not delete the object.
        for (auto* c : children) delete c;
        frame->DetachFromBus();
        delete frame;
        Windows::TearDown();
    }
    // Builds a child on the bus and creates its native window. The fixture keeps the object and
    // deletes it in TearDown, so a test may destroy the window but must not delete what it gets
    // from here.
    Refusing* Child(const Point& at, const char* menu = nullptr) {
        auto* c = new Refusing(at, Dim(100, 80), menu);
        c->AttachToBus(app.get());
        c->Create();
        children.push_back(c);
        return c;
    }
    WindowsMainWindow* frame = nullptr;
    std::vector<Refusing*> children;
};

TEST_F(Mdi, TheClientLiesBetweenTheBarsAndTheFramesDisplayIsItsArea) {
    EXPECT_TRUE(IsWindowVisible(frame->GetHandle()));
    EXPECT_EQ(MainWindowHandle, frame->GetHandle());
    RECT c;
    GetClientRect(frame->GetHandle(), &c);
    EXPECT_EQ(frame->GetSize(), Dim(c.right, c.bottom));
    Bar tools(frame->GetHandle(), 30), status(frame->GetHandle(), 20);
    frame->SetToolbar(&tools);
    frame->SetStatusBar(&status);
    // MoveWindow takes the outer size, so the borders, the caption and the menu bar are added to
    // reach a client area of exactly 700 by 500. The move also makes the frame lay itself out
    // again with the bars it was just given.
    MoveWindow(frame->GetHandle(), 50, 50, 700 + 2 * platform::kFrameWidth,
               500 + 2 * platform::kFrameWidth + platform::kCaptionHeight + platform::kMenuBarHeight, TRUE);
    RECT frameClient;
    GetClientRect(frame->GetHandle(), &frameClient);
    ASSERT_EQ(frameClient.right, 700);
    ASSERT_EQ(frameClient.bottom, 500);
    RECT r;
    GetWindowRect(frame->GetClient(), &r);
    POINT origin{0, 0};
    ClientToScreen(frame->GetHandle(), &origin);
    // With 30 pixels of toolbar above and 20 of status bar below, the MDI client runs from 30 to
    // 500 - 20 = 480. That leaves 450 rows for the frame's display.
    EXPECT_EQ(r.top - origin.y, 30);
    EXPECT_EQ(r.bottom - origin.y, 480);
    EXPECT_EQ(frame->GetSize(), Dim(700, 450));
    GetWindowRect(status.GetBarWindow(), &r);
    EXPECT_EQ(r.top - origin.y, 480);
    // The same size again keeps the layout and the back buffer.
    const std::uint8_t* pixels = frame->GetPixels();
    // Asks for the client to cover the whole frame from (0, 0). The layout has to win and put it
    // back between the bars, and as the resulting size is unchanged the pixel pointer must stay
    // the same.
    SetWindowPos(frame->GetClient(), nullptr, 0, 0, 700, 500, SWP_NOZORDER);
    EXPECT_EQ(frame->GetPixels(), pixels);
    GetWindowRect(frame->GetClient(), &r);
    EXPECT_EQ(r.top - origin.y, 30);
    EXPECT_EQ(r.bottom - origin.y, 480);
    // The status texts go through the application to the main window's bar.
    app->ShowStatusText("Turn 3", 2);
    EXPECT_EQ(status.texts, (std::vector<std::pair<int, std::string>>{{2, "Turn 3"}}));
    // The bars are locals and die at the end of this test, while the frame lives until TearDown.
    // It must not keep pointers to them.
    frame->SetToolbar(nullptr);
    frame->SetStatusBar(nullptr);
}

TEST_F(Mdi, ChildrenArePlacedByTheSystemForMinusOne) {
    Refusing* a = Child(Point(-1, -1));
    // One coordinate of -1 does not hand over the other: x is left to the system here, but y stays
    // 50 as asked.
    Refusing* b = Child(Point(-1, 50));
    Refusing* c = Child(Point(30, 40));
    RECT r;
    GetWindowRect(c->GetHandle(), &r);
    POINT origin{0, 0};
    ClientToScreen(frame->GetClient(), &origin);
    EXPECT_EQ(r.left - origin.x, 30);
    EXPECT_EQ(r.top - origin.y, 40);
    GetWindowRect(b->GetHandle(), &r);
    EXPECT_EQ(r.top - origin.y, 50);
    EXPECT_TRUE(IsWindow(a->GetHandle()));
    EXPECT_EQ(frame->GetActiveChild(), c->GetHandle());
}

TEST_F(Mdi, AnActiveChildShowsItsMenuAndTheLastToGoRestoresTheFrames) {
    auto* frameMenu = dynamic_cast<WindowsMenu*>(frame->GetMenu());
    ASSERT_NE(frameMenu, nullptr);
    EXPECT_EQ(GetMenu(frame->GetHandle()), frameMenu->GetHandle());
    Refusing* doc = Child(Point(0, 0), "DocMenu");
    auto* docMenu = dynamic_cast<WindowsMenu*>(doc->GetMenu());
    ASSERT_NE(docMenu, nullptr);
    EXPECT_EQ(GetMenu(frame->GetHandle()), docMenu->GetHandle());
    // Destroys the native child through the MDI client. With no child left to supply a menu, the
    // frame's own has to come back.
    SendMessageA(frame->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(doc->GetHandle()), 0);
    EXPECT_EQ(GetMenu(frame->GetHandle()), frameMenu->GetHandle());
    // The end of the native child is posted as VIEWPORT_DESTROYED with the child object.
    struct Viewports : Component {
        Viewports() : Component("Viewports") {}
        ChildWindow* gone = nullptr;
        static ContainerBase* On(Component* c, BusMessage, ContainerBase* p) {
            if (auto* v = PayloadValue<ChildWindow*>(p)) static_cast<Viewports*>(c)->gone = *v;
            return nullptr;
        }
    } viewports;
    // The component joins the bus after the child's window is gone and still hears about it,
    // because the event is posted and waits in the queue until Drain.
    viewports.AttachToBus(app.get());
    viewports.RegisterHandler(VIEWPORT_DESTROYED, &Viewports::On);
    Drain();
    // The cast matters: the payload is a ChildWindow pointer, and with several bases that address
    // can differ from the address of the whole object.
    EXPECT_EQ(viewports.gone, static_cast<ChildWindow*>(doc));
}

TEST_F(Mdi, CommandsGoToTheActiveChildOrBecomeBusEvents) {
    // Height 0 keeps the bar out of the layout; it is here to record the commands the frame
    // reports to it.
    Bar tools(frame->GetHandle(), 0);
    frame->SetToolbar(&tools);
    listener.Listen(102);
    listener.Listen(3000);
    SendMessageA(frame->GetHandle(), WM_COMMAND, MAKEWPARAM(102, 1), 0);
    EXPECT_EQ(listener.heard, (std::vector<std::pair<int, int>>{{102, 1}}));
    Refusing* doc = Child(Point(0, 0));
    listener.heard.clear();
    SendMessageA(frame->GetHandle(), WM_COMMAND, MAKEWPARAM(102, 1), 0);
    // The child posts it from its own component, with notification 0.
    EXPECT_EQ(listener.heard, (std::vector<std::pair<int, int>>{{102, 0}}));
    // The toolbar hears of the command on both routes, once when the frame raised the event itself
    // and once when the active child did.
    EXPECT_EQ(tools.notified, (std::vector<int>{102, 102}));
    // MDI child ids only activate children.
    Refusing* other = Child(Point(10, 10));
    EXPECT_EQ(frame->GetActiveChild(), other->GetHandle());
    listener.heard.clear();
    // 3000 belongs to the first child created. The listener is registered for that number too, so
    // an id that slipped through as a bus event would show up in the empty check below.
    SendMessageA(frame->GetHandle(), WM_COMMAND, 3000, 0);
    EXPECT_EQ(frame->GetActiveChild(), doc->GetHandle());
    EXPECT_TRUE(listener.heard.empty());
    // The "Command" message reaches the frame's dispatch with the low 28 bits.
    listener.Listen(600);
    // With the children gone there is no active child to route to, so what follows tests the
    // frame's own dispatch.
    SendMessageA(frame->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(doc->GetHandle()), 0);
    SendMessageA(frame->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(other->GetHandle()), 0);
    // The word has a bit set above the low 28. Masked, 0x10000258 becomes 0x258, which is 600.
    Container<BusMessage> command(BusMessage::FromWord(0x10000000u | 600));
    delete frame->SendNamed("Command", &command);
    EXPECT_EQ(listener.heard, (std::vector<std::pair<int, int>>{{600, 0}}));
    // A "Command" without a payload is reported and runs no command (not command 0); a
    // number is a command.
    listener.Listen(0);
    listener.heard.clear();
    // "No" lets the program carry on after the report. A "Yes" would throw out of the send.
    platform::QueueMessageBoxAnswer(IDNO);
    delete frame->SendNamedEvent("Command");
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Bad data passed in bus message to function  Abort?");
    EXPECT_TRUE(listener.heard.empty());
    Container<short> number(600);
    delete frame->SendNamed("Command", &number);
    EXPECT_EQ(listener.heard, (std::vector<std::pair<int, int>>{{600, 0}}));
    frame->SetToolbar(nullptr);
}

TEST_F(Mdi, ClosingTheFrameAsksEveryoneAndEndsTheLoopLast) {
    Refusing* doc = Child(Point(0, 0));
    doc->agree = false;
    PostMessage(frame->GetHandle(), WM_CLOSE, 0, 0);
    Drain();
    EXPECT_TRUE(IsWindow(doc->GetHandle()));
    MSG m;
    // Looks for a quit without taking it. None may have been posted, since one child refused and
    // the frame has to stay usable.
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    // A CAN_TERMINATE handler that refuses keeps everything open without asking the children.
    struct Keeper : Component {
        Keeper() : Component("Keeper") {}
        static ContainerBase* No(Component*, BusMessage, ContainerBase*) { return new Container<short>(0); }
    } keeper;
    keeper.AttachToBus(app.get());
    keeper.RegisterHandler(CAN_TERMINATE, &Keeper::No);
    // The child would now agree, so if it stays open the refusal must have come from the
    // CAN_TERMINATE handler.
    doc->agree = true;
    PostMessage(frame->GetHandle(), WM_CLOSE, 0, 0);
    Drain();
    EXPECT_TRUE(IsWindow(doc->GetHandle()));
    keeper.DetachFromBus();
    // Everyone agrees: the children close, WM_DESTROY is posted and the loop ends on the quit.
    PostMessage(frame->GetHandle(), WM_CLOSE, 0, 0);
    // Run returns only once the loop is told to end, so coming back from it is itself part of the
    // check.
    app->Run();
    EXPECT_FALSE(IsWindow(doc->GetHandle()));
    EXPECT_TRUE(IsWindow(frame->GetHandle()));  // the native frame is left to the program's end
}

TEST_F(Mdi, AChildThatMinimisesOnCloseStaysOpen) {
    Refusing* doc = Child(Point(0, 0));
    doc->SetMinimizeOnClose(1);
    SendMessageA(doc->GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(doc->GetHandle()));
    EXPECT_TRUE(IsIconic(doc->GetHandle()));
    doc->SetMinimizeOnClose(0);
    SendMessageA(doc->GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(doc->GetHandle()));
}

// The same by the hand: a click on the child's close box minimises it (a bar along the bottom of
// the client), its restore button brings it back, and without the setting the close box closes it.
TEST_F(Mdi, AChildThatMinimisesOnCloseIsMinimisedByItsCloseBox) {
    Refusing* doc = Child(Point(0, 0));
    Drain();
    const auto click = [&](platform::CaptionButton button) {
        const RECT r = platform::CaptionButtonRect(doc->GetHandle(), button);
        // The rectangle must not be empty, or the click would land nowhere meaningful. A failing
        // ASSERT inside a lambda leaves just the lambda; the test itself goes on.
        ASSERT_LT(r.left, r.right);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        platform::InjectMouseMove(x, y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, x, y);
        platform::InjectMouseButton(platform::MouseButton::Left, false, x, y);
        Drain();
    };
    const Dim size = doc->GetSize();
    doc->SetMinimizeOnClose(1);
    click(platform::CaptionButton::Close);
    ASSERT_TRUE(IsWindow(doc->GetHandle()));
    EXPECT_TRUE(IsIconic(doc->GetHandle()));
    EXPECT_EQ(doc->GetSize(), size) << "the back buffer is kept";
    RECT client;
    GetWindowRect(frame->GetClient(), &client);
    EXPECT_EQ(platform::ShownWindowRect(doc->GetHandle()).bottom, client.bottom);
    click(platform::CaptionButton::Minimize);  // the bar's restore button
    EXPECT_FALSE(IsIconic(doc->GetHandle()));
    EXPECT_EQ(doc->GetSize(), size);
    doc->SetMinimizeOnClose(0);
    click(platform::CaptionButton::Close);
    EXPECT_FALSE(IsWindow(doc->GetHandle()));
}

TEST_F(Mdi, SuspendedUpdatesCopyNothingUntilResumed) {
    Refusing* doc = Child(Point(0, 0));
    Drain();
    doc->EnableUpdates(0);
    doc->Fill(200);
    doc->Update();
    POINT p{5, 5};
    ClientToScreen(doc->GetHandle(), &p);
    // The back buffer holds the new colour by now, but Update must not have copied it to the
    // screen.
    EXPECT_NE(platform::ScreenPixel(p.x, p.y), ShownColour(200));
    doc->EnableUpdates(1);
    // Resuming does the copy on its own; no second Update is called in between.
    EXPECT_EQ(platform::ScreenPixel(p.x, p.y), ShownColour(200));
}

TEST_F(Mdi, TheFramesDisplayGetsTheClientsMouseAndCapturesThroughIt) {
    struct Spot : Tile {
        Spot() : Tile(Box(0, 0, 700, 450), "Spot") {}
        void Attached() override { EnableMouseEvent(kLeftDown); }
        void OnLButtonDown(const Point& p) override { downs.push_back(p); }
        std::vector<Point> downs;
    } spot;
    spot.Attach(frame, LayoutConstraints::Pixels(Box(0, 0, 700, 450)));
    // Sent to the MDI client and not to the frame, since the client covers the area the frame's
    // display is shown in. The tile starts at the origin, so the point arrives unchanged.
    SendMessageA(frame->GetClient(), WM_LBUTTONDOWN, 0, MAKELPARAM(15, 25));
    EXPECT_EQ(spot.downs, (std::vector<Point>{Point(15, 25)}));
    spot.CaptureMouse();
    EXPECT_EQ(GetCapture(), frame->GetClient());
    spot.ReleaseMouse();
    EXPECT_EQ(GetCapture(), nullptr);
    spot.Detach();
}

// A tile that holds the mouse through the frame's client lets go when the client loses it
// (another window took it): a tile that does nothing of its own when told is let go all the
// same, and the next press reaches the tile under it, not the one that held the mouse.
TEST_F(Mdi, ATileHoldingTheMouseIsLetGoWhenTheFrameLosesIt) {
    struct Spot : Tile {
        Spot(const Box& b, const char* name) : Tile(b, name) {}
        void Attached() override { EnableMouseEvent(kLeftDown); }
        void OnLButtonDown(const Point& p) override { downs.push_back(p); }
        std::vector<Point> downs;
    } left(Box(0, 0, 100, 100), "Left"), right(Box(200, 0, 100, 100), "Right");
    left.Attach(frame, LayoutConstraints::Pixels(left.GetRect()));
    right.Attach(frame, LayoutConstraints::Pixels(right.GetRect()));
    left.CaptureMouse();
    ASSERT_EQ(GetCapture(), frame->GetClient());
    HWND other = CreateWindowExA(0, "GenericWindow", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    // Taking the capture tells the window that had it that it is lost. The frame must then clear
    // its own record of the holding tile without releasing the system capture, which by now
    // belongs to the other window.
    SetCapture(other);
    EXPECT_EQ(frame->GetCaptor(), nullptr);
    EXPECT_EQ(left.GetCaptor(), nullptr);
    EXPECT_EQ(GetCapture(), other) << "letting go took the mouse from the window that has it now";
    ReleaseCapture();
    // x = 215 lies in the right tile, which starts at 200, so it hears 15. Had the left tile still
    // counted as the holder, the press would have gone there.
    SendMessageA(frame->GetClient(), WM_LBUTTONDOWN, 0, MAKELPARAM(215, 25));
    EXPECT_EQ(right.downs, (std::vector<Point>{Point(15, 25)}));
    EXPECT_TRUE(left.downs.empty());
    DestroyWindow(other);
    left.Detach();
    right.Detach();
}

// The tile the pointer rests on hears that it left when the pointer goes to another window, or
// when its window stops taking input (a modal dialog over the frame disables it): no hover comes
// from it afterwards.
TEST_F(Mdi, TheTileUnderThePointerHearsItLeftWhenItsWindowStopsTakingInput) {
    struct Spot : HearingTile {
        Spot() : HearingTile(Box(10, 10, 40, 40), "Spot") {}
        void OnHover(const Point&) override { seen.push_back(4); }
        void OnMouseEnter(const Point&) override { seen.push_back(5); }
        void OnMouseLeave(const Point&) override { seen.push_back(6); }
        std::vector<int> seen;
    };
    HWND other = CreateWindowExA(0, "GenericWindow", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 500, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    // Each case says how the pointer's window is left and how to undo it. The lambdas capture
    // nothing so that they convert to plain function pointers; the windows come in as arguments.
    struct Case {
        const char* what;
        void (*leave)(HWND frame, HWND other);
        void (*back)(HWND frame);
    } cases[] = {
        {"the frame disabled", [](HWND f, HWND) { EnableWindow(f, FALSE); }, [](HWND f) { EnableWindow(f, TRUE); }},
        {"the pointer onto another window",
         [](HWND, HWND o) {
             POINT p{10, 10};
             ClientToScreen(o, &p);
             platform::InjectMouseMove(p.x, p.y);
         },
         [](HWND) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spot spot;
        Refusing* doc = Child(Point(0, 0));
        Drain();
        spot.Attach(doc, LayoutConstraints::Pixels(spot.GetRect()));
        POINT at{20, 25};
        ClientToScreen(doc->GetHandle(), &at);
        platform::InjectMouseMove(at.x, at.y);
        Drain();
        // Makes sure the pointer really rests on the tile first. Without that, the checks for
        // leaving could pass for a tile that was never entered.
        ASSERT_EQ(app->GetMouseTile(), &spot);
        c.leave(frame->GetHandle(), other);
        Drain();
        // Exactly one enter (5) and one leave (6). A second leave, or a hover (4), would show up
        // in the list.
        EXPECT_EQ(spot.seen, (std::vector<int>{5, 6}));
        EXPECT_EQ(app->GetMouseTile(), nullptr);
        // Resting a second and a half hovers over nothing.
        for (int i = 0; i < 3; ++i) app->HoverTick();
        EXPECT_EQ(spot.seen, (std::vector<int>{5, 6}));
        // Undoes the step before the next round; a frame left disabled would take no mouse input
        // there.
        c.back(frame->GetHandle());
        spot.Detach();
        DestroyWindow(doc->GetHandle());
        Drain();
    }
    DestroyWindow(other);
}

TEST_F(Mdi, PlatformMiceReachTheTileUnderThemAndRestingHovers) {
    struct Spot : HearingTile {
        Spot() : HearingTile(Box(10, 10, 40, 40), "Spot") {}
        void OnMouseMove(const Point& p) override { seen.emplace_back(0, p); }
        void OnHover(const Point& p) override { seen.emplace_back(4, p); }
        void OnMouseEnter(const Point& p) override { seen.emplace_back(5, p); }
        std::vector<std::pair<int, Point>> seen;
    } spot;
    Refusing* doc = Child(Point(0, 0));
    Drain();
    spot.Attach(doc, LayoutConstraints::Pixels(spot.GetRect()));
    POINT at{20, 25};
    ClientToScreen(doc->GetHandle(), &at);
    platform::InjectMouseMove(at.x, at.y);
    // The loop runs with its hover timer until a timer of ours ends it 1.2 s later.
    struct Stopper : Component {
        Stopper() : Component("Stopper") {}
        static ContainerBase* Stop(Component*, BusMessage, ContainerBase*) {
            // The timer runs ten times a second, so the quit comes on the first tick at or after
            // 1200 ms. That is time enough for the pointer to count as resting.
            if (GetTickCount() >= 1200) GetApplication()->Quit();
            return nullptr;
        }
    } stopper;
    stopper.AttachToBus(app.get());
    stopper.AddTimer(&Stopper::Stop, 10);
    app->Run();
    stopper.RemoveTimer(&Stopper::Stop);
    // Guards the indexing below: at least an enter, a move and a hover are needed.
    ASSERT_GE(spot.seen.size(), 3u);
    // The tile starts at (10, 10), so client point (20, 25) is (10, 15) to it. The enter has to
    // come before the first move, and the hover is the last thing heard.
    EXPECT_EQ(spot.seen[0], std::make_pair(5, Point(10, 15)));
    EXPECT_EQ(spot.seen[1], std::make_pair(0, Point(10, 15)));
    EXPECT_EQ(spot.seen.back(), std::make_pair(4, Point(10, 15)));
    spot.Detach();
}

} // namespace
