#pragma once
// What the end-to-end tests of the unit pictures on the live map share: the picture log read
// back, the map as the log has it at a moment, and the checks of a screenshot against it.
#include "tests/e2e/e2e_fixture.h"

#include <array>
#include <chrono>
#include <cmath>
#include <map>

namespace e2e {

// The source of a Brandy Station of a test's own, for the data generator: the battle's heading as
// shipped with the test's own `about` line, then `sides`, its own `side` blocks.
inline std::string BrandyStationOfItsOwn(const std::string& about, const std::string& sides) {
    return "battle 2 BRANDYS.SCN \"Brandy Station\"\nsubtitle \"Culpeper County, Virginia - June 9, 1863\"\nabout \"" + about +
           "\"\nmap BRANDY.MAP\ndate 1863 6 9 5\nturns 12\nwinner confederate\nhome confederate edge north target 100\n"
           "visitor union edge south target 150\nscript union BRANDYSU.SCR\nscript confederate BRANDYSC.SCR\n\n" + sides;
}

constexpr int kNormalX = 569;
constexpr int kZoomOutX = 593;
// The map window's client area on the screen: below the toolbar, above the status bar.
constexpr int kMapTop = 70;
constexpr int kMapBottom = 726;
// The overview map covers the map window's top right corner.
constexpr int kOverviewLeft = 872;
constexpr int kOverviewBottom = 182;

struct LogLine {
    long long ms = 0;
    std::string kind;
    std::vector<std::string> fields;
};

inline std::vector<LogLine> ReadLog(const std::string& path) {
    std::vector<LogLine> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        LogLine l;
        ss >> l.ms >> l.kind;
        std::string f;
        while (ss >> f) l.fields.push_back(f);
        out.push_back(l);
    }
    return out;
}

// Where a figure was last drawn.
struct Drawn {
    int view = 0, zoom = 0;
    int x = 0, y = 0, w = 0, h = 0;  // in map pixels of the zoom
    long long since = 0;             // when it got there
    bool shown = false;
    std::string picture;             // the picture it belongs to
    int state = -1;                  // a figure's: 0 standing, 1 falling, 2 fallen
};

// The map as the log has it at time `at`: every figure, the sprites that changed within `quiet`
// milliseconds either side of it (those may be anywhere on the screenshot), and the main map's
// zoom and scroll, from its last drawn figure. The map scrolls by moving what it shows and drawing
// only what comes into view, so a figure keeps the place in map pixels it was drawn at, and the
// window shows it at that place plus the last scroll; a zoom, though, draws every figure in view
// afresh, so one not drawn since the zoom last changed is not in view.
struct MapState {
    std::map<std::string, Drawn> figures;
    std::set<std::string> unsettled;
    int zoom = -1, dx = 0, dy = 0;
    long long zoomedAt = 0;
};

inline MapState MapAt(const std::vector<LogLine>& log, long long at, long long quiet) {
    MapState m;
    for (const LogLine& l : log) {
        if (l.kind != "draw" && l.kind != "hide") continue;
        if (l.ms > at - quiet && l.ms < at + quiet) m.unsettled.insert(l.fields[0]);
        if (l.ms > at) continue;
        Drawn& d = m.figures[l.fields[0]];
        if (l.kind == "hide") {
            d.shown = false;
            continue;
        }
        if (l.fields.size() < 9) continue;
        d.view = std::stoi(l.fields[1]);
        d.zoom = std::stoi(l.fields[2]);
        d.x = std::stoi(l.fields[3]);
        d.y = std::stoi(l.fields[4]);
        d.w = std::stoi(l.fields[5]);
        d.h = std::stoi(l.fields[6]);
        d.since = l.ms;
        d.shown = true;
        if (l.fields.size() >= 10) d.picture = l.fields[9];
        d.state = l.fields.size() >= 11 && l.fields[10] != "-" ? std::stoi(l.fields[10]) : -1;
        if (d.view != 0) continue;
        if (d.zoom != m.zoom) m.zoomedAt = l.ms;
        m.zoom = d.zoom;
        m.dx = std::stoi(l.fields[7]);
        m.dy = std::stoi(l.fields[8]);
    }
    return m;
}

// A mark for every pixel of the screen, and a figure's box marked on it, `margin` pixels wider
// on every side, where the map `m` shows it.
using ScreenMask = std::vector<std::vector<bool>>;

inline ScreenMask EmptyMask(const platform::ScreenImage& img) {
    return ScreenMask(static_cast<std::size_t>(img.height), std::vector<bool>(static_cast<std::size_t>(img.width), false));
}

inline void MarkBox(ScreenMask& mask, const MapState& m, const Drawn& d, int margin) {
    const int x0 = d.x + m.dx, y0 = d.y + m.dy + kMapTop;
    const int height = static_cast<int>(mask.size()), width = mask.empty() ? 0 : static_cast<int>(mask[0].size());
    for (int y = std::max(0, y0 - margin); y < std::min(height, y0 + d.h + margin); ++y)
        for (int x = std::max(0, x0 - margin); x < std::min(width, x0 + d.w + margin); ++x)
            mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = true;
}

// The ground's colours on a screenshot: those of every pixel of the map that no figure covers,
// taken from half of the map only (a checkerboard of 32-pixel blocks), so that boxes on the other
// half show whether the ground alone passes for a figure.
inline std::set<std::uint32_t> GroundColours(const platform::ScreenImage& img, const std::vector<std::vector<bool>>& covered) {
    std::set<std::uint32_t> ground;
    for (int y = kMapTop; y < kMapBottom; ++y)
        for (int x = 0; x < img.width; ++x)
            if (!covered[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] && ((x / 32 + y / 32) % 2) == 0)
                ground.insert(img.At(x, y));
    return ground;
}

// The pixels of a box in colours the ground does not show.
inline std::size_t FigurePixels(const platform::ScreenImage& img, const std::set<std::uint32_t>& ground, int l, int t, int w, int h) {
    std::size_t n = 0;
    for (int y = std::max(kMapTop, t); y < std::min(kMapBottom, t + h); ++y)
        for (int x = std::max(0, l); x < std::min(img.width, l + w); ++x) n += ground.count(img.At(x, y)) == 0;
    return n;
}

// What one screenshot shows of the figures the log has drawn by then: those that stood still
// around it and lie wholly on the map, how many of them show in the picture, and how many boxes of
// the same sizes where no figure stands would pass for one.
struct ShotCheck {
    int zoom = -1;
    int checked = 0, found = 0, controls = 0, controlFound = 0;
    std::string missed;  // the first figures not found, for the failure's message
};

// With `only` given, just the figures of those pictures are checked (the others still count as
// covering the ground).
inline ShotCheck Examine(const std::vector<LogLine>& log, const platform::ScreenImage& img, long long at,
                  const std::set<std::string>* only = nullptr) {
    ShotCheck r;
    const MapState m = MapAt(log, at, 700);
    if (m.zoom < 0) return r;
    r.zoom = m.zoom;
    // The figures in view, with their boxes on the screen.
    std::map<std::string, Drawn> figures;
    for (const auto& [sprite, d] : m.figures) {
        if (!d.shown || d.view != 0 || d.zoom != m.zoom || d.since < m.zoomedAt) continue;
        Drawn& s = figures[sprite];
        s = d;
        s.x += m.dx;
        s.y += m.dy + kMapTop;
    }
    const std::set<std::string>& unsettled = m.unsettled;
    // Everything a figure in view may cover, with a margin.
    std::vector<std::vector<bool>> covered(static_cast<std::size_t>(img.height),
                                           std::vector<bool>(static_cast<std::size_t>(img.width), false));
    for (const auto& [sprite, d] : figures) {
        for (int y = std::max(0, d.y - 3); y < std::min(img.height, d.y + d.h + 3); ++y)
            for (int x = std::max(0, d.x - 3); x < std::min(img.width, d.x + d.w + 3); ++x)
                covered[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = true;
    }
    const std::set<std::uint32_t> ground = GroundColours(img, covered);
    const auto isFree = [&](int l, int t, int w, int h) {
        for (int y = t; y < t + h; ++y)
            for (int x = l; x < l + w; ++x)
                if (covered[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) return false;
        return true;
    };
    constexpr std::size_t kNeed = 4;
    for (const auto& [sprite, d] : figures) {
        if (unsettled.count(sprite)) continue;
        if (only && only->count(d.picture) == 0) continue;
        if (d.w < 6 || d.h < 6) continue;  // a ball or a speck
        if (d.x < 0 || d.x + d.w > img.width || d.y < kMapTop || d.y + d.h > kMapBottom) continue;
        if (d.x + d.w > kOverviewLeft && d.y < kOverviewBottom) continue;  // under the overview
        ++r.checked;
        if (FigurePixels(img, ground, d.x, d.y, d.w, d.h) >= kNeed) {
            ++r.found;
        } else if (r.missed.size() < 400) {
            r.missed += " " + sprite + "@" + std::to_string(d.x) + "," + std::to_string(d.y) + "+" + std::to_string(d.w) + "x" +
                        std::to_string(d.h);
        }
        // The same box where no figure stands: the check tells figures from the ground.
        for (int dx : {-3 * d.w, 3 * d.w, -6 * d.w, 6 * d.w}) {
            const int cx = d.x + dx;
            if (cx < 0 || cx + d.w > img.width || !isFree(cx, d.y, d.w, d.h)) continue;
            ++r.controls;
            r.controlFound += FigurePixels(img, ground, cx, d.y, d.w, d.h) >= kNeed;
            break;
        }
    }
    return r;
}

// What became of an eliminated unit's figures between a screenshot taken before it was eliminated
// and one taken after its fallen had come to rest, at the same zoom: of the figures that stood
// then and lie in the same place in both (the fallen drop where they stood) and show whole on the
// map in both, the pixels the standing figures showed in colours of no ground, how many of those
// now show another colour, and how many show a colour of the ground again (the map where the
// figure stood). Figures that fell in an earlier combat lie there in both and are left out, as
// are the pixels where a figure of another picture stands in either.
struct Gone {
    int figures = 0;
    std::size_t standing = 0, changed = 0, bare = 0;
};

inline Gone StandingFiguresGone(const std::vector<LogLine>& log, const std::string& picture, const platform::ScreenImage& before,
                         long long beforeAt, const platform::ScreenImage& after, long long afterAt) {
    Gone g;
    const MapState b = MapAt(log, beforeAt, 700), a = MapAt(log, afterAt, 700);
    if (b.zoom < 0 || a.zoom != b.zoom) return g;
    // Everything a figure in view may cover, with a margin; the rest is ground.
    const auto groundOf = [](const MapState& m, const platform::ScreenImage& img) {
        ScreenMask covered = EmptyMask(img);
        for (const auto& [sprite, d] : m.figures)
            if (d.shown && d.view == 0 && d.zoom == m.zoom && d.since >= m.zoomedAt) MarkBox(covered, m, d, 3);
        return GroundColours(img, covered);
    };
    const auto inView = [](const MapState& m, const Drawn& d) {
        const int x = d.x + m.dx, y = d.y + m.dy + kMapTop;
        return d.shown && d.view == 0 && d.zoom == m.zoom && d.since >= m.zoomedAt && d.w >= 6 && d.h >= 6 && x >= 0 &&
               x + d.w <= 1024 && y >= kMapTop && y + d.h <= kMapBottom && !(x + d.w > kOverviewLeft && y < kOverviewBottom);
    };
    const std::set<std::uint32_t> groundBefore = groundOf(b, before), groundAfter = groundOf(a, after);
    // Where another picture's figures stand on either screenshot.
    const auto othersOf = [&](const MapState& m, const platform::ScreenImage& img) {
        ScreenMask mask = EmptyMask(img);
        for (const auto& [sprite, d] : m.figures)
            if (d.picture != picture && d.shown && d.view == 0 && d.zoom == m.zoom && d.since >= m.zoomedAt) MarkBox(mask, m, d, 0);
        return mask;
    };
    const auto othersBefore = othersOf(b, before), othersAfter = othersOf(a, after);
    for (const auto& [sprite, d] : a.figures) {
        if (d.picture != picture || a.unsettled.count(sprite) || b.unsettled.count(sprite)) continue;
        const auto was = b.figures.find(sprite);
        if (was == b.figures.end()) continue;
        const Drawn& w = was->second;
        if (w.state != 0) continue;
        if (!inView(a, d) || !inView(b, w) || w.x != d.x || w.y != d.y || w.w != d.w || w.h != d.h) continue;
        ++g.figures;
        const int bx = d.x + b.dx, by = d.y + b.dy + kMapTop, ax = d.x + a.dx, ay = d.y + a.dy + kMapTop;
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x) {
                if (othersBefore[static_cast<std::size_t>(by + y)][static_cast<std::size_t>(bx + x)] ||
                    othersAfter[static_cast<std::size_t>(ay + y)][static_cast<std::size_t>(ax + x)])
                    continue;
                const std::uint32_t was_ = before.At(bx + x, by + y), now = after.At(ax + x, ay + y);
                if (groundBefore.count(was_)) continue;
                ++g.standing;
                g.changed += now != was_;
                g.bare += groundAfter.count(now) != 0;
            }
    }
    return g;
}

// An eliminated unit whose figures were taken off the map (hidden: its rout ended its life at the
// map's edge, or it fell without its deaths shown): on a screenshot after that, the places its
// figures were last drawn at this zoom show the ground, where no other figure covers them. Those
// places are kept out of the ground's colours, so that a figure still standing there would show.
struct Bare {
    int figures = 0;
    std::size_t pixels = 0, notGround = 0;
};

// Counts the pixels of `place` that no figure of `covered` covers into r.pixels, and those of
// them in colours the ground does not show into r.notGround; the ground's colours are sampled
// outside both.
inline void CountPlacePixels(const platform::ScreenImage& img, const ScreenMask& covered, const ScreenMask& place, Bare& r) {
    ScreenMask notSampled = covered;
    for (std::size_t y = 0; y < place.size(); ++y)
        for (std::size_t x = 0; x < place[y].size(); ++x) notSampled[y][x] = notSampled[y][x] || place[y][x];
    const std::set<std::uint32_t> ground = GroundColours(img, notSampled);
    for (int y = kMapTop; y < kMapBottom; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (!place[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] || covered[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) continue;
            ++r.pixels;
            r.notGround += ground.count(img.At(x, y)) == 0;
        }
}

inline Bare HiddenFiguresShowTheGround(const std::vector<LogLine>& log, const std::string& picture, long long eliminatedAt,
                                const platform::ScreenImage& img, long long at) {
    Bare r;
    const MapState m = MapAt(log, at, 700);
    if (m.zoom < 0) return r;
    ScreenMask covered = EmptyMask(img), place = covered;
    // Where the log has a figure of any unit shown at this zoom, or one that changed around now.
    for (const auto& [sprite, d] : m.figures) {
        if (d.view != 0 || d.zoom != m.zoom) continue;
        if ((d.shown && d.since >= m.zoomedAt) || m.unsettled.count(sprite)) MarkBox(covered, m, d, 3);
    }
    std::vector<const Drawn*> gone;
    for (const auto& [sprite, d] : m.figures) {
        // Hidden after the elimination, last drawn at this zoom (its box is known here), whole on the map.
        if (d.picture != picture || d.shown || d.view != 0 || d.zoom != m.zoom || m.unsettled.count(sprite)) continue;
        if (d.w < 6 || d.h < 6) continue;
        const int x = d.x + m.dx, y = d.y + m.dy + kMapTop;
        if (x < 0 || x + d.w > img.width || y < kMapTop || y + d.h > kMapBottom || (x + d.w > kOverviewLeft && y < kOverviewBottom)) continue;
        bool hiddenAfter = false;
        for (const LogLine& l : log)
            if (l.kind == "hide" && l.fields[0] == sprite && l.ms >= eliminatedAt && l.ms <= at) hiddenAfter = true;
        if (!hiddenAfter) continue;
        gone.push_back(&d);
        MarkBox(place, m, d, 0);
    }
    if (gone.empty()) return r;
    r.figures = static_cast<int>(gone.size());
    CountPlacePixels(img, covered, place, r);
    return r;
}

// The same for figures that were taken off before the view was last zoomed, whose boxes at this
// zoom the log has only from before: the places a picture's figures stood at on an earlier
// screenshot at the same zoom (`beforeAt`) show the ground on this one, where no figure of another
// picture covers them. A figure of the picture still standing there would show.
inline Bare PlacesShowTheGround(const std::vector<LogLine>& log, const std::string& picture, long long beforeAt,
                         const platform::ScreenImage& img, long long at) {
    Bare r;
    const MapState b = MapAt(log, beforeAt, 700), m = MapAt(log, at, 700);
    if (m.zoom < 0 || b.zoom != m.zoom) return r;
    ScreenMask covered = EmptyMask(img), place = covered;
    for (const auto& [sprite, d] : m.figures) {
        if (d.view != 0 || d.zoom != m.zoom || d.picture == picture) continue;
        if ((d.shown && d.since >= m.zoomedAt) || m.unsettled.count(sprite)) MarkBox(covered, m, d, 3);
    }
    for (const auto& [sprite, d] : b.figures) {
        if (d.picture != picture || !d.shown || d.view != 0 || d.zoom != b.zoom || d.since < b.zoomedAt || b.unsettled.count(sprite)) continue;
        if (d.w < 6 || d.h < 6) continue;
        const int x = d.x + m.dx, y = d.y + m.dy + kMapTop;
        if (x < 0 || x + d.w > img.width || y < kMapTop || y + d.h > kMapBottom || (x + d.w > kOverviewLeft && y < kOverviewBottom)) continue;
        ++r.figures;
        MarkBox(place, m, d, 0);
    }
    if (r.figures == 0) return r;
    CountPlacePixels(img, covered, place, r);
    return r;
}

// A window over the map hides the figures behind it: the end of a turn's Game Overview waits in
// the middle of the screen for its OK, and a slow machine reaches a turn's end within fewer of the
// script's rounds than a fast one. A screenshot taken then says nothing about the figures.
inline bool AWindowCoversTheMap(const std::string& windowsFile) {
    for (const ShownWindow& w : ReadWindows(windowsFile)) {
        if (w.depth != 0 || w.text.find(" - Turn ") != std::string::npos) continue;
        if (w.right > 0 && w.left < 1024 && w.bottom > kMapTop && w.top < kMapBottom) return true;
    }
    return false;
}

// Every script puts the running commentary away (the Window menu's "Show Commentary", item
// 239) as the battle opens, so that the whole map is seen.

// The window list written with a screenshot.
inline std::string WindowsOf(const std::string& shot) { return shot.substr(0, shot.size() - 4) + ".txt"; }

inline long long WrittenAt(const std::string& path) {
    const auto written = fs::last_write_time(path);
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

// The person's preferences as a first start leaves them (movement and combat animated), but
// without the overall combat results, whose box would wait for a click after every combat.
inline void WritePreferences(const std::string& registryFile) {
    std::ofstream registry(registryFile);
    registry << "[HKEY_CURRENT_USER\\SOFTWARE]\n[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane]\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo]\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences]\n";
    for (const char* on : {"Auto Save", "Combat Animation", "Finish Leader", "Group Move Confirm", "Movement Animation", "Sound"})
        registry << on << "=4:01000000\n";
    for (const char* off : {"Ambient Sound", "Last A/I Type", "Music", "Overall Combat Results", "Show Intro Video", "Sparse Trees"})
        registry << off << "=4:00000000\n";
    registry << "Music Volume=4:88130000\nVolume=4:88130000\n";
}

// Every command is answered once, by the picture of the shown view (the main map: these runs
// never open the close-up), also the commands still queued when the battle closed; every picture
// is deleted once. Gives the number of awaited commands, and counts the main map's commands by
// name into `commands`.
inline int CheckAnswers(const std::vector<LogLine>& log, std::map<std::string, int>& commands) {
    std::map<std::string, int> awaited, answered, deleted;
    std::map<std::string, int> viewOf;
    for (const LogLine& l : log) {
        if (l.fields.size() < 2) continue;
        const std::string& picture = l.fields[0];
        if (l.kind == "queue" || l.kind == "answer" || l.kind == "delete") viewOf[picture] = std::stoi(l.fields[1]);
        if (l.kind == "queue" && l.fields.size() >= 3 && l.fields[2] == "1") ++awaited[picture];
        if (l.kind == "queue" && l.fields.size() >= 4 && l.fields[1] == "0") ++commands[l.fields[3]];
        if (l.kind == "answer") ++answered[picture];
        if (l.kind == "delete") ++deleted[picture];
    }
    int totalAwaited = 0, totalAnswered = 0;
    for (const auto& [picture, view] : viewOf) {
        EXPECT_EQ(deleted[picture], 1) << "picture " << picture << " of view " << view;
        if (view == 0) {
            EXPECT_EQ(answered[picture], awaited[picture]) << "picture " << picture;
            totalAwaited += awaited[picture];
        } else {
            EXPECT_EQ(answered[picture], 0) << "picture " << picture << " of view " << view;
        }
        totalAnswered += answered[picture];
    }
    EXPECT_EQ(totalAnswered, totalAwaited);
    std::printf("commands the main map's pictures were sent:");
    for (const auto& [name, count] : commands) std::printf(" %s %d", name.c_str(), count);
    std::printf("\n");
    return totalAwaited;
}

// The main map's picture of each hex, from the log's "make" lines.
inline std::map<int, std::string> PicturesByHex(const std::vector<LogLine>& log) {
    std::map<int, std::string> out;
    for (const LogLine& l : log)
        if (l.kind == "make" && l.fields.size() >= 4 && l.fields[1] == "0") out[std::stoi(l.fields[2])] = l.fields[0];
    return out;
}

// Where to click on a unit at time `at`: the middle of its figures' feet on the screen; for a
// unit of two hexes, of the half of its figures on the left, which stand in one of its hexes.
inline bool ClickPoint(const std::vector<LogLine>& log, const std::string& picture, long long at, int& x, int& y) {
    const MapState m = MapAt(log, at, 0);
    std::vector<std::pair<int, int>> feet;
    for (const auto& [sprite, d] : m.figures) {
        if (d.picture != picture || !d.shown || d.view != 0 || d.zoom != m.zoom || d.since < m.zoomedAt) continue;
        feet.emplace_back(d.x + m.dx + d.w / 2, d.y + m.dy + kMapTop + d.h);
    }
    if (feet.empty()) return false;
    std::sort(feet.begin(), feet.end());
    const std::size_t n = feet.size() >= 10 ? feet.size() / 2 : feet.size();
    long sx = 0, sy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sx += feet[i].first;
        sy += feet[i].second;
    }
    x = static_cast<int>(sx / static_cast<long>(n));
    y = static_cast<int>(sy / static_cast<long>(n)) - 6;
    return true;
}

class PicturesOnTheLiveMap : public RealProgram {
protected:
    // Runs `script` headless with the picture log on (pictures.log), and answers the log once the
    // program has ended, having checked that it ended well with nothing on its error output.
    std::vector<LogLine> RunLogged(const std::string& script, int timeoutSeconds) {
        WriteScript(script);
        const int status =
            Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("pictures.log") + "'", timeoutSeconds);
        const std::string err = Read("err.txt");
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(err, "");
        return ReadLog(File("pictures.log"));
    }
};

} // namespace e2e
