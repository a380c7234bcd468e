/*
 * Keeps one process-wide record of the last step and of who waits for what, written by the battle
 * and read by whoever checks on it. The texts and the log pointer are guarded by a mutex; the time
 * of the last step is atomic, so Touch and QuietFor need no lock.
 */
#include "core/battle_progress.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

struct State {
    std::mutex lock;
    std::atomic<std::uint64_t> lastStep{NowMs()};
    std::string lastLine;
    std::vector<std::pair<std::string, std::string>> waits;
    void (*log)(const std::string&) = nullptr;
};

// Built at the first call from anywhere, which also starts the quiet time.
State& S() {
    static State s;
    return s;
}

} // namespace

namespace progress {

void Touch() { S().lastStep = NowMs(); }

void Step(std::string_view line) {
    State& s = S();
    s.lastStep = NowMs();
    if (line.empty()) return;
    void (*log)(const std::string&) = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.lastLine.assign(line);
        // The pointer is copied under the lock but called after its release: the mutex is not
        // recursive, and a log function may then call LastStep or Where.
        log = s.log;
    }
    if (log) log(std::string(line));
}

// Leaves the step time alone, so a changed wait does not count as progress. An entry keeps its
// place when its text changes; one taken away and told again goes to the end.
void Waits(std::string_view who, std::string_view what) {
    State& s = S();
    void (*log)(const std::string&) = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        auto it = s.waits.begin();
        while (it != s.waits.end() && it->first != who) ++it;
        if (it != s.waits.end() && it->second == what) return;
        if (what.empty()) {
            if (it == s.waits.end()) return;
            s.waits.erase(it);
        } else if (it == s.waits.end()) {
            s.waits.emplace_back(std::string(who), std::string(what));
        } else {
            it->second.assign(what);
        }
        log = s.log;
    }
    if (log) log("wait " + std::string(who) + ": " + (what.empty() ? std::string("nothing") : std::string(what)));
}

std::string Where() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    std::string out;
    for (const auto& [who, what] : s.waits) out += who + ": " + what + "\n";
    return out;
}

std::string LastStep() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.lastLine;
}

std::uint64_t QuietFor() {
    const std::uint64_t now = NowMs(), last = S().lastStep;
    // Another thread may take a step after now was read. With now 1000 and last 1001 the unsigned
    // difference would wrap to a huge value, so the answer is 0.
    return now > last ? now - last : 0;
}

// The log function stays set, and quiet time counts from here.
void Reset() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.waits.clear();
    s.lastLine.clear();
    s.lastStep = NowMs();
}

void SetLog(void (*line)(const std::string&)) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.log = line;
}

} // namespace progress
