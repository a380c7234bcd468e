#include "platform/input.h"

#include "platform/caption.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/menu_record.h"
#include "platform/message_queue.h"
#include "platform/window_drag.h"
#include "platform/window_record.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

struct InputState {
    bool keys[256] = {};
    // The window the pointer's moves went to last (null: none, or one that takes no input).
    HWND pointerWindow = nullptr;
    HWND lastClickWindow = nullptr;
    DWORD lastClickTime = 0;
    POINT lastClickPoint{-100, -100};
    bool haveClick = false;
    // The last press on a caption (outside its buttons), for its double click.
    HWND lastCaptionWindow = nullptr;
    DWORD lastCaptionTime = 0;
    POINT lastCaptionPoint{-100, -100};
    bool haveCaptionClick = false;
};

// Key message flags: the key was down before this message; this message releases it.
constexpr LPARAM kPreviousDown = LPARAM{1} << 30;
constexpr LPARAM kReleased = LPARAM{1} << 31;

InputState& I() {
    static InputState s;
    return s;
}

WPARAM KeyFlags() {
    const InputState& s = I();
    WPARAM f = 0;
    if (s.keys[VK_LBUTTON]) f |= MK_LBUTTON;
    if (s.keys[VK_RBUTTON]) f |= MK_RBUTTON;
    if (s.keys[VK_SHIFT]) f |= MK_SHIFT;
    if (s.keys[VK_CONTROL]) f |= MK_CONTROL;
    return f;
}

LPARAM Pack(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// The window that gets a mouse event at a screen point, and whether it is in the client area. A
// window that holds the mouse keeps it only while it takes input: one that took it again once a
// modal window had disabled it (a toolbar taking it for its tips under a question) loses it at
// the next event.
HWND Target(POINT p, bool* client) {
    if (HWND c = GetCapture()) {
        if (platform::detail::TakesInput(c)) {
            *client = true;
            return c;
        }
        CancelCaptureForModalLoop();
    }
    return platform::detail::HitTest(p, client);
}

bool Within(HWND w, HWND outer) {
    for (; w && IsWindow(w); w = GetParent(w)) {
        if (w == outer) return true;
        if (!(GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD)) return false;
    }
    return false;
}

// The pointer's moves go to `w` now (null: to no window that takes them): the window they went
// to before hears that the pointer left it.
void PointerTo(HWND w) {
    InputState& s = I();
    const HWND was = s.pointerWindow;
    s.pointerWindow = w;
    if (was && was != w && IsWindow(was)) SendMessageA(was, WM_MOUSELEAVE, 0, 0);
}

void Deliver(UINT clientMessage, UINT ncMessage, POINT p, bool setCursor) {
    bool client = false;
    // Nothing of the mouse reaches a window a modal window disabled, nor any window inside one,
    // moves included: the event goes nowhere, and the pointer there shows the arrow.
    const bool move = clientMessage == WM_MOUSEMOVE;
    const HWND w = Target(p, &client);
    const bool takes = w && platform::detail::TakesInput(w);
    if (move) {
        PointerTo(takes ? w : nullptr);
        if (setCursor && w && !takes) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }
    // The window that heard the pointer left may have changed what takes input.
    if (!takes || !platform::detail::TakesInput(w)) return;
    if (setCursor && !GetCapture())
        SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(client ? HTCLIENT : HTCAPTION, static_cast<WORD>(clientMessage)));
    if (!IsWindow(w) || !platform::detail::TakesInput(w)) return;
    if (client) {
        POINT c = p;
        ScreenToClient(w, &c);
        PostMessage(w, clientMessage, KeyFlags(), Pack(c.x, c.y));
    } else if (ncMessage) {
        PostMessage(w, ncMessage, HTCAPTION, Pack(p.x, p.y));
    }
}

HWND TopLevelOf(HWND w) {
    while (w && w->parent) w = w->parent;
    return w;
}

// A press on a window that takes no input activates nothing beneath: a disabled control of an
// enabled window counts as that window; a window a modal window disabled brings forward the
// window standing over it, as a person expects of a click beside a dialog.
void ActivateFor(POINT p) {
    bool client = false;
    HWND w = Target(p, &client);
    if (!w) return;
    HWND top = TopLevelOf(w);
    if (!top || !IsWindow(top)) return;
    if (!IsWindowEnabled(top)) {
        if (HWND over = platform::detail::EnabledWindowOver(top)) {
            SetActiveWindow(over);
            if (GetActiveWindow() == over) platform::FocusActiveWindow();
        }
        return;
    }
    while (w && !platform::detail::TakesInput(w)) w = w->parent;
    // Every window from the one clicked up to its top-level window hears of the click.
    LRESULT reply = 0;
    for (HWND a = w; a && IsWindow(a); a = a->parent) reply = SendMessageA(a, WM_MOUSEACTIVATE, 0, 0);
    if (reply == MA_NOACTIVATE) return;
    // A window the click disabled meanwhile stays where it is: raised, it would hide the dialog.
    if (!IsWindow(top) || !IsWindowEnabled(top)) return;
    SetActiveWindow(top);
    // A click on the window already active gives it back the keys it had lost.
    if (GetActiveWindow() == top) platform::FocusActiveWindow();
}

// A left press on a caption outside its buttons (a minimised window's bar is all caption): the
// second of a double click there restores a minimised or maximised window, and maximises one that
// has a maximise button, as people know it of a caption.
void CaptionPress(POINT p) {
    InputState& s = I();
    bool client = true;
    const HWND w = Target(p, &client);
    if (!w || client || GetCapture() || !platform::detail::TakesInput(w) ||
        !(IsIconic(w) || platform::detail::OnCaption(w, p))) {
        s.haveCaptionClick = false;
        return;
    }
    const DWORD now = GetTickCount();
    const bool twice = s.haveCaptionClick && w == s.lastCaptionWindow && now - s.lastCaptionTime <= platform::kDoubleClickTime &&
                       std::abs(p.x - s.lastCaptionPoint.x) <= 2 && std::abs(p.y - s.lastCaptionPoint.y) <= 2;
    s.haveCaptionClick = !twice;
    s.lastCaptionWindow = w;
    s.lastCaptionTime = now;
    s.lastCaptionPoint = p;
    if (!twice) return;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(w, GWL_STYLE));
    WPARAM command = 0;
    if (IsIconic(w) || (IsZoomed(w) && (style & WS_MAXIMIZEBOX)))
        command = SC_RESTORE;
    else if ((style & WS_SYSMENU) && (style & WS_MAXIMIZEBOX))
        command = SC_MAXIMIZE;
    if (command) PostMessage(w, WM_SYSCOMMAND, command, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// The window the keys go to: the focus, while it takes input; else the active window, or the
// modal window standing over it. Keys never reach a window beneath a modal one.
HWND KeyTarget() {
    const HWND focus = GetFocus();
    if (focus && platform::detail::TakesInput(focus)) return focus;
    const HWND active = GetActiveWindow();
    if (active && platform::detail::TakesInput(active)) return active;
    if (active) return platform::detail::EnabledWindowOver(TopLevelOf(active));
    // With nothing active the keys go to the front window that takes them.
    for (HWND t : platform::detail::TopLevel())
        if (IsWindowVisible(t) && platform::detail::TakesInput(t)) return t;
    return nullptr;
}

} // namespace

SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= 256) return 0;
    // Input is taken in ahead of the messages it makes (a whole typed word may arrive at once): a
    // key with a message still waiting was, for the message being read now, as that message says
    // it was before.
    MSG waiting;
    if (platform::EarliestKeyMessage(static_cast<WPARAM>(virtualKey), &waiting))
        return (waiting.lParam & kPreviousDown) ? static_cast<SHORT>(0x8000) : 0;
    return GetAsyncKeyState(virtualKey);
}

SHORT GetAsyncKeyState(int virtualKey) {
    return virtualKey >= 0 && virtualKey < 256 && I().keys[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
}

namespace platform {

void InjectMouseMove(int x, int y) {
    SetCursorPos(x, y);
    // A caption button held down hears the pointer alone until its release.
    if (detail::CaptionPressMove(POINT{x, y})) return;
    // So does a window moved by its caption or sized by its border: it follows.
    if (detail::WindowDragMove(POINT{x, y})) return;
    if (detail::MenuMouse(WM_MOUSEMOVE, POINT{x, y})) return;
    Deliver(WM_MOUSEMOVE, WM_NCMOUSEMOVE, POINT{x, y}, true);
}

void InjectMouseButton(MouseButton button, bool down, int x, int y) {
    InputState& s = I();
    SetCursorPos(x, y);
    const POINT p{x, y};
    const bool left = button == MouseButton::Left;
    s.keys[left ? VK_LBUTTON : VK_RBUTTON] = down;
    // The release of a caption button's press is the press's: on the button it sends the command.
    if (left && !down && detail::EndCaptionPress(p)) return;
    if (left && !down && detail::EndWindowDrag(p)) return;
    // A press while a window is still dragged: that press's release was let go outside the
    // program. The window stays where it was taken.
    if (down) detail::ForgetWindowDrag();
    // A press while a caption button is still held down: the release of that press never came
    // (it was let go outside the program). The button comes up unsent, and this press is a click
    // of its own.
    if (left && down && PressedCaptionButton() != CaptionButton::None) detail::ForgetCaptionPress();
    // A press on a caption button (or on a maximised MDI child's at the end of its frame's menu
    // bar) holds the button down and activates its window as any click on it does. The press is
    // the button's before the activation: what the window does on being activated may take the
    // input waiting meanwhile, and a release that came with the press (a quick click) must find
    // the press it ends.
    if (left && down && !MenuTracking()) {
        const detail::CaptionHit hit = detail::CaptionButtonAt(p);
        if (hit.window && detail::TakesInput(hit.window) && CaptionButtonCommand(hit.window, hit.button) != 0) {
            s.haveClick = s.haveCaptionClick = false;
            detail::BeginCaptionPress(hit);
            ActivateFor(p);
            return;
        }
    }
    // An open menu, or a press on a menu bar, takes the button before any window.
    if (detail::MenuMouse(down ? (left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN) : (left ? WM_LBUTTONUP : WM_RBUTTONUP), p)) return;
    if (!down) {
        Deliver(left ? WM_LBUTTONUP : WM_RBUTTONUP, 0, p, false);
        return;
    }
    // A press on a caption or a sizing border takes the window along until its release; it
    // activates the window and is heard as such a press is (WM_NCLBUTTONDOWN) all the same.
    if (left) detail::BeginWindowDrag(p);
    ActivateFor(p);
    if (left) CaptionPress(p);
    UINT message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    if (left) {
        bool client = false;
        HWND w = Target(p, &client);
        // A press that reaches no window starts no double click.
        if (w && !detail::TakesInput(w)) w = nullptr;
        const DWORD now = GetTickCount();
        const bool dbl = s.haveClick && w == s.lastClickWindow && now - s.lastClickTime <= kDoubleClickTime &&
                         std::abs(x - s.lastClickPoint.x) <= 2 && std::abs(y - s.lastClickPoint.y) <= 2 && w &&
                         (w->cls->wc.style & CS_DBLCLKS);
        if (dbl) {
            message = WM_LBUTTONDBLCLK;
            s.haveClick = false;
        } else if (!w) {
            s.haveClick = false;
        } else {
            s.haveClick = true;
            s.lastClickWindow = w;
            s.lastClickTime = now;
            s.lastClickPoint = p;
        }
    }
    Deliver(message, left ? WM_NCLBUTTONDOWN : 0, p, true);
}

void InjectMouseWheel(int delta, int x, int y) {
    SetCursorPos(x, y);
    // An open menu takes the mouse: the wheel turns nothing under it.
    if (MenuTracking()) return;
    bool client = false;
    const HWND w = Target(POINT{x, y}, &client);
    if (!w || !IsWindow(w) || !detail::TakesInput(w)) return;
    const auto turn = static_cast<WORD>(static_cast<std::int16_t>(std::clamp(delta, -32768, 32767)));
    PostMessage(w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(KeyFlags()), turn), Pack(x, y));
}

int UsKeyCharacter(int virtualKey, bool shift) {
    const int key = virtualKey;
    if (key >= 'A' && key <= 'Z') return shift ? key : key - 'A' + 'a';
    if (key >= '0' && key <= '9') {
        static const char kShifted[] = ")!@#$%^&*(";
        return shift ? kShifted[key - '0'] : key;
    }
    // The keypad types the same with or without Shift.
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return '0' + (key - VK_NUMPAD0);
    switch (key) {
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    default: return 0;
    }
}

void InjectText(const std::string& utf8) {
    // Alt with a letter is a system key (a menu's or a dialog's underlined letter): it types
    // nothing, whatever text the display made of it. Control with Alt is the keyboard's AltGr.
    if (I().keys[VK_MENU] && !I().keys[VK_CONTROL]) return;
    const HWND w = KeyTarget();
    if (!w) return;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        // One UTF-8 sequence; a malformed one is skipped a byte at a time.
        std::uint32_t c = *p;
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || end - p <= more) {
            ++p;
            continue;
        }
        if (more) c &= 0x3Fu >> more;
        bool ok = true;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (p[i] & 0x3Fu);
        }
        p += ok ? more + 1 : 1;
        if (!ok) continue;
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) PostMessage(w, WM_CHAR, static_cast<WPARAM>(c), 1);
    }
}

void InjectKey(int virtualKey, bool down, bool typeCharacter) {
    InputState& s = I();
    if (virtualKey < 0 || virtualKey > 255) return;
    const bool alt = s.keys[VK_MENU] || (virtualKey == VK_MENU && down);
    const bool wasDown = s.keys[virtualKey];
    s.keys[virtualKey] = down;
    // Escape while a window is dragged is the drag's: it ends it, and nothing beneath hears it.
    if (detail::WindowDragKey(virtualKey, down)) return;
    if (detail::MenuKey(virtualKey, down)) return;
    const HWND w = KeyTarget();
    if (!w) return;
    const bool sys = alt && !s.keys[VK_CONTROL];
    const UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM flags = 1;  // one repeat
    if (alt) flags |= 1 << 29;
    if (wasDown) flags |= kPreviousDown;
    if (!down) flags |= kReleased;
    PostMessage(w, message, static_cast<WPARAM>(virtualKey), flags);
    if (!down || !typeCharacter || alt || s.keys[VK_CONTROL]) return;
    if (const int ch = UsKeyCharacter(virtualKey, s.keys[VK_SHIFT])) PostMessage(w, WM_CHAR, static_cast<WPARAM>(ch), 1);
}

void ResetInput() {
    I() = InputState{};
    detail::ForgetCaptionPress();
    detail::ForgetWindowDrag();
}

namespace detail {

void InputEnds(HWND hwnd) {
    CaptionPressEnds(hwnd);
    WindowDragEnds(hwnd);
    if (const HWND held = GetCapture(); held && Within(held, hwnd)) {
        SendMessageA(held, WM_CANCELMODE, 0, 0);
        // A procedure that keeps the mouse through the notice loses it all the same.
        if (GetCapture() == held) ReleaseCapture();
    }
    InputState& s = I();
    if (const HWND under = s.pointerWindow; under && Within(under, hwnd)) {
        s.pointerWindow = nullptr;
        SendMessageA(under, WM_MOUSELEAVE, 0, 0);
    }
}

} // namespace detail

} // namespace platform
