// The blitters against memcpy of the same bytes, copied the same way: a 640 x 480 screen covered
// with 64 x 48 pictures (each row of each picture one copy, as the blitter walks it), and one
// full-screen picture (640-byte rows). Each blitter's time is set beside its own baselines in one
// run, and the ratios are printed (1.0 = as fast as memcpy). memcpy does less than a keyed,
// shadowed or compressed blit, so each of those is also set beside a plain loop doing the same
// work pixel by pixel (the same pictures, tables and screen; checked to give the same pixels
// before anything is timed).
#include "bench/in_turn.h"
#include "ui/bitmap.h"
#include "ui/blitters.h"
#include "ui/logical_palette.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

class BenchPalette : public LogicalPalette {
public:
    BenchPalette() {
        for (int k = 1; k <= 5; ++k) {
            auto* t = new std::uint8_t[256];
            for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(255 - i);
            SetTable(k, t);
        }
    }
    void ReserveRange(std::int16_t, std::int16_t) override {}
    void ReleaseRange(std::int16_t, std::int16_t) override {}
    std::int16_t GetReservedRange(std::int16_t&, std::int16_t&) const override { return 0; }
    const std::uint8_t* GetData() const override { return nullptr; }
    HPALETTE GetHandle() const override { return nullptr; }
    bool Save(const char*) const override { return false; }
    std::uint8_t NearestIndex(std::uint8_t, std::uint8_t, std::uint8_t) const override { return 0; }
};

constexpr int kScreenW = 640, kScreenH = 480, kTileW = 64, kTileH = 48;

// An uncompressed picture with a transparent border and a few shadow pixels.
Bitmap* MakePicture(int w, int h, int type) {
    auto* p = new Bitmap(Dim(w, h), type);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t v = static_cast<std::uint8_t>(1 + (x * 7 + y * 3) % 250);
            if (x % kTileW < 4 || y % kTileH < 4) v = 0;
            if (x % 16 == 5) v = 255;
            p->GetPixels()[y * p->Stride() + x] = v;
        }
    return p;
}

bool IsCompressed(int type) { return type == Bitmap::Compressed || type == Bitmap::CompressedShadow; }

// The pictures by size and type. A compressed type's picture holds the pixels of the uncompressed
// one; its runs are kept beside it (0 a skip run, 255 a shadow run, the rest literal runs).
struct Picture {
    Bitmap* pixels;
    std::vector<std::uint8_t> runs;
};

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t word) {
    out[at] = static_cast<std::uint8_t>(word & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::vector<std::uint8_t> Compress(const Bitmap& b) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < b.GetHeight(); ++y) {
        const std::uint8_t* row = b.GetPixels() + static_cast<std::size_t>(y) * b.Stride();
        const std::size_t start = out.size();
        out.resize(start + 2);
        for (int x = 0; x < b.GetWidth();) {
            const std::uint8_t v = row[x];
            const int kind = v == blit::kTransparent ? 0 : v == blit::kShadowPixel ? 1 : 2;
            int n = 1;
            while (x + n < b.GetWidth() && n < blit::kCountMask) {
                const std::uint8_t u = row[x + n];
                if ((u == blit::kTransparent ? 0 : u == blit::kShadowPixel ? 1 : 2) != kind) break;
                ++n;
            }
            const std::size_t at = out.size();
            out.resize(at + 2);
            PutWord(out, at,
                    static_cast<std::uint16_t>(n | (kind == 1 ? blit::kShadowRun : kind == 2 ? blit::kLiteralRun : 0)));
            if (kind == 2) out.insert(out.end(), row + x, row + x + n);
            x += n;
        }
        PutWord(out, start, static_cast<std::uint16_t>(out.size() - start));
    }
    if (!blit::ValidateCompressed(out.data(), out.size(), b.GetWidth(), b.GetHeight())) {
        std::fprintf(stderr, "blit_bench: the compressed picture does not validate\n");
        std::exit(1);
    }
    return out;
}

Picture& PictureOf(int w, int h, int type) {
    static std::map<std::pair<int, int>, Picture> pictures;
    Picture& p = pictures[{w, type}];
    if (!p.pixels) {
        p.pixels = MakePicture(w, h, IsCompressed(type) ? Bitmap::Plain : type);
        if (IsCompressed(type)) p.runs = Compress(*p.pixels);
    }
    return p;
}

BenchPalette& Palette() {
    static BenchPalette palette;
    return palette;
}

// The remap table a mode draws with (null for none), as Bitmap::Draw chooses it.
const std::uint8_t* ModeTable(int mode) {
    static const int kModeTable[7] = {0, 0, 2, 3, 1, 4, 5};
    return mode >= 2 && mode <= 6 ? Palette().GetTable(kModeTable[mode]) : nullptr;
}

// One picture drawn at (x, y) of the screen. The compressed types have no Bitmap of their own
// here, so they go to their blitters with the same arguments Bitmap::Draw would give them.
void DrawOne(Bitmap& screen, int x, int y, Picture& pic, int type, int mode) {
    if (!IsCompressed(type)) {
        screen.DrawAll(Point(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)), *pic.pixels, mode);
        return;
    }
    const int w = pic.pixels->GetWidth(), h = pic.pixels->GetHeight();
    const int drow = Bitmap::BottomUp() ? screen.GetHeight() - y - h : y;
    std::uint8_t* d = screen.GetPixels() + static_cast<std::ptrdiff_t>(drow) * screen.Stride() + x;
    const int dskip = screen.Stride() - w;
    if (type == Bitmap::CompressedShadow)
        blit::CompressedShadow(d, pic.runs.data(), 0, 0, w, h, dskip, Palette().GetShadowTable(), ModeTable(mode));
    else
        blit::Compressed(d, pic.runs.data(), 0, 0, w, h, dskip, ModeTable(mode));
}

// The reference: what each type and mode does to a pixel, written as the best plain loop a user
// would write: whole rows through memcpy where a row is copied, a literal run through memcpy, the
// keyed copy as a select the compiler's vectoriser turns into whole-vector merges (this file is
// built with -O3 for it), and a table look-up a pixel at a time where a look-up is needed (the
// compiler has no byte gather). A compressed picture's runs are decoded one by one.
void ReferenceOne(Bitmap& screen, int x, int y, Picture& pic, int type, int mode) {
    const int w = pic.pixels->GetWidth(), h = pic.pixels->GetHeight();
    const int drow = Bitmap::BottomUp() ? screen.GetHeight() - y - h : y;
    const int dstride = screen.Stride();
    std::uint8_t* d = screen.GetPixels() + static_cast<std::ptrdiff_t>(drow) * dstride + x;
    const std::uint8_t* M = ModeTable(mode);
    const std::uint8_t* shadow = Palette().GetShadowTable();
    const std::uint8_t* highlight = Palette().GetHighlightTable();
    if (IsCompressed(type)) {
        const std::uint8_t* p = pic.runs.data();
        for (int row = 0; row < h; ++row, d += dstride) {
            const std::uint8_t* next = p + ((p[0] | (p[1] << 8)) & blit::kCountMask);
            p += 2;
            for (int at = 0; at < w;) {
                const int run = p[0] | (p[1] << 8), n = run & blit::kCountMask;
                p += 2;
                if ((run & blit::kLiteralRun) && M)
                    for (int i = 0; i < n; ++i) d[at + i] = M[p[i]];
                else if (run & blit::kLiteralRun)
                    std::memcpy(d + at, p, static_cast<std::size_t>(n));
                else if ((run & blit::kShadowRun) && type == Bitmap::CompressedShadow)
                    for (int i = 0; i < n; ++i) d[at + i] = shadow[d[at + i]];
                if (run & blit::kLiteralRun) p += n;
                at += n;
            }
            p = next;
        }
        return;
    }
    const int sstride = pic.pixels->Stride();
    const std::uint8_t* s = pic.pixels->GetPixels();
    // One loop per kind of work, chosen once per picture as the blitter's caller chooses.
    // The pointers and tables are local copies: a byte store may alias anything the loop reads
    // through a reference.
    auto rows = [d, s, w, h, dstride, sstride](auto pixel) {
        std::uint8_t* to = d;
        const std::uint8_t* from = s;
        for (int row = 0; row < h; ++row, to += dstride, from += sstride)
            for (int i = 0; i < w; ++i) pixel(to[i], from[i]);
    };
    const bool plainCopy = type == Bitmap::Plain && mode <= 1;
    if (plainCopy) {
        for (int row = 0; row < h; ++row) std::memcpy(d + row * dstride, s + row * sstride, static_cast<std::size_t>(w));
        return;
    }
    if (type == Bitmap::Keyed && !M) {
        // Branch-free, so that the vectoriser takes it: every byte is written, with its own
        // value where the source is transparent.
        for (int row = 0; row < h; ++row) {
            std::uint8_t* to = d + row * dstride;
            const std::uint8_t* from = s + row * sstride;
            for (int i = 0; i < w; ++i) to[i] = from[i] != blit::kTransparent ? from[i] : to[i];
        }
        return;
    }
    if (type == Bitmap::ShadowHighlight)
        rows([=](std::uint8_t& to, std::uint8_t v) {
            if (v == blit::kShadowPixel) to = shadow[to];
            else if (v == blit::kHighlightPixel) to = highlight[to];
            else if (v != blit::kTransparent) to = v;
        });
    else if (type == Bitmap::Shadowed && M)
        rows([=](std::uint8_t& to, std::uint8_t v) {
            if (v == blit::kShadowPixel) to = M[shadow[to]];
            else if (v != blit::kTransparent) to = M[v];
        });
    else if (type == Bitmap::Shadowed)
        rows([=](std::uint8_t& to, std::uint8_t v) {
            if (v == blit::kShadowPixel) to = shadow[to];
            else if (v != blit::kTransparent) to = v;
        });
    else if (M)
        rows([=](std::uint8_t& to, std::uint8_t v) {
            if (v != blit::kTransparent) to = M[v];
        });
    else
        rows([](std::uint8_t& to, std::uint8_t v) {
            if (v != blit::kTransparent) to = v;
        });
}

std::map<std::string, double> g_results;

// The baseline: the same rows copied with memcpy, one call a row, the row length known only at
// run time (as the blitter knows it), between buffers of the same shapes.
void RowCopies(benchmark::State& state, int w, int h) {
    std::vector<std::uint8_t> src(static_cast<std::size_t>(w) * h, 7), dst(static_cast<std::size_t>(kScreenW) * kScreenH, 3);
    int width = w;
    benchmark::DoNotOptimize(width);  // not a constant the compiler may fold into the copies
    const std::size_t n = static_cast<std::size_t>(width);
    for (auto _ : state) {
        for (int ty = 0; ty < kScreenH; ty += h)
            for (int tx = 0; tx < kScreenW; tx += w) {
                std::uint8_t* d = dst.data() + static_cast<std::size_t>(ty) * kScreenW + tx;
                const std::uint8_t* from = src.data();
                for (int y = 0; y < h; ++y, d += kScreenW, from += n) std::memcpy(d, from, n);
            }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kScreenW * kScreenH);
}

void BM_MemcpyTiles(benchmark::State& state) { RowCopies(state, kTileW, kTileH); }
void BM_MemcpyScreen(benchmark::State& state) { RowCopies(state, kScreenW, kScreenH); }

using DrawFn = void (*)(Bitmap&, int, int, Picture&, int, int);

// The screen covered with pictures of one size, by the blitter or by the reference loop.
template <DrawFn draw> __attribute__((noinline)) void Cover(Bitmap& screen, int w, int h, int type, int mode) {
    Picture& pic = PictureOf(w, h, type);
    for (int y = 0; y < kScreenH; y += h)
        for (int x = 0; x < kScreenW; x += w) draw(screen, x, y, pic, type, mode);
}

template <DrawFn draw> void Blits(benchmark::State& state, int w, int h) {
    Bitmap::SetDrawingPalette(&Palette());
    const int type = static_cast<int>(state.range(0)), mode = static_cast<int>(state.range(1));
    Bitmap screen(Dim(kScreenW, kScreenH), 1);
    screen.Fill(3);
    for (auto _ : state) {
        Cover<draw>(screen, w, h, type, mode);
        benchmark::DoNotOptimize(screen.GetPixels());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kScreenW * kScreenH);
}

void BM_Tiles(benchmark::State& state) { Blits<DrawOne>(state, kTileW, kTileH); }
void BM_Screen(benchmark::State& state) { Blits<DrawOne>(state, kScreenW, kScreenH); }
void BM_RefTiles(benchmark::State& state) { Blits<ReferenceOne>(state, kTileW, kTileH); }
void BM_RefScreen(benchmark::State& state) { Blits<ReferenceOne>(state, kScreenW, kScreenH); }

// Every type with the picture's own drawing (mode 1) and with a remap table (mode 2; modes 2-6
// differ only in the table).
const std::vector<std::vector<int64_t>> kCases = {{1, 2, 3, 4, 5, 6}, {1, 2}};

double Minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Other programs share the machine: each case runs five times and the medians (and bests) are
// compared.
void Repeated(benchmark::internal::Benchmark* b) {
    b->MinTime(0.1)->Repetitions(5)->ComputeStatistics("min", Minimum)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_MemcpyTiles)->Apply(Repeated);
BENCHMARK(BM_Tiles)->ArgsProduct(kCases)->ArgNames({"type", "mode"})->Apply(Repeated);
BENCHMARK(BM_RefTiles)->ArgsProduct(kCases)->ArgNames({"type", "mode"})->Apply(Repeated);
BENCHMARK(BM_MemcpyScreen)->Apply(Repeated);
BENCHMARK(BM_Screen)->ArgsProduct(kCases)->ArgNames({"type", "mode"})->Apply(Repeated);
BENCHMARK(BM_RefScreen)->ArgsProduct(kCases)->ArgNames({"type", "mode"})->Apply(Repeated);

// A reference that drew other pixels than the blitter would make its figure meaningless.
bool AgreesWithReference(int w, int h, int type, int mode) {
    Bitmap a(Dim(kScreenW, kScreenH), 1), b(Dim(kScreenW, kScreenH), 1);
    for (int i = 0; i < kScreenW * kScreenH; ++i) a.GetPixels()[i] = b.GetPixels()[i] = static_cast<std::uint8_t>(i * 13);
    Cover<DrawOne>(a, w, h, type, mode);
    Cover<ReferenceOne>(b, w, h, type, mode);
    if (std::memcmp(a.GetPixels(), b.GetPixels(), a.GetDataSize()) == 0) return true;
    std::fprintf(stderr, "blit_bench: the reference for %dx%d type %d mode %d draws other pixels\n", w, h, type, mode);
    return false;
}

bool ReferencesAgree() {
    Bitmap::SetDrawingPalette(&Palette());
    bool agree = true;
    for (const auto& [w, h] : {std::pair{kTileW, kTileH}, std::pair{kScreenW, kScreenH}})
        for (int64_t type : kCases[0])
            for (int64_t mode : kCases[1]) agree = AgreesWithReference(w, h, static_cast<int>(type), static_cast<int>(mode)) && agree;
    return agree;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // CPU time, not wall time: on a machine shared with other work, a single-thread case's wall
    // time also counts the moments others held its core.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) g_results[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
};

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The case's own name, without the run settings Google Benchmark appends.
std::string CaseName(const std::string& name) { return name.substr(0, name.find("/min_time")); }

// Medians when the runs were repeated, else the single runs.
void PrintRatios(const char* title, const std::string& baseline, const char* prefix) {
    bool repeated = false;
    for (const auto& [name, ns] : g_results) repeated = repeated || EndsWith(name, "_median");
    const std::string suffix = repeated ? "_median" : "";
    double base = 0;
    for (const auto& [name, ns] : g_results)
        if (name.rfind(baseline, 0) == 0 && EndsWith(name, suffix)) base = ns;
    if (base <= 0) return;
    std::printf("\n%s\n", title);
    for (const auto& [name, ns] : g_results) {
        if (name.rfind(prefix, 0) != 0 || !EndsWith(name, suffix)) continue;
        const std::string shown = CaseName(name);
        const bool goal = EndsWith(shown, "type:1/mode:1") || EndsWith(shown, "type:2/mode:1");
        std::printf("  %-28s %.2f%s\n", shown.c_str(), base / ns, goal ? "   (goal >= 0.50)" : "");
    }
}

// Each case's reference loop over the blitter (above 1: the blitter is faster), median and best.
void PrintAgainstReference(const char* title, const std::string& prefix, const std::string& reference) {
    std::printf("\n%s\n", title);
    for (const char* statistic : {"_median", "_min"})
        for (const auto& [name, ns] : g_results) {
            if (name.rfind(prefix, 0) != 0 || !EndsWith(name, statistic)) continue;
            const auto ref = g_results.find(reference + name.substr(prefix.size()));
            if (ref == g_results.end() || ns <= 0) continue;
            std::printf("  %-28s %-7s %.2f\n", CaseName(name).c_str(), statistic + 1, ref->second / ns);
        }
}

// The kind whose path a type and mode draw with, or -1 where there is one way only (the shadowed
// types' own drawing, a compressed picture's literals copied).
int KindOf(int type, int mode) {
    using blit::Kind;
    const bool table = mode >= 2;
    switch (type) {
    case Bitmap::Plain: return static_cast<int>(table ? Kind::Remapped : Kind::Copy);
    case Bitmap::Keyed: return static_cast<int>(table ? Kind::Remapped : Kind::Keyed);
    case Bitmap::Shadowed: return table ? static_cast<int>(Kind::ShadowedRemapped) : -1;
    case Bitmap::Compressed: return table ? static_cast<int>(Kind::CompressedRemapped) : -1;
    case Bitmap::CompressedShadow: return static_cast<int>(table ? Kind::CompressedShadowRemapped : Kind::CompressedShadow);
    default: return -1;
    }
}

const char* const kPathNames[] = {"plain loop", "SSE2", "AVX2", "AVX-512"};
const char* const kLevelNames[] = {"SSE2", "AVX2", "AVX-512"};

// The plain loop and the blitter drawn in turn, round after round (bench::TimeInTurn: which goes
// first is a seeded coin), each side of a round timed on the thread's own CPU clock: a busy moment
// of the machine falls on one round of both, not on the whole figure of one of them. Each side of
// a round covers the screen as often as fills about two milliseconds, a cover timed once the
// screen's lines have settled in the caches (bench::SecondsPerPass). The figure is the median of
// the rounds' ratios (the plain loop's time over the blitter's; above 1 the blitter is faster).
struct InTurn {
    double median = 0, lowest = 0, fastest = 0;  // fastest: the fastest plain round over the fastest blitter round
};

InTurn DrawInTurn(Bitmap& screen, int w, int h, int type, int mode, int rounds) {
    const auto timed = [&](auto cover, int times) {
        const double start = bench::ThreadCpuSeconds();
        for (int i = 0; i < times; ++i) cover(screen, w, h, type, mode);
        benchmark::DoNotOptimize(screen.GetPixels());
        return bench::ThreadCpuSeconds() - start;
    };
    auto drawPass = [&] { timed(Cover<DrawOne>, 1); };
    auto plainPass = [&] { timed(Cover<ReferenceOne>, 1); };
    const double once = std::max(bench::SecondsPerPass(drawPass, 2e-3), bench::SecondsPerPass(plainPass, 2e-3));
    const int times = std::max(1, static_cast<int>(2e-3 / std::max(once, 1e-7)));
    double fastestPlain = 1e9;
    const bench::RoundsInTurn r = bench::TimeInTurn(
        rounds, [&] { return timed(Cover<DrawOne>, times); },
        [&] {
            const double plain = timed(Cover<ReferenceOne>, times);
            fastestPlain = std::min(fastestPlain, plain);
            return plain;
        });
    InTurn result;
    result.fastest = r.timesA.empty() ? 0 : fastestPlain / r.timesA.front();
    result.median = r.Median();
    result.lowest = r.Lowest();
    return result;
}

// Every type and mode, every path of it that this processor runs, drawn in turn with its plain
// loop; then the path each level takes and its figure (the lowest is what the goal is held to).
void CompareInTurn(int rounds) {
    Bitmap::SetDrawingPalette(&Palette());
    Bitmap screen(Dim(kScreenW, kScreenH), 1);
    screen.Fill(3);
    // The first rounds would otherwise also pay for the screen's first touches.
    for (int i = 0; i < 3; ++i) Cover<ReferenceOne>(screen, kTileW, kTileH, Bitmap::Plain, 1);
    const int top = static_cast<int>(blit::ProcessorLevel());
    std::printf("\nThe plain loop's CPU time over each path's, drawn in turn (median of %d rounds; lowest round):\n",
                rounds);
    double worstChosen = 1e9;
    std::string worstCase;
    for (const auto& [w, h, size] : {std::tuple{kTileW, kTileH, "tiles"}, std::tuple{kScreenW, kScreenH, "screen"}})
        for (int64_t type : kCases[0])
            for (int64_t mode : kCases[1]) {
                const int kind = KindOf(static_cast<int>(type), static_cast<int>(mode));
                double byPath[4] = {0, 0, 0, 0};
                std::printf("  %-6s type:%d/mode:%d ", size, static_cast<int>(type), static_cast<int>(mode));
                for (int p = 0; p < 4; ++p) {
                    if (kind < 0 ? p != 1 : !blit::PathRuns(static_cast<blit::Kind>(kind), static_cast<blit::Path>(p)))
                        continue;
                    if (kind >= 0) blit::ForcePath(static_cast<blit::Kind>(kind), static_cast<blit::Path>(p));
                    if (!AgreesWithReference(w, h, static_cast<int>(type), static_cast<int>(mode))) std::exit(1);
                    const InTurn figure = DrawInTurn(screen, w, h, static_cast<int>(type), static_cast<int>(mode), rounds);
                    blit::ResetPaths();
                    byPath[p] = figure.median;
                    std::printf("  %s %.2f (%.2f, fastest %.2f)", kind < 0 ? "own" : kPathNames[p], figure.median, figure.lowest,
                                figure.fastest);
                }
                std::printf("   chosen:");
                for (int level = 0; level <= top; ++level) {
                    const int p = kind < 0 ? 1 : static_cast<int>(blit::PathAt(static_cast<blit::Kind>(kind),
                                                                               static_cast<blit::Level>(level)));
                    std::printf(" %s %.2f", kLevelNames[level], byPath[p]);
                    if (byPath[p] < worstChosen) {
                        worstChosen = byPath[p];
                        worstCase = std::string(size) + " type " + std::to_string(type) + " mode " + std::to_string(mode) +
                                    " at " + kLevelNames[level];
                    }
                }
                std::printf("\n");
            }
    std::printf("Lowest figure of a chosen path: %.2f (%s; goal >= 1.00)\n", worstChosen, worstCase.c_str());
}

// Takes an argument of its own out of argv; returns its value after the prefix, or null.
const char* TakeArgument(int& argc, char** argv, const char* prefix) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
            const char* value = argv[i] + std::strlen(prefix);
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            argv[--argc] = nullptr;
            return value;
        }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // --portable: draw as a processor with AVX2 but without AVX-512 (the same as --level=avx2);
    // --level=sse2|avx2|avx512 limits the Google Benchmark cases to that level. The drawing in
    // turn always covers every path this processor runs, --rounds=N rounds each (61 unless given);
    // --in-turn-only leaves the Google Benchmark cases out.
    blit::Level level = blit::ProcessorLevel();
    if (TakeArgument(argc, argv, "--portable")) level = std::min(level, blit::Level::Avx2);
    if (const char* named = TakeArgument(argc, argv, "--level=")) {
        const std::string n = named;
        level = std::min(level, n == "sse2" ? blit::Level::Sse2 : n == "avx2" ? blit::Level::Avx2 : blit::Level::Avx512);
    }
    const char* roundsArg = TakeArgument(argc, argv, "--rounds=");
    const int rounds = roundsArg ? std::max(1, std::atoi(roundsArg)) : 61;
    const bool inTurnOnly = TakeArgument(argc, argv, "--in-turn-only") != nullptr;
    benchmark::Initialize(&argc, argv);
    if (!ReferencesAgree()) return 1;
    std::printf("This processor draws at the %s level\n", kLevelNames[static_cast<int>(blit::ProcessorLevel())]);
    CompareInTurn(rounds);
    if (inTurnOnly) return 0;
    blit::LimitLevel(level);
    std::printf("\nThe Google Benchmark cases at the %s level\n", kLevelNames[static_cast<int>(level)]);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios("64 x 48 pictures over a 640 x 480 screen, against memcpy of the same rows:", "BM_MemcpyTiles",
                "BM_Tiles/");
    PrintRatios("One 640 x 480 picture, against memcpy of the same rows:", "BM_MemcpyScreen", "BM_Screen/");
    PrintAgainstReference("64 x 48 pictures, the plain loop's time over the blitter's (goal >= 1.00):", "BM_Tiles/",
                          "BM_RefTiles/");
    PrintAgainstReference("One 640 x 480 picture, the plain loop's time over the blitter's (goal >= 1.00):", "BM_Screen/",
                          "BM_RefScreen/");
    benchmark::Shutdown();
    return 0;
}
