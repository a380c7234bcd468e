// The window's copy looks for each row's first and last changed pixel. Here a 1024 x 768 view's
// rows are scanned by the word-at-a-time scan and, in the same run, by the scan it replaced
// (memcmp for an unchanged row, then a byte at a time from either end), with the changed span of
// every row at the same place: none, a few pixels in the middle, half the row, or the whole of it.
// Both are checked first to find the same spans. Each Google Benchmark case reports bytes per
// second over the view's bytes; then (or alone, with --in-turn-only) each span is scanned by both
// in turn, round after round on the thread's CPU clock, and the median of the rounds' ratios (the
// byte scan's time over the word scan's) prints.
#include "bench/in_turn.h"
#include "bench/platform/byte_scan.h"
#include "platform/changed_span.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kW = 1024, kH = 768;

constexpr auto ByteAtATime = bench::ChangedSpanByteAtATime;

struct View {
    std::vector<std::uint8_t> now, next;
};

// Rows equal but from `first` to `last` (none where first < 0).
View MakeView(int first, int last) {
    View v{std::vector<std::uint8_t>(kW * kH), {}};
    for (int i = 0; i < kW * kH; ++i) v.now[i] = static_cast<std::uint8_t>((i % kW) * 7 + (i / kW) * 3);
    v.next = v.now;
    if (first >= 0)
        for (int y = 0; y < kH; ++y)
            for (int x = first; x <= last; ++x) v.next[y * kW + x] ^= 0x21;
    return v;
}

template <bool (*Scan)(const std::uint8_t*, const std::uint8_t*, int, int*, int*)>
void ScanView(benchmark::State& state) {
    const int first = static_cast<int>(state.range(0)), last = static_cast<int>(state.range(1));
    const View v = MakeView(first, last);
    for (auto _ : state) {
        int sum = 0;
        for (int y = 0; y < kH; ++y) {
            int l = 0, r = 0;
            if (Scan(v.now.data() + y * kW, v.next.data() + y * kW, kW, &l, &r)) sum += r - l;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH);
}

void Spans(benchmark::internal::Benchmark* b) {
    b->Args({-1, -1})->Args({500, 530})->Args({256, 767})->Args({0, kW - 1})->Args({3, 1021});
}

void BM_WordAtATime(benchmark::State& state) { ScanView<platform::ChangedSpan>(state); }
void BM_ByteAtATime(benchmark::State& state) { ScanView<ByteAtATime>(state); }
BENCHMARK(BM_WordAtATime)->Apply(Spans);
BENCHMARK(BM_ByteAtATime)->Apply(Spans);

// Both scans find the same span for a change at every pair of columns of a 100-byte row.
bool SameSpans() {
    std::vector<std::uint8_t> a(100), b(100);
    for (int i = 0; i < 100; ++i) a[i] = static_cast<std::uint8_t>(i);
    for (int f = 0; f < 100; ++f)
        for (int l = f; l < 100; ++l) {
            b = a;
            b[f] ^= 1;
            b[l] ^= 2;
            int f1 = 0, e1 = 0, f2 = 0, e2 = 0;
            if (!platform::ChangedSpan(a.data(), b.data(), 100, &f1, &e1) ||
                !ByteAtATime(a.data(), b.data(), 100, &f2, &e2) || f1 != f2 || e1 != e2)
                return false;
        }
    return true;
}

template <bool (*Scan)(const std::uint8_t*, const std::uint8_t*, int, int*, int*)>
double TimeViews(const View& v, int times) {
    const double start = bench::ThreadCpuSeconds();
    int sum = 0;
    for (int i = 0; i < times; ++i)
        for (int y = 0; y < kH; ++y) {
            int l = 0, r = 0;
            if (Scan(v.now.data() + y * kW, v.next.data() + y * kW, kW, &l, &r)) sum += r - l;
        }
    benchmark::DoNotOptimize(sum);
    return bench::ThreadCpuSeconds() - start;
}

// Each side of a round scans the view as often as fills about two milliseconds; which side goes
// first is a seeded coin (bench::TimeInTurn), so a busy moment falls on one round of both.
void InTurn(int rounds) {
    std::printf("Rows of a 1024 x 768 view scanned in turn, the byte scan's CPU time over the word scan's "
                "(median of %d rounds; one view by the word scan):\n", rounds);
    const int spans[][2] = {{-1, -1}, {500, 530}, {256, 767}, {0, kW - 1}, {3, 1021}};
    for (const auto& span : spans) {
        const View v = MakeView(span[0], span[1]);
        auto bytePass = [&] { TimeViews<ByteAtATime>(v, 2); };
        const double once = bench::SecondsPerPass(bytePass, 2e-3) / 2;
        const int times = std::max(2, static_cast<int>(2e-3 / std::max(once, 1e-7)));
        const bench::RoundsInTurn r = bench::TimeInTurn(
            rounds, [&] { return TimeViews<platform::ChangedSpan>(v, times); }, [&] { return TimeViews<ByteAtATime>(v, times); });
        if (span[0] < 0) std::printf("  no row changed      ");
        else std::printf("  columns %4d..%4d   ", span[0], span[1]);
        std::printf("%.2f (lowest round %.2f; %.1f us)\n", r.Median(), r.Lowest(), r.MedianA() / times * 1e6);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!SameSpans()) {
        std::fprintf(stderr, "changed_span_bench: the two scans find different spans\n");
        return 1;
    }
    bool inTurnOnly = false;
    int rounds = 61;
    bench::TakeInTurnOptions(argc, argv, rounds, inTurnOnly);
    benchmark::Initialize(&argc, argv);
    if (!inTurnOnly) benchmark::RunSpecifiedBenchmarks();
    InTurn(rounds);
    benchmark::Shutdown();
    return 0;
}
