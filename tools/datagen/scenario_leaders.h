#pragma once
// Finds the leader records of a scenario file's bytes and changes their commands in place, for
// tests and tools that play a shipped battle with other commands than its own. The walk follows
// the file front to back as the game reads it; a file it cannot follow yields no records.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace datagen {

struct LeaderRecordAt {
    std::string name;
    std::uint32_t side = 0;
    // 0, 1, 2 for command levels 1, 2, 3.
    std::uint8_t levelCode = 0;
    // Negative: the leader has no superior (a side's commander).
    std::int16_t superiorGroup = -1;
    std::uint16_t commands = 0;
    // Where the commands word lies in the file.
    std::size_t commandsOffset = 0;
};

// Every leader record in file order; nothing when the bytes are not a scenario the walk can follow.
std::optional<std::vector<LeaderRecordAt>> FindLeaderRecords(const std::vector<std::uint8_t>& scenario);

// Which leaders a change of commands applies to: "all", "commanders" (those without a superior,
// each side's candidates for commander), "side0" or "side1" (a side's leaders by the record's side
// field), or one leader by name.
bool LeaderMatches(const LeaderRecordAt& leader, const std::string& who);

// Sets the commands of the leaders `who` names to `commands`; the number of records changed.
int SetLeaderCommands(std::vector<std::uint8_t>& scenario, const std::string& who, std::uint16_t commands);

} // namespace datagen
