// A scenario as the game would play it: read, then its first turns played by the computer on both sides.
// Values that the reader accepts must give a battle the game can play; a record that makes one
// search or one order run away shows here as a time-out or an exhausted memory, and one that makes
// a turn go on without end (nothing happening, or game time running far past the turns' hours),
// or a turn past its bound of activations or game time, or one commentary line said again and
// again, as a crash. The input is the
// scenario file, read beside the generated data's maps and scripts (linked into a scratch
// directory, so a scenario may name any of them).
#include "tests/fuzz/fuzz_support.h"
#include "tools/runner/battle_runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string MakeDataDirectory() {
    const std::string directory = fuzz::ScratchDirectory() + "/battle";
    fs::create_directories(directory);
    std::error_code error;
    if (const char* generated = std::getenv("VH_FUZZ_DATA"); generated && *generated)
        for (const auto& e : fs::directory_iterator(generated, error))
            if (e.is_regular_file()) fs::create_symlink(e.path(), fs::path(directory) / e.path().filename(), error);
    return directory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Begin();
    static const std::string directory = MakeDataDirectory();
    fuzz::WriteScratch("battle/FUZZ.SCN", data, size);
    runner::BattleOptions options;
    options.dataDirectory = directory;
    options.scenarioFile = "FUZZ.SCN";
    options.scenarioIndex = 10;
    options.seed = 7;
    // Two turns (the last turn counts from 0): every leader of both sides gives orders, and the
    // units that arrive later are placed.
    options.turnLimit = 1;
    options.stallSeconds = 600;
    // Two hours of game time a turn: a battle whose turns do not end within it is a fault as
    // surely as a crash, and the engine is told so, so that it keeps the input and looks for more.
    options.budgetSeconds = 2 * 7200;
    const runner::BattleResult result = runner::PlayBattle(options);
    if (result.outcome == runner::BattleResult::Outcome::Stalled ||
        result.outcome == runner::BattleResult::Outcome::OutOfTime) {
        std::fprintf(stderr, "fuzz.battle_turn: the battle did not end its turns: %s\n", result.problem.c_str());
        std::abort();
    }
    // Whatever the scenario's values, a turn stays within its activations and game time, and a
    // turn that goes round in circles shows as one commentary line said again and again.
    if (result.maxActivationsInTurn > runner::MaxActivationsInATurn ||
        result.maxSecondsInTurn > runner::MaxSecondsInATurn) {
        std::fprintf(stderr, "fuzz.battle_turn: a turn took %d activations and %d seconds of game time (at most %d and %d)\n",
                     result.maxActivationsInTurn, result.maxSecondsInTurn, runner::MaxActivationsInATurn,
                     runner::MaxSecondsInATurn);
        std::abort();
    }
    if (result.longestRepeat > runner::MaxRepeatsOfALine) {
        std::fprintf(stderr, "fuzz.battle_turn: \"%s\" said %d times in a row\n", result.repeatedLine.c_str(),
                     result.longestRepeat);
        std::abort();
    }
    return 0;
}
