// The session hub's client over POSIX TCP sockets: one player's link, whose reader thread queues
// what arrives. Sockets are close-on-exec and never raise SIGPIPE.
#include "platform/session_hub.h"
#include "platform/session_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

using namespace session_wire;

// Links one player to the session hub by pairing blocking request calls with a reader thread.
// Connect repeats Dial until the hub accepts the challenge, and Dial starts ReadLoop, which sorts
// incoming messages: events go to inbox for Receive, replies go to answers, where Ask waits for
// them by kind. The mutex guards that shared state, while writeMutex keeps outgoing messages
// whole. When the link ends, ReadLoop marks it lost, queues the closing events and wakes whoever
// waits.
SessionClient::SessionClient() = default;

// Close joins the reader here, because destroying a std::thread that is still joinable ends the
// program.
SessionClient::~SessionClient() { Close(); }

// The callback runs on the reader thread. It may call Receive, but not Close or Connect, which
// would join that thread from itself, nor a request that waits for an answer only that thread can
// deliver.
void SessionClient::SetNotify(std::function<void()> n) {
    std::lock_guard<std::mutex> lock(mutex);
    notify = std::move(n);
}

SessionResult SessionClient::Connect(const std::string& address, int timeoutMs) {
    // The hub asks every new link for its challenge back before it takes it: this side asks for
    // it, gives it back, and once the hub says so the link is this side's. A link the hub
    // pushed out before it took the answer is made again with the answer said at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // One deadline covers all attempts, so each step gets only what remains, held at 0 once the
    // time has passed.
    auto left = [&] {
        return static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count()));
    };
    // Kept across attempts: once a challenge is known, the next link skips asking and gives it
    // back in its first message.
    std::string cookie;
    SessionResult result = kSessionNoConnection;
    for (int attempt = 0; attempt < 8 && left() > 0; ++attempt) {
        result = Dial(address, left());
        // A failed dial is returned at once; only a link that opened and then failed the handshake
        // is tried again.
        if (result != kSessionOk) return result;
        std::string answer;
        if (cookie.empty()) {
            if (Ask(kHello, {}, kChallenge, &answer, left()) != kSessionOk || answer.size() != kCookieSize) {
                Close();
                result = kSessionNoConnection;
                continue;
            }
            cookie = answer;
        }
        {
            // Both replies are cleared before the write, so the wait below can only be ended by
            // what arrives from here on or by a lost link.
            std::lock_guard<std::mutex> lock(mutex);
            answers.erase(kChallenge);
            answers.erase(kProven);
        }
        if (!Write(Message(kHello, cookie))) {
            Close();
            result = kSessionNoConnection;
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait_for(lock, std::chrono::milliseconds(left()),
                          [&] { return lost || answers.count(kProven) != 0 || answers.count(kChallenge) != 0; });
        // Checked before anything else, so an acceptance counts even if a loss was noted in the
        // same wait.
        if (answers.erase(kProven)) return kSessionOk;
        // The answer went stale on the way: the hub's new challenge is the one to give back.
        if (auto fresh = answers.find(kChallenge); fresh != answers.end()) cookie = fresh->second;
        // Close takes this mutex and joins a thread that needs it too, so holding it here would
        // deadlock.
        lock.unlock();
        Close();
        result = kSessionNoConnection;
    }
    return result;
}

SessionResult SessionClient::Dial(const std::string& address, int timeoutMs) {
    // Ends any earlier link first; assigning to reader while it still holds a running thread would
    // end the program.
    Close();
    std::string host = address;
    std::string service = std::to_string(kDefaultSessionPort);
    // Brackets keep a host's own colons apart from the port: in "[a:b]:5000" the bracket closes at
    // index 4, so the service is "5000" and the host "a:b". The service is cut first because host
    // is overwritten next.
    if (!host.empty() && host[0] == '[') {
        const std::size_t end = host.find(']');
        if (end == std::string::npos) return kSessionHostNotFound;
        if (end + 1 < host.size() && host[end + 1] == ':') service = host.substr(end + 2);
        host = host.substr(1, end - 1);
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
        // Exactly one colon means host and port, so "box:5000" splits into "box" and "5000".
        // Several colons without brackets are taken as a bare IPv6 address and keep the default
        // port.
        const std::size_t colon = host.find(':');
        service = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty()) return kSessionHostNotFound;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return kSessionHostNotFound;
    int s = -1;
    // Tries the resolved addresses in order and stops at the first that connects; a failure sets s
    // back to -1, which keeps the loop going.
    for (addrinfo* a = found; a && s < 0; a = a->ai_next) {
        s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s < 0) continue;
        CloseOnExec(s);
        if (!localAddress.empty()) {
            // From the local address asked for, where it is of this family.
            sockaddr_storage from{};
            // Stays 0 when the local address is not of this candidate's family, and then the bind
            // is skipped. The port in from stays 0, so the system picks one.
            socklen_t fromLength = 0;
            if (a->ai_family == AF_INET &&
                ::inet_pton(AF_INET, localAddress.c_str(), &reinterpret_cast<sockaddr_in*>(&from)->sin_addr) == 1) {
                from.ss_family = AF_INET;
                fromLength = sizeof(sockaddr_in);
            } else if (a->ai_family == AF_INET6 &&
                       ::inet_pton(AF_INET6, localAddress.c_str(), &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr) == 1) {
                from.ss_family = AF_INET6;
                fromLength = sizeof(sockaddr_in6);
            }
            if (fromLength) (void)::bind(s, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
        // Non-blocking only while connecting, so that poll can limit the wait. Blocking mode
        // returns afterwards, since ReadLoop would take a "would block" error for the end of the
        // link.
        NonBlocking(s);
        int r = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            // A socket also becomes writable when its connect fails, so SO_ERROR has to be read to
            // tell the two apart.
            pollfd p{s, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            if (::poll(&p, 1, timeoutMs) == 1 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                r = 0;
        }
        if (r != 0) {
            ::close(s);
            s = -1;
        }
    }
    ::freeaddrinfo(found);
    if (s < 0) return kSessionNoConnection;
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
    // Turns off the delay TCP may add to gather small writes, so short messages leave at once.
    int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A hub that stops reading does not hold this side's sends for ever.
    timeval limit{5, 0};
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    {
        // All state is reset before the reader starts, so nothing from the last link shows
        // through. This also drops local player data set before connecting.
        std::lock_guard<std::mutex> lock(mutex);
        fd = s;
        lost = false;
        inbox.clear();
        answers.clear();
        localData.clear();
    }
    reader = std::thread([this] { ReadLoop(); });
    return kSessionOk;
}

// The order matters: shutdown wakes the reader from recv, join waits for it, and only then is the
// descriptor closed, so the reader can't touch a reused number. The mutex is free during the join
// because ReadLoop needs it to finish. A repeated call does nothing.
void SessionClient::Close() {
    int s;
    {
        std::lock_guard<std::mutex> lock(mutex);
        s = fd;
    }
    if (s >= 0) ::shutdown(s, SHUT_RDWR);
    if (reader.joinable()) reader.join();
    std::lock_guard<std::mutex> lock(mutex);
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void SessionClient::ReadLoop() {
    // Holds bytes across reads, since one recv may bring part of a message or several at once.
    std::string buffer;
    // The players known to be present, kept so that each can be reported as gone if the link ends.
    std::vector<std::uint32_t> players;
    char piece[4096];
    for (;;) {
        ssize_t n = ::recv(fd, piece, sizeof piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(piece, static_cast<std::size_t>(n));
        std::uint8_t kind;
        std::string body;
        bool have = true;
        bool bad = false;
        while (have) {
            // False ends the link as bad data; have turned false means the buffer holds no whole
            // message yet, so the outer loop reads more.
            if (!NextMessage(buffer, &kind, &body, &have)) {
                bad = true;
                break;
            }
            if (!have) break;
            Reader r{body};
            SessionMessage m;
            bool queued = true;
            if (kind == kJoined) {
                m.kind = SessionMessageKind::kPlayerJoined;
                m.player = r.U32();
                m.name = r.Text();
                players.push_back(m.player);
            } else if (kind == kLeft) {
                m.kind = SessionMessageKind::kPlayerLeft;
                m.player = r.U32();
                // Forgotten here so that the end of the link does not report this player as
                // leaving again.
                players.erase(std::remove(players.begin(), players.end(), m.player), players.end());
            } else if (kind == kData) {
                m.kind = SessionMessageKind::kData;
                m.player = r.U32();
                m.bytes = r.Rest();
            } else if (kind == kRemoved) {
                m.kind = SessionMessageKind::kRemoved;
                m.name = r.Text();
            } else if (kind == kKey) {
                m.kind = SessionMessageKind::kKey;
                const SessionGuid key = r.Guid();
                m.bytes.assign(reinterpret_cast<const char*>(key.data()), key.size());
            } else {
                queued = false;
                // The answer to CreatePlayer also lists players, which the reader notes for
                // itself. It uses a second Reader, and the body still goes to answers untouched.
                if (kind == kPlayer) {
                    Reader p{body};
                    const std::uint32_t result = p.U32();
                    p.U32();
                    const std::uint16_t count = p.U16();
                    if (result == kSessionOk)
                        for (std::uint16_t i = 0; i < count && p.ok; ++i) players.push_back(p.U32());
                }
            }
            // A body too short for its fields ends the link before the message is queued.
            if (!r.ok) {
                bad = true;
                break;
            }
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (queued) {
                    if (m.kind == SessionMessageKind::kPlayerLeft) {
                        // Data set on this side travels with the leave message, so the receiver
                        // still has it once the player is gone.
                        auto d = localData.find(m.player);
                        if (d != localData.end()) m.localData = d->second;
                    }
                    inbox.push_back(std::move(m));
                    call = notify;
                } else {
                    // One slot per kind: a newer answer replaces an older one that nobody has
                    // taken.
                    answers[kind] = body;
                }
            }
            answered.notify_all();
            // Called on a copy and without the mutex, so the callback can call Receive without
            // deadlocking.
            if (call) call();
        }
        if (bad) break;
    }
    // The hub is gone (or spoke nonsense): every player this side knew has left, then the
    // session is lost.
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A Close from this side ends up here as well. With players 3 and 7 known, the inbox gets
        // a leave for 3, a leave for 7, then the session-lost message last.
        lost = true;
        for (std::uint32_t p : players) {
            SessionMessage m;
            m.kind = SessionMessageKind::kPlayerLeft;
            m.player = p;
            auto d = localData.find(p);
            if (d != localData.end()) m.localData = d->second;
            inbox.push_back(std::move(m));
        }
        SessionMessage end;
        end.kind = SessionMessageKind::kSessionLost;
        inbox.push_back(std::move(end));
        call = notify;
    }
    answered.notify_all();
    if (call) call();
}

bool SessionClient::Write(const std::string& message) {
    // Held for the whole message, as send may take it in pieces and two threads' pieces must not
    // mix. The state mutex is let go before sending, so the reader keeps running meanwhile.
    std::lock_guard<std::mutex> lock(writeMutex);
    int s;
    {
        std::lock_guard<std::mutex> l(mutex);
        if (lost) return false;
        s = fd;
    }
    if (s < 0) return false;
    std::size_t done = 0;
    while (done < message.size()) {
        ssize_t n = ::send(s, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A send that runs into the socket's 5-second limit also ends here.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Sends a request and sleeps until ReadLoop stores the reply. Replies are matched by kind alone,
// so two requests awaiting the same kind must not overlap.
SessionResult SessionClient::Ask(std::uint8_t kind, const std::string& body, std::uint8_t answerKind,
                                 std::string* answer, int timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Drops a late reply to an earlier request that had timed out, which would otherwise pass
        // for this one's.
        answers.erase(answerKind);
    }
    if (!Write(Message(kind, body))) return kSessionNoConnection;
    std::unique_lock<std::mutex> lock(mutex);
    const bool got = answered.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [&] { return lost || answers.count(answerKind) != 0; });
    // Looked up even after a loss, so a reply that came in just before the link ended is still
    // delivered.
    auto it = answers.find(answerKind);
    if (it == answers.end()) return got ? kSessionNoConnection : kSessionNoConnection;
    *answer = it->second;
    answers.erase(it);
    return kSessionOk;
}

SessionResult SessionClient::EnumSessions(const SessionGuid& application, const std::string& password,
                                          std::vector<SessionDesc>* found, int timeoutMs) {
    std::string body;
    PutGuid(body, application);
    PutText(body, password);
    std::string answer;
    SessionResult r = Ask(kEnum, body, kSessions, &answer, timeoutMs);
    if (r != kSessionOk) return r;
    Reader in{answer};
    const std::uint16_t n = in.U16();
    found->clear();
    // The count comes from the wire; a short body clears in.ok and stops the loop early, and only
    // entries read in full are added.
    for (std::uint16_t i = 0; i < n && in.ok; ++i) {
        SessionDesc d;
        // The reply doesn't carry the application, so it is filled in from the request.
        d.application = application;
        d.instance = in.Guid();
        d.name = in.Text();
        d.currentPlayers = in.U16();
        d.maxPlayers = in.U16();
        if (in.ok) found->push_back(d);
    }
    return in.ok ? kSessionOk : kSessionGeneric;
}

SessionResult SessionClient::Create(const SessionDesc& desc, const SessionGuid& hostKey, SessionGuid* instance,
                                    int timeoutMs) {
    std::string body;
    PutGuid(body, desc.application);
    PutText(body, desc.name);
    PutText(body, desc.password);
    PutU16(body, desc.maxPlayers);
    PutGuid(body, hostKey);
    std::string answer;
    SessionResult r = Ask(kCreate, body, kOpened, &answer, timeoutMs);
    if (r != kSessionOk) return r;
    Reader in{answer};
    // The hub's own verdict, passed on to the caller unless the reply was too short to read.
    r = static_cast<SessionResult>(in.U32());
    *instance = in.Guid();
    return in.ok ? r : kSessionGeneric;
}

// Waits for the same reply kind as Create but reads only the result code from it.
SessionResult SessionClient::Join(const SessionGuid& application, const SessionGuid& instance,
                                  const std::string& password, int timeoutMs) {
    std::string body;
    PutGuid(body, application);
    PutGuid(body, instance);
    PutText(body, password);
    std::string answer;
    SessionResult r = Ask(kJoin, body, kOpened, &answer, timeoutMs);
    if (r != kSessionOk) return r;
    Reader in{answer};
    r = static_cast<SessionResult>(in.U32());
    return in.ok ? r : kSessionGeneric;
}

// Fills in instance, name and player counts; the application and password in desc are left as they
// were.
SessionResult SessionClient::GetSessionDesc(SessionDesc* desc, int timeoutMs) {
    std::string answer;
    SessionResult r = Ask(kDesc, {}, kDescAnswer, &answer, timeoutMs);
    if (r != kSessionOk) return r;
    Reader in{answer};
    r = static_cast<SessionResult>(in.U32());
    desc->instance = in.Guid();
    desc->name = in.Text();
    desc->currentPlayers = in.U16();
    desc->maxPlayers = in.U16();
    return in.ok ? r : kSessionGeneric;
}

SessionResult SessionClient::CreatePlayer(const std::string& name, std::uint32_t* id, int timeoutMs,
                                          SessionRoster* roster) {
    std::string body;
    PutText(body, name);
    std::string answer;
    SessionResult r = Ask(kCreatePlayer, body, kPlayer, &answer, timeoutMs);
    if (r != kSessionOk) return r;
    Reader in{answer};
    r = static_cast<SessionResult>(in.U32());
    *id = in.U32();
    // The roster is optional and is left alone when the hub refuses.
    if (roster && in.ok && r == kSessionOk) {
        *roster = SessionRoster{};
        const std::uint16_t n = in.U16();
        // Ids come first, then the host's id, then the names in the same order, so names[i]
        // belongs to players[i] after a full read.
        for (std::uint16_t i = 0; i < n && in.ok; ++i) roster->players.push_back(in.U32());
        roster->hostPlayer = in.U32();
        for (std::uint16_t i = 0; i < n && in.ok; ++i) roster->names.push_back(in.Text());
    }
    return in.ok ? r : kSessionGeneric;
}

// Does not wait for a reply: success means the request was handed to the socket, not that the
// player is gone. The reason is cut to kMaxReason bytes.
SessionResult SessionClient::RemovePlayer(std::uint32_t player, const std::string& reason, bool keepOut) {
    std::string body;
    PutU32(body, player);
    PutText(body, reason.substr(0, kMaxReason));
    body.push_back(static_cast<char>(keepOut ? 1 : 0));
    return Write(Message(kRemovePlayer, body)) ? kSessionOk : kSessionNoConnection;
}

SessionResult SessionClient::AdmitPlayer(std::uint32_t player) {
    std::string body;
    PutU32(body, player);
    return Write(Message(kAdmit, body)) ? kSessionOk : kSessionNoConnection;
}

SessionResult SessionClient::SendTo(std::uint32_t player, const char* bytes, std::size_t n) {
    // Beside the payload go 5 bytes, 4 of them the player id, so the longest payload is
    // kMaxSessionMessage - 5.
    if (n + 1 + 4 > kMaxSessionMessage) return kSessionInvalidParams;
    std::string body;
    PutU32(body, player);
    body.append(bytes, n);
    return Write(Message(kSendTo, body)) ? kSessionOk : kSessionNoConnection;
}

// Only sends the request; the socket and reader stay up until Close or the hub ends the link.
SessionResult SessionClient::CloseSession() {
    return Write(Message(kCloseSession, {})) ? kSessionOk : kSessionNoConnection;
}

SessionResult SessionClient::Send(const char* bytes, std::size_t n) {
    // The hub passes it on with the sender's id in front, and that must still fit.
    if (n + 1 + 4 > kMaxSessionMessage) return kSessionInvalidParams;
    return Write(Message(kSend, std::string(bytes, n))) ? kSessionOk : kSessionNoConnection;
}

// Never waits for a message. The queue outlives the link, so the final leave and session-lost
// messages can be read after Close, until the next Dial clears them.
SessionResult SessionClient::Receive(SessionMessage* message) {
    std::lock_guard<std::mutex> lock(mutex);
    if (inbox.empty()) return kSessionNoMessages;
    *message = std::move(inbox.front());
    inbox.pop_front();
    return kSessionOk;
}

// Kept on this side only and never sent. A later call replaces the data, but leave messages
// already queued keep their copy.
void SessionClient::SetLocalPlayerData(std::uint32_t player, const std::string& data) {
    std::lock_guard<std::mutex> lock(mutex);
    localData[player] = data;
}

} // namespace platform
