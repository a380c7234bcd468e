// The session hub when a link goes while the hub walks the session's members: a flooder closed on
// the way reaches nobody after its leaving was told and nobody twice, and every member after a
// link closed on the way is still told; and whom a full backlog closes: the player who heaped
// the most of it, the creator's words counted like anyone's, the creator never, a bystander never.
#include "platform/session_hub.h"
#include "tests/comms/hub_links.h"

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <tuple>

using namespace platform;
using namespace hubtest;
using namespace platform::session_wire;

namespace {

// A session of a creator (a client of ours) and players who join in the order the test asks for:
// that is the order the hub walks them in.
struct SessionHubWalks : ::testing::Test {
    void Start() {
        hub.SetLimits(limits);
        if (handClock) hub.SetClock(clock.Reader());
        ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
        ASSERT_EQ(host.Connect(Address()), kSessionOk);
        SessionDesc d;
        d.application = kApp;
        d.name = "Walks";
        d.maxPlayers = 15;
        ASSERT_EQ(host.Create(d, hub.HostKey(), &instance), kSessionOk);
        ASSERT_EQ(host.CreatePlayer("C", &hostId), kSessionOk);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(hub.Port()); }
    // A player that joins and is admitted.
    std::uint32_t Join(SessionClient& c, const std::string& name) {
        std::uint32_t id = 0;
        EXPECT_EQ(c.Connect(Address()), kSessionOk);
        EXPECT_EQ(c.Join(kApp, instance, ""), kSessionOk);
        EXPECT_EQ(c.CreatePlayer(name, &id), kSessionOk);
        Admit(id);
        return id;
    }
    // A player whose program pauses: it reads only when the test says so.
    std::uint32_t Join(RawLink& r, const std::string& name) {
        EXPECT_TRUE(r.Put(kJoin, GuidBytes(kApp) + GuidBytes(instance) + Text16("")));
        EXPECT_TRUE(r.Put(kCreatePlayer, Text16(name)));
        EXPECT_TRUE(r.ReadUntil(kPlayer));
        Reader answer{r.got.back().second};
        EXPECT_EQ(answer.U32(), static_cast<std::uint32_t>(kSessionOk));
        const std::uint32_t id = answer.U32();
        Admit(id);
        return id;
    }
    // The creator admits the newcomer once the hub has told it of it.
    void Admit(std::uint32_t id) {
        SessionMessage m;
        bool told = false;
        while (!told && Next(host, &m)) told = m.kind == SessionMessageKind::kPlayerJoined && m.player == id;
        EXPECT_TRUE(told);
        EXPECT_EQ(host.AdmitPlayer(id), kSessionOk);
    }
    // A creator speaking through a link of the test's own, so that its messages come in one piece:
    // the session it opens under `name`, with its player "C" made.
    SessionGuid OpenAsCreator(RawLink& creator, const std::string& name) {
        EXPECT_TRUE(creator.Put(kCreate, GuidBytes(kApp) + Text16(name) + Text16("") + std::string("\x0F\x00", 2) +
                                             GuidBytes(hub.HostKey())));
        EXPECT_TRUE(creator.ReadUntil(kOpened));
        Reader opened{creator.got.back().second};
        EXPECT_EQ(opened.U32(), static_cast<std::uint32_t>(kSessionOk));
        const SessionGuid session = opened.Guid();
        EXPECT_TRUE(creator.Put(kCreatePlayer, Text16("C")));
        EXPECT_TRUE(creator.ReadUntil(kPlayer));
        return session;
    }
    // The id of the next newcomer the hub tells the raw creator of.
    static std::uint32_t Newcomer(RawLink& creator) {
        creator.got.clear();
        EXPECT_TRUE(creator.ReadUntil(kJoined));
        Reader r{creator.got.back().second};
        return r.U32();
    }
    SessionHubLimits limits;
    // The hub's time stands still until the test moves it on.
    bool handClock = false;
    HandClock clock;
    SessionHub hub;
    std::string reason;
    SessionClient host;
    SessionGuid instance{};
    std::uint32_t hostId = 0;
};

// A numbered message of `size` bytes: its first eight are the number.
std::string Numbered(int n, std::size_t size) {
    char head[16];
    std::snprintf(head, sizeof head, "%08d", n);
    std::string m(size, '.');
    m.replace(0, 8, head);
    return m;
}

// What one player heard of a sender as the test goes: the numbers of its messages in the order
// they came, how many came after the notice of its leaving, and whether it was told to go.
struct Heard {
    SessionClient* client;
    std::uint32_t sender;
    std::vector<int> numbers{};
    bool left = false;
    int afterLeaving = 0;
    bool removed = false;
    bool lost = false;
    // Reads until the sender's message `n` has come or the sender left (true), or for the time.
    bool Until(int n, int ms = 3000) {
        SessionMessage m;
        while (!left && (numbers.empty() || numbers.back() < n) && Next(*client, &m, ms)) Take(m);
        return left || (!numbers.empty() && numbers.back() >= n);
    }
    // Reads whatever else comes.
    void Rest(int quietMs = 1000) {
        SessionMessage m;
        while (Next(*client, &m, quietMs)) Take(m);
    }
    void Take(const SessionMessage& m) {
        removed = removed || m.kind == SessionMessageKind::kRemoved;
        lost = lost || m.kind == SessionMessageKind::kSessionLost;
        if (m.kind == SessionMessageKind::kPlayerLeft && m.player == sender) left = true;
        if (m.kind != SessionMessageKind::kData || m.player != sender) return;
        afterLeaving += left;
        numbers.push_back(std::atoi(m.bytes.substr(0, 8).c_str()));
    }
};

// Past half of a 512 KiB bound whatever the system's buffers take, and under the bound: fourteen
// messages of 32 KiB from the sender, each taken by the other player before the next is sent.
void PastHalfTheBound(SessionClient& sender, Heard& other) {
    for (int i = 0; i < 14; ++i) {
        const std::string block = Numbered(i, 32 * 1024);
        ASSERT_EQ(sender.Send(block.data(), block.size()), kSessionOk);
        ASSERT_TRUE(other.Until(i));
    }
}

bool EachOnceInOrder(const std::vector<int>& numbers) {
    return std::adjacent_find(numbers.begin(), numbers.end(), [](int a, int b) { return a >= b; }) == numbers.end();
}

} // namespace

// The flooder joined before the paused player it floods, two bystanders after: when the paused
// player's backlog is full the flooder is closed on the way through the members, and each other
// player hears each of its messages at most once and none after its leaving. Everyone but the
// paused player takes each message before the next is sent, so that the paused player's backlog
// is the one that fills.
TEST_F(SessionHubWalks, AFlooderClosedOnTheWayReachesNobodyAfterItsLeavingNorAnyoneTwice) {
    limits.maxOutgoing = 64 * 1024;
    limits.overflowReason = "Too much.";
    Start();
    SessionClient flooder, x, z;
    RawLink paused(hub.Port(), 4096);
    const std::uint32_t f = Join(flooder, "F");
    Join(paused, "Y");
    Join(x, "X");
    Join(z, "Z");
    Heard heard[] = {{&host, f}, {&x, f}, {&z, f}};
    bool closed = false;
    for (int sent = 0; sent < 400 && !closed; ++sent) {
        const std::string m = Numbered(sent, 8192);
        if (flooder.Send(m.data(), m.size()) != kSessionOk) break;
        for (Heard& h : heard) {
            EXPECT_TRUE(h.Until(sent));
            closed = closed || h.left;
        }
    }
    EXPECT_TRUE(closed) << "the flooder is still there";
    for (const char* who : {"the creator", "X", "Z"}) {
        SCOPED_TRACE(who);
        Heard& h = heard[who[0] == 't' ? 0 : who[0] == 'X' ? 1 : 2];
        h.Rest();
        EXPECT_TRUE(h.left) << "the flooder is still there";
        EXPECT_EQ(h.afterLeaving, 0) << "the flooder's data came after its leaving";
        EXPECT_TRUE(EachOnceInOrder(h.numbers)) << "a message came twice";
        EXPECT_FALSE(h.removed);
    }
    EXPECT_FALSE(paused.ClosedNow()) << "the paused player was closed for the flood";
}

// The creator's words fill a paused player's backlog: the paused player is closed on the way
// through the members, and both players after it still hear every message once, in order.
TEST_F(SessionHubWalks, APausedPlayerClosedOnTheWayLeavesNobodyAfterItUntold) {
    limits.maxOutgoing = 64 * 1024;
    Start();
    SessionClient x, z;
    RawLink paused(hub.Port(), 4096);
    const std::uint32_t y = Join(paused, "Y");
    Join(x, "X");
    Join(z, "Z");
    Heard heard[] = {{&x, hostId}, {&z, hostId}};
    Heard toldTheCreator{&host, y};
    int sent = 0;
    for (; sent < 400 && !toldTheCreator.left; ++sent) {
        const std::string m = Numbered(sent, 8192);
        ASSERT_EQ(host.Send(m.data(), m.size()), kSessionOk);
        for (Heard& h : heard) h.Until(sent, 1000);
        toldTheCreator.Rest(5);
    }
    EXPECT_TRUE(toldTheCreator.left) << "the paused player stays";
    std::vector<int> all(static_cast<std::size_t>(sent));
    for (int i = 0; i < sent; ++i) all[static_cast<std::size_t>(i)] = i;
    for (Heard& h : heard) {
        h.Rest();
        EXPECT_EQ(h.numbers, all) << (h.client == &x ? "X" : "Z");
    }
    EXPECT_TRUE(paused.ClosedByHub());
}

// The creator's words fill a paused player's backlog in which a bystander's two-byte line waits:
// the paused player is closed, the bystander is neither blamed nor told anything, and the creator
// stays.
TEST_F(SessionHubWalks, TheCreatorsWordsCloseThePausedPlayerNotABystander) {
    limits.maxOutgoing = 512 * 1024;
    limits.overflowReason = "Too much.";
    Start();
    SessionClient bystander;
    RawLink paused(hub.Port(), 4096);
    const std::uint32_t y = Join(paused, "Y");
    const std::uint32_t b = Join(bystander, "B");
    Heard heard{&bystander, hostId};
    Heard toldTheCreator{&host, y};
    int sent = 0;
    auto send = [&] {
        const std::string m = Numbered(sent, 32 * 1024);
        ASSERT_EQ(host.Send(m.data(), m.size()), kSessionOk);
        EXPECT_TRUE(heard.Until(sent));
        ++sent;
    };
    // Under the bound, and more than the system's buffers take: the line waits behind it.
    while (sent < 14) send();
    ASSERT_EQ(bystander.Send("hi", 2), kSessionOk);
    SessionMessage m;
    bool line = false;
    while (!line && Next(host, &m)) line = m.kind == SessionMessageKind::kData && m.player == b;
    ASSERT_TRUE(line);
    while (sent < 80 && !toldTheCreator.left) {
        send();
        toldTheCreator.Rest(5);
    }
    EXPECT_TRUE(toldTheCreator.left) << "the paused player stays";
    ASSERT_EQ(host.Send("after", 5), kSessionOk);
    bool after = false;
    while (!after && Next(bystander, &m)) {
        heard.Take(m);
        after = m.kind == SessionMessageKind::kData && m.bytes == "after";
    }
    EXPECT_TRUE(after) << "the bystander no longer hears the creator";
    EXPECT_FALSE(heard.removed) << "the bystander was told it sent too much";
    EXPECT_FALSE(heard.lost);
    EXPECT_TRUE(paused.ClosedByHub());
}

// A backlog past half the bound that nobody takes for the stall time: a player's data close that
// player (told why) and leave the paused player; the creator's words close the paused player and
// leave the creator.
TEST_F(SessionHubWalks, ABacklogUntakenForTheStallTimeClosesWhoeverHeapedIt) {
    limits.maxOutgoing = 512 * 1024;
    limits.stallMs = 400;
    limits.overflowReason = "Too much.";
    Start();
    struct Case {
        const char* sender;
        bool creator;
    };
    for (const Case& c : {Case{"a player", false}, Case{"the creator", true}}) {
        SCOPED_TRACE(c.sender);
        SessionClient player;
        RawLink paused(hub.Port(), 4096);
        const std::uint32_t y = Join(paused, "Y");
        const std::uint32_t p = Join(player, "P");
        SessionClient& sender = c.creator ? host : player;
        Heard other{c.creator ? &player : &host, c.creator ? hostId : p};
        ASSERT_NO_FATAL_FAILURE(PastHalfTheBound(sender, other));
        SessionMessage m;
        bool yLeft = false, pLeft = false;
        while ((!yLeft && !pLeft) && Next(host, &m, 5000)) {
            yLeft = yLeft || (m.kind == SessionMessageKind::kPlayerLeft && m.player == y);
            pLeft = pLeft || (m.kind == SessionMessageKind::kPlayerLeft && m.player == p);
        }
        if (c.creator) {
            EXPECT_TRUE(yLeft) << "the paused player that does not take the creator's words stays";
            EXPECT_FALSE(pLeft);
            EXPECT_TRUE(paused.ClosedByHub());
        } else {
            EXPECT_TRUE(pLeft) << "the player who heaped the backlog stays";
            EXPECT_FALSE(yLeft);
            std::string told;
            while (Next(player, &m, 2000))
                if (m.kind == SessionMessageKind::kRemoved) told = m.name;
            EXPECT_EQ(told, "Too much.");
            EXPECT_FALSE(paused.ClosedNow()) << "the paused player was closed for another's data";
        }
        SessionDesc d;
        EXPECT_EQ(host.GetSessionDesc(&d), kSessionOk) << "the creator was closed";
        player.Close();
        while (Next(host, &m, 300)) {
        }
    }
}

// The hub tells the session something in one turn (the creator's messages come in one piece) and
// a member's backlog passes its bound on the way: the member closed is the one right after the
// creator, and the member after it is still told, once. The names of the two players admitted in
// that turn are long enough that the notices about them fill the first member's backlog exactly
// to the bound; each case's last notice takes it past.
TEST_F(SessionHubWalks, AMemberClosedWhileTheSessionIsToldLeavesNobodyAfterItUntold) {
    limits.maxOutgoing = 1024;
    Start();
    const std::size_t bound = limits.maxOutgoing + 64 * 1024; // with the room for the hub's notices
    struct Case {
        const char* what;
        std::size_t lastNotice;          // what takes the first member's backlog past the bound
        std::function<std::string(std::uint32_t x, std::uint32_t n)> then; // after both admissions
        std::function<void(const std::vector<SessionMessage>& x, const std::vector<SessionMessage>& n, std::uint32_t y,
                           std::uint32_t xId, std::uint32_t nId)>
            check;
    };
    auto admitted = [](const std::vector<SessionMessage>& heard) {
        std::set<std::uint32_t> there;
        for (const SessionMessage& m : heard) {
            if (m.kind == SessionMessageKind::kPlayerJoined) there.insert(m.player);
            if (m.kind == SessionMessageKind::kPlayerLeft) there.erase(m.player);
        }
        return there;
    };
    const std::size_t joined = 4 + 1 + 4 + 2; // a notice of a player joined, before its name
    const Case cases[] = {
        // The second admission's own notice takes it past.
        {"a newcomer admitted", 0, [](std::uint32_t, std::uint32_t) { return std::string(); },
         [&](const std::vector<SessionMessage>& x, const std::vector<SessionMessage>& n, std::uint32_t y, std::uint32_t,
             std::uint32_t nId) {
             EXPECT_EQ(admitted(x).count(nId), 1u) << "the member after the closed one was not told of the newcomer";
             const std::set<std::uint32_t> newcomerSees = admitted(n);
             EXPECT_EQ(newcomerSees.count(y), 0u) << "the newcomer was told of a member already gone";
             EXPECT_EQ(newcomerSees.size(), 1u) << "the newcomer was not told of the member after the closed one";
         }},
        {"the session closed", 4 + 1 + 16,
         [](std::uint32_t, std::uint32_t) { return Message(kCloseSession, ""); },
         [](const std::vector<SessionMessage>& x, const std::vector<SessionMessage>& n, std::uint32_t, std::uint32_t,
            std::uint32_t) {
             auto keys = [](const std::vector<SessionMessage>& heard) {
                 return std::count_if(heard.begin(), heard.end(),
                                      [](const SessionMessage& m) { return m.kind == SessionMessageKind::kKey; });
             };
             EXPECT_EQ(keys(x), 1) << "the member after the closed one was not given the key";
             EXPECT_EQ(keys(n), 1);
         }},
        {"a player sent away", 4 + 1 + 4,
         [](std::uint32_t, std::uint32_t n) { return Message(kRemovePlayer, U32Bytes(n) + Text16("Go.")); },
         [](const std::vector<SessionMessage>& x, const std::vector<SessionMessage>&, std::uint32_t, std::uint32_t,
            std::uint32_t nId) {
             EXPECT_EQ(std::count_if(x.begin(), x.end(),
                                     [&](const SessionMessage& m) {
                                         return m.kind == SessionMessageKind::kPlayerLeft && m.player == nId;
                                     }),
                       1)
                 << "the member after the closed one was not told that the player left";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The creator speaks through a link of the test's own, so that its messages come in one
        // piece: Y, X, W and N join in that order (the order of the walk).
        RawLink creator(hub.Port());
        const SessionGuid session = OpenAsCreator(creator, "One turn");
        ASSERT_FALSE(HasFailure());
        auto newcomer = [&]() { return Newcomer(creator); };
        // The two long names: together they fill the first member's backlog to the bound, less
        // the last notice and a byte.
        const std::size_t both = bound - 2 * joined - c.lastNotice + 1;
        const std::string xName(both / 2, 'x'), nName(both - both / 2, 'n');
        RawLink y(hub.Port(), 4096);
        ASSERT_TRUE(y.Put(kJoin, GuidBytes(kApp) + GuidBytes(session) + Text16("")));
        ASSERT_TRUE(y.Put(kCreatePlayer, Text16("Y")));
        const std::uint32_t yId = newcomer();
        ASSERT_TRUE(creator.Put(kAdmit, U32Bytes(yId)));
        SessionClient x, w, n;
        std::uint32_t id = 0;
        ASSERT_EQ(x.Connect(Address()), kSessionOk);
        ASSERT_EQ(x.Join(kApp, session, ""), kSessionOk);
        ASSERT_EQ(x.CreatePlayer(xName, &id), kSessionOk);
        const std::uint32_t xId = newcomer();
        ASSERT_EQ(w.Connect(Address()), kSessionOk);
        ASSERT_EQ(w.Join(kApp, session, ""), kSessionOk);
        ASSERT_EQ(w.CreatePlayer("W", &id), kSessionOk);
        const std::uint32_t wId = newcomer();
        ASSERT_TRUE(creator.Put(kAdmit, U32Bytes(wId)));
        ASSERT_EQ(n.Connect(Address()), kSessionOk);
        ASSERT_EQ(n.Join(kApp, session, ""), kSessionOk);
        ASSERT_EQ(n.CreatePlayer(nName, &id), kSessionOk);
        const std::uint32_t nId = newcomer();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // Y has taken all it was sent
        ASSERT_TRUE(creator.PutAll(Message(kAdmit, U32Bytes(xId)) + Message(kAdmit, U32Bytes(nId)) + c.then(xId, nId)));
        std::vector<SessionMessage> xHeard, nHeard;
        SessionMessage m;
        while (Next(x, &m, 800)) xHeard.push_back(m);
        while (Next(n, &m, 200)) nHeard.push_back(m);
        EXPECT_TRUE(y.ClosedByHub()) << "the first member's backlog did not pass the bound";
        c.check(xHeard, nHeard, yId, xId, nId);
    }
}

// Everyone leaves a session in one turn, the last of them closed while the hub tells it that the
// one before left: the session goes once the turn is over, and the hub goes on serving.
TEST_F(SessionHubWalks, ASessionEveryoneLeavesInOneTurnGoesOnlyOnceTheTurnIsOver) {
    limits.maxOutgoing = 1024;
    Start();
    const std::size_t bound = limits.maxOutgoing + 64 * 1024;
    RawLink creator(hub.Port());
    const SessionGuid session = OpenAsCreator(creator, "Left");
    ASSERT_FALSE(HasFailure());
    auto newcomer = [&]() { return Newcomer(creator); };
    // Y is told of X and N joining and of both leaving, then of the creator's leaving: their
    // names fill its backlog so that the last notice takes it past the bound.
    const std::size_t joined = 4 + 1 + 4 + 2, left = 4 + 1 + 4;
    const std::size_t both = bound - 2 * joined - 3 * left + 1;
    RawLink y(hub.Port(), 4096);
    ASSERT_TRUE(y.Put(kJoin, GuidBytes(kApp) + GuidBytes(session) + Text16("")));
    ASSERT_TRUE(y.Put(kCreatePlayer, Text16("Y")));
    ASSERT_TRUE(creator.Put(kAdmit, U32Bytes(newcomer())));
    SessionClient x, n;
    std::uint32_t id = 0;
    for (auto [c, name] : {std::pair{&x, std::string(both / 2, 'x')}, std::pair{&n, std::string(both - both / 2, 'n')}}) {
        ASSERT_EQ(c->Connect(Address()), kSessionOk);
        ASSERT_EQ(c->Join(kApp, session, ""), kSessionOk);
        ASSERT_EQ(c->CreatePlayer(name, &id), kSessionOk);
    }
    const std::uint32_t xId = newcomer(), nId = newcomer();
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // Y has taken all it was sent
    // The creator admits both, sends both away, then says what no program says and is closed.
    ASSERT_TRUE(creator.PutAll(Message(kAdmit, U32Bytes(xId)) + Message(kAdmit, U32Bytes(nId)) +
                               Message(kRemovePlayer, U32Bytes(xId) + Text16("")) +
                               Message(kRemovePlayer, U32Bytes(nId) + Text16("")) + Message(99, "")));
    EXPECT_TRUE(y.ClosedByHub()) << "the last member's backlog did not pass the bound";
    EXPECT_TRUE(creator.ClosedByHub());
    // Nothing is left of the session, and the hub serves the next one.
    std::vector<SessionDesc> found;
    SessionClient late;
    ASSERT_EQ(late.Connect(Address()), kSessionOk);
    ASSERT_EQ(late.EnumSessions(kApp, "", &found), kSessionOk);
    ASSERT_EQ(found.size(), 1u) << "only the fixture's own session is listed";
    EXPECT_EQ(found[0].instance, instance);
    EXPECT_EQ(late.Join(kApp, session, ""), kSessionNoSessions);
}

// The creator's words fill a paused player's backlog past half the bound, then the creator sends
// that player away: the link sent away waits for its last bytes, untaken, past the stall time,
// and through all that the creator keeps its session and is told nothing. The hub's clock is the
// test's: the stall time is passed, three times over, within the 2 s the link sent away is given,
// in turns of the hub that surely ran, whatever the machine's speed.
TEST_F(SessionHubWalks, TheCreatorKeepsItsSessionWhenItSendsAStalledPlayerAway) {
    limits.maxOutgoing = 512 * 1024;
    limits.stallMs = 300;
    limits.overflowReason = "Too much.";
    handClock = true;
    Start();
    SessionClient player;
    RawLink paused(hub.Port(), 4096);
    const std::uint32_t y = Join(paused, "Y");
    const std::uint32_t p = Join(player, "P");
    Heard other{&player, hostId};
    ASSERT_NO_FATAL_FAILURE(PastHalfTheBound(host, other));
    ASSERT_EQ(host.RemovePlayer(y, "Go."), kSessionOk);
    // A question answered after it: the hub has taken the removal before its clock moves on.
    SessionDesc before;
    ASSERT_EQ(host.GetSessionDesc(&before), kSessionOk);
    SessionMessage m;
    bool removed = false, yLeft = false;
    auto hear = [&] {
        while (host.Receive(&m) == kSessionOk) {
            removed = removed || m.kind == SessionMessageKind::kRemoved;
            yLeft = yLeft || (m.kind == SessionMessageKind::kPlayerLeft && m.player == y);
        }
    };
    // Each step past the stall time is followed by two questions answered: the second is asked
    // after the first answer came, so a whole turn of the hub ran with the clock moved on, and
    // in it the paused player was still being sent away, its backlog untaken since before.
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        clock.Advance(limits.stallMs + 1);
        for (int ask = 0; ask < 2; ++ask) {
            SessionDesc d;
            ASSERT_EQ(host.GetSessionDesc(&d), kSessionOk) << "the creator was closed";
        }
        hear();
        EXPECT_FALSE(removed) << "the creator was sent away for its own words";
    }
    EXPECT_TRUE(yLeft);
    // Still within its 2 s, the player sent away takes its last bytes: the reason comes, then
    // its link closes.
    ASSERT_TRUE(paused.ReadUntil(kRemoved, 10000)) << "the link sent away was closed before its time";
    Reader why{paused.got.back().second};
    EXPECT_EQ(why.Text(), "Go.");
    EXPECT_TRUE(paused.ClosedByHub());
    const std::string after = "after";
    ASSERT_EQ(host.Send(after.data(), after.size()), kSessionOk);
    bool heard = false;
    while (!heard && Next(player, &m)) heard = m.kind == SessionMessageKind::kData && m.bytes == after;
    EXPECT_TRUE(heard) << "the other player no longer hears the creator";
    hear();
    EXPECT_FALSE(removed);
    (void)p;
}

// In one turn of the hub (held still meanwhile) the creator's 16 KiB and a player's 12 KiB go
// into a third player's backlog, then the player's 8 KiB more take it past the bound: counted
// with the message on its way, the player heaped the most, and it is the one closed (told why);
// the third player and the creator stay.
TEST(SessionHubBacklog, TheMessageOnItsWayCountsWithItsSender) {
    SessionHubLimits limits;
    limits.maxOutgoing = 32 * 1024;
    limits.overflowReason = "Too much.";
    HubProcess hub(limits);
    ASSERT_NE(hub.port, 0);
    RawLink creator(hub.port), p(hub.port);
    ASSERT_TRUE(creator.Put(kCreate, GuidBytes(kApp) + Text16("Held") + Text16("") + std::string("\x0F\x00", 2) +
                                         GuidBytes(hub.key)));
    ASSERT_TRUE(creator.ReadUntil(kOpened));
    Reader opened{creator.got.back().second};
    ASSERT_EQ(opened.U32(), static_cast<std::uint32_t>(kSessionOk));
    const SessionGuid session = opened.Guid();
    ASSERT_TRUE(creator.Put(kCreatePlayer, Text16("C")));
    ASSERT_TRUE(creator.ReadUntil(kPlayer));
    // P, then Y, each admitted; Y hears of P.
    ASSERT_TRUE(p.Put(kJoin, GuidBytes(kApp) + GuidBytes(session) + Text16("")));
    ASSERT_TRUE(p.Put(kCreatePlayer, Text16("P")));
    ASSERT_TRUE(p.ReadUntil(kPlayer));
    Reader answer{p.got.back().second};
    ASSERT_EQ(answer.U32(), static_cast<std::uint32_t>(kSessionOk));
    const std::uint32_t pId = answer.U32();
    ASSERT_TRUE(creator.ReadUntil(kJoined));
    ASSERT_TRUE(creator.Put(kAdmit, U32Bytes(pId)));
    SessionClient y;
    std::uint32_t yId = 0;
    ASSERT_EQ(y.Connect(hub.Address()), kSessionOk);
    ASSERT_EQ(y.Join(kApp, session, ""), kSessionOk);
    ASSERT_EQ(y.CreatePlayer("Y", &yId), kSessionOk);
    creator.got.clear();
    ASSERT_TRUE(creator.ReadUntil(kJoined));
    ASSERT_TRUE(creator.Put(kAdmit, U32Bytes(yId)));
    SessionMessage m;
    bool yHeardP = false;
    while (!yHeardP && Next(y, &m)) yHeardP = m.kind == SessionMessageKind::kPlayerJoined && m.player == pId;
    ASSERT_TRUE(yHeardP);
    ASSERT_TRUE(hub.Hold());
    ASSERT_TRUE(creator.Put(kSend, std::string(16 * 1024, 'c')));
    ASSERT_TRUE(p.PutAll(Message(kSend, std::string(12 * 1024, 'p')) + Message(kSend, std::string(8 * 1024, 'q'))));
    // Everything the two said is with the hub's system before the hub goes on.
    for (int fd : {creator.fd, p.fd}) {
        int unsent = 1;
        for (int i = 0; i < 2000 && unsent > 0; ++i) {
            if (::ioctl(fd, SIOCOUTQNSD, &unsent) != 0) break;
            if (unsent > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(unsent, 0);
    }
    ASSERT_TRUE(hub.Go());
    p.got.clear();
    ASSERT_TRUE(p.ReadUntil(kRemoved)) << "the player who heaped the most was not closed";
    Reader told{p.got.back().second};
    EXPECT_EQ(told.Text(), "Too much.");
    bool yLost = false, pLeft = false;
    while (!pLeft && !yLost && Next(y, &m)) {
        yLost = m.kind == SessionMessageKind::kSessionLost;
        pLeft = m.kind == SessionMessageKind::kPlayerLeft && m.player == pId;
    }
    EXPECT_FALSE(yLost) << "the player whose backlog it was was closed";
    EXPECT_TRUE(pLeft);
    EXPECT_FALSE(creator.ClosedNow());
}
