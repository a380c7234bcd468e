// The host chooses a new owner for a leader whose player left, and the game goes on meanwhile: a
// second player who leaves while "Choose New Owner for" stands is taken out of its list at once,
// and the leader goes to a player still in the game whom the host chose: when the line that went
// was the one he had selected, his OK waits until he chooses again. The battle is the sample one with both sides
// the person's; the game's list of players is made that of a network game of three (the person,
// Bob and Carol) in which no leader has a player, and the test stands in for the other machines:
// their network link's news of Carol's leaving ("PlayerDeleted") and their being at the same point
// of the battle.
#include "tests/app/battle_app_fixture.h"

#include "comms/ui/enum_dialog.h"
#include "game/logic/referee/game_control.h"
#include "game/units/leader.h"
#include "tests/ui/ui_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace apptest;

// The lines of the list dialog.
std::vector<std::string> Lines(HWND dialog) {
    std::vector<std::string> out;
    const auto n = SendDlgItemMessageA(dialog, EnumDialog::kList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char line[100] = {};
        SendDlgItemMessageA(dialog, EnumDialog::kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
        out.push_back(line);
    }
    return out;
}

// The other machines' side: Carol's leaving as the network link tells it, posted while the
// question stands; then, a task later, a look at the dialog and the host's OK.
class OtherMachines : public Component {
public:
    OtherMachines() : Component("Other Machines") {}
    void Connect() override { RegisterNamedHandler("Test Look And Choose", OnLook); }
    void CarolLeaves(HWND dialog_) {
        dialog = dialog_;
        Container<std::string> carol(std::string("Carol"));
        PostNamed("PlayerDeleted", &carol);
        PostNamedEvent("Test Look And Choose");
    }
    HWND dialog = nullptr;
    int chooseAgain = -1; // the line the host clicks when his OK waits
    std::vector<std::string> linesAfter;
    LRESULT selectionAfter = -2;
    bool okAfter = false;
    bool okWaited = false;

private:
    static ContainerBase* OnLook(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<OtherMachines*>(c);
        if (!IsWindow(self->dialog)) return nullptr;
        self->linesAfter = Lines(self->dialog);
        self->selectionAfter = SendDlgItemMessageA(self->dialog, EnumDialog::kList, LB_GETCURSEL, 0, 0);
        self->okAfter = IsWindowEnabled(GetDlgItem(self->dialog, IDOK)) != FALSE;
        // The host's OK as the line went; Enter reaches it even while it is disabled.
        SendMessageA(self->dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(self->dialog, IDOK)));
        if (!IsWindow(self->dialog) || self->chooseAgain < 0) return nullptr;
        // Still asked: the host clicks a line of those left, and confirms it.
        self->okWaited = true;
        SendDlgItemMessageA(self->dialog, EnumDialog::kList, LB_SETCURSEL, static_cast<WPARAM>(self->chooseAgain), 0);
        SendMessageA(self->dialog, WM_COMMAND, MAKEWPARAM(EnumDialog::kList, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(self->dialog, EnumDialog::kList)));
        platform::ClickDlgItem(self->dialog, IDOK);
        return nullptr;
    }
};

struct DepartureCase {
    const char* name;
    // The line the host has selected when Carol leaves.
    int selected;
    // Whether his OK, pressed as Carol's line goes, waits for him to choose again (her line was
    // the one selected), and the line he then chooses.
    bool okWaits;
    int chooseAgain;
    // Who gets the leader: only ever a line the host chose.
    const char* owner;
};

void PrintTo(const DepartureCase& c, std::ostream* os) { *os << c.name; }

class NewOwnerFixture : public ScenarioFlowTest {
protected:
    void Pump(int ms) { uitest::RunProgramLoop(*app, ms); }
    // Finishes the host's leaders until the new-owner question has been asked (a few turns at most).
    template <typename Asked> void FinishLeadersUntilAsked(VhLogicalLayer* layer, Asked asked) {
        for (int guard = 0; guard < 8 && !asked(); ++guard) {
            layer->PostNamedEvent("LeaderFinishLeader");
            Pump(3000);
            // The other machines are at the same point of the battle (their network link would say so).
            Container<std::string> there("");
            layer->PostNamed("SynchronizeGame", &there);
            Pump(3000);
        }
        Pump(3000);
    }
    int EntryOf(const std::string& name) const {
        GameControl* control = app->GetLogicalLayer()->GetGameControl();
        for (int i = 0; i < control->GetLeaderCount(); ++i)
            if (control->GetLeaderInfo(i).name == name) return i;
        return -1;
    }
};

class NewOwnerDeparture : public NewOwnerFixture, public ::testing::WithParamInterface<DepartureCase> {};

TEST_P(NewOwnerDeparture, APlayerWhoLeavesWhileTheHostChoosesIsNotOfferedNorGiven) {
    const DepartureCase& c = GetParam();
    StartCustomBattle();
    VhLogicalLayer* layer = app->GetLogicalLayer();
    GameControl* control = layer->GetGameControl();
    ASSERT_NE(control, nullptr);
    const std::string me = layer->GetPlayerName();
    for (const std::string& name : {me, std::string("Bob"), std::string("Carol")}) {
        PlyrInfo info;
        info.name = name;
        info.label = "()";
        control->OnSetPlayerInfo(info);
    }
    ASSERT_EQ(control->GetPlayerCount(), 3);

    OtherMachines others;
    others.chooseAgain = c.chooseAgain;
    others.AttachToBus(app.get());
    std::vector<std::string> askedWith, linesBefore;
    platform::QueueDialogScript([&](HWND d) {
        askedWith.push_back(Caption(d));
        linesBefore = Lines(d);
        SendDlgItemMessageA(d, EnumDialog::kList, LB_SETCURSEL, static_cast<WPARAM>(c.selected), 0);
        others.CarolLeaves(d);
    });
    // A question asked after that one (the first ended without the host's OK, or asked again) is
    // answered with its first line, so that the battle stops at that leader's orders.
    std::vector<std::string> askedLater;
    platform::QueueDialogScript([&](HWND d) {
        askedLater.push_back(Caption(d));
        platform::ClickDlgItem(d, IDOK);
    });
    FinishLeadersUntilAsked(layer, [&] { return !askedWith.empty(); });
    others.DetachFromBus();
    ASSERT_EQ(askedWith.size(), 1u) << "a new owner was not asked for";
    EXPECT_EQ(askedLater, std::vector<std::string>{}) << "the question was not answered by the host's OK, or asked again";
    const std::string prefix = "Choose New Owner for ";
    ASSERT_EQ(askedWith[0].rfind(prefix, 0), 0u) << askedWith[0];
    EXPECT_EQ(linesBefore, (std::vector<std::string>{me, "Bob", "Carol"}));
    EXPECT_EQ(others.linesAfter, (std::vector<std::string>{me, "Bob"})) << "the dialog still offers the player who left";
    // Carol's line took the host's choice with it: no other line was chosen for him.
    EXPECT_EQ(others.selectionAfter, c.okWaits ? LB_ERR : c.selected);
    EXPECT_EQ(others.okAfter, !c.okWaits);
    EXPECT_EQ(others.okWaited, c.okWaits);
    EXPECT_EQ(control->GetPlayerCount(), 2) << "the departure waited for the dialog";
    const int entry = EntryOf(askedWith[0].substr(prefix.size()));
    ASSERT_GE(entry, 0);
    const std::string owner = std::string(c.owner) == "me" ? me : c.owner;
    EXPECT_EQ(control->GetLeaderInfo(entry).player, owner);
}

INSTANTIATE_TEST_SUITE_P(Selections, NewOwnerDeparture,
                         ::testing::Values(DepartureCase{"HerOwnLineSelectedThenBobs", 2, true, 1, "Bob"},
                                           DepartureCase{"HerOwnLineSelectedThenHis", 2, true, 0, "me"},
                                           DepartureCase{"AnotherLineSelected", 1, false, -1, "Bob"},
                                           DepartureCase{"HisOwnLineSelected", 0, false, -1, "me"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The question's other ends. The player the host chose leaves just as his OK is pressed (the
// answer is given, his leaving heard before it is taken), or just after, while his machines take
// the leader up ("ReinitializeLeader" waited for) or while the activation is announced
// ("BeginLeaderOrdersPhase" waited for): with two players still in the game the host is asked
// again, and the leader goes only to the line then chosen (the leader used to be given to nobody
// and activated for nobody, and the battle waited on it for ever); with the host alone no
// question is asked again (the game cannot go on, and the network tells so). The battle closed
// while the question stands ends it at once, unanswered, and the leader goes to nobody.
struct EndCase {
    const char* name;
    std::vector<std::string> others;  // the players beside the person
    enum Action { kChosenLeavesAsOk, kChosenLeavesAsTakenUp, kChosenLeavesAsAnnounced, kGameCloses } action;
    int selected;                     // the line the host chooses (kChosenLeavesAsOk)
    std::vector<std::vector<std::string>> askedLines;  // each question's lines ("me": the person)
    const char* owner;                // who gets the leader ("" nobody)
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class NewOwnerEnds : public NewOwnerFixture, public ::testing::WithParamInterface<EndCase> {};

// The chosen player's leaving, as the network link tells it, heard once while the game waits on
// the message `on` after the host's answer.
class LeavesDuring : public Component {
public:
    LeavesDuring() : Component("Leaves During") {}
    void Connect() override {
        RegisterNamedHandler("ReinitializeLeader", OnReinitialize);
        RegisterNamedHandler("BeginLeaderOrdersPhase", OnOrdersPhase);
    }
    std::string on, who;

private:
    void Heard(const char* message) {
        if (who.empty() || on != message) return;
        Container<std::string> gone(who);
        who.clear();
        delete SendNamed("PlayerDeleted", &gone);
    }
    static ContainerBase* OnReinitialize(Component* c, BusMessage, ContainerBase*) {
        static_cast<LeavesDuring*>(c)->Heard("ReinitializeLeader");
        return nullptr;
    }
    static ContainerBase* OnOrdersPhase(Component* c, BusMessage, ContainerBase*) {
        static_cast<LeavesDuring*>(c)->Heard("BeginLeaderOrdersPhase");
        return nullptr;
    }
};

// Looks at the question a task after the battle's close was posted: still standing, or ended.
class CloseLook : public Component {
public:
    CloseLook() : Component("Close Look") {}
    void Connect() override { RegisterNamedHandler("Test Look After The Close", OnLook); }
    HWND dialog = nullptr;
    int looked = 0;
    bool standing = true;

private:
    static ContainerBase* OnLook(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<CloseLook*>(c);
        ++self->looked;
        self->standing = IsWindow(self->dialog) && IsWindowVisible(self->dialog);
        return nullptr;
    }
};

TEST_P(NewOwnerEnds, TheLeaderGoesOnlyToALineTheHostChose) {
    const EndCase& c = GetParam();
    StartCustomBattle();
    VhLogicalLayer* layer = app->GetLogicalLayer();
    GameControl* control = layer->GetGameControl();
    ASSERT_NE(control, nullptr);
    const std::string me = layer->GetPlayerName();
    std::vector<std::string> everyone{me};
    everyone.insert(everyone.end(), c.others.begin(), c.others.end());
    for (const std::string& name : everyone) {
        PlyrInfo info;
        info.name = name;
        info.label = "()";
        control->OnSetPlayerInfo(info);
    }
    ASSERT_EQ(control->GetPlayerCount(), static_cast<int>(everyone.size()));
    const auto named = [&](std::vector<std::string> lines) {
        for (std::string& l : lines)
            if (l == "me") l = me;
        return lines;
    };

    CloseLook look;
    look.AttachToBus(app.get());
    LeavesDuring leaves;
    leaves.on = c.action == EndCase::kChosenLeavesAsTakenUp ? "ReinitializeLeader" : "BeginLeaderOrdersPhase";
    leaves.AttachToBus(app.get());
    std::vector<std::string> askedAbout;
    std::vector<std::vector<std::string>> asked;
    platform::QueueDialogScript([&](HWND d) {
        askedAbout.push_back(Caption(d));
        asked.push_back(Lines(d));
        if (c.action == EndCase::kGameCloses) {
            look.dialog = d;
            look.PostNamedEvent("CloseGame");
            look.PostNamedEvent("Test Look After The Close");
            return;
        }
        const std::string chosen = asked.back()[static_cast<std::size_t>(c.selected)];
        SendDlgItemMessageA(d, EnumDialog::kList, LB_SETCURSEL, static_cast<WPARAM>(c.selected), 0);
        platform::ClickDlgItem(d, IDOK);
        if (c.action != EndCase::kChosenLeavesAsOk) {
            leaves.who = chosen;
            return;
        }
        // The chosen player's leaving, as the network link tells it, heard before the answer is taken.
        Container<std::string> gone(chosen);
        delete layer->SendNamed("PlayerDeleted", &gone);
    });
    // A question asked again: the host chooses its last line.
    platform::QueueDialogScript([&](HWND d) {
        askedAbout.push_back(Caption(d));
        asked.push_back(Lines(d));
        const auto n = SendDlgItemMessageA(d, EnumDialog::kList, LB_GETCOUNT, 0, 0);
        SendDlgItemMessageA(d, EnumDialog::kList, LB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
        platform::ClickDlgItem(d, IDOK);
    });
    FinishLeadersUntilAsked(layer, [&] { return !asked.empty(); });
    look.DetachFromBus();
    leaves.DetachFromBus();
    ASSERT_FALSE(asked.empty()) << "a new owner was not asked for";
    std::vector<std::vector<std::string>> expected;
    for (const auto& lines : c.askedLines) expected.push_back(named(lines));
    const std::string prefix = "Choose New Owner for ";
    ASSERT_EQ(askedAbout[0].rfind(prefix, 0), 0u) << askedAbout[0];
    if (c.action == EndCase::kGameCloses) {
        // The battle, its leaders and what else it asks go with the close; here the question,
        // unanswered, went with it at once.
        EXPECT_EQ(asked[0], expected[0]);
        EXPECT_EQ(look.looked, 1);
        EXPECT_FALSE(look.standing) << "the question still stood after the battle's close";
        return;
    }
    const int entry = EntryOf(askedAbout[0].substr(prefix.size()));
    ASSERT_GE(entry, 0);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(askedAbout.back(), askedAbout[0]) << "asked again about the same leader";
    const std::string owner = std::string(c.owner) == "me" ? me : c.owner;
    EXPECT_EQ(control->GetLeaderInfo(entry).player, owner);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, NewOwnerEnds,
    ::testing::Values(EndCase{"TheChosenLeavesAsOkTwoStay", {"Bob", "Carol"}, EndCase::kChosenLeavesAsOk, 2,
                              {{"me", "Bob", "Carol"}, {"me", "Bob"}}, "Bob"},
                      EndCase{"TheChosenLeavesAsOkTheHostAlone", {"Bob"}, EndCase::kChosenLeavesAsOk, 1,
                              {{"me", "Bob"}}, ""},
                      EndCase{"TheChosenLeavesAsTheLeaderIsTakenUp", {"Bob", "Carol"}, EndCase::kChosenLeavesAsTakenUp, 2,
                              {{"me", "Bob", "Carol"}, {"me", "Bob"}}, "Bob"},
                      EndCase{"TheChosenLeavesAsTheActivationIsAnnounced", {"Bob", "Carol"},
                              EndCase::kChosenLeavesAsAnnounced, 2, {{"me", "Bob", "Carol"}, {"me", "Bob"}}, "Bob"},
                      EndCase{"TheBattleClosesWhileAsked", {"Bob", "Carol"}, EndCase::kGameCloses, 0,
                              {{"me", "Bob", "Carol"}}, ""}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
