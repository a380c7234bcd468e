/*
 * Finds regions and their neighbours by number. A number goes through NumberToIndex and then the
 * bounds check of GetRegionByIndex, so an unmapped one yields null.
 */
#include "game/logic/logical_landscape.h"

LogicalLandscape::LogicalLandscape(const char* componentName)
    : Component(componentName ? componentName : "Unnamed Logical Landscape") {}

LogicalLandscape::~LogicalLandscape() = default;

LogicalRegion* LogicalLandscape::GetRegion(std::uint16_t number) { return GetRegionByIndex(NumberToIndex(number)); }

std::uint16_t LogicalLandscape::GetNeighbour(std::uint16_t number, int direction) const {
    const LogicalRegion* r = GetRegion(number);
    // Valid directions are 0 to 9; direction 10 gives 0xFFFF, just as an unknown region does.
    if (!r || direction < 0 || direction >= LogicalRegion::NeighbourSlots) return 0xFFFF;
    return r->neighbours[direction];
}

LogicalRegion* LogicalLandscape::GetNeighbourRegion(std::uint16_t number, int direction) {
    const std::uint16_t n = GetNeighbour(number, direction);
    return n == 0xFFFF ? nullptr : GetRegion(n);
}
