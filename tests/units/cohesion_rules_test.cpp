// Cohesion and troop-quality hits, restoring morale, the rally table and leader casualties, with
// a scripted die.
#include "game/logic/game_random.h"
#include "tests/units/units_fixture.h"

namespace {

using units_testing::UnitsTest;

// Hears the records the rules post for every machine.
class Recorder : public Component {
public:
    Recorder() : Component("Recorder") {}
    // The handlers are static functions, so each gets its own recorder back by casting the
    // component it is handed.
    void Connect() override {
        RegisterNamedHandler("DoRestoreCohesion", Restore);
        RegisterNamedHandler("FinishedLeader", Finished);
        RegisterNamedHandler("WoundedLeader", Wounded);
        RegisterNamedHandler("EliminateUnit", Eliminated);
    }
    // Restore records are kept whole because the rally test reads the value inside; the leader and
    // elimination events are only counted.
    std::vector<RestoreCohesionInfo> restored;
    int finished = 0, wounded = 0, eliminated = 0;

private:
    static ContainerBase* Restore(Component* c, BusMessage, ContainerBase* p) {
        // A payload that holds no RestoreCohesionInfo gives a null pointer here and is skipped, so
        // a test then finds the list empty.
        if (const auto* r = PayloadValue<RestoreCohesionInfo>(p)) dynamic_cast<Recorder*>(c)->restored.push_back(*r);
        return nullptr;
    }
    static ContainerBase* Finished(Component* c, BusMessage, ContainerBase*) {
        ++dynamic_cast<Recorder*>(c)->finished;
        return nullptr;
    }
    static ContainerBase* Wounded(Component* c, BusMessage, ContainerBase*) {
        ++dynamic_cast<Recorder*>(c)->wounded;
        return nullptr;
    }
    static ContainerBase* Eliminated(Component* c, BusMessage, ContainerBase*) {
        ++dynamic_cast<Recorder*>(c)->eliminated;
        return nullptr;
    }
};

// Adds a recorder on the application's bus to the units fixture. Posted records reach it through
// that bus, so the tests call DrainTasks on the application before they read the recorder or the
// commentary.
class CohesionTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        recorder = std::make_unique<Recorder>();
        recorder->AttachToBus(&shell->App());
    }
    void TearDown() override {
        // The scripted die and the two casualty switches are not part of the fixture object, so
        // they would carry over into the next test. LeaderCasualtyThresholds leaves switch B on
        // and relies on this reset.
        ClearGameRandomScript();
        Leader::SetCasualtyTestA(0);
        Leader::SetCasualtyTestB(0);
        // The recorder is attached to the shell's bus, so it goes before the base fixture is torn
        // down, the reverse of the order in SetUp.
        recorder.reset();
        UnitsTest::TearDown();
    }
    // Puts a unit of the given quality on hex 404 and gives it its hits through the real rule, not
    // by setting a field. Hits equal to the quality therefore rout it during setup. Draining here
    // gets the setup's own messages out of the way before a test clears its logs.
    MediumInfantry* Infantry(std::uint16_t tq, std::uint16_t hits, std::uint16_t number = 1) {
        auto record = MissileRecord(number, 0, 404);
        record.troopQuality = tq;
        auto* unit = Make<MediumInfantry>(record);
        if (hits) unit->ApplyCohesionHits(hits, 0);
        shell->App().DrainTasks();
        return unit;
    }
    std::vector<std::string>& Commentary() { return shell->Application().commentary; }
    std::unique_ptr<Recorder> recorder;
};

// Quality 6 with 4 hits: three more would make 7, but an advancing unit stops at 5. Only 1 of the
// 3 is left pending, and the answer 0 says that it did not break.
TEST_F(CohesionTest, AnAdvancingUnitStaysOneHitShortOfBreaking) {
    auto* unit = Infantry(6, 4);
    unit->SetAdvancing(1);
    EXPECT_EQ(unit->TQHit(3, 0), 0);
    EXPECT_EQ(unit->GetPendingHits(), 1);
}

// 5 hits and 2 more pass the quality of 6. TQHit answers 1 and marks the unit as breaking;
// ApplyCohesionHits then turns that mark into a rout.
TEST_F(CohesionTest, ABreakIsReportedAtOnceAndAppliedWhenTheHitsComeBack) {
    auto* unit = Infantry(6, 5);
    // Drops what the setup displayed, so that commands[0] below is the first command of this
    // break.
    shell->Display().commands.clear();
    EXPECT_EQ(unit->TQHit(2, 0), 1);
    EXPECT_TRUE(unit->IsBreaking());
    unit->ApplyCohesionHits(2, 0);
    EXPECT_EQ(unit->GetCohesionHits(), 6) << "clamped to the troop quality";
    EXPECT_TRUE(unit->IsRouted());
    EXPECT_FALSE(unit->IsBreaking());
    ASSERT_FALSE(shell->Display().commands.empty());
    MethodOfDeathStruct death;
    ASSERT_TRUE(ExtractData(shell->Display().commands[0].data, death));
    EXPECT_EQ(death.first, 116);
    shell->App().DrainTasks();
    EXPECT_NE(std::find(Commentary().begin(), Commentary().end(), unit->GetCommentaryName() + " is routing!"), Commentary().end());
    // Once routed, further hits are ignored.
    unit->ApplyCohesionHits(3, 0);
    EXPECT_EQ(unit->GetCohesionHits(), 6);
}

// Region 0xFFFF means the unit stands on no hex; the two hits are dropped, not kept as pending.
TEST_F(CohesionTest, AUnitOffTheMapTakesNoHits) {
    auto record = MissileRecord(1, 0, 0xFFFF);
    auto* unit = Make<MediumInfantry>(record);
    EXPECT_EQ(unit->TQHit(2, 0), 0);
    EXPECT_EQ(unit->GetPendingHits(), 0);
}

// With quality 0 the clamp leaves no room for even one hit, so the count stays 0 through both the
// hit and the restoring.
TEST_F(CohesionTest, ATroopQualityOfZeroNeverDividesByZero) {
    auto* unit = Infantry(0, 0);
    shell->Display().commands.clear();
    unit->ApplyCohesionHits(1, 0);
    unit->RestoreCohesion(0);
    EXPECT_EQ(unit->GetCohesionHits(), 0);
    EXPECT_FALSE(shell->Display().commands.empty());
}

// The excess is the argument less the quality, and never below 0: 8 against 5 gives 3, while 4 and
// 5 give 0.
TEST_F(CohesionTest, MoraleExcessAgainstTheQualityOrOneWhenRouted) {
    auto* unit = Infantry(5, 0);
    EXPECT_EQ(unit->MoraleExcess(4), 0);
    EXPECT_EQ(unit->MoraleExcess(5), 0);
    EXPECT_EQ(unit->MoraleExcess(8), 3);
}

struct RestoreCase {
    int commands;
    int roll;
    int hitsBefore;
    int hitsAfter;
    const char* text;
};

// One roll picks a band, and the band's number is the hits removed. The leader's commands set the
// widths: with 4, rolls 0 to 4 remove none, 5 to 44 one, 45 and up two, and 95 and up three. With
// 7, band 0 is empty, so a roll of 0 already removes one, and band 3 starts at 0 + 33 + 50 = 83.
TEST_F(CohesionTest, RestoreMoraleFollowsTheLeadersWeights) {
    const RestoreCase cases[] = {
        {4, 4, 3, 3, " had 0 morale hits removed."},  // band 0: 5 in 100
        {4, 5, 3, 2, " had 1 morale hit removed."},   // band 1 starts at 5
        {4, 44, 3, 2, " had 1 morale hit removed."},
        {4, 45, 3, 1, " had 2 morale hits removed."},
        {4, 95, 3, 0, " had 3 morale hits removed."},
        {7, 0, 3, 2, " had 1 morale hit removed."},   // 0, 33, 50, 17: nothing left in band 0
        {7, 83, 3, 0, " had 3 morale hits removed."},
        {4, 50, 1, 0, " had 1 morale hit removed."},  // two would go, one is there
    };
    std::uint16_t number = 1;
    for (const RestoreCase& c : cases) {
        LeaderUnitData ld;
        ld.unitNumber = static_cast<std::uint16_t>(100 + number);
        ld.commands = static_cast<std::uint16_t>(c.commands);
        ld.side = 0;
        ld.region = 0xFFFF;
        auto* leader = Make<Leader>(ld);
        // The number goes up only after the leader has taken 100 + number, so the first case has
        // leader 101 and unit 1, and no two pieces share a number.
        auto* unit = Infantry(6, static_cast<std::uint16_t>(c.hitsBefore), number++);
        Group group;
        group.SetLeader(leader);
        group.AddUnit(unit);
        unit->SetGroup(&group);
        // Hits given during setup can write commentary too; clearing it makes front() the
        // restore's own line.
        Commentary().clear();
        ScriptGameRandom({c.roll});
        unit->DoRestoreCohesion();
        shell->App().DrainTasks();
        EXPECT_EQ(unit->GetCohesionHits(), c.hitsAfter) << c.commands << " " << c.roll;
        ASSERT_FALSE(Commentary().empty());
        EXPECT_EQ(Commentary().front(), unit->GetCommentaryName() + c.text);
        // Restoring costs the unit all its movement, even when the roll removes no hits.
        EXPECT_EQ(unit->GetMovementPoints(), 0);
        // The group is a local that ends with this pass, so the unit must let go of its pointer
        // first.
        unit->SetGroup(nullptr);
        map->ShadowRegions(unit, 404);
    }
}

// The map menu's Restore Morale reaches a selected unit with hits as its message and restores as
// the leader's weights say (4 commands, roll 45: two of three hits go).
TEST_F(CohesionTest, TheMapMenusRestoreMoraleReachesTheSelectedUnit) {
    LeaderUnitData ld;
    ld.unitNumber = 100;
    ld.commands = 4;
    ld.side = 0;
    ld.region = 0xFFFF;
    auto* leader = Make<Leader>(ld);
    auto* unit = Infantry(6, 3);
    Group group;
    group.SetLeader(leader);
    group.AddUnit(unit);
    unit->SetGroup(&group);
    unit->ResumeSelection();
    ASSERT_TRUE(unit->IsSelected());
    Commentary().clear();
    ScriptGameRandom({45});
    unit->PostNamedEvent("UnitRestoreMorale");
    shell->App().DrainTasks();
    EXPECT_EQ(unit->GetCohesionHits(), 1);
    // Comparing the whole list also shows that the event was answered once and not twice.
    EXPECT_EQ(Commentary(), std::vector<std::string>{unit->GetCommentaryName() + " had 2 morale hits removed."});
    unit->SetGroup(nullptr);
}

struct RallyCase {
    int commands;
    int tq;
    int hits;
    int first;
    int second;
    int rallied;
    // The hits left after the rally, not the number removed; -1 marks a failed rally, where no
    // record is posted to compare.
    int hitsAfter;
};

// The first die must not pass commands + 1: with 0 commands a 1 goes on and a 2 fails. The second
// die, read against the quality, sets the hits removed: quality 5 with a 7 takes off 3, leaving 2
// of 5.
TEST_F(CohesionTest, TheRallyTable) {
    const RallyCase cases[] = {
        {0, 5, 5, 2, 0, 0, -1},  // the first die above commands + 1 fails
        {0, 5, 5, 1, 0, 1, 4},
        {3, 3, 3, 0, 6, 0, -1},  // quality 3 fails on 6 and more
        {3, 3, 3, 0, 5, 1, 1},
        {3, 7, 6, 0, 9, 1, 2},   // 4 hits off
        {3, 5, 5, 0, 7, 1, 2},
        {3, 6, 1, 0, 9, 1, 0},   // never below 0
    };
    std::uint16_t number = 1;
    for (const RallyCase& c : cases) {
        // Hits below the quality, as in 6 of 7 or 1 of 6, leave the unit unrouted, so the table
        // also covers rallying a unit that has not broken.
        auto* unit = Infantry(static_cast<std::uint16_t>(c.tq), static_cast<std::uint16_t>(c.hits), number++);
        recorder->restored.clear();
        ScriptGameRandom({c.first, c.second});
        EXPECT_EQ(unit->AttemptRally(static_cast<std::int16_t>(c.commands)), c.rallied) << c.tq << " " << c.second;
        shell->App().DrainTasks();
        if (c.rallied) {
            // The outcome is read from the posted record, and exactly one must arrive; the assert
            // also guards the index on the next line.
            ASSERT_EQ(recorder->restored.size(), 1u);
            EXPECT_EQ(recorder->restored[0].value, c.hitsAfter);
        } else {
            EXPECT_TRUE(recorder->restored.empty());
        }
        map->ShadowRegions(unit, unit->GetLocation());
    }
}

struct CasualtyCase {
    int first;
    int second;
    bool alreadyWounded;
    int finished, wounded, eliminated;
    const char* text;
};

// A first roll of 16 misses and 15 hits. The second roll then decides: below 50 no harm, 50 to 84
// a wound, 85 and up death. A leader already wounded dies on a 60 that would only wound a fresh
// one. FinishedLeader is posted for a wound and a death alike, so it is the other two counts that
// tell them apart.
TEST_F(CohesionTest, LeaderCasualtyThresholds) {
    const CasualtyCase cases[] = {
        {16, 0, false, 0, 0, 0, " was not harmed."},
        {15, 49, false, 0, 0, 0, " was not harmed."},
        {15, 50, false, 1, 1, 0, " was hit and is \\Bwounded\\b!"},
        {15, 84, false, 1, 1, 0, " was hit and is \\Bwounded\\b!"},
        {15, 85, false, 1, 0, 1, " was hit and was \\Bkilled\\b! A soldier from the ranks will replace him in command."},
        {15, 60, true, 1, 0, 1, " was hit and was \\Bkilled\\b! A soldier from the ranks will replace him in command."},
    };
    for (const CasualtyCase& c : cases) {
        LeaderUnitData ld;
        ld.unitNumber = 50;
        ld.side = 0;
        ld.region = 505;
        ld.commands = 3;
        auto* leader = Make<Leader>(ld, "Gen. Test");
        if (c.alreadyWounded) leader->Wound(1);
        recorder->finished = recorder->wounded = recorder->eliminated = 0;
        Commentary().clear();
        ScriptGameRandom({c.first, c.second});
        leader->CheckCasualty();
        shell->App().DrainTasks();
        EXPECT_EQ(recorder->finished, c.finished) << c.second;
        EXPECT_EQ(recorder->wounded, c.wounded) << c.second;
        EXPECT_EQ(recorder->eliminated, c.eliminated) << c.second;
        ASSERT_FALSE(Commentary().empty());
        EXPECT_EQ(Commentary().back(), leader->GetCommentaryName() + c.text);
        map->ShadowRegions(leader, 505);
    }
    // Test switch B: every check kills.
    Leader::SetCasualtyTestB(1);
    LeaderUnitData ld;
    ld.unitNumber = 51;
    ld.side = 0;
    ld.region = 0xFFFF;
    auto* leader = Make<Leader>(ld, "Gen. Doomed");
    // 3 is the roll's answer for a kill. The switch stays on until TearDown clears it.
    EXPECT_EQ(leader->RollCasualty(), 3);
}

} // namespace
