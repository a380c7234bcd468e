#pragma once
// What the benches that time two sides in turn share: the thread's own CPU clock, the rounds
// themselves, their two options (taken out of the arguments before Google Benchmark reads the
// rest) and the filter that picks their figures as it picks the cases.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace bench {

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// --rounds=N sets `rounds` (at least 1); --in-turn-only sets `inTurnOnly`. Both are removed from
// argv.
inline void TakeInTurnOptions(int& argc, char** argv, int& rounds, bool& inTurnOnly) {
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strcmp(argv[i], "--in-turn-only") == 0) inTurnOnly = true;
        else {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
    }
}

// Whether a Google Benchmark filter (a regular expression, or one after '-' to leave out what it
// matches) selects `name`, so that a run's filter picks its figures in turn as it picks its cases.
inline bool FilterSelects(const std::string& filter, const std::string& name) {
    if (filter.empty() || filter == "." || filter == "all") return true;
    const bool negated = filter[0] == '-';
    return std::regex_search(name, std::regex(negated ? filter.substr(1) : filter)) != negated;
}

// Two sides timed in turn, round after round: a busy moment of the machine falls on one round of
// both, not on the whole figure of one. Which side goes first in a round is a coin thrown from a
// fixed seed, so that neither side always follows the other (and what it left in the caches) and
// a run repeats its order. `timeA` and `timeB` each return one side's time for a round.
struct RoundsInTurn {
    std::vector<double> ratios;  // each round's B time over its A time, sorted
    std::vector<double> timesA;  // each round's A time, sorted
    int passes = 1;              // the passes of each side in a round (PassesInTurn)
    double Median() const { return ratios.empty() ? 0 : ratios[ratios.size() / 2]; }
    double Lowest() const { return ratios.empty() ? 0 : ratios.front(); }
    // The ratio below which the share `q` of the rounds fell (0.1: a tenth).
    double Quantile(double q) const {
        if (ratios.empty()) return 0;
        const auto at = static_cast<std::size_t>(q * static_cast<double>(ratios.size()));
        return ratios[std::min(at, ratios.size() - 1)];
    }
    double MedianA() const { return timesA.empty() ? 0 : timesA[timesA.size() / 2]; }
};

template <class TimeA, class TimeB> RoundsInTurn TimeInTurn(int rounds, TimeA timeA, TimeB timeB) {
    std::mt19937 coin(55);
    RoundsInTurn result;
    for (int r = 0; r < rounds; ++r) {
        double a, b;
        if (coin() & 1) {
            a = timeA();
            b = timeB();
        } else {
            b = timeB();
            a = timeA();
        }
        if (a > 0) result.ratios.push_back(b / a);
        result.timesA.push_back(a);
    }
    std::sort(result.ratios.begin(), result.ratios.end());
    std::sort(result.timesA.begin(), result.timesA.end());
    return result;
}

// `pass` run `passes` times, on the thread's own CPU clock.
template <class Pass> double CpuSecondsOf(int passes, Pass& pass) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < passes; ++i) pass();
    return ThreadCpuSeconds() - start;
}

// Two sides in turn (TimeInTurn), each side of a round running its pass as often as fills about
// `seconds`: long enough that the clock's reading is a small part of it, short enough that most
// rounds fall between the scheduler's switches. The slower side's pass sets the count for both,
// so that both do the same work in a round. Each pass runs once untimed first, so that neither
// side's first round pays for making its pages.
template <class PassA, class PassB>
RoundsInTurn PassesInTurn(int rounds, double seconds, PassA passA, PassB passB) {
    passA();
    passB();
    const double once = std::max(CpuSecondsOf(2, passA), CpuSecondsOf(2, passB)) / 2;
    const int passes = std::max(1, static_cast<int>(seconds / std::max(once, 1e-9)));
    RoundsInTurn result =
        TimeInTurn(rounds, [&] { return CpuSecondsOf(passes, passA); }, [&] { return CpuSecondsOf(passes, passB); });
    result.passes = passes;
    return result;
}

} // namespace bench
