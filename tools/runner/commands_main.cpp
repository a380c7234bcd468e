// varnhold_commands IN OUT WHO COMMANDS [WHO COMMANDS ...]
// varnhold_commands IN
// Writes a copy of the scenario file IN to OUT with the commands of some leaders changed, to play
// a battle with other commands than its own: WHO is "all", "commanders" (the leaders without a
// superior), "side0" or "side1" (by the record's side field) or one leader's name; COMMANDS is a
// whole number from 0 to 65535. Pairs apply in order, so a later pair overrides an earlier one.
// With IN alone it lists the leader records: name, side, command level, superior group, commands.
#include "tools/datagen/scenario_leaders.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 && (argc < 5 || argc % 2 == 0)) {
        std::fprintf(stderr, "usage: %s IN OUT WHO COMMANDS [WHO COMMANDS ...]\n       %s IN\n"
                             "WHO: all, commanders, side0, side1 or a leader's name; COMMANDS: 0 to 65535\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto leaders = datagen::FindLeaderRecords(bytes);
    if (!leaders) {
        std::fprintf(stderr, "%s: %s is not a scenario file this tool can follow\n", argv[0], argv[1]);
        return 1;
    }
    if (argc == 2) {
        for (const datagen::LeaderRecordAt& l : *leaders)
            std::printf("%s\tside %u\tlevel %u\tsuperior group %d\tcommands %u\n", l.name.c_str(), l.side,
                        l.levelCode + 1u, l.superiorGroup, static_cast<unsigned>(l.commands));
        return 0;
    }
    for (int i = 3; i + 1 < argc; i += 2) {
        char* end = nullptr;
        const long value = std::strtol(argv[i + 1], &end, 10);
        if (!*argv[i + 1] || *end || value < 0 || value > 65535) {
            std::fprintf(stderr, "%s: commands %s: a whole number from 0 to 65535\n", argv[0], argv[i + 1]);
            return 2;
        }
        if (datagen::SetLeaderCommands(bytes, argv[i], static_cast<std::uint16_t>(value)) == 0) {
            std::fprintf(stderr, "%s: no leader of %s is %s\n", argv[0], argv[1], argv[i]);
            return 1;
        }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
