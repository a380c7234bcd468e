#include "tools/battlegen/way_check.h"

#include <algorithm>

namespace battlegen {

namespace {

// The map's side that each of the landscape's ways crosses (in the order the landscape takes
// them: west, east, north-west, north-east, south-west, south-east of the display). The display
// shows the map a quarter turn round, and the flipped view turns it half round again.
constexpr int kPlainSides[roadcodes::kWays] = {5, 1, 6, 8, 4, 2};
constexpr int kFlippedSides[roadcodes::kWays] = {1, 5, 2, 4, 8, 6};

// The kind of way the landscape sees on a hex: the last road or railroad code it carries.
std::uint16_t WayKind(const BattleMap& map, Hex h) {
    std::uint16_t kind = 0;
    for (std::uint16_t c : map.CentreCodes(h))
        if (c == code::Road || c == code::Railroad) kind = c;
    return kind;
}

// Where a road and a railway cross, the hex shows one of them: the other's hexes on either side
// lose their way into it, and the one beside it may be left with a single way that no picture
// draws. Nothing a map can do mends that, short of leaving the crossing out, so such a hex counts
// as drawn when it would be with the crossing's way given back to it.
bool CrossesHere(const BattleMap& map, Hex n, std::uint16_t kind) { return WayKind(map, n) != kind && map.Has(n, kind); }

// The sides of h whose ways no picture draws in one view.
std::vector<int> Undrawn(const BattleMap& map, Hex h, std::uint16_t kind, const int (&sides)[roadcodes::kWays]) {
    unsigned linked = 0, missing = 0, crossing = 0;
    for (int w = 0; w < roadcodes::kWays; ++w) {
        const Hex n = Neighbour(h, sides[w]);
        if (!map.Inside(n) || map.IsHalfHex(n)) missing |= 1u << w;
        else if (WayKind(map, n) == kind) linked |= 1u << w;
        else if (CrossesHere(map, n, kind)) crossing |= 1u << w;
    }
    unsigned lost = linked & ~roadcodes::DrawnWays(roadcodes::Pair(linked, missing));
    if (lost && crossing) {
        const unsigned whole = linked | crossing;
        if ((whole & ~roadcodes::DrawnWays(roadcodes::Pair(whole, missing))) == 0) lost = 0;
    }
    std::vector<int> out;
    for (int w = 0; w < roadcodes::kWays; ++w)
        if (lost & (1u << w)) out.push_back(sides[w]);
    return out;
}

} // namespace

roadcodes::Pairing WayCodes(const BattleMap& map, Hex h, bool flipped) {
    const std::uint16_t kind = WayKind(map, h);
    const int(&sides)[roadcodes::kWays] = flipped ? kFlippedSides : kPlainSides;
    unsigned linked = 0, missing = 0;
    for (int w = 0; kind != 0 && w < roadcodes::kWays; ++w) {
        const Hex n = Neighbour(h, sides[w]);
        if (!map.Inside(n) || map.IsHalfHex(n)) missing |= 1u << w;
        else if (WayKind(map, n) == kind) linked |= 1u << w;
    }
    return kind == 0 ? roadcodes::Pairing{} : roadcodes::Pair(linked, missing);
}

std::vector<UndrawnWay> UndrawnWays(const BattleMap& map) {
    std::vector<UndrawnWay> out;
    for (int c = 0; c < map.columns; ++c)
        for (int r = 0; r < map.rows; ++r) {
            const Hex h{c, r};
            const std::uint16_t kind = WayKind(map, h);
            // The half hex has no block: nothing is drawn there at all.
            if (kind == 0 || map.IsHalfHex(h)) continue;
            const auto plain = Undrawn(map, h, kind, kPlainSides);
            const auto flipped = Undrawn(map, h, kind, kFlippedSides);
            for (int side : kSides) {
                const bool inPlain = std::find(plain.begin(), plain.end(), side) != plain.end();
                const bool inFlipped = std::find(flipped.begin(), flipped.end(), side) != flipped.end();
                if (inPlain || inFlipped) out.push_back({h, Neighbour(h, side), inPlain, inFlipped});
            }
        }
    return out;
}

std::string DescribeUndrawnWays(const BattleMap& map, const std::vector<UndrawnWay>& ways) {
    auto number = [](Hex h) {
        std::string s = std::to_string(h.Number());
        return std::string(4 - std::min<std::size_t>(4, s.size()), '0') + s;
    };
    std::string out;
    for (const UndrawnWay& w : ways)
        out += map.file + " hex " + number(w.hex) + ": the way to " + number(w.neighbour) + " is not drawn (" +
               (w.plain && w.flipped ? "both views" : w.plain ? "plain view" : "flipped view") + ")\n";
    return out;
}

} // namespace battlegen
