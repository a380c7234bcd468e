// The summary of the battles report (scripts/battles-summary) on a small report of two battles:
// each side by its whole name, the attacker's objectives and the winner of the day counted per
// seed, sums over both sides, the charges without a declaration (none from a report that did not
// count them, the Five Forks part here), and only the leaders silent in every seed named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string Summary(const std::filesystem::path& report) {
    // A file of this run's own: other builds' tests may run at the same time.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("vh_battles_summary_" + std::to_string(std::random_device{}()) + ".txt");
    const std::string command = "bash '" VH_SOURCE_DIR "/scripts/battles-summary' '" + report.string() + "' > '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(out);
    return text.str();
}

TEST(BattlesSummary, NamesEachSideInFullAndSumsTheReport) {
    const std::string text = Summary(VH_SOURCE_DIR "/tests/runner/fixtures/two_battles_report.txt");
    for (const char* line : {
             "| Five Forks | Union: 2/3 | Union 2/3 | 63 (19) | 51 (3) | 1.24 | 0 | 70/461 | Confederate 12/16; Union 4/19 | "
             "Confederate: Gen. Aubrey Cullen; Union: none |\n",
             "| Cedar Mountain | no objectives | Confederate 2/3 | 149 (68) | 27 (0) | 5.52 | 3 | 50/330 | Confederate 4/13; "
             "Union 5/12 | Confederate: none; Union: none |\n",
             "all: volleys 212, battery 87 (41.0%), shocks 78 (vol/shk 2.72), from water 3, battery charges 1, wagon charges 2, "
             "charges without a declaration 3, restore 120/791 (15.2%), historical winner wins most in 2/2\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "not in:\n" << text;
}

} // namespace
