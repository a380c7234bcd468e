// Measures joins through a crowd of strangers at a session hub: for each crowd shape a hub and a
// stand-in of the hosting program run in a process of their own (the host, kept to one core of
// the machine; the crowd and the joiner are kept off that core), the crowd and a joiner that
// answers at once in this one. The joiner tries again and again, each try a new link; a joiner
// over a slow line waits 50 ms before each of its steps. The table gives how many tries got
// their player's name and how many got in, their times, the host's share of its core over the
// tries and in each 2-s window from the crowd's start (the busiest of them, and those of its
// first seconds), and its peak memory. A crowd starts the given seconds before the joins, or with
// them ("0 s" rows). The last row is a flood past the links the hub takes a second, whose
// attempts give up after 50 ms when the hub's queue is full (the others wait a second).
//
//   varnhold_hubcrowd [--tries N] [--warm SECONDS] [--span SECONDS] [--accept N] [--rows 1,3,...]
//
// (--span: the crowd works that long at least, so that its first seconds are measured whole;
// 10 s unless given; --accept: the links the hub takes a second, its own bound unless given.)
#include "tests/comms/hub_crowd.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace hubcrowd;

const SessionGuid kApp = {0x4E, 0x52, 0x41, 0x56, 0x44, 0x4C, 0x4F, 0x48, 0x65, 0x18, 0x61, 0x18, 0x77, 0xBA, 0, 0};

struct Row {
    Shape shape;
    int warm = -1;  // seconds the crowd runs before the joins; -1: as --warm says
    int stepMs = 0; // the joiner waits so long before each step, as over a real line
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    auto held = [](bool named, int addresses, int perAddress) {
        Shape s;
        s.named = named;
        s.addresses = addresses;
        s.held = perAddress;
        return s;
    };
    auto churn = [](bool named, int addresses, int rate, int threads) {
        Shape s;
        s.named = named;
        s.addresses = addresses;
        s.churn = true;
        s.rate = rate;
        s.threads = threads;
        s.held = 2;
        return s;
    };
    auto answering = [](Shape s, bool wrongly = false) {
        s.answers = true;
        s.wrongAnswer = wrongly;
        return s;
    };
    // A flood: an attempt the hub's full queue drops is given up after 50 ms for the next.
    auto flood = [](Shape s) {
        s.waitMs = 50;
        return s;
    };
    auto fresh = [](Shape s) {
        s.fresh = true;
        return s;
    };
    rows.push_back({held(false, 1, 0)});         // no crowd
    rows.push_back({held(true, 8, 2)});          // named links that never answer, two of each of 8 addresses
    rows.push_back({held(true, 64, 2)});
    rows.push_back({churn(true, 64, 0, 4)});
    rows.push_back({churn(false, 9, 0, 4)});     // nameless links as fast as they come from 9 addresses
    rows.push_back({churn(false, 12, 0, 4)});
    rows.push_back({churn(false, 20, 0, 4)});
    rows.push_back({churn(false, 64, 0, 4)});
    rows.push_back({churn(false, 9, 200, 1)});   // the same churns slowed to 200 links a second
    rows.push_back({churn(false, 12, 200, 1)});
    rows.push_back({churn(false, 20, 200, 1)});
    rows.push_back({churn(false, 64, 200, 1)});
    rows.push_back({held(false, 64, 2)});
    rows.push_back({churn(false, 64, 0, 16)});
    rows.push_back({churn(true, 64, 0, 16)});
    // Crowds that start with the joins.
    rows.push_back({held(true, 64, 2), 0});
    rows.push_back({churn(true, 64, 0, 4), 0});
    rows.push_back({churn(false, 64, 0, 4), 0});
    // A fresh address for every link, never answering.
    rows.push_back({fresh(churn(true, 1, 0, 4)), 0});
    rows.push_back({fresh(churn(true, 1, 0, 4))});
    rows.push_back({fresh(churn(false, 1, 0, 4))});
    // Crowds that give the hub's challenge back: named links that never answer the host's
    // welcome, or answer it wrongly; nameless links held or churned.
    rows.push_back({answering(held(true, 64, 2)), 0});
    rows.push_back({answering(held(true, 64, 2))});
    rows.push_back({answering(held(true, 64, 2), true), 0});
    rows.push_back({answering(churn(true, 64, 0, 4), true)});
    rows.push_back({answering(held(false, 64, 2))});
    rows.push_back({answering(churn(false, 64, 0, 4)), 0});
    // A joiner over a slow line (each step 50 ms late): alone, and through a slow crowd that
    // answers, 64 addresses opening some five links a second in all, below every rule of floods,
    // each link sitting with no name; then the same crowd at full speed.
    rows.push_back({held(false, 1, 0), -1, 50});
    rows.push_back({answering(churn(false, 64, 5, 1)), -1, 50});
    rows.push_back({answering(churn(false, 64, 5, 1)), 10, 50});
    rows.push_back({answering(churn(false, 64, 0, 4)), -1, 50});
    // Crowds that answer, each link from a fresh address: silent, or named and never answering
    // the host's welcome; 10 and 30 s after they began.
    rows.push_back({answering(fresh(churn(false, 1, 0, 4))), 10});
    rows.push_back({answering(fresh(churn(true, 1, 0, 4))), 10});
    rows.push_back({answering(fresh(churn(false, 1, 0, 4))), 30});
    rows.push_back({answering(fresh(churn(true, 1, 0, 4))), 30});
    // A joiner over a slow line through faster crowds that answer, from 64 addresses.
    rows.push_back({answering(churn(false, 64, 20, 1)), -1, 50});
    rows.push_back({answering(churn(false, 64, 40, 1)), -1, 50});
    // A churn of 8000 links a second from 48 addresses and ::1, past the links the hub takes a
    // second: after its first hundred links each address is closed at once.
    rows.push_back({flood(churn(false, 49, 8000, 16)), 0});
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    int tries = 30;
    int warm = 3;
    int span = 10; // seconds of the crowd's start measured in 2-s windows at least
    platform::SessionHubLimits limits; // the hub's own, but for --accept (links taken a second)
    std::vector<int> wanted;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--tries") tries = std::atoi(argv[i + 1]);
        else if (a == "--warm") warm = std::atoi(argv[i + 1]);
        else if (a == "--span") span = std::atoi(argv[i + 1]);
        else if (a == "--accept") limits.acceptPerSecond = std::atoi(argv[i + 1]);
        else if (a == "--rows") {
            std::stringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');) wanted.push_back(std::atoi(n.c_str()));
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    std::printf("| # | crowd | joiner's steps | crowd links/s (not taken) | named | in | median ms | slowest ms | refused | "
                "host CPU %% over the tries | busiest 2-s window %% | first 2-s windows %% | host peak RSS KiB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    const std::vector<Row> rows = Rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), static_cast<int>(r + 1)) == wanted.end()) continue;
        const Shape& shape = rows[r].shape;
        const int warmHere = rows[r].warm >= 0 ? rows[r].warm : warm;
        const HostProcess host(limits, kApp);
        if (host.port == 0) {
            std::fprintf(stderr, "the host did not start\n");
            return 1;
        }
        KeepOffCore(HostCore());
        const std::string address = "127.0.0.1:" + std::to_string(host.port);
        SessionGuid instance{};
        {
            SessionClient c;
            std::vector<platform::SessionDesc> found;
            if (c.Connect(address) == platform::kSessionOk && c.EnumSessions(kApp, "", &found) == platform::kSessionOk &&
                !found.empty())
                instance = found.front().instance;
        }
        std::vector<double> times;
        std::map<std::string, int> refused;
        int named = 0;
        long crowdMade = 0, crowdFailed = 0;
        double seconds = 0;
        ProcessUsage before, after;
        std::vector<double> windows;
        {
            CoreWindows sampled(host.pid);
            const auto began = Clock::now();
            std::unique_ptr<Crowd> crowd;
            if (shape.held > 0 || shape.churn) crowd = std::make_unique<Crowd>(host.port, kApp, instance, "", shape);
            std::this_thread::sleep_for(std::chrono::seconds(warmHere));
            before = UsageOf(host.pid);
            const long madeBefore = crowd ? crowd->made.load() : 0;
            const auto start = Clock::now();
            for (int t = 0; t < tries; ++t) {
                const JoinTry j = TryJoin(address, kApp, "j" + std::to_string(t), 15000, rows[r].stepMs);
                named += j.named;
                if (j.in) times.push_back(j.ms);
                else ++refused[j.refused];
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            after = UsageOf(host.pid);
            crowdMade = crowd ? crowd->made.load() - madeBefore : 0;
            crowdFailed = crowd ? crowd->failed.load() : 0;
            // The crowd's first seconds are measured whole, however quick the tries.
            std::this_thread::sleep_until(began + std::chrono::seconds(span));
            sampled.Stop();
            windows = sampled.Shares();
        }
        std::sort(times.begin(), times.end());
        std::string why;
        for (const auto& [what, n] : refused) why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        std::string first;
        for (std::size_t w = 0; w < windows.size() && w < static_cast<std::size_t>(span / 2); ++w)
            first += (w ? " " : "") + std::to_string(static_cast<int>(windows[w] + 0.5));
        const double busiest = windows.empty() ? 0.0 : *std::max_element(windows.begin(), windows.end());
        std::printf("| %zu | %s | %s | %.0f (%ld) | %d | %zu of %d | %.0f | %.0f | %s | %.1f | %.0f | %s | %ld |\n", r + 1,
                    shape.held > 0 || shape.churn ? (shape.Describe() + ", " + std::to_string(warmHere) + " s").c_str() : "none",
                    rows[r].stepMs ? (std::to_string(rows[r].stepMs) + " ms late").c_str() : "at once", crowdMade / seconds,
                    crowdFailed, named, times.size(), tries, times.empty() ? 0.0 : times[times.size() / 2],
                    times.empty() ? 0.0 : times.back(), why.empty() ? "-" : why.c_str(),
                    100.0 * (after.cpuMs - before.cpuMs) / (seconds * 1000), busiest, first.c_str(), after.peakKiB);
        std::fflush(stdout);
    }
    return 0;
}
