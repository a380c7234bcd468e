// Who gets a place at the session hub. Places are kept for the game's players; the rest are
// shared by strangers, and when a crowd fills them the hub chooses who goes by what a program of
// ours does and a crowd does not: a program of ours names its player moments after its link was
// taken and answers the creator's welcome at once; a crowd's links sit, or name players that
// never answer. How many links an address opened ranks nobody (a program that tried again is no
// crowd); it only closes the new links of an address opening them far faster than any program.
#include "platform/session_hub.h"
#include "platform/session_hub_link.h"
#include "platform/session_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unordered_map>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

using namespace session_wire;
using namespace session_hub;

namespace {

// How long the count of the links an address opened takes to halve: a crowd that opens links
// many times a second stands far above a player who opens one a try.
constexpr double kOpenedHalfLifeMs = 10000;
// How long the count of an address's newcomers that left the welcome unanswered takes to halve:
// a crowd that comes back stays marked.
constexpr double kUnansweredHalfLifeMs = 60000;
// How many addresses the hub remembers; those with the least to remember are forgotten first.
constexpr std::size_t kMaxStandings = 1024;
// How many links an address may have opened lately (the count halving every ten seconds) before
// its new ones are closed at once: some seven a second kept up, or a hundred in a burst, where a
// player's program opens one a try.
constexpr double kCrowdOpened = 100;
// The system's send buffer of each link (the system doubles it for its own bookkeeping).
constexpr int kSystemSendBuffer = 64 * 1024;

std::uint64_t Rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4: a keyed hash that nobody without the key can forge.
std::uint64_t SipHash(const SessionGuid& key, const std::string& message) {
    auto load = [](const unsigned char* p, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        return v;
    };
    const std::uint64_t k0 = load(key.data(), 8), k1 = load(key.data() + 8, 8);
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1, v2 = 0x6c7967656e657261ULL ^ k0,
                  v3 = 0x7465646279746573ULL ^ k1;
    auto round = [&] {
        v0 += v1; v1 = Rotl(v1, 13); v1 ^= v0; v0 = Rotl(v0, 32);
        v2 += v3; v3 = Rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = Rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = Rotl(v1, 17); v1 ^= v2; v2 = Rotl(v2, 32);
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    const std::size_t n = message.size();
    std::size_t at = 0;
    for (; at + 8 <= n; at += 8) {
        const std::uint64_t m = load(bytes + at, 8);
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    const std::uint64_t last = load(bytes + at, n - at) | (static_cast<std::uint64_t>(n & 0xFF) << 56);
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

} // namespace

std::string SessionHub::AddressKey(const std::string& address) {
    in6_addr six{};
    if (::inet_pton(AF_INET6, address.c_str(), &six) != 1) return address;
    char text[INET6_ADDRSTRLEN] = {};
    // An IPv4 address that came through an IPv6 socket is that IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&six)) return ::inet_ntop(AF_INET, &six.s6_addr[12], text, sizeof text) ? text : address;
    // A household or a host is given a /64 network and may take any address of it for each link.
    std::fill(six.s6_addr + 8, six.s6_addr + 16, 0);
    if (!::inet_ntop(AF_INET6, &six, text, sizeof text)) return address;
    return std::string(text) + "/64";
}

SessionHub::Standing SessionHub::StandingOf(const std::string& key, std::int64_t now) {
    auto it = standings.find(key);
    if (it == standings.end()) return Standing{};
    Standing& s = it->second;
    if (now > s.at) {
        const double elapsed = static_cast<double>(now - s.at);
        s.opened *= std::exp2(-elapsed / kOpenedHalfLifeMs);
        s.unanswered *= std::exp2(-elapsed / kUnansweredHalfLifeMs);
        s.at = now;
    }
    return s;
}

void SessionHub::Remember(const std::string& key, std::int64_t now, double opened, double unanswered) {
    if (standings.find(key) == standings.end() && standings.size() >= kMaxStandings) {
        // Forgetting costs an address nothing it would want kept: it comes back as a newcomer.
        // A quarter goes at once, so that a crowd of ever new addresses costs one look over them
        // every so many links, not one each.
        std::vector<std::pair<double, std::string>> weights;
        weights.reserve(standings.size());
        for (const auto& [where, remembered] : standings) {
            const Standing s = StandingOf(where, now);
            weights.emplace_back(s.opened + s.unanswered, where);
        }
        const auto cut = weights.begin() + static_cast<std::ptrdiff_t>(weights.size() / 4);
        std::nth_element(weights.begin(), cut, weights.end());
        for (auto it = weights.begin(); it != cut; ++it) standings.erase(it->second);
    }
    StandingOf(key, now);
    Standing& s = standings[key];
    s.at = now;
    s.opened += opened;
    s.unanswered += unanswered;
}

bool SessionHub::Unanswered(const Link& link, std::int64_t now) const {
    return link.welcomed != 0 && !link.admitted && now - link.welcomed > limits.answerMs;
}

void SessionHub::CountUnanswered(Link& link, std::int64_t now) {
    if (link.counted || !Unanswered(link, now)) return;
    link.counted = true;
    Remember(link.key, now, 0, 1);
}

bool SessionHub::ApplicantFits(const Link& link) const {
    // Waiting for admission is short for a program of ours (it answers the welcome at once), so
    // an address needs few such places; all of them together leave room for the players.
    std::size_t fromThere = 0, all = 0;
    for (const auto& l : links) {
        if (l.get() == &link || !l->Applicant()) continue;
        ++all;
        fromThere += l->key == link.key;
    }
    return fromThere < limits.maxApplicantsPerAddress && all < limits.maxApplicants;
}

SessionHub::Link* SessionHub::ApplicantToReplace(const Link& newcomer) {
    const std::int64_t now = Now();
    // The places of strangers each address holds, named or not (the link asking among them), and
    // those of the link asking's address waiting for admission.
    std::unordered_map<std::string, std::size_t> held;
    std::size_t own = 0;
    for (const auto& l : links) {
        if (l->Applicant() || l->Unnamed()) ++held[l->key];
        own += l.get() != &newcomer && l->Applicant() && l->key == newcomer.key;
    }
    // An address with all its places taken gives up one of its own or none.
    const bool ownOnly = own >= limits.maxApplicantsPerAddress;
    const Standing mine = StandingOf(newcomer.key, now);
    Link* victim = nullptr;
    std::tuple<bool, bool, double, std::size_t, std::uint64_t> worst{};
    for (auto& l : links) {
        if (l.get() == &newcomer || !l->Applicant() || (ownOnly && l->key != newcomer.key)) continue;
        const Standing theirs = StandingOf(l->key, now);
        const bool unanswered = Unanswered(*l, now);
        // A newcomer that let the welcome go unanswered past the time a program of ours takes,
        // or one of an address whose newcomers did so more often than the newcomer's: each gives
        // its place, and nobody else does. Of the others, one of the address holding the most
        // places of strangers, named or not (a crowd pushes out its own; a program of ours holds
        // one, its link of this try), and of those the one that asked the longest ago: a program
        // of ours is admitted moments after it asked, so only a crowd asking faster than that
        // reaches a player's newcomer, however young the crowd is.
        const bool marked = unanswered || theirs.unanswered > mine.unanswered + 0.5;
        // An address with both its places taken by newcomers still within their time gives
        // none of them up to a third of its own.
        if (ownOnly && !marked) continue;
        const auto rank = std::tuple{marked, unanswered, theirs.unanswered, held[l->key], ~l->asked};
        if (!victim || rank > worst) {
            victim = l.get();
            worst = rank;
        }
    }
    return victim;
}

bool SessionHub::ApplicantPlaced(Link& link) {
    if (link.admitted || ApplicantFits(link)) return true;
    Link* replaced = ApplicantToReplace(link);
    if (!replaced) return false;
    Drop(*replaced);
    return true;
}

SessionHub::Link* SessionHub::UnnamedToReplace(const Link& newcomer) {
    // A crowd pushes out its own: the address holding the most links with no name gives one up,
    // the newcomer counted with its own address. Of addresses holding as many, the link that has
    // held its place longest without naming a player goes: a program of ours names its player
    // moments after its proof, a crowd's link sits. The newcomer itself never goes for an older
    // link's sake, and what its address did before (links opened, tries made) is no count
    // against it: a program that tried again is no crowd.
    std::unordered_map<std::string, std::size_t> held;
    for (auto& l : links)
        if (l->Unnamed()) ++held[l->key];
    ++held[newcomer.key];
    std::size_t mostHeld = 0;
    for (const auto& [key, n] : held) mostHeld = std::max(mostHeld, n);
    Link* victim = nullptr;
    for (auto& l : links) {
        if (l.get() == &newcomer || !l->Unnamed() || held[l->key] != mostHeld) continue;
        if (!victim || l->placed < victim->placed) victim = l.get();
    }
    return victim;
}

std::string SessionHub::Cookie(const std::string& address, std::int64_t bucket) const {
    std::string message = address;
    for (int i = 0; i < 8; ++i) message.push_back(static_cast<char>((static_cast<std::uint64_t>(bucket) >> (8 * i)) & 0xFF));
    const std::uint64_t h = SipHash(cookieKey, message);
    std::string cookie;
    for (std::size_t i = 0; i < kCookieSize; ++i) cookie.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
    return cookie;
}

void SessionHub::Prove(Link& link, const std::string& body) {
    const std::int64_t now = Now();
    const std::int64_t bucket = now / kCookieBucketMs;
    if (body.size() == kCookieSize && (body == Cookie(link.address, bucket) || body == Cookie(link.address, bucket - 1))) {
        // It reads what it is sent: now it may hold a place. Links with no name share a few, and
        // the address holding the most gives one up to it; only a hub full of players and named
        // links turns it away.
        std::size_t unnamed = 0, live = 0;
        for (auto& l : links) {
            if (l->dead || !l->proven) continue;
            ++live;
            unnamed += l->Unnamed();
        }
        if (unnamed >= limits.maxUnnamed || live >= limits.maxLinks) {
            Link* replaced = UnnamedToReplace(link);
            if (!replaced) {
                Drop(link);
                return;
            }
            Drop(*replaced);
        }
        link.proven = true;
        link.placed = ++order;
        Queue(link, Message(kProven, {}));
        return;
    }
    // One challenge a link: a wrong answer to it is no program of ours.
    if (link.challenged) {
        Drop(link);
        return;
    }
    link.challenged = true;
    Queue(link, Message(kChallenge, Cookie(link.address, bucket)));
    // On its way at once: the link may be pushed out by newer ones before the hub's turn is over,
    // and then it still has the challenge to come back with.
    Flush(link);
}

void SessionHub::MakeRoomForUnproven() {
    std::size_t unproven = 0;
    Link* oldest = nullptr;
    for (auto& l : links) {
        if (l->dead || l->proven) continue;
        ++unproven;
        if (!oldest || l->since < oldest->since) oldest = l.get();
    }
    if (oldest && unproven >= limits.maxUnproven) Drop(*oldest);
}

void SessionHub::Accept(int listener) {
    for (;;) {
        const std::int64_t start = PaceNow();
        if (limits.acceptPerSecond > 0) {
            // Bursts of a hundredth of a second's worth: a crowd's links come in at an even pace,
            // never so many at once that a player's newcomer among them loses its place before
            // its program could answer the welcome.
            const double rate = limits.acceptPerSecond / 1000.0, most = std::max(1.0, limits.acceptPerSecond / 100.0);
            acceptAllowance = std::min(most, acceptAllowance + static_cast<double>(start - acceptAllowanceAt) * rate);
            acceptAllowanceAt = start;
            if (acceptAllowance < 1) {
                acceptRestUntil = start + std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((1 - acceptAllowance) / rate)));
                return;
            }
        }
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const int c = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The waiting link stays in the queue and the socket stays readable: without a
                // rest this thread would spin until a descriptor comes free.
                ++acceptFailures;
                acceptRestUntil = PaceNow() + limits.acceptPauseMs;
            }
            return;
        }
        acceptAllowance -= 1;
        ++accepted;
        char text[INET6_ADDRSTRLEN] = {};
        if (from.ss_family == AF_INET6) {
            // An IPv4 address that came through the IPv6 socket is that IPv4 address.
            const in6_addr& six = reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr;
            if (IN6_IS_ADDR_V4MAPPED(&six)) ::inet_ntop(AF_INET, &six.s6_addr[12], text, sizeof text);
            else ::inet_ntop(AF_INET6, &six, text, sizeof text);
        } else if (from.ss_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
        }
        // The challenge proves that the link reads at its own address; everything counted is
        // counted by the address's key.
        std::string address = text;
        std::string key = AddressKey(address);
        const std::int64_t now = Now();
        const double before = StandingOf(key, now).opened;
        Remember(key, now, 1, 0);
        // An address that opens links many times faster than a player's program ever does is a
        // crowd's: its link is closed at once, before it costs the hub more than its accepting.
        // It counts whole against the links taken a second all the same: a crowd that opens its
        // links again as soon as they are closed costs the host, for each, about half of what a
        // link that stays does (bench/platform/session_hub_bench, tools/hubcrowd), so a flood
        // of them past the rate waits in the system's queue, not on the host's core.
        if (before >= kCrowdOpened) {
            ::close(c);
            continue;
        }
        // A link holds no place until it has given back the hub's challenge: the oldest of
        // those that have not makes room for it.
        MakeRoomForUnproven();
        int on = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // What waits for a link waits with the hub, where its bound and its senders are known:
        // the system holds only a little of it (left to itself it would take megabytes more).
        int buffer = kSystemSendBuffer;
        ::setsockopt(c, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        auto link = std::make_unique<Link>();
        link->fd = c;
        link->since = link->drained = now;
        link->address = std::move(address);
        link->key = std::move(key);
        links.push_back(std::move(link));
        // A program of ours that was pushed out before it answered comes back with its answer
        // said at once: it is taken now, before newer links can push this one out too.
        ReadLink(*links.back());
    }
}

} // namespace platform
