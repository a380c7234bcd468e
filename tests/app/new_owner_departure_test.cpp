// The host chooses a new owner for a leader whose player left, and the game goes on meanwhile: a
// second player who leaves while "Choose New Owner for" stands is taken out of its list at once,
// and the leader goes to a player still in the game. The battle is the sample one with both sides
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
    std::vector<std::string> linesAfter;

private:
    static ContainerBase* OnLook(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<OtherMachines*>(c);
        if (!IsWindow(self->dialog)) return nullptr;
        self->linesAfter = Lines(self->dialog);
        platform::ClickDlgItem(self->dialog, IDOK);
        return nullptr;
    }
};

struct DepartureCase {
    const char* name;
    // The line the host has selected when Carol leaves.
    int selected;
    // Who gets the leader: the line selected, or the first when Carol's was.
    const char* owner;
};

void PrintTo(const DepartureCase& c, std::ostream* os) { *os << c.name; }

class NewOwnerDeparture : public ScenarioFlowTest, public ::testing::WithParamInterface<DepartureCase> {
protected:
    void Pump(int ms) { uitest::RunProgramLoop(*app, ms); }
    int EntryOf(const std::string& name) const {
        GameControl* control = app->GetLogicalLayer()->GetGameControl();
        for (int i = 0; i < control->GetLeaderCount(); ++i)
            if (control->GetLeaderInfo(i).name == name) return i;
        return -1;
    }
};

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
    for (int guard = 0; guard < 8 && askedWith.empty(); ++guard) {
        layer->PostNamedEvent("LeaderFinishLeader");
        Pump(3000);
        // The other machines are at the same point of the battle (their network link would say so).
        Container<std::string> there("");
        layer->PostNamed("SynchronizeGame", &there);
        Pump(3000);
    }
    Pump(3000);
    others.DetachFromBus();
    ASSERT_EQ(askedWith.size(), 1u) << "a new owner was not asked for";
    EXPECT_EQ(askedLater, std::vector<std::string>{}) << "the question was not answered by the host's OK, or asked again";
    const std::string prefix = "Choose New Owner for ";
    ASSERT_EQ(askedWith[0].rfind(prefix, 0), 0u) << askedWith[0];
    EXPECT_EQ(linesBefore, (std::vector<std::string>{me, "Bob", "Carol"}));
    EXPECT_EQ(others.linesAfter, (std::vector<std::string>{me, "Bob"})) << "the dialog still offers the player who left";
    EXPECT_EQ(control->GetPlayerCount(), 2) << "the departure waited for the dialog";
    const int entry = EntryOf(askedWith[0].substr(prefix.size()));
    ASSERT_GE(entry, 0);
    const std::string owner = std::string(c.owner) == "me" ? me : c.owner;
    EXPECT_EQ(control->GetLeaderInfo(entry).player, owner);
}

INSTANTIATE_TEST_SUITE_P(Selections, NewOwnerDeparture,
                         ::testing::Values(DepartureCase{"HisOwnLineSelected", 2, "me"},
                                           DepartureCase{"AnotherLineSelected", 1, "Bob"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
