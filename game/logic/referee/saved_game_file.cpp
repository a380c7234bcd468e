/*
 * Appends a block of bytes to an existing saved-game file and notes its start in a four-byte
 * header slot; reading follows the slot back to the bytes. No length is stored, so a block read
 * back runs from its start to the end of the file. FillStream then turns those bytes into a stream
 * ready to be read from the beginning.
 */
#include "game/logic/referee/saved_game_file.h"

#include "platform/file.h"
#include "platform/file_handle.h"
#include "platform/path.h"

#include <limits>
#include <vector>

namespace saved_game {

namespace {

// An empty write must not reach _lwrite, where a count of zero sets the file's length to the
// current position. A short write counts as failure.
bool WriteAll(HFILE file, const void* bytes, std::size_t n) {
    if (n == 0) return true;
    if (n > std::numeric_limits<std::int32_t>::max()) return false;
    return _lwrite(file, bytes, static_cast<UINT>(n)) == static_cast<UINT>(n);
}

} // namespace

bool AppendBlock(const std::string& file, std::uint32_t slot, const SuperString& block, std::string& error) {
    FileHandle f(file, OF_READWRITE);
    // A call of the system's that failed is told in its words ("No space left on device.").
    const auto systemFailed = [&error] {
        const std::string why = platform::LastFileError();
        error = why.empty() ? "Writing the file failed." : why + ".";
        return false;
    };
    if (!f.Ok()) return systemFailed();
    const long long size = platform::FileSize(f.Get());
    if (size < 0) return systemFailed();
    // Without a header the slot would be written into the middle of nothing, and the block would
    // then overwrite the slot itself.
    if (size < HeaderBytes) {
        error = "The file has no saved-game header.";
        return false;
    }
    const std::string bytes = block.Contents();
    if (static_cast<unsigned long long>(size) + bytes.size() > std::numeric_limits<std::int32_t>::max()) {
        error = "The saved game would grow past its largest size.";
        return false;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(size);
    // Least significant byte first, as ReadBlock puts it together: a start of 70000 (0x11170) is
    // stored as 70, 11, 01, 00 in hex.
    const unsigned char where[4] = {static_cast<unsigned char>(start), static_cast<unsigned char>(start >> 8),
                                    static_cast<unsigned char>(start >> 16), static_cast<unsigned char>(start >> 24)};
    // The slot is written last, so if the block cannot be written the header still holds its
    // earlier value.
    if (_llseek(f.Get(), static_cast<LONG>(start), FILE_BEGIN) != static_cast<LONG>(start) ||
        !WriteAll(f.Get(), bytes.data(), bytes.size()) ||
        _llseek(f.Get(), static_cast<LONG>(slot), FILE_BEGIN) != static_cast<LONG>(slot) ||
        !WriteAll(f.Get(), where, sizeof where) || !f.Close())
        return systemFailed();
    return true;
}

bool ReadBlock(const std::string& file, std::uint32_t slot, std::string& block, std::string& error) {
    block.clear();
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(file, bytes)) {
        error = "The file cannot be opened.";
        return false;
    }
    if (bytes.size() < HeaderBytes) {
        error = "The file has no saved-game header.";
        return false;
    }
    // Staying below the limit lets LoadGame add one to the block's size without overflowing 32
    // bits.
    if (bytes.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        error = "The file is larger than any saved game.";
        return false;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(bytes[slot]) | static_cast<std::uint32_t>(bytes[slot + 1]) << 8 |
                                static_cast<std::uint32_t>(bytes[slot + 2]) << 16 |
                                static_cast<std::uint32_t>(bytes[slot + 3]) << 24;
    // A start equal to the file's size is allowed: it is what appending an empty block leaves.
    if (start < HeaderBytes || start > bytes.size()) {
        error = "The block's start lies outside the file.";
        return false;
    }
    block.assign(bytes.begin() + start, bytes.end());
    return true;
}

// Replaces what the stream held. Its maximum length must exceed the byte count, so ten bytes need
// at least eleven.
bool FillStream(SuperString& s, const std::string& bytes) {
    s.Clear();
    if (bytes.size() >= static_cast<std::size_t>(s.MaxLength())) return false;
    if (!bytes.empty() && !s.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()))) return false;
    s.SetReadPosition(0);
    return true;
}

} // namespace saved_game
