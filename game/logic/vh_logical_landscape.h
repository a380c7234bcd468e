#pragma once
// The battle's logical map: regions with terrain, edges and elevation read from the landscape
// file, the units standing in each region, movement costs and searches, the fog of war and the
// region locks of moving units.
//
// Invariants, once a map is loaded: every per-region array (unit lists, viewer counts, lock
// owners, best points) has one entry per region, by index; a half hex (odd column, last row) has
// viewer count 0xFFFF, no side flags and is nobody's neighbour; with the fog on, every other
// region's viewer count equals the number of local units standing on the map whose sight reaches
// it, because placing and removing a unit count the same sight set from the same region; a lock
// owner is 0xFFFF or the number of the unit that holds the region; the step cost table holds
// eight entries a region, entry d - 1 the worked-out cost of the step across side d (-1 where the
// region has no neighbour there).
#include "game/logic/core_types.h"
#include "game/logic/direction.h"
#include "game/logic/game_records.h"
#include "game/logic/hex_geometry.h"
#include "game/logic/logical_landscape.h"
#include "game/logic/region_order.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <span>
#include <string>
#include <vector>

class VhUnit;
class Group;
class VhLogicalLandscape;
struct LandscapeFile;
struct LogicalCommandInfo;
struct CombatStruct;

// The cost of one step between adjacent regions, −1 when the step is impossible.
using StepCostFunction = std::int16_t (*)(std::uint16_t from, std::uint16_t to, VhLogicalLandscape* landscape,
                                          VhUnit* unit);
// Called by the group flood fill for each unit of a formation with the region it would take.
using GroupUnitFunction = void (*)(std::uint16_t region, VhUnit* unit);

class VhLogicalLandscape : public LogicalLandscape {
public:
    // Terrain and edge codes with a meaning of their own to the battlefield.
    static constexpr std::uint16_t SightBlockingCode = 1;
    static constexpr std::uint16_t HedgeCode = 6;
    static constexpr std::uint16_t StreamCode = 10;
    static constexpr std::uint16_t WallCode = 11;
    static constexpr std::uint16_t RoadCode = 12;
    static constexpr std::uint16_t TrackCode = 16;
    static constexpr std::uint16_t TowerCode = 18;
    static constexpr int SightRange = 4;

    VhLogicalLandscape();
    ~VhLogicalLandscape() override;

    // Registers the handlers of the map's events and of the unit bookkeeping messages.
    void Connect() override;

    // Numbering: number = column × 100 + row, index = row × columns + column. The look-ups are
    // final and inline: the searches and the units ask them for every step, and through a
    // VhLogicalLandscape they then cost no virtual call.
    std::uint16_t IndexToNumber(int index) const final {
        if (size.x <= 0 || index < 0 || index >= regionCount) return 0xFFFF;
        return hex::Number(index % size.x, index / size.x);
    }
    int NumberToIndex(std::uint16_t number) const final { return IndexOf(number); }
    LogicalRegion* GetRegion(std::uint16_t number) final {
        const int index = IndexOf(number);
        return index < 0 || index >= static_cast<int>(regions.size()) ? nullptr : &regions[static_cast<std::size_t>(index)];
    }
    const LogicalRegion* GetRegion(std::uint16_t number) const {
        return const_cast<VhLogicalLandscape*>(this)->GetRegion(number);
    }
    // The same answers as the engine's, read without the virtual look-up.
    std::uint16_t GetNeighbour(std::uint16_t number, int direction) const {
        const LogicalRegion* r = GetRegion(number);
        if (!r || direction < 0 || direction >= LogicalRegion::NeighbourSlots) return 0xFFFF;
        return r->neighbours[direction];
    }
    LogicalRegion* GetNeighbourRegion(std::uint16_t number, int direction) {
        const std::uint16_t n = GetNeighbour(number, direction);
        return n == 0xFFFF ? nullptr : GetRegion(n);
    }

    // Loading. Load builds the whole map from a landscape file and answers 1, or answers 0 and
    // keeps what it had when the file is missing or damaged.
    std::int32_t Load(const std::string& path);
    std::int32_t LoadFromBytes(std::span<const std::uint8_t> bytes);
    const std::string& GetLoadError() const { return loadError; }
    std::uint16_t GetFirstMapHeaderValue() const { return firstMapHeaderValue; }
    std::int32_t GetSecondMapHeaderValue() const { return secondMapHeaderValue; }

    // Geometry.
    Point RegionToPoint(std::uint16_t number) const;
    std::uint16_t PointToRegion(Point p) const;
    int RegionDistance(std::uint16_t a, std::uint16_t b) const;
    int BearingToRegion(std::uint16_t from, std::uint16_t to) const;
    // Inline, as are the edge tests below: every step cost asks them.
    DIRECTION DirectionToRegion(std::uint16_t from, std::uint16_t to) const {
        const LogicalRegion* r = GetRegion(from);
        if (!r) return NoDirection;
        for (int d = 1; d <= 8; ++d)
            if (r->neighbours[d] != 0xFFFF && r->neighbours[d] == to) return static_cast<DIRECTION>(d);
        return NoDirection;
    }
    DIRECTION FacingTowards(std::uint16_t from, std::uint16_t to) const;
    bool IsInFrontArc(std::uint16_t from, std::uint16_t to, int facing) const;
    List<short> GetHexLine(std::uint16_t from, std::uint16_t to) const;
    bool IsValidRegion(std::uint16_t number) const;
    bool IsEdgeRegion(std::uint16_t number) const;
    void GetMapEdgeRegions(int edge, List<short>& out) const;

    // Terrain and edges.
    bool RegionHasFeature(std::uint16_t region, std::uint16_t code) const;
    bool HasEdgeType(std::uint16_t region, int side, std::uint16_t code) const {
        const LogicalRegion* r = GetRegion(region);
        const int type = TestedEdgeType(code);
        return r && type >= 0 && IsSide(side) && r->TestSideFlag(side, type);
    }
    bool HasEdgeBetween(std::uint16_t from, std::uint16_t to, std::uint16_t code) const {
        const DIRECTION d = DirectionToRegion(from, to);
        return d != NoDirection && HasEdgeType(from, d, code);
    }
    bool IsSurroundedByEdge(std::uint16_t region, std::uint16_t code) const;
    bool IsEnclosedOrNearRoad(std::uint16_t region) const;

    // Movement and searches.
    // A step's cost across a side is worked out once, when the map loads, and read from a table
    // after: a change to a region's terrain, edges or level must go through RefreshStepCosts.
    std::int16_t MovementCost(std::uint16_t from, std::uint16_t to) const;
    // The same cost worked out from the two records, as the table is filled.
    std::int16_t WorkedOutMovementCost(std::uint16_t from, std::uint16_t to) const;
    // Works out again the steps into and out of a region whose record changed.
    void RefreshStepCosts(std::uint16_t region);
    static std::int16_t StepCostOne(std::uint16_t from, std::uint16_t to, VhLogicalLandscape* landscape, VhUnit* unit);
    void FindRegionsInRange(List<short>& out, List<DIRECTION>& directions, std::uint16_t start, std::int16_t points,
                            std::uint16_t within, StepCostFunction stepCost, List<List<short>>* paths,
                            List<short>* secondHexes, std::uint16_t twoHex);
    void FindRegionsAtRange(List<short>& out, std::uint16_t start, std::int16_t points, StepCostFunction stepCost,
                            std::uint16_t twoHex);
    void FindRegionsWithinRange(List<short>& out, std::uint16_t start, std::int16_t points, StepCostFunction stepCost,
                                std::uint16_t twoHex);
    void FindRoadPath(List<short>& out, std::uint16_t from, std::uint16_t to, Group* group);
    void FindGroupRegionsInRange(List<short>& out, List<DIRECTION>& directions, Group* group, std::int16_t points,
                                 StepCostFunction stepCost, GroupUnitFunction perUnit, std::uint16_t stopAtFirst);
    void FindGroupRoadRegions(List<short>& out, Group* group, std::int16_t points);

    // Occupancy. An unknown region has an empty unit list. Inline: the step costs and the
    // threat tests ask them for every side of every hex they pass.
    List<VhUnit*>& GetUnitsInRegion(std::uint16_t region) {
        const int index = IndexOf(region);
        if (index < 0 || static_cast<std::size_t>(index) >= unitLists.size()) return NoUnits();
        return unitLists[static_cast<std::size_t>(index)];
    }
    VhUnit* FirstUnitIn(std::uint16_t region) {
        VhUnit* unit = nullptr;
        GetUnitsInRegion(region).PeekHead(unit);
        return unit;
    }
    bool IsRegionOccupied(std::uint16_t region);
    bool IsRegionHostile(std::uint16_t region, std::uint32_t side);
    bool IsAdjacentToEnemy(std::uint16_t region, std::uint32_t side, std::uint16_t leadersOnly);
    bool IsRegionThreatened(std::uint16_t region, std::uint32_t side);
    bool IsInEnemyContact(std::uint16_t region, std::uint32_t side, VhUnit* unit);
    bool IsSupplyWagonInRange(VhUnit* unit, int range);

    // Placement and fog of war.
    void DeshadowRegions(VhUnit* unit, std::uint16_t region);
    VhUnit* ShadowRegions(VhUnit* unit, std::uint16_t region);
    VhUnit* RemoveUnitFromRegion(std::uint16_t unitNumber, std::uint16_t region);
    static std::int16_t VisionStepCost(std::uint16_t from, std::uint16_t to, VhLogicalLandscape* landscape, VhUnit* unit);
    void SetFogOfWar(std::int32_t localSide);
    bool IsFogOfWarOn() const { return fogOfWar != 0; }
    std::int32_t GetLocalSide() const { return localSide; }
    bool IsRegionVisible(std::uint16_t region) const;
    std::uint16_t GetViewerCount(std::uint16_t region) const;

    // Region locks. SendLockLocation asks the bus and answers true when the lock was taken; a
    // refusal gives back whatever the request may have taken, never what the unit held before.
    bool SendLockLocation(const UnitLocationStruct& request);
    void SendUnlockLocation(const UnitLocationStruct& request);
    std::uint16_t GetLockOwner(std::uint16_t region) const;
    // Answers true when the lock is taken; false (and nothing held) when it is refused.
    bool OnLockLocation(const UnitLocationStruct& request);
    void OnUnlockLocation(const UnitLocationStruct& request);
    void FreeAllLocks();

    // The attacks declared and not yet fought (the logical layer's current combats), which the
    // movement rules read when they gather the hexes a unit may attack; null when no layer keeps
    // any. The list stays the layer's.
    void SetCurrentCombats(const List<CombatStruct>* combats) { currentCombats = combats; }
    const List<CombatStruct>* GetCurrentCombats() const { return currentCombats; }

    // Deployment: while the hold is set, units of leaders that are not this player's are removed
    // and inserted later, when ReplayDeferredUnitChanges runs. Setting or clearing the hold frees
    // every lock.
    void SetDeploymentHold(std::uint16_t hold);
    std::uint16_t GetDeploymentHold() const { return deploymentHold; }
    void ReplayDeferredUnitChanges();

    // The handlers' work.
    void OnRegionSelected(std::uint16_t region);
    void OnRegionFlyby(std::uint16_t region);
    void OnUnitMovement(const LogicalCommandInfo& command);
    void OnUnitRemoved(const UnitLocationStruct& where);
    void OnUnitInserted(const UnitLocationStruct& where);
    void OnTowerRegion(std::uint16_t region);

protected:
    // Hands a list of regions that came out of or went under the fog to the display.
    virtual void AnnounceShadow(const char* message, List<short>& changed);

private:

    std::int32_t LoadFrom(const LandscapeFile& file);
    void BuildNeighbourLinks();
    void BuildStepCosts();
    // Index of a region of this map without the virtual look-up; −1 off the map.
    int IndexOf(std::uint16_t number) const {
        const int c = number / 100, r = number % 100;
        return c < size.x && r < size.y ? c + r * size.x : -1;
    }
    // The edge type that HasEdgeType tests for a code; code 15 is only ever set through code 10.
    static constexpr int TestedEdgeType(std::uint16_t code) {
        switch (code) {
        case 6: return 1;
        case 10: return 3;
        case 11: return 2;
        case 14: return 0;
        default: return -1;
        }
    }
    static constexpr bool IsSide(int d) { return d == 1 || d == 2 || d == 4 || d == 5 || d == 6 || d == 8; }
    void FloodFill(RegionOrder& out, const int* directions, int directionCount, std::uint16_t start, std::int16_t points,
                   bool within, StepCostFunction stepCost, List<List<short>>* paths, RegionOrder* secondHexes,
                   bool twoHex);
    void FloodRing(RegionOrder& out, std::uint16_t start, std::int16_t points, bool within, StepCostFunction stepCost,
                   bool twoHex);
    // The empty list of a region off the map.
    List<VhUnit*>& NoUnits();
    bool IsLeaderOfUnitFriendly(VhUnit* unit);
    void CountSight(VhUnit* unit, std::uint16_t region, int delta, List<short>* changed);

    std::vector<List<VhUnit*>> unitLists;
    List<VhUnit*> noUnits;
    std::uint16_t firstMapHeaderValue = 1000;
    std::int32_t secondMapHeaderValue = 0;
    std::uint16_t fogOfWar = 0;
    std::int32_t localSide = -1;
    std::vector<std::uint16_t> viewerCounts;
    std::vector<std::uint16_t> lockOwners;
    std::vector<std::int16_t> bestPoints;
    bool bestPointsClean = true; // every entry of bestPoints is -1
    int searchDepth = 0;         // the fills and group searches running, one inside another
    std::uint32_t searchEpoch = 0;
    std::vector<std::int16_t> stepCosts; // by region index x 8 + direction - 1; -1 for no side
    std::uint16_t deploymentHold = 0;
    std::vector<UnitLocationStruct> deferredRemovals;
    std::vector<UnitLocationStruct> deferredInsertions;
    std::string loadError;
    RegionOrder outOrder;
    RegionOrder secondOrder;
    const List<CombatStruct>* currentCombats = nullptr;
};

// Walks out from a region one ring at a time: each Next gives the regions exactly one step
// further than the ring before (across the six sides, each step costing one, as StepCostOne
// counts), in the order FindRegionsAtRange lists the ring at that range, and an empty ring once
// the map runs out. A search for the nearest of something that filled afresh for every ring
// walked all the inner rings again for each one; the walk passes each region once.
class RingWalk {
public:
    RingWalk(const VhLogicalLandscape& landscape, std::uint16_t start);
    const std::vector<std::uint16_t>& Next();

private:
    const VhLogicalLandscape& map;
    std::vector<std::uint8_t> seen; // by region index
    std::vector<std::uint16_t> ring;
    std::vector<std::uint16_t> further;
};

// Read inline by the searches that ask it for every step they take.
inline std::int16_t VhLogicalLandscape::MovementCost(std::uint16_t from, std::uint16_t to) const {
    const int at = IndexOf(from);
    if (at < 0) return -1;
    // A step across a side is read from the table; any other pair is worked out.
    const LogicalRegion& a = regions[static_cast<std::size_t>(at)];
    const std::size_t row = static_cast<std::size_t>(at) * 8;
    if (to != 0xFFFF && row < stepCosts.size()) {
#if defined(__SSE2__)
        // The eight sides' neighbours compared at once; the lowest side that matches, as the loop finds.
        static_assert(LogicalRegion::NeighbourSlots >= 9);
        const __m128i sides = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a.neighbours[1]));
        const auto match = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(sides, _mm_set1_epi16(static_cast<short>(to)))));
        if (match != 0) return stepCosts[row + static_cast<std::size_t>(__builtin_ctz(match) / 2)];
#else
        for (int d = 1; d <= 8; ++d)
            if (a.neighbours[d] == to) return stepCosts[row + static_cast<std::size_t>(d - 1)];
#endif
    }
    return WorkedOutMovementCost(from, to);
}

