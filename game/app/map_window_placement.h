#pragma once
// A map window's placement in a saved game: the window system's 44-byte placement record, each
// field 32 bits little-endian: length, flags, show command, the minimised bar's place (x, y), the
// maximised place (x, y) and the rectangle the window restores to (left, top, right, bottom), in
// the MDI client's coordinates. And the placement a loaded window is given: what was saved,
// brought into view of the client area it opens in, for a save may come from a frame of another
// size, from a release that kept a minimised window's bar place as its rectangle, or be damaged.
#include "platform/window.h"

#include <cstdint>

namespace map_window_placement {

constexpr int kBytes = 44;

void Write(const WINDOWPLACEMENT& placement, std::uint8_t* bytes);
WINDOWPLACEMENT Read(const std::uint8_t* bytes);

// Where a loaded window may stand: the client area's size, the size of a minimised window's bar,
// and the place a window goes whose own rectangle is not known.
struct Area {
    SIZE client{0, 0};
    SIZE bar{0, 0};
    RECT cascade{0, 0, 0, 0};
};

// The place Window > Cascade gives the `index`th window of a client area of that size.
RECT CascadePlace(SIZE client, int index);

// The saved placement as the window takes it:
// - minimised (show command 2 or 6), maximised (3), or else shown normally;
// - the rectangle it restores to as saved, unless none is known (empty, reversed, a corner beyond
//   where a window may stand, or as large as the whole client area: a maximised window's own,
//   which an older release kept): then the cascade place; cut to the client's size where it is
//   larger, and moved into the client area;
// - a minimised window's bar at its saved place where the whole bar lies in the client area
//   (WPF_SETMINPOSITION), else at the first free place; back to maximised when restored only
//   where it was saved so.
// A client area without size takes a known rectangle as it is, and the bar's place where the
// whole bar lies where a window may stand (0 to 32767): the range is checked whatever the size,
// and the client lines its bars up once it has one.
WINDOWPLACEMENT InView(const WINDOWPLACEMENT& saved, const Area& area);

} // namespace map_window_placement
