#pragma once
// A demo battle of the generated data for the battle runner, by its number (0 to 9).
#include "tools/runner/battle_runner.h"

#include <cstdint>

namespace runner_tests {

inline runner::BattleOptions Options(int scenario, std::uint16_t seed = 1) {
    runner::BattleOptions o;
    o.dataDirectory = VH_DATA_DIR;
    o.scenarioIndex = scenario;
    o.scenarioFile = runner::ScenarioFileOf(scenario);
    o.seed = seed;
    return o;
}

} // namespace runner_tests
