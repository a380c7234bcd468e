// The session hub over POSIX TCP sockets. The hub serves every link from one thread with poll();
// it never blocks on a slow link (each has its own outgoing bytes, written as the link can take
// them). Sockets are close-on-exec and never raise SIGPIPE.
#include "platform/session_hub.h"
#include "platform/session_hub_link.h"
#include "platform/session_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace platform {

using namespace session_wire;
using namespace session_hub;

namespace {

// Straight from the system's source of randomness: identities that others see must not tell
// anything about the hub's key or a session's game key.
SessionGuid NewGuid() {
    static std::mutex m;
    static std::random_device device;
    std::lock_guard<std::mutex> lock(m);
    SessionGuid g;
    for (std::size_t i = 0; i < g.size(); i += 4) {
        const std::uint32_t v = device();
        for (std::size_t k = 0; k < 4; ++k) g[i + k] = static_cast<std::uint8_t>((v >> (8 * k)) & 0xFF);
    }
    return g;
}

// How long a link sent away may take to be given its last bytes.
constexpr std::int64_t kSendAwayMs = 2000;

// How long a stopping hub's wait for its links to take their last bytes lasts at most before it
// looks at its clock again.
constexpr int kStopPollMs = 10;

// Closes a link with the system's orderly end, after what it still had to send: what the link
// itself still says is read and let go first, since a link closed with unread bytes is reset,
// and a reset drops whatever the system still held for it.
void CloseOrderly(int fd) {
    char piece[4096];
    while (::recv(fd, piece, sizeof piece, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

std::mutex localHubMutex;
std::unique_ptr<SessionHub> localHub;

} // namespace

std::string SessionGuidText(const SessionGuid& g) {
    auto u16 = [&](int at) { return static_cast<unsigned>(g[at] | (g[at + 1] << 8)); };
    const unsigned long first = static_cast<unsigned long>(g[0]) | (static_cast<unsigned long>(g[1]) << 8) |
                                (static_cast<unsigned long>(g[2]) << 16) | (static_cast<unsigned long>(g[3]) << 24);
    char text[40];
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X", first, u16(4), u16(6), g[8],
                  g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

// ---------------------------------------------------------------------------------------------
// The hub

bool SessionHub::In(const Link& link, const Session* s) { return link.session == s && !link.dead && !link.leaving; }

std::int64_t SessionHub::Now() const { return clock ? clock() : NowMs(); }

std::int64_t SessionHub::PaceNow() const { return paceClock ? paceClock() : NowMs(); }

SessionHub::SessionHub() = default;

SessionHub::~SessionHub() { Stop(); }

bool SessionHub::Start(std::uint16_t wanted, std::string* reason, bool loopbackOnly) {
    if (Running()) return true;
    // Both address families where the system has them: one socket that also takes IPv4.
    // Loopback only: the IPv4 loopback, which every client of this machine reaches as 127.0.0.1.
    int fd = loopbackOnly ? -1 : ::socket(AF_INET6, SOCK_STREAM, 0);
    bool six = fd >= 0;
    if (!six) fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    CloseOnExec(fd);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int r;
    if (six) {
        int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = loopbackOnly ? in6addr_loopback : in6addr_any;
        a.sin6_port = htons(wanted);
        r = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
        a.sin_port = htons(wanted);
        r = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // How many links wait to be taken: what the hub takes in a fifth of a second, so that a
    // player's link that comes behind a crowd's waits no longer than that.
    const int listenQueue = limits.acceptPerSecond > 0 ? std::clamp(limits.acceptPerSecond / 5, 64, 4096) : 1024;
    if (r != 0 || ::listen(fd, listenQueue) != 0) {
        if (reason) *reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    port = six ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    NonBlocking(fd);
    if (::pipe(wakeFds) != 0) {
        if (reason) *reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    CloseOnExec(wakeFds[0]);
    CloseOnExec(wakeFds[1]);
    listenFd = fd;
    if (loopbackOnly) {
        // This machine's IPv6 loopback at the same port, where the system has one: a program of
        // this machine may come by either.
        const int six6 = ::socket(AF_INET6, SOCK_STREAM, 0);
        if (six6 >= 0) {
            CloseOnExec(six6);
            ::setsockopt(six6, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            int only = 1;
            ::setsockopt(six6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(port);
            if (::bind(six6, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(six6, listenQueue) == 0) {
                NonBlocking(six6);
                listenFd6 = six6;
            } else {
                ::close(six6);
            }
        }
    }
    hostKey = NewGuid();
    cookieKey = NewGuid();
    listening = true;
    acceptRestUntil = 0;
    acceptAllowance = std::max(1.0, limits.acceptPerSecond / 100.0);
    acceptAllowanceAt = PaceNow();
    stopping = false;
    thread = std::thread([this] { Run(); });
    return true;
}

void SessionHub::Stop() {
    if (!thread.joinable()) return;
    stopping = true;
    char c = 0;
    (void)!::write(wakeFds[1], &c, 1);
    thread.join();
    for (auto& l : links) CloseOrderly(l->fd);
    links.clear();
    sessions.clear();
    if (listenFd >= 0) ::close(listenFd);
    if (listenFd6 >= 0) ::close(listenFd6);
    listening = false;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    listenFd = listenFd6 = wakeFds[0] = wakeFds[1] = -1;
}

SessionHub* SessionHub::Local(std::uint16_t wanted, std::string* reason, bool loopbackOnly,
                              const SessionHubLimits& bounds) {
    std::lock_guard<std::mutex> lock(localHubMutex);
    if (localHub && localHub->Running() && (wanted == 0 || localHub->Port() == wanted)) return localHub.get();
    auto hub = std::make_unique<SessionHub>();
    hub->SetLimits(bounds);
    if (!hub->Start(wanted, reason, loopbackOnly)) return nullptr;
    localHub = std::move(hub);
    return localHub.get();
}

void SessionHub::StopLocalHub() {
    std::unique_ptr<SessionHub> hub;
    {
        std::lock_guard<std::mutex> lock(localHubMutex);
        hub.swap(localHub);
    }
    hub.reset();
}

void SessionHub::Queue(Link& link, const std::string& message, Link* from) {
    if (link.dead) return;
    if (!link.admitted) {
        // A stranger is owed the hub's answers and the creator's welcome, all of them small: one
        // that does not take them is closed before they heap up.
        if (link.out.size() + message.size() > kNoticeRoom) {
            Drop(link);
            return;
        }
    } else if (!from) {
        // The hub's own words: a link that does not take even those is not held for ever.
        if (link.out.size() + message.size() > limits.maxOutgoing + kNoticeRoom) {
            Drop(link);
            return;
        }
    } else {
        // A player's data: the player who heaped the most of this backlog is closed (the sender
        // itself, when its data are the most); when that is the session's creator, or a player
        // already gone, the link that does not take them is the one closed.
        while (link.out.size() + message.size() > limits.maxOutgoing) {
            Link* blamed = Blamed(link, from, message.size());
            if (!blamed) {
                Drop(link);
                return;
            }
            Overflowed(*blamed);
            // Closing the one blamed may have closed the sender too (told of it with its own
            // backlog full): nothing of a sender goes anywhere after its leaving was told.
            if (blamed == from || link.dead || from->dead || from->leaving) return;
        }
    }
    link.out += message;
    link.pieces.push_back({from ? from->player : 0, message.size()});
}

SessionHub::Link* SessionHub::Blamed(const Link& link, const Link* from, std::size_t size) {
    // Every player's data count alike, the creator's too, and the message on its way with its
    // sender's; only the message begun already does not (it cannot be taken back).
    std::map<std::uint32_t, std::size_t> bytes;
    for (std::size_t i = link.firstSent > 0 ? 1 : 0; i < link.pieces.size(); ++i)
        if (link.pieces[i].from != 0) bytes[link.pieces[i].from] += link.pieces[i].size;
    if (from && from->player != 0) bytes[from->player] += size;
    std::uint32_t heaviest = 0;
    std::size_t most = 0;
    for (const auto& [player, n] : bytes)
        if (n > most) {
            heaviest = player;
            most = n;
        }
    // The creator is never sent away by the hub: every player must take its words. It is known
    // by its own link, not by the session of the link judged, which a link sent away no longer
    // has. A player already gone cannot be closed again. Either way nobody else is blamed in its
    // place.
    if (heaviest == 0) return nullptr;
    for (auto& l : links)
        if (l->player == heaviest) return l->creator || l->dead || l->leaving ? nullptr : l.get();
    return nullptr;
}

void SessionHub::Overflowed(Link& sender) {
    const std::uint32_t player = sender.player;
    // What it sent and nobody has taken yet goes: the players it was heaped on go on without it.
    for (auto& l : links) {
        if (l.get() == &sender || l->pieces.empty()) continue;
        std::string kept;
        std::deque<Link::Piece> keptPieces;
        std::size_t at = 0;
        for (std::size_t i = 0; i < l->pieces.size(); ++i) {
            const Link::Piece& p = l->pieces[i];
            const std::size_t waiting = i == 0 ? p.size - l->firstSent : p.size;
            // The first one, begun already, must end whole.
            if (p.from != player || (i == 0 && l->firstSent > 0)) {
                kept.append(l->out, at, waiting);
                keptPieces.push_back(p);
            }
            at += waiting;
        }
        l->out.swap(kept);
        l->pieces.swap(keptPieces);
    }
    if (sender.dead || sender.leaving) return;
    std::string notice;
    PutText(notice, limits.overflowReason.substr(0, kMaxReason));
    const std::string removed = Message(kRemoved, notice);
    sender.out += removed;
    sender.pieces.push_back({0, removed.size()});
    SendAway(sender);
}

void SessionHub::LeaveSession(Link& link) {
    Session* s = link.session;
    if (!s) return;
    link.session = nullptr;
    s->members.erase(std::remove(s->members.begin(), s->members.end(), &link), s->members.end());
    if (s->owner == &link) s->owner = nullptr;
    if (link.player != 0) {
        // Only those who were told of the player hear that it left: everyone admitted of an
        // admitted player, the creator alone of a newcomer. Telling one may close it (its
        // backlog full), and a member closed on the way is not told.
        std::string body;
        PutU32(body, link.player);
        const std::string left = Message(kLeft, body);
        for (Link* other : std::vector<Link*>(s->members))
            if (In(*other, s) && other->player != 0 && other->admitted && (link.admitted || other == s->owner))
                Queue(*other, left);
    }
    // A walk over its members may still be under way further up: the session goes at the end
    // of the hub's turn.
    if (s->members.empty()) s->ended = true;
}

void SessionHub::Drop(Link& link) {
    if (link.dead) return;
    CountUnanswered(link, Now());
    link.dead = true;
    LeaveSession(link);
}

void SessionHub::SendAway(Link& link) {
    if (link.dead || link.leaving) return;
    LeaveSession(link);
    link.leaving = Now();
    link.in.clear();
    if (link.out.empty()) Drop(link);
}

void SessionHub::StopListeningWhenAllClosed() {
    if (listenFd < 0) return;
    std::size_t live = 0;
    for (auto& s : sessions) {
        if (s->ended) continue;
        if (!s->closed) return;
        ++live;
    }
    if (live == 0) return;
    // Every game here has started: nobody new has anything to find, so nobody new gets in.
    ::close(listenFd);
    listenFd = -1;
    if (listenFd6 >= 0) ::close(listenFd6);
    listenFd6 = -1;
    listening = false;
}

SessionHub::Link* SessionHub::MemberCalled(const Session& s, std::uint32_t player) {
    for (Link* m : s.members)
        if (m->player == player) return m;
    return nullptr;
}

std::uint16_t SessionHub::Players(const Session& s) {
    std::uint16_t n = 0;
    for (const Link* m : s.members) n += m->player != 0 && m->admitted;
    return n;
}

void SessionHub::Handle(Link& link, std::uint8_t kind, const std::string& body) {
    // Before anything else a link gives back the hub's challenge: only a link that reads what
    // it is sent may ask anything of the hub.
    if (!link.proven) {
        if (kind == kHello) Prove(link, body);
        else Drop(link);
        return;
    }
    if (kind == kHello) return;
    Reader r{body};
    std::string answer;
    switch (kind) {
    case kEnum: {
        const SessionGuid app = r.Guid();
        const std::string password = r.Text();
        if (!r.ok) break;
        std::vector<const Session*> open;
        for (auto& s : sessions) {
            const std::uint16_t players = Players(*s);
            if (s->desc.application == app && s->desc.password == password && players < s->desc.maxPlayers &&
                !s->closed && !s->ended && !s->KeepsOut(link.key))
                open.push_back(s.get());
        }
        PutU16(answer, static_cast<std::uint16_t>(open.size()));
        for (const Session* s : open) {
            PutGuid(answer, s->desc.instance);
            PutText(answer, s->desc.name);
            PutU16(answer, Players(*s));
            PutU16(answer, s->desc.maxPlayers);
        }
        Queue(link, Message(kSessions, answer));
        return;
    }
    case kCreate: {
        auto s = std::make_unique<Session>();
        s->desc.application = r.Guid();
        s->desc.name = r.Text();
        s->desc.password = r.Text();
        s->desc.maxPlayers = r.U16();
        const SessionGuid key = r.Guid();
        if (!r.ok) break;
        if (key != hostKey) {
            // Somebody else's program: sessions here are the hosting program's alone.
            PutU32(answer, static_cast<std::uint32_t>(kSessionUnavailable));
            PutGuid(answer, SessionGuid{});
        } else if (link.session) {
            PutU32(answer, static_cast<std::uint32_t>(kSessionGeneric));
            PutGuid(answer, SessionGuid{});
        } else {
            s->desc.instance = NewGuid();
            s->key = NewGuid();
            s->members.push_back(&link);
            s->owner = &link;
            link.admitted = true;
            link.creator = true;
            link.session = s.get();
            PutU32(answer, static_cast<std::uint32_t>(kSessionOk));
            PutGuid(answer, s->desc.instance);
            sessions.push_back(std::move(s));
        }
        Queue(link, Message(kOpened, answer));
        return;
    }
    case kJoin: {
        const SessionGuid app = r.Guid();
        const SessionGuid instance = r.Guid();
        const std::string password = r.Text();
        if (!r.ok) break;
        SessionResult result = kSessionNoSessions;
        if (link.session) {
            result = kSessionGeneric;
        } else {
            for (auto& s : sessions) {
                if (s->desc.application != app || s->desc.instance != instance || s->closed || s->ended ||
                    s->KeepsOut(link.key))
                    continue;
                if (s->desc.password != password) {
                    result = kSessionInvalidPassword;
                    break;
                }
                s->members.push_back(&link);
                link.session = s.get();
                result = kSessionOk;
                break;
            }
        }
        PutU32(answer, static_cast<std::uint32_t>(result));
        PutGuid(answer, instance);
        Queue(link, Message(kOpened, answer));
        return;
    }
    case kDesc: {
        if (!link.session) {
            PutU32(answer, static_cast<std::uint32_t>(kSessionNoConnection));
            PutGuid(answer, SessionGuid{});
            PutText(answer, "");
            PutU16(answer, 0);
            PutU16(answer, 0);
        } else {
            const Session& s = *link.session;
            PutU32(answer, static_cast<std::uint32_t>(kSessionOk));
            PutGuid(answer, s.desc.instance);
            PutText(answer, s.desc.name);
            PutU16(answer, Players(s));
            PutU16(answer, s.desc.maxPlayers);
        }
        Queue(link, Message(kDescAnswer, answer));
        return;
    }
    case kCreatePlayer: {
        const std::string name = r.Text();
        if (!r.ok) break;
        Session* s = link.session;
        const std::uint16_t players = s ? Players(*s) : 0;
        if (!s || link.player != 0) {
            PutU32(answer, static_cast<std::uint32_t>(kSessionNoConnection));
            PutU32(answer, 0);
            PutU16(answer, 0);
        } else if (players >= s->desc.maxPlayers || !ApplicantPlaced(link)) {
            PutU32(answer, static_cast<std::uint32_t>(kSessionCantAddPlayer));
            PutU32(answer, 0);
            PutU16(answer, 0);
        } else {
            link.player = nextPlayer++;
            link.name = name;
            link.asked = ++order;
            PutU32(answer, static_cast<std::uint32_t>(kSessionOk));
            PutU32(answer, link.player);
            // A newcomer learns only who created the session (whose welcome it is to answer);
            // the other players, and they of it, once the creator has admitted it. The creator
            // of the session is the one told of the newcomer now.
            Link* owner = s->owner && s->owner != &link && s->owner->player != 0 ? s->owner : nullptr;
            PutU16(answer, owner ? 1 : 0);
            if (owner) PutU32(answer, owner->player);
            PutU32(answer, s->owner ? s->owner->player : 0);
            if (owner) {
                PutText(answer, owner->name);
                std::string notice;
                PutU32(notice, link.player);
                PutText(notice, name);
                Queue(*owner, Message(kJoined, notice));
            }
        }
        Queue(link, Message(kPlayer, answer));
        return;
    }
    case kRemovePlayer: {
        const std::uint32_t player = r.U32();
        // Why, for the player sent away (a program that gives no reason sends none).
        const std::string reason = r.at < body.size() ? r.Text() : std::string();
        // Whether its address is kept out of the session until the game starts (the host's
        // Reject); a program that says nothing of it keeps nobody out.
        const bool keepOut = r.at < body.size() && r.U8() != 0;
        if (!r.ok) break;
        Session* s = link.session;
        if (!s || s->owner != &link || player == 0 || player == link.player) return;
        if (Link* m = MemberCalled(*s, player)) {
            if (keepOut && !s->KeepsOut(m->key)) s->keptOut.push_back(m->key);
            std::string notice;
            PutText(notice, reason.substr(0, kMaxReason));
            Queue(*m, Message(kRemoved, notice));
            SendAway(*m);
        }
        return;
    }
    case kCloseSession: {
        if (Session* s = link.session; s && s->owner == &link && !s->closed) {
            s->closed = true;
            // The game's players, and nobody else, now hold the key that a saved game of theirs
            // will be found by.
            std::string key;
            PutGuid(key, s->key);
            const std::string message = Message(kKey, key);
            for (Link* m : std::vector<Link*>(s->members))
                if (In(*m, s) && m->admitted && m->player != 0) Queue(*m, message);
            StopListeningWhenAllClosed();
        }
        return;
    }
    case kAdmit: {
        const std::uint32_t player = r.U32();
        if (!r.ok) break;
        Session* s = link.session;
        if (!s || s->owner != &link || player == 0) return;
        Link* newcomer = MemberCalled(*s, player);
        if (!newcomer || newcomer->admitted) return;
        newcomer->admitted = true;
        std::string notice;
        PutU32(notice, newcomer->player);
        PutText(notice, newcomer->name);
        const std::string joined = Message(kJoined, notice);
        // Each is told of the other only while both are still there.
        for (Link* other : std::vector<Link*>(s->members)) {
            if (!In(*newcomer, s)) break;
            if (!In(*other, s) || other == newcomer || other == s->owner || other->player == 0 || !other->admitted)
                continue;
            Queue(*other, joined);
            if (!In(*other, s) || !In(*newcomer, s)) continue;
            std::string there;
            PutU32(there, other->player);
            PutText(there, other->name);
            Queue(*newcomer, Message(kJoined, there));
        }
        return;
    }
    case kSend: {
        Session* s = link.session;
        const std::string bytes = r.Rest();
        if (!link.admitted) {
            // A newcomer's data go to the session's creator alone (its answer to the welcome is
            // all that is wanted of it), and only so much: a link that goes on is closed.
            link.strangerBytes += bytes.size();
            if (link.strangerBytes > limits.maxStrangerBytes) {
                Drop(link);
                return;
            }
            if (!s || link.player == 0 || !s->owner || s->owner->player == 0) return;
            std::string data;
            PutU32(data, link.player);
            data += bytes;
            Queue(*s->owner, Message(kData, data), &link);
            return;
        }
        if (!s || link.player == 0) return;
        std::string data;
        PutU32(data, link.player);
        data += bytes;
        const std::string m = Message(kData, data);
        for (Link* other : std::vector<Link*>(s->members)) {
            // A sender closed for its flood on the way is done: what it sent was taken back from
            // every backlog, and nothing more of it goes anywhere after the notice of its leaving.
            if (!In(link, s)) break;
            if (In(*other, s) && other != &link && other->player != 0 && other->admitted) Queue(*other, m, &link);
        }
        return;
    }
    case kSendTo: {
        // The creator to one player of its session, admitted or not (its welcome to a newcomer).
        const std::uint32_t player = r.U32();
        if (!r.ok) break;
        Session* s = link.session;
        if (!s || s->owner != &link || link.player == 0) return;
        std::string data;
        PutU32(data, link.player);
        data += r.Rest();
        if (Link* m = MemberCalled(*s, player); m && m != &link) {
            // The welcome: a program of ours answers it at once, and is admitted on its answer.
            if (!m->admitted && m->welcomed == 0) m->welcomed = Now();
            Queue(*m, Message(kData, data), &link);
        }
        return;
    }
    default: break;
    }
    // A message the hub does not know, or whose fields run past its end, ends the link.
    Drop(link);
}

void SessionHub::ReadLink(Link& l) {
    // What the hub takes from a link before it handles it: one whole message and a piece more.
    const std::size_t maxIncoming = kMaxSessionMessage + 4 + 4096;
    char piece[4096];
    while (l.in.size() < maxIncoming) {
        ssize_t n = ::recv(l.fd, piece, sizeof piece, 0);
        if (n > 0) {
            l.in.append(piece, static_cast<std::size_t>(n));
            // A short piece took all there was: what comes later is the next turn's, and the
            // call that would only say so is saved (a crowd's every link costs it otherwise).
            if (static_cast<std::size_t>(n) < sizeof piece) break;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Drop(l);
        break;
    }
    std::uint8_t kind;
    std::string body;
    bool have = true;
    while (!l.dead && !l.leaving && have) {
        if (!NextMessage(l.in, &kind, &body, &have)) {
            Drop(l);
            break;
        }
        if (have) Handle(l, kind, body);
    }
}

void SessionHub::Flush(Link& l) {
    if (l.dead || l.out.empty()) return;
    ssize_t n = ::send(l.fd, l.out.data(), l.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
        l.out.erase(0, static_cast<std::size_t>(n));
        l.firstSent += static_cast<std::size_t>(n);
        while (!l.pieces.empty() && l.firstSent >= l.pieces.front().size) {
            l.firstSent -= l.pieces.front().size;
            l.pieces.pop_front();
        }
        l.drained = Now();
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Drop(l);
}

void SessionHub::Run() {
    std::vector<pollfd> fds;
    while (!stopping) {
        // Taking links is paced by the system's clock (unless a test gave one): it is the
        // machine's time it spares.
        const std::int64_t now = PaceNow();
        const bool accepting = listenFd >= 0 && now >= acceptRestUntil;
        fds.clear();
        fds.push_back({accepting ? listenFd : -1, POLLIN, 0});
        fds.push_back({wakeFds[0], POLLIN, 0});
        fds.push_back({accepting ? listenFd6 : -1, POLLIN, 0});
        constexpr std::size_t kFirstLink = 3;
        for (auto& l : links) {
            const short read = l->leaving ? 0 : POLLIN;
            fds.push_back({l->fd, static_cast<short>(read | (l->out.empty() ? 0 : POLLOUT)), 0});
        }
        int wait = 1000;
        if (listenFd >= 0 && !accepting) wait = static_cast<int>(std::clamp<std::int64_t>(acceptRestUntil - now, 1, 1000));
        if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
        if (stopping) break;
        // What the links brought is taken before new links are: a link that is answering the
        // hub's challenge is not pushed out by those that came after it.
        for (std::size_t i = kFirstLink; i < fds.size(); ++i) {
            Link& l = *links[i - kFirstLink];
            if (l.dead || l.leaving || !(fds[i].events & POLLIN)) continue;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadLink(l);
        }
        if (fds[0].revents & POLLIN) Accept(listenFd);
        if (listenFd6 >= 0 && (fds[2].revents & POLLIN)) Accept(listenFd6);
        for (auto& l : links) Flush(*l);
        const std::int64_t later = Now();
        for (auto& l : links) {
            if (l->dead) continue;
            if (l->out.empty()) l->drained = later;
            if (l->leaving && (l->out.empty() || later - l->leaving > kSendAwayMs)) Drop(*l);
            // Whatever it has sent, a link that is not a player admitted to a game in its time
            // gives its place back.
            else if (!l->admitted && !l->leaving && later - l->since > limits.idleMs) Drop(*l);
            // A program of ours gives the challenge back at once.
            else if (!l->proven && later - l->since > limits.answerMs) Drop(*l);
            // A backlog untaken for so long: the player who heaped most of it there is closed
            // (a player whose program only paused is not closed for another's flood); a link
            // that has not taken the creator's words, or a gone player's, is gone for good.
            // A link sent away is judged by its own time left, not by this rule.
            else if (!l->leaving && l->out.size() > limits.maxOutgoing / 2 && later - l->drained > limits.stallMs) {
                if (Link* blamed = Blamed(*l, nullptr, 0)) Overflowed(*blamed);
                else Drop(*l);
                l->drained = later;
            }
        }
        EndTurn();
    }
    if (stopping) PassOnBeforeClosing();
}

void SessionHub::EndTurn() {
    links.erase(std::remove_if(links.begin(), links.end(),
                               [](const std::unique_ptr<Link>& l) {
                                   if (l->dead) ::close(l->fd);
                                   return l->dead;
                               }),
                links.end());
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(),
                                  [](const std::unique_ptr<Session>& p) { return p->ended; }),
                   sessions.end());
}

void SessionHub::PassOnBeforeClosing() {
    // The hub stops with its host's game: the host's player left (its program closed its own link
    // just before), or the program ends. What the links sent before that (the host's last words,
    // "the server has left" above all) and the creator's leaving still reach the players, so that
    // they learn why the game ended rather than only that their link was lost. A player that does
    // not read must not hold the hosting program for it: a link owed more than stopBytes is
    // closed at once, and whatever still waits once the hub's clock has moved stopMs on goes with
    // the links. No new link is taken meanwhile.
    const std::int64_t start = Now();
    bool creatorsLeft = false;
    std::vector<pollfd> fds;
    for (;;) {
        for (auto& l : links)
            if (!l->dead && l->out.size() > limits.stopBytes) Drop(*l);
        fds.clear();
        bool owed = false;
        for (auto& l : links) {
            short events = 0;
            if (!l->dead && !l->leaving) events |= POLLIN;
            if (!l->dead && !l->out.empty()) {
                events |= POLLOUT;
                owed = true;
            }
            fds.push_back({l->dead ? -1 : l->fd, events, 0});
        }
        if (::poll(fds.data(), fds.size(), owed ? kStopPollMs : 0) < 0 && errno != EINTR) break;
        bool heard = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            Link& l = *links[i];
            if (l.dead || l.leaving || !(fds[i].events & POLLIN)) continue;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                ReadLink(l);
                heard = true;
            }
        }
        if (!heard && !creatorsLeft) {
            // All that was sent before the stop has been taken: behind it, each session's players
            // are told that its creator left (one whose program closed its link was told of
            // already, as that link ended).
            creatorsLeft = true;
            for (auto& l : links)
                if (!l->dead && l->session && l->session->owner == l.get()) LeaveSession(*l);
        }
        for (auto& l : links) Flush(*l);
        EndTurn();
        const bool given = std::all_of(links.begin(), links.end(), [](const std::unique_ptr<Link>& l) { return l->out.empty(); });
        if ((creatorsLeft && given) || Now() - start >= limits.stopMs) break;
    }
}

} // namespace platform
