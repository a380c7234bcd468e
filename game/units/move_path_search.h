#pragma once
// The choice of a unit's way to a destination when the straight line will not do: every path of
// the movement fan that holds the destination is walked, and the best walk of each kind is kept.
#include "game/logic/vh_logical_landscape.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace move_path {

// What a walk meets on one hex. The caller decides which hexes are exempt (the unit's own hexes,
// the hex last chosen).
struct HexInfo {
    bool blocked = false;
    bool threatened = false;
    bool contact = false;
    bool passable = false; // holds a unit that does not block: a walk stopping here leaves it out
};

struct Query {
    VhLogicalLandscape* map = nullptr;
    std::vector<int> directions;
    std::uint16_t home = 0xFFFF;
    std::uint16_t destination = 0xFFFF;
    std::uint16_t movementPoints = 0;
    bool fresh = true;
    bool fewestHexes = false; // a stopped walk prefers fewer hexes, not more
    // The fan's step cost, asked as the flood fill asks it: of the map, on behalf of a unit (which
    // may be null). A plain function, since the search asks it for every step it takes.
    StepCostFunction floodStep = nullptr;
    VhUnit* floodUnit = nullptr;
    // What a walk pays.
    std::function<std::int16_t(std::uint16_t, std::uint16_t)> chargeCost;
    std::function<std::int16_t(std::uint16_t, std::uint16_t)> hits;
    std::function<HexInfo(std::uint16_t)> info;

    std::int16_t FloodCost(std::uint16_t from, std::uint16_t to) const { return floodStep(from, to, map, floodUnit); }
};

enum class End { Ran, Reached, Contact, Threatened, Blocked };

struct Walked {
    End end = End::Ran;
    std::int16_t cost = 0;
    std::int16_t hits = 0;
    std::vector<std::uint16_t> hexes;
};

// Walks a list of hexes from the unit's region; a detour stops on the destination.
Walked Walk(const Query& q, const std::vector<std::uint16_t>& hexes, bool detour);

// The walk each kind would pick (0 reached within the points, 1 contact, 2 threatened) among the
// fan's paths holding the destination, taken in the order the fan lists them: fewest hits, then
// fewest hexes for a reached walk and most for the others, then the first listed. The fan keeps
// one entry per region, points left and points paid, so its cost follows the map, not the points.
std::array<std::optional<Walked>, 3> BestDetours(const Query& q);

// Of the fan's paths that miss the destination, each cut before its first step away from it:
// the first listed of those with the fewest hexes, and of those ending nearest the destination.
struct Approaches {
    std::optional<std::vector<std::uint16_t>> shortest;
    std::optional<std::vector<std::uint16_t>> nearest;
};
Approaches BestApproaches(const Query& q);

// The first of the fan's paths, in the order the flood fill lists them (taking steps within the
// points), that ends on the destination; its cost follows the regions and points a path can
// reach, not the number of paths.
std::optional<std::vector<std::uint16_t>> FirstPathTo(const Query& q);

// The fan's paths in the order the flood fill lists them, handed one by one to `take` until it
// returns false. `within` chooses the fill's mode: a step that leaves points to spare keeps a
// region from ending a path of its own, or only a step that spends the points exactly. Without
// `within` every region a path passes through ends one, so a caller that stops after n paths has
// made at most n of them.
void ListPaths(const Query& q, bool within, const std::function<bool(const std::vector<std::uint16_t>&)>& take);

} // namespace move_path
