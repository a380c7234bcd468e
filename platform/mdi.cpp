#include "platform/mdi.h"

#include "platform/caption.h"
#include "platform/window_drag.h"
#include "platform/window_record.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

struct ClientState {
    HMENU windowMenu = nullptr;
    UINT firstChild = 0;
    HWND active = nullptr;
    std::vector<HWND> order;  // creation order, for ids
    SIZE size{-1, -1};        // the client size the bars were last placed for
};

std::map<HWND, ClientState>& Clients() {
    // Never destroyed, as the window system's records: see WS() in window.cpp.
    static auto& c = *new std::map<HWND, ClientState>;
    return c;
}

ClientState* StateOf(HWND client) {
    auto it = Clients().find(client);
    return it == Clients().end() ? nullptr : &it->second;
}

void Prune(ClientState& s) {
    s.order.erase(std::remove_if(s.order.begin(), s.order.end(), [](HWND h) { return !IsWindow(h); }), s.order.end());
    if (s.active && !IsWindow(s.active)) s.active = nullptr;
}

void Activate(HWND client, ClientState& s, HWND child) {
    Prune(s);
    if (child == s.active) return;
    const HWND old = s.active;
    s.active = child;
    if (old) SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    if (child && IsWindow(child)) {
        BringWindowToTop(child);
        SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        SetFocus(child);
    }
    (void)client;
}

std::vector<HWND> Arrangeable(HWND client, bool skipDisabled, bool iconic) {
    std::vector<HWND> out;
    for (HWND c = GetTopWindow(client); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c) || (IsIconic(c) != 0) != iconic) continue;
        if (skipDisabled && (GetWindowLongPtrA(c, GWL_STYLE) & WS_DISABLED)) continue;
        out.push_back(c);
    }
    std::reverse(out.begin(), out.end());  // back to front: the front child ends on top
    return out;
}

// Where cascading and tiling put the children: the client area above the rows of minimised
// children's bars, which are lined up along the bottom first, so that none is covered.
RECT ArrangingArea(HWND client) {
    RECT area;
    GetClientRect(client, &area);
    const auto bars = Arrangeable(client, false, true);
    if (bars.empty()) return area;
    SendMessageA(client, WM_MDIICONARRANGE, 0, 0);
    POINT origin{0, 0};
    ClientToScreen(client, &origin);
    for (HWND c : bars) area.bottom = std::min<LONG>(area.bottom, platform::ShownWindowRect(c).top - origin.y);
    area.bottom = std::max<LONG>(area.top, area.bottom);
    return area;
}

// The top-level window at the root of a window's owners.
HWND RootOwner(HWND w) {
    for (int depth = 0; w->owner && platform::detail::IsLive(w->owner) && depth < 64; ++depth) w = w->owner;
    return w;
}

// Whether a bar's place in a client (screen coordinates) lies under a window its frame owns that
// stands over the frame with a caption (the running commentary, a dialog): a bar there could not
// be reached.
bool UnderOwnedWindow(HWND client, const RECT& place) {
    HWND frame = client;
    while (frame->parent) frame = frame->parent;
    for (HWND w : platform::detail::TopLevel()) {
        if (w == frame || !(w->style & WS_VISIBLE) || w->minimized || (w->style & WS_CAPTION) != WS_CAPTION) continue;
        if (RootOwner(w) != frame) continue;
        if (w->rect.left < place.right && place.left < w->rect.right && w->rect.top < place.bottom && place.top < w->rect.bottom)
            return true;
    }
    return false;
}

// The places of `count` bars `height` high in a client: along its bottom, left to right, then a
// row up, passing over the places a window of its frame covers while rows remain above; where
// none remain, the places as they come.
std::vector<POINT> BarPlaces(HWND client, std::size_t count, int height) {
    RECT area;
    GetClientRect(client, &area);
    POINT origin{0, 0};
    ClientToScreen(client, &origin);
    const int perRow = std::max<int>(1, area.right / platform::kMinimizedWidth);
    std::vector<POINT> places;
    for (int i = 0; places.size() < count && i < 4096; ++i) {
        const POINT at{(i % perRow) * platform::kMinimizedWidth, area.bottom - (i / perRow + 1) * height};
        const RECT place{origin.x + at.x, origin.y + at.y, origin.x + at.x + platform::kMinimizedWidth, origin.y + at.y + height};
        if (at.y >= 0 && UnderOwnedWindow(client, place)) continue;
        places.push_back(POINT{at.x, std::max<LONG>(0, at.y)});
    }
    while (places.size() < count) places.push_back(POINT{0, std::max<LONG>(0, area.bottom - height)});
    return places;
}

// The client area changed its size: the minimised children's bars are lined up along its new
// bottom, rows from the bottom up, in the order they stood (the lowest row first, left to right),
// so that none stays beyond the edge where nobody can reach its buttons (the client has no scroll
// bars to bring it back), nor under a window standing over the frame. A client without size shows
// nothing; its bars wait for a size.
void ReplaceBars(HWND client) {
    RECT area;
    GetClientRect(client, &area);
    if (area.right <= 0 || area.bottom <= 0) return;
    // The children shown as bars, also while the frame itself is not shown yet.
    std::vector<HWND> bars;
    for (HWND c = GetTopWindow(client); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((GetWindowLongPtrA(c, GWL_STYLE) & WS_VISIBLE) && IsIconic(c)) bars.push_back(c);
    if (bars.empty()) return;
    std::vector<RECT> at;
    for (HWND c : bars) at.push_back(platform::ShownWindowRect(c));
    std::vector<std::size_t> order(bars.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return at[a].top != at[b].top ? at[a].top > at[b].top : at[a].left < at[b].left;
    });
    const std::vector<POINT> places = BarPlaces(client, bars.size(), at[order.front()].bottom - at[order.front()].top);
    for (std::size_t i = 0; i < order.size(); ++i)
        SetWindowPos(bars[order[i]], nullptr, places[i].x, places[i].y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window's place moved into an area: wholly inside where it fits, else its top-left corner (its
// caption with its title) at the area's; only moved, so each keeps its size.
POINT PlaceInside(const RECT& r, const RECT& area) {
    POINT at{r.left, r.top};
    at.x = std::max<LONG>(area.left, std::min<LONG>(at.x, area.right - (r.right - r.left)));
    at.y = std::max<LONG>(area.top, std::min<LONG>(at.y, area.bottom - (r.bottom - r.top)));
    return at;
}

// The widest stretch of a child's caption, clear of its buttons, that shows in its client past the
// windows standing over its frame (the running commentary, a dialog), were the child's top-left
// corner at `at` in the client: what a person can take it by. Those windows stay in front of
// the frame whatever is clicked, so a caption under them could not be reached at all.
int CaptionShowing(HWND child, HWND client, POINT at) {
    const RECT bar = platform::detail::CaptionGripRect(child);
    if (bar.right <= bar.left) return 0;
    const int dx = at.x - child->rect.left, dy = at.y - child->rect.top;
    RECT area;
    GetClientRect(client, &area);
    POINT origin{0, 0};
    ClientToScreen(client, &origin);
    const int from = std::max<int>(bar.left + dx, origin.x), to = std::min<int>(bar.right + dx, origin.x + area.right);
    const int top = bar.top + dy, bottom = bar.bottom + dy;
    if (from >= to || top < origin.y || bottom > origin.y + area.bottom) return 0;
    HWND frame = client;
    while (frame->parent) frame = frame->parent;
    std::vector<std::pair<int, int>> covered;
    for (HWND w : platform::detail::TopLevel()) {
        if (w == frame || !(w->style & WS_VISIBLE) || RootOwner(w) != frame) continue;
        const RECT c = platform::ShownWindowRect(w);
        if (c.top < bottom && top < c.bottom && c.left < to && from < c.right) covered.emplace_back(c.left, c.right);
    }
    return platform::detail::WidestUncovered(from, to, std::move(covered));
}

// A restored child's place in its client: wholly inside where it fits, and where its caption would
// lie under the windows standing over the frame, raised until enough of it shows (as far as the
// client's top allows).
POINT ChildPlace(HWND child, HWND client) {
    RECT area;
    GetClientRect(client, &area);
    POINT at = PlaceInside(child->rect, area);
    if (CaptionShowing(child, client, at) >= platform::kCaptionReachable) return at;
    for (POINT up = at; up.y > 0;) {
        up.y = std::max<LONG>(0, up.y - 8);
        if (CaptionShowing(child, client, up) >= platform::kCaptionReachable) return up;
    }
    return at;
}

// The client area changed its size: a maximised child fills it again, its caption still given up
// to the frame; a child standing restored that the edge now cuts is brought back inside, since
// the client has no scroll bars to reach it by.
void FitChildren(HWND client) {
    RECT area;
    GetClientRect(client, &area);
    if (area.right <= 0 || area.bottom <= 0) return;
    std::vector<HWND> children;
    for (HWND c = GetTopWindow(client); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    for (HWND c : children) {
        if (!platform::detail::IsLive(c) || c->minimized) continue;
        if (c->maximized) {
            const RECT in = platform::detail::Insets(c);
            SetWindowPos(c, nullptr, -in.left, -in.top, area.right + in.left + in.right, area.bottom + in.top + in.bottom,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (c->style & WS_VISIBLE) {
            const POINT at = ChildPlace(c, client);
            if (at.x != c->rect.left || at.y != c->rect.top)
                SetWindowPos(c, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

// The frame's area on the screen (a maximised frame's borders go past the edges); empty when
// there is none to show.
RECT FrameArea(HWND frame) {
    RECT area;
    GetWindowRect(frame, &area);
    const SIZE screen = platform::GetScreenSize();
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, screen.cx);
    area.bottom = std::min<LONG>(area.bottom, screen.cy);
    return area;
}

// How deep the window system is in a size that MoveIntoView gives a window (SizedToFitFrame).
int g_sizingToFit = 0;

// A top-level window brought into the frame's area: wholly inside where it fits. One larger than
// the area is kept clear of the frame's caption and menu bar, which stay to be reached: a window
// with a sizing border is made to fit below them, any other has its top-left corner (its caption
// with its title) there.
void MoveIntoView(HWND w, const RECT& area, HWND frame) {
    if (area.right <= area.left || area.bottom <= area.top) return;
    const RECT r = w->rect;
    int width = r.right - r.left, height = r.bottom - r.top;
    RECT in = area;
    if (width > area.right - area.left || height > area.bottom - area.top) {
        in.top = std::max<LONG>(area.top, std::min<LONG>(area.bottom - 1, platform::detail::ClientOrigin(frame).y));
        if (w->style & WS_THICKFRAME) {
            // Never smaller than a caption, its buttons and a little client area need.
            const int f = platform::detail::FrameInset(w->style);
            const int leastWidth = std::min(width, 2 * f + 3 * platform::kCaptionButtonWidth + 64);
            const int leastHeight = std::min(height, 2 * f + 2 * platform::kCaptionHeight);
            width = std::max<int>(leastWidth, std::min<int>(width, in.right - in.left));
            height = std::max<int>(leastHeight, std::min<int>(height, in.bottom - in.top));
        }
    }
    const POINT at = PlaceInside(RECT{r.left, r.top, r.left + width, r.top + height}, in);
    const bool sized = width != r.right - r.left || height != r.bottom - r.top;
    if (at.x == r.left && at.y == r.top && !sized) return;
    struct Fitting {
        explicit Fitting(bool on) : on_(on) { g_sizingToFit += on_ ? 1 : 0; }
        ~Fitting() { g_sizingToFit -= on_ ? 1 : 0; }
        bool on_;
    } fitting(sized);
    SetWindowPos(w, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (sized ? 0u : SWP_NOSIZE));
}

// The frame changed its size: each window shown over it that it owns (the windows of a battle, a
// dialog standing) is brought into the frame's area on the screen, which is all the program's
// window shows. A minimised one stays at its bar.
void KeepOwnedWindowsInView(HWND frame) {
    const RECT area = FrameArea(frame);
    const std::vector<HWND> windows = platform::detail::TopLevel();
    for (HWND w : windows)
        if (w != frame && platform::detail::IsLive(w) && (w->style & WS_VISIBLE) && !w->minimized && RootOwner(w) == frame)
            MoveIntoView(w, area, frame);
}

LRESULT MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ClientState* s = StateOf(hwnd);
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        ClientState st;
        if (cs && cs->lpCreateParams) {
            const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
            st.windowMenu = ccs->hWindowMenu;
            st.firstChild = ccs->idFirstChild;
        }
        Clients()[hwnd] = st;
        return 0;
    }
    case WM_NCDESTROY: Clients().erase(hwnd); return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SIZE: {
        const SIZE now{LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam))};
        if (s && (now.cx != s->size.cx || now.cy != s->size.cy)) {
            s->size = now;
            ReplaceBars(hwnd);
            FitChildren(hwnd);
        }
        return 0;
    }
    case WM_MDICREATE: {
        if (!s) return 0;
        auto* mcs = reinterpret_cast<MDICREATESTRUCTA*>(lParam);
        if (!mcs) return 0;
        Prune(*s);
        const DWORD style = (GetWindowLongPtrA(hwnd, GWL_STYLE) & MDIS_ALLCHILDSTYLES)
                                ? mcs->style | WS_CHILD
                                : mcs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
        int x = mcs->x, y = mcs->y;
        const int n = static_cast<int>(s->order.size());
        if (x == CW_USEDEFAULT) x = 24 * (n % 8);
        if (y == CW_USEDEFAULT) y = 24 * (n % 8);
        const UINT id = s->firstChild + static_cast<UINT>(n);
        HWND child = CreateWindowExA(0, mcs->szClass, mcs->szTitle, style & ~WS_VISIBLE, x, y, mcs->cx, mcs->cy, hwnd,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), mcs->hOwner, mcs);
        s = StateOf(hwnd);
        if (!child || !s) return 0;
        s->order.push_back(child);
        if (style & WS_VISIBLE) ShowWindow(child, SW_SHOWNA);
        Activate(hwnd, *s, child);
        return reinterpret_cast<LRESULT>(child);
    }
    case WM_MDIACTIVATE:
        if (s) Activate(hwnd, *s, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_SETFOCUS:
        // The keys belong to the active child (a map window scrolls with the arrows), never to
        // the client behind it.
        if (s) {
            Prune(*s);
            if (s->active && !IsIconic(s->active)) SetFocus(s->active);
        }
        return 0;
    case WM_MDIGETACTIVE:
        if (!s) return 0;
        Prune(*s);
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = s->active ? IsZoomed(s->active) : FALSE;
        return reinterpret_cast<LRESULT>(s->active);
    case WM_MDINEXT: {
        if (!s) return 0;
        Prune(*s);
        auto list = Arrangeable(hwnd, false, false);
        if (list.size() > 1) Activate(hwnd, *s, list.front());
        return 0;
    }
    case WM_MDIDESTROY: {
        const HWND child = reinterpret_cast<HWND>(wParam);
        if (!s || !IsWindow(child) || GetParent(child) != hwnd) return 0;
        Prune(*s);
        if (s->active == child) {
            HWND next = nullptr;
            for (HWND c = GetTopWindow(hwnd); c; c = GetWindow(c, GW_HWNDNEXT))
                if (c != child && IsWindowVisible(c) && !GetWindow(c, GW_OWNER)) {
                    next = c;
                    break;
                }
            SendMessageA(child, WM_MDIACTIVATE, wParam, reinterpret_cast<LPARAM>(next));
            s->active = nullptr;
            DestroyWindow(child);
            if ((s = StateOf(hwnd)) && next && IsWindow(next)) Activate(hwnd, *s, next);
        } else {
            DestroyWindow(child);
        }
        return 0;
    }
    case WM_MDIRESTORE: ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE); return 0;
    case WM_MDIMAXIMIZE: ShowWindow(reinterpret_cast<HWND>(wParam), SW_SHOWMAXIMIZED); return 0;
    case WM_MDICASCADE: {
        const RECT area = ArrangingArea(hwnd);
        const auto list = Arrangeable(hwnd, (wParam & MDITILE_SKIPDISABLED) != 0, false);
        const int w = std::max<LONG>(64, area.right * 2 / 3), h = std::max<LONG>(48, area.bottom * 2 / 3);
        int i = 0;
        for (HWND c : list) {
            if (IsZoomed(c)) ShowWindow(c, SW_RESTORE);
            SetWindowPos(c, HWND_TOP, 24 * i, 24 * i, w, h, SWP_NOACTIVATE);
            ++i;
        }
        return static_cast<LRESULT>(list.size());
    }
    case WM_MDITILE: {
        const RECT area = ArrangingArea(hwnd);
        const auto list = Arrangeable(hwnd, (wParam & MDITILE_SKIPDISABLED) != 0, false);
        const int n = static_cast<int>(list.size());
        if (n == 0) return 0;
        const bool horizontal = (wParam & MDITILE_HORIZONTAL) != 0;
        for (int i = 0; i < n; ++i) {
            HWND c = list[static_cast<std::size_t>(n - 1 - i)];
            if (IsZoomed(c)) ShowWindow(c, SW_RESTORE);
            if (horizontal)
                MoveWindow(c, 0, area.bottom * i / n, area.right, area.bottom * (i + 1) / n - area.bottom * i / n, TRUE);
            else
                MoveWindow(c, area.right * i / n, 0, area.right * (i + 1) / n - area.right * i / n, area.bottom, TRUE);
        }
        return n;
    }
    case WM_MDIICONARRANGE: {
        // Side by side along the bottom, as each bar came to be minimised; only moved, so that
        // each keeps the size (and the back buffer) it was minimised with.
        const std::vector<HWND> bars = Arrangeable(hwnd, false, true);
        if (bars.empty()) return 0;
        const RECT first = platform::ShownWindowRect(bars.front());
        const std::vector<POINT> places = BarPlaces(hwnd, bars.size(), first.bottom - first.top);
        for (std::size_t i = 0; i < bars.size(); ++i)
            SetWindowPos(bars[i], nullptr, places[i].x, places[i].y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_MDISETMENU: {
        const HWND frame = GetParent(hwnd);
        const HMENU old = GetMenu(frame);
        if (wParam) SetMenu(frame, reinterpret_cast<HMENU>(wParam));
        if (s && lParam) s->windowMenu = reinterpret_cast<HMENU>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        ClientState* s = StateOf(client);
        const UINT id = LOWORD(wParam);
        if (s) {
            Prune(*s);
            if (id >= s->firstChild && id < s->firstChild + s->order.size()) {
                const HWND child = s->order[id - s->firstChild];
                if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
                Activate(client, *s, child);
                return 0;
            }
            if (id >= 0xF000 && s->active) return SendMessageA(s->active, WM_SYSCOMMAND, wParam, lParam);
        }
        return 0;
    }
    case WM_SIZE:
        // A minimised frame keeps its client as it was, to be shown again when it is restored.
        // The windows over the frame first, so that the client's bars are lined up clear of them.
        if (wParam != 1 && platform::detail::IsLive(frame) && !frame->parent && (frame->style & WS_VISIBLE))
            KeepOwnedWindowsInView(frame);
        if (IsWindow(client) && wParam != 1) MoveWindow(client, 0, 0, LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)), TRUE);
        return 0;
    case WM_SETFOCUS:
        if (IsWindow(client)) SetFocus(client);
        return 0;
    default: return DefWindowProcA(frame, message, wParam, lParam);
    }
}

LRESULT DefMDIChildProcA(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND client = IsWindow(child) ? child->parent : nullptr;
    if (!client || !platform::detail::IsMdiClient(client)) return DefWindowProcA(child, message, wParam, lParam);
    switch (message) {
    case WM_CLOSE: SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0); return 0;
    case WM_MOUSEACTIVATE:
    case WM_CHILDACTIVATE:
        if (reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) != child) {
            SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
        } else if (message == WM_MOUSEACTIVATE) {
            // A click on the active child gives it the keys when they are elsewhere in its frame
            // (the frame itself, the client behind it); a window of its own keeps them.
            const HWND focus = GetFocus();
            bool inChild = false, inFrame = false;
            HWND top = client;
            while (top->parent) top = top->parent;
            for (HWND w = focus; w && IsWindow(w); w = w->parent) {
                inChild = inChild || w == child;
                inFrame = inFrame || w == top;
            }
            if (!inChild && (inFrame || !focus) && !(top->style & WS_DISABLED) && !IsIconic(child)) SetFocus(child);
        }
        return message == WM_MOUSEACTIVATE ? 1 : 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_RESTORE && IsIconic(child)) {
            ShowWindow(child, SW_RESTORE);
            return 0;
        }
        return DefWindowProcA(child, message, wParam, lParam);
    default: return DefWindowProcA(child, message, wParam, lParam);
    }
}

namespace platform::detail {

void RegisterSystemClasses() {
    static bool busy = false;
    if (busy) return;
    busy = true;
    WNDCLASSA probe;
    if (!GetClassInfoA(nullptr, "MDICLIENT", &probe)) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &MdiClientProc;
        wc.cbWndExtra = static_cast<int>(sizeof(void*));
        wc.lpszClassName = "MDICLIENT";
        RegisterClassA(&wc);
    }
    busy = false;
}

bool IsMdiClient(HWND hwnd) { return Clients().count(hwnd) != 0; }

bool BarPlaceCovered(HWND client, POINT at, SIZE bar) {
    if (!IsLive(client) || !IsMdiClient(client) || at.y < 0) return false;
    POINT origin{0, 0};
    ClientToScreen(client, &origin);
    return UnderOwnedWindow(client, RECT{origin.x + at.x, origin.y + at.y, origin.x + at.x + bar.cx, origin.y + at.y + bar.cy});
}

} // namespace platform::detail

namespace platform {

bool SizedToFitFrame() { return g_sizingToFit > 0; }

void BringIntoFrameView(HWND window) {
    if (!detail::IsLive(window) || window->parent || window->minimized || window->maximized) return;
    const HWND frame = RootOwner(window);
    if (frame == window || !(frame->style & WS_VISIBLE) || frame->minimized) return;
    MoveIntoView(window, FrameArea(frame), frame);
}

} // namespace platform

namespace platform::detail {

void KeepShownWindowInReach(HWND window) {
    if (!IsLive(window) || !(window->style & WS_VISIBLE) || window->minimized || window->maximized) return;
    // Windows without a caption (a combo box's drop-down list, a splash) stand where their
    // makers put them, beside what they belong to.
    if ((window->style & WS_CAPTION) != WS_CAPTION) return;
    if (window->parent) {
        if (!IsMdiClient(window->parent)) return;
        RECT area;
        GetClientRect(window->parent, &area);
        if (area.right <= 0 || area.bottom <= 0) return;
        const POINT at = ChildPlace(window, window->parent);
        if (at.x != window->rect.left || at.y != window->rect.top)
            SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    BringIntoFrameView(window);
}

} // namespace platform::detail
