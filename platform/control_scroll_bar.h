#pragma once
// Inside the window system (platform only): the scroll bars the standard controls draw in their
// own client area (list boxes, multi-line edits, the rich edit), and what a person does with them.
// An arrow steps a line and the track pages toward the press; held, either repeats after a short
// pause and pauses while the pointer is off the part pressed (paging stops once the thumb reaches
// the pointer), going on when the pointer comes back. The thumb follows the pointer, staying
// under it, from the press to the release. Every position asked of the owner lies in
// 0 .. total - shown, so no press ever scrolls past the content's end.
//
// One press at a time per window: it holds the window's mouse capture and its repeat timer
// (kBarRepeatTimer) from the press to the release, a cancel (WM_CANCELMODE) or the window's end;
// a window that held the mouse before the press (a combo box with its list dropped, whose bar it
// works in the list's coordinates) keeps it after.
#include "platform/dialog_paint.h"
#include "platform/window.h"

#include <functional>

namespace platform::controls {

// A bar in a control's client pixels, and the content it scrolls in the control's own units
// (rows, lines, paragraphs or pixels).
struct BarGeometry {
    RECT bar{};
    bool vertical = true;
    int total = 0;     // units of content
    int shown = 0;     // units in view at once
    int position = 0;  // the first unit shown
    int line = 1;      // an arrow's step
    int page = 0;      // a track press's step; 0: `shown`
};

// Where the parts of a bar lie along its axis, in client pixels: the two arrows, the track
// between them and the thumb in it (thumb 0: nothing to scroll, no thumb).
struct BarLayout {
    int start = 0, end = 0;            // the bar's two ends
    int button = 0;                    // each arrow's length
    int trackStart = 0, trackEnd = 0;  // between the arrows
    int thumbStart = 0, thumb = 0;
};

enum class BarPart { None, Back, Forward, PageBack, PageForward, Thumb };

BarLayout LayOutBar(const BarGeometry& g);
BarPart BarPartAt(const BarGeometry& g, POINT p);
// The largest first unit: the view then ends at the content's end.
inline int LastPosition(const BarGeometry& g) { return g.total > g.shown ? g.total - g.shown : 0; }
void PaintBar(platform::detail::Canvas& canvas, const BarGeometry& g);

// What the press asks of the control, afresh at each step (the content may change while held):
// the bar's geometry, and to show the content from a position (within range; the control
// repaints).
struct BarOwner {
    std::function<BarGeometry()> geometry;
    std::function<void(int position)> scrollTo;
};

constexpr UINT_PTR kBarRepeatTimer = 0x5C0B;
// Milliseconds before a held press repeats, then between repeats.
constexpr UINT kBarRepeatDelay = 400;
constexpr UINT kBarRepeatRate = 50;

// A press at a client point: answers false (and does nothing) off the bar; on it, acts once,
// takes the mouse and, off the thumb, starts the repeat.
bool PressBar(HWND hwnd, const BarOwner& owner, POINT p);
// Whether the window's mouse belongs to a press of one of its bars now.
bool BarPressed(HWND hwnd);
// The window's mouse moves (with their key flags), its release, its timer and a cancel: each
// answers whether it was the bar's (the control then does nothing else with it). A move without
// the left button held ends the press: its release went to another window.
bool BarMouseMove(HWND hwnd, POINT p, WPARAM keys);
bool BarRelease(HWND hwnd);
bool BarTimer(HWND hwnd, UINT_PTR id);
void EndBarPress(HWND hwnd);

} // namespace platform::controls
