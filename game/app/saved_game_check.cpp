#include "game/app/saved_game_check.h"

#include "comms/net/net_game_block.h"
#include "core/super_string.h"
#include "game/logic/referee/campaign_game.h"
#include "game/logic/referee/saved_game_file.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/logic/vh_logical_landscape.h"
#include "landscape/game/vh_physical_layer.h"
#include "landscape/vh_landscape.h"
#include "platform/path.h"
#include "ui/windows/art_index.h"
#include "ui/windows/win_app.h"

#include <algorithm>
#include <memory>

namespace saved_game_check {

namespace {

using Extent = Layout::Extent;

// Each map window's block: its placement, then four i16 of view.
constexpr std::size_t kPlacementBytes = 44;
constexpr std::size_t kWindowBytes = kPlacementBytes + 8;

// A window's view: its zoom and orientation bits (half 0x1, quarter 0x2, turned 0x4; never both
// zooms), whether its overview is shown (0 or 1), and the map point at its centre.
bool WindowViewHeld(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    const unsigned mode = bytes[at] | (bytes[at + 1] << 8);
    const unsigned overview = bytes[at + 2] | (bytes[at + 3] << 8);
    return (mode & ~0x7u) == 0 && (mode & 0x3u) != 0x3u && overview <= 1;
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool Fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

// Every block's end is the start of the next block in the file, or the file's end.
void SetEnds(Layout& layout, std::size_t fileSize) {
    std::vector<Extent*> all = {&layout.landscapeTable, &layout.landscapeBlocks[0], &layout.landscapeBlocks[1],
                                &layout.physicalTable,  &layout.physicalBlocks[0],  &layout.physicalBlocks[1],
                                &layout.logical,        &layout.campaign,           &layout.network};
    for (Extent* e : all) {
        if (!e->start) continue;
        e->end = fileSize;
        for (const Extent* other : all)
            if (other->start > e->start && other->start < e->end) e->end = other->start;
    }
}

// Every library a picture of the map part names is one the art index lists, and holds the
// picture's frame at every zoom. A name the index lacks is never opened (the opening would stop
// the program), and nothing is looked up, so a refused save reports no missing art.
bool MapPicturesHeld(const VhLandscape::SavedPart& part, std::string& error) {
    if (part.sprites.empty()) return true;
    // An index that cannot be read (or an application without one) lists nothing.
    std::vector<ArtIndexRecord> index;
    std::string damage;
    if (auto* app = dynamic_cast<WinApp*>(GetApplication()))
        ReadArtIndex(DataPath(app->GetDataDirectory(1), app->GetMapFileName()), index, damage);
    const auto listed = [&](const std::string& name) {
        return std::any_of(index.begin(), index.end(), [&](const ArtIndexRecord& r) { return r.library == name; });
    };
    for (const LandscapeSprite::Saved& sprite : part.sprites) {
        std::unique_ptr<QIF<Bitmap>> opened[3];
        for (int z = 0; z < 3; ++z) {
            if (sprite.art[z].empty()) continue;
            if (!listed(sprite.art[z])) return Fail(error, "A picture of the map part names art the game does not have.");
            opened[z] = std::make_unique<QIF<Bitmap>>(sprite.art[z].c_str());
        }
        const QIF<Bitmap>* const libraries[3] = {opened[0].get(), opened[1].get(), opened[2].get()};
        if (!LandscapeSprite::LibrariesHoldFrame(libraries, sprite.frame))
            return Fail(error, "A picture of the map part names a picture its art does not have.");
    }
    return true;
}

} // namespace

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    if (!platform::ReadWholeFile(path, bytes)) return Fail(error, "The file cannot be opened.");
    if (bytes.size() > kLargestFile) return Fail(error, "The file is larger than any saved game.");
    return true;
}

bool CheckFile(const std::vector<std::uint8_t>& bytes, std::uint32_t expectedHash, Layout& layout, std::string& error,
               bool needBattle) {
    layout = Layout();
    if (bytes.size() > kLargestFile) return Fail(error, "The file is larger than any saved game.");
    if (!saved_game_header::Decode(bytes, layout.header, layout.headerEnd, error)) return false;
    if (layout.header.hash != expectedHash)
        return Fail(error, "Saved by another version of the program.");

    // The two map-window blocks follow the header.
    std::size_t at = layout.headerEnd;
    for (int view = 0; view < 2; ++view) {
        if (bytes.size() - at < 2) return Fail(error, "The map windows' part is cut short.");
        const std::size_t count = bytes[at] | (bytes[at + 1] << 8);
        at += 2;
        if (count * kWindowBytes > bytes.size() - at) return Fail(error, "The map windows' part is cut short.");
        for (std::size_t k = 0; k < count; ++k, at += kWindowBytes)
            if (!WindowViewHeld(bytes, at + kPlacementBytes)) return Fail(error, "A map window's view is damaged.");
    }
    layout.windowsEnd = at;

    // Where the blocks start: after the map windows and inside the file.
    const std::size_t size = bytes.size();
    layout.landscapeTable.start = U32At(bytes, 0);
    layout.physicalTable.start = U32At(bytes, 4);
    layout.logical.start = U32At(bytes, saved_game::LayerSlot);
    layout.campaign.start = U32At(bytes, saved_game::CampaignSlot);
    layout.network.start = U32At(bytes, NetGameBlock::kOffsetField);
    const auto inside = [&](std::uint32_t start, std::size_t least) {
        return start == 0 || (start >= layout.windowsEnd && start < size && size - start >= least);
    };
    if (!inside(layout.landscapeTable.start, 10) || !inside(layout.physicalTable.start, 8) ||
        !inside(layout.logical.start, 1) || !inside(layout.campaign.start, CampaignGame::BlockBytes) ||
        !inside(layout.network.start, 1))
        return Fail(error, "The file is cut short or damaged.");
    if (layout.landscapeTable.start)
        for (int k = 0; k < 2; ++k) layout.landscapeBlocks[k].start = U32At(bytes, layout.landscapeTable.start + 4 * k);
    if (layout.physicalTable.start)
        for (int k = 0; k < 2; ++k) layout.physicalBlocks[k].start = U32At(bytes, layout.physicalTable.start + 4 * k);
    for (int k = 0; k < 2; ++k)
        if (!inside(layout.landscapeBlocks[k].start, 4) || !inside(layout.physicalBlocks[k].start, 6))
            return Fail(error, "The file is cut short or damaged.");

    // A battle's save always holds the battle's state, and a campaign's its campaign.
    if (!layout.logical.start && needBattle) return Fail(error, "The file holds no battle.");
    if (needBattle && layout.header.gameMode == 1 && !layout.campaign.start) return Fail(error, "The campaign's part is missing.");
    SetEnds(layout, size);

    // The commentary's block fills the room between the map windows and the first top-level
    // block (or the file's end); no room at all is a save made before the block was kept.
    std::size_t roomEnd = size;
    for (const Extent* e : {&layout.landscapeTable, &layout.physicalTable, &layout.logical, &layout.campaign, &layout.network})
        if (e->start) roomEnd = std::min<std::size_t>(roomEnd, e->start);
    std::size_t firstBlock = layout.windowsEnd;
    if (roomEnd > layout.windowsEnd) {
        const std::size_t room = roomEnd - layout.windowsEnd;
        if (room < 2) return Fail(error, "The commentary's part is cut short.");
        const auto n = static_cast<std::int16_t>(bytes[layout.windowsEnd] | (bytes[layout.windowsEnd + 1] << 8));
        if (n < 0 || static_cast<std::size_t>(n) > room - 2) return Fail(error, "The commentary's part is damaged.");
        layout.commentary.start = static_cast<std::uint32_t>(layout.windowsEnd);
        layout.commentary.end = layout.windowsEnd + 2 + static_cast<std::size_t>(n);
        firstBlock = layout.commentary.end;
    }

    // Two blocks never share a start, and the first block follows the commentary directly.
    std::vector<std::uint32_t> starts;
    for (const Extent* e : {&layout.landscapeTable, &layout.landscapeBlocks[0], &layout.landscapeBlocks[1],
                            &layout.physicalTable, &layout.physicalBlocks[0], &layout.physicalBlocks[1], &layout.logical,
                            &layout.campaign, &layout.network})
        if (e->start) starts.push_back(e->start);
    std::sort(starts.begin(), starts.end());
    if (starts.empty()) return firstBlock == size || Fail(error, "The commentary's part is damaged.");
    if (std::adjacent_find(starts.begin(), starts.end()) != starts.end() || starts.front() != firstBlock)
        return Fail(error, "Its blocks overlap: the file is damaged.");
    if (layout.physicalTable.start && layout.physicalTable.end - layout.physicalTable.start != 8)
        return Fail(error, "The units' part's table is damaged.");

    // The map part: each view's block read whole, its pictures' art names against the art index
    // and their frames against that art.
    if (layout.landscapeTable.start) {
        VhLandscape::SavedPart part;
        if (!VhLandscape::ReadSavedPart(bytes, layout.landscapeTable.end, -1, part, error)) return false;
        for (int k = 0; k < 2; ++k)
            if (layout.landscapeBlocks[k].start &&
                (!VhLandscape::ReadSavedPart(bytes, layout.landscapeBlocks[k].end, k, part, error) ||
                 !MapPicturesHeld(part, error)))
                return false;
    }

    if (layout.campaign.start) {
        CampaignGame campaign;
        SuperString s;
        const std::string block(bytes.begin() + layout.campaign.start,
                                bytes.begin() + static_cast<std::ptrdiff_t>(layout.campaign.end));
        if (!saved_game::FillStream(s, block.substr(0, CampaignGame::BlockBytes)) || !campaign.Load(s))
            return Fail(error, "The campaign's part is damaged.");
    }
    if (layout.network.start) {
        NetGameBlock block;
        if (!block.Decode(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(layout.network.end)),
                          layout.network.start))
            return Fail(error, "The network part is damaged.");
        // Its battle is the one the players set up, which the header names too.
        if (!block.Check(error)) return false;
        if (static_cast<std::int64_t>(block.scenarioIndex) != layout.header.scenarioIndex)
            return Fail(error, "The network part names another battle than the saved game's.");
    }
    return true;
}

bool CheckBattle(const std::vector<std::uint8_t>& bytes, const Layout& layout, VhLogicalLayer* logical,
                 VhPhysicalLayer* const layers[2], std::string& error) {
    if (logical && layout.logical.start) {
        const std::string block(bytes.begin() + layout.logical.start,
                                bytes.begin() + static_cast<std::ptrdiff_t>(layout.logical.end));
        if (!logical->CheckSavedBytes(block, error)) return false;
    }
    for (int view = 0; view < 2; ++view) {
        VhPhysicalLayer* layer = layers[view];
        if (!layer) continue;
        const Extent& e = layout.physicalBlocks[layer->IsCombatView() ? 1 : 0];
        if (e.start && !layer->CheckSavedBlock(bytes, e.end, error)) return false;
    }
    // The map part's hexes must be the map's.
    const VhLogicalLandscape* map = logical ? logical->GetLandscape() : nullptr;
    if (map && layout.landscapeTable.start) {
        const auto onMap = [map](short hex) { return map->IsValidRegion(static_cast<std::uint16_t>(hex)); };
        VhLandscape::SavedPart part;
        if (!VhLandscape::ReadSavedPart(bytes, layout.landscapeTable.end, -1, part, error)) return false;
        if (!std::all_of(part.scars.begin(), part.scars.end(), onMap))
            return Fail(error, "The map part names a hex off the map.");
        for (int k = 0; k < 2; ++k) {
            if (!layout.landscapeBlocks[k].start) continue;
            if (!VhLandscape::ReadSavedPart(bytes, layout.landscapeBlocks[k].end, k, part, error)) return false;
            for (const BattleArrowStruct& a : part.arrows)
                if (!onMap(a.from) || !onMap(a.to))
                    return Fail(error, "The map part names a hex off the map.");
            // A map picture stands in the hex of its block: a click on it selects that hex.
            for (const LandscapeSprite::Saved& sprite : part.sprites)
                if (!onMap(static_cast<short>(sprite.objectId)))
                    return Fail(error, "The map part names a hex off the map.");
        }
    }
    return true;
}

} // namespace saved_game_check
