// The game's physical layer: the overview map's unit marks, kept per hex in two layers (the
// first unit on a hex and a second one), and the fog of war that keeps the enemy's marks off
// hexes out of sight.
#include "landscape/game/vh_physical_layer.h"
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

// --- overview marks and fog of war ---

std::uint32_t VhPhysicalLayer::SideColour(std::uint32_t side) {
    // Side 0 pure blue, side 1 pure red.
    return side == 0 ? 0x00FF0000u : 0x000000FFu;
}

void VhPhysicalLayer::DrawMarker(short region, std::uint32_t colour) {
    if (fogOn && colour != 0 && colour != SideColour(static_cast<std::uint32_t>(ownSide)) && landscapes[0] &&
        landscapes[0]->IsShadowed(region))
        return;
    PaintMarker(region, colour);
}

void VhPhysicalLayer::PaintMarker(short region, std::uint32_t colour) {
    if (!unitBitmap) return;
    const Point cell = RegionToCell(region);
    int x = static_cast<int>(cell.x * overviewScaleX);
    const int y = static_cast<int>(cell.y * overviewScaleY);
    if (cell.x % 2 != 0) x = static_cast<int>(x + overviewScaleX * 0.5f);
    // A 2 x 2 outline is filled.
    unitBitmap->FrameRect(Box(x, y, 2, 2), static_cast<short>(colour & 0xFF), static_cast<short>((colour >> 8) & 0xFF),
                          static_cast<short>((colour >> 16) & 0xFF));
}

Bitmap* VhPhysicalLayer::GetUnitBitmap(const Dim& size) {
    if (unitBitmap) return unitBitmap;
    // A map not yet sent, or a size with nothing to draw into, gets no bitmap (asked again later).
    if (size.width <= 0 || size.height <= 0 || mapSize.width <= 0 || mapSize.height <= 0) return nullptr;
    unitBitmap = new Bitmap(size, Bitmap::Keyed);
    overviewScaleX = static_cast<float>(size.width) / static_cast<float>(mapSize.width);
    overviewScaleY = static_cast<float>(size.height) / static_cast<float>(mapSize.height);
    const std::size_t cellCount = static_cast<std::size_t>(mapSize.width) * static_cast<std::size_t>(mapSize.height);
    for (int row = 0; row < mapSize.height; ++row)
        for (int column = 0; column < mapSize.width; ++column) {
            const std::size_t index = static_cast<std::size_t>(row) * mapSize.width + column;
            if (index < cellCount && index < unitColours.size() && unitColours[index] != kNoColour)
                DrawMarker(CellToRegion(column, row), unitColours[index]);
        }
    return unitBitmap;
}

void VhPhysicalLayer::RecordUnit(short region, std::uint32_t side) {
    const int index = RegionToIndex(region);
    if (index < 0 || static_cast<std::size_t>(index) >= unitColours.size() / 2) return;
    unitColours[static_cast<std::size_t>(index)] = SideColour(side);
    DrawMarker(region, unitColours[static_cast<std::size_t>(index)]);
}

void VhPhysicalLayer::MoveMark(short from, short to) {
    const std::size_t n = unitColours.size() / 2;
    const int fromIndex = RegionToIndex(from), toIndex = RegionToIndex(to);
    if (n == 0 || fromIndex < 0 || toIndex < 0 || static_cast<std::size_t>(fromIndex) >= n ||
        static_cast<std::size_t>(toIndex) >= n)
        return;
    // A second unit on the start hex leaves first, so the mark there stays.
    std::size_t i = static_cast<std::size_t>(fromIndex) + n;
    if (unitColours[i] == kNoColour) i -= n;
    const std::uint32_t colour = unitColours[i];
    unitColours[i] = kNoColour;
    // Onto an occupied hex the unit goes in second place, unmarked.
    std::size_t j = static_cast<std::size_t>(toIndex);
    if (unitColours[j] != kNoColour) j += n;
    unitColours[j] = colour;
    if (i < n) DrawMarker(from, 0);
    // A unit that was never marked (it had not arrived) gets no mark of an empty colour.
    if (j < n && colour != kNoColour) DrawMarker(to, colour);
}

void VhPhysicalLayer::EraseMark(short region) {
    const int index = RegionToIndex(region);
    if (index < 0 || static_cast<std::size_t>(index) >= unitColours.size() / 2) return;
    unitColours[static_cast<std::size_t>(index)] = kNoColour;
    DrawMarker(region, 0);
}

void VhPhysicalLayer::SetFogOfWar(std::int32_t side) {
    fogOn = 1;
    ownSide = side;
}

void VhPhysicalLayer::ShadowMarks(const List<short>& regions, bool shadow) {
    if (!fogOn || !unitBitmap) return;
    for (const Item<short>* i = regions.Head(); i; i = i->next) {
        const int index = RegionToIndex(i->value);
        if (index < 0 || static_cast<std::size_t>(index) >= unitColours.size() / 2) continue;
        const std::uint32_t colour = unitColours[static_cast<std::size_t>(index)];
        if (colour == kNoColour) continue;
        PaintMarker(i->value, shadow ? 0 : colour);
    }
}
