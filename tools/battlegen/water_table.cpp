#include "tools/battlegen/water_table.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace battlegen {

namespace {

using Entry = std::pair<int, int>;

void Indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(4 * depth), ' '); }

// Halves the sorted entries until a few are left, so that a look-up takes a handful of
// comparisons however long the map's rivers are: the script interpreter runs it for every hex a
// unit might charge from.
void Search(std::string& out, const std::vector<Entry>& entries, std::size_t first, std::size_t last, int depth) {
    if (last - first <= 4) {
        for (std::size_t i = first; i < last; ++i) {
            Indent(out, depth);
            out += "if h == " + std::to_string(entries[i].first) + " { return " + std::to_string(entries[i].second) + "; };\n";
        }
        return;
    }
    const std::size_t middle = first + (last - first) / 2;
    Indent(out, depth);
    out += "if h < " + std::to_string(entries[middle].first) + "\n";
    Indent(out, depth);
    out += "{\n";
    Search(out, entries, first, middle, depth + 1);
    Indent(out, depth);
    out += "} else\n";
    Indent(out, depth);
    out += "{\n";
    Search(out, entries, middle, last, depth + 1);
    Indent(out, depth);
    out += "};\n";
}

} // namespace

int WaterSideBit(int side) { return 1 << side; }

// Read from the landscape as it is written, the way the game reads it: a side carries a stream
// when the point at its midpoint does, and a half hex at the bottom of the map has no sides.
std::map<int, int> WaterCodes(const BattleMap& map) {
    datagen::LandscapeDraft drawn = map.Draft();
    std::map<int, int> out;
    for (int c = 0; c < map.columns; ++c)
        for (int r = 0; r < map.rows; ++r) {
            const Hex h{c, r};
            int code = 0;
            if (map.Ground(h) == code::River || map.Ground(h) == code::Ford) code |= kWaterRiver;
            if (!map.IsHalfHex(h))
                for (int side : kSides) {
                    int x = 0, y = 0;
                    if (!drawn.MidpointOf(static_cast<unsigned short>(h.Number()), side, x, y)) continue;
                    const auto& point = drawn.PointAt(x, y);
                    if (std::find(point.begin(), point.end(), code::Stream) != point.end()) code |= WaterSideBit(side);
                }
            if (code) out.emplace(h.Number(), code);
        }
    return out;
}

std::string WaterProcedure(const BattleMap& map) {
    const std::map<int, int> codes = WaterCodes(map);
    const std::vector<Entry> entries(codes.begin(), codes.end());
    std::string out = "\n' The water of the map " + map.name + " (" + map.file +
                      "), made by the data generator: 1 for a hex in a river or at a ford, plus 2 to the\n"
                      "' power of each side of the hex that a stream runs along.\n"
                      "procedure MapWater(h)\n{\n";
    Search(out, entries, 0, entries.size(), 1);
    out += "    return 0;\n};\n";
    return out;
}

} // namespace battlegen
