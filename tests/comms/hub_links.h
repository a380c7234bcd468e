#pragma once
// What the session hub's tests share: the application identity, a bounded wait for a client's
// next message, and a link of the tests' own that speaks the hub's wire form.
#include "platform/session_hub.h"
#include "platform/session_wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hubtest {

using namespace platform;

inline const SessionGuid kApp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A clock of the test's own for a hub (SessionHub::SetClock): it stands still until the test
// moves it on, so that a rule of time is reached by the hub's own clock whatever the machine's
// speed, and a link's time never runs out while the test is slow. It counts how often the hub
// looked at it: the hub's turns, which a test may wait for instead of the machine's time.
struct HandClock {
    std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(1000000);
    std::shared_ptr<std::atomic<long>> reads = std::make_shared<std::atomic<long>>(0);
    std::function<std::int64_t()> Reader() const {
        return [at = ms, n = reads] {
            ++*n;
            return at->load();
        };
    }
    void Advance(std::int64_t by) { *ms += by; }
    long Reads() const { return reads->load(); }
};

// The host connected to the hub at `address` and its session of fifteen places opened under
// `name`, the host's own player made.
inline void OpenAsHost(SessionClient& host, const std::string& address, const SessionGuid& hostKey,
                       const std::string& name, const std::string& player, SessionGuid* instance, std::uint32_t* id) {
    ASSERT_EQ(host.Connect(address), kSessionOk);
    SessionDesc d;
    d.application = kApp;
    d.name = name;
    d.maxPlayers = 15;
    ASSERT_EQ(host.Create(d, hostKey, instance), kSessionOk);
    ASSERT_EQ(host.CreatePlayer(player, id), kSessionOk);
}

// Waits (boundedly) for the next message of a client.
inline bool Next(SessionClient& c, SessionMessage* m, int ms = 3000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (c.Receive(m) == kSessionOk) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

inline std::string Text16(const std::string& t) {
    std::string s;
    session_wire::PutText(s, t);
    return s;
}

inline std::string GuidBytes(const SessionGuid& g) { return std::string(reinterpret_cast<const char*>(g.data()), g.size()); }

inline std::string U32Bytes(std::uint32_t v) {
    std::string s;
    session_wire::PutU32(s, v);
    return s;
}

// A link of the tests' own that speaks the hub's wire form and reads only when asked to.
struct RawLink {
    int fd = -1;
    // A small receive buffer stands for a slow line: what the hub sends waits with the hub. The
    // link comes from a loopback address of its own (an IPv6 one reaches the hub's ::1).
    // Unless asked not to, it gives the hub's challenge back first, as every program of ours does.
    explicit RawLink(std::uint16_t port, int receiveBuffer = 0, const char* from = "127.0.0.1", bool prove = true) {
        const bool six = std::strchr(from, ':') != nullptr;
        fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        bool ok;
        if (six) {
            sockaddr_in6 at{};
            at.sin6_family = AF_INET6;
            at.sin6_addr = in6addr_loopback;
            at.sin6_port = htons(port);
            ok = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        } else {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(port);
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ok = ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
                 ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        }
        if (!ok) {
            ::close(fd);
            fd = -1;
        }
        timeval limit{3, 0};
        if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (fd >= 0 && prove) Prove();
    }
    // Asks for the hub's challenge and gives it back; true once the hub has taken the link.
    bool Prove() {
        if (!Put(session_wire::kHello, "") || !ReadUntil(session_wire::kChallenge)) return false;
        const std::string cookie = got.back().second;
        got.clear();
        const bool proven = Put(session_wire::kHello, cookie) && ReadUntil(session_wire::kProven);
        got.clear();
        return proven;
    }
    ~RawLink() {
        if (fd >= 0) ::close(fd);
    }
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;
    // Whole messages in one write: the hub reads them at once and handles them in one turn,
    // before it sends anything of what they brought about.
    bool PutAll(const std::string& messages) {
        return ::send(fd, messages.data(), messages.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(messages.size());
    }
    bool Put(std::uint8_t kind, const std::string& body) { return PutAll(session_wire::Message(kind, body)); }
    // Reads the hub's messages that come within the time, until one of `kind` (true) or the
    // link's end (false); every message read is kept in `got`.
    bool ReadUntil(std::uint8_t kind, int ms = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char piece[65536];
        while (std::chrono::steady_clock::now() < until) {
            std::uint8_t k;
            std::string body;
            bool have = true;
            while (have && session_wire::NextMessage(buffer, &k, &body, &have) && have) {
                got.emplace_back(k, body);
                if (k == kind) return true;
            }
            const ssize_t n = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
            if (n > 0) buffer.append(piece, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Whether the hub has closed the link by now (what it sent meanwhile is read and dropped).
    bool ClosedNow() {
        char piece[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
            if (n > 0) continue;
            return n == 0 || errno == ECONNRESET;
        }
    }
    // Reads until the hub closes the link (true) or nothing comes for the time-out (false).
    bool ClosedByHub() {
        char piece[4096];
        for (int i = 0; i < 100000; ++i) {
            ssize_t n = ::recv(fd, piece, sizeof piece, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
        return false;
    }
    std::string buffer;
    std::vector<std::pair<std::uint8_t, std::string>> got;
};

// A hub in a process of its own, so that the test may hold it still (everything its links say
// meanwhile is then taken in one turn) and let it go on.
struct HubProcess {
    pid_t pid = -1;
    std::uint16_t port = 0;
    SessionGuid key{};
    explicit HubProcess(const SessionHubLimits& limits = SessionHubLimits()) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            SessionHub hub;
            hub.SetLimits(limits);
            std::string reason;
            std::uint16_t at = 0;
            if (hub.Start(0, &reason, true)) at = hub.Port();
            (void)!::write(fds[1], &at, sizeof at);
            (void)!::write(fds[1], hub.HostKey().data(), hub.HostKey().size());
            for (;;) ::pause();
        }
        ::close(fds[1]);
        if (pid < 0 || ::read(fds[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port) ||
            ::read(fds[0], key.data(), key.size()) != static_cast<ssize_t>(key.size()))
            port = 0;
        ::close(fds[0]);
    }
    ~HubProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    HubProcess(const HubProcess&) = delete;
    HubProcess& operator=(const HubProcess&) = delete;
    bool Hold() {
        int status = 0;
        return ::kill(pid, SIGSTOP) == 0 && ::waitpid(pid, &status, WUNTRACED) == pid;
    }
    bool Go() { return ::kill(pid, SIGCONT) == 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};

} // namespace hubtest
