// The session hub and its client over loopback TCP: sessions, players, data to every other
// player, the notices of joining and leaving, and the faults a link may bring.
#include "platform/session_hub.h"
#include "tests/comms/hub_links.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <tuple>

using namespace platform;
using namespace hubtest;

namespace {

struct HubFixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(hub.Start(0, &reason, true)) << reason; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(hub.Port()); }
    // A host with its player and a joining client with its player.
    void Gather(SessionClient& host, SessionClient& joiner, std::uint32_t* hostId, std::uint32_t* joinId) {
        ASSERT_NO_FATAL_FAILURE(OpenAsHost(host, Address(), hub.HostKey(), "Ann's Game", "Ann", &created, hostId));
        const SessionGuid& instance = created;
        ASSERT_EQ(joiner.Connect(Address()), kSessionOk);
        std::vector<SessionDesc> found;
        ASSERT_EQ(joiner.EnumSessions(kApp, "", &found), kSessionOk);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, "Ann's Game");
        EXPECT_EQ(found[0].instance, instance);
        EXPECT_EQ(found[0].currentPlayers, 1);
        ASSERT_EQ(joiner.Join(kApp, instance, ""), kSessionOk);
        ASSERT_EQ(joiner.CreatePlayer("Bob", joinId, 5000, &roster), kSessionOk);
        if (admit) {
            ASSERT_EQ(host.AdmitPlayer(*joinId), kSessionOk);
        }
    }
    // A newcomer that joins the host's session and creates its player, unadmitted.
    void Newcomer(SessionClient& c, const char* name, std::uint32_t* id) {
        ASSERT_EQ(c.Connect(Address()), kSessionOk);
        ASSERT_EQ(c.Join(kApp, created, ""), kSessionOk);
        ASSERT_EQ(c.CreatePlayer(name, id), kSessionOk);
    }
    bool admit = true;
    SessionHub hub;
    SessionGuid created{};
    SessionRoster roster;
    std::string reason;
};

} // namespace

TEST_F(HubFixture, PlayersJoinExchangeDataAndLeave) {
    SessionClient host, joiner;
    std::uint32_t a = 0, b = 0;
    Gather(host, joiner, &a, &b);
    EXPECT_NE(a, b);
    SessionMessage m;
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerJoined);
    EXPECT_EQ(m.player, b);
    EXPECT_EQ(m.name, "Bob");
    SessionDesc d;
    ASSERT_EQ(host.GetSessionDesc(&d), kSessionOk);
    EXPECT_EQ(d.currentPlayers, 2);

    // Data goes to every other player, never back to its sender, in order and whole.
    std::string big(kMaxSessionMessage - 5, 'x'); // the most a player may send
    big[0] = '\xFF';
    ASSERT_EQ(joiner.Send("hello", 5), kSessionOk);
    ASSERT_EQ(joiner.Send(big.data(), big.size()), kSessionOk);
    EXPECT_EQ(joiner.Send(big.data(), big.size() + 1), kSessionInvalidParams);
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kData);
    EXPECT_EQ(m.player, b);
    EXPECT_EQ(m.bytes, "hello");
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.bytes, big);
    ASSERT_EQ(host.Send("back", 4), kSessionOk);
    ASSERT_TRUE(Next(joiner, &m));
    EXPECT_EQ(m.bytes, "back");
    EXPECT_EQ(joiner.Receive(&m), kSessionNoMessages);

    // The data kept on this side for a player returns with the notice of its leaving.
    host.SetLocalPlayerData(b, "IGNORE");
    joiner.Close();
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerLeft);
    EXPECT_EQ(m.player, b);
    EXPECT_EQ(m.localData, "IGNORE");
}

TEST_F(HubFixture, AStoppedHubLosesTheSessionAfterEveryPlayerLeft) {
    SessionClient host, joiner;
    std::uint32_t a = 0, b = 0;
    Gather(host, joiner, &a, &b);
    hub.Stop();
    SessionMessage m;
    ASSERT_TRUE(Next(joiner, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerLeft);
    EXPECT_EQ(m.player, a);
    ASSERT_TRUE(Next(joiner, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kSessionLost);
    EXPECT_EQ(joiner.Send("x", 1), kSessionNoConnection);
    SessionDesc d;
    EXPECT_NE(joiner.GetSessionDesc(&d, 200), kSessionOk);
}

TEST_F(HubFixture, JoinRefusals) {
    SessionClient host, joiner;
    ASSERT_EQ(host.Connect(Address()), kSessionOk);
    SessionDesc d;
    d.application = kApp;
    d.name = "Locked";
    d.password = "secret";
    d.maxPlayers = 1;
    SessionGuid instance;
    ASSERT_EQ(host.Create(d, hub.HostKey(), &instance), kSessionOk);
    std::uint32_t id;
    ASSERT_EQ(host.CreatePlayer("Ann", &id), kSessionOk);
    ASSERT_EQ(joiner.Connect(Address()), kSessionOk);
    std::vector<SessionDesc> found;
    // Another password, another application, or a full session: nothing to find.
    ASSERT_EQ(joiner.EnumSessions(kApp, "", &found), kSessionOk);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(joiner.EnumSessions(kApp, "secret", &found), kSessionOk);
    EXPECT_TRUE(found.empty()); // full: one player of one
    EXPECT_EQ(joiner.Join(kApp, SessionGuid{}, "secret"), kSessionNoSessions);
    EXPECT_EQ(joiner.Join(kApp, instance, "wrong"), kSessionInvalidPassword);
    ASSERT_EQ(joiner.Join(kApp, instance, "secret"), kSessionOk);
    EXPECT_EQ(joiner.CreatePlayer("Bob", &id), kSessionCantAddPlayer);
}

TEST_F(HubFixture, GarbageFromALinkEndsOnlyThatLink) {
    SessionClient host, joiner;
    std::uint32_t a = 0, b = 0;
    Gather(host, joiner, &a, &b);
    SessionMessage m;
    ASSERT_TRUE(Next(host, &m)); // Bob joined
    // A raw link that claims a message longer than the hub takes, and one of an unknown kind.
    for (const std::string& bytes : {std::string("\xFF\xFF\xFF\x7F", 4), std::string("\x01\x00\x00\x00\x63", 5)}) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(hub.Port());
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        ASSERT_EQ(::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        timeval limit{3, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char c;
        EXPECT_EQ(::recv(s, &c, 1, 0), 0) << "the hub closes the link";
        ::close(s);
    }
    ASSERT_EQ(joiner.Send("still here", 10), kSessionOk);
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.bytes, "still here");
}

TEST_F(HubFixture, ANewPlayerLearnsWhoIsThereAndWhoHosts) {
    SessionClient host, joiner;
    std::uint32_t a = 0, b = 0;
    Gather(host, joiner, &a, &b);
    ASSERT_EQ(roster.players.size(), 1u);
    EXPECT_EQ(roster.players[0], a);
    ASSERT_EQ(roster.names.size(), 1u);
    EXPECT_EQ(roster.names[0], "Ann");
    EXPECT_EQ(roster.hostPlayer, a);
}

TEST_F(HubFixture, OnlyTheHostingProgramCreatesAndOnlyTheCreatorCommands) {
    SessionClient host, joiner, third;
    std::uint32_t a = 0, b = 0, c = 0;
    Gather(host, joiner, &a, &b);
    SessionMessage m;
    ASSERT_TRUE(Next(host, &m)); // Bob joined
    // Without the hub's key nobody creates a session, not even an empty-handed copy of ours.
    SessionClient stranger;
    ASSERT_EQ(stranger.Connect(Address()), kSessionOk);
    SessionDesc d;
    d.application = kApp;
    d.name = "Mine now";
    d.maxPlayers = 15;
    SessionGuid made;
    EXPECT_EQ(stranger.Create(d, SessionGuid{}, &made), kSessionUnavailable);
    std::vector<SessionDesc> found;
    ASSERT_EQ(stranger.EnumSessions(kApp, "", &found), kSessionOk);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].instance, created);
    // A joining player may neither send the host away nor close the game.
    ASSERT_EQ(joiner.RemovePlayer(a), kSessionOk);
    ASSERT_EQ(joiner.CloseSession(), kSessionOk);
    ASSERT_EQ(third.Connect(Address()), kSessionOk);
    ASSERT_EQ(third.Join(kApp, created, ""), kSessionOk);
    ASSERT_EQ(third.CreatePlayer("Cy", &c), kSessionOk);
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerJoined);
    EXPECT_EQ(m.player, c);
    EXPECT_TRUE(hub.Listening());
}

TEST_F(HubFixture, TheHostsRemovalClosesTheLinkAndAClosedGameTakesNobody) {
    SessionClient host, joiner;
    std::uint32_t a = 0, b = 0;
    Gather(host, joiner, &a, &b);
    SessionMessage m;
    ASSERT_TRUE(Next(host, &m)); // Bob joined
    // Data sent before the removal still reaches the player sent away; then its link closes.
    ASSERT_EQ(host.Send("go", 2), kSessionOk);
    ASSERT_EQ(host.RemovePlayer(b, "The server has asked that you leave this game"), kSessionOk);
    ASSERT_TRUE(Next(joiner, &m));
    EXPECT_EQ(m.bytes, "go");
    // The player sent away is told why before its link closes.
    ASSERT_TRUE(Next(joiner, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kRemoved);
    EXPECT_EQ(m.name, "The server has asked that you leave this game");
    ASSERT_TRUE(Next(joiner, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerLeft);
    ASSERT_TRUE(Next(joiner, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kSessionLost);
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerLeft);
    EXPECT_EQ(m.player, b);

    // Closed to newcomers: not listed, not joined, and the hub stops listening.
    SessionClient late;
    ASSERT_EQ(late.Connect(Address()), kSessionOk);
    ASSERT_EQ(host.CloseSession(), kSessionOk);
    std::vector<SessionDesc> found;
    ASSERT_EQ(late.EnumSessions(kApp, "", &found), kSessionOk);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(late.Join(kApp, created, ""), kSessionNoSessions);
    EXPECT_FALSE(hub.Listening());
    SessionClient later;
    EXPECT_EQ(later.Connect(Address(), 1000), kSessionNoConnection);
    // The game itself goes on; its one player left holds the game's key.
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kKey);
    ASSERT_EQ(host.Send("on", 2), kSessionOk);
    EXPECT_FALSE(Next(host, &m, 200));
}

// Each bound of a link, past which the hub closes that link and only that link.
TEST(SessionHubLimits, ALinkPastABoundIsClosedAndThePlayersGoOn) {
    SessionHubLimits limits;
    limits.maxLinks = 6;
    limits.maxOutgoing = 256 * 1024;
    limits.idleMs = 600;
    limits.stallMs = 500;
    SessionHub hub;
    hub.SetLimits(limits);
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    const std::string address = "127.0.0.1:" + std::to_string(hub.Port());
    SessionClient host, joiner;
    SessionGuid instance;
    std::uint32_t a = 0, b = 0;
    ASSERT_NO_FATAL_FAILURE(OpenAsHost(host, address, hub.HostKey(), "Bounded", "Ann", &instance, &a));
    ASSERT_EQ(joiner.Connect(address), kSessionOk);
    ASSERT_EQ(joiner.Join(kApp, instance, ""), kSessionOk);
    ASSERT_EQ(joiner.CreatePlayer("Bob", &b), kSessionOk);
    ASSERT_EQ(host.AdmitPlayer(b), kSessionOk);
    SessionMessage m;
    ASSERT_TRUE(Next(host, &m));

    {   // A message longer than a frame needs, announced and never finished.
        RawLink raw(hub.Port());
        std::string head("\x00\x00\x00\x00", 4);
        const std::uint32_t n = kMaxSessionMessage + 1;
        for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        ASSERT_EQ(::send(raw.fd, head.data(), head.size(), MSG_NOSIGNAL), 4);
        EXPECT_TRUE(raw.ClosedByHub());
    }
    {   // A link that joins nothing is let go after a while.
        RawLink raw(hub.Port());
        EXPECT_TRUE(raw.ClosedByHub());
    }
    {   // More links than the hub keeps: the oldest links that are no players give their places.
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the hub sees the links above go
        std::vector<std::unique_ptr<RawLink>> many;
        for (int i = 0; i < 6; ++i) many.push_back(std::make_unique<RawLink>(hub.Port()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // well inside the idle time
        int closed = 0;
        for (auto& l : many) {
            char c;
            if (::recv(l->fd, &c, 1, MSG_DONTWAIT) == 0) ++closed;
        }
        EXPECT_EQ(closed, 2) << "the host and the joiner hold two of the six";
    }
    {   // A player that never reads while another sends: what waits for it is bounded.
        // (Until the hub has seen the links above go, a new one may still be one too many.)
        std::unique_ptr<RawLink> joined;
        for (int i = 0; i < 20 && !joined; ++i) {
            auto raw = std::make_unique<RawLink>(hub.Port());
            ASSERT_TRUE(raw->Put(3, GuidBytes(kApp) + GuidBytes(instance) + Text16("")));
            ASSERT_TRUE(raw->Put(5, Text16("Sink")));
            if (Next(host, &m, 250)) joined = std::move(raw);
        }
        ASSERT_TRUE(joined);
        ASSERT_EQ(m.kind, SessionMessageKind::kPlayerJoined);
        const std::uint32_t sink = m.player;
        ASSERT_EQ(host.AdmitPlayer(sink), kSessionOk);
        ASSERT_TRUE(Next(joiner, &m));
        const std::string block(32 * 1024, 'x');
        bool left = false;
        for (int i = 0; i < 2000 && !left; ++i) {
            ASSERT_EQ(host.Send(block.data(), block.size()), kSessionOk);
            // The joiner keeps up (its own bound is not what is tried here); the sink never reads.
            ASSERT_TRUE(Next(joiner, &m));
            SessionMessage h;
            while (host.Receive(&h) == kSessionOk) left = left || (h.kind == SessionMessageKind::kPlayerLeft && h.player == sink);
        }
        for (int i = 0; i < 200 && !left; ++i) {
            SessionMessage h;
            if (Next(host, &h, 10)) left = h.kind == SessionMessageKind::kPlayerLeft && h.player == sink;
        }
        EXPECT_TRUE(left) << "the player that never reads is closed once it has held up the others long enough";
    }
    ASSERT_EQ(host.Send("still", 5), kSessionOk);
    // Behind whatever of the flood is still on its way.
    bool got = false;
    for (int i = 0; i < 1000 && !got; ++i) {
        while (!got && joiner.Receive(&m) == kSessionOk) got = m.kind == SessionMessageKind::kData && m.bytes == "still";
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(got);
}

// A newcomer hears nothing of the session but the creator's own word to it, and what it says goes
// to the creator alone, until the creator admits it; then it and the players learn of each other.
TEST_F(HubFixture, ANewcomerHearsNothingUntilAdmitted) {
    SessionClient host, bob, eve;
    std::uint32_t a = 0, b = 0, e = 0;
    Gather(host, bob, &a, &b);
    SessionMessage m;
    ASSERT_TRUE(Next(host, &m)); // Bob joined
    Newcomer(eve, "Eve", &e);
    ASSERT_TRUE(Next(host, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerJoined);
    EXPECT_EQ(m.player, e);
    ASSERT_EQ(host.Send("lobby line", 10), kSessionOk);
    ASSERT_EQ(bob.Send("bob's line", 10), kSessionOk);
    ASSERT_EQ(eve.Send("answer", 6), kSessionOk);
    ASSERT_EQ(host.SendTo(e, "welcome", 7), kSessionOk);
    ASSERT_EQ(bob.SendTo(e, "from bob", 8), kSessionOk); // only the creator speaks to a newcomer
    std::vector<std::string> hostGot, bobGot, eveGot;
    for (auto [c, got] : {std::pair{&host, &hostGot}, std::pair{&bob, &bobGot}, std::pair{&eve, &eveGot}})
        while (Next(*c, &m, 400)) got->push_back(m.kind == SessionMessageKind::kData ? m.bytes : "notice " + m.name);
    EXPECT_EQ(hostGot, (std::vector<std::string>{"bob's line", "answer"}));
    EXPECT_EQ(bobGot, (std::vector<std::string>{"lobby line"}));
    EXPECT_EQ(eveGot, (std::vector<std::string>{"welcome"}));
    SessionDesc d;
    ASSERT_EQ(host.GetSessionDesc(&d), kSessionOk);
    EXPECT_EQ(d.currentPlayers, 2) << "a newcomer is not yet one of the session's players";

    ASSERT_EQ(bob.AdmitPlayer(e), kSessionOk); // not Bob's to admit
    EXPECT_FALSE(Next(eve, &m, 300));
    ASSERT_EQ(host.AdmitPlayer(e), kSessionOk);
    ASSERT_TRUE(Next(bob, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerJoined);
    EXPECT_EQ(m.name, "Eve");
    ASSERT_TRUE(Next(eve, &m));
    EXPECT_EQ(m.kind, SessionMessageKind::kPlayerJoined);
    EXPECT_EQ(m.name, "Bob");
    ASSERT_EQ(host.Send("now", 3), kSessionOk);
    ASSERT_TRUE(Next(eve, &m));
    EXPECT_EQ(m.bytes, "now");
}

// The game's key goes to its admitted players when it starts, and to nobody else: not in the
// listing, not to a newcomer, not to a player sent away first.
TEST_F(HubFixture, TheGameKeyGoesToItsPlayersAlone) {
    SessionClient host, bob, eve, mal;
    std::uint32_t a = 0, b = 0, e = 0, x = 0;
    Gather(host, bob, &a, &b);
    Newcomer(eve, "Eve", &e);
    Newcomer(mal, "Mal", &x);
    ASSERT_EQ(host.AdmitPlayer(x), kSessionOk);
    ASSERT_EQ(host.RemovePlayer(x, "Rejected."), kSessionOk);
    ASSERT_EQ(host.CloseSession(), kSessionOk);
    auto keyOf = [](SessionClient& c) {
        SessionMessage m;
        while (Next(c, &m, 500))
            if (m.kind == SessionMessageKind::kKey) return m.bytes;
        return std::string();
    };
    const std::string hostKey = keyOf(host), bobKey = keyOf(bob);
    ASSERT_EQ(hostKey.size(), 16u);
    EXPECT_EQ(bobKey, hostKey);
    EXPECT_NE(hostKey, GuidBytes(created));
    EXPECT_NE(hostKey, GuidBytes(hub.HostKey()));
    EXPECT_EQ(keyOf(eve), "");
    EXPECT_EQ(keyOf(mal), "");
}

// Links that have not asked to join with a name share a few places whatever address they come
// from, and the address holding the most gives its own up first; a link that asked with a name
// and still has its time to answer the welcome is not replaced by a newer one of an address no
// busier, and one address holds few of those. A crowd of new links from five addresses (IPv4 and
// IPv6 loopback) neither pushes out a player on its way nor fills the hub.
TEST(SessionHubLimits, ACrowdFromManyAddressesPushesOutNobodyOnTheWayIn) {
    SessionHubLimits limits;
    limits.idleMs = 6000;
    SessionHub hub;
    hub.SetLimits(limits);
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    const std::string address = "127.0.0.1:" + std::to_string(hub.Port());
    SessionClient host;
    SessionGuid instance;
    std::uint32_t a = 0;
    ASSERT_NO_FATAL_FAILURE(OpenAsHost(host, address, hub.HostKey(), "Crowded", "Ann", &instance, &a));
    const std::string join = GuidBytes(kApp) + GuidBytes(instance) + Text16("");
    // Bob has asked with his name and waits for admission; Cid has only asked for the list.
    RawLink bob(hub.Port()), cid(hub.Port());
    ASSERT_TRUE(bob.Put(3, join));
    ASSERT_TRUE(bob.Put(5, Text16("Bob")));
    SessionMessage m;
    ASSERT_TRUE(Next(host, &m));
    ASSERT_EQ(m.kind, SessionMessageKind::kPlayerJoined);
    const std::uint32_t bobId = m.player;
    ASSERT_TRUE(cid.Put(1, GuidBytes(kApp) + Text16("")));

    // The crowd: 300 links from five addresses, each silent, asking for the list, or joining with
    // a name, none ever answering.
    const char* crowdAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "::1"};
    std::vector<std::unique_ptr<RawLink>> crowd;
    int made = 0, named = 0;
    for (int round = 0; round < 60; ++round)
        for (const char* from : crowdAddresses) {
            auto l = std::make_unique<RawLink>(hub.Port(), 0, from);
            if (l->fd < 0) continue;
            ++made;
            if (round % 3 == 1) l->Put(1, GuidBytes(kApp) + Text16(""));
            if (round % 3 == 2 && l->Put(3, join) && l->Put(5, Text16("S" + std::to_string(made)))) ++named;
            crowd.push_back(std::move(l));
        }
    EXPECT_EQ(made, 300) << "a loopback address of the crowd could not be used";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(bob.ClosedNow()) << "a newer link replaced the player waiting for admission";
    EXPECT_FALSE(cid.ClosedNow()) << "the crowd pushed out the one link of another address";
    // The crowd's named links: at most two of each address were let in as newcomers.
    int crowdJoined = 0;
    while (host.Receive(&m) == kSessionOk) crowdJoined += m.kind == SessionMessageKind::kPlayerJoined;
    EXPECT_GT(named, 50);
    EXPECT_LE(crowdJoined, 10);
    int crowdOpen = 0;
    for (auto& l : crowd) crowdOpen += !l->ClosedNow();
    EXPECT_LE(crowdOpen, 10 + 8) << "named newcomers and the shared places of links with no name";
    // A third player comes in the middle of it all and gets in.
    SessionClient dan;
    ASSERT_EQ(dan.Connect(address), kSessionOk);
    ASSERT_EQ(dan.Join(kApp, instance, ""), kSessionOk);
    std::uint32_t danId = 0;
    ASSERT_EQ(dan.CreatePlayer("Dan", &danId), kSessionOk);
    // Bob is admitted and hears the session.
    ASSERT_EQ(host.AdmitPlayer(bobId), kSessionOk);
    ASSERT_EQ(host.Send("on", 2), kSessionOk);
    std::string heard;
    char piece[4096];
    for (int i = 0; i < 50 && heard.find("on") == std::string::npos; ++i) {
        const ssize_t n = ::recv(bob.fd, piece, sizeof piece, 0);
        if (n <= 0) break;
        heard.append(piece, static_cast<std::size_t>(n));
    }
    EXPECT_NE(heard.find("on"), std::string::npos) << "the admitted player does not hear the session";
}

// When a player's backlog would pass the bound, the player who heaped the most of it is closed
// and told why, and what it heaped there is taken back; the player who only paused (its program
// stopped, a slow line) stays. A newcomer that sends more than a newcomer may (16 KiB) is closed
// on that piece, told nothing.
TEST(SessionHubLimits, AFlooderIsClosedAndToldWhyNotItsVictim) {
    SessionHubLimits limits;
    limits.maxOutgoing = 256 * 1024;
    limits.overflowReason = "Too much.";
    SessionHub hub;
    hub.SetLimits(limits);
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    const std::string address = "127.0.0.1:" + std::to_string(hub.Port());
    SessionClient host, mal, stranger;
    SessionGuid instance;
    std::uint32_t a = 0, x = 0, s = 0;
    ASSERT_NO_FATAL_FAILURE(OpenAsHost(host, address, hub.HostKey(), "Flood", "Ann", &instance, &a));
    // The victim: a player whose program pauses; it reads only when told to.
    RawLink victim(hub.Port(), 4096);
    ASSERT_TRUE(victim.Put(3, GuidBytes(kApp) + GuidBytes(instance) + Text16("")));
    ASSERT_TRUE(victim.Put(5, Text16("Vic")));
    SessionMessage m;
    ASSERT_TRUE(Next(host, &m));
    const std::uint32_t v = m.player;
    ASSERT_EQ(host.AdmitPlayer(v), kSessionOk);
    for (auto [c, id, name] : {std::tuple{&mal, &x, "Mal"}, std::tuple{&stranger, &s, "Str"}}) {
        ASSERT_EQ(c->Connect(address), kSessionOk);
        ASSERT_EQ(c->Join(kApp, instance, ""), kSessionOk);
        ASSERT_EQ(c->CreatePlayer(name, id), kSessionOk);
        if (c != &stranger) {
            ASSERT_EQ(host.AdmitPlayer(*id), kSessionOk);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (char told[4096]; ::recv(victim.fd, told, sizeof told, MSG_DONTWAIT) > 0;) {
    }

    // Mal floods 8 MiB, far more than the system's buffers and the victim's bound hold together,
    // and the stranger floods too, while the victim does not read.
    const std::string block(32 * 1024, 'f'), junk(32 * 1024, 's');
    auto flood = [](SessionClient& c, const std::string& b, int blocks) {
        int sent = 0;
        for (int i = 0; i < blocks && c.Send(b.data(), b.size()) == kSessionOk; ++i) ++sent;
        return sent;
    };
    const int malSent = flood(mal, block, 256);
    flood(stranger, junk, 256);
    auto toldAndLost = [](SessionClient& c, std::string* told) {
        SessionMessage n;
        bool lost = false;
        while (!lost && Next(c, &n, 4000)) {
            if (n.kind == SessionMessageKind::kRemoved) *told = n.name;
            lost = n.kind == SessionMessageKind::kSessionLost;
        }
        return lost;
    };
    std::string malTold, strangerTold;
    EXPECT_TRUE(toldAndLost(mal, &malTold)) << "the flooder stays";
    EXPECT_EQ(malTold, "Too much.");
    EXPECT_TRUE(toldAndLost(stranger, &strangerTold)) << "the flooding stranger stays";
    EXPECT_EQ(strangerTold, "") << "a newcomer was told it sent more than the players could take";

    // The victim reads again: it was not closed, hears the host's next word, and got neither
    // the stranger's junk nor the floods that waited for it.
    ASSERT_EQ(host.Send("after", 5), kSessionOk);
    std::string got;
    char piece[65536];
    bool closed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.find("after") == std::string::npos && !closed && std::chrono::steady_clock::now() < until) {
        const ssize_t n = ::recv(victim.fd, piece, sizeof piece, 0);
        if (n <= 0) closed = n == 0 || errno != EAGAIN;
        else got.append(piece, static_cast<std::size_t>(n));
    }
    EXPECT_FALSE(closed) << "the paused player was closed for another's flood";
    EXPECT_NE(got.find("after"), std::string::npos);
    EXPECT_EQ(std::count(got.begin(), got.end(), 's'), 0);
    EXPECT_LT(static_cast<std::size_t>(std::count(got.begin(), got.end(), 'f')), static_cast<std::size_t>(malSent) * block.size());
}

// At the open-file limit a waiting link cannot be accepted and the listening socket stays
// readable; the hub rests instead of trying again at once, for its rest's time on the clock that
// paces its taking of links. That clock is the test's and stands still, so the hub's turns (each
// question a link of its asks is answered in one) are counted instead of the machine's time: a
// spinning hub tries at every turn. Run apart: it lowers the process's descriptor limit.
int RestsWhenOutOfDescriptors() {
    SessionHub hub;
    HandClock pace;
    hub.SetPaceClock(pace.Reader());
    const SessionHubLimits limits;
    std::string reason;
    if (!hub.Start(0, &reason, true)) return 2;
    // The hub's thread is seen at work (a question answered) before descriptors run out: a thread
    // still starting then is checked by the undefined-behaviour checker, which needs a pipe of its
    // own to read the thread object's type and, finding none, reports it as damaged.
    // The probe stays open, so that the hub frees no descriptor below the limit later; each of
    // its questions answered is a turn of the hub.
    RawLink probe(hub.Port());
    auto turn = [&probe] {
        probe.got.clear();
        return probe.Put(session_wire::kEnum, GuidBytes(kApp) + Text16("")) && probe.ReadUntil(session_wire::kSessions);
    };
    if (probe.fd < 0 || !turn()) return 2;
    // The link's own socket is made first; then no descriptor is left below the limit, so the
    // hub cannot take the link in when it arrives.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 2;
    int lowestFree = 0;
    while (::fcntl(lowestFree, F_GETFD) != -1) ++lowestFree;
    rlimit few{};
    getrlimit(RLIMIT_NOFILE, &few);
    few.rlim_cur = static_cast<rlim_t>(lowestFree);
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 2;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(hub.Port());
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return 2;
    for (int i = 0; i < 1000 && hub.AcceptFailures() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int result = hub.AcceptFailures() == 1 ? 0 : 3;
    // Twenty turns with the clock standing still: no second try.
    for (int i = 0; i < 20 && result == 0; ++i)
        if (!turn()) result = 2;
    if (result == 0 && hub.AcceptFailures() != 1) result = 4;
    // Its rest over by its clock, the hub tries once more, at its next turn or the one after,
    // and rests again.
    pace.Advance(limits.acceptPauseMs);
    for (int i = 0; i < 20 && result == 0 && hub.AcceptFailures() == 1; ++i)
        if (!turn()) result = 2;
    for (int i = 0; i < 20 && result == 0; ++i)
        if (!turn()) result = 2;
    if (result == 0 && hub.AcceptFailures() != 2) result = 5;
    // Descriptors again before the hub's thread ends: the undefined-behaviour checker needs one
    // there too.
    few.rlim_cur = few.rlim_max;
    setrlimit(RLIMIT_NOFILE, &few);
    return result;
}

TEST(SessionHubLimitsDeathTest, OutOfDescriptorsTheHubRestsInsteadOfSpinning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RestsWhenOutOfDescriptors()), ::testing::ExitedWithCode(0), "");
}

// Two sessions of a hub that runs in a process of its own, held still while the creator of the
// first leaves (its session ends) and the creator of the second closes its session, so that the
// hub takes both in one turn: the session that ended keeps nobody listening, and the hub stops
// taking new links.
TEST(SessionHubListening, ASessionThatEndedInTheSameTurnKeepsNobodyListening) {
    HubProcess hub;
    ASSERT_NE(hub.port, 0);
    RawLink first(hub.port), second(hub.port);
    for (RawLink* creator : {&first, &second}) {
        ASSERT_TRUE(creator->Put(session_wire::kCreate, GuidBytes(kApp) + Text16("S") + Text16("") +
                                                             std::string("\x0F\x00", 2) + GuidBytes(hub.key)));
        ASSERT_TRUE(creator->ReadUntil(session_wire::kOpened));
    }
    ASSERT_TRUE(hub.Hold());
    ::close(first.fd);
    first.fd = -1;
    ASSERT_TRUE(second.Put(session_wire::kCloseSession, ""));
    ASSERT_TRUE(hub.Go());
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i) {
        RawLink probe(hub.port, 0, "127.0.0.1", false);
        refused = probe.fd < 0;
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(refused) << "the hub still takes new links";
}

// The creator sends a player away for good (the host's Reject): until the game starts its
// address neither finds nor joins the session, while another address still does; a player sent
// away without that may come back. Once the session is closed nobody new comes in anyway.
TEST_F(HubFixture, APlayerSentAwayForGoodCannotComeBackBeforeTheGameStarts) {
    SessionClient host;
    SessionGuid instance;
    std::uint32_t hostId = 0;
    ASSERT_NO_FATAL_FAILURE(OpenAsHost(host, Address(), hub.HostKey(), "Kept", "H", &instance, &hostId));
    auto comeFrom = [&](SessionClient& c, const char* from, std::size_t* listed) {
        c.SetLocalAddress(from);
        std::vector<SessionDesc> found;
        if (c.Connect(Address()) != kSessionOk || c.EnumSessions(kApp, "", &found) != kSessionOk) return kSessionNoConnection;
        *listed = found.size();
        return c.Join(kApp, instance, "");
    };
    struct Case {
        const char* from;
        bool keepOut;
    };
    for (const Case& c : {Case{"127.0.0.7", true}, Case{"127.0.0.8", false}}) {
        SCOPED_TRACE(c.from);
        SessionClient first;
        std::size_t listed = 0;
        ASSERT_EQ(comeFrom(first, c.from, &listed), kSessionOk);
        std::uint32_t id = 0;
        ASSERT_EQ(first.CreatePlayer("P", &id), kSessionOk);
        ASSERT_EQ(host.RemovePlayer(id, "Go.", c.keepOut), kSessionOk);
        SessionMessage m;
        bool lost = false;
        while (!lost && Next(first, &m)) lost = m.kind == SessionMessageKind::kSessionLost;
        ASSERT_TRUE(lost);
        SessionClient again, other;
        EXPECT_EQ(comeFrom(again, c.from, &listed), c.keepOut ? kSessionNoSessions : kSessionOk);
        EXPECT_EQ(listed, c.keepOut ? 0u : 1u);
        EXPECT_EQ(comeFrom(other, "127.0.0.9", &listed), kSessionOk);
        EXPECT_EQ(listed, 1u);
    }
}

TEST(SessionHubFaults, NamesAndPortsThatCannotServe) {
    SessionClient c;
    EXPECT_EQ(c.Connect("no-such-host.invalid"), kSessionHostNotFound);
    EXPECT_EQ(c.Connect("[::1"), kSessionHostNotFound);
    SessionHub first;
    std::string reason;
    ASSERT_TRUE(first.Start(0, &reason, true)) << reason;
    SessionHub second;
    EXPECT_FALSE(second.Start(first.Port(), &reason, true));
    EXPECT_FALSE(reason.empty());
    const std::uint16_t port = first.Port();
    first.Stop();
    EXPECT_EQ(c.Connect("127.0.0.1:" + std::to_string(port), 1000), kSessionNoConnection);
}

TEST(SessionHubFaults, AHubThatNeverAnswersTimesOut) {
    // A listening socket that never takes its links and says nothing stands for a hub that hangs.
    // It stays open until the client has given up, so the client ends by its own time-out, not by
    // the link's end.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(s, 1), 0);
    socklen_t len = sizeof at;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &len);
    // It never sends its challenge: the link is never the client's.
    SessionClient c;
    auto connecting = std::async(std::launch::async, [&] { return c.Connect("127.0.0.1:" + std::to_string(ntohs(at.sin_port)), 300); });
    // Only a client that hangs is stopped by this guard; closing the socket then ends its wait.
    const bool gaveUp = connecting.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::close(s);
    EXPECT_TRUE(gaveUp) << "the client waits for ever on a hub that never answers";
    EXPECT_EQ(connecting.get(), kSessionNoConnection);
    c.Close();
}

TEST(SessionHubText, GuidText) {
    SessionGuid g = {0x00, 0xC4, 0x5B, 0x68, 0x2C, 0x9D, 0xCF, 0x11, 0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3};
    EXPECT_EQ(SessionGuidText(g), "685BC400-9D2C-11CF-A9CD00AA006886E3");
}
