// Allocation mixes run through the library's pools and through malloc on the same sequence of
// requests, followed by the ratio of their times; and a pool's creation and teardown apart. Each
// pair is also timed with the two sides in turn (--rounds=N rounds, 201 unless given, a quarter
// of them for a pool's end; --in-turn-only leaves the Google Benchmark cases out).
#include "memlib/brm22w32.h"

#include "bench/in_turn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Op {
    std::uint32_t slot;
    std::uint32_t size; // 0: free the slot
    bool resize;
};

constexpr std::uint32_t kSlots = 2048;
constexpr std::size_t kOps = 1 << 16;

// A request sequence: slots are filled, emptied and refilled at random with sizes from `size`.
template <class SizeFn> std::vector<Op> makeMix(unsigned seed, SizeFn size, unsigned resizePercent) {
    std::mt19937 rng(seed);
    std::vector<bool> full(kSlots);
    std::vector<Op> ops;
    ops.reserve(kOps);
    while (ops.size() < kOps) {
        const std::uint32_t slot = rng() % kSlots;
        if (!full[slot]) {
            ops.push_back({slot, size(rng), false});
            full[slot] = true;
        } else if (rng() % 100 < resizePercent) {
            ops.push_back({slot, size(rng), true});
        } else {
            ops.push_back({slot, 0, false});
            full[slot] = false;
        }
    }
    for (std::uint32_t s = 0; s < kSlots; ++s)
        if (full[s]) ops.push_back({s, 0, false});
    return ops;
}

const std::vector<Op>& mix(int which) {
    static const std::vector<Op> mixes[] = {
        makeMix(1, [](std::mt19937& r) { return static_cast<std::uint32_t>(1 + r() % 16); }, 0),
        makeMix(2, [](std::mt19937& r) { return static_cast<std::uint32_t>(17 + r() % 1000); }, 0),
        makeMix(3, [](std::mt19937& r) { return static_cast<std::uint32_t>(r() % 20 == 0 ? 4097 + r() % 30000 : 1 + r() % 2000); }, 0),
        makeMix(4, [](std::mt19937& r) { return static_cast<std::uint32_t>(1 + r() % 3000); }, 40),
    };
    return mixes[which];
}

const char* const kMixNames[] = {"small", "medium", "with-large", "resizing"};

// The pool is made once, before the timing starts, and the mix is run once untimed: the loop
// measures the allocation paths of a pool that already holds its pages, as a program's pool does
// after its first moments. A pool's creation and teardown are measured apart (below).
struct PoolAllocator {
    MEMPOOL pool = MemPoolInit(0);
    ~PoolAllocator() { MemPoolFree(pool); }
    void* alloc(std::uint32_t n) { return MemAllocPtr(pool, n, 0); }
    void* resize(void* p, std::uint32_t n) { return MemReAllocPtr(p, n, 0); }
    void release(void* p) { MemFreePtr(p); }
};

struct MallocAllocator {
    void* alloc(std::uint32_t n) { return std::malloc(n); }
    void* resize(void* p, std::uint32_t n) { return std::realloc(p, n); }
    void release(void* p) { std::free(p); }
};

// Runs the first `count` requests of a mix.
template <class Allocator>
void play(Allocator& a, const std::vector<Op>& ops, std::size_t count, std::vector<void*>& slots) {
    for (std::size_t i = 0; i < count; ++i) {
        const Op& op = ops[i];
        void*& p = slots[op.slot];
        if (op.size == 0) {
            a.release(p);
            p = nullptr;
        } else if (op.resize) {
            p = a.resize(p, op.size);
        } else {
            p = a.alloc(op.size);
            static_cast<char*>(p)[0] = 1; // touch it, as a user would
        }
    }
}

template <class Allocator> void runMix(benchmark::State& state) {
    const std::vector<Op>& ops = mix(static_cast<int>(state.range(0)));
    std::vector<void*> slots(kSlots);
    Allocator a;
    play(a, ops, ops.size(), slots); // every slot is empty again at the end of a mix
    for (auto _ : state) {
        play(a, ops, ops.size(), slots);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ops.size()));
    state.SetLabel(kMixNames[state.range(0)]);
}

// Fixed-size blocks of one size: the library's fixed-size family, on a pool made once, against
// malloc.
void fixedSizePool(benchmark::State& state) {
    std::vector<void*> blocks(kSlots);
    MEMPOOL pool = MemPoolInitFS(24, 0, 0);
    for (auto& b : blocks) b = MemAllocFS(pool);
    for (auto& b : blocks) MemFreeFS(b);
    for (auto _ : state) {
        for (int round = 0; round < 16; ++round) {
            for (auto& b : blocks) b = MemAllocFS(pool);
            for (auto& b : blocks) MemFreeFS(b);
        }
        benchmark::ClobberMemory();
    }
    MemPoolFree(pool);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 16 * 2 * kSlots));
}

void fixedSizeMalloc(benchmark::State& state) {
    std::vector<void*> blocks(kSlots);
    for (auto _ : state) {
        for (int round = 0; round < 16; ++round) {
            for (auto& b : blocks) b = std::malloc(24);
            for (auto& b : blocks) std::free(b);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 16 * 2 * kSlots));
}

// One serialised pool for every size, used as a program that loads the library and calls it
// directly would use it in place of malloc: 1,024 slots filled and emptied at random with sizes
// from 1 to the band's top (16 B to 4 KB), the same sequence through malloc.
const std::uint32_t kPoolBands[] = {16, 64, 256, 1024, 4096};

// One pass: kOps requests that fill an empty slot or empty a full one, then every slot emptied.
template <bool library> class OnePoolPass {
public:
    explicit OnePoolPass(std::uint32_t band)
        : pool_(library ? MemPoolInit(POOL_SERIALIZED) : nullptr), slotOf_(kOps), sizeOf_(kOps), slots_(kLive) {
        std::mt19937 rng(29);
        for (std::size_t i = 0; i < kOps; ++i) {
            slotOf_[i] = rng() % kLive;
            sizeOf_[i] = 1 + rng() % band;
        }
    }
    ~OnePoolPass() {
        if (pool_) MemPoolFree(pool_);
    }
    OnePoolPass(const OnePoolPass&) = delete;
    OnePoolPass& operator=(const OnePoolPass&) = delete;
    void operator()() {
        for (std::size_t i = 0; i < kOps; ++i) {
            void*& p = slots_[slotOf_[i]];
            if (!p) {
                p = library ? MemAllocPtr(pool_, sizeOf_[i], 0) : std::malloc(sizeOf_[i]);
                static_cast<char*>(p)[0] = 1;
            } else {
                release(p);
                p = nullptr;
            }
        }
        for (void*& p : slots_) {
            if (p) release(p);
            p = nullptr;
        }
    }

private:
    static constexpr int kLive = 1024;
    static void release(void* p) {
        if (library)
            MemFreePtr(p);
        else
            std::free(p);
    }
    MEMPOOL pool_;
    std::vector<std::uint32_t> slotOf_, sizeOf_;
    std::vector<void*> slots_;
};

template <bool library> void onePoolLoop(benchmark::State& state) {
    const std::uint32_t band = kPoolBands[state.range(0)];
    OnePoolPass<library> pass(band);
    pass(); // the pool's pages are made before the timing starts
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kOps));
    state.SetLabel("1-" + std::to_string(band));
}

// A pool's life apart from its paths: an empty pool made and freed (variable and fixed-size),
// and the end of a pool that holds the blocks left live part way through a mix (about half its
// 2,048 slots), freed whole by MemPoolFree against freeing each block (through the library, then
// the pool; and through free). The fill is untimed. A pool that was only filled holds no page it
// gave up; a program's pool has mostly lived a while: with the second argument 1 the whole mix
// runs through the pool (or malloc) first, every block allocated and freed, before the fill.
void emptyPoolLife(benchmark::State& state) {
    const bool fixedSize = state.range(0) != 0;
    for (auto _ : state) {
        MEMPOOL pool = fixedSize ? MemPoolInitFS(24, 0, 0) : MemPoolInit(0);
        benchmark::DoNotOptimize(pool);
        MemPoolFree(pool);
    }
    state.SetLabel(fixedSize ? "fixed-size" : "variable");
}

enum class Teardown { PoolFree, EachThenPool, EachMalloc };

// The blocks left live part way through a mix, in `slots`, on a new pool (null for malloc's side);
// with `churned` the whole mix runs first.
template <Teardown how> MEMPOOL fillForEnd(const std::vector<Op>& ops, bool churned, std::vector<void*>& slots) {
    std::fill(slots.begin(), slots.end(), nullptr);
    if constexpr (how == Teardown::EachMalloc) {
        MallocAllocator a;
        if (churned) play(a, ops, ops.size(), slots);
        play(a, ops, kOps, slots);
        return nullptr;
    } else {
        MEMPOOL pool = MemPoolInit(0);
        struct {
            MEMPOOL pool;
            void* alloc(std::uint32_t n) { return MemAllocPtr(pool, n, 0); }
            void* resize(void* p, std::uint32_t n) { return MemReAllocPtr(p, n, 0); }
            void release(void* p) { MemFreePtr(p); }
        } a{pool};
        if (churned) play(a, ops, ops.size(), slots);
        play(a, ops, kOps, slots);
        return pool;
    }
}

template <Teardown how> void endOf(MEMPOOL pool, const std::vector<void*>& slots) {
    if constexpr (how == Teardown::PoolFree) {
        MemPoolFree(pool);
    } else {
        for (void* p : slots)
            if (p) how == Teardown::EachMalloc ? std::free(p) : static_cast<void>(MemFreePtr(p));
        if (pool) MemPoolFree(pool);
    }
}

template <Teardown how> void fullPoolEnd(benchmark::State& state) {
    const std::vector<Op>& ops = mix(static_cast<int>(state.range(0)));
    const bool churned = state.range(1) != 0;
    std::vector<void*> slots(kSlots);
    for (auto _ : state) {
        state.PauseTiming();
        MEMPOOL pool = fillForEnd<how>(ops, churned, slots);
        state.ResumeTiming();
        endOf<how>(pool, slots);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(kMixNames[state.range(0)]) + (churned ? ", churned" : ", filled"));
}

// --- the same comparisons in turn (bench::TimeInTurn), each side of a round on the thread's CPU
// clock: the library's time over the C library's, the median of the rounds and the ratio above
// which a tenth of them lay (below 1: the library is faster).
constexpr double kRoundSeconds = 1e-3;

void printInTurn(const std::string& name, const bench::RoundsInTurn& r, int rounds) {
    std::printf("  %-32s in turn %6.2f  (median of %d rounds; a tenth above %.2f)\n", name.c_str(), r.Median(), rounds,
                r.Quantile(0.9));
}

void runInTurn(const std::string& filter, int rounds) {
    std::printf("\nThe same pairs timed in turn, round by round on the thread's CPU clock (the figures the\n"
                "goals are held to)\n");
    const auto selected = [&](const std::string& name) { return bench::FilterSelects(filter, name); };
    for (int which = 0; which < 4; ++which) {
        const std::string name = "mix/memlib/" + std::to_string(which);
        if (!selected(name)) continue;
        const std::vector<Op>& ops = mix(which);
        std::vector<void*> ours(kSlots), theirs(kSlots);
        PoolAllocator pool;
        MallocAllocator c;
        printInTurn(name + " " + kMixNames[which],
                    bench::PassesInTurn(
                        rounds, kRoundSeconds, [&] { play(c, ops, ops.size(), theirs); },
                        [&] { play(pool, ops, ops.size(), ours); }),
                    rounds);
    }
    if (selected("fixed/memlib")) {
        std::vector<void*> ours(kSlots), theirs(kSlots);
        MEMPOOL pool = MemPoolInitFS(24, 0, 0);
        printInTurn("fixed/memlib",
                    bench::PassesInTurn(
                        rounds, kRoundSeconds,
                        [&] {
                            for (auto& b : theirs) b = std::malloc(24);
                            for (auto& b : theirs) std::free(b);
                        },
                        // The handle held by the lambda, not read through a reference
                        // at every block (memory_bench's fixed-size items say why).
                        [&ours, pool] {
                            for (auto& b : ours) b = MemAllocFS(pool);
                            for (auto& b : ours) MemFreeFS(b);
                        }),
                    rounds);
        MemPoolFree(pool);
    }
    for (int band = 0; band < static_cast<int>(std::size(kPoolBands)); ++band) {
        const std::string name = "one-pool/memlib/" + std::to_string(band);
        if (!selected(name)) continue;
        OnePoolPass<false> c(kPoolBands[band]);
        OnePoolPass<true> ours(kPoolBands[band]);
        printInTurn(name + " 1-" + std::to_string(kPoolBands[band]),
                    bench::PassesInTurn(rounds, kRoundSeconds, [&] { c(); }, [&] { ours(); }), rounds);
    }
    // A pool's end: each side of a round fills its blocks untimed, then its end alone is timed.
    for (int which = 0; which < 4; ++which) {
        for (const bool churned : {false, true}) {
            const std::string name = "end/memlib/" + std::to_string(which) + "/" + std::to_string(churned);
            if (!selected(name)) continue;
            const std::vector<Op>& ops = mix(which);
            std::vector<void*> slots(kSlots);
            const auto timedEnd = [&](auto how) {
                constexpr Teardown kHow = decltype(how)::value;
                MEMPOOL pool = fillForEnd<kHow>(ops, churned, slots);
                const double start = bench::ThreadCpuSeconds();
                endOf<kHow>(pool, slots);
                return bench::ThreadCpuSeconds() - start;
            };
            printInTurn(name + " " + kMixNames[which] + (churned ? ", churned" : ", filled"),
                        bench::TimeInTurn(
                            std::max(1, rounds / 4),
                            [&] { return timedEnd(std::integral_constant<Teardown, Teardown::EachMalloc>{}); },
                            [&] { return timedEnd(std::integral_constant<Teardown, Teardown::PoolFree>{}); }),
                        std::max(1, rounds / 4));
        }
    }
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Each case five times, in an order that interleaves the two sides when the run asks for it
// (--benchmark_enable_random_interleaving), reported as median and minimum.
void repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_TEMPLATE(runMix, PoolAllocator)->Name("mix/memlib")->DenseRange(0, 3)->Apply(repeated);
BENCHMARK_TEMPLATE(runMix, MallocAllocator)->Name("mix/malloc")->DenseRange(0, 3)->Apply(repeated);
BENCHMARK_TEMPLATE(onePoolLoop, true)->Name("one-pool/memlib")->DenseRange(0, 4)->Apply(repeated);
BENCHMARK_TEMPLATE(onePoolLoop, false)->Name("one-pool/malloc")->DenseRange(0, 4)->Apply(repeated);
BENCHMARK(fixedSizePool)->Name("fixed/memlib")->Apply(repeated);
BENCHMARK(fixedSizeMalloc)->Name("fixed/malloc")->Apply(repeated);
BENCHMARK(emptyPoolLife)->Name("life/empty-pool")->DenseRange(0, 1)->Apply(repeated);
// A set number of ends: the untimed fill takes far longer than the end it sets up.
BENCHMARK_TEMPLATE(fullPoolEnd, Teardown::PoolFree)->Name("end/memlib")->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Iterations(40)->Apply(repeated);
BENCHMARK_TEMPLATE(fullPoolEnd, Teardown::EachThenPool)->Name("end-each/memlib")->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Iterations(40)->Apply(repeated);
BENCHMARK_TEMPLATE(fullPoolEnd, Teardown::EachMalloc)->Name("end/malloc")->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Iterations(40)->Apply(repeated);

// Keeps each case's median and minimum so that the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // CPU time, not wall time: on a machine shared with other work, a single-thread case's wall
    // time also counts the moments others held its core.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && (r.aggregate_name == "median" || r.aggregate_name == "min"))
                times_[r.aggregate_name][r.run_name.str()] = r.GetAdjustedCPUTime();
            else if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
                times_["single"][r.run_name.str()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // `ours` over `theirs` for every case of the first family that the second has too.
    void printRatios(const char* ours, const char* theirs) const {
        std::printf(" %s over %s:\n", ours, theirs);
        for (const auto& [statistic, times] : times_)
            for (const auto& [name, t] : times) {
                if (name.rfind(ours, 0) != 0) continue;
                const std::string other = theirs + name.substr(std::strlen(ours));
                const auto it = times.find(other);
                if (it != times.end() && it->second > 0)
                    std::printf("  %-26s %-7s %6.2f\n", name.c_str(), statistic.c_str(), t / it->second);
            }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 201;
    bool inTurnOnly = false;
    bench::TakeInTurnOptions(argc, argv, rounds, inTurnOnly);
    benchmark::Initialize(&argc, argv);
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (inTurnOnly) {
        runInTurn(filter, rounds);
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime of the library over time of malloc (below 1: the library is faster)\n");
    reporter.printRatios("mix/memlib", "mix/malloc");
    reporter.printRatios("fixed/memlib", "fixed/malloc");
    reporter.printRatios("one-pool/memlib", "one-pool/malloc");
    std::printf("\nThe end of a pool that holds a mix's live blocks: freed whole (end/memlib), against its\n"
                "blocks freed one by one through free (end/malloc) and through the library (end-each/memlib)\n");
    reporter.printRatios("end/memlib", "end/malloc");
    reporter.printRatios("end/memlib", "end-each/memlib");
    runInTurn(filter, rounds);
    benchmark::Shutdown();
    return 0;
}
