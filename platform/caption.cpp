// Captions and their buttons: where they are, how they look, and what a click on them sends.
// Invariant: one geometry serves the drawing, the hit test and the press, so that a button is
// clicked exactly where it is drawn.
#include "platform/caption.h"

#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "platform/window_record.h"

#include <algorithm>

namespace platform {
namespace {

constexpr int kTitleHeight = 11;  // the caption's text: the system font, bold
constexpr int kButtonGap = 2;     // between the close box and the others, and at the bar's end
constexpr std::uint32_t kFace = 0xC0C0C0, kLight = 0xDFDFDF, kWhite = 0xFFFFFF, kShadow = 0x808080, kDark = 0x000000;

RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
RECT Shift(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)); }
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }
bool HasSizeButtons(DWORD style) { return (style & WS_SYSMENU) && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)); }

// The buttons laid out from the right end of a bar: the close box, then (after a gap) the
// maximise button and the minimise button beside it, each centred in the bar's height.
RECT ButtonIn(const RECT& bar, DWORD style, CaptionButton button) {
    if (!(style & WS_SYSMENU) || button == CaptionButton::None) return RECT{};
    const int top = bar.top + (bar.bottom - bar.top - kCaptionButtonHeight) / 2;
    int right = bar.right - kButtonGap;
    if (button != CaptionButton::Close) {
        if (!HasSizeButtons(style)) return RECT{};
        right -= kCaptionButtonWidth + kButtonGap;
        if (button == CaptionButton::Minimize) right -= kCaptionButtonWidth;
    }
    const RECT r{right - kCaptionButtonWidth, top, right, top + kCaptionButtonHeight};
    // A bar too short for the button shows none.
    return r.left >= bar.left ? r : RECT{};
}

// The left end of the buttons on a bar (its right end when it has none): where the title stops.
int ButtonsLeft(const RECT& bar, DWORD style) {
    int left = bar.right;
    for (CaptionButton b : {CaptionButton::Close, CaptionButton::Maximize, CaptionButton::Minimize}) {
        const RECT r = ButtonIn(bar, style, b);
        if (!Empty(r)) left = std::min<int>(left, r.left);
    }
    return left;
}

bool IsMaximizedMdiChild(HWND hwnd) {
    return IsWindow(hwnd) && (StyleOf(hwnd) & WS_CHILD) && IsZoomed(hwnd) && detail::IsMdiClient(GetParent(hwnd));
}

// The frame an MDI child's client lies in.
HWND FrameOf(HWND child) {
    const HWND client = GetParent(child);
    return client ? GetParent(client) : nullptr;
}

// The bar in the frame's menu bar that a maximised child's buttons are laid out in.
RECT MenuBarButtonsBar(HWND frame) {
    const RECT bar = MenuBarScreenRect(frame);
    return Empty(bar) ? RECT{} : RECT{bar.left, bar.top, bar.right, bar.bottom - 1};
}

// The press held on a button: its window and button, and whether the pointer is on it now.
struct Press {
    HWND window = nullptr;
    CaptionButton button = CaptionButton::None;
    bool over = false;
};

Press& P() {
    static Press p;
    return p;
}

// --- how the buttons look ---

struct Painter {
    std::uint32_t* px;
    int width, height;
    RECT clip;
    void Put(int x, int y, std::uint32_t colour) const {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) px[static_cast<std::size_t>(y) * width + x] = colour;
    }
    void Fill(const RECT& r, std::uint32_t colour) const {
        const RECT c = Intersect(r, clip);
        for (int y = c.top; y < c.bottom; ++y) std::fill_n(px + static_cast<std::size_t>(y) * width + c.left, c.right - c.left, colour);
    }
    // One-pixel edges: top and left in one colour, bottom and right in another.
    void Edge(const RECT& r, std::uint32_t topLeft, std::uint32_t bottomRight) const {
        for (int x = r.left; x < r.right; ++x) {
            Put(x, r.top, topLeft);
            Put(x, r.bottom - 1, bottomRight);
        }
        for (int y = r.top; y < r.bottom; ++y) {
            Put(r.left, y, topLeft);
            Put(r.right - 1, y, bottomRight);
        }
        Put(r.right - 1, r.top, bottomRight);
        Put(r.left, r.bottom - 1, bottomRight);
    }
};

enum class Glyph { Close, Minimize, Maximize, Restore };

// The glyph's pixels, from the button's top-left corner (x, y).
void DrawGlyph(const Painter& p, Glyph glyph, int x, int y, std::uint32_t ink) {
    const auto box = [&](int l, int t, int r, int b) {  // inclusive corners; the top edge doubled
        for (int i = l; i <= r; ++i) {
            p.Put(x + i, y + t, ink);
            p.Put(x + i, y + t + 1, ink);
            p.Put(x + i, y + b, ink);
        }
        for (int j = t; j <= b; ++j) {
            p.Put(x + l, y + j, ink);
            p.Put(x + r, y + j, ink);
        }
    };
    switch (glyph) {
    case Glyph::Close:
        // An X of two strokes two pixels wide, 8 by 7.
        for (int i = 0; i < 7; ++i) {
            p.Put(x + 4 + i, y + 3 + i, ink);
            p.Put(x + 5 + i, y + 3 + i, ink);
            p.Put(x + 10 - i, y + 3 + i, ink);
            p.Put(x + 11 - i, y + 3 + i, ink);
        }
        break;
    case Glyph::Minimize:
        for (int i = 4; i < 10; ++i) {
            p.Put(x + i, y + 9, ink);
            p.Put(x + i, y + 10, ink);
        }
        break;
    case Glyph::Maximize: box(3, 2, 11, 10); break;
    case Glyph::Restore:
        // A window behind a window.
        box(5, 2, 10, 7);
        p.Fill(RECT{x + 3, y + 5, x + 9, y + 11}, kFace);
        box(3, 5, 8, 10);
        break;
    }
}

void DrawButton(const Painter& p, const RECT& r, Glyph glyph, bool pressed, bool enabled) {
    p.Fill(r, kFace);
    const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (pressed) {
        p.Edge(r, kDark, kWhite);
        p.Edge(inner, kShadow, kLight);
    } else {
        p.Edge(r, kLight, kDark);
        p.Edge(inner, kWhite, kShadow);
    }
    const int d = pressed ? 1 : 0;
    if (enabled) {
        DrawGlyph(p, glyph, r.left + d, r.top + d, kDark);
    } else {
        // Engraved, as grey items are.
        DrawGlyph(p, glyph, r.left + 1, r.top + 1, kWhite);
        DrawGlyph(p, glyph, r.left, r.top, kShadow);
    }
}

Glyph GlyphOf(HWND hwnd, CaptionButton button) {
    switch (button) {
    case CaptionButton::Minimize: return IsIconic(hwnd) ? Glyph::Restore : Glyph::Minimize;
    case CaptionButton::Maximize: return IsZoomed(hwnd) ? Glyph::Restore : Glyph::Maximize;
    default: return Glyph::Close;
    }
}

// The buttons of `hwnd` laid out on `bar` (in the image's coordinates).
void DrawButtons(const Painter& p, HWND hwnd, const RECT& bar) {
    const DWORD style = StyleOf(hwnd);
    const Press& press = P();
    for (CaptionButton b : {CaptionButton::Minimize, CaptionButton::Maximize, CaptionButton::Close}) {
        const RECT r = ButtonIn(bar, style, b);
        if (Empty(r)) continue;
        const bool pressed = press.window == hwnd && press.button == b && press.over;
        DrawButton(p, r, GlyphOf(hwnd, b), pressed, CaptionButtonCommand(hwnd, b) != 0);
    }
}

} // namespace

RECT CaptionButtonRect(HWND hwnd, CaptionButton button) {
    if (!IsWindow(hwnd)) return RECT{};
    if (IsMaximizedMdiChild(hwnd)) {
        const HWND frame = FrameOf(hwnd);
        if (detail::MaximizedChildShownIn(frame) != hwnd) return RECT{};
        return ButtonIn(MenuBarButtonsBar(frame), StyleOf(hwnd), button);
    }
    return ButtonIn(detail::CaptionBarRect(hwnd), StyleOf(hwnd), button);
}

WPARAM CaptionButtonCommand(HWND hwnd, CaptionButton button) {
    if (!IsWindow(hwnd)) return 0;
    const DWORD style = StyleOf(hwnd);
    if (!(style & WS_SYSMENU) || !HasCaption(style)) return 0;
    switch (button) {
    case CaptionButton::Close: return SC_CLOSE;
    case CaptionButton::Minimize:
        if (!(style & WS_MINIMIZEBOX)) return 0;
        return IsIconic(hwnd) ? SC_RESTORE : SC_MINIMIZE;
    case CaptionButton::Maximize:
        if (!(style & WS_MAXIMIZEBOX)) return 0;
        return IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE;
    default: return 0;
    }
}

RECT ShownWindowRect(HWND hwnd) {
    RECT r{};
    if (!GetWindowRect(hwnd, &r)) return RECT{};
    if (!IsIconic(hwnd)) return r;
    const SIZE bar = MinimizedSize(hwnd);
    return RECT{r.left, r.top, r.left + bar.cx, r.top + bar.cy};
}

SIZE MinimizedSize(HWND hwnd) { return SIZE{kMinimizedWidth, kCaptionHeight + 2 * detail::FrameInset(StyleOf(hwnd))}; }

CaptionButton PressedCaptionButton(HWND* window) {
    const Press& p = P();
    const bool held = p.window && IsWindow(p.window);
    if (window) *window = held ? p.window : nullptr;
    return held ? p.button : CaptionButton::None;
}

namespace detail {

int FrameInset(DWORD style) {
    if (style & WS_THICKFRAME) return kFrameWidth;
    if (style & (WS_BORDER | WS_DLGFRAME)) return 1;
    return 0;
}

SIZE SmallestSizedWindow(DWORD style) {
    const int f = FrameInset(style);
    return SIZE{2 * f + 3 * kCaptionButtonWidth + 64, 2 * f + 2 * kCaptionHeight};
}

RECT CaptionGripRect(HWND hwnd) {
    RECT bar = CaptionBarRect(hwnd);
    if (bar.right <= bar.left) return bar;
    for (CaptionButton b : {CaptionButton::Close, CaptionButton::Maximize, CaptionButton::Minimize}) {
        const RECT r = CaptionButtonRect(hwnd, b);
        if (r.right > r.left) bar.right = std::min(bar.right, r.left);
    }
    return bar;
}

int WidestUncovered(int from, int to, std::vector<std::pair<int, int>> covered) {
    std::sort(covered.begin(), covered.end());
    int best = 0, at = from;
    for (const auto& [left, right] : covered) {
        if (left > at) best = std::max(best, std::min(left, to) - at);
        at = std::max(at, right);
        if (at >= to) break;
    }
    if (at < to) best = std::max(best, to - at);
    return best;
}

RECT CaptionBarRect(HWND hwnd) {
    if (!IsWindow(hwnd) || !HasCaption(StyleOf(hwnd))) return RECT{};
    const RECT w = ShownWindowRect(hwnd);
    const int f = FrameInset(StyleOf(hwnd));
    return RECT{w.left + f, w.top + f, w.right - f, w.top + f + kCaptionHeight};
}

HWND MaximizedChildShownIn(HWND frame) {
    if (!IsWindow(frame) || (StyleOf(frame) & WS_CHILD) || !GetMenu(frame)) return nullptr;
    for (HWND client = GetWindow(frame, GW_CHILD); client; client = GetWindow(client, GW_HWNDNEXT)) {
        if (!IsMdiClient(client) || !IsWindowVisible(client)) continue;
        for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (IsWindowVisible(c) && IsZoomed(c)) return (StyleOf(c) & WS_SYSMENU) ? c : nullptr;
    }
    return nullptr;
}

CaptionHit CaptionButtonAt(POINT screen) {
    bool client = true;
    const HWND w = HitTest(screen, &client);
    if (!w || client) return {};
    for (CaptionButton b : {CaptionButton::Close, CaptionButton::Maximize, CaptionButton::Minimize}) {
        if (Inside(CaptionButtonRect(w, b), screen)) return {w, b};
    }
    if (const HWND child = MaximizedChildShownIn(w))
        for (CaptionButton b : {CaptionButton::Close, CaptionButton::Maximize, CaptionButton::Minimize})
            if (Inside(CaptionButtonRect(child, b), screen)) return {child, b};
    return {};
}

bool OnCaption(HWND hwnd, POINT screen) { return Inside(CaptionBarRect(hwnd), screen); }

bool BeginCaptionPress(CaptionHit hit) {
    if (!hit.window || CaptionButtonCommand(hit.window, hit.button) == 0) return false;
    P() = Press{hit.window, hit.button, true};
    ScreenChanged();
    return true;
}

bool CaptionPressMove(POINT screen) {
    Press& p = P();
    if (!p.window) return false;
    if (!IsWindow(p.window)) {
        p = Press{};
        return false;
    }
    const bool over = Inside(CaptionButtonRect(p.window, p.button), screen);
    if (over != p.over) {
        p.over = over;
        ScreenChanged();
    }
    return true;
}

bool EndCaptionPress(POINT screen) {
    if (!CaptionPressMove(screen)) return false;
    const Press p = P();
    P() = Press{};
    ScreenChanged();
    // The command as the window stands now (a maximised window's button restores it).
    if (const WPARAM command = p.over ? CaptionButtonCommand(p.window, p.button) : 0)
        PostMessage(p.window, WM_SYSCOMMAND, command, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    return true;
}

void CaptionPressEnds(HWND hwnd) {
    Press& p = P();
    if (!p.window) return;
    for (HWND w = p.window; w && IsWindow(w); w = (StyleOf(w) & WS_CHILD) ? GetParent(w) : nullptr)
        if (w == hwnd) {
            p = Press{};
            ScreenChanged();
            return;
        }
}

void ForgetCaptionPress() {
    // A button drawn pressed comes up.
    if (P().window) ScreenChanged();
    P() = Press{};
}

void DrawCaption(std::uint32_t* pixels, int width, int height, HWND hwnd, const RECT& window, const RECT& clip) {
    if (!IsWindow(hwnd)) return;
    const DWORD style = StyleOf(hwnd);
    if (!HasCaption(style)) return;
    const int frame = FrameInset(style);
    const RECT whole{window.left + frame, window.top + frame, window.right - frame, window.top + frame + kCaptionHeight};
    const RECT bar = Intersect(whole, Intersect(clip, RECT{0, 0, width, height}));
    if (Empty(bar)) return;
    HWND root = hwnd;
    while (GetParent(root) && (StyleOf(root) & WS_CHILD)) root = GetParent(root);
    bool active = GetActiveWindow() == hwnd || (!(style & WS_CHILD) && GetActiveWindow() == root);
    // An MDI child never holds the activation itself: the client's active child shows as active
    // while its frame is (or owns) the active window, as tiled windows must tell which is which.
    HWND client = (style & WS_CHILD) ? GetParent(hwnd) : nullptr;
    if (!active && client && IsMdiClient(client) && reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) == hwnd) {
        HWND front = GetActiveWindow();
        active = front == root || (front && GetWindow(front, GW_OWNER) == root);
    }
    const std::uint32_t fill = active ? 0x000080 : 0x808080;
    for (int y = bar.top; y < bar.bottom; ++y) std::fill_n(pixels + static_cast<std::size_t>(y) * width + bar.left, bar.right - bar.left, fill);
    char title[256] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    const int cell = MeasureText("", kTitleHeight, true).cy;
    const int top = whole.top + (kCaptionHeight - cell) / 2;
    // The title stops short of the buttons.
    const RECT textClip{bar.left, bar.top, std::min<LONG>(bar.right, ButtonsLeft(whole, style) - 2), bar.bottom};
    if (!Empty(textClip))
        DrawTextRGB(pixels, width, height, textClip, whole.left + 5, top, title, kTitleHeight, true, active ? 0xFFFFFF : 0xC0C0C0);
    DrawButtons(Painter{pixels, width, height, bar}, hwnd, whole);
}

void DrawMenuBarButtons(std::uint32_t* pixels, int width, int height, HWND frame, POINT origin, const RECT& clip) {
    const HWND child = MaximizedChildShownIn(frame);
    if (!child) return;
    const RECT bar = Shift(MenuBarButtonsBar(frame), -origin.x, -origin.y);
    DrawButtons(Painter{pixels, width, height, Intersect(clip, RECT{0, 0, width, height})}, child, bar);
}

} // namespace detail
} // namespace platform
