#pragma once
// The water of a battle map as the computer player's scripts see it. A script learns nothing of
// the ground from the game, so the generator writes each map's rivers, fords and streams into the
// battle's include file as a script procedure, MapWater(hex): 1 when the hex lies in a river or at
// a ford (a bridge is a ford), plus 2 to the power of each side (1 N, 2 NE, 4 SE, 5 S, 6 SW, 8 NW)
// that a stream runs along, as the game reads the landscape file; 0 for dry ground and off the map.
#include "tools/battlegen/map_source.h"

#include <map>
#include <string>

namespace battlegen {

inline constexpr int kWaterRiver = 1;

// The value of a side's bit in a water code.
int WaterSideBit(int side);

// Every hex of the map with water, by hex number, with its water code.
std::map<int, int> WaterCodes(const BattleMap& map);

// The script text of MapWater for the map: a search over the hexes with water.
std::string WaterProcedure(const BattleMap& map);

} // namespace battlegen
