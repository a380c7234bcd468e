#pragma once
// Moving and sizing windows with the mouse, as on every desktop: a left press on a caption
// (outside its buttons) and the pointer moved with it held takes the window along, and a press on
// the border of a window that has a sizing border (WS_THICKFRAME) takes that edge, or the two edges
// of a corner, along; the release ends it, and Escape ends it with the window put back where it
// was taken from. Meanwhile nothing else hears the pointer, nor that Escape.
//
// What moves: dialogs and the other windows a window owns, and MDI children within their client.
// A window nothing owns is the program's own window on the desktop (the frame, or a dialog shown
// before it), which the desktop moves, not the program; a maximised or minimised window stays
// where it is. A window is never taken wholly out of the area it lives in (an MDI child's client,
// or for an owned window the part of the screen its owner's frame shows): its caption's top stays
// inside, and enough of the caption's width to take it again, clear of its buttons and of the
// windows standing in front of it (a window over the frame, the running commentary). An edge
// stops where the pointer leaves that area, and a window is never made smaller than its
// caption's buttons need.
//
// Each step of a move is SetWindowPos to the new place; each step of a sizing first sends the
// window WM_SIZING (wParam the edge, WMSZ_*; lParam the new window rectangle, in its parent's
// client coordinates, or the screen's for a top-level window), which the window may change, and
// then sets that rectangle. So a window that keeps its place (WM_WINDOWPOSCHANGED) keeps what a
// person gave it.
#include "platform/window.h"

constexpr UINT WM_SIZING = 0x0214;
constexpr WPARAM WMSZ_LEFT = 1;
constexpr WPARAM WMSZ_RIGHT = 2;
constexpr WPARAM WMSZ_TOP = 3;
constexpr WPARAM WMSZ_TOPLEFT = 4;
constexpr WPARAM WMSZ_TOPRIGHT = 5;
constexpr WPARAM WMSZ_BOTTOM = 6;
constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

namespace platform {

// What a left press at a screen point on a window's frame takes: nothing (0), its place
// (kDragMove) or the edges of a WMSZ_* value.
constexpr int kDragMove = -1;
int DragKindAt(HWND hwnd, POINT screen);
// The part of the parent's client area (the screen's for a top-level window) that a window
// is kept in while it is dragged, in the coordinates its rectangle is kept in; empty when the
// window is not moved by its caption at all.
RECT DragArea(HWND hwnd);
// The window a drag holds now, or null.
HWND DraggedWindow();

// How far a border's corner reaches along each of its edges.
constexpr int kSizingCorner = 20;
// The least of a window's width and of its caption's width kept inside the area.
constexpr int kCaptionKeptInside = 48;
// The least stretch of a caption, clear of its buttons and of the windows in front of it, that a
// move leaves to take the window by again (where the window had that much to begin with).
constexpr int kCaptionReachable = 24;

} // namespace platform

namespace platform::detail {

// A left press at the point: begins the move or sizing of the window there when the point takes
// one (false otherwise).
bool BeginWindowDrag(POINT screen);
// The pointer at a point: the window follows when a drag is held (true then).
bool WindowDragMove(POINT screen);
// The release: the last step, and the drag ends (true when one was held).
bool EndWindowDrag(POINT screen);
// A key while a drag is held: Escape ends the drag and puts the window back where it was taken
// from, as on every desktop. The key is the drag's (true): its press and its release reach no
// window. False for every other key, and when no drag is held.
bool WindowDragKey(int virtualKey, bool down);
// A window (and everything inside it) stops taking input: a drag of it ends where it stands.
void WindowDragEnds(HWND hwnd);
// Forgets a drag held (its release never came; the input forgotten, tests).
void ForgetWindowDrag();

} // namespace platform::detail
