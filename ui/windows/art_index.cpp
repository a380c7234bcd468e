#include "ui/windows/art_index.h"

#include "platform/file.h"

#include <cstring>

namespace {

constexpr std::size_t kRecordSize = 141;
constexpr std::size_t kFileField = 13;
constexpr std::size_t kLibraryField = 128;

// The text of a field up to its NUL; false when the field holds none.
bool Terminated(const std::uint8_t* p, std::size_t size, std::string& text) {
    const void* end = std::memchr(p, 0, size);
    if (!end) return false;
    text.assign(reinterpret_cast<const char*>(p), static_cast<const std::uint8_t*>(end) - p);
    return true;
}

// A data file's name: printable (a blank too, as any file name may hold one), without the
// characters that would lead out of the data directory or name no one file (a separator, a
// drive's colon, a wildcard).
bool PlausibleFileName(const std::string& name) {
    if (name.empty()) return false;
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < ' ' || c > '~' || std::strchr("\\/:*?\"<>|", c)) return false;
    }
    return true;
}

bool PlausibleLibraryName(const std::string& name) {
    if (name.empty()) return false;
    for (const char ch : name)
        if (static_cast<unsigned char>(ch) < ' ') return false;
    return true;
}

} // namespace

ArtIndexRead ParseArtIndex(const std::uint8_t* bytes, std::size_t size, std::vector<ArtIndexRecord>& records,
                           std::string& damage) {
    records.clear();
    damage.clear();
    if (size < 2) {
        damage = "no record count";
        return ArtIndexRead::Damaged;
    }
    const int count = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    // A count of 0 or less is an index of no records, in which no library is found. Such an
    // index is its count alone: bytes after it are no records, and a file of them (random bytes
    // whose first two read as a negative count) is no index.
    if (count <= 0) {
        if (size == 2) return ArtIndexRead::Read;
        damage = "bytes after a record count of " + std::to_string(count);
        return ArtIndexRead::Damaged;
    }
    if ((size - 2) / kRecordSize < static_cast<std::size_t>(count)) {
        damage = "fewer records than its count";
        return ArtIndexRead::Damaged;
    }
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* record = bytes + 2 + static_cast<std::size_t>(i) * kRecordSize;
        ArtIndexRecord r;
        if (!Terminated(record, kFileField, r.file) || !PlausibleFileName(r.file)) {
            damage = "record " + std::to_string(i + 1) + " names no file";
            records.clear();
            return ArtIndexRead::Damaged;
        }
        if (!Terminated(record + kFileField, kLibraryField, r.library) || !PlausibleLibraryName(r.library)) {
            damage = "record " + std::to_string(i + 1) + " names no library";
            records.clear();
            return ArtIndexRead::Damaged;
        }
        records.push_back(std::move(r));
    }
    return ArtIndexRead::Read;
}

ArtIndexRead ReadArtIndex(const std::string& path, std::vector<ArtIndexRecord>& records, std::string& damage) {
    records.clear();
    damage.clear();
    OFSTRUCT info;
    const HFILE file = OpenFile(path.c_str(), &info, OF_READ);
    if (file == HFILE_ERROR) return ArtIndexRead::Missing;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const UINT got = _lread(file, chunk, sizeof chunk);
        if (got == static_cast<UINT>(HFILE_ERROR) || got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // No index of 32,767 records is longer; what lies beyond is never read.
        if (bytes.size() > 2 + 32767 * kRecordSize) break;
    }
    _lclose(file);
    return ParseArtIndex(bytes.data(), bytes.size(), records, damage);
}
