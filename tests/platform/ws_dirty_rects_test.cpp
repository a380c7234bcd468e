// The screen's changed parts kept apart: small changes far from each other stay separate
// rectangles (each composed again alone), those that meet become one, and the list stays short.
#include "platform/dirty_rects.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One rectangle of the list must hold all of r; an r covered only by several together counts as
// not covered.
bool Covers(const std::vector<RECT>& list, const RECT& r) {
    for (const RECT& c : list)
        if (c.left <= r.left && c.top <= r.top && c.right >= r.right && c.bottom >= r.bottom) return true;
    return false;
}

// Overlaps are counted once per rectangle, so the sum equals the covered area only when the
// rectangles are disjoint.
long TotalArea(const std::vector<RECT>& list) {
    long a = 0;
    for (const RECT& r : list) a += (r.right - r.left) * (r.bottom - r.top);
    return a;
}

// In the bridge case {5,0,105,5} joined with the first gives {0,0,105,10}, which now meets the
// second, so one {0,0,110,10} must remain.
TEST(DirtyRects, FarChangesStayApartAndMeetingOnesMerge) {
    struct Case {
        const char* what;
        std::vector<RECT> added;
        std::vector<RECT> expected;
    } cases[] = {
        {"two flags far apart", {{10, 10, 20, 30}, {900, 600, 910, 620}}, {{10, 10, 20, 30}, {900, 600, 910, 620}}},
        {"overlapping", {{10, 10, 50, 50}, {40, 40, 80, 80}}, {{10, 10, 80, 80}}},
        {"touching", {{10, 10, 20, 20}, {20, 10, 30, 20}}, {{10, 10, 30, 20}}},
        {"a bridge between two", {{0, 0, 10, 10}, {100, 0, 110, 10}, {5, 0, 105, 5}}, {{0, 0, 110, 10}}},
        {"empty ones ignored", {{5, 5, 5, 9}, {7, 7, 6, 9}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DirtyRects d;
        for (const RECT& r : c.added) d.Add(r);
        ASSERT_EQ(d.Rects().size(), c.expected.size());
        for (const RECT& e : c.expected) EXPECT_TRUE(Covers(d.Rects(), e));
        // With count and cover already checked, equal area rules out rectangles grown too large,
        // whatever their order in the list.
        EXPECT_EQ(TotalArea(d.Rects()), TotalArea(c.expected));
    }
}

TEST(DirtyRects, ManyScatteredChangesStayFewAndAllCovered) {
    platform::DirtyRects d(8);
    std::vector<RECT> added;
    for (int i = 0; i < 40; ++i) {
        // Remainders reach at most 999 and 699, so every rectangle ends within 1011 by 719, inside
        // the 1012 by 720 bound below.
        const LONG x = (i * 97) % 1000, y = (i * 61) % 700;
        added.push_back(RECT{x, y, x + 12, y + 20});
        d.Add(added.back());
    }
    EXPECT_LE(d.Rects().size(), 8u);
    for (const RECT& r : added) EXPECT_TRUE(Covers(d.Rects(), r));
    // Far less than the one rectangle holding them all.
    EXPECT_LT(TotalArea(d.Rects()), 1012L * 720L / 2);
    d.Clear();
    EXPECT_TRUE(d.Empty());
}

} // namespace
