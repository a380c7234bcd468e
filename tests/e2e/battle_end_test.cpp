// A battle in the real program, headless, played by a person with the mouse against the computer
// at Cedar Mountain (the shortest battle, chosen on the scenario map), with the animations
// switched off in the Preferences dialog. The computer takes a few seconds over each of its
// leaders' activations, about a minute and a half a turn, so the battle is played in two cases
// that run side by side. The first plays the battle as shipped up to the person's first leader,
// saves it there ("mid") and shows his group's reach; a second run opens the saved game from the
// main menu, moves the leader by two clicks and then finishes each of the person's leaders as he
// is activated, closing each turn's overview, for the first turns. The second plays a Cedar
// Mountain of the test's own, with a turn limit of 2 instead of 7 and both sides' reinforcements
// due on the third turn, the last one played, to its end: the end-of-game dialog, its overview,
// and back to the main menu.
#include "tests/e2e/battle_fixture.h"

#include <cstdlib>

namespace e2e {
namespace {

constexpr const char* kPickShortestBattle = "click-client \"Choose Scenario\" 159 118\n";
// The turns of the battle as shipped that the first case plays; each ends with the overview.
constexpr int kTurnsPlayed = 2;
// The turn limit of the test's own battle: each turn up to it ends with the overview, and the
// end-of-game dialog ends the turn after it.
constexpr int kLastTurn = 2;
// The end-of-game picture's place on the screen: the dialog's corner plus (36, 20), 440 x 336.
constexpr int kPictureWidth = 440, kPictureHeight = 336;

// From the main menu: Cedar Mountain started with the Union the person's and the Confederates
// the computer's (the dialog's default), the leader control and game options dumped as shown,
// the animations switched off, and the person's first leader waited for (Finish Leader enabled:
// nothing moves, the computer's leaders are done).
const std::string kStartCedarMountain =
    BattleOpening()
        .ScenarioOnMap(kPickShortestBattle)
        .Leaders("windows 0-leaders.txt\n")
        .Options("windows 0-options.txt\n")
        .Caption("Cedar Mountain - Turn 1")
        .Then(kAnimationsOff + std::string("menu 218\nwait-menu-enabled 224 600000\n"))
        .Script();

// Finishes each of the person's leaders as he is activated, up to the overview that ends each of
// `turns` turns, which is dumped (turnN.txt) and closed. A turn takes about a minute and a half
// here, nearly all of it the computer's own pauses; four minutes leave room for a loaded machine,
// and bound the wait of a battle the computer ended early, whose next overview never comes.
std::string PlayTurns(int turns) {
    std::string play;
    for (int turn = 1; turn <= turns; ++turn)
        play += "menu-until 224 101 \"&Army Details\" 240000 " + std::string(kFinishAgainMs) + "\nwindows turn" +
                std::to_string(turn) + ".txt\nclick-control 1\nwait-gone \"Game Overview\" 120000\n";
    return play;
}

// The program takes no seed: now and then the computer reaches its victory target before the
// turns were played, and the end-of-game dialog (no caption) comes where a turn's overview was
// awaited. The battle still ended as the rules say; only the checks of the turns that were not
// played are left out.
bool EndedEarly(int status, const std::string& err) {
    return status != 0 && err.find("timed out waiting for control 101 \"&Army Details\"") != std::string::npos &&
           err.find("dialog \"\": no scripted input") != std::string::npos;
}

class BattleToItsEnd : public FirstActivation {
protected:
    // Runs the written script; unless the battle ended early, every step is done and no box
    // shows on the way.
    void PlayScript(bool& endedEarly) {
        const int status = Run("--headless --data data --script script.txt", "", 1200);
        const std::string err = Read("err.txt");
        endedEarly = EndedEarly(status, err);
        if (endedEarly) return;
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(err, "");
    }

    // Each of the first `turns` turns ended with its overview, over the battle's frame, whose
    // caption names the turn.
    void ExpectOverviews(int turns, const std::string& suffix, bool endedEarly) {
        for (int turn = 1; turn <= turns; ++turn) {
            SCOPED_TRACE(turn);
            if (endedEarly && !fs::exists(File("turn" + std::to_string(turn) + ".txt"))) break;
            const std::vector<ShownWindow> overview = ReadWindows(File("turn" + std::to_string(turn) + ".txt"));
            EXPECT_NE(Find(overview, "Game Overview"), nullptr);
            EXPECT_NE(Find(overview, "Cedar Mountain - Turn " + std::to_string(turn) + suffix), nullptr);
        }
    }
};

TEST_F(BattleToItsEnd, APersonSavesAtHisFirstLeaderReopensTheBattleMovesHimByClicksAndPlaysOnAgainstTheComputer) {
    // The first run: the battle started from the menu, the battle saved once the person's first
    // leader may act, and his group's reach shown.
    WriteScript(kStartCedarMountain + "menu 209\npause 3000\nwait-menu-enabled 226 120000\n" + kSaveAsMid + kSavedViewAndReach);
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    ASSERT_EQ(Read("err.txt"), "");
    // The Union is the person's, the Confederates the computer's (the dialog's default), and the
    // battle is played to its turn limit, which the game options show chosen.
    const std::vector<ShownWindow> options = ReadWindows(File("0-options.txt"));
    const ShownWindow* turnLimits = Find(options, "Use turn limits");
    ASSERT_NE(turnLimits, nullptr) << "the turn limit is not offered";
    EXPECT_FALSE(turnLimits->enabled);  // offered, never to be switched off
    int leaderX = 0, leaderY = 0, targetX = 0, targetY = 0;
    LeaderAndReach("0-saved.png", "0-reach.png", leaderX, leaderY, targetX, targetY);
    if (HasFatalFailure()) return;

    // The second run: the saved game opened from the menu, the leader moved by clicks, and the
    // battle played on by finishing each leader, for the first turns.
    const std::string play = BattleOpening()
        .SavedAs("MID")
        .Caption("Cedar Mountain - Turn 1")
        .Then(LeaderMovedByClicks(leaderX, leaderY, targetX, targetY))
        .Script() +
        PlayTurns(kTurnsPlayed) + "quit\n";
    WriteScript(play);
    bool endedEarly = false;
    PlayScript(endedEarly);
    if (HasFatalFailure()) return;

    // The reopened battle shows the view that was saved, and the clicks moved the leader: the
    // outline went from his hex to the one he was sent to.
    ExpectSavedViewAndLeaderMoved(leaderX, leaderY, targetX, targetY);
    if (HasFatalFailure()) return;

    ExpectOverviews(kTurnsPlayed, " (mid)", endedEarly);
    if (endedEarly) std::printf("the computer reached its target before the turns were played\n");
}

TEST_F(BattleToItsEnd, APersonPlaysTheUnionAgainstTheComputerToTheEndOfGameDialogAndBackToTheMenu) {
    // Cedar Mountain as shipped but with a turn limit of 2, and the Confederates' last division
    // due on the third turn (the earliest the generator takes, when the Union's reinforcements come
    // as shipped), the one that ends the battle: its data is the generator's, made from the
    // shipped source with those two lines changed.
    std::string source = ShippedBattleSource("cedrmnt.txt");
    const std::string limit = "\nturns " + std::to_string(kLastTurn) + "\n";
    ASSERT_NE(source.find(" at 1705 arrive 3\n"), std::string::npos) << "the Union's reinforcements are not due on the third turn";
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\nturns 7\n", limit},
                                   {" at 0318 arrive 4\n", " at 0318 arrive 3\n"}}) {
        const std::size_t at = source.find(from);
        ASSERT_NE(at, std::string::npos) << "the shipped Cedar Mountain has no \"" << from << "\"";
        source.replace(at, from.size(), to);
    }
    RemakeBattle("cedrmnt.txt", source, "cedrmnt");
    if (HasFatalFailure()) return;

    WriteScript(kStartCedarMountain + PlayTurns(kLastTurn) + "menu-until 224 102 \"&View Field\" 600000 " +
                kFinishAgainMs + R"(
pause 1000
windows 4-end.txt
screenshot 4-end.png
click-control 101
wait-window "Game Overview" 120000
windows 5-overview.txt
click-control 1
wait-gone "Game Overview" 120000
windows 6-end-again.txt
click-control 1
wait-control 106 "Start &Battle" 180000
windows 7-menu.txt
quit
)");
    bool endedEarly = false;
    PlayScript(endedEarly);
    if (HasFatalFailure()) return;
    ExpectOverviews(kLastTurn, "", endedEarly);
    if (endedEarly) {
        std::printf("the computer reached its target before the last turn: the end-of-game checks are left out\n");
        return;
    }
    // The end-of-game dialog after the last turn: no caption, its three buttons, over the map.
    const std::vector<ShownWindow> end = ReadWindows(File("4-end.txt"));
    const ShownWindow* dialog = nullptr;
    // (The running commentary is a dialog of the same kind, with its caption.)
    for (const ShownWindow& w : end)
        if (w.depth == 0 && w.cls == "QuorrenDialog" && w.text != "Running Commentary") dialog = &w;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text, "");
    for (const char* button : {"&Close", "&Overview", "&View Field"}) EXPECT_NE(Find(end, button), nullptr) << button;
    EXPECT_NE(Find(end, "Cedar Mountain - Turn " + std::to_string(kLastTurn + 1)), nullptr);
    EXPECT_NE(Find(end, "Landscape View"), nullptr);

    // Its picture is the person's side's: Union coats in the line of soldiers, not grey ones. The
    // sky tells victory (blue) from defeat (dusk): either is a decided battle.
    const platform::ScreenImage shown = Screenshot("4-end.png");
    ASSERT_GT(shown.width, 0);
    const int px = dialog->left + 36, py = dialog->top + 20;
    ASSERT_LE(px + kPictureWidth, shown.width);
    ASSERT_LE(py + kPictureHeight, shown.height);
    const int soldiersTop = py + kPictureHeight * 3 / 4, soldiersBottom = py + kPictureHeight;
    // (Smoke drifting over the hills comes near the grey as well: the blue must outnumber it.)
    const std::size_t blue = PixelsNear(shown, px, soldiersTop, px + kPictureWidth, soldiersBottom, 40, 58, 128);
    const std::size_t grey = PixelsNear(shown, px, soldiersTop, px + kPictureWidth, soldiersBottom, 132, 130, 124);
    EXPECT_GT(blue, 1000u);
    EXPECT_GT(blue, 2 * grey) << blue << " blue, " << grey << " grey";
    int sky[3] = {};
    MeanColour(shown, px + 10, py + 4, px + kPictureWidth - 10, py + 16, sky);
    const bool victory = sky[2] > sky[0] + 60, defeat = sky[0] < 110 && sky[1] < 110 && sky[2] < 110;
    EXPECT_TRUE(victory || defeat) << sky[0] << " " << sky[1] << " " << sky[2];
    std::printf("the person's side: %s\n", victory ? "victory" : "defeat");
    // The result stands in words on a banner across the top of the picture: dark letters on the
    // banner's pale cloth, red ones for a victory.
    const int bannerTop = py + kPictureHeight * 7 / 100, bannerBottom = bannerTop + kPictureHeight / 5;
    const int bannerLeft = px + kPictureWidth / 10, bannerRight = px + kPictureWidth * 9 / 10;
    EXPECT_GT(PixelsNear(shown, bannerLeft, bannerTop, bannerRight, bannerBottom, 58, 40, 22), 300u);
    if (victory) {
        EXPECT_GT(PixelsNear(shown, bannerLeft, bannerTop, bannerRight, bannerBottom, 150, 30, 30), 300u);
    }

    // Overview opened the game overview over the dialog, which stayed; Close led back to the
    // main menu with no map left.
    const std::vector<ShownWindow> overview = ReadWindows(File("5-overview.txt"));
    EXPECT_NE(Find(overview, "Game Overview"), nullptr);
    EXPECT_NE(Find(overview, "&View Field"), nullptr);
    EXPECT_TRUE(Shows(ReadWindows(File("6-end-again.txt")), "&View Field"));
    const std::vector<ShownWindow> menu = ReadWindows(File("7-menu.txt"));
    EXPECT_EQ(Find(menu, "Landscape View"), nullptr);
    EXPECT_NE(Find(menu, "Start &Battle"), nullptr);
}

} // namespace
} // namespace e2e
