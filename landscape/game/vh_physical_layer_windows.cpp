// The game's physical layer: its map windows and its block in a saved game (the hex grid, the
// selection, the overview marks' colours and every picture's record).
#include "landscape/game/vh_physical_layer.h"
#include "landscape/game/physical_layer_shared.h"
#include "core/application.h"
#include "core/message_registry.h"
#include "game/logic/combat_records.h"
#include "game/logic/game_records.h"
#include "game/logic/referee/referee_records.h"
#include "game/pictures/vh_physical_object.h"
#include "game/pictures/vh_sprite.h"
#include "game/units/combat.h"
#include "game/units/vh_unit.h"
#include "landscape/game/vh_viewport.h"
#include "landscape/landscape.h"
#include "landscape/landscape_sprite.h"
#include "landscape/physical_block.h"
#include "landscape/vh_landscape.h"
#include "core/super_string.h"
#include "platform/file.h"
#include "platform/file_handle.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "ui/bitmap.h"
#include <string>
#include <vector>

namespace {

// Puts four bytes together with the lowest first, whatever the machine's own byte order or the
// address's alignment: 2C 01 00 00 gives 0x2C + (1 << 8) = 300.
std::uint32_t U32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// The inverse of U32: byte k takes bits 8k to 8k + 7, so a value written here reads back the same.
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

using namespace physical_layer_shared;

// --- map windows ---

void VhPhysicalLayer::SetMapWindowMaker(MapWindowMaker maker) { Maker() = std::move(maker); }
const VhPhysicalLayer::MapWindowMaker& VhPhysicalLayer::GetMapWindowMaker() { return Maker(); }

// Keeps the layer's own flag and the views' shared table in step (entry 0 for the main map, 1 for
// the combat view). The table is written before PublishActiveView runs, so that what it publishes
// includes this change.
void VhPhysicalLayer::SetViewShown(bool shown) {
    viewShown = shown ? 1 : 0;
    g_viewShown[IsCombatView() ? 1 : 0] = viewShown;
    PublishActiveView();
}

// Must run while the viewport list is still empty; ChangeViewport calls it before adding the
// newcomer. A timer that is not running stays stopped, since it runs only while something is
// animating.
void VhPhysicalLayer::GainFirstViewport() {
    // The figures animate at full rate only while someone watches them.
    if (timerRunning) {
        StopAnimationTimer();
        timerRate = 10;
        StartAnimationTimer(10);
    }
    SetViewShown(true);
}

// The counterpart of GainFirstViewport, called once the last viewport is out of the list. The
// animation goes on at one tick a second rather than stopping.
void VhPhysicalLayer::LoseLastViewport() {
    if (timerRunning) {
        StopAnimationTimer();
        timerRate = 1;
        StartAnimationTimer(1);
    }
    SetViewShown(false);
}

// Placement is read only when restored is true, so a new window may pass null. The viewport is on
// the bus and in the list before the native window is created.
void VhPhysicalLayer::AdoptViewport(MapWindowView* window, bool restored, const std::uint8_t* placement) {
    auto* viewport = new VhViewport(window->WindowComponent(), "Varnhold Map Viewport");
    window->SetViewport(viewport);
    viewport->AttachToBus(this);
    viewports.AddTail(viewport);
    if (restored)
        window->CreatePlaced(placement);
    else
        window->CreateMaximized();
}

bool VhPhysicalLayer::OpenMapWindow() {
    // Tested before AdoptViewport adds to the list: with another window already open the timer
    // needs no restart.
    if (viewports.IsEmpty() && timerRunning) {
        StopAnimationTimer();
        timerRate = 10;
        StartAnimationTimer(10);
    }
    SetViewShown(true);
    if (!Maker()) return false;
    MapWindowView* window = Maker()(*this, nullptr);
    if (!window) return false;
    AdoptViewport(window, false, nullptr);
    return true;
}

// Compares the flipped bit of the old and new flags with this view's own. Old equal and new
// different is a window leaving, the reverse is one joining, and a change that leaves the bit
// alone does nothing here.
void VhPhysicalLayer::ChangeViewport(const ViewportInfo& info) {
    const std::uint16_t mine = view & Viewport::kFlipped;
    const std::uint16_t oldBit = info.oldFlags & Viewport::kFlipped, newBit = info.newFlags & Viewport::kFlipped;
    if (oldBit == mine && newBit != mine) {
        for (Item<Viewport*>* i = viewports.Head(); i; i = i->next) {
            if (i->value->GetWindow() != info.window) continue;
            // The viewport is unlisted but not deleted, as it lives on in the other layer. The
            // walk ends here, so the removed item's next pointer is never read.
            viewports.RemoveItem(i);
            if (viewports.IsEmpty()) LoseLastViewport();
            return;
        }
        return;
    }
    if (newBit == mine && oldBit != mine) {
        auto* window = dynamic_cast<MapWindowView*>(info.window);
        Viewport* viewport = window ? window->GetViewport() : nullptr;
        if (!viewport) return;
        if (viewports.IsEmpty()) GainFirstViewport();
        // The leaving branch does not take the viewport off its bus, so the joining layer does it
        // before attaching the viewport to itself.
        if (viewport->GetBus()) viewport->DetachFromBus();
        window->SetTileMap(cells, gridSize);
        viewports.AddTail(viewport);
        viewport->AttachToBus(this);
    }
}

// Writes a u16 count, then 52 bytes per window: 44 of placement and 8 of state. OpenMapWindows
// relies on that fixed size to check the count.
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
    // A count of 3 needs 156 bytes; with 100 left the block is refused before any window opens.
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
        // The order of reads follows the saved layout: the placement, then what the maker takes
        // from the stream for the window's mode, then the rest in LoadState. A failure part way
        // leaves the windows opened so far.
        if (!in.Read(placement, MapWindowView::kPlacementSize)) return false;
        MapWindowView* window = Maker() ? Maker()(*this, &in) : nullptr;
        if (!window) return false;
        AdoptViewport(window, true, placement);
        window->LoadState(in);
        if (in.Failed()) return false;
    }
    return true;
}

// --- the saved block ---

bool VhPhysicalLayer::SaveGame(const std::string& fileName) {
    // The block is appended at the end of the file and its offset is stored last, so a save that
    // fails earlier leaves the table's entry for this layer as it was. With a 1000-byte file and
    // no table, the table takes bytes 1000 to 1007 and the block starts at 1008.
    FileHandle file(fileName, OF_READWRITE);
    if (!file.Ok()) return false;
    std::uint8_t head[8];
    if (!file.ReadAt(0, head, 8)) return false;
    std::uint32_t table = U32(head + 4);
    const LONG end = _llseek(file.Get(), 0, FILE_END);
    if (end < 8) return false;
    auto position = static_cast<std::uint32_t>(end);
    if (table == 0) {
        // The first layer to save makes the table of the two layers' blocks.
        table = position;
        // A zero entry means that the layer has no block, which LoadGame accepts, so the table is
        // valid before either offset is filled in.
        std::uint8_t zeros[8] = {};
        if (!file.WriteAt(end, zeros, 8)) return false;
        PutU32(head + 4, table);
        if (!file.WriteAt(4, head + 4, 4)) return false;
        position += 8;
    }
    SuperString out(1 << 16);
    out << hexGridShown << unitSelected;
    // The overview's unit marks: the first-layer colour of every region, when the layer has them
    // (a layer saved before its landscape arrived has none).
    const std::size_t regionsMarked = unitColours.size() / 2;
    out << static_cast<std::uint16_t>(regionsMarked ? 1 : 0);
    // No count is stored: LoadGame reads as many colours as its own regionCount, so the map must
    // already be set up at the same size when the block is read.
    for (std::size_t i = 0; i < regionsMarked; ++i) out << unitColours[i];
    // The records carry no separator or count here; loading depends on the objects list having the
    // same order as now.
    for (Item<PhysicalObject*>* i = objects.Head(); i; i = i->next) i->value->Save(out);
    if (out.Failed()) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(out.Length()));
    if (!bytes.empty() && !out.Read(bytes.data(), out.Length())) return false;
    if (!file.WriteAt(static_cast<LONG>(position), bytes.data(), static_cast<UINT>(bytes.size()))) return false;
    std::uint8_t word[4];
    PutU32(word, position);
    return file.WriteAt(static_cast<LONG>(table + (IsCombatView() ? 4 : 0)), word, 4);
}

bool VhPhysicalLayer::LoadGame(const std::string& fileName) {
    FileHandle file(fileName, OF_READ);
    if (!file.Ok()) return false;
    const long long size = platform::FileSize(file.Get());
    // The limit applies to the whole file, which is read into memory at once, and keeps the later
    // casts to 32 bits in range.
    if (size < 8 || size > kMaxSavedBlock) {
        ReportDamagedBlock();
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.ReadAt(0, bytes.data(), static_cast<UINT>(bytes.size()))) {
        ReportDamagedBlock();
        return false;
    }
    const std::uint32_t table = U32(&bytes[4]);
    if (table == 0) return true;  // no layer saved a block
    // The sum is made in 64 bits: an offset of 0xFFFFFFFC plus 8 would wrap to 4 in 32 bits and
    // pass. All 8 bytes are required, so either view's entry can then be read.
    if (table < 8 || table + 8ull > bytes.size()) {
        ReportDamagedBlock();
        return false;
    }
    const std::uint32_t block = U32(&bytes[table + (IsCombatView() ? 4 : 0)]);
    if (block == 0) return true;
    // Six bytes are the block's three leading u16 values: grid, selection and colour flag.
    if (block < 8 || block + 6ull > bytes.size()) {
        ReportDamagedBlock();
        return false;
    }
    SuperString in(static_cast<std::int32_t>(bytes.size() - block) + 1);
    // The block's length is not saved, so the stream runs to the end of the file and may hold
    // bytes beyond this layer's records.
    in.Write(&bytes[block], static_cast<std::int32_t>(bytes.size() - block));
    std::uint16_t grid = 0, selected = 0, colours = 0;
    in >> grid >> selected >> colours;
    if (in.Failed() || colours > 1) {
        ReportDamagedBlock();
        return false;
    }
    std::vector<std::uint32_t> colourEntries;
    if (colours) {
        // The first layer's entries; a second unit on a hex has an empty entry until it moves.
        const std::int64_t n = regionCount > 0 ? regionCount : 0;
        if (n * 4 > in.Length() - in.ReadPosition()) {
            ReportDamagedBlock();
            return false;
        }
        colourEntries.assign(static_cast<std::size_t>(n) * 2, kNoColour);
        for (std::int64_t i = 0; i < n; ++i) in >> colourEntries[static_cast<std::size_t>(i)];
        if (in.Failed()) {
            ReportDamagedBlock();
            return false;
        }
    }
    // Up to here the layer is unchanged, so a block refused above leaves its state alone. A block
    // without colours empties the table, and the mark methods then find every index out of range
    // and do nothing.
    unitColours = std::move(colourEntries);
    rampagePending = 0;
    raisedFlagPictures.Clear();
    ShowHexGrid(grid != 0);
    unitSelected = selected;
    // The pictures were made again by the logical side, in the order they were saved.
    for (Item<PhysicalObject*>* i = objects.Head(); i; i = i->next) i->value->Load(in);
    // The pictures' positions changed: every sprite is filed afresh.
    if (cells) {
        // Every cell is emptied before any sprite is filed again; doing both in one sweep would
        // take out sprites just filed in later cells. A sprite covering four cells comes out four
        // times but is listed once.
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
