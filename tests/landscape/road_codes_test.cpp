// The map generator checks its maps against the landscape's pairing of ways into road codes; this
// holds the two to the same answer, hex by hex, in both views, on a map with junctions, bends,
// ends at every edge, a half hex and a crossing of road and railway.
#include "tests/landscape/landscape_fixture.h"
#include "tools/battlegen/way_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using landtest::LandscapeTest;
using landtest::TestMap;

class RoadCodesTest : public LandscapeTest {};

TEST_F(RoadCodesTest, TheGeneratorPairsWaysAsTheLandscapeDoes) {
    // An even number of columns, as every demo map has: the flipped view turns it half round.
    const battlegen::BattleMap source = battlegen::ParseMapText("map T.MAP \"T\" 12 9\n"
                                                                "road 0000 0304 0308\n"
                                                                "road 0304 0904 1100\n"
                                                                "road 0604 0608\n"
                                                                "road 1103 0707 0406\n"
                                                                "railroad 0002 0802 1108\n",
                                                                "t.txt");
    TestMap map;
    map.columns = source.columns;
    map.rows = source.rows;
    int ways = 0;
    for (int c = 0; c < source.columns; ++c)
        for (int r = 0; r < source.rows; ++r) {
            const battlegen::Hex h{c, r};
            map.levels[h.Number()] = static_cast<std::int16_t>(source.Elevation(h));
            map.codes[h.Number()] = source.CentreCodes(h);
            ways += source.Has(h, battlegen::code::Road) || source.Has(h, battlegen::code::Railroad);
        }
    ASSERT_GT(ways, 30);
    for (std::uint16_t flipped : {std::uint16_t{0}, IsometricHexLandscape::kFlipped}) {
        Show(map, Dim(700, 300), flipped);
        for (int c = 0; c < source.columns; ++c)
            for (int r = 0; r < source.rows; ++r) {
                const battlegen::Hex h{c, r};
                const short index = landscape->HexNumberToIndex(static_cast<short>(h.Number()));
                if (index < 0 || !landscape->GetBlock(index)) continue;
                const auto expected = battlegen::WayCodes(source, h, flipped != 0).codes;
                EXPECT_EQ(landscape->RoadCodes(index), expected)
                    << "hex " << h.Number() << (flipped ? " flipped" : " plain");
            }
    }
}

} // namespace
