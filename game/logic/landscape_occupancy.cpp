// Who stands where on the battlefield, what the local side sees, and which unit holds a region.
#include "game/logic/hex_geometry.h"
#include "game/logic/vh_logical_landscape.h"
#include "game/units/group.h"
#include "game/units/missile_capable.h"

namespace {

// Keeps three records for each region, namely the units in it, the number of local viewers and the
// lock owner, and answers queries from them. DeshadowRegions lists a unit and adds its sight,
// ShadowRegions undoes both, so every placement needs a removal with the same region. Sight is
// counted only while fog is on, and SetFogOfWar rebuilds the counts from the unit lists. The
// contact, wagon and sight searches share one buffer, outOrder, and must finish with it before the
// next search begins.
bool IsDragoonKind(int kind) { return kind >= 8 && kind <= 12; }

} // namespace

List<VhUnit*>& VhLogicalLandscape::NoUnits() {
    // A region off the map has nobody in it, whatever a caller left in the list last time.
    noUnits.Clear();
    return noUnits;
}

bool VhLogicalLandscape::IsRegionOccupied(std::uint16_t region) { return !GetUnitsInRegion(region).IsEmpty(); }

// The first unit in the list decides for the whole region; an empty region is hostile to nobody.
bool VhLogicalLandscape::IsRegionHostile(std::uint16_t region, std::uint32_t side) {
    VhUnit* unit = FirstUnitIn(region);
    return unit && unit->IsHostileTo(side);
}

// A nonzero leadersOnly narrows the search to enemy leaders. Facing does not matter here, unlike
// in IsRegionThreatened.
bool VhLogicalLandscape::IsAdjacentToEnemy(std::uint16_t region, std::uint32_t side, std::uint16_t leadersOnly) {
    for (int d : hex::Sides) {
        const std::uint16_t n = GetNeighbour(region, d);
        if (n == 0xFFFF) continue;
        ListIterator<VhUnit*> it(&GetUnitsInRegion(n), 0);
        VhUnit* x = nullptr;
        while (it.Next(x))
            if (x->IsHostileTo(side) && (!leadersOnly || x->IsLeader())) return true;
    }
    return false;
}

bool VhLogicalLandscape::IsRegionThreatened(std::uint16_t region, std::uint32_t side) {
    // A region whose first unit is of kind 7 is exempt, whoever stands next to it.
    if (const auto* own = AsCombat(FirstUnitIn(region)); own && own->GetUnitKind() == 7) return false;
    for (int d : hex::Sides) {
        const std::uint16_t n = GetNeighbour(region, d);
        if (n == 0xFFFF) continue;
        ListIterator<VhUnit*> it(&GetUnitsInRegion(n), 0);
        VhUnit* x = nullptr;
        // Being adjacent is not enough: the region must lie in the enemy's front hexes.
        while (it.Next(x))
            if (x->IsHostileTo(side) && x->IsInFrontHexes(region)) return true;
    }
    return false;
}

// Leaders are never in contact. For others, each enemy in the ring around the unit is taken in
// turn: routed ones are passed over, those held by someone else too, and the rest are judged by
// the pairing of kinds.
bool VhLogicalLandscape::IsInEnemyContact(std::uint16_t region, std::uint32_t side, VhUnit* unit) {
    if (!unit || unit->IsLeader()) return false;
    const std::uint16_t second = unit->IsTwoHex() ? unit->GetSecondRegion() : 0xFFFF;

    // The ring is copied out because the loop below refills outOrder for each enemy it examines.
    std::vector<std::uint16_t> around;
    outOrder.Begin(size.x, size.y);
    FloodRing(outOrder, region, 1, false, StepCostOne, true);
    outOrder.ForEach([&](std::uint16_t e) {
        // The fill puts its start, and a two-hex unit's other region, into the result, so both are
        // dropped here.
        if (e != region && e != second) around.push_back(e);
    });
    outOrder.End();

    const auto* own = AsCombat(unit);
    const int k = own ? own->GetUnitKind() : -1;
    for (std::uint16_t e : around) {
        ListIterator<VhUnit*> it(&GetUnitsInRegion(e), 0);
        VhUnit* x = nullptr;
        while (it.Next(x)) {
            if (!x->IsHostileTo(side) || x->IsRouted()) continue;
            if (!x->IsLeader()) {
                // An enemy already held in front by one of our other combat units does not engage
                // this one.
                std::vector<std::uint16_t> holders;
                outOrder.Begin(size.x, size.y);
                FloodRing(outOrder, e, 1, false, StepCostOne, true);
                outOrder.ForEach([&](std::uint16_t g) {
                    // The asking unit's own regions are left out; otherwise it could count as the
                    // holder of the very enemy it is being tested against.
                    if (g != e && g != region && g != second) holders.push_back(g);
                });
                outOrder.End();
                bool held = false;
                for (std::uint16_t g : holders) {
                    ListIterator<VhUnit*> hit(&GetUnitsInRegion(g), 0);
                    VhUnit* h = nullptr;
                    while (!held && hit.Next(h))
                        held = h->IsCombatUnit() && h->IsHostileTo(x->GetSide()) && h->IsInFrontHexes(e);
                    if (held) break;
                }
                if (held) continue;
            }
            const auto* cx = AsCombat(x);
            // An enemy that is not a combat unit engages whoever asks.
            if (!cx) return true;
            const int kx = cx->GetUnitKind();
            // A wagon engages everything but another wagon, kinds 8 to 12 engage infantry and
            // dismounted cavalry, and artillery engages infantry and cavalry. Other pairs do not
            // settle the matter, and the search moves on to the next enemy. A k of -1 can match
            // only the wagon line.
            if (kx == SupplyWagonKind && k != SupplyWagonKind) return true;
            if (IsDragoonKind(kx) && k == InfantryKind) return true;
            if (IsDragoonKind(kx) && k == CavalryKind && own && !own->IsMounted()) return true;
            if (kx == ArtilleryKind && (k == InfantryKind || k == CavalryKind)) return true;
        }
    }
    return false;
}

bool VhLogicalLandscape::IsSupplyWagonInRange(VhUnit* unit, int range) {
    if (!unit) return false;
    const std::uint16_t home = unit->GetLocation();
    const std::uint16_t second = unit->IsTwoHex() ? unit->GetSecondRegion() : 0xFFFF;
    // Each pass examines one ring, so a range of 3 looks at 3, 2 and 1 steps. The unit's own
    // regions are not searched, and a range of 0 finds nothing.
    for (int k = range; k >= 1; --k) {
        std::vector<std::uint16_t> ring;
        outOrder.Begin(size.x, size.y);
        FloodRing(outOrder, home, static_cast<std::int16_t>(k), false, StepCostOne, true);
        outOrder.ForEach([&](std::uint16_t r) {
            if (r != home && r != second) ring.push_back(r);
        });
        outOrder.End();
        for (std::uint16_t r : ring) {
            const auto* wagon = AsCombat(FirstUnitIn(r));
            // The wagon has to be the first unit in its region to be noticed.
            if (wagon && wagon->GetUnitKind() == SupplyWagonKind && wagon->GetSide() == unit->GetSide()) return true;
        }
    }
    return false;
}

// Cost function for the sight fill, where -1 stops sight at that step. Heights are compared
// between neighbours, not with the viewer's own height.
std::int16_t VhLogicalLandscape::VisionStepCost(std::uint16_t from, std::uint16_t to, VhLogicalLandscape* landscape,
                                                VhUnit*) {
    const LogicalRegion* a = landscape->GetRegion(from);
    const LogicalRegion* b = landscape->GetRegion(to);
    if (!a || !b) return -1;
    // A rise of two or more blocks: from height 3 sight reaches 4 but not 5. Any drop passes.
    if (b->point.z >= a->point.z + 2) return -1;
    // Sight enters a blocking region from open ground and leaves it again, but does not pass from
    // one such region into another.
    if (a->HasFeature(SightBlockingCode) && b->HasFeature(SightBlockingCode)) return -1;
    return 1;
}

// Adds or removes one viewer for every region in sight. Only a change between 0 and 1 goes into
// changed: a count falling from 2 to 1 leaves the region visible and is not reported.
void VhLogicalLandscape::CountSight(VhUnit* unit, std::uint16_t region, int delta, List<short>* changed) {
    outOrder.Begin(size.x, size.y);
    FloodRing(outOrder, region, SightRange, true, VisionStepCost, false);
    outOrder.ForEach([&](std::uint16_t r) {
        const int index = NumberToIndex(r);
        if (index < 0) return;
        auto& count = viewerCounts[static_cast<std::size_t>(index)];
        // 0xFFFF marks a region that takes no part in counting, so it is neither raised nor
        // lowered.
        if (count == 0xFFFF) return;
        if (delta > 0) {
            if (count == 0 && changed) changed->AddTail(static_cast<short>(r));
            ++count;
        } else if (count > 0) {
            if (--count == 0 && changed) changed->AddTail(static_cast<short>(r));
        }
    });
    outOrder.End();
}

void VhLogicalLandscape::DeshadowRegions(VhUnit* unit, std::uint16_t region) {
    if (!unit || NumberToIndex(region) < 0) return;
    // The unit is listed whatever the fog or its side, since SetFogOfWar later counts from these
    // lists.
    GetUnitsInRegion(region).AddTail(unit);
    if (!fogOfWar || static_cast<std::int32_t>(unit->GetSide()) != localSide) return;
    List<short> seen;
    CountSight(unit, region, +1, &seen);
    AnnounceShadow("Deshadow Region", seen);
}

VhUnit* VhLogicalLandscape::ShadowRegions(VhUnit* unit, std::uint16_t region) {
    List<VhUnit*>& here = GetUnitsInRegion(region);
    // Only a unit that was placed here took sight from here; hiding for any other would unbalance
    // the viewer counts.
    if (!unit || !here.Contains(unit)) return nullptr;
    if (fogOfWar && static_cast<std::int32_t>(unit->GetSide()) == localSide) {
        List<short> hidden;
        CountSight(unit, region, -1, &hidden);
        AnnounceShadow("Shadow Region", hidden);
    }
    here.Remove(unit);
    return unit;
}

VhUnit* VhLogicalLandscape::RemoveUnitFromRegion(std::uint16_t unitNumber, std::uint16_t region) {
    ListIterator<VhUnit*> it(&GetUnitsInRegion(region), 0);
    VhUnit* x = nullptr;
    // ShadowRegions alters the list being walked, so the loop returns at the first match and does
    // not go on.
    while (it.Next(x))
        if (x->GetUnitNum() == unitNumber) return ShadowRegions(x, region);
    return nullptr;
}

void VhLogicalLandscape::SetFogOfWar(std::int32_t side) {
    fogOfWar = 1;
    localSide = side;
    // Counting from zero makes a second call recount rather than double every region's viewers.
    for (auto& count : viewerCounts)
        if (count != 0xFFFF) count = 0;
    // A two-hex unit stands in two lists and is counted once from each, which matches the separate
    // calls made when its two regions are later shadowed.
    for (std::size_t index = 0; index < unitLists.size(); ++index) {
        ListIterator<VhUnit*> it(&unitLists[index], 0);
        VhUnit* x = nullptr;
        while (it.Next(x))
            if (static_cast<std::int32_t>(x->GetSide()) == localSide)
                CountSight(x, IndexToNumber(static_cast<int>(index)), +1, nullptr);
    }
    // The recount passes no list, so nothing is announced on the way; all regions left at 0 go out
    // in one message.
    List<short> hidden;
    for (std::size_t index = 0; index < viewerCounts.size(); ++index)
        if (viewerCounts[index] == 0) hidden.AddTail(static_cast<short>(IndexToNumber(static_cast<int>(index))));
    AnnounceShadow("Shadow Region", hidden);
}

bool VhLogicalLandscape::IsRegionVisible(std::uint16_t region) const {
    if (!fogOfWar) return true;
    // A region marked 0xFFFF passes this test as well and is always visible.
    return GetViewerCount(region) >= 1;
}

std::uint16_t VhLogicalLandscape::GetViewerCount(std::uint16_t region) const {
    const int index = NumberToIndex(region);
    // Off the map there are no viewers, so with fog on such a region counts as hidden.
    if (index < 0 || static_cast<std::size_t>(index) >= viewerCounts.size()) return 0;
    return viewerCounts[static_cast<std::size_t>(index)];
}

// 0xFFFF means either free or off the map; the caller cannot tell which from the result.
std::uint16_t VhLogicalLandscape::GetLockOwner(std::uint16_t region) const {
    const int index = NumberToIndex(region);
    if (index < 0 || static_cast<std::size_t>(index) >= lockOwners.size()) return 0xFFFF;
    return lockOwners[static_cast<std::size_t>(index)];
}

// Every test comes before the first write, so a unit gets both regions or neither: if the second
// belongs to unit 12, the first stays free. A region the unit already holds is refused too.
bool VhLogicalLandscape::OnLockLocation(const UnitLocationStruct& request) {
    const int first = NumberToIndex(request.region);
    if (first < 0 || static_cast<std::size_t>(first) >= lockOwners.size()) return false;
    const bool hasSecond = request.secondRegion != 0xFFFF;
    const int second = hasSecond ? NumberToIndex(request.secondRegion) : -1;
    if (hasSecond && (second < 0 || static_cast<std::size_t>(second) >= lockOwners.size())) return false;
    if (lockOwners[static_cast<std::size_t>(first)] != 0xFFFF) return false;
    if (hasSecond && lockOwners[static_cast<std::size_t>(second)] != 0xFFFF) return false;
    lockOwners[static_cast<std::size_t>(first)] = request.unit;
    if (hasSecond) lockOwners[static_cast<std::size_t>(second)] = request.unit;
    return true;
}

void VhLogicalLandscape::OnUnlockLocation(const UnitLocationStruct& request) {
    for (std::uint16_t region : {request.region, request.secondRegion}) {
        // 0xFFFF stands for a region not asked for, such as the second one of a one-hex unit.
        if (region == 0xFFFF) continue;
        const int index = NumberToIndex(region);
        if (index < 0 || static_cast<std::size_t>(index) >= lockOwners.size()) continue;
        auto& owner = lockOwners[static_cast<std::size_t>(index)];
        // Only the holder can release, so a request from another unit leaves the lock in place.
        if (owner == request.unit) owner = 0xFFFF;
    }
}

// Unlike OnUnlockLocation, this clears every lock without regard to its owner.
void VhLogicalLandscape::FreeAllLocks() { std::fill(lockOwners.begin(), lockOwners.end(), static_cast<std::uint16_t>(0xFFFF)); }
