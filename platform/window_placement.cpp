// A window's placement as a whole: its state (minimised, maximised or neither), its minimised
// bar's place and the rectangle it restores to, read and set at once (a saved game keeps it).
#include "platform/window.h"

#include "platform/window_record.h"

namespace {

bool Live(HWND hwnd) { return platform::detail::IsLive(hwnd); }

} // namespace

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    if (!Live(hwnd) || !placement) return FALSE;
    WINDOWPLACEMENT& p = *placement;
    p.length = sizeof(WINDOWPLACEMENT);
    p.flags = hwnd->minimized && hwnd->restoreMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    p.showCmd = hwnd->minimized ? SW_SHOWMINIMIZED : hwnd->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    p.ptMinPosition = hwnd->minimized ? POINT{hwnd->rect.left, hwnd->rect.top} : POINT{-1, -1};
    p.ptMaxPosition = POINT{-1, -1};
    // A minimised or maximised window's own rectangle is its bar's or the whole area's: the
    // rectangle it restores to is the one it had before.
    p.rcNormalPosition = hwnd->minimized || hwnd->maximized ? hwnd->restore : hwnd->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    if (!Live(hwnd) || !placement) return FALSE;
    const WINDOWPLACEMENT p = *placement;
    // A rectangle from a saved game may hold any numbers: it is kept where windows can stand.
    const RECT normal = platform::detail::WindowRectangle(p.rcNormalPosition);
    switch (p.showCmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        ShowWindow(hwnd, SW_SHOWMINIMIZED);
        if (!Live(hwnd)) return FALSE;
        hwnd->restore = normal;
        hwnd->restoreMaximized = (p.flags & WPF_RESTORETOMAXIMIZED) != 0;
        if (p.flags & WPF_SETMINPOSITION)
            SetWindowPos(hwnd, nullptr, p.ptMinPosition.x, p.ptMinPosition.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case SW_SHOWMAXIMIZED:
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        if (!Live(hwnd)) return FALSE;
        hwnd->restore = normal;
        break;
    default:
        if (hwnd->minimized || hwnd->maximized) {
            hwnd->restore = normal;
            hwnd->restoreMaximized = false;
        } else {
            SetWindowPos(hwnd, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            if (!Live(hwnd)) return FALSE;
        }
        ShowWindow(hwnd, SW_SHOWNORMAL);
        break;
    }
    return Live(hwnd) ? TRUE : FALSE;
}
