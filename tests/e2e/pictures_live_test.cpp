// The unit pictures in the real program: a battle started from the main menu, headless, with the
// computer playing one side and the person's leaders ending their turns, so that the computer's
// units march, turn, fire and fight on the map while the view is shown at each of its three zooms.
// The program writes its picture log (VARNHOLD_PICTURE_LOG): what every picture was sent and
// answered, and where each figure was drawn. The test checks that every command a picture was
// sent with an awaited answer was answered exactly once, also for the pictures deleted when the
// battle closes, and that the screenshots show figures at the places the log says they stand.
#include "tests/e2e/live_map_fixture.h"

namespace e2e {
namespace {

TEST_F(PicturesOnTheLiveMap, EveryCommandIsAnsweredOnceAndFiguresStandWhereTheyAreDrawnAtEveryZoom) {
    std::string script = BattleOpening().Then("wait-menu-enabled 239 60000\nmenu 239\npause 3000\n").Script();
    const auto click = [](int x) { return "click " + std::to_string(x) + " " + std::to_string(kToolbarY) + "\n"; };
    // Each round: the person's leaders end their turns, the computer plays a while, and the view
    // is set to a zoom and photographed once the figures have been drawn there, twice, as the
    // computer's turn may scroll or zoom the map just as a picture is taken. Normal shows the
    // middle zoom, Zoom In the full size, Zoom Out the smallest.
    const std::vector<int> rounds = {0, 1, 2, 0, 1, 2};
    std::vector<std::string> shots;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        script += click(kFinishLeaderX) + "pause 2000\n" + click(kFinishLeaderX) + "pause 3000\n";
        for (const char* take : {"a", "b"}) {
            script += click(kNormalX);
            if (rounds[i] != 1) script += "pause 300\n" + click(rounds[i] == 0 ? kZoomInX : kZoomOutX);
            shots.push_back("shot-" + std::to_string(i) + take + ".png");
            // The next click redraws the map: not before the figures around this picture are
            // known to have stood still.
            script += "pause 2000\nscreenshot " + shots.back() + "\nwindows " + WindowsOf(shots.back()) + "\npause 1000\n";
        }
    }
    script += ClosePlayingBattleAndExit();
    WritePreferences(File("home/registry.txt"));
    const std::vector<LogLine> log = RunLogged(script, 600);
    ASSERT_FALSE(log.empty());

    std::map<std::string, int> commands;
    const int totalAwaited = CheckAnswers(log, commands);
    // The computer played: its units were sent commands that wait for their answers.
    EXPECT_GE(totalAwaited, 5);

    // Every screenshot taken while the figures stood still (most of them) shows them where the
    // log has them drawn, and there are such screenshots at all three zooms.
    std::set<int> zooms;
    for (const std::string& shot : shots) {
        SCOPED_TRACE(shot);
        const platform::ScreenImage img = Screenshot(shot);
        ASSERT_EQ(img.width, 1024);
        ASSERT_GE(img.height, kMapBottom);
        const ShotCheck c = Examine(log, img, WrittenAt(File(shot)));
        const bool covered = AWindowCoversTheMap(File(WindowsOf(shot)));
        std::printf("%s zoom %d: %d of %d figures found, %d of %d empty places%s\n", shot.c_str(), c.zoom, c.found,
                    c.checked, c.controlFound, c.controls, covered ? " (a window covers the map)" : "");
        if (c.checked < 20 || covered) continue;  // the map moved as it was taken, or is hidden
        zooms.insert(c.zoom);
        EXPECT_GE(c.found * 10, c.checked * 9) << c.found << " of " << c.checked << ", not:" << c.missed;
        EXPECT_LE(c.controlFound * 4, c.controls) << c.controlFound << " of " << c.controls;
    }
    EXPECT_EQ(zooms, (std::set<int>{0, 1, 2}));
}

// A battle whose computer side attacks at once (1st Bull Run, the computer playing the
// Confederates, who open it, the person ending the Union's turns): shock combats are fought from the first
// activations, the broken units run from them and a unit may be eliminated. The figures of every
// unit that fought or was hit, wherever they ran to, are found on the screenshots where the log
// has them drawn, at all three zooms; an eliminated unit's fallen are only counted.
TEST_F(PicturesOnTheLiveMap, UnitsThatFoughtRanOrWereEliminatedAreDrawnWhereTheyLieAtEveryZoom) {
    // The scenario map's first spot is 1st Bull Run; Leader Control's first side (the Union) goes
    // to the person, the second to the computer.
    std::string script = BattleOpening()
        .Start(PickedScenario("click-client \"Choose Scenario\" 123 110\n"))
        .Leaders("click-control 104\nclick-control 105\n")
        .Caption("1st Bull Run - Turn 1")
        .Then("wait-menu-enabled 239 60000\nmenu 239\npause 2000\n")
        .Script();
    const auto click = [](int x) { return "click " + std::to_string(x) + " " + std::to_string(kToolbarY) + "\n"; };
    std::vector<std::string> shots;
    // Rounds enough that, on a slow machine too, the combats come early in them.
    for (int i = 0; i < 24; ++i) {
        const int zoom = i % 3;
        script += click(kFinishLeaderX) + "pause 2500\n" + click(kNormalX);
        if (zoom != 1) script += "pause 300\n" + click(zoom == 0 ? kZoomInX : kZoomOutX);
        shots.push_back("shot-" + std::to_string(i) + ".png");
        // The mouse leaves the toolbar, so that no tooltip covers the map.
        script += "move 1000 30\npause 2000\nscreenshot " + shots.back() + "\nwindows " + WindowsOf(shots.back()) + "\npause 500\n";
    }
    script += ClosePlayingBattleAndExit();
    WritePreferences(File("home/registry.txt"));
    const std::vector<LogLine> log = RunLogged(script, 600);
    ASSERT_FALSE(log.empty());
    std::map<std::string, int> commands;
    CheckAnswers(log, commands);
    // Shock combats were fought on the map.
    EXPECT_GE(commands["CombatAnimate"], 1);

    // The main map's pictures that fought, were hit, routed for good or were eliminated, from the
    // first such command on.
    std::set<std::string> struck, ended;
    long long firstStrike = 0;
    for (const LogLine& l : log) {
        if (l.kind != "queue" || l.fields.size() < 4 || l.fields[1] != "0") continue;
        const std::string& name = l.fields[3];
        const bool fight = name == "CombatAnimate" || name == "CombatDontAnimate" || name == "CohesionHit";
        const bool end = name == "TerminalRout" || name == "UnitEliminated";
        if (!fight && !end) continue;
        if (struck.empty()) firstStrike = l.ms;
        struck.insert(l.fields[0]);
        if (end) ended.insert(l.fields[0]);
    }
    ASSERT_FALSE(struck.empty());
    // The fallen of an eliminated unit are a few small dark pixels each, often in colours the
    // ground shows elsewhere: they are counted below but not held to the figures' standard.
    std::set<std::string> standing;
    for (const std::string& p : struck)
        if (ended.count(p) == 0) standing.insert(p);
    std::printf("%zu pictures struck, %zu of them routed for good or eliminated\n", struck.size(), ended.size());

    // On every screenshot taken after the first strike on which such figures stand still in view,
    // they show where the log has them drawn; so at all three zooms.
    std::set<int> zooms;
    std::map<int, int> found, checked;
    int endedChecked = 0;
    for (const std::string& shot : shots) {
        SCOPED_TRACE(shot);
        const long long at = WrittenAt(File(shot));
        if (at < firstStrike) continue;
        const platform::ScreenImage img = Screenshot(shot);
        ASSERT_GE(img.height, kMapBottom);
        const ShotCheck all = Examine(log, img, at);
        const ShotCheck c = Examine(log, img, at, &standing);
        const ShotCheck e = Examine(log, img, at, &ended);
        const bool covered = AWindowCoversTheMap(File(WindowsOf(shot)));
        std::printf("%s zoom %d: %d of %d figures of struck units found (%d of %d of the ended), %d of %d empty places%s\n",
                    shot.c_str(), c.zoom, c.found, c.checked, e.found, e.checked, all.controlFound, all.controls,
                    covered ? " (a window covers the map)" : "");
        // The map moved as it was taken, shows none of them, or is hidden.
        if (all.checked < 20 || c.checked == 0 || covered) continue;
        zooms.insert(c.zoom);
        endedChecked += e.checked;
        found[c.zoom] += c.found;
        checked[c.zoom] += c.checked;
        if (c.found * 4 < c.checked * 3) std::printf("  not:%s\n", c.missed.c_str());
        EXPECT_LE(all.controlFound * 4, all.controls) << all.controlFound << " of " << all.controls;
    }
    EXPECT_EQ(zooms, (std::set<int>{0, 1, 2}));
    // Their fallen lie among them (small, and often in the ground's colours), and a screenshot
    // may catch some mid-step: at each zoom, three in four over all its screenshots.
    for (const auto& [zoom, n] : checked) EXPECT_GE(found[zoom] * 4, n * 3) << "zoom " << zoom << ": " << found[zoom] << " of " << n;
    std::printf("figures of ended units looked for: %d\n", endedChecked);

    // An eliminated unit no longer stands on the map. Figures taken off (hidden) leave the ground
    // showing where they were last drawn, on every later screenshot at that zoom; figures that fell
    // where they stood show, against the last screenshot before at the same zoom, most of what the
    // standing figures showed changed and a good part of it the map again (a one-figure unit, a
    // wagon or a battery, is left out of that comparison: its fallen frames are as large as the
    // whole figure). Whether and how a unit is eliminated in the run is the battle's own draw, so
    // the zooms at which this was seen are printed, not required.
    std::map<std::string, long long> eliminated;
    std::map<std::string, int> figuresOf;
    for (const LogLine& l : log) {
        if (l.kind == "queue" && l.fields.size() >= 4 && l.fields[1] == "0" && l.fields[3] == "UnitEliminated")
            eliminated.emplace(l.fields[0], l.ms);
    }
    {
        std::map<std::string, std::set<std::string>> sprites;
        for (const LogLine& l : log)
            if (l.kind == "draw" && l.fields.size() >= 10) sprites[l.fields[9]].insert(l.fields[0]);
        for (const auto& [picture, set] : sprites) figuresOf[picture] = static_cast<int>(set.size());
    }
    std::set<int> goneZooms;
    std::vector<long long> shotAt;
    std::vector<int> shotZoom;
    std::vector<bool> shotCovered;
    for (const std::string& shot : shots) {
        shotAt.push_back(WrittenAt(File(shot)));
        shotZoom.push_back(MapAt(log, shotAt.back(), 700).zoom);
        shotCovered.push_back(AWindowCoversTheMap(File(WindowsOf(shot))));
    }
    for (const auto& [picture, at] : eliminated) {
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const long long afterAt = shotAt[i];
            if (afterAt < at + 3000 || shotCovered[i]) continue;
            // The last screenshot before the elimination at the same zoom.
            std::size_t before = shots.size();
            for (std::size_t k = 0; k < i; ++k)
                if (shotAt[k] < at && shotZoom[k] == shotZoom[i] && !shotCovered[k]) before = k;
            Gone g;
            if (before < shots.size() && figuresOf[picture] >= 3)
                g = StandingFiguresGone(log, picture, Screenshot(shots[before]), shotAt[before], Screenshot(shots[i]), afterAt);
            std::printf("eliminated %s, %s at zoom %d: %d figures fallen where they stood, %zu pixels standing before, %zu changed, %zu bare\n",
                        picture.c_str(), shots[i].c_str(), shotZoom[i], g.figures, g.standing, g.changed, g.bare);
            const Bare bare = HiddenFiguresShowTheGround(log, picture, at, Screenshot(shots[i]), afterAt);
            std::printf("  %d figures taken off, %zu pixels where they stood and no other figure is, %zu not the ground's\n",
                        bare.figures, bare.pixels, bare.notGround);
            if (bare.pixels >= 20) {
                goneZooms.insert(shotZoom[i]);
                EXPECT_LE(bare.notGround * 10, bare.pixels) << picture << " in " << shots[i];
            }
            if (g.figures == 0 || g.standing < 20) continue;
            goneZooms.insert(shotZoom[i]);
            EXPECT_GE(g.changed * 4, g.standing * 3) << picture << " in " << shots[i];
            EXPECT_GE(g.bare * 3, g.standing) << picture << " in " << shots[i];
        }
    }
    std::printf("units eliminated: %zu; zooms at which their standing figures were seen gone:", eliminated.size());
    for (int z : goneZooms) std::printf(" %d", z);
    std::printf("\n");
}

} // namespace
} // namespace e2e
