// Step costs and the cohesion hits of terrain and elevation, front/flank geometry, facing changes
// and their costs, and the searches that must end on a map without enemies.
#include "game/units/facing.h"
#include "tests/units/units_fixture.h"

#include <set>

namespace {

using units_testing::UnitsTest;

class MovementTest : public UnitsTest {
protected:
    void Shape(datagen::LandscapeDraft& d) override {
        for (int c = 0; c < 10; ++c)
            for (int r = 0; r < 8; ++r) d.SetElevation(static_cast<unsigned short>(c * 100 + r), 1);
        d.AddTerrain(303, 3);   // marsh
        d.AddTerrain(603, 1);   // woods and a major river
        d.AddTerrain(603, 4);
        d.AddTerrain(703, 2);   // rocky
        d.SetElevation(202, 2);
        d.SetElevation(201, 3);
        d.SetElevation(200, 5);
        d.AddEdge(404, 5, 14);  // a side that bars movement
        d.AddEdge(806, 2, 10);  // a berm and ditch
    }
    MediumInfantry* Infantry(std::uint16_t region, std::uint16_t formation = 1, std::uint16_t number = 1) {
        return Make<MediumInfantry>(MissileRecord(number, 0, region, 16, formation));
    }
    Artillery* Guns(std::uint16_t region, std::uint16_t number = 2) {
        return Make<Artillery>(MissileRecord(number, 0, region, 19, 1));
    }
    SupplyWagon* Wagon(std::uint16_t region, std::uint16_t number = 3) {
        CombatUnitData d;
        d.unitNumber = number;
        d.side = 0;
        d.region = region;
        d.facing = 3;
        d.movementAllowance = 6;
        d.troopQuality = 2;
        d.size = 1;
        d.landscape = map.get();
        return Make<SupplyWagon>(d);
    }
};

TEST_F(MovementTest, FacingArithmeticSkipsTheVertices) {
    EXPECT_EQ(facing::TurnFacing(4, true), 6);
    EXPECT_EQ(facing::TurnFacing(6, false), 4);
    EXPECT_EQ(facing::TurnFacing(8, true), 2);
    EXPECT_EQ(facing::TurnSide(2, true), 4);
    const facing::Turn toEight = facing::ShorterTurn(2, 8);
    EXPECT_EQ(toEight.sense, 1);
    EXPECT_EQ(toEight.steps, 1);
    const facing::Turn about = facing::ShorterTurn(2, 6);
    EXPECT_EQ(about.sense, 1) << "a tie turns anticlockwise";
    EXPECT_EQ(about.steps, 3);
}

TEST_F(MovementTest, CohesionHitsOfTerrainByClassAndFormation) {
    auto* column = Infantry(203, 0, 1);
    EXPECT_EQ(column->MovementCohesionHits(203, 303, 1), 0) << "infantry in column takes no movement hits";
    auto* line = Infantry(403, 1, 2);
    EXPECT_EQ(line->MovementCohesionHits(203, 303, 0), 1);
    auto* guns = Guns(503, 4);
    shell->Application().commentary.clear();
    EXPECT_EQ(guns->MovementCohesionHits(503, 603, 1), 2);
    shell->App().DrainTasks();
    ASSERT_EQ(shell->Application().commentary.size(), 1u);
    EXPECT_EQ(shell->Application().commentary[0],
              guns->GetCommentaryName() + " moved in woods for 1 hit and into a major river for 1 hit.");
    EXPECT_EQ(guns->MovementCohesionHits(503, 303, 0), 99) << "marsh is charged unchanged for artillery";
}

TEST_F(MovementTest, CohesionHitsOfElevation) {
    auto* line = Infantry(102);
    EXPECT_EQ(line->MovementCohesionHits(102, 202, 0), 1) << "up one level";
    EXPECT_EQ(line->MovementCohesionHits(202, 102, 0), 1) << "down one level";
    EXPECT_EQ(line->MovementCohesionHits(101, 201, 0), 1) << "up two levels, class 0";
    auto* guns = Guns(301);
    EXPECT_EQ(guns->MovementCohesionHits(101, 201, 0), 99);
    EXPECT_EQ(line->MovementCohesionHits(100, 200, 0), 0) << "four levels give no hits";
}

TEST_F(MovementTest, StepCostsAndProhibitedSteps) {
    auto* line = Infantry(102);
    auto* guns = Guns(301);
    auto* wagon = Wagon(702);
    EXPECT_GT(line->StepCost(102, 103), 0);
    EXPECT_EQ(guns->StepCost(101, 201), -1) << "two levels stop artillery";
    EXPECT_GT(line->StepCost(101, 201), 0) << "infantry climbs two levels";
    EXPECT_GT(line->StepCost(100, 200), 0) << "and four";
    EXPECT_EQ(guns->StepCost(102, 202), map->MovementCost(102, 202));
    EXPECT_EQ(wagon->StepCost(702, 703), -1) << "no wagon onto rocks";
    // Steps whose terrain would destroy the unit on the spot.
    EXPECT_EQ(wagon->StepCost(203, 303), -1) << "no wagon into marsh";
    EXPECT_EQ(guns->StepCost(203, 303), -1) << "no guns into marsh";
    EXPECT_GT(line->StepCost(203, 303), 0) << "infantry wades through";
    const std::uint16_t beyondBerm = map->GetNeighbour(806, 2);
    ASSERT_NE(beyondBerm, 0xFFFF);
    EXPECT_EQ(wagon->StepCost(806, beyondBerm), -1) << "no wagon across a berm and ditch";
    EXPECT_GT(guns->StepCost(806, beyondBerm), 0) << "guns cross it for 1 hit";
    EXPECT_EQ(line->StepCost(404, map->GetNeighbour(404, 5)), -1) << "a barring side";
}

struct WagonPlaceCase {
    const char* name;
    std::uint16_t wagon, target;
    std::uint16_t otherEnemy;  // 0: none
    bool hasPlace;
};

class WagonPlace : public MovementTest, public ::testing::WithParamInterface<WagonPlaceCase> {};

// A wagon in a group move or a hand-over keeps 4 hexes off its target and off any other enemy;
// with no such hex in reach it has no place, rather than the hex next to the enemy.
TEST_P(WagonPlace, KeepsFourHexesOffTheEnemy) {
    const WagonPlaceCase& c = GetParam();
    auto* wagon = Wagon(c.wagon);
    Make<MediumInfantry>(MissileRecord(20, 1, c.target));
    if (c.otherEnemy) Make<MediumInfantry>(MissileRecord(21, 1, c.otherEnemy));
    const std::int16_t place = wagon->BestDestinationAdjacent(c.target);
    if (!c.hasPlace) {
        EXPECT_EQ(place, -1);
        return;
    }
    ASSERT_NE(place, -1);
    EXPECT_GE(map->RegionDistance(static_cast<std::uint16_t>(place), c.target), 4);
    EXPECT_LT(map->RegionDistance(static_cast<std::uint16_t>(place), c.target), map->RegionDistance(c.wagon, c.target))
        << "the wagon still draws up toward a far enemy";
}

INSTANTIATE_TEST_SUITE_P(Layouts, WagonPlace,
                         ::testing::Values(WagonPlaceCase{"FarEnemyIsApproachedToFourHexes", 105, 905, 0, true},
                                           WagonPlaceCase{"EnemyWithinFourHexesLeavesNoPlace", 505, 805, 0, false},
                                           WagonPlaceCase{"AnotherEnemyNearThePlaceLeavesNone", 105, 905, 604, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MovementTest, FrontFlankAndRearOfAOneHexUnit) {
    auto* unit = Infantry(505);
    unit->RecomputeAllZones();
    List<short> expected;
    expected.AddTail(static_cast<short>(map->GetNeighbour(505, 2)));
    expected.AddTail(static_cast<short>(map->GetNeighbour(505, 4)));
    EXPECT_EQ(unit->GetFrontHexList(), expected);
    EXPECT_TRUE(unit->IsInFrontZone(static_cast<std::uint16_t>(map->GetNeighbour(505, 2)), 1));
    EXPECT_FALSE(unit->IsInFrontZone(static_cast<std::uint16_t>(map->GetNeighbour(505, 2)), 2));
    EXPECT_TRUE(unit->IsInRearZone(static_cast<std::uint16_t>(map->GetNeighbour(505, 6)), 1));
    unit->SetFacing(2);
    unit->RecomputeAllZones();
    EXPECT_TRUE(unit->IsOnFlank(map->GetNeighbour(505, 8), 1, 0));
    EXPECT_TRUE(unit->IsOnFlank(map->GetNeighbour(505, 4), 1, 2));
    EXPECT_FALSE(unit->IsOnFlank(map->GetNeighbour(505, 8), 1, 2));
    // A routed unit has no front hexes, so nothing is its threat hex.
    unit->ApplyCohesionHits(unit->GetTQ(), 0);
    EXPECT_TRUE(unit->GetFrontHexesAt(505).IsEmpty());
}

TEST_F(MovementTest, LegalDestinationsLieAheadWithinThePoints) {
    auto* unit = Infantry(203);
    List<short> legal;
    unit->FindLegalDestinations(legal, 0, 0);
    EXPECT_TRUE(legal.Contains(203));
    for (Item<short>* i = legal.Head(); i; i = i->next)
        EXPECT_GE(i->value / 100, 2) << "facing east, nothing lies west: " << i->value;
    VhUnit::SetBackwardMovement(1);
    unit->FindLegalDestinations(legal, 0, 0);
    VhUnit::SetBackwardMovement(0);
    for (Item<short>* i = legal.Head(); i; i = i->next) EXPECT_LE(i->value / 100, 2) << i->value;
}

// The toolbar's Backward Movement switch reaches the selected unit as its message: the range it
// offers turns to the hexes behind it, and ahead again at the second press.
TEST_F(MovementTest, TheBackwardMovementSwitchTurnsTheSelectedUnitsRange) {
    auto* unit = Infantry(203);
    unit->ResumeSelection();
    ASSERT_TRUE(unit->IsSelected());
    // The columns of the offered hexes other than the unit's own (the map's column is hex / 100).
    const auto columns = [&] {
        std::set<int> out;
        for (const Item<short>* i = unit->GetLegalDestinations().Head(); i; i = i->next)
            if (i->value != 203) out.insert(i->value / 100);
        return out;
    };
    ASSERT_FALSE(columns().empty());
    EXPECT_GE(*columns().begin(), 2) << "facing east, the range lies east";
    unit->PostNamedEvent("UnitBackwardMovement");
    shell->App().DrainTasks();
    ASSERT_FALSE(columns().empty());
    EXPECT_LE(*columns().rbegin(), 2) << "moving backward, it lies west";
    unit->PostNamedEvent("UnitBackwardMovement");
    shell->App().DrainTasks();
    ASSERT_FALSE(columns().empty());
    EXPECT_GE(*columns().begin(), 2) << "the second press turns it ahead again";
    VhUnit::SetBackwardMovement(0);
}

// A move may pass a leader or a battery of its own side but not end on it; a two-hex unit must
// not end with its other hex on it either. Every destination is a free hex that the unit takes
// as its first hex (its right-hand hex free) or as its second (its left-hand hex a free
// destination), wherever the leader or battery stands, for every facing and formation.
TEST_F(MovementTest, ATwoHexUnitEndsWithNeitherHexOnAUnitItMayPass) {
    int pruned = 0;
    for (const bool battery : {false, true}) {
        for (const std::uint32_t facing : {2u, 3u, 4u, 6u, 7u, 8u}) {
            for (const std::uint16_t formation : {0, 1}) {
                auto record = MissileRecord(1, 0, 404, 16, formation);
                record.facing = facing;
                record.twoHex = 1;
                auto* unit = Make<MediumInfantry>(record);
                const std::uint16_t first = unit->GetLocation(), second = unit->GetSecondRegion();
                List<short> open;
                unit->FindLegalDestinations(open, 0, 0);
                for (int c = 0; c < 10; ++c) {
                    for (int r = 0; r < 8; ++r) {
                        const auto at = static_cast<std::uint16_t>(c * 100 + r);
                        if (at == first || at == second) continue;
                        SCOPED_TRACE((battery ? "a battery at " : "a leader at ") + std::to_string(at) + ", facing " +
                                     std::to_string(facing) + (formation ? ", in line" : ", in column"));
                        VhUnit* blocker = nullptr;
                        if (battery) {
                            blocker = Guns(at, 2);
                        } else {
                            LeaderUnitData general;
                            general.unitNumber = 9;
                            general.side = 0;
                            general.region = at;
                            general.facing = 3;
                            general.commandRange = 4;
                            general.movementAllowance = 12;
                            general.landscape = map.get();
                            blocker = Make<Leader>(general, "Col. Ashby");
                        }
                        List<short> legal;
                        unit->FindLegalDestinations(legal, 0, 0);
                        const auto free = [&](std::uint16_t h) {
                            VhUnit* there = map->FirstUnitIn(h);
                            return h != 0xFFFF && (!there || there == unit);
                        };
                        for (const Item<short>* i = legal.Head(); i; i = i->next) {
                            const auto h = static_cast<std::uint16_t>(i->value);
                            if (h == first || h == second) continue;
                            EXPECT_TRUE(free(h)) << h;
                            const std::uint16_t left = unit->GetLeftRegion(h, 0);
                            EXPECT_TRUE(free(unit->GetRightRegion(h, 0)) || (free(left) && legal.Contains(static_cast<short>(left))))
                                << h << " puts the unit's other hex on the " << (battery ? "battery" : "leader");
                        }
                        for (const std::uint16_t beside : {unit->GetLeftRegion(at, 0), unit->GetRightRegion(at, 0)})
                            if (beside != 0xFFFF && open.Contains(static_cast<short>(beside)) && !legal.Contains(static_cast<short>(beside)))
                                ++pruned;
                        map->RemoveUnitFromRegion(blocker->GetUnitNum(), at);
                    }
                }
                map->RemoveUnitFromRegion(1, first);
                map->RemoveUnitFromRegion(1, second);
            }
        }
    }
    EXPECT_GT(pruned, 0) << "no placement put a hex beside the leader or battery among the destinations";

    // The hexes beside a leader stay where the unit can stand on them with its other hex free:
    // its left-hand hex as the second hex of the place on its left, its right-hand hex as the
    // first hex of the place on its right.
    auto record = MissileRecord(1, 0, 404, 16, 0);
    record.facing = 2;
    record.twoHex = 1;
    auto* unit = Make<MediumInfantry>(record);
    LeaderUnitData general;
    general.unitNumber = 9;
    general.side = 0;
    general.region = 204;
    general.facing = 3;
    general.commandRange = 4;
    general.movementAllowance = 12;
    general.landscape = map.get();
    Make<Leader>(general, "Col. Ashby");
    List<short> legal;
    unit->FindLegalDestinations(legal, 0, 0);
    EXPECT_FALSE(legal.Contains(204));
    ASSERT_EQ(unit->GetLeftRegion(204, 0), 103);
    ASSERT_EQ(unit->GetRightRegion(204, 0), 304);
    EXPECT_TRUE(legal.Contains(103));
    EXPECT_TRUE(legal.Contains(304));
}

TEST_F(MovementTest, FacingChangesCostTwoPointsAndNeverWrapThePoints) {
    auto* unit = Infantry(505);
    const int before = unit->GetMovementPoints();
    // The turn itself comes back through the referee's relay; here the charge is what counts.
    delete unit->RotateRight();
    EXPECT_EQ(unit->GetMovementPoints(), before - 2);
    EXPECT_EQ(unit->Rotate(2, 1), 2);
    EXPECT_EQ(unit->GetFacing(), 4u);
    EXPECT_EQ(unit->Rotate(1, 3), 2);
    EXPECT_EQ(unit->GetFacing(), 8u);
    unit->SetMovementPoints(1);
    delete unit->RotateLeft();
    EXPECT_EQ(unit->GetMovementPoints(), 0) << "a count of 1 less 2 is 0, not 65535";
    unit->SetMovementPoints(3);
    delete unit->VhUnit::OnAboutFace();
    EXPECT_EQ(unit->GetMovementPoints(), 0);
}

// A picture reads the facing a turn leaves as a DIRECTION: with the facing in any other payload
// its figures keep standing as they stood, though the turn is still answered.
TEST_F(MovementTest, EveryTurnTellsThePictureTheNewFacingAsADirection) {
    struct Case {
        const char* what;
        bool twoHex;
        bool undone;
        std::uint32_t command;
        std::vector<int> facings;
    };
    const std::vector<Case> cases = {
        {"a one-hex unit turns", false, false, CHANGE_UNIT_FACING, {4}},
        {"a two-hex unit wheels", true, false, CHANGE_UNIT_FACING, {4}},
        {"a one-hex unit's turn is undone", false, true, RegisterMessage("ChangeFacingNA"), {3}},
        {"a two-hex unit's wheel is undone", true, true, RegisterMessage("ChangeFacingNA"), {3}},
    };
    std::uint16_t number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VhUnit::ClearUndo();
        auto record = MissileRecord(number, 0, static_cast<std::uint16_t>(number == 1 ? 202 : number == 2 ? 206 : number == 3 ? 602 : 606));
        record.twoHex = c.twoHex ? 1 : 0;
        auto* unit = Make<MediumInfantry>(record);
        unit->PushUndo();
        EXPECT_EQ(unit->Rotate(2, 1), 2);
        shell->App().DrainTasks();
        ASSERT_EQ(unit->GetFacing(), 4u);
        if (c.undone) {
            shell->Display().commands.clear();
            UndoStruct last;
            ASSERT_TRUE(VhUnit::PopUndo(last));
            unit->Undo(last);
            shell->App().DrainTasks();
            EXPECT_EQ(unit->GetFacing(), 3u);
        }
        std::vector<int> facings;
        for (const LogicalCommandInfo& command : shell->Display().commands) {
            if (command.object != number || (command.command.Number() & 0x0FFFFFFFu) != c.command) continue;
            const DIRECTION* d = PayloadValue<DIRECTION>(command.data);
            facings.push_back(d ? static_cast<int>(*d) : -1);
        }
        EXPECT_EQ(facings, c.facings);
        shell->Display().commands.clear();
        ++number;
    }
}

TEST_F(MovementTest, ASecondOrderInATurnCostsOneMoraleHitOncePerActivation) {
    auto* unit = Infantry(505);
    unit->SetUsedThisTurn(1);
    delete unit->RotateRight();
    EXPECT_EQ(unit->GetPendingHits(), 1);
    delete unit->RotateRight();
    EXPECT_EQ(unit->GetPendingHits(), 1);
}

// A unit whose move was stopped in enemy contact resumes it after the OW segment that the stop
// opens; a move that cannot go on from there has to end, or every resumption would end in contact
// again and open another segment, for ever.
// A move whose straight line stops short (here in a hex the enemy battery threatens) weighs it
// against the best detour that stops the same way: the one with fewer cohesion hits is taken, and
// of two with as many, the longer, the straight line on a tie. The unit pays a hit on the steps
// each row names (its terrain costs none), so that the rows differ in that alone. From 501 to
// 701 the straight line runs by 602 and the detour by 601, three hexes each.
TEST_F(MovementTest, AStoppedMoveTakesTheWayOfFewestHitsTheStraightLineOnATie) {
    struct Hitter : MediumInfantry {
        using MediumInfantry::MediumInfantry;
        std::set<std::pair<int, int>> hitSteps;
        std::int16_t MovementCohesionHits(std::uint16_t from, std::uint16_t to, std::uint16_t) override {
            return hitSteps.count({from, to}) ? 1 : 0;
        }
    };
    struct Case {
        const char* name;
        std::set<std::pair<int, int>> hitSteps;
        std::vector<short> path;
    };
    const Case cases[] = {
        {"no hits either way: the straight line", {}, {501, 602, 701}},
        {"a hit on the straight line: the detour", {{501, 602}}, {501, 601, 701}},
        {"a hit on the detour: the straight line", {{501, 601}}, {501, 602, 701}},
        {"a hit on each: the straight line", {{602, 701}, {601, 701}}, {501, 602, 701}},
    };
    std::uint16_t number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* mover = Make<Hitter>(MissileRecord(number++, 0, 501));
        mover->hitSteps = c.hitSteps;
        auto* battery = Make<Artillery>(MissileRecord(number++, 1, 801, 19, 1));
        battery->SetFacing(7);
        battery->RecomputeAllZones();
        mover->RecomputeAllZones();
        List<short> path;
        const MovePathResult chosen = mover->ComputeMovePath(701, path, 1);
        EXPECT_EQ(chosen.outcome, 3u) << "the move stops in a threatened hex";
        std::vector<short> got;
        for (const Item<short>* i = path.Head(); i; i = i->next) got.push_back(i->value);
        EXPECT_EQ(got, c.path);
        EXPECT_EQ(chosen.finalHex, 701);
        mover->RemoveFromPlay();
        battery->RemoveFromPlay();
    }
}

TEST_F(MovementTest, AMoveThatCannotGoOnAfterAnOWSegmentEnds) {
    struct Mover : MediumInfantry {
        using MediumInfantry::MediumInfantry;
        void Aim(std::int16_t hex) { moveTarget = hex; }
    };
    auto* mover = Make<Mover>(MissileRecord(1, 0, 505));
    const std::uint16_t ahead = map->GetNeighbour(505, 2);
    // An enemy leader next to it keeps the unit in contact and never evades in its OW segment.
    LeaderUnitData general;
    general.unitNumber = 9;
    general.side = 1;
    general.region = ahead;
    general.facing = 7;
    general.commandRange = 4;
    general.movementAllowance = 12;
    general.landscape = map.get();
    Make<Leader>(general, "Gen. Tolliver");
    // A battery of its own side beside it: a move may pass through its hex but not end there.
    Make<Artillery>(MissileRecord(2, 0, map->GetNeighbour(505, 4), 19, 1));
    ASSERT_TRUE(map->IsInEnemyContact(505, 0, mover));
    // Stopped on its way to a hex it can reach only through the battery's, where a resumed move
    // does not pass.
    mover->Aim(706);
    struct Segments : Component {
        Mover* mover = nullptr;
        int begun = 0;
        Segments() : Component("Segments") {}
        void Connect() override { RegisterNamedHandler("BeginOWSegment", Begun); }
        static ContainerBase* Begun(Component* c, BusMessage, ContainerBase*) {
            auto* self = static_cast<Segments*>(c);
            // Past a handful the loop is for ever: end the move here so the test can fail.
            if (++self->begun > 5) self->mover->Aim(-1);
            return nullptr;
        }
    } segments;
    segments.mover = mover;
    segments.AttachToBus(&shell->Layer());
    mover->StartOWSegment();
    shell->App().DrainTasks();
    EXPECT_LE(segments.begun, 2);
    EXPECT_EQ(mover->GetLocation(), 505);
}

// Every move that promised to end in enemy contact ends with one "EndOWSegment" for the mover,
// whether its segment runs or the contact is gone by the time the move ends (the fire it draws on
// arrival routs or removes one side): the computer player waits for that end, and an activation
// waiting for a segment that never begins never ends.
TEST_F(MovementTest, AMoveThatPromisedASegmentEndsOneWhateverItFindsAtItsEnd) {
    enum class OnArrival { Nothing, EnemyLeaves, MoverRemoved };
    struct Watch : Component {
        VhUnit* mover = nullptr;
        VhUnit* enemy = nullptr;
        OnArrival onArrival = OnArrival::Nothing;
        std::vector<std::uint16_t> effects;
        Watch() : Component("Watch") {}
        void Connect() override {
            RegisterNamedHandler("EndOWSegment", Ended);
            RegisterNamedHandler("EntryReactionFire", Arrived);
        }
        static ContainerBase* Ended(Component* c, BusMessage, ContainerBase* p) {
            auto* self = static_cast<Watch*>(c);
            if (const auto* e = PayloadValue<EndOWStruct>(p); e && e->value == self->mover->GetUnitNum()) self->effects.push_back(e->word);
            return nullptr;
        }
        static ContainerBase* Arrived(Component* c, BusMessage, ContainerBase*) {
            auto* self = static_cast<Watch*>(c);
            if (self->onArrival == OnArrival::EnemyLeaves) self->enemy->RemoveFromPlay();
            if (self->onArrival == OnArrival::MoverRemoved) self->mover->RemoveFromPlay();
            self->onArrival = OnArrival::Nothing;
            return nullptr;
        }
    };
    struct Case {
        const char* name;
        bool enemyBeside;
        OnArrival onArrival;
        std::int16_t promise;  // what the move order answers
        std::size_t ends;      // the mover's "EndOWSegment"s
        int effect;            // their effect, -1 whatever the segment found
    };
    const Case cases[] = {
        {"the battery stays: the segment that asks it ends it", true, OnArrival::Nothing, 1, 1, -1},
        {"the battery is gone when the move ends", true, OnArrival::EnemyLeaves, 1, 1, 0},
        {"the mover is removed when its move ends", true, OnArrival::MoverRemoved, 1, 1, -1},
        {"no enemy near the way: no segment is promised or ended", false, OnArrival::Nothing, 2, 0, -1},
    };
    map->AttachToBus(&shell->Layer());
    std::uint16_t number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The enemy battery beside the way stops the move in contact, short of the target.
        const std::uint16_t from = 501, target = 800, enemyHex = 801;
        auto* mover = Infantry(from, 1, number++);
        Artillery* enemy = c.enemyBeside ? Make<Artillery>(MissileRecord(number++, 1, enemyHex, 19, 1)) : nullptr;
        if (enemy) enemy->RecomputeAllZones();
        mover->RecomputeAllZones();
        Watch watch;
        watch.mover = mover;
        watch.enemy = enemy;
        watch.onArrival = c.onArrival;
        watch.AttachToBus(&shell->Layer());
        ASSERT_EQ(mover->MoveToHex(target), c.promise);
        shell->App().DrainTasks();
        EXPECT_EQ(watch.effects.size(), c.ends);
        if (c.effect >= 0) {
            for (std::uint16_t e : watch.effects) EXPECT_EQ(e, c.effect) << "a segment that never ran stopped nothing";
        }
        watch.DetachFromBus();
        // Off the map, so that the next case's units meet none of these.
        for (VhUnit* u : {static_cast<VhUnit*>(mover), static_cast<VhUnit*>(enemy)})
            if (u && !u->IsRemoved()) u->RemoveFromPlay();
    }
    map->DetachFromBus();
}

// From every hex of the map, the nearest enemy is the first one met on the nearest ring that
// holds any, rings listed as the map's fill lists them: where two enemies stand equally far, the
// fill's order decides.
TEST_F(MovementTest, NearestEnemyIsTheFirstOfTheFillsNearestRing) {
    auto* unit = Infantry(505);
    const std::set<int> enemies{102, 307, 708, 600, 405};
    std::uint16_t number = 20;
    for (int e : enemies) Make<MediumInfantry>(MissileRecord(number++, 1, static_cast<std::uint16_t>(e)));
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 8; ++r) {
            const auto from = static_cast<std::uint16_t>(c * 100 + r);
            int expected = -1;
            for (std::int16_t k = 1; k < 20 && expected == -1; ++k) {
                List<short> ring;
                map->FindRegionsAtRange(ring, from, k, nullptr, 0);
                for (const Item<short>* i = ring.Head(); i && expected == -1; i = i->next)
                    if (i->value != from && enemies.count(i->value)) expected = i->value;
            }
            EXPECT_EQ(unit->FindNearestEnemy(static_cast<std::int16_t>(from)), expected) << "from " << from;
        }
}

TEST_F(MovementTest, SearchesEndOnAMapWithoutEnemies) {
    auto* unit = Infantry(505);
    EXPECT_EQ(unit->NearestEnemyRegion(), -1);
    EXPECT_EQ(unit->FindNearestEnemy(-1), -1);
    EXPECT_EQ(unit->TurnTowardNearestEnemy(), 0);
    EXPECT_EQ(unit->FindNearestEnemyAhead(), -1);
    auto* enemy = Make<MediumInfantry>(MissileRecord(9, 1, 705));
    EXPECT_EQ(unit->NearestEnemyRegion(), 705);
    EXPECT_EQ(unit->FindNearestEnemy(-1), 705);
    EXPECT_NE(enemy, nullptr);
}

TEST_F(MovementTest, QueriesOfTheUnitBase) {
    auto* unit = Infantry(505);
    EXPECT_EQ(unit->Query(4), unit->GetMovementAllowance());
    EXPECT_EQ(unit->Query(10), 505);
    EXPECT_EQ(unit->Query(12), 3);
    EXPECT_EQ(unit->Query(20), 1);
    EXPECT_EQ(unit->Query(7), 2) << "the missile unit answers its range";
    EXPECT_EQ(unit->VhUnit::Query(7), -1);
}

} // namespace
