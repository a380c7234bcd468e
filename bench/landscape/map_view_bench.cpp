// The map view drawn at each zoom, side by side with memcpy of the same bytes in the same run:
// a whole 1024 x 768 view redrawn (the landscape drawn afresh into the kept bitmap and copied to
// the window), and a scroll by one hex (the kept picture shifted, the uncovered strips drawn).
// Each case reports bytes per second over the view's bytes; memcpy of one view is the baseline.
// The whole view is also redrawn with every blitter call drawn by the best plain loop a user would
// write for it (plain_blits.cpp), checked first to draw the same pixels; the plain loops' CPU time
// over the blitters' prints last. And the whole view is redrawn with the window's copy finding
// its changed rows by the byte scan platform::ChangedSpan replaced (window_scan.cpp), in turn with
// the same redraw by ChangedSpan, checked first to leave the same pixels in the window.
// Two scenes: a flat test map on the test fixtures' art, and the figure a player feels, the
// largest demo battle's map (Gettysburg) on the build's own data directory, its terrain, levels
// and generated art.
#include "bench/landscape/plain_blits.h"
#include "bench/in_turn.h"
#include "bench/landscape/window_scan.h"
#include "platform/changed_span.h"
#include "platform/window.h"
#include "game/logic/vh_logical_landscape.h"
#include "game/pictures/vh_sprite.h"
#include "platform/path.h"
#include "ui/blitters.h"
#include "landscape/game/vh_landscape_tile.h"
#include "landscape/game/vh_physical_layer.h"
#include "tests/landscape/landscape_fixture.h"
#include "tests/ui/control_fixture.h"
#include "tools/datagen/overview_art_writer.h"
#include "tools/datagen/terrain_art_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kViewW = 1024, kViewH = 768;
constexpr std::size_t kViewBytes = static_cast<std::size_t>(kViewW) * kViewH;

// Sends a loaded map to the physical layer as the logical layer does at a battle's start.
class MapSender : public Component {
public:
    MapSender() : Component("Bench Map Sender") {}
    void Send(VhLogicalLandscape& map) {
        const Point size = map.GetSize();
        LandscapeDefinition definition;
        definition.size = Dim(size.x, size.y);
        definition.regionCount = static_cast<std::uint16_t>(size.x * size.y);
        definition.secondHeaderValue = map.GetSecondMapHeaderValue();
        Container<LandscapeDefinition> begin(definition);
        delete Component::Send(BEGIN_LANDSCAPE, &begin);
        List<LogicalRegion> regions;
        for (int index = 0; index < size.x * size.y; ++index)
            if (const LogicalRegion* r = map.GetRegionByIndex(index)) regions.AddTail(*r);
        Container<List<LogicalRegion>> all(regions);
        delete Component::Send(CREATE_REGION, &all);
        delete SendEvent(END_LANDSCAPE);
    }
};

struct Scene {
    uitest::DataDirectory data;
    std::unique_ptr<WinApp> app;
    std::unique_ptr<landtest::LogicStandIn> logic;
    std::unique_ptr<MapSender> sender;
    std::unique_ptr<VhPhysicalLayer> layer;
    std::unique_ptr<uitest::PlainWindow> window;
    std::unique_ptr<VhLandscapeTile> tiles[3];
    bool ready = false;

    // generated: the build's data directory and its Gettysburg map; else a flat 60 x 60 map on the
    // fixtures' art.
    explicit Scene(bool generated) {
        uitest::ResetPlatform();
        std::string title = "Bench Battle";
        if (generated) {
            // The registry of the private home names the build's data as an installer would.
            uitest::DataDirectory::SetValue("Tolvane", "Varnhold Demo", "Path", VH_DATA_DIR);
            uitest::DataDirectory::SetValue("Tolvane", "Varnhold Demo", "Palette", "VARNHOLD.PAL");
            app = std::make_unique<WinApp>("Varnhold Demo", "Tolvane", "Vhqif.map");
            title = "Gettysburg";
        } else {
            data.Install();
            auto entries = datagen::terrain::WriteTerrainArt(data.Data());
            const auto game = datagen::terrain::WriteGameLandscapeArt(data.Data());
            const auto overview = datagen::overview::WriteOverviewMapArt(data.Data(), {"Bench Battle"});
            entries.insert(entries.end(), game.begin(), game.end());
            entries.insert(entries.end(), overview.begin(), overview.end());
            data.WriteIndex(entries);
            app = std::make_unique<WinApp>("Varnhold Demo", "", "");
        }
        layer = std::make_unique<VhPhysicalLayer>(0);
        if (generated) {
            sender = std::make_unique<MapSender>();
            sender->AttachToBus(app.get());
            layer->AttachToBus(app.get());
            VhLogicalLandscape map;
            if (!map.Load(platform::MapPath(std::string(VH_DATA_DIR) + "/GETTYSB.MAP"))) {
                std::fprintf(stderr, "map_view_bench: %s/GETTYSB.MAP cannot be loaded (build varnhold_data)\n", VH_DATA_DIR);
                return;
            }
            sender->Send(map);
        } else {
            logic = std::make_unique<landtest::LogicStandIn>();
            logic->AttachToBus(app.get());
            layer->AttachToBus(app.get());
            landtest::TestMap map;
            map.columns = 60;
            map.rows = 60;
            logic->SendMap(map);
        }
        window = std::make_unique<uitest::PlainWindow>(Point(0, 0), Dim(kViewW, kViewH));
        window->AttachToBus(app.get());
        window->Create(Dim(kViewW, kViewH), "GenericWindow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
        for (std::uint16_t zoom = 0; zoom < 3; ++zoom) {
            tiles[zoom] = std::make_unique<VhLandscapeTile>(layer->CellTable(), layer->GridSize(), layer->MapSize(), zoom,
                                                            Point(0, 0), 0, title);
            tiles[zoom]->AttachToBus(layer.get());
        }
        ready = true;
    }
    ~Scene() {
        for (auto& t : tiles) {
            if (t && t->GetParentDisplay()) t->Detach();
            if (t && t->GetBus()) t->DetachFromBus();
            t.reset();
        }
        window.reset();
        layer.reset();
        logic.reset();
        sender.reset();
        app.reset();
        uitest::ResetPlatform();
    }
    // The tile of a zoom over the whole window (one at a time shares the window's buffer).
    VhLandscapeTile& Show(int zoom) {
        for (auto& t : tiles)
            if (t->GetParentDisplay()) t->Detach();
        VhLandscapeTile& t = *tiles[zoom];
        t.Attach(window.get(), LayoutConstraints::Pixels(Box(0, 0, kViewW, kViewH)));
        t.ScrollTo(Point(4, 8));
        t.Redraw();
        return t;
    }
};

Scene* g_scene = nullptr;

void Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> from(kViewBytes, 7), to(kViewBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kViewBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kViewBytes));
}

// A jump of more than the view: everything is drawn again.
void RedrawWholeView(benchmark::State& state) {
    VhLandscapeTile& t = g_scene->Show(static_cast<int>(state.range(0)));
    const Dim view = t.GetViewSize();
    bool far = false;
    for (auto _ : state) {
        far = !far;
        t.ScrollTo(far ? Point(static_cast<std::int16_t>(4 + view.width + 1), 8) : Point(4, 8));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kViewBytes));
}

// The same, every blitter call drawn by its plain loop.
void RedrawWholeViewPlainLoops(benchmark::State& state) {
    g_plainLoops = true;
    RedrawWholeView(state);
    g_plainLoops = false;
}

// Whether the plain loops draw each zoom's whole view as the blitters do (and draw it at all).
bool PlainLoopsAgree(Scene& scene, const char* map) {
    bool agree = true;
    for (int zoom = 0; zoom < 3; ++zoom) {
        g_plainLoops = false;
        const Bitmap* kept = scene.Show(zoom).GetKeptBitmap();
        const std::vector<std::uint8_t> blitters(kept->GetPixels(), kept->GetPixels() + kept->GetDataSize());
        g_plainLoops = true;
        g_plainCalls = 0;
        kept = scene.Show(zoom).GetKeptBitmap();
        g_plainLoops = false;
        if (g_plainCalls == 0 || !std::equal(blitters.begin(), blitters.end(), kept->GetPixels())) {
            std::fprintf(stderr, "map_view_bench: %s map, zoom %d: the plain loops %s\n", map, zoom,
                         g_plainCalls == 0 ? "were not called" : "draw other pixels");
            agree = false;
        }
    }
    return agree;
}

// The whole view redrawn with one of the bench's switches off (the program as it is) and on, in
// turn round after round (bench::TimeInTurn: which goes first is a seeded coin), each side of a
// round timed on the thread's own CPU clock, so that a busy moment of the machine falls on one
// round of both and not on the whole figure of one. Each side of a round redraws as often as
// fills about two milliseconds. Prints the median of the rounds' ratios (the time with the switch
// on over the time without), the lowest round and the median time of one redraw as the program
// does it (the whole of it: the window's copy too), at every zoom and every level the processor
// draws at; returns the lowest median.
double RedrawInTurn(Scene& scene, const char* map, int rounds, bool& on) {
    const char* const levels[] = {"SSE2", "AVX2", "AVX-512"};
    double lowestMedian = 1e9;
    for (int zoom = 0; zoom < 3; ++zoom) {
        VhLandscapeTile& t = scene.Show(zoom);
        const Dim view = t.GetViewSize();
        bool far = false;
        const auto timed = [&](bool switched, int times) {
            on = switched;
            const double start = bench::ThreadCpuSeconds();
            for (int i = 0; i < times; ++i) {
                far = !far;
                t.ScrollTo(far ? Point(static_cast<std::int16_t>(4 + view.width + 1), 8) : Point(4, 8));
            }
            on = false;
            return bench::ThreadCpuSeconds() - start;
        };
        for (int level = 0; level <= static_cast<int>(blit::ProcessorLevel()); ++level) {
            blit::LimitLevel(static_cast<blit::Level>(level));
            auto plainPass = [&] { timed(false, 2); };
            auto switchedPass = [&] { timed(true, 2); };
            const double once =
                std::max(bench::SecondsPerPass(plainPass, 2e-3), bench::SecondsPerPass(switchedPass, 2e-3)) / 2;
            const int times = std::max(2, static_cast<int>(2e-3 / std::max(once, 1e-7)));
            const bench::RoundsInTurn r =
                bench::TimeInTurn(rounds, [&] { return timed(false, times); }, [&] { return timed(true, times); });
            lowestMedian = std::min(lowestMedian, r.Median());
            std::printf("  %-10s zoom %d, %-7s  %.2f (lowest round %.2f; one redraw as the program does it %.3f ms)\n", map,
                        zoom, levels[level], r.Median(), r.Lowest(), r.MedianA() / times * 1e3);
        }
        blit::LimitLevel(blit::Level::Avx512);
    }
    return lowestMedian;
}

// Whether the byte scan leaves the window as ChangedSpan does after the same redraw, at every zoom
// (and is called at all).
bool ScansAgree(Scene& scene, const char* map) {
    bool agree = true;
    for (int zoom = 0; zoom < 3; ++zoom) {
        VhLandscapeTile& t = scene.Show(zoom);
        const Point far(static_cast<std::int16_t>(4 + t.GetViewSize().width + 1), 8);
        std::vector<std::vector<std::uint8_t>> windows;
        for (const bool byteScan : {false, true}) {
            t.ScrollTo(far);
            g_byteScan = byteScan;
            g_byteScanRows = 0;
            t.ScrollTo(Point(4, 8));
            g_byteScan = false;
            const platform::WindowPixels w = platform::GetWindowPixels(scene.window->GetHandle());
            windows.emplace_back(w.pixels, w.pixels + static_cast<std::size_t>(w.width) * w.height);
        }
        if (g_byteScanRows == 0 || windows[0] != windows[1]) {
            std::fprintf(stderr, "map_view_bench: %s map, zoom %d: the byte scan %s\n", map, zoom,
                         g_byteScanRows == 0 ? "was not called" : "leaves other pixels in the window");
            agree = false;
        }
    }
    return agree;
}

// The rows one whole redraw hands the window's copy at each zoom, kept, then scanned by the byte
// scan and by ChangedSpan in turn, round after round, without the rest of the redraw (both through
// the same wrapper). Prints how the rows changed, and the byte scan's CPU time over ChangedSpan's
// (median of the rounds, the lowest round, one redraw's rows by ChangedSpan); returns the lowest
// median.
double ScanRowsInTurn(Scene& scene, const char* map, int rounds) {
    double lowestMedian = 1e9;
    for (int zoom = 0; zoom < 3; ++zoom) {
        VhLandscapeTile& t = scene.Show(zoom);
        t.ScrollTo(Point(static_cast<std::int16_t>(4 + t.GetViewSize().width + 1), 8));
        g_scannedRows = ScannedRows{};
        g_keepRows = true;
        t.ScrollTo(Point(4, 8));
        g_keepRows = false;
        const ScannedRows rows = std::move(g_scannedRows);
        const std::size_t w = static_cast<std::size_t>(rows.width);
        int unchanged = 0, firstWord = 0;
        for (std::size_t i = 0; i < rows.Count(); ++i) {
            const std::uint8_t* a = rows.bytes.data() + 2 * w * i;
            if (std::memcmp(a, a + w, w) == 0) ++unchanged;
            else if (w >= 8 && std::memcmp(a, a + w, 8) != 0) ++firstWord;
        }
        const auto timed = [&](bool byteScan, int times) {
            g_byteScan = byteScan;
            const double start = bench::ThreadCpuSeconds();
            int sum = 0;
            for (int n = 0; n < times; ++n)
                for (std::size_t i = 0; i < rows.Count(); ++i) {
                    const std::uint8_t* a = rows.bytes.data() + 2 * w * i;
                    int l = 0, r = 0;
                    if (platform::ChangedSpan(a, a + w, rows.width, &l, &r)) sum += r - l;
                }
            benchmark::DoNotOptimize(sum);
            g_byteScan = false;
            return bench::ThreadCpuSeconds() - start;
        };
        auto wordPass = [&] { timed(false, 4); };
        auto bytePass = [&] { timed(true, 4); };
        const double once = std::max(bench::SecondsPerPass(wordPass, 2e-3), bench::SecondsPerPass(bytePass, 2e-3)) / 4;
        const int times = std::max(4, static_cast<int>(2e-3 / std::max(once, 1e-8)));
        const bench::RoundsInTurn r =
            bench::TimeInTurn(rounds, [&] { return timed(false, times); }, [&] { return timed(true, times); });
        lowestMedian = std::min(lowestMedian, r.Median());
        std::printf("  %-10s zoom %d: %zu rows (%d unchanged, %d changed from the first word, %d inside)  %.2f (lowest "
                    "round %.2f; one redraw's rows by ChangedSpan %.1f us)\n",
                    map, zoom, rows.Count(), unchanged, firstWord, static_cast<int>(rows.Count()) - unchanged - firstWord,
                    r.Median(), r.Lowest(), r.MedianA() / times * 1e6);
    }
    return lowestMedian;
}

// Keeps each case's median CPU time, to set the plain loops beside the blitters at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedCPUTime();
    }
    void PrintRatios() const {
        std::printf("\nWhole view redrawn, the plain loops' CPU time over the blitters' (median; goal >= 1.00):\n");
        for (const auto& [name, blitters] : medians) {
            if (name.rfind("RedrawWholeView/", 0) != 0) continue;
            const auto plain = medians.find("RedrawWholeViewPlainLoops/" + name.substr(16));
            if (plain != medians.end() && blitters > 0)
                std::printf("  %-32s %.2f\n", name.substr(16).c_str(), plain->second / blitters);
        }
    }

private:
    std::map<std::string, double> medians;
};

// One hex across (two cells) and back: the kept picture moves, the strip is drawn.
void ScrollOneHex(benchmark::State& state) {
    VhLandscapeTile& t = g_scene->Show(static_cast<int>(state.range(0)));
    bool right = false;
    for (auto _ : state) {
        right = !right;
        t.ScrollBy(Dim(static_cast<std::int16_t>(right ? 2 : -2), 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kViewBytes));
}

} // namespace

int main(int argc, char** argv) {
    // --rounds=N: rounds of the redraw in turn (61 unless given); --in-turn-only leaves the Google
    // Benchmark cases out.
    int rounds = 61;
    bool inTurnOnly = false;
    bench::TakeInTurnOptions(argc, argv, rounds, inTurnOnly);
    benchmark::Initialize(&argc, argv);
    double lowest = 1e9, lowestScan = 1e9, lowestRows = 1e9;
    // Several repetitions of each, so that a run gives a median and its spread, not one sample.
    // The scenes run one after the other: each has its own application and registry.
    RatioReporter reporter(::isatty(1) ? benchmark::ConsoleReporter::OO_ColorTabular
                                       : benchmark::ConsoleReporter::OO_Tabular);
    for (const bool generated : {false, true}) {
        Scene scene(generated);
        if (!scene.ready) return 1;
        g_scene = &scene;
        // How much picture each scene has: a flat map shows a handful of colours.
        for (int zoom = 0; zoom < 3; ++zoom) {
            const Bitmap* kept = scene.Show(zoom).GetKeptBitmap();
            bool seen[256] = {};
            int colours = 0;
            for (std::uint32_t i = 0; kept && i < kept->GetDataSize(); ++i)
                if (!seen[kept->GetPixels()[i]]) seen[kept->GetPixels()[i]] = true, ++colours;
            std::printf("%s map, zoom %d: %d colours in the view\n", generated ? "Gettysburg" : "flat", zoom, colours);
        }
        const std::string map = generated ? "/gettysburg" : "/flat";
        if (!PlainLoopsAgree(scene, map.c_str() + 1)) return 1;
        std::printf("\nWhole view redrawn in turn, the plain loops' CPU time over the blitters' (median of %d rounds):\n",
                    rounds);
        lowest = std::min(lowest, RedrawInTurn(scene, map.c_str() + 1, rounds, g_plainLoops));
        if (!ScansAgree(scene, map.c_str() + 1)) return 1;
        std::printf("\nWhole view redrawn in turn, the window's copy finding changed rows by the byte scan, its "
                    "CPU time over the same redraw by platform::ChangedSpan (median of %d rounds):\n",
                    rounds);
        lowestScan = std::min(lowestScan, RedrawInTurn(scene, map.c_str() + 1, rounds, g_byteScan));
        std::printf("\nThe rows one redraw hands the window's copy, scanned alone in turn, the byte scan's CPU time over "
                    "ChangedSpan's (median of %d rounds):\n",
                    rounds);
        lowestRows = std::min(lowestRows, ScanRowsInTurn(scene, map.c_str() + 1, rounds));
        if (inTurnOnly) {
            g_scene = nullptr;
            continue;
        }
        benchmark::RegisterBenchmark("Memcpy1024x768", Memcpy)->Repetitions(5)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("RedrawWholeView" + map + "/zoom").c_str(), RedrawWholeView)
            ->DenseRange(0, 2)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("RedrawWholeViewPlainLoops" + map + "/zoom").c_str(), RedrawWholeViewPlainLoops)
            ->DenseRange(0, 2)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("ScrollOneHex" + map + "/zoom").c_str(), ScrollOneHex)
            ->DenseRange(0, 2)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
        g_scene = nullptr;
    }
    reporter.PrintRatios();
    std::printf("\nLowest median of the redraws in turn, plain loops over blitters: %.2f (goal >= 1.00)\n", lowest);
    std::printf("Lowest median of the redraws in turn, byte scan over ChangedSpan: %.2f (goal >= 1.00)\n", lowestScan);
    std::printf("Lowest median of a redraw's rows scanned alone, byte scan over ChangedSpan: %.2f\n", lowestRows);
    benchmark::Shutdown();
    return 0;
}
