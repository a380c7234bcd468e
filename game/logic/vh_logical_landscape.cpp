/*
 * Builds a hex map from a landscape file and answers questions about its geometry, edges, terrain
 * and step costs. Both loaders parse into a local LandscapeFile and hand it to LoadFrom, which
 * sizes the per-region tables, reads terrain and edges from the file's point grid, links
 * neighbours and then works out step costs. The queries read those tables and leave the directions
 * to the hex helpers. After a change to a region's terrain or level, RefreshStepCosts must run for
 * it, or the stored costs no longer match.
 */
#include "game/logic/vh_logical_landscape.h"

#include "game/logic/hex_geometry.h"
#include "game/logic/landscape_file.h"

#include <cstdlib>


namespace {

// The edge type that an edge code sets on a side, or −1 for a code that is no edge.
int EdgeTypeOfCode(std::uint16_t code) {
    // Codes 10 and 15 share type 3, so a side's flags cannot tell them apart afterwards.
    switch (code) {
    case 14: return 0;
    case 6: return 1;
    case 11: return 2;
    case 10: return 3;
    case 15: return 3;
    default: return -1;
    }
}

// Where each side's midpoint lies in the point grid, relative to the region's centre.
struct Midpoint {
    int side, dx, dy;
};
constexpr Midpoint Midpoints[] = {{1, 0, -2}, {2, 1, -1}, {4, 1, 1}, {5, 0, 2}, {6, -1, 1}, {8, -1, -1}};

} // namespace

VhLogicalLandscape::VhLogicalLandscape() : LogicalLandscape("Varnhold Logical Landscape") {}

VhLogicalLandscape::~VhLogicalLandscape() = default;

std::int32_t VhLogicalLandscape::Load(const std::string& path) {
    LandscapeFile file;
    // A failed parse answers 0 before any table is touched, so a map loaded earlier stays in
    // place.
    if (!ReadLandscapeFile(path, file, &loadError)) return 0;
    return LoadFrom(file);
}

std::int32_t VhLogicalLandscape::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    LandscapeFile file;
    if (!ReadLandscape(bytes, file, &loadError)) return 0;
    return LoadFrom(file);
}

std::int32_t VhLogicalLandscape::LoadFrom(const LandscapeFile& file) {
    const int columns = file.columns, rows = file.rows;
    if (columns < 1 || rows < 1 || rows > LandscapeFile::MaxRows) {
        loadError = "map without regions";
        return 0;
    }
    loadError.clear();
    const int count = columns * rows;
    // Every table is indexed by row * columns + column and has a slot for half hexes too, so that
    // the index needs no correction for odd columns.
    regions.assign(static_cast<std::size_t>(count), LogicalRegion());
    unitLists.assign(static_cast<std::size_t>(count), List<VhUnit*>());
    viewerCounts.assign(static_cast<std::size_t>(count), 0);
    lockOwners.assign(static_cast<std::size_t>(count), 0xFFFF);
    bestPoints.assign(static_cast<std::size_t>(count), -1);
    bestPointsClean = true;
    regionCount = static_cast<std::int16_t>(count);
    size = Point(static_cast<std::int16_t>(columns), static_cast<std::int16_t>(rows));
    firstMapHeaderValue = file.firstHeaderValue;
    secondMapHeaderValue = file.secondHeaderValue;

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int index = r * columns + c;
            LogicalRegion& region = regions[static_cast<std::size_t>(index)];
            const bool halfHex = hex::IsHalfHex(c, r, rows);
            // A half hex is marked by a viewer count of 0xFFFF where whole ones start at 0; it
            // keeps its centre features but gets no side flags.
            if (halfHex) viewerCounts[static_cast<std::size_t>(index)] = 0xFFFF;
            region.number = hex::Number(c, r);
            const hex::MapPoint p = hex::PointOf(region.number);
            region.point = Point3D(static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), file.ElevationAt(c, r));

            // Grid positions of the centre and the side midpoints.
            const int x = p.x + 2, y = p.y + 2;
            for (std::uint16_t code : file.PointAt(x, y)) region.AddFeature(code);
            if (halfHex) continue;
            // A midpoint is shared by the two regions it separates: with centres at (6, 22) and
            // (6, 26), the point (6, 24) is side 5 of the first and side 1 of the second, so one
            // code marks both.
            for (const auto& m : Midpoints)
                for (std::uint16_t code : file.PointAt(x + m.dx, y + m.dy)) {
                    const int type = EdgeTypeOfCode(code);
                    if (type >= 0) region.SetSideFlag(m.side, type, true);
                }
        }
    // The order matters: step costs are found by walking the neighbour links and need the terrain
    // and side flags of both regions.
    BuildNeighbourLinks();
    BuildStepCosts();
    return 1;
}

void VhLogicalLandscape::BuildNeighbourLinks() {
    for (auto& region : regions) {
        const int c = hex::Column(region.number), r = hex::Row(region.number);
        for (int d = 0; d <= 8; ++d) region.neighbours[d] = hex::SideNeighbour(c, r, d, size.x, size.y);
        region.neighbours[9] = 0xFFFF;
        region.neighbourCount = LogicalRegion::NeighbourSlots;
    }
}

Point VhLogicalLandscape::RegionToPoint(std::uint16_t number) const {
    const hex::MapPoint p = hex::PointOf(number);
    return Point(static_cast<std::int16_t>(p.x + 2), static_cast<std::int16_t>(p.y + 2));
}

std::uint16_t VhLogicalLandscape::PointToRegion(Point p) const {
    // The division comes before the multiplication, so that any point of a column gives the same
    // hundreds: (8, 24) and (9, 24) both give 22 / 4 + 3 * 100 = 305. The result is not checked
    // against the map.
    return static_cast<std::uint16_t>((p.y - 2) / 4 + (p.x - 2) / 2 * 100);
}

int VhLogicalLandscape::RegionDistance(std::uint16_t a, std::uint16_t b) const { return hex::Distance(a, b); }

int VhLogicalLandscape::BearingToRegion(std::uint16_t from, std::uint16_t to) const { return hex::Bearing(from, to); }

DIRECTION VhLogicalLandscape::FacingTowards(std::uint16_t from, std::uint16_t to) const {
    return static_cast<DIRECTION>(hex::FacingForBearing(hex::Bearing(from, to)));
}

bool VhLogicalLandscape::IsInFrontArc(std::uint16_t from, std::uint16_t to, int facing) const {
    const int bearing = hex::Bearing(from, to);
    for (short b : hex::FrontArc(facing))
        if (b == bearing) return true;
    return false;
}

List<short> VhLogicalLandscape::GetHexLine(std::uint16_t from, std::uint16_t to) const {
    List<short> line;
    if (from == to) {
        line.AddTail(static_cast<short>(to));
        return line;
    }
    // The two candidate sides are chosen once, from the bearing at the start, and serve for the
    // whole walk.
    const auto sides = hex::FlankingSides(hex::FacingForBearing(hex::Bearing(from, to)));
    const hex::MapPoint t = hex::PointOf(to);
    std::uint16_t current = from;
    // A straight line never takes more steps than the map has regions; the bound only guards a
    // walk that would run along the map's edge past its target.
    for (int steps = 0; current != to; ++steps) {
        line.AddTail(static_cast<short>(current));
        const hex::MapPoint c = hex::PointOf(current);
        // The cross product measures how far a neighbour lies off the straight line from the
        // current region to the target. With the target at offset (6, 2), a neighbour at (2, -2)
        // scores 16 and one at (2, 2) scores 8, so the second is taken. A missing neighbour scores
        // 999.
        const auto deviation = [&](std::uint16_t x) {
            if (x == 0xFFFF) return 999;
            const hex::MapPoint p = hex::PointOf(x);
            return std::abs((t.x - c.x) * (p.y - c.y) - (p.x - c.x) * (t.y - c.y));
        };
        const std::uint16_t a = GetNeighbour(current, sides[0]), b = GetNeighbour(current, sides[1]);
        // A tie goes to the second side, which also makes next 0xFFFF when both neighbours are
        // missing.
        const std::uint16_t next = deviation(a) < deviation(b) ? a : b;
        // A walk that stops here returns a line without the target; a completed one holds both
        // ends.
        if (next == 0xFFFF || steps > regionCount) return line;
        current = next;
    }
    line.AddTail(static_cast<short>(to));
    return line;
}

bool VhLogicalLandscape::IsValidRegion(std::uint16_t number) const {
    const int c = hex::Column(number), r = hex::Row(number);
    // Odd columns have one whole hex fewer: with 10 rows, column 3 ends at row 8, and its half hex
    // in row 9 is refused although the tables hold a slot for it.
    return c < size.x && r < size.y - (c & 1);
}

bool VhLogicalLandscape::IsEdgeRegion(std::uint16_t number) const {
    const LogicalRegion* r = GetRegion(number);
    if (!r) return false;
    for (int d : hex::Sides)
        if (r->neighbours[d] == 0xFFFF) return true;
    return false;
}

void VhLogicalLandscape::GetMapEdgeRegions(int edge, List<short>& out) const {
    out.Clear();
    const int columns = size.x, rows = size.y;
    // Edges 1, 3, 5 and 7 are row 0, the last column, the bottom and column 0; another value
    // leaves the list empty.
    switch (edge) {
    case 1:
        for (int c = 0; c < columns; ++c) out.AddTail(static_cast<short>(hex::Number(c, 0)));
        break;
    case 3:
        for (int r = 0; r < rows; ++r)
            if (!hex::IsHalfHex(columns - 1, r, rows)) out.AddTail(static_cast<short>(hex::Number(columns - 1, r)));
        break;
    case 5:
        for (int c = 0; c < columns; ++c) {
            // The lowest whole hex of an odd column is one row higher. On a map of one row that
            // would be -1, hence the test below.
            const int r = (c & 1) ? rows - 2 : rows - 1;
            if (r >= 0) out.AddTail(static_cast<short>(hex::Number(c, r)));
        }
        break;
    case 7:
        for (int r = 0; r < rows; ++r) out.AddTail(static_cast<short>(hex::Number(0, r)));
        break;
    default:
        break;
    }
}

bool VhLogicalLandscape::RegionHasFeature(std::uint16_t region, std::uint16_t code) const {
    const LogicalRegion* r = GetRegion(region);
    return r && r->HasFeature(code);
}

bool VhLogicalLandscape::IsSurroundedByEdge(std::uint16_t region, std::uint16_t code) const {
    for (int d : hex::Sides)
        if (!HasEdgeType(region, d, code)) return false;
    return true;
}

bool VhLogicalLandscape::IsEnclosedOrNearRoad(std::uint16_t region) const {
    // One kind of edge must run along all the sides; a mixture of hedge and stream does not
    // enclose.
    if (IsSurroundedByEdge(region, HedgeCode) || IsSurroundedByEdge(region, StreamCode)) return true;
    const LogicalRegion* r = GetRegion(region);
    if (!r) return false;
    for (int d = 1; d <= 8; ++d) {
        // Only the neighbours are looked at here, so a road in the region itself does not count.
        const std::uint16_t n = r->neighbours[d];
        if (n != 0xFFFF && (RegionHasFeature(n, RoadCode) || RegionHasFeature(n, 4))) return true;
    }
    return false;
}

std::int16_t VhLogicalLandscape::WorkedOutMovementCost(std::uint16_t from, std::uint16_t to) const {
    // Cost per code: area terrain 0-5, then the edges 6, 8, 9, 10, 11 (negative: added on top),
    // then the road codes.
    static constexpr int costTable[14] = {2, 4, 4, 4, 6, 4, -2, 0, -2, -4, -4, 198, 1, 1};
    const LogicalRegion* a = GetRegion(from);
    const LogicalRegion* b = GetRegion(to);
    if (!a || !b) return -1;
    const auto onRoad = [](const LogicalRegion* r) {
        for (int i = 0; i < r->terrainCount; ++i)
            if (r->terrain[i] == RoadCode || r->terrain[i] == TrackCode) return true;
        return false;
    };
    // This comes before terrain, edges and height, so a step between two road or track regions
    // costs the same whatever lies between them.
    if (onRoad(a) && onRoad(b)) return static_cast<std::int16_t>(costTable[RoadCode]);

    // The dearest area terrain of the region entered, at least 2.
    int high = 2, extra = 0;
    // Area terrains do not add up: a region with codes 1 and 4 costs 6, not 10.
    for (int i = 0; i < b->terrainCount; ++i)
        if (b->terrain[i] <= 5 && costTable[b->terrain[i]] > high) high = costTable[b->terrain[i]];
    // The edges of the side crossed: a wall sets the cost, a hedge or a stream adds to it. Codes
    // 8 and 9 have no edge type and never count.
    int side = 0;
    for (int d = 1; d <= 8 && !side; ++d)
        if (a->neighbours[d] == to) side = d;
    // The flags are read from the region being left. If the two are not neighbours, side stays 0
    // and only terrain and height count.
    if (side) {
        if (a->TestSideFlag(side, TestedEdgeType(WallCode)) && costTable[WallCode] > high) high = costTable[WallCode];
        if (a->TestSideFlag(side, TestedEdgeType(HedgeCode))) extra -= costTable[HedgeCode];
        if (a->TestSideFlag(side, TestedEdgeType(StreamCode))) extra -= costTable[StreamCode];
    }
    // Level 0 counts as level 1, so a step between those two levels has no height cost.
    const int ea = a->point.z == 0 ? 1 : a->point.z;
    const int eb = b->point.z == 0 ? 1 : b->point.z;
    // Entering terrain code 4 over an edge worth -4, from level 1 to level 3, costs 6 + 4 + 2 * 2
    // = 14.
    return static_cast<std::int16_t>(high + extra + 2 * std::abs(ea - eb));
}

void VhLogicalLandscape::BuildStepCosts() {
    // Each region has eight entries, for directions 1 to 8: direction 3 of the region at index 5
    // is entry 5 * 8 + 2 = 42. Directions without a neighbour keep -1.
    stepCosts.assign(regions.size() * 8, -1);
    for (const LogicalRegion& r : regions) RefreshStepCosts(r.number);
}

void VhLogicalLandscape::RefreshStepCosts(std::uint16_t region) {
    const int at = IndexOf(region);
    // Does nothing for an unknown region or while the cost table does not match the loaded map.
    if (at < 0 || stepCosts.size() != regions.size() * 8) return;
    // The steps out of the region and those into it: a change to its terrain or level touches both.
    const LogicalRegion& r = regions[static_cast<std::size_t>(at)];
    for (int d = 1; d <= 8; ++d) {
        const std::uint16_t n = r.neighbours[d];
        if (n == 0xFFFF) continue;
        stepCosts[static_cast<std::size_t>(at) * 8 + static_cast<std::size_t>(d - 1)] = WorkedOutMovementCost(region, n);
        const int nat = IndexOf(n);
        if (nat < 0) continue;
        const LogicalRegion& back = regions[static_cast<std::size_t>(nat)];
        // The way back is searched for in the neighbour's own links, and its cost worked out
        // separately, because terrain is charged for the region entered and the two directions can
        // differ.
        for (int e = 1; e <= 8; ++e)
            if (back.neighbours[e] == region)
                stepCosts[static_cast<std::size_t>(nat) * 8 + static_cast<std::size_t>(e - 1)] = WorkedOutMovementCost(n, region);
    }
}

// Ignores its arguments, so that a path's total cost is simply its number of steps.
std::int16_t VhLogicalLandscape::StepCostOne(std::uint16_t, std::uint16_t, VhLogicalLandscape*, VhUnit*) { return 1; }
