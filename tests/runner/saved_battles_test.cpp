// What the battle's writer writes, its reader takes back: demo battles played by the computer on
// both sides are saved at every step that brought a new commentary line (a volley, a charge, a
// rout, a combat's hand-over, a new turn...). Each save is checked as a saved game being opened
// checks it, read back into the running battle, and saved again: the second save is the first,
// byte for byte. The battle then plays on from what was read back, and ends as the same battle
// played without a save ends, line for line and point for point.
#include "game/logic/referee/saved_game_file.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "tests/runner/demo_battle.h"
#include "tests/shell/game_shell.h"
#include "tools/runner/battle_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A saved game's header as the application begins one: the mark, a version word, the two slots.
void BeginSave(const std::string& path) {
    static const char header[16] = {'V', 'H', 'S', 'G', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(header, sizeof header);
}

class SavedBattle : public ::testing::TestWithParam<int> {};

TEST_P(SavedBattle, EverySaveIsTakenBackWholeAndTheBattlePlaysOnAsItWouldHave) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("vh_saved_battle_" + std::to_string(::getpid()) + "_" +
                                                            std::to_string(GetParam()));
    fs::create_directories(dir);
    const std::string first = (dir / "first.sav").string(), again = (dir / "again.sav").string();

    std::vector<std::string> plainLines;
    const runner::BattleResult plain =
        runner::PlayBattle(runner_tests::Options(GetParam()), [&](const std::string& l) { plainLines.push_back(l); });
    ASSERT_TRUE(plain.Ended()) << plain.problem;

    runner::BattleOptions options = runner_tests::Options(GetParam());
    std::vector<std::string> lines;
    std::size_t linesAtLastSave = 0;
    int saves = 0;
    std::set<int> turns;
    std::vector<std::string> faults;
    options.betweenSteps = [&](shell::GameShell& shell) {
        if (lines.size() == linesAtLastSave || !faults.empty()) return;
        linesAtLastSave = lines.size();
        VhLogicalLayer& layer = shell.Layer();
        const std::string at = "after line " + std::to_string(lines.size()) + " (" + lines.back() + ")";
        std::string error;
        BeginSave(first);
        if (!layer.SaveGame(first, error)) return faults.push_back("not saved " + at + ": " + error);
        std::string block;
        if (!saved_game::ReadBlock(first, saved_game::LayerSlot, block, error))
            return faults.push_back("no block " + at + ": " + error);
        if (!layer.CheckSavedBytes(block, error)) return faults.push_back("refused " + at + ": " + error);
        if (!layer.LoadGame(first, error)) return faults.push_back("not read back " + at + ": " + error);
        BeginSave(again);
        if (!layer.SaveGame(again, error)) return faults.push_back("not saved again " + at + ": " + error);
        if (ReadWhole(again) != ReadWhole(first)) return faults.push_back("read back otherwise than written " + at);
        ++saves;
        if (layer.GetGameControl()) turns.insert(layer.GetGameControl()->GetTurn());
    };
    const runner::BattleResult played = runner::PlayBattle(options, [&](const std::string& l) { lines.push_back(l); });
    fs::remove_all(dir);
    EXPECT_EQ(faults, std::vector<std::string>{});
    ASSERT_TRUE(played.Ended()) << played.problem;

    // Saved at many points, over several turns, of a battle that had volleys, charges and routs.
    EXPECT_GT(saves, 20);
    EXPECT_GT(turns.size(), 2u);
    EXPECT_GT(played.tally[0].volleys + played.tally[1].volleys, 0);
    EXPECT_GT(played.tally[0].shockCombats + played.tally[1].shockCombats, 0);
    EXPECT_GT(played.tally[0].routs + played.tally[1].routs, 0);

    // The same battle as the one never saved.
    EXPECT_EQ(lines, plainLines);
    EXPECT_EQ(played.lastTurn, plain.lastTurn);
    EXPECT_EQ(played.turnsPlayed, plain.turnsPlayed);
    EXPECT_EQ(played.results.winner, plain.results.winner);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(played.results.lostPoints[s], plain.results.lostPoints[s]) << s;
        EXPECT_EQ(played.results.objectivePoints[s], plain.results.objectivePoints[s]) << s;
    }
}

// Three battles of different size and ground: Brandy Station (cavalry), Cedar Mountain, Five Forks.
INSTANTIATE_TEST_SUITE_P(Demo, SavedBattle, ::testing::Values(2, 9, 5));

} // namespace
