// The battle runner as a separate process on a scenario whose army commanders were given 2051
// commands by the commands tool: the first turn ends and the battle ends, where the runner once
// gave up on turn 1 after sixteen hours of game time.
#include "tools/runner/battle_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs a shell command; its exit status, or -1 when it did not exit.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunnerProcess, CedarMountainWithCommandersOf2051CommandsEndsItsTurns) {
    static std::atomic<int> serial{0};
    const fs::path root = fs::temp_directory_path() / ("vh_commands_process_" + std::to_string(::getpid()) + "_" +
                                                       std::to_string(serial++));
    const fs::path data = root / "data";
    fs::create_directories(data);
    for (const auto& entry : fs::directory_iterator(VH_DATA_DIR))
        if (entry.is_regular_file() && entry.path().filename() != "CEDRMNT.SCN")
            fs::create_symlink(entry.path(), data / entry.path().filename());
    const std::string quote = "'";
    ASSERT_EQ(Shell(quote + VH_COMMANDS_BINARY + "' '" + VH_DATA_DIR + "/CEDRMNT.SCN' '" + (data / "CEDRMNT.SCN").string() +
                  "' commanders 2051"),
              0);
    const fs::path out = root / "out.txt";
    const int status = Shell(quote + VH_BATTLE_BINARY + "' --data '" + data.string() + "' --scenario 9 --seed 1 --turns 1 --brief > '" +
                           out.string() + "' 2>&1");
    const std::string text = Read(out);
    EXPECT_EQ(status, 0) << text;
    // The Confederates, given many activations, may reach their victory target in the first turn.
    EXPECT_NE(text.find("Ended by "), std::string::npos) << text;
    EXPECT_EQ(text.find("still on turn"), std::string::npos) << text;
    // The runner's last line: the most activations and game time a turn took, within the bound.
    int activations = -1, seconds = -1, repeats = -1;
    const std::size_t at = text.find("Per turn at most: ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at,
                          "Per turn at most: %d activations, %d seconds of game time; one commentary line %d times",
                          &activations, &seconds, &repeats),
              3)
        << text;
    EXPECT_GT(activations, 0);
    EXPECT_LE(activations, runner::MaxActivationsInATurn);
    EXPECT_LE(seconds, runner::MaxSecondsInATurn);
    EXPECT_LE(repeats, runner::MaxRepeatsOfALine);
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
