// The joining machine's copies of the host's set-up dialogs over a real connection: the host's
// leader choice and game options, pages, choices and OKs, reach the joining machine before its
// copies have opened (it loaded the scenario slowly; it was still closing its leader choice when
// the host pressed the options' OK), and its set-up still ends with the host's choices. (The
// joining copy of the game options used to wait for ever once the host's OK had come too early.)
#include "comms/net/vh_connect_net_dlg.h"
#include "game/app/dialogs/dialog_event.h"
#include "game/app/dialogs/front_dialog_services.h"
#include "tests/comms/net_game_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <unistd.h>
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

// The dialog services of a network game's machine, where a way out of the set-up is leaving it.
struct NetworkGameServices : FrontDialogServices {
    using FrontDialogServices::FrontDialogServices;
    int GetGameMode() override { return 2; }
};

// Answers "GameOptions" with the game options dialog, as the logical layer does, on its own bus.
struct OptionsQuestion : Component {
    OptionsQuestion() : Component("Options question") {}
    void Connect() override { RegisterNamedHandler("GameOptions", Run); }
    static ContainerBase* Run(Component* c, BusMessage, ContainerBase* p) {
        auto* self = static_cast<OptionsQuestion*>(c);
        std::int16_t chooser = 1;
        ExtractData(p, chooser);
        NetworkGameServices services(self->GetBus());
        ++self->asked;
        self->ended = services.RunGameOptionsDialog(false, chooser, 0, self->out);
        // As the logical layer answers: whether the options were taken.
        return new Container<short>(self->ended ? 1 : 0);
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

// ---- every way out of the set-up ----

// What a machine's application does with a game that has ended: the battle's teardown closes the
// game, and with it every dialog still open over it.
struct Teardown : Component {
    Teardown() : Component("Teardown") {}
    void Connect() override { RegisterNamedHandler("GameEnded", Run); }
    static ContainerBase* Run(Component* c, BusMessage, ContainerBase*) {
        delete static_cast<Teardown*>(c)->PostNamedEventAndWait("CloseGame");
        return nullptr;
    }
};

// The host's OKs ("DialogEvent" item 1, kind 4) that reach a machine.
struct OksHeard : Component {
    OksHeard() : Component("OKs heard") {}
    void Connect() override { RegisterNamedHandler("DialogEvent", Heard); }
    static ContainerBase* Heard(Component* c, BusMessage, ContainerBase* p) {
        const DialogEvent* e = PayloadValue<DialogEvent>(p);
        if (e && e->controlId == IDOK && e->kind == DialogEvent::kPushButton) ++static_cast<OksHeard*>(c)->oks;
        return nullptr;
    }
    int oks = 0;
};

enum class Step { kLeaderChoice, kGameOptions, kSavedLeaderChoice };
// How the set-up's dialog there is left: OK (the host's, on the joining machine), the player's own
// ways out, or the other machine leaving while it is open.
enum class Way { kOk, kEscape, kCancel, kClose, kCloseBox, kOtherLeaves };

const char* Name(Step s) {
    return s == Step::kLeaderChoice ? "leader choice" : s == Step::kGameOptions ? "game options" : "saved game's leader choice";
}
const char* Name(Way w) {
    switch (w) {
    case Way::kOk: return "OK";
    case Way::kEscape: return "Escape";
    case Way::kCancel: return "Cancel";
    case Way::kClose: return "WM_CLOSE";
    case Way::kCloseBox: return "the close box (SC_CLOSE)";
    default: return "the other machine leaves";
    }
}

constexpr const char* kClientLeft = "A client has left the game.  The game cannot continue from this point.";
constexpr const char* kServerLeft = "The server has left the game.  The game cannot continue from this point.";

// One machine runs its real set-up (chat, leader choice, game options) against the other over a
// connection; the other machine's dialogs are played by hand (the host's messages) or stand still
// in its set-up, as both cannot run their dialogs in one thread.
class SetUpExits : public MirroredSetUp {
protected:
    void SetUp() override {
        MirroredSetUp::SetUp();
        if (HasFatalFailure()) return;
        hostOptions.AttachToBus(hostBus.get());
        hostTeardown.AttachToBus(hostBus.get());
        joinTeardown.AttachToBus(joinBus.get());
        joinOks.AttachToBus(joinBus.get());
        for (Recorder* r : {&hostRec, &joinRec}) {
            r->Listen("GameEnded");
            r->Listen("InitializeScenario");
            r->Listen(BusMessage(BEGIN_GAME));
        }
    }
    void TearDown() override {
        for (Component* c : std::initializer_list<Component*>{&hostOptions, &hostTeardown, &joinTeardown, &joinOks})
            c->DetachFromBus();
        MirroredSetUp::TearDown();
    }
    // Both machines anew, joined.
    void Anew() {
        host.reset();
        joiner.reset();
        host = std::make_unique<RelayOnly>();
        joiner = std::make_unique<JoiningRelay>();
        host->AttachToBus(hostBus.get());
        joiner->AttachToBus(joinBus.get());
        StartBoth();
        platform::ClearShownMessageBoxes(); // the joining start's own box, naming the host
    }
    static void GoOut(HWND d, Way way) {
        switch (way) {
        case Way::kEscape:
            SetActiveWindow(d);
            SetFocus(d);
            platform::PressKey(VK_ESCAPE);
            break;
        case Way::kCancel: PostMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); break;
        case Way::kClose: PostMessage(d, WM_CLOSE, 0, 0); break;
        case Way::kCloseBox: PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        default: break;
        }
    }
    // The host's player gives the first leader of the second side to the joining player, then OK.
    static void HostChoosesAndConfirms(HWND d) {
        SendDlgItemMessageA(d, 539, CB_SETCURSEL, 1, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(539, CBN_SELENDOK), reinterpret_cast<LPARAM>(GetDlgItem(d, 539)));
        platform::ClickDlgItem(d, IDOK);
    }

    OptionsQuestion hostOptions;
    Teardown hostTeardown, joinTeardown;
    OksHeard joinOks;
};

// Every way out of each step of the set-up, on either machine, ends both machines alike: after
// OK both go on into the battle; after any other way out (Escape, Cancel, the dialog's close, or
// the other machine leaving meanwhile) the machine whose player left leaves the session and ends
// its game without a word, and the other is told in a box why its game cannot go on and ends too.
// The host never goes on alone past a dialog its player left, so none of its later dialogs' events
// (their OK above all) reach the joining machine's copy of an earlier one. (The host's Escape in
// the leader choice used to close the host's copy alone: the host went on to the game options,
// whose OK then closed the joining machine's leader choice with the host's earlier choices, and the
// joining copy of the options waited for ever.)
TEST_F(SetUpExits, EveryWayOutOfEachStepEndsBothMachinesAlike) {
    const std::string savedPath = ::testing::TempDir() + "vh_setup_exits_" + std::to_string(::getpid()) + ".sav";
    std::ofstream(savedPath, std::ios::binary) << std::string(40, 'g');
    for (const bool onHost : {true, false}) {
        for (const Step step : {Step::kLeaderChoice, Step::kGameOptions, Step::kSavedLeaderChoice}) {
            for (const Way way : {Way::kOk, Way::kEscape, Way::kCancel, Way::kClose, Way::kCloseBox, Way::kOtherLeaves}) {
                SCOPED_TRACE(std::string(onHost ? "host" : "joining machine") + ", " + Name(step) + ", " + Name(way));
                Anew();
                ASSERT_FALSE(HasFatalFailure());
                VhNetComponent& here = onHost ? *host : *joiner;
                VhNetComponent& there = onHost ? *joiner : *host;
                Recorder& hereRec = onHost ? hostRec : joinRec;
                Recorder& thereRec = onHost ? joinRec : hostRec;
                OptionsQuestion& hereOptions = onHost ? hostOptions : options;
                const bool saved = step == Step::kSavedLeaderChoice;
                if (saved) {
                    Container<std::string> file(savedPath);
                    hereRec.PostNamed("LoadNetworkGame", &file); // no block: only the saved game's mark is kept
                    Settle();
                    ASSERT_EQ(here.LoadedGame(), 1);
                    here.SetSavedGameCheck([] { return true; });
                    platform::ClearShownMessageBoxes();
                }
                // A socket link reports every closing with the id 0: the machine to be told lists
                // the other's player under it, the one that leaves under an id of its own, so that its
                // own link's closing is not taken for the other's leaving.
                const bool hereTold = way == Way::kOtherLeaves;
                host->SetSession("Ada Marsh", {"Ada Marsh", "Bea Thorn"}, {1, hereTold == onHost ? 0 : 2}, 1);
                joiner->SetSession("Ada Marsh", {"Ada Marsh", "Bea Thorn"}, {hereTold != onHost ? 0 : 1, 2}, 0);
                there.SetSetUpRunning(way == Way::kOtherLeaves ? 0 : 1);
                auto otherLeaves = [&] { thereRec.Post(BusMessage(CLOSE_CONNECTION), nullptr); };
                // At the step, the way out; before it, each dialog ends with the host's OK.
                auto atStep = [&](HWND d, const std::function<void()>& confirm) {
                    if (way == Way::kOk) {
                        confirm();
                    } else if (way == Way::kOtherLeaves) {
                        WaitForTheHost(d);
                        otherLeaves();
                    } else {
                        GoOut(d, way);
                    }
                };
                auto choiceOk = [&](HWND d) {
                    if (onHost) {
                        HostChoosesAndConfirms(d);
                    } else {
                        WaitForTheHost(d);
                        for (const char* m : {"page 1", "539/0/1", "1/4/1"}) Host(m);
                    }
                };
                auto optionsOk = [&](HWND d) {
                    if (onHost) {
                        platform::ClickDlgItem(d, IDOK);
                    } else {
                        WaitForTheHost(d);
                        Host("1/4/1");
                    }
                };
                platform::QueueDialogScript([](HWND) {}); // the chat
                platform::QueueDialogScript([&](HWND d) {
                    if (step == Step::kGameOptions) choiceOk(d);
                    else atStep(d, [&] { choiceOk(d); });
                });
                const bool optionsOpen = step == Step::kGameOptions || (way == Way::kOk && !saved);
                if (optionsOpen) platform::QueueDialogScript([&](HWND d) { atStep(d, [&] { optionsOk(d); }); });
                here.OnScenarioLoaded(teams);
                const bool goesOn = way == Way::kOk;
                if (!goesOn) {
                    Recorder& told = hereTold ? hereRec : thereRec;
                    EXPECT_TRUE(PumpUntil([&] { return told.Count(RegisterMessage("GameEnded")) > 0; })) << "nobody was told";
                }
                Settle();
                EXPECT_EQ(platform::PendingDialogScripts(), 0u);
                EXPECT_EQ(platform::AbandonedDialogCount(), 0u) << "a dialog was left open";
                EXPECT_EQ(hereOptions.asked, optionsOpen ? 1 : 0);
                EXPECT_EQ(hereRec.Count(RegisterMessage("InitializeScenario")), goesOn ? 1 : 0);
                EXPECT_EQ(hereRec.Count(BEGIN_GAME), goesOn && onHost ? 1 : 0);
                EXPECT_EQ(hereRec.Count(RegisterMessage("GameEnded")), goesOn ? 0 : 1);
                EXPECT_EQ(here.SetUpRunning(), 0);
                if (goesOn) {
                    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
                } else {
                    // One box, on the machine that did not leave, saying who did.
                    const bool toldIsHost = hereTold == onHost;
                    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
                    EXPECT_EQ(platform::ShownMessageBox(0).caption, "Communications Error");
                    EXPECT_EQ(platform::ShownMessageBox(0).text, toldIsHost ? kClientLeft : kServerLeft);
                    if (!hereTold) {
                        // The other machine's set-up ends too.
                        EXPECT_EQ(thereRec.Count(RegisterMessage("GameEnded")), 1);
                        EXPECT_EQ(there.SetUpRunning(), 0);
                    }
                    // What reached the joining machine of the host's OKs: those of the dialogs the
                    // host passed, never one of a dialog after the one its player left.
                    if (onHost && !hereTold) EXPECT_EQ(joinOks.oks, step == Step::kGameOptions ? 1 : 0);
                }
                platform::ClearDialogScripts();
                platform::ResetAbandonedDialogs();
                platform::ClearShownMessageBoxes();
                hostRec.seen.clear();
                joinRec.seen.clear();
                joinOks.oks = 0;
                for (OptionsQuestion* q : {&hostOptions, &options}) {
                    q->asked = 0;
                    q->ended = false;
                }
            }
        }
    }
    std::remove(savedPath.c_str());
}

// The other machine's leaving, told on the application's queue once this machine's dialog is
// gone (until then it waits its turn again).
struct LateLeaving : Component {
    static constexpr const char* kName = "Test Late Leaving";
    LateLeaving() : Component("Late leaving") {}
    void Connect() override { RegisterNamedHandler(kName, Run); }
    static ContainerBase* Run(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<LateLeaving*>(c);
        if (IsWindow(self->dialog)) {
            self->PostNamedEvent(kName);
            return nullptr;
        }
        Container<ConnectionInfo> payload(self->gone);
        if (self->to) self->to->Post(BusMessage(CONNECTION_CLOSED), &payload);
        self->to = nullptr;
        return nullptr;
    }
    HWND dialog = nullptr;
    ConnectionInfo gone;
    Component* to = nullptr;
};

// Runs a step of a machine as a task of the application's queue, as the bus runs the set-up, so
// that what is posted meanwhile waits its turn there.
struct AsATask : Component {
    static constexpr const char* kName = "Test Run As A Task";
    AsATask() : Component("As a task") {}
    void Connect() override { RegisterNamedHandler(kName, Run); }
    static ContainerBase* Run(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<AsATask*>(c);
        if (self->step) self->step();
        return nullptr;
    }
    std::function<void()> step;
};

// Both players leave the same step at once (Escape on both machines): each machine's player left,
// so neither is told anything. The other machine's leaving reaches the machine that left after it
// left: with its own link's closing (a socket link reports every closing as the peer's, id 0), or
// later, between the game's end and its close; or it came in just as this machine's own Escape
// closed its dialog, and waits on the bus's queue, taken before the leaving stopped hearing
// closed connections. (It used to be taken for a running game's player leaving: the host that
// left showed "The last client has left the game" over its chat, the joining machine "The server
// has left the game"; the one queued as the dialog closed was still delivered after the leaving,
// or run by the closed dialog's own loop before the set-up had seen its Escape.)
TEST_F(SetUpExits, BothLeavingAtOnceShowsTheMachineThatLeftNoBox) {
    const std::string savedPath = ::testing::TempDir() + "vh_setup_both_leave_" + std::to_string(::getpid()) + ".sav";
    std::ofstream(savedPath, std::ios::binary) << std::string(40, 'g');
    enum class Arrival { kWithItsOwnLeaving, kBeforeTheClose, kQueuedAsItsDialogCloses };
    const auto arrivalName = [](Arrival a) {
        return a == Arrival::kWithItsOwnLeaving ? "with its own leaving"
               : a == Arrival::kBeforeTheClose  ? "before the close"
                                                : "queued as its dialog closes";
    };
    for (const bool onHost : {true, false}) {
        for (const Step step : {Step::kLeaderChoice, Step::kGameOptions, Step::kSavedLeaderChoice}) {
            for (const Arrival arrival :
                 {Arrival::kWithItsOwnLeaving, Arrival::kBeforeTheClose, Arrival::kQueuedAsItsDialogCloses}) {
                SCOPED_TRACE(std::string(onHost ? "host" : "joining machine") + ", " + Name(step) + ", " +
                             arrivalName(arrival));
                Anew();
                ASSERT_FALSE(HasFatalFailure());
                VhNetComponent& here = onHost ? *host : *joiner;
                Recorder& hereRec = onHost ? hostRec : joinRec;
                Teardown& hereTeardown = onHost ? hostTeardown : joinTeardown;
                if (step == Step::kSavedLeaderChoice) {
                    Container<std::string> file(savedPath);
                    hereRec.PostNamed("LoadNetworkGame", &file);
                    Settle();
                    ASSERT_EQ(here.LoadedGame(), 1);
                    here.SetSavedGameCheck([] { return true; });
                    platform::ClearShownMessageBoxes();
                }
                // The other machine's player: under the id its link's closing is reported with,
                // or under an id of its own, its leaving posted once this machine's game ended.
                const std::int32_t otherId = arrival == Arrival::kWithItsOwnLeaving ? 0 : 7;
                LateLeaving late;
                late.AttachToBus(app.get());
                const std::int32_t ownId = 5;
                if (onHost) host->SetSession("Ada Marsh", {"Ada Marsh", "Bea Thorn"}, {ownId, otherId}, 1);
                else joiner->SetSession("Ada Marsh", {"Ada Marsh", "Bea Thorn"}, {otherId, ownId}, 0);
                if (arrival == Arrival::kBeforeTheClose) hereTeardown.DetachFromBus();
                auto leave = [&](HWND d) {
                    SetActiveWindow(d);
                    SetFocus(d);
                    platform::PressKey(VK_ESCAPE);
                    if (arrival != Arrival::kQueuedAsItsDialogCloses) return;
                    // The other machine's leaving comes in on the application's queue just after
                    // the Escape has closed the dialog, before the set-up has gone on from it:
                    // the dialog's loop runs it as its last step.
                    late.dialog = d;
                    late.gone = ConnectionInfo{onHost ? "Bea Thorn" : "Ada Marsh", otherId};
                    late.to = &hereRec;
                    late.PostNamedEvent(LateLeaving::kName);
                };
                platform::QueueDialogScript([](HWND) {}); // the chat
                platform::QueueDialogScript([&](HWND d) {
                    if (step != Step::kGameOptions) {
                        leave(d);
                    } else if (onHost) {
                        HostChoosesAndConfirms(d);
                    } else {
                        WaitForTheHost(d);
                        for (const char* m : {"page 1", "539/0/1", "1/4/1"}) Host(m);
                    }
                });
                if (step == Step::kGameOptions) platform::QueueDialogScript(leave);
                if (arrival == Arrival::kQueuedAsItsDialogCloses) {
                    AsATask setUp;
                    setUp.step = [&] { here.OnScenarioLoaded(teams); };
                    setUp.AttachToBus(app.get());
                    setUp.PostNamedEvent(AsATask::kName);
                    setUp.DetachFromBus();
                } else {
                    here.OnScenarioLoaded(teams);
                }
                EXPECT_TRUE(PumpUntil([&] { return hereRec.Count(RegisterMessage("GameEnded")) > 0; }));
                Settle();
                if (arrival == Arrival::kBeforeTheClose) {
                    Container<ConnectionInfo> gone(ConnectionInfo{onHost ? "Bea Thorn" : "Ada Marsh", otherId});
                    hereRec.Post(BusMessage(CONNECTION_CLOSED), &gone);
                    Settle();
                    hereTeardown.AttachToBus(onHost ? hostBus.get() : joinBus.get());
                    hereRec.PostNamedEvent("CloseGame");
                    Settle();
                }
                EXPECT_EQ(platform::PendingDialogScripts(), 0u);
                EXPECT_EQ(platform::ShownMessageBoxCount(), 0u)
                    << (platform::ShownMessageBoxCount() ? platform::ShownMessageBox(0).text : std::string());
                EXPECT_EQ(hereRec.Count(RegisterMessage("GameEnded")), 1);
                EXPECT_EQ(hereRec.Count(RegisterMessage("InitializeScenario")), 0);
                EXPECT_EQ(here.SetUpRunning(), 0);
                EXPECT_TRUE(here.PlayerNames().empty());
                platform::ClearDialogScripts();
                platform::ResetAbandonedDialogs();
                platform::ClearShownMessageBoxes();
                hostRec.seen.clear();
                joinRec.seen.clear();
                for (OptionsQuestion* q : {&hostOptions, &options}) {
                    q->asked = 0;
                    q->ended = false;
                }
            }
        }
    }
    std::remove(savedPath.c_str());
}

// The joining side whose lobby was confirmed: it waits for its own scenario to load.
struct ConfirmedLobby : JoiningRelay {
    void Confirm() {
        VhConnectNetDlg lobby(0, "Bea Thorn", 2, -1, "", 0);
        TakeLobby(lobby, 0);
    }
};

// Between the confirmed lobby and its scenario loaded, the game ends: the other machine leaves
// (told in a box) or the game is closed. The scenario that comes in afterwards begins nothing of
// a set-up for a game that no longer is: no chat, no leader choice. (It used to open both, with
// nobody left to play.)
TEST_F(SetUpExits, AScenarioLoadedAfterItsGameEndedBeginsNoSetUp) {
    joinTeardown.DetachFromBus(); // the game's end alone, without the application's teardown
    struct Case {
        const char* what;
        bool hostLeaves;
        const char* box; // null: none
    } cases[] = {
        {"the host leaves", true, kServerLeft},
        {"the game is closed", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.reset();
        joiner.reset();
        host = std::make_unique<RelayOnly>();
        auto* waiting = new ConfirmedLobby();
        joiner.reset(waiting);
        host->AttachToBus(hostBus.get());
        joiner->AttachToBus(joinBus.get());
        StartBoth();
        ASSERT_FALSE(HasFatalFailure());
        platform::ClearShownMessageBoxes();
        waiting->Confirm();
        host->SetSession("Ada Marsh", {"Ada Marsh", "Bea Thorn"}, {1, 2}, 1);
        joiner->SetSession("Ada Marsh", {"Ada Marsh", "Bea Thorn"}, {0, 2}, 0);
        if (c.hostLeaves) {
            hostRec.Post(BusMessage(CLOSE_CONNECTION), nullptr);
            EXPECT_TRUE(PumpUntil([&] { return joinRec.Count(RegisterMessage("GameEnded")) > 0; }));
        } else {
            joinRec.PostNamedEvent("CloseGame");
        }
        Settle();
        int dialogs = 0;
        for (int i = 0; i < 2; ++i) platform::QueueDialogScript([&](HWND) { ++dialogs; });
        Container<TeamInfoStruct> loaded(teams);
        joinRec.PostNamed("ScenarioLoaded", &loaded);
        Settle();
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(joiner->SetUpRunning(), 0);
        if (c.box) {
            ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
            EXPECT_EQ(platform::ShownMessageBox(0).text, c.box);
        } else {
            EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
        }
        platform::ClearDialogScripts();
        platform::ClearShownMessageBoxes();
        joinRec.seen.clear();
    }
}

} // namespace
