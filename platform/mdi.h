#pragma once
// The multiple-document interface: the system class "MDICLIENT" and the default procedures of
// frames and MDI children. The client keeps its children's activation; a child's id is the
// client's first child id plus its place among the children.
#include "platform/window.h"

LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProcA(HWND child, UINT message, WPARAM wParam, LPARAM lParam);

constexpr WPARAM MDITILE_VERTICAL = 0x0000;
constexpr WPARAM MDITILE_HORIZONTAL = 0x0001;
constexpr WPARAM MDITILE_SKIPDISABLED = 0x0002;

namespace platform {
// A top-level window placed where it was last left (a place stored on a larger screen) is brought
// into the area of the frame it belongs to, which is all the program's window shows: wholly where
// it fits; one larger than the frame is kept below the frame's caption and menu bar, made to fit
// there when it has a sizing border, else with its caption at their foot on the left. A window
// without a shown frame over it, and a minimised or maximised one, stays where it is.
void BringIntoFrameView(HWND window);
// True while that fitting sizes a window (its WM_WINDOWPOSCHANGED among it): the size is the
// frame's for now, not one a person chose, and a window that keeps its size keeps the one it had.
bool SizedToFitFrame();
} // namespace platform

namespace platform::detail {
// A window with a caption shown (made visible, or restored) is brought within reach: a top-level
// window into its frame's area (BringIntoFrameView), an MDI child into its client. So a window
// shown again after the frame changed its size is not left where the frame no longer shows.
void KeepShownWindowInReach(HWND window);
// Registers the system's own classes once ("MDICLIENT").
void RegisterSystemClasses();
// True when the window is an MDI client.
bool IsMdiClient(HWND hwnd);
// Whether a minimised child's bar at that place of an MDI client would lie under a window its
// frame owns (a window with a caption standing over the frame), where it could not be reached.
bool BarPlaceCovered(HWND client, POINT at, SIZE bar);
} // namespace platform::detail
