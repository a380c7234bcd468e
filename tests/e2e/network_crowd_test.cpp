// Crowds of strangers at the real host while a joiner comes: links of the test's own that speak
// the session hub's protocol, from many loopback addresses, hold and churn the places a joiner
// needs on its way in, and the joiner (the real program, or a client of the test's own over a
// slow line) gets in all the same. The host is kept to one core of the machine, the crowd and
// the joiner off it, and its share of that core is noted in 2-s windows from the crowd's start.
#include "tests/e2e/network_strangers.h"

#include <signal.h>

namespace e2e {
namespace {

class NetworkCrowd : public NetworkStranger {
protected:
    // Keeps the host's program to one core and this process (the crowd, the joiner) off it.
    void PinTheHost(int hostPid) {
        const int core = hubcrowd::HostCore();
        ASSERT_TRUE(hubcrowd::PinToCore(hostPid, core)) << "the host could not be kept to core " << core;
        hubcrowd::KeepOffCore(core);
    }
};

// One try of a joiner of the test's own over a slow line, from the players' address, each try a
// new link (as a program that tries again): it lists the host's session, joins it and names its
// player, each step `stepMs` after the last, and answers the host's welcome `stepMs` after it
// came, as the game's transport does. It is in once the host's lobby speaks to it: a newcomer
// hears nothing of the session but the welcome before the host admitted it.
struct SlowTry {
    bool named = false;
    bool in = false;
    std::string why;
};
SlowTry SlowJoin(const std::string& address, const std::string& name, int stepMs) {
    SlowTry t;
    Stranger s;
    auto step = [stepMs] { std::this_thread::sleep_for(std::chrono::milliseconds(stepMs)); };
    std::vector<platform::SessionDesc> found;
    if (s.link.Connect(address, 3000) != platform::kSessionOk) return {false, false, "no game found"};
    step();
    if (s.link.EnumSessions(GameApplication(), "", &found, 3000) != platform::kSessionOk || found.empty())
        return {false, false, "no game found"};
    step();
    if (s.link.Join(GameApplication(), found.front().instance, "") != platform::kSessionOk)
        return {false, false, "no game found"};
    step();
    const platform::SessionResult p = s.link.CreatePlayer(name, &s.id, 5000, &s.roster);
    if (p != platform::kSessionOk) return {false, false, p == platform::kSessionCantAddPlayer ? "full" : "lost"};
    t.named = true;
    if (!s.Answer(0, stepMs)) return {true, false, "no welcome"};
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

// A slow crowd at the real host: 64 addresses that give the hub's challenge back open some five
// links a second in all, below every rule of floods, each link sitting silent, listing or joining
// with no name, so that the places of links with no name change hands every second or two. A
// joiner over a slow line (each step 50 ms late) comes ten times from the players' address and is
// admitted by the host nine times at least; the host's lobby listed it (OK enabled), and the host
// showed no box.
TEST_F(NetworkCrowd, AJoinerOverASlowLineGetsInThroughASlowCrowd) {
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
    ASSERT_NO_FATAL_FAILURE(PinTheHost(hostPid));
    const SessionGuid instance = ListedSession(Address());
    ASSERT_NE(instance, SessionGuid{});
    hubcrowd::Shape slow;
    slow.addresses = 64;
    slow.churn = true;
    slow.rate = 5;
    slow.held = 2;
    slow.answers = true;
    hubcrowd::CoreWindows windows(hostPid);
    const auto start = Clock::now();
    int named = 0, in = 0;
    long made = 0;
    std::string why;
    {
        hubcrowd::Crowd crowd(static_cast<std::uint16_t>(port), GameApplication(), instance, "", slow);
        // Every place of links with no name is the crowd's before the first try.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        for (int t = 0; t < 10; ++t) {
            const SlowTry j = SlowJoin(Address(), "s" + std::to_string(t), 50);
            named += j.named;
            in += j.in;
            if (!j.in) why += j.why + "; ";
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        made = crowd.made;
    }
    windows.Stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("[strangers] a slow crowd made %ld links in %.1f s; the slow joiner was named %d and admitted %d times "
                "of 10; the host's share of its core in 2-s windows: %s %%\n",
                made, seconds, named, in, windows.Text(100).c_str());
    // Once the host noted its lobby (or did not in a minute), its error output is read and it
    // is ended.
    const bool listed = WaitForFile(host.File("lobby1.txt"), in > 0 ? 60 : 1);
    const std::string hostErr = ReadAll(host.File("err.txt"));
    ::kill(hostPid, SIGKILL);
    ender.pid = 0;
    host.Join();
    EXPECT_GE(named, 9) << why;
    EXPECT_GE(in, 9) << why;
    EXPECT_GE(made, static_cast<long>(4 * seconds)) << "the crowd did not keep its pace";
    EXPECT_TRUE(listed && LobbyMayStart(host.File("lobby1.txt"))) << "the host's lobby listed no joiner\n" << hostErr;
    EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
}

// Both crowds of the hub's strangers at once, from 64 addresses each: named links that list,
// join and create a player and never answer the host's welcome, two of each address, back as soon
// as they are closed; and links with no name, as many as the test's threads can open. The real
// joiner, coming on its own, gets into the lobby on its first try: the host's lobby lists it (OK
// enabled), its own lobby is open, and it saw no box on the way ("Sorry, this game is full.",
// "No game was found at the destination. Try again?"); the one box it sees tells that the host
// ended. The host's processor time and memory under the crowds are noted, and the join's time.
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
    named.threads = 2;
    nameless.addresses = 64;
    nameless.churn = true;
    nameless.threads = 3;
    ASSERT_NO_FATAL_FAILURE(PinTheHost(hostPid));
    const Usage before = UsageOf(hostPid);
    const auto start = Clock::now();
    long peakRss = before.rssKiB, made = 0;
    hubcrowd::CoreWindows windows(hostPid);
    {
        hubcrowd::Crowd first(static_cast<std::uint16_t>(port), GameApplication(), instance, "", named);
        hubcrowd::Crowd second(static_cast<std::uint16_t>(port), GameApplication(), instance, "", nameless);
        // The crowds have taken every place before the joiner comes.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        joiner.Start(JoinerEnvironment(), 300);
        while (!fs::exists(host.File("lobby1.txt")) && Clock::now() - start < std::chrono::seconds(150)) {
            peakRss = std::max(peakRss, UsageOf(hostPid).rssKiB);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        made = first.made + second.made;
    }
    windows.Stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Report("both crowds from 64 addresses while J arrives", before, UsageOf(hostPid), seconds);
    std::printf("[strangers] the crowds made %ld links in %.1f s (%.0f a second); the host's peak RSS %ld KiB; its share "
                "of its core in 2-s windows: %s %%\n",
                made, seconds, made / seconds, peakRss, windows.Text(100).c_str());
    ASSERT_TRUE(fs::exists(host.File("lobby1.txt"))) << "the joiner is not listed\n" << ReadAll(joiner.File("err.txt"));
    EXPECT_TRUE(LobbyMayStart(host.File("lobby1.txt"))) << "the joiner is not listed";
    ASSERT_TRUE(WaitForFile(joiner.File("jlobby.txt"), 60)) << ReadAll(joiner.File("err.txt"));
    EXPECT_TRUE(LobbyHasWindow(joiner.File("jlobby.txt")));
    const auto joined = fs::last_write_time(joiner.File("jlobby.txt")) - fs::last_write_time(joiner.File("locate.txt"));
    const auto listed = fs::last_write_time(host.File("lobby1.txt")) - fs::last_write_time(joiner.File("locate.txt"));
    std::printf("[strangers] the joiner was in its lobby %.2f s, and listed by the host %.2f s, after it answered the "
                "host's address\n",
                std::chrono::duration<double>(joined).count(), std::chrono::duration<double>(listed).count());
    host.Join();
    joiner.Join();
    ExpectOnlyTheHostsEndBoxed(host, joiner);
}
// Crowds that give the hub's challenge back, each at a host of its own from the crowd's first
// second, from 64 addresses: named links that never answer the host's welcome, or answer it
// wrongly, two of each address, back as soon as they are closed; links with no name as fast as
// three threads open them. A joiner of the test's own that answers at once comes ten times and
// is admitted nine times at least. Then, beyond what the hub holds against, the same crowds with
// every link from a fresh address: their joins are noted, not held to. The host's share of its
// core in each 2-s window of the crowd's first ten seconds is noted for every crowd.
TEST_F(NetworkCrowd, AJoinerGetsInThroughCrowdsThatAnswerFromTheirFirstSecond) {
    RegisterConnectionEventType();
    struct Case {
        const char* what;
        hubcrowd::Shape shape;
        bool held; // whether nine joins of ten are held to
    };
    auto answering = [](bool named, bool wrongly, bool churn, bool fresh) {
        hubcrowd::Shape s;
        s.named = named;
        s.wrongAnswer = wrongly;
        s.answers = true;
        s.addresses = fresh ? 1 : 64;
        s.fresh = fresh;
        s.churn = churn;
        s.held = 2;
        s.threads = churn ? 3 : 2;
        return s;
    };
    const Case cases[] = {
        {"named, never answering the welcome", answering(true, false, false, false), true},
        {"named, answering the welcome wrongly", answering(true, true, false, false), true},
        {"with no name, as fast as they come", answering(false, false, true, false), true},
        {"named, each link from a fresh address", answering(true, false, true, true), false},
        {"with no name, each link from a fresh address", answering(false, false, true, true), false},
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
        ASSERT_NO_FATAL_FAILURE(PinTheHost(hostPid));
        const SessionGuid instance = ListedSession(Address());
        ASSERT_NE(instance, SessionGuid{});
        int in = 0;
        long made = 0;
        std::string why;
        hubcrowd::CoreWindows windows(hostPid);
        const auto start = Clock::now();
        {
            hubcrowd::Crowd crowd(static_cast<std::uint16_t>(port), GameApplication(), instance, "", c.shape);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (int t = 0; t < 10; ++t) {
                const SlowTry j = SlowJoin(Address(), "s" + std::to_string(t), 0);
                in += j.in;
                if (!j.in) why += j.why + "; ";
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            std::this_thread::sleep_until(start + std::chrono::seconds(10));
            made = crowd.made;
        }
        windows.Stop();
        const std::string hostErr = ReadAll(host.File("err.txt"));
        std::printf("[strangers] %s: %ld links in the first 10 s; the joiner admitted %d times of 10 (%s); the host's "
                    "share of its core in 2-s windows: %s %%\n",
                    c.what, made, in, why.c_str(), windows.Text(5).c_str());
        EXPECT_GT(made, 200) << "the crowd was not there";
        if (c.held) {
            EXPECT_GE(in, 9) << why;
        }
        EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
        EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
    }
}

} // namespace
} // namespace e2e
