#pragma once
// What the benches that time two sides in turn share: the thread's own CPU clock, the rounds
// themselves, their two options (taken out of the arguments before Google Benchmark reads the
// rest) and the filter that picks their figures as it picks the cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <regex>
#include <string>
#include <thread>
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

// Whether the run only lists the cases (--benchmark_list_tests), when no figure is timed in turn.
inline bool ListsOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--benchmark_list_tests" || a == "--benchmark_list_tests=true" || a == "--benchmark_list_tests=1")
            return true;
    }
    return false;
}

// What a bench's run asks of its figures in turn: the options above, whether it only lists the
// cases, and the filter Google Benchmark read.
struct InTurnRun {
    int rounds = 201;
    bool inTurnOnly = false;
    bool listOnly = false;
    std::string filter;
};

// Takes the options in turn out of argv, then lets Google Benchmark read the rest.
inline InTurnRun StartInTurnRun(int& argc, char** argv) {
    InTurnRun run;
    TakeInTurnOptions(argc, argv, run.rounds, run.inTurnOnly);
    run.listOnly = ListsOnly(argc, argv);
    benchmark::Initialize(&argc, argv);
    run.filter = benchmark::GetBenchmarkFilter();
    return run;
}

// A bench's whole run: its repetitions reported to a `Reporter` and what `apart` prints of them
// (unless --in-turn-only), then its figures in turn, `inTurn(filter, rounds)` (unless it only
// lists the cases).
template <class Reporter, class Apart, class InTurn> int RunApartThenInTurn(int argc, char** argv, Apart apart, InTurn inTurn) {
    const InTurnRun run = StartInTurnRun(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!run.inTurnOnly) {
        Reporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        apart(reporter);
    }
    if (!run.listOnly) inTurn(run.filter, run.rounds);
    benchmark::Shutdown();
    return 0;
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

// Which side goes first in each round: the same seeded coin for every figure.
inline std::vector<bool> FirstSides(int rounds) {
    std::mt19937 coin(55);
    std::vector<bool> aFirst(static_cast<std::size_t>(std::max(rounds, 0)));
    for (int r = 0; r < rounds; ++r) aFirst[static_cast<std::size_t>(r)] = (coin() & 1) != 0;
    return aFirst;
}

inline void SortRounds(RoundsInTurn& r) {
    std::sort(r.ratios.begin(), r.ratios.end());
    std::sort(r.timesA.begin(), r.timesA.end());
}

template <class TimeA, class TimeB> RoundsInTurn TimeInTurn(int rounds, TimeA timeA, TimeB timeB) {
    const std::vector<bool> aFirst = FirstSides(rounds);
    RoundsInTurn result;
    for (int r = 0; r < rounds; ++r) {
        double a, b;
        if (aFirst[static_cast<std::size_t>(r)]) {
            a = timeA();
            b = timeB();
        } else {
            b = timeB();
            a = timeA();
        }
        if (a > 0) result.ratios.push_back(b / a);
        result.timesA.push_back(a);
    }
    SortRounds(result);
    return result;
}

// `pass` run `passes` times, on the thread's own CPU clock.
template <class Pass> double CpuSecondsOf(int passes, Pass& pass) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < passes; ++i) pass();
    return ThreadCpuSeconds() - start;
}

// The CPU time of one pass once its working set has settled. The passes just after a working set
// is made still make its pages and fetch its lines from elsewhere: two of them, timed, made a pass
// of the four threads' mixed sizes look ten times longer than it runs (0.45 ms against 0.045 ms),
// and their rounds a tenth as long as asked. So passes are timed in stretches of half of
// `seconds`, until a stretch is no more than a tenth quicker than the quickest before it.
template <class Pass> double SecondsPerPass(Pass& pass, double seconds) {
    double best = 0;
    for (int stretch = 0; stretch < 16; ++stretch) {
        const double start = ThreadCpuSeconds();
        int n = 0;
        double spent = 0;
        do {
            pass();
            ++n;
            spent = ThreadCpuSeconds() - start;
        } while (spent < seconds / 2);
        const double perPass = spent / n;
        const bool settled = stretch > 0 && perPass > 0.9 * best;
        if (stretch == 0 || perPass < best) best = perPass;
        if (settled) break;
    }
    return best;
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
    const double once = std::max(SecondsPerPass(passA, seconds), SecondsPerPass(passB, seconds));
    const int passes = std::max(1, static_cast<int>(seconds / std::max(once, 1e-9)));
    RoundsInTurn result =
        TimeInTurn(rounds, [&] { return CpuSecondsOf(passes, passA); }, [&] { return CpuSecondsOf(passes, passB); });
    result.passes = passes;
    return result;
}

// Two sides in turn on several threads at once, as a pair whose threads share an allocator is
// run: in each round every thread runs side A together, then side B together (or B first, by the
// same coin), each side started on all threads at once. Every thread times its own side on its
// own CPU clock, so each thread has a figure of its own (`threads`); a thread that waits asleep
// on a lock is not on its CPU clock, so `wall` also gives each round's wall time, from the start
// of a side on every thread to the end of its last thread. `makeA(i)` and `makeB(i)` are called
// on thread i and give its passes, so that each thread's working set is its own and made there.
// As in PassesInTurn, the slowest side's pass on the slowest thread sets the count for all.
struct ThreadsInTurn {
    std::vector<RoundsInTurn> threads;
    RoundsInTurn wall;
    int passes = 1;
    // The median of the thread whose median is lowest (`higherIsBetter`) or highest.
    double WorstThread(bool higherIsBetter) const {
        double worst = 0;
        for (std::size_t i = 0; i < threads.size(); ++i) {
            const double m = threads[i].Median();
            if (i == 0 || (higherIsBetter ? m < worst : m > worst)) worst = m;
        }
        return worst;
    }
};

template <class MakePassA, class MakePassB>
ThreadsInTurn PassesInTurnOnThreads(int threadCount, int rounds, double seconds, MakePassA makeA, MakePassB makeB) {
    const std::vector<bool> aFirst = FirstSides(rounds);
    const auto count = static_cast<std::size_t>(std::max(threadCount, 1));
    ThreadsInTurn result;
    result.threads.resize(count);
    std::vector<double> once(count);
    std::vector<double> wallA, wallB;
    std::barrier<> together(static_cast<std::ptrdiff_t>(count));
    using Clock = std::chrono::steady_clock;
    Clock::time_point started;
    const auto work = [&](std::size_t t) {
        auto passA = makeA(static_cast<int>(t));
        auto passB = makeB(static_cast<int>(t));
        passA();
        passB();
        once[t] = std::max(SecondsPerPass(passA, seconds), SecondsPerPass(passB, seconds));
        together.arrive_and_wait();
        const double slowest = *std::max_element(once.begin(), once.end());
        const int passes = std::max(1, static_cast<int>(seconds / std::max(slowest, 1e-9)));
        RoundsInTurn& mine = result.threads[t];
        // One side on every thread at once; thread 0 keeps the round's wall time.
        const auto side = [&](auto& pass, std::vector<double>& walls) {
            together.arrive_and_wait();
            if (t == 0) started = Clock::now();
            const double cpu = CpuSecondsOf(passes, pass);
            together.arrive_and_wait();
            if (t == 0) walls.push_back(std::chrono::duration<double>(Clock::now() - started).count());
            return cpu;
        };
        for (int r = 0; r < rounds; ++r) {
            double a, b;
            if (aFirst[static_cast<std::size_t>(r)]) {
                a = side(passA, wallA);
                b = side(passB, wallB);
            } else {
                b = side(passB, wallB);
                a = side(passA, wallA);
            }
            if (a > 0) mine.ratios.push_back(b / a);
            mine.timesA.push_back(a);
        }
        SortRounds(mine);
        if (t == 0) result.passes = passes;
    };
    std::vector<std::thread> others;
    for (std::size_t t = 1; t < count; ++t) others.emplace_back(work, t);
    work(0);
    for (std::thread& o : others) o.join();
    for (std::size_t r = 0; r < wallA.size(); ++r) {
        if (wallA[r] > 0) result.wall.ratios.push_back(wallB[r] / wallA[r]);
        result.wall.timesA.push_back(wallA[r]);
    }
    SortRounds(result.wall);
    return result;
}

} // namespace bench
