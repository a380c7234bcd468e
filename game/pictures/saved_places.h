#pragma once
// Where a saved figure, flag part or ball may stand. Every sprite of a unit picture keeps its
// place on the screen at each of the three zooms (full, half and quarter size): the place of its
// hex's block at that zoom plus its offset from it, the offset halved or quartered (truncated)
// for the smaller zooms. A saved game holds those places as they were; a place the program never
// writes draws the figure somewhere else than its unit, or nowhere the map shows, so a record
// holding one is refused whole.
//
// What the program writes, for a sprite whose saved hex is H in its picture's view:
// - (0,0) at every zoom: a sprite moved to another hex that has not taken its first step there
//   (its place is set with that step); its full-size place then says the same.
// - A flag's stem, cloth and shadow stand exactly at the unit's shift in its hex (its base point)
//   plus the part's lowered or raised offset, at every zoom, from the place of H: a flag moves
//   only by jumps to those two stances.
// - A figure stands at its place in the formation, walks from hex to neighbouring hex by its
//   kind's walking points, and steps out around its place in a fight, a volley or a march's
//   jitter. Its full-size place lies in the box of the places of H and of H's neighbours on the
//   map, widened by the picture's reach (FigureReach); its half and quarter size places are its
//   full-size offset from H halved and quartered, within kZoomSlack pixels.
// - A ball flies as far as the volley carries, which no picture knows: only its zooms are held to
//   agree. (Once landed it shows a blank picture.)
// A sprite's full-size place is also kept as its position, which the program keeps equal to it.
#include "core/geometry.h"

#include <cstdint>

namespace saved_places {

// A sprite's hex and places as its saved record holds them, and whether it is hidden.
struct Places {
    std::uint16_t hex = 0;
    std::uint16_t hidden = 0;
    Point3D position;
    Point pos[3];
};

// Pixels by which a figure's place may lie beyond the box of its hex's and neighbours' places,
// on each side, at full size.
struct Reach {
    int left = 0, right = 0, up = 0, down = 0;
    // Widened to hold a point (an offset from a hex's place).
    void Hold(int x, int y);
    // Each side widened by a shift either way.
    void Widen(int x, int y);
};

// How far a figure's half and quarter size places may stray from its full-size offset halved and
// quartered: each zoom's place is truncated from the offset, a step in progress truncates its
// share of the way again, and a half (quarter) size hex is a pixel (a pixel and a half) wider than
// half (a quarter) of a full-size one, which shows when a figure has stepped into a neighbouring
// hex from the place of the last.
constexpr int kZoomSlack = 4;

// The sprite has not been placed in its hex yet: (0,0) at every zoom.
bool Unplaced(const Places& p);

// Whether a figure's places are ones the program writes (the rules above) on the map of a view
// (0 main map, 1 close-up), for a picture whose figures reach that far. With no map to judge by
// (none built yet) every place is taken.
bool FigurePlaceHeld(const Places& p, std::int16_t view, const Reach& reach);
// The same for a flag's part: its offset in a stance, lowered or raised, from the unit's shift.
bool FlagPartPlaceHeld(const Places& p, std::int16_t view, const Point3D& basePoint, const Point3D& lowered,
                       const Point3D& raised);
// The same for a ball: its zooms agree.
bool BallPlaceHeld(const Places& p, std::int16_t view);

} // namespace saved_places
