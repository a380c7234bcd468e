// Attack declarations gathered into combats (one per defended region), the battle arrows sent to
// the display, and units taken out of the combats again.
#include "platform/msgbox.h"
#include "tests/referee/battlefield_fixture.h"

namespace {

using battlefield_testing::BattlefieldTest;

// The defended region at the middle of the battlefield; SetUp derives the other regions from it
// through N, so moving it moves the whole layout.
constexpr std::uint16_t Centre = 505;

// Registers attacks through bus messages, then compares the layer's combat list and the arrows
// noted by the recorder with what is expected. Units are named by number in the messages: 1 and 2
// attack, 20 and 21 defend, and 30 is the defending leader.
class RegistrationTest : public BattlefieldTest {
protected:
    void SetUp() override {
        BattlefieldTest::SetUp();
        // Two enemies side by side, attacked from the north and from the south.
        north = N(Centre, 1);
        south = N(Centre, 5);
        east = N(Centre, 2);
        defender = Place<MediumInfantry>(Record(20, 1, Centre), "Gray Rifles");
        // Stands where the northern attacker touches it as well as the unit at the centre, so one
        // declaration by unit 1 can draw two arrows that both have a direction.
        neighbour = Place<MediumInfantry>(Record(21, 1, east), "Gray Guards");
        fromNorth = Place<MediumInfantry>(Record(1, 0, north), "Blue Rifles");
        fromSouth = Place<MediumInfantry>(Record(2, 0, south), "Blue Guards");
        leader = PlaceLeader(30, 1, Centre, "Col. Ashby Marsh");
    }
    // Sends one "AddCombatants" message from the attacker itself, or from the layer when there is
    // none, and then drains the bus, so the arrows posted on the way have reached the recorder
    // before a test looks. The value of moved comes back as the attacker's word in the combat.
    void Declare(Combat* attacker, std::vector<std::uint16_t> defenders, std::uint16_t target, std::uint16_t moved = 0,
                 std::vector<std::uint16_t> leaders = {}) {
        CombatNameStruct record;
        record.attacker = attacker ? attacker->GetUnitNum() : 0xFFFF;
        // AddTail keeps the caller's order, which matters: some tests list the defenders
        // deliberately out of the order they expect back.
        for (auto d : defenders) record.defenders.AddTail(d);
        for (auto l : leaders) record.defendingLeaders.AddTail(l);
        record.moved = moved;
        record.target = target;
        Container<CombatNameStruct> payload(record);
        // The two arms of the conditional need a common type, hence the casts to Component. The
        // answer belongs to the caller, and deleting a null one does nothing.
        delete (attacker ? static_cast<Component*>(attacker) : static_cast<Component*>(&Layer()))->SendNamed("AddCombatants", &payload);
        Drain();
    }
    List<CombatStruct>& Combats() { return Layer().GetCombatList(); }
    // The pointer leads into the list's own item, so it must be fetched again after a message that
    // may dissolve the combat or change its target. Null means no combat has that target.
    const CombatStruct* CombatAt(std::uint16_t target) {
        for (Item<CombatStruct>* i = Combats().Head(); i; i = i->next)
            if (i->value.target == target) return &i->value;
        return nullptr;
    }
    // Counts every match, because CombatAt stops at the first and would hide a second combat on
    // the same region.
    int CombatsAt(std::uint16_t target) {
        int n = 0;
        for (Item<CombatStruct>* i = Combats().Head(); i; i = i->next) n += i->value.target == target;
        return n;
    }
    // The words run parallel to the attackers: the first word belongs to the first attacker, and
    // so on. Comparing both lists in order shows that the pairs stayed together.
    static std::vector<short> Words(const CombatStruct& c) {
        std::vector<short> out;
        for (Item<short>* i = c.attackerWords.Head(); i; i = i->next) out.push_back(i->value);
        return out;
    }
    // Copies the pointers in list order, so a comparison checks order and duplicates as well as
    // membership.
    template <class T> static std::vector<T*> Units(const List<T*>& list) {
        std::vector<T*> out;
        for (Item<T*>* i = list.Head(); i; i = i->next) out.push_back(i->value);
        return out;
    }
    // Builds the expected arrow with the direction the map gives between the two regions, which is
    // NoDirection when they do not touch.
    BattleArrowStruct Arrow(std::uint16_t from, std::uint16_t to) {
        BattleArrowStruct a(static_cast<std::int16_t>(from), static_cast<std::int16_t>(to), map->DirectionToRegion(from, to));
        return a;
    }
    // Takes a unit or a leader out by number; the drain lets the arrows taken away reach the
    // recorder before the caller checks them.
    void Remove(std::uint16_t number) {
        Container<short> payload(static_cast<short>(number));
        delete Layer().SendNamed("RemoveFromCombat", &payload);
        Drain();
    }

    std::uint16_t north = 0, south = 0, east = 0;
    MediumInfantry* defender = nullptr;
    MediumInfantry* neighbour = nullptr;
    MediumInfantry* fromNorth = nullptr;
    MediumInfantry* fromSouth = nullptr;
    Leader* leader = nullptr;
};

TEST_F(RegistrationTest, AFirstDeclarationOpensACombatWithItsDefendersLeaderAndArrows) {
    // Unit 21 is listed before 20 on purpose: the defenders come back as 20, 21, so the order is
    // the registration's work and not the message's.
    Declare(fromNorth, {21, 20}, Centre, 1, {30});
    ASSERT_EQ(Combats().Count(), 1);
    const CombatStruct* c = CombatAt(Centre);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Units(c->attackers), std::vector<Combat*>({fromNorth}));
    EXPECT_EQ(Words(*c), std::vector<short>({1}));
    // The unit in the target region leads the defence; the other follows.
    EXPECT_EQ(Units(c->defenders), std::vector<Combat*>({defender, neighbour}));
    EXPECT_EQ(Units(c->defendingLeaders), std::vector<Leader*>({leader}));
    // An assertion that ends the test, since the lines below index the arrows. There is one for
    // each defender, in the combat's order and not the message's.
    ASSERT_EQ(recorder->added.size(), 2u);
    EXPECT_EQ(recorder->added[0], Arrow(north, Centre));
    EXPECT_EQ(recorder->added[0].direction, map->DirectionToRegion(north, Centre));
    EXPECT_EQ(recorder->added[1], Arrow(north, east));
    EXPECT_NE(recorder->added[1].direction, NoDirection);
}

TEST_F(RegistrationTest, LaterDeclarationsJoinTheCombatOnceAndKeepOneWordPerAttacker) {
    Declare(fromNorth, {20}, Centre, 1);
    Declare(fromSouth, {20}, Centre, 0);
    // Repeats the first declaration exactly: neither the attacker nor its word may be entered
    // twice, or words and attackers would fall out of step.
    Declare(fromNorth, {20}, Centre, 1);
    ASSERT_EQ(Combats().Count(), 1);
    const CombatStruct* c = CombatAt(Centre);
    EXPECT_EQ(Units(c->attackers), std::vector<Combat*>({fromNorth, fromSouth}));
    EXPECT_EQ(Words(*c), std::vector<short>({1, 0}));
    EXPECT_EQ(Units(c->defenders), std::vector<Combat*>({defender}));
    // Only a minimum is asked, so the test leaves open whether the repeated declaration sends its
    // arrow again.
    ASSERT_GE(recorder->added.size(), 2u);
    EXPECT_EQ(recorder->added[1], Arrow(south, Centre));
}

TEST_F(RegistrationTest, ADeclarationOnAnOccupiedTargetWithoutItsDefenderOpensNoSecondCombat) {
    Declare(fromNorth, {20}, Centre);
    // The second attacker names the target region but only the unit beside it.
    Declare(fromSouth, {21}, Centre);
    EXPECT_EQ(CombatsAt(Centre), 1);
    // Also rules out a combat opened at unit 21's own region, which the count at the centre would
    // miss.
    EXPECT_EQ(Combats().Count(), 1);
    const CombatStruct* c = CombatAt(Centre);
    EXPECT_EQ(Units(c->attackers), std::vector<Combat*>({fromNorth, fromSouth}));
    EXPECT_EQ(Words(*c).size(), 2u);
    EXPECT_EQ(Units(c->defenders), std::vector<Combat*>({defender, neighbour}));
}

TEST_F(RegistrationTest, ADeclarationAimedWhereNoDefenderStandsGoesToItsFirstDefendersRegion) {
    const std::uint16_t empty = N(Centre, 4);
    // Nobody stands in the region named, so the target becomes that of the first defender, unit
    // 20: the combat is entered under 505.
    Declare(fromNorth, {20}, empty, 1);
    ASSERT_EQ(Combats().Count(), 1);
    EXPECT_EQ(Combats().Head()->value.target, Centre);
    // A second one joins the combat already fought there.
    Declare(fromSouth, {20}, empty, 0);
    ASSERT_EQ(Combats().Count(), 1);
    EXPECT_EQ(Units(CombatAt(Centre)->attackers), std::vector<Combat*>({fromNorth, fromSouth}));
    EXPECT_EQ(Words(*CombatAt(Centre)), std::vector<short>({1, 0}));
}

TEST_F(RegistrationTest, ASecondTargetRegionTakesItsDefenderFromTheFirstCombat) {
    Declare(fromNorth, {20, 21}, Centre);
    auto* fromEast = Place<MediumInfantry>(Record(3, 0, N(east, 2)), "Blue Lancers");
    // Unit 21 was a secondary defender at the centre; an attack on its own region gives it a
    // combat there, and it may defend in only one.
    Declare(fromEast, {21}, east, 0, {});
    ASSERT_EQ(Combats().Count(), 2);
    EXPECT_EQ(Units(CombatAt(Centre)->defenders), std::vector<Combat*>({defender}));
    EXPECT_EQ(Units(CombatAt(east)->defenders), std::vector<Combat*>({neighbour}));
    // The first attacker's arrow to the unit that changed combats is taken away.
    ASSERT_EQ(recorder->removed.size(), 1u);
    EXPECT_EQ(recorder->removed[0], Arrow(north, east));
}

// The reverse order of the test above. Unit 21 already defends its own region, so naming it at the
// centre does not draw it away; both orders end with 20 at the centre and 21 to the east.
TEST_F(RegistrationTest, ADefenderOfAnotherCombatIsNotAddedAgainAsASecondaryDefender) {
    auto* fromEast = Place<MediumInfantry>(Record(3, 0, N(east, 2)), "Blue Lancers");
    Declare(fromEast, {21}, east);
    Declare(fromNorth, {20, 21}, Centre);
    EXPECT_EQ(Units(CombatAt(Centre)->defenders), std::vector<Combat*>({defender}));
    EXPECT_EQ(Units(CombatAt(east)->defenders), std::vector<Combat*>({neighbour}));
}

TEST_F(RegistrationTest, ALeaderDefendsInOneCombatOnly) {
    auto* fromEast = Place<MediumInfantry>(Record(3, 0, N(east, 2)), "Blue Lancers");
    // The leader at the centre first joins the combat next door as a secondary leader...
    Declare(fromEast, {21}, east, 0, {30});
    EXPECT_EQ(Units(CombatAt(east)->defendingLeaders), std::vector<Leader*>({leader}));
    // ...then leads the defence of its own region.
    Declare(fromNorth, {20}, Centre, 0, {30});
    EXPECT_EQ(Units(CombatAt(Centre)->defendingLeaders), std::vector<Leader*>({leader}));
    EXPECT_TRUE(CombatAt(east)->defendingLeaders.IsEmpty());
}

TEST_F(RegistrationTest, ACombatLeftWithoutDefendersHandsItsAttackersToTheCombatThatTookThem) {
    // A two-hex defender is attacked at one hex, then declared against at its other hex.
    auto record = Record(40, 1, N(Centre, 8), 3);
    // Must be set before the unit is placed from the record; the check below makes sure a second
    // region really exists, 0xFFFF meaning none.
    record.twoHex = 1;
    auto* wide = Place<MediumInfantry>(record, "Gray Column");
    ASSERT_NE(wide->GetSecondRegion(), 0xFFFF);
    auto* first = Place<MediumInfantry>(Record(4, 0, N(wide->GetLocation(), 1)), "Blue Skirmishers");
    Declare(first, {40}, wide->GetLocation(), 1);
    Declare(fromSouth, {40}, wide->GetSecondRegion(), 0);
    ASSERT_EQ(Combats().Count(), 1);
    const CombatStruct* c = CombatAt(wide->GetSecondRegion());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Units(c->defenders), std::vector<Combat*>({wide}));
    // The combat at the first hex lost its only defender and is gone. Its attacker is appended
    // behind the one already there, and its word travels with it, giving 0 and then 1.
    EXPECT_EQ(Units(c->attackers), std::vector<Combat*>({fromSouth, first}));
    EXPECT_EQ(Words(*c), std::vector<short>({0, 1}));
}

// Calls the handler directly because Declare takes its number from a unit, and no unit has number
// 99. The list and recorder are not cleared between rows, so each row relies on the earlier ones
// having registered nothing.
TEST_F(RegistrationTest, DeclarationsWithoutAnAttackerOrAFightingDefenderRegisterNothing) {
    struct Case {
        const char* what;
        std::uint16_t attacker;
        std::vector<std::uint16_t> defenders;
        std::vector<std::uint16_t> leaders;
    };
    const Case cases[] = {
        {"a leader named as the attacker", 30, {1}, {}},
        {"a leader alone attacked", 1, {}, {30}},
        {"no unit of that number", 99, {20}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CombatNameStruct record;
        record.attacker = k.attacker;
        for (auto d : k.defenders) record.defenders.AddTail(d);
        for (auto l : k.leaders) record.defendingLeaders.AddTail(l);
        record.target = Centre;
        Layer().OnAddCombatants(record);
        EXPECT_TRUE(Combats().IsEmpty());
        EXPECT_TRUE(recorder->added.empty());
    }
}

TEST_F(RegistrationTest, ATwoHexAttackerDrawsItsArrowFromTheHexThatTouches) {
    // Facing 3 puts the second hex south of the first: the second touches the defender, the
    // first does not.
    const std::uint16_t touching = N(east, 1);
    auto record = Record(5, 0, N(touching, 1), 3);
    record.twoHex = 1;
    auto* column = Place<MediumInfantry>(record, "Blue Column");
    ASSERT_EQ(column->GetSecondRegion(), touching);
    // With both conditions asserted, an arrow drawn from the unit's first hex would carry
    // NoDirection, so the checks below can tell the two hexes apart.
    ASSERT_EQ(map->DirectionToRegion(column->GetLocation(), east), NoDirection);
    Declare(column, {21}, east);
    ASSERT_EQ(recorder->added.size(), 1u);
    EXPECT_EQ(recorder->added[0], Arrow(touching, east));
    EXPECT_EQ(recorder->added[0].direction, map->DirectionToRegion(touching, east));
}

// Units none of whose hexes touch have no direction between them: their combat is fought all the
// same, but no arrow is sent that the display could neither draw nor save; a unit that touches
// the defender and joins the combat still gets its arrow.
TEST_F(RegistrationTest, UnitsThatDoNotTouchGetNoArrowButTheirCombatStands) {
    auto* far = Place<MediumInfantry>(Record(6, 0, N(north, 1)), "Blue Pickets");
    ASSERT_EQ(map->DirectionToRegion(far->GetLocation(), Centre), NoDirection);
    Declare(far, {20}, Centre);
    const CombatStruct* c = CombatAt(Centre);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Units(c->attackers), std::vector<Combat*>({far}));
    EXPECT_TRUE(recorder->added.empty());

    Declare(fromSouth, {20}, Centre);
    EXPECT_EQ(Units(CombatAt(Centre)->attackers), std::vector<Combat*>({far, fromSouth}));
    // One arrow in all: the second declaration does not send one for the distant attacker either.
    ASSERT_EQ(recorder->added.size(), 1u);
    EXPECT_EQ(recorder->added[0], Arrow(south, Centre));
    EXPECT_NE(recorder->added[0].direction, NoDirection);
}

TEST_F(RegistrationTest, RemovingUnitsShrinksAndDissolvesCombats) {
    Declare(fromNorth, {20, 21}, Centre, 1);
    Declare(fromSouth, {20}, Centre, 0);
    // Drops whatever the declarations removed, so the indexes below count from the first removal.
    recorder->removed.clear();

    // The first attacker leaves: its word goes with it, and its arrows to every defender.
    Remove(1);
    const CombatStruct* c = CombatAt(Centre);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Units(c->attackers), std::vector<Combat*>({fromSouth}));
    EXPECT_EQ(Words(*c), std::vector<short>({0}));
    ASSERT_EQ(recorder->removed.size(), 2u);
    EXPECT_EQ(recorder->removed[0], Arrow(north, Centre));

    // The defender in the target region leaves: the target moves to the next defender.
    Remove(20);
    ASSERT_EQ(Combats().Count(), 1);
    // Reads the head of the list because a search for the centre would now find nothing.
    EXPECT_EQ(Combats().Head()->value.target, east);
    EXPECT_EQ(Units(Combats().Head()->value.defenders), std::vector<Combat*>({neighbour}));
    EXPECT_EQ(recorder->removed.back(), Arrow(south, Centre));

    // The last attacker leaves: nothing is left to fight.
    Remove(2);
    EXPECT_TRUE(Combats().IsEmpty());
}

TEST_F(RegistrationTest, RemovingTheLastDefenderDissolvesTheCombatAndALeaderLeavesTheDefence) {
    Declare(fromNorth, {20}, Centre, 0, {30});
    Remove(30);
    // The combat must outlive its leader's departure, since the head is read without a null check;
    // only losing the last defender ends it.
    EXPECT_TRUE(Combats().Head()->value.defendingLeaders.IsEmpty());
    Remove(20);
    EXPECT_TRUE(Combats().IsEmpty());
    // A unit in no combat changes nothing.
    Remove(21);
    EXPECT_TRUE(Combats().IsEmpty());
}

TEST_F(RegistrationTest, WrongPayloadsGoToTheAssertionBox) {
    platform::ClearShownMessageBoxes();
    Container<std::string> wrong("x");
    for (const char* message : {"AddCombatants", "RemoveFromCombat"}) {
        // An answer is queued before each send, so the box raised by the wrong payload type has
        // its reply waiting.
        platform::QueueMessageBoxAnswer(IDNO);
        delete Layer().SendNamed(message, &wrong);
    }
    ASSERT_EQ(platform::ShownMessageBoxCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(platform::ShownMessageBox(i).text, "Bad data passed in bus message to function  Abort?");
        // Searching backwards from position 0 matches only at the start, so this tests the prefix
        // and leaves the line number that follows free to change.
        EXPECT_EQ(platform::ShownMessageBox(i).caption.rfind("Failure in VHLOG2 at line ", 0), 0u);
    }
    EXPECT_TRUE(Combats().IsEmpty());
}

} // namespace
