// How fast the script interpreter runs loop-heavy code, beside Lua 5.4 running the same loops.
// Each pair of benchmarks computes the same function; the ratios at the end compare their times,
// of the repetitions timed apart and of the two sides timed in turn (--rounds=N, 201 unless given;
// --in-turn-only alone).
#include "game/ai/code.h"
#include "game/ai/compiler.h"
#include "game/ai/interpreter.h"

#include "bench/in_turn.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr int LOOP = 100000;

struct Workload {
    const char* name;
    const char* script;  // procedure Work(n) and what it needs
    const char* lua;     // function work(n)
};

// Both sides do the same arithmetic: the script's 32-bit sums wrap at every step for nothing,
// Lua's 64-bit ones never overflow here, and the one mask at the end gives the same low 32 bits
// (sums and differences agree modulo 2^32 whenever they wrap). A mask at every step would charge
// Lua for work the script does not do.
const Workload WORKLOADS[] = {
    {"Sum",
     "procedure Work(n) { var i, s; s = 0; for i = 1 to n { s = s + i; }; return s; };",
     "function work(n) local s = 0 for i = 1, n do s = s + i end return s & 0xffffffff end"},
    {"Mixed",
     "procedure Step(x) { return x * 3 + 1; };\n"
     "procedure Work(n) { var i, s, t; s = 0;\n"
     "  for i = 1 to n { t = i / 7; if t * 7 == i s = s + Step(t) else s = s - 1; };\n"
     "  return s; };",
     "local function step(x) return x * 3 + 1 end\n"
     "function work(n) local s = 0\n"
     "  for i = 1, n do local t = i // 7 if t * 7 == i then s = s + step(t) else s = s - 1 end end\n"
     "  return s end"},
    {"While",
     "var total;\n"
     "procedure Work(n) { var i, j; i = 0; total = 0;\n"
     "  while i < n { j = i; while j > i - 3 { total = total + j; j = j - 1; }; i = i + 1; };\n"
     "  return total; };",
     "total = 0\n"
     "function work(n) local i = 0 total = 0\n"
     "  while i < n do local j = i while j > i - 3 do total = total + j j = j - 1 end i = i + 1 end\n"
     "  return total & 0xffffffff end"},
};

std::int32_t keep(void* owner, BuiltInArgs& args) {
    *static_cast<std::int32_t*>(owner) = args[0];
    return 0;
}

// A workload compiled and its program run once, ready for its Work(LOOP) to be run again and
// again; `error` says why it is not.
class ScriptRun {
public:
    explicit ScriptRun(const Workload& w) : compiler_(code_), interpreter_(code_, &result_) {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("vh_ai_bench_" + std::to_string(::getpid()) + ".txt")).string();
        std::ofstream(file) << "Bench {\n" << w.script << "\n Conditions { };\n Exceptions { Keep(Work(" << LOOP << ")); };\n}\n";
        compiler_.AddProcedure("Keep", "1", keep);
        interpreter_.AddBuiltIn(keep);
        const int compiled = compiler_.CompileFile(file);
        std::filesystem::remove(file);
        if (!compiled) {
            error = compiler_.ErrorText();
            return;
        }
        interpreter_.SetStepBudget(1ull << 40);
        interpreter_.RunProgram();
    }
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;
    // One run of Work(LOOP); false, with `error` set, when it faulted.
    bool operator()() {
        if (interpreter_.RunExceptions() != 1) {
            error = ScriptFaultText(interpreter_.LastFault());
            return false;
        }
        instructions += interpreter_.LastRunSteps();
        benchmark::DoNotOptimize(result_);
        return true;
    }
    std::int32_t Result() const { return result_; }

    std::string error;
    std::uint64_t instructions = 0;

private:
    Code code_;
    std::int32_t result_ = 0;
    Compiler compiler_;
    Interpreter interpreter_;
};

// The same workload in a Lua state of its own.
class LuaRun {
public:
    explicit LuaRun(const Workload& w) : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        if (luaL_dostring(L_, w.lua) != LUA_OK) error = lua_tostring(L_, -1);
    }
    ~LuaRun() { lua_close(L_); }
    LuaRun(const LuaRun&) = delete;
    LuaRun& operator=(const LuaRun&) = delete;
    bool operator()() {
        lua_getglobal(L_, "work");
        lua_pushinteger(L_, LOOP);
        if (lua_pcall(L_, 1, 1, 0) != LUA_OK) {
            error = lua_tostring(L_, -1);
            return false;
        }
        result_ = lua_tointeger(L_, -1);
        lua_pop(L_, 1);
        benchmark::DoNotOptimize(result_);
        return true;
    }
    lua_Integer Result() const { return result_; }

    std::string error;

private:
    lua_State* L_;
    lua_Integer result_ = 0;
};

void scriptLoop(benchmark::State& state, const Workload& w) {
    ScriptRun run(w);
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!run()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * LOOP);
    state.counters["instr/s"] = benchmark::Counter(static_cast<double>(run.instructions), benchmark::Counter::kIsRate);
    state.counters["result"] = run.Result();
}

void luaLoop(benchmark::State& state, const Workload& w) {
    LuaRun run(w);
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!run()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * LOOP);
    state.counters["result"] = static_cast<double>(static_cast<std::int32_t>(run.Result()));
}

// The same pairs with the two sides in turn, round by round on the thread's CPU clock
// (bench::PassesInTurn), each side of a round running its loop for about two milliseconds: the
// figures the goal is held to. A workload is picked by the run's filter as its "Script/" case is.
constexpr double kRoundSeconds = 2e-3;

void runInTurn(const std::string& filter, int rounds) {
    std::printf("\nThe same loops timed in turn, round by round on the thread's CPU clock (script time / Lua\n"
                "time, goal: 2 or less): median of the rounds, and the ratio a tenth of the rounds lay above\n");
    for (const Workload& w : WORKLOADS) {
        if (!bench::FilterSelects(filter, std::string("Script/") + w.name)) continue;
        ScriptRun script(w);
        LuaRun lua(w);
        if (!script.error.empty() || !lua.error.empty()) {
            std::printf("  %-8s not run: %s%s\n", w.name, script.error.c_str(), lua.error.c_str());
            continue;
        }
        bool ran = true;
        const bench::RoundsInTurn r =
            bench::PassesInTurn(rounds, kRoundSeconds, [&] { ran = lua() && ran; }, [&] { ran = script() && ran; });
        // Both must compute the same function, or the comparison means nothing.
        if (!ran || script.Result() != static_cast<std::int32_t>(lua.Result())) {
            std::printf("  %-8s failed: %s%s (results %d and %d)\n", w.name, script.error.c_str(), lua.error.c_str(),
                        script.Result(), static_cast<std::int32_t>(lua.Result()));
            continue;
        }
        std::printf("  %-8s %.2f in turn (median of %d rounds; a tenth above %.2f)\n", w.name, r.Median(), rounds,
                    r.Quantile(0.9));
    }
}

// Prints the usual table and keeps each repetition's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // CPU time, not wall time: on a machine shared with other work, a single-thread case's wall
    // time also counts the moments others held its core.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            if (const auto at = name.find("/repeats:"); at != std::string::npos) name.erase(at);
            times_[name].push_back(r.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\nScript interpreter time / Lua 5.4 time for the same loop (goal: 2 or less): median, best\n");
        for (const Workload& w : WORKLOADS) {
            auto script = times_.find(std::string("Script/") + w.name);
            auto lua = times_.find(std::string("Lua/") + w.name);
            if (script == times_.end() || lua == times_.end()) continue;
            const double luaMedian = median(lua->second), luaBest = best(lua->second);
            if (luaMedian <= 0 || luaBest <= 0) continue;
            std::printf("  %-8s %.2f  %.2f\n", w.name, median(script->second) / luaMedian, best(script->second) / luaBest);
        }
    }

private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    static double best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    std::map<std::string, std::vector<double>> times_;
};

} // namespace

int main(int argc, char** argv) {
    for (const Workload& w : WORKLOADS) {
        benchmark::RegisterBenchmark((std::string("Script/") + w.name).c_str(), scriptLoop, w)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5);
        benchmark::RegisterBenchmark((std::string("Lua/") + w.name).c_str(), luaLoop, w)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5);
    }
    return bench::RunApartThenInTurn<RatioReporter>(
        argc, argv, [](const RatioReporter& reporter) { reporter.PrintRatios(); }, runInTurn);
}

