// A session hub that stops with its host's game: what the host had sent, and its leaving, still
// reach the players before their links close, and a player that does not read holds the stop
// only within the hub's bounds. The hub is held still by its own clocks while the host speaks,
// so that nothing of it is passed on before the stop, and the stop's waits are judged by the
// hub's clock and by counts, never by the machine's time.
#include "platform/session_hub.h"
#include "tests/comms/hub_links.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace platform;
using namespace hubtest;

namespace {

// How long a test waits for something that either comes at once or never: only a hung case is
// stopped by it; nothing is judged by it.
constexpr auto kHangGuard = std::chrono::seconds(60);

// The clock the hub paces its taking of links by (SessionHub::SetPaceClock), which the hub reads
// first thing in each turn: once held, the hub's next turn waits inside it, before it has looked
// at any link, until the test lets it go.
class GateClock {
public:
    std::function<std::int64_t()> Reader() {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex);
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [this] { return !held; });
            --waiting;
            return ms;
        };
    }
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    // Whether the hub's thread waits in the clock now.
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kHangGuard, [this] { return waiting > 0; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int waiting = 0;
    std::int64_t ms = 1000000;
};

// The hub's Stop, on a thread of its own, so that the test may look on while it waits.
class Stopper {
public:
    explicit Stopper(SessionHub& hub) : done(std::async(std::launch::async, [&hub] { hub.Stop(); })) {}
    bool Returned(std::chrono::milliseconds within = std::chrono::milliseconds(0)) {
        return done.wait_for(within) == std::future_status::ready;
    }

private:
    std::future<void> done;
};

// Everything a raw link is sent until the hub closes it: false when the link did not end.
bool ReadToTheEnd(RawLink& link) {
    char piece[65536];
    for (;;) {
        const ssize_t n = ::recv(link.fd, piece, sizeof piece, 0);
        if (n == 0) break;
        if (n < 0) return false;
        link.buffer.append(piece, static_cast<std::size_t>(n));
    }
    std::uint8_t kind;
    std::string body;
    bool have = true;
    while (session_wire::NextMessage(link.buffer, &kind, &body, &have) && have) link.got.emplace_back(kind, body);
    return true;
}

// Whether a condition came about before the guard ran out (the guard only stops a hung case).
template <class Condition>
bool Eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Frame(int i) { return "frame " + std::to_string(i) + std::string(200, '.'); }

// A session's host and a joining player admitted to it, the player a raw link of the test's own
// (it shows what the hub itself sends, not what a client makes of the link's end). The hub's
// clocks are the test's: the rules' clock stands still until moved on, the pacing clock holds
// the hub when asked.
struct Game {
    HandClock clock;
    GateClock pace;
    SessionHub hub;
    SessionClient host;
    SessionGuid instance{};
    std::uint32_t hostId = 0;
    std::unique_ptr<RawLink> joiner;
    ~Game() {
        // Whatever became of the case, the hub is let go and its stop given its time.
        pace.Release();
        clock.Advance(1 << 30);
        hub.Stop();
    }
};

// A raw link that joins the host's session under `name`, admitted by the host.
void Admitted(Game& g, std::unique_ptr<RawLink>& link, const std::string& name, int receiveBuffer = 0) {
    link = std::make_unique<RawLink>(g.hub.Port(), receiveBuffer);
    ASSERT_TRUE(link->Put(session_wire::kJoin, GuidBytes(kApp) + GuidBytes(g.instance) + Text16("")));
    ASSERT_TRUE(link->Put(session_wire::kCreatePlayer, Text16(name)));
    ASSERT_TRUE(link->ReadUntil(session_wire::kPlayer));
    link->got.clear();
    SessionMessage m;
    ASSERT_TRUE(Next(g.host, &m));
    ASSERT_EQ(m.kind, SessionMessageKind::kPlayerJoined);
    ASSERT_EQ(g.host.AdmitPlayer(m.player), kSessionOk);
}

void Open(Game& g, const SessionHubLimits& limits = SessionHubLimits()) {
    g.hub.SetLimits(limits);
    g.hub.SetClock(g.clock.Reader());
    g.hub.SetPaceClock(g.pace.Reader());
    std::string reason;
    ASSERT_TRUE(g.hub.Start(0, &reason, true)) << reason;
    const std::string address = "127.0.0.1:" + std::to_string(g.hub.Port());
    ASSERT_NO_FATAL_FAILURE(OpenAsHost(g.host, address, g.hub.HostKey(), "Ann's Game", "Ann", &g.instance, &g.hostId));
    ASSERT_NO_FATAL_FAILURE(Admitted(g, g.joiner, "Bob"));
}

} // namespace

// The host says its last words (as its lobby's Cancel says that the server leaves) and its hub
// stops before it has taken any of them: the joining player gets every one of them in order, then
// the notice that the host's player left, then the link's end; never the end alone, which its
// program could only show as a lost connection. Whether the host's program closed its own link
// first (the game's way out) or not (a program that ends), the hub tells of the host's leaving.
TEST(SessionHubStop, WhatTheHostSentBeforeTheStopReachesThePlayersThenItsLeaving) {
    for (const bool hostClosesFirst : {true, false}) {
        SCOPED_TRACE(hostClosesFirst ? "the host's link closed before the stop" : "the host's link still open");
        Game g;
        ASSERT_NO_FATAL_FAILURE(Open(g));
        // The hub's next turn waits in its clock: a word of the joiner's (a second hello, which
        // the hub lets be) brings that turn about.
        g.pace.Hold();
        ASSERT_TRUE(g.joiner->Put(session_wire::kHello, ""));
        ASSERT_TRUE(g.pace.WaitUntilHeld());
        constexpr int kFrames = 40;
        for (int i = 0; i < kFrames; ++i) ASSERT_EQ(g.host.Send(Frame(i).data(), Frame(i).size()), kSessionOk);
        if (hostClosesFirst) g.host.Close();
        Stopper stopper(g.hub);
        ASSERT_TRUE(Eventually([&] { return g.hub.Stopping(); }));
        g.pace.Release();
        ASSERT_TRUE(stopper.Returned(kHangGuard));

        ASSERT_TRUE(ReadToTheEnd(*g.joiner));
        std::vector<std::string> data;
        const std::size_t count = g.joiner->got.size();
        std::size_t leftAt = count;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& [kind, body] = g.joiner->got[i];
            session_wire::Reader r{body};
            const std::uint32_t who = r.U32();
            if (kind == session_wire::kData) {
                EXPECT_EQ(who, g.hostId);
                EXPECT_EQ(leftAt, count) << "data after the host's leaving";
                data.push_back(r.Rest());
            } else if (kind == session_wire::kLeft && who == g.hostId) {
                leftAt = i;
            }
        }
        ASSERT_EQ(data.size(), static_cast<std::size_t>(kFrames)) << "what the host sent was lost with the hub";
        for (int i = 0; i < kFrames; ++i) EXPECT_EQ(data[static_cast<std::size_t>(i)], Frame(i));
        EXPECT_EQ(leftAt + 1, count) << "the host's leaving was not told last";
    }
}

// A player that does not read holds the stop only so far: a link owed more than the bound of
// bytes is closed at once, and one owed less is waited for until the hub's clock has moved the
// stop's time on, and no longer (the hub's clock stands still here until the test moves it). The
// player that reads gets all the host said, and then its leaving, either way.
TEST(SessionHubStop, APlayerThatDoesNotReadHoldsTheStopOnlyWithinItsBounds) {
    struct Case {
        const char* what;
        std::size_t stopBytes;
        bool atOnce; // the stop returns with the hub's clock standing still
    };
    const Case cases[] = {
        {"owed more than the bound of bytes", 64 * 1024, true},
        {"owed less, waited for on the hub's clock", 4u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g;
        SessionHubLimits limits;
        limits.stopBytes = c.stopBytes;
        ASSERT_NO_FATAL_FAILURE(Open(g, limits));
        // The sink: a player over a line that takes almost nothing, and never reads.
        std::unique_ptr<RawLink> sink;
        ASSERT_NO_FATAL_FAILURE(Admitted(g, sink, "Sink", 4096));
        // Half a megabyte for everybody: the joiner takes each block, so the hub has put each in
        // the sink's backlog too, most of which the system's buffers cannot hold.
        const std::string block(32 * 1024, 'x');
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(g.host.Send(block.data(), block.size()), kSessionOk);
            ASSERT_TRUE(g.joiner->ReadUntil(session_wire::kData));
        }
        ASSERT_EQ(g.host.Send("last", 4), kSessionOk);
        const long readsBefore = g.clock.Reads();
        Stopper stopper(g.hub);
        if (c.atOnce) {
            EXPECT_TRUE(stopper.Returned(kHangGuard)) << "the stop waited for a link owed more than its bound";
        } else {
            // The hub goes on giving what it can, turn after turn of its own...
            EXPECT_TRUE(Eventually([&] { return g.clock.Reads() - readsBefore >= 40 || stopper.Returned(); }));
            EXPECT_FALSE(stopper.Returned()) << "the stop gave the sink up before its time on the hub's clock";
            // ...and no longer than its time.
            g.clock.Advance(limits.stopMs);
            EXPECT_TRUE(stopper.Returned(kHangGuard)) << "the stop waits past its time on the hub's clock";
        }
        ASSERT_TRUE(stopper.Returned(kHangGuard));
        ASSERT_TRUE(ReadToTheEnd(*g.joiner));
        const auto& got = g.joiner->got;
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().first, session_wire::kLeft);
        EXPECT_EQ(got.back().second, U32Bytes(g.hostId)) << "the host's leaving was not told last";
        const auto last = std::find(got.begin(), got.end(), std::pair<std::uint8_t, std::string>(session_wire::kData, U32Bytes(g.hostId) + "last"));
        EXPECT_NE(last, got.end()) << "the host's last word was lost";
        EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto& m) { return m.first == session_wire::kData; }), 17);
    }
}
