// The leader's group commands as the menu gives them: confirmation, commentary, menu items, the
// failure of a command, the group retreat's target, and the bookkeeping that tells when every
// unit of a group command has reported back.
#include "tests/units/group_fixture.h"

namespace {

using units_testing::GroupTest;

struct ConfirmCase {
    const char* name;
    // A pointer to member lets one test body run each command. The call needs the brackets around
    // `leader->*command`, because the call operator binds more tightly than `->*`.
    ContainerBase* (Leader::*command)();
    const char* title;
};

class Confirmation : public GroupTest, public ::testing::WithParamInterface<ConfirmCase> {};

// The dialog must have been asked exactly once, with the right title, and after that nothing may
// have changed: no command spent, no failure counted, no commentary and no menu item touched.
TEST_P(Confirmation, CancellingLeavesEverythingAsItWas) {
    MakeLeader(203, 3);
    Member(1, 303);
    Leader::SetGroupCommandConfirm(1);
    // The answer is set up before the command, since the dialog asks for it while the command
    // runs; 0 cancels.
    shell->ScriptGroupConfirm(0);
    delete (leader->*GetParam().command)();
    Run();
    ASSERT_EQ(shell->GroupConfirmTitles().size(), 1u);
    EXPECT_EQ(shell->GroupConfirmTitles()[0], GetParam().title);
    EXPECT_EQ(leader->GetCommandsUsed(), 0);
    EXPECT_FALSE(leader->HasGroupCommandMade());
    EXPECT_FALSE(leader->IsGroupMoving());
    EXPECT_FALSE(leader->IsRoadMove());
    EXPECT_EQ(leader->GetFailedGroupCommands(), 0);
    EXPECT_TRUE(Commentary().empty());
    EXPECT_TRUE(probe->menu.empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, Confirmation,
                         ::testing::Values(ConfirmCase{"Move", &Leader::GroupMove, "Group Move"},
                                           ConfirmCase{"RoadMove", &Leader::GroupRoadMove, "Group Move"},
                                           ConfirmCase{"Retreat", &Leader::GroupRetreat, "Group Retreat"},
                                           ConfirmCase{"Attack", &Leader::GroupAttack, "Group Attack"},
                                           ConfirmCase{"RestoreMorale", &Leader::DoGroupRestoreMorale, "Group Restore Morale"}),
                         [](const auto& p) { return std::string(p.param.name); });

// A plain TEST_F on a parameterised fixture, so GetParam must not be called here. The first half
// runs with the preference off, the second with it on but the computer in charge.
TEST_F(Confirmation, NoDialogForTheComputerPlayerOrWithThePreferenceOff) {
    MakeLeader(203, 3);
    Member(1, 303);
    delete leader->GroupMove();
    EXPECT_TRUE(leader->IsGroupMoving());
    Leader::SetGroupCommandConfirm(1);
    leader->SetAIControlled(1);
    // The group move just made may have used up the commands, so the leader is given some again
    // for the second order.
    leader->SetCommandsLeft(3);
    ScriptGameRandom({0});
    delete leader->DoGroupRestoreMorale();
    EXPECT_TRUE(shell->GroupConfirmTitles().empty());
    EXPECT_TRUE(leader->HasGroupCommandMade());
}

class GroupCommandTest : public GroupTest {};

TEST_F(GroupCommandTest, AGroupMoveThatCannotBeAttemptedOnlyDisablesGroupMove) {
    MakeLeader(203, 3);
    Member(1, 303);
    // The enemy stands on a hex next to the member, which is what rules the move out before it is
    // tried.
    Enemy(9, N(303, 4));
    delete leader->GroupMove();
    Run();
    // The probe notes a disabled item as its negative number. Comparing the whole list shows that
    // 212 was switched off and that no other item was changed.
    EXPECT_EQ(probe->menu, std::vector<int>{-212});
    ASSERT_EQ(Commentary().size(), 1u) << "only the enemy test's own line";
    EXPECT_NE(Commentary()[0].find("cannot attempt group move"), std::string::npos);
    EXPECT_FALSE(leader->IsGroupMoving());
    EXPECT_EQ(leader->GetCommandsUsed(), 0);
}

TEST_F(GroupCommandTest, AFullGroupMoveSpendsTheCommandsAndKeepsGroupRetreatOffered) {
    MakeLeader(203, 3);
    Member(1, 303);
    delete leader->GroupMove();
    Run();
    for (int id : {212, 261, 259, 260}) EXPECT_TRUE(probe->Disabled(id)) << id;
    EXPECT_EQ(probe->LastState(248), 0) << "group retreat stays on offer";
    EXPECT_TRUE(probe->Enabled(220)) << "the steering may rotate the group";
    EXPECT_TRUE(probe->Enabled(221));
    ASSERT_EQ(Commentary().size(), 1u);
    EXPECT_EQ(Commentary()[0], leader->GetCommentaryName() + " can do a full group move.");
    EXPECT_EQ(leader->GetCommandsUsed(), leader->GetCommands());
    // A static member of VhUnit, so this flag is shared by the units and not held by the leader;
    // the move must set it as well as the leader's own count.
    EXPECT_EQ(VhUnit::leaderOutOfCommands, 1);
    EXPECT_TRUE(leader->HasGroupCommandMade());
    EXPECT_TRUE(leader->IsFullGroupMove());
}

struct FailureCase {
    const char* name;
    ContainerBase* (Leader::*command)();
    // Added straight after the leader's commentary name, which is why each text begins with a
    // space.
    const char* text;
};

class GroupFailure : public GroupTest, public ::testing::WithParamInterface<FailureCase> {};

// The leader is made with 1 as its last value and the draw is 99, so the roll fails. A failure
// ends the leader's orders without spending a command or marking a group command as made.
TEST_P(GroupFailure, APlayersLeaderSaysSoAndEndsItsOrders) {
    MakeLeader(203, 3, 1);
    Member(1, 303);
    ScriptGameRandom({99});
    delete (leader->*GetParam().command)();
    Run();
    ASSERT_EQ(Commentary().size(), 1u);
    EXPECT_EQ(Commentary()[0], leader->GetCommentaryName() + GetParam().text);
    EXPECT_EQ(leader->GetFailedGroupCommands(), 1);
    EXPECT_EQ(probe->endOrders, 1);
    EXPECT_EQ(leader->GetCommandsUsed(), 0);
    EXPECT_FALSE(leader->HasGroupCommandMade());
}

// The set-up differs from the test above only in SetAIControlled. The failure is still counted,
// but nothing is said and the orders are not ended by "endOrders".
TEST_P(GroupFailure, TheComputerPlayersLeaderOnlyCountsIt) {
    MakeLeader(203, 3, 1);
    Member(1, 303);
    leader->SetAIControlled(1);
    ScriptGameRandom({99});
    delete (leader->*GetParam().command)();
    Run();
    EXPECT_TRUE(Commentary().empty());
    EXPECT_EQ(leader->GetFailedGroupCommands(), 1);
    EXPECT_EQ(probe->endOrders, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, GroupFailure,
                         ::testing::Values(FailureCase{"Retreat", &Leader::GroupRetreat, " failed to make a group retreat."},
                                           FailureCase{"Attack", &Leader::GroupAttack, " failed to make a group attack."},
                                           FailureCase{"RestoreMorale", &Leader::DoGroupRestoreMorale,
                                                       " failed to make a group restore morale."}),
                         [](const auto& p) { return std::string(p.param.name); });

struct EdgeCase {
    const char* name;
    // The edges are coded 1 for north, 3 for east, 5 for south and 7 for west; 0 means that none
    // is set.
    std::uint32_t edge;
    std::uint16_t region;
    std::uint16_t target;
};

class RetreatTargets : public GroupTest, public ::testing::WithParamInterface<EdgeCase> {};

// The fixture's map has 10 columns and 8 rows.
TEST_P(RetreatTargets, TheEdgeGivesTheTarget) {
    MakeLeader(GetParam().region, 3);
    leader->SetRetreatEdge(GetParam().edge);
    EXPECT_EQ(leader->RetreatTarget(), GetParam().target);
}

// A hex number is its column times 100 plus its row. From 507 north gives row 0, so 500, and west
// gives column 0, so 7. East and south aim one step past the map: column 10 gives 1007 and, from
// 503, row 8 gives 508. With no edge the target is the leader's own hex.
INSTANTIATE_TEST_SUITE_P(Edges, RetreatTargets,
                         ::testing::Values(EdgeCase{"North", 1, 507, 500}, EdgeCase{"East", 3, 507, 1007},
                                           EdgeCase{"South", 5, 503, 508}, EdgeCase{"West", 7, 507, 7},
                                           EdgeCase{"NoEdge", 0, 507, 507}),
                         [](const auto& p) { return std::string(p.param.name); });

// On a map of 100 rows the row past the last has no number (row 100 of column 5 would be 600, row
// 0 of column 6, at the map's other edge): a retreat toward the south edge aims at the last row of
// the leader's column, so that the group goes south; the other edges keep their targets.
class TallRetreatTargets : public GroupTest, public ::testing::WithParamInterface<EdgeCase> {
protected:
    // Replaces the draft handed in with a new one of 10 columns and 100 rows, the tallest map
    // whose rows still fit into two digits.
    void Shape(datagen::LandscapeDraft& d) override { d = datagen::LandscapeDraft(10, 100); }
};

TEST_P(TallRetreatTargets, TheEdgeGivesATargetInTheLeadersColumnOrRow) {
    MakeLeader(GetParam().region, 3);
    leader->SetRetreatEdge(GetParam().edge);
    EXPECT_EQ(leader->RetreatTarget(), GetParam().target);
}

// South from 550 gives 599, which is column 5, row 99, and a leader already on 599 gets its own
// hex. East may still point past the map, as column 10 gives 1050, a number that no hex of another
// column uses.
INSTANTIATE_TEST_SUITE_P(Edges, TallRetreatTargets,
                         ::testing::Values(EdgeCase{"North", 1, 550, 500}, EdgeCase{"East", 3, 550, 1050},
                                           EdgeCase{"South", 5, 550, 599}, EdgeCase{"SouthFromTheLastRow", 5, 599, 599},
                                           EdgeCase{"West", 7, 550, 50}),
                         [](const auto& p) { return std::string(p.param.name); });

// The third member is off the map at 0xFFFF, so it can send no report; if it were put on the
// pending list, the command would never complete. Two units do move, yet `aiDone` must be 1: one
// completion for the command, not one for each unit.
TEST_F(GroupCommandTest, ARetreatMovesTheAbleUnitsAndReportsOnceWhenAllAreBack) {
    MakeLeader(504, 7);
    leader->SetRetreatEdge(7);
    leader->SetAIControlled(1);
    auto* a = Member(1, 604, 7);
    auto* b = Member(2, 606, 7);
    auto* absent = Member(3, 0xFFFF, 7);
    a->SetRetreatEdge(7);
    b->SetRetreatEdge(7);
    ScriptGameRandom({0});
    delete leader->GroupRetreat();
    Run();
    // Dividing by 100 gives the column. Both units start in column 6, so anything less means a
    // step to the west.
    EXPECT_LT(a->GetLocation() / 100, 6) << "units move toward the west edge";
    EXPECT_LT(b->GetLocation() / 100, 6);
    EXPECT_FALSE(absent->IsOnMap());
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
    EXPECT_EQ(probe->aiDone, 1);
    EXPECT_EQ(leader->GetCommandsUsed(), leader->GetCommands());
    EXPECT_EQ(leader->GetFailedGroupCommands(), 0);
}

TEST_F(GroupCommandTest, ARetreatWithNoUnitToOrderIsCompleteAtOnce) {
    MakeLeader(504, 7);
    leader->SetRetreatEdge(7);
    leader->SetAIControlled(1);
    Member(1, 0xFFFF, 7);
    leader->DoGroupRetreat(4);
    Run();
    EXPECT_EQ(probe->aiDone, 1) << "nothing is pending, so nothing else would ever end the wait";
    // No completion handler is left behind to be set off by a later report.
    Container<MoveReturnStruct> stray(MoveReturnStruct(2, 1));
    leader->PostNamed("MovementDone", &stray);
    Run();
    EXPECT_EQ(probe->aiDone, 1);
}

TEST_F(GroupCommandTest, ARetreatOfUnitsThatCannotMoveStillEnds) {
    MakeLeader(504, 7);
    leader->SetRetreatEdge(7);
    leader->SetAIControlled(1);
    auto* stuck = Member(1, 604, 7);
    // Unlike a unit off the map, this one stands at 604 and belongs to the retreat, but with no
    // points it cannot take a step. The command must neither wait for it for ever nor complete
    // twice.
    stuck->SetMovementPoints(0);
    leader->DoGroupRetreat(4);
    Run();
    EXPECT_EQ(stuck->GetLocation(), 604);
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
    EXPECT_EQ(probe->aiDone, 1);
}

// Entries are kept by unit and kind of report together. Unit 7 owes a volley and a move and unit 8
// a move, so three entries have to be settled before the one completion.
TEST_F(GroupCommandTest, AUnitPendingTwiceNeedsBothReports) {
    MakeLeader(504, 7);
    leader->SetAIControlled(1);
    leader->AddPending(7, Leader::Report::Fire);
    leader->AddPending(7, Leader::Report::Move);
    leader->AddPending(8, Leader::Report::Move);
    delete leader->GroupActionUnitDone(Leader::Report::Fire, 7);
    // The second volley report finds no such entry left and must not be taken for the move that
    // unit 7 still owes.
    delete leader->GroupActionUnitDone(Leader::Report::Fire, 7);
    delete leader->GroupActionUnitDone(Leader::Report::Move, 8);
    Run();
    EXPECT_EQ(leader->GetPendingUnits().Count(), 1);
    EXPECT_EQ(probe->aiDone, 0) << "unit 7 is still moving";
    delete leader->GroupActionUnitDone(Leader::Report::Move, 7);
    Run();
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
    EXPECT_EQ(probe->aiDone, 1);
    delete leader->GroupActionUnitDone(Leader::Report::Move, 7);
    Run();
    EXPECT_EQ(probe->aiDone, 1) << "a report for a unit that is not pending is ignored";
}

// One report of the elimination clears both entries, since a lost unit will send neither its
// volley nor its move report, and the command then completes at once.
TEST_F(GroupCommandTest, AnEliminatedUnitOwesNothingMore) {
    MakeLeader(504, 7);
    leader->SetAIControlled(1);
    leader->AddPending(7, Leader::Report::Fire);
    leader->AddPending(7, Leader::Report::Move);
    delete leader->GroupActionUnitDone(Leader::Report::Eliminated, 7);
    Run();
    EXPECT_TRUE(leader->GetPendingUnits().IsEmpty());
    EXPECT_EQ(probe->aiDone, 1);
}

TEST_F(GroupCommandTest, AGroupMoveReportForAnotherUnitIsIgnored) {
    MakeLeader(504, 7);
    leader->SetAIControlled(1);
    leader->AddPending(7, Leader::Report::Move);
    // No entry belongs to unit 9, so the entry for unit 7 has to stay until its own report comes.
    delete leader->GroupMovementDone(9);
    EXPECT_EQ(leader->GetPendingUnits().Count(), 1);
    delete leader->GroupMovementDone(7);
    Run();
    EXPECT_EQ(probe->aiDone, 1);
}

TEST_F(GroupCommandTest, RestoreMoraleOrdersOnlyUnitsWithHits) {
    MakeLeader(203, 3);
    auto* hurt = Member(1, 303);
    auto* fresh = Member(2, 305);
    hurt->ApplyCohesionHits(2, 0);
    // Makes sure that the hits were really taken; without them the two units would be alike and
    // the test would show nothing.
    ASSERT_GT(hurt->GetCohesionHits(), 0);
    Leader::SetShowFinishLeader(1);
    ScriptGameRandom({0, 0});
    delete leader->DoGroupRestoreMorale();
    Run();
    EXPECT_TRUE(hurt->HasActed());
    EXPECT_FALSE(fresh->HasActed());
    EXPECT_EQ(leader->GetCommandsUsed(), leader->GetCommands());
    EXPECT_EQ(probe->almostDone, 1);
    // Here 248, the group retreat, is switched off with the rest, while a full group move leaves
    // it on offer.
    for (int id : {212, 261, 248, 259, 260}) EXPECT_TRUE(probe->Disabled(id)) << id;
}

TEST_F(GroupCommandTest, TheOrdersPhaseOffersTheGroupCommandsAndItsEndTakesThemAway) {
    MakeLeader(203, 3);
    auto* u = Member(1, 303);
    delete leader->OnInitLeader();
    EXPECT_TRUE(probe->Enabled(212));
    EXPECT_TRUE(probe->Disabled(261)) << "no road under the group";
    for (int id : {248, 259, 260}) EXPECT_TRUE(probe->Enabled(id)) << id;
    delete leader->OnEndOrdersPhase();
    Run();
    // Read after the phase has ended and its tasks have run, so a later change of facing could
    // only come from the two messages posted next.
    const std::uint32_t before = u->GetFacing();
    leader->PostNamedEvent("LeaderGroupLineFormation");
    leader->PostNamedEvent("LeaderGroupAttack");
    Run();
    EXPECT_EQ(u->GetFacing(), before);
    EXPECT_FALSE(leader->HasGroupCommandMade());
}

TEST_F(GroupCommandTest, TheMenuCommandReachesTheLeader) {
    MakeLeader(203, 3);
    Member(1, 303);
    // Opens the orders phase for the leader, without which the menu's message finds no handler;
    // the test above shows the same messages doing nothing once the phase is over.
    delete leader->OnInitLeader();
    leader->PostNamedEvent("LeaderGroupMove");
    Run();
    EXPECT_TRUE(leader->IsGroupMoving());
}

// Every group command of the leader's menu reaches the active leader as its message, and does
// what the command does.
struct MenuCase {
    const char* name;
    const char* message;
    std::uint16_t formation;  // the member's formation before: 0 column, 1 line
    bool hurt;
    // Tells whether the command has had its effect. It is asked before and after the message, so a
    // case that is already true at the start fails instead of passing by chance.
    bool (*done)(Leader&, Combat&);
};

class MenuCommands : public GroupTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuCommands, TheMenuMessageCarriesOutTheCommand) {
    const MenuCase& c = GetParam();
    MakeLeader(203, 3);
    // The member starts in the formation opposite to the one its case orders, column for the line
    // command and line for the column command, so that the change can be seen.
    Combat* u = Member(1, 303, 3, 16, c.formation);
    // Restoring morale orders only units with hits, so that case needs a hurt member before it can
    // show one that has acted.
    if (c.hurt) u->ApplyCohesionHits(2, 0);
    Enemy(9, 706);
    ScriptGameRandom({0, 0});
    delete leader->OnInitLeader();
    Run();
    ASSERT_FALSE(c.done(*leader, *u)) << "done before the command";
    leader->PostNamedEvent(c.message);
    Run();
    EXPECT_TRUE(c.done(*leader, *u));
}

// The two formation cases look at the member alone, attack and retreat at the leader's flag, and
// restoring morale at both, since the flag by itself would not show that the unit took part.
INSTANTIATE_TEST_SUITE_P(
    Commands, MenuCommands,
    ::testing::Values(
        MenuCase{"Attack", "LeaderGroupAttack", 1, false, [](Leader& l, Combat&) -> bool { return l.HasGroupCommandMade(); }},
        MenuCase{"Retreat", "LeaderGroupRetreat", 1, false, [](Leader& l, Combat&) -> bool { return l.HasGroupCommandMade(); }},
        MenuCase{"RestoreMorale", "LeaderGroupRestoreMorale", 1, true,
                 [](Leader& l, Combat& u) -> bool { return l.HasGroupCommandMade() && u.HasActed(); }},
        MenuCase{"LineFormation", "LeaderGroupLineFormation", 0, false, [](Leader&, Combat& u) -> bool { return u.IsInLine() != 0; }},
        MenuCase{"ColumnFormation", "LeaderGroupColumnFormation", 1, false, [](Leader&, Combat& u) -> bool { return u.IsInLine() == 0; }}),
    [](const auto& p) { return std::string(p.param.name); });

// A person rallies a routed unit of the active leader's group with the Rally Unit button: the
// selected unit takes the order with the leader's commands, the leader counts it as an order, and
// the unit lets go of its selection.
TEST_F(GroupCommandTest, ARoutedUnitRalliesOnThePersonsOrder) {
    struct Routed : MediumInfantry {
        using MediumInfantry::MediumInfantry;
        // Sets the counter from inside the derived class, so that the unit is routed without a
        // fight having to be played.
        void Rout() { routCounter = 1; }
    };
    MakeLeader(203, 3);
    auto* u = Member<Routed>(1, 303);
    u->ApplyCohesionHits(2, 0);
    u->Rout();
    delete leader->OnInitLeader();
    Run();
    u->ResumeSelection();
    ASSERT_TRUE(u->IsSelected());
    EXPECT_TRUE(probe->Enabled(unit_menu::Rally));
    // Whatever the hits, the start of the phase or the selection may have said is dropped, so that
    // the rally's line can be compared as the only one.
    shell->Application().commentary.clear();
    ScriptGameRandom({0, 0});
    leader->PostNamedEvent("RallyUnit");
    Run();
    EXPECT_EQ(Commentary(), std::vector<std::string>{u->GetCommentaryName() + " has successfully rallied."});
    EXPECT_TRUE(u->HasActed());
    // An order to a single unit costs one command, while the group commands above use up all the
    // leader has.
    EXPECT_EQ(leader->GetCommandsUsed(), 1);
    EXPECT_FALSE(u->IsSelected());
    EXPECT_TRUE(probe->Disabled(unit_menu::Rally));
}

TEST_F(GroupCommandTest, AnOrderNamedByAnUnsignedNumberIsCountedLikeAnyOther) {
    // The computer player's rally order names its unit as an unsigned number, the units' own
    // orders as a signed one; both are orders the leader must count.
    MakeLeader(203, 3);
    auto* u = Member(1, 303);
    auto* v = Member(2, 304);
    delete leader->OnInitLeader();
    // The count of shown boxes is kept outside the fixture, so it is cleared first; a box from an
    // earlier test would spoil the check for none.
    platform::ClearShownMessageBoxes();
    // Container<unsigned short> and Container<short> are different types, so code that asks a
    // payload for one of them does not find the other. The total of 2 shows that both orders were
    // read, and the lack of a message box that neither was complained about.
    Container<unsigned short> rallied(u->GetUnitNum());
    leader->PostNamed("GiveOrder", &rallied);
    Container<short> moved(static_cast<short>(v->GetUnitNum()));
    leader->PostNamed("GiveOrder", &moved);
    Run();
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
    EXPECT_EQ(leader->GetCommandsUsed(), 2);
}

} // namespace
