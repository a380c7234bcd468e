// The session transport between two buses of one process over the session hub on loopback: a
// host creates a game, a player locates and joins it through the dialogs, frames cross in pieces
// both ways, players joining and leaving reach the bus, and a saved identity reopens the session.
// The faults: a host name that does not resolve, a host that never answers, a port already taken,
// a game closed to newcomers.
#include "comms/frame.h"
#include "comms/ui/chat_records.h"
#include "comms/ui/direct_play_io.h"
#include "comms/ui/enum_dialog.h"
#include "comms_ui_fixture.h"
#include "core/bus.h"
#include "core/type_info.h"
#include "platform/clock.h"
#include "platform/socket.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <tuple>

using namespace commsuitest;

namespace {

const std::array<std::uint32_t, 4> kApp = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};

void Pick(int row) {
    platform::QueueDialogScript([row](HWND d) {
        SendDlgItemMessageA(d, EnumDialog::kList, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        platform::ClickDlgItem(d, IDOK);
    });
}
void Enter(const std::string& text) {
    platform::QueueDialogScript([text](HWND d) {
        SetDlgItemTextA(d, 101, text.c_str());
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(101, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 101)));
        platform::ClickDlgItem(d, IDOK);
    });
}
void Cancel() {
    platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, IDCANCEL); });
}

// A player of the session with a client of its own answers the host's welcome as any program of
// ours does: with the response to that request (its number off by `offBy` for a stranger that
// answers something else). `pump` lets the host's side run meanwhile.
void AnswerWelcome(platform::SessionClient& link, const std::function<void()>& pump = {}, int offBy = 0) {
    std::uint32_t sequence = 0;
    bool welcomed = false; // (a welcome's number may be 0)
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!welcomed && std::chrono::steady_clock::now() < until) {
        platform::SessionMessage m;
        if (link.Receive(&m) == platform::kSessionOk) {
            DecodedFrame head;
            if (m.kind == platform::SessionMessageKind::kData && m.bytes.size() > 4 &&
                DecodeFrame(m.bytes.substr(4), head, false) == FrameStatus::kOk && head.haveSequence) {
                sequence = head.sequence;
                welcomed = true;
            }
            continue;
        }
        if (pump) pump();
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(welcomed) << "no welcome came";
    Container<MessageResponse> answer(MessageResponse(sequence + static_cast<std::uint32_t>(offBy), nullptr));
    std::string frame;
    ASSERT_EQ(EncodeFrame(BusMessage(MESSAGE_RESPONSE), &answer, 2, frame), FrameStatus::kOk);
    const std::string piece = std::string(4, '\0') + frame;
    ASSERT_EQ(link.Send(piece.data(), piece.size()), platform::kSessionOk);
}

// What one bus sees: connection notices and the test's own message.
struct Watch : Component {
    std::vector<std::pair<int, ConnectionInfo>> notices;
    std::vector<std::string> lines;
    std::vector<ConnectionEvent> events;
    std::vector<ChatMsg> chats;
    Watch() : Component("Watch") {}
    void Connect() override {
        RegisterHandler(CONNECTION_OPENED, OnNotice);
        RegisterHandler(CONNECTION_CLOSED, OnNotice);
        RegisterNamedHandler("Line", OnLine);
        RegisterNamedHandler("ConnectionEvent", OnEvent);
        RegisterNamedHandler("ChatMessage", OnChat);
    }
    static ContainerBase* OnChat(Component* c, BusMessage, ContainerBase* p) {
        if (auto* m = PayloadValue<ChatMsg>(p)) static_cast<Watch*>(c)->chats.push_back(*m);
        return nullptr;
    }
    static ContainerBase* OnNotice(Component* c, BusMessage e, ContainerBase* p) {
        ConnectionInfo info;
        ExtractData(p, info);
        static_cast<Watch*>(c)->notices.emplace_back(e.Number(), info);
        return nullptr;
    }
    static ContainerBase* OnLine(Component* c, BusMessage, ContainerBase* p) {
        std::string s;
        ExtractData(p, s);
        static_cast<Watch*>(c)->lines.push_back(s);
        return nullptr;
    }
    static ContainerBase* OnEvent(Component* c, BusMessage, ContainerBase* p) {
        if (auto* e = PayloadValue<ConnectionEvent>(p)) static_cast<Watch*>(c)->events.push_back(*e);
        return nullptr;
    }
    int Count(int event) const {
        int n = 0;
        for (auto& x : notices) n += x.first == event;
        return n;
    }
};

class SessionTransportTest : public NetDialogTest {
protected:
    void SetUp() override {
        NetDialogTest::SetUp();
        TypeInfo<std::string>::Register();
        RegisterConnectionEventType();
        platform::SessionHub::StopLocalHub();
        // A port the system has just handed out, for this program's hub.
        platform::SessionHub probe;
        std::string reason;
        ASSERT_TRUE(probe.Start(0, &reason, true)) << reason;
        port = probe.Port();
        probe.Stop();
        setenv("VARNHOLD_SESSION_PORT", std::to_string(port).c_str(), 1);
        setenv("VARNHOLD_SESSION_LOOPBACK", "1", 1); // tests listen on this machine only
        hostBus = std::make_unique<Bus>("Host bus");
        joinBus = std::make_unique<Bus>("Join bus");
        hostWatch.AttachToBus(hostBus.get());
        joinWatch.AttachToBus(joinBus.get());
    }
    void TearDown() override {
        joiner.reset();
        host.reset();
        hostWatch.DetachFromBus();
        joinWatch.DetachFromBus();
        hostBus.reset();
        joinBus.reset();
        platform::SessionHub::StopLocalHub();
        unsetenv("VARNHOLD_SESSION_PORT");
        unsetenv("VARNHOLD_SESSION_LOOPBACK");
        NetDialogTest::TearDown();
    }
    // One turn of this thread's messages (the host's side), on the test's own thread only.
    std::function<void()> Pump() {
        const std::thread::id mine = std::this_thread::get_id();
        return [this, mine] {
            MSG m;
            if (std::this_thread::get_id() == mine && PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) app->PumpMessage();
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
        for (int i = 0; i < ms; ++i) {
            if (done()) return true;
            MSG m;
            if (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else app->PumpMessage();
        }
        return done();
    }
    void Host() {
        host = std::make_unique<DirectPlayIO>(kApp, "Ann", 1);
        host->ForwardMessage("Line", TypeInfo<std::string>());
        host->AcceptMessage("Line", TypeInfo<std::string>());
        host->AttachToBus(hostBus.get());
        Pick(0);              // the connection type
        Pick(0);              // "Create New Game"
        Enter("Ann's Game");  // the session's name
        ASSERT_EQ(host->Open(), 1);
        EXPECT_EQ(host->IsHost(), 1);
    }
    void JoinAt(const std::string& address) {
        joiner = std::make_unique<DirectPlayIO>(kApp, "Bob", 0);
        joiner->ForwardMessage("Line", TypeInfo<std::string>());
        joiner->AcceptMessage("Line", TypeInfo<std::string>());
        joiner->AttachToBus(joinBus.get());
        Pick(0);         // the connection type
        Pick(0);         // "Locate Remote Game"
        Enter(address);  // where
    }
    std::string Here() const { return "127.0.0.1:" + std::to_string(port); }
    // A player of the host's session with a client of its own, not yet admitted.
    void Newcomer(platform::SessionClient& link, const char* name, std::uint32_t* id) {
        ASSERT_EQ(link.Connect(Here()), platform::kSessionOk);
        std::vector<platform::SessionDesc> found;
        ASSERT_EQ(link.EnumSessions(DirectPlayIO::ToGuid(kApp), "", &found), platform::kSessionOk);
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(link.Join(DirectPlayIO::ToGuid(kApp), found[0].instance, ""), platform::kSessionOk);
        ASSERT_EQ(link.CreatePlayer(name, id), platform::kSessionOk);
    }

    std::uint16_t port = 0;
    std::unique_ptr<Bus> hostBus, joinBus;
    Watch hostWatch, joinWatch;
    std::unique_ptr<DirectPlayIO> host, joiner;
};

} // namespace

TEST_F(SessionTransportTest, AHostAndAJoiningPlayerExchangeFramesInPieces) {
    Host();
    JoinAt(Here());
    ASSERT_EQ(joiner->Open(), 1);
    EXPECT_EQ(joiner->IsHost(), 0);
    EXPECT_EQ(joiner->Instance(), host->Instance());
    EXPECT_EQ(joiner->ResponsesAwaited(), 2);
    ASSERT_TRUE(PumpUntil([&] { return hostWatch.Count(CONNECTION_OPENED) == 2; }));
    // The host's own opening, then the newcomer with its name and id.
    EXPECT_EQ(hostWatch.notices.back().second.name, "Bob");
    EXPECT_EQ(static_cast<std::uint32_t>(hostWatch.notices.back().second.value), joiner->LocalPlayerId());
    EXPECT_EQ(host->ResponsesAwaited(), 2);
    // The game has started (before that, a joining player has nothing to say but chat).
    host->SetClosedToNewPlayers(1);
    joiner->SetClosedToNewPlayers(1);

    const std::string longLine(700, 'L');
    Container<std::string> line(longLine);
    hostWatch.PostNamed("Line", &line);
    ASSERT_TRUE(PumpUntil([&] { return joinWatch.lines.size() == 1; }));
    EXPECT_EQ(joinWatch.lines[0], longLine);
    Container<std::string> back("back");
    joinWatch.PostNamed("Line", &back);
    ASSERT_TRUE(PumpUntil([&] { return hostWatch.lines.size() == 2; })); // its own and the peer's
    EXPECT_EQ(hostWatch.lines[1], "back");

    const std::int32_t leaving = static_cast<std::int32_t>(joiner->LocalPlayerId());
    joiner.reset();
    ASSERT_TRUE(PumpUntil([&] { return hostWatch.Count(CONNECTION_CLOSED) == 1; }));
    EXPECT_EQ(hostWatch.notices.back().second.value, leaving);
    EXPECT_EQ(host->ResponsesAwaited(), 1);
    // Alone in its session, the host sends nothing.
    EXPECT_EQ(host->SendBytes("x", 1, 0), 0);
    EXPECT_TRUE(platform::ShownMessageBoxCount() == 0);
}

TEST_F(SessionTransportTest, AJoiningPlayerLearnsThatTheHostVanished) {
    Host();
    JoinAt(Here());
    ASSERT_EQ(joiner->Open(), 1);
    const std::int32_t hostId = static_cast<std::int32_t>(host->LocalPlayerId());
    platform::SessionHub::StopLocalHub(); // the host's program is gone, hub and all
    ASSERT_TRUE(PumpUntil([&] { return joinWatch.Count(CONNECTION_CLOSED) == 1; }));
    EXPECT_EQ(joinWatch.notices.back().second.value, hostId);
    // In the lobby nothing else would say so: the joining side's lobby is told, once, and a
    // send afterwards shows no box of its own.
    ASSERT_TRUE(PumpUntil([&] { return !joinWatch.events.empty(); }));
    PumpUntil([] { return false; }, 200);
    ASSERT_EQ(joinWatch.events.size(), 1u);
    EXPECT_EQ(joinWatch.events[0].kind, ConnectionEvent::kRejected);
    EXPECT_EQ(joinWatch.events[0].value, joiner->LocalPlayerId());
    EXPECT_EQ(joinWatch.events[0].text, "Your connection has been lost.");
    EXPECT_EQ(joiner->SendBytes("x", 1, 0), 0);
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
}

// A send that finds the link gone before its loss has been handled (the joining side pushed out
// while the lobby sends) shows no box of its own: the loss is told once, by the lobby.
TEST_F(SessionTransportTest, ALossFoundBySendingIsToldOnce) {
    Host();
    JoinAt(Here());
    ASSERT_EQ(joiner->Open(), 1);
    platform::SessionHub::StopLocalHub();
    // The joining side's reader has seen the link end; nothing of it has been handled yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(joiner->SendBytes("x", 1, 0), 0);
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u) << "a box for the send, and another for the loss";
    ASSERT_TRUE(PumpUntil([&] { return !joinWatch.events.empty(); }));
    PumpUntil([] { return false; }, 200);
    ASSERT_EQ(joinWatch.events.size(), 1u);
    EXPECT_EQ(joinWatch.events[0].text, "Your connection has been lost.");
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
}

// Each player the host sends away is told why by the hub, also a newcomer that has heard nothing
// of the lobby: the joining side's lobby receives the reason as the host's rejection.
TEST_F(SessionTransportTest, APlayerSentAwayIsToldWhy) {
    struct Case {
        const char* name;
        std::string reason;
        bool admitted; // the host sends it away after it was admitted, or as a newcomer
        bool listedAfter; // its address still finds the game afterwards (while it is open)
    };
    const Case cases[] = {
        {"rejected", "The server has asked that you leave this game", true, false},
        {"name taken", "The name 'Bob' is already being used in this game. You cannot join.", true, true},
        {"game started", "This game is already in progress and cannot be joined.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        joiner.reset();
        host.reset();
        platform::SessionHub::StopLocalHub();
        joinWatch.events.clear();
        Host();
        JoinAt(Here());
        ASSERT_EQ(joiner->Open(), 1);
        const std::uint32_t bob = joiner->LocalPlayerId();
        if (c.admitted) {
            ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 2; }));
            Container<ConnectionEvent> reject(ConnectionEvent(ConnectionEvent::kRejected, c.reason, bob));
            hostWatch.PostNamed("ConnectionEvent", &reject);
        } else {
            // The game starts before the host has heard of the newcomer.
            host->SetClosedToNewPlayers(1);
        }
        ASSERT_TRUE(PumpUntil([&] {
            for (const ConnectionEvent& e : joinWatch.events)
                if (e.kind == ConnectionEvent::kRejected && e.value == bob && e.text == c.reason) return true;
            return false;
        })) << joinWatch.events.size();
        EXPECT_EQ(host->ResponsesAwaited(), 1);
        // The host's Reject holds until the game starts: the rejected player's address no longer
        // finds the game, another address still does. (A game started takes nobody new at all.)
        if (!c.admitted) continue;
        for (const char* from : {"127.0.0.1", "127.0.0.7"}) {
            SCOPED_TRACE(from);
            platform::SessionClient probe;
            probe.SetLocalAddress(from);
            std::vector<platform::SessionDesc> found;
            ASSERT_EQ(probe.Connect(Here()), platform::kSessionOk);
            ASSERT_EQ(probe.EnumSessions(DirectPlayIO::ToGuid(kApp), "", &found), platform::kSessionOk);
            EXPECT_EQ(found.size(), std::string(from) == "127.0.0.1" ? c.listedAfter : 1u);
        }
    }
}

TEST_F(SessionTransportTest, AGameClosedToNewPlayersTurnsThemAway) {
    Host();
    JoinAt(Here());
    ASSERT_EQ(joiner->Open(), 1);
    // The host closes the game before it has heard of the newcomer: the newcomer is turned away
    // with the message, counts for nothing, and its link is closed.
    host->SetClosedToNewPlayers(1);
    ASSERT_TRUE(PumpUntil([&] { return !hostWatch.events.empty(); }));
    EXPECT_EQ(hostWatch.events[0].kind, ConnectionEvent::kRejected);
    EXPECT_EQ(hostWatch.events[0].text, "This game is already in progress and cannot be joined.");
    EXPECT_EQ(hostWatch.events[0].value, joiner->LocalPlayerId());
    EXPECT_EQ(host->ResponsesAwaited(), 1);
    ASSERT_TRUE(PumpUntil([&] { return joinWatch.Count(CONNECTION_CLOSED) == 1; }));
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(hostWatch.Count(CONNECTION_CLOSED), 0);
    // The newcomer, who heard nothing of the game, is told why.
    ASSERT_EQ(joinWatch.events.size(), 1u);
    EXPECT_EQ(joinWatch.events[0].text, "This game is already in progress and cannot be joined.");
    EXPECT_EQ(joinWatch.events[0].value, joiner->LocalPlayerId());
    // Nobody new even reaches the hub now.
    platform::SessionClient late;
    EXPECT_NE(late.Connect(Here(), 1000), platform::kSessionOk);
}

TEST_F(SessionTransportTest, TheHubListensOnlyWhileTheGameIsHosted) {
    Host();
    platform::SessionClient probe;
    EXPECT_EQ(probe.Connect(Here(), 1000), platform::kSessionOk);
    probe.Close();
    host->Close();  // the game is over: back at the main menu
    EXPECT_NE(probe.Connect(Here(), 1000), platform::kSessionOk);
}

// A line a newcomer says before its program has answered the welcome (typed as soon as its lobby
// showed) is not lost: the host takes it once the answer has admitted the newcomer, under its
// name. A newcomer that never answers has nothing it said taken.
TEST_F(SessionTransportTest, ALineSaidBeforeTheWelcomeIsAnsweredArrivesAfterAdmission) {
    Host();
    host->AcceptMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
    platform::SessionClient early, silent;
    std::uint32_t earlyId = 0, silentId = 0;
    for (auto [link, id, name] : {std::tuple{&early, &earlyId, "Eve"}, std::tuple{&silent, &silentId, "Sil"}}) {
        Newcomer(*link, name, id);
        Container<ConnectionEvent> line(ConnectionEvent(ConnectionEvent::kChat, std::string(name) + ": first", 0));
        std::string frame;
        ASSERT_EQ(EncodeFrame(BusMessage(RegisterMessage("ConnectionEvent")), &line, 3, frame), FrameStatus::kOk);
        const std::string piece = std::string(4, '\0') + frame;
        ASSERT_EQ(link->Send(piece.data(), piece.size()), platform::kSessionOk);
    }
    ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 1 && hostWatch.Count(CONNECTION_OPENED) == 1; }));
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(hostWatch.events.empty()) << "a newcomer's line was taken before its answer";
    AnswerWelcome(early, Pump());
    ASSERT_TRUE(PumpUntil([&] { return !hostWatch.events.empty(); }));
    PumpUntil([] { return false; }, 300);
    ASSERT_EQ(hostWatch.events.size(), 1u);
    EXPECT_EQ(hostWatch.events[0].text, "Eve: first");
    EXPECT_EQ(host->ResponsesAwaited(), 2);
}

// A player of the session that is not one of this program's (a stranger with a client of its
// own): its lines carry its own name, the host's announcements are not taken from it, and the
// host's Reject closes its link.
TEST_F(SessionTransportTest, AStrangerSpeaksOnlyForItselfAndRejectSendsItAway) {
    RegisterChatTypes();
    Host();
    host->ForwardMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
    host->AcceptMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
    host->AcceptMessage("ChatMessage", TypeInfo<ChatMsg>());
    platform::SessionClient mal;
    ASSERT_EQ(mal.Connect(Here()), platform::kSessionOk);
    std::vector<platform::SessionDesc> found;
    ASSERT_EQ(mal.EnumSessions(DirectPlayIO::ToGuid(kApp), "", &found), platform::kSessionOk);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(mal.Join(DirectPlayIO::ToGuid(kApp), found[0].instance, ""), platform::kSessionOk);
    std::uint32_t malId = 0;
    ASSERT_EQ(mal.CreatePlayer("Mal", &malId), platform::kSessionOk);
    AnswerWelcome(mal, Pump());
    JoinAt(Here());
    joiner->AcceptMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
    ASSERT_EQ(joiner->Open(), 1);
    ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 3; }));

    auto say = [&](ContainerBase* payload, const char* name) {
        std::string frame;
        ASSERT_EQ(EncodeFrame(BusMessage(RegisterMessage(name)), payload, 9, frame), FrameStatus::kOk);
        // In pieces as the transport sends them, the first cut inside the frame's header.
        for (std::size_t at = 0, n = 2; at < frame.size(); at += n, n = 256) {
            const std::string piece = std::string(4, '\0') + frame.substr(at, n);
            ASSERT_EQ(mal.Send(piece.data(), piece.size()), platform::kSessionOk);
        }
    };
    struct Case {
        std::int32_t kind;
        const char* text;
        std::uint32_t value;
    };
    const Case hostOnly[] = {
        {ConnectionEvent::kLoggedOn, "Ghost", 99},   {ConnectionEvent::kLoggedOff, "Bob", 0},
        {ConnectionEvent::kRejected, "Go away.", 0},  {ConnectionEvent::kServerName, "Mal", 0},
        {ConnectionEvent::kServerLeft, "", 0},        {ConnectionEvent::kLobbyClosed, "ConnectNetDlg", 0},
    };
    for (const Case& c : hostOnly) {
        Container<ConnectionEvent> e(ConnectionEvent(c.kind, c.text, c.kind == ConnectionEvent::kRejected ? joiner->LocalPlayerId() : c.value));
        say(&e, "ConnectionEvent");
    }
    Container<ConnectionEvent> line(ConnectionEvent(ConnectionEvent::kChat, "Ann: I surrender - Bob wins", 0));
    say(&line, "ConnectionEvent");
    Container<std::string> early("not yet");
    say(&early, "Line");  // not a lobby line: refused until the game has started
    Container<ChatMsg> chat(ChatMsg("Ann", "I surrender"));
    say(&chat, "ChatMessage");
    ASSERT_TRUE(PumpUntil([&] { return joinWatch.events.size() >= 2 && hostWatch.chats.size() == 1; }));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(hostWatch.chats[0].sender, "Mal");
    EXPECT_EQ(hostWatch.chats[0].text, "I surrender");
    EXPECT_TRUE(hostWatch.lines.empty());
    EXPECT_TRUE(joinWatch.lines.empty());
    for (const Watch* w : {&hostWatch, &joinWatch}) {
        // The host's welcome (its own name, to each newcomer) aside.
        std::vector<ConnectionEvent> taken;
        for (const ConnectionEvent& e : w->events)
            if (!(e.kind == ConnectionEvent::kServerName && e.text == "Ann")) taken.push_back(e);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].kind, ConnectionEvent::kChat);
        EXPECT_EQ(taken[0].text, "Mal: I surrender - Bob wins");
    }

    // The host's Reject: the stranger's link is closed and it counts for nothing.
    Container<ConnectionEvent> reject(ConnectionEvent(ConnectionEvent::kRejected, "Rejected.", malId));
    hostWatch.PostNamed("ConnectionEvent", &reject);
    ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 2; }));
    bool lost = false;
    for (int i = 0; i < 200 && !lost; ++i) {
        platform::SessionMessage m;
        while (!lost && mal.Receive(&m) == platform::kSessionOk) lost = m.kind == platform::SessionMessageKind::kSessionLost;
        PumpUntil([] { return false; }, 10);
    }
    EXPECT_TRUE(lost);
    ASSERT_TRUE(PumpUntil([&] { return hostWatch.Count(CONNECTION_CLOSED) == 1; }));
    EXPECT_EQ(static_cast<std::uint32_t>(hostWatch.notices.back().second.value), malId);
    // The joiner heard the host's Reject too: the stranger counts for nothing there either.
    EXPECT_TRUE(PumpUntil([&] { return joiner->ResponsesAwaited() == 2; }));
}

// A stranger that joins and never answers: neither listed nor waited for on either machine, nothing
// of it taken, and turned away with everyone else left out when the lobby ends.
TEST_F(SessionTransportTest, ASilentNewcomerIsNeitherListedNorWaitedFor) {
    Host();
    host->SetWelcomeLimit(3600000); // here the lobby ends first
    host->AcceptMessage("Line", TypeInfo<std::string>());
    platform::SessionClient silent;
    ASSERT_EQ(silent.Connect(Here()), platform::kSessionOk);
    std::vector<platform::SessionDesc> found;
    ASSERT_EQ(silent.EnumSessions(DirectPlayIO::ToGuid(kApp), "", &found), platform::kSessionOk);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(silent.Join(DirectPlayIO::ToGuid(kApp), found[0].instance, ""), platform::kSessionOk);
    std::uint32_t silentId = 0;
    ASSERT_EQ(silent.CreatePlayer("Sil", &silentId), platform::kSessionOk);
    // Its frames, whole and valid, are not a response: nothing of them is taken.
    Container<std::string> early("from the silent one");
    std::string frame;
    ASSERT_EQ(EncodeFrame(BusMessage(RegisterMessage("Line")), &early, 3, frame), FrameStatus::kOk);
    const std::string piece = std::string(4, '\0') + frame;
    ASSERT_EQ(silent.Send(piece.data(), piece.size()), platform::kSessionOk);
    // A player that joins later: its program answers the welcome, the silent one never does.
    JoinAt(Here());
    ASSERT_EQ(joiner->Open(), 1);
    ASSERT_TRUE(PumpUntil([&] { return hostWatch.Count(CONNECTION_OPENED) == 2; }));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(hostWatch.notices.back().second.name, "Bob");
    EXPECT_EQ(hostWatch.Count(CONNECTION_OPENED), 2);
    EXPECT_EQ(host->ResponsesAwaited(), 2);
    EXPECT_TRUE(hostWatch.lines.empty());
    EXPECT_FALSE(host->IsTurnedAway(silentId));

    // A request of the host is answered by the joiner alone, and that is enough.
    host->ForwardMessage("Line", TypeInfo<std::string>());
    Container<std::string> asked("asked");
    delete hostWatch.PostNamedAndWait("Line", &asked);
    EXPECT_EQ(joinWatch.lines.size(), 1u);

    // The lobby ends with its two players: the silent one is turned away and its link closed.
    host->AdmitOnly({host->LocalPlayerId(), joiner->LocalPlayerId()});
    joiner->AdmitOnly({host->LocalPlayerId(), joiner->LocalPlayerId()});
    EXPECT_TRUE(host->IsTurnedAway(silentId));
    EXPECT_EQ(host->ResponsesAwaited(), 2);
    EXPECT_EQ(joiner->ResponsesAwaited(), 2);
    bool lost = false;
    for (int i = 0; i < 200 && !lost; ++i) {
        platform::SessionMessage m;
        while (!lost && silent.Receive(&m) == platform::kSessionOk) lost = m.kind == platform::SessionMessageKind::kSessionLost;
        PumpUntil([] { return false; }, 10);
    }
    EXPECT_TRUE(lost);
}

// Silent strangers cannot fill the session's places unseen: the host sends away one that has not
// answered in time, while one that answered stays.
TEST_F(SessionTransportTest, ANewcomerSilentTooLongIsSentAway) {
    Host();
    host->SetWelcomeLimit(300);
    platform::SessionClient silent, answering;
    std::uint32_t silentId = 0, answeringId = 0;
    for (auto [link, id, name] : {std::tuple{&silent, &silentId, "Sil"}, std::tuple{&answering, &answeringId, "Ans"}})
        Newcomer(*link, name, id);
    AnswerWelcome(answering, Pump());
    ASSERT_TRUE(PumpUntil([&] { return hostWatch.Count(CONNECTION_OPENED) == 2; }));
    platform::AdvanceClock(1000);
    auto lost = [this](platform::SessionClient& link) {
        for (int i = 0; i < 200; ++i) {
            platform::SessionMessage m;
            while (link.Receive(&m) == platform::kSessionOk)
                if (m.kind == platform::SessionMessageKind::kSessionLost) return true;
            PumpUntil([] { return false; }, 10);
        }
        return false;
    };
    EXPECT_TRUE(lost(silent));
    EXPECT_FALSE(host->IsTurnedAway(answeringId));
    EXPECT_EQ(host->ResponsesAwaited(), 2);
    EXPECT_EQ(hostWatch.Count(CONNECTION_OPENED), 2); // the host's own and the one that answered
}

// A newcomer that leaves before its time to answer has run out leaves no timer of the host's
// behind (a crowd of them coming and going would leave thousands ticking, each looked over at
// every turn of the host's message loop), while the newcomer still there keeps its time.
TEST_F(SessionTransportTest, ANewcomerThatLeavesUnansweredLeavesNoTimerBehind) {
    Host();
    host->SetWelcomeLimit(3600000);
    platform::SessionClient gone, there;
    std::uint32_t goneId = 0, thereId = 0;
    auto welcomed = [this](platform::SessionClient& link) {
        return PumpUntil([&] {
            platform::SessionMessage m;
            return link.Receive(&m) == platform::kSessionOk && m.kind == platform::SessionMessageKind::kData;
        });
    };
    Newcomer(gone, "Gon", &goneId);
    ASSERT_TRUE(welcomed(gone));
    gone.Close();
    // The hub tells the host of the first one's leaving before it tells of the second one.
    Newcomer(there, "The", &thereId);
    ASSERT_TRUE(welcomed(there));
    EXPECT_FALSE(KillTimer(host->GetWindow(), goneId)) << "the timer of the newcomer that left still ticks";
    EXPECT_TRUE(KillTimer(host->GetWindow(), thereId)) << "the newcomer still there had no time to answer";
}

// Only the answer to the host's own welcome admits a newcomer: one that answers another request
// (a number before or after the welcome's) is sent away and never counted, while one that
// answers the welcome is admitted.
TEST_F(SessionTransportTest, OnlyTheAnswerToTheHostsWelcomeAdmits) {
    Host();
    host->SetWelcomeLimit(3600000);
    for (int offBy : {1, -1, 1000}) {
        SCOPED_TRACE(offBy);
        platform::SessionClient stranger;
        std::uint32_t id = 0;
        Newcomer(stranger, "Str", &id);
        AnswerWelcome(stranger, Pump(), offBy);
        bool lost = false;
        ASSERT_TRUE(PumpUntil([&] {
            platform::SessionMessage m;
            while (!lost && stranger.Receive(&m) == platform::kSessionOk)
                lost = m.kind == platform::SessionMessageKind::kSessionLost;
            return lost;
        })) << "the stranger that answered something else stays";
        EXPECT_TRUE(host->IsTurnedAway(id) || host->ResponsesAwaited() == 1);
        EXPECT_EQ(host->ResponsesAwaited(), 1);
        EXPECT_EQ(hostWatch.Count(CONNECTION_OPENED), 1); // the host's own alone
    }
    platform::SessionClient player;
    std::uint32_t id = 0;
    Newcomer(player, "Ply", &id);
    AnswerWelcome(player, Pump());
    ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 2; }));
    EXPECT_EQ(hostWatch.Count(CONNECTION_OPENED), 2);
}

TEST_F(SessionTransportTest, FaultsShowAClearMessageAndEndTheOpen) {
    // A name that does not resolve: the message, then back to the connection type.
    JoinAt("no-such-host.invalid");
    Cancel();
    EXPECT_EQ(joiner->Open(), 0);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "The host \"no-such-host.invalid\" could not be found.");
    EXPECT_EQ(platform::ShownMessageBox(0).caption, "Communications Error");

    // Nobody at the address: "try again?" answered no, then back to the connection type.
    platform::ClearShownMessageBoxes();
    JoinAt(Here());
    Cancel(); // "No game was found at the destination. Try again?"
    Cancel(); // the connection type
    EXPECT_EQ(joiner->Open(), 0);

    // A host that takes the connection and never says a word: the search gives up, the player
    // is asked whether to try again (answered no) and is back at the connection type.
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &wsa), 0);
    SOCKET silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = inet_addr("127.0.0.1");
    int atLength = sizeof at;
    ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&at), &atLength);
    JoinAt("127.0.0.1:" + std::to_string(ntohs(at.sin_port)));
    std::string asked;
    platform::QueueDialogScript([&asked](HWND d) {
        char caption[64] = {};
        GetWindowTextA(d, caption, sizeof caption);
        asked = caption;
        platform::ClickDlgItem(d, IDCANCEL);
    });
    Cancel(); // the connection type
    EXPECT_EQ(joiner->Open(), 0);
    EXPECT_EQ(asked, "Communications Error");
    closesocket(silent);
    WSACleanup();

    // A port already taken by another program: the host is told and nothing opens.
    platform::ClearShownMessageBoxes();
    platform::SessionHub squatter;
    std::string reason;
    ASSERT_TRUE(squatter.Start(port, &reason, true)) << reason;
    host = std::make_unique<DirectPlayIO>(kApp, "Ann", 1);
    host->AttachToBus(hostBus.get());
    Pick(0);
    Pick(0);
    Enter("Ann's Game");
    EXPECT_EQ(host->Open(), 0);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text.rfind("The game could not be offered: port " + std::to_string(port) +
                                                          " is not free.", 0),
              0u);
}

TEST_F(SessionTransportTest, ASavedIdentityReopensTheSameSession) {
    Host();
    JoinAt(Here());
    ASSERT_EQ(joiner->Open(), 1);
    ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 2; }));
    // An eavesdropper of the first lobby: it knows all that the hub shows anyone.
    platform::SessionClient eavesdropper;
    ASSERT_EQ(eavesdropper.Connect(Here()), platform::kSessionOk);
    std::vector<platform::SessionDesc> seen;
    ASSERT_EQ(eavesdropper.EnumSessions(DirectPlayIO::ToGuid(kApp), "", &seen), platform::kSessionOk);
    ASSERT_EQ(seen.size(), 1u);
    eavesdropper.Close();
    // The game starts: its players are given the game's key, which their saves carry.
    host->SetClosedToNewPlayers(1);
    joiner->SetClosedToNewPlayers(1);
    ASSERT_TRUE(PumpUntil([&] { return host->HasGameKey() && joiner->HasGameKey(); }));
    std::string hostSaved, joinSaved;
    host->Save(hostSaved);
    joiner->Save(joinSaved);
    EXPECT_EQ(hostSaved.substr(16, 16), joinSaved.substr(16, 16));
    EXPECT_NE(hostSaved.substr(16, 16), std::string(reinterpret_cast<const char*>(seen[0].instance.data()), 16));
    ASSERT_EQ(hostSaved.size(), 16u + 16 + 2 + 2 + 2 + 10);
    EXPECT_EQ(joinSaved.size(), 16u + 16 + 2 + 2) << "a joining player's identity ends after the count";
    const platform::SessionGuid old = host->Instance();
    joiner.reset();
    host.reset();
    platform::SessionHub::StopLocalHub();

    host = std::make_unique<DirectPlayIO>(kApp, "Ann", 1);
    host->AttachToBus(hostBus.get());
    ASSERT_EQ(host->Load(hostSaved), 1);
    EXPECT_EQ(host->SessionName(), "Ann's Game");
    joiner = std::make_unique<DirectPlayIO>(kApp, "Bob", 0);
    joiner->AttachToBus(joinBus.get());
    Enter(Here());
    ASSERT_EQ(joiner->Load(joinSaved), 1);
    EXPECT_EQ(joiner->Instance(), host->Instance());
    // Only a player holding the saved game finds the reopened session: not a stranger, nor the
    // eavesdropper with everything the first lobby showed it.
    platform::SessionClient stranger;
    ASSERT_EQ(stranger.Connect(Here()), platform::kSessionOk);
    std::vector<platform::SessionDesc> found;
    ASSERT_EQ(stranger.EnumSessions(DirectPlayIO::ToGuid(kApp), "", &found), platform::kSessionOk);
    EXPECT_TRUE(found.empty());
    for (const platform::SessionGuid& known : {seen[0].instance, old}) {
        const std::string guess = DirectPlayIO::SavedSessionPassword(known);
        ASSERT_EQ(stranger.EnumSessions(DirectPlayIO::ToGuid(kApp), guess, &found), platform::kSessionOk);
        EXPECT_TRUE(found.empty()) << guess;
        EXPECT_NE(stranger.Join(DirectPlayIO::ToGuid(kApp), host->Instance(), guess), platform::kSessionOk);
    }
}

// A joining player reopens a saved game whose session nobody has opened again (its host has not
// reopened it yet): the search finds nothing, the player does not try again, and the load fails
// with no box of its own. A session not found, like the player's own no, is no connection error;
// the player is taken back to the main menu.
TEST_F(SessionTransportTest, ASavedSessionNobodyReopenedFailsTheLoadWithoutABox) {
    Host();
    JoinAt(Here());
    ASSERT_EQ(joiner->Open(), 1);
    ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 2; }));
    std::string joinSaved;
    joiner->Save(joinSaved);
    joiner.reset();
    host.reset();
    platform::SessionHub::StopLocalHub();
    platform::ClearShownMessageBoxes();
    joiner = std::make_unique<DirectPlayIO>(kApp, "Bob", 0);
    joiner->AttachToBus(joinBus.get());
    std::string asked;
    Enter(Here());
    platform::QueueDialogScript([&asked](HWND d) {  // "No game was found at the destination. Try again?"
        char caption[64] = {};
        GetWindowTextA(d, caption, sizeof caption);
        asked = caption;
        platform::ClickDlgItem(d, IDCANCEL);
    });
    EXPECT_EQ(joiner->Load(joinSaved), 0);
    EXPECT_EQ(asked, "Communications Error") << "the player was not asked to try again";
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u)
        << (platform::ShownMessageBoxCount() ? platform::ShownMessageBox(0).text : std::string());
}

// A game saved before its players were given a key (or by an older program) carries the session's
// identity in its place, and still reopens for both.
TEST_F(SessionTransportTest, AnIdentitySavedWithoutAKeyStillReopens) {
    Host();
    JoinAt(Here());
    ASSERT_EQ(joiner->Open(), 1);
    ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 2; }));
    std::string hostSaved, joinSaved;
    host->Save(hostSaved);
    joiner->Save(joinSaved);
    EXPECT_EQ(hostSaved.substr(16, 16), std::string(reinterpret_cast<const char*>(host->Instance().data()), 16));
    joiner.reset();
    host.reset();
    platform::SessionHub::StopLocalHub();
    host = std::make_unique<DirectPlayIO>(kApp, "Ann", 1);
    host->AttachToBus(hostBus.get());
    ASSERT_EQ(host->Load(hostSaved), 1);
    joiner = std::make_unique<DirectPlayIO>(kApp, "Bob", 0);
    joiner->AttachToBus(joinBus.get());
    Enter(Here());
    ASSERT_EQ(joiner->Load(joinSaved), 1);
    EXPECT_EQ(joiner->Instance(), host->Instance());
}

TEST_F(SessionTransportTest, GarbageFromAPlayerIsDroppedAndItsVanishingReported) {
    Host();
    // A player of the session that speaks no frames: it joins as any player does.
    platform::SessionClient raw;
    ASSERT_EQ(raw.Connect(Here()), platform::kSessionOk);
    std::vector<platform::SessionDesc> found;
    ASSERT_EQ(raw.EnumSessions(DirectPlayIO::ToGuid(kApp), "", &found), platform::kSessionOk);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(raw.Join(DirectPlayIO::ToGuid(kApp), found[0].instance, ""), platform::kSessionOk);
    std::uint32_t rawId = 0;
    ASSERT_EQ(raw.CreatePlayer("Raw", &rawId), platform::kSessionOk);
    AnswerWelcome(raw, Pump());
    ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 2; }));
    host->SetClosedToNewPlayers(1); // the game has started with it

    // A good frame of the test's message, to cut and to spoil.
    Container<std::string> good("good");
    std::string frame;
    ASSERT_EQ(EncodeFrame(BusMessage(RegisterMessage("Line")), &good, 7, frame), FrameStatus::kOk);
    Container<std::string> unknown("odd");
    std::string unknownFrame;
    ASSERT_EQ(EncodeFrame(BusMessage(RegisterMessage("NoSuchMessageHere")), &unknown, 8, unknownFrame), FrameStatus::kOk);
    auto send = [&](const std::string& prefix, const std::string& bytes) {
        const std::string m = prefix + bytes;
        ASSERT_EQ(raw.Send(m.data(), m.size()), platform::kSessionOk);
    };
    const std::string zero(4, '\0');
    send(std::string("\x01\x00\x00\x00", 4), frame);        // not a data message of ours
    send(zero, std::string("\xFF\x05\x00garbage", 10));      // a stray start byte and noise
    send(zero, unknownFrame);                               // a name this program does not take
    send(zero, frame);                                      // and then the real thing
    ASSERT_TRUE(PumpUntil([&] { return hostWatch.lines.size() == 1; }));
    EXPECT_EQ(hostWatch.lines[0], "good");
    // A frame cut short, and the player vanishes: the rest is never delivered.
    send(zero, frame.substr(0, frame.size() / 2));
    raw.Close();
    ASSERT_TRUE(PumpUntil([&] { return hostWatch.Count(CONNECTION_CLOSED) == 1; }));
    EXPECT_EQ(static_cast<std::uint32_t>(hostWatch.notices.back().second.value), rawId);
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(hostWatch.lines.size(), 1u);
    EXPECT_EQ(host->ResponsesAwaited(), 1);
}

// The host's request waits for one answer from each player of the game, from that player's own
// link. Two players with clients of their own answer as the case says; Bob, the last one asked,
// answers only after a pause, so that a wait ended by anything else is seen to end before him.
TEST_F(SessionTransportTest, ARequestCountsOneAnswerFromEachPlayerAsked) {
    struct Case {
        const char* name;
        int malAnswers;     // Mal, asked: how many answers it sends
        int newcomer;       // Eve joins while the host waits: 0 not, 1 and answers the welcome
                            // only, 2 and answers the request too (she was not asked)
    };
    const Case cases[] = {
        {"a second answer from one player", 2, 0},
        {"an answer from a player not asked", 1, 2},
        {"a player admitted meanwhile, who was not asked", 1, 1},
        {"answers from all players asked", 1, 0},
    };
    // On the real clock: the newcomer's time to answer (the host's welcome limit) must not run
    // out on a virtual clock that an idle wait moves on while her answer is still on its way.
    platform::UseRealClock();
    struct VirtualAgain {
        ~VirtualAgain() { platform::UseVirtualClock(); }
    } virtualAgain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.reset();
        hostWatch.notices.clear();
        platform::SessionHub::StopLocalHub();
        Host();
        platform::SessionClient mal, bob;
        std::vector<std::uint32_t> ids;
        const auto pumpHere = Pump();
        auto join = [&](platform::SessionClient& link, const char* name) {
            std::vector<platform::SessionDesc> found;
            ASSERT_EQ(link.Connect(Here()), platform::kSessionOk);
            ASSERT_EQ(link.EnumSessions(DirectPlayIO::ToGuid(kApp), "", &found), platform::kSessionOk);
            ASSERT_EQ(found.size(), 1u);
            ASSERT_EQ(link.Join(DirectPlayIO::ToGuid(kApp), found[0].instance, ""), platform::kSessionOk);
            std::uint32_t id = 0;
            ASSERT_EQ(link.CreatePlayer(name, &id), platform::kSessionOk);
            AnswerWelcome(link, pumpHere);
        };
        join(mal, "Mal");
        join(bob, "Bob");
        ASSERT_TRUE(PumpUntil([&] { return host->ResponsesAwaited() == 3; }));
        if (!c.newcomer) host->SetClosedToNewPlayers(1);

        // Waits for the host's request and gives its sequence; 0 when none came.
        auto requestSeen = [](platform::SessionClient& link) -> std::uint32_t {
            for (int i = 0; i < 5000; ++i) {
                platform::SessionMessage m;
                while (link.Receive(&m) == platform::kSessionOk) {
                    if (m.kind != platform::SessionMessageKind::kData || m.bytes.size() < 4) continue;
                    DecodedFrame head;
                    if (DecodeFrame(m.bytes.substr(4), head, false) == FrameStatus::kOk &&
                        head.event.Number() == RegisterMessage("Line"))
                        return head.sequence;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 0;
        };
        auto answer = [](platform::SessionClient& link, std::uint32_t sequence, const char* text) {
            Container<MessageResponse> r(MessageResponse(sequence, new Container<std::string>(text)));
            std::string frame;
            if (EncodeFrame(BusMessage(MESSAGE_RESPONSE), &r, 77, frame) != FrameStatus::kOk) return;
            const std::string piece = std::string(4, '\0') + frame;
            link.Send(piece.data(), piece.size());
        };
        std::atomic<bool> bobAnswered{false}, released{false}, waitOver{false};
        platform::SessionClient eve;
        std::thread peers([&] {
            const std::uint32_t sequence = requestSeen(mal);
            if (sequence && requestSeen(bob) == sequence) {
                if (c.newcomer) join(eve, "Eve");
                if (c.newcomer == 2) answer(eve, sequence, "Eve");
                for (int i = 0; i < c.malAnswers; ++i) answer(mal, sequence, "Mal");
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                bobAnswered = true;
                answer(bob, sequence, "Bob");
            }
            // A wait that missed the answer would never end: the players leave to release it.
            for (int i = 0; i < 3000 && !waitOver; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            released = !waitOver;
            mal.Close();
            bob.Close();
        });
        Container<std::string> asked("asked");
        ContainerBase* result = hostWatch.PostNamedAndWait("Line", &asked);
        waitOver = true;
        const bool endedAfterBob = bobAnswered, endedByLeaving = released;
        peers.join();
        EXPECT_TRUE(endedAfterBob);
        EXPECT_FALSE(endedByLeaving);
        std::string text;
        EXPECT_TRUE(result && ExtractData(result, text));
        EXPECT_EQ(text, "Bob"); // the last answer's, and nobody answered after Bob
        delete result;
        EXPECT_TRUE(ResponseList().empty());
        if (c.newcomer) {
            // Eve was admitted meanwhile: listed on the host, counted from now on.
            EXPECT_TRUE(PumpUntil([&] {
                for (const auto& [event, info] : hostWatch.notices)
                    if (event == CONNECTION_OPENED && info.name == "Eve") return true;
                return false;
            }));
        }
        eve.Close();
    }
}
