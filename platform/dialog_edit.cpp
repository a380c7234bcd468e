// The edit control: one line or many, the caret and the selection, the clipboard, the keys.
#include "platform/dialog_controls.h"
#include "platform/dialog_paint.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/screen.h"
#include "platform/window_record.h"
#include "platform/clipboard.h"
#include "platform/global_memory.h"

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

// The line of a position and where the line starts.
void LineOf(const std::string& text, std::size_t at, int* line, std::size_t* start) {
    *line = 0;
    *start = 0;
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
        if (text[i] == '\n') {
            ++*line;
            *start = i + 1;
        }
}

constexpr int kEditMargin = 3;

// The position nearest to a client point.
std::size_t PositionAt(HWND hwnd, const ControlState& c, int x, int y) {
    const std::string& text = hwnd->title;
    std::size_t start = 0;
    if (Multiline(hwnd)) {
        const int wanted = std::max(0, (y - kEditMargin) / platform::detail::SystemLineHeight());
        for (int line = 0; line < wanted; ++line) {
            const std::size_t next = text.find('\n', start);
            if (next == std::string::npos) break;
            start = next + 1;
        }
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const int target = x - kEditMargin + c.scroll;
    for (std::size_t i = start; i < end; ++i) {
        const int left = platform::detail::SystemTextWidth(std::string_view(text).substr(start, i - start));
        const int right = platform::detail::SystemTextWidth(std::string_view(text).substr(start, i + 1 - start));
        if (target < (left + right) / 2) return i;
    }
    return end;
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
    // The caret stays in view: the text scrolls sideways under a one-line edit.
    int caretLine;
    std::size_t caretStart;
    LineOf(text, c.caret, &caretLine, &caretStart);
    const int caretX = SystemTextWidth(std::string_view(text).substr(caretStart, c.caret - caretStart));
    const int room = std::max(1, w - 2 * kEditMargin - 1);
    if (caretX - c.scroll > room) c.scroll = caretX - room;
    if (caretX < c.scroll) c.scroll = std::max(0, caretX - room / 3);
    const RECT inside{2, 2, w - 2, h - 2};
    const auto [from, to] = Selection(c);
    const bool focused = GetFocus() == hwnd;
    std::size_t start = 0;
    for (int line = 0;; ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const int top = multiline ? kEditMargin + line * lineHeight : (h - lineHeight) / 2;
        const int left = kEditMargin - c.scroll;
        const std::string_view row = std::string_view(text).substr(start, end - start);
        canvas.Text(RECT{left, top, left + 4000, top + lineHeight}, row, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP,
                    enabled ? kInkBlack : kInkGrey);
        // The selected part of this line, white on the selection colour.
        const std::size_t a = std::max(from, start), b = std::min(to, end);
        if (focused && a < b) {
            const int x0 = left + SystemTextWidth(row.substr(0, a - start));
            const int x1 = left + SystemTextWidth(row.substr(0, b - start));
            canvas.Fill(RECT{std::max<LONG>(x0, inside.left), top, std::min<LONG>(x1, inside.right), top + lineHeight}, kInkNavy);
            canvas.Text(RECT{x0, top, x0 + 4000, top + lineHeight}, row.substr(a - start, b - a),
                        DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, kInkWhite);
        }
        if (focused && line == caretLine) {
            const int x = left + caretX;
            canvas.Fill(RECT{x, top, x + 1, top + lineHeight}, kInkBlack);
        }
        if (end >= text.size() || !multiline) break;
        start = end + 1;
    }
    canvas.Fill(RECT{0, 0, 2, h}, kInkWhite);  // text never runs over the frame
    canvas.Fill(RECT{w - 2, 0, w, h}, kInkWhite);
    canvas.Sunken(RECT{0, 0, w, h});
}

void MoveCaret(HWND hwnd, ControlState& c, std::size_t to, bool extend) {
    c.caret = std::min(to, hwnd->title.size());
    if (!extend) c.anchor = c.caret;
    InvalidateRect(hwnd, nullptr, FALSE);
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
        int line;
        std::size_t start;
        LineOf(text, c.caret, &line, &start);
        MoveCaret(hwnd, c, control ? 0 : start, shift);
        return 0;
    }
    case VK_END: {
        std::size_t end = control ? std::string::npos : text.find('\n', c.caret);
        MoveCaret(hwnd, c, end == std::string::npos ? text.size() : end, shift);
        return 0;
    }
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
        if (message == WM_MOUSEMOVE) {
            // A drag with the button held extends the selection.
            if (GetCapture() != hwnd || !(wParam & MK_LBUTTON)) return 0;
            MoveCaret(hwnd, c, PositionAt(hwnd, c, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), true);
            return 0;
        }
        SetFocus(hwnd);
        if (message == WM_LBUTTONDBLCLK) {
            c.anchor = 0;
            MoveCaret(hwnd, c, hwnd->title.size(), true);
            return 0;
        }
        MoveCaret(hwnd, c, PositionAt(hwnd, c, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), (wParam & MK_SHIFT) != 0);
        SetCapture(hwnd);
        return 0;
    }
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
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
