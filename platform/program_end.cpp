#include "platform/program_end.h"

#include "platform/message_queue.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// How long the program's own exit may take before the program is ended outright. It is a guard
// against an exit that hangs, not a measure of a normal one: at five seconds a machine busy with
// some fifty runnable processes ended sound exits outright (half a second of work when idle, the
// memory given back page by page). A desktop's logout waits far longer before it kills.
constexpr auto kGrace = std::chrono::seconds(20);

std::atomic<bool> g_requested{false};
std::atomic<int> g_signal{0};
std::atomic<long long> g_requestedAt{0};  // steady-clock milliseconds

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

// The first request wins: its signal, if any, is the one the exit status tells.
void RequestEnd(const char* why, int sig) {
    bool expected = false;
    if (!g_requested.compare_exchange_strong(expected, true)) return;
    g_signal = sig;
    g_requestedAt = NowMs();
    if (why) std::fprintf(stderr, "varnhold: ending: %s\n", why);
    platform::EndThreadLoops(platform::UiThread(), 0);
}

// Takes the signals and watches the time the program's exit takes. Stopped and joined when the
// program's statics go.
class Watcher {
public:
    void Start() {
        std::call_once(started_, [this] { thread_ = std::thread([this] { Run(); }); });
    }
    ~Watcher() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run() {
        const sigset_t set = EndSignals();
        while (!stop_) {
            const timespec period{0, 100 * 1000 * 1000};
            const int sig = sigtimedwait(&set, nullptr, &period);
            if (sig > 0) {
                // A second signal while the program is already ending: the person insists.
                if (g_requested) {
                    std::fprintf(stderr, "varnhold: ended at once by a second signal\n");
                    std::fflush(nullptr);
                    _exit(128 + sig);
                }
                char why[96];
                std::snprintf(why, sizeof why, "signal %d (%s)", sig, strsignal(sig));
                RequestEnd(why, sig);
            }
            if (g_requested && NowMs() - g_requestedAt >= std::chrono::milliseconds(kGrace).count()) {
                std::fprintf(stderr, "varnhold: the program did not end in time; ended outright\n");
                std::fflush(nullptr);
                _exit(1);
            }
        }
    }

    std::once_flag started_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

Watcher& TheWatcher() {
    static Watcher w;
    return w;
}

} // namespace

namespace platform {

void WatchEndSignals() {
    const sigset_t set = EndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    TheWatcher().Start();
}

void RequestProgramEnd(const char* why) { RequestEnd(why, 0); }

bool ProgramEndRequested() { return g_requested; }

int ProgramEndSignal() { return g_signal; }

} // namespace platform
