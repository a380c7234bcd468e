// The default window procedure: what a window does with the messages its own procedure leaves to
// the system (closing, painting nothing, its title, the wheel and the cursor passed to its parent,
// its size reported, its system commands, and the close keys: Alt+F4 for the top-level window the
// keys are in, Ctrl+F4 for the active MDI child of a frame).
#include "platform/window_record.h"

#include "platform/cursor.h"
#include "platform/input.h"
#include "platform/mdi.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
// The top-level window a live window belongs to (itself when it is one).
HWND TopLevelOf(HWND hwnd) {
    while (hwnd->parent) hwnd = hwnd->parent;
    return hwnd;
}
} // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!platform::detail::IsLive(hwnd)) return 0;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_CANCELMODE:
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_ERASEBKGND: return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        std::string title = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (title == hwnd->title) return TRUE;
        hwnd->title = std::move(title);
        // A caption shows the title; a window without one draws its text itself.
        if ((hwnd->style & WS_CAPTION) == WS_CAPTION && IsWindowVisible(hwnd)) platform::detail::ScreenChanged();
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!buf || wParam == 0) return 0;
        const std::size_t n = std::min<std::size_t>(hwnd->title.size(), wParam - 1);
        std::memcpy(buf, hwnd->title.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_MOUSEWHEEL:
        // A window that does not scroll hands the wheel to the one it sits in.
        if (hwnd->parent && platform::detail::IsLive(hwnd->parent)) return SendMessageA(hwnd->parent, message, wParam, lParam);
        return 0;
    case WM_SETCURSOR:
        // A child's parent may choose the cursor first.
        if (hwnd->parent && SendMessageA(hwnd->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT && hwnd->cls->wc.hCursor) {
            SetCursor(hwnd->cls->wc.hCursor);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEACTIVATE: return 1;
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!(wp->flags & SWP_NOSIZE)) {
            RECT c;
            GetClientRect(hwnd, &c);
            const WPARAM kind = hwnd->minimized ? 1 : hwnd->maximized ? 2 : 0;
            SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
        }
        if (!(wp->flags & SWP_NOMOVE))
            SendMessageA(hwnd, WM_MOVE, 0,
                         MAKELPARAM(static_cast<WORD>(hwnd->rect.left), static_cast<WORD>(hwnd->rect.top)));
        return 0;
    }
    case WM_SYSKEYDOWN:
        // Alt+F4: the close command of the top-level window the keys are in, where it has a close
        // box (a question with only Yes and No has none).
        if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & (LPARAM{1} << 29))) {
            const HWND top = TopLevelOf(hwnd);
            if (top->style & WS_SYSMENU) PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_KEYDOWN:
        // Ctrl+F4: the close command of the active MDI child of the frame the keys are in.
        if (wParam == static_cast<WPARAM>(VK_F4) && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
            const HWND top = TopLevelOf(hwnd);
            for (HWND client : top->children) {
                if (!platform::detail::IsMdiClient(client)) continue;
                const HWND child = reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0));
                if (platform::detail::IsLive(child) && (child->style & WS_SYSMENU)) PostMessage(child, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            }
        }
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        default: return 0;
        }
    default: return 0;
    }
}
