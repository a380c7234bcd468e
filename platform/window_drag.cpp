// Windows moved by their captions and sized by their borders. Invariant: while a drag is held its
// window is live and takes input; everything else drops it.
#include "platform/window_drag.h"

#include "platform/caption.h"
#include "platform/registry.h"
#include "platform/window_record.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Drag {
    HWND window = nullptr;
    int kind = 0;    // kDragMove or a WMSZ_* value
    POINT grab{};    // the press, on the screen
    RECT start{};    // the window's rectangle at the press, in its parent's coordinates
    // A window may keep its place in the settings at every step; the file is written once, when
    // the drag ends, however it ends (let go last, so that the drag is over by then).
    RegistryWriteHold settings;
};

Drag& D() {
    static Drag d;
    return d;
}

// The Escape whose press ended a drag: its release is the drag's too.
bool& EscapeHeld() {
    static bool held = false;
    return held;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)); }
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Where the window's rectangle is measured from on the screen: its parent's client origin.
POINT ParentOrigin(HWND hwnd) {
    if ((StyleOf(hwnd) & WS_CHILD) && GetParent(hwnd)) return detail::ClientOrigin(GetParent(hwnd));
    return POINT{0, 0};
}

// The window nothing owns at the end of a top-level window's owners: the frame it belongs to.
HWND OwningFrame(HWND hwnd) {
    HWND w = GetWindow(hwnd, GW_OWNER);
    // Owner chains are short; the bound only keeps a damaged one from being walked for ever.
    for (int n = 0; w && n < 64; ++n) {
        while (w && (StyleOf(w) & WS_CHILD)) w = GetParent(w);
        if (!w) break;
        const HWND next = GetWindow(w, GW_OWNER);
        if (!next) return w;
        w = next;
    }
    return w;
}

// The rectangle a drag makes of the window's own at the pointer.
RECT Dragged(const Drag& d, POINT p) {
    const RECT area = DragArea(d.window);
    const int width = d.start.right - d.start.left, height = d.start.bottom - d.start.top;
    if (d.kind == kDragMove) {
        const int f = detail::FrameInset(StyleOf(d.window));
        const int kept = std::min(width, kCaptionKeptInside);
        int left = d.start.left + (p.x - d.grab.x), top = d.start.top + (p.y - d.grab.y);
        left = std::max<int>(area.left - width + kept, std::min<int>(left, area.right - kept));
        top = std::max<int>(area.top, std::min<int>(top, area.bottom - f - kCaptionHeight));
        return RECT{left, top, left + width, top + height};
    }
    // An edge follows the pointer while the pointer stays in the area.
    const POINT o = ParentOrigin(d.window);
    const POINT at{std::clamp<LONG>(p.x - o.x, area.left, std::max(area.left, area.right - 1)),
                   std::clamp<LONG>(p.y - o.y, area.top, std::max(area.top, area.bottom - 1))};
    const int dx = at.x - (d.grab.x - o.x), dy = at.y - (d.grab.y - o.y);
    const auto edge = static_cast<WPARAM>(d.kind);
    const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    const bool top = edge >= WMSZ_TOP && edge <= WMSZ_TOPRIGHT;
    const bool bottom = edge >= WMSZ_BOTTOM;
    const SIZE smallest = detail::SmallestSizedWindow(StyleOf(d.window));
    const int minWidth = std::min<int>(width, smallest.cx);
    const int minHeight = std::min<int>(height, smallest.cy);
    RECT r = d.start;
    if (left) r.left = std::min<int>(d.start.left + dx, r.right - minWidth);
    if (right) r.right = std::max<int>(d.start.right + dx, r.left + minWidth);
    if (top) r.top = std::min<int>(d.start.top + dy, r.bottom - minHeight);
    if (bottom) r.bottom = std::max<int>(d.start.bottom + dy, r.top + minHeight);
    return r;
}

// The windows shown in front of a window, on the screen: its siblings before it, and those of
// each window it lies inside (the windows standing over an MDI child's frame among them).
std::vector<RECT> WindowsInFront(HWND hwnd) {
    std::vector<RECT> out;
    for (HWND x = hwnd; x && IsWindow(x);) {
        for (HWND s = GetWindow(x, GW_HWNDPREV); s; s = GetWindow(s, GW_HWNDPREV))
            if (IsWindowVisible(s)) out.push_back(ShownWindowRect(s));
        if (!(StyleOf(x) & WS_CHILD)) break;
        x = GetParent(x);
    }
    return out;
}

// The widest stretch of the window's caption, clear of its buttons, inside the area and under no
// window in front of it, were the window moved by (dx, dy) on the screen: what a person can take
// it by again.
int ReachableCaption(HWND hwnd, const RECT& area, int dx, int dy) {
    const RECT bar = detail::CaptionGripRect(hwnd);
    if (bar.right <= bar.left) return 0;
    const POINT o = ParentOrigin(hwnd);
    const int from = std::max<int>(bar.left + dx, area.left + o.x), to = std::min<int>(bar.right + dx, area.right + o.x);
    const int top = bar.top + dy, bottom = bar.bottom + dy;
    if (from >= to || top < area.top + o.y || bottom > area.bottom + o.y) return 0;
    std::vector<std::pair<int, int>> covered;
    for (const RECT& c : WindowsInFront(hwnd))
        if (c.top < bottom && top < c.bottom && c.left < to && from < c.right) covered.emplace_back(c.left, c.right);
    return detail::WidestUncovered(from, to, std::move(covered));
}

void Step(POINT p) {
    Drag& d = D();
    RECT r = Dragged(d, p);
    RECT now{};
    GetWindowRect(d.window, &now);
    const POINT o = ParentOrigin(d.window);
    const RECT current{now.left - o.x, now.top - o.y, now.right - o.x, now.bottom - o.y};
    if (d.kind == kDragMove) {
        // A place where the caption could not be taken again (under the running commentary
        // standing over the frame) is not taken: the window slides along what it meets, or
        // stays. One already as badly placed may go on moving.
        const RECT area = DragArea(d.window);
        const int already = ReachableCaption(d.window, area, 0, 0);
        const auto reachable = [&](LONG left, LONG top) {
            const int run = ReachableCaption(d.window, area, left - current.left, top - current.top);
            return run >= kCaptionReachable || run >= already;
        };
        // The farthest place on the way from one place toward another that leaves the caption
        // to be taken (the pointer may have gone far in one move).
        const auto farthest = [&](POINT from, POINT toward) {
            if (reachable(toward.x, toward.y)) return toward;
            // Screen coordinates are small, so the products below stay well within 64 bits.
            const std::int64_t length = std::max(std::abs(toward.x - from.x), std::abs(toward.y - from.y));
            const auto along = [&](std::int64_t step) {
                return POINT{static_cast<LONG>(from.x + (toward.x - from.x) * step / length),
                             static_cast<LONG>(from.y + (toward.y - from.y) * step / length)};
            };
            std::int64_t lo = 0, hi = length;
            while (hi - lo > 1) {
                const std::int64_t mid = (lo + hi) / 2;
                const POINT at = along(mid);
                if (reachable(at.x, at.y))
                    lo = mid;
                else
                    hi = mid;
            }
            return length ? along(lo) : from;
        };
        // As far as it goes, then sliding along what it met, across and down.
        POINT to = farthest(POINT{current.left, current.top}, POINT{r.left, r.top});
        to = farthest(to, POINT{r.left, to.y});
        to = farthest(to, POINT{to.x, r.top});
        if (to.x != current.left || to.y != current.top)
            SetWindowPos(d.window, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    if (r.left == current.left && r.top == current.top && r.right == current.right && r.bottom == current.bottom) return;
    const HWND w = d.window;
    SendMessageA(w, WM_SIZING, static_cast<WPARAM>(d.kind), reinterpret_cast<LPARAM>(&r));
    if (!IsWindow(w)) return;
    SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

RECT DragArea(HWND hwnd) {
    if (!IsWindow(hwnd)) return RECT{};
    if (StyleOf(hwnd) & WS_CHILD) {
        RECT c{};
        if (!GetParent(hwnd) || !GetClientRect(GetParent(hwnd), &c)) return RECT{};
        return c;
    }
    const HWND frame = OwningFrame(hwnd);
    if (!frame) return RECT{};
    const SIZE screen = GetScreenSize();
    RECT area{0, 0, screen.cx, screen.cy};
    if (IsWindowVisible(frame) && !IsIconic(frame)) {
        const RECT f = ShownWindowRect(frame);
        area = RECT{std::max<LONG>(f.left, 0), std::max<LONG>(f.top, 0), std::min<LONG>(f.right, screen.cx),
                    std::min<LONG>(f.bottom, screen.cy)};
        if (area.left >= area.right || area.top >= area.bottom) area = RECT{0, 0, screen.cx, screen.cy};
    }
    return area;
}

int DragKindAt(HWND hwnd, POINT p) {
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd) || IsIconic(hwnd) || IsZoomed(hwnd)) return 0;
    const RECT area = DragArea(hwnd);
    if (area.left >= area.right || area.top >= area.bottom) return 0;
    const DWORD style = StyleOf(hwnd);
    RECT w{};
    GetWindowRect(hwnd, &w);
    if (!Inside(w, p)) return 0;
    if (style & WS_THICKFRAME) {
        const int f = detail::FrameInset(style);
        const bool onLeft = p.x < w.left + f, onRight = p.x >= w.right - f;
        const bool onTop = p.y < w.top + f, onBottom = p.y >= w.bottom - f;
        if (onLeft || onRight || onTop || onBottom) {
            // A corner reaches a little way along both of its edges.
            const bool left = onLeft || ((onTop || onBottom) && p.x < w.left + kSizingCorner);
            const bool right = onRight || ((onTop || onBottom) && p.x >= w.right - kSizingCorner);
            const bool top = onTop || ((onLeft || onRight) && p.y < w.top + kSizingCorner);
            const bool bottom = onBottom || ((onLeft || onRight) && p.y >= w.bottom - kSizingCorner);
            const WPARAM vertical = top ? WMSZ_TOP : bottom ? WMSZ_BOTTOM : 0;
            return static_cast<int>(vertical + (left ? WMSZ_LEFT : right ? WMSZ_RIGHT : 0));
        }
    }
    if (!detail::OnCaption(hwnd, p)) return 0;
    for (CaptionButton b : {CaptionButton::Close, CaptionButton::Maximize, CaptionButton::Minimize})
        if (Inside(CaptionButtonRect(hwnd, b), p)) return 0;
    return kDragMove;
}

HWND DraggedWindow() { return D().window; }

namespace detail {

bool BeginWindowDrag(POINT screen) {
    D() = Drag{};
    if (GetCapture()) return false;
    bool client = true;
    const HWND w = HitTest(screen, &client);
    if (!w || client || !TakesInput(w)) return false;
    const int kind = DragKindAt(w, screen);
    if (!kind) return false;
    RECT r{};
    GetWindowRect(w, &r);
    const POINT o = ParentOrigin(w);
    D() = Drag{w, kind, screen, RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y}, HoldRegistryWrites()};
    return true;
}

bool WindowDragMove(POINT screen) {
    Drag& d = D();
    if (!d.window) return false;
    // A window that has stopped taking input, or been maximised or minimised (the second press
    // of a double click on its caption), is left where it is.
    if (!IsWindow(d.window) || !TakesInput(d.window) || IsIconic(d.window) || IsZoomed(d.window)) {
        d = Drag{};
        return false;
    }
    Step(screen);
    return true;
}

bool EndWindowDrag(POINT screen) {
    if (!WindowDragMove(screen)) return false;
    D() = Drag{};
    return true;
}

bool WindowDragKey(int virtualKey, bool down) {
    constexpr int kEscape = 0x1B;
    if (virtualKey != kEscape) return false;
    if (!down) {
        const bool ours = EscapeHeld();
        EscapeHeld() = false;
        return ours;
    }
    const Drag d = D();
    EscapeHeld() = false;
    if (!d.window) return false;
    D() = Drag{};
    EscapeHeld() = true;
    // Put back as it was at the press; a window that went meanwhile is simply let go.
    if (IsWindow(d.window))
        SetWindowPos(d.window, nullptr, d.start.left, d.start.top, d.start.right - d.start.left, d.start.bottom - d.start.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (d.kind == kDragMove ? SWP_NOSIZE : 0u));
    return true;
}

void WindowDragEnds(HWND hwnd) {
    Drag& d = D();
    for (HWND w = d.window; w && IsWindow(w); w = (StyleOf(w) & WS_CHILD) ? GetParent(w) : nullptr)
        if (w == hwnd) {
            d = Drag{};
            return;
        }
}

void ForgetWindowDrag() { D() = Drag{}; }

} // namespace detail
} // namespace platform
