// varnhold_battle [--data DIRECTORY] [--scenario NUMBER|FILE] [--seed N] [--turns N] [--brief]
// varnhold_battle --report [--data DIRECTORY] [--seeds N,N,...] [--scenario NUMBER|FILE]
// Plays one battle with the computer on both sides, headless, printing the running commentary
// (left out with --brief), the battle's story (every shock combat's result, every unit lost,
// every objective taken, every charge made without a declaration of its own activation) and the result: the winner, why the battle ended, each side's points by
// kind and a table of what each side did, then the most activations and game time a turn took and
// the longest run of one commentary line. The scenario is one of the ten built-in battles by
// number (0 to 9, the default 0) or a scenario file of the data directory; --turns sets the last
// turn. --report plays every built-in battle (or the one --scenario names) once for each seed
// (1 to 5 unless --seeds lists others) and prints a line a battle and seed, with a line for each
// charge made without a declaration of its own activation (a fault). A seed is what the game's seed
// holds: a whole number from 0 to 65535.
#include "tools/runner/battle_runner.h"

#include "platform/program_code.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A battle runs for a tenth of a second, and the page faults of its code's first run, most of them
// in the start-up before main, were a sixth of the kernel's part of it. Run before any of that
// start-up (the C++ library's and the game's registrations alike).
void BringCodeInFirst(int, char**, char**) { platform::BringProgramCodeIn(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const bringCodeInFirst)(int, char**, char**) = BringCodeInFirst;

// The game keeps its seed in 16 bits.
constexpr long MaxSeed = 65535;

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--data DIRECTORY] [--scenario NUMBER|FILE] [--seed N] [--turns N] [--brief]\n"
                 "       %s --report [--data DIRECTORY] [--seeds N,N,...] [--scenario NUMBER|FILE]\n"
                 "A seed is a whole number from 0 to %ld, what the game's seed holds (default 1).\n",
                 program, program, MaxSeed);
}

// A whole decimal number within [low, high]; false for anything else.
bool Number(const char* text, long low, long high, long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

// A list of seeds "1,2,3"; false for anything else.
bool Seeds(const char* text, std::vector<std::uint16_t>& out) {
    out.clear();
    std::string item;
    const std::string all = text ? text : "";
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i < all.size() && all[i] != ',') {
            item += all[i];
            continue;
        }
        long n = 0;
        if (!Number(item.c_str(), 0, MaxSeed, n)) return false;
        out.push_back(static_cast<std::uint16_t>(n));
        item.clear();
    }
    return !out.empty();
}

// The middle value of a side's counts (the lower of the two middle ones for an even count).
int Median(std::vector<int> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

std::string Share(int part, int whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", whole ? 100.0 * part / whole : 0.0);
    return text;
}

int Report(runner::BattleOptions options, const std::vector<int>& battles, const std::vector<std::uint16_t>& seeds) {
    int failed = 0;
    for (const int index : battles) {
        if (index >= 0) {
            options.scenarioIndex = index;
            options.scenarioFile = runner::ScenarioFileOf(index);
        }
        std::printf("%s\n", options.scenarioFile.c_str());
        bool headed = false;
        runner::SideTally sum[2];
        int wins[2] = {0, 0}, ended = 0, took[2] = {0, 0};
        std::string names[2];
        std::vector<int> lost[2];
        int units[2] = {0, 0};
        // How many battles each silent leader stayed silent in.
        std::map<std::string, int> silent[2];
        for (const std::uint16_t seed : seeds) {
            options.seed = seed;
            const runner::BattleResult result = runner::PlayBattle(options);
            if (!headed && result.Ended()) {
                std::printf("%s\n", runner::ReportHeading(result.results.homeName, result.results.visitingName).c_str());
                headed = true;
            }
            std::printf("%s\n", runner::ReportLine(seed, result).c_str());
            // Every charge made without a declaration in its own activation, as a fault.
            for (const runner::SideTally& t : result.tally)
                for (const std::string& line : t.undeclaredCharges) std::printf("  seed %u, %s\n", static_cast<unsigned>(seed), line.c_str());
            std::fflush(stdout);
            if (!result.Ended()) {
                ++failed;
                continue;
            }
            ++ended;
            const EndOfGameResults& r = result.results;
            names[0] = r.homeName;
            names[1] = r.visitingName;
            if (r.winner == r.home) ++wins[0];
            if (r.winner == r.visiting) ++wins[1];
            for (int s = 0; s < 2; ++s) {
                const runner::SideTally& t = result.tally[s];
                sum[s].volleys += t.volleys;
                sum[s].batteryVolleys += t.batteryVolleys;
                sum[s].shockCombats += t.shockCombats;
                for (int k = 0; k < 4; ++k) sum[s].charges[k] += t.charges[k];
                sum[s].chargesFromWater += t.chargesFromWater;
                sum[s].chargesUndeclared += t.chargesUndeclared;
                sum[s].routs += t.routs;
                sum[s].unitsLost += t.unitsLost;
                sum[s].objectivesTaken += t.objectivesTaken;
                sum[s].orders += t.orders;
                sum[s].restores += t.restores;
                sum[s].reorderHits += t.reorderHits;
                if (t.objectivesTaken > 0) ++took[s];
                lost[s].push_back(t.unitsLost);
                units[s] = r.unitCount[s];
                for (const std::string& name : t.silentLeaders) ++silent[s][name];
            }
        }
        const int orders = sum[0].orders + sum[1].orders, again = sum[0].reorderHits + sum[1].reorderHits;
        std::printf("  %d ended; wins %d home, %d visiting; ordered again %d in %d orders (%.1f in 100)\n", ended,
                    wins[0], wins[1], again, orders, orders ? 100.0 * again / orders : 0.0);
        for (int s = 0; s < 2; ++s) {
            const runner::SideTally& t = sum[s];
            std::printf("  %s: took an objective in %d; volleys %d (batteries %d), shocks %d (infantry %d, cavalry %d, "
                        "batteries %d, wagons %d; from water %d; without a declaration %d); restore morale %d of %d "
                        "orders (%s in 100); median lost %d of %d\n",
                        names[s].c_str(), took[s], t.volleys, t.batteryVolleys, t.shockCombats, t.charges[0], t.charges[1],
                        t.charges[2], t.charges[3], t.chargesFromWater, t.chargesUndeclared, t.restores, t.orders, Share(t.restores, t.orders).c_str(),
                        Median(lost[s]), units[s]);
            std::string who;
            for (const auto& [name, count] : silent[s]) who += (who.empty() ? "" : ", ") + name + " (" + std::to_string(count) + ")";
            std::printf("  %s leaders that gave no order (battles): %s\n", names[s].c_str(), who.empty() ? "none" : who.c_str());
        }
        std::printf("\n");
    }
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    runner::BattleOptions options;
    options.dataDirectory = VH_DEFAULT_DATA_DIR;
    std::string scenario = "0";
    bool report = false, brief = false, scenarioGiven = false;
    std::vector<std::uint16_t> seeds = {1, 2, 3, 4, 5};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            Usage(argv[0]);
            return 0;
        }
        if (arg == "--report") {
            report = true;
            continue;
        }
        if (arg == "--brief") {
            brief = true;
            continue;
        }
        if (!value) {
            Usage(argv[0]);
            return 2;
        }
        ++i;
        if (arg == "--data") {
            options.dataDirectory = value;
        } else if (arg == "--scenario") {
            scenario = value;
            scenarioGiven = true;
        } else if (arg == "--seeds" || arg == "--seed") {
            const bool many = arg == "--seeds";
            if (many ? !Seeds(value, seeds) : !Number(value, 0, MaxSeed, n)) {
                std::fprintf(stderr, "%s: %s %s: %s whole number%s from 0 to %ld (what the game's seed holds)\n", argv[0],
                             arg.c_str(), value, many ? "seeds are a comma-separated list of" : "a seed is a",
                             many ? "s" : "", MaxSeed);
                return 2;
            }
            if (!many) options.seed = static_cast<std::uint16_t>(n);
        } else if (arg == "--turns" && Number(value, 1, 999, n)) {
            options.turnLimit = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "%s: bad option %s %s\n", argv[0], arg.c_str(), value);
            Usage(argv[0]);
            return 2;
        }
    }
    long index = 0;
    if (Number(scenario.c_str(), 0, runner::ScenarioCount - 1, index)) {
        options.scenarioIndex = static_cast<std::int32_t>(index);
        options.scenarioFile = runner::ScenarioFileOf(static_cast<int>(index));
    } else if (Number(scenario.c_str(), -1000000, 1000000, index)) {
        std::fprintf(stderr, "%s: scenario numbers run from 0 to %d\n", argv[0], runner::ScenarioCount - 1);
        return 2;
    } else {
        options.scenarioFile = scenario;
        options.scenarioIndex = runner::ScenarioIndexOf(scenario, options.dataDirectory);
    }

    if (report) {
        std::vector<int> battles;
        if (scenarioGiven) battles.push_back(-1);
        else
            for (int b = 0; b < runner::ScenarioCount; ++b) battles.push_back(b);
        return Report(options, battles, seeds);
    }

    std::printf("Varnhold battle runner: %s, seed %u, data in %s\n", options.scenarioFile.c_str(),
                static_cast<unsigned>(options.seed), options.dataDirectory.c_str());
    // No flush a line: on a terminal the C library writes each line as it is told; into a file or
    // a pipe it writes whole blocks, where a flush a line cost a system call a line (over a
    // thousand in a long battle).
    const auto print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    const auto printStory = [](const std::string& line) { std::printf("* %s\n", line.c_str()); };
    const runner::BattleResult result =
        brief ? runner::PlayBattle(options, {}, printStory) : runner::PlayBattle(options, print, printStory);
    std::printf("\n%s", runner::DescribeResult(result).c_str());
    if (!result.Ended()) std::printf("\n");
    std::printf("Per turn at most: %d activations, %d seconds of game time; one commentary line %d times in a row\n",
                result.maxActivationsInTurn, result.maxSecondsInTurn, result.longestRepeat);
    return result.Ended() ? 0 : 1;
}
