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
    // The newcomers the hub told of since the last call, each welcomed.
    std::vector<std::uint32_t> Welcome(int ms = 300) {
        std::vector<std::uint32_t> joined;
        SessionMessage m;
        while (Next(client, &m, ms))
            if (m.kind == SessionMessageKind::kPlayerJoined) {
                joined.push_back(m.player);
                client.SendTo(m.player, "welcome", 7);
            }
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

// The named links of a crowd have all the places of newcomers waiting for admission. A newcomer
// that was welcomed and let the time to answer pass, or whose address's newcomers did so before,
// or whose address opens links far more often than the joiner's, gives its place to the joiner;
// without any of those (a crowd in its first second) the one that asked the longest ago does.
// Exactly one of the crowd is closed each time.
TEST(SessionHubCrowds, WhoWaitingForAdmissionGivesAPlaceUp) {
    struct Case {
        const char* what;
        bool waitPastTheAnswerTime;  // the crowd's newcomers let the time to answer pass
        bool turnedAwayBefore;       // the crowd's addresses had newcomers turned away unanswered
        int busyLinks;               // links the first crowd address opened just before
        bool joinerGetsIn;
    };
    const Case cases[] = {
        {"young newcomers of quiet addresses", false, false, 0, true},
        {"welcomes unanswered past the time", true, false, 0, true},
        {"addresses whose newcomers left welcomes unanswered", false, true, 0, true},
        {"an address far busier than the joiner's", false, false, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHubLimits limits;
        limits.maxApplicants = 2;
        limits.answerMs = 1500;
        SessionHub hub;
        hub.SetLimits(limits);
        std::string reason;
        ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
        Creator host;
        ASSERT_TRUE(host.Open(hub));
        for (int i = 0; i < c.busyLinks; ++i) RawLink passing(hub.Port(), 0, "127.0.0.2");
        std::this_thread::sleep_for(std::chrono::milliseconds(c.busyLinks ? 300 : 0)); // the hub saw them go
        std::vector<std::unique_ptr<RawLink>> crowd;
        std::vector<std::uint32_t> crowdIds;
        auto come = [&] {
            crowd.clear();
            for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
                crowd.push_back(Named(hub, host.instance, from, std::string("c") + from));
                ASSERT_TRUE(crowd.back());
            }
            crowdIds = host.Welcome();
            ASSERT_EQ(crowdIds.size(), 2u);
        };
        come();
        if (c.turnedAwayBefore) {
            // Past the time to answer, the host turns them away; they are back at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(limits.answerMs + 200));
            for (const std::uint32_t id : crowdIds) host.client.RemovePlayer(id, "Your connection has been lost.");
            for (auto& l : crowd) EXPECT_TRUE(l->ClosedByHub());
            come();
        }
        if (c.waitPastTheAnswerTime) std::this_thread::sleep_for(std::chrono::milliseconds(limits.answerMs + 200));
        SessionClient joiner;
        EXPECT_EQ(AskForAPlace(hub, host.instance, joiner, "J"), c.joinerGetsIn ? kSessionOk : kSessionCantAddPlayer);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int closed = 0;
        for (auto& l : crowd) closed += l && l->ClosedNow();
        EXPECT_EQ(closed, c.joinerGetsIn ? 1 : 0);
    }
}

// More addresses churn links with no name than there are places for them; a player of a quiet
// address that takes its time between its questions (a slow line) keeps its place all along.
TEST(SessionHubCrowds, AQuietAddressKeepsItsPlaceUnderAChurnOfMoreAddressesThanPlaces) {
    SessionHubLimits limits;
    limits.maxUnnamed = 4;
    SessionHub hub;
    hub.SetLimits(limits);
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    Creator host;
    ASSERT_TRUE(host.Open(hub));
    // Each address opens some thirty links a second: busy, but not so busy that its links are
    // closed at once.
    hubcrowd::Shape s;
    s.addresses = 6;
    s.churn = true;
    s.rate = 180;
    s.held = 1;
    hubcrowd::Crowd crowd(hub.Port(), kApp, host.instance, "", s);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RawLink slow(hub.Port());
    ASSERT_GE(slow.fd, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(slow.Put(kEnum, GuidBytes(kApp) + Text16("")));
    ASSERT_TRUE(slow.ReadUntil(kSessions)) << "the slow player's link was pushed out";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(slow.Put(kJoin, GuidBytes(kApp) + GuidBytes(host.instance) + Text16("")));
    ASSERT_TRUE(slow.ReadUntil(kOpened)) << "the slow player's link was pushed out";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(slow.Put(kCreatePlayer, Text16("J")));
    ASSERT_TRUE(slow.ReadUntil(kPlayer)) << "the slow player's link was pushed out";
    Reader answer{slow.got.back().second};
    EXPECT_EQ(answer.U32(), static_cast<std::uint32_t>(kSessionOk));
    crowd.Stop();
    EXPECT_GT(crowd.made, 150);
}

// The places of links with no name are held by a quiet address and a busy one (it opened forty
// links just before): a newcomer of a third address takes the busy address's place, not the
// quiet one's; and a newcomer of the busy address, which holds no place now, is not turned away
// for the links it opened (a program that tried again is no crowd).
TEST(SessionHubCrowds, ABusyAddressGivesItsPlaceUpFirstAndIsNotTurnedAwayForItsTries) {
    SessionHubLimits limits;
    limits.maxUnnamed = 2;
    SessionHub hub;
    hub.SetLimits(limits);
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    for (int i = 0; i < 40; ++i) RawLink passing(hub.Port(), 0, "127.0.0.2");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the hub saw them go
    RawLink quiet(hub.Port(), 0, "127.0.0.3");
    auto busy = std::make_unique<RawLink>(hub.Port(), 0, "127.0.0.2");
    RawLink third(hub.Port(), 0, "127.0.0.4");
    ASSERT_TRUE(third.Put(kEnum, GuidBytes(kApp) + Text16("")));
    EXPECT_TRUE(third.ReadUntil(kSessions)) << "the newcomer took no place";
    EXPECT_TRUE(busy->ClosedByHub()) << "the busy address kept its place";
    ASSERT_TRUE(quiet.Put(kEnum, GuidBytes(kApp) + Text16("")));
    EXPECT_TRUE(quiet.ReadUntil(kSessions)) << "the quiet link gave its place up";
    RawLink again(hub.Port(), 0, "127.0.0.2");
    ASSERT_TRUE(again.Put(kEnum, GuidBytes(kApp) + Text16("")));
    EXPECT_TRUE(again.ReadUntil(kSessions)) << "the address that tried again was turned away";
}

// An address that opens links many times faster than a player's program has its new links closed
// at once, unanswered; another address's are answered.
TEST(SessionHubCrowds, AnAddressOpeningLinksFarFasterThanAPlayerIsClosedAtOnce) {
    SessionHub hub;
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
// each with one link, came through.
TEST(SessionHubCrowds, ABusyAddressIsRememberedThroughACrowdOfNewAddresses) {
    SessionHub hub;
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
    EXPECT_TRUE(j.in) << j.refused;
    // A fifth of a second's worth at once, then the rate.
    EXPECT_LE(hub.Accepted() - before, 40 + 200 * seconds + 10);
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
    limits.answerMs = 10000; // a link is closed for what it said, not for its time
    SessionHub hub;
    hub.SetLimits(limits);
    std::string reason;
    ASSERT_TRUE(hub.Start(0, &reason, true)) << reason;
    std::vector<std::unique_ptr<RawLink>> crowd;
    for (int i = 0; i < 40; ++i) {
        const std::string from = "127.2.0." + std::to_string(1 + i);
        crowd.push_back(std::make_unique<RawLink>(hub.Port(), 0, from.c_str(), false));
        if (i % 2) EXPECT_TRUE(crowd.back()->Put(kHello, ""));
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
