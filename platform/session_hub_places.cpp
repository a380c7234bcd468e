// Who gets a place at the session hub. Places are kept for the game's players; the rest are
// shared by strangers, and when a crowd fills them the hub chooses who goes by what a program of
// ours does and a crowd does not: a program of ours opens one link a try and names its player at
// once, and answers the creator's welcome at once; a crowd opens links as fast as it can, or
// names players that never answer.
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
#include <map>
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
// How much busier an address must be than another to count as a crowd beside a player: as a crowd
// is than a player, not as one player (who tried a few times) is than another.
constexpr double kFarBusier = 4;
constexpr double kFarBusierRoom = 8;
// How many links an address may have opened lately (the count halving every ten seconds) before
// its new ones are closed at once: some seven a second kept up, or a hundred in a burst, where a
// player's program opens one a try.
constexpr double kCrowdOpened = 100;
// The system's send buffer of each link (the system doubles it for its own bookkeeping).
constexpr int kSystemSendBuffer = 64 * 1024;

} // namespace

SessionHub::Standing SessionHub::StandingOf(const std::string& address, std::int64_t now) {
    auto it = standings.find(address);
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

void SessionHub::Remember(const std::string& address, std::int64_t now, double opened, double unanswered) {
    if (standings.find(address) == standings.end() && standings.size() >= kMaxStandings) {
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
    StandingOf(address, now);
    Standing& s = standings[address];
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
    Remember(link.address, now, 0, 1);
}

bool SessionHub::ApplicantFits(const Link& link) const {
    // Waiting for admission is short for a program of ours (it answers the welcome at once), so
    // an address needs few such places; all of them together leave room for the players.
    std::size_t fromThere = 0, all = 0;
    for (const auto& l : links) {
        if (l.get() == &link || !l->Applicant()) continue;
        ++all;
        fromThere += l->address == link.address;
    }
    return fromThere < limits.maxApplicantsPerAddress && all < limits.maxApplicants;
}

SessionHub::Link* SessionHub::ApplicantToReplace(const Link& newcomer) {
    const std::int64_t now = NowMs();
    std::size_t own = 0;
    for (const auto& l : links) own += l.get() != &newcomer && l->Applicant() && l->address == newcomer.address;
    // An address with all its places taken gives up one of its own or none.
    const bool ownOnly = own >= limits.maxApplicantsPerAddress;
    const Standing mine = StandingOf(newcomer.address, now);
    Link* victim = nullptr;
    std::tuple<bool, double, double, std::int64_t> worst{};
    for (auto& l : links) {
        if (l.get() == &newcomer || !l->Applicant() || (ownOnly && l->address != newcomer.address)) continue;
        const Standing theirs = StandingOf(l->address, now);
        const bool unanswered = Unanswered(*l, now);
        // A newcomer that let the welcome go unanswered past the time a program of ours takes;
        // one of an address whose newcomers did so more often than the newcomer's; or one of an
        // address far busier: each gives its place, and nobody else does.
        if (!unanswered && theirs.unanswered <= mine.unanswered + 0.5 &&
            theirs.opened <= kFarBusier * mine.opened + kFarBusierRoom)
            continue;
        const auto rank = std::tuple{unanswered, theirs.unanswered, theirs.opened, -l->since};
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

SessionHub::Link* SessionHub::UnnamedToReplace(const std::string& address, double before) {
    // A crowd pushes out its own: the address that holds the most links with no name gives one
    // up, of those holding as many the one that opened the most lately, and the newcomer's own
    // address when it holds as many (the newcomer then goes instead, which costs less). Nobody
    // gives a place to a newcomer of an address far busier than its own.
    struct Held {
        std::size_t count = 0;
        Link* oldest = nullptr;
    };
    std::map<std::string, Held> byAddress;
    for (auto& l : links) {
        if (!l->Unnamed()) continue;
        Held& h = byAddress[l->address];
        ++h.count;
        if (!h.oldest || l->since < h.oldest->since) h.oldest = l.get();
    }
    const std::int64_t now = NowMs();
    const auto own = byAddress.find(address);
    const std::size_t ownCount = own == byAddress.end() ? 0 : own->second.count;
    Link* victim = nullptr;
    std::tuple<std::size_t, double, std::int64_t> most{};
    for (const auto& [where, held] : byAddress) {
        if (where == address) continue;
        const auto rank = std::tuple{held.count, StandingOf(where, now).opened, -held.oldest->since};
        if (!victim || rank > most) {
            victim = held.oldest;
            most = rank;
        }
    }
    if (!victim || std::get<0>(most) <= ownCount || before > kFarBusier * std::get<1>(most) + kFarBusierRoom)
        return nullptr;
    return victim;
}

void SessionHub::Accept(int listener) {
    for (;;) {
        const std::int64_t start = NowMs();
        if (limits.acceptPerSecond > 0) {
            const double rate = limits.acceptPerSecond / 1000.0, most = std::max(1.0, limits.acceptPerSecond / 5.0);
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
                acceptRestUntil = NowMs() + limits.acceptPauseMs;
            }
            return;
        }
        acceptAllowance -= 1;
        ++accepted;
        char text[INET6_ADDRSTRLEN] = {};
        if (from.ss_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
        else if (from.ss_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
        std::string address = text;
        if (address.rfind("::ffff:", 0) == 0) address.erase(0, 7);
        const std::int64_t now = NowMs();
        const double before = StandingOf(address, now).opened;
        Remember(address, now, 1, 0);
        // An address that opens links many times faster than a player's program ever does is a
        // crowd's: its link is closed at once, before it costs the hub more than its accepting.
        if (before >= kCrowdOpened) {
            ::close(c);
            continue;
        }
        // Places are kept for the game's players and for those who asked to join with a name:
        // links with no name share a few places, whatever address they come from, and give them
        // up to newer ones of addresses no busier; only a hub full of players and named links, or
        // of links with no name of addresses quieter than the newcomer's, turns it away.
        std::size_t unnamed = 0, live = 0;
        for (auto& l : links) {
            if (l->dead) continue;
            ++live;
            unnamed += l->Unnamed();
        }
        if (unnamed >= limits.maxUnnamed || live >= limits.maxLinks) {
            Link* replaced = UnnamedToReplace(address, before);
            if (!replaced) {
                ::close(c);
                continue;
            }
            Drop(*replaced);
        }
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
        links.push_back(std::move(link));
    }
}

} // namespace platform
