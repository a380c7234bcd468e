// A leader nobody plays in a game of several players (his player left) is handed to a player
// when his activation comes: the application asks for the new owner in the list dialog, one line
// per player, and the line chosen gets him; Cancel gives him to nobody and the activation passes
// to the next leader. The battle is the sample one with both sides the person's; the game's list
// of players is made that of a network game of two, the person and Bob, in which no leader has a
// player, and the test stands in for Bob's machine where the game waits for it.
#include "tests/app/battle_app_fixture.h"

#include "comms/ui/enum_dialog.h"
#include "game/logic/referee/game_control.h"
#include "game/units/leader.h"
#include "tests/ui/ui_fixture.h"
#include "ui/windows/art_index.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace apptest;

class NewOwnerTest : public ScenarioFlowTest {
protected:
    // A leader given to a player unasked lets the activations run on to the turn's end, whose
    // "Game Overview" is titled in the chiseled font: with that art such a run is seen showing
    // the wrong dialog, rather than stopping for want of the art.
    void SetUp() override {
        ScenarioFlowTest::SetUp();
        if (HasFatalFailure()) return;
        data.WriteLibrary("chisel.qif", datagen::FontLibrary(9));
        std::vector<ArtIndexRecord> records;
        std::string damage;
        ASSERT_EQ(ReadArtIndex(data.File("Vhqif.map"), records, damage), ArtIndexRead::Read) << damage;
        std::vector<datagen::ArtIndexEntry> index;
        for (const ArtIndexRecord& r : records) index.push_back({r.file, r.library});
        index.push_back({"chisel.qif", "Chiseled Text"});
        data.WriteIndex(index, "Vhqif.map");
    }
    void Pump(int ms) { uitest::RunProgramLoop(*app, ms); }
    Leader* ActiveLeader() const {
        for (Item<Leader*>* i = app->GetLogicalLayer()->GetLeaders().Head(); i; i = i->next)
            if (i->value->IsActive()) return i->value;
        return nullptr;
    }
    int EntryOf(const std::string& name) const {
        GameControl* control = app->GetLogicalLayer()->GetGameControl();
        for (int i = 0; i < control->GetLeaderCount(); ++i)
            if (control->GetLeaderInfo(i).name == name) return i;
        return -1;
    }
    // What the list dialog showed: its caption and its lines.
    struct Shown {
        std::string caption;
        std::vector<std::string> lines;
    };
    // Answers the next list dialog with the line `row` (-1: Cancel) and keeps what it showed.
    void Answer(int row) {
        platform::QueueDialogScript([this, row](HWND d) {
            Shown s;
            s.caption = Caption(d);
            const auto n = SendDlgItemMessageA(d, EnumDialog::kList, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i) {
                char line[100] = {};
                SendDlgItemMessageA(d, EnumDialog::kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
                s.lines.push_back(line);
            }
            shown.push_back(s);
            if (row < 0) {
                platform::ClickDlgItem(d, IDCANCEL);
                return;
            }
            SendDlgItemMessageA(d, EnumDialog::kList, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            platform::ClickDlgItem(d, IDOK);
        });
    }
    std::vector<Shown> shown;
};

// Rows: the answers given to the list dialogs in turn (a line, or -1 for Cancel), and whose each
// asked-about leader becomes ("" nobody's, "me" the person's).
struct OwnerCase {
    const char* name;
    std::vector<int> answers;
    std::vector<std::string> owners;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class NewOwner : public NewOwnerTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(NewOwner, TheHostChoosesTheNewOwnerOfALeaderWhosePlayerLeft) {
    const OwnerCase& c = GetParam();
    StartCustomBattle();
    VhLogicalLayer* layer = app->GetLogicalLayer();
    GameControl* control = layer->GetGameControl();
    ASSERT_NE(control, nullptr);
    const std::string me = layer->GetPlayerName();
    PlyrInfo mine, bob;
    mine.name = me;
    mine.label = "()";
    bob.name = "Bob";
    bob.label = "()";
    control->OnSetPlayerInfo(mine);
    control->OnSetPlayerInfo(bob);
    ASSERT_EQ(control->GetPlayerCount(), 2);

    for (int answer : c.answers) Answer(answer);
    for (int guard = 0; guard < 8 && shown.size() < c.answers.size(); ++guard) {
        layer->PostNamedEvent("LeaderFinishLeader");
        Pump(3000);
        // Bob's machine is at the same point of the battle (its network link would say so).
        Container<std::string> there("");
        layer->PostNamed("SynchronizeGame", &there);
        Pump(3000);
    }
    ASSERT_EQ(shown.size(), c.answers.size()) << "a new owner was not asked for";
    const std::string prefix = "Choose New Owner for ";
    std::string last;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE(shown[k].caption);
        ASSERT_EQ(shown[k].caption.rfind(prefix, 0), 0u);
        const std::string leader = shown[k].caption.substr(prefix.size());
        EXPECT_NE(leader, last) << "the same leader was asked about twice";
        last = leader;
        const int entry = EntryOf(leader);
        ASSERT_GE(entry, 0);
        EXPECT_EQ(shown[k].lines, (std::vector<std::string>{me, "Bob"}));
        const std::string owner = c.owners[k] == "me" ? me : c.owners[k];
        EXPECT_EQ(control->GetLeaderInfo(entry).player, owner);
    }
    ASSERT_NE(ActiveLeader(), nullptr);
    EXPECT_EQ(ActiveLeader()->GetName(), last) << "the leader given an owner is the one activated";
}

INSTANTIATE_TEST_SUITE_P(Answers, NewOwner,
                         ::testing::Values(OwnerCase{"TheSecondLinesPlayer", {1}, {"Bob"}},
                                           OwnerCase{"CancelledThenTheFirstLinesPlayerForTheNextLeader", {-1, 0}, {"", "me"}}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
