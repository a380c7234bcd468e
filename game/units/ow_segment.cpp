// The OW segment of combat units: which enemies next to a unit that ended its move may evade,
// the morale checks on both sides, the hits for evading, and what the mover does with each
// answer. Candidates are asked one at a time; the segment ends with "EndOWSegment".
#include "game/units/combat.h"

#include "game/logic/game_random.h"
#include "game/units/leader.h"

namespace {
// The range is closed at both ends: kinds 8 and 12 count as cavalry, 7 and 13 do not.
bool IsCavalryKind(int kind) { return kind >= 8 && kind <= 12; }
} // namespace

// Gathers the enemies one hex away that may evade, then puts the question to the first of them.
// OnOWResolved asks the others as the answers come in, and with nobody to ask "EndOWSegment" is
// posted here at once.
std::int16_t Combat::BeginOWSegment() {
    // A unit that asks for a segment twice before the first begins (a turn into contact, then its
    // move's end in contact) is sent "BeginOWSegment" twice, and the second can arrive while the
    // first is gathering its candidates: a leader's evasion sends and waits, and waiting delivers
    // what is queued. Begun again there, the segment would ask its candidates twice and wait for
    // a second answer from a hex the first answer's evader has left, for ever.
    if (beginningOWSegment) return 0;
    // Holds the flag up until the function is left by whatever path. It is built after the early
    // return above, so a nested call cannot lower the flag of the call still gathering.
    struct Beginning {
        bool& flag;
        explicit Beginning(bool& f) : flag(f) { flag = true; }
        ~Beginning() { flag = false; }
    } beginning(beginningOWSegment);
    owStopped = 0;
    pendingOWResolutions.Clear();
    // Hexes evaded from count for this segment only; the next segment starts with none.
    evadedFrom.Clear();
    UnsubscribeBeginOWSegment();
    if (isSelected) {
        SubscribeEndOWSegment();
        UnsubscribeSelectionClicks();
        Container<List<short>> old(legalDestinations);
        Post(DEHIGHLIGHT_REGION, &old);
        PostEvent(INVALIDATE_VIEW);
        for (std::uint16_t menuId : {220, 221, 195, 196, 213, 214, 219, 225}) SendMenu(DISABLE_MENU_ITEM, menuId);
    }
    owCandidates.clear();
    // Forget the candidate asked last in the previous segment: no unit, and 0xFFFF for no hex.
    owAsked = OWCandidate{OWStruct(), nullptr, 0xFFFF};
    if (landscape && GetLocation() != 0xFFFF) {
        List<short> ring;
        landscape->FindRegionsAtRange(ring, GetLocation(), 1, nullptr, 0);
        for (Item<short>* i = ring.Head(); i; i = i->next) {
            const auto h = static_cast<std::uint16_t>(i->value);
            if (h == GetLocation()) continue;
            VhUnit* x = landscape->FirstUnitIn(h);
            if (!x || !x->IsHostileTo(side)) continue;
            // An enemy leader is dealt with on the spot through its own check and never joins the
            // queue of candidates.
            if (Leader* leader = AsLeader(x)) {
                leader->CheckCasualtyEvading(GetLocation(), GetSecondRegion());
                continue;
            }
            Combat* c = AsCombat(x);
            if (!c || c->IsRouted()) continue;
            // A unit on two hexes beside the mover is one candidate, asked once.
            bool gathered = false;
            for (const OWCandidate& o : owCandidates) gathered = gathered || o.unit == c;
            if (gathered) continue;
            const int k = c->GetUnitKind(), m = static_cast<int>(unitKind);
            // Who may evade whom: a supply wagon from anything but another wagon, cavalry from
            // infantry or from a dismounted CavalryKind mover, artillery from either InfantryKind
            // or CavalryKind.
            const bool kindFits = (k == SupplyWagonKind && m != SupplyWagonKind) || (IsCavalryKind(k) && m == InfantryKind) ||
                                  (IsCavalryKind(k) && m == CavalryKind && !IsMounted()) ||
                                  (k == ArtilleryKind && (m == InfantryKind || m == CavalryKind));
            if (!kindFits) continue;
            // A candidate already held in the front hexes of another hostile combat unit may not
            // evade. The mover itself is left out of this test, or its own contact could pin the
            // unit it is about to ask.
            bool engaged = false;
            for (int d : {1, 2, 4, 5, 6, 8}) {
                const std::uint16_t n = landscape->GetNeighbour(h, d);
                ListIterator<VhUnit*> it(&landscape->GetUnitsInRegion(n), 0);
                VhUnit* y = nullptr;
                while (!engaged && it.Next(y)) engaged = y != this && y->IsCombatUnit() && y->IsHostileTo(c->GetSide()) && y->IsInFrontHexes(h);
                if (engaged) break;
            }
            if (engaged) continue;
            OWStruct record;
            // OnUnitOW reads the mover's two hexes back from the fields leader and side, whatever
            // those names suggest.
            record.Set(c->GetUnitNum(), GetLocation(), GetSecondRegion(), 2);
            owCandidates.push_back(OWCandidate{record, c, h});
            pendingOWResolutions.AddTail(static_cast<short>(h));
        }
    }
    // Subscribe before the first question goes out, so that its answer finds the mover listening.
    SubscribeOWResolved();
    if (!AskNextOWCandidate()) {
        SubscribeEndOWSegment();
        Container<EndOWStruct> end(EndOWStruct(1, GetUnitNum()));
        PostNamed("EndOWSegment", &end);
    }
    return 0;
}

// The candidate's side of the question. Each path for the unit addressed either posts "OWResolved"
// with 0, meaning it stands, or hands the question to the base class once the morale check allows
// evasion. A path that did neither would leave the mover waiting.
ContainerBase* Combat::OnUnitOW(const OWStruct& threat) {
    if (threat.unit != GetUnitNum()) return nullptr;
    if (isRemoved) {
        // Out of play since it was gathered: it neither evades nor stands in the way, but the
        // segment still waits for its word.
        Container<ResolveOWStruct> gone(ResolveOWStruct(0, GetLocation()));
        PostNamed("OWResolved", &gone);
        return nullptr;
    }
    // Kept because EvadeReaction runs later, without the request at hand, and takes the threat's
    // hexes from here.
    owThreat = threat.leader;
    owThreatSecond = threat.side;
    Container<ResolveOWStruct> stood(ResolveOWStruct(0, GetLocation()));
    VhUnit* mover = landscape ? landscape->FirstUnitIn(threat.leader) : nullptr;
    const Combat* moverCombat = AsCombat(mover);
    if (IsCavalryKind(static_cast<int>(unitKind)) && moverCombat && moverCombat->GetUnitKind() == ElephantKind) {
        const int d = GameRandom() % 10;
        int hits = MoraleExcess(static_cast<std::int16_t>(d)) - troopQuality;
        // Being approached by elephants costs cavalry at least one hit: a result of -2 or 0 is
        // raised to 1.
        if (hits < 1) hits = 1;
        Container<std::string> text(GetCommentaryName() + " takes " + std::to_string(hits) + " " + (hits < 2 ? "hit" : "hits") +
                                    " for being approached by an elephant unit.");
        PostNamed("AddCommentary", &text);
        // When TQHit reports true the unit gets no chance to evade, yet the segment still receives
        // its answer.
        if (TQHit(static_cast<std::int16_t>(hits), 0)) {
            PostNamed("OWResolved", &stood);
            return nullptr;
        }
    }
    // Pending hits count as well as those already taken. With troop quality 6 a unit carrying 3
    // hits may still try, since 3 < 4, while one with 4 stands without a roll.
    if (cohesionHits + pendingHits < troopQuality - 2) {
        const int d = GameRandom() % 10;
        if (MoraleExcess(static_cast<std::int16_t>(d)) == 0) return VhUnit::OnUnitOW(threat);
    }
    PostNamed("OWResolved", &stood);
    return nullptr;
}

// Fills route with the way out and returns 1, or returns 0 when the unit must stand. The route may
// hold a single hex after a 0, so callers go by the return value.
int Combat::ChooseEvasion(std::uint16_t hex1, std::uint16_t hex2, List<short>& route) {
    route.Clear();
    if (!landscape || GetLocation() == 0xFFFF) return 0;
    // A direction of 0 means that hex gives no bearing; the mover's second hex is then tried, if
    // it has one.
    int threat = landscape->DirectionToRegion(GetLocation(), hex1);
    if (!threat && hex2 != 0xFFFF) threat = landscape->DirectionToRegion(GetLocation(), hex2);
    if (!threat) return 0;
    if (landscape->RegionHasFeature(GetLocation(), 4) || landscape->RegionHasFeature(GetLocation(), 5)) return 0;
    List<DIRECTION> dirs;
    // The search may only head away from the threat: direction 1 leaves the three southern ways,
    // direction 5 the three northern ones. Directions 3 and 7 have no case and end in no evasion.
    switch (threat) {
    case 1: dirs.AddTail(SouthWest), dirs.AddTail(SouthEast), dirs.AddTail(South); break;
    case 2: dirs.AddTail(SouthWest), dirs.AddTail(NorthWest), dirs.AddTail(South); break;
    case 4: dirs.AddTail(SouthWest), dirs.AddTail(NorthWest), dirs.AddTail(North); break;
    case 5: dirs.AddTail(NorthWest), dirs.AddTail(NorthEast), dirs.AddTail(North); break;
    case 6: dirs.AddTail(SouthEast), dirs.AddTail(NorthEast), dirs.AddTail(North); break;
    case 8: dirs.AddTail(NorthEast), dirs.AddTail(SouthEast), dirs.AddTail(South); break;
    default: return 0;
    }
    // The flag is up during the search and then put back to its earlier value, not to 0, because
    // EvadeFrom has already raised it and still needs it for the move.
    const std::uint16_t wasEvading = isEvading;
    isEvading = 1;
    List<short> area;
    List<List<short>> routes;
    landscape->FindRegionsInRange(area, dirs, GetLocation(), 2, 1, GetStepCostCallback(), &routes, nullptr, 0);
    isEvading = wasEvading;
    // Only routes of the greatest length compete; a shorter one is passed over even if it ends
    // farther from the enemy.
    int longest = 0;
    for (Item<List<short>>* r = routes.Head(); r; r = r->next)
        if (r->value.Count() > longest) longest = r->value.Count();
    int bestScore = -1;
    bool leaderMark = false;
    for (Item<List<short>>* r = routes.Head(); r; r = r->next) {
        if (r->value.Count() != longest) continue;
        short end = -1;
        r->value.PeekTail(end);
        List<short> around;
        landscape->FindRegionsWithinRange(around, static_cast<std::uint16_t>(end), 3, nullptr, 0);
        // The score is the distance from the route's end to the nearest enemy, capped at 3 when
        // none is closer.
        int score = 3;
        bool mark = false;
        for (Item<short>* h = around.Head(); h; h = h->next) {
            VhUnit* x = landscape->FirstUnitIn(static_cast<std::uint16_t>(h->value));
            if (!x || !x->IsHostileTo(side) || x == this) continue;
            const int d = landscape->RegionDistance(static_cast<std::uint16_t>(end), static_cast<std::uint16_t>(h->value));
            // Equality counts, so a leader at exactly 3 hexes, or level with the nearest enemy so
            // far, is noticed too.
            if (d <= score) {
                score = d;
                if (x->IsLeader()) mark = true;
            }
        }
        // On a tie the later route wins: scores of 2, 3 and 3 leave the third route chosen.
        if (score >= bestScore) {
            bestScore = score;
            route = r->value;
            if (mark) leaderMark = true;
        }
    }
    // The best score is the highest one, so 1 means that no longest route gets more than one hex
    // clear of an enemy. With the leader mark set as well, the unit stays.
    if (bestScore == 1 && leaderMark) {
        route.Clear();
        return 0;
    }
    return route.Count() > 1 ? 1 : 0;
}

// Gives 0, 1 or 2: one for the listed kinds, or for a threat from rear or flank, and one more for
// a failed morale roll. Skirmishers are spared the flank hit but not the rear one. EvadeFrom's
// text relies on 2 being the most.
std::int16_t Combat::EvasionHits(std::uint16_t threatHex) {
    int base = 0;
    const int k = static_cast<int>(unitKind);
    if (k == 2 || k == 3 || k == 5 || k == 6 || k == 14) base = 1;
    else if (rearZone.Contains(static_cast<short>(threatHex)) || (flankHexes.Contains(static_cast<short>(threatHex)) && k != SkirmisherKind))
        base = 1;
    const int d = GameRandom() % 10;
    if (MoraleExcess(static_cast<std::int16_t>(d)) != 0) ++base;
    return static_cast<std::int16_t>(base);
}

void Combat::EvadeReaction() {
    // The threat is the mover whose OW segment asked this unit: the hexes come with the request.
    EvadeFrom(owThreat, owThreatSecond);
}

int Combat::EvadeFrom(std::uint16_t threatHex, std::uint16_t threatSecond) {
    // Remembered before Move, because both answers must name the hex the mover knows the unit by,
    // not the one it went to.
    const std::uint16_t from = GetLocation();
    isEvading = 1;
    List<short> route;
    if (!ChooseEvasion(threatHex, threatSecond, route)) {
        Container<ResolveOWStruct> stood(ResolveOWStruct(0, from));
        PostNamed("OWResolved", &stood);
        isEvading = 0;
        return 0;
    }
    // Worked out while the unit still stands where the threat met it, as rear and flank are judged
    // from there.
    const std::int16_t hits = EvasionHits(threatHex);
    Move(route, RegisterMessage("OWMovementDone"), new Container<short>(static_cast<short>(GetUnitNum())));
    if (hits > 0) {
        TQHit(hits, 0);
        Container<std::string> text(GetCommentaryName() + " takes" + (hits == 1 ? " one morale hit for evading." : " two morale hits for evading."));
        PostNamed("AddCommentary", &text);
    }
    Container<ResolveOWStruct> evaded(ResolveOWStruct(1, from));
    PostNamed("OWResolved", &evaded);
    isEvading = 0;
    return 1;
}

// The mover's side of an answer. A defender that stood (0) gives the mover a morale roll for a
// change of formation; one that evaded (1) has its old hex noted once, for OnEndOWSegment. Either
// way the next candidate is asked last.
ContainerBase* Combat::OnOWResolved(const ResolveOWStruct& result) {
    if (result.first == 0) {
        const int d = GameRandom() % 10;
        if (MoraleExcess(static_cast<std::int16_t>(d)) == 0) {
            Container<short> here(static_cast<short>(GetLocation()));
            delete SendNamed("AttemptChangeFormation", &here);
        }
    } else if (!evadedFrom.Contains(static_cast<short>(result.second))) {
        evadedFrom.AddTail(static_cast<short>(result.second));
    }
    VhUnit::OnOWResolved(result);
    AskNextOWCandidate();
    return nullptr;
}

bool Combat::AskNextOWCandidate() {
    if (owCandidates.empty()) return false;
    owAsked = owCandidates.front();
    // Taken off the queue before anything is sent, so an answer that arrives during the calls
    // below moves on to the next candidate instead of repeating this one.
    owCandidates.pop_front();
    Container<short> centre(static_cast<short>(GetLocation()));
    delete SendNamed("Center On Region", &centre);
    Container<OWStruct> ask(owAsked.question);
    PostNamed("ResolveOW", &ask);
    return true;
}

ContainerBase* Combat::OnEndOWSegment(const EndOWStruct& flag) {
    // The target is a hex, with -1 for none. If its defender evaded from there, the planned attack
    // is dropped.
    if (attackTarget != -1 && evadedFrom.Contains(attackTarget)) attackTarget = -1;
    SendMenu(ENABLE_MENU_ITEM, unit_menu::ViewDetails);
    if (isSelected) SubscribeFlyby();
    return VhUnit::OnEndOWSegment(flag);
}
