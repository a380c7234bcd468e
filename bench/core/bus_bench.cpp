// The bus against the obvious alternative, in one run: a synchronous send to 1, 10 and 100
// callbacks against a loop of std::function calls doing the same work, and a post plus drain of
// 10,000 tasks against a deque of std::function. Ratios are printed per receiver at the end, by CPU
// time (on a shared machine a case's wall time also counts the moments others held its core); the
// goal for a send to one callback is at most 1.5 times a plain std::function call. Each pair is
// also timed with the two sides in turn (--rounds=N, 201 unless given; --in-turn-only alone).
#include "core/basic_app.h"
#include "core/bus.h"
#include "platform/clock.h"

#include "bench/in_turn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Counter : Component {
    long hits = 0;
    static ContainerBase* Hit(Component* c, BusMessage, ContainerBase*) {
        ++static_cast<Counter*>(c)->hits;
        return nullptr;
    }
};

// A bus with `receivers` callbacks on one event and a component that sends it; a pass is 1,000
// sends.
struct BusSends {
    Bus bus;
    std::vector<std::unique_ptr<Counter>> receivers;
    Counter sender;
    Container<short> payload{1};
    explicit BusSends(std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            receivers.push_back(std::make_unique<Counter>());
            receivers.back()->AttachToBus(&bus);
            receivers.back()->RegisterHandler(LOGICAL_COMMAND, Counter::Hit);
        }
        sender.AttachToBus(&bus);
    }
    void Send() {
        ContainerBase* r = sender.Send(LOGICAL_COMMAND, &payload);
        benchmark::DoNotOptimize(r);
    }
    void operator()() {
        for (int i = 0; i < kPassSends; ++i) Send();
    }
    static constexpr int kPassSends = 1000;
};

// The same callbacks as plain std::function objects called in a loop.
struct FunctionCalls {
    std::vector<std::unique_ptr<Counter>> receivers;
    std::vector<std::function<ContainerBase*(BusMessage, ContainerBase*)>> calls;
    Container<short> payload{1};
    explicit FunctionCalls(std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            receivers.push_back(std::make_unique<Counter>());
            Counter* c = receivers.back().get();
            calls.emplace_back([c](BusMessage e, ContainerBase* p) { return Counter::Hit(c, e, p); });
        }
    }
    void Call() {
        ContainerBase* last = nullptr;
        for (auto& f : calls) {
            if (ContainerBase* r = f(BusMessage(LOGICAL_COMMAND), &payload)) last = r;
        }
        benchmark::DoNotOptimize(last);
    }
    void operator()() {
        for (int i = 0; i < BusSends::kPassSends; ++i) Call();
    }
};

void SendToCallbacks(benchmark::State& state) {
    BusSends sends(state.range(0));
    for (auto _ : state) sends.Send();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdFunctionLoop(benchmark::State& state) {
    FunctionCalls calls(state.range(0));
    for (auto _ : state) calls.Call();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

constexpr int kTasks = 10000;

// An application whose one drain runs 10,000 posted tasks; a pass is one drain.
struct PostedTasks {
    // The application runs on a clock of its own, set before it is made.
    struct VirtualClock {
        VirtualClock() { platform::UseVirtualClock(0); }
    } clock;
    BasicApp app;
    Counter receiver, starter;
    PostedTasks() {
        receiver.AttachToBus(&app);
        starter.AttachToBus(&app);
        receiver.RegisterNamedHandler("Work", Counter::Hit);
        // Posts made while a task runs are queued and run in the same drain.
        starter.RegisterNamedHandler("Start", [](Component* c, BusMessage, ContainerBase*) -> ContainerBase* {
            Container<short> payload(1);
            for (int i = 0; i < kTasks; ++i) c->PostNamed("Work", &payload);
            return nullptr;
        });
    }
    void operator()() {
        starter.PostNamedEvent("Start");
        benchmark::DoNotOptimize(receiver.hits);
    }
};

// The same tasks through a deque of std::function.
struct FunctionQueue {
    Counter receiver;
    void operator()() {
        std::deque<std::function<ContainerBase*()>> queue;
        for (int i = 0; i < kTasks; ++i) {
            auto payload = std::make_shared<Container<short>>(1); // a copy per task, as the bus makes
            queue.emplace_back([this, payload] { return Counter::Hit(&receiver, BusMessage(), payload.get()); });
        }
        while (!queue.empty()) {
            delete queue.front()();
            queue.pop_front();
        }
        benchmark::DoNotOptimize(receiver.hits);
    }
};

void PostAndDrain(benchmark::State& state) {
    PostedTasks tasks;
    for (auto _ : state) tasks();
    state.SetItemsProcessed(state.iterations() * kTasks);
}

void FunctionDeque(benchmark::State& state) {
    FunctionQueue queue;
    for (auto _ : state) queue();
    state.SetItemsProcessed(state.iterations() * kTasks);
}

// Repeated pairs; the ratios are printed from the fastest and from the median repetitions.
BENCHMARK(SendToCallbacks)->Arg(1)->Arg(10)->Arg(100)->Repetitions(5);
BENCHMARK(StdFunctionLoop)->Arg(1)->Arg(10)->Arg(100)->Repetitions(5);
BENCHMARK(PostAndDrain)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(FunctionDeque)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Keeps every repetition's time per item so that the pairs can be compared at the end, by the
// fastest repetition of each side (the figure least disturbed by whatever else the machine is
// doing) and by the medians.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            const auto& n = r.run_name;
            std::string name = n.function_name + (n.args.empty() ? "" : "/" + n.args);
            perItem[name].push_back(r.GetAdjustedCPUTime() /
                                    static_cast<double>(n.args.empty() ? kTasks : std::stol(n.args)));
        }
    }
    void PrintRatios() const {
        std::printf("\nPer receiver, bus / plain std::function (best, median):\n");
        for (const char* n : {"1", "10", "100"}) {
            auto bus = perItem.find(std::string("SendToCallbacks/") + n);
            auto plain = perItem.find(std::string("StdFunctionLoop/") + n);
            if (bus == perItem.end() || plain == perItem.end()) continue;
            std::printf("  send to %3s callbacks: %.2fx %.2fx%s\n", n,
                        best(bus->second) / best(plain->second), median(bus->second) / median(plain->second),
                        std::string(n) == "1" ? " (goal: at most 1.5x)" : "");
        }
        auto post = perItem.find("PostAndDrain");
        auto deque = perItem.find("FunctionDeque");
        if (post != perItem.end() && deque != perItem.end()) {
            std::printf("  post and drain of %d tasks: %.2fx %.2fx\n", kTasks, best(post->second) / best(deque->second),
                        median(post->second) / median(deque->second));
        }
    }

private:
    static double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> perItem;
};

// The same pairs with the two sides in turn, round by round on the thread's CPU clock
// (bench::PassesInTurn): the figures the goal is held to. Each side of a round runs for about a
// millisecond; a figure is picked by the run's filter as its bus case is ("SendToCallbacks/1").
constexpr double kRoundSeconds = 1e-3;

void RunInTurn(const std::string& filter, int rounds) {
    std::printf("\nThe same pairs timed in turn, round by round on the thread's CPU clock (bus / plain; the\n"
                "median of the rounds, and the ratio a tenth of the rounds lay above):\n");
    for (const std::int64_t n : {1, 10, 100}) {
        if (!bench::FilterSelects(filter, "SendToCallbacks/" + std::to_string(n))) continue;
        FunctionCalls plain(n);
        BusSends bus(n);
        const bench::RoundsInTurn r = bench::PassesInTurn(rounds, kRoundSeconds, [&] { plain(); }, [&] { bus(); });
        std::printf("  send to %3lld callbacks: %.2fx in turn (median of %d rounds; a tenth above %.2fx; %.2f ns a "
                    "std::function call)%s\n",
                    static_cast<long long>(n), r.Median(), rounds, r.Quantile(0.9),
                    r.MedianA() / (static_cast<double>(r.passes) * BusSends::kPassSends * static_cast<double>(n)) * 1e9,
                    n == 1 ? " (goal: at most 1.5x)" : "");
    }
    if (bench::FilterSelects(filter, "PostAndDrain")) {
        FunctionQueue plain;
        PostedTasks bus;
        const bench::RoundsInTurn r = bench::PassesInTurn(rounds, kRoundSeconds, [&] { plain(); }, [&] { bus(); });
        std::printf("  post and drain of %d tasks: %.2fx in turn (median of %d rounds; a tenth above %.2fx)\n", kTasks,
                    r.Median(), rounds, r.Quantile(0.9));
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunApartThenInTurn<RatioReporter>(
        argc, argv, [](const RatioReporter& reporter) { reporter.PrintRatios(); }, RunInTurn);
}

