// The joining machine's copies of the host's set-up dialogs over a real connection: the host's
// leader choice and game options, pages, choices and OKs, reach the joining machine before its
// copies have opened (it loaded the scenario slowly; it was still closing its leader choice when
// the host pressed the options' OK), and its set-up still ends with the host's choices. (The
// joining copy of the game options used to wait for ever once the host's OK had come too early.)
#include "game/app/dialogs/dialog_event.h"
#include "game/app/dialogs/front_dialog_services.h"
#include "tests/comms/net_game_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using netgametest::NetGame;
using netgametest::RelayOnly;

// The joining side's relay lists and its keeping of the host's choices, without its lobby.
struct JoiningRelay : RelayOnly {
    std::uint16_t SetUpJoiningRelay(SerialIO& connection) override {
        InstallRelay(connection, false);
        KeepHostChoices();
        return 1;
    }
};

// Answers "GameOptions" with the game options dialog, as the logical layer does, on its own bus.
struct OptionsQuestion : Component {
    OptionsQuestion() : Component("Options question") {}
    void Connect() override { RegisterNamedHandler("GameOptions", Run); }
    static ContainerBase* Run(Component* c, BusMessage, ContainerBase* p) {
        auto* self = static_cast<OptionsQuestion*>(c);
        std::int16_t chooser = 1;
        ExtractData(p, chooser);
        FrontDialogServices services(self->GetBus());
        ++self->asked;
        self->ended = services.RunGameOptionsDialog(false, chooser, 0, self->out);
        return nullptr;
    }
    int asked = 0;
    bool ended = false;
    GameAppServices::GameOptions out;
};

// The host's messages come over the connection, no input of the copy's own queue, which a headless
// dialog would count as idle and give up on: a tick posted to the copy keeps it waiting, for ten
// seconds at most, after which a copy the host's OK never reached gives up as it would.
void WaitForTheHost(HWND copy) {
    static std::vector<HWND> waiting;
    static std::chrono::steady_clock::time_point until;
    waiting.push_back(copy);
    until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](HWND d) { return !IsWindow(d); }),
                      waiting.end());
        if (std::chrono::steady_clock::now() > until) waiting.clear();
        if (waiting.empty()) KillTimer(nullptr, id);
        for (HWND d : waiting) PostMessage(d, WM_NULL, 0, 0);
    });
}

class MirroredSetUp : public NetGame {
protected:
    void SetUp() override {
        NetGame::SetUp();
        host = std::make_unique<RelayOnly>();
        joiner = std::make_unique<JoiningRelay>();
        host->AttachToBus(hostBus.get());
        joiner->AttachToBus(joinBus.get());
        StartBoth();
        if (HasFatalFailure()) return;
        options.AttachToBus(joinBus.get());
        joinRec.Listen("DialogEvent");
        joinRec.Listen("ShowPage");
        teams.homeName = "Union";
        teams.visitingName = "Confederate";
        teams.homeLeaders << std::string("Pleasonton") << std::string("Buford");
        teams.visitingLeaders << std::string("Stuart") << std::string("Hampton (Brig.)");
        // Each machine knows the session's players alike; the joining one is not the host.
        joiner->SetSession("Ada Marsh", {"Ada Marsh", "Bea Thorn"}, {1, 2}, 0);
    }
    void TearDown() override {
        options.DetachFromBus();
        NetGame::TearDown();
    }
    // The host's messages, as its dialogs send them: pages sent, choices posted, the OK posted and
    // waited for.
    void Host(const std::string& step) {
        ++sent;
        if (step.rfind("page ", 0) == 0) {
            Container<short> page(static_cast<short>(std::stoi(step.substr(5))));
            delete hostRec.SendNamed("ShowPage", &page);
            return;
        }
        int item = 0, kind = 0, value = 0;
        ASSERT_EQ(std::sscanf(step.c_str(), "%d/%d/%d", &item, &kind, &value), 3) << step;
        Container<DialogEvent> e(DialogEvent(static_cast<std::int16_t>(item), static_cast<std::int16_t>(kind),
                                             static_cast<std::int16_t>(value)));
        if (item == 1 && kind == DialogEvent::kPushButton) delete hostRec.PostNamedAndWait("DialogEvent", &e);
        else hostRec.PostNamed("DialogEvent", &e);
    }
    // Everything the host sent has reached the joining machine.
    bool AllArrived() {
        return PumpUntil([&] {
            return joinRec.Count(RegisterMessage("DialogEvent")) + joinRec.Count(RegisterMessage("ShowPage")) == sent;
        });
    }
    std::vector<std::string> Assignments() {
        std::vector<std::string> out;
        for (const LeaderInfo& l : joiner->Leaders()) out.push_back(l.second + ": " + l.first);
        return out;
    }

    TeamInfoStruct teams;
    OptionsQuestion options;
    int sent = 0;
};

using Steps = std::vector<std::string>;

// The host gives the second side's two leaders to the joining player, turns the fog of war off and
// makes the battle "Difficult", at each of the moments the joining machine may be in.
TEST_F(MirroredSetUp, TheJoiningSetUpEndsWithTheHostsChoicesHoweverEarlyTheyCame) {
    const Steps leaderChoice = {"page 1", "539/1/0", "539/0/1", "539/2/0", "540/0/1", "1/4/1"};
    const Steps gameOptions = {"16/0/0", "10/3/4", "1/4/1"};
    struct Case {
        const char* what;
        Steps beforeItsSetUp;     // arrived before the joining machine's set-up began
        Steps inItsLeaderChoice;  // sent once its leader choice is open
    } cases[] = {
        {"all of it, both OKs, before the joining set-up begins", {}, {}},
        {"the options' OK while the joining leader choice is still open", {}, {}},
        {"the leader choice's page and first choice before, the rest once it is open", {}, {}},
    };
    cases[0].beforeItsSetUp = leaderChoice;
    cases[0].beforeItsSetUp.insert(cases[0].beforeItsSetUp.end(), gameOptions.begin(), gameOptions.end());
    cases[1].inItsLeaderChoice = cases[0].beforeItsSetUp;
    cases[2].beforeItsSetUp = {"page 1", "539/0/1"};
    cases[2].inItsLeaderChoice = {"539/0/0", "539/0/1", "540/0/1", "1/4/1", "16/0/0", "10/3/4", "1/4/1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is a new set-up of the joining machine, with the backlog of a new one.
        static_cast<JoiningRelay*>(joiner.get())->SetUpJoiningRelay(*joiner->Connections()[0]);
        joiner->Leaders().clear();
        options.asked = 0;
        options.ended = false;
        options.out = GameAppServices::GameOptions();
        for (const std::string& s : c.beforeItsSetUp) Host(s);
        ASSERT_TRUE(AllArrived());
        platform::QueueDialogScript([](HWND) {});  // the chat
        platform::QueueDialogScript([&](HWND d) {  // the joining copy of the leader choice
            WaitForTheHost(d);
            for (const std::string& s : c.inItsLeaderChoice) Host(s);
        });
        platform::QueueDialogScript([](HWND d) { WaitForTheHost(d); });  // the joining copy of the game options
        joiner->OnScenarioLoaded(teams);
        EXPECT_TRUE(AllArrived());
        EXPECT_EQ(platform::AbandonedDialogCount(), 0u) << "a copy gave up waiting for the host";
        EXPECT_EQ(Assignments(), (std::vector<std::string>{"Pleasonton: Ada Marsh", "Buford: Ada Marsh",
                                                           "Stuart: Bea Thorn", "Hampton (Brig.): Bea Thorn"}));
        EXPECT_EQ(options.asked, 1);
        EXPECT_TRUE(options.ended) << "the joining copy of the options did not end with the host's OK";
        EXPECT_EQ(options.out.fogOfWar, 0);
        EXPECT_FLOAT_EQ(options.out.difficulty0, 1.2f);
        EXPECT_FLOAT_EQ(options.out.difficulty1, 0.8f);
        EXPECT_EQ(joiner->SetUpRunning(), 0);
        platform::ClearDialogScripts();
        platform::ResetAbandonedDialogs();
        joinRec.seen.clear();
        sent = 0;
    }
}

} // namespace
