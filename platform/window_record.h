#pragma once
// Inside the window system (platform only): the records behind window handles. Invariants:
// a live window is in exactly one z-order list (its parent's children, or the top-level list),
// front first; every window in a list is live; `extra` has the class's cbWndExtra bytes.
#include "platform/window.h"

#include <string>
#include <vector>

struct ClassRecord {
    std::string name;
    std::string menuName;
    WNDCLASSA wc{};
};

struct WindowRecord {
    ClassRecord* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;
    RECT rect{};     // window rectangle in the parent's client coordinates (screen for top level)
    RECT restore{};  // rectangle to go back to from minimised or maximised
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;  // front first
    std::vector<BYTE> extra;
    HMENU menu = nullptr;
    UINT_PTR id = 0;
    bool minimized = false;
    bool maximized = false;
    // Minimised from maximised: restoring it maximises it again.
    bool restoreMaximized = false;
    bool needsPaint = false;
    bool needsErase = false;
    bool inPaint = false;
    // A top-level window's last focused window (itself or a descendant): the keys go back to it
    // when the window is active again (a modal dialog or box over it ended, a click on it).
    HWND lastFocus = nullptr;
    // Client pixels (palette indices), top row first.
    std::vector<BYTE> surface;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
};

namespace platform::detail {

// A window's place and size are kept where the desktops keep them: each coordinate within
// -32768..32767 and each size within 0..32767, whatever a caller (or a damaged saved placement)
// asks, so that a place plus a size, and the origins summed down a window's parents, are never
// beyond what a 32-bit coordinate holds.
constexpr long long kFarthestCoordinate = 32767;
inline int WindowCoordinate(long long v) {
    return static_cast<int>(v < -kFarthestCoordinate - 1 ? -kFarthestCoordinate - 1 : v > kFarthestCoordinate ? kFarthestCoordinate : v);
}
inline int WindowExtent(long long v) { return static_cast<int>(v < 0 ? 0 : v > kFarthestCoordinate ? kFarthestCoordinate : v); }
// A rectangle so kept: its corner moved into the range, its size cut to it.
inline RECT WindowRectangle(const RECT& r) {
    const int left = WindowCoordinate(r.left), top = WindowCoordinate(r.top);
    return RECT{left, top, left + WindowExtent(static_cast<long long>(r.right) - r.left),
                top + WindowExtent(static_cast<long long>(r.bottom) - r.top)};
}

bool IsLive(HWND hwnd);
// Non-client widths of a window: left, top, right, bottom.
RECT Insets(HWND hwnd);
// The top-level windows, front first.
std::vector<HWND>& TopLevel();
// The screen position of a window's client origin.
POINT ClientOrigin(HWND hwnd);
// Children and top level, front first, that contain a screen point, deepest last.
HWND HitTest(POINT screen, bool* clientArea);
// Whether input may reach the window: it is live, and neither it nor any window it lies inside
// is disabled (a modal window disables what it stands over; everything inside goes with it).
bool TakesInput(HWND hwnd);
// The front visible window that takes input among those `top` owns (at any depth): the modal
// window standing over a top-level window a modal window has disabled. Null when there is none.
HWND EnabledWindowOver(HWND top);
// Mouse messages, client and non-client, moves included: what reaches no window that does not
// take input.
bool IsMouseInput(UINT message);
// The window stops taking input (disabled, hidden or about to be destroyed), and every window
// inside it with it: the window holding the mouse among them hears WM_CANCELMODE and loses it
// (WM_CAPTURECHANGED), and the window the pointer's moves went to among them hears
// WM_MOUSELEAVE. So a press held there, or what the pointer resting there started, ends.
void InputEnds(HWND hwnd);
// The front modal window standing now that takes input (platform/modal.h), or null.
HWND FrontModalWindow();
// A top-level window made while modal windows stand: the front one holds it (disables it until
// it ends) unless the window stands above it, as the windows it owns do (platform/modal.h).
void HoldNewWindow(HWND hwnd);
// A window destroyed: no modal window gives it back (its handle may come again for another).
void ForgetHeldWindow(HWND hwnd);
// Tells the backend that something on the screen changed.
void ScreenChanged();
// Only the system palette's colours changed.
void PaletteChanged();
// Only the pixels of a window's client rectangle changed.
void WindowAreaChanged(HWND window, RECT client);
// A window's pixels to write into, without marking the whole screen changed (the writer says
// what it changed with WindowAreaChanged).
BYTE* WindowPixelsForAreaWrite(HWND hwnd, int* width, int* height);

} // namespace platform::detail
