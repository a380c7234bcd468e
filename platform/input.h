#pragma once
// Mouse and keyboard input turned into window messages: the one road by which both the SDL
// backend's events and a test's script reach the windows. Points are in screen coordinates.
#include "platform/window.h"

#include <string>

using SHORT = std::int16_t;

// Virtual keys.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F4 = 0x73;

// Mouse-message key flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

// High bit set while the key is down. GetKeyState answers as of the key messages read so far: a
// key whose press or release still waits in the queue counts as it was before that message, so a
// letter read after a quick Shift release still sees the Shift it was typed with.
// GetAsyncKeyState answers as of the input taken in.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

namespace platform {

enum class MouseButton { Left, Right };

// Posts the messages the window system makes for the event: WM_SETCURSOR (sent), then the
// client message (WM_MOUSEMOVE ...) to the capture window or the window under the point, or
// the non-client one; a button press activates the window first. Two left presses within the
// double-click time on one spot of a CS_DBLCLKS window give WM_LBUTTONDBLCLK.
// A window that does not take input (it, or a window it lies inside, is disabled: what a modal
// window stands over) gets no press, release, double click or wheel, no activation and no focus
// (moves still reach it: help that follows the pointer); a press there brings forward the window
// that stands over it. A capture held by such a window is cancelled at the next button or wheel.
// Button and wheel messages queued for a window that has stopped taking input meanwhile are
// dropped when they are read, never kept for later.
void InjectMouseMove(int x, int y);
void InjectMouseButton(MouseButton button, bool down, int x, int y);
// The wheel turned by `delta` (WHEEL_DELTA a notch, positive away from the user) with the pointer
// at a screen point: WM_MOUSEWHEEL to the window under it (the capture window while there is
// one). A window that does not scroll passes it on to its parent (DefWindowProc).
void InjectMouseWheel(int delta, int x, int y);
// WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is down) to the focus window, or
// the active one; never to a window that does not take input (then to the active window, or the
// modal window standing over it). With `typeCharacter`, a press that gives a character on a US keyboard (neither
// Control nor Alt held) is followed by WM_CHAR with it, as a translated key press is: so scripts
// and tests type. A display that reports its typed text on its own (the keyboard layout's
// characters) passes false and hands the text to InjectText.
void InjectKey(int virtualKey, bool down, bool typeCharacter = true);
// WM_CHAR for each character of a UTF-8 text, to the window the keys go to (as InjectKey). The
// windows' texts are Latin-1: characters outside it are dropped, as are control characters.
// While Alt is held (without Control) nothing is typed: Alt with a letter is a system key.
void InjectText(const std::string& utf8);
// The character a key gives on a US keyboard with or without Shift, or 0 (tests, scripts).
int UsKeyCharacter(int virtualKey, bool shift);
// Forgets every held key and button (tests).
void ResetInput();

constexpr DWORD kDoubleClickTime = 500;

} // namespace platform
