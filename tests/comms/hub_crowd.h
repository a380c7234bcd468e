#pragma once
// A crowd of strangers at a session hub, of the tests' own, and the two ends of a join through
// it: a stand-in for the hosting program (it welcomes each newcomer, admits the one that answers
// and turns away the one that answers something else or has not answered in 10 s, as the game's
// session transport does) and a joiner that answers the welcome at once, as any program of ours
// does, or over a slow line. What a host uses of a core under a crowd is read here too: its
// share of the core it is kept to, in 2-s windows. The hub's tests, the network end-to-end tests
// and the measuring tool (tools/hubcrowd) share them.
//
// A crowd comes from loopback addresses of this machine other than the players' 127.0.0.1:
// 127.0.0.2, 127.0.0.3, ... and ::1, or a fresh address for every link (127.1.0.1 onwards). Its
// links say one thing each and never another word: nameless ones by turns nothing, a request
// for the list, or a join of the session without a name; named ones list, join and create a
// player, and never answer the host's welcome, or answer it wrongly. Unless it answers, a crowd
// never gives the hub's challenge back; one that answers asks for the challenge of each of its
// addresses once in a while and gives it back first thing on every link. A crowd either holds
// its links (each opened again as soon as the hub closes it) or churns (new links as fast as
// its rate allows, each address keeping only its newest open). Those run on the machine's time,
// for measuring; the tests drive a crowd by steps instead (SteppedCrowd: so many links, each
// taken by the hub, between two steps of a joiner), so that what the hub sees is a count.
#include "platform/session_hub.h"
#include "platform/session_wire.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sched.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hubcrowd {

using Clock = std::chrono::steady_clock;
using platform::SessionClient;
using platform::SessionGuid;
using platform::SessionMessage;
using platform::SessionMessageKind;

// The i-th of `count` addresses a crowd comes from: 127.0.0.2, 127.0.0.3, ..., with ::1 the last
// when there are two or more.
inline std::string CrowdAddress(int i, int count) {
    if (count > 1 && i == count - 1) return "::1";
    return "127.0.0." + std::to_string(2 + i);
}

// The n-th fresh address of a crowd that comes from a new address for every link.
inline std::string FreshAddress(long n) {
    const long k = n % (200L * 250 * 250);
    return "127." + std::to_string(1 + k / (250 * 250)) + "." + std::to_string(k / 250 % 250) + "." +
           std::to_string(1 + k % 250);
}

// What a process (the host under a crowd) uses: its resident memory now and at its peak, and the
// processor time it has had, from /proc.
struct ProcessUsage {
    long rssKiB = 0;
    long peakKiB = 0;
    long cpuMs = 0;
};
inline ProcessUsage UsageOf(int pid) {
    ProcessUsage u;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) u.rssKiB = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) u.peakKiB = std::atol(line.c_str() + 6);
    }
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream read;
    read << statFile.rdbuf();
    const std::string stat = read.str();
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return u;
    // After the command's closing parenthesis: the state is field 3, user and system time 14 and 15.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    u.cpuMs = (utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK);
    return u;
}

// The core a host under a crowd is kept to: the last this process may use (-1 when unknown).
inline int HostCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    int last = -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) last = c;
    return last;
}

// Keeps every thread of a process (0: this one) to one core, so that its share of that core is
// what it takes; false when it could not be done.
inline bool PinToCore(int pid, int core) {
    if (core < 0) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (pid == 0) return ::sched_setaffinity(0, sizeof one, &one) == 0;
    bool all = true;
    if (DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (dirent* e = ::readdir(tasks))
            if (const int tid = std::atoi(e->d_name); tid > 0) all = ::sched_setaffinity(tid, sizeof one, &one) == 0 && all;
        ::closedir(tasks);
    } else {
        all = false;
    }
    return all;
}

// Keeps this thread, and the threads it starts from now on, off a core where others remain: the
// crowd and the joiner then leave the host's core to the host.
inline void KeepOffCore(int core) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (core < 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
    CPU_CLR(core, &allowed);
    ::sched_setaffinity(0, sizeof allowed, &allowed);
}

// A process's share of a core (per cent of one core's time) in each 2-s window from the start,
// read from /proc on a thread of its own until stopped.
class CoreWindows {
public:
    explicit CoreWindows(int processId) : pid(processId), last(UsageOf(processId).cpuMs), worker([this] { Run(); }) {}
    ~CoreWindows() { Stop(); }
    CoreWindows(const CoreWindows&) = delete;
    CoreWindows& operator=(const CoreWindows&) = delete;
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_one();
        if (worker.joinable()) worker.join();
    }
    // The windows measured so far (after Stop: all of them).
    std::vector<double> Shares() {
        std::lock_guard<std::mutex> lock(mutex);
        return shares;
    }
    // "a b c ..." of the first `n` windows, rounded.
    std::string Text(std::size_t n) {
        std::string t;
        for (double share : Shares()) {
            if (n-- == 0) break;
            t += (t.empty() ? "" : " ") + std::to_string(static_cast<int>(share + 0.5));
        }
        return t;
    }

private:
    void Run() {
        auto at = Clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        while (!wake.wait_until(lock, at + std::chrono::seconds(2), [this] { return stop; })) {
            at += std::chrono::seconds(2);
            const long now = UsageOf(pid).cpuMs;
            shares.push_back((now - last) / 20.0);
            last = now;
        }
    }
    int pid;
    long last;
    std::vector<double> shares;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread worker;
};

// A link to the hub's port from a loopback address of this machine; -1 when it cannot be made
// within the time (a hub whose queue of waiting links is full drops the attempt).
inline int OpenFrom(std::uint16_t port, const std::string& from, int timeoutMs = 2000) {
    const bool six = from.find(':') != std::string::npos;
    const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    bool ok;
    if (six) {
        sockaddr_in6 at{};
        at.sin6_family = AF_INET6;
        at.sin6_addr = in6addr_loopback;
        at.sin6_port = htons(port);
        ok = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    } else {
        // The source port is chosen with the destination known: a fast crowd does not run out.
        int on = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        sockaddr_in source{}, at{};
        source.sin_family = at.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
             ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closes a link at once with a reset: a crowd of thousands of links a second leaves no
// connections waiting out their time on either side.
inline void Reset(int fd) {
    linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
}

// What the n-th link of a crowd says in the hub's wire form.
inline std::string CrowdWords(bool named, long n, const SessionGuid& application, const SessionGuid& instance,
                              const std::string& password, bool wrongAnswer = false) {
    using namespace platform::session_wire;
    std::string list, join, player;
    PutGuid(list, application);
    PutText(list, password);
    PutGuid(join, application);
    PutGuid(join, instance);
    PutText(join, password);
    PutText(player, "c" + std::to_string(n));
    if (named && wrongAnswer)
        return Message(kEnum, list) + Message(kJoin, join) + Message(kCreatePlayer, player) +
               Message(kSend, "answer:0");
    if (named) return Message(kEnum, list) + Message(kJoin, join) + Message(kCreatePlayer, player);
    switch (n % 3) {
    case 0: return std::string();
    case 1: return Message(kEnum, list);
    default: return Message(kJoin, join);
    }
}

struct Shape {
    bool named = false;  // links that list, join and create a player; else nameless links
    int addresses = 8;   // how many addresses the crowd comes from
    int held = 2;        // links each address keeps open
    bool churn = false;  // new links as fast as the rate allows; else each held link reopened once closed
    int rate = 0;        // links a second of the whole crowd when churning (0: as fast as it can)
    int threads = 1;
    bool fresh = false;       // every link from an address of its own
    bool answers = false;     // gives the hub's challenge back
    bool wrongAnswer = false; // named links answer the host's welcome with another number
    int waitMs = 1000;        // how long an attempt waits for the hub's queue to take it
    std::string Describe() const {
        std::string s = std::string(named ? "named" : "nameless") + (answers ? " answering" : "") +
                        (wrongAnswer ? " wrongly" : "") + ", " +
                        (fresh ? std::string("fresh addresses, ") : std::to_string(addresses) + " addresses, ");
        if (!churn) return s + std::to_string(held) + " held per address";
        return s + (rate ? std::to_string(rate) + "/s" : std::string("as fast as it can")) + ", " +
               std::to_string(threads) + " threads" +
               (waitMs != 1000 ? ", each attempt given up after " + std::to_string(waitMs) + " ms" : std::string());
    }
};

class Crowd {
public:
    Crowd(std::uint16_t hubPort, const SessionGuid& app, const SessionGuid& session, const std::string& sessionPassword,
          const Shape& what)
        : port(hubPort), application(app), instance(session), password(sessionPassword), shape(what) {
        for (int t = 0; t < shape.threads; ++t) workers.emplace_back([this, t] { Work(t); });
    }
    ~Crowd() { Stop(); }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;
    void Stop() {
        stop = true;
        for (std::thread& w : workers)
            if (w.joinable()) w.join();
    }
    std::atomic<long> made{0};   // links the hub took
    std::atomic<long> failed{0}; // attempts the hub did not take in time

private:
    int Open(const std::string& wanted) {
        const std::string from = shape.fresh ? FreshAddress(freshCount++) : wanted;
        const int fd = OpenFrom(port, from, shape.waitMs);
        if (fd < 0) {
            ++failed;
            return -1;
        }
        const long n = made++;
        std::string said = CrowdWords(shape.named, n, application, instance, password, shape.wrongAnswer);
        if (shape.answers) {
            const std::string cookie = CookieOf(from, fd);
            if (cookie.empty()) return fd;
            said = platform::session_wire::Message(platform::session_wire::kHello, cookie) + said;
        }
        if (!said.empty()) (void)!::send(fd, said.data(), said.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return fd;
    }
    // The hub's challenge for an address, asked for on the link `fd` once every few seconds.
    std::string CookieOf(const std::string& from, int fd) {
        using namespace platform::session_wire;
        {
            std::lock_guard<std::mutex> lock(cookieMutex);
            auto at = cookies.find(from);
            if (at != cookies.end() && Clock::now() - at->second.second < std::chrono::seconds(5)) return at->second.first;
        }
        const std::string hello = Message(kHello, "");
        if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) return {};
        std::string buffer;
        char piece[256];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 1000) == 1) {
            const ssize_t r = ::recv(fd, piece, sizeof piece, 0);
            if (r <= 0) return {};
            buffer.append(piece, static_cast<std::size_t>(r));
            std::uint8_t kind;
            std::string body;
            bool have = true;
            while (NextMessage(buffer, &kind, &body, &have) && have) {
                if (kind != kChallenge) continue;
                std::lock_guard<std::mutex> lock(cookieMutex);
                cookies[from] = {body, Clock::now()};
                return body;
            }
        }
        return {};
    }
    void Work(int thread) {
        std::vector<std::string> mine;
        for (int a = thread; a < shape.addresses; a += shape.threads) mine.push_back(CrowdAddress(a, shape.addresses));
        if (mine.empty()) return;
        std::vector<std::deque<int>> open(mine.size());
        if (shape.churn) {
            const double perThread = shape.rate > 0 ? static_cast<double>(shape.rate) / shape.threads : 0;
            const auto start = Clock::now();
            long n = 0;
            while (!stop) {
                const std::size_t a = static_cast<std::size_t>(n++) % mine.size();
                const int fd = Open(mine[a]);
                if (fd >= 0) {
                    open[a].push_back(fd);
                    if (open[a].size() > static_cast<std::size_t>(shape.held)) {
                        Reset(open[a].front());
                        open[a].pop_front();
                    }
                }
                if (perThread > 0) std::this_thread::sleep_until(start + std::chrono::microseconds(
                                                                             static_cast<long>(n * 1e6 / perThread)));
            }
        } else {
            char piece[4096];
            while (!stop) {
                std::vector<pollfd> fds;
                std::vector<std::size_t> of;
                for (std::size_t a = 0; a < mine.size(); ++a) {
                    while (!stop && open[a].size() < static_cast<std::size_t>(shape.held)) {
                        const int fd = Open(mine[a]);
                        if (fd < 0) break;
                        open[a].push_back(fd);
                    }
                    for (int fd : open[a]) {
                        fds.push_back({fd, POLLIN, 0});
                        of.push_back(a);
                    }
                }
                if (fds.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                ::poll(fds.data(), fds.size(), 20);
                for (std::size_t i = 0; i < fds.size(); ++i) {
                    if (!fds[i].revents) continue;
                    ssize_t r;
                    while ((r = ::recv(fds[i].fd, piece, sizeof piece, MSG_DONTWAIT)) > 0) {
                    }
                    if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                        // Closed by the hub: back at once.
                        auto& q = open[of[i]];
                        for (auto it = q.begin(); it != q.end(); ++it)
                            if (*it == fds[i].fd) {
                                q.erase(it);
                                break;
                            }
                        Reset(fds[i].fd);
                    }
                }
            }
        }
        for (auto& q : open)
            for (int fd : q) Reset(fd);
    }

    std::uint16_t port;
    SessionGuid application, instance;
    std::string password;
    Shape shape;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    std::atomic<long> freshCount{0};
    std::mutex cookieMutex;
    std::map<std::string, std::pair<std::string, Clock::time_point>> cookies;
};

// A crowd driven by steps instead of by the clock: Step(n) makes n links one after another, each
// from the next of the crowd's addresses (or a fresh one), says the shape's words on it, and
// returns once the hub has taken each link and answered what it said. What the hub saw of the
// crowd between two steps of a joiner is then a count, the same on any machine however busy.
// A crowd that answers asks for the challenge on every link and gives it back; one that does
// not only says hello and its words. Named links that answer the welcome wrongly say their
// wrong answer with their name. Each address keeps its newest `held` links open, the older ones
// reset before it opens the next.
class SteppedCrowd {
public:
    SteppedCrowd(std::uint16_t hubPort, const SessionGuid& app, const SessionGuid& session, const Shape& what)
        : port(hubPort), application(app), instance(session), shape(what), open(std::max(1, what.addresses)) {}
    ~SteppedCrowd() {
        for (auto& q : open)
            for (int fd : q) Reset(fd);
    }
    SteppedCrowd(const SteppedCrowd&) = delete;
    SteppedCrowd& operator=(const SteppedCrowd&) = delete;
    // Makes n links; the number the hub took a place for (a crowd that never answers: the number
    // it sent the challenge to).
    int Step(int n) {
        int took = 0;
        for (int i = 0; i < n; ++i) took += One();
        return took;
    }
    long made = 0;  // links made
    long taken = 0; // of them, those the hub took (as Step counts them)

private:
    bool One() {
        using namespace platform::session_wire;
        const std::size_t a = shape.fresh ? 0 : static_cast<std::size_t>(made % std::max(1, shape.addresses));
        const std::string from = shape.fresh ? FreshAddress(made) : CrowdAddress(static_cast<int>(a), shape.addresses);
        auto& mine = open[a];
        while (!mine.empty() && mine.size() >= static_cast<std::size_t>(std::max(1, shape.held))) {
            Reset(mine.front());
            mine.pop_front();
        }
        const long n = made++;
        const int fd = OpenFrom(port, from, 5000);
        if (fd < 0) return false;
        mine.push_back(fd);
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string buffer;
        if (!Say(fd, Message(kHello, "")) || !Await(fd, buffer, kChallenge)) return false;
        std::string said = CrowdWords(shape.named, n, application, instance, "", shape.wrongAnswer);
        if (!shape.answers) {
            // Asking before it answers closes the link; a silent one sits until its time is up.
            Say(fd, said);
            ++taken;
            return true;
        }
        if (!Say(fd, Message(kHello, challenge) + said) || !Await(fd, buffer, kProven)) return false;
        // The hub has handled all it said once the answer to its last question came.
        const std::uint8_t last = shape.named ? kPlayer : n % 3 == 1 ? kSessions : n % 3 == 2 ? kOpened : kProven;
        if (last != kProven && !Await(fd, buffer, last)) return false;
        ++taken;
        return true;
    }
    static bool Say(int fd, const std::string& words) {
        return words.empty() || ::send(fd, words.data(), words.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(words.size());
    }
    // Reads the hub's messages until one of `kind` (keeping a challenge's body); false when the
    // link ends first.
    bool Await(int fd, std::string& buffer, std::uint8_t kind) {
        using namespace platform::session_wire;
        char piece[4096];
        for (;;) {
            std::uint8_t k;
            std::string body;
            bool have = true;
            while (NextMessage(buffer, &k, &body, &have) && have) {
                if (k == kChallenge) challenge = body;
                if (k == kind) return true;
            }
            const ssize_t r = ::recv(fd, piece, sizeof piece, 0);
            if (r <= 0) return false;
            buffer.append(piece, static_cast<std::size_t>(r));
        }
    }

    std::uint16_t port;
    SessionGuid application, instance;
    Shape shape;
    std::vector<std::deque<int>> open;
    std::string challenge;
};

// The hosting program's side of admission, as the game's session transport does it: each
// newcomer is welcomed at once (to it alone); the one that answers is admitted and told so; the
// one that has not answered in 10 s is turned away.
class StandInHost {
public:
    static constexpr int kAnswerMs = 10000;
    // Creates a session on the hub at `address` (with the hub's key) and the host's player.
    bool Open(const std::string& address, const SessionGuid& hostKey, const SessionGuid& application) {
        if (client.Connect(address) != platform::kSessionOk) return false;
        platform::SessionDesc d;
        d.application = application;
        d.name = "Host's Game";
        d.maxPlayers = 15;
        std::uint32_t me = 0;
        if (client.Create(d, hostKey, &instance) != platform::kSessionOk ||
            client.CreatePlayer("h", &me) != platform::kSessionOk)
            return false;
        client.SetNotify([this] {
            std::lock_guard<std::mutex> lock(mutex);
            woken = true;
            wake.notify_one();
        });
        worker = std::thread([this] { Loop(); });
        return true;
    }
    ~StandInHost() { Stop(); }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            wake.notify_one();
        }
        if (worker.joinable()) worker.join();
        client.Close();
    }
    SessionGuid instance{};
    std::atomic<long> newcomers{0}, admitted{0}, turnedAway{0};

private:
    void Loop() {
        std::map<std::uint32_t, Clock::time_point> waiting;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop || woken; });
                if (stop) return;
                woken = false;
            }
            SessionMessage m;
            while (client.Receive(&m) == platform::kSessionOk) {
                if (m.kind == SessionMessageKind::kPlayerJoined) {
                    ++newcomers;
                    waiting[m.player] = Clock::now();
                    const std::string welcome = "welcome:" + std::to_string(m.player);
                    client.SendTo(m.player, welcome.data(), welcome.size());
                } else if (m.kind == SessionMessageKind::kData && waiting.erase(m.player)) {
                    // Only the answer to this welcome admits; any other sends the newcomer away.
                    if (m.bytes == "answer:" + std::to_string(m.player)) {
                        client.AdmitPlayer(m.player);
                        client.SendTo(m.player, "admitted", 8);
                        ++admitted;
                    } else {
                        client.RemovePlayer(m.player, "Your connection has been lost.");
                        ++turnedAway;
                    }
                } else if (m.kind == SessionMessageKind::kPlayerLeft) {
                    waiting.erase(m.player);
                } else if (m.kind == SessionMessageKind::kSessionLost) {
                    return;
                }
            }
            const auto now = Clock::now();
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (now - it->second > std::chrono::milliseconds(kAnswerMs)) {
                    client.RemovePlayer(it->first, "Your connection has been lost.");
                    ++turnedAway;
                    it = waiting.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    SessionClient client;
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false, stop = false;
    std::thread worker;
};

// A hub and the hosting program's stand-in in a process of their own, kept to one core (the last
// this process may use) until it is ended: a host whose share of its core, and whose memory, are
// its own. `port` is 0 when it did not start.
struct HostProcess {
    pid_t pid = -1;
    std::uint16_t port = 0;
    HostProcess(const platform::SessionHubLimits& limits, const SessionGuid& application) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            PinToCore(0, HostCore());
            platform::SessionHub hub;
            hub.SetLimits(limits);
            std::string reason;
            StandInHost host;
            std::uint16_t at = 0;
            if (hub.Start(0, &reason, true) && host.Open("127.0.0.1:" + std::to_string(hub.Port()), hub.HostKey(), application))
                at = hub.Port();
            (void)!::write(pipeFds[1], &at, sizeof at);
            ::close(pipeFds[1]);
            for (;;) ::pause();
        }
        ::close(pipeFds[1]);
        if (pid < 0 || ::read(pipeFds[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) port = 0;
        ::close(pipeFds[0]);
    }
    ~HostProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};

// One try of a joiner that answers the welcome at once, with the time-outs of the game's
// transport: in, or why not ("no game found", "full", "lost" before its name or "lost after its
// name"), whether it got its player's name, and how long it took. A joiner over a slow line waits
// `stepMs` before each step after its link was taken (listing, joining, naming its player,
// answering the welcome), as a round trip of a real line takes.
struct JoinTry {
    bool in = false;
    bool named = false;
    std::string refused;
    double ms = 0;
};
inline JoinTry TryJoin(const std::string& address, const SessionGuid& application, const std::string& name,
                       int limitMs = 15000, int stepMs = 0) {
    JoinTry t;
    const auto start = Clock::now();
    auto done = [&](bool in, const char* why) {
        t.in = in;
        t.refused = why;
        t.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return t;
    };
    auto step = [stepMs] { std::this_thread::sleep_for(std::chrono::milliseconds(stepMs)); };
    SessionClient c;
    std::vector<platform::SessionDesc> found;
    if (c.Connect(address, 3000) != platform::kSessionOk) return done(false, "no game found");
    step();
    if (c.EnumSessions(application, "", &found, 3000) != platform::kSessionOk || found.empty())
        return done(false, "no game found");
    step();
    if (c.Join(application, found.front().instance, "") != platform::kSessionOk) return done(false, "no game found");
    step();
    std::uint32_t id = 0;
    const platform::SessionResult p = c.CreatePlayer(name, &id, 5000);
    if (p == platform::kSessionCantAddPlayer) return done(false, "full");
    if (p != platform::kSessionOk) return done(false, "lost");
    t.named = true;
    bool answered = false;
    while (Clock::now() - start < std::chrono::milliseconds(limitMs)) {
        SessionMessage m;
        if (c.Receive(&m) != platform::kSessionOk) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (m.kind == SessionMessageKind::kSessionLost || m.kind == SessionMessageKind::kRemoved)
            return done(false, "lost after its name");
        if (m.kind != SessionMessageKind::kData) continue;
        if (!answered && m.bytes.rfind("welcome:", 0) == 0) {
            step();
            const std::string answer = "answer:" + m.bytes.substr(8);
            c.Send(answer.data(), answer.size());
            answered = true;
        } else if (answered && m.bytes == "admitted") {
            return done(true, "");
        }
    }
    return done(false, "no welcome");
}

} // namespace hubcrowd
