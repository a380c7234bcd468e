// Buttons (push, check box, radio, group box, owner-drawn) and statics: how they look and what
// a click does.
#include "platform/control_scroll_bar.h"
#include "platform/dialog_controls.h"
#include "platform/dialog_paint.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/screen.h"
#include "platform/window_record.h"

#include <algorithm>
#include <vector>

namespace platform::controls {

namespace {

// Turns mouse and keyboard messages into button clicks, and paints buttons and statics. A press
// only sets the control's pressed flag; the matching release clears it and runs the click, which
// updates the check marks first and then tells the parent. What must outlast a message sits in the
// control's record, fetched by window handle, while kind and enabled state are mostly read from
// the live window style at each use. State changes merely invalidate the window, and the drawing
// waits for WM_PAINT. Messages not handled here end in the shared default handler, which also
// drops the record.
void Click(HWND hwnd) {
    const DWORD type = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
    if (type == BS_AUTOCHECKBOX) {
        ControlState& c = Control(hwnd);
        c.check = c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    } else if (type == BS_AUTORADIOBUTTON) {
        HWND parent = GetParent(hwnd);
        // The group runs from the last WS_GROUP child at or before this one to the next.
        std::vector<HWND> group;
        // With children A (WS_GROUP), B and C (WS_GROUP), a click on B clears the list at A,
        // collects A and B, and stops at C because B is already in it. A click on C empties the
        // list there and runs on to the last child.
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (GetWindowLongPtrA(c, GWL_STYLE) & WS_GROUP) {
                if (std::find(group.begin(), group.end(), hwnd) != group.end()) break;
                group.clear();
            }
            group.push_back(c);
        }
        for (HWND c : group)
            if ((static_cast<DWORD>(GetWindowLongPtrA(c, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                // Other kinds of control inside the group keep their state; the clicked button is
                // set in the same pass that clears its neighbours.
                Control(c).check = c == hwnd ? BST_CHECKED : BST_UNCHECKED;
                InvalidateRect(c, nullptr, FALSE);
            }
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    // Comes last, so that a parent asking for the check state while handling BN_CLICKED gets the
    // new one. The parent may also destroy the button in its handler, so nothing after this should
    // touch the window.
    Notify(hwnd, BN_CLICKED);
}

// --- how buttons and statics look ---

bool IsDefaultButton(HWND hwnd) {
    const DWORD type = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_DEFPUSHBUTTON;
}

// Reads the control's state and changes none of it. Each kind lays down its background first,
// since everything after is drawn over it.
void PaintButton(HWND hwnd) {
    using namespace platform::detail;
    Canvas canvas(hwnd);
    if (!canvas.Ok()) return;
    const ControlState& c = Control(hwnd);
    const DWORD type = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
    const bool enabled = !Disabled(hwnd), focused = GetFocus() == hwnd;
    const int w = canvas.Width(), h = canvas.Height();
    const std::string& text = hwnd->title;
    const BYTE ink = enabled ? kInkBlack : kInkGrey;
    const int lineHeight = SystemLineHeight();
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: {
        canvas.CopyParent();
        // Centres the 13-pixel box: a control 21 high puts it at row 4.
        const int y = (h - 13) / 2;
        canvas.Fill(RECT{0, y, 13, y + 13}, enabled && !c.pressed ? kInkWhite : kInkSilver);
        canvas.Sunken(RECT{0, y, 13, y + 13});
        if (c.check == BST_CHECKED) canvas.CheckMark(3, y + 3, ink);
        canvas.Text(RECT{17, 0, w, h}, text, DT_SINGLELINE | DT_VCENTER, ink);
        if (focused) {
            const int tw = SystemTextWidth(text, true);
            // The frame hugs the caption rather than the control, but stops at the right edge.
            // With a caption 40 wide in a control 100 wide it runs from 15 to 59.
            canvas.Frame(RECT{15, (h - lineHeight) / 2 - 1, std::min(w, 17 + tw + 2), (h + lineHeight) / 2 + 1}, kInkGrey);
        }
        return;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        canvas.CopyParent();
        canvas.RadioButton(0, (h - 12) / 2, c.check == BST_CHECKED, enabled && !c.pressed);
        canvas.Text(RECT{16, 0, w, h}, text, DT_SINGLELINE | DT_VCENTER, ink);
        if (focused) {
            const int tw = SystemTextWidth(text, true);
            canvas.Frame(RECT{14, (h - lineHeight) / 2 - 1, std::min(w, 16 + tw + 2), (h + lineHeight) / 2 + 1}, kInkGrey);
        }
        return;
    }
    case BS_GROUPBOX: {
        canvas.CopyParent();
        const int y = lineHeight / 2;
        // An etched frame, open where the caption stands.
        canvas.Frame(RECT{0, y, w - 1, h - 1}, kInkGrey);
        canvas.Frame(RECT{1, y + 1, w, h}, kInkWhite);
        canvas.Fill(RECT{1, y, w - 2, y + 1}, kInkGrey);
        if (!text.empty()) {
            const int tw = SystemTextWidth(text, true);
            // Leaves two pixels free on either side of the caption, which starts at 8. A caption
            // 30 wide gives a gap from 6 to 40, unless the box is too narrow and the cap at w - 2
            // cuts it.
            const RECT gap{6, 0, std::min(w - 2, 6 + tw + 4), lineHeight};
            // The parent's pixels back under the caption.
            const platform::WindowPixels p = platform::GetWindowPixels(GetParent(hwnd));
            RECT wr;
            GetWindowRect(hwnd, &wr);
            // The box's corner in the parent's client pixels. With the box at 110,60 on the screen
            // and the parent's client area at 100,40, this becomes 10,20, so gap pixel 6,0 is read
            // from 16,20.
            POINT o{wr.left, wr.top};
            ScreenToClient(GetParent(hwnd), &o);
            for (int yy = gap.top; yy < gap.bottom; ++yy)
                for (int xx = gap.left; xx < gap.right; ++xx) {
                    const int px = xx + o.x, py = yy + o.y;
                    // A box may reach past its parent, or the parent may have no pixels; silver
                    // stands in then. The cast comes before the multiplication so that the index
                    // is worked out in std::size_t.
                    const BYTE under = (p.pixels && px >= 0 && py >= 0 && px < p.width && py < p.height)
                                           ? p.pixels[static_cast<std::size_t>(py) * p.width + px]
                                           : kInkSilver;
                    canvas.Fill(RECT{xx, yy, xx + 1, yy + 1}, under);
                }
            canvas.Text(RECT{8, 0, gap.right, lineHeight}, text, DT_SINGLELINE, ink);
        }
        return;
    }
    default: {
        // Push buttons: a raised face, pressed in while held; the default one framed in black.
        canvas.Fill(RECT{0, 0, w, h}, kInkSilver);
        RECT face{0, 0, w, h};
        // A plain push button gets the black frame too, but only while it is held down with the
        // focus.
        if (IsDefaultButton(hwnd) || (c.pressed && type == BS_PUSHBUTTON && focused)) {
            canvas.Frame(face, kInkBlack);
            // Shrinks the face so that the raised edge falls inside the black frame and does not
            // overwrite it.
            face = RECT{1, 1, w - 1, h - 1};
        }
        canvas.Raised(face, c.pressed);
        const int shift = c.pressed ? 1 : 0;
        RECT label{shift, shift, w + shift, h + shift};
        if (!enabled) {
            // Disabled: engraved, a white copy one pixel down and right of a grey one.
            canvas.Text(RECT{label.left + 1, label.top + 1, label.right + 1, label.bottom + 1}, text,
                        DT_SINGLELINE | DT_VCENTER | DT_CENTER, kInkWhite);
        }
        // Must follow the white copy, so that the grey letters lie on top of it.
        canvas.Text(label, text, DT_SINGLELINE | DT_VCENTER | DT_CENTER, ink);
        // Measured from the face, not the window: a default button 75 by 23 has its face at 1,1 to
        // 74,22 and this frame at 4,4 to 71,19.
        if (focused) canvas.Frame(RECT{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3}, kInkGrey);
        return;
    }
    }
}

constexpr DWORD SS_CENTER_ = 0x1;
constexpr DWORD SS_RIGHT_ = 0x2;
constexpr DWORD SS_SIMPLE_ = 0xB;
constexpr DWORD SS_LEFTNOWORDWRAP_ = 0xC;
constexpr DWORD SS_NOPREFIX_ = 0x80;

void PaintStatic(HWND hwnd) {
    using namespace platform::detail;
    Canvas canvas(hwnd);
    if (!canvas.Ok()) return;
    canvas.CopyParent();
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
    // The kinds are numbers, not flags: 0xB contains the bits of both 0x1 and 0x2, so they must be
    // compared whole. SS_NOPREFIX_ lies outside this mask and combines with any kind.
    const DWORD kind = style & 0x1F;
    UINT format = (style & SS_NOPREFIX_) ? DT_NOPREFIX : 0;
    if (kind == SS_CENTER_) format |= DT_CENTER | DT_WORDBREAK;
    else if (kind == SS_RIGHT_) format |= DT_RIGHT | DT_WORDBREAK;
    else if (kind == SS_SIMPLE_ || kind == SS_LEFTNOWORDWRAP_) format |= DT_LEFT;
    else if (kind == 0) format |= DT_LEFT | DT_WORDBREAK;
    else return;  // pictures and frames of this style are not drawn here
    canvas.Text(RECT{0, 0, canvas.Width(), canvas.Height()}, hwnd->title, format, Disabled(hwnd) ? kInkGrey : kInkBlack);
}

} // namespace

// Erasing the record ends the life of every ControlState reference to this window, so a caller
// must not use one after passing WM_NCDESTROY or WM_NCCREATE here. Default processing still
// follows for each message.
LRESULT CommonEnd(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A new window may reuse the address of one the window system forgot without messages.
    if (message == WM_NCDESTROY || message == WM_NCCREATE) {
        EndBarPress(hwnd);
        M().controls.erase(hwnd);
    }
    // The mouse taken away (a menu opened, the window disabled): a bar's press ends with it.
    if (message == WM_CAPTURECHANGED) EndBarPress(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const DWORD type = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
        // WM_NCCREATE, which wipes the record, arrives before WM_CREATE, so the kind stored here
        // survives.
        Control(hwnd).madeType = type;
        return CommonEnd(hwnd, message, wParam, lParam);
    }
    case WM_GETDLGCODE: {
        // By the kind the button was made, so that a check box or radio button its owner draws
        // itself still takes the focus from the dialog's keys as one.
        const DWORD type = Control(hwnd).madeType;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;  // check boxes and group boxes
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (Disabled(hwnd)) return 0;
        // The second press of a quick pair arrives as WM_LBUTTONDBLCLK and counts as a press like
        // the first. The capture brings the release here even when the mouse has left the button.
        Control(hwnd).pressed = true;
        SetCapture(hwnd);
        SetFocus(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_CAPTURECHANGED: {
        // The mouse taken away while pressed: the button comes up unclicked.
        ControlState& c = Control(hwnd);
        if (c.pressed) {
            c.pressed = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        ControlState& c = Control(hwnd);
        // A release whose press began elsewhere, or was ended by losing the capture, clicks
        // nothing.
        if (!c.pressed) return 0;
        // Cleared before the capture is let go, so that the WM_CAPTURECHANGED this causes finds
        // nothing pressed.
        c.pressed = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        RECT r;
        GetClientRect(hwnd, &r);
        // The coordinates are signed, as a captured mouse can be left of or above the button.
        // Sliding off before letting go cancels the click; in a button 75 wide, x from 0 to 74
        // counts.
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (x >= 0 && y >= 0 && x < r.right && y < r.bottom) Click(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        // Key repeat only sets the flag again; the click waits for the key to come up.
        if (wParam == VK_SPACE && !Disabled(hwnd)) {
            Control(hwnd).pressed = true;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && Control(hwnd).pressed) {
            Control(hwnd).pressed = false;
            Click(hwnd);
        }
        return 0;
    case BM_GETCHECK: return static_cast<LRESULT>(Control(hwnd).check);
    case BM_SETCHECK:
        // Neither tells the parent nor clears other radio buttons of the group; only a click does
        // that.
        Control(hwnd).check = wParam;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case BM_GETSTATE: return static_cast<LRESULT>(Control(hwnd).check) | (Control(hwnd).pressed ? BST_PUSHED : 0);
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_SETTEXT: {
        const LRESULT r = CommonEnd(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Needed although PaintButton draws through a canvas of its own: it marks the window as
        // painted, without which WM_PAINT would keep coming.
        BeginPaint(hwnd, &ps);
        const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
        // Tests the present style, not madeType, so a button made owner-drawn after its creation
        // is handed to its parent.
        if ((static_cast<DWORD>(style) & BS_TYPEMASK) != BS_OWNERDRAW) {
            PaintButton(hwnd);
        } else if (GetParent(hwnd)) {
            DRAWITEMSTRUCT d{};
            d.CtlType = ODT_BUTTON;
            d.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            d.itemAction = ODA_DRAWENTIRE;
            d.itemState = (Control(hwnd).pressed ? ODS_SELECTED : 0) | (GetFocus() == hwnd ? ODS_FOCUS : 0) |
                          ((style & WS_DISABLED) ? ODS_DISABLED : 0);
            d.hwndItem = hwnd;
            d.hDC = ps.hdc;
            GetClientRect(hwnd, &d.rcItem);
            // The structure lives on this stack frame, so the parent may use it only while
            // handling the message.
            SendMessageA(GetParent(hwnd), WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return CommonEnd(hwnd, message, wParam, lParam);
    }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        LRESULT drawn = 0;
        if (HWND parent = GetParent(hwnd))
            drawn = SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(ps.hdc), reinterpret_cast<LPARAM>(hwnd));
        // A parent that answers with a brush has drawn the static; else it shows its own text.
        if (!drawn) PaintStatic(hwnd);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (message == WM_SETTEXT || message == WM_ENABLE) {
        // Default processing goes first, so that the repaint shows the new text or enabled state.
        const LRESULT r = CommonEnd(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    return CommonEnd(hwnd, message, wParam, lParam);
}

} // namespace platform::controls
