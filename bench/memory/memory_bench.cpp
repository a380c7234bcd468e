// The pools against the C library's allocator, side by side in one run: fixed-size list items,
// mixed sizes from 8 to 4096 bytes, and blocks grown step by step (one, and eight in turn). The C
// library's side always calls malloc, free and realloc themselves, which the program never
// replaces, so routing the operators through the pools does not touch it. After the runs, one
// line per pair gives the ratio of the times. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving on a busy machine, and once with --second-thread. Every
// pair is also timed with the two sides in turn, the four threads' with --second-thread
// (--rounds=N rounds, 201 unless given; --in-turn-only leaves the Google Benchmark cases out).
#include "memory/pool.h"

#include "bench/in_turn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kItems = 1000;        // items in one list
constexpr std::uint16_t kItemSize = 24;  // a list item: two links and a payload pointer
constexpr int kSlots = 4096;        // live blocks in the mixed-size working set

// --- fixed-size list items: build a list of 1000, then drop it ---

void fixedItemsPool(benchmark::State& state) {
    MEMPOOL pool = MemPoolInitFS(kItemSize, 10, 0);
    std::vector<void*> items(kItems);
    for (auto _ : state) {
        for (auto& p : items) p = MemAllocFS(pool);
        benchmark::DoNotOptimize(items.data());
        for (void* p : items) MemFreeFS(p);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    MemPoolFree(pool);
}

void fixedItemsMalloc(benchmark::State& state) {
    std::vector<void*> items(kItems);
    for (auto _ : state) {
        for (auto& p : items) p = std::malloc(kItemSize);
        benchmark::DoNotOptimize(items.data());
        for (void* p : items) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The same lists built and dropped by each side in turn, round after round, each side of a round
// timed on the thread's own CPU clock (bench::TimeInTurn): the repetitions above are timed apart,
// so under load each side's figure carries the load of its own moments, while here a busy moment
// falls on one round of both. Each side of a round builds and drops the same number of lists.
constexpr int kListsPerRound = 64;

// One in-turn figure's line: the C library's time over the pool's, the median of the rounds, the
// ratio below which a tenth of the rounds fell (a single round may lose its caches to whatever
// ran between), and the pool's time for one of `what`.
void printInTurn(const char* pair, const char* side, const bench::RoundsInTurn& r, int rounds, const char* what,
                 int perRound) {
    std::printf("  %-16s %-13s is %5.2fx as fast as malloc, in turn (median of %d rounds; a tenth below %.2fx; "
                "pool %.0f ns a %s)\n",
                pair, side, r.Median(), rounds, r.Quantile(0.1), r.MedianA() / perRound * 1e9, what);
}

void fixedItemsInTurn(int rounds) {
    MEMPOOL pool = MemPoolInitFS(kItemSize, 10, 0);
    std::vector<void*> items(kItems);
    // The handle is the lambda's own, as a program's list holds its pool: taken by reference,
    // every item read it through a pointer to this frame first, a load the C library's side
    // never makes, and the pool's side measured 6-8% slower for it.
    auto poolList = [&items, pool] {
        for (auto& p : items) p = MemAllocFS(pool);
        benchmark::DoNotOptimize(items.data());
        for (void* p : items) MemFreeFS(p);
    };
    auto mallocList = [&] {
        for (auto& p : items) p = std::malloc(kItemSize);
        benchmark::DoNotOptimize(items.data());
        for (void* p : items) std::free(p);
    };
    const auto poolSide = [&] { return bench::CpuSecondsOf(kListsPerRound, poolList); };
    const auto mallocSide = [&] { return bench::CpuSecondsOf(kListsPerRound, mallocList); };
    poolSide();
    mallocSide();
    const bench::RoundsInTurn r = bench::TimeInTurn(rounds, poolSide, mallocSide);
    MemPoolFree(pool);
    printInTurn("fixed_items", "pool", r, rounds, "list", kListsPerRound);
}

// --- mixed sizes: a working set in which each step frees one block and allocates another ---

struct Mix {
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint32_t> slots;
    // `smallOnly`: the same draws cut to 256 bytes, the default pool's small blocks alone.
    explicit Mix(bool smallOnly) {
        std::mt19937 rng(7);
        // Small requests dominate, as in the program: half up to 64 bytes, most up to 256.
        for (int i = 0; i < 1 << 16; ++i) {
            const unsigned r = rng() % 16;
            std::uint32_t top = r < 8 ? 64 : r < 13 ? 256 : r < 15 ? 1024 : 4096;
            if (smallOnly && top > 256) top = 256;
            sizes.push_back(8 + rng() % (top - 7));
            slots.push_back(rng() % kSlots);
        }
    }
};
const Mix& mix(bool smallOnly = false) {
    static const Mix all(false), small(true);
    return smallOnly ? small : all;
}

// The three allocators compared: a pool of one's own, the default pool and the C library's.
struct PoolSide {
    MEMPOOL pool = MemPoolInit(0);
    PoolSide() = default;
    PoolSide(const PoolSide&) = delete;
    PoolSide& operator=(const PoolSide&) = delete;
    ~PoolSide() { MemPoolFree(pool); }
    void* alloc(std::uint32_t n) { return MemAllocPtr(pool, n, 0); }
    void* grow(void* p, std::uint32_t n) { return p ? MemReAllocPtr(p, n, 0) : MemAllocPtr(pool, n, 0); }
    static void release(void* p) { MemFreePtr(p); }
};

struct DefaultPoolSide {
    static void* alloc(std::uint32_t n) { return MemMalloc(n); }
    static void* grow(void* p, std::uint32_t n) { return MemRealloc(p, n); }
    static void release(void* p) { MemFree(p); }
};

struct MallocSide {
    static void* alloc(std::uint32_t n) { return std::malloc(n); }
    static void* grow(void* p, std::uint32_t n) { return std::realloc(p, n); }
    static void release(void* p) { std::free(p); }
};

// A working set of kSlots live blocks; each pass takes 1,000 steps, each freeing one block and
// allocating another in its slot.
template <typename Side> class MixSteps {
public:
    MixSteps(Side& side, bool smallOnly) : m_(mix(smallOnly)), side_(side), live_(kSlots) {
        for (int i = 0; i < kSlots; ++i) live_[i] = side_.alloc(m_.sizes[i]);
    }
    ~MixSteps() {
        for (void* p : live_) side_.release(p);
    }
    MixSteps(const MixSteps&) = delete;
    MixSteps& operator=(const MixSteps&) = delete;
    void operator()() {
        for (int i = 0; i < 1000; ++i, ++step_) {
            const std::size_t k = step_ & 0xFFFF;
            void*& slot = live_[m_.slots[k]];
            side_.release(slot);
            slot = side_.alloc(m_.sizes[k]);
            static_cast<char*>(slot)[0] = 1;
        }
    }

private:
    const Mix& m_;
    Side& side_;
    std::vector<void*> live_;
    std::size_t step_ = 0;
};

template <typename Side, bool SmallOnly> void runMix(benchmark::State& state) {
    Side side;
    MixSteps<Side> steps(side, SmallOnly);
    for (auto _ : state) steps();
    state.SetItemsProcessed(state.iterations() * 1000);
}

// --- blocks grown in steps of 64 bytes from 16 bytes to 16 KB, then freed ---
// One block alone can often grow where it lies (the C library's at the top of its heap, when it
// happens to be there); several grown in turn, as several containers filling at once, stand in
// each other's way.

template <int Blocks, typename Side> void growOnce(Side& side) {
    void* p[Blocks] = {};
    for (std::uint32_t n = 16; n <= 16384; n += 64) {
        for (void*& b : p) {
            b = side.grow(b, n);
            static_cast<char*>(b)[n - 1] = 1;
        }
    }
    for (void* b : p) side.release(b);
}

template <int Blocks, typename Side> void runGrowth(benchmark::State& state) {
    Side side;
    for (auto _ : state) growOnce<Blocks>(side);
    state.SetItemsProcessed(state.iterations() * 256 * Blocks);
}

// --- the same comparisons in turn ---
// Each side of a round runs its passes for about a millisecond (bench::PassesInTurn).
constexpr double kRoundSeconds = 1e-3;

template <typename Side> bench::RoundsInTurn mixInTurn(int rounds) {
    Side side;
    MallocSide c;
    MixSteps<Side> ours(side, false);
    MixSteps<MallocSide> theirs(c, false);
    return bench::PassesInTurn(rounds, kRoundSeconds, [&] { ours(); }, [&] { theirs(); });
}

template <int Blocks, typename Side> bench::RoundsInTurn growthInTurn(int rounds) {
    Side side;
    MallocSide c;
    return bench::PassesInTurn(
        rounds, kRoundSeconds, [&] { growOnce<Blocks>(side); }, [&] { growOnce<Blocks>(c); });
}

// The four threads' pairs in turn (bench::PassesInTurnOnThreads): each thread its own working
// set on its own side, as in the repetitions, made on the thread that steps it.
template <typename Side> struct ThreadMix {
    Side side;
    MixSteps<Side> steps;
    explicit ThreadMix(bool smallOnly) : steps(side, smallOnly) {}
    void operator()() { steps(); }
};

// Each side of a round runs for about 20 ms on every thread: after the other side's four working
// sets (some 2 MB a thread) have run, a side starts with cold caches, and the shorter the side, the
// more of it that refill takes, which costs the default pool more than the C library (sides of
// about 2 ms gave 1.10-1.13x on a quiet machine, sides of 20 ms 1.23-1.24x, the same binary
// otherwise), where the program runs one allocator.
constexpr double kThreadRoundSeconds = 2e-2;

template <typename Side, bool SmallOnly> bench::ThreadsInTurn mixOnThreadsInTurn(int rounds) {
    return bench::PassesInTurnOnThreads(
        4, rounds, kThreadRoundSeconds, [](int) { return ThreadMix<Side>(SmallOnly); },
        [](int) { return ThreadMix<MallocSide>(SmallOnly); });
}

// Keeps the time per iteration of every repetition of every run, for the ratios: the wall time
// under the case's own name and the CPU time under its name and kCpu. On a shared machine a
// single-thread case's wall time also counts the moments others held its core.
constexpr const char* kCpu = " cpu";

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Iteration) {
                times[name].push_back(r.GetAdjustedRealTime());
                times[name + kCpu].push_back(r.GetAdjustedCPUTime());
            } else if (r.aggregate_name == "median") {
                medians[name] = r.GetAdjustedRealTime();
                medians[name + kCpu] = r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median of the repetitions (the library's own when only aggregates were reported).
    double median(const std::string& name) const {
        const auto t = times.find(name);
        if (t != times.end() && !t->second.empty()) {
            std::vector<double> v = t->second;
            std::sort(v.begin(), v.end());
            const std::size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        }
        const auto m = medians.find(name);
        return m != medians.end() ? m->second : 0;
    }
    double best(const std::string& name) const {
        const auto t = times.find(name);
        return t != times.end() && !t->second.empty() ? *std::min_element(t->second.begin(), t->second.end()) : 0;
    }
    std::size_t repetitions(const std::string& name) const {
        const auto t = times.find(name);
        return t != times.end() ? t->second.size() : 0;
    }

    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> medians;
};

// Every pair with a goal, timed in turn after the repetitions (or alone with --in-turn-only): those
// whose name "pair/side" the run's filter selects; the four threads' pairs with `fourThreads`.
void runInTurn(const std::string& filter, int rounds, bool fourThreads) {
    std::printf("\nThe same pairs timed in turn, round by round on the thread's CPU clock (the figure each goal\n"
                "is held to; the C library's time over the pool's, above 1.0x the pool is faster):\n");
    if (bench::FilterSelects(filter, "fixed_items/pool")) fixedItemsInTurn(rounds);
    using Figure = bench::RoundsInTurn (*)(int);
    const struct {
        const char* pair;
        const char* side;
        Figure figure;
        const char* what;
        int perPass;
    } figures[] = {
        {"mixed_8_to_4096", "pool", mixInTurn<PoolSide>, "step", 1000},
        {"mixed_8_to_4096", "default_pool", mixInTurn<DefaultPoolSide>, "step", 1000},
        {"realloc_growth", "pool", growthInTurn<1, PoolSide>, "growth", 1},
        {"realloc_growth", "default_pool", growthInTurn<1, DefaultPoolSide>, "growth", 1},
        {"realloc_growth_8", "pool", growthInTurn<8, PoolSide>, "growth of 8", 1},
        {"realloc_growth_8", "default_pool", growthInTurn<8, DefaultPoolSide>, "growth of 8", 1},
    };
    for (const auto& f : figures) {
        if (!bench::FilterSelects(filter, std::string(f.pair) + "/" + f.side)) continue;
        const bench::RoundsInTurn r = f.figure(rounds);
        printInTurn(f.pair, f.side, r, rounds, f.what, r.passes * f.perPass);
    }
    if (!fourThreads) return;
    using ThreadsFigure = bench::ThreadsInTurn (*)(int);
    const struct {
        const char* pair;
        const char* side;
        ThreadsFigure figure;
    } threadFigures[] = {
        {"mixed_4_threads", "default_pool", mixOnThreadsInTurn<DefaultPoolSide, false>},
        {"mixed_4_threads", "pool", mixOnThreadsInTurn<PoolSide, false>},
        {"small_4_threads", "default_pool", mixOnThreadsInTurn<DefaultPoolSide, true>},
        {"small_4_threads", "pool", mixOnThreadsInTurn<PoolSide, true>},
    };
    bool first = true;
    for (const auto& f : threadFigures) {
        if (!bench::FilterSelects(filter, std::string(f.pair) + "/" + f.side)) continue;
        if (first)
            std::printf("Four threads in turn: the worst thread's median by its own CPU clock [each thread's], and\n"
                        "the median by each round's wall clock (a thread asleep on a lock is off its CPU clock):\n");
        first = false;
        const bench::ThreadsInTurn r = f.figure(rounds);
        std::printf("  %-16s %-13s is %5.2fx as fast as malloc, in turn, worst thread [", f.pair, f.side,
                    r.WorstThread(true));
        for (std::size_t t = 0; t < r.threads.size(); ++t) std::printf("%s%.2f", t ? " " : "", r.threads[t].Median());
        std::printf("]; by the wall clock %5.2fx (median of %d rounds; a tenth below %.2fx)\n", r.wall.Median(), rounds,
                    r.wall.Quantile(0.1));
    }
}

} // namespace

BENCHMARK(fixedItemsPool)->Name("fixed_items/pool");
BENCHMARK(fixedItemsMalloc)->Name("fixed_items/malloc");
BENCHMARK(runMix<PoolSide, false>)->Name("mixed_8_to_4096/pool");
BENCHMARK(runMix<DefaultPoolSide, false>)->Name("mixed_8_to_4096/default_pool");
BENCHMARK(runMix<MallocSide, false>)->Name("mixed_8_to_4096/malloc");
BENCHMARK(runGrowth<1, PoolSide>)->Name("realloc_growth/pool");
BENCHMARK(runGrowth<1, DefaultPoolSide>)->Name("realloc_growth/default_pool");
BENCHMARK(runGrowth<1, MallocSide>)->Name("realloc_growth/malloc");
BENCHMARK(runGrowth<8, PoolSide>)->Name("realloc_growth_8/pool");
BENCHMARK(runGrowth<8, DefaultPoolSide>)->Name("realloc_growth_8/default_pool");
BENCHMARK(runGrowth<8, MallocSide>)->Name("realloc_growth_8/malloc");

// --second-thread: an idle second thread lives through the whole run. Both the C library and the
// default pool leave their locks alone while the process has one thread; with two, every call
// of the default pool takes its lock, as in the program.
class IdleThread {
public:
    IdleThread() : thread_([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_; });
    }) {}
    ~IdleThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    IdleThread(const IdleThread&) = delete;
    IdleThread& operator=(const IdleThread&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

int main(int argc, char** argv) {
    bool secondThread = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--second-thread") {
            secondThread = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    const bench::InTurnRun run = bench::StartInTurnRun(argc, argv);
    std::optional<IdleThread> idle;
    if (secondThread) idle.emplace();
    if (run.inTurnOnly) {
        runInTurn(run.filter, run.rounds, secondThread);
        return 0;
    }
    if (secondThread) {
        // Four threads at once, each with its working set, on the default pool (which every
        // thread shares, as operator new does), on pools of their own and on the C library's
        // allocator. Only with
        // --second-thread: once a thread has been started, the C library (and the default pool)
        // no longer take their single-thread paths, so a run of these would change every later
        // single-thread measurement of the same process.
        benchmark::RegisterBenchmark("mixed_4_threads/default_pool", runMix<DefaultPoolSide, false>)->Threads(4)->UseRealTime();
        benchmark::RegisterBenchmark("mixed_4_threads/malloc", runMix<MallocSide, false>)->Threads(4)->UseRealTime();
        // Each thread on an unserialised pool of its own: what the shared default pool costs.
        benchmark::RegisterBenchmark("mixed_4_threads/pool", runMix<PoolSide, false>)->Threads(4)->UseRealTime();
        // The same with sizes up to 256 bytes: small blocks alone, which the threads cut from
        // pages of their own.
        benchmark::RegisterBenchmark("small_4_threads/default_pool", runMix<DefaultPoolSide, true>)->Threads(4)->UseRealTime();
        benchmark::RegisterBenchmark("small_4_threads/malloc", runMix<MallocSide, true>)->Threads(4)->UseRealTime();
        benchmark::RegisterBenchmark("small_4_threads/pool", runMix<PoolSide, true>)->Threads(4)->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nEach pool against the C library, same requests, same run (median of the repetitions, wall\n"
                "time; in brackets the ratio of the best repetitions; in braces the medians by CPU time, for\n"
                "one thread). Above 1.0x the pool is faster.%s\n",
                secondThread ? " A second thread was alive." : "");
    for (const char* pair :
         {"fixed_items", "mixed_8_to_4096", "mixed_4_threads", "small_4_threads", "realloc_growth", "realloc_growth_8"}) {
        const std::string base = pair;
        const std::string suffix = base.find("_4_threads") != std::string::npos ? "/real_time/threads:4" : "";
        const double m = reporter.median(base + "/malloc" + suffix);
        if (m <= 0) continue;
        for (const char* side : {"pool", "default_pool"}) {
            const std::string name = base + "/" + side + suffix;
            const double p = reporter.median(name);
            if (p <= 0) continue;
            std::printf("  %-16s %-13s is %5.2fx as fast as malloc", pair, side, m / p);
            const double bm = reporter.best(base + "/malloc" + suffix), bp = reporter.best(name);
            if (bm > 0 && bp > 0) std::printf("  [best %5.2fx]", bm / bp);
            const double mc = reporter.median(base + "/malloc" + kCpu), pc = reporter.median(name + kCpu);
            if (suffix.empty() && mc > 0 && pc > 0) std::printf("  {CPU time %5.2fx}", mc / pc);
            if (const std::size_t n = reporter.repetitions(name)) std::printf("  (%zu runs)", n);
            std::printf("\n");
        }
    }
    if (!run.listOnly) runInTurn(run.filter, run.rounds, secondThread);
    benchmark::Shutdown();
    return 0;
}
