// The missile firing flow: the selected unit's firing mode, the fire order on a target hex, the
// volley's result once the picture has played it (hits, a forced dismount, an elimination, the
// leader casualty check), the one volley a target returns, and the computer player's fire orders.
#include "game/units/missile_capable.h"

#include "game/logic/logical_command.h"
#include "game/logic/logical_layer.h"
#include "game/units/leader.h"

namespace {

constexpr const char* Source = "MISSCAP";

// The entries below adapt bus messages to methods: BusArgs or BusReceiver fills in the receiver
// and, where there is one, the payload. When that fails the message is dropped with a null answer,
// so the methods themselves can take valid arguments for granted.
ContainerBase* MissileVolleyEntry(Component* c, BusMessage, ContainerBase* p) {
    MissileCapable* self = nullptr;
    short* unit = nullptr;
    if (!BusArgs(c, p, self, unit, Source, __LINE__)) return nullptr;
    return self->OnMissileVolley(*unit);
}
ContainerBase* ColumnLineLeftEntry(Component* c, BusMessage, ContainerBase*) {
    MissileCapable* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->ChangeFormationLeft();
}
ContainerBase* ColumnLineRightEntry(Component* c, BusMessage, ContainerBase*) {
    MissileCapable* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->ChangeFormationRight();
}
ContainerBase* TargetClickEntry(Component* c, BusMessage, ContainerBase* p) {
    MissileCapable* self = nullptr;
    short* hex = nullptr;
    if (!BusArgs(c, p, self, hex, Source, __LINE__)) return nullptr;
    return self->OrderMissileFire(static_cast<std::uint16_t>(*hex));
}
ContainerBase* FiringOWResolvedEntry(Component* c, BusMessage, ContainerBase* p) {
    MissileCapable* self = nullptr;
    ResolveOWStruct* result = nullptr;
    if (!BusArgs(c, p, self, result, Source, __LINE__)) return nullptr;
    return self->OnFiringModeOWResolved(*result);
}
ContainerBase* VolleyDoneEntry(Component* c, BusMessage, ContainerBase* p) {
    MissileCapable* self = nullptr;
    MissileDebrisStruct* debris = nullptr;
    if (!BusArgs(c, p, self, debris, Source, __LINE__)) return nullptr;
    return self->ResolveMissileFire(*debris);
}
// Answers the same message name as VolleyDoneEntry. Having two entries lets an ordered and a
// returned volley be subscribed and unregistered separately, and the entry that runs decides
// whether the result may provoke return fire.
ContainerBase* ReturnVolleyDoneEntry(Component* c, BusMessage, ContainerBase* p) {
    MissileCapable* self = nullptr;
    MissileDebrisStruct* debris = nullptr;
    if (!BusArgs(c, p, self, debris, Source, __LINE__)) return nullptr;
    return self->ResolveReturnFire(*debris);
}

} // namespace

// Does nothing at all, highlight included, while an attack target is set. With 1 movement point a
// unit gets only backward movement back, unless it is a skirmisher whose facing has changed; with
// 2 or more, rotation returns too, and the formation items if CanChangeFormation agrees.
void MissileCapable::RestoreOrderMenu(bool refresh) {
    if (attackTarget != -1) return;
    if (movementPoints > 1 || (unitKind == SkirmisherKind && facingChanged)) {
        SendMenu(ENABLE_MENU_ITEM, unit_menu::RotateClockwise);
        SendMenu(ENABLE_MENU_ITEM, unit_menu::RotateAnticlockwise);
        if (CanChangeFormation()) {
            SendMenu(ENABLE_MENU_ITEM, unit_menu::FormationClockwise);
            SendMenu(ENABLE_MENU_ITEM, unit_menu::FormationAnticlockwise);
        }
    }
    SendMenu(ENABLE_MENU_ITEM, unit_menu::BackwardMovement);
    if (refresh && !isMoving) {
        // The legal destinations are worked out again before the highlight is posted, since the
        // list may date from before the firing mode.
        FindLegalDestinations(legalDestinations, 0, 0);
        Container<List<short>> fresh(legalDestinations);
        Post(HIGHLIGHT_REGION, &fresh);
        PostEvent(INVALIDATE_VIEW);
    }
}

// Works as a toggle on the shared missileFiringMode flag: off, it enters the mode and returns
// early; on, it undoes the highlight, menu and subscriptions. The unit number is not used.
ContainerBase* MissileCapable::OnMissileVolley(std::int16_t) {
    if (!missileFiringMode) {
        // Must come before the highlight below, which shows missileTargets; later clicks are
        // checked against this same list.
        UpdateMissileTargets();
        for (std::uint16_t menuId : {unit_menu::RotateClockwise, unit_menu::RotateAnticlockwise, unit_menu::FormationClockwise,
                                 unit_menu::FormationAnticlockwise, unit_menu::MountDismount, unit_menu::LimberUnlimber})
            SendMenu(DISABLE_MENU_ITEM, menuId);
        if (isTwoHex) SendMenu(DISABLE_MENU_ITEM, unit_menu::AboutFace);
        SendMenu(DISABLE_MENU_ITEM, unit_menu::BackwardMovement);
        HideMarkers();
        Container<List<short>> old(legalDestinations), targets(missileTargets);
        Post(DEHIGHLIGHT_REGION, &old);
        Post(HIGHLIGHT_REGION, &targets);
        PostEvent(INVALIDATE_VIEW);
        // In the mode a click on a hex means a fire order, so the ordinary click handlers give way
        // to TargetClickEntry. Whoever ends the mode has to swap them back.
        UnsubscribeRegionClicks();
        Subscribe(REGION_SELECTED, TargetClickEntry);
        Subscribe("OWResolved", FiringOWResolvedEntry);
        missileFiringMode = 1;
        return nullptr;
    }
    Container<List<short>> targets(missileTargets);
    Post(DEHIGHLIGHT_REGION, &targets);
    PostEvent(INVALIDATE_VIEW);
    RestoreOrderMenu(true);
    UnregisterHandler(REGION_SELECTED, TargetClickEntry);
    SubscribeRegionClicks();
    UnregisterNamedHandler("OWResolved", FiringOWResolvedEntry);
    missileFiringMode = 0;
    return nullptr;
}

// Accepts only a hex in missileTargets as last computed; it neither refreshes the list nor checks
// firedThisPhase, so callers do that first. A null answer does not tell whether the order went
// through.
ContainerBase* MissileCapable::OrderMissileFire(std::uint16_t hex) {
    if (!missileTargets.Contains(static_cast<short>(hex))) return nullptr;
    if (usedThisTurn && !reorderHitTaken) {
        Container<std::string> text(GetCommentaryName() + " is taking a morale hit for being ordered again this turn.");
        // The commentary is waited for, and the battle may close meanwhile, so the watch is asked
        // before any member is touched again.
        const BattleWatch watch(this);
        delete PostNamedAndWait("AddCommentary", &text);
        if (watch.Closed()) return nullptr;
        // Marked before the hit is applied, so the unit pays once even if TQHit returns nonzero
        // and the order is abandoned with no missile spent.
        reorderHitTaken = 1;
        if (TQHit(1, 0)) return nullptr;
    }
    // Subscribed before the volley is sent, so that the picture's answer cannot arrive without a
    // handler.
    Subscribe("ReturnFromMissileFire", VolleyDoneEntry);
    Container<short> self(static_cast<short>(GetUnitNum()));
    delete SendNamed("MissileVolley", &self);
    Container<MissileFireStruct> fire(MissileFireStruct(hex, GetUnitNum()));
    delete SendNamed("DoMissileFire", &fire);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::RestoreMorale);
    firedThisPhase = 1;
    hasActed = 1;
    isLegal = 0;
    // Only a selected unit has highlights, menu items and click handlers to put right; an order
    // given to an unselected unit skips all of this.
    if (isSelected) {
        Container<List<short>> targets(missileTargets), legal(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &targets);
        Post(HIGHLIGHT_REGION, &legal);
        PostEvent(INVALIDATE_VIEW);
        SendMenu(DISABLE_MENU_ITEM, unit_menu::MissileFiring);
        PostMenu(UNCHECK_MENU_ITEM, unit_menu::MissileFiring);
        UnregisterHandler(REGION_SELECTED, TargetClickEntry);
        SubscribeRegionClicks();
        // No refresh is asked for, because the legal destinations were already highlighted again
        // just above.
        RestoreOrderMenu(false);
        // The pointer is taken to be still over the hex just fired at, so it gets the charge
        // cursor if that hex can also be attacked.
        Container<std::string> cursor{std::string(attackHexes.Contains(static_cast<short>(hex)) ? "charge.ani" : "ArrowCursor")};
        PostNamed("ChangeCursor", &cursor);
    }
    missileFiringMode = 0;
    return nullptr;
}

// The answer names its firer in wordB. A volley of another unit is ignored and the handler kept;
// the unit's own removes the handler, so one order is resolved once.
ContainerBase* MissileCapable::ResolveMissileFire(const MissileDebrisStruct& debris) {
    if (debris.wordB != GetUnitNum()) return nullptr;
    UnregisterNamedHandler("ReturnFromMissileFire", VolleyDoneEntry);
    ResolveVolley(debris, false);
    return nullptr;
}

ContainerBase* MissileCapable::ResolveReturnFire(const MissileDebrisStruct& debris) {
    if (debris.wordB != GetUnitNum()) return nullptr;
    UnregisterNamedHandler("ReturnFromMissileFire", ReturnVolleyDoneEntry);
    ResolveVolley(debris, true);
    return nullptr;
}

// Runs after the picture has played, so it looks up the hex's occupant anew: if no hostile unit
// heads the hex now, the volley has no effect. A leader found first gets only a casualty check;
// any other victim goes through the hit calculation.
void MissileCapable::ResolveVolley(const MissileDebrisStruct& debris, bool returnFire) {
    if (!landscape) return;
    const std::uint16_t hex = debris.wordA;
    VhUnit* target = landscape->FirstUnitIn(hex);
    if (!target || !target->IsHostileTo(side)) return;
    std::string text = GetCommentaryName() + " fires at " + target->GetCommentaryName();
    if (Leader* leader = AsLeader(target)) {
        Container<std::string> line(text + ".");
        const BattleWatch watch(this);
        delete PostNamedAndWait("AddCommentary", &line);
        if (!watch.Closed()) leader->CheckCasualty();
        return;
    }
    Combat* victim = AsCombat(target);
    if (!victim) return;
    MissileFireSituation s;
    s.missileType = missileType;
    s.range = static_cast<std::int16_t>(landscape->RegionDistance(GetLocation(), hex));
    s.targetKind = victim->GetUnitKind();
    s.softCover = landscape->RegionHasFeature(hex, 1) ? 1 : 0;
    // Taken from the target towards the firer, because edge cover counts only on the side facing
    // the shot: an edge of type 10 on the far side gives none. With no direction found, only hex
    // feature 16 can give hard cover.
    const DIRECTION towardFirer = landscape->DirectionToRegion(hex, GetLocation());
    s.hardCover = (towardFirer != NoDirection && landscape->HasEdgeType(hex, towardFirer, 10)) || landscape->RegionHasFeature(hex, 16) ? 1 : 0;
    s.targetInColumn = victim->IsInLine() ? 0 : 1;
    s.fireRating = fireRating;
    s.shooterSize = static_cast<std::int16_t>(size);
    std::int16_t hits = 0, second = 0;
    CalculateMissileFireResults(s, hits, second);
    // A returned volley neither dismounts cavalry nor draws another reply, so an exchange ends
    // after two volleys. The hits are already calculated here but not yet applied, so the victim
    // replies in the state it had before taking them.
    if (!returnFire) {
        if (victim->GetUnitKind() == CavalryKind && victim->IsMounted()) {
            Container<MountDismountInfo> dismount(MountDismountInfo(0, victim->GetUnitNum()));
            delete SendNamed("DoMountDismount", &dismount);
        }
        MissileCapable* shooter = AsMissileCapable(victim);
        // WasFiredAtBy is asked of this unit, where ReturnFire records the replier; a victim
        // already on that record does not answer again.
        if (shooter && !WasFiredAtBy(victim->GetUnitNum()) && shooter->MayFireInFormation()) shooter->ReturnFire(this);
    }
    // Any positive result against elephants becomes exactly 2: 1 rises to 2, 4 falls to 2, and 0
    // stays a miss.
    if (hits > 0 && victim->GetUnitKind() == ElephantKind) hits = 2;
    // A single hit eliminates a routed unit instead of costing it morale. A miss takes the other
    // branch even for a routed one, and is reported as 0 morale hits.
    if (victim->IsRouted() && hits > 0) {
        text += " and " + victim->GetCommentaryName() + " is \\Beliminated\\b.";
        Container<short> eliminated(static_cast<short>(victim->GetUnitNum()));
        PostNamed("EliminateUnit", &eliminated);
    } else {
        victim->TQHit(hits, 2);
        text += " for " + std::to_string(hits) + " morale hit" + (hits == 1 ? "" : "s") + ".";
    }
    Container<std::string> line(text);
    delete PostNamedAndWait("AddCommentary", &line);
}

// Gives up silently without missiles, a suitable formation or a shot at the firer's hex. Unlike an
// order, it does not set firedThisPhase itself.
void MissileCapable::ReturnFire(MissileCapable* firer) {
    if (!firer || missiles == 0 || !MayFireInFormation() || !CanFireAt(firer->GetLocation())) return;
    Subscribe("ReturnFromMissileFire", ReturnVolleyDoneEntry);
    Container<MissileFireStruct> fire(MissileFireStruct(firer->GetLocation(), GetUnitNum()));
    delete SendNamed("DoMissileFire", &fire);
    // Recorded only once the volley is sent, so a reply refused above does not use up the chance
    // to answer a later one.
    firer->AddFiredAtBy(GetUnitNum());
}

// Changes only the highlights that differ: if the targets go from {1205, 1206} to {1206, 1307},
// 1205 is cleared, 1307 lit and 1206 left alone. Outside the firing mode nothing happens.
ContainerBase* MissileCapable::OnFiringModeOWResolved(const ResolveOWStruct& result) {
    if (!result.first || !missileFiringMode) return nullptr;
    List<short> old = missileTargets;
    UpdateMissileTargets();
    List<short> gone, added;
    for (Item<short>* i = old.Head(); i; i = i->next)
        if (!missileTargets.Contains(i->value)) gone.AddTail(i->value);
    for (Item<short>* i = missileTargets.Head(); i; i = i->next)
        if (!old.Contains(i->value)) added.AddTail(i->value);
    Container<List<short>> a(gone), b(added);
    Post(DEHIGHLIGHT_REGION, &a);
    Post(HIGHLIGHT_REGION, &b);
    return nullptr;
}

// Refreshes the targets before ordering, since OrderMissileFire trusts the stored list. The answer
// 1 means the order was passed on; a morale hit can still stop it.
std::int16_t MissileCapable::FireAtHex(std::uint16_t hex) {
    if (firedThisPhase) return 0;
    UpdateMissileTargets();
    if (!missileTargets.Contains(static_cast<short>(hex))) return 0;
    delete OrderMissileFire(hex);
    return 1;
}

// Takes the first front hex whose first unit is hostile and looks no further. The answer 1 means
// such a hex was found, while OrderMissileFire still ignores it if it is not among the missile
// targets.
int MissileCapable::FireAtFrontEnemy() {
    if (!MayFireInFormation() || !landscape) return 0;
    UpdateMissileTargets();
    for (Item<short>* i = frontHexes.Head(); i; i = i->next) {
        VhUnit* x = landscape->FirstUnitIn(static_cast<std::uint16_t>(i->value));
        if (x && x->IsHostileTo(side)) {
            delete OrderMissileFire(static_cast<std::uint16_t>(i->value));
            return 1;
        }
    }
    return 0;
}

ContainerBase* MissileCapable::OnSelectionConfirmed() {
    ContainerBase* answer = Combat::OnSelectionConfirmed();
    // A routed unit, or one whose selection did not hold, gets no firing or formation handlers.
    if (!isSelected || routCounter) return answer;
    Subscribe("MissleVolley", MissileVolleyEntry);
    Subscribe("UnitColumnLineLeft", ColumnLineLeftEntry);
    Subscribe("UnitColumnLineRight", ColumnLineRightEntry);
    SendMenu(CanFireNow() ? ENABLE_MENU_ITEM : DISABLE_MENU_ITEM, unit_menu::MissileFiring);
    if (missileFiringMode) {
        PostMenu(CHECK_MENU_ITEM, unit_menu::MissileFiring);
        // Cleared so that the toggle takes its entering branch and sets up targets and handlers
        // for this unit; left at 1, the call would switch the mode off.
        missileFiringMode = 0;
        delete OnMissileVolley(static_cast<std::int16_t>(GetUnitNum()));
    }
    return answer;
}

ContainerBase* MissileCapable::OnUnitDeselected() {
    UnregisterNamedHandler("MissleVolley", MissileVolleyEntry);
    UnregisterNamedHandler("UnitColumnLineLeft", ColumnLineLeftEntry);
    UnregisterNamedHandler("UnitColumnLineRight", ColumnLineRightEntry);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::MissileFiring);
    // The flag is shared by all units, so the mode is taken down here, or it would carry over to
    // the next selection with this unit's click handler still registered.
    if (missileFiringMode) {
        Container<List<short>> targets(missileTargets), legal(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &targets);
        Post(HIGHLIGHT_REGION, &legal);
        PostEvent(INVALIDATE_VIEW);
        PostMenu(UNCHECK_MENU_ITEM, unit_menu::MissileFiring);
        UnregisterHandler(REGION_SELECTED, TargetClickEntry);
        SubscribeRegionClicks();
        UnregisterNamedHandler("OWResolved", FiringOWResolvedEntry);
        missileFiringMode = 0;
    }
    // Set before the base class handles the deselection, so that it sees a unit that fired as
    // having acted.
    if (firedThisPhase) hasActed = 1;
    return Combat::OnUnitDeselected();
}

ContainerBase* MissileCapable::OnHoverSelected(std::int16_t hex) {
    if (!missileFiringMode) return Combat::OnHoverSelected(hex);
    // Types from 19 up show the cannon: 18, a repeat rifle, still gets the musket and 19, a
    // howitzer, the cannon. Hexes that are no target get the plain arrow.
    const char* cursor = !missileTargets.Contains(hex) ? "ArrowCursor" : missileType >= 19 ? "cannon.ani" : "musket.ani";
    Container<std::string> name{std::string(cursor)};
    PostNamed("ChangeCursor", &name);
    return nullptr;
}

ContainerBase* MissileCapable::OnEndOWSegment(const EndOWStruct& flag) {
    // A routed unit or one that has already fired leaves the menu item as it stands.
    if (!routCounter && !firedThisPhase) SendMenu(ENABLE_MENU_ITEM, unit_menu::MissileFiring);
    return Combat::OnEndOWSegment(flag);
}
