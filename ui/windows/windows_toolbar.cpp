/*
 * Draws a strip of tiled art with buttons on it and runs the tool-tip popup. EnableToolTip is the
 * centre of the tip logic: it captures the mouse, creates the popup and sets its text, and
 * TipWindowProc answers that text message by sizing, showing and painting the window. Three flags
 * carry the state: tipShown_ means tips are switched on, tipWindowNeeded_ that the popup must be
 * created before the next text, and tipsKilled_ that tips are held off until the pointer moves
 * within the bar.
 */
#include "ui/windows/windows_toolbar.h"

#include "core/assertion.h"
#include "ui/button.h"
#include "ui/windows/win_app.h"
#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kSaveBits = 0x0800;  // CS_SAVEBITS
// The system's cursor height and border sizes.
constexpr int kCursorHeight = 32;
constexpr int kBorder = 1;
constexpr const char* kOutOfResources = "Out of resources. Please close some applications and try again.";

// What the popup shows, in a buffer of 40 bytes as the tips have always had.
char g_shownText[40] = {};
// The tip font, shared by every popup alive.
HFONT g_tipFont = nullptr;
// Counts the live popups: the first creates the font and the last one destroyed deletes it.
int g_tipFontUsers = 0;

// The walk starts at the parent, so a window is not its own descendant and callers test for
// equality separately. A null window gives false.
bool IsDescendant(HWND ancestor, HWND w) {
    for (HWND p = w ? GetParent(w) : nullptr; p; p = GetParent(p))
        if (p == ancestor) return true;
    return false;
}

// The shown text's extent in the tip font.
SIZE TipExtent(HWND hwnd) {
    RECT r{0, 0, 0, 0};
    HDC dc = GetDC(hwnd);
    const HGDIOBJ old = SelectObject(dc, g_tipFont);
    // DT_CALCRECT draws nothing and only grows the rectangle to the text's size, which is why the
    // tip font must be selected first.
    DrawTextA(dc, g_shownText, -1, &r, DT_CALCRECT | DT_LEFT | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void PaintTip(HWND hwnd) {
    if (!g_tipFont) return;
    RECT client;
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    const HGDIOBJ old = SelectObject(dc, g_tipFont);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, PALETTEINDEX(NearestPaletteIndex(RGB(250, 250, 100), 0)));
    SetTextColor(dc, PALETTEINDEX(NearestPaletteIndex(RGB(0, 0, 0), 0)));
    // ETO_OPAQUE fills the whole client area with the background colour along with the text, so no
    // separate erase is needed.
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &client, g_shownText, static_cast<UINT>(std::strlen(g_shownText)), nullptr);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
}

} // namespace

WindowsToolbar::WindowsToolbar(const char* artLibrary, HWND parent, const char* name)
    : Window(Point(), Dim(), nullptr, name ? name : "Unnamed Toolbar"), Toolbar(this),
      WindowsWindow(Point(), Dim(), nullptr, nullptr, nullptr, name ? name : "Unnamed Toolbar"), art_(artLibrary) {
    if (Bitmap* mirror = art_.GetBitmapInSection("Mirror #1")) {
        height_ = mirror->GetHeight();
        art_.UnlockBitmapInSection("Mirror #1");
    }
    // The pointer is passed as a WindowsWindow address because the type is lost on the way through
    // the creation parameter.
    CreateWindowExA(0, "GenericWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kWindowId)), InstanceHandle,
                    static_cast<void*>(static_cast<WindowsWindow*>(this)));
    if (!RegisterTipClass()) AssertFail(kOutOfResources, "WINTBAR", __LINE__);
}

WindowsToolbar::~WindowsToolbar() {
    // The popup was created with this window as its owner, so it goes first, while handle_ is
    // still valid.
    DestroyTip();
    if (tipShown_ && GetCaptor() == this) ReleaseMouse();
    // The buttons are tiles of this window: they go while the window still stands.
    for (Button* b : buttons_) delete b;
    buttons_.clear();
    const HWND own = handle_;
    UnbindHandle();
    if (own && IsWindow(own)) DestroyWindow(own);
    handle_ = nullptr;
}

// The class is registered once per instance; a later toolbar finds it by name and returns at once.
// Otherwise it is derived from "GenericWindow", which is why that class is registered first.
bool WindowsToolbar::RegisterTipClass() {
    WNDCLASSA wc;
    if (GetClassInfoA(InstanceHandle, "ToolTipWin", &wc)) return true;
    WindowsWindow::RegisterWindowClass();
    if (!GetClassInfoA(InstanceHandle, "GenericWindow", &wc)) return false;
    wc.lpfnWndProc = &WindowsToolbar::TipWindowProc;
    wc.lpszClassName = "ToolTipWin";
    wc.hbrBackground = nullptr;  // the popup paints all of itself
    wc.style = kSaveBits;
    wc.cbWndExtra = 0;
    return RegisterClassA(&wc) != 0;
}

std::string WindowsToolbar::ShownTipText() { return g_shownText; }

LRESULT WindowsToolbar::TipWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The height works out as 8 * 96 / 72, rounded to 11; the minus sign asks for a character
        // height of 11 pixels rather than a cell height.
        if (g_tipFontUsers++ == 0)
            g_tipFont = CreateFontA(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        return 0;
    case WM_DESTROY:
        if (g_tipFontUsers > 0 && --g_tipFontUsers == 0) {
            DeleteObject(g_tipFont);
            g_tipFont = nullptr;
            g_shownText[0] = 0;
        }
        return 0;
    case WM_SETTEXT: {
        // A longer tip is cut rather than written past the buffer.
        const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // A blank goes on either side: "Save" is stored as " Save ". That takes n + 3 bytes with
        // the terminator, so kMaxTipLength must not exceed 37 for the 40-byte buffer.
        const std::size_t n = std::min(std::strlen(text), kMaxTipLength);
        g_shownText[0] = ' ';
        std::memcpy(g_shownText + 1, text, n);
        g_shownText[n + 1] = ' ';
        g_shownText[n + 2] = 0;
        DefWindowProcA(hwnd, message, wParam, lParam);
        const SIZE extent = g_tipFont ? TipExtent(hwnd) : SIZE{0, 0};
        // The popup has a one-pixel border outside its client area, so a text of 60 by 13 needs a
        // window of 62 by 15.
        SetWindowPos(hwnd, nullptr, 0, 0, extent.cx + 2 * kBorder, extent.cy + 2 * kBorder,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Shows the popup without activating it, so the keyboard focus stays where it was.
        ShowWindow(hwnd, SW_SHOWNA);
        PaintTip(hwnd);
        return TRUE;
    }
    case WM_ERASEBKGND: PaintTip(hwnd); return 1;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void WindowsToolbar::Connect() {
    Toolbar::RegisterNamedHandler("System Key Pressed", &WindowsToolbar::OnKill);
    Toolbar::RegisterNamedHandler("ToolTipKill", &WindowsToolbar::OnKill);
    Toolbar::Connect();
}

ContainerBase* WindowsToolbar::OnKill(Component* receiver, BusMessage, ContainerBase*) {
    WindowsToolbar* self;
    if (!BusReceiver(receiver, self, "WINTBAR", __LINE__)) return nullptr;
    self->KillToolTips();
    return nullptr;
}

void WindowsToolbar::DestroyTip() {
    if (tipWindow_) {
        // Windows destroys an owned popup together with its owner, so the stored handle may
        // already be dead.
        if (IsWindow(tipWindow_)) DestroyWindow(tipWindow_);
        tipWindow_ = nullptr;
    }
    tipWindowNeeded_ = 1;
}

bool WindowsToolbar::FocusIsOurs() const {
    // GetFocus returns null when another thread's window has the focus, so no tips start while the
    // user works in another program.
    const HWND focus = GetFocus();
    return focus && (focus == MainWindowHandle || IsDescendant(MainWindowHandle, focus));
}

std::int16_t WindowsToolbar::SetToolTipText(const std::string& text) {
    tipText_ = text;
    // With tips already on, the popup takes the new text at once; otherwise the text waits for the
    // next EnableToolTip(1).
    if (tipShown_) EnableToolTip(1);
    return 0;
}

bool WindowsToolbar::PointerOverBar() const {
    POINT pt;
    GetCursorPos(&pt);
    const HWND under = WindowFromPoint(pt);
    return under && (under == handle_ || IsDescendant(handle_, under));
}

std::int16_t WindowsToolbar::EnableToolTip(std::int16_t on) {
    if (tipsKilled_) return 0;
    // A rest is timed from the last move the buttons saw; a pointer that went on to a window which
    // is no part of the toolbar's (the running commentary) sent them none, and must find no tip.
    if (on && !PointerOverBar()) on = 0;
    if (on) {
        // The first rest switches the tips on; a rest while they are on shows the popup.
        if (!tipShown_) {
            if (!FocusIsOurs()) return 0;
            tipShown_ = 1;
            tipWindowNeeded_ = 1;
            // Capture keeps mouse messages coming after the pointer leaves the bar, so the tip can
            // be taken down. A capture already held is left alone.
            if (!GetCaptor()) Display::CaptureMouse();
            EnableMouseEvent(kMouseMove);
        }
        if (tipWindowNeeded_) {
            POINT pt;
            GetCursorPos(&pt);
            // This gives 18, so a pointer at (100, 50) puts the popup at (96, 68), below the
            // cursor image and slightly to its left.
            const int h = kCursorHeight / 2 + 2;
            tipWindow_ = CreateWindowExA(0, "ToolTipWin", "Tip", WS_POPUP | WS_BORDER, pt.x - h / 4, pt.y + h, 0, 0,
                                         handle_, nullptr, InstanceHandle, nullptr);
            // Without the class no tip can show; the toolbar goes on without.
            if (!tipWindow_) return 0;
            tipWindowNeeded_ = 0;
        }
        // Sends WM_SETTEXT to TipWindowProc, which formats the text, resizes the popup and makes
        // it visible.
        SetWindowTextA(tipWindow_, tipText_.c_str());
    } else if (tipShown_) {
        DestroyTip();
        // While the pointer is still over the bar, only the popup goes and tips stay on, so the
        // next rest shows one without the focus test. Off the bar, the capture and the move events
        // are given up too.
        if (!PointerOverBar()) {
            if (GetCaptor() == this) ReleaseMouse();
            tipShown_ = 0;
            DisableMouseEvent(kMouseMove);
        }
    }
    return 0;
}

// After this EnableToolTip returns at once, until TrackMouse sees the pointer at a new point
// inside the bar. Does nothing when tips are not on.
void WindowsToolbar::KillToolTips() {
    if (!tipShown_ || tipsKilled_) return;
    if (GetCaptor() == this) ReleaseMouse();
    tipShown_ = 0;
    tipsKilled_ = 1;
    DestroyTip();
}

// Unlike KillToolTips this leaves tipsKilled_ alone, so the next rest over the bar can switch tips
// on again.
void WindowsToolbar::OnCaptureLost() {
    DestroyTip();
    if (GetCaptor() == this) ReleaseMouse();
    if (!tipShown_) return;
    tipShown_ = 0;
    DisableMouseEvent(kMouseMove);
}

// Windows can send a mouse move without any movement; comparing with last_ keeps such a message
// from reviving tips that were just killed.
void WindowsToolbar::TrackMouse(const Point& p) {
    const Box box(0, 0, Bitmap::GetWidth(), Bitmap::GetHeight());
    if (!box.Contains(p))
        EnableToolTip(0);
    else if (!(p == last_))
        tipsKilled_ = 0;
    last_ = p;
}

void WindowsToolbar::DrawBackground() {
    Bitmap* a = art_.GetBitmapInSection("Mirror #1");
    Bitmap* b = art_.GetBitmapInSection("Mirror #2");
    const int step = a ? a->GetWidth() : 0;
    // Art of no width would never cover the strip.
    if (step > 0)
        for (int x = 0; x < Bitmap::GetWidth(); x += step) {
            // With an odd step the parity of x alternates: a width of 25 gives 0, 25, 50 and so
            // Mirror #2, #1, #2. An even step keeps x even and draws Mirror #2 throughout.
            Bitmap* image = x % 2 == 0 ? b : a;
            if (image) DrawAll(Point(x, 0), *image, 1);
        }
    if (a) art_.UnlockBitmapInSection("Mirror #1");
    if (b) art_.UnlockBitmapInSection("Mirror #2");
}

LRESULT WindowsToolbar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        if (IsIconic(handle_)) return 1;
        // The background covers the full strip, so the buttons are redrawn after it, and Update
        // follows once both are in place. Returning 1 tells Windows that the erasing is done.
        DrawBackground();
        for (Button* b : buttons_) b->Redraw();
        Update();
        return 1;
    }
    return WindowsWindow::WindowProc(message, wParam, lParam);
}
