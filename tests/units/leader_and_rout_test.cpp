// Leaders counting their commands, facing their group and evading; the OW segment of a mover;
// the route of a routing unit.
#include "game/logic/game_random.h"
#include "tests/units/units_fixture.h"

#include <functional>

namespace {

using units_testing::UnitsTest;

class Listener : public Component {
public:
    Listener() : Component("Listener") {}
    void Connect() override {
        RegisterNamedHandler("ChangeFacing", Facing);
        RegisterNamedHandler("OWResolved", Resolved);
    }
    std::vector<ChangeFacingStruct> turns;
    std::vector<ResolveOWStruct> resolved;

private:
    static ContainerBase* Facing(Component* c, BusMessage, ContainerBase* p) {
        if (const auto* r = PayloadValue<ChangeFacingStruct>(p)) dynamic_cast<Listener*>(c)->turns.push_back(*r);
        return nullptr;
    }
    static ContainerBase* Resolved(Component* c, BusMessage, ContainerBase* p) {
        if (const auto* r = PayloadValue<ResolveOWStruct>(p)) dynamic_cast<Listener*>(c)->resolved.push_back(*r);
        return nullptr;
    }
};

class LeaderTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        listener = std::make_unique<Listener>();
        listener->AttachToBus(&shell->Layer());
    }
    void TearDown() override {
        ClearGameRandomScript();
        listener.reset();
        UnitsTest::TearDown();
    }
    Leader* MakeLeader(std::uint16_t number, std::uint16_t region, std::uint16_t commands, std::uint16_t range = 4,
                       std::uint16_t movement = 12) {
        LeaderUnitData d;
        d.unitNumber = number;
        d.side = 0;
        d.region = region;
        d.facing = 3;
        d.commands = commands;
        d.commandRange = range;
        d.movementAllowance = movement;
        d.landscape = map.get();
        return Make<Leader>(d, "Gen. Test");
    }
    std::unique_ptr<Listener> listener;
};

TEST_F(LeaderTest, OrdersCountOnceInARowAndNeverPastTheCommands) {
    Leader* leader = MakeLeader(50, 505, 3);
    leader->NoteOrder(50); // its own move: 1
    EXPECT_EQ(leader->GetCommandsUsed(), 1);
    leader->NoteOrder(50);
    EXPECT_EQ(leader->GetCommandsUsed(), 1) << "a second order to the same unit in a row is free";
    leader->NoteOrder(7); // a unit it does not command: 2, but only 2 are left
    EXPECT_EQ(leader->GetCommandsUsed(), 3);
    EXPECT_TRUE(leader->AreCommandsExhausted());
    leader->NoteOrder(8);
    EXPECT_EQ(leader->GetCommandsUsed(), 3);
    EXPECT_EQ(leader->Query(19), 0);
}

TEST_F(LeaderTest, CommandsLeftFromAnUndoRecordNeverWrap) {
    Leader* leader = MakeLeader(50, 505, 3);
    leader->SetCommandsLeft(5);
    EXPECT_EQ(leader->GetCommandsUsed(), 0);
    leader->SetCommandsLeft(-1);
    EXPECT_EQ(leader->GetCommandsUsed(), 3);
    leader->SetCommandsLeft(2);
    EXPECT_EQ(leader->GetCommandsUsed(), 1);
    leader->Wound(1);
    leader->Wound(5);
    EXPECT_EQ(leader->GetCommands(), 0);
    EXPECT_EQ(leader->GetCommandRange(), 0);
    EXPECT_EQ(leader->GetCommandsUsed(), 0);
}

TEST_F(LeaderTest, TheLeaderFacesAsMostOfItsGroup) {
    Leader* leader = MakeLeader(50, 505, 3);
    Group group;
    group.SetLeader(leader);
    const std::uint32_t facings[] = {2, 2, 4, 4};
    std::uint16_t number = 1;
    for (std::uint32_t f : facings) {
        auto record = MissileRecord(number, 0, static_cast<std::uint16_t>(300 + number));
        record.facing = f;
        auto* u = Make<MediumInfantry>(record);
        group.AddUnit(u);
        ++number;
    }
    leader->SetGroup(&group);
    leader->FaceGroup();
    ASSERT_EQ(listener->turns.size(), 1u);
    EXPECT_EQ(listener->turns[0].facing, 2) << "ties go to the lowest facing";
    EXPECT_EQ(listener->turns[0].turn, 1);
    EXPECT_EQ(listener->turns[0].mode, 1);
    leader->SetGroup(nullptr);
}

TEST_F(LeaderTest, CommandRangeZeroIsTheLeadersOwnHex) {
    Leader* leader = MakeLeader(50, 505, 3, 0);
    List<short> range;
    leader->ComputeCommandRange(range);
    ASSERT_EQ(range.Count(), 1);
    EXPECT_TRUE(leader->IsInCommandRange(505));
    EXPECT_FALSE(leader->IsInCommandRange(506));
    Leader* wide = MakeLeader(51, 202, 3, 2);
    wide->ComputeCommandRange(range);
    EXPECT_TRUE(range.Contains(203));
}

// A record may hold any word for the range (a scenario's, a wounded leader's saved one): past the
// largest signed word it must reach as far as the largest does, not wrap round to nothing.
TEST_F(LeaderTest, AnyCommandRangeARecordHoldsReachesAtLeastAsFarAsASmallerOne) {
    List<short> small;
    MakeLeader(50, 202, 3, 2)->ComputeCommandRange(small);
    ASSERT_TRUE(small.Contains(203));
    std::uint16_t number = 51;
    for (std::uint16_t range : {std::uint16_t{0x7FFF}, std::uint16_t{0x8000}, std::uint16_t{0xFFFF}}) {
        List<short> reached;
        MakeLeader(number++, 202, 3, range)->ComputeCommandRange(reached);
        for (Item<short>* i = small.Head(); i; i = i->next) EXPECT_TRUE(reached.Contains(i->value)) << range;
        EXPECT_GT(reached.Count(), small.Count()) << range;
    }
}

// What a range search learns about a hex holds for that search only: an enemy that arrives after
// one leader's range was drawn must close the hex to the next leader's.
TEST_F(LeaderTest, ACommandRangeSeesTheMapAsItIsNow) {
    List<short> before;
    MakeLeader(50, 202, 3, 2)->ComputeCommandRange(before);
    ASSERT_TRUE(before.Contains(204));
    Make<MediumInfantry>(MissileRecord(60, 1, 204));
    List<short> after;
    MakeLeader(51, 202, 3, 2)->ComputeCommandRange(after);
    EXPECT_FALSE(after.Contains(204));
    EXPECT_LT(after.Count(), before.Count());
}

// Every unit receives its own "LegalUnits" record, though the copies share one until a receiver
// changes its own: a change must never show in the sender's record or in another receiver's.
TEST(LegalUnitsPayload, ACopyChangedByOneReceiverLeavesTheOthersAlone) {
    LegalUnitsInfo legal;
    legal.leader = 50;
    legal.side = 1;
    for (short r : {202, 203, 302}) legal.regions.AddTail(r);
    Container<LegalUnitsInfo> sent(legal);
    std::unique_ptr<ContainerBase> first(sent.Clone()), second(first->Clone());

    LegalUnitsInfo* changed = PayloadValue<LegalUnitsInfo>(first.get());
    ASSERT_NE(changed, nullptr);
    changed->regions.AddTail(909);
    changed->leader = 7;

    for (const ContainerBase* other : {static_cast<const ContainerBase*>(&sent), static_cast<const ContainerBase*>(second.get())}) {
        const LegalUnitsInfo* seen = PayloadValue<LegalUnitsInfo>(other);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->leader, 50);
        EXPECT_EQ(seen->regions.Count(), 3);
        EXPECT_FALSE(seen->regions.Contains(909));
    }
    LegalUnitsInfo out;
    dynamic_cast<Container<LegalUnitsInfo>*>(first.get())->Get(out);
    EXPECT_EQ(out.leader, 7);
    EXPECT_TRUE(out.regions.Contains(909));
    EXPECT_EQ(first->TypeName(), sent.TypeName());
}

TEST_F(LeaderTest, ALeaderThatCannotRideAwayIsNoLongerEvading) {
    Leader* slow = MakeLeader(50, 505, 3, 4, 3);
    auto* enemy = Make<MediumInfantry>(MissileRecord(9, 1, map->GetNeighbour(505, 4)));
    EXPECT_EQ(slow->CheckCasualtyEvading(enemy->GetLocation(), 0xFFFF), 0);
    EXPECT_FALSE(slow->IsEvading());
    shell->App().DrainTasks();
    ASSERT_FALSE(listener->resolved.empty());
    EXPECT_EQ(listener->resolved.back().first, 0);
    EXPECT_EQ(listener->resolved.back().second, 505);
}

TEST_F(LeaderTest, EvadedFromHexesLastOneSegment) {
    // The battlefield plays the moves here: it hears "UnitMovement" on the layer's bus.
    map->AttachToBus(&shell->Layer());
    auto* mover = Make<MediumInfantry>(MissileRecord(1, 0, 505));
    const std::uint16_t cavalryHex = map->GetNeighbour(505, 2);
    auto* cavalry = Make<LightCav>(MissileRecord(9, 1, cavalryHex, 12, 1));
    mover->RecomputeAllZones();
    cavalry->RecomputeAllZones();
    // The candidate passes its morale check and rides off; its evasion costs no hit.
    ScriptGameRandom({0, 9, 0});
    mover->BeginOWSegment();
    shell->App().DrainTasks();
    EXPECT_TRUE(mover->GetEvadedFrom().Contains(static_cast<short>(cavalryHex)));
    EXPECT_NE(cavalry->GetLocation(), cavalryHex);
    // The next segment starts with none.
    mover->BeginOWSegment();
    shell->App().DrainTasks();
    EXPECT_TRUE(mover->GetEvadedFrom().IsEmpty());
    map->DetachFromBus();
}

// Asks for the mover's OW segment twice inside one dispatch, as a turn into contact and then the
// move's end in contact do, and counts what the segment asks and how it ends.
class SegmentWatch : public Component {
public:
    explicit SegmentWatch(VhUnit* mover_) : Component("SegmentWatch"), mover(mover_) {}
    void Connect() override {
        RegisterNamedHandler("AskTwice", AskTwice);
        RegisterNamedHandler("ResolveOW", Asked);
        RegisterNamedHandler("EndOWSegment", Ended);
    }
    std::vector<std::uint16_t> asked;  // the candidates, as often as they were asked
    int ends = 0;
    std::function<void(std::uint16_t)> onAsked;  // what befalls a candidate as its question travels

private:
    static ContainerBase* AskTwice(Component* c, BusMessage, ContainerBase*) {
        auto* self = dynamic_cast<SegmentWatch*>(c);
        self->mover->StartOWSegment();
        self->mover->StartOWSegment();
        return nullptr;
    }
    static ContainerBase* Asked(Component* c, BusMessage, ContainerBase* p) {
        auto* self = dynamic_cast<SegmentWatch*>(c);
        if (const auto* r = PayloadValue<OWStruct>(p)) {
            self->asked.push_back(r->unit);
            if (self->onAsked) self->onAsked(r->unit);
        }
        return nullptr;
    }
    static ContainerBase* Ended(Component* c, BusMessage, ContainerBase* p) {
        auto* self = dynamic_cast<SegmentWatch*>(c);
        if (const auto* r = PayloadValue<EndOWStruct>(p); r && r->value == self->mover->GetUnitNum()) ++self->ends;
        return nullptr;
    }
    VhUnit* mover;
};

// The second request arrives while the first segment gathers its candidates: the enemy leader
// beside the mover rides off, and his move waits on the bus, which delivers what is queued. Begun
// again there, the segment asked the cavalry twice and, once it had ridden off, waited for a
// second answer from the hex it had left: the segment never ended, and neither did the
// computer player's activation that waited for it.
TEST_F(LeaderTest, ASegmentAskedForTwiceBeginsOnceWhileALeaderRidesOff) {
    map->AttachToBus(&shell->Layer());
    auto* mover = Make<MediumInfantry>(MissileRecord(1, 0, 505));
    const std::uint16_t cavalryHex = map->GetNeighbour(505, 2);
    auto* cavalry = Make<LightCav>(MissileRecord(9, 1, cavalryHex, 12, 1));
    LeaderUnitData general;
    general.unitNumber = 50;
    general.side = 1;
    general.region = map->GetNeighbour(505, 8);
    general.facing = 7;
    general.commands = 3;
    general.commandRange = 4;
    general.movementAllowance = 12;
    general.landscape = map.get();
    Leader* leader = Make<Leader>(general, "Gen. Test");
    mover->RecomputeAllZones();
    cavalry->RecomputeAllZones();
    SegmentWatch watch(mover);
    watch.AttachToBus(&shell->Layer());
    shell->Layer().PostNamedEvent("AskTwice");
    shell->App().DrainTasks();
    EXPECT_NE(leader->GetLocation(), general.region) << "the leader rode off during the segment";
    EXPECT_EQ(watch.asked, std::vector<std::uint16_t>{cavalry->GetUnitNum()});
    EXPECT_EQ(watch.ends, 1);
    watch.DetachFromBus();
    map->DetachFromBus();
}

// Two horse candidates beside a foot mover; while the question travels to the first, it leaves
// play or stands elsewhere (a volley or a rout resolving meanwhile). It answered from where it then
// stood, or not at all, and the segment waited for the hex it had been gathered in: no end, and the
// computer player's activation waiting on it never ended either.
TEST_F(LeaderTest, ASegmentEndsWhateverBecameOfACandidateBeforeItWasAsked) {
    map->AttachToBus(&shell->Layer());
    struct Case {
        const char* what;
        void (*befall)(Combat* first, std::uint16_t elsewhere);
    };
    const Case cases[] = {
        {"leaves play", [](Combat* first, std::uint16_t) { first->RemoveFromPlay(); }},
        {"stands elsewhere", [](Combat* first, std::uint16_t elsewhere) { first->SetLocation(elsewhere); }},
    };
    const std::uint16_t centre = 505;
    std::uint16_t number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* mover = Make<MediumInfantry>(MissileRecord(number++, 0, centre));
        auto* first = Make<LightCav>(MissileRecord(number++, 1, map->GetNeighbour(centre, 2), 12, 1));
        auto* second = Make<LightCav>(MissileRecord(number++, 1, map->GetNeighbour(centre, 6), 12, 1));
        for (Combat* u : {static_cast<Combat*>(mover), static_cast<Combat*>(first), static_cast<Combat*>(second)})
            u->RecomputeAllZones();
        SegmentWatch watch(mover);
        const std::uint16_t elsewhere = map->GetNeighbour(map->GetNeighbour(map->GetNeighbour(centre, 2), 2), 2);
        watch.onAsked = [&](std::uint16_t unit) {
            if (unit == first->GetUnitNum()) c.befall(first, elsewhere);
        };
        watch.AttachToBus(&shell->Layer());
        mover->BeginOWSegment();
        shell->App().DrainTasks();
        EXPECT_EQ(watch.asked, (std::vector<std::uint16_t>{first->GetUnitNum(), second->GetUnitNum()}));
        EXPECT_EQ(watch.ends, 1);
        listener->resolved.clear();
        watch.DetachFromBus();
        // Out of play, so that the next case's units meet none of these.
        for (Combat* u : {static_cast<Combat*>(mover), static_cast<Combat*>(first), static_cast<Combat*>(second)})
            if (!u->IsRemoved()) u->RemoveFromPlay();
    }
    map->DetachFromBus();
}

// A horse unit on two hexes, both beside a foot mover, is one candidate of its OW segment: asked
// once, it answers once, and the segment ends.
TEST_F(LeaderTest, ACandidateOnTwoHexesBesideTheMoverIsAskedOnce) {
    map->AttachToBus(&shell->Layer());
    const std::uint16_t centre = 505;
    auto* mover = Make<MediumInfantry>(MissileRecord(1, 0, centre));
    // Its first hex beside the mover, and a facing that puts its second hex beside the mover too.
    auto record = MissileRecord(9, 1, map->GetNeighbour(centre, 2), 12, 1);
    record.twoHex = 1;
    auto* wide = Make<LightCav>(record);
    ASSERT_TRUE(wide->IsTwoHex());
    bool besideBoth = false;
    for (std::uint16_t facing = 1; facing <= 8 && !besideBoth; ++facing) {
        wide->SetFacing(facing);
        for (int d : {1, 2, 4, 5, 6, 8}) besideBoth = besideBoth || map->GetNeighbour(centre, d) == wide->GetSecondRegion();
    }
    ASSERT_TRUE(besideBoth) << "no facing puts both hexes beside the mover";
    // Placed on its second hex as well, as a two-hex unit put on the map is.
    map->DeshadowRegions(wide, wide->GetSecondRegion());
    ASSERT_EQ(map->FirstUnitIn(wide->GetSecondRegion()), wide);
    mover->RecomputeAllZones();
    wide->RecomputeAllZones();
    SegmentWatch watch(mover);
    watch.AttachToBus(&shell->Layer());
    mover->BeginOWSegment();
    shell->App().DrainTasks();
    EXPECT_EQ(watch.asked, std::vector<std::uint16_t>{wide->GetUnitNum()});
    EXPECT_EQ(watch.ends, 1);
    watch.DetachFromBus();
    map->DetachFromBus();
}

TEST_F(LeaderTest, ARoutWestAlternatesNorthWestAndSouthWest) {
    auto record = MissileRecord(1, 0, 505);
    auto* unit = Make<MediumInfantry>(record);
    unit->SetRetreatEdge(7);
    unit->ApplyCohesionHits(unit->GetTQ(), 0);
    unit->DoRout(2);
    const std::uint16_t first = map->GetNeighbour(505, 8);
    const std::uint16_t second = map->GetNeighbour(first, 6);
    List<short> expected;
    expected.AddTail(505);
    expected.AddTail(static_cast<short>(first));
    expected.AddTail(static_cast<short>(second));
    EXPECT_EQ(unit->GetRouteHexes(), expected);
    EXPECT_EQ(unit->GetLocation(), second);
}

TEST_F(LeaderTest, AUnitWithNoRetreatEdgeDoesATerminalRout) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 505));
    unit->SetRetreatEdge(0);
    shell->Application().commentary.clear();
    unit->DoRout(2);
    shell->App().DrainTasks();
    ASSERT_FALSE(shell->Application().commentary.empty());
    EXPECT_EQ(shell->Application().commentary.front(), unit->GetCommentaryName() + " is doing a terminal rout!");
}

} // namespace

namespace {

class MissileFlowTest : public units_testing::UnitsTest {
protected:
    void TearDown() override {
        ClearGameRandomScript();
        MissileCapable::missileFiringMode = 0;
        UnitsTest::TearDown();
    }
};

TEST_F(MissileFlowTest, AVolleyHitsItsTargetAndDrawsOneVolleyBack) {
    auto* firer = Make<MediumInfantry>(MissileRecord(1, 0, 505, 16, 1));
    const std::uint16_t there = map->GetNeighbour(505, 2);
    auto facingFirer = MissileRecord(9, 1, there, 16, 1);
    facingFirer.facing = 7;
    auto* target = Make<MediumInfantry>(facingFirer);
    firer->UpdateMissileTargets();
    ASSERT_TRUE(firer->GetMissileTargets().Contains(static_cast<short>(there)));
    const int missiles = firer->GetMissiles();
    // A die of 10 on category 3 (a rifle-musket at range 1 against a line): 2 hits.
    ScriptGameRandom({9, 0});
    delete firer->OrderMissileFire(there);
    EXPECT_TRUE(firer->HasFiredThisPhase());
    EXPECT_TRUE(firer->HasActed());
    // Every machine plays the volley the relay names (here by hand: these units are not the
    // referee's).
    shell->Application().commentary.clear();
    firer->DoMissileFire(there);
    EXPECT_EQ(firer->GetMissiles(), missiles - 1);
    shell->App().DrainTasks();
    EXPECT_EQ(target->GetPendingHits(), 2);
    EXPECT_TRUE(firer->WasFiredAtBy(9)) << "the target fires back once";
    EXPECT_EQ(firer->GetMissiles(), missiles - 1) << "the first volley is paid once";
    ASSERT_FALSE(shell->Application().commentary.empty());
    EXPECT_EQ(shell->Application().commentary.front(),
              firer->GetCommentaryName() + " fires at " + target->GetCommentaryName() + " for 2 morale hits.");
}

TEST_F(MissileFlowTest, AClickOutsideTheTargetsOrdersNothing) {
    auto* firer = Make<MediumInfantry>(MissileRecord(1, 0, 505, 16, 1));
    firer->UpdateMissileTargets();
    delete firer->OrderMissileFire(101);
    EXPECT_FALSE(firer->HasFiredThisPhase());
    EXPECT_EQ(firer->FireAtHex(101), 0);
}

} // namespace
