// Crowds of strangers at the real host while a joiner comes: links of the test's own that speak
// the session hub's protocol, from many loopback addresses, hold and churn the places a joiner
// needs on its way in, and the joiner (the real program, or a client of the test's own) gets in
// all the same. Every crowd is driven by steps, each link taken by the hub before the next: where
// the joiner is the test's own, so many links between each two steps of the joiner; where it is
// the real program, one link after another until the host lists it. What the host sees is then
// the same on a machine however busy.
#include "tests/e2e/network_strangers.h"

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace e2e {
namespace {

class NetworkCrowd : public NetworkStranger {};

// One try of a joiner of the test's own, from the players' address, each try a new link (as a
// program that tries again): it lists the host's session, joins it, names its player and answers
// the host's welcome as the game's transport does, with `between` done between each two of its
// steps. It is in once the host's lobby speaks to it: a newcomer hears nothing of the session but
// the welcome before the host admitted it.
struct SteppedTry {
    bool named = false;
    bool in = false;
    std::string why;
};
SteppedTry JoinBySteps(const std::string& address, const std::string& name, const std::function<void()>& between) {
    SteppedTry t;
    Stranger s;
    std::vector<platform::SessionDesc> found;
    if (s.link.Connect(address, 5000) != platform::kSessionOk) return {false, false, "no game found"};
    between();
    if (s.link.EnumSessions(GameApplication(), "", &found, 5000) != platform::kSessionOk || found.empty())
        return {false, false, "no game found"};
    between();
    if (s.link.Join(GameApplication(), found.front().instance, "", 5000) != platform::kSessionOk)
        return {false, false, "no game found"};
    between();
    const platform::SessionResult p = s.link.CreatePlayer(name, &s.id, 5000, &s.roster);
    if (p != platform::kSessionOk) return {false, false, p == platform::kSessionCantAddPlayer ? "full" : "lost"};
    t.named = true;
    if (!s.Answer(0, 0, between)) return {true, false, "no welcome"};
    for (int i = 0; i < 10000; ++i) {
        SessionMessage m;
        if (s.link.Receive(&m) != platform::kSessionOk) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (m.kind == SessionMessageKind::kData) return {true, true, ""};
        if (m.kind == SessionMessageKind::kSessionLost || m.kind == SessionMessageKind::kRemoved)
            return {true, false, "turned away"};
    }
    return {true, false, "not admitted"};
}

// A slow crowd at the real host: 64 addresses that give the hub's challenge back, each link
// sitting silent, listing or joining with no name, one link between each two steps of a joiner
// of the test's own (a joiner over a slow line, 50 ms a step, through a crowd of 20 links a
// second), after the crowd took every place of links with no name. The joiner comes ten times
// from the players' address and is named and admitted by the host each time; the host's lobby
// listed it (OK enabled), and the host showed no box.
TEST_F(NetworkCrowd, AJoinerGetsInThroughASlowCrowdCountedInLinksBetweenItsSteps) {
    RegisterConnectionEventType();
    Write(host, HostToLobby() + "wait-enabled 1 600000\nwindows lobby1.txt\nscreenshot hlobby1.png\npause 900000\nquit\n");
    const int hostPid = StartHostToLobby(1200);
    ASSERT_GT(hostPid, 0);
    // The host waits in its lobby for good: it is ended here, however the case ends.
    struct Ender {
        int pid;
        ~Ender() {
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    } ender{hostPid};
    const SessionGuid instance = ListedSession(Address());
    ASSERT_NE(instance, SessionGuid{});
    hubcrowd::Shape slow;
    slow.addresses = 64;
    slow.held = 2;
    slow.answers = true;
    int named = 0, in = 0;
    std::string why;
    hubcrowd::SteppedCrowd crowd(static_cast<std::uint16_t>(port), GameApplication(), instance, slow);
    EXPECT_EQ(crowd.Step(16), 16) << "the crowd did not take the places of links with no name";
    for (int t = 0; t < 10; ++t) {
        const SteppedTry j = JoinBySteps(Address(), "s" + std::to_string(t), [&] { crowd.Step(1); });
        named += j.named;
        in += j.in;
        if (!j.in) why += j.why + "; ";
    }
    std::printf("[strangers] a slow crowd made %ld links, %ld of them taken; the joiner was named %d and admitted %d "
                "times of 10\n",
                crowd.made, crowd.taken, named, in);
    // Once the host noted its lobby (or did not in a minute), its error output is read and it
    // is ended.
    const bool listed = WaitForFile(host.File("lobby1.txt"), in > 0 ? 60 : 1);
    const std::string hostErr = ReadAll(host.File("err.txt"));
    ::kill(hostPid, SIGKILL);
    ender.pid = 0;
    host.Join();
    EXPECT_EQ(named, 10) << why;
    EXPECT_EQ(in, 10) << why;
    EXPECT_EQ(crowd.taken, crowd.made) << "a link of the crowd was not taken";
    EXPECT_TRUE(listed && LobbyMayStart(host.File("lobby1.txt"))) << "the host's lobby listed no joiner\n" << hostErr;
    EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
}

// Both crowds of the hub's strangers at once, from 64 addresses each, driven by steps: named
// links that list, join and create a player, two of each address, and links with no name, none
// of them giving the hub's challenge back; each crowd on a thread of its own makes one link after
// another, each taken by the hub (its challenge sent) before the next, from before the joiner
// comes until the host lists it. The crowds keep the hub busy at the pace it takes links, never
// faster, so that what is held to is the same on a machine however busy. The real joiner, coming
// on its own, gets into the lobby on its first try: the host's lobby lists it (OK enabled), its
// own lobby is open, and it saw no box on the way ("Sorry, this game is full.", "No game was
// found at the destination. Try again?"); the one box it sees tells that the host ended. (What a
// crowd at the machine's own pace costs the host is measured by tools/hubcrowd.)
TEST_F(NetworkCrowd, AJoinerGetsInOnItsFirstTryThroughBothCrowds) {
    Write(host, HostToLobby() + "wait-enabled 1 240000\nwindows lobby1.txt\nscreenshot hlobby1.png\npause 4000\nquit\n");
    Write(joiner, JoinerToLobby(true, "windows locate.txt\n") +
                      "wait-window \"Connecting Other Players\" 120000\nwindows jlobby.txt\n"
                      "pause 1500\nscreenshot jlobby.png\n"
                      "wait-window \"Network Communications\" 120000\nclick-control 1\n"
                      "wait-control 103 \"&Multiplayer\" 60000\nquit\n");
    const int hostPid = StartHostToLobby(300);
    ASSERT_GT(hostPid, 0);
    const SessionGuid instance = ListedSession(Address());
    ASSERT_NE(instance, SessionGuid{});
    hubcrowd::Shape named, nameless;
    named.named = true;
    named.addresses = 64;
    named.held = 2;
    nameless.addresses = 64;
    nameless.held = 2;
    hubcrowd::SteppedCrowd first(static_cast<std::uint16_t>(port), GameApplication(), instance, named);
    hubcrowd::SteppedCrowd second(static_cast<std::uint16_t>(port), GameApplication(), instance, nameless);
    // Every address of each crowd has its links open before the joiner comes.
    EXPECT_EQ(first.Step(128), 128);
    EXPECT_EQ(second.Step(128), 128);
    const long before = first.made + second.made;
    {
        std::atomic<bool> listed{false};
        auto work = [&listed](hubcrowd::SteppedCrowd& crowd) {
            while (!listed) crowd.Step(1);
        };
        std::thread a(work, std::ref(first)), b(work, std::ref(second));
        joiner.Start(JoinerEnvironment(), 300);
        // Only a joiner that never comes is given up on.
        listed = WaitForFile(host.File("lobby1.txt"), 150);
        listed = true;
        a.join();
        b.join();
    }
    // (While the joiner comes, an address of the crowds may open links often enough that the hub
    // closes its new ones at once, before its challenge: those are counted as made, not taken.)
    std::printf("[strangers] the crowds made %ld links before the joiner came and %ld while it came, %ld of them "
                "challenged by the hub\n",
                before, first.made + second.made - before, first.taken + second.taken - before);
    ASSERT_TRUE(fs::exists(host.File("lobby1.txt"))) << "the joiner is not listed\n" << ReadAll(joiner.File("err.txt"));
    EXPECT_TRUE(LobbyMayStart(host.File("lobby1.txt"))) << "the joiner is not listed";
    ASSERT_TRUE(WaitForFile(joiner.File("jlobby.txt"), 60)) << ReadAll(joiner.File("err.txt"));
    EXPECT_TRUE(LobbyHasWindow(joiner.File("jlobby.txt")));
    host.Join();
    joiner.Join();
    ExpectOnlyTheHostsEndBoxed(host, joiner);
}
// Crowds that give the hub's challenge back, each at a host of its own from the crowd's first
// link, from 64 addresses: named links that never answer the host's welcome, or answer it
// wrongly, two held by each address; links with no name. Each takes the places of strangers,
// then makes two links between each two steps of a joiner of the test's own that answers at
// once, which comes ten times and is admitted each time. Then, beyond what the hub holds
// against, the same crowds with every link from a fresh address: their joins are noted, not
// held to.
TEST_F(NetworkCrowd, AJoinerGetsInThroughCrowdsThatAnswerCountedInLinksBetweenItsSteps) {
    RegisterConnectionEventType();
    struct Case {
        const char* what;
        hubcrowd::Shape shape;
        bool held; // whether every join is held to
    };
    auto answering = [](bool named, bool wrongly, bool fresh) {
        hubcrowd::Shape s;
        s.named = named;
        s.wrongAnswer = wrongly;
        s.answers = true;
        s.addresses = fresh ? 1 : 64;
        s.fresh = fresh;
        s.held = 2;
        return s;
    };
    const Case cases[] = {
        {"named, never answering the welcome", answering(true, false, false), true},
        {"named, answering the welcome wrongly", answering(true, true, false), true},
        {"with no name", answering(false, false, false), true},
        {"named, each link from a fresh address", answering(true, false, true), false},
        {"with no name, each link from a fresh address", answering(false, false, true), false},
    };
    const std::string script = HostToLobby() + "pause 900000\nquit\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(host, script);
        // The lobby noted by the host before is not this host's.
        std::error_code gone;
        fs::remove(host.File("lobby.txt"), gone);
        const int hostPid = StartHostToLobby(1200);
        ASSERT_GT(hostPid, 0);
        struct Ender {
            Machine& host;
            int pid;
            ~Ender() {
                if (pid > 0) ::kill(pid, SIGKILL);
                host.Join();
            }
        } ender{host, hostPid};
        const SessionGuid instance = ListedSession(Address());
        ASSERT_NE(instance, SessionGuid{});
        int in = 0;
        std::string why;
        hubcrowd::SteppedCrowd crowd(static_cast<std::uint16_t>(port), GameApplication(), instance, c.shape);
        crowd.Step(32);
        for (int t = 0; t < 10; ++t) {
            const SteppedTry j = JoinBySteps(Address(), "s" + std::to_string(t), [&] { crowd.Step(2); });
            in += j.in;
            if (!j.in) why += j.why + "; ";
        }
        const std::string hostErr = ReadAll(host.File("err.txt"));
        std::printf("[strangers] %s: %ld links, %ld of them taken; the joiner admitted %d times of 10 (%s)\n", c.what,
                    crowd.made, crowd.taken, in, why.c_str());
        if (c.held) {
            EXPECT_EQ(in, 10) << why;
            EXPECT_EQ(crowd.taken, crowd.made) << "a link of the crowd was not taken";
        }
        EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
        EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
    }
}

} // namespace
} // namespace e2e
