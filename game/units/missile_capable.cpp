/*
 * Gives a combat unit ranged fire: its ammunition, resupply, line or column formation, target
 * search and saved state. A weapon code picks range and full load from a table, and those values
 * feed the target search and the resupply rolls. Resupply, firing and formation changes go out as
 * messages, and the methods that take a finished result, such as ReplenishMissiles and
 * SetFormation, set the unit's own fields. The firing mode is a static shared by all these units,
 * while ammunition and the fired flag belong to each one.
 */
#include "game/units/missile_capable.h"

#include "game/logic/game_random.h"
#include "game/logic/logical_command.h"
#include "game/logic/stream_fields.h"

using namespace stream_fields;

namespace {

struct WeaponRow {
    std::uint16_t range;
    std::uint16_t fullLoad;
};

// Rows for the weapon codes 12..22.
constexpr WeaponRow Weapons[11] = {{1, 6}, {1, 6}, {1, 10}, {1, 6}, {2, 6}, {2, 8}, {2, 10}, {4, 15}, {5, 15}, {6, 15}, {7, 15}};

} // namespace

// The code is offset by 12 to index the table, so 19 reads row 7 and gives range 4. A code outside
// 12..22 gives 0, which ComputeMissileTargets treats as having no targets.
std::uint16_t WeaponRange(std::uint32_t type) { return type >= 12 && type <= 22 ? Weapons[type - 12].range : 0; }
std::uint16_t WeaponFullLoad(std::uint32_t type) { return type >= 12 && type <= 22 ? Weapons[type - 12].fullLoad : 0; }

// One value for the whole class: constructing any unit resets it, and loading a selected unit
// overwrites it.
std::uint16_t MissileCapable::missileFiringMode = 0;

MissileCapable::MissileCapable(const MissileCapableUnitData& data, const char* unitName)
    : Combat(data, unitName ? unitName : "Unnamed MissileCapable"), missileType(data.missileType),
      maxRange(WeaponRange(data.missileType)), maxMissiles(WeaponFullLoad(data.missileType)),
      missiles(WeaponFullLoad(data.missileType)), fireRating(data.fireRating) {
    // Formation is kept as 1 for line and 0 for column. A line starts with side 0, a column with
    // side 2.
    formation = data.initialFormation ? 1 : 0;
    facingSide = formation ? 0 : 2;
    // Location 0xFFFF means the unit is on no hex, so it must be ruled out before the region
    // lookup.
    onTerrain18 = landscape && GetLocation() != 0xFFFF &&
                          landscape->RegionHasFeature(GetLocation(), VhLogicalLandscape::TowerCode)
                      ? 1
                      : 0;
    missileFiringMode = 0;
}

MissileCapable::~MissileCapable() = default;

// Sets the count rather than adding to it, and marks the unit as having acted.
void MissileCapable::ReplenishMissiles(std::uint16_t amount) {
    missiles = amount;
    hasActed = 1;
    isLegal = 0;
    Container<short> self(static_cast<short>(GetUnitNum()));
    PostNamed("UnitReplenished", &self);
}

namespace {
// Only sends the record and the commentary line; the unit's missile count is not touched here. The
// reply from the waiting call belongs to the caller and is deleted.
void AnnounceResupply(MissileCapable& unit, std::uint16_t amount) {
    Container<ReplenishMissilesInfo> record(ReplenishMissilesInfo(amount, unit.GetUnitNum()));
    unit.PostNamed("ReplenishMissiles", &record);
    const std::string text = unit.GetCommentaryName() + " re-supplied ammunition.";
    Container<std::string> line(text);
    delete unit.PostNamedAndWait("AddCommentary", &line);
}
} // namespace

void MissileCapable::ResupplyFull() {
    if (IsRouted() || missiles != 0) return;
    AnnounceResupply(*this, WeaponFullLoad(missileType));
}

// Works only for an unrouted unit that has run out completely. Without a supply wagon in range the
// amount is a roll below half the full load: a load of 15 gives half 7, so 0 to 6, and a roll of 0
// is still announced.
void MissileCapable::Resupply() {
    if (IsRouted() || missiles != 0) return;
    const std::uint16_t full = WeaponFullLoad(missileType);
    const int half = full / 2;
    std::uint16_t amount = half > 0 ? static_cast<std::uint16_t>(GameRandom() % half) : 0;
    // The roll above is drawn even when a wagon replaces it with the full load.
    if (landscape && landscape->IsSupplyWagonInRange(this, 5)) amount = full;
    AnnounceResupply(*this, amount);
}

int MissileCapable::CanFireNow() const {
    return MayFireInFormation() && missiles > 0 && !IsRouted() && !firedThisPhase && !selectedOutOfCommands;
}

List<short> MissileCapable::ComputeMissileTargets() {
    List<short> targets;
    if (!landscape || GetLocation() == 0xFFFF || maxRange == 0) return targets;
    int first = 0, second = 0;
    // Each facing opens two neighbouring directions that bound the fan of fire. Any other facing
    // yields no targets.
    switch (facing) {
    case 2: first = 2, second = 1; break;
    case 3: first = 2, second = 4; break;
    case 4: first = 4, second = 5; break;
    case 6: first = 5, second = 6; break;
    case 7: first = 6, second = 8; break;
    case 8: first = 8, second = 1; break;
    default: return targets;
    }
    List<DIRECTION> directions;
    directions.AddTail(static_cast<DIRECTION>(first));
    directions.AddTail(static_cast<DIRECTION>(second));
    List<short> reached;
    List<List<short>> paths;
    // Listing every path is cheap here: the range comes from the weapon table (seven hexes at
    // most, one point a hex), so a fan of two directions lists at most 2^7 paths.
    landscape->FindRegionsInRange(reached, directions, GetLocation(), static_cast<std::int16_t>(maxRange), 1, nullptr, &paths,
                                  nullptr, 0);
    auto elevation = [this](std::uint16_t hex) -> int {
        const LogicalRegion* r = landscape->GetRegion(hex);
        return r ? r->Elevation() : 0;
    };
    const int own = elevation(GetLocation());
    for (Item<List<short>>* p = paths.Head(); p; p = p->next) {
        List<short> path = p->value;
        // The firer's own hex heads the path, so the walk starts at its own elevation.
        path.AddHead(static_cast<short>(GetLocation()));
        int highest = own;
        for (Item<short>* h = path.Head(); h; h = h->next) {
            const auto hex = static_cast<std::uint16_t>(h->value);
            // An unseen hex is skipped before its elevation is read, so it neither offers a target
            // nor raises the highest ground.
            if (!landscape->IsRegionVisible(hex)) continue;
            const int e = elevation(hex);
            // The current hex counts towards the highest ground, so a target standing on the peak
            // itself stays in view. With the firer at 1 and a path of 3 then 2, the unit at 3 is a
            // target and the one at 2 is hidden.
            if (e > highest) highest = e;
            VhUnit* there = landscape->FirstUnitIn(hex);
            if (!there || !there->IsHostileTo(side)) continue;
            // Ground higher than the firer's own, between it and a lower target, hides it.
            if (highest > own && e < highest) continue;
            // Paths overlap, so a hex may be reached many times but is listed once. One clear path
            // is enough, even if others are blocked.
            if (!targets.Contains(h->value)) targets.AddTail(h->value);
        }
    }
    return targets;
}

// Applies a formation and picks the matching picture. Direction 2 maps to side 1 and any other to
// side 2. A two-hex unit in column takes that side in place of the one passed in, while a one-hex
// unit keeps the passed side.
void MissileCapable::SetFormation(std::uint32_t direction, std::uint16_t newFormation, std::uint32_t newFacingSide) {
    const std::uint32_t towards = direction == 2 ? 1 : 2;
    formation = newFormation ? 1 : 0;
    facingSide = newFacingSide;
    const char* command = nullptr;
    if (formation == 0) {
        if (!isTwoHex) command = "ColumnFormation";
        else {
            command = towards == 1 ? "LeftFaceSprites" : "RightFaceSprites";
            facingSide = towards;
        }
        SendPicture(command, nullptr, false);
        return;
    }
    if (!isTwoHex) {
        SendPicture("LineFormation", nullptr, false);
        return;
    }
    SendPicture("CenterFaceSprites", nullptr, false);
    // Compares the side held before the change, so it has to run before the side is cleared to 0
    // for a line.
    if (facingSide == towards) Rotate(towards, 3);
    facingSide = 0;
}

ContainerBase* MissileCapable::ChangeFormation(std::uint32_t direction) {
    if (isSelected) {
        // The undo state is pushed before the movement cost and the formation flip, so it holds
        // the values from before the order.
        PushUndo();
        Container<short> self(static_cast<short>(GetUnitNum()));
        PostNamed("GiveOrder", &self);
        // The change costs two movement points, clamped at 0 so that a unit with 1 left does not
        // wrap round to a huge unsigned value.
        movementPoints = movementPoints > 2 ? static_cast<std::uint16_t>(movementPoints - 2) : 0;
        hasActed = 1;
    }
    formation = formation ? 0 : 1;
    // The flip comes first, so the order carries the new formation together with the current
    // facing side.
    Container<LineColumnInfo> order(LineColumnInfo(direction, GetUnitNum(), formation, facingSide));
    delete SendNamed("DoLineColumn", &order);
    if (isSelected) {
        // The old hexes must be unhighlighted before the list is recomputed, or there would be no
        // record of which ones to clear.
        Container<List<short>> old(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &old);
        FindLegalDestinations(legalDestinations, 0, 0);
        Container<List<short>> fresh(legalDestinations);
        Post(HIGHLIGHT_REGION, &fresh);
        PostEvent(INVALIDATE_VIEW);
    }
    return nullptr;
}

void MissileCapable::DoMissileFire(std::uint16_t hex) {
    // A shot cannot be taken back, so the undo state is dropped and its menu item disabled before
    // ammunition is spent.
    ClearUndo();
    SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    if (missiles > 0) --missiles;
    const int bearing = landscape ? landscape->BearingToRegion(GetLocation(), hex) : 0;
    // The command carries the bearing to the target, two registered message names and a debris
    // record with the target hex, weapon code, unit number and unit kind.
    Container<LogicalCommandInfo> info(LogicalCommandInfo(
        GetUnitNum(), new Container<short>(static_cast<short>(bearing)), static_cast<std::int16_t>(hex),
        RegisterMessage("MissileFire"), RegisterMessage("ReturnFromMissileFire"),
        new Container<MissileDebrisStruct>(MissileDebrisStruct(hex, missileType, GetUnitNum(), static_cast<std::int32_t>(unitKind)))));
    Post(LOGICAL_COMMAND, &info);
}

void MissileCapable::FindLegalDestinations(List<short>& out, std::uint32_t forFacing, std::uint16_t mode) {
    // The base search runs first, so the column rule below has the last word on attack hexes. The
    // menu item is refreshed here too, which keeps it in step after ChangeFormation recomputes
    // destinations.
    Combat::FindLegalDestinations(out, forFacing, mode);
    SendMenu(isSelected && CanFireNow() ? ENABLE_MENU_ITEM : DISABLE_MENU_ITEM, unit_menu::MissileFiring);
    // A unit in column cannot charge.
    if (!formation) attackHexes.Clear();
}

void MissileCapable::Save(SuperString& s) {
    Combat::Save(s);
    PutU16(s, missiles);
    PutU16(s, firedThisPhase);
    // Written only for the selected unit. Load makes the same test after the base load, so
    // isSelected must match its value at saving or the following reads shift by one field.
    if (isSelected) PutU16(s, missileFiringMode);
}

bool MissileCapable::Load(SuperString& s) {
    if (!Combat::Load(s)) return false;
    // Reads in the order Save writes. A failure returns false but leaves the fields already read
    // changed.
    if (!ReadU16(s, missiles) || !ReadU16(s, firedThisPhase)) return false;
    if (isSelected && !ReadU16(s, missileFiringMode)) return false;
    return true;
}

ContainerBase* MissileCapable::OnBeginLeaderOrdersPhase() {
    // Lifts the block that CanFireNow applies once a unit has fired.
    firedThisPhase = 0;
    return Combat::OnBeginLeaderOrdersPhase();
}

std::int32_t MissileCapable::Query(int code) const {
    switch (code) {
    case 6: return static_cast<std::int32_t>(missileType);
    case 7: return maxRange;
    case 8: return missiles;
    default: return Combat::Query(code);
    }
}

std::int16_t MissileCapable::CanFireAt(std::uint16_t hex) {
    UpdateMissileTargets();
    // Hexes are stored as short, so the argument gets the same cast and numbers above 32767 still
    // match.
    return missileTargets.Contains(static_cast<short>(hex)) ? 1 : 0;
}
