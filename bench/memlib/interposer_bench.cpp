// The library as the allocator of whole programs, side by side with the C library's allocator in
// the same run: a loop of random malloc and free by size band on one and four threads (each thread
// on a pool of its own, and all four on one shared pool), and two real programs (Python on a JSON
// workload, g++ on one of our sources) started with and without the interposer, whose outputs
// must be the same. The loops' pairs are also timed with the two sides in turn (--rounds=N, 201
// unless given; --in-turn-only runs those alone).
#include "bench/memlib/brm_malloc.h"

#include "bench/in_turn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kLive = 1024;
constexpr int kOps = 1 << 16;

// A band of request sizes: every size from `low` to `high` alike, or (edges) only the largest
// request of each of the interposer's size classes and one byte more, and the same around the
// edge between the library's variable blocks and large blocks.
struct Band {
    std::uint32_t low, high;
    bool edges;
};
const std::uint32_t kEdges[] = {28,  29,  44,  45,  60,  61,  76,  77,  92,  93,  108,  109,  124,  125,
                                156, 157, 188, 189, 220, 221, 252, 253, 316, 317, 380,  381,  444,  445,
                                508, 509, 636, 637, 764, 765, 892, 893, 1036, 1037, 4080, 4081};
// The first six are the bands measured from the start; the others were added for the sizes
// between them.
const Band kBands[] = {
    {1, 64, false},     {1, 512, false},   {1, 4096, false},      {1, 8192, false},     {1, 32768, false},
    {1, 262144, false}, {1, 16, false},    {1, 1024, false},      {513, 1024, false},   {600, 600, false},
    {1000, 1000, false}, {0, 0, true},     {1025, 4096, false},   {4097, 65536, false}, {1, 65536, false},
};
constexpr int kBandCount = static_cast<int>(std::size(kBands));

std::string bandLabel(const Band& b) {
    if (b.edges) return "class edges";
    if (b.low == b.high) return "all " + std::to_string(b.low);
    return std::to_string(b.low) + "-" + std::to_string(b.high);
}

struct Glibc {
    static void* alloc(std::size_t n) { return std::malloc(n); }
    static void* resize(void* p, std::size_t n) { return std::realloc(p, n); }
    static void release(void* p) { std::free(p); }
};

struct Library {
    static void* alloc(std::size_t n) { return brm_malloc(n); }
    static void* resize(void* p, std::size_t n) { return brm_realloc(p, n); }
    static void release(void* p) { brm_free(p); }
};

// One thread's share: 1,024 slots, each emptied when full and filled when empty, at random; a pass
// is 65,536 such steps, then every slot emptied.
template <class A> class BandLoop {
public:
    BandLoop(int bandIndex, bool withResize, unsigned seed)
        : band_(kBands[bandIndex]), withResize_(withResize), slotOf_(kOps), sizeOf_(kOps), choice_(kOps), slots_(kLive) {
        std::mt19937 rng(seed);
        for (int i = 0; i < kOps; ++i) {
            slotOf_[i] = rng() % kLive;
            sizeOf_[i] = band_.edges ? kEdges[rng() % std::size(kEdges)] : band_.low + rng() % (band_.high - band_.low + 1);
            choice_[i] = rng() % 4;
        }
    }
    void operator()() {
        for (int i = 0; i < kOps; ++i) {
            void*& p = slots_[slotOf_[i]];
            if (!p) {
                p = A::alloc(sizeOf_[i]);
                static_cast<char*>(p)[0] = 1; // touch it, as a user would
            } else if (withResize_ && choice_[i] == 0) {
                p = A::resize(p, sizeOf_[i]);
                static_cast<char*>(p)[sizeOf_[i] - 1] = 2;
            } else {
                A::release(p);
                p = nullptr;
            }
        }
        for (void*& p : slots_) {
            A::release(p);
            p = nullptr;
        }
        benchmark::ClobberMemory();
    }
    std::string Label() const { return bandLabel(band_) + (withResize_ ? " with realloc" : ""); }

private:
    const Band& band_;
    bool withResize_;
    std::vector<std::uint32_t> slotOf_, sizeOf_, choice_;
    std::vector<void*> slots_;
};

unsigned loopSeed(int thread) { return static_cast<unsigned>(17 + thread); }

template <class A> void randomLoop(benchmark::State& state) {
    BandLoop<A> loop(static_cast<int>(state.range(0)), state.range(1) != 0, loopSeed(state.thread_index()));
    for (auto _ : state) loop();
    state.SetItemsProcessed(state.iterations() * kOps);
    state.SetLabel(loop.Label());
}

// Every band, and the 1-8,192 band with realloc.
const int kBandArgs[][2] = {{0, 0}, {1, 0}, {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0}, {7, 0}, {8, 0},
                            {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {3, 1}};
static_assert(std::size(kBandArgs) == kBandCount + 1);

void bands(benchmark::internal::Benchmark* b) {
    for (const auto& args : kBandArgs) b->Args({args[0], args[1]});
}

// Every single-thread run first: once a thread has been started, neither allocator goes back to
// its single-thread paths.
BENCHMARK_TEMPLATE(randomLoop, Library)->Name("loop/brm")->Apply(bands)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(randomLoop, Glibc)->Name("loop/glibc")->Apply(bands)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One thread on the one shared set of pools, as a program that makes a single serialised pool
// and uses it as its allocator runs: the freed-block lists of the threads' own sets are not used.
void onePool(const benchmark::State&) { brm_one_pool(1); }
void poolPerThread(const benchmark::State&) { brm_one_pool(0); }
BENCHMARK_TEMPLATE(randomLoop, Library)->Name("loop/brm-one-pool")->Apply(bands)->Threads(1)->Setup(onePool)->Teardown(poolPerThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(randomLoop, Library)->Name("loop/brm")->Apply(bands)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(randomLoop, Glibc)->Name("loop/glibc")->Apply(bands)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same four threads on one pool that all of them share, as a program that makes a single
// serialised pool for every thread would run.
BENCHMARK_TEMPLATE(randomLoop, Library)->Name("loop/brm-one-pool")->Apply(bands)->Threads(4)->Setup(onePool)->Teardown(poolPerThread)->UseRealTime()->Unit(benchmark::kMillisecond);

// What a command wrote, and the processor time and peak memory its process tree took.
struct RunResult {
    bool ok = false;
    std::string out;
    double cpuSeconds = 0;
    double peakMB = 0;
};

// Runs a command through the shell, which execs the last program in its place, so that the
// process waited for is the program itself.
RunResult run(const std::string& command) {
    RunResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        const std::string line = "exec " + command;
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    struct rusage use {};
    if (wait4(pid, &status, 0, &use) != pid) return r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    r.peakMB = static_cast<double>(use.ru_maxrss) / 1024.0;
    return r;
}

std::string scratch(const std::string& name) { return std::string(VH_SCRATCH_DIR) + "/" + name; }

const char* const kJsonScript = R"(import json, random, hashlib
random.seed(7)
data = [{"id": i, "name": "unit%d" % i, "strength": [random.random() for _ in range(24)],
         "orders": {"move": str(i) * 3, "fire": [i, i * 2, None, True]}} for i in range(15000)]
text = json.dumps(data)
for _ in range(3):
    data = json.loads(text)
    data.sort(key=lambda u: u["strength"][0])
    text = json.dumps(data, sort_keys=True)
print(len(text), hashlib.sha256(text.encode()).hexdigest())
)";

std::string preload(bool library) { return library ? std::string("env LD_PRELOAD=") + VH_INTERPOSER + " " : std::string(); }

// The program's output with the C library's allocator, kept to compare the library's run with.
std::map<std::string, std::string>& expected() {
    static std::map<std::string, std::string> m;
    return m;
}

void checkSame(benchmark::State& state, const std::string& key, const std::string& out, bool library) {
    if (!library) {
        expected()[key] = out;
    } else if (expected().count(key) && expected()[key] != out) {
        state.SkipWithError("output differs from the run with the C library's allocator");
    }
}

// Python on the JSON workload. With its own allocator (the default) most of its requests never
// reach malloc; with PYTHONMALLOC=malloc every object's does. Timed by the processor time of the
// program (user and system), with its peak memory beside it.
// The workload's script, written where the runs find it; its path.
std::string jsonScript() {
    const std::string script = scratch("json_workload.py");
    std::ofstream(script) << kJsonScript;
    return script;
}

std::string pythonCommand(bool library, bool everyObject, const std::string& script) {
    return std::string(everyObject ? "env PYTHONMALLOC=malloc " : "") + preload(library) + "python3 " + script;
}

template <bool library, bool everyObject> void pythonJson(benchmark::State& state) {
    const std::string command = pythonCommand(library, everyObject, jsonScript());
    std::string out;
    double peak = 0;
    for (auto _ : state) {
        const RunResult r = run(command);
        if (!r.ok) state.SkipWithError("python3 failed");
        out = r.out;
        peak = std::max(peak, r.peakMB);
        state.SetIterationTime(r.cpuSeconds);
    }
    checkSame(state, everyObject ? "python-malloc" : "python", out, library);
    state.counters["peak_MB"] = peak;
    state.SetLabel(out.substr(0, out.find(' ')) + " bytes of JSON");
}

std::string fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string gccObject(bool library) { return scratch(library ? "compiled_brm.o" : "compiled_glibc.o"); }

std::string gccCommand(bool library) {
    return preload(library) + "g++ -std=c++20 -O2 -frandom-seed=1 -I" VH_SOURCE_DIR " -c " VH_SOURCE_DIR "/core/bus.cpp -o " +
           gccObject(library);
}

template <bool library> void gccCompile(benchmark::State& state) {
    const std::string object = gccObject(library);
    const std::string command = gccCommand(library);
    for (auto _ : state) {
        const RunResult r = run(command);
        if (!r.ok) state.SkipWithError("g++ failed");
        state.SetIterationTime(r.cpuSeconds);
    }
    checkSame(state, "g++", fileBytes(object), library);
    state.SetLabel("core/bus.cpp at -O2");
}

// The C library's run first, so that the library's output is compared with it.
BENCHMARK_TEMPLATE(pythonJson, false, false)->Name("python-json/glibc")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(pythonJson, true, false)->Name("python-json/brm")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(pythonJson, false, true)->Name("python-json-malloc/glibc")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(pythonJson, true, true)->Name("python-json-malloc/brm")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(gccCompile, false)->Name("gcc/glibc")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(gccCompile, true)->Name("gcc/brm")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps every repetition's time, so that the pairs can be compared at the end by their medians
// and by their best runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The loops by processor time, which other work on a shared machine does not add to; the
        // programs by the processor time of their process, which the benchmark records as its
        // manual time.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                const std::string name = r.benchmark_name();
                times_[name].push_back(name.rfind("loop/", 0) == 0 ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime());
                if (const auto c = r.counters.find("peak_MB"); c != r.counters.end()) peaks_[name].push_back(c->second);
            }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nProcessor time with the library over time with the C library's allocator (median, best)\n");
        for (const auto& [name, t] : times_) {
            const auto at = name.find("/brm");
            if (at == std::string::npos) continue;
            std::string other = name;
            const auto end = name.find('/', at + 1);
            other.replace(at, end - at, "/glibc");
            const auto it = times_.find(other);
            if (it == times_.end()) continue;
            std::printf("  %-40s %6.2f %6.2f  (%zu runs)\n", name.c_str(), median(t) / median(it->second),
                        best(t) / best(it->second), t.size());
            const auto p = peaks_.find(name);
            const auto q = peaks_.find(other);
            if (p != peaks_.end() && q != peaks_.end())
                std::printf("  %-40s %6.2f         (peak memory %.0f MB over %.0f MB)\n", (name + " peak").c_str(),
                            median(p->second) / median(q->second), median(p->second), median(q->second));
        }
    }

private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    static double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, std::vector<double>> peaks_;
};

// The loops' pairs with the two sides in turn, round by round on the thread's CPU clock (the C
// library's pass, then the library's, or the other way by the coin): the figures the goals are
// held to. A figure carries the name of the library's case, so that the run's filter picks it as
// it picks the case. One thread's figures must run before any thread has been started (see above);
// the four threads' run each thread's side on all four at once (bench::PassesInTurnOnThreads).
constexpr double kRoundSeconds = 1e-3;

std::string loopName(const char* family, const int (&args)[2], int threads) {
    return std::string("loop/") + family + "/" + std::to_string(args[0]) + "/" + std::to_string(args[1]) +
           "/real_time/threads:" + std::to_string(threads);
}

// The lines of the figures in turn, printed after the repetitions' ratios.
std::vector<std::string>& inTurnLines() {
    static std::vector<std::string> lines;
    return lines;
}

void addLine(const std::string& name, const std::string& label, const std::string& figures) {
    char line[512];
    std::snprintf(line, sizeof line, "  %-38s %-24s %s", name.c_str(), label.c_str(), figures.c_str());
    inTurnLines().push_back(line);
}

// In a fresh process the C library gives its heap's top back to the system whenever more than
// 128 KB of it lie free, which a pass that frees every block does at its end, and maps each block
// of 128 KB or more on its own; one block above those bounds freed raises both for the rest of
// the process (to 16 and 32 MB), as any program that once held a large block has them. Its side in turn
// is timed in that state, its fastest for these loops (without it, the C library's passes of the
// bands above 4 KB took up to twice and more their time apart, in favour of the library).
void settleTheCLibrary() {
    static const bool settled = [] {
        void* large = std::malloc(std::size_t{16} << 20);
        benchmark::DoNotOptimize(large);
        std::free(large);
        return true;
    }();
    benchmark::DoNotOptimize(settled);
}

void oneThreadInTurn(const std::string& filter, int rounds) {
    settleTheCLibrary();
    for (const bool shared : {false, true}) {
        for (const auto& args : kBandArgs) {
            const std::string name = loopName(shared ? "brm-one-pool" : "brm", args, 1);
            if (!bench::FilterSelects(filter, name)) continue;
            brm_one_pool(shared ? 1 : 0);
            BandLoop<Glibc> theirs(args[0], args[1] != 0, loopSeed(0));
            BandLoop<Library> ours(args[0], args[1] != 0, loopSeed(0));
            const bench::RoundsInTurn r =
                bench::PassesInTurn(rounds, kRoundSeconds, [&] { theirs(); }, [&] { ours(); });
            brm_one_pool(0);
            char figures[160];
            std::snprintf(figures, sizeof figures, "%6.2f  (median of %d rounds; a tenth above %.2f; C library %.2f ms a pass)",
                          r.Median(), rounds, r.Quantile(0.9), r.MedianA() / r.passes * 1e3);
            addLine(name, ours.Label(), figures);
        }
    }
}

void fourThreadsInTurn(const std::string& filter, int rounds) {
    settleTheCLibrary();
    for (const bool shared : {false, true}) {
        for (const auto& args : kBandArgs) {
            const std::string name = loopName(shared ? "brm-one-pool" : "brm", args, 4);
            if (!bench::FilterSelects(filter, name)) continue;
            brm_one_pool(shared ? 1 : 0);
            const bool resize = args[1] != 0;
            const bench::ThreadsInTurn r = bench::PassesInTurnOnThreads(
                4, rounds, kRoundSeconds, [&](int t) { return BandLoop<Glibc>(args[0], resize, loopSeed(t)); },
                [&](int t) { return BandLoop<Library>(args[0], resize, loopSeed(t)); });
            brm_one_pool(0);
            std::string figures;
            char part[96];
            std::snprintf(part, sizeof part, "%6.2f  worst thread [", r.WorstThread(false));
            figures += part;
            for (std::size_t t = 0; t < r.threads.size(); ++t) {
                std::snprintf(part, sizeof part, "%s%.2f", t ? " " : "", r.threads[t].Median());
                figures += part;
            }
            std::snprintf(part, sizeof part, "]; wall clock %.2f (a tenth above %.2f)", r.wall.Median(), r.wall.Quantile(0.9));
            figures += part;
            addLine(name, BandLoop<Glibc>(args[0], resize, 0).Label(), figures);
        }
    }
}

// The programs' pairs in turn: the C library's run and the library's, by the coin, each timed by
// its process's processor time, so that a busy stretch of the machine falls on one round of both
// and not on the three runs of one side. Every run of the library must give the C library's output.
constexpr int kProgramRounds = 7;

void programsInTurn(const std::string& filter) {
    const std::string script = jsonScript();
    struct Program {
        const char* name;  // the library's case, by which the run's filter picks the figure
        const char* label;
        std::string command[2];  // with the C library's allocator, with the library's
        bool object;             // the output is the object file g++ wrote, not what it printed
    };
    const Program programs[] = {
        {"python-json/brm", "python3, its own allocator",
         {pythonCommand(false, false, script), pythonCommand(true, false, script)}, false},
        {"python-json-malloc/brm", "python3, PYTHONMALLOC=malloc",
         {pythonCommand(false, true, script), pythonCommand(true, true, script)}, false},
        {"gcc/brm", "g++ -O2 core/bus.cpp", {gccCommand(false), gccCommand(true)}, true},
    };
    for (const Program& program : programs) {
        if (!bench::FilterSelects(filter, program.name)) continue;
        std::string expected;
        bool failed = false, differs = false;
        std::vector<double> peaks[2];
        const auto side = [&](int library) {
            const RunResult r = run(program.command[library]);
            if (!r.ok) failed = true;
            const std::string out = program.object ? fileBytes(gccObject(library != 0)) : r.out;
            if (!library) expected = out;
            else if (!expected.empty() && out != expected) differs = true;
            peaks[library].push_back(r.peakMB);
            return r.cpuSeconds;
        };
        // The C library's run first, so that the library's first output has one to match.
        side(0);
        const bench::RoundsInTurn r = bench::TimeInTurn(kProgramRounds, [&] { return side(0); }, [&] { return side(1); });
        char figures[200];
        if (failed || differs) {
            std::snprintf(figures, sizeof figures, "%s", failed ? "a run failed" : "the library's output differs");
        } else {
            for (auto& v : peaks) std::sort(v.begin(), v.end());
            const double peak0 = peaks[0][peaks[0].size() / 2], peak1 = peaks[1][peaks[1].size() / 2];
            std::snprintf(figures, sizeof figures, "%6.2f  (median of %d rounds; highest %.2f; peak memory %.0f MB over %.0f MB)",
                          r.Median(), kProgramRounds, r.ratios.back(), peak1, peak0);
        }
        addLine(program.name, program.label, figures);
    }
}

void printInTurn(int rounds) {
    if (inTurnLines().empty()) return;
    std::printf("\nThe loops timed in turn, round by round on each thread's CPU clock (library / C library, median\n"
                "of %d rounds; four threads: the worst thread's median [each thread's], and the median by each\n"
                "round's wall clock, which a thread asleep on a lock does not leave out); the programs by the\n"
                "processor time of their process, a run of each in every round\n",
                rounds);
    for (const std::string& line : inTurnLines()) std::printf("%s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    const bench::InTurnRun run = bench::StartInTurnRun(argc, argv);
    if (!run.listOnly) oneThreadInTurn(run.filter, run.rounds);
    if (!run.inTurnOnly) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printRatios();
    }
    if (!run.listOnly) fourThreadsInTurn(run.filter, run.rounds);
    if (!run.listOnly) programsInTurn(run.filter);
    printInTurn(run.rounds);
    benchmark::Shutdown();
    return 0;
}
