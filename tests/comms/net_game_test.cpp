// Network play of the game: two programs' buses in one process joined over loopback TCP by the
// set-up component, the relay lists both sides install, players who drop out, the leader list.
#include "comms/frame.h"
#include "comms/net/net_game_block.h"
#include "comms/net/vh_connect_net_dlg.h"
#include "comms/net/vh_net_component.h"
#include "comms/ui/chat_records.h"
#include "comms/ui/net_chat.h"
#include "comms/ui/direct_play_io.h"
#include "core/application.h"
#include "platform/path.h"
#include "platform/session_hub.h"
#include "comms/win_socket_server.h"
#include "comms_support.h"
#include "tests/comms/net_game_fixture.h"
#include "tests/comms_ui/comms_ui_fixture.h"
#include "tests/support/full_disk.h"

#include "core/bus.h"
#include "core/events.h"
#include "game/app/dialogs/dialog_event.h"
#include "game/logic/game_record_streams.h"
#include "game/logic/logical_command.h"
#include "platform/message_queue.h"
#include "ui/set_text_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <thread>

namespace {

using netgametest::KeepWaiting;
using netgametest::NetGame;
using netgametest::RelayOnly;

TEST_F(NetGame, GameMessagesCrossOnlyWhereTheRelayListsSendThem) {
    host = std::make_unique<RelayOnly>();
    joiner = std::make_unique<RelayOnly>();
    host->AttachToBus(hostBus.get());
    joiner->AttachToBus(joinBus.get());
    StartBoth();
    EXPECT_EQ(host->PlayerName(), "Ada Marsh");
    EXPECT_EQ(host->IsServer(), 0); // the socket start leaves the role to the game's own set-up
    std::vector<std::string> boxes;
    for (std::size_t i = 0; i < platform::ShownMessageBoxCount(); ++i)
        boxes.push_back(platform::ShownMessageBox(i).caption + ": " + platform::ShownMessageBox(i).text);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Bea Thorn: 127.0.0.1"), boxes.end());
    EXPECT_EQ(joiner->Connections()[0]->Name(), "Bea Thorn");

    for (const char* name : {"BeginTurn", "CanAttemptMomentum", "AddCommentary", "NotAGameMessage", "GetGameResults"}) {
        hostRec.Listen(name);
        joinRec.Listen(name);
    }
    hostRec.Listen(BEGIN_GAME);
    joinRec.Listen(BEGIN_GAME);
    Container<std::int16_t> turn(3), momentum(1), loaded(1);
    Container<std::string> fromHost(std::string("the host's line")), fromJoiner(std::string("the joiner's line"));
    hostRec.PostNamed("BeginTurn", &turn);            // host to joiner
    hostRec.PostNamed("CanAttemptMomentum", &momentum); // joiner to host only
    hostRec.PostNamed("AddCommentary", &fromHost);    // both ways
    hostRec.PostNamed("NotAGameMessage", &fromHost);  // in no list
    hostRec.Post(BEGIN_GAME, &loaded);                // no payload in the list: the short travels
    joinRec.PostNamed("GetGameResults", &momentum);   // joiner to host only
    joinRec.PostNamed("BeginTurn", &turn);            // host to joiner only
    joinRec.PostNamed("AddCommentary", &fromJoiner);
    ASSERT_TRUE(PumpUntil([&] {
        return joinRec.Count(RegisterMessage("BeginTurn")) == 2 && joinRec.Count(BEGIN_GAME) == 1 &&
               hostRec.Count(RegisterMessage("GetGameResults")) == 1 && hostRec.Count(RegisterMessage("AddCommentary")) == 2 &&
               joinRec.Count(RegisterMessage("AddCommentary")) == 2;
    })) << [&] {
        std::string t;
        for (auto& x : joinRec.seen) t += "J" + std::to_string(x.event) + ":" + x.payload + " ";
        for (auto& x : hostRec.seen) t += "H" + std::to_string(x.event) + ":" + x.payload + " ";
        return t;
    }();
    Settle();
    // Each side's own posts count once; what crossed counts once more (the joiner alone posts
    // "GetGameResults").
    EXPECT_EQ(joinRec.Count(RegisterMessage("BeginTurn")), 2);
    EXPECT_EQ(hostRec.Count(RegisterMessage("BeginTurn")), 1);
    EXPECT_EQ(joinRec.Count(RegisterMessage("CanAttemptMomentum")), 0);
    EXPECT_EQ(hostRec.Count(RegisterMessage("CanAttemptMomentum")), 1);
    EXPECT_EQ(joinRec.Count(RegisterMessage("NotAGameMessage")), 0);
    EXPECT_EQ(joinRec.Count(RegisterMessage("GetGameResults")), 1);
    EXPECT_EQ(hostRec.Count(RegisterMessage("GetGameResults")), 1);
    EXPECT_EQ(hostRec.Count(RegisterMessage("AddCommentary")), 2);
    EXPECT_EQ(joinRec.Count(RegisterMessage("AddCommentary")), 2);
    std::vector<std::string> joinerSaw;
    for (const auto& s : joinRec.seen)
        if (s.event == RegisterMessage("AddCommentary") || s.event == BEGIN_GAME || s.event == RegisterMessage("BeginTurn"))
            joinerSaw.push_back(s.payload);
    std::sort(joinerSaw.begin(), joinerSaw.end());
    EXPECT_EQ(joinerSaw, (std::vector<std::string>{"short 1", "short 3", "short 3", "the host's line", "the joiner's line"}));

    hostRec.PostNamedEvent("CloseGame");
    joinRec.PostNamedEvent("ExitGame");
    Settle();
    EXPECT_TRUE(host->Connections().empty());
    EXPECT_TRUE(joiner->Connections().empty());
}

TEST_F(NetGame, AJoinerThatCannotReachTheHostKeepsNoConnection) {
    // A listening socket closed at once gives a port on which nobody answers.
    FillStart("Bea Thorn", "127.0.0.1", "1");
    platform::QueueMessageBoxAnswer(IDOK);
    joinRec.PostNamedEvent("StartGameClient");
    Settle();
    EXPECT_TRUE(joiner->Connections().empty());
}

TEST_F(NetGame, CancelledStartsCreateNothing) {
    for (const char* start : {"StartGameServer", "StartGameClient"}) {
        platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, IDCANCEL); });
        hostRec.PostNamedEvent(start);
        Settle();
        EXPECT_TRUE(host->Connections().empty()) << start;
    }
}

TEST_F(NetGame, PayloadsOfTheWrongTypeAreReportedByTheirSource) {
    Container<std::string> text(std::string("not a number"));
    Container<std::int16_t> number(1);
    const struct {
        const char* message;
        ContainerBase* payload;
        const char* source;
    } cases[] = {
        {"StartNetworkGame", &text, "NETCMPT"},
        {"SaveGame", &number, "VHNET"},
        {"LoadNetworkGame", &number, "VHNET"},
        {"ReinitializeLeader", &text, "VHNET"},
    };
    for (const auto& c : cases) {
        platform::ClearShownMessageBoxes();
        platform::QueueMessageBoxAnswer(IDNO);
        hostRec.PostNamed(c.message, c.payload);
        Settle();
        ASSERT_EQ(platform::ShownMessageBoxCount(), 1u) << c.message;
        EXPECT_EQ(platform::ShownMessageBox(0).caption.rfind(std::string("Failure in ") + c.source + " at line ", 0), 0u)
            << platform::ShownMessageBox(0).caption;
        EXPECT_EQ(platform::ShownMessageBox(0).text.rfind("Bad data passed in bus message to function", 0), 0u) << c.message;
    }
    EXPECT_EQ(host->LoadedGame(), 0);
    EXPECT_TRUE(host->Leaders().empty());
}

TEST_F(NetGame, APortBeyondSixteenBitsIsRefusedNotCut) {
    FillStart("Ada Marsh", "", "70000");
    hostRec.PostNamedEvent("StartGameServer");
    Settle();
    EXPECT_TRUE(host->Connections().empty());
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "The port must be a number from 0 to 65535.");
}

TEST_F(NetGame, ANetworkGameWithoutItsTransportReturnsToTheMainDialog) {
    hostRec.Listen("ShowMainDlg");
    platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, IDCANCEL); });
    Container<std::int16_t> offer(1);
    hostRec.PostNamed("StartNetworkGame", &offer);
    Settle();
    EXPECT_EQ(hostRec.Count(RegisterMessage("ShowMainDlg")), 1);
    EXPECT_TRUE(host->Connections().empty());
    EXPECT_EQ(host->ScenarioIndex(), 0xFFFFFFFFu);
}

TEST_F(NetGame, SavedNetworkGamesAreReadButWithoutTheirTransportGoBackToTheMainDialog) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vh_netgame_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".sav"))
                                 .string();
    const std::string game(32, 'g');
    std::ofstream(path, std::ios::binary) << game;
    // Saving with no connection leaves the file as the application wrote it.
    Container<std::string> file(path);
    hostRec.PostNamed("SaveGame", &file);
    Settle();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), game);
    in.close();

    NetGameBlock block;
    block.scenarioIndex = 4;
    block.scenarioFile = "ford.scn";
    block.playerCount = 2;
    block.connectionName = "Ada";
    block.leaders = {{"Ada", "Col. Harlan Voss"}};
    ASSERT_TRUE(AppendNetGameBlock(path, block));
    hostRec.Listen("ShowMainDlg");
    hostRec.PostNamed("LoadNetworkGame", &file);
    Settle();
    EXPECT_EQ(host->LoadedGame(), 1);
    EXPECT_EQ(host->SavedGameFile(), path);
    EXPECT_EQ(host->ScenarioIndex(), 4u);
    EXPECT_EQ(host->ScenarioFile(), "ford.scn");
    EXPECT_EQ(host->PlayerCount(), 2);
    EXPECT_EQ(host->Leaders(), block.leaders);
    EXPECT_TRUE(host->Connections().empty());
    EXPECT_EQ(hostRec.Count(RegisterMessage("ShowMainDlg")), 1);

    // A damaged block is no crash either: back to the main dialog, nothing opened.
    std::ofstream(path, std::ios::binary) << std::string(16, 'g') << std::string("\x00\x10\x00\x00", 4);
    hostRec.PostNamed("LoadNetworkGame", &file);
    Settle();
    EXPECT_EQ(hostRec.Count(RegisterMessage("ShowMainDlg")), 2);
    EXPECT_TRUE(host->Connections().empty());
    std::remove(path.c_str());
}

// A session game's save whose network part the disk refuses: the component answers "SaveGame"
// with the system's reason (the application that asked tells it once and keeps the old save)
// and shows no box of its own; with room the part is written and the answer is none.
struct SessionGameHolder : VhNetComponent {
    using VhNetComponent::AddConnection;
};

// The battle a confirmed lobby settled is the one the saved games' network part names and the
// application is told: an index past the battles (one the other machine sent) is the players' own
// battle, as the application takes it, so that the save written of it is one its reader takes.
TEST_F(NetGame, ALobbysBattlePastTheBattlesIsThePlayersOwn) {
    struct LobbyTaker : VhNetComponent {
        using VhNetComponent::TakeLobby;
    };
    const struct {
        std::int32_t chosen;
        std::uint32_t taken;
    } cases[] = {{4, 4}, {10, 10}, {11, 10}, {0x7FFF, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        Bus bus("Lobby bus");
        LobbyTaker game;
        game.AttachToBus(&bus);
        std::vector<std::int32_t> told;
        game.SetScenarioChosen([&](std::int32_t index, const std::string&) { told.push_back(index); });
        VhConnectNetDlg lobby(0, "Bea", 2, c.chosen, "own.scn", 2);
        game.TakeLobby(lobby, 0);
        EXPECT_EQ(game.ScenarioIndex(), c.taken);
        EXPECT_EQ(told, std::vector<std::int32_t>{static_cast<std::int32_t>(c.taken)});
        game.DetachFromBus();
    }
}

TEST_F(NetGame, ASessionGamesNetworkPartTheDiskRefusesAnswersTheSaveWithTheReason) {
    const std::string dir = ::testing::TempDir() + "vh_netgame_disk_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    testsupport::FullDisk disk(dir, "64k");
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    Bus bus("Saving bus");
    SessionGameHolder game;
    game.AttachToBus(&bus);
    game.AddConnection(new DirectPlayIO(game.ApplicationGuid(), "Ada", 1));
    game.SetScenario(4, "ford.scn");
    Recorder asker;
    asker.AttachToBus(&bus);
    const std::string path = dir + "/net.sav";
    Container<std::string> file(path);
    int boxes = 0;
    platform::QueueDialogScript([&](HWND d) {
        ++boxes;
        platform::ClickDlgItem(d, IDOK);
    });

    // A whole page: the block cannot slip into the room the file's last page has left.
    std::ofstream(path, std::ios::binary) << std::string(4096, 'g');
    ASSERT_TRUE(disk.Fill());
    std::unique_ptr<ContainerBase> answer(asker.SendNamed("SaveGame", &file));
    const std::string* why = PayloadValue<std::string>(answer.get());
    ASSERT_NE(why, nullptr) << "the save was answered as written";
    EXPECT_EQ(*why, "No space left on device.");
    EXPECT_EQ(boxes, 0);

    disk.Free();
    answer.reset(asker.SendNamed("SaveGame", &file));
    EXPECT_EQ(answer, nullptr);
    NetGameBlock back;
    EXPECT_TRUE(ReadNetGameBlock(path, back));
    EXPECT_EQ(back.connectionName, "Ada");
    platform::ClearDialogScripts();
    asker.DetachFromBus();
    game.DetachFromBus();
}

// A saved network game that does not fit the battle its scenario built is refused before anything
// of the set-up: no chat window, no leader choice, nothing read; the set-up ends as when a player
// leaves it. The host leaves the session before its game ends: the other machine is told by the
// closed connection, and never hears the host's "GameEnded", which it would take for the game's
// own end and so go back to its menu without a word of why.
TEST_F(NetGame, ASavedGameTheBattleCannotTakeEndsTheSetUpWithNothingOfItRead) {
    host = std::make_unique<RelayOnly>();
    joiner = std::make_unique<RelayOnly>();
    host->AttachToBus(hostBus.get());
    joiner->AttachToBus(joinBus.get());
    StartBoth();
    const std::string path = ::testing::TempDir() + "vh_netgame_unfit_" + std::to_string(::getpid()) + ".sav";
    std::ofstream(path, std::ios::binary) << std::string(40, 'g');
    Container<std::string> file(path);
    hostRec.PostNamed("LoadNetworkGame", &file); // no block: only the saved game's mark is kept
    Settle();
    ASSERT_EQ(host->LoadedGame(), 1);
    host->SetSession("Ada", {"Ada", "Bea"}, {1, 2}, 1);
    host->SetSetUpRunning(1);
    int checks = 0;
    host->SetSavedGameCheck([&] {
        ++checks;
        return false;
    });
    int dialogs = 0;
    platform::QueueDialogScript([&](HWND d) {
        ++dialogs;
        platform::ClickDlgItem(d, IDCANCEL);
    });
    hostRec.Listen("GameEnded");
    hostRec.Listen("LoadGame");
    joinRec.Listen("GameEnded");
    joinRec.Listen(CONNECTION_CLOSED);
    host->OnScenarioLoaded(TeamInfoStruct());
    EXPECT_TRUE(PumpUntil([&] { return joinRec.Count(CONNECTION_CLOSED) > 0; })) << "the joiner was not told";
    Settle();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(host->SetUpRunning(), 0);
    EXPECT_EQ(hostRec.Count(RegisterMessage("GameEnded")), 1);
    EXPECT_EQ(hostRec.Count(RegisterMessage("LoadGame")), 0);
    EXPECT_EQ(joinRec.Count(RegisterMessage("GameEnded")), 0);
    platform::ClearDialogScripts();
    std::remove(path.c_str());
}

// The Window menu's "Sho&w Chat" (241) as the battle's menu bar holds it: grey and without its
// tick until told otherwise by the menu events.
struct ShowChatItem : Component {
    bool enabled = false;
    bool ticked = false;
    ShowChatItem() : Component("ShowChatItem") {}
    void Connect() override {
        for (int e : {ENABLE_MENU_ITEM, DISABLE_MENU_ITEM, CHECK_MENU_ITEM, UNCHECK_MENU_ITEM}) RegisterHandler(BusMessage(e), Heard);
    }
    static ContainerBase* Heard(Component* c, BusMessage e, ContainerBase* p) {
        auto* self = static_cast<ShowChatItem*>(c);
        const BusMessage* item = PayloadValue<BusMessage>(p);
        if (!item || item->Number() != VhNetChat::kShowChatItem) return nullptr;
        if (e.Number() == ENABLE_MENU_ITEM || e.Number() == DISABLE_MENU_ITEM) self->enabled = e.Number() == ENABLE_MENU_ITEM;
        else self->ticked = e.Number() == CHECK_MENU_ITEM;
        return nullptr;
    }
};

std::function<void()> g_hostsOk;

// However the chat window was put away during the leader choice (Escape, its close box, a Cancel),
// on the host or on the joining side, the battle's Window > Show Chat is usable, its tick says
// whether the chat shows, and choosing it brings the chat back and puts it away again; a chat the
// game closed leaves the item grey. (Escape used to close the chat for good while the battle's
// menu offered it ticked, and the item then did nothing.)
TEST_F(NetGame, ShowChatTellsWhetherTheChatShowsAndBringsItBack) {
    enum Away { kNothing, kEscape, kCloseBox, kCancel, kClosedByTheGame };
    struct Case {
        const char* what;
        std::uint16_t isServer;
        Away away;
        bool saved;  // a saved network game reopened
    } cases[] = {
        {"host, chat left open", 1, kNothing, false},
        {"host, Escape in the chat", 1, kEscape, false},
        {"host, the chat's close box", 1, kCloseBox, false},
        {"joining side, Escape in the chat", 0, kEscape, false},
        {"joining side, the chat's close box", 0, kCloseBox, false},
        {"joining side, Cancel in the chat", 0, kCancel, false},
        {"joining side, chat left open", 0, kNothing, false},
        {"host, the chat closed by the game", 1, kClosedByTheGame, false},
        {"saved game reopened, joining side, Escape in the chat", 0, kEscape, true},
        {"saved game reopened, host, chat left open", 1, kNothing, true},
    };
    const std::string savedPath = ::testing::TempDir() + "vh_netgame_chat_" + std::to_string(::getpid()) + ".sav";
    std::ofstream(savedPath, std::ios::binary) << std::string(40, 'g');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = std::make_unique<VhNetComponent>();
        host->AttachToBus(hostBus.get());
        ShowChatItem item;
        item.AttachToBus(hostBus.get());
        if (c.saved) {
            Container<std::string> file(savedPath);
            hostRec.PostNamed("LoadNetworkGame", &file); // no block: only the saved game's mark is kept
            Settle();
            ASSERT_EQ(host->LoadedGame(), 1);
            host->SetSavedGameCheck([] { return true; });
        }
        host->SetSession("Ada", {"Ada", "Bea"}, {1, 2}, c.isServer);
        HWND chat = nullptr;
        platform::QueueDialogScript([&](HWND d) { chat = d; });
        platform::QueueDialogScript([&](HWND d) {
            switch (c.away) {
            case kNothing: break;
            case kEscape:
                SetFocus(GetDlgItem(chat, NetChat::kLine));
                platform::PressKey(VK_ESCAPE);
                break;
            case kCloseBox: PostMessage(chat, WM_SYSCOMMAND, SC_CLOSE, 0); break;
            case kCancel: PostMessage(chat, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); break;
            case kClosedByTheGame:
                reinterpret_cast<Dialog*>(GetWindowLongPtrA(chat, Dialog::kPointerOffset))->Close(0);
                break;
            }
            // The choice ends with the host's OK: on the host its own, once a leader is the other
            // player's; on the joining side the host's, reaching it once its copy runs.
            if (c.isServer) {
                SendDlgItemMessageA(d, 539, CB_SETCURSEL, 1, 0);
                SendMessageA(d, WM_COMMAND, MAKEWPARAM(539, CBN_SELENDOK), reinterpret_cast<LPARAM>(GetDlgItem(d, 539)));
                platform::ClickDlgItem(d, IDOK);
            } else {
                g_hostsOk = [&] {
                    Container<DialogEvent> ok(DialogEvent(1, 4, 1));
                    hostRec.PostNamed("DialogEvent", &ok);
                };
                SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
                    KillTimer(nullptr, id);
                    g_hostsOk();
                });
            }
        });
        List<std::string> first, second;
        first << std::string("Corwin");
        second << std::string("Fenwick");
        host->OnScenarioLoaded(TeamInfoStruct(0, "North", first, 1, "South", second));
        EXPECT_EQ(host->Leaders().size(), 2u) << "the set-up did not go on into the battle";
        Settle();
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(platform::PendingDialogScripts(), 0u);
        const bool closed = c.away == kClosedByTheGame;
        EXPECT_EQ(IsWindow(chat), !closed);
        EXPECT_EQ(item.enabled, !closed);
        EXPECT_EQ(item.ticked, c.away == kNothing);
        // The menu item (or Ctrl+A, which chooses it) twice: each time the tick tells the truth.
        for (int turn = 0; turn < 2; ++turn) {
            hostRec.PostNamedEvent("WindowShowChat");
            Settle();
            const bool shows = IsWindow(chat) && IsWindowVisible(chat);
            EXPECT_EQ(shows, !closed && (c.away == kNothing) == (turn == 1)) << "turn " << turn;
            EXPECT_EQ(item.ticked, shows) << "turn " << turn;
            EXPECT_EQ(item.enabled, !closed) << "turn " << turn;
        }
        host.reset();
        Settle();
        EXPECT_FALSE(item.enabled);
        EXPECT_FALSE(item.ticked);
        item.DetachFromBus();
    }
    std::remove(savedPath.c_str());
}

// The relay lists as the game defines them: message, payload type (none: the empty short) and
// which side sends it.
struct Row {
    const char* name;
    int event;
    std::uint16_t type;
    int way; // 0 host to joiner, 1 joiner to host, 2 both
};

template <class T>
std::uint16_t Id() {
    TypeInfo<T>::Register();
    return TypeInfo<T>().TypeId();
}

std::vector<Row> ExpectedRows() {
    const std::uint16_t none = Id<std::int16_t>(), s16 = Id<std::int16_t>(), str = Id<std::string>();
    return {
        {"ScenarioChange", 0, Id<ScenarioInfoStruct>(), 0}, {"DialogEvent", 0, Id<DialogEvent>(), 0},
        {nullptr, BEGIN_GAME, none, 0}, {"BeginDeploymentPhase", 0, none, 0}, {"ShowDeployments", 0, none, 0},
        {"ReinitializeLeader", 0, Id<LeaderInfo>(), 0}, {"FirstEliteInitiative", 0, s16, 0}, {"EliteInitiative", 0, s16, 0},
        {"ActivateLeader", 0, Id<ActivateNextLeaderStruct>(), 0}, {"ResumeActiveLeader", 0, Id<ActivateNextLeaderStruct>(), 0},
        {"BeginLeaderOrdersPhase", 0, none, 0}, {"BeginTurn", 0, s16, 0}, {"EndOfTurn", 0, Id<EndOfGameResults>(), 0},
        {"EndOfGame", 0, Id<EndOfGameResults>(), 0}, {"GameEnded", 0, none, 0}, {"GameSynchronized", 0, none, 0},
        {"ShowPage", 0, s16, 0}, {"ZoomOutForRout", 0, none, 0}, {"ZoomInAfterRout", 0, none, 0},
        {"ChangeMainCaption", 0, str, 0}, {"LeaderResetOrdersGiven", 0, none, 0}, {"LeaderGaveOrder", 0, s16, 0},
        {"GetLeaderOrdersLeft", 0, s16, 0},
        {nullptr, END_GAME, none, 1}, {"CanAttemptMomentum", 0, s16, 1}, {"GetObjectiveHolder", 0, s16, 1},
        {"SynchronizeGame", 0, str, 1}, {"DoSelectSubLeader", 0, Id<std::uint16_t>(), 1}, {"GetGameResults", 0, none, 1},
        {"ConnectionEvent", 0, Id<ConnectionEvent>(), 2}, {"LeaderActivated", 0, str, 2}, {"LeaderResumed", 0, str, 2},
        {"Combat Center On Region", 0, none, 2}, {"StartCombat", 0, none, 2}, {"UnitCombat", 0, Id<LogicalCommandInfo>(), 2},
        {"CombatResults", 0, Id<SingleCombatResult>(), 2}, {"CombatDone", 0, none, 2}, {"UsedThisTurn", 0, s16, 2},
        {"UnitMovement", 0, Id<LogicalCommandInfo>(), 2}, {"UnitMovementDone", 0, Id<UnitLocationStruct>(), 2},
        {"UnitRemoved", 0, Id<UnitLocationStruct>(), 2}, {"UnitInserted", 0, Id<UnitLocationStruct>(), 2},
        {"LockLocation", 0, Id<UnitLocationStruct>(), 2}, {"UnlockLocation", 0, Id<UnitLocationStruct>(), 2},
        {"ChangeFacing", 0, Id<ChangeFacingStruct>(), 2}, {"DoMissileFire", 0, Id<MissileFireStruct>(), 2},
        {"ReplenishMissiles", 0, Id<ReplenishMissilesInfo>(), 2}, {"DoRestoreCohesion", 0, Id<RestoreCohesionInfo>(), 2},
        {"DoLineColumn", 0, Id<LineColumnInfo>(), 2}, {"DoMountDismount", 0, Id<MountDismountInfo>(), 2},
        {"DoLimberUnlimber", 0, Id<LimberUnlimberInfo>(), 2}, {"DoRout", 0, Id<RoutInfo>(), 2},
        {"BeginElephantRampage", 0, none, 2}, {"RampagingActions", 0, Id<List<RampageStruct>>(), 2},
        {"DoRampagingActions", 0, Id<DoRampageStruct>(), 2}, {"TQHit", 0, Id<TQHitInfo>(), 2},
        {"WoundedLeader", 0, Id<WoundedLeaderInfo>(), 2}, {"FinishedLeader", 0, s16, 2}, {"EliminateUnit", 0, s16, 2},
        {"Undo", 0, Id<UndoStruct>(), 2}, {"PursuitOffMap", 0, Id<PursuitInfo>(), 2}, {"DoColumnLine", 0, s16, 2},
        {"AddCommentary", 0, str, 2}, {"SetItemText", 0, Id<SetTextData>(), 2},
        {"AddBattleArrow", 0, Id<BattleArrowStruct>(), 2}, {"RemoveBattleArrow", 0, Id<BattleArrowStruct>(), 2},
        {"RemoveAllBattleArrows", 0, none, 2},
        {"ChatMessage", 0, Id<ChatMsg>(), 2},
    };
}

using Entries = std::set<std::pair<int, std::uint16_t>>;

Entries Of(const std::vector<MessageType>& list) {
    Entries out;
    for (const MessageType& t : list) out.insert({t.event.Number(), t.typeId});
    return out;
}

TEST(NetGameRelay, ListsHoldTheGamesMessagesMirroredBetweenTheSides) {
    VhNetComponent component; // registers the payload types
    WinSocketIO hostLink(WinSocketIO::NoAddress{}, 1), joinLink(WinSocketIO::NoAddress{}, 1);
    const Entries hostBase = Of(hostLink.ForwardedList());
    VhNetComponent::InstallRelay(hostLink, true);
    VhNetComponent::InstallRelay(joinLink, false);

    Entries hostSends, hostTakes;
    for (const Row& r : ExpectedRows()) {
        const int event = r.name ? RegisterMessage(r.name) : r.event;
        if (r.way != 1) hostSends.insert({event, r.type});
        if (r.way != 0) hostTakes.insert({event, r.type});
    }
    auto without = [&](Entries e) {
        for (const auto& b : hostBase) e.erase(b);
        return e;
    };
    EXPECT_EQ(without(Of(hostLink.ForwardedList())), hostSends);
    EXPECT_EQ(without(Of(hostLink.AcceptedList())), hostTakes);
    EXPECT_EQ(without(Of(joinLink.ForwardedList())), hostTakes);
    EXPECT_EQ(without(Of(joinLink.AcceptedList())), hostSends);
    EXPECT_TRUE(hostSends.count({BEGIN_GAME, Id<std::int16_t>()}) && !hostTakes.count({BEGIN_GAME, Id<std::int16_t>()}));
    EXPECT_TRUE(hostTakes.count({END_GAME, Id<std::int16_t>()}) && !hostSends.count({END_GAME, Id<std::int16_t>()}));

    // Installing again over entries already there adds nothing twice.
    const std::size_t n = hostLink.ForwardedList().size();
    VhNetComponent::InstallRelay(hostLink, true);
    EXPECT_EQ(hostLink.ForwardedList().size(), n);
}

// The 32-bit lists travel under the names of their stream form; a frame that names them so is
// rebuilt into the list it carries, whatever the receiving machine calls a 32-bit integer.
struct NamedListCase {
    const char* className;
    const char* body;                   // the list's stream form, hex
    std::vector<std::int64_t> expected; // the values read back
};

TEST(NetGameRelay, ThirtyTwoBitListsSentByTheirStreamNamesAreReadBack) {
    VhNetComponent component; // registers the payload types
    const std::string event = "LongListProbe";
    RegisterMessage(event);
    const NamedListCase cases[] = {
        {"List<long>", "03 00  01 00 00 00  fe ff ff ff  70 11 01 80", {1, -2, static_cast<std::int32_t>(0x80011170u)}},
        {"List<unsigned long>", "02 00  ff ff ff ff  2a 00 00 00", {0xFFFFFFFFll, 42}},
        {"List<long>", "00 00", {}},
        // The names earlier builds wrote are still read.
        {"List<int>", "01 00  07 00 00 00", {7}},
        {"List<unsigned int>", "01 00  ff ff ff ff", {0xFFFFFFFFll}},
    };
    for (const NamedListCase& c : cases) {
        SuperString out;
        out << static_cast<unsigned char>(0xFF) << static_cast<unsigned short>(0) << static_cast<int>(KIND_POST)
            << static_cast<unsigned int>(9) << static_cast<unsigned short>(event.size());
        out.Write(event.data(), static_cast<std::int32_t>(event.size()));
        out << std::string(c.className);
        const std::string body = Bytes(c.body);
        out.Write(body.data(), static_cast<std::int32_t>(body.size()));
        out << static_cast<unsigned char>(0xFE);
        std::string frame = out.Contents();
        frame[1] = static_cast<char>(frame.size() & 0xFF);
        frame[2] = static_cast<char>(frame.size() >> 8);

        DecodedFrame d;
        ASSERT_EQ(DecodeFrame(frame, d), FrameStatus::kOk) << c.className;
        std::vector<std::int64_t> got;
        if (const auto* l = PayloadValue<List<std::int32_t>>(d.payload.get()))
            for (Item<std::int32_t>* i = l->Head(); i; i = i->next) got.push_back(i->value);
        else if (const auto* u = PayloadValue<List<std::uint32_t>>(d.payload.get()))
            for (Item<std::uint32_t>* i = u->Head(); i; i = i->next) got.push_back(i->value);
        else
            ADD_FAILURE() << c.className << " was not rebuilt as a 32-bit list";
        EXPECT_EQ(got, c.expected) << c.className;
        const bool isSigned = std::string(c.className) == "List<long>" || std::string(c.className) == "List<int>";
        EXPECT_EQ(PayloadValue<List<std::int32_t>>(d.payload.get()) != nullptr, isSigned) << c.className;
    }
}

// Both writers, the message encoder and the object writer, name the 32-bit lists as a peer looks
// them up; a name it does not know would make it drop the message.
TEST(NetGameRelay, ThirtyTwoBitListsAreWrittenUnderTheirStreamNames) {
    VhNetComponent component;
    const BusMessage event(RegisterMessage("LongListProbe"));
    List<std::int32_t> signedList;
    signedList.AddTail(-5);
    List<std::uint32_t> unsignedList;
    unsignedList.AddTail(5u);
    const Container<List<std::int32_t>> signedPayload(signedList);
    const Container<List<std::uint32_t>> unsignedPayload(unsignedList);
    const struct {
        const ContainerBase* payload;
        const char* name;
    } cases[] = {{&signedPayload, "List<long>"}, {&unsignedPayload, "List<unsigned long>"}};
    for (const auto& c : cases) {
        const std::string named = std::string(1, static_cast<char>(std::strlen(c.name))) + '\0' + c.name;
        std::string frame;
        ASSERT_EQ(EncodeFrame(event, c.payload, 1, frame), FrameStatus::kOk) << c.name;
        EXPECT_NE(frame.find(named), std::string::npos) << c.name;
        SuperString object;
        ASSERT_TRUE(WriteObject(object, *c.payload)) << c.name;
        EXPECT_EQ(object.Contents().rfind(named, 0), 0u) << c.name;

        DecodedFrame d;
        ASSERT_EQ(DecodeFrame(frame, d), FrameStatus::kOk) << c.name;
        ASSERT_TRUE(d.payload) << c.name;
        EXPECT_EQ(d.payload->TypeName(), c.name);
    }
}

// A player who drops out, on either side, during the set-up or the game.
TEST_F(NetGame, APlayerWhoDropsOutEndsTheGameOrLeavesIt) {
    struct Case {
        const char* what;
        std::uint16_t isServer;
        std::uint16_t setUpRunning;
        std::vector<std::string> names;
        std::int32_t closedId;
        const char* box; // null: none
        bool ended;
        const char* deleted; // null: no "PlayerDeleted"
        std::vector<std::string> left;
    } cases[] = {
        {"joiner loses the host", 0, 0, {"Ada", "Bea", "Cal"}, 1, "The server has left the game.  The game cannot continue from this point.", true, nullptr, {"Bea", "Cal"}},
        {"joiner loses another joiner", 0, 0, {"Ada", "Bea", "Cal"}, 3, nullptr, false, "Cal", {"Ada", "Bea"}},
        {"host keeps two players", 1, 0, {"Ada", "Bea", "Cal"}, 2, nullptr, false, "Bea", {"Ada", "Cal"}},
        {"host left alone", 1, 0, {"Ada", "Bea"}, 2, "The last client has left the game.  The game cannot continue from this point.", true, nullptr, {"Ada"}},
        {"joiner loses the host during the set-up", 0, 1, {"Ada", "Bea"}, 1, "The server has left the game.  The game cannot continue from this point.", true, nullptr, {"Ada", "Bea"}},
        {"drop during the set-up", 1, 1, {"Ada", "Bea", "Cal"}, 2, "A client has left the game.  The game cannot continue from this point.", true, nullptr, {"Ada", "Bea", "Cal"}},
        {"a connection of no listed player", 1, 0, {"Ada", "Bea"}, 9, nullptr, false, nullptr, {"Ada", "Bea"}},
    };
    for (const Case& c : cases) {
        VhNetComponent peer;
        Bus bus("Peer bus");
        Recorder rec;
        peer.AttachToBus(&bus);
        rec.AttachToBus(&bus);
        rec.Listen("GameEnded");
        rec.Listen("PlayerDeleted");
        rec.Listen(CLOSE_CONNECTION);
        platform::ClearShownMessageBoxes();
        peer.SetSession("Ada", c.names, {1, 2, 3}, c.isServer);
        peer.SetSetUpRunning(c.setUpRunning);
        ConnectionInfo info{"gone", c.closedId};
        Container<ConnectionInfo> payload(info);
        rec.Post(CONNECTION_CLOSED, &payload);
        Settle();
        if (c.box) {
            ASSERT_EQ(platform::ShownMessageBoxCount(), 1u) << c.what;
            EXPECT_EQ(platform::ShownMessageBox(0).caption, "Communications Error") << c.what;
            EXPECT_EQ(platform::ShownMessageBox(0).text, c.box) << c.what;
        } else {
            EXPECT_EQ(platform::ShownMessageBoxCount(), 0u) << c.what;
        }
        EXPECT_EQ(rec.Count(RegisterMessage("GameEnded")), c.ended ? 1 : 0) << c.what;
        EXPECT_EQ(rec.Count(RegisterMessage("PlayerDeleted")), c.deleted ? 1 : 0) << c.what;
        if (c.deleted) {
            EXPECT_EQ(rec.seen.back().payload, c.deleted) << c.what;
        }
        // A game that ends leaves the session first: nothing of its end goes to the others, who
        // are told by the closed connection.
        EXPECT_EQ(rec.Count(CLOSE_CONNECTION), c.ended ? 1 : 0) << c.what;
        if (c.ended) {
            EXPECT_EQ(rec.seen.front().event, CLOSE_CONNECTION) << c.what;
        }
        EXPECT_EQ(peer.PlayerNames(), c.left) << c.what;
        EXPECT_EQ(peer.SetUpRunning(), 0) << c.what;
        rec.DetachFromBus();
        peer.DetachFromBus();
    }
}

TEST_F(NetGame, AfterCloseGameAClosedConnectionReachesNobody) {
    host->SetSession("Ada", {"Ada", "Bea", "Cal"}, {1, 2, 3}, 1);
    hostRec.Listen("PlayerDeleted");
    hostRec.PostNamedEvent("CloseGame");
    Settle();
    EXPECT_TRUE(host->PlayerNames().empty());
    Container<ConnectionInfo> payload(ConnectionInfo{"Bea", 2});
    hostRec.Post(CONNECTION_CLOSED, &payload);
    Settle();
    EXPECT_EQ(hostRec.Count(RegisterMessage("PlayerDeleted")), 0);
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
}

// On the application's own bus a post is queued, its receivers taken as it is made. A game heard
// its closed connections once however many ways it came to hear them (a session set twice, as a
// game that begins again), and its close undoes every one of them: a closing queued before the
// close, and delivered after it, reaches nobody. (The close used to undo one registration only,
// and a closing already queued was still delivered: a machine that had left its set-up then took
// the other's leaving for a running game's and showed "The last client has left the game".)
TEST_F(NetGame, AClosedGameHearsNoClosingNotEvenOneAlreadyQueued) {
    struct Counting : VhNetComponent {
        std::int16_t OnConnectionClosed(const std::string&, std::int32_t) override {
            ++heard;
            return 0;
        }
        int heard = 0;
    };
    struct Poster : Component {
        Poster() : Component("Poster") {}
        void ClosedConnection() {
            Container<ConnectionInfo> payload(ConnectionInfo{"Bea", 2});
            Post(CONNECTION_CLOSED, &payload);
        }
    };
    const auto drain = [&] {
        while (app->TaskCount() > 0) app->ProcessOneTask();
    };
    for (const int sessions : {1, 2}) {
        SCOPED_TRACE(std::to_string(sessions) + " session(s) set");
        Counting game;
        Poster link;
        game.AttachToBus(app.get());
        link.AttachToBus(app.get());
        for (int i = 0; i < sessions; ++i) game.SetSession("Ada", {"Ada", "Bea", "Cal"}, {1, 2, 3}, 1);
        // Posted while a task runs (as the game's code runs), a post waits on the queue.
        std::function<void()> step;
        struct AsATask : Component {
            AsATask() : Component("As a task") {}
            void Connect() override { RegisterNamedHandler("Test Step", Run); }
            static ContainerBase* Run(Component* c, BusMessage, ContainerBase*) {
                (*static_cast<AsATask*>(c)->step)();
                return nullptr;
            }
            std::function<void()>* step = nullptr;
        } runner;
        runner.step = &step;
        runner.AttachToBus(app.get());
        int heardAtOnce = -1;
        step = [&] {
            link.ClosedConnection();
            heardAtOnce = game.heard;
        };
        runner.PostNamedEvent("Test Step");
        drain();
        EXPECT_EQ(heardAtOnce, 0) << "a post made while a task runs is queued";
        EXPECT_EQ(game.heard, 1) << "the closing was heard once";
        step = [&] {
            link.ClosedConnection();
            game.CloseGame();
        };
        runner.PostNamedEvent("Test Step");
        drain();
        EXPECT_EQ(game.heard, 1) << "a closing queued before the game's close reached it after";
        runner.DetachFromBus();
        link.ClosedConnection();
        drain();
        EXPECT_EQ(game.heard, 1);
        link.DetachFromBus();
        game.DetachFromBus();
    }
}

TEST_F(NetGame, AReassignedLeaderChangesHandsAndMovesToTheEnd) {
    host->Leaders() = {{"Ada", "Col. Harlan Voss"}, {"Bea", "Gen. Emmet Crane"}, {"Ada", "Maj. Orrin Pike"}};
    Container<LeaderInfo> moved(LeaderInfo("Bea", "Col. Harlan Voss")), fresh(LeaderInfo("Cal", "Capt. Silas Wren"));
    hostRec.PostNamed("ReinitializeLeader", &moved);
    hostRec.PostNamed("ReinitializeLeader", &fresh);
    Settle();
    EXPECT_EQ(host->Leaders(), (std::vector<LeaderInfo>{{"Bea", "Gen. Emmet Crane"}, {"Ada", "Maj. Orrin Pike"},
                                                         {"Bea", "Col. Harlan Voss"}, {"Cal", "Capt. Silas Wren"}}));
}

} // namespace

// What the component's player count says while the game is being saved.
struct CountAtSave : Component {
    const VhNetComponent* peer = nullptr;
    int count = -1;
    CountAtSave() : Component("CountAtSave") {}
    void Connect() override { RegisterNamedHandler("AutoSaveGame", OnSave); }
    static ContainerBase* OnSave(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<CountAtSave*>(c);
        self->count = self->peer->PlayerCount();
        return nullptr;
    }
};

TEST_F(NetGame, APeerVanishingMidBattleSavesTheGameBeforeItEnds) {
    for (const bool running : {true, false}) {
        VhNetComponent peer;
        Bus bus("Peer bus");
        Recorder rec;
        CountAtSave atSave;
        atSave.peer = &peer;
        peer.AttachToBus(&bus);
        rec.AttachToBus(&bus);
        atSave.AttachToBus(&bus);
        rec.Listen("AutoSaveGame");
        rec.Listen("GameEnded");
        peer.SetSession("Ada", {"Ada", "Bea"}, {1, 2}, 0);
        peer.SetGameRunning(running ? 1 : 0);
        Container<ConnectionInfo> payload(ConnectionInfo{"", 1}); // the host
        rec.Post(CONNECTION_CLOSED, &payload);
        Settle();
        std::vector<int> order;
        for (const auto& s : rec.seen) order.push_back(s.event);
        if (running) {
            EXPECT_EQ(order, (std::vector<int>{RegisterMessage("AutoSaveGame"), RegisterMessage("GameEnded")}));
            // The saved game records the battle's two players, so that both can continue it;
            // the session itself has one left.
            EXPECT_EQ(atSave.count, 2);
            EXPECT_EQ(peer.PlayerCount(), 1);
        } else {
            EXPECT_EQ(order, (std::vector<int>{RegisterMessage("GameEnded")})) << "nothing to keep before the battle";
        }
        peer.DetachFromBus();
        rec.DetachFromBus();
        atSave.DetachFromBus();
    }
}

namespace {

std::function<void()> g_startJoiner;

// Runs a step whenever a message of its name arrives.
struct Step : Component {
    std::function<void(ContainerBase*)> step;
    explicit Step(const char* name_) : Component("Step"), name(name_) {}
    void Connect() override { RegisterNamedHandler(name, Run); }
    static ContainerBase* Run(Component* c, BusMessage, ContainerBase* p) {
        if (auto& f = static_cast<Step*>(c)->step) f(p);
        return nullptr;
    }
    std::string name;
};

} // namespace

TEST_F(NetGame, ASavedSessionGameIsReopenedByBothThroughTheLobbies) {
    // The scenario both machines hold.
    const unsigned char guid[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    {
        std::ofstream f(platform::MapPath(GetApplication()->GetDataDirectory(9) + "\\" + "saved.scn"), std::ios::binary);
        f.write("\0\0\0\0\0\0\0\0", 8);
        f.write(reinterpret_cast<const char*>(guid), 16);
        f.put(static_cast<char>(12));
        f << "Fleetwood Hi";
    }
    // A port for this program's session hub.
    platform::SessionHub::StopLocalHub();
    std::uint16_t port;
    {
        platform::SessionHub probe;
        std::string reason;
        ASSERT_TRUE(probe.Start(0, &reason, true)) << reason;
        port = probe.Port();
    }
    setenv("VARNHOLD_SESSION_PORT", std::to_string(port).c_str(), 1);
    setenv("VARNHOLD_SESSION_LOOPBACK", "1", 1); // tests listen on this machine only
    // Each machine's saved game: a header, then the block with the session's identity.
    auto savedGame = [&](const std::string& name, std::uint16_t isHost, const std::string& connection) {
        const std::string path = ::testing::TempDir() + name;
        {
            std::ofstream f(path, std::ios::binary);
            f << std::string(20, '\0');
        }
        NetGameBlock block;
        block.scenarioIndex = 2;
        block.scenarioFile = "saved.scn";
        block.playerCount = 2;
        block.connectionName = connection;
        block.leaders = {{"Ada", "Stuart"}, {"Bea", "Pleasonton"}};
        std::string& t = block.transportData;
        t.append(reinterpret_cast<const char*>(DirectPlayIO::kProviderTcpIp.data()), 16);
        t.append("SAVEDSESSION0001", 16);
        t += std::string(1, static_cast<char>(isHost)) + std::string(1, '\0');
        t += std::string("\x02\x00", 2);
        if (isHost) t += std::string("\x0A\x00", 2) + "Ada's Game";
        EXPECT_TRUE(AppendNetGameBlock(path, block));
        return path;
    };
    const std::string hostFile = savedGame("host.sav", 1, "Ada"), joinFile = savedGame("join.sav", 0, "Bea");

    Recorder hostLoads, joinLoads;
    hostLoads.AttachToBus(hostBus.get());
    joinLoads.AttachToBus(joinBus.get());
    std::vector<ScenarioInfoStruct> loads[2];
    Step hostLoad("LoadScenario"), joinLoad("LoadScenario");
    hostLoad.step = [&](ContainerBase* p) { loads[0].push_back(*PayloadValue<ScenarioInfoStruct>(p)); };
    joinLoad.step = [&](ContainerBase* p) { loads[1].push_back(*PayloadValue<ScenarioInfoStruct>(p)); };
    hostLoad.AttachToBus(hostBus.get());
    joinLoad.AttachToBus(joinBus.get());
    // Each machine's application is told the battle before the scenario is asked for (its saved
    // games are named after it).
    std::vector<std::pair<std::int32_t, std::string>> told[2];
    host->SetScenarioChosen([&](std::int32_t index, const std::string& f) {
        EXPECT_TRUE(loads[0].empty());
        told[0].emplace_back(index, f);
    });
    joiner->SetScenarioChosen([&](std::int32_t index, const std::string& f) {
        EXPECT_TRUE(loads[1].empty());
        told[1].emplace_back(index, f);
    });
    // The host confirms its lobby once the second player of the saved game is there.
    HWND hostLobby = nullptr;
    Step logon("ConnectionEvent");
    logon.step = [&](ContainerBase* p) {
        const ConnectionEvent* e = PayloadValue<ConnectionEvent>(p);
        // Both lobbies stand at the same place: the host's OK is pressed by its own message.
        if (e && e->kind == ConnectionEvent::kLoggedOn && e->text == "Bea" && hostLobby)
            PostMessage(hostLobby, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hostLobby, IDOK)));
    };
    logon.AttachToBus(hostBus.get());

    bool reconnecting = false;
    g_startJoiner = [&] {
        Container<std::string> joining(joinFile);
        joinLoads.PostNamed("LoadNetworkGame", &joining);
    };
    platform::QueueDialogScript([&](HWND d) {   // the host's lobby
        hostLobby = d;
        KeepWaiting(d);
        char caption[128] = {};
        GetWindowTextA(d, caption, sizeof caption);
        reconnecting = std::string(caption) == "Reconnecting Other Players (Saved Game)";
        // The joining machine starts once the host's lobby runs: at the lobby's first timer turn.
        SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            g_startJoiner();
        });
    });
    platform::QueueDialogScript([&](HWND d) {   // the joining machine: where the host is
        SetDlgItemTextA(d, 101, ("127.0.0.1:" + std::to_string(port)).c_str());
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(101, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 101)));
        platform::ClickDlgItem(d, IDOK);
    });
    platform::QueueDialogScript([](HWND d) { KeepWaiting(d); });  // the joining machine's lobby waits for the host
    Container<std::string> file(hostFile);
    hostLoads.PostNamed("LoadNetworkGame", &file);
    ASSERT_TRUE(PumpUntil([&] { return loads[0].size() == 1 && loads[1].size() == 1; })) << loads[0].size() << " " << loads[1].size();
    EXPECT_TRUE(reconnecting);
    // Both machines load the same scenario with the same seed, and know the same players.
    EXPECT_EQ(loads[0][0].first, loads[1][0].first);
    EXPECT_EQ(loads[0][0].third, "saved.scn");
    EXPECT_EQ(loads[1][0].third, "saved.scn");
    EXPECT_EQ(loads[0][0].thirdWord, loads[1][0].thirdWord);
    EXPECT_EQ(loads[0][0].secondWord, 1);
    EXPECT_EQ(loads[1][0].secondWord, 0);
    for (const auto& t : told) {
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0], std::make_pair(std::int32_t{2}, std::string("saved.scn")));
    }
    EXPECT_EQ(host->PlayerNames(), (std::vector<std::string>{"Ada", "Bea"}));
    EXPECT_EQ(joiner->PlayerNames().size(), 2u);
    EXPECT_EQ(host->IsServer(), 1);
    EXPECT_EQ(joiner->IsServer(), 0);
    EXPECT_EQ(host->LoadedGame(), 1);
    EXPECT_EQ(host->Leaders().size(), 2u);

    for (Component* c : std::initializer_list<Component*>{&hostLoads, &joinLoads, &hostLoad, &joinLoad, &logon})
        c->DetachFromBus();
    hostLoads.PostNamedEvent("CloseGame");
    host->CloseGame();
    joiner->CloseGame();
    platform::SessionHub::StopLocalHub();
    unsetenv("VARNHOLD_SESSION_PORT");
    unsetenv("VARNHOLD_SESSION_LOOPBACK");
    g_startJoiner = nullptr;
}
