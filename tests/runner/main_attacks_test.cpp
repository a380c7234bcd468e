// The day's main attacks of the demo battles go in at their hour. Each division of an attack makes
// its first charge, as the median over a few battles played by the computer on both sides, within
// an hour of the day's hour, and the attack as a whole charges in most of them. The Second
// Corps at Antietam went in at one in the afternoon against the day's nine to half past ten, and the
// Union divisions at Cedar Mountain charged in the cannonade at two, when their commander handed
// his activations to them and his hand-overs' orders sent their brigades in.
#include "tools/runner/battle_runner.h"
#include "tests/runner/demo_battle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Division {
    const char* leader;
    std::vector<const char*> units;
};

struct MainAttack {
    const char* name;
    int scenario;
    int earliest; // the window of the first charge's hour, counted on past midnight
    int latest;
    std::vector<Division> divisions;
};

void PrintTo(const MainAttack& attack, std::ostream* out) { *out << attack.name; }

// The hour of each division's first charge in one battle (absent when it made none). Hours go on
// past midnight, so that a battle that runs into the next morning keeps its order.
std::map<std::string, int> FirstCharges(const MainAttack& attack, std::uint16_t seed) {
    runner::BattleOptions options = runner_tests::Options(attack.scenario, seed);
    int hour = -1;
    std::map<std::string, int> first;
    auto clock = [&](const std::string& line) {
        const std::size_t at = line.find("--- ");
        if (at == std::string::npos || line.find(" Hours ---", at) == std::string::npos || line.size() < at + 8) return;
        const std::string digits = line.substr(at + 4, 2);
        if (digits.find_first_not_of("0123456789") != std::string::npos) return;
        const int now = std::stoi(digits);
        hour = hour < 0 ? now : hour + (now - hour % 24 + 24) % 24;
    };
    auto charge = [&](const std::string& line) {
        const std::size_t shock = line.find(": shock: ");
        const std::size_t against = line.find(" against ");
        if (shock == std::string::npos || against == std::string::npos) return;
        for (const Division& d : attack.divisions)
            for (const char* unit : d.units) {
                const std::size_t at = line.find(unit, shock);
                if (at != std::string::npos && at < against) first.emplace(d.leader, hour);
            }
    };
    const runner::BattleResult result = runner::PlayBattle(options, clock, charge);
    EXPECT_TRUE(result.Ended()) << result.problem;
    return first;
}

class MainAttackHour : public ::testing::TestWithParam<MainAttack> {};

TEST_P(MainAttackHour, EachDivisionsFirstChargeIsWithinAnHourOfTheDays) {
    const MainAttack& attack = GetParam();
    const std::vector<std::uint16_t> seeds = {601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612};
    std::map<std::string, std::vector<int>> hours;
    std::size_t charged = 0;
    for (std::uint16_t seed : seeds) {
        SCOPED_TRACE(seed);
        const std::map<std::string, int> first = FirstCharges(attack, seed);
        if (!first.empty()) ++charged;
        for (const auto& [leader, hour] : first) hours[leader].push_back(hour);
    }
    EXPECT_GT(2 * charged, seeds.size()) << attack.name << " charged in " << charged << " battles";
    for (const Division& d : attack.divisions) {
        SCOPED_TRACE(d.leader);
        std::vector<int>& h = hours[d.leader];
        ASSERT_FALSE(h.empty()) << "never charged";
        std::sort(h.begin(), h.end());
        const int median = h[(h.size() - 1) / 2];
        EXPECT_GE(median, attack.earliest);
        EXPECT_LE(median, attack.latest);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Demo, MainAttackHour,
    ::testing::Values(
        // Nine to half past ten.
        MainAttack{"AntietamSecondCorps", 1, 8, 11,
                   {{"Gen. Isaiah Cresswell", {"Irish Brigade", "Cresswell's 1st Brigade", "Cresswell's 3rd Brigade"}},
                    {"Gen. Ansgar Thornbury", {"Philadelphia Brigade", "Thornbury's 1st Brigade", "Thornbury's 3rd Brigade"}},
                    {"Gen. Thaddeus Vane", {"Vane's 1st Brigade", "Vane's 2nd Brigade", "Vane's 3rd Brigade"}}}},
        // Ten.
        MainAttack{"AntietamNinthCorps", 1, 9, 11,
                   {{"Gen. Meredith Stowe", {"Stowe's 1st Brigade", "Stowe's 2nd Brigade"}},
                    {"Gen. Loring Dalby", {"Dalby's 1st Brigade", "Dalby's 2nd Brigade"}},
                    {"Gen. Anson Freke", {"Freke's 1st Brigade", "Freke's 2nd Brigade"}},
                    {"Col. Titus Orrell", {"Orrell's 1st Brigade", "Orrell's 2nd Brigade"}}}},
        // Five: the dawn crossing at Beverly's Ford.
        MainAttack{"BrandyStationFordCrossing", 2, 4, 6,
                   {{"Col. Milo Ambler", {"8th New York Cavalry", "8th Illinois Cavalry", "3rd Indiana Cavalry", "9th New York Cavalry"}},
                    {"Col. Jasper Birkett", {"6th New York Cavalry", "17th Pennsylvania Cavalry"}}}},
        // The Fifth Corps against the return, four in the afternoon: formed only at four, after the
        // cavalry's charges at three had half decided the day, its right-hand division charged in
        // five battles of some dozens and the leading one in six.
        MainAttack{"FiveForksFifthCorps", 5, 15, 17,
                   {{"Gen. Rufus Tregothnan", {"Tregothnan's 1st Brigade", "Tregothnan's 2nd Brigade", "Maryland Brigade"}},
                    {"Gen. Samuel Ketteridge", {"Ketteridge's 1st Brigade", "Ketteridge's 2nd Brigade", "Ketteridge's 3rd Brigade"}}}},
        // The flank march onto Matthews Hill, ten: come on nine hexes out, north of the run, it
        // charged in the afternoon in two battles of twelve, or never.
        MainAttack{"FirstBullRunFlankMarch", 0, 9, 11,
                   {{"Col. Warren Hascombe", {"Halloran's Brigade", "Rhode Island Brigade", "U.S. Regulars", "U.S. Cavalry Battalion"}}}},
        // The Plank Road attack at first light, five: formed two hexes back from the Third Corps'
        // line, the brigades closed on the nearest enemy first, the one by the guns on the battery,
        // and the division's first charge came at seven.
        MainAttack{"WildernessPlankRoad", 4, 4, 6,
                   {{"Gen. Nathaniel Bexley", {"Bexley's 1st Brigade", "Bexley's 2nd Brigade", "Bexley's 3rd Brigade"}}}},
        // The flanking column at first light, five: its middle division, between the North Fork and
        // the camps, first charged at seven.
        MainAttack{"CedarCreekFlankingColumn", 6, 4, 6,
                   {{"Gen. Clinton Evansford", {"Evansford's 1st Brigade", "Evansford's 2nd Brigade", "Evansford's 3rd Brigade"}},
                    {"Gen. Dorrance Pickering", {"Pickering's 1st Brigade", "North Carolina Brigade", "Pickering's 3rd Brigade"}},
                    {"Gen. Hale Winterbourne", {"Winterbourne's 1st Brigade", "Winterbourne's 2nd Brigade"}}}},
        // The general assault at dusk, seven: the right wing's brigades stood without orders
        // beside the swamp, beyond their leaders' reach or face to face with a fresh brigade that
        // the charge a unit picks for itself leaves alone. Kimbell's Alabama Brigade is left out:
        // its name is also the start of one of Tillman's.
        MainAttack{"GainesMillDuskAssault", 7, 18, 20,
                   {{"Gen. Ezra Kimbell", {"Kimbell's 1st Brigade", "Kimbell's 2nd Brigade"}},
                    {"Gen. Ormsby Rudd", {"Rudd's 1st Brigade", "Rudd's 2nd Brigade", "Rudd's 3rd Brigade"}}}},
        // Four in the afternoon: Longstreet's wing across Chinn Ridge. Pettibone's division, waiting
        // beside the army commander, went at the Union Reserves at one or two, closed on them by the
        // automatic orders of his hand-overs to the guns.
        MainAttack{"SecondBullRunFlankAttack", 8, 15, 17,
                   {{"Gen. Calvin Harkness", {"Texas Brigade", "Harkness's 2nd Brigade", "Carolina Brigade"}},
                    {"Gen. Rufus Nesbit", {"Nesbit's 1st Brigade", "Nesbit's 2nd Brigade", "Nesbit's 3rd Brigade"}},
                    {"Gen. Wade Osgood", {"Osgood's 1st Brigade", "Osgood's 2nd Brigade", "Osgood's 3rd Brigade"}},
                    {"Gen. Lamar Pettibone", {"Alabama Brigade", "Pettibone's 2nd Brigade", "Pettibone's 3rd Brigade"}}}},
        // Five in the afternoon.
        MainAttack{"CedarMountainUnion", 9, 16, 18,
                   {{"Gen. Clement Rackham", {"Rackham's 1st Brigade", "Rackham's 3rd Brigade"}},
                    {"Gen. Isaac Augustine", {"Augustine's 1st Brigade", "Augustine's 2nd Brigade", "Augustine's 3rd Brigade"}}}},
        // Three to four in the afternoon: Longstreet's assault up the Emmitsburg road. Only names
        // no other division's brigade shares ("Georgia Brigade (Latimer)" holds the one of Moray's).
        MainAttack{"GettysburgLongstreetsAssault", 3, 14, 17,
                   {{"Gen. Lachlan Moray", {"Moray's 1st Brigade", "Moray's 2nd Brigade", "Mississippi Brigade"}},
                    {"Gen. Calvin Harkness", {"Texas Brigade", "Harkness's 3rd Brigade", "Harkness's 4th Brigade"}}}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
