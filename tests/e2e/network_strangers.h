#pragma once
// What the network cases with strangers share: the game's application identity, a stranger of
// the test's own (a client that speaks the hub's protocol and the connection's frames, and
// answers the host's welcome as a program of ours does), what a window list shows of the lobby,
// the host's process and its usage, and the fixture that starts the host to its lobby.
#include "comms/comm_types.h"
#include "comms/frame.h"
#include "comms/ui/connection_event.h"
#include "core/container.h"
#include "core/events.h"
#include "platform/session_hub.h"
#include "tests/comms/hub_crowd.h"
#include "tests/e2e/network_fixture.h"

#include <dirent.h>

#include <functional>

namespace e2e {

using platform::SessionClient;
using platform::SessionGuid;
using platform::SessionMessage;
using platform::SessionMessageKind;

// The game's application identity, as its network component gives it to the session transport.
inline SessionGuid GameApplication() {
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

    // Each stranger comes from a loopback address of its own (127.0.0.10 onwards), as from
    // another machine: the host's Reject keeps its address out, not the real joiner's.
    bool JoinAs(const std::string& address, const std::string& name) {
        static int strangers = 0;
        link.SetLocalAddress("127.0.0." + std::to_string(10 + strangers++ % 200));
        if (link.Connect(address) != platform::kSessionOk) return false;
        std::vector<platform::SessionDesc> found;
        if (link.EnumSessions(GameApplication(), "", &found) != platform::kSessionOk || found.empty()) return false;
        return link.Join(GameApplication(), found.front().instance, "") == platform::kSessionOk &&
               link.CreatePlayer(name, &id, 5000, &roster) == platform::kSessionOk;
    }
    // A player of the session by name: the host from the roster, the others once the hub has
    // told this link of them (after the host admitted it).
    std::uint32_t PlayerCalled(const std::string& name, int seconds = 10) {
        for (std::size_t i = 0; i < roster.names.size() && i < roster.players.size(); ++i)
            if (roster.names[i] == name) return roster.players[i];
        for (int i = 0; i < seconds * 20; ++i) {
            Drain();
            for (const SessionMessage& m : seen)
                if (m.kind == SessionMessageKind::kPlayerJoined && m.name == name) return m.player;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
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
    // The answer to the host's welcome, as a program of ours gives it: the response to that
    // request, by its number, `lateMs` after the welcome came (a slow line's time), and after
    // `between` (what a test has happen meanwhile). `offBy` answers another request instead.
    bool Answer(int offBy = 0, int lateMs = 0, const std::function<void()>& between = nullptr) {
        TypeInfo<MessageResponse>::Register();
        std::uint32_t sequence = 0;
        bool welcomed = false; // (a welcome's number may be 0)
        for (int i = 0; i < 20000 && !welcomed; ++i) {
            SessionMessage m;
            if (link.Receive(&m) != platform::kSessionOk) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            seen.push_back(m);
            DecodedFrame head;
            if (m.kind == SessionMessageKind::kData && m.bytes.size() > 4 &&
                DecodeFrame(m.bytes.substr(4), head, false) == FrameStatus::kOk && head.haveSequence) {
                sequence = head.sequence;
                welcomed = true;
            }
        }
        if (!welcomed) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
        if (between) between();
        Container<MessageResponse> answer(MessageResponse(sequence + static_cast<std::uint32_t>(offBy), nullptr));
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
inline std::string LobbyLines(const std::string& windowsFile) {
    for (const ShownWindow& w : ReadWindows(windowsFile))
        if (w.depth > 0 && w.id == 106) return w.text;
    return "<no lobby>";
}

// Whether the lobby is still open in a window list.
inline bool LobbyHasWindow(const std::string& windowsFile) {
    for (const ShownWindow& w : ReadWindows(windowsFile))
        if (w.depth == 0 && w.text == "Connecting Other Players") return true;
    return false;
}


// The program a machine of this test runs: the process whose working directory is the machine's.
inline int ProgramOf(const Machine& m) {
    const std::string wanted = fs::weakly_canonical(m.dir).string();
    for (int tries = 0; tries < 600; ++tries) {
        if (DIR* d = ::opendir("/proc")) {
            while (dirent* e = ::readdir(d)) {
                const int pid = std::atoi(e->d_name);
                if (pid <= 0) continue;
                const std::string proc = "/proc/" + std::string(e->d_name);
                std::error_code ec;
                if (fs::read_symlink(proc + "/cwd", ec).string() != wanted || ec) continue;
                std::string comm = ReadAll(proc + "/comm");
                if (comm.rfind("varnhold", 0) == 0) {
                    ::closedir(d);
                    return pid;
                }
            }
            ::closedir(d);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// The host's resident memory (KiB) and processor time (ms), as the crowd tool reads them.
using Usage = hubcrowd::ProcessUsage;
using hubcrowd::UsageOf;

// A line of the figures the closing note quotes, on the test's output.
inline void Report(const char* phase, const Usage& before, const Usage& after, double seconds) {
    std::printf("[host usage] %s: RSS %ld -> %ld KiB, CPU %ld ms in %.1f s\n", phase, before.rssKiB, after.rssKiB,
                after.cpuMs - before.cpuMs, seconds);
}

// Whether the program's error output notes a box of that caption whose text is the given one
// (the headless backend notes each box it shows).
inline bool BoxSays(const std::string& errFile, const std::string& caption, const std::string& text) {
    for (const std::string& box : Boxes(ReadAll(errFile)))
        if (box.find(caption + ": " + text) != std::string::npos) return true;
    return false;
}
// Both programs ran their scripts through, the joiner ended well, the host saw no box and the
// joiner only the one telling that the host ended its lobby.
inline void ExpectOnlyTheHostsEndBoxed(const Machine& host, const Machine& joiner) {
    const std::string hostErr = ReadAll(host.File("err.txt")), joinerErr = ReadAll(joiner.File("err.txt"));
    EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
    EXPECT_EQ(joinerErr.find("input script"), std::string::npos) << joinerErr;
    EXPECT_EQ(joiner.status, 0) << joinerErr;
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
    ASSERT_EQ(Boxes(joinerErr).size(), 1u) << joinerErr;
    EXPECT_TRUE(BoxSays(joiner.File("err.txt"), "Network Communications", "Your connection has been lost.")) << joinerErr;
}

// The session a stranger finds at the host's port (the first listed).
inline SessionGuid ListedSession(const std::string& address) {
    SessionClient c;
    std::vector<platform::SessionDesc> found;
    if (c.Connect(address) != platform::kSessionOk || c.EnumSessions(GameApplication(), "", &found) != platform::kSessionOk ||
        found.empty())
        return SessionGuid{};
    return found.front().instance;
}

// Whether a window list shows a window of that caption.
inline bool Shows(const std::string& windowsFile, const std::string& caption) {
    for (const ShownWindow& w : ReadWindows(windowsFile))
        if (w.depth == 0 && w.text == caption) return true;
    return false;
}

// Whether the lobby's OK (item 1) is enabled in a window list: the host may start, so the
// joiner is listed.
inline bool LobbyMayStart(const std::string& windowsFile) {
    bool inLobby = false;
    for (const ShownWindow& w : ReadWindows(windowsFile)) {
        if (w.depth == 0) inLobby = w.text == "Connecting Other Players";
        else if (inLobby && w.id == 1) return w.enabled;
    }
    return false;
}

class NetworkStranger : public NetworkProgram {
protected:
    // Starts the host and waits until its lobby is open; the host's process (0 when its lobby
    // never opened or the process is not found).
    int StartHostToLobby(int timeoutSeconds) {
        host.Start(HostEnvironment(), timeoutSeconds);
        if (!WaitForFile(host.File("lobby.txt"), 240)) {
            ADD_FAILURE() << ReadAll(host.File("err.txt"));
            return 0;
        }
        return ProgramOf(host);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    // The joiner's attempt `n` from the main menu: the way into the host's lobby, the lobby (where
    // it opens) noted as jlobbyN, the box that turns the player away (within `boxMs`) noted and
    // dismissed, and the main menu back, noted as jmenuN.
    static std::string TurnedAway(int n, bool lobbyOpens, int boxMs) {
        const std::string k = std::to_string(n);
        std::string s = JoinerToLobby(false);
        if (lobbyOpens) s += "wait-window \"Connecting Other Players\" 120000\nwindows jlobby" + k + ".txt\n";
        return s + "wait-window \"Network Communications\" " + std::to_string(boxMs) + "\nwindows jbox" + k + ".txt\nscreenshot jbox" + k +
               ".png\nclick-control 1\nwait-control 103 \"&Multiplayer\" 60000\nwindows jmenu" + k + ".txt\n";
    }
};

} // namespace e2e
