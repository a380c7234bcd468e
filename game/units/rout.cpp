// Rout, rally, terminal rout and elimination of combat units. The route is worked out on the
// machine where the unit breaks and travels as "DoRout"; TerminalRout takes it on every machine.
#include "game/units/combat.h"
#include "game/units/unit_dialogs.h"

#include "core/application.h"
#include "game/logic/game_random.h"
#include "game/logic/logical_command.h"
#include "game/units/facing.h"

namespace {

constexpr const char* Source = "ROUT";

// Direction preferences by retreat edge; 0 ends the list.
struct Preferences {
    // Three-way lists need the closing 0, while four-way lists fill the array, so a reader must
    // test both the index and the value.
    int d[4];
};
// Only edges 1, 3, 5 and 7 have preferences. Any other edge yields an empty list, with which
// DoRout finds no step and declares a terminal rout.
Preferences RetreatPreferences(std::uint32_t edge) {
    switch (edge) {
    case 1: return {{1, 8, 2, 0}};
    case 3: return {{2, 4, 1, 5}};
    case 5: return {{5, 6, 4, 0}};
    case 7: return {{8, 6, 1, 5}};
    default: return {{0, 0, 0, 0}};
    }
}

// Rally table by second die / 2 and troop-quality column; -1 fails.
constexpr std::int16_t RallyTable[5][3] = {{1, 1, 1}, {2, 2, 2}, {2, 2, 2}, {-1, 3, 3}, {-1, 4, 4}};

// Adapter from the bus to the member function; it returns null without acting when the receiver or
// the argument does not fit.
ContainerBase* RallyEntry(Component* c, BusMessage, ContainerBase* p) {
    Combat* self = nullptr;
    short* commands = nullptr;
    if (!BusArgs(c, p, self, commands, Source, __LINE__)) return nullptr;
    return self->OnRallyOrder(*commands);
}

ContainerBase* RallyDeselectedEntry(Component* c, BusMessage, ContainerBase*) {
    Combat* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    return self->OnRallyDeselected();
}

} // namespace

// The handlers are local to this source, so others obtain the pointer here; unregistering has to
// name the same function that was subscribed.
BusHandler CombatRallyHandler() { return RallyEntry; }
BusHandler CombatRallyDeselectedHandler() { return RallyDeselectedEntry; }

// Takes the unit out of combat, turns it toward its retreat edge and routs it two hexes. A two-hex
// unit that can turn neither directly nor after an about-face is eliminated instead. Each way out
// leads to "RoutingDone" or to DoRout.
void Combat::BreakAndRout() {
    Container<short> self(static_cast<short>(GetUnitNum()));
    delete SendNamed("RemoveFromCombat", &self);
    frontHexes.Clear();
    // Edges 1 and 5 are replaced by the facings 2 and 6 for the turn alone; retreatEdge keeps its
    // value, which DoRout needs for the preferences.
    int target = static_cast<int>(retreatEdge);
    if (target == 1) target = 2;
    if (target == 5) target = 6;
    if (target == 3 || target == 7 || target == 2 || target == 6) {
        facing::Turn turn = facing::ShorterTurn(static_cast<int>(GetFacing()), target);
        if (isTwoHex && landscape) {
            // Plays the turn through step by step without moving the unit. In sense 1 the first
            // hex is the pivot and the second swings, otherwise the reverse. Leaving the map or
            // meeting a hostile unit blocks the turn; friendly units do not.
            const auto turnBlocked = [&](const facing::Turn& t, int from) {
                int f = from;
                std::uint16_t first = GetLocation(), second = static_cast<std::uint16_t>(secondRegion);
                for (int i = 0; i < t.steps; ++i) {
                    f = facing::TurnFacing(f, t.sense == 2);
                    std::uint16_t moved;
                    if (t.sense == 1) second = moved = GetRightRegion(first, static_cast<std::uint32_t>(f));
                    else first = moved = GetLeftRegion(second, static_cast<std::uint32_t>(f));
                    if (moved == 0xFFFF) return true;
                    VhUnit* there = landscape->FirstUnitIn(moved);
                    if (there && there->IsHostileTo(side)) return true;
                }
                return false;
            };
            if (turnBlocked(turn, static_cast<int>(GetFacing()))) {
                // Three steps are half of the six facings. Since this changes the facing, the turn
                // to the target must be worked out and tested again from the new one.
                Container<ChangeFacingStruct> about(ChangeFacingStruct(static_cast<TURN_DIRECTION>(2), 3, GetUnitNum()));
                delete SendNamed("ChangeFacing", &about);
                turn = facing::ShorterTurn(static_cast<int>(GetFacing()), target);
                if (turnBlocked(turn, static_cast<int>(GetFacing()))) {
                    PostNamed("EliminateUnit", &self);
                    // The unit will not rout any more, but whoever waits for the rout to finish
                    // still has to be told.
                    PostNamed("RoutingDone", &self);
                    return;
                }
            }
        }
        if (turn.steps > 0) {
            Container<ChangeFacingStruct> change(ChangeFacingStruct(static_cast<TURN_DIRECTION>(turn.sense), static_cast<std::uint16_t>(turn.steps), GetUnitNum()));
            delete SendNamed("ChangeFacing", &change);
        }
    }
    DoRout(2);
}

// Works out the route step by step, moving the unit on this machine as it goes, because each step
// is judged from where the last one ended. The result is then sent as a "DoRout" record, and
// friends along an ordinary route pay for being run through.
void Combat::DoRout(std::uint16_t hexes) {
    ClearUndo();
    SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    routeHexes.Clear();
    Container<short> self(static_cast<short>(GetUnitNum()));
    if (isRemoved || !landscape || GetLocation() == 0xFFFF) {
        PostNamed("RoutingDone", &self);
        return;
    }
    // The route opens with the unit's own hex, so the revisit test below also catches a way back
    // to the start.
    routeHexes.AddTail(static_cast<short>(GetLocation()));
    // Hexes of the second half are kept apart: they do not belong to the route but matter for the
    // units run through.
    List<short> secondPath;
    if (isTwoHex && secondRegion != -1) secondPath.AddTail(secondRegion);
    const Preferences prefs = RetreatPreferences(retreatEdge);
    // A hex of 0xFFFF counts as empty, and as friendly below, so a one-hex unit passes the tests
    // on its absent second hex.
    const auto empty = [&](std::uint16_t h) { return h == 0xFFFF || !landscape->IsRegionOccupied(h); };
    const auto friendlyOrEmpty = [&](std::uint16_t h) {
        VhUnit* u = h == 0xFFFF ? nullptr : landscape->FirstUnitIn(h);
        return !u || !u->IsHostileTo(side);
    };
    bool terminal = false;
    for (int s = 0; s < hexes;) {
        std::uint16_t n1 = 0xFFFF, n2 = 0xFFFF;
        bool found = false;
        // Pass 1 takes an empty, unthreatened hex; pass 2 an unthreatened hex held by a friend;
        // pass 3 a friend's hex even under threat. An empty hex under threat is not taken in any
        // pass.
        for (int pass = 1; pass <= 3 && !found; ++pass) {
            for (int k = 0; k < 4 && prefs.d[k] && !found; ++k) {
                int d = prefs.d[k];
                std::uint16_t a = landscape->GetNeighbour(GetLocation(), d);
                std::uint16_t b = isTwoHex && secondRegion != -1 ? landscape->GetNeighbour(static_cast<std::uint16_t>(secondRegion), d) : 0xFFFF;
                // Running off the map ends the whole pass, not just this direction: with edge 1,
                // if direction 1 leaves the map then 8 and 2 are not tried.
                if (a == 0xFFFF || (isTwoHex && b == 0xFFFF)) break;
                // A cost of -1 marks a step that cannot be made; the next preference is tried.
                if (StepCost(GetLocation(), a) == -1) continue;
                const auto unthreatened = [&](std::uint16_t x, std::uint16_t y) {
                    return !landscape->IsRegionThreatened(x, side) && (y == 0xFFFF || !landscape->IsRegionThreatened(y, side));
                };
                if (pass == 1) {
                    // Edges 3 and 7 lie between two hex directions, so every odd step puts the
                    // second preference first and the rout zigzags. For edge 3, step 0 starts with
                    // 2 and step 1 with 4; if 4 is not free, step 1 falls back to 2.
                    if (k == 0 && (retreatEdge == 3 || retreatEdge == 7) && (s % 2) == 1) {
                        const int alt = prefs.d[1];
                        const std::uint16_t a2 = landscape->GetNeighbour(GetLocation(), alt);
                        const std::uint16_t b2 = isTwoHex && secondRegion != -1 ? landscape->GetNeighbour(static_cast<std::uint16_t>(secondRegion), alt) : 0xFFFF;
                        if (a2 == 0xFFFF || (isTwoHex && b2 == 0xFFFF)) break;
                        if (unthreatened(a2, b2) && empty(a2) && empty(b2) && StepCost(GetLocation(), a2) >= 0) a = a2, b = b2;
                    }
                    if (unthreatened(a, b) && empty(a) && empty(b)) found = true;
                } else {
                    VhUnit* u = landscape->FirstUnitIn(a);
                    const bool own = u && !u->IsHostileTo(side);
                    if ((pass == 3 || unthreatened(a, b)) && own && friendlyOrEmpty(b)) found = true;
                }
                if (found) n1 = a, n2 = b;
            }
        }
        // With no step to take, or one that leads back onto the route, the rout is terminal. The
        // revisit test also keeps the unit from circling.
        if (!found || routeHexes.Contains(static_cast<short>(n1))) {
            terminal = true;
            break;
        }
        // A rout may not end on an occupied hex or beside an enemy, and each of these adds a step.
        // With hexes at 2 and s at 1, one of them takes s to 0 and the increment below back to 1,
        // so another last step follows; both together mean two more. The hex is tested before the
        // unit enters it, or the unit might find itself there.
        if (s == hexes - 1) {
            if (!empty(n1) || (n2 != 0xFFFF && !empty(n2))) --s;
            if (landscape->IsAdjacentToEnemy(n1, side, 0) || (n2 != 0xFFFF && landscape->IsAdjacentToEnemy(n2, side, 0))) --s;
        }
        // The old hex is shadowed before the location changes and the new one deshadowed after it;
        // the next step then starts from the new location.
        landscape->ShadowRegions(this, GetLocation());
        Unit::SetLocation(n1);
        landscape->DeshadowRegions(this, n1);
        if (isTwoHex) {
            if (secondRegion != -1) landscape->ShadowRegions(this, static_cast<std::uint16_t>(secondRegion));
            // The second hex follows from the first and the facing, and is recomputed rather than
            // copied from n2.
            secondRegion = static_cast<std::int16_t>(GetRightRegion(n1, 0));
            if (secondRegion != -1) landscape->DeshadowRegions(this, static_cast<std::uint16_t>(secondRegion));
        }
        routeHexes.AddTail(static_cast<short>(n1));
        if (n2 != 0xFFFF) secondPath.AddTail(static_cast<short>(n2));
        ++s;
        // A route can only grow while unvisited hexes remain: the loop test above ends it.
        if (routeHexes.Count() > 4 * 10000) break;
    }
    if (terminal) {
        Container<std::string> text(GetCommentaryName() + " is doing a terminal rout!");
        PostNamed("AddCommentary", &text);
        // The last argument, 1, makes TerminalRout eliminate the unit. The return skips the
        // penalties below, so friends passed on the way to a terminal rout suffer nothing.
        Container<RoutInfo> record(RoutInfo(GetUnitNum(), routeHexes, 1));
        delete SendNamed("DoRout", &record);
        return;
    }
    Container<RoutInfo> record(RoutInfo(GetUnitNum(), routeHexes, 0));
    PostNamed("DoRout", &record);
    // Both halves' hexes are merged without repeats: the second half of the unit often enters a
    // hex the first has just left, and that hex must not be charged twice.
    List<short> all = routeHexes;
    for (Item<short>* i = secondPath.Head(); i; i = i->next)
        if (!all.Contains(i->value)) all.AddTail(i->value);
    for (Item<short>* i = all.Head(); i; i = i->next) {
        Combat* other = AsCombat(landscape->FirstUnitIn(static_cast<std::uint16_t>(i->value)));
        // The unit now stands at the end of its own route and must not be penalised for itself.
        if (!other || other == this) continue;
        // A steady friend takes one hit for being run through; one already routed is eliminated.
        if (!other->IsRouted()) {
            Container<std::string> text(other->GetCommentaryName() + " taking a morale hit for having " + GetCommentaryName() +
                                        " rout through him");
            PostNamed("AddCommentary", &text);
            other->TQHit(1, 0);
        } else {
            Container<std::string> text(other->GetCommentaryName() + " is eliminated for having " + GetCommentaryName() +
                                        " rout through him");
            PostNamed("AddCommentary", &text);
            Container<short> victim(static_cast<short>(other->GetUnitNum()));
            PostNamed("EliminateUnit", &victim);
        }
    }
}

// Carries out a "DoRout" record. An ordinary rout brings the unit to the last hex and queues the
// move; a terminal one queues the rout and eliminates the unit. In both, "RoutingDone" travels
// with the command as its completion message.
void Combat::TerminalRout(List<short>& route, std::int16_t terminal) {
    Container<short> self(static_cast<short>(GetUnitNum()));
    if (isRemoved) {
        PostNamed("RoutingDone", &self);
        return;
    }
    short last = -1;
    // A route without a last hex, or a missing landscape, drops through to elimination even with
    // terminal at 0. DoRout's routes hold at least the starting hex.
    if (!terminal && route.PeekTail(last) && landscape) {
        // The machine that worked the route out has moved the unit already; the others follow.
        if (GetLocation() != static_cast<std::uint16_t>(last)) {
            if (GetLocation() != 0xFFFF) landscape->ShadowRegions(this, GetLocation());
            Unit::SetLocation(static_cast<std::uint16_t>(last));
            landscape->DeshadowRegions(this, GetLocation());
            if (isTwoHex) {
                if (secondRegion != -1) landscape->ShadowRegions(this, static_cast<std::uint16_t>(secondRegion));
                secondRegion = static_cast<std::int16_t>(GetRightRegion(GetLocation(), 0));
                if (secondRegion != -1) landscape->DeshadowRegions(this, static_cast<std::uint16_t>(secondRegion));
            }
        }
        Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), new Container<List<short>>(route),
                                                              static_cast<std::int16_t>(GetLocation()), BusMessage(LOGICAL_OBJECT_MOVED),
                                                              RegisterMessage("RoutingDone"), new Container<short>(static_cast<short>(GetUnitNum()))));
        Post(LOGICAL_COMMAND, &info);
        return;
    }
    Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), new Container<List<short>>(route),
                                                          static_cast<std::int16_t>(GetLocation()), RegisterMessage("TerminalRout"),
                                                          RegisterMessage("RoutingDone"), new Container<short>(static_cast<short>(GetUnitNum()))));
    Post(LOGICAL_COMMAND, &info);
    // The flag is 0 for a unit lost on an edge region and 1 elsewhere. It is read before
    // Eliminate, while the unit still has its place.
    const std::uint16_t flag = landscape && landscape->IsEdgeRegion(GetLocation()) ? 0 : 1;
    Eliminate(StrengthValue(), flag);
}

// Withdraws the unit from combat, announces the loss, queues the command for it and removes the
// unit. A unit already out of play returns at once, so its points are not announced a second time.
void Combat::Eliminate(std::uint16_t points, std::uint16_t flag) {
    if (isRemoved) return;
    routCounter = 0;
    Container<short> self(static_cast<short>(GetUnitNum()));
    delete SendNamed("RemoveFromCombat", &self);
    // Its own announcement must not reach it: a selected unit would light up the moves of a
    // unit no longer in play.
    UnsubscribeEliminated();
    Container<EliminateUnitData> record(
        EliminateUnitData(static_cast<NATION>(side), points, static_cast<std::int32_t>(unitKind), GetUnitNum()));
    PostNamed("UnitEliminated", &record);
    Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), new Container<short>(static_cast<short>(flag)),
                                                          static_cast<std::int16_t>(GetLocation()),
                                                          RegisterMessage("UnitEliminated")));
    Post(LOGICAL_COMMAND, &info);
    // Removal comes last because the records above still read the unit's number and location.
    VhUnit::RemoveFromPlay();
}

// Rolls two dice: the first against the leader's commands, the second on the table for the hits to
// take off. Returns 1 on success; on failure the unit has already routed on by the time 0 is
// returned.
int Combat::AttemptRally(std::int16_t commands) {
    ClearUndo();
    SendMenu(DISABLE_MENU_ITEM, unit_menu::UndoLastAction);
    int table = -1;
    const int first = GameRandom() % 10 + (modifier2 ? 1 : 0);
    // Commands are a signed count here: a leader with none left cannot rally anyone past a 0 or 1.
    if (first <= commands + 1) {
        // Quality up to 3 uses column 0, 4 and 5 column 1, 6 and above column 2. A second die of 7
        // at quality 5 reads row 3 and gives 3, but at quality 3 it gives -1 and the rally fails.
        const int column = troopQuality <= 3 ? 0 : troopQuality <= 5 ? 1 : 2;
        int second = GameRandom() % 10;
        // Capped at 9, since 8 + 2 = 10 would give row 5 of a table whose last row is 4.
        if (modifier2) second = second + 2 > 9 ? 9 : second + 2;
        table = RallyTable[second / 2][column];
    }
    if (table < 0) {
        Container<std::string> text(GetCommentaryName() + " unsuccessfully rallied.");
        PostNamed("AddCommentary", &text);
        // A failed rally sends the unit on for up to 99 steps, which turns into a terminal rout as
        // soon as no step is left.
        DoRout(99);
        return 0;
    }
    Container<std::string> text(GetCommentaryName() + " has successfully rallied.");
    PostNamed("AddCommentary", &text);
    // The table gives the hits removed, while the record carries the new total: 5 hits with a
    // result of 3 leave 2, and 2 hits with a result of 3 leave 0, not a wrapped unsigned value.
    const auto newHits = static_cast<std::uint16_t>(cohesionHits > table ? cohesionHits - table : 0);
    Container<RestoreCohesionInfo> record(RestoreCohesionInfo(newHits, GetUnitNum()));
    // Waits for the restoration to be handled, so that OnRallyOrder turns a unit whose hits are
    // already up to date.
    delete PostNamedAndWait("DoRestoreCohesion", &record);
    return 1;
}

// The unit is marked as having acted and "GiveOrder" is posted before the dice are thrown, so the
// order counts whether or not the rally succeeds.
ContainerBase* Combat::OnRallyOrder(std::int16_t commands) {
    isLegal = 0;
    hasActed = 1;
    Container<short> self(static_cast<short>(GetUnitNum()));
    PostNamed("GiveOrder", &self);
    Container<short> here(static_cast<short>(GetLocation()));
    Post(DEHIGHLIGHT_REGION, &here);
    if (isTwoHex) {
        Container<short> second(secondRegion);
        Post(DEHIGHLIGHT_REGION, &second);
    }
    // Only a rallied unit turns to the enemy; after a failure it has been routed away or lost.
    if (AttemptRally(commands)) TurnTowardNearestEnemy();
    // This event reaches OnRallyDeselected, which takes down the handlers the selection set up.
    PostNamedEvent("UnitDeselected");
    return nullptr;
}

ContainerBase* Combat::OnViewDetails() {
    GetUnitDialogs().ShowUnitDetails(*this);
    return nullptr;
}

// Undoes what OnSelectionConfirmed did for a routed unit. Were the two handlers left in place, a
// later rally order meant for another unit would reach this one as well.
ContainerBase* Combat::OnRallyDeselected() {
    SendMenu(DISABLE_MENU_ITEM, unit_menu::Rally);
    UnregisterNamedHandler("UnitDeselected", RallyDeselectedEntry);
    UnregisterNamedHandler("Rally", RallyEntry);
    OnUnitDeselected();
    Container<short> self(static_cast<short>(GetUnitNum()));
    Post(LOGICAL_OBJECT_DESELECTED, &self);
    Container<short> here(static_cast<short>(GetLocation()));
    Post(DEHIGHLIGHT_REGION, &here);
    if (isTwoHex) {
        Container<short> second(secondRegion);
        Post(DEHIGHLIGHT_REGION, &second);
    }
    PostEvent(INVALIDATE_VIEW);
    return nullptr;
}

namespace {
ContainerBase* RestoreMoraleEntry(Component* c, BusMessage, ContainerBase*) {
    Combat* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    self->DoRestoreCohesion();
    return nullptr;
}
} // namespace

ContainerBase* Combat::OnSelectionConfirmed() {
    // A second confirmation must not subscribe the handlers again.
    if (isSelected) return nullptr;
    if (routCounter) {
        // A routed unit can only be rallied: it takes the rally order and lets go on deselection.
        isSelected = 1;
        Subscribe("Rally", RallyEntry);
        Subscribe("UnitDeselected", RallyDeselectedEntry);
        SendMenu(ENABLE_MENU_ITEM, unit_menu::Rally);
        return nullptr;
    }
    // The base class's answer is held and handed back at the end, after the status panes and the
    // menu have been brought up to date.
    ContainerBase* answer = VhUnit::OnSelectionConfirmed();
    if (Application* app = GetApplication()) {
        app->SetStatusText(StatusPane1Text().c_str(), 1);
        app->SetStatusText(StatusPane2Text().c_str(), 2);
    }
    // Restoring morale is offered only to a unit that has hits to lose, has not acted yet and was
    // not selected out of commands.
    if (cohesionHits && !hasActed && !selectedOutOfCommands) {
        Subscribe("UnitRestoreMorale", RestoreMoraleEntry);
        SendMenu(ENABLE_MENU_ITEM, unit_menu::RestoreMorale);
    }
    return answer;
}

// Also reached from OnRallyDeselected, thus by routed units that never subscribed to
// "UnitRestoreMorale".
ContainerBase* Combat::OnUnitDeselected() {
    UnregisterNamedHandler("UnitRestoreMorale", RestoreMoraleEntry);
    SendMenu(DISABLE_MENU_ITEM, unit_menu::RestoreMorale);
    return VhUnit::OnUnitDeselected();
}
