#include "game/pictures/hex_directions.h"

#include <gtest/gtest.h>

namespace {

struct NeighbourCase {
    short hex;
    int direction;
    short expected;
};

TEST(HexDirections, NeighboursFollowTheColumnParity) {
    const NeighbourCase cases[] = {
        {1005, 3, 1004}, {1005, 7, 1006},  // row - 1 and row + 1 in any column
        {1005, 4, 1104}, {1005, 6, 1105}, {1005, 8, 905}, {1005, 2, 904},    // column 10, even
        {1105, 4, 1205}, {1105, 6, 1206}, {1105, 8, 1006}, {1105, 2, 1005},  // column 11, odd
        {1105, 3, 1104}, {1105, 7, 1106},
    };
    for (const auto& c : cases) EXPECT_EQ(HexNeighbour(c.hex, c.direction), c.expected) << c.hex << " toward " << c.direction;
}

TEST(HexDirections, DirectionsThatNameNoNeighbourLeaveTheHex) {
    for (int d : {0, 1, 5, 9, -1, 100}) EXPECT_EQ(HexNeighbour(1005, d), 1005) << d;
}

TEST(HexDirections, TheDirectionToEachNeighbourIsTheOneThatReachedIt) {
    for (short hex : {1005, 1105, 506, 2050, 1201}) {
        for (int d : {2, 3, 4, 6, 7, 8}) {
            const short n = HexNeighbour(hex, d);
            EXPECT_EQ(HexDirection(hex, n), d) << hex << " toward " << d;
            EXPECT_EQ(HexesAdjacent(hex, n), 1);
            EXPECT_EQ(HexesAdjacent(n, hex), 1) << "adjacency is symmetric";
        }
    }
}

TEST(HexDirections, HexesThatAreNotNeighbours) {
    EXPECT_EQ(HexDirection(1005, 1005), 7);
    EXPECT_EQ(HexDirection(1005, 1305), 3);
    EXPECT_EQ(HexesAdjacent(1005, 1005), 0);
    EXPECT_EQ(HexesAdjacent(1005, 1007), 0);
    EXPECT_EQ(HexesAdjacent(1005, 1205), 0);
    // Two rows apart in the next column is not a neighbour although the column differs by one.
    EXPECT_EQ(HexesAdjacent(1005, 1107), 0);
}

// A hex number is a column and a row: stepping past row 0 or row 99 leaves the grid, though adding
// to the number names a hex of the column beside (599 + 1 is 600, row 0 of column 6; 500 - 1 is
// 499, row 99 of column 4). Those neighbours, and those left of column 0, are no hex (-1), and no
// hex is adjacent across them; the first and last row and column otherwise keep every neighbour.
TEST(HexDirections, NeighboursPastRow0Row99AndColumn0AreNoHex) {
    const NeighbourCase cases[] = {
        {599, 7, -1},   {599, 3, 598},  {500, 3, -1},  {500, 7, 501},   // row 99 and row 0, the same column
        {599, 4, 699},  {599, 6, -1},   {599, 8, -1},  {599, 2, 499},   // odd column 5, row 99
        {500, 2, 400},  {500, 8, 401},  {500, 4, 600}, {500, 6, 601},   // odd column 5, row 0
        {600, 2, -1},   {600, 8, 500},  {600, 4, -1},  {600, 6, 700},   // even column 6, row 0
        {699, 4, 798},  {699, 6, 799},  {699, 2, 598}, {699, 8, 599},   // even column 6, row 99
        {5, 8, -1},     {5, 6, 105},    {5, 4, 104},   {5, 2, -1},      // column 0
        {0, 3, -1},     {0, 8, -1},     {0, 6, 100},   {0, 4, -1},      // the grid's first hex
        {99, 7, -1},    {99, 6, 199},   {99, 8, -1},   {99, 4, 198},    // column 0, row 99
        {-1, 4, -1},    {-1, 3, -1},                                    // no hex
        {32699, 4, -1}, {32699, 7, -1}, {32698, 7, 32699},              // the last hex number's column
    };
    for (const auto& c : cases) EXPECT_EQ(HexNeighbour(c.hex, c.direction), c.expected) << c.hex << " toward " << c.direction;
    // Adjacency by numbers 1, 99, 100 or 101 apart across the grid's rows.
    const std::pair<short, short> apart[] = {{500, 499}, {599, 500}, {599, 600}, {499, 500}, {600, 599}, {500, 401}, {0, -1}};
    for (const auto& [a, b] : apart) {
        EXPECT_EQ(HexesAdjacent(a, b), a == 500 && b == 401 ? 1 : 0) << a << " and " << b;
        EXPECT_EQ(HexesAdjacent(b, a), a == 500 && b == 401 ? 1 : 0) << b << " and " << a;
    }
    // Every neighbour a hex of the first or last row or column has is adjacent both ways.
    for (short hex : {0, 99, 500, 599, 600, 699, 2500, 2599}) {
        int found = 0;
        for (int d : {2, 3, 4, 6, 7, 8}) {
            const short n = HexNeighbour(hex, d);
            if (n < 0) continue;
            ++found;
            EXPECT_EQ(n / 100 - hex / 100 <= 1 && hex / 100 - n / 100 <= 1, true) << hex << " toward " << d;
            EXPECT_EQ(HexesAdjacent(hex, n), 1) << hex << " and " << n;
            EXPECT_EQ(HexesAdjacent(n, hex), 1) << n << " and " << hex;
            EXPECT_EQ(HexDirection(hex, n), d) << hex << " toward " << d;
        }
        EXPECT_GE(found, 2) << hex;
        EXPECT_LT(found, 6) << hex << " lies on an edge of the grid";
    }
}

} // namespace
