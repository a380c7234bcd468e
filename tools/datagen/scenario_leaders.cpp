/*
 * Steps through a scenario's bytes from the front to find where each leader's commands word lies,
 * then overwrites those two bytes in place. FindLeaderRecords drives one Walk, whose position and
 * error flag carry over from read to read, so every skip width has to match the layout that
 * WriteScenario puts down. SetLeaderCommands runs that search, filters with LeaderMatches and
 * patches by offset; the vector keeps its size, so the offsets stay valid.
 */
#include "tools/datagen/scenario_leaders.h"

#include <algorithm>

namespace datagen {

namespace {

// Reads the file's fields in order; any read past the end sets `bad` and reads zeros from then on.
class Walk {
public:
    explicit Walk(const std::vector<std::uint8_t>& b) : bytes(b) {}

    std::uint32_t Number(int width) {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return v;
    }
    // Compares `n` with the bytes left instead of adding it to `at` first, so a huge length cannot
    // wrap round. With 10 bytes and position 8, Skip(2) lands on the end and is still good, while
    // Skip(3) sets `bad`.
    void Skip(std::size_t n) {
        if (n > bytes.size() - std::min(at, bytes.size())) bad = true;
        at = bad ? bytes.size() : at + n;
    }
    std::string Text(std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n && !bad; ++i) out += static_cast<char>(Byte());
        return out;
    }
    std::size_t At() const { return at; }
    bool Bad() const { return bad; }

private:
    std::uint8_t Byte() {
        if (at >= bytes.size()) {
            bad = true;
            return 0;
        }
        return bytes[at++];
    }

    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool bad = false;
};

} // namespace

std::optional<std::vector<LeaderRecordAt>> FindLeaderRecords(const std::vector<std::uint8_t>& scenario) {
    Walk w(scenario);
    w.Skip(24);
    w.Skip(w.Number(1));      // title
    w.Skip(w.Number(1));      // second text
    w.Skip(w.Number(4));      // opaque block
    w.Skip(w.Number(1));      // map name
    w.Skip(4 + 2 + 2);        // nations, retreat edges, victory targets
    w.Skip(2 * w.Number(1));  // nation translation
    for (int side = 0; side < 2; ++side)
        for (std::uint32_t n = w.Number(1); n > 0 && !w.Bad(); --n) w.Skip(w.Number(1));
    w.Skip(1 + 2 + 1 + 4 * 2); // turn-limit flag, turn limit, default winner, start date
    for (std::uint32_t g = w.Number(2); g > 0 && !w.Bad(); --g) {
        w.Skip(2);
        w.Skip(w.Number(2) + 328);
    }
    std::vector<LeaderRecordAt> out;
    // The Bad() test ends the loop at the first overrun, however large a damaged count is.
    for (std::uint32_t n = w.Number(4); n > 0 && !w.Bad(); --n) {
        const std::uint32_t kind = w.Number(4) & 0xFF;
        LeaderRecordAt leader;
        leader.name = w.Text(w.Number(1));
        w.Skip(4 + 2);                 // facing, movement
        leader.side = w.Number(4);
        w.Skip(2 + 2 + 4 + 2 + 4);     // region, art, unused, group, arrival
        if (kind == 0) {
            leader.commandsOffset = w.At();
            leader.commands = static_cast<std::uint16_t>(w.Number(2));
            w.Skip(2 + 2);             // command range, a rating
            leader.levelCode = static_cast<std::uint8_t>(w.Number(1));
            leader.superiorGroup = static_cast<std::int16_t>(w.Number(2));
            // Past the end the kind reads as zero and lands in this branch, so a cut-off record
            // has to be dropped here.
            if (!w.Bad()) out.push_back(leader);
        } else if (kind >= 1 && kind <= 3) {
            w.Skip(2 + 2 + 1 + 4 + 2 + 1);
        } else if (kind == 4) {
            w.Skip(2 + 2 + 1);
        } else {
            // The length of an unknown kind is not known, so the start of the next record cannot
            // be found.
            return std::nullopt;
        }
    }
    if (w.Bad()) return std::nullopt;
    return out;
}

bool LeaderMatches(const LeaderRecordAt& leader, const std::string& who) {
    // Keywords win over names; leaders that share a name all match.
    if (who == "all") return true;
    if (who == "commanders") return leader.superiorGroup < 0;
    if (who == "side0" || who == "side1") return leader.side == static_cast<std::uint32_t>(who.back() - '0');
    return leader.name == who;
}

int SetLeaderCommands(std::vector<std::uint8_t>& scenario, const std::string& who, std::uint16_t commands) {
    const auto leaders = FindLeaderRecords(scenario);
    if (!leaders) return 0;
    int changed = 0;
    for (const LeaderRecordAt& l : *leaders) {
        if (!LeaderMatches(l, who)) continue;
        // Low byte first, as Number reads it: 300 is stored as 0x2C, 0x01.
        scenario[l.commandsOffset] = static_cast<std::uint8_t>(commands & 0xFF);
        scenario[l.commandsOffset + 1] = static_cast<std::uint8_t>(commands >> 8);
        ++changed;
    }
    return changed;
}

} // namespace datagen
