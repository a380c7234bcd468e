// The window's copy looks for each row's first and last changed pixel. Here a 1024 x 768 view's
// rows are scanned by the word-at-a-time scan and, in the same run, by the scan it replaced
// (memcmp for an unchanged row, then a byte at a time from either end), with the changed span of
// every row at the same place: none, a few pixels in the middle, half the row, or the whole of it.
// Both are checked first to find the same spans. Each case reports bytes per second over the
// view's bytes.
#include "platform/changed_span.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 1024, kH = 768;

bool ByteAtATime(const std::uint8_t* a, const std::uint8_t* b, int width, int* first, int* end) {
    if (width <= 0 || std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) return false;
    int l = 0, r = width;
    while (a[l] == b[l]) ++l;
    while (a[r - 1] == b[r - 1]) --r;
    *first = l;
    *end = r;
    return true;
}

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

} // namespace

int main(int argc, char** argv) {
    if (!SameSpans()) {
        std::fprintf(stderr, "changed_span_bench: the two scans find different spans\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
