// The tool that changes a shipped scenario's leaders' commands: a change reaches the leaders it
// names, as the game itself loads them, and no others, and leaves every other byte as it was; a
// file the walk cannot follow is left alone.
#include "game/units/leader.h"
#include "tests/shell/game_shell.h"
#include "tools/datagen/scenario_leaders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Loaded {
    int side = -1;
    bool commander = false;
    int commands = -1;
};

std::vector<std::uint8_t> ShippedFile(const std::string& name) {
    std::ifstream in(std::string(VH_DATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Brandy Station's leaders as the game loads them from these scenario bytes, by name.
std::map<std::string, Loaded> LoadedLeaders(const std::vector<std::uint8_t>& scenario) {
    shell::GameShell shell;
    EXPECT_TRUE(shell.WriteFile("BRANDY.MAP", ShippedFile("BRANDY.MAP")));
    EXPECT_TRUE(shell.WriteFile("BRANDYS.SCN", scenario));
    shell.LoadScenario("BRANDYS.SCN", 2);
    std::map<std::string, Loaded> out;
    for (Item<Leader*>* i = shell.Layer().GetLeaders().Head(); i; i = i->next) {
        const Leader* l = i->value;
        out[l->GetName()] = Loaded{l->GetSide() == 1 ? 1 : 0, l->GetSuperior() == nullptr, l->GetCommands()};
    }
    return out;
}

// Where the file's last unit record starts, a combat unit's or a wagon's: its kind word, its
// name's length and name, 24 bytes every unit has, then its kind's own (12 bytes, or a wagon's 5)
// to the end of the file. 0 when none does.
std::size_t LastUnitAt(const std::vector<std::uint8_t>& scenario) {
    for (std::size_t at = scenario.size() - (4 + 1 + 24 + 5); at > scenario.size() - 400; --at) {
        const int kind = scenario[at];
        const std::size_t length = scenario[at + 4];
        if (kind < 1 || kind > 4 || length < 3 || at + 5 + length > scenario.size()) continue;
        bool printable = true;
        for (std::size_t i = 0; i < length; ++i) printable = printable && std::isprint(scenario[at + 5 + i]);
        if (printable && at + 5 + length + 24 + (kind == 4 ? 5 : 12) == scenario.size()) return at;
    }
    return 0;
}

TEST(ScenarioLeaders, ACommandsChangeReachesTheLeadersItNamesAndNoOthers) {
    const std::vector<std::uint8_t> shippedBytes = ShippedFile("BRANDYS.SCN");
    ASSERT_FALSE(shippedBytes.empty());
    const std::map<std::string, Loaded> shipped = LoadedLeaders(shippedBytes);
    ASSERT_GE(shipped.size(), 4u);
    // The walk finds every leader the game loads, as the game reads it.
    const auto records = datagen::FindLeaderRecords(shippedBytes);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), shipped.size());
    std::set<std::size_t> offsets;
    for (const datagen::LeaderRecordAt& r : *records) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(shipped.count(r.name), 1u);
        const Loaded& l = shipped.at(r.name);
        EXPECT_EQ(static_cast<int>(r.side), l.side);
        EXPECT_EQ(r.superiorGroup < 0, l.commander);
        EXPECT_EQ(r.commands, l.commands);
        offsets.insert(r.commandsOffset);
    }
    int commanders = 0;
    for (const auto& [name, l] : shipped) commanders += l.commander;
    ASSERT_EQ(commanders, 2) << "one commander a side";
    const std::string one = records->back().name;

    constexpr std::uint16_t kCommands = 4321;
    for (const std::string who : {"all", "commanders", "side0", "side1", one.c_str()}) {
        SCOPED_TRACE(who);
        std::vector<std::uint8_t> bytes = shippedBytes;
        const int changed = datagen::SetLeaderCommands(bytes, who, kCommands);
        ASSERT_EQ(bytes.size(), shippedBytes.size());
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            if (bytes[at] == shippedBytes[at]) continue;
            ASSERT_TRUE(offsets.count(at) || offsets.count(at - 1)) << "byte " << at << " changed";
        }
        int named = 0;
        for (const auto& [name, now] : LoadedLeaders(bytes)) {
            const Loaded& was = shipped.at(name);
            const bool meant = who == "all" || (who == "commanders" && was.commander) || (who == "side0" && was.side == 0) ||
                               (who == "side1" && was.side == 1) || who == name;
            named += meant;
            EXPECT_EQ(now.commands, meant ? kCommands : was.commands) << name;
        }
        EXPECT_GT(named, 0);
        EXPECT_EQ(changed, named);
    }
}

TEST(ScenarioLeaders, AFileTheWalkCannotFollowIsLeftAlone) {
    const std::vector<std::uint8_t> shippedBytes = ShippedFile("BRANDYS.SCN");
    const auto records = datagen::FindLeaderRecords(shippedBytes);
    ASSERT_TRUE(records.has_value());
    ASSERT_FALSE(records->empty());
    // Cut in its heading, in the middle of the leaders, just after the last leader's commands, and
    // in the last of its units.
    for (const std::size_t keep : {std::size_t{20}, records->front().commandsOffset + 1, records->back().commandsOffset + 2,
                                   shippedBytes.size() - 1}) {
        SCOPED_TRACE(keep);
        std::vector<std::uint8_t> bytes(shippedBytes.begin(), shippedBytes.begin() + static_cast<std::ptrdiff_t>(keep));
        const std::vector<std::uint8_t> before = bytes;
        EXPECT_FALSE(datagen::FindLeaderRecords(bytes).has_value());
        EXPECT_EQ(datagen::SetLeaderCommands(bytes, "all", 7), 0);
        EXPECT_EQ(bytes, before);
    }
    // A unit record of a kind no scenario holds, in its kind word's low byte: the first leader's
    // (before his name's length and name, his facing and movement, side, region, art, a spare
    // word, group and arrival), and the last unit's, after which nothing is left to go astray in.
    const std::size_t firstLeaderAt = records->front().commandsOffset - (4 + 1 + records->front().name.size() + 6 + 4 + 14);
    ASSERT_EQ(shippedBytes[firstLeaderAt], 0) << "not a leader's kind word";
    const std::size_t lastUnitAt = LastUnitAt(shippedBytes);
    ASSERT_NE(lastUnitAt, 0u) << "no unit record ends the file";
    for (const std::size_t kindAt : {firstLeaderAt, lastUnitAt}) {
        SCOPED_TRACE(kindAt);
        std::vector<std::uint8_t> bytes = shippedBytes;
        bytes[kindAt] = 9;
        const std::vector<std::uint8_t> before = bytes;
        EXPECT_FALSE(datagen::FindLeaderRecords(bytes).has_value());
        EXPECT_EQ(datagen::SetLeaderCommands(bytes, "all", 7), 0);
        EXPECT_EQ(bytes, before);
    }
}

} // namespace
