#pragma once
// The art index ("qiffile.map"; the game's own is "Vhqif.map"): an i16 record count, then that
// many 141-byte records, each a 13-byte data file name and a 128-byte library name, both
// NUL-terminated within their fields; a count of 0 or less is an index of no records, two bytes
// long. It is read whole and checked before any record is used,
// so that a damaged index is named as such once, and no name made of its damaged bytes is ever
// looked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ArtIndexRecord {
    std::string file;    // the data file, as the record names it
    std::string library; // the library's name
};

enum class ArtIndexRead {
    Read,    // every record holds together (an index of no records too)
    Missing, // the file cannot be opened
    Damaged, // what the file holds is not an art index; the reason says why
};

// Reads the index file at `path` (a data path, Windows-style) into `records`.
ArtIndexRead ReadArtIndex(const std::string& path, std::vector<ArtIndexRecord>& records, std::string& damage);
// The same check on the bytes of an index.
ArtIndexRead ParseArtIndex(const std::uint8_t* bytes, std::size_t size, std::vector<ArtIndexRecord>& records,
                           std::string& damage);
