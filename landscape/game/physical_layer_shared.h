#pragma once
// What the source files of the game's physical layer share: the maker of map windows and which
// of the two views has a window (the active view follows them).
#include "landscape/game/vh_physical_layer.h"

#include <cstdint>

namespace physical_layer_shared {

VhPhysicalLayer::MapWindowMaker& Maker();
extern std::uint16_t g_viewShown[2];
void PublishActiveView();

} // namespace physical_layer_shared
