// Dialog windows made from templates and the dialog manager's calls; the standard controls are
// in dialog_button, dialog_edit, dialog_list and dialog_combo.
//
// Invariants: a dialog made here has a record in the dialog table from its creation until its
// WM_NCDESTROY; a control's state record lives as long as its window; the children of a dialog
// are kept in template order (the first item first), which is the order of enumeration.
#include "platform/dialog.h"
#include "platform/idle.h"

#include "platform/caption.h"
#include "platform/common_dialog.h"
#include "platform/dialog_controls.h"
#include "platform/dialog_paint.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/modal.h"
#include "platform/msgbox.h"
#include "platform/richedit.h"
#include "platform/screen.h"
#include "platform/window_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace platform::controls {

Manager& M() {
    // Never destroyed, as the window system's records: see WS() in window.cpp.
    static Manager& m = *new Manager;
    return m;
}

ControlState& Control(HWND hwnd) { return M().controls[hwnd]; }

bool Disabled(HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_DISABLED) != 0; }

void Notify(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                     reinterpret_cast<LPARAM>(control));
}

void FocusFromKeys(HWND control) {
    if (!IsWindow(control)) return;
    SetFocus(control);
    if (GetFocus() == control && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessageA(control, EM_SETSEL, 0, -1);
}

} // namespace platform::controls

using namespace platform::controls;

namespace {

DialogState* StateOf(HWND dialog) {
    auto it = M().dialogs.find(dialog);
    return it == M().dialogs.end() ? nullptr : &it->second;
}

// --- the template walk, bounded by the template's own counts ---

struct Reader {
    const std::uint8_t* p;
    std::size_t at = 0;
    std::uint16_t U16() {
        const std::uint16_t v = static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
        at += 2;
        return v;
    }
    std::uint32_t U32() {
        const std::uint32_t lo = U16();
        return lo | (static_cast<std::uint32_t>(U16()) << 16);
    }
    // A string or an ordinal; the ordinal comes back in *ordinal (0 for a string).
    std::string Text(std::uint16_t* ordinal = nullptr) {
        if (ordinal) *ordinal = 0;
        std::uint16_t c = U16();
        if (c == 0xFFFF) {
            const std::uint16_t v = U16();
            if (ordinal) *ordinal = v;
            return std::string();
        }
        std::string s;
        // Strings of a template are short; a runaway one is cut rather than read for ever.
        for (int n = 0; c != 0 && n < 4096; ++n, c = U16()) s += static_cast<char>(c & 0xFF);
        return s;
    }
    void Align() { at = (at + 3) & ~static_cast<std::size_t>(3); }
};

const char* AtomClass(std::uint16_t atom) {
    switch (atom) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    default: return nullptr;
    }
}

int UnitsToX(int v) { return (v * kFontWidth * 2 + 4) / 8; }
int UnitsToY(int v) { return (v * kFontHeight * 2 + 8) / 16; }

// Children are made at the front of their parent's list; a dialog's items keep template order.
void MoveToBack(HWND child) {
    auto& list = child->parent->children;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    list.push_back(child);
}

LRESULT CALLBACK_DefaultDialogClass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcA(hwnd, message, wParam, lParam);
}

void RegisterControlClasses() {
    Manager& m = M();
    if (m.classesRegistered) {
        WNDCLASSA probe;
        if (GetClassInfoA(nullptr, "Button", &probe)) return;  // the window system was reset
    }
    m.classesRegistered = true;
    struct Entry {
        const char* name;
        WNDPROC proc;
        int extra;
    } entries[] = {{"#32770", &CALLBACK_DefaultDialogClass, DLGWINDOWEXTRA},
                   {"Button", &ButtonProc, 0},
                   {"Static", &StaticProc, 0},
                   {"Edit", &EditProc, 0},
                   {"ListBox", &ListBoxProc, 0},
                   {"ComboBox", &ComboBoxProc, 0},
                   {"ComboLBox", &DropListProc, 0}};
    for (const Entry& e : entries) {
        WNDCLASSA probe;
        if (GetClassInfoA(nullptr, e.name, &probe)) continue;
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = e.extra;
        wc.lpszClassName = e.name;
        RegisterClassA(&wc);
    }
}

// The control that takes the first focus: the first tab stop a person can see and use.
HWND FirstTabStop(HWND dialog) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((GetWindowLongPtrA(c, GWL_STYLE) & WS_TABSTOP) && platform::ControlSeen(dialog, c)) return c;
    return nullptr;
}

// Two controls of one dialog under one id: GetDlgItem finds only the first, so what the
// program or a control's notice means for the other goes to the wrong one (a radio button the
// arrows reach is never checked). Told once the dialog's initialisation has made the controls its
// code adds to the template's; "no id" (0 or 0xFFFF, the labels') may be shared.
void NoteRepeatedIds(HWND dialog) {
    std::vector<WORD> ids;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const WORD id = static_cast<WORD>(GetWindowLongPtrA(c, GWLP_ID));
        if (id == 0 || id == 0xFFFF) continue;
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
            continue;
        }
        char title[128] = {};
        GetWindowTextA(dialog, title, sizeof title);
        std::fprintf(stderr, "dialog \"%s\": two controls have the id %u\n", title, static_cast<unsigned>(id));
        M().repeatedIds.push_back(std::string(title) + ": " + std::to_string(id));
    }
}

// A modal dialog's hold learns its window as soon as the window exists: what its script or its
// initialisation opens goes over it.
HWND MakeDialog(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param, bool modal,
                platform::ModalHold* hold = nullptr) {
    if (!tmpl) return nullptr;
    RegisterControlClasses();
    Reader r{static_cast<const std::uint8_t*>(tmpl)};
    const DWORD style = r.U32();
    const DWORD exStyle = r.U32();
    const std::uint16_t count = r.U16();
    const int x = static_cast<std::int16_t>(r.U16()), y = static_cast<std::int16_t>(r.U16());
    const int w = static_cast<std::int16_t>(r.U16()), h = static_cast<std::int16_t>(r.U16());
    r.Text();  // menu: dialogs of this program have none
    std::uint16_t classAtom = 0;
    std::string className = r.Text(&classAtom);
    const std::string caption = r.Text();
    if (style & DS_SETFONT) {
        r.U16();
        r.Text();
    }
    if (className.empty()) className = "#32770";

    const DWORD windowStyle = style & ~WS_VISIBLE;
    POINT origin{0, 0};
    if (owner && !(style & WS_CHILD)) ClientToScreen(owner, &origin);
    RECT rect{origin.x + UnitsToX(x), origin.y + UnitsToY(y), origin.x + UnitsToX(x) + UnitsToX(w),
              origin.y + UnitsToY(y) + UnitsToY(h)};
    AdjustWindowRect(&rect, windowStyle, FALSE);
    if ((style & DS_CENTER) && !(style & WS_CHILD)) {
        RECT around{0, 0, platform::GetScreenSize().cx, platform::GetScreenSize().cy};
        HWND top = owner;
        while (top && GetParent(top) && (GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
        if (top && IsWindow(top) && IsWindowVisible(top) && !IsIconic(top)) GetWindowRect(top, &around);
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        rect.left = (around.left + around.right - width) / 2;
        rect.top = std::max<LONG>((around.top + around.bottom - height) / 2, 0);
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    HWND dialog = CreateWindowExA(exStyle, className.c_str(), caption.c_str(), windowStyle, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, instance, nullptr);
    if (!dialog) {
        std::fprintf(stderr, "dialog: window class \"%s\" is not registered\n", className.c_str());
        return nullptr;
    }
    if (hold) hold->SetWindow(dialog);
    DialogState& st = M().dialogs[dialog];
    st = DialogState{};
    st.proc = proc;
    st.modal = modal;
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

    for (std::uint16_t i = 0; i < count; ++i) {
        r.Align();
        const DWORD itemStyle = r.U32();
        const DWORD itemEx = r.U32();
        const int ix = static_cast<std::int16_t>(r.U16()), iy = static_cast<std::int16_t>(r.U16());
        const int iw = static_cast<std::int16_t>(r.U16()), ih = static_cast<std::int16_t>(r.U16());
        const std::uint16_t id = r.U16();
        std::uint16_t atom = 0;
        std::string itemClass = r.Text(&atom);
        const std::string title = r.Text();
        const std::uint16_t extra = r.U16();
        r.at += extra;
        if (atom) {
            const char* name = AtomClass(atom);
            itemClass = name ? name : "";
        }
        HWND child = CreateWindowExA(itemEx, itemClass.c_str(), title.c_str(), itemStyle | WS_CHILD, UnitsToX(ix),
                                     UnitsToY(iy), UnitsToX(iw), UnitsToY(ih), dialog,
                                     reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), instance, nullptr);
        if (!child) {
            std::fprintf(stderr, "dialog: item %u of class \"%s\" cannot be made\n", static_cast<unsigned>(id),
                         itemClass.c_str());
            DestroyWindow(dialog);
            return nullptr;
        }
        MoveToBack(child);
    }
    // A group box is drawn behind the controls it frames, whatever its place in the template.
    std::vector<HWND> boxes;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((static_cast<DWORD>(GetWindowLongPtrA(c, GWL_STYLE)) & BS_TYPEMASK) == BS_GROUPBOX && EqualNoCase(c->cls->name, "Button"))
            boxes.push_back(c);
    for (HWND b : boxes) MoveToBack(b);
    HWND first = FirstTabStop(dialog);
    const LRESULT focus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dialog)) return nullptr;
    NoteRepeatedIds(dialog);
    // The first focus is the dialog manager's, as a Tab's would be: a one-line edit's text is
    // offered selected.
    if (focus && first && IsWindow(first)) FocusFromKeys(first);
    if ((style & WS_VISIBLE) || modal) {
        ShowWindow(dialog, SW_SHOW);
        SetActiveWindow(dialog);
        if (focus && first && IsWindow(first)) SetFocus(first);
    }
    if (!M().scripts.empty()) {
        platform::DialogScript script = std::move(M().scripts.front());
        M().scripts.pop_front();
        if (script) script(dialog);
    }
    return IsWindow(dialog) ? dialog : nullptr;
}

bool GiveUp(HWND dialog) {
    DialogState* st = StateOf(dialog);
    if (!st) return false;
    if (platform::PendingMessageCount() != 0) {
        st->idleTurns = 0;
        return false;
    }
    if (platform::CurrentBackend().Live()) return false;
    if (++st->idleTurns < platform::kDialogIdleTurns) return false;
    st->idleTurns = 0;
    char title[128] = {};
    GetWindowTextA(dialog, title, sizeof title);
    std::fprintf(stderr, "dialog \"%s\": no scripted input; cancelled\n", title);
    ++M().abandoned;
    return true;
}

} // namespace

// --- the dialog manager ---

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    owner = platform::ModalOwner(owner);
    platform::ModalHold hold;
    hold.Take(owner);
    HWND dialog = MakeDialog(instance, tmpl, owner, proc, param, true, &hold);
    INT_PTR result = -1;
    if (dialog) {
        CancelCaptureForModalLoop();
        for (;;) {
            DialogState* st = StateOf(dialog);
            if (!st || st->ended || !IsWindow(dialog)) break;
            if (GiveUp(dialog)) {
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
                if ((st = StateOf(dialog)) && !st->ended) EndDialog(dialog, IDCANCEL);
                continue;
            }
            MSG msg;
            if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                WaitMessage();
                continue;
            }
            if (msg.message == WM_QUIT) {
                // The program is ending: the quit is left for the outer loop, the dialog cancels.
                PostQuitMessage(static_cast<int>(msg.wParam));
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
                if ((st = StateOf(dialog)) && !st->ended) EndDialog(dialog, IDCANCEL);
                break;
            }
            if (!IsDialogMessageA(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        // A dialog whose window went with its owner's (an outer dialog that ended first) was
        // never ended with a result of its own: it ends as cancelled, with 0. -1 is kept for a
        // dialog that could not be made.
        const DialogState* st = StateOf(dialog);
        result = st && st->ended ? st->result : 0;
    }
    if (hold.Release() && IsWindow(owner)) SetActiveWindow(owner);
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    return MakeDialog(instance, tmpl, owner, proc, param, false);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* st = StateOf(dialog);
    if (!st) return FALSE;
    st->ended = true;
    st->result = result;
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(dialog)) return 0;
    // The record of a window forgot without messages must not reach a new one at its address.
    if (message == WM_NCCREATE) M().dialogs.erase(dialog);
    if (DialogState* st = StateOf(dialog); st && st->proc) {
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = FALSE;
        {
            platform::DialogHandling handling(dialog);
            handled = st->proc(dialog, message, wParam, lParam);
        }
        if (!IsWindow(dialog)) return handled;
        if (handled) {
            if (message == WM_INITDIALOG || message == WM_CTLCOLORSTATIC) return handled;
            return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        }
    }
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case DM_SETDEFID:
        if (DialogState* st = StateOf(dialog)) st->defaultId = static_cast<WORD>(wParam);
        return TRUE;
    case DM_GETDEFID: {
        const DialogState* st = StateOf(dialog);
        return st && st->defaultId ? static_cast<LRESULT>(MAKELPARAM(st->defaultId, DC_HASDEFID)) : 0;
    }
    case WM_CLOSE:
        PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_CTLCOLORSTATIC: return 0;
    case WM_ERASEBKGND: {
        // A dialog without a look of its own shows the face colour of the controls.
        platform::detail::Canvas canvas(dialog);
        canvas.Fill(RECT{0, 0, canvas.Width(), canvas.Height()}, platform::detail::kInkSilver);
        return 1;
    }
    case WM_NCDESTROY:
        M().dialogs.erase(dialog);
        return DefWindowProcA(dialog, message, wParam, lParam);
    default: return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!IsWindow(dialog)) return nullptr;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (static_cast<int>(GetWindowLongPtrA(c, GWLP_ID)) == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND control) { return IsWindow(control) ? static_cast<int>(GetWindowLongPtrA(control, GWLP_ID)) : 0; }

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(c, buffer, size));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!IsWindow(parent) || !proc) return FALSE;
    // A snapshot: the procedure may change the tree.
    const std::vector<HWND> children = parent->children;
    for (HWND c : children) {
        if (!IsWindow(c)) continue;
        if (!proc(c, param)) return FALSE;
        if (IsWindow(c) && !EnumChildWindows(c, proc, param) && !c->children.empty()) return FALSE;
    }
    return TRUE;
}

int GetClassNameA(HWND hwnd, char* buffer, int size) {
    if (!IsWindow(hwnd) || !buffer || size <= 0) return 0;
    const std::string& name = hwnd->cls->name;
    const std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

int GetWindowTextLengthA(HWND hwnd) { return IsWindow(hwnd) ? static_cast<int>(hwnd->title.size()) : 0; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!IsWindow(hwnd)) return FALSE;
    const bool wasDisabled = (hwnd->style & WS_DISABLED) != 0;
    if (enable)
        hwnd->style &= ~WS_DISABLED;
    else
        hwnd->style |= WS_DISABLED;
    if (!enable && GetFocus() == hwnd) SetFocus(nullptr);
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    // What the mouse was doing in it ends: a press loses its hold, a move's work stops.
    if (!enable) platform::detail::InputEnds(hwnd);
    if (!IsWindow(hwnd)) return wasDisabled ? TRUE : FALSE;
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) { return IsWindow(hwnd) && !(hwnd->style & WS_DISABLED) ? TRUE : FALSE; }

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    if (!IsWindow(hwnd)) return FALSE;
    if (!hwnd->needsPaint) {
        if (rect) *rect = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (rect) GetClientRect(hwnd, rect);
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return platform::GetScreenSize().cx;
    case SM_CYSCREEN: return platform::GetScreenSize().cy;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 1;
    // What a drag of a sizing border leaves a window at the least.
    case SM_CXMINTRACK: return platform::detail::SmallestSizedWindow(WS_THICKFRAME).cx;
    case SM_CYMINTRACK: return platform::detail::SmallestSizedWindow(WS_THICKFRAME).cy;
    default: return 0;
    }
}

int GetDeviceCaps(HDC, int index) {
    switch (index) {
    case HORZRES: return platform::GetScreenSize().cx;
    case VERTRES: return platform::GetScreenSize().cy;
    default: return 0;
    }
}

namespace platform {

namespace detail {
void EnsureControlClasses() { RegisterControlClasses(); }
} // namespace detail

void QueueDialogScript(DialogScript script) { M().scripts.push_back(std::move(script)); }
void ClearDialogScripts() { M().scripts.clear(); }
std::size_t PendingDialogScripts() { return M().scripts.size(); }

bool ClickDlgItem(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return false;
    RECT r;
    GetWindowRect(c, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    InjectMouseButton(MouseButton::Left, true, x, y);
    InjectMouseButton(MouseButton::Left, false, x, y);
    return true;
}

void PressKey(int virtualKey) {
    InjectKey(virtualKey, true);
    InjectKey(virtualKey, false);
}

bool ListItemScreenPoint(HWND control, const std::string& text, POINT& point) {
    if (!IsWindow(control)) return false;
    auto it = M().controls.find(control);
    if (it == M().controls.end()) return false;
    const ControlState& c = it->second;
    HWND shown = control;
    if (EqualNoCase(control->cls->name, "ComboBox")) {
        if (!c.dropped || !IsWindow(c.list)) return false;
        shown = c.list;
    }
    if (!IsWindowVisible(shown)) return false;
    const int rows = VisibleRows(shown);
    for (int i = 0; i < rows && c.top + i < static_cast<int>(c.items.size()); ++i) {
        if (c.items[static_cast<std::size_t>(c.top + i)] != text) continue;
        RECT r;
        GetClientRect(shown, &r);
        POINT p{(r.right - (HasScrollBar(shown, c) ? kScrollWidth : 0)) / 2, kListFrame + i * kListItemHeight + kListItemHeight / 2};
        ClientToScreen(shown, &p);
        point = p;
        return true;
    }
    return false;
}

bool ControlSeen(HWND dialog, HWND control) {
    if (!IsWindow(dialog) || !IsWindow(control) || control == dialog) return false;
    for (HWND w = control; w != dialog; w = GetParent(w)) {
        if (!w || !(GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD)) return false;
        if (!(GetWindowLongPtrA(w, GWL_STYLE) & WS_VISIBLE)) return false;
    }
    if (!IsWindowEnabled(control)) return false;
    RECT client, r;
    GetClientRect(dialog, &client);
    GetWindowRect(control, &r);
    POINT corner{0, 0};
    ClientToScreen(dialog, &corner);
    const LONG left = r.left - corner.x, top = r.top - corner.y, right = r.right - corner.x, bottom = r.bottom - corner.y;
    return left < client.right && right > client.left && top < client.bottom && bottom > client.top;
}

bool DialogWaitsInVain(HWND dialog) { return GiveUp(dialog); }
unsigned AbandonedDialogCount() { return M().abandoned; }
void ResetAbandonedDialogs() { M().abandoned = 0; }
std::vector<std::string> RepeatedControlIds() { return M().repeatedIds; }
void ResetRepeatedControlIds() { M().repeatedIds.clear(); }

} // namespace platform
