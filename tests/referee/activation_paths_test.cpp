// The paths of an activation besides the fresh one: a battle resumed in the middle of a leader's
// activation, and the command range kept up as the active leader moves.
#include "game/logic/game_random.h"
#include "game/logic/referee/app_services.h"
#include "game/units/leader.h"
#include "tests/referee/scenario_fixture.h"
#include "tests/shell/battle_closer.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

using referee_testing::ScenarioTest;

// Counts the named messages of an activation and keeps the last payload of each.
class Listener : public Component {
public:
    Listener() : Component("Activation Listener") {}
    // The handlers are static functions that get the component back as their first argument, so
    // Self is needed to reach the recorded data.
    void Connect() override {
        RegisterNamedHandler("ActivateLeader", Activate);
        RegisterNamedHandler("ResumeActiveLeader", Resume);
        RegisterNamedHandler("LeaderActivated", Activated);
        RegisterNamedHandler("LeaderResumed", Resumed);
        RegisterNamedHandler("AutoSaveGame", AutoSave);
        RegisterHandler(HALF_HIGHLIGHT_REGION, Highlight);
        RegisterHandler(HALF_DEHIGHLIGHT_REGION, Dehighlight);
    }
    // One inner vector for each message, in order of arrival; the outer size therefore tells how
    // many messages came.
    std::vector<std::vector<short>> highlighted, dehighlighted;
    // Raised for every message of that name, whatever its payload. Looking up a name never heard
    // gives 0, so a test can ask for it directly.
    std::map<std::string, int> counts;
    // Unit numbers from the payloads. A message without the expected payload raises its count but
    // adds nothing here.
    std::vector<int> activated, resumed;
    // Filled by both LeaderActivated and LeaderResumed, so a size of 1 means that one leader in
    // all reported, by either way.
    std::vector<std::string> names;

private:
    // Gives null when the component is not a Listener; each handler then records nothing.
    static Listener* Self(Component* c) { return dynamic_cast<Listener*>(c); }
    // Records the request to activate, which is separate from the leader's own report in
    // LeaderActivated. The null result means that the listener only watches and gives no reply.
    static ContainerBase* Activate(Component* c, BusMessage, ContainerBase* p) {
        if (Listener* s = Self(c)) {
            ++s->counts["ActivateLeader"];
            if (const auto* r = PayloadValue<ActivateNextLeaderStruct>(p)) s->activated.push_back(r->leader);
        }
        return nullptr;
    }
    static ContainerBase* Resume(Component* c, BusMessage, ContainerBase* p) {
        if (Listener* s = Self(c)) {
            ++s->counts["ResumeActiveLeader"];
            if (const auto* r = PayloadValue<ActivateNextLeaderStruct>(p)) s->resumed.push_back(r->leader);
        }
        return nullptr;
    }
    static ContainerBase* Activated(Component* c, BusMessage, ContainerBase* p) {
        if (Listener* s = Self(c)) {
            ++s->counts["LeaderActivated"];
            if (const auto* n = PayloadValue<std::string>(p)) s->names.push_back(*n);
        }
        return nullptr;
    }
    static ContainerBase* Resumed(Component* c, BusMessage, ContainerBase* p) {
        if (Listener* s = Self(c)) {
            ++s->counts["LeaderResumed"];
            if (const auto* n = PayloadValue<std::string>(p)) s->names.push_back(*n);
        }
        return nullptr;
    }
    // Copies the values out of the payload, so the record does not depend on the message's list
    // living on. A payload of another type gives an empty vector.
    static std::vector<short> Regions(ContainerBase* p) {
        std::vector<short> out;
        if (auto* l = PayloadValue<List<short>>(p))
            for (Item<short>* i = l->Head(); i; i = i->next) out.push_back(i->value);
        return out;
    }
    static ContainerBase* Highlight(Component* c, BusMessage, ContainerBase* p) {
        if (Listener* s = Self(c)) s->highlighted.push_back(Regions(p));
        return nullptr;
    }
    static ContainerBase* Dehighlight(Component* c, BusMessage, ContainerBase* p) {
        if (Listener* s = Self(c)) s->dehighlighted.push_back(Regions(p));
        return nullptr;
    }
    static ContainerBase* AutoSave(Component* c, BusMessage, ContainerBase*) {
        if (Listener* s = Self(c)) ++s->counts["AutoSaveGame"];
        return nullptr;
    }
};

// Sets the order the tests follow: Prepare loads the battle, the test then edits the leaders or
// the saved activation, and BeginGame starts play from that state. Edits made after BeginGame
// would come too late for the activation it starts.
class ActivationPathsTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        listener = std::make_unique<Listener>();
        // Attached before any battle is loaded, so the messages of the very first activation are
        // heard as well.
        listener->AttachToBus(&shell->App());
    }
    void TearDown() override {
        // The listener hangs on the application's bus, so it goes before the base class takes the
        // shell down. Clearing the script keeps unused numbers from reaching the next test.
        listener.reset();
        ClearGameRandomScript();
        ScenarioTest::TearDown();
    }
    // Loads the battle with every leader this machine's, ready to begin.
    void Prepare() {
        Load(10, 7);
        ASSERT_NE(Control(), nullptr);
        ASSERT_FALSE(shell->Application().teams.empty());
        Container<TeamInfoStruct> teams(shell->Application().teams.back());
        // The reply belongs to the caller and is not needed here; deleting it is harmless even
        // when it is null.
        delete Layer().SendNamed("InitializeScenario", &teams);
        shell->Run(0);
        Control()->SetDeploymentPhase(0);
        Control()->SetTurnLimitOn(0);
    }
    // With 1 the battle takes up the leader stored in GetActivation(), with 0 it begins a fresh
    // activation.
    void BeginGame(short resumed) {
        Container<short> flag(resumed);
        shell->App().Post(&shell->App(), BEGIN_GAME, &flag);
        shell->Run(200);
    }
    // Ends the current activation as a player would, then runs on long enough for a following one
    // to begin, since a test may check for it at once.
    void FinishActivation() {
        Layer().PostNamedEvent("LeaderFinishLeader");
        shell->Run(1500);
    }
    // Returns the first leader in the list that is active, or null when none is, as happens
    // between activations or after the last one.
    Leader* ActiveLeader() {
        for (Item<Leader*>* i = Layer().GetLeaders().Head(); i; i = i->next)
            if (i->value->IsActive()) return i->value;
        return nullptr;
    }

    // Owned by the fixture and released in TearDown; a test reads its records directly.
    std::unique_ptr<Listener> listener;
};

TEST_F(ActivationPathsTest, AResumedBattleResumesTheSavedActivationWithoutStartingAFreshOne) {
    // Leaves the turn another activation after the resumed one. Without it nobody would follow
    // when the leader finishes, and the last checks need a successor.
    shell->GrantTurns(1);
    Prepare();
    Leader* meade = Layer().FindLeaderByName("Gen. Ashcombe");
    ASSERT_NE(meade, nullptr);
    // The saved activation: the Union commander, one command already given.
    Control()->GetActivation().leader = static_cast<std::int16_t>(meade->GetUnitNum());
    // Used commands are the total less those left, so leaving one fewer than the total makes
    // GetCommandsUsed return 1.
    meade->SetCommandsLeft(static_cast<std::int16_t>(meade->GetCommands() - 1));
    const std::uint16_t usedBefore = meade->GetCommandsUsed();
    ASSERT_EQ(usedBefore, 1);
    BeginGame(1);

    EXPECT_EQ(listener->counts["ResumeActiveLeader"], 1);
    ASSERT_EQ(listener->resumed.size(), 1u);
    EXPECT_EQ(listener->resumed[0], meade->GetUnitNum());
    EXPECT_EQ(listener->counts["ActivateLeader"], 0) << "no fresh activation on resuming";
    EXPECT_EQ(listener->counts["LeaderActivated"], 0);
    EXPECT_EQ(listener->counts["LeaderResumed"], 1);
    ASSERT_EQ(listener->names.size(), 1u);
    EXPECT_EQ(listener->names[0], "Gen. Ashcombe");
    EXPECT_EQ(listener->counts["AutoSaveGame"], 0) << "a resumed activation is not saved again";
    // The leader takes up its orders where they were: active, the given command still counted.
    EXPECT_EQ(ActiveLeader(), meade);
    // A fresh activation would hand out the full number again, so the unchanged count shows that
    // the leader was really resumed.
    EXPECT_EQ(meade->GetCommandsUsed(), usedBefore);
    EXPECT_FALSE(meade->AreCommandsExhausted());
    EXPECT_FALSE(meade->GetCommandRangeRegions().IsEmpty());

    // Finishing it hands on to the turn sequence: the next activation is a fresh one.
    FinishActivation();
    EXPECT_FALSE(meade->IsActive());
    // The count was 0 before the leader finished, so 1 means exactly one fresh activation and not
    // a repeat of the resumed one.
    EXPECT_EQ(listener->counts["ActivateLeader"], 1);
    EXPECT_EQ(listener->counts["LeaderActivated"], 1);
    ASSERT_NE(ActiveLeader(), nullptr);
}

TEST_F(ActivationPathsTest, AResumedActivationWithNoCommandsLeftIsExhausted) {
    Prepare();
    Leader* meade = Layer().FindLeaderByName("Gen. Ashcombe");
    // BeginGame(1) resumes the leader named here, so this has to be set first.
    Control()->GetActivation().leader = static_cast<std::int16_t>(meade->GetUnitNum());
    meade->SetCommandsLeft(0);
    BeginGame(1);
    // Having no commands left does not keep the leader from becoming active; he is active and
    // exhausted at once, with used equal to total.
    EXPECT_EQ(ActiveLeader(), meade);
    EXPECT_TRUE(meade->AreCommandsExhausted());
    EXPECT_EQ(meade->GetCommandsUsed(), meade->GetCommands());
}

// An exhausted leader given commands again first closes its almost-done notice, which waits on
// the bus; the battle may be closed there. The closed battle's leader then takes no commands,
// and nothing of it reaches the menus, the flags or the application's status bar.
TEST_F(ActivationPathsTest, ALeaderGivenCommandsAsItsBattleClosesShowsNothing) {
    Prepare();
    Leader* meade = Layer().FindLeaderByName("Gen. Ashcombe");
    Control()->GetActivation().leader = static_cast<std::int16_t>(meade->GetUnitNum());
    meade->SetCommandsLeft(0);
    BeginGame(1);
    ASSERT_EQ(ActiveLeader(), meade);
    ASSERT_TRUE(meade->AreCommandsExhausted());
    // Marker texts that stand for what a following battle has written. If the closed battle's
    // leader still updated the status bar, they would be replaced.
    shell->App().SetStatusText("the next battle's", 1);
    shell->App().SetStatusText("status", 2);
    // Closes the battle on hearing the message that takes down the notice. Watched messages that
    // arrive after that point are collected in heardAfterClose.
    shell::BattleCloser closer(*shell, "CloseLeaderAlmostDoneDlg");
    closer.Watch({"RaiseActiveFlags"});
    closer.AttachToBus(&Layer());
    // Going from no commands to two makes the leader close his notice first, so the battle ends in
    // the middle of this very call.
    meade->SetCommandsLeft(2);
    // Without this check the ones below could pass simply because the battle had never been
    // closed.
    ASSERT_TRUE(closer.closed) << "the notice was never closed";
    EXPECT_TRUE(meade->AreCommandsExhausted()) << "the closed battle's leader took commands";
    EXPECT_EQ(meade->GetCommandsUsed(), meade->GetCommands());
    EXPECT_EQ(shell->App().StatusText(1), "the next battle's");
    EXPECT_EQ(shell->App().StatusText(2), "status");
    EXPECT_EQ(closer.heardAfterClose, std::vector<std::string>{}) << "told for the closed battle";
    closer.DetachFromBus();
}

TEST_F(ActivationPathsTest, OnlyTheNamedLeaderAnswersAResumption) {
    Prepare();
    Leader* meade = Layer().FindLeaderByName("Gen. Ashcombe");
    Leader* lee = Layer().FindLeaderByName("Gen. Harrowgate");
    // Both leaders belong to this machine, so the stored unit number alone decides which of them
    // answers.
    Control()->GetActivation().leader = static_cast<std::int16_t>(lee->GetUnitNum());
    BeginGame(1);
    EXPECT_EQ(ActiveLeader(), lee);
    EXPECT_FALSE(meade->IsActive());
    ASSERT_EQ(listener->names.size(), 1u);
    EXPECT_EQ(listener->names[0], "Gen. Harrowgate");
}

// Copies the list and leaves its own order alone. The sorted result can be compared without regard
// to order, and binary_search and set_difference require it.
std::vector<short> Sorted(List<short>& list) {
    std::vector<short> out;
    for (Item<short>* i = list.Head(); i; i = i->next) out.push_back(i->value);
    std::sort(out.begin(), out.end());
    return out;
}

// Takes its argument by value, so the listener's record is not reordered.
std::vector<short> Sorted(std::vector<short> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Checks the range kept by the active leader. A test activates him, moves him with MoveLeader,
// which changes only his position, and then ends a segment, which is what may refresh the stored
// range.
class CommandRangeTest : public ActivationPathsTest {
protected:
    // The Union commander active (by resuming his activation), his range computed.
    void ActivateMeade() {
        Prepare();
        meade = Layer().FindLeaderByName("Gen. Ashcombe");
        ASSERT_NE(meade, nullptr);
        Control()->GetActivation().leader = static_cast<std::int16_t>(meade->GetUnitNum());
        BeginGame(1);
        ASSERT_EQ(ActiveLeader(), meade);
        // Forgets what was highlighted while the activation began, so the records hold only the
        // changes made by the move.
        listener->highlighted.clear();
        listener->dehighlighted.clear();
    }
    // Carries the leader to another hex, as his move would.
    void MoveLeader(std::uint16_t to) {
        VhLogicalLandscape* map = Layer().GetLandscape();
        // Has to run before SetLocation, because GetLocation must still give the hex whose unit
        // list holds him. The leader's own location and the lists of the map have to agree
        // afterwards.
        map->RemoveUnitFromRegion(meade->GetUnitNum(), meade->GetLocation());
        meade->SetLocation(to);
        map->GetUnitsInRegion(to).AddTail(meade);
    }
    // A word of 1 asks the active leader to refresh his range, and 0 leaves it as it is.
    void EndSegment(std::uint16_t word) {
        Container<EndOWStruct> flag(EndOWStruct(word, 0));
        Layer().PostNamed("EndOWSegment", &flag);
        shell->Run(0);
    }
    // Null until ActivateMeade has found the leader, so that call comes first in each test.
    Leader* meade = nullptr;
};

TEST_F(CommandRangeTest, TheRangeFollowsTheLeaderAtTheEndOfASegment) {
    ActivateMeade();
    // A sorted copy, needed because the leader's own list is changed by the refresh.
    const std::vector<short> before = Sorted(meade->GetCommandRangeRegions());
    ASSERT_FALSE(before.empty());
    const std::uint16_t from = meade->GetLocation();
    const std::uint16_t to = static_cast<std::uint16_t>(from + 300);
    // The leader's own hex belongs to his range; the same is checked for the new hex after the
    // move.
    ASSERT_TRUE(std::binary_search(before.begin(), before.end(), static_cast<short>(from)));
    MoveLeader(to);
    EndSegment(1);

    List<short> fresh;
    // Fills the list passed in, which gives a range worked out afresh for the new hex to compare
    // with the one the leader has stored.
    meade->ComputeCommandRange(fresh);
    const std::vector<short> after = Sorted(meade->GetCommandRangeRegions());
    EXPECT_EQ(after, Sorted(fresh));
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), static_cast<short>(to)));
    EXPECT_NE(after, before);

    // The display is told exactly which hexes left the range and which joined it.
    std::vector<short> gone, added;
    // Both inputs must be sorted. If the range went from 1, 2, 3 to 2, 3, 4, gone would hold 1 and
    // added 4, while 2 and 3 would be in neither.
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    // If nothing had left or joined, the comparison below would prove nothing, so the move must
    // change the range both ways.
    ASSERT_FALSE(gone.empty());
    ASSERT_FALSE(added.empty());
    // One message for each direction, carrying only the difference; hexes that stay in range are
    // not switched off and on again.
    ASSERT_EQ(listener->dehighlighted.size(), 1u);
    ASSERT_EQ(listener->highlighted.size(), 1u);
    EXPECT_EQ(Sorted(listener->dehighlighted[0]), gone);
    EXPECT_EQ(Sorted(listener->highlighted[0]), added);
}

TEST_F(CommandRangeTest, UnitsLeaveAndEnterTheRangeAsTheLeaderMoves) {
    ActivateMeade();
    const std::uint16_t home = meade->GetLocation();
    // Which of his own side's units his range reaches, and whether that agrees with a fresh count.
    const auto reach = [&] {
        List<short> fresh;
        meade->ComputeCommandRange(fresh);
        std::map<Combat*, bool> out;
        for (Item<Combat*>* i = Layer().GetCombatUnits().Head(); i; i = i->next) {
            Combat* unit = i->value;
            // Units off the map have no hex to test, and those of the other side are not his to
            // command.
            if (!unit->IsOnMap() || unit->GetSide() != meade->GetSide()) continue;
            // Asks the stored range, while fresh is computed on the spot. The two agree only if
            // the refresh at the end of the segment took place.
            out[unit] = meade->IsInCommandRange(unit->GetLocation()) != 0;
            EXPECT_EQ(out[unit], fresh.Contains(static_cast<short>(unit->GetLocation()))) << unit->GetName();
        }
        return out;
    };
    const std::map<Combat*, bool> atHome = reach();
    // The move alone leaves the stored range at the old hex; the EndSegment call after it brings
    // the range to the new one.
    MoveLeader(static_cast<std::uint16_t>(home + 600));
    EndSegment(1);
    const std::map<Combat*, bool> away = reach();
    MoveLeader(home);
    EndSegment(1);
    const std::map<Combat*, bool> back = reach();
    int left = 0, rejoined = 0;
    // All three maps must hold the same units, since at() throws for a missing one. That holds as
    // long as only the leader has moved.
    for (const auto& [unit, wasIn] : atHome) {
        // Counts units in range at home but not away; the next line counts those out of range away
        // but in it again on return. With each unit back in its first state, the two numbers must
        // be equal.
        if (wasIn && !away.at(unit)) ++left;
        if (!away.at(unit) && back.at(unit)) ++rejoined;
        EXPECT_EQ(back.at(unit), wasIn) << unit->GetName();
    }
    EXPECT_GT(left, 0) << "units behind the leader fall out of his range";
    // Checked together with the count above zero, because 0 equal to 0 would pass without any unit
    // having moved in or out.
    EXPECT_EQ(rejoined, left) << "and come back into it when he returns";
}

TEST_F(CommandRangeTest, ASegmentEndedWithoutTheFlagLeavesTheRangeAlone) {
    ActivateMeade();
    const std::vector<short> before = Sorted(meade->GetCommandRangeRegions());
    MoveLeader(static_cast<std::uint16_t>(meade->GetLocation() + 300));
    // The leader now stands 300 further on, but with the flag at 0 his range must still be the one
    // computed for the old hex.
    EndSegment(0);
    EXPECT_EQ(Sorted(meade->GetCommandRangeRegions()), before);
    EXPECT_TRUE(listener->highlighted.empty());
    EXPECT_TRUE(listener->dehighlighted.empty());
}

TEST_F(CommandRangeTest, AnInactiveLeaderDoesNotRefreshHisRange) {
    ActivateMeade();
    FinishActivation();
    ASSERT_FALSE(meade->IsActive());
    // Taken after the activation has ended, so whatever finishing does to the range is already
    // part of it.
    const std::vector<short> before = Sorted(meade->GetCommandRangeRegions());
    MoveLeader(static_cast<std::uint16_t>(meade->GetLocation() + 300));
    // Drops what ending the activation may have sent to the display, so the later checks concern
    // the segment alone.
    listener->highlighted.clear();
    listener->dehighlighted.clear();
    EndSegment(1);
    EXPECT_EQ(Sorted(meade->GetCommandRangeRegions()), before);
    // Nobody is active (the resumed turn had no activations left): nobody redraws a range.
    EXPECT_EQ(ActiveLeader(), nullptr);
    EXPECT_TRUE(listener->dehighlighted.empty());
    EXPECT_TRUE(listener->highlighted.empty());
}

// A leader handed to a player: only this machine's player takes him up with full orders.
struct ReinitCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits.
    const char* label;
    // True sends this machine's own player name; false sends that name with an addition, which
    // matches no player here.
    bool ownPlayer;
    const char* leader;
    // Expected result for Gen. Harrowgate, also in the row where the message names somebody else.
    bool takenUp;
};

class ReinitializeLeaderTest : public ActivationPathsTest, public ::testing::WithParamInterface<ReinitCase> {};

TEST_P(ReinitializeLeaderTest, TheLeaderIsTakenUpOnlyByItsNewOwnersMachine) {
    const ReinitCase& c = GetParam();
    Prepare();
    Leader* lee = Layer().FindLeaderByName("Gen. Harrowgate");
    ASSERT_NE(lee, nullptr);
    // Until now the leader was another machine's: this one only watches his activations.
    lee->SubscribeActivationOnly();
    // Being local shows in two places, the full subscription and this list. Both are undone here,
    // and both are checked after the message.
    Layer().GetLocalLeaders().Remove(lee);
    ASSERT_FALSE(lee->HasFullSubscription());

    LeaderInfo info;
    // The pair holds the player first and the leader second.
    info.first = c.ownPlayer ? Layer().GetPlayerName() : Layer().GetPlayerName() + " (elsewhere)";
    info.second = c.leader;
    Container<LeaderInfo> payload(info);
    // Waits until the message has been handled; the reply is the caller's to delete and may be
    // null.
    delete Layer().PostNamedAndWait("ReinitializeLeader", &payload);
    shell->Run(0);
    EXPECT_EQ(lee->HasFullSubscription() != 0, c.takenUp);
    EXPECT_EQ(Layer().GetLocalLeaders().Contains(lee), c.takenUp);

    // Resuming his activation: a watched leader only centres the view, an owned one gives orders.
    Control()->GetActivation().leader = static_cast<std::int16_t>(lee->GetUnitNum());
    BeginGame(1);
    // The request to resume goes out in every row, but only a leader who was taken up reports back
    // and becomes active.
    EXPECT_EQ(listener->counts["LeaderResumed"], c.takenUp ? 1 : 0);
    EXPECT_EQ(lee->IsActive() != 0, c.takenUp);
}

// The last row has the right player but a leader's name nobody bears, so it shows that both parts
// of the pair must match.
INSTANTIATE_TEST_SUITE_P(Owners, ReinitializeLeaderTest,
                         ::testing::Values(ReinitCase{"OwnPlayer", true, "Gen. Harrowgate", true},
                                           ReinitCase{"OtherPlayer", false, "Gen. Harrowgate", false},
                                           ReinitCase{"UnknownLeader", true, "Gen. Nobody", false}),
                         [](const ::testing::TestParamInfo<ReinitCase>& i) { return std::string(i.param.label); });

TEST_F(ActivationPathsTest, ReinitializingTwiceLeavesOneSubscription) {
    Prepare();
    Leader* lee = Layer().FindLeaderByName("Gen. Harrowgate");
    LeaderInfo info;
    info.first = Layer().GetPlayerName();
    info.second = "Gen. Harrowgate";
    // Prepare already made the leader local, so even the first round repeats a registration.
    // Adding him without a check would leave several entries.
    for (int k = 0; k < 2; ++k) {
        Container<LeaderInfo> payload(info);
        delete Layer().PostNamedAndWait("ReinitializeLeader", &payload);
    }
    shell->Run(0);
    int copies = 0;
    // Compares pointers, so it counts entries for this very leader and not others with a similar
    // name.
    for (Item<Leader*>* i = Layer().GetLocalLeaders().Head(); i; i = i->next) copies += i->value == lee ? 1 : 0;
    EXPECT_EQ(copies, 1);
    Control()->GetActivation().leader = static_cast<std::int16_t>(lee->GetUnitNum());
    BeginGame(1);
    EXPECT_EQ(listener->counts["LeaderResumed"], 1) << "one answer, not one per registration";
    EXPECT_TRUE(lee->IsActive());
}

// The elite-initiative choice: the dialog offers the leader's side and the answer names a leader.
class ChoosingServices : public GameAppServices {
public:
    // Stands in for the dialog: it notes the names offered and returns the prepared answer at
    // once, so no one has to click.
    std::string RunEliteInitiativeDialog(const std::vector<std::string>& names) override {
        ++runs;
        offered = names;
        return choice;
    }
    // Set by the test before the message is sent; an empty string means that nobody was chosen.
    std::string choice;
    std::vector<std::string> offered;
    // Tells a dialog that was never opened from one that was opened with an empty list.
    int runs = 0;
};

struct EliteCase {
    const char* label;
    const char* asking;  // the leader whose number is sent; empty: a number nobody has
    bool local;          // the asking leader is this machine's
    const char* choice;  // the name the dialog answers
    bool answered;       // a result comes back at all
    const char* picked;  // the leader whose number is the result; empty: no unit (-1)
};

class EliteInitiativeTest : public ActivationPathsTest, public ::testing::WithParamInterface<EliteCase> {
protected:
    void TearDown() override {
        // An assertion that fails in the test leaves it early, with the application still pointing
        // to a service object that was local to the test. Restoring the shell's services here
        // covers that way out.
        SetAppServices(&shell->Services());
        ActivationPathsTest::TearDown();
    }
};

TEST_P(EliteInitiativeTest, TheChosenLeaderOfTheAskingSideIsAnswered) {
    const EliteCase& c = GetParam();
    Prepare();
    ChoosingServices services;
    services.choice = c.choice;
    // Installed only now, just before the message that opens the dialog, and taken out again
    // before the results are checked.
    SetAppServices(&services);
    Leader* asking = *c.asking ? Layer().FindLeaderByName(c.asking) : nullptr;
    if (*c.asking) {
        ASSERT_NE(asking, nullptr);
    }
    // A leader missing from the local list counts as another machine's, and his side must then not
    // be asked here.
    if (asking && !c.local) Layer().GetLocalLeaders().Remove(asking);
    // For the row without an asking leader, 9999 is sent as a number that no unit has.
    Container<short> number(static_cast<short>(asking ? asking->GetUnitNum() : 9999));
    ContainerBase* answer = Layer().SendNamed("FirstEliteInitiative", &number);
    shell->Run(0);
    SetAppServices(&shell->Services());

    // A null reply means that no question was put at all, which differs from a reply holding -1,
    // given when the dialog named no known leader.
    ASSERT_EQ(answer != nullptr, c.answered);
    EXPECT_EQ(services.runs, c.answered ? 1 : 0);
    // The rows without an answer end here, so the code below can rely on asking being a real
    // leader.
    if (!answer) return;
    short got = -1;
    // Checked separately because got starts at -1, which is also the expected result for no unit;
    // a failed read would otherwise look like a correct answer.
    EXPECT_TRUE(ExtractData(answer, got));
    delete answer;
    Leader* picked = *c.picked ? Layer().FindLeaderByName(c.picked) : nullptr;
    if (*c.picked) {
        ASSERT_NE(picked, nullptr);
    }
    EXPECT_EQ(got, picked ? static_cast<short>(picked->GetUnitNum()) : -1);
    // The dialog lists exactly the asking leader's side.
    List<Leader*>& side = Layer().GetFirstNationLeaders().Contains(asking) ? Layer().GetFirstNationLeaders()
                                                                           : Layer().GetSecondNationLeaders();
    std::vector<std::string> expected;
    for (Item<Leader*>* i = side.Head(); i; i = i->next) expected.push_back(i->value->GetName());
    // Compares order as well as content: the dialog gets the names in the order of the side's own
    // list.
    EXPECT_EQ(services.offered, expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), asking->GetName()), expected.end());
}

// The rows cover a valid choice for each side, two answers that lead to -1, and two questions that
// must not be put to this machine at all.
INSTANTIATE_TEST_SUITE_P(
    Choices, EliteInitiativeTest,
    ::testing::Values(EliteCase{"UnionPicksItsCommander", "Gen. Ashcombe", true, "Gen. Ashcombe", true, "Gen. Ashcombe"},
                      EliteCase{"ConfederatesPickTheirs", "Gen. Harrowgate", true, "Gen. Harrowgate", true, "Gen. Harrowgate"},
                      EliteCase{"NoChoiceGivesNoUnit", "Gen. Ashcombe", true, "", true, ""},
                      EliteCase{"AnUnknownNameGivesNoUnit", "Gen. Ashcombe", true, "Gen. Nobody", true, ""},
                      EliteCase{"AnotherMachinesLeaderIsNotAsked", "Gen. Ashcombe", false, "Gen. Ashcombe", false, ""},
                      EliteCase{"AnUnknownLeaderIsNotAsked", "", true, "Gen. Ashcombe", false, ""}),
    [](const ::testing::TestParamInfo<EliteCase>& i) { return std::string(i.param.label); });

// In a game of two players, a leader nobody plays is handed to a player when his turn comes.
class ReinitRecorder : public Component {
public:
    ReinitRecorder() : Component("Reassignment Recorder") {}
    // Listens for the message that hands a leader over, so a test can see who was given whom.
    void Connect() override { RegisterNamedHandler("ReinitializeLeader", Heard); }
    std::vector<LeaderInfo> heard;

private:
    static ContainerBase* Heard(Component* c, BusMessage, ContainerBase* p) {
        auto* self = dynamic_cast<ReinitRecorder*>(c);
        // Keeps a copy of the pair, and only when both the component and the payload are of the
        // expected types.
        if (const auto* v = PayloadValue<LeaderInfo>(p); self && v) self->heard.push_back(*v);
        return nullptr;
    }
};

TEST_F(ActivationPathsTest, AnUnplayedLeaderIsReassignedWhenActivated) {
    Prepare();
    Leader* lee = Layer().FindLeaderByName("Gen. Harrowgate");
    ASSERT_NE(lee, nullptr);
    const std::string me = Layer().GetPlayerName();
    // The second part lists in brackets the leaders a player has. The first player gets Gen.
    // Ashcombe and the second nobody, which leaves Gen. Harrowgate unplayed.
    Control()->OnSetPlayerInfo(PlyrInfo{me, "(Gen. Ashcombe)"});
    Control()->OnSetPlayerInfo(PlyrInfo{me + " (elsewhere)", "()"});
    ASSERT_EQ(Control()->GetPlayerCount(), 2);
    int leeEntry = -1;
    // The second condition ends the search at the first match; -1 is left if there is none, and
    // the assertion below catches that.
    for (int i = 0; i < Control()->GetLeaderCount() && leeEntry < 0; ++i)
        if (Control()->GetLeaderInfo(i).name == "Gen. Harrowgate") leeEntry = i;
    ASSERT_GE(leeEntry, 0);
    // An empty player name marks a leader nobody plays, the state that has to trigger the
    // handover.
    ASSERT_TRUE(Control()->GetLeaderInfo(leeEntry).player.empty());
    ReinitRecorder recorder;
    recorder.AttachToBus(&shell->App());
    // Both commanders' draws, then the Confederate side for the first activation.
    ScriptGameRandom({0, 0, 0});
    // A fresh start, unlike most tests here, because the handover happens when the leader's turn
    // comes and not on resuming.
    BeginGame(0);
    ASSERT_EQ(listener->activated.size(), 1u);
    ASSERT_EQ(listener->activated[0], lee->GetUnitNum()) << "the script did not pick the Confederates";
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].first, me) << "the first player offered is chosen";
    EXPECT_EQ(recorder.heard[0].second, "Gen. Harrowgate");
    // The handover must show in three places: in the control's table, in the leader's subscription
    // and in his being active.
    EXPECT_EQ(Control()->GetLeaderInfo(leeEntry).player, me);
    EXPECT_TRUE(lee->HasFullSubscription());
    EXPECT_TRUE(lee->IsActive());
    bool given = false;
    for (const std::string& line : shell->Application().commentary)
        given = given || line.find(me + " has been given control of Gen. Harrowgate") != std::string::npos;
    EXPECT_TRUE(given);
}

// The battle may be closed while the choice of a new owner is up (the other player left, the
// program was asked to close): the activation that asked goes on no further. Nobody is asked
// about another leader of the closed battle, none is activated, and the layer is left empty for
// the next battle. Rows: the dialog answers with a player, or with none.
class ClosedDuringReassignment : public ActivationPathsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClosedDuringReassignment, GoesOnNoFurther) {
    Prepare();
    const std::string me = Layer().GetPlayerName();
    // Neither player has a leader, so whichever commander is drawn first needs a new owner and the
    // choice comes up.
    Control()->OnSetPlayerInfo(PlyrInfo{me, "()"});
    Control()->OnSetPlayerInfo(PlyrInfo{me + " (elsewhere)", "()"});
    ASSERT_EQ(Control()->GetPlayerCount(), 2);
    ReinitRecorder recorder;
    recorder.AttachToBus(&shell->App());
    bool closed = false;
    // The parameter is the dialog's answer: 0 picks the first player offered, -1 picks none. It
    // must be set before BeginGame, which opens the dialog.
    shell->ScriptEnumChoice(GetParam());
    // Runs while the choice is open, so the battle disappears beneath the activation that is still
    // waiting for the answer. It notes at once whether the control is gone and the leaders' list
    // is empty.
    shell->WhileEnumDialogIsUp([&] {
        shell->CloseGame();
        closed = Control() == nullptr && Layer().GetLeaders().IsEmpty();
    });
    ScriptGameRandom({0, 0, 0});
    BeginGame(0);
    EXPECT_TRUE(closed) << "the battle was not closed while the choice was up";
    // Exactly one caption means that the first choice did appear and that no second one followed
    // it.
    EXPECT_EQ(shell->EnumDialogCaptions().size(), 1u) << "an owner was asked for after the battle closed";
    EXPECT_TRUE(recorder.heard.empty()) << "a closed battle's leader was handed over";
    EXPECT_TRUE(listener->activated.empty()) << "a closed battle's leader was activated";
    EXPECT_EQ(Control(), nullptr);
    // A closed battle may have to be kept while calls into it are still returning; once the
    // activation has ended, none may be left.
    EXPECT_EQ(Layer().ClosedBattlesKept(), 0) << "the closed battle outlived the activation";
    // Runs on so that anything the closed battle had left waiting would now have its effect; the
    // control must still be null afterwards.
    shell->Run(1000);
    EXPECT_EQ(Control(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClosedDuringReassignment, ::testing::Values(0, -1),
                         [](const auto& p) { return std::string(p.param == 0 ? "APlayerChosen" : "NoneChosen"); });

} // namespace
