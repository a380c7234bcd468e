/*
 * Saves units and leaders into a SuperString, loads the bytes into other objects and compares the
 * two. The usual path is to build a unit from a record, change its state, call Save, then Load
 * into a second unit whose own record gives different values, so that what agrees afterwards came
 * out of the block. Blocks are nested: the common unit part is 28 bytes, and the combat, missile
 * and leader parts add theirs to it. Later tests damage or shorten a block on purpose, and the
 * last one counts live objects.
 */
#include "platform/msgbox.h"
#include "units_fixture.h"

namespace {

using units_testing::UnitsTest;

std::string Bytes(const SuperString& s) { return s.Contents(); }

// Each call saves into a fresh string, so two units can be compared byte for byte, including state
// that has no getter.
template <class T> std::string SaveOf(T& unit) {
    SuperString s;
    unit.Save(s);
    return Bytes(s);
}

TEST_F(UnitsTest, TheUnitBlockIs28BytesOr32ForTheSelectedUnit) {
    LeaderUnitData l;
    l.region = 404;
    l.groupNumber = 3;
    l.arrivalTurn = 2;
    l.facing = 6;
    Leader plain(l, "Plain");
    plain.SetRetreatEdge(5);
    SuperString s;
    // The qualified call goes past Leader's own Save, so the string holds the common unit part
    // alone.
    plain.VhUnit::Save(s);
    ASSERT_EQ(s.Length(), 28);
    // Words are stored low byte first: region 404 is 0x0194 and appears as 94 01, and -1 as ff ff.
    // The expected literal needs its length of 28 spelled out, because a string built from it
    // without one would end at the first zero byte, after a single character.
    const std::string b = Bytes(s);
    // arrival 2, group 3, edge 5, points 0, ..., region 404, second -1, facing 6, not removed, not selected
    const std::string expected("\x02\x00\x03\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x94\x01\xff\xff\x06\x00\x00\x00\x00\x00\x00\x00",
                               28);
    EXPECT_EQ(b, expected);
}

// Two hits stay below the quality of 5, so the regiment is saved shaken but not routed.
TEST_F(UnitsTest, ACombatBlockComesBack) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    unit->SetRetreatEdge(7);
    unit->ApplyCohesionHits(2, 0);
    unit->SetMovementPoints(3);
    unit->SetActed(1);
    unit->SetUsedThisTurn(1);
    unit->SetReorderHitTaken(1);
    unit->SetFormation(1, 0, 0);
    SuperString s;
    unit->Save(s);
    // 28 for the unit, 18 for the combat part, 4 for the missile part.
    EXPECT_EQ(s.Length(), 28 + 18 + 4);

    // This one is built from the same record but never given the changes, so the edge, hits,
    // points and flags checked below must have come from the block.
    auto* back = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    ASSERT_TRUE(back->Load(s));
    // Nothing remaining means Load consumed exactly the 50 bytes Save wrote; a field added to one
    // and not to the other shows up here.
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(back->GetRetreatEdge(), 7u);
    EXPECT_EQ(back->GetCohesionHits(), 2);
    EXPECT_EQ(back->GetMovementPoints(), 3);
    EXPECT_TRUE(back->HasActed());
    EXPECT_TRUE(back->IsUsedThisTurn());
    EXPECT_EQ(back->GetReorderHitTaken(), 1);
    EXPECT_FALSE(back->IsInLine());
    EXPECT_EQ(back->GetMissiles(), 6);
    EXPECT_EQ(SaveOf(*back), SaveOf(*unit));
}

// A position is held twice, in the unit and in the map's list for the hex. Load must change both:
// the second unit starts on 404 and has to leave that list as well as join the one of 506.
TEST_F(UnitsTest, LoadingMovesTheUnitWhereTheGameLeftIt) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    unit->SetLocation(506);
    SuperString s;
    unit->Save(s);
    auto* back = Make<MediumInfantry>(MissileRecord(2, 0, 404));
    ASSERT_TRUE(back->Load(s));
    EXPECT_EQ(back->GetLocation(), 506);
    EXPECT_TRUE(map->GetUnitsInRegion(506).Contains(back));
    EXPECT_FALSE(map->GetUnitsInRegion(404).Contains(back));
}

TEST_F(UnitsTest, LoadingARemovedUnitTakesItOutOfPlayQuietly) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    unit->VhUnit::RemoveFromPlay();
    SuperString s;
    unit->Save(s);
    auto* back = Make<MediumInfantry>(MissileRecord(2, 1, 505));
    ASSERT_TRUE(back->Load(s));
    EXPECT_TRUE(back->IsRemoved());
    EXPECT_FALSE(map->IsRegionOccupied(505));
    // No elimination is announced again: the saved game has counted it already.
    EXPECT_TRUE(Commands(2).empty());
    platform::ClearShownMessageBoxes();
    platform::QueueMessageBoxAnswer(IDNO);
    // BeginTurn carries a number, so a string makes a subscribed unit raise an assertion box.
    // Sending one therefore shows who still listens, and the answer queued above would close a box
    // if it came.
    Container<std::string> wrong("x");
    delete shell->Layer().SendNamed("BeginTurn", &wrong);
    // Neither unit answers its turn messages any more.
    EXPECT_EQ(UnitBoxes(), 0u);
}

// Membership is linked from both ends, the unit's pointer and the group's list. The block says
// group -1 while the loading unit sits in a group, so Load has to undo both links.
TEST_F(UnitsTest, AUnitWhoseGroupIsGoneLeavesIt) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    SuperString s;
    unit->SetGroupNumber(-1);
    unit->Save(s);
    Group g;
    auto record = MissileRecord(1, 0, 404);
    record.groupNumber = 4;
    auto* back = Make<MediumInfantry>(record);
    back->SetGroup(&g);
    g.AddUnit(back);
    ASSERT_TRUE(back->Load(s));
    EXPECT_EQ(back->GetGroup(), nullptr);
    EXPECT_FALSE(g.GetUnits().Contains(back));
}

TEST_F(UnitsTest, ALeaderNeverActivatedSavesTheShortBlock) {
    LeaderUnitData l;
    l.commands = 3;
    Leader leader(l, "Gen. Marrick");
    SuperString s;
    leader.Save(s);
    // active, commands used, wounded, end of chain, the two activation flags, no units, the unit block.
    EXPECT_EQ(s.Length(), 2 + 2 + 2 + 2 + 4 + 2 + 28);
    // The first 14 of the 42 bytes are the leader's own: four zero words, then the two activation
    // flags as 1 and 1, then a unit count of 0.
    const std::string b = Bytes(s);
    EXPECT_EQ(b.substr(0, 14), std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x00\x00", 14));
}

TEST_F(UnitsTest, AWoundedLeaderComesBackWithItsRatings) {
    LeaderUnitData l;
    l.commands = 3;
    l.commandRange = 5;
    l.extraRating1 = 2;
    Leader leader(l, "Gen. Stroud");
    leader.Wound(1);
    SuperString s;
    leader.Save(s);
    // Starts again from the unwounded 3, 5 and 2, so the 2, 4 and 1 expected below show that the
    // wound travels with the block.
    Leader back(l, "Gen. Stroud");
    ASSERT_TRUE(back.Load(s));
    EXPECT_TRUE(back.IsWounded());
    EXPECT_EQ(back.GetCommands(), 2);
    EXPECT_EQ(back.GetCommandRange(), 4);
    EXPECT_EQ(back.GetExtraRating1(), 1);
    EXPECT_EQ(back.GetExtraRating2(), 0);
}

TEST_F(UnitsTest, AReplacementComesBackWithItsChainAndItsMark) {
    LeaderUnitData l;
    l.commands = 4;
    l.commandRange = 6;
    auto* leader = Make<Leader>(l, "Gen. Thorne");
    // Two falls make a chain of two predecessors, the latest first: the current leader, then the
    // first replacement with 2 commands, then the original with 4.
    leader->RemoveFromPlay();
    leader->RemoveFromPlay();
    SuperString s;
    leader->Save(s);
    Leader back(l, "Gen. Thorne");
    ASSERT_TRUE(back.Load(s));
    EXPECT_EQ(back.GetName(), "Gen. Thorne(R)");
    EXPECT_EQ(back.GetCommands(), 2);
    EXPECT_EQ(back.GetCommandRange(), 4);
    ASSERT_NE(back.GetFallenPredecessors(), nullptr);
    EXPECT_EQ(back.GetFallenPredecessors()->GetName(), "Gen. Thorne(R)");
    EXPECT_EQ(back.GetFallenPredecessors()->GetCommands(), 2);
    ASSERT_NE(back.GetFallenPredecessors()->GetFallenPredecessors(), nullptr);
    EXPECT_EQ(back.GetFallenPredecessors()->GetFallenPredecessors()->GetName(), "Gen. Thorne");
    EXPECT_EQ(back.GetFallenPredecessors()->GetFallenPredecessors()->GetCommands(), 4);
    EXPECT_TRUE(back.GetFallenPredecessors()->IsRemoved());
    EXPECT_EQ(SaveOf(back), SaveOf(*leader));
}

TEST_F(UnitsTest, AWoundedReplacementKeepsItsWoundAcrossASave) {
    LeaderUnitData l;
    l.commands = 4;
    l.commandRange = 6;
    auto* leader = Make<Leader>(l, "Gen. Wyndle");
    leader->RemoveFromPlay();
    leader->Wound(1);
    // Replacement brings 4 and 6 down to 2 and 4, and the wound takes one more from each. Loading
    // must end on the same 1 and 3, applying neither step twice.
    ASSERT_EQ(leader->GetCommands(), 1);
    ASSERT_EQ(leader->GetCommandRange(), 3);
    SuperString s;
    leader->Save(s);
    Leader back(l, "Gen. Wyndle");
    ASSERT_TRUE(back.Load(s));
    EXPECT_EQ(back.GetCommands(), 1);
    EXPECT_EQ(back.GetCommandRange(), 3);
    EXPECT_TRUE(back.IsWounded());
    EXPECT_EQ(back.GetName(), "Gen. Wyndle(R)");
}

// A block whose orders given pass the orders the leader has (the word after the active flag) is
// read with the orders given held to the orders: else the orders left wrap round to thousands.
TEST_F(UnitsTest, ALeaderNeverComesBackHavingGivenMoreOrdersThanItHas) {
    // The field given is the word forced into the block, and commands is what the leader should
    // have after loading. With a wound, 3 orders become 2, so 3 given is already one too many.
    struct Case {
        const char* what;
        std::uint16_t given;
        bool wounded;
        std::int16_t commands;
    } cases[] = {
        {"as many as it has", 3, false, 3},
        {"one more than it has", 4, false, 3},
        {"the largest word", 0xFFFF, false, 3},
        {"more than a wound left it", 3, true, 2},
    };
    for (const Case& c : cases) {
        LeaderUnitData l;
        l.commands = 3;
        l.commandRange = 5;
        Leader leader(l, "Gen. Ashby");
        if (c.wounded) leader.Wound(1);
        SuperString s;
        leader.Save(s);
        std::string bytes = Bytes(s);
        // The active flag fills bytes 0 and 1, so the orders given sit in bytes 2 and 3, low byte
        // first.
        bytes[2] = static_cast<char>(c.given & 0xFF);
        bytes[3] = static_cast<char>(c.given >> 8);
        SuperString damaged;
        damaged.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        Leader back(l, "Gen. Ashby");
        // An excessive count is corrected and the load still succeeds, unlike a block that is cut
        // short.
        ASSERT_TRUE(back.Load(damaged)) << c.what;
        EXPECT_EQ(back.GetCommands(), c.commands) << c.what;
        EXPECT_EQ(back.Query(18), c.commands) << c.what;
        EXPECT_EQ(back.GetCommandsLeft(), 0) << c.what;
    }
}

TEST_F(UnitsTest, ABlockCutShortIsRefused) {
    LeaderUnitData l;
    l.commands = 4;
    auto* leader = Make<Leader>(l, "Gen. Wyndle");
    // A replaced and wounded leader gives a block with a predecessor in it, so some cuts fall
    // inside the chain too.
    leader->RemoveFromPlay();
    leader->Wound(1);
    SuperString s;
    leader->Save(s);
    const std::string whole = s.Contents();
    // Tries each length from 0 to one byte short of the whole, with a new leader each time so that
    // nothing read by a refused load carries over.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SuperString part;
        part.Write(whole.data(), static_cast<std::int32_t>(cut));
        Leader back(l, "Gen. Wyndle");
        EXPECT_FALSE(back.Load(part)) << cut;
    }
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    SuperString u;
    unit->Save(u);
    const std::string unitBytes = u.Contents();
    for (std::size_t cut = 0; cut < unitBytes.size(); ++cut) {
        SuperString part;
        part.Write(unitBytes.data(), static_cast<std::int32_t>(cut));
        // Region 0xFFFF is no hex, so these short-lived units are built off the map.
        MediumInfantry back(MissileRecord(1, 0, 0xFFFF));
        EXPECT_FALSE(back.Load(part)) << cut;
    }
}

TEST_F(UnitsTest, NothingIsLeftBehind) {
    const int before = LiveUnitObjects();
    {
        LeaderUnitData l;
        Leader leader(l, "Gen. Sallow");
        // The fall creates a further Leader object for the predecessor, which must go when the
        // leader that holds it goes. The inner braces end all these lifetimes before the second
        // count.
        leader.RemoveFromPlay();
        MissileCapableUnitData d;
        LightCav horse(d);
        Group g;
        EXPECT_GT(LiveUnitObjects(), before);
    }
    EXPECT_EQ(LiveUnitObjects(), before);
}

} // namespace
