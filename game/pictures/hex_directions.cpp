#include "game/pictures/hex_directions.h"

#include "game/logic/direction.h"
#include "game/logic/hex_geometry.h"

namespace {

short Column(short hex) { return static_cast<short>(hex / 100); }
short Row(short hex) { return static_cast<short>(hex % 100); }
bool EvenColumn(short hex) { return Column(hex) % 2 == 0; }

// Grid codes 3 and 7 point at vertices and have no neighbour. The others step to the same
// column's next row (1 up, 5 down) or to a column beside, as the sides of the same numbers do on
// the map's grid (grid code 2 is side 2, and so on).
constexpr bool kGridHasNeighbour[9] = {false, true, true, false, true, true, true, false, true};

}  // namespace

int HexDirection(short from, short to) {
    const short dc = static_cast<short>(Column(to) - Column(from));
    const short dr = static_cast<short>(Row(to) - Row(from));
    const bool even = EvenColumn(from);
    int grid = 1;
    if (dc == -1) {
        grid = (even ? dr == -1 : dr == 0) ? 8 : 6;
    } else if (dc == 0) {
        grid = dr == -1 ? 1 : 5;
    } else if (dc == 1) {
        grid = (even ? dr == -1 : dr == 0) ? 2 : 4;
    }
    return RotateDirectionClockwise(static_cast<DIRECTION>(grid), 2);
}

short HexNeighbour(short hex, int direction) {
    if (direction < 1 || direction > 8) return hex;
    const int grid = RotateDirectionAnticlockwise(static_cast<DIRECTION>(direction), 2);
    if (!kGridHasNeighbour[grid]) return hex;
    // A hex number is a column and a row: the row above row 0 or below row 99 is no row of any
    // map, though adding to the number would name a hex of the next column over.
    if (hex < 0) return -1;
    const unsigned short next = hex::Step(static_cast<unsigned short>(hex), grid);
    return next == hex::NoRegion || next > 0x7FFF ? -1 : static_cast<short>(next);
}

int HexesAdjacent(short a, short b) {
    static constexpr int kDirections[] = {2, 3, 4, 6, 7, 8};
    if (b < 0) return 0;
    for (int d : kDirections) {
        if (HexNeighbour(a, d) == b) return 1;
    }
    return 0;
}
