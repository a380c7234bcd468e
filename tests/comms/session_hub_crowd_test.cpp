// The session hub under crowds of strangers: a player that answers the host's welcome at once
// gets in on its first try whatever the crowd, and the rules that choose who gives a place up
// when the crowd has taken them all, each on its own.
#include "platform/session_hub.h"
#include "tests/comms/hub_crowd.h"
#include "tests/comms/hub_links.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>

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

} // namespace

// A joiner that answers at once, against each crowd shape of the hub's strangers: the named links
// that never answer (held, or churned as fast as this machine makes them) and the nameless churn
// from up to 64 addresses. It tries ten times, each with a new link, and gets in nine times at
// least, in a median under three seconds.
TEST(SessionHubCrowds, AJoinerThatAnswersGetsInOnItsFirstTryWhateverTheCrowd) {
    auto shape = [](bool named, int addresses, bool churn, int threads) {
        hubcrowd::Shape s;
        s.named = named;
        s.addresses = addresses;
        s.held = 2;
        s.churn = churn;
        s.threads = threads;
        return s;
    };
    const hubcrowd::Shape shapes[] = {
        shape(true, 8, false, 1),  // the named links that never answer, two of each of 8 addresses
        shape(true, 64, false, 2), // and of 64 addresses
        shape(true, 64, true, 3),  // named links as fast as they come
        shape(false, 64, false, 2), // nameless links held, two of each of 64 addresses
        shape(false, 9, true, 1),  // the nameless churn from 9 addresses
        shape(false, 20, true, 2),
        shape(false, 64, true, 3),
    };
    for (const hubcrowd::Shape& s : shapes) {
        SCOPED_TRACE(s.Describe());
        SessionHub hub;
        std::string reason;
        ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
        hubcrowd::StandInHost host;
        ASSERT_TRUE(host.Open(Address(hub), hub.HostKey(), kApp));
        long made = 0;
        std::vector<double> times;
        std::string refused;
        {
            hubcrowd::Crowd crowd(hub.Port(), kApp, host.instance, "", s);
            // Past the time a newcomer has to answer: the crowd's own have all been welcomed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            for (int t = 0; t < 10; ++t) {
                const hubcrowd::JoinTry j = hubcrowd::TryJoin(Address(hub), kApp, "j" + std::to_string(t));
                if (j.in) times.push_back(j.ms);
                else refused += j.refused + "; ";
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            made = crowd.made;
        }
        EXPECT_GT(made, s.churn ? 1000 : 16) << "the crowd was not there";
        EXPECT_GE(times.size(), 9u) << refused;
        std::sort(times.begin(), times.end());
        if (!times.empty()) {
            EXPECT_LT(times[times.size() / 2], 3000.0);
        }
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

// A slow crowd that gives the hub's challenge back: 64 addresses open some five links a second in
// all (below every rule of floods), each link sitting silent, listing or joining with no name,
// so that each place of links with no name changes hands every second or two. A joiner over a
// slow line, each of its steps 50 ms late, names its player and is admitted nine tries of ten at
// least: its link is the newest of those sitting, not the one to go.
TEST(SessionHubCrowds, AJoinerOverASlowLineGetsItsNameThroughASlowCrowd) {
    SessionHub hub;
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    hubcrowd::StandInHost host;
    ASSERT_TRUE(host.Open(Address(hub), hub.HostKey(), kApp));
    hubcrowd::Shape s;
    s.addresses = 64;
    s.churn = true;
    s.rate = 5;
    s.held = 2;
    s.answers = true;
    const auto start = hubcrowd::Clock::now();
    hubcrowd::Crowd crowd(hub.Port(), kApp, host.instance, "", s);
    // Every place of links with no name is the crowd's before the first try.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_GE(crowd.made, 10) << "the crowd was not there";
    int named = 0, in = 0;
    std::string refused;
    for (int t = 0; t < 10; ++t) {
        const hubcrowd::JoinTry j = hubcrowd::TryJoin(Address(hub), kApp, "j" + std::to_string(t), 15000, 50);
        named += j.named;
        in += j.in;
        if (!j.in) refused += j.refused + "; ";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    crowd.Stop();
    EXPECT_GE(named, 9) << refused;
    EXPECT_GE(in, 9) << refused;
    const double seconds = std::chrono::duration<double>(hubcrowd::Clock::now() - start).count();
    EXPECT_GE(crowd.made, 4 * seconds) << "the crowd did not keep up its pace through the tries";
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

// A crowd opening links faster than the hub takes them a second: the hub takes no more than
// that (the rest wait in the system's queue or are dropped there), and a player still gets in.
TEST(SessionHubCrowds, TheHubTakesSoManyLinksASecondAndAPlayerStillGetsIn) {
    SessionHubLimits limits;
    limits.acceptPerSecond = 200;
    SessionHub hub;
    hub.SetLimits(limits);
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    hubcrowd::StandInHost host;
    ASSERT_TRUE(host.Open(Address(hub), hub.HostKey(), kApp));
    hubcrowd::Shape s;
    s.addresses = 8;
    s.churn = true;
    s.threads = 2;
    const std::uint32_t before = hub.Accepted();
    const auto start = hubcrowd::Clock::now();
    hubcrowd::Crowd crowd(hub.Port(), kApp, host.instance, "", s);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const hubcrowd::JoinTry j = hubcrowd::TryJoin(Address(hub), kApp, "J");
    crowd.Stop();
    const double seconds = std::chrono::duration<double>(hubcrowd::Clock::now() - start).count();
    const std::uint32_t taken = hub.Accepted() - before;
    EXPECT_TRUE(j.in) << j.refused;
    // A hundredth of a second's worth at once, then the rate.
    EXPECT_LE(taken, 2 + 200 * seconds + 10);
    // The crowd came faster than that: some of its attempts waited out their second in the
    // system's full queue.
    EXPECT_GT(crowd.failed, 0) << "the crowd was no faster than the hub takes links";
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
