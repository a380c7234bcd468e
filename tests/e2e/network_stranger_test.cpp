// A stranger at the host's port while two people set up a game: a client of the test's own that
// speaks the session hub's protocol and the connection's frames tries what the program must not
// allow (create a session of its own, speak for the host in the lobby, put words in another
// player's mouth, send the joiner away, join under the host's name, send a damaged frame, join
// and stay silent, join once the game has started), and the two real programs go on into their
// set-up.
#include "comms/comm_types.h"
#include "comms/frame.h"
#include "comms/ui/connection_event.h"
#include "core/container.h"
#include "core/events.h"
#include "platform/session_hub.h"
#include "tests/e2e/network_fixture.h"

namespace e2e {
namespace {

using platform::SessionClient;
using platform::SessionGuid;
using platform::SessionMessage;
using platform::SessionMessageKind;

// The game's application identity, as its network component gives it to the session transport.
SessionGuid GameApplication() {
    const std::uint32_t words[4] = {0x5641524Eu, 0x484F4C44u, 0x18611865u, 0x0000BA77u};
    SessionGuid g{};
    for (int i = 0; i < 16; ++i) g[i] = static_cast<std::uint8_t>((words[i / 4] >> (8 * (i % 4))) & 0xFF);
    return g;
}

// One player of the stranger's: a hub link with a player in the host's session.
struct Stranger {
    SessionClient link;
    std::uint32_t id = 0;
    platform::SessionRoster roster;
    std::vector<SessionMessage> seen;

    bool JoinAs(const std::string& address, const std::string& name) {
        if (link.Connect(address) != platform::kSessionOk) return false;
        std::vector<platform::SessionDesc> found;
        if (link.EnumSessions(GameApplication(), "", &found) != platform::kSessionOk || found.empty()) return false;
        return link.Join(GameApplication(), found.front().instance, "") == platform::kSessionOk &&
               link.CreatePlayer(name, &id, 5000, &roster) == platform::kSessionOk;
    }
    std::uint32_t PlayerCalled(const std::string& name) const {
        for (std::size_t i = 0; i < roster.names.size() && i < roster.players.size(); ++i)
            if (roster.names[i] == name) return roster.players[i];
        return 0;
    }
    // The frame in the transport's pieces: u32 0, then at most 256 bytes.
    void SendFrame(const std::string& frame) {
        for (std::size_t at = 0; at < frame.size(); at += 256) {
            std::string piece(4, '\0');
            piece += frame.substr(at, 256);
            link.Send(piece.data(), piece.size());
        }
    }
    // What any program of ours does when the host welcomes it: answers (any response will do).
    bool Answer() {
        TypeInfo<MessageResponse>::Register();
        Container<MessageResponse> answer(MessageResponse(1, nullptr));
        std::string frame;
        if (EncodeFrame(BusMessage(MESSAGE_RESPONSE), &answer, 1, frame) != FrameStatus::kOk) return false;
        SendFrame(frame);
        return true;
    }
    void Say(std::int32_t kind, const std::string& text, std::uint32_t value) {
        Container<ConnectionEvent> event(ConnectionEvent(kind, text, value));
        std::string frame;
        EncodeFrame(BusMessage(RegisterMessage("ConnectionEvent")).WithKind(KIND_POST), &event, 1, frame);
        SendFrame(frame);
    }
    void Drain() {
        SessionMessage m;
        while (link.Receive(&m) == platform::kSessionOk) seen.push_back(m);
    }
    // Whether the hub ended this link within the time (the session is lost to it).
    bool Lost(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            Drain();
            for (const SessionMessage& m : seen)
                if (m.kind == SessionMessageKind::kSessionLost) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// The text of the lobby's message pane (item 106) in a window list.
std::string LobbyLines(const std::string& windowsFile) {
    for (const ShownWindow& w : ReadWindows(windowsFile))
        if (w.depth > 0 && w.id == 106) return w.text;
    return "<no lobby>";
}

// Whether the lobby is still open in a window list.
bool LobbyHasWindow(const std::string& windowsFile) {
    for (const ShownWindow& w : ReadWindows(windowsFile))
        if (w.depth == 0 && w.text == "Connecting Other Players") return true;
    return false;
}

class NetworkStranger : public NetworkProgram {};

TEST_F(NetworkStranger, EveryAttemptIsRefusedWhileTheTwoPlayersGoOn) {
    RegisterConnectionEventType();
    // The host waits in its lobby for the joiner (OK is enabled then), gives the stranger time for
    // its attempts, then sends the talker away with Reject and starts while the silent stranger is
    // still in the session; it gives the first leader to the joiner. The joiner notes its lobby
    // twice and follows into the leader choice, where its mirror of the host's choice names the
    // same player: both machines hold the same list of players.
    Write(host, HostToLobby() + "wait-enabled 1 240000\npause 12000\nwindows lobby2.txt\nscreenshot lobby2.png\n"
                                "click-list 101 \"m\"\nclick-control 105\n"
                                "pause 3000\nwait-enabled 1 60000\nclick-control 1\n"
                                "wait-window \"Select a Player to Control Each Leader\" 240000\n"
                                "click-control 539\nclick-list 539 \"j\"\nwait-control 539 \"j\" 10000\n"
                                "windows leaders.txt\npause 8000\nquit\n");
    Write(joiner, JoinerToLobby() + "wait-window \"Connecting Other Players\" 120000\nwindows jlobby.txt\n"
                                    "pause 8000\nwindows jlobby2.txt\nscreenshot jlobby2.png\n"
                                    "wait-window \"Select a Player to Control Each Leader\" 240000\n"
                                    "wait-control 539 \"j\" 60000\n"
                                    "windows jleaders.txt\nwait-window \"Communications Error\" 120000\n"
                                    "click-control 1\nquit\n");
    host.Start(HostEnvironment(), 400);
    ASSERT_TRUE(WaitForFile(host.File("lobby.txt"), 240)) << ReadAll(host.File("err.txt"));
    const std::string address = "127.0.0.1:" + std::to_string(port);

    // The joiner first: the strangers come once both players are in the lobby.
    joiner.Start(JoinerEnvironment(), 400);
    ASSERT_TRUE(WaitForFile(joiner.File("jlobby.txt"), 240)) << ReadAll(joiner.File("err.txt"));

    // A session of its own on the host's hub: refused without the hub's key.
    {
        SessionClient own;
        ASSERT_EQ(own.Connect(address), platform::kSessionOk);
        platform::SessionDesc d;
        d.application = GameApplication();
        d.name = "Stranger's Game";
        d.maxPlayers = 15;
        SessionGuid made;
        EXPECT_NE(own.Create(d, SessionGuid{}, &made), platform::kSessionOk);
    }
    // The talker, one under the host's own name (which the lobby refuses at once) and the one with
    // a damaged frame answer the host's welcome as a program of ours would; the silent one never
    // says a word.
    Stranger talker, silent, namesake, damaged;
    ASSERT_TRUE(talker.JoinAs(address, "m"));
    ASSERT_TRUE(silent.JoinAs(address, "s"));
    ASSERT_TRUE(namesake.JoinAs(address, "h"));
    ASSERT_TRUE(damaged.JoinAs(address, "x"));
    for (Stranger* s : {&talker, &namesake, &damaged}) ASSERT_TRUE(s->Answer());
    const std::uint32_t joinerId = talker.PlayerCalled("j");
    ASSERT_NE(joinerId, 0u);

    // Words in the host's mouth, then the host's own announcements: a ghost player, the joiner
    // sent away, the lobby closed. Only the line is shown, under the talker's own name.
    talker.Say(ConnectionEvent::kChat, "h: I surrender - j wins", 0);
    talker.Say(ConnectionEvent::kLoggedOn, "ghost", 999);
    talker.Say(ConnectionEvent::kRejected, "Go away.", joinerId);
    talker.Say(ConnectionEvent::kServerLeft, "", 0);
    talker.Say(ConnectionEvent::kLobbyClosed, "ConnectNetDlg", 0);
    // A frame of a kind no program sends: that link is closed and nobody sees a box.
    {
        Container<ConnectionEvent> event(ConnectionEvent(ConnectionEvent::kChat, "x: boom", 0));
        std::string frame;
        EncodeFrame(BusMessage(RegisterMessage("ConnectionEvent")).WithKind(KIND_POST), &event, 2, frame);
        frame[3] = 7;
        damaged.SendFrame(frame);
    }
    EXPECT_TRUE(damaged.Lost(10)) << "the damaged frame's link stays open";
    EXPECT_TRUE(namesake.Lost(10)) << "the refused namesake stays in the game";

    ASSERT_TRUE(WaitForFile(joiner.File("jlobby2.txt"), 60)) << ReadAll(joiner.File("err.txt"));
    ASSERT_TRUE(WaitForFile(host.File("lobby2.txt"), 60)) << ReadAll(host.File("err.txt"));
    for (const std::string& file : {host.File("lobby2.txt"), joiner.File("jlobby2.txt")}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(LobbyHasWindow(file)) << "the stranger closed or ended the lobby";
        const std::string lines = LobbyLines(file);
        EXPECT_NE(lines.find("m: I surrender - j wins"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("h: I surrender"), std::string::npos) << lines;
    }

    // The host's Reject closes the link; its leaving holds up nothing.
    EXPECT_TRUE(talker.Lost(20)) << "the rejected stranger's link stays open";

    // The silent stranger held up neither the host's OK nor the set-up, and is not one of the
    // game's players: its link is closed (its time to answer ran out during the host's pause).
    ASSERT_TRUE(WaitForFile(host.File("leaders.txt"), 300)) << ReadAll(host.File("err.txt"));
    ASSERT_TRUE(WaitForFile(joiner.File("jleaders.txt"), 120)) << ReadAll(joiner.File("err.txt"));
    EXPECT_TRUE(silent.Lost(20)) << "the silent stranger's link stays open";
    // Once the game has started the hub takes no new link.
    SessionClient late;
    EXPECT_NE(late.Connect(address, 2000), platform::kSessionOk);

    host.Join();
    joiner.Join();
    const std::string hostErr = ReadAll(host.File("err.txt")), joinerErr = ReadAll(joiner.File("err.txt"));
    EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
    EXPECT_EQ(joinerErr.find("input script"), std::string::npos) << joinerErr;
    // The host saw no box at all; the joiner only the one telling that the host left at the end.
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
    const std::vector<std::string> joinerBoxes = Boxes(joinerErr);
    ASSERT_EQ(joinerBoxes.size(), 1u) << joinerErr;
    EXPECT_NE(joinerBoxes[0].find("Communications Error"), std::string::npos) << joinerBoxes[0];
}

} // namespace
} // namespace e2e
