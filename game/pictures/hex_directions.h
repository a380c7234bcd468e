#pragma once
// Hex directions on hex numbers alone (column * 100 + row), with no landscape. The column and
// row grid lies a quarter turn from the compass: grid code 1 (row - 1) is compass east, and the
// columns run toward the south. Odd columns lie half a row lower than even ones.
//
// A hex has six neighbours, in the compass directions 2, 3, 4, 6, 7 and 8; 1 and 5 never name a
// neighbour. No map is looked at: a neighbour off the map is an ordinary hex number, except one
// whose row would leave 0..99 or whose column would fall below 0, which no number names (-1).
#include <cstdint>

// The compass direction in which `to` lies from `from`. Adjacency is not checked: the same hex
// gives 7 and a hex more than one column away gives 3.
int HexDirection(short from, short to);
// The neighbour of `hex` in a compass direction, found by column and row; a direction that names
// no neighbour (0, 1, 5 or anything above 8) gives `hex` itself, and a neighbour past row 0, row
// 99 or column 0 (or of a negative hex) gives -1.
short HexNeighbour(short hex, int direction);
// 1 when b is one of the six neighbours of a, else 0 (always 0 for a negative b).
int HexesAdjacent(short a, short b);
