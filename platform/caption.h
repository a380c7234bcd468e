#pragma once

// The caption bar the screen composer draws over a window's frame, and its buttons as people know
// them: a close box (a small raised square with an X) at the right end of every caption whose
// window has a system menu (WS_SYSMENU), and beside it the minimise and maximise buttons where the
// style asks for either (WS_MINIMIZEBOX, WS_MAXIMIZEBOX; one the style lacks is drawn grey and does
// nothing). A maximised window's maximise button restores it, as does a minimised window's
// minimise button. A minimised window shows as a short caption bar (kMinimizedWidth wide) at its
// place; a maximised MDI child gives its caption up, and its buttons stand at the right end of its
// frame's menu bar instead.
//
// A left press on a button holds it down while the pointer stays on it (nothing else hears the
// mouse meanwhile); the release on it posts the window its system command (WM_SYSCOMMAND with
// SC_CLOSE, SC_MINIMIZE, SC_MAXIMIZE or SC_RESTORE), so that each window does what its own
// procedure does on it: DefWindowProc closes, minimises, maximises or restores, a dialog cancels.
// The press ends unsent when its window stops taking input.
#include "platform/window.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

enum class CaptionButton { None, Minimize, Maximize, Close };

constexpr int kCaptionButtonWidth = 16;
constexpr int kCaptionButtonHeight = 14;
// The width of a minimised window's bar.
constexpr int kMinimizedWidth = 160;

// The screen rectangle of one of a window's caption buttons (for a maximised MDI child, at the
// right end of its frame's menu bar); empty when the window shows no such button.
RECT CaptionButtonRect(HWND hwnd, CaptionButton button);
// The system command a click on the button gives the window as it is now; 0 for a button the
// style lacks.
WPARAM CaptionButtonCommand(HWND hwnd, CaptionButton button);
// Where a window shows on the screen: its window rectangle, or for a minimised window its bar.
RECT ShownWindowRect(HWND hwnd);
// The size of the window's bar when it is minimised.
SIZE MinimizedSize(HWND hwnd);
// The caption button a press holds down now (None when none is), and its window.
CaptionButton PressedCaptionButton(HWND* window = nullptr);

} // namespace platform

namespace platform::detail {

// The width of the frame a style draws round the client area and the caption.
int FrameInset(DWORD style);
// The smallest a drag of a sizing border leaves a window of this style: room for the caption's
// buttons and a little title, a caption and a little client area.
SIZE SmallestSizedWindow(DWORD style);
// The screen rectangle of a window's caption bar (inside its frame); empty without a caption.
RECT CaptionBarRect(HWND hwnd);
// The part of the caption bar a person takes the window by: up to its first button.
RECT CaptionGripRect(HWND hwnd);
// The widest stretch of [from, to) that none of the covered spans [left, right) lies over.
int WidestUncovered(int from, int to, std::vector<std::pair<int, int>> covered);
// The maximised MDI child whose buttons a frame's menu bar shows (the front one), or null.
HWND MaximizedChildShownIn(HWND frame);

// A caption button under a screen point: on the caption of the window there, or on the menu bar
// of a frame whose MDI child is maximised.
struct CaptionHit {
    HWND window = nullptr;
    CaptionButton button = CaptionButton::None;
};
CaptionHit CaptionButtonAt(POINT screen);
// Whether the point lies on a window's caption bar (its buttons included).
bool OnCaption(HWND hwnd, POINT screen);

// The press on a button: begun (false when the button does nothing now), followed by the
// pointer, and ended by the release, which posts the command when it is on the button. Each of
// the last two answers whether a press was held (the event was the press's).
bool BeginCaptionPress(CaptionHit hit);
bool CaptionPressMove(POINT screen);
bool EndCaptionPress(POINT screen);
// A window (and everything inside it) stops taking input: a press held on its buttons ends unsent.
void CaptionPressEnds(HWND hwnd);
// Forgets a press held, unsent (its release never came; the input forgotten, tests).
void ForgetCaptionPress();

// The caption bar of a window with WS_CAPTION (its title on the active colour when it is the
// active window) and its buttons, written by the screen composer over the window's frame;
// `window` is the rectangle the window shows in (ShownWindowRect) and `clip` the part shown, both
// in the image's coordinates.
void DrawCaption(std::uint32_t* pixels, int width, int height, HWND hwnd, const RECT& window, const RECT& clip);
// The buttons of the maximised MDI child at the right end of a frame's menu bar; `origin` is the
// image's place on the screen.
void DrawMenuBarButtons(std::uint32_t* pixels, int width, int height, HWND frame, POINT origin, const RECT& clip);

} // namespace platform::detail
