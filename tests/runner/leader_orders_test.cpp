// Leaders whose day had work for them give orders: a division left holding ground the enemy
// never comes near, or guns facing away from the attack they were posted to break, stood silent
// in every battle. Each leader named here gave no order in all, or all but two, of twenty
// battles before his orders were given work (the Wilderness: the Sixth Corps' right-hand
// division, sent up to the stream before the enemy's works at dawn, and the cavalry, riding down
// the Brock road to the railroad; 2nd Bull Run: both wings' guns, turned on the railroad cut the
// Union attacks; 1st Bull Run: the reserve division at Centreville, whose guns go forward over the
// lower fords).
#include "tools/runner/battle_runner.h"
#include "tests/runner/demo_battle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct SilentBefore {
    int scenario;
    // The last turn played (0: the whole day); the dawn work is done by then.
    int turnLimit;
    std::vector<std::string> leaders;
};

void PrintTo(const SilentBefore& c, std::ostream* os) { *os << runner::ScenarioFileOf(c.scenario); }

class LeaderOrders : public ::testing::TestWithParam<SilentBefore> {};

TEST_P(LeaderOrders, EachGivesOrdersInSomeBattle) {
    const SilentBefore& c = GetParam();
    runner::BattleOptions options = runner_tests::Options(c.scenario);
    options.turnLimit = c.turnLimit;
    std::vector<int> ordering(c.leaders.size(), 0), named(c.leaders.size(), 0);
    for (std::uint16_t seed = 301; seed <= 306; ++seed) {
        SCOPED_TRACE(seed);
        options.seed = seed;
        std::vector<bool> seen(c.leaders.size(), false);
        const runner::BattleResult result = runner::PlayBattle(options, [&](const std::string& line) {
            for (std::size_t i = 0; i < c.leaders.size(); ++i)
                if (line.find(c.leaders[i]) != std::string::npos) seen[i] = true;
        });
        ASSERT_TRUE(result.Ended()) << result.problem;
        for (std::size_t i = 0; i < c.leaders.size(); ++i) {
            // A name the commentary never shows would pass as "not silent" without a word said.
            if (!seen[i]) continue;
            ++named[i];
            bool silent = false;
            for (const runner::SideTally& side : result.tally)
                silent = silent || std::find(side.silentLeaders.begin(), side.silentLeaders.end(), c.leaders[i]) !=
                                       side.silentLeaders.end();
            if (!silent) ++ordering[i];
        }
    }
    for (std::size_t i = 0; i < c.leaders.size(); ++i) {
        SCOPED_TRACE(c.leaders[i]);
        EXPECT_GT(named[i], 0) << "never named in the commentary";
        EXPECT_GT(ordering[i], 0) << "gave no order in any battle";
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, LeaderOrders,
                         ::testing::Values(SilentBefore{4, 3, {"Gen. Amos Keswick", "Gen. Silas Fontaine"}},
                                           SilentBefore{8, 0, {"Col. Everett Sayre", "Col. Hiram Jardine"}},
                                           SilentBefore{0, 3, {"Col. Dorian Pellew"}}),
                         [](const auto& p) {
                             const std::string file = runner::ScenarioFileOf(p.param.scenario);
                             return file.substr(0, file.find('.'));
                         });

} // namespace
