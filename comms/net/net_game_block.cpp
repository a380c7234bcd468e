/*
 * Turns the network part of a saved game into bytes and back, and keeps it at the tail of the save
 * file. Saving runs through AppendNetGameBlock: the block is checked, encoded in memory, written
 * at the file's end, and only then does the header field get that position. Loading runs through
 * ReadNetGameBlock, which follows the header field, decodes with Reader and applies the same
 * Check. Nothing in the bytes labels a field, so Encode and Decode must keep the same order and
 * widths.
 */
#include "comms/net/net_game_block.h"

#include "platform/file_handle.h"
#include "platform/path.h"

#include <fstream>
#include <iterator>

namespace {

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Low byte first whatever the machine's own order: 0x00000114 becomes 14 01 00 00.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool PutText(std::string& out, const std::string& text) {
    if (text.size() > NetGameBlock::kLongestText) return false;
    PutU16(out, static_cast<std::uint16_t>(text.size()));
    out += text;
    return true;
}

// A cursor over bytes it does not own, so the string must outlive it. A number that does not fit
// leaves `at` where it was.
struct Reader {
    const std::string& bytes;
    std::size_t at;
    bool U16(std::uint16_t& v) {
        // The size is tested first because size() - 2 is unsigned and would wrap on a shorter
        // string.
        if (bytes.size() < 2 || at > bytes.size() - 2) return false;
        v = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                       (static_cast<unsigned char>(bytes[at + 1]) << 8));
        at += 2;
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (bytes.size() < 4 || at > bytes.size() - 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 4;
        return true;
    }
    // A length is stored in 16 bits and read back signed: a negative one is damage.
    bool Text(std::string& out) {
        std::uint16_t raw;
        if (!U16(raw)) return false;
        const auto n = static_cast<std::int16_t>(raw);
        // U16 has left `at` no further than the end, so the subtraction cannot wrap. With 10 bytes
        // and `at` at 4, a length of 6 passes and 7 is refused.
        if (n < 0 || static_cast<std::size_t>(n) > bytes.size() - at) return false;
        out.assign(bytes, at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        return true;
    }
};

} // namespace

bool NetGameBlock::Encode(std::string& out) const {
    // Built in a local string, so a refusal halfway leaves `out` as it was.
    std::string b;
    PutU32(b, scenarioIndex);
    if (!PutText(b, scenarioFile)) return false;
    PutU16(b, playerCount);
    if (!PutText(b, connectionName)) return false;
    // The count is stored in 16 bits: 65536 leaders would be written as 0.
    if (leaders.size() > 0xFFFF) return false;
    PutU16(b, static_cast<std::uint16_t>(leaders.size()));
    for (const LeaderInfo& l : leaders)
        if (!PutText(b, l.first) || !PutText(b, l.second)) return false;
    // Carries no length, since Decode takes whatever is left; a field added after it would be
    // swallowed.
    b += transportData;
    out = std::move(b);
    return true;
}

bool NetGameBlock::Decode(const std::string& bytes, std::size_t offset) {
    if (offset > bytes.size()) return false;
    Reader r{bytes, offset};
    std::uint16_t count;
    if (!r.U32(scenarioIndex) || !r.Text(scenarioFile) || !r.U16(playerCount) || !r.Text(connectionName) ||
        !r.U16(count))
        return false;
    // A false count cannot run on: each leader needs at least its two lengths, so the reads fail
    // at the end of the bytes.
    for (std::uint16_t i = 0; i < count; ++i) {
        LeaderInfo l;
        if (!r.Text(l.first) || !r.Text(l.second)) return false;
        leaders.push_back(std::move(l));
    }
    transportData.assign(bytes, r.at, std::string::npos);
    return true;
}

bool AppendNetGameBlock(const std::string& path, const NetGameBlock& block, std::string* reason) {
    // A call of the system's that failed is told in its words ("No space left on device."); the
    // block's own refusals have none.
    const auto failed = [reason](const std::string& why) {
        if (reason) *reason = why.empty() ? std::string() : why + ".";
        return false;
    };
    // Nothing is written that the reader would refuse.
    std::string bytes, meaning;
    // Done before the file is opened, so a refused block leaves it untouched.
    if (!block.Check(meaning) || !block.Encode(bytes)) return failed(std::string());
    // The game names its saved files the Windows way, as every other reader of them does.
    FileHandle f(path, OF_READWRITE);
    if (!f.Ok()) return failed(f.Error());
    const long long end = platform::FileSize(f.Get());
    if (end < 0) return failed(platform::LastFileError());
    // The file must already hold the offset field, bytes 16 to 19, and the enlarged file must stay
    // within a signed 32-bit size, as the LONG position below requires.
    if (end < static_cast<long long>(NetGameBlock::kOffsetField + 4) ||
        end + static_cast<long long>(bytes.size()) > 0x7FFFFFFFll)
        return failed(std::string());
    // The block first: a header that points at it never points at less than all of it.
    if (!f.WriteAt(static_cast<LONG>(end), bytes.data(), static_cast<UINT>(bytes.size()))) return failed(f.Error());
    std::string at;
    PutU32(at, static_cast<std::uint32_t>(end));
    if (!f.WriteAt(NetGameBlock::kOffsetField, at.data(), 4)) return failed(f.Error());
    // Closed by hand so that an error showing only at the close still fails the save.
    if (!f.Close()) return failed(f.Error());
    return true;
}

bool NetGameBlock::Check(std::string& reason) const {
    // The default index 0xFFFFFFFF is caught here too, so a block whose scenario was never set is
    // not saved.
    if (scenarioIndex > kOwnScenario) {
        reason = "The network part names no battle of the game.";
        return false;
    }
    if (scenarioIndex == kOwnScenario && scenarioFile.empty()) {
        reason = "The network part names no scenario file for the players' own battle.";
        return false;
    }
    return true;
}

bool ReadNetGameBlock(const std::string& path, NetGameBlock& block, std::string* reason) {
    const auto refused = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    std::ifstream f(platform::MapPath(path), std::ios::binary);
    if (!f) return refused("The file cannot be opened.");
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Reader header{bytes, NetGameBlock::kOffsetField};
    std::uint32_t offset;
    if (!header.U32(offset)) return refused("The file has no saved-game header.");
    // The header's own bytes are no block: a save of a game not played over the network has none.
    if (offset == 0) return refused("The saved game holds no network part: it was not played over the network.");
    // An offset of 1 to 19 would point into the header itself; it is refused before Decode touches
    // the block.
    if (offset < NetGameBlock::kOffsetField + 4 || !block.Decode(bytes, offset))
        return refused("The network part is damaged.");
    std::string meaning;
    if (!block.Check(meaning)) return refused(meaning.c_str());
    return true;
}
