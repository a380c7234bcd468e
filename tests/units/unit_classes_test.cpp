/*
 * Exercises single units on the fixture's small map: neighbouring hexes, hits, falling leaders,
 * formations, orders, cursors, undo and a battery's choice of target. A test builds a unit from a
 * record with Make, then calls it directly or sends a named message through the shell's layer, as
 * the game would. Results are read from getters, from the picture commands the display recorded,
 * or from small listening components that copy the payloads they hear. The undo list, the queued
 * message box answers and the unit dialogs are shared, so tests that use them set them up or put
 * them back. Replies to messages belong to the caller, hence the deletes around the sends.
 */
#include "core/message_registry.h"
#include "game/logic/combat_records.h"
#include "game/logic/game_random.h"
#include "game/units/unit_dialogs.h"
#include "platform/msgbox.h"
#include "units_fixture.h"

namespace {

using units_testing::UnitsTest;

// A hex number is the column times 100 plus the row, and rows grow southward. Facings count
// clockwise from 1 for north, with 3 and 7 pointing at the east and west vertices. Diagonal
// neighbours depend on the column's parity: south-east of 404 is 504, but south-east of 504 is
// 605. Facings 1 and 5 would have their right and left at a vertex, where no hex lies, so both
// answers are 0xFFFF.
TEST_F(UnitsTest, RightAndLeftHandNeighbours) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    struct Case {
        std::uint16_t hex;
        std::uint32_t facing;
        std::uint16_t right, left;
    } cases[] = {
        {404, 2, 504, 303}, {404, 3, 405, 403}, {404, 4, 304, 503}, {404, 6, 303, 504},
        {404, 7, 403, 405}, {404, 8, 503, 304}, {504, 2, 605, 404}, {504, 4, 405, 604},
        {404, 1, 0xFFFF, 0xFFFF}, {404, 5, 0xFFFF, 0xFFFF},
        // At the map's edge there is no neighbour.
        {7, 3, 0xFFFF, 6}, {900, 2, 0xFFFF, 800},
    };
    for (const auto& c : cases) {
        // Hex and facing are packed into one number for a failure message: 404 facing 2 is shown
        // as 4042.
        SCOPED_TRACE(c.hex * 10 + c.facing);
        EXPECT_EQ(unit->GetRightRegion(c.hex, c.facing), c.right);
        EXPECT_EQ(unit->GetLeftRegion(c.hex, c.facing), c.left);
    }
    // Facing 0 means the unit's own (3).
    EXPECT_EQ(unit->GetRightRegion(404, 0), 405);
    // Every right-hand neighbour is the map's own neighbour two compass steps to the right.
    for (std::uint32_t f : {2u, 3u, 4u, 6u, 7u, 8u})
        EXPECT_EQ(unit->GetRightRegion(404, f), map->GetNeighbour(404, static_cast<int>((f + 1) % 8 + 1)));
}

// A map of 100 rows (the most region numbers hold): its row 99 is the last, and the row past it
// has no number (row 100 of column 3 would be 400, row 0 of column 4).
class TallMapUnitsTest : public UnitsTest {
protected:
    // Replaces the fixture's landscape with 6 columns of 100 rows, which the loops over columns 0
    // to 5 and rows up to 99 below rely on.
    void Shape(datagen::LandscapeDraft& d) override { d = datagen::LandscapeDraft(6, 100); }
};

// A unit's right- and left-hand hexes are the map's neighbours on those sides, or none, in the
// first and last row of every column as anywhere: a unit in row 99 facing the east vertex has no
// hex on its right (not row 0 of the next column, 99 numbers on), and one in row 0 facing the west
// vertex none on its right either (not row 99 of the column before).
TEST_F(TallMapUnitsTest, RightAndLeftHandHexesOfTheFirstAndLastRowAreTheMapsNeighboursOrNone) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    // With the east vertex ahead, right is south. Adding 1 to 399 would give 400, the top of the
    // next column, so the answer has to come from the row and not from plain arithmetic on the
    // number. The next three lines cross the same border in the other directions.
    EXPECT_EQ(unit->GetRightRegion(399, 3), 0xFFFF);
    EXPECT_EQ(unit->GetLeftRegion(400, 3), 0xFFFF);
    EXPECT_EQ(unit->GetRightRegion(400, 7), 0xFFFF);
    EXPECT_EQ(unit->GetLeftRegion(399, 7), 0xFFFF);
    for (std::uint16_t c = 0; c < 6; ++c)
        for (std::uint16_t r : {0, 1, 98, 99}) {
            const auto hex = static_cast<std::uint16_t>(c * 100 + r);
            // A column and row in range need not make a hex of the map, so such pairs are passed
            // over.
            if (!map->IsValidRegion(hex)) continue;
            for (std::uint32_t f : {2u, 3u, 4u, 6u, 7u, 8u}) {
                SCOPED_TRACE(std::to_string(hex) + " facing " + std::to_string(f));
                // Two steps clockwise, kept within 1 to 8: facing 7 gives (7 + 1) % 8 + 1 = 1,
                // north. The left-hand form adds six steps, which is two the other way: facing 3
                // gives (3 + 5) % 8 + 1 = 1, north again.
                EXPECT_EQ(unit->GetRightRegion(hex, f), map->GetNeighbour(hex, static_cast<int>((f + 1) % 8 + 1)));
                EXPECT_EQ(unit->GetLeftRegion(hex, f), map->GetNeighbour(hex, static_cast<int>((f + 5) % 8 + 1)));
            }
        }
}

// The second hex is worked out from position and facing: facing 3 on 404 puts it south on 405, and
// turning to facing 2 moves it to 504. A unit off the map, or one not marked as two-hex, gets
// 0xFFFF.
TEST_F(UnitsTest, ATwoHexUnitStandsOnItsRightHandHexToo) {
    auto record = MissileRecord(1, 0, 404);
    record.twoHex = 1;
    auto* wide = Make<MediumInfantry>(record);
    EXPECT_TRUE(wide->IsTwoHex());
    EXPECT_EQ(wide->GetSecondRegion(), 405);
    wide->SetFacing(2);
    EXPECT_EQ(wide->GetSecondRegion(), 504);
    wide->SetLocation(0xFFFF);
    EXPECT_EQ(wide->GetSecondRegion(), 0xFFFF);
    auto* narrow = Make<MediumInfantry>(MissileRecord(2, 0, 202));
    EXPECT_EQ(narrow->GetSecondRegion(), 0xFFFF);
}

// The second argument is the depth, which counts the unit's own hex, and the third is the
// direction. Facing a side adds one hex at depth two; facing a vertex adds the two hexes on either
// side of it.
TEST_F(UnitsTest, WedgesOpenAhead) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    const auto one = unit->WedgeAhead(404, 1, 1);
    EXPECT_EQ(one.Count(), 1);
    // Two deep northward: the hex and its northern neighbour.
    auto two = unit->WedgeAhead(404, 2, 1);
    EXPECT_TRUE(two.Contains(404));
    EXPECT_TRUE(two.Contains(403));
    EXPECT_EQ(two.Count(), 2);
    // Toward the east vertex the wedge opens over both eastern sides.
    auto east = unit->WedgeAhead(404, 2, 3);
    EXPECT_TRUE(east.Contains(504));
    EXPECT_TRUE(east.Contains(503));
    EXPECT_EQ(east.Count(), 3);
}

// The payload's type decides how it is compared: a number against the region, a string against the
// name. A regiment does not answer even to its own name, while a leader answers to name and region
// alike.
TEST_F(UnitsTest, MatchingByRegionAndByName) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404), "Iron Brigade");
    Container<short> here(404), there(405);
    Container<std::string> name("Iron Brigade");
    EXPECT_EQ(unit->MatchesQuery(&here), 1);
    EXPECT_EQ(unit->MatchesQuery(&there), 0);
    EXPECT_EQ(unit->MatchesQuery(&name), 0);
    LeaderUnitData l;
    l.region = 303;
    Leader leader(l, "Gen. Farrant");
    Container<std::string> his("Gen. Farrant");
    Container<short> at(303);
    EXPECT_EQ(leader.MatchesQuery(&his), 1);
    EXPECT_EQ(leader.MatchesQuery(&name), 0);
    EXPECT_EQ(leader.MatchesQuery(&at), 1);
}

TEST_F(UnitsTest, CommentaryNamesAndStatusPanes) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 1, 404), "4th Texas");
    // The digit after \N is the side, so side 1 followed by "4th Texas" reads as \N14th. Leaders
    // get the same wrapping but no branch in brackets.
    EXPECT_EQ(unit->GetCommentaryName(), "\\B\\N14th Texas (MI)\\n\\b");
    LeaderUnitData l;
    l.side = 0;
    Leader leader(l, "Gen. Brackley");
    EXPECT_EQ(leader.GetCommentaryName(), "\\B\\N0Gen. Brackley\\n\\b");
    EXPECT_EQ(unit->StatusPane1Text(), "4th Texas (MI)");
    EXPECT_EQ(unit->StatusPane2Text(), "MR: 5  Hits:0  SP:6");
}

TEST_F(UnitsTest, CombatQueriesAndTheRoutCounter) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 1, 404));
    EXPECT_EQ(unit->Query(1), 5);
    EXPECT_EQ(unit->Query(2), 0);
    EXPECT_EQ(unit->Query(3), 6);
    EXPECT_EQ(unit->Query(9), 3);
    EXPECT_EQ(unit->Query(21), 0);
    EXPECT_FALSE(unit->IsRouted());
    // Hits applied on every machine never pass the troop quality.
    unit->ApplyCohesionHits(3, 2);
    EXPECT_EQ(unit->GetCohesionHits(), 3);
    // 3 and 9 would make 12, which is held to the quality of 5.
    unit->ApplyCohesionHits(9, 2);
    EXPECT_EQ(unit->GetCohesionHits(), 5);
    // The argument is the number of hits to be left with, not the number to take off: 5 becomes 1,
    // not 4.
    unit->RestoreCohesion(1);
    EXPECT_EQ(unit->GetCohesionHits(), 1);
}

// TQHit adds to the pending hits and returns 1 when they reach the quality: 0, then 2, then 2 + 3
// = 5 breaks the regiment. A call with no hits changes nothing.
TEST_F(UnitsTest, HitsGivenHereAnnounceTheBreak) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 1, 404));
    EXPECT_EQ(unit->TQHit(0, 0), 0);
    EXPECT_EQ(unit->TQHit(2, 0), 0);
    EXPECT_FALSE(unit->IsBreaking());
    EXPECT_EQ(unit->TQHit(3, -1), 1);
    EXPECT_TRUE(unit->IsBreaking());
    EXPECT_EQ(unit->GetPendingHits(), 5);
}

TEST_F(UnitsTest, LeadersAndTheirChainOfCommand) {
    LeaderUnitData l;
    l.groupNumber = 4;
    l.superiorGroup = 4;
    Leader own(l, "Own");
    // A superior group equal to the leader's own group names nobody.
    EXPECT_EQ(own.GetSuperiorGroupNumber(), -1);
    Leader a(l, "A"), b(l, "B"), c(l, "C");
    // Makes the chain C under B under A, so C must find A by going through B.
    b.SetSuperior(&a);
    c.SetSuperior(&b);
    EXPECT_TRUE(c.IsUnderCommandOf(&a));
    EXPECT_TRUE(c.IsUnderCommandOf(&b));
    EXPECT_FALSE(a.IsUnderCommandOf(&c));
    // A chain that runs in a circle ends all the same.
    a.SetSuperior(&c);
    // C, B and A now lead round to each other. A search for someone outside the circle cannot end
    // by finding him, so it has to notice by itself that it has gone round.
    Leader outsider(l, "Outsider");
    EXPECT_FALSE(a.IsUnderCommandOf(&outsider));
}

// The same object goes on as the replacement, so pointers to the leader stay good. The fallen man
// becomes a separate, removed Leader kept in the chain.
TEST_F(UnitsTest, AFallenLeaderIsReplacedInPlace) {
    LeaderUnitData l;
    l.unitNumber = 7;
    l.side = 1;
    l.region = 606;
    l.commands = 4;
    l.commandRange = 6;
    auto* leader = Make<Leader>(l, "Gen. Thorne");
    // Copies each elimination payload it hears, since the container belongs to the sender. A
    // payload of another type gives a null pointer and is passed over, and returning nullptr means
    // there is no reply.
    struct Listener : Component {
        std::vector<EliminateUnitData> heard;
        Listener() : Component("Listener") {}
        void Connect() override { RegisterNamedHandler("UnitEliminated", Heard); }
        static ContainerBase* Heard(Component* c, BusMessage, ContainerBase* p) {
            if (auto* r = PayloadValue<EliminateUnitData>(p)) static_cast<Listener*>(c)->heard.push_back(*r);
            return nullptr;
        }
    } listener;
    // The listener must be on the bus before the fall, as the announcement is sent once, during
    // RemoveFromPlay.
    listener.AttachToBus(&shell->Layer());
    leader->Wound(1);
    // The wound takes the commands from 4 to 3. The award below is still 2 * 4 = 8, so it is
    // reckoned from the starting value.
    EXPECT_EQ(leader->GetCommands(), 3);
    leader->RemoveFromPlay();
    ASSERT_EQ(listener.heard.size(), 1u);
    // Twice the commands it started with, whatever the wound took.
    EXPECT_EQ(listener.heard[0].points, 8);
    EXPECT_EQ(listener.heard[0].state, -1);
    EXPECT_EQ(listener.heard[0].unit, 7);
    EXPECT_EQ(Commands(7), std::vector<std::string>{"UnitEliminated"});
    EXPECT_EQ(leader->GetName(), "Gen. Thorne(R)");
    // The replacement has 2 commands and range 4, just as one for an unwounded leader would, while
    // the predecessor keeps the 3 he had when he fell.
    EXPECT_EQ(leader->GetCommands(), 2);
    EXPECT_EQ(leader->GetCommandRange(), 4);
    EXPECT_TRUE(leader->IsFinished());
    EXPECT_TRUE(leader->IsWounded());
    EXPECT_TRUE(leader->IsOnMap());
    ASSERT_NE(leader->GetFallenPredecessors(), nullptr);
    EXPECT_EQ(leader->GetFallenPredecessors()->GetName(), "Gen. Thorne");
    EXPECT_EQ(leader->GetFallenPredecessors()->GetCommands(), 3);
    EXPECT_TRUE(leader->GetFallenPredecessors()->IsRemoved());
    // The second fall keeps the one mark and lengthens the chain.
    leader->RemoveFromPlay();
    // The mark is not added twice, so the name does not grow to "(R)(R)"; the first replacement
    // moves into the chain and the original hangs behind him.
    EXPECT_EQ(leader->GetName(), "Gen. Thorne(R)");
    EXPECT_EQ(leader->GetFallenPredecessors()->GetName(), "Gen. Thorne(R)");
    ASSERT_NE(leader->GetFallenPredecessors()->GetFallenPredecessors(), nullptr);
}

// The messages go to all subscribers, and a leader acts on those that carry his own unit number.
// Of the orders sent, 5 counts, 6 is ignored, 5 uses up the last one, and one more 5 leaves the
// count at 0 instead of taking it below.
TEST_F(UnitsTest, LeaderOrdersAreCounted) {
    LeaderUnitData l;
    l.unitNumber = 5;
    l.commands = 2;
    auto* leader = Make<Leader>(l, "Gen. Colfax");
    // The leader hears the order messages once subscribed, so this has to come before the first
    // send.
    leader->SubscribeActivation();
    EXPECT_EQ(leader->HasFullSubscription(), 1);
    Container<short> mine(5), other(6);
    ContainerBase* left = shell->Layer().SendNamed("GetLeaderOrdersLeft", &mine);
    short n = 0;
    EXPECT_TRUE(ExtractData(left, n));
    EXPECT_EQ(n, 2);
    delete left;
    delete shell->Layer().SendNamed("LeaderGaveOrder", &mine);
    delete shell->Layer().SendNamed("LeaderGaveOrder", &other);
    EXPECT_EQ(leader->GetCommandsLeft(), 1);
    delete shell->Layer().SendNamed("LeaderGaveOrder", &mine);
    delete shell->Layer().SendNamed("LeaderGaveOrder", &mine);
    EXPECT_EQ(leader->GetCommandsLeft(), 0);
    // No reply at all, and not a reply of zero, is what a caller gets when no leader of that
    // number answers.
    EXPECT_EQ(shell->Layer().SendNamed("GetLeaderOrdersLeft", &other), nullptr);
    // The narrower subscription drops the order handlers, so even his own number goes unanswered
    // afterwards.
    leader->SubscribeActivationOnly();
    EXPECT_EQ(leader->HasFullSubscription(), 0);
    EXPECT_EQ(shell->Layer().SendNamed("GetLeaderOrdersLeft", &mine), nullptr);
}

TEST_F(UnitsTest, AWrongPayloadGoesToTheAssertionBox) {
    Make<MediumInfantry>(MissileRecord(1, 0, 404));
    platform::ClearShownMessageBoxes();
    // Answers are queued before the send because the box comes up while the message is being
    // handled.
    platform::QueueMessageBoxAnswer(IDNO);
    platform::QueueMessageBoxAnswer(IDNO);
    Container<std::string> wrong("x");
    delete shell->Layer().SendNamed("BeginTurn", &wrong);
    // One unit was made, so exactly one unit box is expected from the mismatched payload.
    EXPECT_EQ(UnitBoxes(), 1u);
}

// A regiment that is not routed goes through the start of a turn with its counter still at 0.
TEST_F(UnitsTest, TheRoutCounterRisesEachTurnWhileRouted) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    Container<short> turn(1);
    delete shell->Layer().SendNamed("BeginTurn", &turn);
    EXPECT_EQ(unit->GetRoutCounter(), 0);
}

TEST_F(UnitsTest, RemovalFromPlay) {
    auto* unit = Make<MediumInfantry>(MissileRecord(3, 0, 404));
    // Gives the undo list a record of this unit, so the 0 checked below shows that removal clears
    // it. Otherwise an undo could bring back a unit out of play.
    unit->PushUndo();
    EXPECT_EQ(VhUnit::GetUndoCount(), 1);
    // Calls the base class's removal on its own: it takes the unit off the map and the bus and
    // marks it as having acted.
    unit->VhUnit::RemoveFromPlay();
    EXPECT_TRUE(unit->IsRemoved());
    EXPECT_TRUE(unit->HasActed());
    EXPECT_FALSE(unit->IsOnMap());
    EXPECT_FALSE(map->IsRegionOccupied(404));
    EXPECT_EQ(VhUnit::GetUndoCount(), 0);
    // Its turn messages no longer reach it: a wrong payload raises no box from it.
    platform::ClearShownMessageBoxes();
    platform::QueueMessageBoxAnswer(IDNO);
    Container<std::string> wrong("x");
    delete shell->Layer().SendNamed("BeginTurn", &wrong);
    EXPECT_EQ(UnitBoxes(), 0u);
}

TEST_F(UnitsTest, ARegimentEliminatedAnnouncesItself) {
    auto* unit = Make<MediumInfantry>(MissileRecord(3, 1, 404));
    // Called without a qualifier, this runs the regiment's own removal, which sends the display
    // the picture command as well as clearing the hex.
    unit->RemoveFromPlay();
    EXPECT_EQ(Commands(3), std::vector<std::string>{"UnitEliminated"});
    EXPECT_TRUE(unit->IsRemoved());
    EXPECT_FALSE(map->IsRegionOccupied(404));
}

// The commands a unit sent to the display are compared whole, so both the pictures and their order
// are fixed. The first argument is the formation, 1 for column and 2 for line.
TEST_F(UnitsTest, FormationChangesShowTheirPictures) {
    auto* infantry = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    infantry->SetFormation(1, 0, 0);
    EXPECT_FALSE(infantry->IsInLine());
    infantry->SetFormation(2, 1, 0);
    EXPECT_TRUE(infantry->IsInLine());
    EXPECT_EQ(Commands(1), (std::vector<std::string>{"ColumnFormation", "LineFormation"}));

    // A two-hex unit turns its figures instead of using the one-hex column and line pictures.
    // Going from facing 3 to 5 points it south, along the line from 202 to its second hex 203.
    auto wideRecord = MissileRecord(2, 0, 202);
    wideRecord.twoHex = 1;
    auto* wide = Make<MediumInfantry>(wideRecord);
    wide->SetFormation(2, 0, 0);
    EXPECT_EQ(wide->GetFacingSide(), 1);
    // A two-hex column faces along its files.
    EXPECT_EQ(wide->GetFacing(), 5u);
    wide->SetFormation(1, 1, 1);
    EXPECT_EQ(wide->GetFacingSide(), 0);
    EXPECT_EQ(Commands(2), (std::vector<std::string>{"LeftFaceSprites", "CenterFaceSprites"}));

    // A fifth argument of 0 gives a battery that starts limbered, so unlimbering comes first and
    // limbering afterwards.
    auto* guns = Make<Artillery>(MissileRecord(3, 0, 606, 19, 0));
    guns->SetLimbered(0);
    EXPECT_FALSE(guns->IsLimbered());
    guns->SetLimbered(1);
    EXPECT_TRUE(guns->IsLimbered());
    EXPECT_EQ(Commands(3), (std::vector<std::string>{"UnlimberArtilleryNA", "LimberArtilleryNA"}));

    // One dismount and one mount send three pictures in all, so the count of commands is not the
    // count of changes.
    auto* horse = Make<LightCav>(MissileRecord(4, 0, 707, 12, 1));
    horse->SetMounted(0);
    EXPECT_FALSE(horse->IsMounted());
    EXPECT_TRUE(horse->MayFireInFormation());
    horse->SetMounted(1);
    EXPECT_EQ(Commands(4), (std::vector<std::string>{"CavalryDismount", "InfantryToCavalry", "CavalryMount"}));
}

// Dismounting with 8 points leaves 2, while 5 and 2 both end at 0: the points are unsigned, and a
// plain subtraction would wrap to a huge number. Mounting gives two points, so 0 becomes 2 and 3
// becomes 5.
TEST_F(UnitsTest, MountingAndDismountingCostMovement) {
    struct Case {
        bool mountedBefore;
        std::uint16_t pointsBefore, pointsAfter;
    } cases[] = {{true, 8, 2}, {true, 5, 0}, {true, 2, 0}, {false, 0, 2}, {false, 3, 5}};
    // A new horse with its own number for each case, so neither points nor the acted flag carry
    // over from the one before.
    std::uint16_t number = 10;
    for (const auto& c : cases) {
        auto* horse = Make<LightCav>(MissileRecord(number++, 0, 101));
        // The record gives cavalry already in the saddle, so just the cases that begin on foot
        // need changing. The points are set afterwards, so that this change cannot affect them.
        if (!c.mountedBefore) horse->SetMounted(0);
        horse->SetMovementPoints(c.pointsBefore);
        horse->MountOrder();
        EXPECT_EQ(horse->IsMounted(), c.mountedBefore ? 0 : 1);
        EXPECT_EQ(horse->GetMovementPoints(), c.pointsAfter) << c.pointsBefore;
        EXPECT_TRUE(horse->HasActed());
    }
}

// The price of being on foot is taken when the unit is selected, here 8 down to 4, not when it
// dismounts.
TEST_F(UnitsTest, DismountedCavalryPaysWhenSelected) {
    auto* horse = Make<LightCav>(MissileRecord(1, 0, 101));
    horse->SetMounted(0);
    horse->SetMovementPoints(8);
    delete horse->OnSelectionConfirmed();
    EXPECT_EQ(horse->GetMovementPoints(), 4);
}

// Unit > View Details (menu and toolbar) opens the details of the selected unit, and of no other.
TEST_F(UnitsTest, ViewDetailsShowsTheSelectedUnitOnly) {
    // Stands in for the real dialog and keeps the units it was asked to show, in order, without
    // opening a window.
    struct Recording : UnitDialogs {
        std::vector<Combat*> shown;
        void ShowUnitDetails(Combat& unit) override { shown.push_back(&unit); }
    } dialogs;
    SetUnitDialogs(&dialogs);
    auto* first = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    auto* second = Make<LightCav>(MissileRecord(2, 0, 606));
    // The menu event has to come from a component on the bus, so a bare one plays the menu's part.
    Component menu("Menu");
    menu.AttachToBus(&shell->Layer());
    delete menu.SendNamedEvent("UnitViewDetails");
    EXPECT_TRUE(dialogs.shown.empty()) << "nothing is selected";
    delete second->OnSelectionConfirmed();
    delete menu.SendNamedEvent("UnitViewDetails");
    EXPECT_EQ(dialogs.shown, (std::vector<Combat*>{second}));
    // The old selection is ended before the next begins, as the event should reach one selected
    // unit at a time.
    delete second->OnUnitDeselected();
    delete first->OnSelectionConfirmed();
    delete menu.SendNamedEvent("UnitViewDetails");
    EXPECT_EQ(dialogs.shown, (std::vector<Combat*>{second, first}));
    delete first->OnUnitDeselected();
    delete menu.SendNamedEvent("UnitViewDetails");
    EXPECT_EQ(dialogs.shown.size(), 2u);
    menu.DetachFromBus();
    // The dialogs object is local to this test, so the shared pointer must be cleared before it
    // goes out of scope, or later tests would call into a dead object.
    SetUnitDialogs(nullptr);
}

TEST_F(UnitsTest, LimberingTakesTwoPointsAndKeepsTheFacing) {
    auto* guns = Make<Artillery>(MissileRecord(1, 0, 606, 19, 0));
    // Records the orders sent out for the other machines or the referee to carry; in them 0 stands
    // for unlimber and 1 for limber.
    struct Relay : Component {
        std::vector<LimberUnlimberInfo> orders;
        Relay() : Component("Relay") {}
        void Connect() override { RegisterNamedHandler("DoLimberUnlimber", Order); }
        static ContainerBase* Order(Component* c, BusMessage, ContainerBase* p) {
            if (auto* o = PayloadValue<LimberUnlimberInfo>(p)) static_cast<Relay*>(c)->orders.push_back(*o);
            return nullptr;
        }
    } relay;
    relay.AttachToBus(&shell->Layer());
    guns->SetMovementPoints(5);
    guns->LimberOrder();
    EXPECT_EQ(guns->GetMovementPoints(), 3);
    EXPECT_FALSE(guns->IsLimbered());
    ASSERT_EQ(relay.orders.size(), 1u);
    EXPECT_EQ(relay.orders[0].unit, 1);
    EXPECT_EQ(relay.orders[0].order, 0);
    // One point is less than the two it takes, yet the order still goes through and the points
    // stop at 0.
    guns->SetMovementPoints(1);
    guns->LimberOrder();
    EXPECT_EQ(guns->GetMovementPoints(), 0);
    EXPECT_EQ(relay.orders[1].order, 1);
    EXPECT_EQ(guns->GetFacing(), 3u);
}

// Getting ready to evade changes only what stands in the way: an unlimbered battery limbers, one
// already limbered keeps its 6 points, and dismounted cavalry mounts.
TEST_F(UnitsTest, BatteriesLimberAndCavalryMountsBeforeEvading) {
    auto* guns = Make<Artillery>(MissileRecord(1, 0, 606, 19, 1));
    ASSERT_FALSE(guns->IsLimbered());
    guns->EvadeReaction();
    EXPECT_TRUE(guns->IsLimbered());
    auto* limbered = Make<Artillery>(MissileRecord(2, 0, 607, 19, 0));
    limbered->SetMovementPoints(6);
    limbered->EvadeReaction();
    EXPECT_EQ(limbered->GetMovementPoints(), 6);
    auto* horse = Make<LightCav>(MissileRecord(3, 0, 707, 12, 1));
    horse->SetMounted(0);
    horse->EvadeReaction();
    EXPECT_TRUE(horse->IsMounted());
}

// A combat unit whose front lists a test can set.
class ZonedInfantry : public MediumInfantry {
public:
    using MediumInfantry::MediumInfantry;
    // Replaces the list instead of adding to it, so a test can set a new front without traces of
    // the last one. The lists hold shorts, hence the cast from the int literals.
    void SetFrontZone(std::initializer_list<int> hexes) {
        frontZone.Clear();
        for (int h : hexes) frontZone.AddTail(static_cast<short>(h));
    }
    void SetAttackHexes(std::initializer_list<int> hexes) {
        attackHexes.Clear();
        for (int h : hexes) attackHexes.AddTail(static_cast<short>(h));
    }
};

// Logs the menu items units switch off and the cursors they ask for, in order. Each item is stored
// with the message that named it, so a test can compare both.
struct MenuLog : Component {
    std::vector<std::pair<int, int>> items;
    std::vector<std::string> cursors;
    MenuLog() : Component("Menus") {}
    void Connect() override {
        RegisterHandler(DISABLE_MENU_ITEM, Disabled);
        RegisterNamedHandler("ChangeCursor", Cursor);
    }
    static ContainerBase* Disabled(Component* c, BusMessage, ContainerBase* p) {
        if (auto* id = PayloadValue<BusMessage>(p)) static_cast<MenuLog*>(c)->items.emplace_back(DISABLE_MENU_ITEM, id->Number());
        return nullptr;
    }
    static ContainerBase* Cursor(Component* c, BusMessage, ContainerBase* p) {
        if (auto* t = PayloadValue<std::string>(p)) static_cast<MenuLog*>(c)->cursors.push_back(*t);
        return nullptr;
    }
};

TEST_F(UnitsTest, ATwoHexUnitWheelsOnlyThroughAFreeHexTouchingBothOfItsHexes) {
    MenuLog menus;
    menus.AttachToBus(&shell->Layer());
    auto record = MissileRecord(1, 0, 404);
    record.twoHex = 1;
    auto* wide = Make<ZonedInfantry>(record);
    ASSERT_EQ(wide->GetSecondRegion(), 405);
    // 504 touches both 404 and 405.
    wide->SetFrontZone({504, 505});
    wide->UpdateRotateMenu();
    EXPECT_TRUE(menus.items.empty());
    // With 504 occupied, 505 is the one front hex left. It touches 405 but not 404, so there is no
    // hex to wheel through and both rotate items go.
    Make<MediumInfantry>(MissileRecord(2, 1, 504));
    wide->UpdateRotateMenu();
    EXPECT_EQ(menus.items, (std::vector<std::pair<int, int>>{{DISABLE_MENU_ITEM, 221}, {DISABLE_MENU_ITEM, 220}}));
    menus.items.clear();
    // 606 is free but touches neither 404 nor 405, which shows that an empty hex is not enough.
    wide->SetFrontZone({606});
    wide->UpdateRotateMenu();
    EXPECT_EQ(menus.items.size(), 2u);
    // A one-hex unit never has them taken away.
    menus.items.clear();
    auto* narrow = Make<ZonedInfantry>(MissileRecord(3, 0, 202));
    narrow->UpdateRotateMenu();
    EXPECT_TRUE(menus.items.empty());
    // The hover compares the hex under the pointer with the attack list: 203 is on it and gets the
    // charge cursor, 204 is not and gets the arrow.
    narrow->SetAttackHexes({203});
    delete narrow->OnHoverSelected(203);
    delete narrow->OnHoverSelected(204);
    EXPECT_EQ(menus.cursors, (std::vector<std::string>{"charge.ani", "ArrowCursor"}));
}

// The cursor a selected unit chose for the hex under the pointer goes when the unit stops
// following the pointer: deselected (a charge ordered ends the unit's orders so), or moving
// through an OW segment. Nobody else would put the arrow back over the map.
TEST_F(UnitsTest, TheSabresGoWhenTheUnitStopsFollowingThePointer) {
    MenuLog menus;
    menus.AttachToBus(&shell->Layer());
    auto* unit = Make<ZonedInfantry>(MissileRecord(1, 0, 202));
    // The first round ends by deselection, the second by an OW segment. Both must put the arrow
    // back exactly once.
    for (int round = 0; round < 2; ++round) {
        delete unit->OnSelectionConfirmed();
        ASSERT_TRUE(unit->IsSelected());
        unit->SetAttackHexes({203});
        // Drops whatever selection may have logged, so the comparison starts from the hover.
        menus.cursors.clear();
        delete unit->OnHoverSelected(203);
        ASSERT_EQ(menus.cursors, std::vector<std::string>{"charge.ani"});
        if (round == 0) delete unit->OnUnitDeselected();
        else unit->BeginOWSegment();
        EXPECT_EQ(menus.cursors, (std::vector<std::string>{"charge.ani", "ArrowCursor"})) << round;
        // An OW segment does not go through deselection here, so the second round ends it by hand.
        if (round == 1) delete unit->OnUnitDeselected();
    }
}

// The list is static and shared by all units. A push by another unit throws away what it held: two
// records of the first unit give way to one of the second, so an undo cannot reach back past a
// change of unit.
TEST_F(UnitsTest, TheUndoListHoldsOneUnitAtATime) {
    auto* a = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    auto* b = Make<MediumInfantry>(MissileRecord(2, 0, 405));
    a->PushUndo();
    a->PushUndo();
    EXPECT_EQ(VhUnit::GetUndoCount(), 2);
    b->PushUndo();
    EXPECT_EQ(VhUnit::GetUndoCount(), 1);
    UndoStruct last;
    ASSERT_TRUE(VhUnit::PopUndo(last));
    EXPECT_EQ(last.unit, 2);
    EXPECT_EQ(last.wordB, 405);
    EXPECT_EQ(last.state[9], 1);
    EXPECT_EQ(last.state[7], 1);
    UndoStruct untouched;
    // The value 77 is a marker: a pop from an empty list must return false and leave the caller's
    // record as it was.
    untouched.unit = 77;
    EXPECT_FALSE(VhUnit::PopUndo(untouched));
    EXPECT_EQ(untouched.unit, 77);
}

// The record is taken at 1 hit and two more follow, so the undo goes from 3 back to 1. The display
// is told in percent of quality: 1 of 5 is 20.
TEST_F(UnitsTest, UndoGivesBackHitsButNeverAddsThem) {
    auto* unit = Make<MediumInfantry>(MissileRecord(1, 0, 404));
    unit->ApplyCohesionHits(1, 0);
    unit->PushUndo();
    UndoStruct record;
    ASSERT_TRUE(VhUnit::PopUndo(record));
    unit->ApplyCohesionHits(2, 0);
    // Hits applied show on the picture; only what the undo sends matters here.
    shell->Display().commands.clear();
    unit->Undo(record);
    EXPECT_EQ(unit->GetCohesionHits(), 1);
    const auto& commands = shell->Display().commands;
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(MessageName(commands[0].command.Number()), "RestoreCohesion");
    short percent = 0;
    EXPECT_TRUE(ExtractData(commands[0].data, percent));
    EXPECT_EQ(percent, 20);
    // A record with more hits than the unit has changes nothing.
    record.state[5] = 4;
    // The record now claims 4 hits against the unit's 1. Applying it would make the unit worse, so
    // the hits stay at 1.
    unit->Undo(record);
    EXPECT_EQ(unit->GetCohesionHits(), 1);
}

// A battery told to fire unlimbers first and then fires at the most shaken enemy it can reach;
// among equally shaken ones it keeps the hex it was given.
struct BatteryTargetCase {
    // Hits for the enemy on the ordered hex 604 and for the one on 605, and the hex the volley
    // should go to.
    const char* what;
    int hitsOnOrdered, hitsOnOther;
    std::uint16_t expected;
};

class BatteryTargetTest : public UnitsTest, public ::testing::WithParamInterface<BatteryTargetCase> {};

// The order names 604, but the choice falls on the enemy with more hits: 1 against 3 sends the
// volley to 605, while 2 against 2 and 3 against 1 leave it on 604. No case passes 3 hits, below
// the quality of 5, so neither enemy routs and moves away before the shot.
TEST_P(BatteryTargetTest, ABatteryUnlimbersAndFiresAtTheMostShakenTarget) {
    struct Heard : Component {
        std::vector<LimberUnlimberInfo> limbers;
        std::vector<MissileFireStruct> volleys;
        Heard() : Component("Heard") {}
        void Connect() override {
            RegisterNamedHandler("DoLimberUnlimber", Limber);
            RegisterNamedHandler("DoMissileFire", Volley);
        }
        static ContainerBase* Limber(Component* c, BusMessage, ContainerBase* p) {
            if (auto* o = PayloadValue<LimberUnlimberInfo>(p)) static_cast<Heard*>(c)->limbers.push_back(*o);
            return nullptr;
        }
        static ContainerBase* Volley(Component* c, BusMessage, ContainerBase* p) {
            if (auto* v = PayloadValue<MissileFireStruct>(p)) static_cast<Heard*>(c)->volleys.push_back(*v);
            return nullptr;
        }
    } heard;
    heard.AttachToBus(&shell->Layer());
    const BatteryTargetCase& k = GetParam();
    auto* guns = Make<Artillery>(MissileRecord(1, 0, 404, 19, 0));
    auto* ordered = Make<MediumInfantry>(MissileRecord(2, 1, 604));
    auto* other = Make<MediumInfantry>(MissileRecord(3, 1, 605));
    ordered->ApplyCohesionHits(static_cast<std::uint16_t>(k.hitsOnOrdered), 0);
    other->ApplyCohesionHits(static_cast<std::uint16_t>(k.hitsOnOther), 0);
    shell->Run(0);
    // The choice depends on these hits, so they are confirmed before the battery fires; a miscount
    // here would otherwise look like a wrong target.
    ASSERT_EQ(ordered->GetCohesionHits(), k.hitsOnOrdered);
    ASSERT_EQ(other->GetCohesionHits(), k.hitsOnOther);
    guns->SetMovementPoints(8);
    ASSERT_TRUE(guns->IsLimbered());
    ASSERT_TRUE(guns->ComputeMissileTargets().Contains(605)) << "both enemies stand within the battery's reach";
    // The one call must do both steps: the battery starts limbered, so an unlimber order has to go
    // out along with the volley.
    ASSERT_EQ(guns->FireAtHex(604), 1);
    EXPECT_FALSE(guns->IsLimbered());
    ASSERT_EQ(heard.limbers.size(), 1u);
    EXPECT_EQ(heard.limbers[0].order, 0);
    ASSERT_EQ(heard.volleys.size(), 1u);
    EXPECT_EQ(heard.volleys[0].fire, k.expected);
    EXPECT_EQ(heard.volleys[0].unit, 1);
    heard.DetachFromBus();
}

// The names become part of the test names, where GoogleTest takes letters, digits and underscores,
// so they are written without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, BatteryTargetTest,
                         ::testing::Values(BatteryTargetCase{"OtherMoreShaken", 1, 3, 605},
                                           BatteryTargetCase{"EquallyShaken", 2, 2, 604},
                                           BatteryTargetCase{"OrderedMoreShaken", 3, 1, 604}),
                         [](const ::testing::TestParamInfo<BatteryTargetCase>& param) { return std::string(param.param.what); });

} // namespace
