// The map window's placement in a saved game: its 44 bytes field by field, and the placement a
// loaded window takes from them at the edges a damaged or foreign save reaches.
#include "game/app/map_window_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

namespace mwp = map_window_placement;

// Puts the four edges into one string, in the order left, top, right, bottom, so a single
// EXPECT_EQ compares a whole RECT and a failure prints both rectangles in full.
std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

TEST(MapWindowPlacement, IsWrittenFieldByFieldLittleEndianAndReadBack) {
    // The values make byte order and sign visible: 628 and 1028 need two bytes, 0x12345 needs
    // three, and the negative ones must fill all four bytes.
    const WINDOWPLACEMENT p{44, WPF_RESTORETOMAXIMIZED, SW_SHOWMINIMIZED, {160, 628}, {-1, -1}, {-4, 30, 1028, 0x12345}};
    std::uint8_t bytes[mwp::kBytes] = {};
    mwp::Write(p, bytes);
    // Eleven 32-bit fields of four bytes each, low byte first: 628 is 0x274 and gives 0x74, 2; -4
    // gives 0xFC and three 0xFF; 1028 is 0x404 and gives 4, 4; 0x12345 gives 0x45, 0x23, 1, 0.
    const std::vector<std::uint8_t> expected = {
        44, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,  160, 0, 0, 0,  0x74, 2, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF,  0xFF, 0xFF, 0xFF, 0xFF,
        0xFC, 0xFF, 0xFF, 0xFF,  30, 0, 0, 0,  4, 4, 0, 0,  0x45, 0x23, 1, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + mwp::kBytes), expected);
    const WINDOWPLACEMENT back = mwp::Read(bytes);
    EXPECT_EQ(back.length, p.length);
    EXPECT_EQ(back.flags, p.flags);
    EXPECT_EQ(back.showCmd, p.showCmd);
    EXPECT_EQ(back.ptMinPosition.x, 160);
    EXPECT_EQ(back.ptMinPosition.y, 628);
    EXPECT_EQ(back.ptMaxPosition.x, -1);
    EXPECT_EQ(Text(back.rcNormalPosition), Text(p.rcNormalPosition));
}

TEST(MapWindowPlacement, ALoadedWindowTakesWhatFitsItsClientArea) {
    const SIZE client{1024, 656};
    // The client size, the size of a minimised window's bar, and the rectangle to fall back on.
    // The fallback expected below, (24,24,706,461), is 682 by 437: two thirds of 1024 by 656,
    // rounded down.
    const mwp::Area area{client, SIZE{160, 28}, mwp::CascadePlace(client, 1)};
    // The edges are worked out from the client. A bar at 864,628 ends at exactly 1024,656 and is
    // kept, while one at 865 would end at 1025. The rectangle from -10 to 1014 is exactly 1024
    // wide, so it keeps its size and moves to 0,0. The one from 100 to 1300 is cut from 1200 to
    // 1024 wide, which leaves only 0 for its left edge, while its top stays at 100. From INT_MIN
    // to INT_MAX the width does not fit in 32 bits.
    struct Case {
        const char* what;
        WINDOWPLACEMENT saved;
        // SW_MINIMIZE is expected back as SW_SHOWMINIMIZED, and of the saved flags 0xF2 only the
        // WPF_RESTORETOMAXIMIZED bit, 2, survives.
        UINT showCmd, flags;
        // The expected ptMinPosition; -1,-1 goes with a missing WPF_SETMINPOSITION, without which
        // Windows does not use the point.
        POINT bar;
        RECT normal;
    } cases[] = {
        {"a window in view: as saved", {44, 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {24, 24, 524, 424}}, SW_SHOWNORMAL, 0, {-1, -1},
         {24, 24, 524, 424}},
        {"flags of a normal window: none kept", {44, 0xFF, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {24, 24, 524, 424}}, SW_SHOWNORMAL, 0,
         {-1, -1}, {24, 24, 524, 424}},
        {"a bar at the bottom right corner: there", {44, 0, SW_SHOWMINIMIZED, {864, 628}, {-1, -1}, {0, 0, 300, 200}},
         SW_SHOWMINIMIZED, WPF_SETMINPOSITION, {864, 628}, {0, 0, 300, 200}},
        {"a bar a pixel past the right edge: the first free place", {44, 0, SW_SHOWMINIMIZED, {865, 628}, {-1, -1}, {0, 0, 300, 200}},
         SW_SHOWMINIMIZED, 0, {-1, -1}, {0, 0, 300, 200}},
        {"minimised from maximised, with a stray flag", {44, 0xF2, SW_MINIMIZE, {0, 628}, {-1, -1}, {0, 0, 300, 200}},
         SW_SHOWMINIMIZED, WPF_SETMINPOSITION | WPF_RESTORETOMAXIMIZED, {0, 628}, {0, 0, 300, 200}},
        {"a corner at the far end of the numbers: the cascade place",
         {44, 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {INT_MIN, 0, INT_MAX, 100}}, SW_SHOWNORMAL, 0, {-1, -1}, {24, 24, 706, 461}},
        {"as wide as the client but not as high: kept, moved in", {44, 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {-10, -5, 1014, 300}},
         SW_SHOWNORMAL, 0, {-1, -1}, {0, 0, 1024, 305}},
        {"wider than the client: cut to it", {44, 0, SW_SHOWMAXIMIZED, {-1, -1}, {-1, -1}, {100, 100, 1300, 300}}, SW_SHOWMAXIMIZED,
         0, {-1, -1}, {0, 100, 1024, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WINDOWPLACEMENT p = mwp::InView(c.saved, area);
        EXPECT_EQ(p.length, 44u);
        EXPECT_EQ(p.showCmd, c.showCmd);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.ptMinPosition.x, c.bar.x);
        EXPECT_EQ(p.ptMinPosition.y, c.bar.y);
        EXPECT_EQ(p.ptMaxPosition.x, -1);
        EXPECT_EQ(Text(p.rcNormalPosition), Text(c.normal));
    }
}

// A client area without size takes the rectangles and the bar's place as they are where a window
// can stand there, and the range is checked all the same: a damaged place (near the far end of
// the numbers, which the window system would add a width to) is not taken.
TEST(MapWindowPlacement, AClientAreaWithoutSizeStillChecksTheRange) {
    // The 64 by 48 fallback differs from each saved rectangle, so a result of (0,0,64,48) can only
    // mean that the saved one was refused.
    const mwp::Area unsized{SIZE{0, 0}, SIZE{160, 28}, RECT{0, 0, 64, 48}};
    // The bar's far edge may reach 32767 but not pass it: 32767 - 160 plus the width of 160 is
    // 32767, while 32767 - 159 ends at 32768. Adding 160 to 2147483637 would overflow an int.
    struct Case {
        const char* what;
        WINDOWPLACEMENT saved;
        UINT flags;
        POINT bar;
        RECT normal;
    } cases[] = {
        {"far but in range: as saved", {44, 0, SW_SHOWMINIMIZED, {3000, 3000}, {-1, -1}, {2000, 2000, 2300, 2200}},
         WPF_SETMINPOSITION, {3000, 3000}, {2000, 2000, 2300, 2200}},
        {"the last place a whole bar stands", {44, 0, SW_SHOWMINIMIZED, {32767 - 160, 32767 - 28}, {-1, -1}, {0, 0, 300, 200}},
         WPF_SETMINPOSITION, {32767 - 160, 32767 - 28}, {0, 0, 300, 200}},
        {"a bar a pixel beyond it: the first free place", {44, 0, SW_SHOWMINIMIZED, {32767 - 159, 0}, {-1, -1}, {0, 0, 300, 200}},
         0, {-1, -1}, {0, 0, 300, 200}},
        {"a damaged bar place: the first free place",
         {44, 0, SW_SHOWMINIMIZED, {2147483637, 2147483637}, {-1, -1}, {0, 0, 300, 200}}, 0, {-1, -1}, {0, 0, 300, 200}},
        {"a bar place below zero: the first free place", {44, 0, SW_SHOWMINIMIZED, {-5, 10}, {-1, -1}, {0, 0, 300, 200}}, 0,
         {-1, -1}, {0, 0, 300, 200}},
        {"a rectangle near the far end of the numbers: the cascade place",
         {44, 0, SW_SHOWMINIMIZED, {0, 0}, {-1, -1}, {INT_MAX - 300, 0, INT_MAX, 200}}, WPF_SETMINPOSITION, {0, 0},
         {0, 0, 64, 48}},
        {"a rectangle far to the left: the cascade place", {44, 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {-40000, 0, -39700, 200}}, 0,
         {-1, -1}, {0, 0, 64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bar and rectangle are judged separately: the case with the rectangle near INT_MAX loses
        // its rectangle but keeps its bar at 0,0.
        const WINDOWPLACEMENT p = mwp::InView(c.saved, unsized);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.ptMinPosition.x, c.bar.x);
        EXPECT_EQ(p.ptMinPosition.y, c.bar.y);
        EXPECT_EQ(Text(p.rcNormalPosition), Text(c.normal));
    }
}

} // namespace
