// The two-hex pictures: the phalanx's formation and commands, the heavy infantry's own.
#include "tests/pictures/unit_pictures_fixture.h"

namespace pictest {
namespace {

TEST_F(PhalanxTest, TheFlankHexLiesOnTheFacingSideByColumnParity) {
    PPhalanx even("Union Medium Infantry", 1205, 2);
    struct Row {
        std::int16_t region;
        std::int32_t direction;
        std::int16_t flank;
    };
    const Row rows[] = {{1205, 1, 1204}, {1205, 2, 1304}, {1205, 4, 1305}, {1205, 5, 1206}, {1205, 6, 1105}, {1205, 8, 1104},
                        {1305, 2, 1405},  {1305, 4, 1406}, {1305, 6, 1206}, {1305, 8, 1205}, {1305, 3, PPhalanx::kNoRegion},
                        {1305, 7, PPhalanx::kNoRegion}, {1305, 0, PPhalanx::kNoRegion}};
    for (const Row& r : rows) EXPECT_EQ(even.FlankRegion(r.region, r.direction), r.flank) << r.region << " " << r.direction;
    // Past row 0, row 99 or column 0 there is no flank hex (not one of the column beside, 1 or 101
    // numbers on): a phalanx there has none to stand in, as at any edge of the map.
    const Row edges[] = {{599, 5, PPhalanx::kNoRegion}, {500, 1, PPhalanx::kNoRegion}, {599, 4, PPhalanx::kNoRegion},
                         {599, 6, PPhalanx::kNoRegion}, {600, 2, PPhalanx::kNoRegion}, {600, 8, PPhalanx::kNoRegion},
                         {5, 6, PPhalanx::kNoRegion},   {5, 8, PPhalanx::kNoRegion},   {599, 1, 598},
                         {500, 5, 501},                 {599, 2, 699},                 {600, 6, 500}};
    for (const Row& r : edges) EXPECT_EQ(even.FlankRegion(r.region, r.direction), r.flank) << r.region << " " << r.direction;
    EXPECT_EQ(even.SecondRegion(), 1304);
    EXPECT_EQ(even.OppositeFlankRegion(1205, 2), 1105);
    // The close-up view is turned half a turn: north gives the southern neighbour.
    even.SetFlipped(1);
    EXPECT_EQ(even.FlankRegion(1205, 1), 1206);
    EXPECT_EQ(even.SecondRegion(), 1105);

    PPhalanx south("Union Medium Infantry", 1205, 5);
    std::unique_ptr<Container<List<short>>> regions(south.GetRegions());
    std::vector<short> got;
    ListIterator<short> it(regions->Value());
    for (short h = 0; it.Next(h);) got.push_back(h);
    EXPECT_EQ(got, (std::vector<short>{1205, 1206}));
}

TEST_F(PhalanxTest, TwentyFiguresStandInTwoRanksAcrossBothHexes) {
    const std::size_t before = listener.created.size();
    PHeavyInfantry* p = Heavy(1, 1205);
    ASSERT_EQ(p->GetFigureCount(), 20);
    EXPECT_EQ(p->SecondRegion(), 1204);
    ExpectFormation(*p);
    EXPECT_EQ(p->GetFigureSprite(0)->GetZoomPosition(0) - Origin(1205, 0), Point(-43, -2));
    EXPECT_EQ(p->GetFigureSprite(0)->GetValue(), 10);
    EXPECT_EQ(p->GetFigureSprite(10)->GetZoomPosition(0) - Origin(1205, 0), Point(-38, 19));
    EXPECT_EQ(p->GetFigureSprite(10)->GetValue(), 20);
    EXPECT_EQ(p->GetFigureSprite(5)->GetHex(), 1204);
    EXPECT_EQ(p->GetFigureSprite(19)->GetHex(), 1204);
    // Only the last figure and the last ball sound every cue.
    for (std::int16_t i = 0; i < 20; ++i) {
        EXPECT_EQ(p->GetFigureSprite(i)->AllSoundsEnabled() != 0, i == 19) << i;
        EXPECT_EQ(p->GetBall(i)->AllSoundsEnabled() != 0, i == 19) << i;
    }
    // Twenty figures, twenty balls and the flag were announced.
    EXPECT_EQ(listener.created.size() - before, 41u);
}

TEST_F(PhalanxTest, AMarchEndsWithEveryFigureOnItsPlaceInTheLastHexes) {
    PHeavyInfantry* p = Heavy(5, 1205);
    ASSERT_EQ(p->SecondRegion(), 1206);
    p->QueueMessage(Command(LOGICAL_OBJECT_MOVED, Route({1205, 1105, 1005}), 1, 1005));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(answers.answers[1], 1);
    EXPECT_EQ(p->FirstRegion(), 1005);
    EXPECT_EQ(p->GetHex(), 1005);
    EXPECT_EQ(p->SecondRegion(), 1006);
    ExpectFormation(*p);
    EXPECT_EQ(ImageName(*p->GetFigureSprite(0)), "Standing 4");
}

TEST_F(PhalanxTest, AWheelTurnsThePivotHexInPlaceAndWalksTheOtherToItsNewFlank) {
    PHeavyInfantry* p = Heavy(1, 1205);
    p->QueueMessage(Command(CHANGE_UNIT_FACING, new Container<DIRECTION>(NorthEast), 1, 1205));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->GetFacing(), 2u);
    EXPECT_EQ(p->FirstRegion(), 1205);
    EXPECT_EQ(p->SecondRegion(), 1304);
    ExpectFormation(*p);
    EXPECT_EQ(ImageName(*p->GetFigureSprite(0)), "Standing 1");
    // Pivoting on the flank hex moves the first hex instead.
    p->QueueMessage(Command(CHANGE_UNIT_FACING, new Container<DIRECTION>(North), 2, 1304));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->SecondRegion(), 1304);
    EXPECT_EQ(p->FirstRegion(), 1305);
    ExpectFormation(*p);
    // A turn whose hex is neither keeps both hexes and changes the facing only.
    p->QueueMessage(Command(CHANGE_UNIT_FACING, new Container<DIRECTION>(NorthEast), 3, 999));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->FirstRegion(), 1305);
    EXPECT_EQ(p->SecondRegion(), 1304);
    EXPECT_EQ(p->GetFacing(), 2u);
    EXPECT_EQ(answers.answers[3], 1);
}

TEST_F(PhalanxTest, AnAboutFaceSwapsTheHexesAndMirrorsThePlaces) {
    PHeavyInfantry* p = Heavy(5, 1205);
    p->QueueMessage(Named("AboutFace", nullptr, 1));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->GetFacing(), 1u);
    EXPECT_EQ(p->FirstRegion(), 1206);
    EXPECT_EQ(p->SecondRegion(), 1205);
    // The new flank hex is again the first hex's neighbour in the new facing.
    EXPECT_EQ(p->FlankRegion(p->FirstRegion(), 1), p->SecondRegion());
    EXPECT_EQ(p->GetPlace(0), 19);
    EXPECT_EQ(p->GetHex(), 1205);
    EXPECT_EQ(ImageName(*p->GetFigureSprite(0)), "Standing 0");
}

TEST_F(PhalanxTest, LossesFallToTheCasualtyShareAndReturnToTheSmallestFreePlaces) {
    PHeavyInfantry* p = Heavy(1, 1205);
    p->QueueMessage(Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(50, 1, 0)), 1));
    p->QueueMessage(Named("CombatAnimate", Route({1305, 1105}), 2, 1205));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->LostCount(), 5);
    int present = 0;
    for (std::int16_t i = 0; i < 20; ++i) present += p->IsFigurePresent(i);
    EXPECT_EQ(present, 15);
    // The same command at the same hex chooses the same figures on another peer.
    PHeavyInfantry* peer = Heavy(1, 1205);
    peer->QueueMessage(Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(50, 1, 0)), 3));
    peer->QueueMessage(Named("CombatAnimate", Route({1305, 1105}), 4, 1205));
    ASSERT_GT(Run(*peer), 0);
    for (std::int16_t i = 0; i < 20; ++i) EXPECT_EQ(peer->IsFigurePresent(i), p->IsFigurePresent(i)) << i;

    p->QueueMessage(Named("RestoreCohesion", new Container<short>(20), 5));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->LostCount(), 2);
    present = 0;
    std::vector<bool> held(20, false);
    for (std::int16_t i = 0; i < 20; ++i)
        if (p->IsFigurePresent(i)) {
            ++present;
            held[static_cast<std::size_t>(p->GetPlace(i))] = true;
        }
    EXPECT_EQ(present, 18);
    ExpectFormation(*p);
    p->QueueMessage(Named("RestoreCohesion", new Container<short>(250), 6));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->GetLossPercent(), 100);
    EXPECT_EQ(p->LostCount(), 10);
    p->QueueMessage(Named("RestoreCohesion", new Container<short>(0), 7));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->LostCount(), 0);
    ExpectFormation(*p);
    for (short n = 1; n <= 7; ++n) EXPECT_EQ(answers.answers[n], 1) << n;
}

TEST_F(PhalanxTest, AnUnwatchedCombatKeepsEveryFigureInItsOwnHex) {
    PHeavyInfantry* p = Heavy(1, 1205);
    p->QueueMessage(Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(90, 1, 0)), 1));
    p->QueueMessage(Named("CombatDontAnimate", Route({1305}), 2, 1205));
    ASSERT_GT(Run(*p), 0);
    int present = 0;
    for (std::int16_t i = 0; i < 20; ++i) present += p->IsFigurePresent(i);
    EXPECT_EQ(present, 11);
    // The rear figures that stepped into a fallen comrade's place stand there, in their own hex.
    ExpectFormation(*p);
    EXPECT_EQ(answers.answers[2], 1);
}

// The unit stands on its hex and the neighbour on its right hand; its picture, made with the
// facing the map turns two steps clockwise, must draw its second rank of figures on that same
// neighbour, in even and odd columns alike.
TEST_F(PhalanxTest, TheSecondHexIsTheUnitsRightHandNeighbourForEveryFacing) {
    for (std::uint32_t facing : {2u, 3u, 4u, 6u, 7u, 8u}) {
        for (std::int16_t hex : {1205, 1305}) {
            SCOPED_TRACE(std::to_string(facing) + " at " + std::to_string(hex));
            PHeavyInfantry* p = Heavy(RotateDirectionClockwise(static_cast<DIRECTION>(facing), 2), hex);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->FirstRegion(), hex);
            EXPECT_EQ(p->SecondRegion(), static_cast<std::int16_t>(RightHandHex(static_cast<std::uint16_t>(hex), facing)));
            ExpectFormation(*p);
        }
    }
}

TEST_F(PhalanxTest, OnlyTheFirstRoutDropsEquipment) {
    PHeavyInfantry* p = Heavy(1, 1205);
    const std::size_t before = listener.created.size();
    p->QueueMessage(Named("TerminalRout", Route({1205, 1206, 1207}), 1));
    std::vector<std::string> seen;
    ASSERT_GT(Run(*p, &seen), 0);
    EXPECT_TRUE(Saw(seen, "DropN"));
    EXPECT_TRUE(p->Routed());
    // Each figure leaves a knapsack from the rout debris (this test's debris has no muskets and
    // the figure art no cap to drop).
    EXPECT_EQ(listener.created.size() - before, 20u);
    EXPECT_EQ(p->FirstRegion(), 1207);
    EXPECT_EQ(p->SecondRegion(), 1206);
    const std::size_t after = listener.created.size();
    p->QueueMessage(Named("TerminalRout", Route({1207, 1208}), 2));
    seen.clear();
    ASSERT_GT(Run(*p, &seen), 0);
    EXPECT_FALSE(Saw(seen, "DropN"));
    EXPECT_EQ(listener.created.size(), after);
    EXPECT_EQ(answers.answers[1], 1);
    EXPECT_EQ(answers.answers[2], 1);
}

TEST_F(PhalanxTest, DrillCommandsTurnTheFiguresSpritesInPlace) {
    PHeavyInfantry* p = Heavy(1, 1205);
    struct Row {
        const char* command;
        const char* shows;
        std::uint32_t facing;
    };
    const Row rows[] = {{"RightFaceSprites", "Standing 6", 1}, {"LeftFaceSprites", "Standing 2", 1},   {"CenterFaceSprites", "Standing 0", 1},
                        {"RightFaceSpritesNA", "Standing 6", 1}, {"AboutFaceSprites", "Standing 4", 5}, {"AboutFaceSprites", "Standing 0", 1}};
    short n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        p->QueueMessage(Named(r.command, nullptr, ++n));
        ASSERT_GT(Run(*p), 0);
        EXPECT_EQ(answers.answers[n], 1);
        EXPECT_EQ(p->GetFacing(), r.facing);
        for (std::int16_t i = 0; i < 20; ++i) EXPECT_EQ(ImageName(*p->GetFigureSprite(i)), r.shows) << i;
        // The figures stay where they stand (after a half turn, on the places of the old facing).
        if (r.facing == 1) ExpectFormation(*p);
    }
    // A column turns the sprites a quarter turn; a drill command puts the unit back in line.
    p->SetRecordFlag(0);
    EXPECT_EQ(p->GetTurnOffset(), 2);
    EXPECT_EQ(p->GetSpriteFacing(), 7u);
    p->QueueMessage(Named("CenterFaceSprites", nullptr, ++n));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->GetTurnOffset(), 0);
    EXPECT_EQ(p->GetRecordFlag(), 1);
}

TEST_F(PhalanxTest, AVolleyFiresFromBothHexesAndIsHeardOnce) {
    PHeavyInfantry* p = Heavy(3, 1205);
    p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(East), 1, 1204));
    std::vector<std::string> ball;
    ASSERT_GT(Run(*p, nullptr, &ball), 0);
    EXPECT_TRUE(Saw(ball, "Ball"));
    EXPECT_EQ(Heard("musfire1"), 1);
    EXPECT_EQ(answers.answers[1], 1);
    // The target point is the target hex's, shifted for the fire direction.
    EXPECT_EQ(p->GetTarget(), Point3D(12040 - 50, 4816, 0));
    ExpectFormation(*p);
    // Without a direction there is no volley: answered at once.
    p->QueueMessage(Named("MissileFire", new Container<short>(3), 2, 1204));
    EXPECT_LE(Run(*p), 2);
    EXPECT_EQ(answers.answers[2], 1);
    // A hex the main map marks is aimed at higher up the screen; a mark
    // of the close-up's map does not count.
    views[1].zooms[0]->marked.insert(1204);
    p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(East), 3, 1204));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->GetTarget(), Point3D(12040 - 50, 4816, 0));
    views[0].zooms[0]->marked.insert(1204);
    p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(East), 4, 1204));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->GetTarget(), Point3D(12040 - 50, 4816 - 76, 0));
    EXPECT_EQ(answers.answers[3], 1);
    EXPECT_EQ(answers.answers[4], 1);
}

TEST_F(PhalanxTest, TeleportAndInsertPutBothHexesInPlace) {
    PHeavyInfantry* p = Heavy(1, 1205);
    p->QueueMessage(Named("UnitTeleport", Route({1005, 1105}), 1));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->FirstRegion(), 1105);
    EXPECT_EQ(p->SecondRegion(), 1104);
    ExpectFormation(*p);
    p->QueueMessage(Named("UnitInserted", new Container<DIRECTION>(South), 2, 1305));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->GetFacing(), 5u);
    EXPECT_EQ(p->FirstRegion(), 1305);
    EXPECT_EQ(p->SecondRegion(), 1306);
    ExpectFormation(*p);
    // A teleport with nowhere to go leaves the unit where it is.
    p->QueueMessage(Named("UnitTeleport", nullptr, 3));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->FirstRegion(), 1305);
    // The map's first hex, numbered 0, is a place like any other.
    p->QueueMessage(Named("UnitTeleport", Route({1305, 0}), 4));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(p->FirstRegion(), 0);
    EXPECT_EQ(p->SecondRegion(), 1);
    EXPECT_EQ(p->GetHex(), 0);
    ExpectFormation(*p);
    for (short n = 1; n <= 4; ++n) EXPECT_EQ(answers.answers[n], 1) << n;
}

TEST_F(PhalanxTest, TheRecordKeepsBothHexesTheBallsAndTheTurnedSprites) {
    PHeavyInfantry* p = Heavy(1, 1205);
    p->QueueMessage(Named("RightFaceSprites", nullptr, 1));
    p->QueueMessage(Command(LOGICAL_OBJECT_MOVED, Route({1205, 1206}), 2, 1206));
    ASSERT_GT(Run(*p), 0);
    SuperString s;
    p->Save(s);
    const std::string record = s.Contents();
    // Ball count 20, the target point, turn offset 2, then 20 entries, each an idle ball.
    ASSERT_GT(record.size(), 14u);
    EXPECT_EQ(static_cast<std::uint8_t>(record[0]) | (static_cast<std::uint8_t>(record[1]) << 8), 20);
    EXPECT_EQ(static_cast<std::uint8_t>(record[8]) | (static_cast<std::uint8_t>(record[9]) << 8), 2);
    EXPECT_EQ(static_cast<std::uint8_t>(record[12]) | (static_cast<std::uint8_t>(record[13]) << 8), 2);

    PHeavyInfantry* again = Heavy(1, 1005);
    again->Load(s);
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(again->FirstRegion(), 1206);
    EXPECT_EQ(again->SecondRegion(), 1205);
    EXPECT_EQ(again->GetTurnOffset(), 2);
    EXPECT_EQ(again->GetBallCount(), 20);
    EXPECT_TRUE(again->AnimatingSprites().IsEmpty());
    // The record ends with the flag's (stem, cloth, shadow), whose parts were lowered and moved to
    // the new hex after their last move: a load starts their next move where they stand.
    std::string reloaded = record;
    {
        SuperString flag;
        p->GetFlag()->Save(flag);
        std::size_t at = record.size() - static_cast<std::size_t>(flag.Length());
        ASSERT_EQ(record.substr(at), flag.Contents());
        for (int part = 0; part < 3; ++part) at = AsReloaded(reloaded, at);
        EXPECT_EQ(at, record.size());
    }
    EXPECT_EQ(RecordOf(*again), reloaded);

    // A record cut short changes nothing.
    SuperString cut;
    cut.Write(record.data(), static_cast<std::int32_t>(record.size() / 2));
    PHeavyInfantry* third = Heavy(1, 1005);
    third->Load(cut);
    EXPECT_TRUE(cut.Failed());
    EXPECT_EQ(third->FirstRegion(), 1005);
    EXPECT_EQ(third->GetBallCount(), 20);
    // The phalanx's own record begins with its two hexes.
    PPhalanx plain("Union Medium Infantry", 1205, 5);
    SuperString q;
    plain.Save(q);
    const std::string head = q.Contents().substr(0, 4);
    EXPECT_EQ(head, std::string("\xB5\x04\xB6\x04", 4));
}

TEST_F(PhalanxTest, TheLastFigureCuesTheSoundsOfEachCommandOnce) {
    struct Row {
        const char* what;
        std::function<LogicalCommandInfo()> make;
        std::vector<std::pair<std::string, int>> heard;
    };
    const std::vector<Row> rows = {
        {"march", [] { return Command(LOGICAL_OBJECT_MOVED, Route({1205, 1206}), 1, 1206); }, {{"movement-start 3", 1}, {"movement-stop", 1}}},
        {"wheel", [] { return Command(CHANGE_UNIT_FACING, new Container<DIRECTION>(NorthEast), 1, 1205); }, {{"movement-start 3", 1}, {"movement-stop", 1}}},
        {"about face", [] { return Named("AboutFace", nullptr, 1); }, {{"movement-start 3", 1}, {"movement-stop", 1}}},
        {"volley", [] { return Named("MissileFire", new Container<DIRECTION>(North), 1, 1203); }, {{"musfire1", 1}, {"movement-start 3", 0}}},
        {"rout", [] { return Named("TerminalRout", Route({1205, 1206}), 1); }, {{"movement-start 15", 1}, {"movement-stop", 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        sounds.calls.clear();
        answers.answers.clear();
        PHeavyInfantry* p = Heavy(1, 1205);
        p->QueueMessage(r.make());
        ASSERT_GT(Run(*p), 0);
        EXPECT_EQ(answers.answers[1], 1);
        std::string all;
        for (const std::string& c : sounds.calls) all += c + "; ";
        // The loop's handle varies: calls are counted by how they begin.
        for (const auto& expected : r.heard) {
            const std::string& call = expected.first;
            EXPECT_EQ(std::count_if(sounds.calls.begin(), sounds.calls.end(), [&](const std::string& c) { return c.rfind(call, 0) == 0; }),
                      expected.second)
                << call << " in " << all;
        }
        owned.erase(std::find_if(owned.begin(), owned.end(), [&](const auto& u) { return u.get() == p; }));
        DrainTasks();
    }
}

// The flag of a two-hex unit stands in its first hex at the picture's flag point, at every zoom:
// raised (waving, shown) while its leader is active, shown lowered where the unit comes on the map,
// lowered and hidden once the unit has acted, lowered again at the end of the turn without being
// shown; after a half turn it stays in the hex it stood in, which is now the second.
TEST_F(PhalanxTest, TheFlagIsRaisedOrLoweredInTheHexEachCommandLeavesItIn) {
    PHeavyInfantry* p = Heavy(5, 1205);
    ASSERT_NE(p, nullptr);
    auto* flag = dynamic_cast<Flag*>(p->GetFlag());
    ASSERT_NE(flag, nullptr);
    ASSERT_FALSE(Flag::ShadowFrames().IsEmpty());
    struct Row {
        const char* what;
        std::function<LogicalCommandInfo(short)> make;
        bool shown, raised;
        std::int16_t hex;
        bool placed = false;  // hidden, but standing at the flag point all the same
    };
    const std::vector<Row> rows = {
        {"raised for its leader", [](short n) { return Named("RaiseFlags", nullptr, n); }, true, true, 1205},
        {"march", [](short n) { return Command(LOGICAL_OBJECT_MOVED, Route({1205, 1105, 1005}), n, 1005); }, false, false, 1005},
        {"end of turn", [](short n) { return Named("EndOfTurn", nullptr, n); }, false, false, 1005},
        {"raised again", [](short n) { return Named("RaiseFlags", nullptr, n); }, true, true, 1005},
        {"lowered, not having acted", [](short n) { return Named("LowerFlags", nullptr, n); }, true, false, 1005},
        {"wheel on the first hex", [](short n) { return Command(CHANGE_UNIT_FACING, new Container<DIRECTION>(SouthWest), n, 1005); }, false, false, 1005},
        {"lowered, having acted", [](short n) { return Named("LowerFlags", nullptr, n); }, false, false, 1005},
        {"raised for a volley", [](short n) { return Named("RaiseFlags", nullptr, n); }, true, true, 1005},
        // The volley raises the flag, then hides it: it stands raised where it is hidden.
        {"volley", [](short n) { return Named("MissileFire", new Container<DIRECTION>(SouthWest), n, 905); }, false, true, 1005, true},
        {"teleport", [](short n) { return Named("UnitTeleport", Route({1005, 1105}), n); }, false, false, 1105},
        {"inserted", [](short n) { return Named("UnitInserted", new Container<DIRECTION>(South), n, 1305); }, true, false, 1305},
        {"about face", [](short n) { return Named("AboutFace", nullptr, n); }, false, false, 1305},
        {"raised after the half turn", [](short n) { return Named("RaiseFlags", nullptr, n); }, true, true, 1305},
        {"rout", [](short n) { return Named("TerminalRout", Route({1306, 1206, 1106}), n); }, false, false, 1305},
        {"a routed unit's flag stays down", [](short n) { return Named("RaiseFlags", nullptr, n); }, false, false, 1305},
    };
    short n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        p->QueueMessage(r.make(++n));
        // A raised flag waves on: the picture is ticked a while rather than until it is idle.
        for (int k = 0; k < 4 && answers.answers[n] == 0; ++k) Run(*p);
        EXPECT_EQ(answers.answers[n], 1);
        EXPECT_EQ(flag->IsHidden(), !r.shown);
        EXPECT_EQ(flag->GetHex(), r.hex);
        // A flag that shows stands on the unit (a routed unit's stays hidden where the rout began).
        if (r.shown) {
            EXPECT_TRUE(flag->GetHex() == p->FirstRegion() || flag->GetHex() == p->SecondRegion())
                << flag->GetHex() << " of " << p->FirstRegion() << ", " << p->SecondRegion();
        }
        // A hidden flag is drawn nowhere: where it shows, its stem, cloth and shadow stand at the
        // flag point of its hex, the cloth and shadow at their raised or lowered offsets.
        if (!r.shown && !r.placed) continue;
        const Point3D& at = p->GetBasePoint();
        const Point3D& cloth = r.raised ? Flag::kClothRaised[0] : Flag::kClothLowered[0];
        const Point3D& shadow = r.raised ? Flag::kShadowRaised[0] : Flag::kShadowLowered[0];
        for (std::int16_t z = 0; z < 3; ++z) {
            SCOPED_TRACE("zoom " + std::to_string(z));
            const int d = 1 << z;
            const Point o = Origin(r.hex, z);
            EXPECT_EQ(flag->GetZoomPosition(z), Point(static_cast<std::int16_t>(o.x + at.x / d), static_cast<std::int16_t>(o.y + at.y / d)));
            EXPECT_EQ(flag->GetCloth()->GetZoomPosition(z),
                      Point(static_cast<std::int16_t>(o.x + (at.x + cloth.x) / d), static_cast<std::int16_t>(o.y + (at.y + cloth.y) / d)));
            EXPECT_EQ(flag->GetShadow()->GetZoomPosition(z),
                      Point(static_cast<std::int16_t>(o.x + (at.x + shadow.x) / d), static_cast<std::int16_t>(o.y + (at.y + shadow.y) / d)));
            EXPECT_EQ(flag->GetCloth()->IsHidden(), !r.shown);
        }
    }
    EXPECT_EQ(p->FirstRegion(), 1106);
}

TEST_F(PhalanxTest, TheGeneratedWalkingDataRestsThePhalanxOnItsPlaces) {
    QIF<FacingOffsets> walking("Walking Animation Data");
    const std::int16_t section = walking.SectionIndex("Phalanx");
    ASSERT_GE(section, 0);
    ASSERT_EQ(walking.ImageCount(section), 20);
    for (std::int16_t place = 0; place < 20; ++place)
        for (std::uint32_t d = 1; d <= 8; ++d) {
            FacingOffsets* r = walking.GetBitmap(place, section);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->facings[d].extra, PPhalanx::PlaceOffset(place, d)) << place << " " << d;
        }
}

} // namespace
} // namespace pictest
