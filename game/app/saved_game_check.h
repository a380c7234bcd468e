#pragma once
// Every check a saved game passes before any of it is applied. A saved game is the header, the two
// map-window blocks, the commentary window's block (i16 n, then n bytes whose last is forced to
// zero when read; a save made before it was kept ends its map-window blocks directly with the
// first component's block or the file's end), then the blocks the components appended, each found through a u32 of the
// header: the map part's table (byte 0), the units' part's table (byte 4), the logical block (8),
// the campaign block (12) and the network block (16). A block runs up to the start of the next
// one in the file, or to the file's end.
//
// The checks come in two rounds: what can be judged from the file alone, before the scenario is
// loaded again (CheckFile), and what needs the battle the scenario builds: the units, their
// pictures and the map's hexes (CheckBattle). Both only read.
#include "game/app/saved_game_header.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VhLogicalLayer;
class VhPhysicalLayer;

namespace saved_game_check {

// The largest saved game the program reads.
inline constexpr std::size_t kLargestFile = 64u * 1024 * 1024;

struct Layout {
    saved_game_header::Header header;
    // Where the header ends and the map-window blocks end.
    std::size_t headerEnd = 0;
    std::size_t windowsEnd = 0;
    // Every block's start (0: not saved) and its end, as listed at the top of this file; the
    // map part and the units' part each have a table and a block per view.
    struct Extent {
        std::uint32_t start = 0;
        std::size_t end = 0;
    };
    Extent landscapeTable, landscapeBlocks[2], physicalTable, physicalBlocks[2], logical, campaign, network;
    // The commentary window's block, count included; start 0 for a save without one.
    Extent commentary;
};

// The header (with this program's version hash), the map-window blocks, the commentary's block
// (its count inside the room before the first component's block), where every block lies
// (inside the file, after the map windows, none overlapping another), the map part (counts, and
// its pictures' libraries against the art index and their frames against that art) and the
// campaign block; a battle's block is required unless `needBattle` is false (a save made with no
// battle set up). False with the reason in error.
bool CheckFile(const std::vector<std::uint8_t>& bytes, std::uint32_t expectedHash, Layout& layout, std::string& error,
               bool needBattle = true);

// The logical block against the battle's units, leaders and groups, each physical layer's block
// against its pictures (every sprite record's frame against its art), and the map part's scars
// and arrows against the map's hexes. Layers may be null. False with the reason in error.
// Neither round looks any art up: a refused save reports no missing picture.
bool CheckBattle(const std::vector<std::uint8_t>& bytes, const Layout& layout, VhLogicalLayer* logical,
                 VhPhysicalLayer* const layers[2], std::string& error);

// Reads the whole file; false with the reason in error when it does not open or is larger than
// any saved game.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

} // namespace saved_game_check
