#include "tools/battlegen/generate.h"
#include "tools/battlegen/map_source.h"
#include "tools/battlegen/source_text.h"
#include "tools/battlegen/way_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using battlegen::BattleMap;
using battlegen::Hex;

BattleMap Draw(const std::string& statements) { return battlegen::ParseMapText("map T.MAP \"T\" 12 10\n" + statements, "t.txt"); }

std::vector<int> UndrawnHexes(const BattleMap& map) {
    std::vector<int> out;
    for (const auto& w : battlegen::UndrawnWays(map)) out.push_back(w.hex.Number());
    return out;
}

// Every road hex that `from` reaches through road hexes.
std::vector<Hex> RoadFrom(const BattleMap& map, Hex from) {
    std::vector<Hex> reached{from};
    for (std::size_t i = 0; i < reached.size(); ++i)
        for (int side : battlegen::kSides) {
            const Hex n = battlegen::Neighbour(reached[i], side);
            if (map.Inside(n) && map.Has(n, battlegen::code::Road) && std::find(reached.begin(), reached.end(), n) == reached.end())
                reached.push_back(n);
        }
    return reached;
}

TEST(DemoMaps, EveryWayBetweenRoadOrRailroadHexesHasAPicture) {
    int maps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VH_DATA_SOURCE_DIR) + "/maps")) {
        if (entry.path().extension() != ".txt") continue;
        const BattleMap map = battlegen::ParseMapText(battlegen::ReadWholeFile(entry.path().string()), entry.path().string());
        const auto undrawn = battlegen::UndrawnWays(map);
        EXPECT_TRUE(undrawn.empty()) << battlegen::DescribeUndrawnWays(map, undrawn);
        ++maps;
    }
    EXPECT_EQ(maps, 9);
}

TEST(WayCheck, FindsTheWaysNoPictureDraws) {
    struct Case {
        const char* statements;
        std::vector<int> undrawn;
    };
    const Case cases[] = {
        // Run off the map at both ends, a way pairs with the map's edge and shows whole.
        {"road 0400 0409\n", {}},
        {"road 0005 1105\n", {}},
        // A way that ends inside the map leaves its last join to nothing.
        {"road 0404 0406\n", {404, 406}},
        // Where a road and a railway cross, the hex shows one of them; that is no fault of the map.
        {"road 0005 1105\nrailroad 0500 0509\n", {}},
    };
    for (const Case& c : cases) {
        const BattleMap map = Draw(c.statements);
        EXPECT_EQ(UndrawnHexes(map), c.undrawn) << c.statements << battlegen::DescribeUndrawnWays(map, battlegen::UndrawnWays(map));
    }
}

TEST(WayCheck, SaysWhichWayAndInWhichView) {
    const BattleMap map = Draw("road 0404 0406\n");
    EXPECT_EQ(battlegen::DescribeUndrawnWays(map, battlegen::UndrawnWays(map)),
              "T.MAP hex 0404: the way to 0405 is not drawn (both views)\n"
              "T.MAP hex 0406: the way to 0405 is not drawn (both views)\n");
}

// A branch that leaves a straight road, two branches side by side, branches that meet a road at a
// slant: laid as written, each would leave joins undrawn. The named hexes stay where they are and
// every one still reaches the others.
TEST(WayLaying, JunctionsAreLaidSoThatEveryWayIsDrawn) {
    const char* cases[] = {
        "road 0002 1102\nroad 0602 0609\n",
        "road 0003 1103\nroad 0503 0509\nroad 0609 0603\n",
        "road 0003 1103\nroad 0509 0403\n",
        "road 0003 1103\nroad 0009 0604\n",
    };
    for (const char* statements : cases) {
        const BattleMap map = Draw(statements);
        EXPECT_TRUE(battlegen::UndrawnWays(map).empty()) << statements << battlegen::DescribeUndrawnWays(map, battlegen::UndrawnWays(map));
        const auto lines = battlegen::SplitSource(statements, "t.txt");
        const Hex first = Hex::FromNumber(lines[0].Number(1, 0, 9999));
        const auto reached = RoadFrom(map, first);
        for (const auto& line : lines)
            for (std::size_t i = 1; i < line.Size(); ++i) {
                const Hex named = Hex::FromNumber(line.Number(i, 0, 9999));
                EXPECT_TRUE(map.Has(named, battlegen::code::Road)) << statements << named.Number();
                EXPECT_NE(std::find(reached.begin(), reached.end(), named), reached.end()) << statements << named.Number();
            }
    }
}

// The demo data refuses a map whose roads would show broken, naming the hex.
TEST(WayCheck, TheDataIsNotMadeFromAMapWithABrokenRoad) {
    const auto dir = std::filesystem::temp_directory_path() / "vh_way_check_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "maps");
    {
        std::ofstream f(dir / "maps" / "t.txt");
        f << "map T.MAP \"T\" 12 10\nroad 0404 0406\n";
    }
    try {
        battlegen::ReadSources(dir.string());
        ADD_FAILURE() << "a broken road was let through";
    } catch (const battlegen::SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("T.MAP hex 0404: the way to 0405 is not drawn"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
