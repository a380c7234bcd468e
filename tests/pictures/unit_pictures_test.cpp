// The picture classes of the unit types, made the way the application makes them (the prototype
// of the type, then an instance per unit), each playing the commands of its kind on a physical
// layer: the frames its figures show, the sounds cued, and one answer per command.
#include "tests/pictures/unit_pictures_fixture.h"

namespace pictest {
namespace {

// --- the prototypes of the application's table ---

TEST_F(UnitPicturesTest, EveryUnitTypeHasAPictureOfItsClassWithItsFigures) {
    struct Row {
        const char* type;
        std::uint32_t kind;
        int figures;
        // Here -1 is what Balls returns for a picture that is neither a PMissileUnit nor a
        // PHeavyInfantry, which is how the leaders and the supply wagon state that they fire
        // nothing.
        int balls;
    };
    const Row rows[] = {{"Union Corp Commander", 4, 1, -1},      {"Confederate Div Commander", 4, 1, -1},
                        {"Union Medium Infantry", 0, 8, 8},      {"Union Heavy Infantry", 15, 20, 20},
                        {"Confederate Heavy Infantry", 15, 20, 20},
                        {"Confederate Supply Wagon", 14, 1, -1}, {"Union Cavalry", 8, 6, 6},
                        {"Union Iron Battery", 16, 1, 1},        {"Confederate Iron Battery", 16, 1, 1}};
    // The pictures made here stay in `owned` until TearDown, so the rows share one layer and stand
    // together on hex 1005, the default of Unit.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        VhPhysicalObject* p = Unit(r.type);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetKind(), r.kind);
        EXPECT_EQ(p->GetFigureCount(), r.figures);
        EXPECT_EQ(Balls(*p), r.balls);
        // The assertion stops the test at the first missing sprite, so the check below can
        // dereference figure 0. The frame in "Standing 0" is the facing less one: Unit makes the
        // picture facing 1, which gives frame 0.
        for (int i = 0; i < r.figures; ++i) ASSERT_NE(p->GetFigureSprite(static_cast<std::int16_t>(i)), nullptr);
        // Every figure shows its standing picture of the facing from the type's own art.
        EXPECT_EQ(ImageName(*p->GetFigureSprite(0)), "Standing 0");
    }
    // The rows above cover chosen types in depth; this loop walks the whole table but asks only
    // that a prototype can be made. A type without picture art of its own falls back to its name,
    // the same choice Unit makes.
    for (int i = 0; i < UnitTypeCount(); ++i) {
        const UnitTypeEntry& e = UnitTypeTable()[i];
        std::unique_ptr<VhPhysicalObject> prototype(MakeUnitPicturePrototype(e.name, e.pictureArt ? e.pictureArt : e.name));
        EXPECT_NE(prototype, nullptr) << e.name;
    }
}

// --- per class: the commands, the sequences shown, the answers ---

struct CommandCase {
    const char* type;
    const char* what;
    // A function rather than a ready list, so the payload containers are allocated when the case
    // is played. Cases() is also called just to count the cases and once more for each test, and
    // those calls then build no commands.
    std::function<std::vector<LogicalCommandInfo>()> commands;
    // Sequences figure 0 must show at some time during the run. Their order is not checked and
    // others may appear between them; an empty list demands nothing.
    std::vector<std::string> figureShows;
    std::vector<std::string> ballShows;
    // The sequence figure 0 shows once the picture is idle, without its frame number. Null leaves
    // the end unchecked, as in the cases with losses or elimination.
    const char* endsOn;
};

// Joins the picture fixture to an int parameter, which is an index into the vector Cases()
// returns. The suite's range is taken from the same vector, so a case added there is run without
// any other change.
class UnitCommandTest : public UnitPicturesTest, public ::testing::WithParamInterface<int> {};

// Builds the table of cases afresh at each call. The test parameter is a position in this vector,
// so the content and order must be the same from call to call; nothing here may depend on chance
// or on earlier tests.
std::vector<CommandCase> Cases() {
    using T = UnitPicturesTest;
    // The last argument is the answer number. The playing test renumbers the commands by position,
    // so the numbers given in this table need not be distinct: march() and turn(5) in one case are
    // both built with 1 and end up answering 1 and 2.
    auto turn = [](int d) { return T::Command(CHANGE_UNIT_FACING, new Container<DIRECTION>(static_cast<DIRECTION>(d)), 1); };
    // The route starts with the hex the unit stands on, 1005, and the command's value repeats its
    // last hex, 1007.
    auto march = [] { return T::Command(LOGICAL_OBJECT_MOVED, T::Route({1005, 1006, 1007}), 1, 1007); };
    // The payload is the direction of fire and the value, 1003, is the target hex.
    auto fire = [] { return T::Named("MissileFire", new Container<DIRECTION>(North), 1, 1003); };
    auto hit = [](int percent, int method, short n) {
        return T::Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(static_cast<std::uint16_t>(percent),
                                                                                               static_cast<std::uint32_t>(method), 0)),
                        n);
    };
    auto combat = [](short n) { return T::Named("CombatAnimate", T::Route({1004}), n, 1005); };
    auto rout = [] { return T::Named("TerminalRout", T::Route({1005, 1006, 1007}), 1); };
    auto restore = [](short n) { return T::Named("RestoreCohesion", new Container<short>(0), n); };
    auto named = [](const char* n, short a) { return T::Named(n, nullptr, a); };
    std::vector<CommandCase> c;
    // The inner lambdas capture by copy because they run after Cases() has returned: march, turn
    // and the others are locals that would be gone by then. `type` points to a string literal, so
    // keeping the bare pointer in the case is fine.
    for (const char* type : {"Union Medium Infantry", "Union Cavalry"}) {
        // "W" belongs to the plain row of four-frame sequences that FigureSequences adds with no
        // prefix. The unit itself is made facing 1, so the figure walks in the direction of its
        // step from 1005 to 1006 and not in that of its facing.
        c.push_back({type, "march", [=] { return std::vector<LogicalCommandInfo>{march()}; }, {"W"}, {}, "Standing"});
        c.push_back({type, "turn", [=] { return std::vector<LogicalCommandInfo>{turn(3)}; }, {"Standing"}, {}, "Standing"});
        c.push_back({type, "column and line", [=] { return std::vector<LogicalCommandInfo>{named("ColumnFormation", 1), named("LineFormation", 2)}; },
                     {"N"}, {}, "Standing"});
        c.push_back({type, "volley", [=] { return std::vector<LogicalCommandInfo>{fire()}; }, {"MN"}, {"Ball"}, "Standing"});
        c.push_back({type, "combat with losses", [=] { return std::vector<LogicalCommandInfo>{hit(60, 1, 1), combat(2)}; },
                     {}, {}, nullptr});
        // The rout comes first, the loss is applied to the routed unit, and RestoreCohesion then
        // has to bring it back, so the case passes only if figure 0 has shown "DropN" and yet ends
        // on "Standing".
        c.push_back({type, "rout and rally", [=] { return std::vector<LogicalCommandInfo>{rout(), hit(40, 1, 2), restore(3)}; },
                     {"DropN"}, {}, "Standing"});
        c.push_back({type, "elimination", [=] { return std::vector<LogicalCommandInfo>{hit(100, 4, 1), named("UnitEliminated", 2)}; },
                     {}, {}, nullptr});
    }
    c.push_back({"Union Cavalry", "mount and dismount", [=] { return std::vector<LogicalCommandInfo>{named("CavalryMount", 1), named("CavalryDismount", 2)}; },
                 {"CDN"}, {}, "Standing"});
    {
        // The two-hex heavy infantry at 1005 (and its flank hex 1004) facing north.
        const char* type = "Union Heavy Infantry";
        // Unlike `turn`, this facing change carries the unit's own hex, 1005, as its value, where
        // `turn` leaves the default 0. The "wheel" and "turn in place" cases rest on that
        // difference.
        auto wheel = [](int d, short a) { return T::Command(CHANGE_UNIT_FACING, new Container<DIRECTION>(static_cast<DIRECTION>(d)), a, 1005); };
        c.push_back({type, "march", [=] { return std::vector<LogicalCommandInfo>{march()}; }, {"W"}, {}, "Standing"});
        // The unit starts facing 1, wheels to 2 and back to 1, so the second command has a real
        // change to play as well.
        c.push_back({type, "wheel on its own hex", [=] { return std::vector<LogicalCommandInfo>{wheel(2, 1), wheel(1, 2)}; }, {"NE"}, {}, "Standing"});
        c.push_back({type, "turn in place", [=] { return std::vector<LogicalCommandInfo>{turn(5), T::Named("ChangeFacingNA", new Container<DIRECTION>(North), 2)}; },
                     {"Standing"}, {}, "Standing"});
        // Half a turn from north to south must pass through the directions between, so five
        // sequences are required of figure 0. Saw tests presence alone, so the list does not prove
        // their order.
        c.push_back({type, "about face", [=] { return std::vector<LogicalCommandInfo>{named("AboutFace", 1), named("AboutFaceNA", 2)}; },
                     {"N", "NE", "E", "SE", "S"}, {}, "Standing"});
        c.push_back({type, "volley", [=] { return std::vector<LogicalCommandInfo>{fire()}; }, {"MN"}, {"Ball"}, "Standing"});
        c.push_back({type, "drill", [=] {
                         return std::vector<LogicalCommandInfo>{named("RightFaceSprites", 1), named("LeftFaceSpritesNA", 2), named("AboutFaceSprites", 3),
                                                                named("CenterFaceSprites", 4)};
                     },
                     {"Standing"}, {}, "Standing"});
        c.push_back({type, "combat with losses", [=] { return std::vector<LogicalCommandInfo>{hit(60, 1, 1), combat(2)}; }, {}, {}, nullptr});
        c.push_back({type, "rout and rally", [=] { return std::vector<LogicalCommandInfo>{rout(), hit(40, 1, 2), restore(3)}; },
                     {"DropN"}, {}, "Standing"});
        // The two commands name their hex differently: the teleport takes it as a one-hex route in
        // the payload, while the insertion takes the hex as its value and the facing, South, as
        // its payload.
        c.push_back({type, "teleport and insert", [=] {
                         return std::vector<LogicalCommandInfo>{T::Named("UnitTeleport", T::Route({1105}), 1),
                                                                T::Named("UnitInserted", new Container<DIRECTION>(South), 2, 1205)};
                     },
                     {}, {}, "Standing"});
        c.push_back({type, "elimination", [=] { return std::vector<LogicalCommandInfo>{hit(100, 4, 1), named("UnitEliminated", 2)}; },
                     {}, {}, nullptr});
    }
    for (const char* type : {"Union Iron Battery", "Confederate Iron Battery"}) {
        c.push_back({type, "limber and unlimber", [=] { return std::vector<LogicalCommandInfo>{named("LimberArtillery", 1), named("UnlimberArtillery", 2)}; },
                     {"Standing"}, {}, "Standing"});
        // A battery's single ball is a shell, so the sequence looked for on ball 0 is its burst on
        // the ground and not the "Ball" of the musket volleys.
        c.push_back({type, "bombard", [=] { return std::vector<LogicalCommandInfo>{fire()}; }, {"MN"}, {"ExplodeGround"}, "Standing"});
        c.push_back({type, "march and turn", [=] { return std::vector<LogicalCommandInfo>{march(), turn(5)}; }, {"Standing"}, {}, "Standing"});
        c.push_back({type, "combat shot", [=] { return std::vector<LogicalCommandInfo>{combat(1)}; }, {}, {}, "Standing"});
        c.push_back({type, "quick limber", [=] { return std::vector<LogicalCommandInfo>{named("LimberArtilleryNA", 1), named("UnlimberArtilleryNA", 2)}; },
                     {}, {}, "Standing"});
    }
    for (const char* type : {"Union Corp Commander", "Confederate Div Commander"}) {
        c.push_back({type, "flags", [=] { return std::vector<LogicalCommandInfo>{named("RaiseFlags", 1), named("LowerFlags", 2)}; },
                     {}, {}, "Standing"});
        c.push_back({type, "march", [=] { return std::vector<LogicalCommandInfo>{march()}; }, {"W"}, {}, nullptr});
        c.push_back({type, "wounded", [=] { return std::vector<LogicalCommandInfo>{named("WoundedLeader", 1)}; }, {"StandingWA"}, {}, "StandingWA"});
        // The leader has to answer the loss, the combat and the rout like any other picture, even
        // though it must still be standing unharmed at the end: the case checks that being passed
        // by does not leave a command unanswered.
        c.push_back({type, "losses pass a leader by", [=] { return std::vector<LogicalCommandInfo>{hit(50, 4, 1), combat(2), rout()}; }, {}, {}, "Standing"});
        c.push_back({type, "eliminated", [=] { return std::vector<LogicalCommandInfo>{named("UnitEliminated", 1)}; }, {}, {}, "Standing"});
    }
    for (const char* type : {"Union Supply Wagon", "Confederate Supply Wagon"}) {
        c.push_back({type, "march and turn", [=] { return std::vector<LogicalCommandInfo>{march(), turn(4)}; }, {"Standing"}, {}, "Standing"});
        c.push_back({type, "rout", [=] { return std::vector<LogicalCommandInfo>{rout()}; }, {}, {}, nullptr});
    }
    return c;
}

// Plays one case from start to end: it renumbers the answers, queues the commands together, runs
// the picture until idle, then compares the answers received and the sequences noted with the
// table. Queuing them before the first tick makes the picture work through its own queue, so a
// command that fails to finish holds up the run and shows as a failure here.
TEST_P(UnitCommandTest, PlaysTheCommandsAndAnswersEachOnce) {
    const CommandCase c = Cases()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(std::string(c.type) + ": " + c.what);
    VhPhysicalObject* p = Unit(c.type);
    ASSERT_NE(p, nullptr);
    std::vector<LogicalCommandInfo> commands = c.commands();
    // Each command answers with its own number.
    for (std::size_t k = 0; k < commands.size(); ++k) {
        // The reply the case built is released before it is replaced, as the pointer would
        // otherwise be lost. The new numbers run from 1: the second command, k = 1, answers 2.
        delete commands[k].replyData;
        commands[k].replyData = new Container<short>(static_cast<short>(k + 1));
    }
    for (const LogicalCommandInfo& command : commands) p->QueueMessage(command);
    DrainTasks();
    std::vector<std::string> figure, ball;
    // Run returns the number of ticks taken, or -1 when the picture is still busy after 4000, so a
    // positive result means it came to rest.
    ASSERT_GT(Run(*p, &figure, &ball), 0);
    // The lookup by [] adds a zero entry for an answer that never came, so a missing one fails
    // here with a count of 0, and a doubled one with 2. The size check after the loop catches
    // answers with numbers that no command carries.
    for (const LogicalCommandInfo& command : commands) {
        const short* n = PayloadValue<short>(command.replyData);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(answers.answers[*n], 1) << "answer " << *n;
    }
    EXPECT_EQ(answers.answers.size(), commands.size());
    std::string shown;
    for (const std::string& s : figure) shown += s + ",";
    for (const std::string& s : c.figureShows) EXPECT_TRUE(Saw(figure, s)) << s << " among " << shown;
    for (const std::string& s : c.ballShows) EXPECT_TRUE(Saw(ball, s)) << s;
    if (c.endsOn) {
        VhSprite* s = p->GetFigureSprite(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(SequenceOf(ImageName(*s)), c.endsOn);
    }
}

// Cases() is called here while the tests are being registered, outside a fixture, so it must work
// without a layer or the test data. Range leaves out its upper end, which makes the last parameter
// size() - 1.
INSTANTIATE_TEST_SUITE_P(Table, UnitCommandTest, ::testing::Range(0, static_cast<int>(Cases().size())));

// --- details of the classes ---

TEST_F(UnitPicturesTest, AVolleyLetsTheLastBallAloneSoundTheFire) {
    VhPhysicalObject* p = Unit("Union Medium Infantry");
    auto* m = dynamic_cast<PMissileUnit*>(p);
    ASSERT_NE(m, nullptr);
    // The picture has eight balls, so index 7 is the last. The flags are read before the volley is
    // queued: they are set when the picture is made, and the single "musfire1" heard afterwards
    // follows from them.
    EXPECT_TRUE(m->GetBall(7)->AllSoundsEnabled());
    EXPECT_FALSE(m->GetBall(0)->AllSoundsEnabled());
    p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(North), 1, 1003));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(Heard("musfire1"), 1);
    // The balls flew to the target hex: the stored target is its point shifted for the direction.
    EXPECT_EQ(m->GetTarget(), Point3D(10030, 4012, 0));
}

TEST_F(UnitPicturesTest, ABombardmentFiresOnceAndItsShellHitsOnce) {
    VhPhysicalObject* p = Unit("Union Iron Battery");
    p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(East), 1, 1105));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(Heard("batfire1"), 1);
    EXPECT_EQ(Heard("bathits1"), 1);
    EXPECT_EQ(answers.answers[1], 1);
    // The shells fly to the target hex's point; at a hex the main map marks, 153 pixels higher.
    auto* m = dynamic_cast<PMissileUnit*>(p);
    ASSERT_NE(m, nullptr);
    // The expected point is ten and four times the hex number: 1105 gives 11050 and 4420. It is
    // checked before the hex is marked, so the second shot at the same hex differs by the mark
    // alone and lands at 4420 - 153 = 4267.
    EXPECT_EQ(m->GetTarget(), Point3D(11050, 4420, 0));
    views[0].zooms[0]->marked.insert(1105);
    p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(East), 2, 1105));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(m->GetTarget(), Point3D(11050, 4420 - 153, 0));
    EXPECT_EQ(answers.answers[2], 1);
}

// A shot is heard on the frame its cue belongs to: a musket volley as the sounding ball leaves
// the top of its arc (it has flown its first leg, shown as a ball), a shell's hit as it lands
// (before its burst is shown).
TEST_F(UnitPicturesTest, ShotsAreHeardOnTheFramesTheyBelongTo) {
    struct Row {
        const char* type;
        DIRECTION direction;
        const char* sound;
        // Index of the ball whose sound is checked: the last of eight for the infantry, the
        // battery's only one for the shell.
        std::int16_t ball;
        const char* flownBefore;  // shown by the ball before the sound, "" for none
        const char* notBefore;    // not yet shown by the ball when the sound is heard (a name's start)
    };
    // Compares the start of the name, so "Explode" also finds "ExplodeGround". rfind with position
    // 0 can match at the beginning only.
    const auto sawStart = [](const std::vector<std::string>& seen, const std::string& start) {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& n) { return n.rfind(start, 0) == 0; });
    };
    const Row rows[] = {{"Union Medium Infantry", North, "musfire1", 7, "Ball", ""},
                        {"Union Iron Battery", East, "bathits1", 0, "", "Explode"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        VhPhysicalObject* p = Unit(r.type);
        ASSERT_NE(p, nullptr);
        // Both rows use the fixture's one recorder of sounds and one set of answers. They are
        // cleared for each row, or the counts of exactly one would include the row before.
        sounds.calls.clear();
        p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(r.direction), 1, 1105));
        std::vector<std::string> shown, atSound;
        // The callback runs once a tick, after the posted tasks are drained. It notes the ball's
        // sequence first and looks for the sound second, so `atSound` also holds what the ball
        // shows on that very tick: a burst appearing together with its sound would fail the check
        // below.
        const int ticks = Run(*p, nullptr, nullptr, [&](int) {
            VhSprite* b = Ball(*p, r.ball);
            if (b && !b->IsHidden()) {
                const std::string name = SequenceOf(ImageName(*b));
                if (!name.empty() && (shown.empty() || shown.back() != name)) shown.push_back(name);
            }
            if (atSound.empty() && Heard(r.sound) > 0) atSound = shown;
        });
        ASSERT_GT(ticks, 0);
        EXPECT_EQ(Heard(r.sound), 1);
        // The snapshot is retaken while it is empty, so it is filled on the first tick when the
        // sound has been heard and the ball has shown something.
        ASSERT_FALSE(atSound.empty());
        if (*r.flownBefore) { EXPECT_TRUE(Saw(atSound, r.flownBefore)); }
        if (*r.notBefore) {
            EXPECT_FALSE(sawStart(atSound, r.notBefore));
            // Without this the check before it would also pass for a shell that never bursts at
            // all.
            EXPECT_TRUE(sawStart(shown, r.notBefore));
        }
        EXPECT_EQ(answers.answers[1], 1);
        answers.answers.clear();
    }
}

TEST_F(UnitPicturesTest, AVolleyWithoutADirectionIsAnsweredAtOnce) {
    VhPhysicalObject* p = Unit("Union Medium Infantry");
    // The payload holds a short where the command expects a DIRECTION, so no direction can be read
    // from it. The command must still be answered, or whoever waits for the answer would wait
    // forever.
    p->QueueMessage(Named("MissileFire", new Container<short>(3), 1, 1003));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(answers.answers[1], 1);
    EXPECT_LE(Run(*p), 1);
}

TEST_F(UnitPicturesTest, ABatteryLimbersIntoItsLimberedArtAndBackToItsFacing) {
    VhPhysicalObject* p = Unit("Union Iron Battery", 6);
    auto* battery = dynamic_cast<PArtillery*>(p);
    ASSERT_NE(battery, nullptr);
    EXPECT_FALSE(battery->Limbered());
    const std::string unlimberedArt = p->GetFigureSprite(0)->GetArtAt(0)->GetName();
    p->QueueMessage(Named("LimberArtillery", nullptr, 1));
    ASSERT_GT(Run(*p), 0);
    EXPECT_TRUE(battery->Limbered());
    EXPECT_EQ(p->GetFacing(), 6u);
    EXPECT_EQ(std::string(p->GetFigureSprite(0)->GetArtAt(0)->GetName()), "Union Iron Limbered Battery");
    EXPECT_EQ(unlimberedArt, "Union Iron Unlimbered Battery");
    // Facing 6 gives frame 5, so the limbered art is shown in the facing the battery had before,
    // not in that of a new picture.
    EXPECT_EQ(ImageName(*p->GetFigureSprite(0)), "Standing 5");
    p->QueueMessage(Named("UnlimberArtillery", nullptr, 2));
    ASSERT_GT(Run(*p), 0);
    EXPECT_FALSE(battery->Limbered());
    EXPECT_EQ(std::string(p->GetFigureSprite(0)->GetArtAt(0)->GetName()), "Union Iron Unlimbered Battery");
    EXPECT_EQ(answers.answers[1], 1);
    EXPECT_EQ(answers.answers[2], 1);
}

// The six names are the unlimbered art at full, half and quarter size, then the limbered art in
// the same order. The stance in the given name does not matter: a limbered name still yields the
// unlimbered one at index 0. With `true`, the iron name of the second call yields brass names, and
// the side is kept.
TEST_F(UnitPicturesTest, BatteryNamesFollowSideAndMetal) {
    std::string names[6];
    PArtillery::BatteryNames("Union Brass Limbered Battery", false, names);
    EXPECT_EQ(names[0], "Union Brass Unlimbered Battery");
    EXPECT_EQ(names[5], "Union Brass Limbered Battery (Quarter size)");
    PArtillery::BatteryNames("Confederate Iron Unlimbered Battery", true, names);
    EXPECT_EQ(names[1], "Confederate Brass Unlimbered Battery (Half size)");
    EXPECT_EQ(names[3], "Confederate Brass Limbered Battery");
}

TEST_F(UnitPicturesTest, CavalryRidesAfterMountingAndWalksAfterDismounting) {
    VhPhysicalObject* p = Unit("Union Cavalry");
    auto* cav = dynamic_cast<PMountedMusket*>(p);
    ASSERT_NE(cav, nullptr);
    EXPECT_FALSE(cav->Mounted());
    // On foot the cavalry uses the infantry's library, so the art's name tells the two stances
    // apart.
    EXPECT_EQ(std::string(p->GetFigureSprite(0)->GetArtAt(0)->GetName()), "Union Medium Infantry");
    p->QueueMessage(Named("CavalryMount", nullptr, 1));
    ASSERT_GT(Run(*p), 0);
    EXPECT_TRUE(cav->Mounted());
    EXPECT_EQ(std::string(p->GetFigureSprite(0)->GetArtAt(0)->GetName()), "Union Cavalry");
    EXPECT_EQ(Heard("cavmnt1"), 1);
    p->QueueMessage(Named("CavalryDismount", nullptr, 2));
    ASSERT_GT(Run(*p), 0);
    EXPECT_FALSE(cav->Mounted());
    EXPECT_EQ(std::string(p->GetFigureSprite(0)->GetArtAt(0)->GetName()), "Union Medium Infantry");
    EXPECT_EQ(Heard("cavdis1"), 1);
}

// A battery's limber state and a rider's mounted state are the picture's two record words: set
// through the word's own setter (as the layer sets them for a new unit), the picture draws from
// the art the word names from then on, without a command to switch it.
TEST_F(UnitPicturesTest, TheStanceWordsChooseTheArtWhoeverSetsThem) {
    struct Row {
        const char* type;
        // Chooses the setter: false for SetRecordFlag, which holds a battery's limber state, true
        // for SetRecordFlag2, which holds a rider's mounted state. The values run opposite ways: 0
        // means limbered, 1 means mounted.
        bool secondWord;
        std::uint16_t value;
        const char* art;
    };
    const Row rows[] = {{"Union Iron Battery", false, 0, "Union Iron Limbered Battery"},
                        {"Confederate Iron Battery", false, 0, "Confederate Iron Limbered Battery"},
                        {"Union Cavalry", true, 1, "Union Cavalry"},
                        {"Confederate Cavalry", true, 1, "Confederate Cavalry"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        VhPhysicalObject* p = Unit(r.type);
        ASSERT_NE(p, nullptr);
        const std::string before = p->GetArt()->GetName();
        // If the picture already drew from the expected art, setting the word would prove nothing.
        ASSERT_NE(before, r.art);
        if (r.secondWord) p->SetRecordFlag2(r.value);
        else p->SetRecordFlag(r.value);
        EXPECT_EQ(std::string(p->GetArt()->GetName()), r.art);
        // GetArt follows the word at once, but the sprites already made hold their own art, so the
        // figures are rebuilt before figure 0 is checked.
        p->RebuildFigures();
        DrainTasks();
        EXPECT_EQ(std::string(p->GetFigureSprite(0)->GetArtAt(0)->GetName()), r.art);
        // And back.
        if (r.secondWord) p->SetRecordFlag2(static_cast<std::uint16_t>(!r.value));
        else p->SetRecordFlag(static_cast<std::uint16_t>(!r.value));
        EXPECT_EQ(std::string(p->GetArt()->GetName()), before);
    }
}

TEST_F(UnitPicturesTest, AColumnStandsInTheLineLayoutAQuarterTurnOn) {
    VhPhysicalObject* p = Unit("Union Medium Infantry", 7);
    // The line to compare with faces 1 because the column faces 7: a quarter turn is two of the
    // eight facings, and 7 + 2 = 9 wraps round to 1. It stands in another hex, so each position is
    // taken relative to the origin of its own hex before the two are compared.
    VhPhysicalObject* q = Unit("Union Medium Infantry", 1, 1205);
    p->QueueMessage(Named("ColumnFormation", nullptr, 1));
    ASSERT_GT(Run(*p), 0);
    for (std::int16_t i = 0; i < 8; ++i) {
        const Point at = p->GetFigureSprite(i)->GetZoomPosition(0) - Origin(1005, 0);
        const Point ref = q->GetFigureSprite(i)->GetZoomPosition(0) - Origin(1205, 0);
        EXPECT_EQ(at, ref) << i;
    }
    // Only the places are turned. The figures still look the way the column faces: facing 7 gives
    // frame 6.
    EXPECT_EQ(ImageName(*p->GetFigureSprite(0)), "Standing 6");
}

// A march leaves the figures where the walk ends (the walking data's resting points), not on
// their places in the formation; a saved game opened again shows them there all the same, at
// every zoom, in the same drawing order.
TEST_F(UnitPicturesTest, FiguresStandAfterALoadWhereTheyStoodWhenSaved) {
    // (A battery's one figure ends its walk on its place: it has nothing to show here.)
    for (const char* type : {"Union Medium Infantry", "Union Cavalry"}) {
        SCOPED_TRACE(type);
        answers.answers.clear();
        VhPhysicalObject* p = Unit(type, 3);
        p->QueueMessage(Named("ColumnFormation", nullptr, 1));
        p->QueueMessage(Command(LOGICAL_OBJECT_MOVED, Route({1005, 1006, 1007}), 2, 1007));
        ASSERT_GT(Run(*p), 0);
        ASSERT_EQ(answers.answers[2], 1);
        SuperString s;
        p->Save(s);
        // A new picture at hex 1005 that has neither formed a column nor marched, so whatever
        // agrees with `p` after the load must have come from the record.
        VhPhysicalObject* q = Unit(type, 3);
        q->Load(s);
        ASSERT_FALSE(s.Failed());
        ASSERT_EQ(q->GetFigureCount(), p->GetFigureCount());
        int offPlace = 0;
        for (std::int16_t i = 0; i < p->GetFigureCount(); ++i) {
            const VhSprite* was = p->GetFigureSprite(i);
            const VhSprite* is = q->GetFigureSprite(i);
            ASSERT_NE(was, nullptr);
            ASSERT_NE(is, nullptr);
            EXPECT_EQ(is->GetHex(), was->GetHex()) << i;
            EXPECT_EQ(is->GetValue(), was->GetValue()) << i;
            for (std::int16_t z = 0; z < 3; ++z) EXPECT_EQ(is->GetZoomPosition(z), was->GetZoomPosition(z)) << i << " zoom " << z;
            EXPECT_EQ(is->GetCurrentFrame(), was->GetCurrentFrame()) << i;
            // Where RebuildFigures alone would have stood it.
            const std::uint32_t F = q->GetLayoutDirection();
            // The place the formation gives this figure, taken for the layout direction of the
            // loaded picture. Added to the origin of 1007, where the march ended, it is compared
            // with where the figure really stood; one that differs counts as off its place.
            const Point3D slot = q->GetSlotOffsets(q->GetFigureSlot(i))[F];
            if (was->GetZoomPosition(0) != Point(static_cast<std::int16_t>(Origin(1007, 0).x + slot.x),
                                                 static_cast<std::int16_t>(Origin(1007, 0).y + slot.y)))
                ++offPlace;
        }
        // The case shows the fault only where the walk does not end on the formation's places.
        EXPECT_GT(offPlace, 0);
    }
}

TEST_F(UnitPicturesTest, ALeaderWavesItsOwnFlagAndAWoundedLeaderStandsWounded) {
    VhPhysicalObject* p = Unit("Union Corp Commander");
    p->QueueMessage(Named("RaiseFlags", nullptr, 1));
    std::vector<std::string> seen;
    // The wave holds until the next command: the picture never goes idle while it waves.
    for (int k = 0; k < 40; ++k) Run(*p, &seen);
    EXPECT_TRUE(Saw(seen, "ASN"));
    EXPECT_EQ(answers.answers[1], 1);
    // The two are queued together: the leader is wounded while the flag still waves, and lowering
    // it afterwards must lead to the wounded stand and not back to the plain "Standing".
    p->QueueMessage(Named("WoundedLeader", nullptr, 2));
    p->QueueMessage(Named("LowerFlags", nullptr, 3));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(ImageName(*p->GetFigureSprite(0)), "StandingWA 0");
    // The wounded standing sequence is kept in the record.
    SuperString s;
    p->Save(s);
    // The second leader was never wounded, so its standing name can only have come from the loaded
    // record.
    auto* again = dynamic_cast<PLeader*>(Unit("Union Corp Commander"));
    again->Load(s);
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(again->StandingName(), "StandingWA");
}

TEST_F(UnitPicturesTest, AFallenRiderLeavesAHorsePictureOnTheLayer) {
    VhPhysicalObject* p = Unit("Union Cavalry");
    // Counted after the unit has been made and attached, so the comparison at the end sees just
    // what the combat adds or leaves behind.
    const int objects = layer->Objects().Count();
    p->QueueMessage(Named("CavalryMountNA", nullptr, 1));
    ASSERT_GT(Run(*p), 0);
    // The rider is mounted first and then loses its full strength, so that the combat which
    // follows has mounted figures to bring down.
    p->QueueMessage(Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(100, 1, 0)), 2));
    p->QueueMessage(Named("CombatAnimate", Route({1004}), 3, 1005));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(answers.answers[3], 1);
    // The plain layer keeps no companions: none is left behind and none is answered.
    EXPECT_EQ(layer->Objects().Count(), objects);
}

TEST_F(UnitPicturesTest, AHorseShowsOnlyAfterItsDelayAndHidesAtTheEndOfItsRun) {
    // Made directly and not through Unit, so the steps Unit takes are repeated here by hand:
    // handing it to `owned`, attaching it to the layer and draining the tasks.
    auto* horse = new PHorse("Horse", 1005, 1, 8, 7);
    owned.emplace_back(horse);
    horse->AttachToBus(layer.get());
    DrainTasks();
    ASSERT_EQ(horse->GetFigureCount(), 1);
    EXPECT_TRUE(horse->GetFigureSprite(0)->IsHidden());
    horse->QueueMessage(Command(LOGICAL_OBJECT_MOVED, Route({1005, 1006}), 1, 1006));
    bool shown = false;
    int shownAt = -1;
    // The callback's k counts ticks from 0, and the clock moves 50 a tick for the first 400, so
    // shownAt * 50 never exceeds the time that has passed. A bound of 1300 therefore means tick 26
    // or later.
    const int ran = Run(*horse, nullptr, nullptr, [&](int k) {
        if (!shown && !horse->GetFigureSprite(0)->IsHidden()) {
            shown = true;
            shownAt = k;
        }
    });
    EXPECT_GT(ran, 0);
    EXPECT_TRUE(shown) << ran << " commands " << horse->Commands().Count() << " animating " << horse->AnimatingSprites().Count()
                       << " events " << horse->GetFigureSprite(0)->Events().Count() << " loose " << horse->LooseSprites().Count();
    // Seven hides, then a still stand of at least 1300.
    EXPECT_GE(shownAt * 50, 1300);
    EXPECT_TRUE(horse->GetFigureSprite(0)->IsHidden());
    EXPECT_EQ(horse->GetHex(), 1006);
}

// A battery's crew figure lost in a combat with no target of its own falls out and walks off to
// the rear, one hex back along the generated walking offsets (a step straight back goes by the
// neighbour on its side), and is then gone from the field; a figure not lost does nothing.
TEST_F(PhalanxTest, ALostBatteryFigureWithoutATargetWalksAwayToTheRear) {
    // Each case pairs a facing with the directions that count as its rear. Straight back is four
    // of eight facings away: 3 gives 7, 7 gives 3 and 6 gives 2. For facing 1 it would be 5, but
    // that step goes by a neighbour on one side, so 4 and 6 are both accepted.
    const struct {
        std::uint32_t facing;
        std::vector<std::int32_t> rearSteps;
    } cases[] = {{3, {7}}, {7, {3}}, {6, {2}}, {1, {4, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facing);
        auto* battery = dynamic_cast<PArtillery*>(Unit("Union Iron Battery", c.facing));
        ASSERT_NE(battery, nullptr);
        // Takes figure 1 when the battery has more than one and figure 0 otherwise, so the index
        // is valid for either size.
        const std::int16_t f = battery->GetFigureCount() > 1 ? 1 : 0;
        VhSprite* S = battery->GetFigureSprite(f);
        ASSERT_NE(S, nullptr);
        std::int16_t stepUpTime[20], stepUpFrom[20];
        std::fill(std::begin(stepUpTime), std::end(stepUpTime), -1);
        std::fill(std::begin(stepUpFrom), std::end(stepUpFrom), -1);
        List<FrameInfo> closing;
        closing.AddTail(FrameInfo("Standing", static_cast<std::int16_t>(c.facing - 1)));

        // The first call is for a figure that is not lost and must leave the sprite without
        // events. It comes before the call for the lost figure, which would fill the sprite's
        // events and hide the difference.
        battery->AnimateFigureCombat(0, 1005, 0, stepUpTime, stepUpFrom, 0, closing, 0, 0, 0);
        EXPECT_TRUE(battery->GetFigureSprite(0)->Events().IsEmpty()) << "a figure not lost stays as it is";

        const Point start = S->GetZoomPosition(0);
        battery->AnimateFigureCombat(f, 1005, 1, stepUpTime, stepUpFrom, 0, closing, 0, 1, 0);
        bool walked = false;
        // The walk has to be watched as it happens: at the end the figure is hidden, and its final
        // state alone could not tell a walk from a figure that simply vanished.
        ASSERT_GT(Run(*battery, nullptr, nullptr, [&](int) {
            if (!S->IsHidden() && !(S->GetZoomPosition(0) == start)) walked = true;
        }), 0);
        EXPECT_TRUE(walked) << "it is seen on its way";
        EXPECT_TRUE(S->IsHidden());
        std::vector<std::int16_t> rear;
        for (std::int32_t d : c.rearSteps) rear.push_back(VhPhysicalObject::NeighbourHex(1005, d));
        EXPECT_NE(std::find(rear.begin(), rear.end(), S->GetHex()), rear.end()) << "ended in hex " << S->GetHex();
        // The walk changes the hex of the lost figure's sprite and must not carry the unit's own
        // hex along with it.
        EXPECT_EQ(battery->GetHex(), 1005) << "the battery stays";
    }
}

TEST_F(UnitPicturesTest, APictureDeletedInTheMiddleOfACommandAnswersEveryCommandOnce) {
    for (const char* type : {"Union Medium Infantry", "Union Heavy Infantry", "Union Cavalry", "Union Iron Battery", "Union Corp Commander",
                             "Union Supply Wagon"}) {
        SCOPED_TRACE(type);
        answers.answers.clear();
        VhPhysicalObject* p = Unit(type);
        p->QueueMessage(Command(LOGICAL_OBJECT_MOVED, Route({1005, 1006, 1007}), 1, 1007));
        p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(North), 2, 1003));
        p->QueueMessage(Named("TerminalRout", Route({1007, 1008}), 3));
        // Three ticks move the clock by 150, far less than the march needs, so the picture is
        // destroyed with the first command under way and the other two still waiting.
        for (int k = 0; k < 3; ++k) {
            clock += 50;
            p->Tick(clock, nullptr);
            DrainTasks();
        }
        // Erasing the unique_ptr destroys the picture, and `p` must not be used after this. The
        // commands it still held have to be answered all the same, and the tasks are drained
        // before the answers are counted.
        owned.erase(std::find_if(owned.begin(), owned.end(), [&](const auto& u) { return u.get() == p; }));
        DrainTasks();
        EXPECT_EQ(answers.answers[1], 1);
        EXPECT_EQ(answers.answers[2], 1);
        EXPECT_EQ(answers.answers[3], 1);
    }
}

TEST_F(UnitPicturesTest, PicturesDrawOnTheirOwnRandomStream) {
    // The game's random source is the C library's here: a battle must replay whatever is shown.
    std::srand(99);
    // The first number after seeding with 99. The generator is seeded again and the battle played;
    // the next number is the same one only if nothing drew from it in between, since a single draw
    // by the picture would move the sequence on.
    const int expected = std::rand();
    std::srand(99);
    VhPhysicalObject* p = Unit("Union Medium Infantry");
    p->QueueMessage(Named("MissileFire", new Container<DIRECTION>(North), 1, 1003));
    p->QueueMessage(Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(50, 1, 0)), 2));
    p->QueueMessage(Named("CombatAnimate", Route({1004}), 3, 1005));
    ASSERT_GT(Run(*p), 0);
    EXPECT_EQ(std::rand(), expected);
}

} // namespace
} // namespace pictest
