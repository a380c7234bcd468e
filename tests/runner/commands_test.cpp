// Leaders' commands as a scenario may give them (any 16-bit count, for any leaders) against the
// turns they play: every turn ends within the bound on activations and game time a turn, no
// commentary line is said again and again, and 65535 commands are many, not none.
#include "tools/datagen/scenario_leaders.h"
#include "tools/runner/battle_runner.h"
#include "tests/runner/demo_battle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using runner_tests::Options;

constexpr int BrandyStation = 2, FiveForks = 5, CedarMountain = 9;

// The generated data with one battle's scenario file changed: links to the other files beside a
// patched copy.
class PatchedData {
public:
    PatchedData(int battle, const std::vector<std::pair<std::string, std::uint16_t>>& changes) {
        static std::atomic<int> serial{0};
        path = fs::temp_directory_path() / ("vh_commands_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(path);
        file = runner::ScenarioFileOf(battle);
        for (const auto& entry : fs::directory_iterator(VH_DATA_DIR))
            if (entry.is_regular_file() && entry.path().filename() != file)
                fs::create_symlink(entry.path(), path / entry.path().filename());
        std::ifstream in(fs::path(VH_DATA_DIR) / file, std::ios::binary);
        std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        for (const auto& [who, commands] : changes) changed += datagen::SetLeaderCommands(bytes, who, commands);
        std::ofstream out(path / file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~PatchedData() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    runner::BattleOptions Options(int battle, std::uint16_t seed) const {
        runner::BattleOptions o = runner_tests::Options(battle, seed);
        o.dataDirectory = path.string();
        return o;
    }
    int changed = 0;

private:
    fs::path path;
    std::string file;
};

struct CommandsCase {
    const char* name;
    int battle;
    std::vector<std::pair<std::string, std::uint16_t>> changes;
    // The most activations in one of the turns played, where the commands decide it; -1 where
    // the battle's course does.
    int mostActivations = -1;
};

std::string CaseName(const ::testing::TestParamInfo<CommandsCase>& info) { return info.param.name; }
void PrintTo(const CommandsCase& c, std::ostream* out) { *out << c.name; }

class CommandValues : public ::testing::TestWithParam<CommandsCase> {};

// The first three turns of the battle, each within the bound.
constexpr int kBothBounds = runner::MaxActivationsInATurn, kOneBound = GameControl::MaxSideActivations;
TEST_P(CommandValues, EveryTurnEndsWithinTheBound) {
    const CommandsCase& c = GetParam();
    PatchedData data(c.battle, c.changes);
    ASSERT_GT(data.changed, 0);
    runner::BattleOptions o = data.Options(c.battle, 1);
    o.turnLimit = 2;
    const runner::BattleResult r = runner::PlayBattle(o);
    // The battle ends by its turn limit, or sooner by a side's victory target: a side given
    // many activations can reach it within the first turn.
    ASSERT_EQ(r.outcome, runner::BattleResult::Outcome::Ended) << r.problem;
    EXPECT_GE(r.turnsPlayed, 1);
    EXPECT_LE(r.turnsPlayed, 3);
    EXPECT_LE(r.maxActivationsInTurn, runner::MaxActivationsInATurn);
    EXPECT_LE(r.maxSecondsInTurn, runner::MaxSecondsInATurn);
    EXPECT_LE(r.longestRepeat, runner::MaxRepeatsOfALine) << r.repeatedLine;
    // The measures are of the battle played: where every commander has the bound's worth of
    // commands, each side has its whole bound in a turn; where none has any, nobody is activated.
    if (c.mostActivations >= 0) {
        EXPECT_EQ(r.maxActivationsInTurn, c.mostActivations);
    }
    if (r.maxActivationsInTurn > 0) {
        EXPECT_GT(r.maxSecondsInTurn, 0) << "activations that took no game time";
    }
    EXPECT_GE(r.longestRepeat, 1) << "no commentary line counted";
}

const CommandsCase Cases[] = {
    {"CedarMountainCommandersAt0", CedarMountain, {{"commanders", 0}}, 0},
    {"CedarMountainCommandersAt1", CedarMountain, {{"commanders", 1}}},
    {"CedarMountainCommandersAt60", CedarMountain, {{"commanders", 60}}, kBothBounds},
    {"CedarMountainCommandersAt255", CedarMountain, {{"commanders", 255}}, kBothBounds},
    {"CedarMountainCommandersAt2051", CedarMountain, {{"commanders", 2051}}, kBothBounds},
    {"CedarMountainCommandersAt65535", CedarMountain, {{"commanders", 65535}}, kBothBounds},
    {"CedarMountainEveryLeaderAt65535", CedarMountain, {{"all", 65535}}, kBothBounds},
    {"CedarMountainOneSideAt2051", CedarMountain, {{"commanders", 2051}, {"side0", 3}}},
    {"CedarMountainCommanders2051And0", CedarMountain, {{"side1", 2051}, {"side0", 0}}, kOneBound},
    {"CedarMountainCommandersAt32768", CedarMountain, {{"commanders", 32768}}, kBothBounds},
    {"BrandyStationEveryLeaderAt60", BrandyStation, {{"all", 60}}, kBothBounds},
    {"BrandyStationEveryLeaderAt65535", BrandyStation, {{"all", 65535}}, kBothBounds},
    {"BrandyStationCommandersAt255SubLeadersAt0", BrandyStation, {{"all", 0}, {"commanders", 255}}, kBothBounds},
    {"BrandyStationSide0At60Side1At1", BrandyStation, {{"side0", 60}, {"side1", 1}}},
    {"FiveForksEveryLeaderAt2051", FiveForks, {{"all", 2051}}, kBothBounds},
};

INSTANTIATE_TEST_SUITE_P(Battles, CommandValues, ::testing::ValuesIn(Cases), CaseName);

// 65535 commands are a count like any other: every leader of Brandy Station at 65535 is
// activated on both sides and gives orders, where a count read as a negative number once gave
// nobody an activation and the battle ran out its turns with nothing done.
TEST(CommandValuesMost, ALeaderOf65535CommandsIsActivatedAndGivesOrders) {
    PatchedData data(BrandyStation, {{"all", 65535}});
    runner::BattleOptions o = data.Options(BrandyStation, 1);
    o.turnLimit = 1;
    const runner::BattleResult r = runner::PlayBattle(o);
    ASSERT_TRUE(r.Ended()) << r.problem;
    for (int side = 0; side < 2; ++side) {
        EXPECT_GT(r.activations[side], 0) << side;
        EXPECT_GT(r.tally[side].orders, 0) << side;
    }
}

} // namespace
