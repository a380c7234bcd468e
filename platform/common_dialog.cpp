#include "platform/common_dialog.h"

#include "platform/dialog.h"
#include "platform/dialog_controls.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/window.h"

#include <cctype>
#include <cstring>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

struct DialogScript {
    std::deque<std::string> answers;
    std::string lastFilter;
};

DialogScript& D() {
    static DialogScript d;
    return d;
}

bool IsSelfOrDescendant(HWND dialog, HWND w) {
    for (; w; w = (GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        if (w == dialog) return true;
    return false;
}

// The dialog's child that holds `w` (w itself or an ancestor of it).
HWND ChildHolding(HWND dialog, HWND w) {
    for (; w && (GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD); w = GetParent(w))
        if (GetParent(w) == dialog) return w;
    return nullptr;
}

std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

// What the dialog's keys may reach: a control the person sees and can use (not hidden, not
// disabled, not placed beyond the dialog's visible client area) in a dialog that shows.
bool Reachable(HWND dialog, HWND c) { return IsWindowVisible(dialog) && platform::ControlSeen(dialog, c); }
DWORD Style(HWND c) { return static_cast<DWORD>(GetWindowLongPtrA(c, GWL_STYLE)); }

bool IsButton(HWND c) {
    char name[16] = {};
    GetClassNameA(c, name, sizeof name);
    return std::strcmp(name, "Button") == 0;
}

bool IsComboBox(HWND c) {
    char name[16] = {};
    GetClassNameA(c, name, sizeof name);
    return std::strcmp(name, "ComboBox") == 0;
}

bool IsRadio(HWND c) { return IsButton(c) && (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0; }

// The controls of the group that holds `c`: from the WS_GROUP control at or before it to the
// next one.
std::vector<HWND> GroupOf(HWND dialog, HWND c) {
    std::vector<HWND> current;
    for (HWND k : Children(dialog)) {
        if ((Style(k) & WS_GROUP) && !current.empty()) {
            if (std::find(current.begin(), current.end(), c) != current.end()) break;
            current.clear();
        }
        current.push_back(k);
    }
    return std::find(current.begin(), current.end(), c) != current.end() ? current : std::vector<HWND>{};
}

// Where the focus lands on a control reached by Tab: on a radio button, the checked one of its
// group (when there is one that can take it).
HWND Landing(HWND dialog, HWND c) {
    if (!IsRadio(c) || SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED) return c;
    for (HWND k : GroupOf(dialog, c))
        if (k != c && Reachable(dialog, k) && IsRadio(k) && SendMessageA(k, BM_GETCHECK, 0, 0) == BST_CHECKED) return k;
    return c;
}

// Tab and Shift+Tab: the next (previous) reachable WS_TABSTOP control, wrapping.
void MoveTab(HWND dialog, HWND from, bool back) {
    const std::vector<HWND> all = Children(dialog);
    const int n = static_cast<int>(all.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (all[static_cast<std::size_t>(i)] == from) at = i;
    const int start = at >= 0 ? at : back ? 0 : n - 1;  // from nothing: the first (last) one
    for (int k = 1; k <= n; ++k) {
        const int i = ((start + (back ? -k : k)) % n + n) % n;
        HWND c = all[static_cast<std::size_t>(i)];
        if ((Style(c) & WS_TABSTOP) && Reachable(dialog, c)) {
            platform::controls::FocusFromKeys(Landing(dialog, c));
            return;
        }
    }
}

// The arrows among the buttons of one group (from a WS_GROUP control to the next), wrapping; an
// automatic radio button reached is checked, as a click would.
void MoveInGroup(HWND dialog, HWND from, bool back) {
    std::vector<HWND> group, current;
    for (HWND c : Children(dialog)) {
        if ((Style(c) & WS_GROUP) && !current.empty()) {
            if (std::find(current.begin(), current.end(), from) != current.end()) break;
            current.clear();
        }
        current.push_back(c);
    }
    group = current;
    const auto it = std::find(group.begin(), group.end(), from);
    if (it == group.end()) return;
    const int n = static_cast<int>(group.size()), at = static_cast<int>(it - group.begin());
    for (int k = 1; k < n; ++k) {
        HWND c = group[static_cast<std::size_t>(((at + (back ? -k : k)) % n + n) % n)];
        if (!Reachable(dialog, c) || !IsButton(c)) continue;
        SetFocus(c);
        // By the kind the button was made: a radio its dialog draws itself (owner-drawn now) is
        // checked all the same, through the click its owner hears.
        if (platform::controls::Control(c).madeType == BS_AUTORADIOBUTTON && SendMessageA(c, BM_GETCHECK, 0, 0) != BST_CHECKED) {
            SendMessageA(c, WM_KEYDOWN, VK_SPACE, 0);
            SendMessageA(c, WM_KEYUP, VK_SPACE, 0);
        }
        return;
    }
}

// What Return presses: the focused standard push button, else the dialog's default button (the
// one DM_SETDEFID named, or a BS_DEFPUSHBUTTON), else OK. Zero when that button is disabled.
WORD ReturnCommand(HWND dialog, HWND focus) {
    if (focus && IsButton(focus)) {
        const DWORD type = Style(focus) & BS_TYPEMASK;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return static_cast<WORD>(GetDlgCtrlID(focus));
    }
    const LRESULT named = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(named) == DC_HASDEFID) {
        const WORD id = LOWORD(named);
        HWND button = GetDlgItem(dialog, id);
        return button && !IsWindowEnabled(button) ? 0 : id;
    }
    for (HWND c : Children(dialog))
        if (IsButton(c) && (Style(c) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return IsWindowEnabled(c) ? static_cast<WORD>(GetDlgCtrlID(c)) : 0;
    HWND ok = GetDlgItem(dialog, IDOK);
    return ok && !IsWindowEnabled(ok) ? 0 : static_cast<WORD>(IDOK);
}

std::string TextOf(HWND c) {
    char text[256] = {};
    GetWindowTextA(c, text, sizeof text);
    return text;
}

bool IsStatic(HWND c) {
    char name[16] = {};
    GetClassNameA(c, name, sizeof name);
    return std::strcmp(name, "Static") == 0 || (IsButton(c) && (Style(c) & BS_TYPEMASK) == BS_GROUPBOX);
}

// Whether the control with the focus takes typed characters itself (an edit, a list, a combo
// box, or a control that says so): then a letter alone is typed, not a mnemonic.
bool TakesCharacters(HWND c) {
    if (!c) return false;
    char name[16] = {};
    GetClassNameA(c, name, sizeof name);
    for (const char* kind : {"Edit", "ListBox", "ComboBox", "ComboLBox", "RichEdit"})
        if (std::strcmp(name, kind) == 0) return true;
    return (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) != 0;
}

// What an underlined letter reaches: a control whose text underlines it (a button, or another
// control that takes the focus), or the field a label underlining it names. `at` orders them as
// the dialog's children stand, a label just before its field, so that the focus can step from
// one to the next.
struct LetterTarget {
    HWND focus;   // where the focus goes
    bool button;  // a button, pressed when no other control shares the letter
    int at;       // twice the child's place; a label's is one less than its field's
};

// Every control a person sees that underlines `letter` (upper case), in the dialog's order.
std::vector<LetterTarget> LetterTargets(HWND dialog, const std::vector<HWND>& all, int letter) {
    std::vector<LetterTarget> out;
    const int n = static_cast<int>(all.size());
    const auto place = [&](HWND c) {
        for (int i = 0; i < n; ++i)
            if (all[static_cast<std::size_t>(i)] == c) return i;
        return -1;
    };
    for (int i = 0; i < n; ++i) {
        HWND c = all[static_cast<std::size_t>(i)];
        if (!Reachable(dialog, c) || platform::UnderlinedLetter(TextOf(c)) != letter) continue;
        if (IsStatic(c)) {
            for (int j = i + 1; j < n; ++j) {
                HWND next = all[static_cast<std::size_t>(j)];
                if (!Reachable(dialog, next) || IsStatic(next)) continue;
                out.push_back({next, false, 2 * j - 1});
                break;
            }
            continue;
        }
        out.push_back({c, IsButton(c), 2 * i});
    }
    // The labels the dialog draws itself, each naming the field that followed it.
    for (LPARAM k = 0; k < 64; ++k) {
        const LRESULT id = SendMessageA(dialog, DialogLabelMnemonicMessage(), static_cast<WPARAM>(letter), k);
        if (!id) break;
        HWND named = GetDlgItem(dialog, static_cast<int>(id));
        if (named && Reachable(dialog, named)) out.push_back({named, false, 2 * place(named) - 1});
    }
    std::stable_sort(out.begin(), out.end(), [](const LetterTarget& a, const LetterTarget& b) { return a.at < b.at; });
    return out;
}

// A letter one control underlines presses that button as Space would (a check box or radio
// button taking the focus too), or gives the focus to the control or to the field its label
// names. A letter two or more seen controls share presses nothing: it moves the focus to the
// next of them after the focus, wrapping, so that a person who meant the field labelled with it
// never presses a button of the same letter ("&Description:" and "&Delete" in Load Game). False
// when the letter names no control.
bool PressMnemonic(HWND dialog, HWND focus, int letter) {
    if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
    const std::vector<HWND> all = Children(dialog);
    const std::vector<LetterTarget> targets = LetterTargets(dialog, all, letter);
    if (targets.empty()) return false;
    if (targets.size() == 1) {
        const LetterTarget& t = targets.front();
        if (!t.button) {
            platform::controls::FocusFromKeys(t.focus);
            return true;
        }
        HWND c = t.focus;
        // A check box or a radio button takes the focus as it is pressed (also one its dialog
        // draws itself, which answers by the kind it was made); a push button is pressed where
        // the focus is.
        if (!(SendMessageA(c, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetFocus(c);
        SendMessageA(c, WM_KEYDOWN, VK_SPACE, 0);
        if (IsWindow(c)) SendMessageA(c, WM_KEYUP, VK_SPACE, 0);
        return true;
    }
    int from = -1;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == focus) from = 2 * static_cast<int>(i);
    // The first after the focus, else the first of all; never the control that has it.
    const LetterTarget* next = nullptr;
    for (const LetterTarget& t : targets)
        if (t.at > from && t.focus != focus) {
            next = &t;
            break;
        }
    for (std::size_t i = 0; !next && i < targets.size(); ++i)
        if (targets[i].focus != focus) next = &targets[i];
    if (next) platform::controls::FocusFromKeys(next->focus);
    return true;
}

// A key's virtual code for a letter or digit (the codes of lower-case letters are F keys and
// the keypad's), and a typed letter or digit.
bool IsLetterOrDigitKey(WPARAM key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }
bool IsLetterOrDigitCharacter(WPARAM c) { return IsLetterOrDigitKey(c) || (c >= 'a' && c <= 'z'); }

} // namespace

UINT DialogLabelMnemonicMessage() {
    static const UINT message = RegisterWindowMessage("DialogLabelMnemonic");
    return message;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    DialogScript& d = D();
    d.lastFilter.clear();
    if (ofn->lpstrFilter) {
        // Pairs of texts up to the empty one.
        for (const char* p = ofn->lpstrFilter; *p; p += std::strlen(p) + 1) {
            d.lastFilter += p;
            d.lastFilter += '|';
        }
    }
    if (d.answers.empty()) return FALSE;
    const std::string path = d.answers.front();
    d.answers.pop_front();
    if (path.empty() || path.size() + 1 > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        const std::size_t slash = path.find_last_of("/\\");
        const std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::size_t n = std::min<std::size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.data(), n);
        ofn->lpstrFileTitle[n] = '\0';
    }
    return TRUE;
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || !IsSelfOrDescendant(dialog, msg->hwnd)) return FALSE;
    // A dropped combo box list takes Return and Escape itself.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) && IsWindow(msg->hwnd) &&
        IsComboBox(msg->hwnd) && SendMessageA(msg->hwnd, CB_GETDROPPEDSTATE, 0, 0)) {
        DispatchMessage(msg);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        const WORD id = msg->wParam == VK_RETURN ? ReturnCommand(dialog, ChildHolding(dialog, msg->hwnd)) : IDCANCEL;
        if (id) SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(msg->hwnd));
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
        MoveTab(dialog, ChildHolding(dialog, msg->hwnd), GetKeyState(VK_SHIFT) < 0);
        return TRUE;
    }
    // Alt and an underlined letter, or the letter alone where the focus takes no characters
    // (a button): the control it underlines. A letter no control underlines goes on as it came
    // (the letter to the focus; Alt and the letter to the window's menu).
    if (msg->message == WM_SYSKEYDOWN && IsLetterOrDigitKey(msg->wParam) && GetKeyState(VK_CONTROL) >= 0 &&
        PressMnemonic(dialog, ChildHolding(dialog, msg->hwnd), static_cast<int>(msg->wParam)))
        return TRUE;
    if (msg->message == WM_CHAR && IsLetterOrDigitCharacter(msg->wParam) && !TakesCharacters(ChildHolding(dialog, msg->hwnd)) &&
        PressMnemonic(dialog, ChildHolding(dialog, msg->hwnd), static_cast<int>(msg->wParam)))
        return TRUE;
    if (msg->message == WM_KEYDOWN && msg->wParam >= VK_LEFT && msg->wParam <= VK_DOWN) {
        // Lists, edits and combo boxes use the arrows themselves; buttons step through their group.
        HWND from = ChildHolding(dialog, msg->hwnd);
        if (from && IsButton(from)) {
            MoveInGroup(dialog, from, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            return TRUE;
        }
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

namespace platform {
int UnderlinedLetter(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::toupper(static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

void QueueOpenFileName(const std::string& path) { D().answers.push_back(path); }
std::string LastOpenFileFilter() { return D().lastFilter; }
} // namespace platform
