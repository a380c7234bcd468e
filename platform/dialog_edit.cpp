// The edit control: one line or many, the caret and the selection, the clipboard, the keys.
#include "platform/control_scroll_bar.h"
#include "platform/dialog_controls.h"
#include "platform/dialog_paint.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/screen.h"
#include "platform/window_record.h"
#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/richedit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform::controls {

namespace {

bool ReadOnly(HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_STYLE) & ES_READONLY) != 0; }
bool Multiline(HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_STYLE) & ES_MULTILINE) != 0; }

void TouchCaret(HWND hwnd, ControlState& c) {
    const std::size_t n = hwnd->title.size();
    if (!c.caretSet) {
        c.caret = c.anchor = n;
        c.caretSet = true;
    }
    c.caret = std::min(c.caret, n);
    c.anchor = std::min(c.anchor, n);
}

std::pair<std::size_t, std::size_t> Selection(const ControlState& c) {
    return {std::min(c.caret, c.anchor), std::max(c.caret, c.anchor)};
}

void ShowCaretLine(HWND hwnd, ControlState& c);

// Replaces the selection by text (within the limit); true when the text changed.
bool ReplaceSelection(HWND hwnd, ControlState& c, const std::string& with) {
    TouchCaret(hwnd, c);
    std::string text = hwnd->title;
    const auto [from, to] = Selection(c);
    std::string insert;
    // A one-line edit keeps no line breaks; a multi-line one keeps the text as given.
    for (char ch : with)
        if (Multiline(hwnd) || (ch != '\r' && ch != '\n')) insert += ch;
    const std::size_t kept = text.size() - (to - from);
    if (c.limit && kept + insert.size() > c.limit) insert.resize(c.limit > kept ? c.limit - kept : 0);
    if (from == to && insert.empty()) return false;
    text.replace(from, to - from, insert);
    hwnd->title = text;
    c.caret = c.anchor = from + insert.size();
    // A line added to a multi-line edit (a chat's newest line) scrolls into view.
    ShowCaretLine(hwnd, c);
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

void CopySelection(HWND hwnd, ControlState& c) {
    TouchCaret(hwnd, c);
    const auto [from, to] = Selection(c);
    if (from == to || !OpenClipboard(hwnd)) return;
    EmptyClipboard();
    const std::string part = hwnd->title.substr(from, to - from);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, part.size() + 1)) {
        if (void* p = GlobalLock(block)) {
            std::memcpy(p, part.c_str(), part.size() + 1);
            GlobalUnlock(block);
            SetClipboardData(CF_TEXT, block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

std::string ClipboardString(HWND hwnd) {
    std::string text;
    if (!OpenClipboard(hwnd)) return text;
    if (HANDLE data = GetClipboardData(CF_TEXT))
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    CloseClipboard();
    return text;
}

constexpr int kEditMargin = 3;

// Where a multi-line edit's scroll bar stands: the right edge of a WS_VSCROLL edit.
bool HasVerticalBar(HWND hwnd) { return Multiline(hwnd) && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_VSCROLL) != 0; }
// A multi-line edit without ES_AUTOHSCROLL breaks its lines at the right edge, as Windows does.
constexpr LONG_PTR kAutoHScroll = 0x0080;
bool Wraps(HWND hwnd) { return Multiline(hwnd) && (GetWindowLongPtrA(hwnd, GWL_STYLE) & kAutoHScroll) == 0; }

int ClientWidth(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return static_cast<int>(r.right - r.left);
}
int ClientHeight(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return static_cast<int>(r.bottom - r.top);
}
// The width the text may take.
int TextRoom(HWND hwnd) {
    return std::max(1, ClientWidth(hwnd) - 2 * kEditMargin - 1 - (HasVerticalBar(hwnd) ? kScrollWidth : 0));
}

// One shown line: the bytes [start, end) of the text (the line break is not part of it).
struct Row {
    std::size_t start;
    std::size_t end;
};

// The lines the edit shows: one for a one-line edit; in a multi-line edit one per line of the
// text, each broken at its last blank that fits (or inside a word longer than the room) when the
// edit wraps.
std::vector<Row> Rows(HWND hwnd) {
    const std::string& text = hwnd->title;
    std::vector<Row> rows;
    if (!Multiline(hwnd)) {
        rows.push_back({0, text.size()});
        return rows;
    }
    const bool wraps = Wraps(hwnd);
    const int room = TextRoom(hwnd);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // A line of "\r\n" shows without its carriage return.
        const std::size_t shown = end > start && text[end - 1] == '\r' ? end - 1 : end;
        std::size_t at = start;
        while (wraps && at < shown &&
               platform::detail::SystemTextWidth(std::string_view(text).substr(at, shown - at)) > room) {
            std::size_t fit = at + 1;
            while (fit < shown && platform::detail::SystemTextWidth(std::string_view(text).substr(at, fit + 1 - at)) <= room) ++fit;
            std::size_t cut = text.find_last_of(' ', fit);
            if (cut == std::string::npos || cut < at || cut >= shown || cut == at) cut = fit;
            else ++cut;  // the blank stays at the end of the line it ends
            rows.push_back({at, cut});
            at = cut;
        }
        rows.push_back({at, shown});
        if (end >= text.size()) break;
        start = end + 1;
    }
    return rows;
}

// The row that shows a position: at a wrapping point the position starts the next row; a
// position on a line's break belongs to the line it ends.
int RowOf(const std::vector<Row>& rows, std::size_t at) {
    const std::size_t n = rows.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool wrapsHere = i + 1 < n && rows[i + 1].start == rows[i].end;
        if (at < rows[i].end || (at == rows[i].end && !wrapsHere)) return static_cast<int>(i);
        if (i + 1 < n && at < rows[i + 1].start) return static_cast<int>(i);
    }
    return n == 0 ? 0 : static_cast<int>(n) - 1;
}

int VisibleLines(HWND hwnd) {
    return std::max(1, (ClientHeight(hwnd) - 2 * kEditMargin) / platform::detail::SystemLineHeight());
}

void ClampFirstLine(HWND hwnd, ControlState& c, int rowCount) {
    c.top = std::clamp(c.top, 0, std::max(0, rowCount - VisibleLines(hwnd)));
}

// Scrolls a multi-line edit so that the caret's line shows.
void ShowCaretLine(HWND hwnd, ControlState& c) {
    if (!Multiline(hwnd)) return;
    const std::vector<Row> rows = Rows(hwnd);
    const int line = RowOf(rows, c.caret), shown = VisibleLines(hwnd);
    if (line < c.top) c.top = line;
    if (line >= c.top + shown) c.top = line - shown + 1;
    ClampFirstLine(hwnd, c, static_cast<int>(rows.size()));
}

// Scrolls a multi-line edit by lines (negative: up), the caret staying where it is.
void ScrollLines(HWND hwnd, ControlState& c, int lines) {
    if (!Multiline(hwnd)) return;
    const int before = c.top;
    c.top += lines;
    ClampFirstLine(hwnd, c, static_cast<int>(Rows(hwnd).size()));
    if (c.top != before) InvalidateRect(hwnd, nullptr, FALSE);
}

// The position nearest to a client point.
std::size_t PositionAt(HWND hwnd, const ControlState& c, int x, int y) {
    const std::string& text = hwnd->title;
    const std::vector<Row> rows = Rows(hwnd);
    int line = 0;
    if (Multiline(hwnd))
        line = std::clamp(c.top + std::max(0, (y - kEditMargin) / platform::detail::SystemLineHeight()), 0,
                          static_cast<int>(rows.size()) - 1);
    const Row row = rows[static_cast<std::size_t>(line)];
    const int target = x - kEditMargin + c.scroll;
    for (std::size_t i = row.start; i < row.end; ++i) {
        const int left = platform::detail::SystemTextWidth(std::string_view(text).substr(row.start, i - row.start));
        const int right = platform::detail::SystemTextWidth(std::string_view(text).substr(row.start, i + 1 - row.start));
        if (target < (left + right) / 2) return i;
    }
    // The end of a wrapped line is the start of the next: its last character is taken instead.
    if (line + 1 < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(line) + 1].start == row.end && row.end > row.start)
        return row.end - 1;
    return row.end;
}

// The scroll bar of a multi-line edit, in client pixels: a line an arrow, the lines shown less
// one a page.
BarGeometry BarOf(HWND hwnd, const ControlState& c, int rowCount) {
    const int w = ClientWidth(hwnd), h = ClientHeight(hwnd);
    BarGeometry g;
    g.bar = RECT{w - 2 - kScrollWidth, 2, w - 2, h - 2};
    g.total = rowCount;
    g.shown = VisibleLines(hwnd);
    g.position = c.top;
    g.page = std::max(1, g.shown - 1);
    return g;
}

BarOwner BarOwnerOf(HWND hwnd) {
    return BarOwner{[hwnd] { return BarOf(hwnd, Control(hwnd), static_cast<int>(Rows(hwnd).size())); },
                    [hwnd](int top) {
                        ControlState& c = Control(hwnd);
                        ScrollLines(hwnd, c, top - c.top);
                    }};
}

void EditChanged(HWND hwnd) {
    Notify(hwnd, EN_CHANGE);
}

void PaintEdit(HWND hwnd) {
    platform::detail::Canvas canvas(hwnd);
    if (!canvas.Ok()) return;
    ControlState& c = Control(hwnd);
    TouchCaret(hwnd, c);
    const bool enabled = !Disabled(hwnd);
    const int w = canvas.Width(), h = canvas.Height();
    using namespace platform::detail;
    canvas.Fill(RECT{0, 0, w, h}, enabled && !ReadOnly(hwnd) ? kInkWhite : kInkSilver);
    const std::string& text = hwnd->title;
    const int lineHeight = SystemLineHeight();
    const bool multiline = Multiline(hwnd);
    const std::vector<Row> rows = Rows(hwnd);
    const int caretLine = RowOf(rows, c.caret);
    const Row& caretRow = rows[static_cast<std::size_t>(caretLine)];
    const int caretX = SystemTextWidth(std::string_view(text).substr(caretRow.start, std::min(c.caret, caretRow.end) - caretRow.start));
    // The caret stays in view sideways where lines are not broken: the text scrolls under it.
    const int room = TextRoom(hwnd);
    if (Wraps(hwnd)) {
        c.scroll = 0;
    } else {
        if (caretX - c.scroll > room) c.scroll = caretX - room;
        if (caretX < c.scroll) c.scroll = std::max(0, caretX - room / 3);
    }
    ClampFirstLine(hwnd, c, static_cast<int>(rows.size()));
    const bool bar = HasVerticalBar(hwnd);
    const RECT inside{2, 2, w - 2 - (bar ? kScrollWidth : 0), h - 2};
    const auto [from, to] = Selection(c);
    const bool focused = GetFocus() == hwnd;
    const int first = multiline ? c.top : 0;
    for (int line = first; line < static_cast<int>(rows.size()); ++line) {
        const Row& r = rows[static_cast<std::size_t>(line)];
        const int top = multiline ? kEditMargin + (line - first) * lineHeight : (h - lineHeight) / 2;
        if (top >= h) break;
        const int left = kEditMargin - c.scroll;
        const std::string_view row = std::string_view(text).substr(r.start, r.end - r.start);
        canvas.Text(RECT{left, top, left + 4000, top + lineHeight}, row, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP,
                    enabled ? kInkBlack : kInkGrey);
        // The selected part of this line, white on the selection colour.
        const std::size_t a = std::max(from, r.start), b = std::min(to, r.end);
        if (focused && a < b) {
            const int x0 = left + SystemTextWidth(row.substr(0, a - r.start));
            const int x1 = left + SystemTextWidth(row.substr(0, b - r.start));
            canvas.Fill(RECT{std::max<LONG>(x0, inside.left), top, std::min<LONG>(x1, inside.right), top + lineHeight}, kInkNavy);
            canvas.Text(RECT{x0, top, x0 + 4000, top + lineHeight}, row.substr(a - r.start, b - a),
                        DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, kInkWhite);
        }
        if (focused && line == caretLine) {
            const int x = left + caretX;
            canvas.Fill(RECT{x, top, x + 1, top + lineHeight}, kInkBlack);
        }
        if (!multiline) break;
    }
    canvas.Fill(RECT{0, 0, 2, h}, kInkWhite);  // text never runs over the frame
    canvas.Fill(RECT{w - 2, 0, w, h}, kInkWhite);
    if (multiline) canvas.Fill(RECT{0, h - 2, w, h}, kInkWhite);
    if (bar) PaintBar(canvas, BarOf(hwnd, c, static_cast<int>(rows.size())));
    canvas.Sunken(RECT{0, 0, w, h});
}

void MoveCaret(HWND hwnd, ControlState& c, std::size_t to, bool extend) {
    c.caret = std::min(to, hwnd->title.size());
    if (!extend) c.anchor = c.caret;
    ShowCaretLine(hwnd, c);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The caret a number of shown lines up or down, as near the same x as the line allows.
void MoveCaretLines(HWND hwnd, ControlState& c, int lines, bool extend) {
    const std::vector<Row> rows = Rows(hwnd);
    const int line = RowOf(rows, c.caret);
    const Row& r = rows[static_cast<std::size_t>(line)];
    const int x = platform::detail::SystemTextWidth(std::string_view(hwnd->title).substr(r.start, std::min(c.caret, r.end) - r.start));
    const int target = std::clamp(line + lines, 0, static_cast<int>(rows.size()) - 1);
    const int lineHeight = platform::detail::SystemLineHeight();
    // Scrolled first so that the target line is a shown one PositionAt can name.
    c.top = std::clamp(c.top, target - VisibleLines(hwnd) + 1, target);
    ClampFirstLine(hwnd, c, static_cast<int>(rows.size()));
    MoveCaret(hwnd, c, PositionAt(hwnd, c, x + kEditMargin - c.scroll, kEditMargin + (target - c.top) * lineHeight), extend);
}

LRESULT EditKey(HWND hwnd, ControlState& c, WPARAM key) {
    TouchCaret(hwnd, c);
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    const std::string& text = hwnd->title;
    const bool writable = !Disabled(hwnd) && !ReadOnly(hwnd);
    c.typed = 0;
    switch (key) {
    case VK_LEFT:
        if (!shift && c.caret != c.anchor) MoveCaret(hwnd, c, Selection(c).first, false);
        else MoveCaret(hwnd, c, c.caret > 0 ? c.caret - 1 : 0, shift);
        return 0;
    case VK_RIGHT:
        if (!shift && c.caret != c.anchor) MoveCaret(hwnd, c, Selection(c).second, false);
        else MoveCaret(hwnd, c, c.caret + 1, shift);
        return 0;
    case VK_HOME: {
        const std::vector<Row> rows = Rows(hwnd);
        MoveCaret(hwnd, c, control ? 0 : rows[static_cast<std::size_t>(RowOf(rows, c.caret))].start, shift);
        return 0;
    }
    case VK_END: {
        const std::vector<Row> rows = Rows(hwnd);
        MoveCaret(hwnd, c, control ? text.size() : rows[static_cast<std::size_t>(RowOf(rows, c.caret))].end, shift);
        return 0;
    }
    case VK_UP:
    case VK_DOWN:
        if (Multiline(hwnd)) MoveCaretLines(hwnd, c, key == VK_UP ? -1 : 1, shift);
        return 0;
    case VK_PRIOR:
    case VK_NEXT:
        // A page: the lines shown, less one kept for context.
        if (Multiline(hwnd)) {
            const int page = std::max(1, VisibleLines(hwnd) - 1);
            ScrollLines(hwnd, c, key == VK_PRIOR ? -page : page);
            MoveCaretLines(hwnd, c, key == VK_PRIOR ? -page : page, shift);
        }
        return 0;
    case VK_DELETE:
        if (!writable) return 0;
        if (c.caret == c.anchor) c.anchor = std::min(c.caret + 1, text.size());
        if (ReplaceSelection(hwnd, c, "")) EditChanged(hwnd);
        return 0;
    case VK_BACK:
        if (!writable) return 0;
        c.typed = VK_BACK;
        if (c.caret == c.anchor && c.caret > 0) c.anchor = c.caret - 1;
        if (ReplaceSelection(hwnd, c, "")) EditChanged(hwnd);
        return 0;
    case VK_RETURN:
        if (!writable || !Multiline(hwnd)) return 0;
        c.typed = '\r';
        if (ReplaceSelection(hwnd, c, "\n")) EditChanged(hwnd);
        return 0;
    default: break;
    }
    if (control) {
        switch (key) {
        case 'A': c.anchor = 0; MoveCaret(hwnd, c, text.size(), true); return 0;
        case 'C': CopySelection(hwnd, c); return 0;
        case 'X':
            CopySelection(hwnd, c);
            if (writable && ReplaceSelection(hwnd, c, "")) EditChanged(hwnd);
            return 0;
        case 'V':
            if (writable && ReplaceSelection(hwnd, c, ClipboardString(hwnd))) EditChanged(hwnd);
            return 0;
        default: return 0;
        }
    }
    // Characters arrive as WM_CHAR: the keyboard layout, not the key, says what a key types.
    return 0;
}

constexpr UINT EM_GETSEL_ = 0x00B0;
constexpr UINT EM_SETSEL_ = 0x00B1;
constexpr UINT WM_CUT_ = 0x0300;
constexpr UINT WM_COPY_ = 0x0301;
constexpr UINT WM_PASTE_ = 0x0302;
constexpr UINT WM_CLEAR_ = 0x0303;

} // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        PaintEdit(hwnd);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
        if (Disabled(hwnd)) return 0;
        ControlState& c = Control(hwnd);
        TouchCaret(hwnd, c);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (message == WM_MOUSEMOVE) {
            if (GetCapture() != hwnd) return 0;
            if (BarMouseMove(hwnd, POINT{x, y}, wParam)) return 0;
            if (!(wParam & MK_LBUTTON)) return 0;
            // A drag with the button held extends the selection.
            MoveCaret(hwnd, c, PositionAt(hwnd, c, x, y), true);
            return 0;
        }
        if (HasVerticalBar(hwnd) && x >= ClientWidth(hwnd) - 2 - kScrollWidth) {
            PressBar(hwnd, BarOwnerOf(hwnd), POINT{x, y});
            return 0;
        }
        SetFocus(hwnd);
        if (message == WM_LBUTTONDBLCLK) {
            c.anchor = 0;
            MoveCaret(hwnd, c, hwnd->title.size(), true);
            return 0;
        }
        MoveCaret(hwnd, c, PositionAt(hwnd, c, x, y), (wParam & MK_SHIFT) != 0);
        SetCapture(hwnd);
        return 0;
    }
    case WM_LBUTTONUP:
        if (BarRelease(hwnd)) return 0;
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_CANCELMODE:
        EndBarPress(hwnd);
        return CommonEnd(hwnd, message, wParam, lParam);
    case WM_TIMER:
        if (BarTimer(hwnd, static_cast<UINT_PTR>(wParam))) return 0;
        return CommonEnd(hwnd, message, wParam, lParam);
    case WM_MOUSEWHEEL: {
        // Three lines a notch, as the desktop's default; a one-line edit hands it on.
        if (!Multiline(hwnd)) return CommonEnd(hwnd, message, wParam, lParam);
        const int notches = static_cast<std::int16_t>(HIWORD(wParam)) / WHEEL_DELTA;
        ScrollLines(hwnd, Control(hwnd), -3 * notches);
        return 0;
    }
    case WM_VSCROLL: {
        ControlState& c = Control(hwnd);
        const int page = std::max(1, VisibleLines(hwnd) - 1);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollLines(hwnd, c, -1); break;
        case SB_LINEDOWN: ScrollLines(hwnd, c, 1); break;
        case SB_PAGEUP: ScrollLines(hwnd, c, -page); break;
        case SB_PAGEDOWN: ScrollLines(hwnd, c, page); break;
        case SB_TOP: ScrollLines(hwnd, c, -c.top); break;
        case SB_BOTTOM: ScrollLines(hwnd, c, static_cast<int>(Rows(hwnd).size())); break;
        default: break;
        }
        return 0;
    }
    case EM_GETLINECOUNT: return static_cast<LRESULT>(Rows(hwnd).size());
    case EM_GETFIRSTVISIBLELINE: return Multiline(hwnd) ? Control(hwnd).top : 0;
    case EM_SCROLLCARET: {
        ControlState& c = Control(hwnd);
        TouchCaret(hwnd, c);
        ShowCaretLine(hwnd, c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | (Multiline(hwnd) ? 0 : DLGC_HASSETSEL);
    case WM_KEYDOWN: return EditKey(hwnd, Control(hwnd), wParam);
    case WM_CHAR: {
        ControlState& c = Control(hwnd);
        // The key press typed it already.
        if (c.typed && static_cast<int>(wParam) == c.typed) {
            c.typed = 0;
            return 0;
        }
        c.typed = 0;
        if (Disabled(hwnd) || ReadOnly(hwnd)) return 0;
        TouchCaret(hwnd, c);
        if (wParam == VK_BACK) {
            if (c.caret == c.anchor && c.caret > 0) c.anchor = c.caret - 1;
            if (ReplaceSelection(hwnd, c, "")) EditChanged(hwnd);
        } else if (wParam >= 32 && wParam < 256 && wParam != 127) {
            if (ReplaceSelection(hwnd, c, std::string(1, static_cast<char>(wParam)))) EditChanged(hwnd);
        }
        return 0;
    }
    case WM_SETTEXT: {
        const LRESULT r = CommonEnd(hwnd, message, wParam, lParam);
        ControlState& c = Control(hwnd);
        c.caret = c.anchor = hwnd->title.size();
        c.caretSet = true;
        c.scroll = 0;
        c.top = 0;
        InvalidateRect(hwnd, nullptr, FALSE);
        // A text set by the program is a change like a typed one: dialogs enable their OK from it.
        EditChanged(hwnd);
        return r;
    }
    case EM_LIMITTEXT: Control(hwnd).limit = static_cast<std::size_t>(wParam); return 0;
    case EM_SETREADONLY: {
        const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
        SetWindowLongPtrA(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG_PTR>(ES_READONLY)));
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    }
    case EM_GETSEL_: {
        ControlState& c = Control(hwnd);
        TouchCaret(hwnd, c);
        const auto [from, to] = Selection(c);
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
        return static_cast<LRESULT>((static_cast<DWORD>(to & 0xFFFF) << 16) | static_cast<DWORD>(from & 0xFFFF));
    }
    case EM_SETSEL_: {
        ControlState& c = Control(hwnd);
        TouchCaret(hwnd, c);
        const std::size_t n = hwnd->title.size();
        const auto at = [n](LPARAM v) { return v < 0 ? n : std::min(static_cast<std::size_t>(v), n); };
        const LPARAM start = static_cast<LPARAM>(static_cast<std::intptr_t>(wParam));
        // A start of -1 takes the selection away (the caret stays).
        if (start == -1) c.anchor = c.caret;
        else {
            c.anchor = at(start);
            c.caret = at(lParam);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case EM_REPLACESEL:
        if (lParam) {
            ControlState& c = Control(hwnd);
            ReplaceSelection(hwnd, c, reinterpret_cast<const char*>(lParam));
        }
        return 0;
    case WM_COPY_: CopySelection(hwnd, Control(hwnd)); return 0;
    case WM_CUT_:
    case WM_CLEAR_:
        if (message == WM_CUT_) CopySelection(hwnd, Control(hwnd));
        if (!ReadOnly(hwnd) && ReplaceSelection(hwnd, Control(hwnd), "")) EditChanged(hwnd);
        return 0;
    case WM_PASTE_:
        if (!ReadOnly(hwnd) && ReplaceSelection(hwnd, Control(hwnd), ClipboardString(hwnd))) EditChanged(hwnd);
        return 0;
    default: return CommonEnd(hwnd, message, wParam, lParam);
    }
}

} // namespace platform::controls
