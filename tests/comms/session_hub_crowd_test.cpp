// The session hub under crowds of strangers: a player that answers the host's welcome at once
// gets in on its first try whatever the crowd, and the rules that choose who gives a place up
// when the crowd has taken them all, each on its own.
#include "platform/session_hub.h"
#include "tests/comms/hub_crowd.h"
#include "tests/comms/hub_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

using namespace platform;
using namespace hubtest;
using namespace platform::session_wire;

namespace {

std::string Address(const SessionHub& hub) { return "127.0.0.1:" + std::to_string(hub.Port()); }

// A session's creator of the test's own: it welcomes each newcomer when the test says so, and
// sends it away or admits it likewise.
struct Creator {
    SessionClient client;
    SessionGuid instance{};
    bool Open(SessionHub& hub) {
        SessionDesc d;
        d.application = kApp;
        d.name = "Crowded";
        d.maxPlayers = 15;
        std::uint32_t id = 0;
        return client.Connect(Address(hub)) == kSessionOk && client.Create(d, hub.HostKey(), &instance) == kSessionOk &&
               client.CreatePlayer("H", &id) == kSessionOk;
    }
    // The newcomers the hub told of since the last call, each welcomed from the `from`-th on;
    // the hub has taken every welcome when it returns (a question asked after them was answered),
    // so that a test may move the hub's clock on from then.
    std::vector<std::uint32_t> Welcome(int ms = 300, std::size_t from = 0) {
        std::vector<std::uint32_t> joined;
        SessionMessage m;
        while (Next(client, &m, ms))
            if (m.kind == SessionMessageKind::kPlayerJoined) {
                joined.push_back(m.player);
                if (joined.size() > from) client.SendTo(m.player, "welcome", 7);
            }
        SessionDesc d;
        EXPECT_EQ(client.GetSessionDesc(&d), kSessionOk);
        return joined;
    }
};

// A newcomer of the test's own from one of the crowd's addresses: it names its player and never
// answers.
std::unique_ptr<RawLink> Named(SessionHub& hub, const SessionGuid& instance, const char* from, const std::string& name) {
    auto l = std::make_unique<RawLink>(hub.Port(), 0, from);
    if (l->fd < 0) return nullptr;
    l->Put(kJoin, GuidBytes(kApp) + GuidBytes(instance) + Text16(""));
    l->Put(kCreatePlayer, Text16(name));
    return l->ReadUntil(kPlayer) ? std::move(l) : nullptr;
}

// Asks for a player's place from 127.0.0.1: kSessionOk, or kSessionCantAddPlayer when refused.
SessionResult AskForAPlace(SessionHub& hub, const SessionGuid& instance, SessionClient& c, const char* name) {
    std::uint32_t id = 0;
    if (c.Connect(Address(hub)) != kSessionOk || c.Join(kApp, instance, "") != kSessionOk) return kSessionNoConnection;
    return c.CreatePlayer(name, &id);
}

// A host of the test's own, played on the test's thread: each turn it takes what the hub told it
// so far, welcomes each newcomer, admits the one that gives the right answer to its welcome and
// sends away one that answers wrongly. It turns nobody away for its time: the hub's rules of time
// run on the hub's clock.
struct SteppedHost {
    SessionClient client;
    SessionGuid instance{};
    bool Open(SessionHub& hub) {
        SessionDesc d;
        d.application = kApp;
        d.name = "Crowded";
        d.maxPlayers = 15;
        std::uint32_t id = 0;
        return client.Connect(Address(hub)) == kSessionOk && client.Create(d, hub.HostKey(), &instance) == kSessionOk &&
               client.CreatePlayer("H", &id) == kSessionOk;
    }
    void Turn() {
        // The hub answers this question after every notice it queued for the host before it.
        SessionDesc d;
        ASSERT_EQ(client.GetSessionDesc(&d), kSessionOk);
        SessionMessage m;
        while (client.Receive(&m) == kSessionOk) {
            const std::string id = std::to_string(m.player);
            if (m.kind == SessionMessageKind::kPlayerJoined) {
                const std::string welcome = "welcome:" + id;
                client.SendTo(m.player, welcome.data(), welcome.size());
            } else if (m.kind == SessionMessageKind::kData && m.bytes == "answer:" + id) {
                client.AdmitPlayer(m.player);
                client.SendTo(m.player, "admitted", 8);
            } else if (m.kind == SessionMessageKind::kData) {
                client.RemovePlayer(m.player, "Your connection has been lost.");
            }
        }
    }
};

// The next data message of a client (what the hub says of other players is passed over); false
// when the link is lost or sent away first.
bool NextData(SessionClient& c, SessionMessage* m) {
    while (Next(c, m, 5000)) {
        if (m->kind == SessionMessageKind::kData) return true;
        if (m->kind == SessionMessageKind::kSessionLost || m->kind == SessionMessageKind::kRemoved) return false;
    }
    return false;
}

// One try of a joiner that answers the host's welcome as a program of ours does, with `between`
// done between each two of its steps (its link proven; listing; joining; naming its player; the
// welcome come and answered): in, or why not.
struct SteppedTry {
    bool named = false;
    bool in = false;
    std::string why;
};
SteppedTry JoinBySteps(SessionHub& hub, SteppedHost& host, const std::function<void()>& between, const std::string& name) {
    SteppedTry t;
    SessionClient c;
    std::vector<SessionDesc> found;
    if (c.Connect(Address(hub)) != kSessionOk) return {false, false, "no game found"};
    between();
    if (c.EnumSessions(kApp, "", &found) != kSessionOk || found.empty()) return {false, false, "no game found"};
    between();
    if (c.Join(kApp, found.front().instance, "") != kSessionOk) return {false, false, "no game found"};
    between();
    std::uint32_t id = 0;
    const SessionResult p = c.CreatePlayer(name, &id);
    if (p != kSessionOk) return {false, false, p == kSessionCantAddPlayer ? "full" : "lost"};
    t.named = true;
    host.Turn();
    SessionMessage m;
    if (!NextData(c, &m) || m.bytes != "welcome:" + std::to_string(id)) return {true, false, "no welcome"};
    between();
    const std::string answer = "answer:" + std::to_string(id);
    SessionDesc d;
    // Once its own question is answered the hub has taken its answer to the welcome.
    if (c.Send(answer.data(), answer.size()) != kSessionOk || c.GetSessionDesc(&d) != kSessionOk)
        return {true, false, "lost after its name"};
    host.Turn();
    if (!NextData(c, &m) || m.bytes != "admitted") return {true, false, "lost after its name"};
    t.in = true;
    return t;
}

} // namespace

// A joiner that answers at once, against each crowd shape of the hub's strangers that gives the
// challenge back (links with no name, named links that never answer the host's welcome or answer
// it wrongly), from a few addresses or from 64: the crowd takes every place first, then makes so
// many links between each two steps of the joiner's, and the joiner tries ten times, each with a
// new link. The crowd's pace is counted in links between the joiner's steps, and time (for a
// joiner over a slow line, 50 ms a step) is the hub's own clock moved on by the test, so that
// what the hub sees is the same on any machine. Up to seven links with no name between the
// joiner's proof and its name leave it its place (the newest is not the one to go); eight or
// more push it out, and that case is kept to show that the crowd reaches the joiner's place.
TEST(SessionHubCrowds, AJoinerThatAnswersGetsInWhateverTheCrowdCountedInLinksBetweenItsSteps) {
    auto answering = [](bool named, int addresses, bool wrongly = false) {
        hubcrowd::Shape s;
        s.named = named;
        s.addresses = addresses;
        s.held = 2;
        s.answers = true;
        s.wrongAnswer = wrongly;
        return s;
    };
    struct Case {
        const char* what;
        hubcrowd::Shape shape;
        int perStep;  // the crowd's links between two steps of the joiner
        int stepMs;   // the hub's time a step of the joiner takes
        int in;       // tries of ten that get in
    };
    const Case cases[] = {
        {"links with no name from 9 addresses", answering(false, 9), 2, 0, 10},
        {"links with no name from 64 addresses", answering(false, 64), 2, 0, 10},
        {"named links never answering the welcome, 8 addresses", answering(true, 8), 2, 0, 10},
        {"named links never answering the welcome, 64 addresses", answering(true, 64), 4, 0, 10},
        {"named links answering the welcome wrongly, 64 addresses", answering(true, 64, true), 4, 0, 10},
        {"a joiner over a slow line through a slow crowd with no name", answering(false, 64), 1, 50, 10},
        {"a joiner over a slow line through named links never answering", answering(true, 64), 2, 50, 10},
        {"eight links with no name before the joiner names its player", answering(false, 64), 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHub hub;
        HandClock clock;
        hub.SetClock(clock.Reader());
        std::string reason;
        ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
        SteppedHost host;
        ASSERT_TRUE(host.Open(hub));
        hubcrowd::SteppedCrowd crowd(hub.Port(), kApp, host.instance, c.shape);
        // Every place of strangers is the crowd's before the first try.
        crowd.Step(32);
        ASSERT_NO_FATAL_FAILURE(host.Turn());
        auto between = [&] {
            clock.Advance(c.stepMs);
            crowd.Step(c.perStep);
            host.Turn();
        };
        int in = 0;
        std::string why;
        for (int t = 0; t < 10; ++t) {
            const SteppedTry j = JoinBySteps(hub, host, between, "j" + std::to_string(t));
            in += j.in;
            if (!j.in) why += j.why + "; ";
        }
        EXPECT_EQ(in, c.in) << why;
        // Every link of the crowd was taken by the hub and held a place until a newer one came.
        EXPECT_EQ(crowd.taken, crowd.made);
        EXPECT_GE(crowd.made, 32 + 10 * 3 * c.perStep);
    }
}

// The named links of a crowd, from 127.0.0.2 and then 127.0.0.3 (and once more 127.0.0.3), have
// every place of newcomers waiting for admission, and a joiner asks for its player. A newcomer
// that was welcomed and let the time to answer pass gives its place, or one whose address's
// newcomers did so before; without either, one of the address holding the most places (waiting
// for admission, or with no name), and of those the one that asked the longest ago, however many
// links any address (the crowd's, or the joiner's that tried again) opened before. Exactly one of the crowd is closed each time. The
// hub's clock is the test's: a newcomer is young, or past its time to answer, by the hub's own
// reckoning whatever the machine's speed.
TEST(SessionHubCrowds, WhoWaitingForAdmissionGivesAPlaceUp) {
    struct Case {
        const char* what;
        std::vector<const char*> crowd; // in the order they asked
        bool laterLetItsWelcomeGo;      // only the last one is welcomed, and lets its time to answer pass
        bool laterTurnedAwayBefore;     // the last one's address had a newcomer turned away unanswered
        const char* busy;               // an address that opened forty links just before (or none)
        std::size_t closed;             // which of the crowd gives its place up
        const char* alsoNameless = nullptr; // an address that holds a link with no name besides
    };
    const std::vector<const char*> two = {"127.0.0.2", "127.0.0.3"};
    const Case cases[] = {
        {"young newcomers of quiet addresses", two, false, false, nullptr, 0},
        {"the later one let the welcome go unanswered past the time", two, true, false, nullptr, 1},
        {"the later one's address had newcomers turned away unanswered", two, false, true, nullptr, 1},
        {"the later one's address opened forty links before", two, false, false, "127.0.0.3", 0},
        {"the joiner's address tried forty times before", two, false, false, "127.0.0.1", 0},
        {"an address holding two gives its older up before an older one of an address holding one",
         {"127.0.0.2", "127.0.0.3", "127.0.0.3"}, false, false, nullptr, 1},
        {"an address holding a link with no name besides gives its newcomer up before an older one",
         two, false, false, nullptr, 1, "127.0.0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHubLimits limits;
        limits.maxApplicants = c.crowd.size();
        SessionHub hub;
        hub.SetLimits(limits);
        HandClock clock;
        hub.SetClock(clock.Reader());
        std::string reason;
        ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
        Creator host;
        ASSERT_TRUE(host.Open(hub));
        if (c.busy)
            for (int i = 0; i < 40; ++i) RawLink passing(hub.Port(), 0, c.busy);
        if (c.laterTurnedAwayBefore) {
            // Welcomed, past its time to answer, the host turns it away.
            auto before = Named(hub, host.instance, c.crowd.back(), "early");
            ASSERT_TRUE(before);
            const std::vector<std::uint32_t> early = host.Welcome();
            ASSERT_EQ(early.size(), 1u);
            clock.Advance(limits.answerMs + 1);
            ASSERT_EQ(host.client.RemovePlayer(early[0], "Your connection has been lost."), kSessionOk);
            EXPECT_TRUE(before->ClosedByHub());
        }
        std::unique_ptr<RawLink> nameless;
        if (c.alsoNameless) {
            nameless = std::make_unique<RawLink>(hub.Port(), 0, c.alsoNameless);
            ASSERT_GE(nameless->fd, 0);
        }
        std::vector<std::unique_ptr<RawLink>> crowd;
        for (const char* from : c.crowd) {
            crowd.push_back(Named(hub, host.instance, from, "c" + std::to_string(crowd.size())));
            ASSERT_TRUE(crowd.back());
            clock.Advance(10);
        }
        const std::vector<std::uint32_t> crowdIds = host.Welcome(300, c.laterLetItsWelcomeGo ? c.crowd.size() - 1 : 0);
        ASSERT_EQ(crowdIds.size(), c.crowd.size());
        if (c.laterLetItsWelcomeGo) clock.Advance(limits.answerMs + 1);
        SessionClient joiner;
        EXPECT_EQ(AskForAPlace(hub, host.instance, joiner, "J"), kSessionOk);
        EXPECT_TRUE(crowd[c.closed]->ClosedByHub()) << "the newcomer expected to give its place up kept it";
        for (std::size_t i = 0; i < crowd.size(); ++i)
            if (i != c.closed) {
                EXPECT_FALSE(crowd[i]->ClosedNow()) << "newcomer " << i << " gave its place up too";
            }
    }
}

// The eight places of links with no name are all held, by links proven one after another (the
// joiner's from 127.0.0.1, the crowd's from 127.0.0.2 onwards), and a newcomer proves its link:
// the address holding the most of them, the newcomer counted with its own, gives one up, and of
// addresses holding as many the link that has held its place longest without naming a player.
// The newcomer always keeps its place; how many links an address opened before (the joiner's
// tries, the newcomer's) changes nothing. The hub's clock is the test's, moved on between the
// proofs, so that their order is the hub's own.
TEST(SessionHubCrowds, WhoGivesAPlaceOfLinksWithNoNameUp) {
    struct Case {
        const char* what;
        std::vector<const char*> holders; // in the order they took their places
        int joinerTries;                  // links 127.0.0.1 opened and closed before
        const char* newcomer;
        int newcomerTries;
        std::size_t closed;               // which holder gives its place up
    };
    const char* J = "127.0.0.1";
    const std::vector<const char*> joinerNewest = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                                                   "127.0.0.6", "127.0.0.7", "127.0.0.8", J};
    const std::vector<const char*> joinerOldest = {J, "127.0.0.2", "127.0.0.3", "127.0.0.4",
                                                   "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"};
    const Case cases[] = {
        {"the joiner's link the newest, its first try", joinerNewest, 0, "127.0.0.9", 0, 0},
        {"the joiner's link the newest, after one try", joinerNewest, 1, "127.0.0.9", 0, 0},
        {"the joiner's link the newest, after three tries", joinerNewest, 3, "127.0.0.9", 0, 0},
        {"the joiner's link the newest, after five tries", joinerNewest, 5, "127.0.0.9", 0, 0},
        {"the joiner's link the newest, the newcomer's address tried three times", joinerNewest, 0, "127.0.0.9", 3, 0},
        {"the joiner's link the oldest, its first try", joinerOldest, 0, "127.0.0.9", 0, 0},
        {"the joiner's link the oldest, after three tries", joinerOldest, 3, "127.0.0.9", 0, 0},
        {"an address holding two gives its oldest up before an older link",
         {J, "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.2"}, 0,
         "127.0.0.9", 0, 1},
        {"the newcomer's address, holding the most with it, gives its own up", joinerOldest, 0, "127.0.0.8", 0, 7},
        {"an address holding every place gives its oldest up to its own newcomer",
         std::vector<const char*>(8, "127.0.0.2"), 0, "127.0.0.2", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHub hub;
        HandClock clock;
        hub.SetClock(clock.Reader());
        std::string reason;
        ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
        // Earlier tries: links proven and closed, each seen gone by the hub before the next proof.
        for (const auto& [from, tries] : {std::pair{J, c.joinerTries}, std::pair{c.newcomer, c.newcomerTries}})
            for (int i = 0; i < tries; ++i) {
                RawLink earlier(hub.Port(), 0, from);
                ASSERT_GE(earlier.fd, 0);
                clock.Advance(10);
            }
        std::vector<std::unique_ptr<RawLink>> holders;
        for (const char* from : c.holders) {
            holders.push_back(std::make_unique<RawLink>(hub.Port(), 0, from, false));
            ASSERT_TRUE(holders.back()->Prove()) << from;
            clock.Advance(10);
        }
        RawLink newcomer(hub.Port(), 0, c.newcomer, false);
        EXPECT_TRUE(newcomer.Prove()) << "the newcomer was turned away";
        EXPECT_TRUE(holders[c.closed]->ClosedByHub()) << "the link expected to give its place up kept it";
        for (std::size_t i = 0; i < holders.size(); ++i)
            if (i != c.closed) {
                EXPECT_FALSE(holders[i]->ClosedNow()) << "holder " << i << " (" << c.holders[i] << ") gave its place up";
            }
        EXPECT_FALSE(newcomer.ClosedNow());
    }
}

// Within one millisecond of the hub's clock (a crowd's links come faster than that) the link that
// took its place first is the one that has held it longest, and the newcomer that asked first
// the one that asked the longest ago, whatever order the hub took their links in: here the link
// taken first proves, or asks, second. The hub's clock stands still throughout.
TEST(SessionHubCrowds, WhoCameFirstWithinAMillisecondIsTheOrderOfProofsAndQuestions) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "waiting for admission" : "with no name");
        SessionHubLimits limits;
        limits.maxUnnamed = 2;
        limits.maxApplicants = 2;
        SessionHub hub;
        hub.SetLimits(limits);
        HandClock clock;
        hub.SetClock(clock.Reader());
        std::string reason;
        ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
        Creator host;
        ASSERT_TRUE(host.Open(hub));
        RawLink first(hub.Port(), 0, "127.0.0.2", false), second(hub.Port(), 0, "127.0.0.3", false);
        ASSERT_TRUE(first.Put(kHello, "") && first.ReadUntil(kChallenge));
        ASSERT_TRUE(second.Put(kHello, "") && second.ReadUntil(kChallenge));
        const std::string join = GuidBytes(kApp) + GuidBytes(host.instance) + Text16("");
        for (RawLink* l : {&second, &first}) {
            const std::string cookie = l->got.back().second;
            ASSERT_TRUE(l->Put(kHello, cookie) && l->ReadUntil(kProven));
            if (named) {
                ASSERT_TRUE(l->Put(kJoin, join) && l->ReadUntil(kOpened));
            }
        }
        if (named)
            for (RawLink* l : {&second, &first}) {
                ASSERT_TRUE(l->Put(kCreatePlayer, Text16(l == &first ? "f" : "s")) && l->ReadUntil(kPlayer));
            }
        // A newcomer of a third address takes a place, or asks for its player.
        if (named) {
            SessionClient joiner;
            EXPECT_EQ(AskForAPlace(hub, host.instance, joiner, "J"), kSessionOk);
        } else {
            RawLink third(hub.Port(), 0, "127.0.0.4", false);
            EXPECT_TRUE(third.Prove());
        }
        EXPECT_TRUE(second.ClosedByHub()) << "the one that came first kept its place";
        EXPECT_FALSE(first.ClosedNow()) << "the one that came second gave its place up";
    }
}

// An address that opens links many times faster than a player's program has its new links closed
// at once, unanswered; another address's are answered. The hub's clock stands still: the count
// of the address's links does not fall back meanwhile, however slowly the test goes.
TEST(SessionHubCrowds, AnAddressOpeningLinksFarFasterThanAPlayerIsClosedAtOnce) {
    SessionHub hub;
    HandClock clock;
    hub.SetClock(clock.Reader());
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    for (int i = 0; i < 120; ++i) RawLink passing(hub.Port(), 0, "127.0.0.2");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        SCOPED_TRACE(from);
        RawLink l(hub.Port(), 0, from);
        EXPECT_EQ(l.Put(kEnum, GuidBytes(kApp) + Text16("")) && l.ReadUntil(kSessions),
                  std::string(from) == "127.0.0.3");
    }
}

// The hub remembers so many addresses, and forgets the quiet ones first: an address that opened
// links far faster than a player is still known after a crowd of twelve hundred new addresses,
// each with one link, came through. The hub's clock stands still: the address is forgotten for
// being quiet, or not at all, never for the time the test took.
TEST(SessionHubCrowds, ABusyAddressIsRememberedThroughACrowdOfNewAddresses) {
    SessionHub hub;
    HandClock clock;
    hub.SetClock(clock.Reader());
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    for (int i = 0; i < 120; ++i) RawLink passing(hub.Port(), 0, "127.0.0.2");
    for (int i = 0; i < 1200; ++i) {
        const std::string from = "127.1." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200);
        RawLink passing(hub.Port(), 0, from.c_str(), false);
        ASSERT_GE(passing.fd, 0) << from;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RawLink busy(hub.Port(), 0, "127.0.0.2");
    EXPECT_FALSE(busy.Put(kEnum, GuidBytes(kApp) + Text16("")) && busy.ReadUntil(kSessions))
        << "the busy address was forgotten";
}

// How many links the hub has taken once it took `n` (or nothing came for a while); and, asked
// again after a pause, whether it took more meanwhile. The hub's pace clock stands still in
// between, so that what it may take is a count of the test's.
std::uint32_t AcceptedOnce(const SessionHub& hub, std::uint32_t n) {
    for (int i = 0; i < 1000 && hub.Accepted() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return hub.Accepted();
}
std::uint32_t AcceptedAfterAPause(const SessionHub& hub) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return hub.Accepted();
}

// The hub takes so many links a second, in bursts of a hundredth of that, by its own pace clock:
// with that clock standing still it takes one burst and no more; moved on, it takes what the
// time allows, and never more than a burst at once however long it stood. A player's link that
// came behind the rest is taken in its turn and gets in.
TEST(SessionHubCrowds, TheHubTakesSoManyLinksASecondByItsClock) {
    SessionHubLimits limits;
    limits.acceptPerSecond = 1000; // bursts of ten
    SessionHub hub;
    hub.SetLimits(limits);
    HandClock clock, pace;
    hub.SetClock(clock.Reader());
    hub.SetPaceClock(pace.Reader());
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    std::vector<std::unique_ptr<RawLink>> waiting;
    for (int i = 0; i < 25; ++i) waiting.push_back(std::make_unique<RawLink>(hub.Port(), 0, "127.0.0.2", false));
    EXPECT_EQ(AcceptedOnce(hub, 10), 10u);
    EXPECT_EQ(AcceptedAfterAPause(hub), 10u) << "more than a burst taken at once";
    pace.Advance(5);
    EXPECT_EQ(AcceptedOnce(hub, 15), 15u);
    EXPECT_EQ(AcceptedAfterAPause(hub), 15u) << "more taken than five milliseconds allow";
    pace.Advance(60000);
    EXPECT_EQ(AcceptedOnce(hub, 25), 25u);
    SessionClient player;
    std::thread joining([&] { EXPECT_EQ(player.Connect(Address(hub)), kSessionOk); });
    EXPECT_EQ(AcceptedAfterAPause(hub), 25u) << "the player's link was taken past the bound";
    pace.Advance(1);
    joining.join();
    EXPECT_EQ(hub.Accepted(), 26u);
}

// Links of an address that the rule of floods closes as soon as they are taken count whole
// against the links taken a second: each costs the host about half of what a link that stays
// does when its crowd opens it again as soon as it is closed, and a crowd that does would
// otherwise have the hub take its links many times faster than the rate. With the pace clock
// standing still a flood of them takes one burst, and a player's link behind them waits until the
// clock has moved on by the flood's time, then gets in; every link of the flood was closed.
TEST(SessionHubCrowds, LinksOfAFloodClosedAtOnceCountWholeAgainstTheLinksTakenASecond) {
    SessionHubLimits limits;
    limits.acceptPerSecond = 1000; // bursts of ten
    SessionHub hub;
    hub.SetLimits(limits);
    HandClock clock, pace;
    hub.SetClock(clock.Reader());
    hub.SetPaceClock(pace.Reader());
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    // 127.0.0.2 opens a hundred links, taken burst by burst: its next are closed at once (the
    // rules' clock stands still, so its count does not fall back).
    std::vector<std::unique_ptr<RawLink>> flood;
    for (std::uint32_t taken = 10; taken <= 100; taken += 10) {
        while (flood.size() < taken) flood.push_back(std::make_unique<RawLink>(hub.Port(), 0, "127.0.0.2", false));
        ASSERT_EQ(AcceptedOnce(hub, taken), taken);
        pace.Advance(10);
    }
    flood.clear();
    // A burst is allowed now: forty more of the flood come, then a player's link.
    for (int i = 0; i < 40; ++i) flood.push_back(std::make_unique<RawLink>(hub.Port(), 0, "127.0.0.2", false));
    RawLink player(hub.Port(), 0, "127.0.0.3", false);
    EXPECT_EQ(AcceptedOnce(hub, 110), 110u);
    EXPECT_EQ(AcceptedAfterAPause(hub), 110u) << "the flood's links counted for less than a link";
    for (const std::uint32_t taken : {120u, 130u, 140u, 141u}) {
        pace.Advance(10);
        EXPECT_EQ(AcceptedOnce(hub, taken), taken);
    }
    EXPECT_TRUE(player.Prove()) << "the player's link was not taken in its turn";
    int closed = 0;
    for (auto& l : flood) closed += l->ClosedByHub();
    EXPECT_EQ(closed, 40) << "a link of the flood was kept";
}

// A stranger that asks the hub again and again and never reads is closed once the answers that
// wait for it pass 64 KiB: strangers hold little of the host's memory whatever they ask.
TEST(SessionHubCrowds, AStrangerThatNeverReadsIsClosedBeforeItsAnswersHeapUp) {
    SessionHub hub;
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    Creator host;
    ASSERT_TRUE(host.Open(hub));
    RawLink asker(hub.Port(), 4096);
    const std::string ask = Message(kEnum, GuidBytes(kApp) + Text16(""));
    std::string many;
    for (int i = 0; i < 200; ++i) many += ask;
    // Each answer is some 40 bytes: 400 KiB of them, far past what the system's buffers take.
    bool open = true;
    for (int i = 0; i < 50 && open; ++i) {
        open = asker.PutAll(many);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(asker.ClosedByHub()) << "the stranger's answers heap up";
}

// Links that never give the hub's challenge back hold no place, from any number of addresses:
// with every place of the hub taken by such links (more of them than it keeps, each from an
// address of its own, some silent, some asking without the answer), a program of ours still
// gets in at once; a link that asks before it answers, or answers wrongly, is closed.
TEST(SessionHubCrowds, LinksThatNeverAnswerTheChallengeHoldNoPlace) {
    SessionHubLimits limits;
    limits.maxUnnamed = 2;
    limits.maxLinks = 4;
    limits.maxUnproven = 6;
    SessionHub hub;
    hub.SetLimits(limits);
    // The hub's time stands still: a link is closed for what it said, never for its time.
    HandClock clock;
    hub.SetClock(clock.Reader());
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    std::vector<std::unique_ptr<RawLink>> crowd;
    for (int i = 0; i < 40; ++i) {
        const std::string from = "127.2.0." + std::to_string(1 + i);
        crowd.push_back(std::make_unique<RawLink>(hub.Port(), 0, from.c_str(), false));
        if (i % 2) {
            EXPECT_TRUE(crowd.back()->Put(kHello, ""));
        }
    }
    SessionClient player;
    ASSERT_EQ(player.Connect(Address(hub), 3000), kSessionOk);
    std::vector<SessionDesc> found;
    EXPECT_EQ(player.EnumSessions(kApp, "", &found), kSessionOk);
    struct Case {
        const char* what;
        std::string said;
    };
    const Case cases[] = {
        {"asks before it answers", Message(kEnum, GuidBytes(kApp) + Text16(""))},
        {"answers wrongly", Message(kHello, "") + Message(kHello, "12345678")},
        {"answers with another address's challenge", Message(kHello, "") + Message(kHello, std::string(8, '\0'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawLink l(hub.Port(), 0, "127.0.0.9", false);
        ASSERT_TRUE(l.PutAll(c.said));
        EXPECT_TRUE(l.ClosedByHub());
    }
    // The silent crowd's links were closed to make room, the newest kept.
    int closed = 0;
    for (auto& l : crowd) closed += l->ClosedNow();
    EXPECT_GE(closed, 40 - static_cast<int>(limits.maxUnproven));
}

// What the hub counts an address's links, newcomers and standing by: an IPv4 address as it is,
// an IPv4 address that came through an IPv6 socket as that IPv4 address, an IPv6 address by its
// /64 network, so that the addresses of one household's network are one address to every rule
// that counts, and its next network another.
TEST(SessionHubAddresses, AnIPv6AddressCountsByItsNetwork) {
    struct Case {
        const char* address;
        const char* key;
    };
    const Case cases[] = {
        {"192.0.2.1", "192.0.2.1"},
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:192.0.2.1", "192.0.2.1"},
        {"::ffff:127.0.0.2", "127.0.0.2"},
        {"::1", "::/64"},
        // The first and the last address of one /64, and one between.
        {"2001:db8:aa:1::", "2001:db8:aa:1::/64"},
        {"2001:db8:aa:1::5", "2001:db8:aa:1::/64"},
        {"2001:db8:aa:1:ffff:ffff:ffff:ffff", "2001:db8:aa:1::/64"},
        // The first address of the next /64, and the last of the one before.
        {"2001:db8:aa:2::", "2001:db8:aa:2::/64"},
        {"2001:db8:aa:0:ffff:ffff:ffff:ffff", "2001:db8:aa::/64"},
        {"fe80::1", "fe80::/64"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases) EXPECT_EQ(SessionHub::AddressKey(c.address), c.key) << c.address;
    // Two addresses of one /64 are one to the hub; of two, two.
    EXPECT_EQ(SessionHub::AddressKey("2001:db8::1"), SessionHub::AddressKey("2001:db8::ffff:0:2"));
    EXPECT_NE(SessionHub::AddressKey("2001:db8::1"), SessionHub::AddressKey("2001:db8:0:1::1"));
    EXPECT_NE(SessionHub::AddressKey("192.0.2.1"), SessionHub::AddressKey("192.0.2.2"));
}
