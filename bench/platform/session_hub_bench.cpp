// What the session hub's figures of time are, measured here rather than held to by the tests:
//
// - What a link costs the host, by how it ends: a link of an address the rule of floods closes as
//   soon as it is taken, beside a link that gives the challenge back and sits with no name, and
//   one that names a player the hosting program welcomes. The host (a hub and a stand-in of the
//   hosting program, as tools/hubcrowd runs them) is a process of its own, kept to one core; its
//   processor time over the links, from the system's count for each of its threads, is given per
//   link (`host_us`), for links made one at a time and in batches of 32 (as a crowd's come). The
//   hub takes links unpaced here, so that each link's own cost is measured. A link closed at once
//   costs least alone; a crowd that opens such links again as soon as they are closed keeps the
//   hub turning for each and costs it more (tools/hubcrowd), which is why the hub counts them
//   whole against the links it takes a second.
// - A join through a crowd, beside a join with no crowd: a joiner that answers at once tries again
//   and again through each crowd (links with no name from 64 addresses that give the challenge
//   back, as fast as four threads make them; named links of 64 addresses that never answer the
//   host's welcome, two held by each; links from 48 addresses and ::1 at 8000 a second, past the
//   links the hub takes a second, each attempt given up after 50 ms when the hub's queue is full),
//   at the hub's own bounds. Each iteration is one try; `in` is the
//   share of tries admitted, `median_ms` the median try's time.
// - How long the hosting program waits for its hub to stop when the host leaves: the host's last
//   words (none, 64 KiB, 256 KiB) passed on to a joining player that reads, and its leaving told,
//   before the links close (a player that does not read holds it at most the hub's stopMs, which
//   the tests hold to by the hub's clock). `given` is the share of stops after which the player
//   had every byte and then the notice of the host's leaving.
#include "tests/comms/hub_crowd.h"

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace hubcrowd;

const SessionGuid kApp = {0x4E, 0x52, 0x41, 0x56, 0x44, 0x4C, 0x4F, 0x48, 0x65, 0x18, 0x61, 0x18, 0x77, 0xBA, 0, 1};

// The processor time (ns) every thread of a process has had, from the system's scheduler counts.
std::int64_t ProcessCpuNs(int pid) {
    std::int64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = ::opendir(tasks.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream stat(tasks + "/" + e->d_name + "/schedstat");
            std::int64_t ns = 0;
            if (stat >> ns) total += ns;
        }
        ::closedir(d);
    }
    return total;
}

// Reads the hub's messages on a link until one of `kind` (what came after it is kept in `buffer`
// for the next call); false when the link ends first.
bool Await(int fd, std::string& buffer, std::uint8_t kind, std::string* body = nullptr) {
    using namespace platform::session_wire;
    char piece[1024];
    for (;;) {
        std::uint8_t k;
        std::string b;
        bool have = true;
        while (NextMessage(buffer, &k, &b, &have) && have)
            if (k == kind) {
                if (body) *body = b;
                return true;
            }
        const ssize_t r = ::recv(fd, piece, sizeof piece, 0);
        if (r <= 0) return false;
        buffer.append(piece, static_cast<std::size_t>(r));
    }
}

bool Say(int fd, const std::string& words) {
    return ::send(fd, words.data(), words.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(words.size());
}

enum LinkEnd { kClosedAtOnce, kSitsWithNoName, kNamedAndWelcomed };

// A link of the kind, opened, done with and closed: false when the hub did not treat it as the
// kind says.
bool LinkDone(LinkEnd end, int fd, const SessionGuid& instance, long n) {
    using namespace platform::session_wire;
    if (fd < 0) return false;
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    bool ok;
    if (end == kClosedAtOnce) {
        char c;
        const ssize_t r = ::recv(fd, &c, 1, 0);
        ok = r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    } else {
        std::string challenge, buffer;
        ok = Say(fd, Message(kHello, "")) && Await(fd, buffer, kChallenge, &challenge) &&
             Say(fd, Message(kHello, challenge) + CrowdWords(end == kNamedAndWelcomed, n, kApp, instance, "")) &&
             Await(fd, buffer, end == kNamedAndWelcomed ? kPlayer : kProven);
        // The host's welcome: its stand-in has seen the newcomer.
        if (ok && end == kNamedAndWelcomed) ok = Await(fd, buffer, kData);
    }
    Reset(fd);
    return ok;
}

SessionGuid ListedInstance(const std::string& address) {
    SessionClient c;
    std::vector<platform::SessionDesc> found;
    if (c.Connect(address) != platform::kSessionOk || c.EnumSessions(kApp, "", &found) != platform::kSessionOk ||
        found.empty())
        return SessionGuid{};
    return found.front().instance;
}

void BM_HostCostOfALink(benchmark::State& state) {
    const auto end = static_cast<LinkEnd>(state.range(0));
    platform::SessionHubLimits limits;
    limits.acceptPerSecond = 0;
    const HostProcess host(limits, kApp);
    if (host.port == 0) {
        state.SkipWithError("the host did not start");
        return;
    }
    KeepOffCore(HostCore());
    const SessionGuid instance = ListedInstance(host.Address());
    // The flooding address: a hundred links, and its next are closed at once.
    for (int i = 0; i < 120 && end == kClosedAtOnce; ++i) LinkDone(kSitsWithNoName, OpenFrom(host.port, "127.0.0.2"), instance, 0);
    long n = 0, wrong = 0;
    const std::int64_t before = ProcessCpuNs(host.pid);
    const int batch = static_cast<int>(state.range(1));
    for (auto _ : state) {
        // Every link that stays comes from an address of its own, far from every rule of floods.
        // A batch of links is opened before any is done with, as a crowd's links come.
        std::vector<int> fds;
        for (int i = 0; i < batch; ++i) {
            const std::string from = end == kClosedAtOnce ? std::string("127.0.0.2") : FreshAddress(n + i);
            fds.push_back(OpenFrom(host.port, from, 5000));
        }
        for (int i = 0; i < batch; ++i) wrong += !LinkDone(end, fds[static_cast<std::size_t>(i)], instance, n + i);
        n += batch;
    }
    // What the hub does for the last links (their resets) is done before the count is read.
    ::usleep(100000);
    const std::int64_t used = ProcessCpuNs(host.pid) - before;
    state.counters["host_us"] = static_cast<double>(used) / 1000.0 / static_cast<double>(std::max(1L, n));
    state.SetItemsProcessed(n);
    state.counters["not_as_expected"] = static_cast<double>(wrong);
    state.SetLabel(end == kClosedAtOnce ? "closed at once (a flooding address)"
                   : end == kSitsWithNoName ? "gives the challenge back, sits with no name"
                                            : "names a player, welcomed by the host");
}
BENCHMARK(BM_HostCostOfALink)
    ->ArgsProduct({{kClosedAtOnce, kSitsWithNoName, kNamedAndWelcomed}, {1, 32}})
    ->ArgNames({"end", "batch"})
    ->UseRealTime();

struct CrowdCase {
    const char* label;
    bool any;
    Shape shape;
};

CrowdCase CrowdOf(int which) {
    Shape s;
    switch (which) {
    case 0: return {"no crowd", false, s};
    case 1:
        s.addresses = 64;
        s.churn = true;
        s.threads = 4;
        s.answers = true;
        return {"with no name, answering, 64 addresses, as fast as it can", true, s};
    case 2:
        s.named = true;
        s.addresses = 64;
        s.held = 2;
        s.threads = 2;
        s.answers = true;
        return {"named, answering, never answering the welcome, 64 addresses, 2 held each", true, s};
    default:
        s.addresses = 49;
        s.churn = true;
        s.rate = 8000;
        s.threads = 16;
        s.waitMs = 50;
        return {"with no name, 48 addresses and ::1, 8000 a second, each attempt given up after 50 ms", true, s};
    }
}

void BM_JoinThroughACrowd(benchmark::State& state) {
    const CrowdCase c = CrowdOf(static_cast<int>(state.range(0)));
    const HostProcess host(platform::SessionHubLimits{}, kApp);
    if (host.port == 0) {
        state.SkipWithError("the host did not start");
        return;
    }
    KeepOffCore(HostCore());
    const SessionGuid instance = ListedInstance(host.Address());
    std::unique_ptr<Crowd> crowd;
    if (c.any) crowd = std::make_unique<Crowd>(host.port, kApp, instance, "", c.shape);
    // The crowd has taken every place, and its addresses are known to the hub, before the tries.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> times;
    long tries = 0, in = 0;
    for (auto _ : state) {
        const JoinTry j = TryJoin(host.Address(), kApp, "j" + std::to_string(tries++));
        in += j.in;
        times.push_back(j.ms);
    }
    crowd.reset();
    std::sort(times.begin(), times.end());
    state.counters["in"] = static_cast<double>(in) / static_cast<double>(std::max(1L, tries));
    state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.SetLabel(c.label);
}
BENCHMARK(BM_JoinThroughACrowd)->DenseRange(0, 3)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StopPassingOn(benchmark::State& state) {
    const std::string block(static_cast<std::size_t>(state.range(0)), 'x');
    const std::string last = "the server has left";
    long stops = 0, given = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto hub = std::make_unique<platform::SessionHub>();
        std::string reason;
        SessionClient host, joiner;
        SessionGuid instance{};
        std::uint32_t hostId = 0, joinerId = 0;
        platform::SessionDesc d;
        d.application = kApp;
        d.maxPlayers = 15;
        SessionMessage m;
        bool ready = hub->Start(0, &reason, true);
        const std::string address = "127.0.0.1:" + std::to_string(hub->Port());
        ready = ready && host.Connect(address) == platform::kSessionOk &&
                host.Create(d, hub->HostKey(), &instance) == platform::kSessionOk &&
                host.CreatePlayer("h", &hostId) == platform::kSessionOk && joiner.Connect(address) == platform::kSessionOk &&
                joiner.Join(kApp, instance, "") == platform::kSessionOk &&
                joiner.CreatePlayer("j", &joinerId) == platform::kSessionOk;
        for (int i = 0; ready && i < 5000 && host.Receive(&m) != platform::kSessionOk; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ready = ready && host.AdmitPlayer(joinerId) == platform::kSessionOk;
        if (!ready) {
            state.SkipWithError("the game did not start");
            break;
        }
        for (std::size_t at = 0; at < block.size(); at += 16384)
            host.Send(block.data() + at, std::min<std::size_t>(16384, block.size() - at));
        host.Send(last.data(), last.size());
        host.Close();
        state.ResumeTiming();
        hub->Stop();
        state.PauseTiming();
        // Every byte, the last words, then the host's leaving, then the end.
        std::size_t bytes = 0;
        bool heardLast = false, toldLeft = false;
        for (int i = 0; i < 5000 && !toldLeft; ++i) {
            if (joiner.Receive(&m) != platform::kSessionOk) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (m.kind == SessionMessageKind::kData) {
                heardLast = m.bytes == last;
                if (!heardLast) bytes += m.bytes.size();
            }
            toldLeft = m.kind == SessionMessageKind::kPlayerLeft && m.player == hostId;
        }
        given += bytes == block.size() && heardLast && toldLeft;
        ++stops;
        hub.reset();
        state.ResumeTiming();
    }
    state.counters["given"] = static_cast<double>(given) / static_cast<double>(std::max(1L, stops));
    state.SetLabel(std::to_string(block.size() / 1024) + " KiB before the last words");
}
BENCHMARK(BM_StopPassingOn)->Arg(0)->Arg(64 * 1024)->Arg(256 * 1024)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
