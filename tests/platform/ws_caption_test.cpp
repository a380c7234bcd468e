// Caption buttons as a person meets them: a close box at the right end of every caption whose
// window has a system menu, the minimise and maximise buttons where the style asks for them, a
// minimised MDI child shown as a bar along the bottom of its client and restored from there, a
// maximised child's buttons at the right end of its frame's menu bar; a click on a button is the
// window's system command, Alt+F4 the close command of the top-level window the keys are in and
// Ctrl+F4 that of the frame's active MDI child. Everything is driven by injected pointer and key
// events at the places the screen shows.
#include "platform/caption.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The program's dialog templates, as the resources hold them.
extern const char vhDialogTemplatesText[];

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};
std::vector<Seen> g_seen;
HWND g_client = nullptr;
// While set, the windows hear their close but stay (each test looks at what it was told).
bool g_keep = false;

// While set, a window being activated looks at the input waiting, as the program's windows do
// when their activation runs the game's work (which peeks at the queue).
bool g_lookOnActivation = false;
// Client releases heard by the top-level windows.
int g_clientReleases = 0;

bool Recorded(UINT message) { return message == WM_SYSCOMMAND || message == WM_CLOSE || message == WM_NCLBUTTONDOWN; }
bool Kept(UINT message) { return g_keep && message == WM_CLOSE; }

void Heard(HWND hwnd, UINT message, WPARAM wParam) {
    if (Recorded(message)) g_seen.push_back({hwnd, message, wParam});
    if (message == WM_LBUTTONUP) ++g_clientReleases;
    if (g_lookOnActivation && (message == WM_ACTIVATE || message == WM_MDIACTIVATE)) {
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
}

LRESULT TopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Heard(hwnd, message, wParam);
    return Kept(message) ? 0 : DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT DocProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Heard(hwnd, message, wParam);
    return Kept(message) ? 0 : DefMDIChildProcA(hwnd, message, wParam, lParam);
}

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Heard(hwnd, message, wParam);
    return Kept(message) ? 0 : DefFrameProcA(hwnd, g_client, message, wParam, lParam);
}

class LiveBackend final : public platform::Backend {
public:
    const char* Name() const override { return "live-test"; }
    bool PollInput() override { return false; }
    bool Live() const override { return true; }
};

// A display that delivers a quick click's press and release together: the release waits on it
// and is taken by the next look at the input, wherever that look is made.
bool g_releaseWaiting = false;
POINT g_releaseAt{0, 0};

class TapBackend final : public platform::Backend {
public:
    const char* Name() const override { return "tap-test"; }
    bool PollInput() override {
        if (!g_releaseWaiting || platform::InputMessageWaiting()) return false;
        g_releaseWaiting = false;
        platform::InjectMouseButton(platform::MouseButton::Left, false, g_releaseAt.x, g_releaseAt.y);
        return true;
    }
    bool Live() const override { return true; }
};

// The pointer's move is read first, as the display gives it before the press; then the press
// comes with its release waiting.
void Tap(POINT p) {
    platform::InjectMouseMove(p.x, p.y);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    g_releaseWaiting = true;
    g_releaseAt = p;
    platform::InjectMouseButton(platform::MouseButton::Left, true, p.x, p.y);
}

using platform::CaptionButton;

class Captions : public ::testing::Test {
protected:
    void SetUp() override {
        wstest::FreshWindowSystem(1000);
        g_seen.clear();
        g_client = nullptr;
        g_keep = false;
        g_lookOnActivation = false;
        g_clientReleases = 0;
        g_releaseWaiting = false;
        Register("Top", 0, &TopProc);
        Register("Doc", CS_DBLCLKS, &DocProc);
        Register("Frame", 0, &FrameProc);
    }
    void TearDown() override {
        platform::SetMessageBoxShownHook({});
        platform::SetBackend(platform::MakeHeadlessBackend());
        wstest::ClearWindowSystem();
        if (menuBar) DestroyMenu(menuBar);  // a window's menu is its owner's to destroy
    }
    static void Register(const char* name, UINT style, WNDPROC proc) {
        WNDCLASSA wc{};
        wc.style = style;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    static HWND Top(DWORD style, const char* title = "Window", int x = 100, int y = 100) {
        return CreateWindowExA(0, "Top", title, style | WS_VISIBLE, x, y, 300, 200, nullptr, nullptr, nullptr, nullptr);
    }
    // A frame with a menu bar, its MDI client and one child of the full overlapped style.
    void Mdi() {
        menuBar = CreateMenu();
        HMENU game = CreatePopupMenu();
        AppendMenuA(game, MF_STRING, 101, "E&xit");
        AppendMenuA(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(game), "&Game");
        frame = CreateWindowExA(0, "Frame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, menuBar, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 3000};
        RECT c;
        GetClientRect(frame, &c);
        g_client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, c.right, c.bottom, frame, nullptr, nullptr, &ccs);
        doc = NewDoc("Map", 20, 20);
        Drain();
    }
    HWND NewDoc(const char* title, int x, int y) {
        MDICREATESTRUCTA mcs{"Doc", title, nullptr, x, y, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0};
        return reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    static void Drain() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    static void ClickButton(HWND w, CaptionButton b) {
        const RECT r = platform::CaptionButtonRect(w, b);
        ASSERT_LT(r.left, r.right);
        wstest::Click(Middle(r));
        Drain();
    }
    // The system commands a window was sent, in order.
    static std::vector<WPARAM> Commands(HWND w) {
        std::vector<WPARAM> out;
        for (const Seen& s : g_seen)
            if (s.hwnd == w && s.message == WM_SYSCOMMAND) out.push_back(s.wParam);
        return out;
    }
    static void Key(int vk, std::vector<int> held = {}) {
        for (int k : held) platform::InjectKey(k, true);
        platform::InjectKey(vk, true);
        platform::InjectKey(vk, false);
        for (auto k = held.rbegin(); k != held.rend(); ++k) platform::InjectKey(*k, false);
        Drain();
    }
    HWND frame = nullptr;
    HWND doc = nullptr;
    HMENU menuBar = nullptr;
};

TEST_F(Captions, TheButtonsFollowTheStyle) {
    struct Case {
        const char* what;
        DWORD style;
        WPARAM close, maximize, minimize;  // the command of each button; 0: none
        bool sizeButtonsShown;
    } cases[] = {
        {"an overlapped window", WS_OVERLAPPEDWINDOW, SC_CLOSE, SC_MAXIMIZE, SC_MINIMIZE, true},
        {"a dialog: the close box alone", WS_POPUP | WS_CAPTION | WS_SYSMENU, SC_CLOSE, 0, 0, false},
        {"a caption without a system menu: none", WS_POPUP | WS_CAPTION, 0, 0, 0, false},
        {"a minimise box alone: the maximise button shown grey", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, SC_CLOSE, 0, SC_MINIMIZE, true},
        {"a system menu without a caption: none", WS_POPUP | WS_SYSMENU, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Top(c.style);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(platform::CaptionButtonCommand(w, CaptionButton::Close), c.close);
        EXPECT_EQ(platform::CaptionButtonCommand(w, CaptionButton::Maximize), c.maximize);
        EXPECT_EQ(platform::CaptionButtonCommand(w, CaptionButton::Minimize), c.minimize);
        const RECT close = platform::CaptionButtonRect(w, CaptionButton::Close);
        const RECT max = platform::CaptionButtonRect(w, CaptionButton::Maximize);
        const RECT min = platform::CaptionButtonRect(w, CaptionButton::Minimize);
        EXPECT_EQ(close.left < close.right, c.close != 0);
        EXPECT_EQ(max.left < max.right, c.sizeButtonsShown);
        EXPECT_EQ(min.left < min.right, c.sizeButtonsShown);
        if (c.close) {
            // At the right end of the caption, inside the frame, centred in the caption's height.
            RECT wr;
            GetWindowRect(w, &wr);
            const int frameWidth = (c.style & WS_THICKFRAME) ? platform::kFrameWidth : 1;
            EXPECT_EQ(close.right, wr.right - frameWidth - 2);
            EXPECT_EQ(close.right - close.left, platform::kCaptionButtonWidth);
            EXPECT_EQ(close.bottom - close.top, platform::kCaptionButtonHeight);
            EXPECT_EQ(close.top - (wr.top + frameWidth), (platform::kCaptionHeight - platform::kCaptionButtonHeight) / 2);
        }
        if (c.sizeButtonsShown) {
            EXPECT_EQ(max.right, close.left - 2);
            EXPECT_EQ(min.right, max.left);
        }
        DestroyWindow(w);
    }
}

// A click on the close box of a window behind another activates it as a click on its caption
// does, and sends it the close command (exactly SC_CLOSE), which closes it.
TEST_F(Captions, AClickOnTheCloseBoxIsTheWindowsCloseCommand) {
    HWND back = Top(WS_OVERLAPPEDWINDOW, "Back", 100, 100);
    HWND front = Top(WS_OVERLAPPEDWINDOW, "Front", 500, 300);
    ASSERT_EQ(GetActiveWindow(), front);
    const RECT r = platform::CaptionButtonRect(back, CaptionButton::Close);
    platform::InjectMouseMove(Middle(r).x, Middle(r).y);
    platform::InjectMouseButton(platform::MouseButton::Left, true, Middle(r).x, Middle(r).y);
    EXPECT_EQ(GetActiveWindow(), back);
    Drain();
    EXPECT_TRUE(Commands(back).empty()) << "sent before the release";
    platform::InjectMouseButton(platform::MouseButton::Left, false, Middle(r).x, Middle(r).y);
    Drain();
    EXPECT_EQ(Commands(back), std::vector<WPARAM>{SC_CLOSE});
    EXPECT_FALSE(IsWindow(back));
    EXPECT_TRUE(IsWindow(front));
    EXPECT_TRUE(Commands(front).empty());
}

// The button stays down while the pointer stays on it; a release off it sends nothing, one back
// on it sends the command. A press whose window stops taking input meanwhile ends unsent.
TEST_F(Captions, APressSendsOnlyWhenReleasedOnTheButton) {
    HWND w = Top(WS_OVERLAPPEDWINDOW);
    const RECT r = platform::CaptionButtonRect(w, CaptionButton::Maximize);
    const POINT on = Middle(r), off{r.left - 40, on.y};
    const auto topLeft = [&] { return platform::ScreenPixel(r.left, r.top); };
    const COLORREF up = topLeft();
    platform::InjectMouseMove(on.x, on.y);
    platform::InjectMouseButton(platform::MouseButton::Left, true, on.x, on.y);
    HWND held = nullptr;
    EXPECT_EQ(platform::PressedCaptionButton(&held), CaptionButton::Maximize);
    EXPECT_EQ(held, w);
    EXPECT_EQ(topLeft(), RGB(0, 0, 0)) << "a held button is drawn pressed in";
    platform::InjectMouseMove(off.x, off.y);
    EXPECT_EQ(topLeft(), up) << "and comes up when the pointer leaves it";
    platform::InjectMouseButton(platform::MouseButton::Left, false, off.x, off.y);
    Drain();
    EXPECT_TRUE(Commands(w).empty());
    EXPECT_EQ(platform::PressedCaptionButton(), CaptionButton::None);

    platform::InjectMouseButton(platform::MouseButton::Left, true, on.x, on.y);
    platform::InjectMouseMove(off.x, off.y);
    platform::InjectMouseMove(on.x, on.y);
    platform::InjectMouseButton(platform::MouseButton::Left, false, on.x, on.y);
    Drain();
    EXPECT_EQ(Commands(w), std::vector<WPARAM>{SC_MAXIMIZE});
    EXPECT_TRUE(IsZoomed(w));
    g_seen.clear();

    // The maximised window's button restores it; a press whose window is disabled meanwhile
    // (a modal window came) ends unsent.
    const RECT restore = platform::CaptionButtonRect(w, CaptionButton::Maximize);
    platform::InjectMouseButton(platform::MouseButton::Left, true, Middle(restore).x, Middle(restore).y);
    EnableWindow(w, FALSE);
    EXPECT_EQ(platform::PressedCaptionButton(), CaptionButton::None);
    platform::InjectMouseButton(platform::MouseButton::Left, false, Middle(restore).x, Middle(restore).y);
    Drain();
    EXPECT_TRUE(Commands(w).empty());
    EnableWindow(w, TRUE);
    ClickButton(w, CaptionButton::Maximize);
    EXPECT_EQ(Commands(w), std::vector<WPARAM>{SC_RESTORE});
    EXPECT_FALSE(IsZoomed(w));
}

// Beside the buttons a click on the caption is what it was: the window activated and told of a
// caption press, no command. A double click there maximises a window that has a maximise button
// and restores it again; a dialog's caption has none.
TEST_F(Captions, TheCaptionBesideTheButtonsIsAsBefore) {
    HWND w = Top(WS_OVERLAPPEDWINDOW, "Window", 100, 100);
    HWND dialog = Top(WS_POPUP | WS_CAPTION | WS_SYSMENU, "Dialog", 500, 300);
    ASSERT_EQ(GetActiveWindow(), dialog);
    const RECT bar = platform::detail::CaptionBarRect(w);
    const POINT caption{bar.left + 30, (bar.top + bar.bottom) / 2};
    wstest::Click(caption);
    Drain();
    EXPECT_EQ(GetActiveWindow(), w);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_NCLBUTTONDOWN);
    EXPECT_EQ(g_seen[0].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_TRUE(Commands(w).empty());

    platform::SetClock(5000);  // well past the last click
    wstest::Click(caption);
    wstest::Click(caption);
    Drain();
    EXPECT_EQ(Commands(w), std::vector<WPARAM>{SC_MAXIMIZE});
    EXPECT_TRUE(IsZoomed(w));
    platform::SetClock(10000);
    const RECT zoomedBar = platform::detail::CaptionBarRect(w);
    const POINT zoomedCaption{zoomedBar.left + 30, (zoomedBar.top + zoomedBar.bottom) / 2};
    wstest::Click(zoomedCaption);
    wstest::Click(zoomedCaption);
    Drain();
    EXPECT_FALSE(IsZoomed(w));

    platform::SetClock(15000);
    const RECT dialogBar = platform::detail::CaptionBarRect(dialog);
    const POINT dialogCaption{dialogBar.left + 30, (dialogBar.top + dialogBar.bottom) / 2};
    wstest::Click(dialogCaption);
    wstest::Click(dialogCaption);
    Drain();
    EXPECT_TRUE(Commands(dialog).empty());
}

// The close box as people know it: a raised grey square (light top and left edges, black bottom
// and right ones) with a black X in it, at the right end of the navy caption of the active window
// and of the grey one of another; a long title stops short of the buttons.
TEST_F(Captions, TheCloseBoxLooksAsPeopleKnowIt) {
    HWND other = Top(WS_OVERLAPPEDWINDOW, "Other window", 400, 350);
    HWND w = Top(WS_POPUP | WS_CAPTION | WS_SYSMENU, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 100, 100);
    ASSERT_EQ(GetActiveWindow(), w);
    for (HWND h : {w, other}) {
        SCOPED_TRACE(h == w ? "active" : "inactive");
        const RECT r = platform::CaptionButtonRect(h, CaptionButton::Close);
        const platform::ScreenImage img = platform::ComposeScreen(r);
        ASSERT_EQ(img.width, platform::kCaptionButtonWidth);
        ASSERT_EQ(img.height, platform::kCaptionButtonHeight);
        const int w0 = img.width - 1, h0 = img.height - 1;
        EXPECT_EQ(img.At(w0, h0), 0x000000u);
        EXPECT_EQ(img.At(w0, 5), 0x000000u);
        EXPECT_EQ(img.At(5, h0), 0x000000u);
        EXPECT_EQ(img.At(1, 1), 0xFFFFFFu);
        EXPECT_EQ(img.At(5, 1), 0xFFFFFFu);
        EXPECT_EQ(img.At(2, 11), 0xC0C0C0u);
        // The X: its two strokes cross in the middle, its ends at the corners of its box.
        for (POINT p : {POINT{7, 6}, POINT{8, 6}, POINT{4, 3}, POINT{11, 3}, POINT{4, 9}, POINT{11, 9}})
            EXPECT_EQ(img.At(p.x, p.y), 0x000000u) << p.x << "," << p.y;
        EXPECT_EQ(img.At(7, 3), 0xC0C0C0u);
        EXPECT_EQ(img.At(4, 6), 0xC0C0C0u);
        // Beside it, the caption's own colour.
        const COLORREF beside = platform::ScreenPixel(r.left - 1, (r.top + r.bottom) / 2);
        EXPECT_EQ(beside, h == w ? RGB(0, 0, 0x80) : RGB(0x80, 0x80, 0x80));
    }
    // Nothing of the long title between it and the close box.
    const RECT close = platform::CaptionButtonRect(w, CaptionButton::Close);
    const platform::ScreenImage strip = platform::ComposeScreen(RECT{close.left - 2, close.top, close.left, close.bottom});
    for (std::uint32_t p : strip.pixels) EXPECT_EQ(p, 0x000080u);
    platform::SaveScreenPNG("caption_buttons.png");
}

// A child minimised by its button shows as a bar along the bottom of its client, left first and
// the next beside it; its bar takes clicks, its restore button and a double click on it bring the
// child back where it was.
TEST_F(Captions, AMinimisedChildShowsAsABarAndComesBack) {
    Mdi();
    RECT before;
    GetWindowRect(doc, &before);
    ClickButton(doc, CaptionButton::Minimize);
    EXPECT_EQ(Commands(doc), std::vector<WPARAM>{SC_MINIMIZE});
    ASSERT_TRUE(IsIconic(doc));
    RECT client;
    GetClientRect(g_client, &client);
    POINT origin{0, 0};
    ClientToScreen(g_client, &origin);
    const RECT bar = platform::ShownWindowRect(doc);
    EXPECT_EQ(bar.left, origin.x);
    EXPECT_EQ(bar.bottom, origin.y + client.bottom);
    EXPECT_EQ(bar.right - bar.left, platform::kMinimizedWidth);
    EXPECT_EQ(WindowFromPoint(Middle(bar)), doc);
    // Its caption shows there, with its title and its restore, maximise and close buttons.
    const RECT caption = platform::detail::CaptionBarRect(doc);
    EXPECT_EQ(caption.bottom - caption.top, platform::kCaptionHeight);
    EXPECT_EQ(platform::CaptionButtonCommand(doc, CaptionButton::Minimize), SC_RESTORE);
    const COLORREF colour = platform::ScreenPixel(caption.left + 2, caption.top + 2);
    EXPECT_TRUE(colour == RGB(0, 0, 0x80) || colour == RGB(0x80, 0x80, 0x80));

    HWND second = NewDoc("Second", 60, 60);
    Drain();
    ClickButton(second, CaptionButton::Minimize);
    const RECT secondBar = platform::ShownWindowRect(second);
    EXPECT_EQ(secondBar.left, bar.right);
    EXPECT_EQ(secondBar.top, bar.top);

    ClickButton(doc, CaptionButton::Minimize);  // now its restore button
    EXPECT_FALSE(IsIconic(doc));
    RECT after;
    GetWindowRect(doc, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right - after.left, before.right - before.left);

    // A double click on a bar restores the window where it was, not maximised (the bar's caption
    // has a maximise button, as a restored window's caption has).
    platform::SetClock(5000);
    g_seen.clear();
    const POINT onBar{secondBar.left + 30, (secondBar.top + secondBar.bottom) / 2};
    wstest::Click(onBar);
    wstest::Click(onBar);
    Drain();
    EXPECT_FALSE(IsIconic(second));
    EXPECT_FALSE(IsZoomed(second));
    EXPECT_EQ(Commands(second), std::vector<WPARAM>{SC_RESTORE});
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(g_client, WM_MDIGETACTIVE, 0, 0)), second);
}

// The frame minimised by its button shows as a bar at the bottom left of the screen and keeps its
// MDI client (and the children in it) as they were; it takes the keys itself meanwhile, not the
// child nobody sees, and gives them back to the child once restored. Arrange Icons lines minimised
// children up along the bottom again, side by side.
TEST_F(Captions, AMinimisedFrameKeepsItsClientAndTakesTheKeysItself) {
    Mdi();
    SetFocus(doc);
    RECT client, child;
    GetWindowRect(g_client, &client);
    GetWindowRect(doc, &child);
    ClickButton(frame, CaptionButton::Minimize);
    ASSERT_TRUE(IsIconic(frame));
    const RECT bar = platform::ShownWindowRect(frame);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.bottom, platform::GetScreenSize().cy);
    RECT clientNow{};
    GetClientRect(g_client, &clientNow);
    EXPECT_EQ(clientNow.right, client.right - client.left) << "the client was shrunk with the frame";
    EXPECT_EQ(clientNow.bottom, client.bottom - client.top);
    EXPECT_NE(GetFocus(), doc);
    EXPECT_EQ(GetActiveWindow(), frame);
    wstest::Click(POINT{bar.left + 20, (bar.top + bar.bottom) / 2});  // a click on its bar
    Drain();
    EXPECT_NE(GetFocus(), doc);
    ClickButton(frame, CaptionButton::Minimize);  // its restore button
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_EQ(GetFocus(), doc);
    RECT childNow;
    GetWindowRect(doc, &childNow);
    EXPECT_EQ(childNow.left, child.left);
    EXPECT_EQ(childNow.top, child.top);
    // Minimised from maximised, it comes back maximised, the keys with the child again.
    ClickButton(frame, CaptionButton::Maximize);
    ClickButton(frame, CaptionButton::Minimize);
    EXPECT_NE(GetFocus(), doc);
    ClickButton(frame, CaptionButton::Minimize);
    EXPECT_TRUE(IsZoomed(frame));
    EXPECT_EQ(GetFocus(), doc);
    ClickButton(frame, CaptionButton::Maximize);
    EXPECT_FALSE(IsZoomed(frame));

    HWND second = NewDoc("Second", 60, 60);
    Drain();
    ClickButton(doc, CaptionButton::Minimize);
    ClickButton(second, CaptionButton::Minimize);
    SetWindowPos(doc, nullptr, 200, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(g_client, WM_MDIICONARRANGE, 0, 0);
    const RECT a = platform::ShownWindowRect(doc), b = platform::ShownWindowRect(second);
    GetClientRect(g_client, &clientNow);
    POINT origin{0, 0};
    ClientToScreen(g_client, &origin);
    EXPECT_EQ(a.bottom, origin.y + clientNow.bottom);
    EXPECT_EQ(b.bottom, a.bottom);
    EXPECT_TRUE(a.right <= b.left || b.right <= a.left) << "the bars overlap";
    EXPECT_EQ(std::min(a.left, b.left), origin.x);
}

// A maximised child gives its caption up; its minimise, restore and close buttons stand at the
// right end of the frame's menu bar and work from there, while the bar's titles still open their
// menus. Minimised from there it comes back maximised.
TEST_F(Captions, AMaximisedChildsButtonsStandAtTheEndOfTheFramesMenuBar) {
    Mdi();
    ShowWindow(doc, SW_SHOWMAXIMIZED);
    Drain();
    EXPECT_EQ(platform::detail::MaximizedChildShownIn(frame), doc);
    const RECT barRect = platform::MenuBarScreenRect(frame);
    const RECT close = platform::CaptionButtonRect(doc, CaptionButton::Close);
    EXPECT_EQ(close.right, barRect.right - 2);
    EXPECT_GE(close.top, barRect.top);
    EXPECT_LE(close.bottom, barRect.bottom);
    EXPECT_EQ(platform::CaptionButtonCommand(doc, CaptionButton::Maximize), SC_RESTORE);
    // Drawn there: the X on the button's face.
    EXPECT_EQ(platform::ScreenPixel(close.left + 7, close.top + 6), RGB(0, 0, 0));
    EXPECT_EQ(platform::ScreenPixel(close.right - 1, close.bottom - 1), RGB(0, 0, 0));

    POINT title{0, 0};
    ASSERT_TRUE(platform::MenuItemScreenPoint(frame, "&Game", title));
    wstest::Click(title);
    EXPECT_TRUE(platform::MenuTracking());
    platform::CloseMenus();

    ClickButton(doc, CaptionButton::Minimize);
    EXPECT_TRUE(IsIconic(doc));
    EXPECT_EQ(platform::detail::MaximizedChildShownIn(frame), nullptr);
    EXPECT_GE(platform::CaptionButtonRect(doc, CaptionButton::Close).top, barRect.bottom) << "on the child's own bar now";
    ClickButton(doc, CaptionButton::Minimize);  // its restore button
    EXPECT_TRUE(IsZoomed(doc));

    ClickButton(doc, CaptionButton::Close);
    EXPECT_EQ(Commands(doc), (std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE, SC_CLOSE}));
    EXPECT_FALSE(IsWindow(doc));
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(platform::detail::MaximizedChildShownIn(frame), nullptr);
}

// Alt+F4 is the close command of the top-level window the keys are in, where that window has a
// close box; Ctrl+F4 is the close command of the active MDI child of the frame the keys are in.
TEST_F(Captions, AltF4ClosesTheTopLevelWindowAndCtrlF4TheActiveChild) {
    Mdi();
    HWND control = CreateWindowExA(0, "Top", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20, doc, nullptr, nullptr, nullptr);
    HWND plain = Top(WS_POPUP | WS_CAPTION, "No system menu", 600, 400);
    HWND dialog = Top(WS_POPUP | WS_CAPTION | WS_SYSMENU, "Dialog", 600, 100);
    struct Case {
        const char* what;
        HWND active, focus;
        int vk;
        std::vector<int> held;  // in the order pressed
        HWND closed;            // the window that hears the close command, or null for none
    } cases[] = {
        {"Alt+F4 in a map window: its frame", frame, doc, VK_F4, {VK_MENU}, frame},
        {"Alt+F4 in a control of a map window: its frame", frame, control, VK_F4, {VK_MENU}, frame},
        {"Ctrl+F4 in a map window: the map window", frame, doc, VK_F4, {VK_CONTROL}, doc},
        {"Ctrl+F4 in a control of it: the map window", frame, control, VK_F4, {VK_CONTROL}, doc},
        {"Ctrl+F4 with the frame's keys: its active child", frame, frame, VK_F4, {VK_CONTROL}, doc},
        {"Ctrl+Alt+F4 in a map window: nothing", frame, doc, VK_F4, {VK_CONTROL, VK_MENU}, nullptr},
        {"Alt+Ctrl+F4 in a map window: nothing", frame, doc, VK_F4, {VK_MENU, VK_CONTROL}, nullptr},
        {"F4 alone: nothing", frame, doc, VK_F4, {}, nullptr},
        {"Alt+F4 in a dialog", dialog, dialog, VK_F4, {VK_MENU}, dialog},
        {"Ctrl+F4 in a dialog: no child to close", dialog, dialog, VK_F4, {VK_CONTROL}, nullptr},
        {"Alt+F4 in a window without a close box: nothing", plain, plain, VK_F4, {VK_MENU}, nullptr},
    };
    g_keep = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetActiveWindow(c.active);
        SetFocus(c.focus);
        g_seen.clear();
        Key(c.vk, c.held);
        std::vector<HWND> told;
        for (const Seen& s : g_seen)
            if (s.message == WM_SYSCOMMAND && s.wParam == SC_CLOSE) told.push_back(s.hwnd);
        EXPECT_EQ(told, c.closed ? std::vector<HWND>{c.closed} : std::vector<HWND>{});
    }
}

// A message box has a close box where it offers a way out, and it answers as Escape does; a
// question with only Yes and No has none, and Alt+F4 leaves it up.
TEST_F(Captions, AMessageBoxsCloseBoxAndAltF4AnswerAsEscape) {
    platform::SetBackend(std::make_unique<LiveBackend>());
    const auto altF4 = [](HWND) {
        platform::InjectKey(VK_MENU, true);
        platform::InjectKey(VK_F4, true);
        platform::InjectKey(VK_F4, false);
        platform::InjectKey(VK_MENU, false);
    };
    struct Case {
        const char* what;
        UINT type;
        std::function<void(HWND)> act;
        bool closeBox;
        int answer;
    } cases[] = {
        {"OK and Cancel: the close box", MB_OKCANCEL,
         [](HWND b) { wstest::Click(Middle(platform::CaptionButtonRect(b, CaptionButton::Close))); }, true, IDCANCEL},
        {"OK and Cancel: Alt+F4", MB_OKCANCEL, altF4, true, IDCANCEL},
        {"OK alone: the close box", MB_OK,
         [](HWND b) { wstest::Click(Middle(platform::CaptionButtonRect(b, CaptionButton::Close))); }, true, IDOK},
        {"Yes and No: Alt+F4 leaves it up", MB_YESNO,
         [&](HWND b) {
             altF4(b);
             platform::InjectKey('N', true);
             platform::InjectKey('N', false);
         },
         false, IDNO},
    };
    // A box the act leaves up is answered with Return long after, so that a fault fails here
    // instead of waiting for ever.
    static HWND shownBox = nullptr;
    static bool rescued = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool hadCloseBox = false;
        rescued = false;
        platform::SetMessageBoxShownHook([&](HWND box) {
            shownBox = box;
            const RECT r = platform::CaptionButtonRect(box, CaptionButton::Close);
            hadCloseBox = r.left < r.right;
            c.act(box);
        });
        const UINT_PTR rescue = SetTimer(nullptr, 0, 10 * 60 * 1000, [](HWND, UINT, UINT_PTR, DWORD) {
            rescued = true;
            if (IsWindow(shownBox)) PostMessage(shownBox, WM_KEYDOWN, VK_RETURN, 0);
        });
        EXPECT_EQ(MessageBox(nullptr, "Text", "Caption", c.type), c.answer);
        EXPECT_FALSE(rescued);
        KillTimer(nullptr, rescue);
        EXPECT_EQ(hadCloseBox, c.closeBox);
    }
}


// Every question among the program's dialogs that offers only Yes and No (neither OK nor Cancel)
// keeps no close box: no system menu in its style, as a Yes and No message box has none.
TEST(QuestionTemplates, AQuestionWithOnlyYesAndNoHasNoSystemMenu) {
    std::istringstream text(vhDialogTemplatesText);
    struct Template {
        std::string name;
        DWORD style = 0;
        std::vector<std::string> buttons;
    };
    std::vector<Template> templates;
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "DIALOG") {
            Template t;
            std::string x, y, w, h, style;
            words >> t.name >> x >> y >> w >> h >> style;
            std::istringstream parts(style);
            for (std::string part; std::getline(parts, part, '|');) t.style |= static_cast<DWORD>(std::stoul(part, nullptr, 0));
            templates.push_back(t);
        } else if (word == "CONTROL" && !templates.empty()) {
            const std::size_t open = line.find('"'), close = line.find('"', open + 1);
            std::istringstream rest(line.substr(close + 1));
            std::string id, cls;
            rest >> id >> cls;
            if (cls == "Button" || cls == "0x80") templates.back().buttons.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    int questions = 0;
    for (const Template& t : templates) {
        const auto has = [&](const char* label) { return std::find(t.buttons.begin(), t.buttons.end(), label) != t.buttons.end(); };
        if (!has("&Yes") || !has("&No") || has("OK") || has("Cancel")) continue;
        ++questions;
        EXPECT_FALSE(t.style & WS_SYSMENU) << t.name << " has a close box";
    }
    EXPECT_GE(questions, 2) << "the overwrite question and Elite Initiative's are such questions";
}

// A quick click (press and release arriving together, as a tap or a busy moment gives them) on a
// caption button acts once, as a held click does, whether or not its window was active: on a
// restored MDI child, on a minimised child's bar, on a maximised child's buttons in the frame's
// menu bar, on a top-level window and a dialog. The windows here look at their input while they
// are activated, as the program's do, so an inactive window's release is taken during its
// activation. Afterwards no button is held, and the next click acts.
TEST_F(Captions, AQuickClickOnACaptionButtonActsOnceAsAHeldClickDoes) {
    platform::SetBackend(std::make_unique<TapBackend>());
    g_keep = true;
    g_lookOnActivation = true;
    struct Case {
        const char* what;
        // Makes the windows; gives the window and the button clicked, the command expected.
        std::function<void(HWND&, CaptionButton&, WPARAM&)> make;
    } cases[] = {
        {"a restored child's minimise box, another child active",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             NewDoc("Other", 200, 120);
             b = CaptionButton::Minimize, c = SC_MINIMIZE;
         }},
        {"a restored child's maximise box, another child active",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             NewDoc("Other", 200, 120);
             b = CaptionButton::Maximize, c = SC_MAXIMIZE;
         }},
        {"a restored child's close box, another child active",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             NewDoc("Other", 200, 120);
             b = CaptionButton::Close, c = SC_CLOSE;
         }},
        {"the active child's minimise box",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             b = CaptionButton::Minimize, c = SC_MINIMIZE;
         }},
        {"a minimised bar's restore box, another child active",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             ShowWindow(w, SW_MINIMIZE);
             NewDoc("Other", 200, 120);
             b = CaptionButton::Minimize, c = SC_RESTORE;
         }},
        {"a minimised bar's maximise box, another child active",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             ShowWindow(w, SW_MINIMIZE);
             NewDoc("Other", 200, 120);
             b = CaptionButton::Maximize, c = SC_MAXIMIZE;
         }},
        {"a minimised bar's close box, another child active",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             ShowWindow(w, SW_MINIMIZE);
             NewDoc("Other", 200, 120);
             b = CaptionButton::Close, c = SC_CLOSE;
         }},
        {"the active minimised bar's restore box",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             ShowWindow(w, SW_MINIMIZE);
             b = CaptionButton::Minimize, c = SC_RESTORE;
         }},
        {"a maximised child's minimise button in the menu bar of a frame not active",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             ShowWindow(w, SW_SHOWMAXIMIZED);
             Top(WS_OVERLAPPEDWINDOW, "Elsewhere", 660, 500);
             b = CaptionButton::Minimize, c = SC_MINIMIZE;
         }},
        {"a maximised child's restore button in the menu bar of a frame not active",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             ShowWindow(w, SW_SHOWMAXIMIZED);
             Top(WS_OVERLAPPEDWINDOW, "Elsewhere", 660, 500);
             b = CaptionButton::Maximize, c = SC_RESTORE;
         }},
        {"a maximised child's close button in the menu bar of the active frame",
         [this](HWND& w, CaptionButton& b, WPARAM& c) {
             Mdi();
             w = doc;
             ShowWindow(w, SW_SHOWMAXIMIZED);
             b = CaptionButton::Close, c = SC_CLOSE;
         }},
        {"a top-level window's minimise box, another window active",
         [](HWND& w, CaptionButton& b, WPARAM& c) {
             w = Top(WS_OVERLAPPEDWINDOW, "Window", 100, 100);
             Top(WS_OVERLAPPEDWINDOW, "Elsewhere", 500, 350);
             b = CaptionButton::Minimize, c = SC_MINIMIZE;
         }},
        {"a dialog's close box, another window active",
         [](HWND& w, CaptionButton& b, WPARAM& c) {
             w = Top(WS_POPUP | WS_CAPTION | WS_SYSMENU, "Dialog", 100, 100);
             Top(WS_OVERLAPPEDWINDOW, "Elsewhere", 500, 350);
             b = CaptionButton::Close, c = SC_CLOSE;
         }},
        {"the active dialog's close box",
         [](HWND& w, CaptionButton& b, WPARAM& c) {
             w = Top(WS_POPUP | WS_CAPTION | WS_SYSMENU, "Dialog", 100, 100);
             b = CaptionButton::Close, c = SC_CLOSE;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wstest::ClearWindowSystem();
        g_client = nullptr;
        Register("Top", 0, &TopProc);
        Register("Doc", CS_DBLCLKS, &DocProc);
        Register("Frame", 0, &FrameProc);
        // The next click's witness: a window of its own, away from the others, made first so
        // that the case's windows are active as it says.
        HWND witness = Top(WS_POPUP | WS_CAPTION | WS_SYSMENU, "Witness", 700, 20);
        SetWindowPos(witness, nullptr, 700, 20, 200, 80, SWP_NOZORDER | SWP_NOACTIVATE);
        HWND w = nullptr;
        CaptionButton button = CaptionButton::None;
        WPARAM command = 0;
        c.make(w, button, command);
        Drain();
        g_seen.clear();
        const RECT r = platform::CaptionButtonRect(w, button);
        ASSERT_LT(r.left, r.right);
        Tap(Middle(r));
        Drain();
        EXPECT_FALSE(g_releaseWaiting) << "the release was never taken";
        EXPECT_EQ(Commands(w), std::vector<WPARAM>{command});
        EXPECT_EQ(platform::PressedCaptionButton(), CaptionButton::None) << "a press is still held";
        g_seen.clear();
        Tap(Middle(platform::CaptionButtonRect(witness, CaptionButton::Close)));
        Drain();
        EXPECT_EQ(Commands(witness), std::vector<WPARAM>{SC_CLOSE}) << "the next click did nothing";
        wstest::ClearWindowSystem();
        if (menuBar) DestroyMenu(menuBar);
        menuBar = nullptr;
        frame = doc = nullptr;
    }
}

// A press held on a caption button whose release never reached the program (let go outside it)
// ends unsent at the next press, which is a click of its own: its release is not taken for the
// old press's.
TEST_F(Captions, APressWhoseReleaseNeverCameEndsAtTheNextPress) {
    HWND w = Top(WS_OVERLAPPEDWINDOW, "Window", 100, 100);
    HWND other = Top(WS_OVERLAPPEDWINDOW, "Other", 500, 350);
    const POINT button = Middle(platform::CaptionButtonRect(w, CaptionButton::Maximize));
    platform::InjectMouseMove(button.x, button.y);
    platform::InjectMouseButton(platform::MouseButton::Left, true, button.x, button.y);
    ASSERT_EQ(platform::PressedCaptionButton(), CaptionButton::Maximize);
    // The button's release was lost; the next click is in another window's client area.
    RECT client;
    GetClientRect(other, &client);
    POINT inside{client.right / 2, client.bottom / 2};
    ClientToScreen(other, &inside);
    wstest::Click(inside);
    Drain();
    EXPECT_EQ(platform::PressedCaptionButton(), CaptionButton::None);
    EXPECT_EQ(g_clientReleases, 1) << "the click's release was swallowed";
    EXPECT_TRUE(Commands(w).empty());
    EXPECT_FALSE(IsZoomed(w));
}

// A press forgotten with the rest of the input (its release never came; the input was reset)
// lets its button come up on the screen: the display is told the screen changed.
TEST_F(Captions, AForgottenPressLetsItsButtonComeUpOnTheScreen) {
    HWND w = Top(WS_OVERLAPPEDWINDOW, "Window", 100, 100);
    const POINT button = Middle(platform::CaptionButtonRect(w, CaptionButton::Maximize));
    platform::InjectMouseMove(button.x, button.y);
    platform::InjectMouseButton(platform::MouseButton::Left, true, button.x, button.y);
    Drain();
    ASSERT_EQ(platform::PressedCaptionButton(), CaptionButton::Maximize);
    int changes = 0;
    class Counting final : public platform::Backend {
    public:
        explicit Counting(int& changes_) : changes(changes_) {}
        const char* Name() const override { return "counting-test"; }
        bool PollInput() override { return false; }
        void ScreenChanged() override { ++changes; }
        int& changes;
    };
    platform::SetBackend(std::make_unique<Counting>(changes));
    platform::ResetInput();
    EXPECT_EQ(platform::PressedCaptionButton(), CaptionButton::None);
    EXPECT_GE(changes, 1) << "the button is still drawn pressed";
    platform::SetBackend(platform::MakeHeadlessBackend());
}

// A maximised child without a system menu has no buttons: none in its frame's menu bar, where a
// click does nothing of a button.
TEST_F(Captions, AMaximisedChildWithoutASystemMenuShowsNoButtonsInTheMenuBar) {
    Mdi();
    const RECT bar = platform::MenuBarScreenRect(frame);
    const COLORREF plain = platform::ScreenPixel(bar.right - 30, bar.top + 6);
    SetWindowLongPtrA(doc, GWL_STYLE, GetWindowLongPtrA(doc, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_SYSMENU));
    ShowWindow(doc, SW_SHOWMAXIMIZED);
    Drain();
    ASSERT_TRUE(IsZoomed(doc));
    EXPECT_EQ(platform::detail::MaximizedChildShownIn(frame), nullptr);
    for (CaptionButton b : {CaptionButton::Minimize, CaptionButton::Maximize, CaptionButton::Close}) {
        const RECT r = platform::CaptionButtonRect(doc, b);
        EXPECT_GE(r.left, r.right) << static_cast<int>(b);
    }
    // Where the close box would stand the menu bar shows as it does without a child maximised.
    for (int x = bar.right - 2 - platform::kCaptionButtonWidth; x < bar.right - 2; ++x)
        EXPECT_EQ(platform::ScreenPixel(x, bar.top + 6), plain) << x;
    const platform::detail::CaptionHit hit = platform::detail::CaptionButtonAt(POINT{bar.right - 10, bar.top + 6});
    EXPECT_EQ(hit.button, CaptionButton::None);
}

// Tile Vertical, Tile Horizontal and Cascade leave the row of minimised children's bars free:
// the restored children are laid out above it, and each bar still shows and takes its clicks.
TEST_F(Captions, ArrangingTheWindowsLeavesTheMinimisedBarsFree) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM how;
    } cases[] = {
        {"Tile Vertical", WM_MDITILE, MDITILE_VERTICAL | MDITILE_SKIPDISABLED},
        {"Tile Horizontal", WM_MDITILE, MDITILE_HORIZONTAL | MDITILE_SKIPDISABLED},
        {"Tile Vertical, disabled windows too", WM_MDITILE, MDITILE_VERTICAL},
        {"Cascade", WM_MDICASCADE, MDITILE_SKIPDISABLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wstest::ClearWindowSystem();
        g_client = nullptr;
        Register("Top", 0, &TopProc);
        Register("Doc", CS_DBLCLKS, &DocProc);
        Register("Frame", 0, &FrameProc);
        Mdi();
        HWND second = NewDoc("Second", 40, 40);
        HWND third = NewDoc("Third", 60, 60);
        HWND fourth = NewDoc("Fourth", 80, 80);
        ShowWindow(third, SW_MINIMIZE);
        ShowWindow(fourth, SW_MINIMIZE);
        // A bar moved away from the bottom goes back to the row when the windows are arranged.
        SetWindowPos(fourth, nullptr, 200, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Drain();
        SendMessageA(g_client, c.message, c.how, 0);
        Drain();
        RECT client;
        GetClientRect(g_client, &client);
        POINT origin{0, 0};
        ClientToScreen(g_client, &origin);
        const RECT bars[] = {platform::ShownWindowRect(third), platform::ShownWindowRect(fourth)};
        for (const RECT& bar : bars) {
            EXPECT_EQ(bar.bottom, origin.y + client.bottom);
            EXPECT_EQ(WindowFromPoint(Middle(bar)), bar.left == bars[0].left ? third : fourth) << "a bar is covered";
        }
        for (HWND w : {doc, second}) {
            RECT r;
            GetWindowRect(w, &r);
            EXPECT_LE(r.bottom, bars[0].top) << "a window stands over the bars";
            EXPECT_GE(r.top, origin.y);
            EXPECT_GT(r.bottom - r.top, 0);
        }
        if (c.message == WM_MDITILE) {
            // The windows share the whole area above the bars.
            RECT a, b;
            GetWindowRect(doc, &a);
            GetWindowRect(second, &b);
            const bool vertical = !(c.how & MDITILE_HORIZONTAL);
            EXPECT_EQ(vertical ? std::max(a.bottom, b.bottom) : std::max(a.right, b.right),
                      vertical ? bars[0].top : origin.x + client.right);
        }
        wstest::ClearWindowSystem();
        DestroyMenu(menuBar);
        menuBar = nullptr;
    }
}

} // namespace
