// The person's own orders on the live map: the pictures of the units the script orders by mouse
// and menu, in a battle of the test's own, checked against the picture log and the screenshots.
#include "tests/e2e/live_map_fixture.h"

namespace e2e {
namespace {

// The person's own orders, given with the mouse and the menu in a battle of the test's own: the
// data generator makes Brandy Station's scenario anew from a source in which the Union's commander
// leads a few units side by side and the Confederate one has no commands, so that every
// activation is the Union commander's and nothing moves unless the script orders it. Two of his
// units have a troop quality of 1: a second order in the same turn costs a morale hit, which breaks
// them, so the battle's own random draws decide neither the rout nor the elimination.
const std::string kOrdersBattle =
    BrandyStationOfItsOwn("The Union commander drills his regiments by the ford.", R"(side union
facing nw
defaults cavalry tq 6 weapon breechcarbine
defaults infantry tq 6 weapon riflemusket
defaults artillery tq 7 weapon rifled
group Cavalry_Corps leader "Gen. Laurence Parrish" commands 9 range 8 rating 1 at 2818
  cavalry "8th New York Cavalry" men 450 at 2816 move 12
  artillery "Horse Battery E" guns 4 at 2820 limbered move 12
  infantry "3rd Wisconsin" men 400 tq 7 at 2717 column move 12
  infantry "86th and 124th New York" men 800 tq 7 at 2620 twohex line move 12
  wagon "Corps Ammunition Train" wagons 1 tq 1 at 2917
  infantry "2nd and 33rd Massachusetts" men 500 tq 1 at 2821
  infantry "27th Indiana" men 500 tq 1 at 2914
  infantry "20th Maine" men 450 tq 7 at 2418 line move 12
end

side confederate
facing se
defaults cavalry tq 7 weapon carbine
group Cavalry_Division leader "Gen. Lucas Kilbride" commands 0 range 9 rating 3 at 0905
  cavalry "6th Virginia Cavalry" men 500 at 0906
  wagon "Division Ammunition Train" wagons 1 tq 9 at 2416
end
)");

// Where each unit of the battle above stands. The Union regiment that fires has the Confederate
// wagon two hexes due north: facing north-west, that is the right-hand side of its front. A wagon
// neither returns fire nor fires at a unit that moves, so the regiment's own orders are all the map
// does there.
constexpr int kCavalryHex = 2816, kBatteryHex = 2820, kColumnHex = 2717, kTwoHexHex = 2620, kWagonHex = 2917,
              kEdgeHex = 2821, kRoutHex = 2914, kFiringHex = 2418, kTargetHex = 2416;
// Where the firing regiment marches to before that march is undone: the next hex on its left front.
constexpr int kMarchHex = 2317;
// Where the battery drives once it has unlimbered and limbered again: the next hex on its right
// front.
constexpr int kBatteryMoveHex = 2819;
// The two-hex regiment, facing north-west, stands in its own hex and the one on its right hand.
constexpr int kTwoHexFlankHex = 2719;

class PersonsOrdersOnTheLiveMap : public PicturesOnTheLiveMap {
protected:
    // Makes the battle's scenario with the generator, in place of Brandy Station's.
    void MakeOrdersBattle(const std::string& source = kOrdersBattle) { RemakeBattle("brandys.txt", source, "brandys"); }

    // A screenshot at each zoom in turn, from the full one the view has to the smallest (TAG-Z.png
    // for zoom Z, added to `shots`), each once the figures have been drawn at it.
    static std::string ShotsAtEveryZoom(const std::string& tag, std::vector<std::string>& shots) {
        std::string s;
        for (const auto& [item, zoom] : {std::pair<int, int>{0, 0}, {217, 1}, {216, 2}}) {
            shots.push_back(tag + "-" + std::to_string(zoom) + ".png");
            if (item) s += "menu " + std::to_string(item) + "\n";
            s += "pause 3000\nscreenshot " + shots.back() + "\npause 1500\n";
        }
        return s;
    }

    // The battle opened with both sides the person's, the commentary shown, at the full zoom,
    // centred on the active leader (the Union commander: the other side has no commands).
    static std::string Opening() {
        return BattleOpening().BothSidesThePersons().ShowingCommentary().ZoomedInOnTheLeader().Script();
    }
};

// The screen (or a zoom's map pixels) is an affine image of the map's plane near the units: a
// least-squares fit of points of units of one hex against their hexes' map points (column × 2,
// row × 4, odd columns 2 lower) places any hex among them.
struct HexFit {
    bool ok = false;
    std::array<double, 3> cx{}, cy{};
    std::pair<double, double> At(int h) const {
        const double px = 2.0 * (h / 100), py = 4.0 * (h % 100) + 2.0 * ((h / 100) % 2);
        return {cx[0] + cx[1] * px + cx[2] * py, cy[0] + cy[1] * px + cy[2] * py};
    }
    // The largest distance of a given point from the fit.
    double Worst(const std::map<int, std::pair<double, double>>& points) const {
        double worst = 0;
        for (const auto& [h, point] : points) {
            const auto [fx, fy] = At(h);
            worst = std::max(worst, std::hypot(fx - point.first, fy - point.second));
        }
        return worst;
    }
};

HexFit FitHexes(const std::map<int, std::pair<double, double>>& points) {
    HexFit fit;
    if (points.size() < 4) return fit;
    // The normal equations of a + b·px + c·py, for x and y at once.
    double m[3][3] = {}, rx[3] = {}, ry[3] = {};
    for (const auto& [h, point] : points) {
        const double px = 2.0 * (h / 100), py = 4.0 * (h % 100) + 2.0 * ((h / 100) % 2);
        const double v[3] = {1, px, py};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += v[i] * v[j];
            rx[i] += v[i] * point.first;
            ry[i] += v[i] * point.second;
        }
    }
    const auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    if (std::abs(d) < 1e-9) return fit;
    const auto solve = [&](const double r[3]) {
        std::array<double, 3> out{};
        for (int k = 0; k < 3; ++k) {
            double a[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) a[i][j] = j == k ? r[i] : m[i][j];
            out[static_cast<std::size_t>(k)] = det(a) / d;
        }
        return out;
    };
    fit.cx = solve(rx);
    fit.cy = solve(ry);
    fit.ok = true;
    return fit;
}

// Where to click on an empty hex, from the click points of units of one hex. Gives the largest
// distance of a unit's own click point from the fit, in pixels, or -1 when fewer than four units
// are known.
double HexClickPoint(const std::map<int, std::pair<int, int>>& clicked, int hex, int& x, int& y) {
    std::map<int, std::pair<double, double>> points;
    for (const auto& [h, point] : clicked) points[h] = {point.first, point.second};
    const HexFit fit = FitHexes(points);
    if (!fit.ok) return -1;
    const auto [fx, fy] = fit.At(hex);
    x = static_cast<int>(std::lround(fx));
    y = static_cast<int>(std::lround(fy));
    return fit.Worst(points);
}

// Where a two-hex unit's figures stand at time `at`, at the main map's zoom then, against where
// its two hexes lie: the hexes are placed by a fit of the feet of the one-hex units given (each
// unit's figures averaged), the figures split into the half nearer each hex. Distances in map
// pixels of the zoom; `spacing` is the distance between the two hexes' points.
struct TwoHexStand {
    int zoom = -1;
    int figures = 0;
    double spacing = 0;
    double offFirst = 0, offSecond = 0;  // each half's centre from its hex's point
    int nearFirst = 0, nearSecond = 0;   // the hex whose point is nearest each half's centre
};

TwoHexStand StandOfTwoHexUnit(const std::vector<LogLine>& log, long long at, const std::string& picture, int first,
                              int second, const std::map<int, std::string>& oneHexUnits) {
    TwoHexStand out;
    const MapState m = MapAt(log, at, 0);
    out.zoom = m.zoom;
    const auto feet = [&](const std::string& who) {
        std::vector<std::pair<double, double>> f;
        for (const auto& [sprite, d] : m.figures)
            if (d.picture == who && d.shown && d.view == 0 && d.zoom == m.zoom && d.since >= m.zoomedAt)
                f.emplace_back(d.x + d.w / 2.0, d.y + d.h);
        return f;
    };
    std::map<int, std::pair<double, double>> centres;
    for (const auto& [hex, who] : oneHexUnits) {
        const auto f = feet(who);
        if (f.empty()) continue;
        double sx = 0, sy = 0;
        for (const auto& [x, y] : f) sx += x, sy += y;
        centres[hex] = {sx / static_cast<double>(f.size()), sy / static_cast<double>(f.size())};
    }
    const HexFit fit = FitHexes(centres);
    const auto f = feet(picture);
    out.figures = static_cast<int>(f.size());
    if (!fit.ok || f.size() < 2) return out;
    const auto [ax, ay] = fit.At(first);
    const auto [bx, by] = fit.At(second);
    out.spacing = std::hypot(bx - ax, by - ay);
    // Ordered along the line from the first hex to the second, the nearer half stands in the first.
    std::vector<std::pair<double, std::pair<double, double>>> along;
    for (const auto& p : f) along.push_back({(p.first - ax) * (bx - ax) + (p.second - ay) * (by - ay), p});
    std::sort(along.begin(), along.end());
    const std::size_t half = along.size() / 2;
    const auto centre = [&](std::size_t from, std::size_t to) {
        double sx = 0, sy = 0;
        for (std::size_t i = from; i < to; ++i) sx += along[i].second.first, sy += along[i].second.second;
        return std::pair<double, double>(sx / static_cast<double>(to - from), sy / static_cast<double>(to - from));
    };
    const auto [fx, fy] = centre(0, half);
    const auto [gx, gy] = centre(half, along.size());
    out.offFirst = std::hypot(fx - ax, fy - ay);
    out.offSecond = std::hypot(gx - bx, gy - by);
    // Among the two hexes and every neighbour of theirs.
    std::set<int> around = {first, second};
    for (int h : {first, second}) {
        const int odd = (h / 100) % 2;
        for (int n : {h - 1, h + 1, h - 100 - 1 + odd, h - 100 + odd, h + 100 - 1 + odd, h + 100 + odd}) around.insert(n);
    }
    const auto nearest = [&](double x, double y) {
        int best = 0;
        double bestDistance = 1e18;
        for (int h : around) {
            const auto [hx, hy] = fit.At(h);
            if (const double dist = std::hypot(x - hx, y - hy); dist < bestDistance) best = h, bestDistance = dist;
        }
        return best;
    };
    out.nearFirst = nearest(fx, fy);
    out.nearSecond = nearest(gx, gy);
    return out;
}

// The box each figure of a picture stands in on the main map at time `at`, at the zoom shown then.
std::map<std::string, std::array<int, 4>> FigureBoxes(const std::vector<LogLine>& log, const std::string& picture, long long at) {
    const MapState m = MapAt(log, at, 0);
    std::map<std::string, std::array<int, 4>> out;
    for (const auto& [sprite, d] : m.figures)
        if (d.picture == picture && d.shown && d.view == 0 && d.zoom == m.zoom) out[sprite] = {d.x, d.y, d.w, d.h};
    return out;
}

// The names of the commands each main-map picture was sent after `from`.
std::map<std::string, std::vector<std::string>> CommandsByPicture(const std::vector<LogLine>& log, long long from = 0) {
    std::map<std::string, std::vector<std::string>> out;
    for (const LogLine& l : log)
        if (l.kind == "queue" && l.fields.size() >= 4 && l.fields[1] == "0" && l.ms >= from) out[l.fields[0]].push_back(l.fields[3]);
    return out;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(PersonsOrdersOnTheLiveMap, EachOrderReachesItsUnitsPictureOnceAndItsFiguresShowAtEveryZoom) {
    MakeOrdersBattle();
    if (HasFatalFailure()) return;
    WritePreferences(File("home/registry.txt"));

    // A first run shows where the units stand on the screen once the view is centred on the
    // leader; the second opens the battle the same way, so that they stand there again.
    WriteScript(Opening() + "screenshot survey.png\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("survey.log") + "'", 300), 0)
        << Read("err.txt");
    ASSERT_EQ(Read("err.txt"), "");
    const std::vector<LogLine> survey = ReadLog(File("survey.log"));
    const std::map<int, std::string> surveyed = PicturesByHex(survey);
    const long long surveyedAt = WrittenAt(File("survey.png"));
    std::map<int, std::pair<int, int>> at;
    for (int hex : {kCavalryHex, kBatteryHex, kColumnHex, kTwoHexHex, kWagonHex, kEdgeHex, kRoutHex, kFiringHex, kTargetHex}) {
        const auto p = surveyed.find(hex);
        ASSERT_NE(p, surveyed.end()) << "no picture at hex " << hex;
        int x = 0, y = 0;
        ASSERT_TRUE(ClickPoint(survey, p->second, surveyedAt, x, y)) << "hex " << hex << " not in view";
        at[hex] = {x, y};
        std::printf("hex %d: picture %s, clicked at %d,%d\n", hex, p->second.c_str(), x, y);
    }
    {
        std::map<int, std::pair<int, int>> oneHex = at;
        oneHex.erase(kTwoHexHex);
        int x = 0, y = 0;
        const double off = HexClickPoint(oneHex, kMarchHex, x, y);
        std::printf("hex %d: clicked at %d,%d (the units lie up to %.1f pixels off the fit)\n", kMarchHex, x, y, off);
        // A hex at the full zoom is far wider than this: the click lands in the hex meant.
        ASSERT_GE(off, 0);
        ASSERT_LT(off, 16);
        at[kMarchHex] = {x, y};
        ASSERT_GE(HexClickPoint(oneHex, kBatteryMoveHex, x, y), 0);
        at[kBatteryMoveHex] = {x, y};
    }

    const auto click = [&at](int hex) {
        return "click " + std::to_string(at[hex].first) + " " + std::to_string(at[hex].second) + "\npause 2000\n";
    };
    const auto order = [](int item, int wait) {
        return "wait-menu-enabled " + std::to_string(item) + " 20000\nmenu " + std::to_string(item) + "\npause " +
               std::to_string(wait) + "\n";
    };
    // Photographs of the view at the full zoom the clicks were worked out at, then at the middle and
    // the smallest (a zoom out keeps what was in view; centring on the leader after it would scroll
    // the figures without drawing them again, and the log would not know where they are); then
    // back to the full zoom, centred on the leader again.
    std::vector<std::string> shots;
    const auto photograph = [&shots](const std::string& tag) {
        return ShotsAtEveryZoom(tag, shots) + "menu 218\npause 500\nmenu 209\npause 2000\n";
    };
    // The first activation: the cavalry dismounts and mounts, the battery unlimbers, limbers and moves a hex,
    // the one-hex regiment forms line, column and line again, the two-hex one forms column and
    // line, faces about and has the about face undone, then forms column the other way and line,
    // and has that line undone; the wagon (clockwise: broadside to the view, where the smallest zoom
    // still shows enough of it to tell its wreck from it) and the two regiments of troop quality 1
    // turn once; the
    // regiment by the Confederate wagon turns and has the turn undone, marches a hex and has the
    // march undone, and fires at the wagon, to the right of its front, with the mouse.
    std::string script = Opening() + click(kCavalryHex) + order(193, 3000) + order(193, 3000) + click(kBatteryHex) +
                         order(194, 4000) + order(194, 4000) + click(kBatteryMoveHex) + "pause 3000\n" + click(kColumnHex) + order(195, 3000) + order(196, 3000) +
                         order(195, 3000) + click(kTwoHexHex) + order(195, 3000) + order(196, 3000) + order(235, 4000) +
                         order(255, 3000) + order(196, 3000) + order(195, 3000) + order(255, 3000) + click(kWagonHex) +
                         order(221, 2000) + click(kEdgeHex) + order(220, 2000) + click(kRoutHex) + order(220, 2000) +
                         click(kFiringHex) + order(220, 3000) + order(255, 3000) + click(kMarchHex) + "pause 3000\n" +
                         order(255, 3000) + order(219, 1000) + click(kTargetHex) + "pause 5000\n" + photograph("a");
    // The second activation of the same turn: each of the three ordered again takes a morale hit
    // and breaks: the wagon is eliminated where it stands, the regiment on the map's edge routs off
    // it, the other routs.
    script += "menu 224\npause 3000\nwait-menu-enabled 209 60000\nmenu 209\npause 3000\nscreenshot second.png\n" +
              click(kWagonHex) + order(220, 4000) + click(kEdgeHex) + order(220, 6000) + click(kRoutHex) + order(220, 6000) +
              photograph("b");
    script += CloseBattleAndExit();
    const std::vector<LogLine> log = RunLogged(script, 600);
    ASSERT_FALSE(log.empty());
    std::map<std::string, int> commands;
    CheckAnswers(log, commands);
    const std::map<int, std::string> pictures = PicturesByHex(log);
    std::map<int, std::string> of;
    for (int hex : {kCavalryHex, kBatteryHex, kColumnHex, kTwoHexHex, kWagonHex, kEdgeHex, kRoutHex, kFiringHex, kTargetHex}) {
        const auto p = pictures.find(hex);
        ASSERT_NE(p, pictures.end()) << "no picture at hex " << hex;
        of[hex] = p->second;
    }
    const auto sent = CommandsByPicture(log);
    for (const auto& [hex, picture] : of) {
        std::printf("hex %d (%s):", hex, picture.c_str());
        const auto s = sent.find(picture);
        if (s != sent.end())
            for (const std::string& name : s->second) std::printf(" %s", name.c_str());
        std::printf("\n");
    }
    const auto got = [&](int hex) {
        const auto s = sent.find(of[hex]);
        return s == sent.end() ? std::vector<std::string>() : s->second;
    };
    // Each order reached the picture of the unit it was given to.
    EXPECT_TRUE(Has(got(kCavalryHex), "CavalryDismount"));
    EXPECT_TRUE(Has(got(kCavalryHex), "CavalryMount"));
    EXPECT_TRUE(Has(got(kBatteryHex), "UnlimberArtilleryNA"));
    EXPECT_TRUE(Has(got(kBatteryHex), "LimberArtilleryNA"));
    // A battery the person unlimbered moves once he has limbered it again.
    {
        const std::vector<std::string> battery = got(kBatteryHex);
        const auto limbered = std::find(battery.begin(), battery.end(), "LimberArtilleryNA");
        EXPECT_NE(std::find(limbered, battery.end(), "28"), battery.end()) << "the battery's march after it limbered";
    }
    EXPECT_TRUE(Has(got(kColumnHex), "LineFormation"));
    EXPECT_TRUE(Has(got(kColumnHex), "ColumnFormation"));
    // The drill of the two-hex regiment, in the order given: column to the left, line, the about
    // face and its undo (the figures turned about in their hexes, then moved back), column to the right,
    // line, and the undo of that line, which faces the column right again.
    const auto only = [](const std::vector<std::string>& names, const std::set<std::string>& kept) {
        std::vector<std::string> out;
        for (const std::string& n : names)
            if (kept.count(n)) out.push_back(n);
        return out;
    };
    EXPECT_EQ(only(got(kTwoHexHex), {"LeftFaceSprites", "RightFaceSprites", "CenterFaceSprites", "AboutFace", "AboutFaceNA", "UnitTeleport"}),
              (std::vector<std::string>{"LeftFaceSprites", "CenterFaceSprites", "AboutFace", "AboutFaceNA", "UnitTeleport",
                                        "RightFaceSprites", "CenterFaceSprites", "RightFaceSprites"}));
    // The regiment by the wagon: the turn (31) and its undo, the march (28) and its undo, the volley.
    EXPECT_EQ(only(got(kFiringHex), {"31", "ChangeFacingNA", "28", "UnitTeleport", "AboutFaceNA", "MissileFire"}),
              (std::vector<std::string>{"31", "ChangeFacingNA", "28", "UnitTeleport", "MissileFire"}));
    EXPECT_TRUE(Has(got(kWagonHex), "UnitEliminated"));
    EXPECT_FALSE(Has(got(kRoutHex), "UnitEliminated"));

    // An undone order puts the figures back as they stood before it: the log has them in the same
    // boxes once the undo has played (just before the next order came) as just before the order.
    {
        std::map<std::string, std::vector<long long>> when;
        for (const LogLine& l : log)
            if (l.kind == "queue" && l.fields.size() >= 4 && l.fields[0] == of[kFiringHex]) when[l.fields[3]].push_back(l.ms);
        ASSERT_EQ(when["31"].size(), 1u);
        ASSERT_EQ(when["28"].size(), 1u);
        ASSERT_EQ(when["MissileFire"].size(), 1u);
        const auto before = [&](long long t) { return FigureBoxes(log, of[kFiringHex], t - 1); };
        std::printf("the regiment by the wagon: %zu figures before its turn\n", before(when["31"][0]).size());
        EXPECT_GE(before(when["31"][0]).size(), 4u);
        EXPECT_EQ(before(when["28"][0]), before(when["31"][0])) << "the undone turn";
        EXPECT_EQ(before(when["MissileFire"][0]), before(when["28"][0])) << "the undone march";
        // Between them the figures did stand elsewhere: the turn and the march were played.
        long long turnedAt = 0, marchedAt = 0;
        for (const LogLine& l : log)
            if (l.kind == "queue" && l.fields.size() >= 4 && l.fields[0] == of[kFiringHex]) {
                if (l.fields[3] == "ChangeFacingNA") turnedAt = l.ms;
                if (l.fields[3] == "UnitTeleport") marchedAt = l.ms;
            }
        EXPECT_NE(before(turnedAt), before(when["31"][0])) << "the turn";
        EXPECT_NE(before(marchedAt), before(when["28"][0])) << "the march";
        // The volley: the figures take their firing frames and the balls fly.
        int figureDraws = 0, ballDraws = 0;
        const std::set<std::string> figures = [&] {
            std::set<std::string> out;
            for (const LogLine& l : log)
                if (l.kind == "draw" && l.fields.size() >= 10 && l.fields[9] == of[kFiringHex]) out.insert(l.fields[0]);
            return out;
        }();
        for (const LogLine& l : log) {
            if (l.kind != "draw" || l.ms < when["MissileFire"][0] || l.ms > when["MissileFire"][0] + 5000 || l.fields.size() < 10) continue;
            if (figures.count(l.fields[0])) ++figureDraws;
            else if (l.fields[9] == "(nil)") ++ballDraws;
        }
        std::printf("the volley: %d draws of the regiment's figures, %d of balls\n", figureDraws, ballDraws);
        EXPECT_GE(figureDraws, 10);
        EXPECT_GE(ballDraws, 8);
    }
    EXPECT_FALSE(Has(got(kRoutHex), "TerminalRout"));
    // A broken unit turns toward its retreat edge before it runs, and a rout off the map ends in
    // the elimination: the log has the commands in the order they came in (the march is 28, the
    // turn 31).
    const auto behind = [](const std::vector<std::string>& names, const std::string& from) {
        const auto first = std::find(names.begin(), names.end(), from);
        return first == names.end() ? std::vector<std::string>() : std::vector<std::string>(first + 1, names.end());
    };
    EXPECT_EQ(behind(got(kRoutHex), "CohesionHit"), (std::vector<std::string>{"31", "28"}));
    EXPECT_EQ(behind(got(kEdgeHex), "CohesionHit"), (std::vector<std::string>{"31", "TerminalRout", "UnitEliminated"}));

    // The figures of the ordered units, and of the routed one where it ran to, show where the log
    // has them at every zoom, after each activation.
    const std::set<std::string> ordered = {of[kCavalryHex], of[kBatteryHex], of[kColumnHex], of[kTwoHexHex], of[kFiringHex],
                                           of[kTargetHex]};
    const std::set<std::string> routed = {of[kRoutHex]};
    std::set<int> zooms, routedZooms, twoHexZooms;
    // The units of one hex where they stand in the photographs after the first activation (the
    // battery on the hex it drove to).
    std::map<int, std::string> oneHex;
    for (int hex : {kCavalryHex, kColumnHex, kWagonHex, kEdgeHex, kRoutHex, kFiringHex, kTargetHex}) oneHex[hex] = of[hex];
    oneHex[kBatteryMoveHex] = of[kBatteryHex];
    for (const std::string& shot : shots) {
        SCOPED_TRACE(shot);
        const long long when = WrittenAt(File(shot));
        const platform::ScreenImage img = Screenshot(shot);
        ASSERT_GE(img.height, kMapBottom);
        const ShotCheck all = Examine(log, img, when);
        const ShotCheck c = Examine(log, img, when, &ordered);
        const ShotCheck r = Examine(log, img, when, &routed);
        std::printf("%s zoom %d: %d of %d figures of the ordered units found, %d of %d of the routed one, %d of %d empty places\n",
                    shot.c_str(), c.zoom, c.found, c.checked, r.found, r.checked, all.controlFound, all.controls);
        EXPECT_LE(all.controlFound * 4, all.controls) << all.controlFound << " of " << all.controls;
        if (c.checked > 0) {
            zooms.insert(c.zoom);
            EXPECT_GE(c.found * 10, c.checked * 9) << c.found << " of " << c.checked << ", not:" << c.missed;
        }
        // After its left, centre and right faces and the about face (undone), the two-hex regiment
        // stands in its own hex and the one on its right hand, at every zoom: half its figures
        // in each.
        if (shot[0] == 'a') {
            const TwoHexStand t = StandOfTwoHexUnit(log, when, of[kTwoHexHex], kTwoHexHex, kTwoHexFlankHex, oneHex);
            std::printf("%s zoom %d: the two-hex regiment's %d figures, halves %.1f and %.1f from their hexes %d apart, "
                        "nearest hexes %d and %d\n",
                        shot.c_str(), t.zoom, t.figures, t.offFirst, t.offSecond, static_cast<int>(t.spacing), t.nearFirst,
                        t.nearSecond);
            EXPECT_EQ(t.figures, 20);
            EXPECT_EQ(t.nearFirst, kTwoHexHex);
            EXPECT_EQ(t.nearSecond, kTwoHexFlankHex);
            twoHexZooms.insert(t.zoom);
        }
        if (shot[0] == 'b' && r.checked > 0) {
            routedZooms.insert(r.zoom);
            EXPECT_GE(r.found * 4, r.checked * 3) << r.found << " of " << r.checked << ", not:" << r.missed;
        }
    }
    EXPECT_EQ(zooms, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(routedZooms, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(twoHexZooms, (std::set<int>{0, 1, 2}));

    // The eliminated units no longer stand on the map at any zoom. The wagon falls where it stands:
    // against the photograph of the same zoom before, most of what it showed has changed. The
    // regiment on the edge routs off the map: where its figures stood before, the ground shows.
    std::map<std::string, long long> eliminatedAt;
    for (const LogLine& l : log)
        if (l.kind == "queue" && l.fields.size() >= 4 && l.fields[1] == "0" && l.fields[3] == "UnitEliminated")
            eliminatedAt.emplace(l.fields[0], l.ms);
    ASSERT_TRUE(eliminatedAt.count(of[kWagonHex]));
    ASSERT_TRUE(eliminatedAt.count(of[kEdgeHex]));
    EXPECT_TRUE(Has(got(kEdgeHex), "TerminalRout"));
    for (int zoom : {0, 1, 2}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        const std::string before = "a-" + std::to_string(zoom) + ".png", after = "b-" + std::to_string(zoom) + ".png";
        const long long beforeAt = WrittenAt(File(before)), afterAt = WrittenAt(File(after));
        const platform::ScreenImage was = Screenshot(before), now = Screenshot(after);
        const Gone wagon = StandingFiguresGone(log, of[kWagonHex], was, beforeAt, now, afterAt);
        const Bare edge = PlacesShowTheGround(log, of[kEdgeHex], beforeAt, now, afterAt);
        std::printf("zoom %d: the wagon: %d figure, %zu pixels standing before, %zu changed; the regiment off the edge: %d "
                    "figures, %zu pixels where they stood, %zu not the ground's\n",
                    zoom, wagon.figures, wagon.standing, wagon.changed, edge.figures, edge.pixels, edge.notGround);
        EXPECT_EQ(wagon.figures, 1);
        EXPECT_GE(wagon.standing, 10u);
        EXPECT_GE(wagon.changed * 4, wagon.standing * 3);
        EXPECT_GE(edge.figures, 4);
        EXPECT_GE(edge.pixels, 100u);
        EXPECT_LE(edge.notGround * 10, edge.pixels);
    }
}


// A unit that comes onto the map during the battle: its picture, made hidden with the others at
// the start, is sent "UnitInserted" on the turn it arrives, and its figures show where the log has
// them at every zoom. The Union commander has one command, so each turn is one activation, ended
// with Finish Leader (and the Game Overview of its end with OK) until the turn the regiment has
// arrived by.
const std::string kArrivalBattle =
    BrandyStationOfItsOwn("A regiment comes up to the ford.", R"(side union
facing nw
defaults infantry tq 6 weapon riflemusket
group Cavalry_Corps leader "Gen. Laurence Parrish" commands 1 range 8 rating 1 at 2818
  infantry "3rd Wisconsin" men 400 tq 7 at 2820
  infantry "7th Ohio" men 450 tq 7 at 2816 arrive 3
end

side confederate
facing se
defaults cavalry tq 7 weapon carbine
group Cavalry_Division leader "Gen. Lucas Kilbride" commands 0 range 9 rating 3 at 0905
  cavalry "6th Virginia Cavalry" men 500 at 0906
end
)");

TEST_F(PersonsOrdersOnTheLiveMap, AUnitThatArrivesIsPutOnTheMapAndShowsAtEveryZoom) {
    MakeOrdersBattle(kArrivalBattle);
    if (HasFatalFailure()) return;
    WritePreferences(File("home/registry.txt"));
    std::string script = Opening();
    for (int turn = 2; turn <= 7; ++turn)
        script += "menu 224\nwait-window \"Game Overview\" 120000\nclick-control 1\nwait-gone \"Game Overview\"\n"
                  "wait-window \"Brandy Station - Turn " + std::to_string(turn) +
                  "\" 120000\nwait-menu-enabled 209 120000\nmenu 209\npause 2000\n";
    std::vector<std::string> shots;
    script += ShotsAtEveryZoom("arrived", shots) + CloseBattleAndExit();
    const std::vector<LogLine> log = RunLogged(script, 300);
    ASSERT_FALSE(log.empty());
    std::map<std::string, int> commands;
    CheckAnswers(log, commands);
    std::set<std::string> inserted;
    for (const auto& [picture, names] : CommandsByPicture(log))
        if (Has(names, "UnitInserted")) inserted.insert(picture);
    ASSERT_EQ(inserted.size(), 1u);
    // Hidden until then: none of its figures was drawn on the main map before it came.
    long long insertedAt = 0;
    for (const LogLine& l : log)
        if (l.kind == "queue" && l.fields.size() >= 4 && inserted.count(l.fields[0]) && l.fields[3] == "UnitInserted") insertedAt = l.ms;
    for (const LogLine& l : log) {
        if (l.kind == "draw" && l.fields.size() >= 10 && inserted.count(l.fields[9]) && l.fields[1] == "0") {
            EXPECT_GE(l.ms, insertedAt) << "drawn before it arrived";
        }
    }
    std::set<int> zooms;
    for (const std::string& shot : shots) {
        SCOPED_TRACE(shot);
        const platform::ScreenImage img = Screenshot(shot);
        ASSERT_GE(img.height, kMapBottom);
        const long long when = WrittenAt(File(shot));
        const ShotCheck all = Examine(log, img, when);
        const ShotCheck c = Examine(log, img, when, &inserted);
        std::printf("%s zoom %d: %d of %d figures of the arrived unit found, %d of %d empty places\n", shot.c_str(), c.zoom,
                    c.found, c.checked, all.controlFound, all.controls);
        EXPECT_LE(all.controlFound * 4, all.controls) << all.controlFound << " of " << all.controls;
        if (c.checked == 0) continue;
        zooms.insert(c.zoom);
        EXPECT_GE(c.found * 10, c.checked * 9) << c.found << " of " << c.checked << ", not:" << c.missed;
    }
    EXPECT_EQ(zooms, (std::set<int>{0, 1, 2}));
}

} // namespace
} // namespace e2e
