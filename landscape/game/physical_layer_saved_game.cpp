// The physical layer's parts of a saved game: the map windows' block the application writes
// behind the header, and each layer's own block of picture records, which is checked whole before
// any picture reads its record.
#include "landscape/game/vh_physical_layer.h"

#include "core/super_string.h"
#include "game/pictures/vh_physical_object.h"
#include "landscape/physical/physical_object.h"
#include "platform/file.h"
#include "platform/file_handle.h"
#include "platform/msgbox.h"
#include "platform/path.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::uint32_t U32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void PutU32(std::uint8_t* b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A saved block larger than this is not one the game wrote.
constexpr long long kMaxSavedBlock = 64ll * 1024 * 1024;

void ReportDamagedBlock() {
    MessageBox(nullptr, "The units' part of the saved game is damaged and was not loaded.", "Load Game",
               MB_OK | MB_ICONSTOP);
}

} // namespace

void VhPhysicalLayer::SaveMapWindows(SuperString& out) {
    out << static_cast<std::uint16_t>(viewports.Count());
    for (Item<Viewport*>* i = viewports.Head(); i; i = i->next) {
        auto* window = dynamic_cast<MapWindowView*>(i->value->GetWindow());
        std::uint8_t placement[MapWindowView::kPlacementSize] = {};
        if (window) window->GetPlacement(placement);
        out.Write(placement, MapWindowView::kPlacementSize);
        if (window) {
            window->SaveState(out);
        } else {
            // A viewport without a map window keeps the block's layout with a default view.
            for (int k = 0; k < 4; ++k) out << std::int16_t{0};
        }
    }
}

bool VhPhysicalLayer::OpenMapWindows(SuperString& in) {
    std::uint16_t count = 0;
    in >> count;
    if (in.Failed()) return false;
    constexpr std::int64_t kWindowBlock = MapWindowView::kPlacementSize + 8;
    if (static_cast<std::int64_t>(count) * kWindowBlock > in.Length() - in.ReadPosition()) return false;
    if (count == 0) return true;
    if (timerRunning) {
        StopAnimationTimer();
        timerRate = 10;
        StartAnimationTimer(10);
    }
    SetViewShown(true);
    for (std::uint16_t k = 0; k < count; ++k) {
        std::uint8_t placement[MapWindowView::kPlacementSize];
        if (!in.Read(placement, MapWindowView::kPlacementSize)) return false;
        MapWindowView* window = GetMapWindowMaker() ? GetMapWindowMaker()(*this, &in) : nullptr;
        if (!window) return false;
        AdoptViewport(window, true, placement);
        window->LoadState(in);
        if (in.Failed()) return false;
    }
    return true;
}

// --- the saved block ---

bool VhPhysicalLayer::SaveGame(const std::string& fileName, std::string* reason) {
    // A file call that failed says why; the layer's own refusals have no reason of the system's.
    FileHandle file(fileName, OF_READWRITE);
    if (!file.Ok()) return file.Failed(reason);
    std::uint8_t head[8];
    if (!file.ReadAt(0, head, 8)) return file.Failed(reason);
    std::uint32_t table = U32(head + 4);
    const LONG end = file.SeekEnd();
    if (end == HFILE_ERROR) return file.Failed(reason);
    if (end < 8) return false;
    auto position = static_cast<std::uint32_t>(end);
    if (table == 0) {
        // The first layer to save makes the table of the two layers' blocks.
        table = position;
        std::uint8_t zeros[8] = {};
        if (!file.WriteAt(end, zeros, 8)) return file.Failed(reason);
        PutU32(head + 4, table);
        if (!file.WriteAt(4, head + 4, 4)) return file.Failed(reason);
        position += 8;
    }
    // As large as any block a saved game may hold: a battle of many pictures must not fail here.
    SuperString out(1 << 24);
    out << hexGridShown << unitSelected;
    // The overview's unit marks: the first-layer colour of every region, when the layer has them
    // (a layer saved before its landscape arrived has none).
    const std::size_t regionsMarked = unitColours.size() / 2;
    out << static_cast<std::uint16_t>(regionsMarked ? 1 : 0);
    for (std::size_t i = 0; i < regionsMarked; ++i) out << unitColours[i];
    for (Item<PhysicalObject*>* i = objects.Head(); i; i = i->next) i->value->Save(out);
    if (out.Failed()) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(out.Length()));
    if (!bytes.empty() && !out.Read(bytes.data(), out.Length())) return false;
    if (!file.WriteAt(static_cast<LONG>(position), bytes.data(), static_cast<UINT>(bytes.size()))) return file.Failed(reason);
    std::uint8_t word[4];
    PutU32(word, position);
    if (!file.WriteAt(static_cast<LONG>(table + (IsCombatView() ? 4 : 0)), word, 4)) return file.Failed(reason);
    return file.Close() || file.Failed(reason);
}

namespace {

// Where a layer's block starts (0: none was saved) and its first three words, read from a whole
// saved game's bytes up to `end`; the stream is left at the pictures' records.
bool ReadBlockFrame(const std::vector<std::uint8_t>& bytes, std::size_t end, bool combatView, std::int64_t regions,
                    std::uint32_t& block, SuperString& in, std::uint16_t& grid, std::uint16_t& selected,
                    std::vector<std::uint32_t>* colourEntries, std::string& error) {
    block = 0;
    const std::size_t n = std::min(end, bytes.size());
    if (n < 8) {
        error = "The units' part is missing.";
        return false;
    }
    const std::uint32_t table = U32(&bytes[4]);
    if (table == 0) return true;  // no layer saved a block
    if (table < 8 || table + 8ull > n) {
        error = "The units' part's table lies outside the file.";
        return false;
    }
    block = U32(&bytes[table + (combatView ? 4 : 0)]);
    if (block == 0) return true;
    if (block < 8 || block + 6ull > n) {
        error = "A block of the units' part lies outside the file.";
        return false;
    }
    in.Clear();
    in.Write(&bytes[block], static_cast<std::int32_t>(n - block));
    std::uint16_t colours = 0;
    in >> grid >> selected >> colours;
    if (in.Failed() || colours > 1) {
        error = "The units' part is damaged.";
        return false;
    }
    // The first layer's colour of every region; a second unit on a hex has an empty entry until it
    // moves.
    if (colours && regions * 4 > in.Length() - in.ReadPosition()) {
        error = "The units' part is cut short.";
        return false;
    }
    if (colours && colourEntries) {
        const std::int64_t marked = regions > 0 ? regions : 0;
        colourEntries->assign(static_cast<std::size_t>(marked) * 2, VhPhysicalLayer::kNoColour);
        for (std::int64_t i = 0; i < marked; ++i) in >> (*colourEntries)[static_cast<std::size_t>(i)];
        if (in.Failed()) {
            error = "The units' part is damaged.";
            return false;
        }
    } else if (colours) {
        in.SetReadPosition(in.ReadPosition() + static_cast<std::int32_t>(regions * 4));
    }
    return true;
}

} // namespace

bool VhPhysicalLayer::CheckSavedBlock(const std::vector<std::uint8_t>& bytes, std::size_t end, std::string& error) {
    std::uint32_t block = 0;
    std::uint16_t grid = 0, selected = 0;
    SuperString in(static_cast<std::int32_t>(std::min(end, bytes.size())) + 1);
    if (!ReadBlockFrame(bytes, end, IsCombatView(), regionCount, block, in, grid, selected, nullptr, error)) return false;
    if (block == 0) return true;
    for (Item<PhysicalObject*>* i = objects.Head(); i; i = i->next)
        if (!i->value->CheckSaved(in) || in.Failed()) {
            error = "A unit's picture is damaged.";
            return false;
        }
    return true;
}

bool VhPhysicalLayer::LoadGame(const std::string& fileName) {
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(fileName, bytes)) return false;
    std::string error;
    if (bytes.size() > static_cast<std::size_t>(kMaxSavedBlock) || !CheckSavedBlock(bytes, bytes.size(), error)) {
        ReportDamagedBlock();
        return false;
    }
    std::uint32_t block = 0;
    std::uint16_t grid = 0, selected = 0;
    SuperString in(static_cast<std::int32_t>(bytes.size()) + 1);
    std::vector<std::uint32_t> colourEntries;
    if (!ReadBlockFrame(bytes, bytes.size(), IsCombatView(), regionCount, block, in, grid, selected, &colourEntries, error))
        return false;
    if (block == 0) return true;
    // A block written without the marks keeps the layer's own.
    if (!colourEntries.empty()) unitColours = std::move(colourEntries);
    rampagePending = 0;
    raisedFlagPictures.Clear();
    heldBackCommands.Clear();
    ShowHexGrid(grid != 0);
    unitSelected = selected;
    // The pictures were made again by the logical side, in the order they were saved.
    for (Item<PhysicalObject*>* i = objects.Head(); i; i = i->next) i->value->Load(in);
    // The pictures' positions changed: every sprite is filed afresh.
    if (cells) {
        List<Sprite*> all;
        for (int row = 0; row < gridSize.height; ++row)
            for (int column = 0; column < gridSize.width; ++column) {
                Sprite* sp = nullptr;
                while (cells[row][column].RemoveHead(sp))
                    if (!all.Contains(sp)) all.AddTail(sp);
            }
        for (Item<Sprite*>* i = all.Head(); i; i = i->next) AddSprite(i->value);
    }
    return true;
}

