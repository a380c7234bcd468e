#pragma once
// The ways of a map that the battlefield would leave undrawn. A road or railroad hex joins every
// neighbour of its own kind, and the landscape pairs those ways two by two into way pictures in
// its own order; a way left alone, or paired with the way beside it (no picture turns so sharply),
// is drawn by nothing, and the road seems to end or break there. The pairing is the landscape's
// own (landscape/road_codes.h) and is worked out for both ways the view can be turned.
#include "landscape/road_codes.h"
#include "tools/battlegen/map_source.h"

#include <string>
#include <vector>

namespace battlegen {

struct UndrawnWay {
    Hex hex;
    Hex neighbour;
    bool plain = false;   // left undrawn in the view as the map lies
    bool flipped = false; // left undrawn in the view turned half round
};

std::vector<UndrawnWay> UndrawnWays(const BattleMap& map);
// The road codes the landscape makes for a hex, in the view as the map lies or turned half round.
roadcodes::Pairing WayCodes(const BattleMap& map, Hex h, bool flipped);
// One line per undrawn way: "MAP hex 0700: the way to 0800 is not drawn (both views)".
std::string DescribeUndrawnWays(const BattleMap& map, const std::vector<UndrawnWay>& ways);

} // namespace battlegen
