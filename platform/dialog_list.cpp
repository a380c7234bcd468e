// The list box, and the list messages it shares with the combo box.
#include "platform/control_scroll_bar.h"
#include "platform/dialog_controls.h"
#include "platform/dialog_paint.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "platform/window_record.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform::controls {

namespace {

// Orders strings for the sorted insert in ListMessage by comparing lower-cased characters one by
// one. "Apple" and "apple" are each not less than the other, so they count as equal, and a prefix
// such as "ab" comes before "abc".
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a signed char above 127 would become.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// Compares the lengths first, so the loop can index both strings up to n and a mere prefix never
// matches. The argument b must not be null, since strlen reads it; ListMessage passes "" in place
// of a null pointer.
bool EqualNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The list messages shared by list boxes and combo boxes.
LRESULT ListMessage(HWND hwnd, ControlState& c, UINT op, WPARAM wParam, LPARAM lParam, bool& handled, bool sorted) {
    // Assumed handled until the default case clears it, so a caller tests this flag and not the
    // result: 0 is also a valid answer to several of these messages.
    handled = true;
    const int n = static_cast<int>(c.items.size());
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (op) {
    case LB_ADDSTRING: {
        // A null pointer adds an empty row instead of failing.
        const std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        std::size_t at = c.items.size();
        // A sorted list keeps its rows in order without regard to case; equals go after.
        if (sorted)
            at = static_cast<std::size_t>(std::upper_bound(c.items.begin(), c.items.end(), text, LessNoCase) - c.items.begin());
        // The items, itemData and rowSelected vectors run in parallel, one entry per row. Every
        // insert, erase and clear must touch all three at the same place, or a row would take on
        // its neighbour's data or chosen state.
        c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(at), text);
        c.itemData.insert(c.itemData.begin() + static_cast<std::ptrdiff_t>(at), 0);
        c.rowSelected.insert(c.rowSelected.begin() + static_cast<std::ptrdiff_t>(at), 0);
        // The selection follows its row, not its number: with row 2 selected, an insert at 1 makes
        // it 3. A selection of -1 is below any insert position and stays -1.
        if (c.selection >= static_cast<int>(at)) ++c.selection;
        return static_cast<LRESULT>(at);
    }
    case LB_FINDSTRINGEXACT: {
        // The search starts after row wParam and wraps; -1 searches the whole list from row 0.
        const char* wanted = lParam ? reinterpret_cast<const char*>(lParam) : "";
        for (int k = 1; k <= n; ++k) {
            // With four rows and a start of 2 the rows tried are 3, 0, 1, 2, so the starting row
            // itself comes last. A start of -1 gives 0, 1, 2, 3. An empty list never enters the
            // loop, so there is no division by zero.
            const int row = ((index < 0 ? -1 : index) + k) % n;
            if (EqualNoCase(c.items[static_cast<std::size_t>(row)], wanted)) return row;
        }
        return LB_ERR;
    }
    case LB_GETITEMDATA:
        return index >= 0 && index < n ? c.itemData[static_cast<std::size_t>(index)] : LB_ERR;
    case LB_SETITEMDATA:
        if (index < 0 || index >= n) return LB_ERR;
        c.itemData[static_cast<std::size_t>(index)] = lParam;
        return 0;
    case LB_DELETESTRING:
        if (index < 0 || index >= n) return LB_ERR;
        c.items.erase(c.items.begin() + index);
        c.itemData.erase(c.itemData.begin() + index);
        c.rowSelected.erase(c.rowSelected.begin() + index);
        // Deleting the selected row leaves nothing selected; deleting one above it moves the
        // number down so that it still names the same row.
        if (c.selection == index) c.selection = -1;
        else if (c.selection > index) --c.selection;
        // n was taken before the erase, so this is the number of rows left.
        return n - 1;
    case LB_RESETCONTENT:
        c.items.clear();
        c.itemData.clear();
        c.rowSelected.clear();
        c.selection = -1;
        return 0;
    case LB_SETSEL: {
        // Here the row comes in lParam and the new state in wParam, the other way round from the
        // messages that use index. A row of -1 applies the state to the whole list.
        const int row = static_cast<int>(static_cast<std::intptr_t>(lParam));
        if (row < -1 || row >= n) return LB_ERR;
        for (int k = 0; k < n; ++k)
            if (row == -1 || k == row) c.rowSelected[static_cast<std::size_t>(k)] = wParam ? 1 : 0;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case LB_GETSEL:
        return index >= 0 && index < n ? (c.rowSelected[static_cast<std::size_t>(index)] ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT: {
        LRESULT count = 0;
        for (char chosen : c.rowSelected) count += chosen ? 1 : 0;
        return count;
    }
    case LB_SETCURSEL:
        // An index out of range, -1 included, clears the selection and then returns LB_ERR, so
        // that result does not mean the old selection was kept.
        c.selection = index >= 0 && index < n ? index : -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        return index >= 0 && index < n ? index : LB_ERR;
    case LB_GETCURSEL: return c.selection >= 0 ? c.selection : LB_ERR;
    case LB_GETTEXT: {
        if (index < 0 || index >= n || !lParam) return LB_ERR;
        const std::string& s = c.items[static_cast<std::size_t>(index)];
        // Copies the terminating zero too, so the caller's buffer must hold one byte more than
        // LB_GETTEXTLEN reports.
        std::memcpy(reinterpret_cast<char*>(lParam), s.c_str(), s.size() + 1);
        return static_cast<LRESULT>(s.size());
    }
    case LB_GETTEXTLEN:
        return index >= 0 && index < n ? static_cast<LRESULT>(c.items[static_cast<std::size_t>(index)].size()) : LB_ERR;
    case LB_GETCOUNT: return n;
    case LB_SETHORIZONTALEXTENT:
        // The extent is the rows' full width in pixels, given by the program and not measured from
        // the texts. At 0 the list has no horizontal bar.
        c.extent = std::max(0, index);
        return 0;
    case LB_GETHORIZONTALEXTENT: return c.extent;
    default: handled = false; return 0;
    }
}

namespace {

// Counts only whole rows between the top and bottom frame. The minimum of 1 keeps paging and
// scroll limits meaningful in a window too low for a single row.
int RowsIn(int height) { return std::max(1, (height - 2 * kListFrame) / kListItemHeight); }

// The width the rows' text is shown in: the list's less its frame and a vertical bar.
int TextWidth(const RECT& client, bool verticalBar) {
    // The last 2 pixels are the indent PaintList puts before each row's text.
    return static_cast<int>(client.right) - 2 * kListFrame - (verticalBar ? kScrollWidth : 0) - 2;
}

// Keeps the sideways offset between 0 and the part of the extent that does not fit: an extent of
// 300 in a room of 200 allows 0 to 100. Without a horizontal bar the room equals the extent, which
// forces the offset back to 0.
void ClampLeft(HWND hwnd, ControlState& c) {
    RECT r;
    GetClientRect(hwnd, &r);
    const int room = HasHorizontalBar(hwnd, c) ? TextWidth(r, HasScrollBar(hwnd, c)) : c.extent;
    c.left = std::clamp(c.left, 0, std::max(0, c.extent - room));
}

} // namespace

// Decides from the extent, the style and the client size alone. It must not call HasScrollBar or
// VisibleRows: both depend on this answer, and the calls would recurse without end.
bool HasHorizontalBar(HWND hwnd, const ControlState& c) {
    if (c.extent <= 0 || !(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_HSCROLL)) return false;
    RECT r;
    GetClientRect(hwnd, &r);
    // Rows that fit beside no horizontal bar decide the vertical one; with the bar, one row fewer
    // may show, which only narrows the text further.
    const bool verticalBar = static_cast<int>(c.items.size()) > RowsIn(static_cast<int>(r.bottom));
    return c.extent > TextWidth(r, verticalBar);
}

// The whole rows that fit once a horizontal bar has taken its height. HasScrollBar, ClampTop,
// ShowRow and the painting all build on this number, so they agree on where the list ends.
int VisibleRows(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    const int height = static_cast<int>(r.bottom) - (HasHorizontalBar(hwnd, Control(hwnd)) ? kScrollWidth : 0);
    return RowsIn(height);
}

bool HasScrollBar(HWND hwnd, const ControlState& c) { return static_cast<int>(c.items.size()) > VisibleRows(hwnd); }

// The last allowed top row is the one that puts the final row at the bottom: 10 rows with 4
// visible allow 0 to 6. A list that fits entirely is held at 0.
void ClampTop(HWND hwnd, ControlState& c) {
    c.top = std::clamp(c.top, 0, std::max(0, static_cast<int>(c.items.size()) - VisibleRows(hwnd)));
}

// Scrolls by the least amount that brings the row into view. With 4 rows visible and top at 2, row
// 7 moves top to 4, so rows 4 to 7 show. A negative row means no selection and leaves the
// scrolling alone.
void ShowRow(HWND hwnd, ControlState& c, int row) {
    if (row < 0) return;
    const int rows = VisibleRows(hwnd);
    if (row < c.top) c.top = row;
    if (row >= c.top + rows) c.top = row - rows + 1;
    ClampTop(hwnd, c);
}

void PaintScrollBar(platform::detail::Canvas& canvas, const ControlState& c, int rows, RECT bar) {
    PaintScrollBar(canvas, c.top, static_cast<int>(c.items.size()), rows, bar);
}

void PaintScrollBar(platform::detail::Canvas& canvas, int top, int count, int rows, RECT bar) {
    BarGeometry g;
    g.bar = bar;
    g.total = count;
    g.shown = rows;
    g.position = top;
    PaintBar(canvas, g);
}

namespace {

// What a row shows scrolled `left` pixels sideways: it starts at the first whole character from there.
std::string_view ScrolledText(std::string_view text, int left) {
    std::size_t from = 0;
    // Drops leading characters while their combined width fits in the offset, with one pixel of
    // tolerance. With characters 6 pixels wide, an offset of 12 drops two and one of 10 drops one,
    // so a character the offset falls inside is still drawn whole. The view returned points into
    // the caller's text.
    while (left > 0 && from < text.size() &&
           platform::detail::SystemTextWidth(text.substr(0, from + 1)) <= left + 1)
        ++from;
    return left > 0 ? text.substr(from) : text;
}

// A list's two bars: the rows (a row an arrow, the rows shown a page) and, with WS_HSCROLL,
// the rows' width (about a character an arrow, the width shown a page), in client pixels.
BarGeometry RowsBar(HWND hwnd) {
    ControlState& c = Control(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    BarGeometry g;
    const bool across = HasHorizontalBar(hwnd, c);
    const int right = client.right - kListFrame - kScrollWidth;
    // The vertical bar stops above the horizontal one when both show, which leaves the corner
    // between them to neither.
    g.bar = RECT{right, kListFrame, client.right - kListFrame, client.bottom - kListFrame - (across ? kScrollWidth : 0)};
    g.total = static_cast<int>(c.items.size());
    g.shown = VisibleRows(hwnd);
    g.position = c.top;
    return g;
}

BarGeometry AcrossBar(HWND hwnd) {
    ControlState& c = Control(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    BarGeometry g;
    const bool rowsBar = HasScrollBar(hwnd, c);
    const int right = client.right - kListFrame - (rowsBar ? kScrollWidth : 0);
    g.bar = RECT{kListFrame, client.bottom - kListFrame - kScrollWidth, right, client.bottom - kListFrame};
    g.vertical = false;
    // This bar counts pixels, not rows: the extent is the total and the text width the part shown.
    // Its furthest position is therefore the same limit ClampLeft applies.
    g.total = c.extent;
    g.shown = TextWidth(client, rowsBar);
    g.position = c.left;
    // An arrow press moves as far as the left and right keys do in ListBoxProc.
    g.line = kListItemHeight;
    return g;
}

enum class ListBar { Rows, Across };

// What a press on one of the bars works: the rows bar scrolls the top row, the one across the
// rows' left edge; either kept within the list's ends.
BarOwner ListBarOwner(HWND hwnd, ListBar which) {
    const bool rows = which == ListBar::Rows;
    // Both functions capture the window handle and the flag by value, so they stay usable after
    // this call returns. They look up the control's state anew on each call, so rows added or a
    // resize during a press are taken into account.
    return BarOwner{[hwnd, rows] { return rows ? RowsBar(hwnd) : AcrossBar(hwnd); },
                    [hwnd, rows](int position) {
                        ControlState& c = Control(hwnd);
                        if (rows) {
                            c.top = position;
                            ClampTop(hwnd, c);
                        } else {
                            c.left = position;
                            ClampLeft(hwnd, c);
                        }
                        InvalidateRect(hwnd, nullptr, FALSE);
                    }};
}

void PaintList(HWND hwnd) {
    using namespace platform::detail;
    Canvas canvas(hwnd);
    if (!canvas.Ok()) return;
    ControlState& c = Control(hwnd);
    // The window may have been resized since the last scroll, and WM_SIZE only asks for a repaint.
    // The clamps here and below bring both offsets back in range before anything is drawn from
    // them.
    ClampTop(hwnd, c);
    const int w = canvas.Width(), h = canvas.Height();
    const bool enabled = !Disabled(hwnd);
    const bool multiple = (GetWindowLongPtrA(hwnd, GWL_STYLE) & LBS_MULTIPLESEL) != 0;
    const bool focused = GetFocus() == hwnd;
    const bool bar = HasScrollBar(hwnd, c);
    const bool across = HasHorizontalBar(hwnd, c);
    ClampLeft(hwnd, c);
    const int rows = VisibleRows(hwnd);
    const int right = w - kListFrame - (bar ? kScrollWidth : 0);
    const int bottom = h - kListFrame - (across ? kScrollWidth : 0);
    canvas.Fill(RECT{0, 0, w, h}, enabled ? kInkWhite : kInkSilver);
    const int count = static_cast<int>(c.items.size());
    // Goes one past the whole rows so that a partly visible row also shows at the bottom. Its box
    // is cut at the horizontal bar or the frame, and the loop ends once nothing of the box is
    // left.
    for (int i = 0; i <= rows && c.top + i < count; ++i) {
        const int row = c.top + i;
        const int y = kListFrame + i * kListItemHeight;
        const RECT box{kListFrame, y, right, std::min(y + kListItemHeight, bottom)};
        if (box.top >= box.bottom) break;
        // In a multiple-choice list the chosen rows are flagged in rowSelected, and the selection
        // is only the row the keyboard stands on. In a single-choice list the selection is the
        // choice itself.
        const bool chosen = multiple ? c.rowSelected[static_cast<std::size_t>(row)] != 0 : row == c.selection;
        if (chosen) canvas.Fill(box, enabled ? kInkNavy : kInkGrey);
        canvas.Text(RECT{box.left + 2, box.top, box.right, box.bottom}, ScrolledText(c.items[static_cast<std::size_t>(row)], c.left),
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, chosen ? kInkWhite : (enabled ? kInkBlack : kInkGrey));
        // The keyboard's row in a list of many choices.
        if (focused && multiple && row == c.selection) canvas.Frame(box, kInkGrey);
    }
    if (bar) PaintBar(canvas, RowsBar(hwnd));
    if (across) PaintBar(canvas, AcrossBar(hwnd));
    canvas.Sunken(RECT{0, 0, w, h});
}

// Makes a row the current one (and, in a single-choice list, the chosen one); notifies.
void ChooseRow(HWND hwnd, ControlState& c, int row, bool toggle) {
    const int n = static_cast<int>(c.items.size());
    if (n == 0) return;
    // Callers may step past either end, as the arrow and page keys do; the row simply stops at the
    // first or last one.
    row = std::clamp(row, 0, n - 1);
    const bool multiple = (GetWindowLongPtrA(hwnd, GWL_STYLE) & LBS_MULTIPLESEL) != 0;
    if (multiple && toggle) c.rowSelected[static_cast<std::size_t>(row)] ^= 1;
    // Moving the keyboard's row in a multiple-choice list changes no choice and sends nothing. A
    // single-choice list reports only a move to a different row.
    const bool changed = (multiple && toggle) || (!multiple && c.selection != row);
    // Stored before the notification, so a parent that answers LBN_SELCHANGE with LB_GETCURSEL
    // reads the new row.
    c.selection = row;
    ShowRow(hwnd, c, row);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (changed && (GetWindowLongPtrA(hwnd, GWL_STYLE) & LBS_NOTIFY)) Notify(hwnd, LBN_SELCHANGE);
}

} // namespace

// Offers each message to ListMessage first and treats it as a window message only if it was not
// taken. ListMessage changes the data without adjusting the scroll offsets, so that follow-up is
// done here.
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlState& c = Control(hwnd);
    bool handled = false;
    const bool sorted = (GetWindowLongPtrA(hwnd, GWL_STYLE) & LBS_SORT) != 0;
    const LRESULT r = ListMessage(hwnd, c, message, wParam, lParam, handled, sorted);
    if (handled) {
        if (message == LB_ADDSTRING || message == LB_DELETESTRING || message == LB_RESETCONTENT) {
            // Deleting or clearing rows can leave the top row beyond the new end.
            ClampTop(hwnd, c);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        if (message == LB_SETCURSEL) ShowRow(hwnd, c, c.selection);
        if (message == LB_SETHORIZONTALEXTENT) {
            ClampLeft(hwnd, c);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return r;
    }
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        PaintList(hwnd);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (Disabled(hwnd)) return 0;
        SetFocus(hwnd);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        RECT client;
        GetClientRect(hwnd, &client);
        // The bars take their presses whole: the vertical one first, since it runs down to the
        // horizontal one's top; a press in the corner between them does nothing.
        if (HasScrollBar(hwnd, c) && x >= client.right - kListFrame - kScrollWidth) {
            PressBar(hwnd, ListBarOwner(hwnd, ListBar::Rows), POINT{x, y});
            return 0;
        }
        if (HasHorizontalBar(hwnd, c) && y >= client.bottom - kListFrame - kScrollWidth) {
            PressBar(hwnd, ListBarOwner(hwnd, ListBar::Across), POINT{x, y});
            return 0;
        }
        const int row = c.top + (y - kListFrame) / kListItemHeight;
        // The test on y is needed because integer division rounds toward zero: a press on the top
        // frame would otherwise count as the first visible row. A press below the last row chooses
        // nothing.
        if (y >= kListFrame && row >= 0 && row < static_cast<int>(c.items.size())) {
            ChooseRow(hwnd, c, row, true);
            if (message == WM_LBUTTONDBLCLK && (GetWindowLongPtrA(hwnd, GWL_STYLE) & LBS_NOTIFY)) Notify(hwnd, LBN_DBLCLK);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        // Moves matter only to a press on a bar; dragging across the rows does not change the
        // choice.
        BarMouseMove(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
        return 0;
    case WM_LBUTTONUP:
        BarRelease(hwnd);
        return 0;
    case WM_TIMER:
        // Timers the bar does not claim go on to the common handling.
        if (BarTimer(hwnd, static_cast<UINT_PTR>(wParam))) return 0;
        return CommonEnd(hwnd, message, wParam, lParam);
    case WM_CANCELMODE:
        EndBarPress(hwnd);
        return CommonEnd(hwnd, message, wParam, lParam);
    case WM_MOUSEWHEEL: {
        // Three rows a notch, as the desktop's default; a list with nothing to scroll hands it on.
        if (!HasScrollBar(hwnd, c)) return CommonEnd(hwnd, message, wParam, lParam);
        // The high word is signed, and positive means away from the user. A delta of -240 is -2
        // notches, which moves the top row down by 6.
        const int notches = static_cast<std::int16_t>(HIWORD(wParam)) / WHEEL_DELTA;
        c.top -= 3 * notches;
        ClampTop(hwnd, c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_KEYDOWN: {
        if (Disabled(hwnd) || c.items.empty()) return 0;
        const int rows = VisibleRows(hwnd), n = static_cast<int>(c.items.size());
        // With no selection, -1 lets the down key land on row 0.
        const int at = c.selection < 0 ? -1 : c.selection;
        switch (wParam) {
        case VK_UP: ChooseRow(hwnd, c, at < 0 ? 0 : at - 1, false); break;
        case VK_DOWN: ChooseRow(hwnd, c, at + 1, false); break;
        // A page moves one row less than is visible, so one row of context remains: from row 10
        // with 5 visible, page up goes to 6 and page down to 14.
        case VK_PRIOR: ChooseRow(hwnd, c, at - rows + 1, false); break;
        case VK_NEXT: ChooseRow(hwnd, c, std::max(at, 0) + rows - 1, false); break;
        case VK_LEFT:
        case VK_RIGHT:
            // These keys scroll sideways and leave the selection alone. In a list without a
            // horizontal bar ClampLeft returns the offset to 0.
            c.left += wParam == VK_LEFT ? -kListItemHeight : kListItemHeight;
            ClampLeft(hwnd, c);
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        case VK_HOME: ChooseRow(hwnd, c, 0, false); break;
        case VK_END: ChooseRow(hwnd, c, n - 1, false); break;
        case VK_SPACE:
            // Space is the keyboard's way to toggle a row, since the movement keys pass false for
            // toggle. With no row selected yet it acts on the first.
            if (GetWindowLongPtrA(hwnd, GWL_STYLE) & LBS_MULTIPLESEL) ChooseRow(hwnd, c, std::max(at, 0), true);
            break;
        default: break;
        }
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SIZE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    default: return CommonEnd(hwnd, message, wParam, lParam);
    }
}

} // namespace platform::controls
