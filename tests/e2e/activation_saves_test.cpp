// Every state a battle reaches is saved and comes back as it stood: the real program plays a
// battle headless against the computer, with the movement and combat animations off or on (as the
// Preferences keep them), and the person, who finishes each of his leaders at once, saves the
// battle at every one of his activations (the program's own autosave comes at each of them too).
// With loading, each save is opened again at once from the main menu (Close Battle, Load Game)
// and the battle played on from it. No save may be refused by the writer or by Load Game, and
// every figure the main map showed when the battle was saved must be drawn at the same place, in
// the same state, once it is opened again, and no other (the picture log says what was drawn
// where). Without loading the person saves with Ctrl+S, as most players do.
//
// The cases the suite runs are a part of the whole; `scripts/save-soak` runs the rest (every
// battle, animations off and on, as many turns as asked, several runs at a time) through the same
// cases, named by the VH_SAVE_SOAK_* variables below.
#include "tests/e2e/e2e_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// The demo battles by number: the title the map's caption and the custom scenario list show, and
// its row in that list (sorted by title, each battle followed by its two variants) counted from
// 1st Bull Run's.
struct BattleInfo {
    const char* title;
    const char* name;
    int row;
};
constexpr BattleInfo kBattles[10] = {
    {"1st Bull Run", "FirstBullRun", 0},     {"Antietam", "Antietam", 6},       {"Brandy Station", "BrandyStation", 9},
    {"Gettysburg", "Gettysburg", 24},        {"Wilderness", "Wilderness", 27},  {"Five Forks", "FiveForks", 18},
    {"Cedar Creek", "CedarCreek", 12},       {"Gaines Mill", "GainesMill", 21}, {"2nd Bull Run", "SecondBullRun", 3},
    {"Cedar Mountain", "CedarMountain", 15},
};

struct SoakCase {
    int battle = 3;
    bool animations = false;
    // The turns the person plays (0: up to the end of the battle).
    int turns = 2;
    // Each save opened again at once and the battle played on from it.
    bool loads = true;
    // The side the computer plays, the other is the person's.
    bool computerUnion = false;
    int run = 1;
};

std::string CaseName(const ::testing::TestParamInfo<SoakCase>& info) {
    const SoakCase& c = info.param;
    std::string name = std::string(kBattles[c.battle].name) + (c.animations ? "_AnimationsOn" : "_AnimationsOff") +
                       (c.computerUnion ? "_ComputerUnion" : "_ComputerConfederate") + "_" +
                       (c.turns ? std::to_string(c.turns) + "Turns" : std::string("WholeBattle")) +
                       (c.loads ? "_Loaded" : "_Saved");
    if (c.run > 1) name += "_Run" + std::to_string(c.run);
    return name;
}

void PrintTo(const SoakCase& c, std::ostream* os) { *os << CaseName({c, 0}); }

std::vector<std::string> Words(const char* text, const char* fallback) {
    std::vector<std::string> words;
    std::stringstream ss(text && *text ? text : fallback);
    for (std::string w; std::getline(ss, w, ',');)
        if (!w.empty()) words.push_back(w);
    return words;
}

// The cases: the suite's part unless VH_SAVE_SOAK_BATTLES names battles (0 to 9, or "all"); then
// VH_SAVE_SOAK_ANIMATIONS (off, on: default both), VH_SAVE_SOAK_TURNS (default 8; 0 for the whole
// battle), VH_SAVE_SOAK_LOADS (1 or 0, default 1), VH_SAVE_SOAK_COMPUTER (confederate, union or
// both, default confederate) and VH_SAVE_SOAK_RUNS (copies of each case, default 1).
std::vector<SoakCase> Cases() {
    const char* battles = std::getenv("VH_SAVE_SOAK_BATTLES");
    if (!battles || !*battles) {
        // The suite's part: Gettysburg as a player met the refused autosave (the animations off,
        // the computer's Confederates attacking) and 1st Bull Run with the animations on, the
        // computer's Union attacking from the first activations: a turn each, every save opened again.
        SoakCase gettysburg;
        gettysburg.turns = 1;
        SoakCase bullRun;
        bullRun.battle = 0;
        bullRun.animations = true;
        bullRun.turns = 1;
        bullRun.computerUnion = true;
        return {gettysburg, bullRun};
    }
    std::vector<int> numbers;
    for (const std::string& b : Words(battles, ""))
        if (b == "all")
            for (int n = 0; n < 10; ++n) numbers.push_back(n);
        else if (const int n = std::atoi(b.c_str()); n >= 0 && n <= 9)
            numbers.push_back(n);
    const char* turns = std::getenv("VH_SAVE_SOAK_TURNS");
    const char* loads = std::getenv("VH_SAVE_SOAK_LOADS");
    const char* runs = std::getenv("VH_SAVE_SOAK_RUNS");
    std::vector<SoakCase> cases;
    for (int run = 1; run <= std::max(1, runs && *runs ? std::atoi(runs) : 1); ++run)
        for (int n : numbers)
            for (const std::string& a : Words(std::getenv("VH_SAVE_SOAK_ANIMATIONS"), "off,on"))
                for (const std::string& side : Words(std::getenv("VH_SAVE_SOAK_COMPUTER"), "confederate")) {
                    const std::vector<bool> sides = side == "both" ? std::vector<bool>{false, true}
                                                                   : std::vector<bool>{side == "union"};
                    for (bool union_ : sides) {
                        SoakCase c;
                        c.battle = n;
                        c.animations = a == "on";
                        c.turns = turns && *turns ? std::atoi(turns) : 8;
                        c.loads = !(loads && std::string(loads) == "0");
                        c.computerUnion = union_;
                        c.run = run;
                        cases.push_back(c);
                    }
                }
    return cases;
}

// The while a wait for the person's next activation allows: the computer's leaders in between
// take their time, most of all in a sanitizer build on a loaded machine.
constexpr const char* kActivationMs = "900000";
// Activations the script is written for, per turn: more than any demo battle gives the person.
constexpr int kActivationsPerTurn = 100;
// How long Finish Leader must stay enabled before the person acts: the program enables it as his
// leader is activated, and his flags start up on a later tick, which a loaded machine (or the
// animations' own pace) may hold back past a second.
constexpr const char* kSettleMs = "3000";
// Finish Leader chosen as soon as nothing moves (the step that finds it enabled is followed by the
// choice before the program runs again).
constexpr const char* kFinishLeader = "wait-menu-enabled 224\nmenu 224\n";

// A save's name as typed: S and its number.
std::string Typed(const std::string& name) {
    std::string steps;
    for (char c : name) steps += std::string("key ") + c + "\n";
    return steps;
}

std::string Script(const SoakCase& c) {
    const BattleInfo& b = kBattles[c.battle];
    std::string s = "wait-control 106 \"Start &Battle\" 180000\nclick-control 106\nwait-window \"Choose Scenario\"\n"
                    "click-control 11\nwait-window \"Choose Custom Scenario\"\nclick-list 101 \"1st Bull Run\"\n";
    for (int k = 0; k < b.row; ++k) s += "key DOWN\n";
    s += "click-control 1\nwait-window \"Leader Control\"\n";
    // The first side (the Union in every demo battle) is the person's unless he hands it over.
    if (c.computerUnion) s += "click-control 103\n";
    s += "click-control 1\nwait-window \"Game Options\"\nwait-enabled 1\nclick-control 1\nwait-gone \"Game Options\" 600000\n";
    // Each activation: the person's turn to act waited for (the overview of a new turn and the
    // overall combat results closed on the way), the windows listed, the battle saved; with
    // loading, closed, opened again from the main menu and waited for until the person may act
    // again, the view listed (the moment the map is taken as opened: the file's); then Finish
    // Leader. The end of the battle, or the first turn not to be played, ends the play.
    const std::string next = std::string("wait-menu-anew 224 ") + kActivationMs + " " + kFinishAgainMs + " " + kSettleMs +
                             " close 1 \"OK\" close 1 \"&Close\" stop 102 \"&View Field\" over" +
                             (c.turns ? " stop-caption \"- Turn " + std::to_string(c.turns + 1) + "\" played" : std::string()) + "\n";
    const int activations = (c.turns ? c.turns : 16) * kActivationsPerTurn;
    for (int k = 1; k <= activations; ++k) {
        const std::string n = std::to_string(k), name = "S" + n;
        s += next + "windows before-" + n + ".txt\n";
        if (!c.loads) {
            s += "wait-menu-enabled 226\n";
            s += k == 1 ? "key-down CONTROL\nkey S\nkey-up CONTROL\nwait-window \"Save Game\"\nclick-control 10\n" + Typed(name) +
                              "wait-enabled 1\nclick-control 1\nwait-gone \"Save Game\"\n"
                        : "key-down CONTROL\nkey S\nkey-up CONTROL\n";
            s += kFinishLeader;
            continue;
        }
        s += "wait-menu-enabled 227\nmenu 227\nwait-window \"Save Game\"\nclick-control 10\n" + Typed(name) +
             "wait-enabled 1\nclick-control 1\nwait-gone \"Save Game\"\n"
             "menu 211\nwait-window \"Varnhold\"\nclick-control 1\nwait-control 106 \"Start &Battle\" 180000\n"
             "click-control 101\nwait-window \"Load Game\"\nclick-control 10\n" +
             Typed(name) + "wait-enabled 1\nclick-control 1\nwait-gone \"Load Game\"\n" +
             std::string("wait-menu-anew 224 ") + kActivationMs + " " + kFinishAgainMs + " " + kSettleMs + "\nwindows after-" + n +
             ".txt\n" + kFinishLeader;
    }
    // More activations than the script was written for: a run that did not reach its end.
    s += "windows unfinished.txt\nquit 4\n";
    s += "label played\nwindows played.txt\nquit\n";
    s += "label over\nwindows over.txt\nquit\n";
    return s;
}

// The milliseconds of the system clock at which a file was last written (the picture log's clock).
long long WrittenAt(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// The picture log read whole: a line's time, kind and fields.
struct LogLine {
    long long ms = 0;
    std::string kind;
    std::vector<std::string> f;
};

std::vector<LogLine> ReadLog(std::istream& in) {
    std::vector<LogLine> lines;
    for (std::string text; std::getline(in, text);) {
        std::stringstream ss(text);
        LogLine l;
        ss >> l.ms >> l.kind;
        for (std::string w; ss >> w;) l.f.push_back(w);
        lines.push_back(std::move(l));
    }
    return lines;
}

// A figure (or flag) drawn on the main map: its box in map pixels of the zoom, and its state.
struct Drawn {
    std::string box;  // "x y w h state"
    std::string picture;
    std::size_t line = 0;
};

// What the main map showed at a moment: every figure drawn since the view last changed its zoom
// (which draws every figure in view afresh) and not hidden since, at its last box (a scroll keeps
// the boxes, in map pixels: a short one shifts what is drawn without drawing it again); the view
// ("zoom dx dy": its zoom and where map point (0, 0) falls in the window); when each picture was
// last sent a command; the art each picture was made of.
struct MapShown {
    std::string view;
    int dx = 0, dy = 0;
    std::map<std::string, Drawn> figures;
    std::map<std::string, std::size_t> lastCommand;
    std::map<std::string, std::string> art;
};

MapShown ShownAt(const std::vector<LogLine>& log, long long ms) {
    MapShown m;
    for (std::size_t i = 0; i < log.size() && log[i].ms <= ms; ++i) {
        const LogLine& l = log[i];
        if (l.kind == "make" && l.f.size() >= 4) m.art[l.f[0]] = l.f[3] + " made in hex " + l.f[2];
        if (l.kind == "queue" && !l.f.empty()) m.lastCommand[l.f[0]] = i;
        if (l.kind == "hide" && !l.f.empty()) m.figures.erase(l.f[0]);
        // draw sprite view zoom x y w h dx dy picture state
        if (l.kind != "draw" || l.f.size() < 11 || l.f[1] != "0") continue;
        if (m.view.empty() || m.view.substr(0, m.view.find(' ')) != l.f[2]) m.figures.clear();
        m.view = l.f[2] + " " + l.f[7] + " " + l.f[8];
        m.dx = std::atoi(l.f[7].c_str());
        m.dy = std::atoi(l.f[8].c_str());
        // A musket's ball at rest is drawn blank, two pixels square, and belongs to no picture
        // in the log: where it rests after the last volley shows nothing to anyone.
        if (l.f[9] == "(nil)" && l.f[5] == "2" && l.f[6] == "2") {
            m.figures.erase(l.f[0]);
            continue;
        }
        m.figures[l.f[0]] = {l.f[3] + " " + l.f[4] + " " + l.f[5] + " " + l.f[6] + " " + l.f[10], l.f[9], i};
    }
    return m;
}

// A horse (or chariot) that ran off or fell beside its rider: a picture of no unit, made on the
// fly during a fight. The saved game keeps the units' pictures only, so a battle opened again
// shows no fallen horse; they are counted apart (`companions`), not as a difference.
// Likewise what a regiment dropped when it ran (muskets, knapsacks): a sprite of its picture that
// is none of its figures (drawn with no state). A picture's record keeps its figures, not these.
bool IsCompanion(const std::string& art) {
    for (const char* name : {"Horse ", "Cataphracted_Horse ", "Running_Chariot "})
        if (art.rfind(name, 0) == 0) return true;
    return false;
}

// What differs between the map as saved and as opened again: the figures drawn at a place (and in
// a state) the other did not show. A figure whose picture was sent a command after it was last
// drawn before the save may have left the view without being drawn again (a retreat without
// animation moves it at once): its absence after the load says nothing.
//
// Only what lies wholly inside the map window's client area (width by height) counts: a figure at
// its edge is drawn or not by how its tile was last drawn, and one scrolled out of view keeps its
// last box.
std::vector<std::string> Differences(const MapShown& saved, const MapShown& opened, int width, int height,
                                     std::size_t* companions = nullptr) {
    std::vector<std::string> out;
    if (saved.view != opened.view) {
        out.push_back("the main map was saved at zoom and place " + saved.view + " and came back at " + opened.view);
        return out;
    }
    const auto inside = [&](const std::string& box) {
        int x = 0, y = 0, w = 0, h = 0;
        std::stringstream(box) >> x >> y >> w >> h;
        return x + saved.dx >= 0 && y + saved.dy >= 0 && x + w + saved.dx <= width && y + h + saved.dy <= height;
    };
    std::multimap<std::string, const Drawn*> before, after;
    for (const auto& [sprite, d] : saved.figures)
        if (inside(d.box)) before.emplace(d.box, &d);
    for (const auto& [sprite, d] : opened.figures)
        if (inside(d.box)) after.emplace(d.box, &d);
    auto art = [](const MapShown& m, const std::string& picture) {
        const auto a = m.art.find(picture);
        return a == m.art.end() ? std::string("a flag or ball") : a->second;
    };
    for (auto it = before.begin(); it != before.end();) {
        const std::string box = it->first;
        const std::size_t had = before.count(box), has = after.count(box);
        for (std::size_t k = 0; k < had; ++k, ++it) {
            if (k < has) continue;
            const Drawn& d = *it->second;
            const auto command = saved.lastCommand.find(d.picture);
            if (command != saved.lastCommand.end() && command->second > d.line) continue;
            if (IsCompanion(art(saved, d.picture)) || (d.picture != "(nil)" && d.box.substr(d.box.rfind(' ') + 1) == "-")) {
                if (companions) ++*companions;
                continue;
            }
            out.push_back("drawn when saved, not when opened: " + box + " (" + art(saved, d.picture) + ")");
        }
    }
    for (auto it = after.begin(); it != after.end();) {
        const std::string box = it->first;
        const std::size_t had = before.count(box), has = after.count(box);
        for (std::size_t k = 0; k < has; ++k, ++it)
            if (k >= had) out.push_back("drawn when opened, not when saved: " + box + " (" + art(opened, it->second->picture) + ")");
    }
    return out;
}

// The lines of the error output that tell of a save refused by the writer or by Load Game.
std::vector<std::string> Refusals(const std::string& err) {
    std::vector<std::string> out;
    std::stringstream ss(err);
    for (std::string line; std::getline(ss, line);)
        if (line.find("could not be saved") != std::string::npos || line.find("could not be opened") != std::string::npos)
            out.push_back(line);
    return out;
}

// The comparison itself, on logs of its own: a regiment's two figures and its flag drawn on the
// main map and saved at 200 ms; the battle closed (every figure hidden), opened again and drawn at
// 300 ms, looked at 400 ms. Each case changes what was drawn; the differences found are counted.
TEST(ActivationSavesLog, AFigureDrawnElsewhereMissingAddedOrInAnotherStateIsFoundAndOneThatMayHaveLeftTheViewIsNot) {
    const std::string saved = "100 make P1 0 1106 Confederate_Medium_Infantry\n"
                              "110 draw s1 0 1 10 20 5 5 0 0 P1 0\n"
                              "110 draw s2 0 1 15 20 5 5 0 0 P1 0\n"
                              "110 draw f1 0 1 12 10 3 8 0 0 (nil) -\n";
    const std::string closed = "250 hide s1\n250 hide s2\n250 hide f1\n250 hide b1\n250 hide g9\n250 hide h1\n250 hide r1\n250 hide s3\n250 hide s4\n250 hide s5\n250 hide d1\n250 delete P1 0\n"
                               "260 make P2 0 1106 Confederate_Medium_Infantry\n";
    const std::string opened = "300 draw t1 0 1 10 20 5 5 0 0 P2 0\n"
                               "300 draw t2 0 1 15 20 5 5 0 0 P2 0\n"
                               "300 draw g1 0 1 12 10 3 8 0 0 (nil) -\n";
    struct Case {
        const char* what;
        std::string before, after;
        std::size_t differences;
    };
    const Case cases[] = {
        {"drawn as saved", saved, opened, 0},
        {"a figure drawn a pixel off", saved, "300 draw t1 0 1 10 21 5 5 0 0 P2 0\n300 draw t2 0 1 15 20 5 5 0 0 P2 0\n"
                                               "300 draw g1 0 1 12 10 3 8 0 0 (nil) -\n", 2},
        {"a figure not drawn", saved, "300 draw t1 0 1 10 20 5 5 0 0 P2 0\n300 draw g1 0 1 12 10 3 8 0 0 (nil) -\n", 1},
        {"a figure more", saved, opened + "300 draw t3 0 1 40 20 5 5 0 0 P2 0\n", 1},
        {"a figure fallen", saved, "300 draw t1 0 1 10 20 5 5 0 0 P2 2\n300 draw t2 0 1 15 20 5 5 0 0 P2 0\n"
                                     "300 draw g1 0 1 12 10 3 8 0 0 (nil) -\n", 2},
        {"the flag elsewhere", saved, "300 draw t1 0 1 10 20 5 5 0 0 P2 0\n300 draw t2 0 1 15 20 5 5 0 0 P2 0\n"
                                     "300 draw g1 0 1 52 10 3 8 0 0 (nil) -\n", 2},
        {"the view elsewhere", saved, "300 draw t1 0 1 10 20 5 5 5 0 P2 0\n300 draw t2 0 1 15 20 5 5 5 0 P2 0\n"
                                     "300 draw g1 0 1 12 10 3 8 5 0 (nil) -\n", 1},
        // A retreat without animation took the regiment out of view after it was drawn: no
        // figure of it is drawn again, and none is missed.
        {"sent a command after it was drawn", saved + "150 queue P1 0 1 UnitTeleport\n", "300 draw g1 0 1 12 10 3 8 0 0 (nil) -\n", 0},
        // A short scroll before the save moved what was drawn along without drawing it again (one
        // figure came into view): every figure still counts, at its box.
        {"a short scroll", saved + "130 draw s3 0 1 40 20 5 5 -4 0 P1 0\n",
         "300 draw t1 0 1 10 20 5 5 -4 0 P2 0\n300 draw t2 0 1 15 20 5 5 -4 0 P2 0\n300 draw g1 0 1 12 10 3 8 -4 0 (nil) -\n"
         "300 draw t3 0 1 40 20 5 5 -4 0 P2 0\n", 0},
        // Beyond the window's edge (100 by 100 here), or across it, nothing counts.
        {"outside the window", saved + "120 draw s4 0 1 98 20 5 5 0 0 P1 0\n120 draw s5 0 1 300 20 5 5 0 0 P1 0\n", opened, 0},
        // Zoomed in and back before the save: only what the last view drew counts.
        {"an earlier view", "90 draw s9 0 0 99 99 5 5 -1040 -512 P1 0\n" + saved, opened, 0},
        // A ball at rest is blank: where it lies after a volley shows nothing.
        {"a ball at rest elsewhere", saved + "120 draw b1 0 1 30 30 2 2 0 0 (nil) -\n",
         opened + "300 draw b2 0 1 70 30 2 2 0 0 (nil) -\n", 0},
        // A flag (of no picture in the log) is seen where it stands.
        {"a flag elsewhere", saved + "120 draw g9 0 1 30 30 19 38 0 0 (nil) -\n",
         opened + "300 draw h9 0 1 31 30 19 38 0 0 (nil) -\n", 2},
        // A horse that fell beside its rider is no unit's picture, and no save keeps it.
        {"a fallen horse", saved + "105 make H1 0 1107 Horse\n120 draw h1 0 1 50 50 18 15 0 0 H1 2\n", opened, 0},
        // What a routed regiment dropped is a sprite of its picture and none of its figures.
        {"a dropped musket", saved + "120 draw d1 0 1 60 60 8 4 0 0 P1 -\n", opened, 0},
        {"a unit's fallen rider", saved + "105 make R1 0 1107 Union_Cavalry\n120 draw r1 0 1 50 50 18 15 0 0 R1 2\n", opened, 1},
        // The combat view's figures are not the main map's.
        {"the combat view", saved + "120 draw c1 1 0 7 7 5 5 0 0 P1 0\n", opened, 0},
    };
    for (const Case& c : cases) {
        std::stringstream text(c.before + closed + c.after);
        const std::vector<LogLine> log = ReadLog(text);
        const std::vector<std::string> found = Differences(ShownAt(log, 200), ShownAt(log, 400), 100, 100);
        std::string told;
        for (const std::string& d : found) told += d + "\n";
        EXPECT_EQ(found.size(), c.differences) << c.what << ":\n" << told;
    }
}

class ActivationSaves : public RealProgram, public ::testing::WithParamInterface<SoakCase> {
protected:
    // When the save of that name (as Load Game lists it, in any case) was written; -1 for none.
    long long SaveWrittenAt(const std::string& name) const {
        std::error_code ec;
        for (fs::directory_iterator it(File("home/saves"), ec), end; !ec && it != end; it.increment(ec))
            if (Lower(it->path().filename().string()) == name + ".vh") return WrittenAt(it->path().string());
        return -1;
    }
};

TEST_P(ActivationSaves, EverySaveIsTakenAndOpensWithEveryFigureWhereItStood) {
    const SoakCase& c = GetParam();
    WriteFirstStartPreferences(File("home"), c.animations);
    WriteScript(Script(c));
    // Room for every turn on a loaded machine, a sanitizer build's too.
    const int bound = 600 + (c.turns ? c.turns : 16) * (c.loads ? 1500 : 900);
    const int status = Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("pictures.log") + "'", bound);
    const std::string err = Read("err.txt");
    const std::vector<std::string> refused = Refusals(err);
    for (const std::string& line : refused) ADD_FAILURE() << "refused: " << line;
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err.find("input script:"), std::string::npos) << err;
    const bool ended = fs::exists(File("played.txt")) || fs::exists(File("over.txt"));
    EXPECT_TRUE(ended) << "the battle played its turns (or to its end)";

    int saves = 0;
    while (fs::exists(File("before-" + std::to_string(saves + 1) + ".txt"))) ++saves;
    EXPECT_GT(saves, 0) << "the person saved at his activations";
    std::printf("%s: %d activations of the person saved%s\n", CaseName({c, 0}).c_str(), saves,
                c.loads ? " and opened again" : "");
    std::printf("%s: %zu refused\n", CaseName({c, 0}).c_str(), refused.size());
    if (!c.loads) return;

    // Each save opened again: the map as it came back against the map as it was saved.
    std::ifstream in(File("pictures.log"));
    const std::vector<LogLine> log = ReadLog(in);
    ASSERT_FALSE(log.empty()) << "the picture log was written";
    int opened = 0;
    std::size_t compared = 0, companions = 0;
    for (int k = 1; k <= saves; ++k) {
        const std::string n = std::to_string(k);
        // The map as it was when the save was written (its file's moment), and as it showed once
        // the person could act again in the battle opened from it.
        const long long savedAt = SaveWrittenAt("s" + n), openedAt = WrittenAt(File("after-" + n + ".txt"));
        if (openedAt < 0 || savedAt < 0) {
            // The play ended (or failed) before this save was opened: failures are told above.
            EXPECT_EQ(k, saves) << "save S" << k << " was opened again";
            continue;
        }
        ++opened;
        const MapShown saved = ShownAt(log, savedAt), back = ShownAt(log, openedAt);
        EXPECT_FALSE(back.figures.empty()) << "save S" << k << " drew figures";
        compared += saved.figures.size();
        int width = 0, height = 0;
        for (const ShownWindow& w : ReadWindows(File("after-" + n + ".txt")))
            if (w.text == "Landscape View") {
                width = w.right - w.left;
                height = w.bottom - w.top;
            }
        EXPECT_GT(width, 0) << "save S" << k << " opened its map";
        for (const std::string& d : Differences(saved, back, width, height, &companions)) ADD_FAILURE() << "save S" << k << ": " << d;
    }
    EXPECT_GT(opened, 0);
    std::printf("%s: %d saves opened again, %zu figures drawn as saved compared, %zu fallen or running horses and dropped pieces not brought back\n",
                CaseName({c, 0}).c_str(), opened, compared, companions);
}

INSTANTIATE_TEST_SUITE_P(Battles, ActivationSaves, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
} // namespace e2e
